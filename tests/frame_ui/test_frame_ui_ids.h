// Resource ids of the rollout-base tests' own rollouts.
#pragma once

#define IDD_TEST_RANGE_ROLLOUT 9701
#define IDD_TEST_CURVE_ROLLOUT 9702
#define IDC_TEST_AMOUNT_A_EDIT 9710
#define IDC_TEST_AMOUNT_A_SPIN 9711
#define IDC_TEST_COLOR 9712
#define IDC_TEST_ENABLE 9720
#define IDC_TEST_LOW_EDIT 9721
#define IDC_TEST_LOW_SPIN 9722
