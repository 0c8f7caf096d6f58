// Whole files written so that neither a failed write nor a killed process ever costs the file
// it was to replace: the bytes are flushed and checked against what was meant (a full disk can
// pass a short write off as a whole one). A new file, and an existing file of one name whose
// rights a new file gets too (as far as Wine shows them), are written whole beside the name
// and take it in one step of the file system, so that the name holds the old file or the
// whole new one at every moment, to every reader; the existing file's group, mode and extended
// attributes (access lists) go to the new one first, on the machine's side of Wine, through
// descriptors of the two files checked against the handles open here (see unix_side.h): Wine
// shows none of them exactly. No step follows a link another user put under a name meanwhile:
// a name that holds another file by the time of the step is refused (kNotThisRunsFile), and a
// path through a link that another user made in a folder others may write is never written
// (kUntrustedLink).
// Any other existing file (several names, an owner or rights a new file
// cannot be given) takes the new bytes in place and stays what it is, a copy of its old bytes
// closed to reading standing beside it while they go in. Work files are made beside the
// file the bytes go to (beside a symbolic link's target, so that no move crosses file
// systems), under names nothing has, and are removed by the system should the process end
// part-way; nothing else is ever removed. The host and the module each link their own copy
// (with its own test limits).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace whole_file {

// prefix starts the work files' names ("~zv"): each part of a program that writes files
// has its own, so that two counting their work files apart in one process never meet.

// 0, or an errno value: ENOSPC or EIO when the bytes did not reach the disk, else why the
// file could not be made or replaced (ENOENT for a missing folder, EACCES for a refused or
// read-only name, EBUSY for a file another program held open all the while a write waited,
// ENAMETOOLONG for a name Wine would cut short in its folder: nothing is touched then), or one
// of the refusals below.
int Write(const wchar_t* path, const void* data, size_t size, const wchar_t* prefix);

// Write's refusals that are not errno values: a file whose old bytes a killed write left beside
// it; a name under which another program (another user, in a folder others may write) put
// something else while the write went on, left as it is then; a path through a symbolic link
// that another user made in a folder others may write, which no write follows.
constexpr int kOldBytesBeside = 0x10000;
constexpr int kNotThisRunsFile = 0x10001;
constexpr int kUntrustedLink = 0x10002;
// That copy of path's file's old bytes (a write in place's, under prefix), when one is there;
// else empty. A copy counts only as a write in place makes it: a plain file of the user's, of
// one name, closed to reading; anything else under its name (another user's, a link) is not
// this program's, neither keeps a write out nor is offered back: its name goes to stranger.
std::wstring OldBytesCopy(const wchar_t* path, const wchar_t* prefix, std::wstring* stranger = nullptr);

// From now on a Ctrl-C lets the steps a kill would cut (see Write) finish before any handler
// installed earlier runs. The first write installs this itself; a program whose own handler
// waits for a write calls it once, after installing that handler: installed by the write, it
// waited for that running handler, which waited for the write.
void GuardStepsOnCtrlC();

// For steps that can only write a file by its name: a new empty file in the folder path's
// bytes go to, to work on, open to no one path's file is not open to; empty, with error set,
// when no file can be made there. Removed by ReplaceWithFile, or when the program ends by
// itself (a kill leaves it).
std::wstring NewFileBeside(const wchar_t* path, const wchar_t* prefix, int& error);
// Puts the new file's bytes in path's place and removes it; 0, or an errno value with path
// as it was.
int ReplaceWithFile(const wchar_t* newFile, const wchar_t* path, const wchar_t* prefix);

// The folder part of a path, with its separator ("" for a bare name).
std::wstring FolderOf(const std::wstring& path);
// A name in full (a relative or drive-relative name with its folder, "." and ".." folded);
// empty when the system cannot make one.
std::wstring FullName(const wchar_t* path);
// Where a name's bytes really go: an existing file through its symbolic links, else the name
// in full (as given when it has none).
std::wstring RealName(const wchar_t* path);

// For tests: from now on each file a write puts down gets at most bytes and takes the rest
// as written, as such a disk does; a negative count ends it. Of the files put down from the
// call on (a write that moves its file into the name puts down one; a write in place puts
// down a copy of the old bytes, then the new bytes into the file, then, should that fail, the
// old bytes back), the first wholeFirst are whole and only the next cutFiles are cut (every
// one when negative). With failing, a write past the limit fails outright instead, as a
// failing disk's does.
void LimitForTests(long long bytes, int wholeFirst, int cutFiles, bool failing);
// The limit for the next file put down, counted as one put down; negative when it has none.
long long NextLimitForTests();

// The record that moves an open file to target (replacing what is there when replace): the
// name's length counts its bytes, without the closing zero.
std::vector<unsigned char> RenameRecord(const std::wstring& target, bool replace);

}  // namespace whole_file
