// A file a run reads and then writes over (a merge into its own scene) is held from the read
// to the write, so that another run doing the same waits for it instead of writing over the
// first one's work: on any Wine server of the machine, through any of the file's names.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// How long a run waits for another to let a file go before it gives up: five minutes by the
// clock, well past any merge's read and write, so that a run that hangs (or a lock nobody lets
// go) never keeps the next one waiting for ever.
constexpr DWORD kUpdateHoldLimitMs = 300000;
// When a run that waits says so.
constexpr DWORD kUpdateHoldSayMs = 1000;

// The folder the holds live in: ZHOST_HOLDS_FOLDER where set (for a home on a network disk,
// whose locks may not hold), else the user's home (as the machine names it); empty when
// neither is known.
std::wstring UpdateHoldsFolder();

class UpdateHold {
 public:
  // Waits until no other run of the machine holds path's file, saying so once after a moment
  // (through say; on stderr when it is empty), and gives up after limitMs of clock's
  // milliseconds (GetTickCount64 when empty). A file that is not there yet needs no hold.
  // folder is where the holds live.
  explicit UpdateHold(const std::wstring& path, const std::wstring& folder = UpdateHoldsFolder(),
                      DWORD limitMs = kUpdateHoldLimitMs, std::function<void(const std::string&)> say = {},
                      std::function<ULONGLONG()> clock = {});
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
