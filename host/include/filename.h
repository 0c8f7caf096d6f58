// File-name pieces, as renderers name the frames of a sequence.
#pragma once

#include "hostapi.h"

// Splits a file name into its folder (up to and with the last separator), base name and
// extension (from the last dot of the file part, with the dot); missing parts are empty.
HOSTAPI void BMMSplitFilename(const TCHAR* name, MSTR& folder, MSTR& base, MSTR& ext);
