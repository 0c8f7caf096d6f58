// Resources of the brush buttons, the brush clipboard and the brush editor windows.
#pragma once

// strings
#define IDS_BRUSH_MENU_COPY 90
#define IDS_BRUSH_MENU_PASTE_COPY 91
#define IDS_BRUSH_MENU_PASTE_INSTANCE 92
#define IDS_BRUSH_DROP_TITLE 1180

// the editor window and its empty page
#define IDD_BRUSH_EDITOR 126
#define IDD_BRUSH_EDITOR_PAGE 127

// controls of the editor window
#define IDC_BRUSH_EDITOR_ROLLUP 1103
#define IDC_BRUSH_EDITOR_NAME 1122

// the module's icon
#define IDI_ZEVRIN3 146
