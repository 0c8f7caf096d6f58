// What a write must know or do on the machine's side, which Wine neither shows nor offers: a
// file's group, group rights and extended attributes, whether a name is a symbolic link and
// who made it. One program of the machine's per run (zw-unix-side, beside the module) does it
// on descriptors of the files themselves; it is started by the first question, shared by every
// copy of this code in the process, and ends with the process. Not under Wine (on Windows)
// there is no such side: every question goes unanswered.
#pragma once

#include <windows.h>

#include <string>

namespace unix_side {

// What a name is, its last part not followed.
struct Look {
  bool asked = false;  // false: no answer (not under Wine, or the program could not be asked)
  bool found = false;  // false: nothing has the name (or a folder on the way is not there)
  char type = 0;       // 'f' plain file, 'd' folder, 'l' symbolic link, 'p', 'c', 'b', 's'
  unsigned mode = 0;   // the permission bits, set-ID and sticky bits included
  unsigned uid = 0, gid = 0;
  unsigned long links = 0;
  unsigned long long device = 0, inode = 0;
  bool own = false;  // of this program's user
};
Look LookAt(const std::wstring& path);

enum class Answer { kYes, kNo, kUnasked };

// Gives the empty work file the run made and holds open (its only name in target's folder)
// target's group, extended attributes and mode, both checked by their numbers against the
// open handles: kNo when a name holds another file by then, or the rights would not take.
Answer CarryRights(const std::wstring& target, HANDLE targetFile, const std::wstring& work, HANDLE workFile,
                   std::string* why = nullptr);

// Whether name is, without following it, the plain file open as file.
Answer IsFile(const std::wstring& name, HANDLE file);

// The first symbolic link on the way to path's file (path in full) that no write follows: one
// another user made in a folder others may write; empty when there is none or it cannot be told.
std::wstring UntrustedLink(const std::wstring& path);

// For tests: whether this copy started the program, and this copy's program left to end (the
// next question starts another).
bool StartedForTests();
void EndForTests();

}  // namespace unix_side
