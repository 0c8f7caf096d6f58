// Resource ids of the line outputs: the line render element and the file output.
#pragma once

// shared by the render elements
#define IDS_PARAMETER 80
#define IDS_ELEM_ENABLED 81
#define IDS_ELEM_FILTER_ON 82
#define IDS_ELEM_NAME 83
#define IDS_ELEM_BITMAP 84

// line render element (class name: IDS_CLASS_LINE_RENDER_ELEMENT, 800)
#define IDS_LRE_ROLLOUT 801
#define IDS_LRE_BACKGROUND_COLOR_ENABLE 810
#define IDS_LRE_BACKGROUND_COLOR 811
// the line switches, shared with the file output
#define IDS_OUT_VISIBLE_LINE 812
#define IDS_OUT_HIDDEN_LINE 813
#define IDS_OUT_EX_LINE 814
#define IDS_OUT_OUTLINE 815
#define IDS_OUT_OBJECT 816
#define IDS_OUT_ISECT 817
#define IDS_OUT_SMOOTH 818
#define IDS_OUT_MATID 819
#define IDS_OUT_NORMAL 820
#define IDS_OUT_LINESET_ID 821

// file output
#define IDS_CLASS_FILEOUT 3000
#define IDS_FILEOUT_NAME 3001
#define IDS_FILEOUT_LINE_ROLLOUT 3002
#define IDS_FILEOUT_FILE_TYPE 3010
#define IDS_FILEOUT_FILE_NAME 3011
#define IDS_FILEOUT_TYPE_AI 3080
#define IDS_FILEOUT_TYPE_EPS 3081
#define IDS_FILEOUT_NO_FILE 3090
#define IDS_FILEOUT_ALL_FILES 3091

// rollouts
#define IDD_LINE_REND_ELEM 143
#define IDD_FILEOUT 152
#define IDD_FILEOUT_LINE 153

// controls of the line switches, shared by the line render element and the file output
#define IDC_OUT_VISIBLE_LINE 1138
#define IDC_OUT_HIDDEN_LINE 1139
#define IDC_OUT_EX_LINE 1141  // in no dialog: scripts and presets set it
#define IDC_OUT_OUTLINE 1142
#define IDC_OUT_OBJECT 1143
#define IDC_OUT_ISECT 1144
#define IDC_OUT_SMOOTH 1145
#define IDC_OUT_MATID 1146
#define IDC_OUT_NORMAL 1147
#define IDC_OUT_LINESET_ID1 1051  // to IDC_OUT_LINESET_ID1 + 7 for line-set ID 8
// line render element
#define IDC_LRE_BACKGROUND_ENABLE 1140
#define IDC_LRE_BACKGROUND_COLOR 1176
// file output
#define IDC_FO_DESTINATION 1033
#define IDC_FO_FILE 1709
#define IDC_FO_FILE_NAME 1711
#define IDC_FO_CLEAR 1715
#define IDC_FO_FILE_TYPE 1735
