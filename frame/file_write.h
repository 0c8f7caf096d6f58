// Whole files the module writes, made so that a failed write never costs the file it was
// to replace: the bytes are flushed and checked against what was meant (a full disk can pass
// a short write off as a whole one, and the runtime's close can hide a failed flush). A new
// file, and an existing one that can be replaced so, is written whole beside the target and
// then moved into its name; any other existing file takes the bytes in place, a copy of its
// old bytes (~zv….old) beside it meanwhile, so that a symbolic link stays a link, hard links
// stay one file and the file keeps its permissions (see whole_file.h). A failed write leaves
// the target as it was and no work file beside it, but for a file written in place whose old
// bytes could not be put back either: that copy then stays. A kill part-way may leave work
// files.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// 0, or an errno value: ENOSPC or EIO when the bytes did not reach the disk, else why the
// file could not be made or replaced (ENOENT for a missing folder, EACCES for a refused or
// read-only name, EBUSY for a file another program held open all the while a write waited).
int WriteFileWhole(const wchar_t* path, const void* data, size_t size);

// For steps that can only write a file in place (the profile functions): a new empty file
// in the folder path's bytes go to (a symbolic link's target's) to work on, then
// ReplaceWithFile puts its bytes in path's place, or DeleteFileW drops it.
// Empty, with error set, when no file can be made there.
std::wstring NewFileBeside(const wchar_t* path, int& error);
// 0, or an errno value with path as it was and the new file gone.
int ReplaceWithFile(const wchar_t* newFile, const wchar_t* path);

// Text for a whole file, lines ending CR LF as a file written in text mode ends them.
class TextFileBytes {
 public:
  void Put(const char* text);
  void Printf(const char* format, ...);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// For tests: from now on each file a write puts down gets at most bytes and takes the rest
// as written, as such a disk does (a file a step wrote in place is cut to bytes); a
// negative count ends it. Of the files put down from the call on (a write puts down the new
// file, then a copy of the old one, then the new bytes over the old, then, should that
// fail, the old bytes back), the first wholeFirst are whole and only the next cutFiles are
// cut (every one when negative). With failing, a write past the limit fails outright
// instead, as a failing disk's does.
void LimitFileWritesForTests(long long bytes, int wholeFirst = 0, int cutFiles = -1, bool failing = false);
// The limit LimitFileWritesForTests set for the next file put down (a file the profile
// functions write counts as one); negative when it has none.
long long FileWriteLimitForTests();
