// Resource ids of the shared rollout bases: the preset rows, the colour-range controls, the
// curve frame and its disabled-curve picture. Rollouts built on the bases use these ids.
#pragma once

// preset rows
#define IDC_PRESET_COMBO 11082
#define IDC_PRESET_ADD 11083
#define IDC_PRESET_DELETE 11084
#define IDC_PRESET_COPY 1080
#define IDC_PRESET_PASTE 1081
#define IDC_PRESET_SET_DEFAULT 1125

// colour range
#define IDC_COLORMOD_PREVIEW 1041
#define IDC_COLORMOD_RGB 1048
#define IDC_COLORMOD_HSV 1049
#define IDC_COLORMOD_LABEL0 1056
#define IDC_COLORMOD_LABEL1 1057
#define IDC_COLORMOD_LABEL2 1058

// curve rollouts
#define IDC_CURVE_FRAME 1006
#define IDB_CURVE_DISABLED 112
