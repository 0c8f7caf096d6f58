/*
 * Turns a whole file's write answer into a fixed phrase for a message. The answer is an errno
 * value or one of whole_file's own refusals, numbered from 0x10000 up so they never meet an errno
 * value. The two refusals that can leave a name holding something else say so plainly.
 */
#include "write_error.h"

#include <cerrno>

#include "whole_file.h"

namespace whole_file {

const char* ErrorWords(int error) {
  switch (error) {
    case 0: return "written";
    case ENOSPC:
    // Both mean the bytes did not reach the disk, so they share one wording.
    case EIO: return "the disk did not take all of it (full, or failing)";
    case EBUSY: return "another program (another run?) had it open all the while this one waited";
    case EACCES: return "access was refused (a read-only file, or a folder of that name)";
    case ENOENT: return "its folder does not exist";
    case ENAMETOOLONG: return "the name is too long";
    case EINVAL: return "the name is not one a file can have";
    case EEXIST: return "no new file could be made beside it";
    case kUntrustedLink:
      return "a symbolic link on its way was made by another user in a folder others may write, and no write "
             "follows such a link (it could point at any file of yours)";
    case kNotThisRunsFile:
      return "another program (another user, in a folder others may write) put something else under its name "
             "while it was written: what is there now is not this run's file";
    case kOldBytesBeside:
      return "a write killed while it wrote the file left its old bytes beside it (~zw….old, or ~zv….old for "
             "the module's own files), which another write could lose: put them back or remove that copy first";
    // Any other errno value, or an unknown code, lands here.
    default: return "the system refused it";
  }
}

}  // namespace whole_file
