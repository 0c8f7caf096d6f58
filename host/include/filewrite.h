// Whole files written so that a failed write never costs the file it was to replace.
#pragma once

#include <cstddef>

#include "hostapi.h"

// Writes size bytes as the file at path: into a new file beside it, flushed and checked
// against the bytes meant (a full disk can pass a short write off as a whole one), then
// moved over path. 0, or an errno value with path as it was and nothing left beside it:
// ENOSPC or EIO when the bytes did not reach the disk, else why the file could not be
// made or replaced (ENOENT for a missing folder, EACCES for a refused or locked name).
HOSTAPI int WriteWholeFile(const wchar_t* path, const void* data, size_t size);

// For tests: from now on each WriteWholeFile puts down at most bytes and takes the rest as
// written, as such a disk does; a negative count ends it.
HOSTAPI void LimitWholeFileWritesForTests(long long bytes);
