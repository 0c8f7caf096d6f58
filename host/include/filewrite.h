// Whole files written so that a failed write never costs the file it was to replace.
#pragma once

#include <cstddef>
#include <string>

#include "hostapi.h"

// Writes size bytes as the file at path, flushed and checked against the bytes meant (a full
// disk can pass a short write off as a whole one): a new file, or an existing one of one name
// with the rights a new file gets, is written whole beside it (beside a symbolic link's
// target) and takes the name in one step; any other existing file takes the bytes in place,
// so that it keeps its owner, group, mode and other names (see whole_file.h). A symbolic link
// stays a link. 0, or an errno value: ENOSPC or EIO when the bytes did not reach the disk, else
// why the file could not be made or replaced (ENOENT for a missing folder, EACCES for a refused
// or read-only name, EBUSY for a file another program held open all the while a write waited,
// ENAMETOOLONG for a name Wine would cut short). A failed write leaves path as it was and no
// work file beside it, but for a file written in place whose old bytes could not be put back
// either: it is then part new, and its old bytes stay beside it in ~zw….old (closed to
// reading). A kill part-way may leave a work file, or such a copy (see whole_file.h).
HOSTAPI int WriteWholeFile(const wchar_t* path, const void* data, size_t size);

// The writes' Ctrl-C guard, installed now rather than by the first write: for a program whose
// own handler waits for a write (see whole_file::GuardStepsOnCtrlC).
HOSTAPI void GuardWritesOnCtrlC();

// Why a write failed, in words for a message, from WriteWholeFile's error.
HOSTAPI const char* WholeFileWriteReason(int error);

// WriteWholeFile's refusal of a file whose old bytes a killed write left beside it (no errno).
constexpr int kOldBytesBeside = 0x10000;
// Its refusals of a name another program put something else under during the write (left as
// it is), and of a path through a symbolic link another user made in a folder others may write.
constexpr int kNotThisRunsFile = 0x10001;
constexpr int kUntrustedLink = 0x10002;

// The copy of path's file's old bytes that a write killed while it wrote the file in place left
// beside it (~zw<number>.old); empty when there is none. While it is there, WriteWholeFile
// refuses the file (WholeFileWriteReason says so): it may hold the file's only whole bytes.
// Only a copy as a write makes it counts (a plain file of the user's, of one name, closed to
// reading): anything else under its name is not the host's, and its name goes to notOurs.
HOSTAPI std::wstring OldBytesCopyOf(const wchar_t* path, std::wstring* notOurs = nullptr);

// For tests: from now on each file a write puts down gets at most bytes and takes the rest
// as written, as such a disk does; a negative count ends it. Of the files put down from the
// call on (a write that moves its new file into the name puts down one; a write in place a
// copy of the old bytes, then the new bytes into the file, then, should that fail, the old
// bytes back), the first wholeFirst are whole
// and only the next cutFiles are cut (every one when negative). With failing, a write past
// the limit fails outright instead, as a failing disk's does.
HOSTAPI void LimitWholeFileWritesForTests(long long bytes, int wholeFirst = 0, int cutFiles = -1,
                                          bool failing = false);

// For tests: the machine's side of the host's writes (see whole_file.h) left to end, so that
// the next write that needs it starts it anew; and whether one was started since.
HOSTAPI void EndWriteHelperForTests();
HOSTAPI bool WriteHelperStartedForTests();
