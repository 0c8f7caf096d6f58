// Resource ids of the user-interface tests' own dialog and strings.
#pragma once

#define IDD_TEST_ROLLOUT 500
#define IDD_TEST_CHILD 501
#define IDD_TEST_MODELESS 502

#define IDS_TEST_TITLE 500
#define IDS_TEST_FILTER 501
#define IDS_TEST_SECOND_TITLE 502

#define IDC_SIZE_EDIT 1001
#define IDC_SIZE_SPIN 1002
#define IDC_COUNT_EDIT 1003
#define IDC_COUNT_SPIN 1004
#define IDC_ON 1005
#define IDC_FLAG0 1006
#define IDC_FLAG1 1007
#define IDC_FLAG2 1008
#define IDC_MODE_A 1009
#define IDC_MODE_B 1010
#define IDC_COLOR 1011
#define IDC_MAP 1012
#define IDC_NODE 1013
#define IDC_FILE 1014
#define IDC_KIND 1015
#define IDC_NAME 1016
#define IDC_LABEL 1017
#define IDC_PLAIN_BUTTON 1018
#define IDC_WEIGHT0_EDIT 1019
#define IDC_WEIGHT0_SPIN 1020
#define IDC_WEIGHT1_EDIT 1021
#define IDC_WEIGHT1_SPIN 1022
#define IDC_MISSING_EDIT 1098
#define IDC_MISSING_SPIN 1099
// An ordinary button that happens to have the id of Cancel.
#define IDC_TWO 2
