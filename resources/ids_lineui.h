// Resource ids of the line settings' rollouts (effect and line sets) and material picks.
#pragma once

// strings
#define IDS_LS_TAB_VISIBLE 1050
#define IDS_LS_TAB_HIDDEN 1051
#define IDS_OBJECT_ADD_TITLE 1053
#define IDS_OBJECT_ADD_BUTTON 1054
#define IDS_OBJECT_DELETE_TITLE 1055
#define IDS_OBJECT_DELETE_BUTTON 1056
#define IDS_MTLPICK_ADD_TITLE 1057
#define IDS_MTLPICK_DELETE_TITLE 1058
#define IDS_MTLPICK_TOON_ONLY 1059

// dialogs
#define IDD_LINE_RELINK 154

// controls of the line effect's rollout (the bound ones are in ids_effect.h)
#define IDC_LINE_MOVE_UP 1038
#define IDC_LINE_MOVE_DOWN 1039
#define IDC_LINE_OBJECT_LIST 1042
#define IDC_LINE_ADD_LINESET 1043
#define IDC_LINE_DELETE_LINESET 1044
#define IDC_LINE_ADD_OBJECTS 1045
#define IDC_LINE_REMOVE_OBJECTS 1046
#define IDC_LINE_ADD_MTLS 1053
#define IDC_LINE_REMOVE_MTLS 1054
#define IDC_LINE_RELINK 1055
#define IDC_LINE_MTL_LIST 1140

// controls of the relink dialog
#define IDC_RELINK_THIS 1104
#define IDC_RELINK_ALL 1105

// controls of the line-set rollouts (the bound ones are in ids_lineset.h)
#define IDC_LS_TAB 1030
#define IDC_LS_BRUSH_FRAME 1046
#define IDC_LS_EDGE_FRAME 1047
#define IDC_EDGE_WIRE 1062
#define IDC_EDGE_ANGLE 1063
#define IDC_EDGE_BRUSH_OBJECT 1074
#define IDC_EDGE_BRUSH_NORMAL 1075
#define IDC_EDGE_BRUSH_MATID 1076
#define IDC_EDGE_BRUSH_SMOOTH 1077
#define IDC_EDGE_BRUSH_ISECT 1078
#define IDC_EDGE_BRUSH_OUTLINE 1079
#define IDC_DAMP_SIZE_COPY 1084
#define IDC_DAMP_SIZE_PASTE 1085
#define IDC_DAMP_ALPHA_COPY 1086
#define IDC_DAMP_ALPHA_PASTE 1087
#define IDC_DAMP_SIZE_CURVE 11083
#define IDC_DAMP_ALPHA_CURVE 11084
