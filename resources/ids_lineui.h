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
