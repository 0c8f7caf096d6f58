// Resource ids of the line-merge helper.
#pragma once

#define IDS_CLASS_HELPER_LINE_MERGE 2000
#define IDS_LINE_MERGE_TITLE 2009
