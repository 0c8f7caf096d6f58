#include "update_hold.h"

#include <cstdio>
#include <string>
#include <vector>

#include "text.h"
#include "unix_side.h"

namespace {

// The holds are byte locks in one file of a folder of the user's own, one byte for each file
// (by its number on its disk, which all its names share). Wine keeps such a lock as one of the
// machine's, so that runs on other Wine servers (and prefixes) of the user see it, and lets it
// go with the process however it ends. Not a lock on the scene itself: the scene is replaced by
// a move at the end, which Wine refuses while anyone has it open. Only the user may make or
// open the file (a fixed name in a folder others may write could be anyone's, and a lock
// another user held would keep every merge waiting).
constexpr wchar_t kHoldsName[] = L".zhost-holds";

// The number of path's file on its disk; false when there is no such file.
bool FileNumber(const std::wstring& path, unsigned long long& number) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  number = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return known;
}

// The user this program runs as (empty when the system does not say).
std::vector<unsigned char> ProgramUser() {
  std::vector<unsigned char> user;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return user;
  DWORD needed = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  std::vector<unsigned char> got(needed);
  if (needed > 0 && GetTokenInformation(token, TokenUser, got.data(), needed, &needed)) user = std::move(got);
  CloseHandle(token);
  return user;
}

PSID UserSid(std::vector<unsigned char>& user) {
  return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

// A name as the user knows it: the machine's for one on its root drive.
std::string Shown(const std::wstring& name) {
  std::wstring shown = name;
  if (shown.rfind(L"\\\\?\\", 0) == 0) shown.erase(0, 4);
  if (shown.rfind(L"unix\\", 0) == 0) shown.erase(0, 4);
  else if (shown.size() >= 2 && (shown[0] == L'Z' || shown[0] == L'z') && shown[1] == L':') shown.erase(0, 2);
  else return Utf8(shown);
  for (wchar_t& c : shown)
    if (c == L'\\') c = L'/';
  while (shown.size() > 1 && shown.back() == L'/') shown.pop_back();
  return Utf8(shown);
}

// What keeps an open file or folder from being the user's own alone (Wine shows the owner
// and what the owner and others may do, from the unix owner and mode); empty when nothing.
// others is the access nobody else may have: any, for the holds file (a user who may open it
// may lock it); making or removing names, for its folder.
std::string NotOwnAlone(HANDLE h, PSID self, DWORD others) {
  DWORD needed = 0;
  GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<unsigned char> descriptor(needed ? needed : 1);
  PSID owner = nullptr;
  PACL access = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  if (!self || needed == 0 ||
      !GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                               &needed) ||
      !GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor.data(), &present, &access, &defaulted))
    return "its owner cannot be told";
  if (!owner || !EqualSid(owner, self)) return "it belongs to another user";
  if (!present || !access) return "anyone may use it";
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system))
    return "its owner cannot be told";
  std::string why;
  for (DWORD i = 0; i < access->AceCount && why.empty(); ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(access, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID who = &ace->SidStart;
    if (EqualSid(who, self) || EqualSid(who, system)) continue;
    if (ace->Mask & (others | GENERIC_ALL | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER))
      why = others == ~DWORD(0) ? "other users may open it" : "other users may make files in it";
  }
  FreeSid(system);
  return why;
}

// What Wine does not show of an open file or folder: its group and what the group may do,
// as the machine sees them (of what the name leads to: a home may be a link). Empty when it
// is the user's alone, and when the machine cannot be asked (Wine's look is all there is
// then). groupBits: the group's mode bits that let it do what may names; others' are the
// same three places lower.
std::string NotOwnOnTheMachine(HANDLE h, const std::wstring& name, unsigned groupBits, const char* may) {
  std::wstring real(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, real.data(), DWORD(real.size()), FILE_NAME_NORMALIZED);
  if (n >= real.size()) {
    real.resize(n);
    n = GetFinalPathNameByHandleW(h, real.data(), DWORD(real.size()), FILE_NAME_NORMALIZED);
  }
  real.resize(n < real.size() ? n : 0);
  const unix_side::Look look = unix_side::LookAt(real.empty() ? name : real);
  if (!look.asked) return std::string();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!look.found || !GetFileInformationByHandle(h, &info) ||
      look.inode != ((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow))
    return "it was replaced while zhost looked at it";
  if (!look.own) return "it belongs to another user";
  if (look.mode & groupBits) return std::string("members of its group may ") + may;
  if (look.mode & (groupBits >> 3)) return std::string("other users may ") + may;
  return std::string();
}

std::string CannotHold(const std::string& why) {
  return "cannot take the hold that keeps merges into one scene apart (" + why + ")";
}

