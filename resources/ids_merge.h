// Resource ids of the line-merge helper.
#pragma once

#define IDS_CLASS_HELPER_LINE_MERGE 2000
#define IDS_LINE_MERGE_TITLE 2009

// The merge dialog: one merged line effect at a time.
#define IDD_LINE_MERGE 151
#define IDC_MERGE_EFFECT_NAME 1044
#define IDC_MERGE_AS_NEW 1165
#define IDC_MERGE_INTO_EXISTING 1166
#define IDC_MERGE_SKIP 1167
#define IDC_MERGE_APPLY_TO_REST 1169
#define IDC_MERGE_TARGET_LIST 1170
#define IDC_MERGE_BY_LINESET_NAME 1171
#define IDC_MERGE_SCENE_MTLS 1172
#define IDC_MERGE_SCENE_OBJECTS 1173
