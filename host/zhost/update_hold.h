// A file a run reads and then writes over (a merge into its own scene) is held from the read
// to the write, so that another run doing the same waits for it instead of writing over the
// first one's work: on any Wine server of the machine, through any of the file's names.
#pragma once

#include <windows.h>

#include <string>

class UpdateHold {
 public:
  // Waits until no other run of the machine holds path's file (saying so once, after a
  // moment). A file that is not there yet needs no hold.
  explicit UpdateHold(const std::wstring& path);
  ~UpdateHold();
  UpdateHold(const UpdateHold&) = delete;
  UpdateHold& operator=(const UpdateHold&) = delete;

  // Empty once held (or when there is nothing to hold); else why the hold could not be taken.
  const std::string& Problem() const { return problem_; }

 private:
  HANDLE holds_ = INVALID_HANDLE_VALUE;
  OVERLAPPED at_{};
  bool held_ = false;
  std::string problem_;
};
