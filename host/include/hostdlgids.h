// Resource ids of the stand-in host's own dialogs (tests answer them by these ids).
#pragma once

#define IDD_HOST_SELECT_BY_NAME 30001
#define IDD_HOST_MAP_BROWSER 30002

#define IDC_HOST_NODE_LIST 1001
#define IDC_HOST_ALL 1002
#define IDC_HOST_NONE 1003
#define IDC_HOST_INVERT 1004
#define IDC_HOST_CLASS_LIST 1005

// The material editor's bar (above the rollouts, so far from the modules' control ids).
#define IDC_HOST_MTL_PARENT 30101
#define IDC_HOST_MTL_TYPE 30102
#define IDC_HOST_MTL_PATH 30103

// The standard UV generator's coordinates rollout.
#define IDD_HOST_UVGEN 30003
#define IDC_HOST_UV_TEXTURE 1010
#define IDC_HOST_UV_ENVIRON 1011
#define IDC_HOST_UV_MAPPING 1012
#define IDC_HOST_UV_UOFFS_EDIT 1013
#define IDC_HOST_UV_UOFFS_SPIN 1014
#define IDC_HOST_UV_VOFFS_EDIT 1015
#define IDC_HOST_UV_VOFFS_SPIN 1016
#define IDC_HOST_UV_USCL_EDIT 1017
#define IDC_HOST_UV_USCL_SPIN 1018
#define IDC_HOST_UV_VSCL_EDIT 1019
#define IDC_HOST_UV_VSCL_SPIN 1020
#define IDC_HOST_UV_WANG_EDIT 1021
#define IDC_HOST_UV_WANG_SPIN 1022
#define IDC_HOST_UV_BLUR_EDIT 1023
#define IDC_HOST_UV_BLUR_SPIN 1024
#define IDC_HOST_UV_BLUROFFS_EDIT 1025
#define IDC_HOST_UV_BLUROFFS_SPIN 1026
#define IDC_HOST_UV_CHANNEL_EDIT 1027
#define IDC_HOST_UV_CHANNEL_SPIN 1028