// The user's file of holds in folder, made when missing. Only a file of the user's own, of one
// name, that nobody else (its group included) may open, in a folder nobody else may make files
// in, is taken.
HANDLE OpenHolds(const std::wstring& folder, std::string& problem) {
  std::vector<unsigned char> user = ProgramUser();
  PSID self = UserSid(user);
  if (folder.empty()) {
    problem = CannotHold("no home folder is known: set ZHOST_HOLDS_FOLDER to a folder of your own");
    return INVALID_HANDLE_VALUE;
  }
  {
    HANDLE f = CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    std::string why = "it cannot be opened";
    if (f != INVALID_HANDLE_VALUE) {
      why = !GetFileInformationByHandle(f, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                ? "it is not a folder"
                : NotOwnAlone(f, self, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD);
      if (why.empty()) why = NotOwnOnTheMachine(f, folder, 020, "make files in it");
      CloseHandle(f);
    }
    if (!why.empty()) {
      problem = CannotHold("the folder of the holds, " + Shown(folder) + ", is not one of this user's alone: " + why +
                           "; set ZHOST_HOLDS_FOLDER to a folder of your own");
      return INVALID_HANDLE_VALUE;
    }
  }
  std::wstring name = folder;
  if (name.back() != L'\\' && name.back() != L'/') name += L'\\';
  name += kHoldsName;
  // Made open to this user alone, to write (mode 200: Wine would give the user's group what
  // it gives the user, and a lock needs no more).
  std::vector<unsigned char> acl(256);
  SECURITY_DESCRIPTOR descriptor{};
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  InitializeAcl(reinterpret_cast<ACL*>(acl.data()), DWORD(acl.size()), ACL_REVISION);
  if (self)
    AddAccessAllowedAce(reinterpret_cast<ACL*>(acl.data()), ACL_REVISION, FILE_WRITE_DATA | DELETE, self);
  SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<ACL*>(acl.data()), FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  std::string why = "it cannot be opened";
  for (int attempt = 0; attempt < 2; ++attempt) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // (Write access: Wine shows the other servers only the locks of a file open to write.)
    constexpr DWORD kAccess = GENERIC_WRITE | READ_CONTROL;
    HANDLE h = CreateFileW(name.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
      h = CreateFileW(name.c_str(), kAccess, kShare, &attributes, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      break;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) || GetFileType(h) != FILE_TYPE_DISK)
      why = "it is not a plain file";
    else if (info.nNumberOfLinks != 1)
      why = "it has other names";
    else if (info.nFileSizeLow != 0 || info.nFileSizeHigh != 0)
      why = "it is not empty";
    else
      why = NotOwnAlone(h, self, ~DWORD(0));
    // (A group that may read it may lock it as well as one that may write.)
    if (why.empty()) why = NotOwnOnTheMachine(h, name, 060, "open it");
    if (why.empty()) return h;
    CloseHandle(h);
    break;
  }
  problem = CannotHold(Shown(name) + " is not a file of this user's alone that zhost can lock: " + why +
                       "; remove it, and zhost makes it anew");
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::wstring UpdateHoldsFolder() {
  wchar_t value[4096];
  DWORD n = GetEnvironmentVariableW(L"ZHOST_HOLDS_FOLDER", value, 4096);
  if (n > 0 && n < 4096) {
    std::wstring folder = value;
    if (folder[0] != L'/') return folder;
    for (wchar_t& c : folder)
      if (c == L'/') c = L'\\';
    return L"\\\\?\\unix" + folder;
  }
  // Wine names the user's home so, in the system's own form ("\??\Z:\home\user").
  n = GetEnvironmentVariableW(L"WINEHOMEDIR", value, 4096);
  if (n > 0 && n < 4096) {
    std::wstring folder = value;
    if (folder.rfind(L"\\??\\", 0) == 0) folder.replace(0, 4, L"\\\\?\\");
    return folder;
  }
  n = GetEnvironmentVariableW(L"USERPROFILE", value, 4096);
  return n > 0 && n < 4096 ? std::wstring(value) : std::wstring();
}

UpdateHold::UpdateHold(const std::wstring& path, const std::wstring& folder, DWORD limitMs,
                       std::function<void(const std::string&)> say, std::function<ULONGLONG()> clock) {
  unsigned long long number = 0;
  if (!FileNumber(path, number)) return;
  holds_ = OpenHolds(folder, problem_);
  if (holds_ == INVALID_HANDLE_VALUE) return;
  if (!say)
    say = [](const std::string& line) {
      std::fprintf(stderr, "zhost: %s\n", line.c_str());
      std::fflush(stderr);
    };
  // The wait is counted by the clock: a step of 20 ms takes far longer on a loaded machine.
  if (!clock) clock = GetTickCount64;
  const ULONGLONG start = clock();
  bool said = false;
  for (;;) {
    at_ = OVERLAPPED{};
    // Below 2^40, the most Wine locks for the machine.
    const unsigned long long offset = number % (1ull << 40);
    at_.Offset = DWORD(offset);
    at_.OffsetHigh = DWORD(offset >> 32);
    if (LockFileEx(holds_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at_)) {
      // The run before may have replaced the file while this one waited: held only while the
      // name still stands for the file whose hold this is.
      unsigned long long now = 0;
      if (!FileNumber(path, now) || now == number) {
        held_ = true;
        return;
      }
      UnlockFileEx(holds_, 0, 1, 0, &at_);
      number = now;
      continue;
    }
    if (const DWORD code = GetLastError(); code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      problem_ = CannotHold("Windows error " + std::to_string(code));
      return;
    }
    const ULONGLONG waited = clock() - start;
    if (waited >= limitMs) {
      problem_ = "gave up waiting for " + Utf8(path) + ": another run has been updating it for " +
                 std::to_string(limitMs / 1000) + " s (a run that hangs: end it, and merge again)";
      return;
    }
    if (!said && waited >= kUpdateHoldSayMs) {
      say("waiting for " + Utf8(path) + ": another run is updating it");
      said = true;
    }
    Sleep(20);
  }
}

UpdateHold::~UpdateHold() {
  if (holds_ == INVALID_HANDLE_VALUE) return;
  if (held_) UnlockFileEx(holds_, 0, 1, 0, &at_);
  CloseHandle(holds_);
}
