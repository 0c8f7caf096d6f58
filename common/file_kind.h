// What an existing name stands for, told without reading or writing it (a pipe without a
// writer does not block): the writers write devices and pipes as they are, and the checks of
// what a run reads and writes name them for what they are.
#pragma once

namespace file_kind {

enum Kind {
  kMissing,  // no such file (or folder on the way)
  kLoop,     // a symbolic link that leads round in a loop
  kFolder,
  kPlain,    // a file on a disk
  kPipe,     // a pipe (FIFO)
  kDevice,   // a character device (NUL, a terminal, /dev/zero)
  kSocket,   // a Unix socket
  kSpecial,  // another name that is neither file nor folder (a block device)
  kUnknown,  // there, but it cannot be opened to tell
};

Kind Of(const wchar_t* path);

}  // namespace file_kind
