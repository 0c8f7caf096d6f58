// Why a whole file's write failed, in words for a message: one wording for the host's and
// the module's writers alike.
#pragma once

namespace whole_file {

// From the errno value a write answered (0: "written").
const char* ErrorWords(int error);

}  // namespace whole_file
