// Resource ids of the stand-in host's own dialogs (tests answer them by these ids).
#pragma once

#define IDD_HOST_SELECT_BY_NAME 30001
#define IDD_HOST_MAP_BROWSER 30002

#define IDC_HOST_NODE_LIST 1001
#define IDC_HOST_ALL 1002
#define IDC_HOST_NONE 1003
#define IDC_HOST_INVERT 1004
#define IDC_HOST_CLASS_LIST 1005
