// A file a run reads and then writes over (a merge into its own scene) is held from the read
// to the write, so that another run doing the same waits for it instead of writing over the
// first one's work.
#pragma once

#include <windows.h>

#include <string>

class UpdateHold {
 public:
  // Waits until no other run on this system holds path (saying so once, after a moment).
  explicit UpdateHold(const std::wstring& path);
  ~UpdateHold();
  UpdateHold(const UpdateHold&) = delete;
  UpdateHold& operator=(const UpdateHold&) = delete;

 private:
  HANDLE mutex_ = nullptr;
};
