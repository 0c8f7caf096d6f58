// Whole files written so that a failed write never costs the file it was to replace: the
// bytes go into a new file beside the target (beside a symbolic link's target, so that
// moving it there never crosses file systems), are flushed and checked against what was
// meant (a full disk can pass a short write off as a whole one), and only then take the
// target's place: moved there when the name is new, else written over the existing file
// through its name, so that a symbolic link stays a link, hard links stay one file and the
// file keeps its permissions. On any failure the target is as it was and nothing is left
// beside it. The host and the module each link their own copy (with its own test limits).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace whole_file {

// prefix starts the work files' names ("~zv"): each part of a program that writes files
// has its own, so that two counting their work files apart in one process never meet.

// 0, or an errno value: ENOSPC or EIO when the bytes did not reach the disk, else why the
// file could not be made or replaced (ENOENT for a missing folder, EACCES for a refused or
// read-only name, EBUSY for a file another program held open all the while a write waited).
int Write(const wchar_t* path, const void* data, size_t size, const wchar_t* prefix);

// For steps that can only write a file in place: a new empty file in the folder path's
// bytes go to, to work on; empty, with error set, when no file can be made there.
std::wstring NewFileBeside(const wchar_t* path, const wchar_t* prefix, int& error);
// Puts the new file's bytes in path's place and removes it; 0, or an errno value with path
// as it was.
int ReplaceWithFile(const wchar_t* newFile, const wchar_t* path, const wchar_t* prefix);

// For tests: from now on each file a write puts down gets at most bytes and takes the rest
// as written, as such a disk does; a negative count ends it. Of the files put down from the
// call on (a write puts down the new file, then a copy of the old one, then the new bytes
// over the old, then, should that fail, the old bytes back), the first wholeFirst are whole
// and only the next cutFiles are cut (every one when negative). With failing, a write past
// the limit fails outright instead, as a failing disk's does.
void LimitForTests(long long bytes, int wholeFirst, int cutFiles, bool failing);
// The limit for the next file put down, counted as one put down; negative when it has none.
long long NextLimitForTests();

}  // namespace whole_file
