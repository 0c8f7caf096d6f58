// Resource ids of the brush-detail pages and their lead page. The parameters' own spinners,
// check boxes and buttons keep the numbers their block descriptors give them.
#pragma once

// lead page (back to the brush)
#define IDC_BD_LEAD_BRUSH 1074

// basic page
#define IDC_BD_TIP_PREVIEW 1089
#define IDC_BD_TIP_TYPE 1090
#define IDC_BD_TIP_MAP 1094

// stroke page
#define IDC_BD_STROKE_NORMAL 1075
#define IDC_BD_STROKE_RAKE 1076
#define IDC_BD_STROKE_RANDOM 1077
#define IDC_BD_STYLE_SOLID 1078
#define IDC_BD_STYLE_DASHED 1079
#define IDC_BD_LOOP_CW 1087
#define IDC_BD_LOOP_CCW 1092
#define IDC_BD_STROKE_PREVIEW 1127

// noise page
#define IDC_BD_NOISE_MAP 1100
