// Whole files the module writes, made so that a failed write never costs the file it was
// to replace: the bytes go into a new file beside the target, are flushed and checked
// against what was meant (a full disk can pass a short write off as a whole one, and the
// runtime's close can hide a failed flush), and only then is the new file moved over the
// target. On any failure the target is as it was and nothing is left beside it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// 0, or an errno value: ENOSPC or EIO when the bytes did not reach the disk, else why the
// file could not be made or replaced (ENOENT for a missing folder, EACCES for a refused or
// locked name).
int WriteFileWhole(const wchar_t* path, const void* data, size_t size);

// For steps that can only write a file in place (the profile functions): a new empty file
// beside path to work on, then ReplaceWithFile moves it over path, or DeleteFileW drops it.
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

// For tests: from now on each write puts down at most bytes of a file and takes the rest
// as written, as such a disk does (a file a step wrote in place is cut to bytes); a
// negative count ends it.
void LimitFileWritesForTests(long long bytes);
// The limit LimitFileWritesForTests set; negative when there is none.
long long FileWriteLimitForTests();
