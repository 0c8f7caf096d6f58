// Resource ids of the gradient editor and the zone-position paste.
#pragma once

// hints shown above the gradient editor while modifier keys are held
#define IDS_GRAD_HINT_CTRL_MULTI 174
#define IDS_GRAD_HINT_SHIFT 175
#define IDS_GRAD_HINT_CTRL 176
#define IDS_GRAD_HINT_CTRL_ALT 177
#define IDS_GRAD_HINT_SHIFT_ALT 178

// zone-position paste
#define IDS_PASTE_ZONES_TITLE 181
#define IDS_PASTE_ZONES_MESSAGE 182
#define IDS_PASTE_ZONES_DROP_RIGHT 183
#define IDS_PASTE_ZONES_DROP_LEFT 184
#define IDS_PASTE_ZONES_ADD_RIGHT 185
#define IDS_PASTE_ZONES_ADD_LEFT 186

#define IDD_PASTE_ZONES 119
#define IDC_PASTE_MESSAGE 1006
#define IDC_PASTE_OPTION1 1042
#define IDC_PASTE_OPTION2 1043
