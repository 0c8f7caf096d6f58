#include "whole_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <winternl.h>

#include "file_kind.h"
#include "unix_side.h"
#include "wine_name.h"

namespace whole_file {
namespace {

long long writeLimit = -1;
int wholeBeforeLimit = 0;
int cutsLeft = -1;
bool limitFails = false;

// How long a file another program has open (another run reading or replacing it) is waited for.
constexpr DWORD kBusyWaitMs = 3000;

int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return EINVAL;
    default: return EIO;
  }
}

// A handle closed on every way out, a failed allocation's included.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    const bool closed = !ok() || CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }

 private:
  HANDLE h_;
};

// The name of an open file as the system resolved it (symbolic links followed); empty when
// it cannot tell.
std::wstring FinalName(HANDLE h) {
  std::wstring name(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(h, name.data(), DWORD(name.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::wstring();
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.assign(n, L'\0');
  }
  return std::wstring();
}

// A work file is removed by the system when its handle closes, however the process ends
// (a kill included), until it is cleared to take the target's place.
bool MarkForDeletion(HANDLE h, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Work files made by name alone (for steps that write a file by its name), removed when the
// program ends by itself; a kill leaves them (see NewFileBeside).
class NamedWorkFiles {
 public:
  ~NamedWorkFiles() {
    for (const std::wstring& name : names_) DeleteFileW(name.c_str());
  }
  void Add(const std::wstring& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_.insert(name);
  }
  void Drop(const std::wstring& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_.erase(name);
  }

 private:
  std::mutex mutex_;
  std::set<std::wstring> names_;
};

NamedWorkFiles& NamedWork() {
  static NamedWorkFiles files;
  return files;
}

// The few steps a kill would cut in a way that leaves something behind (a work file's move
// into its name, the new bytes going into a file written in place). Ctrl-C ends the program
// from another thread: it waits for them to pass. (A kill cannot wait, nor, under Wine,
// SIGTERM or SIGHUP.)
std::atomic<int> unguarded{0};

BOOL WINAPI LetStepsFinish(DWORD) {
  for (int waited = 0; unguarded.load() > 0 && waited < 2000; ++waited) Sleep(1);
  return FALSE;  // the next handler, or the system's ending
}

class Unguarded {
 public:
  Unguarded() {
    GuardStepsOnCtrlC();
    ++unguarded;
  }
  ~Unguarded() { --unguarded; }
  Unguarded(const Unguarded&) = delete;
  Unguarded& operator=(const Unguarded&) = delete;
};

// A new work file's name in folder: short (a long one could pass the path limit where the
// target's own does not), and telling the process that made it: prefix, four hex digits of
// the process id, four of a count, then the extension.
std::wstring WorkName(const std::wstring& folder, const wchar_t* prefix, const wchar_t* extension) {
  static LONG counter = 0;
  wchar_t leaf[32];
  swprintf(leaf, 32, L"%04lx%04lx%ls", GetCurrentProcessId() & 0xFFFF, InterlockedIncrement(&counter) & 0xFFFF,
           extension);
  return folder + prefix + leaf;
}

// The name of the copy of a file's old bytes a write in place keeps beside it while the new
// ones go in: one per file, by its number (which all its names share).
std::wstring OldCopyName(const std::wstring& folder, const wchar_t* prefix, const BY_HANDLE_FILE_INFORMATION& info) {
  wchar_t leaf[40];
  swprintf(leaf, 40, L"%08lx%08lx.old", static_cast<unsigned long>(info.nFileIndexHigh),
           static_cast<unsigned long>(info.nFileIndexLow));
  return folder + prefix + leaf;
}

bool Exists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What has a file's copy name: nothing, a copy of its old bytes as a write in place makes one
// (a plain file of this user's, of one name, closed to reading: mode 200), or something else,
// which no write made (in a folder others may write, another user's; or a link): that is left
// alone, neither taken for the file's old bytes nor keeping it from being written.
enum class Beside { kNothing, kCopy, kStranger };

// Asked of the machine's side only where Windows shows a file, unless evenLinksToNothing: a
// symbolic link to nothing shows as nothing, and a move that replaces nothing takes its name.
Beside WhatIsBeside(const std::wstring& copyName, bool evenLinksToNothing = false) {
  const bool shown = Exists(copyName);
  if (!shown && !evenLinksToNothing) return Beside::kNothing;
  const unix_side::Look look = unix_side::LookAt(copyName);
  // (Without the machine's side, Windows shows what it has: a copy.)
  if (!look.asked) return shown ? Beside::kCopy : Beside::kNothing;
  if (!look.found) return Beside::kNothing;
  return look.type == 'f' && look.own && look.links == 1 && (look.mode & 07777) == 0200 ? Beside::kCopy
                                                                                          : Beside::kStranger;
}

constexpr DWORD kWorkAccess = GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC;

// What a new work file is.
struct WorkKind {
  const wchar_t* extension = L".tmp";
  // Marked for removal from the start, so that whatever ends the process takes it along.
  bool marked = true;
  // Its security; null for what a new file gets by default.
  SECURITY_DESCRIPTOR* security = nullptr;
};

// A new empty work file in folder, open to this program alone. No existing name is ever
// touched: it is made only where nothing is (another system's work file of the same name
// included).
HANDLE CreateWork(const std::wstring& folder, const wchar_t* prefix, const WorkKind& kind, std::wstring& name,
                  int& error) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, kind.security, FALSE};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = WorkName(folder, prefix, kind.extension);
    HANDLE h = CreateFileW(name.c_str(), kWorkAccess, 0, kind.security ? &attributes : nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      if (kind.marked && !MarkForDeletion(h, true)) {
        // Without the mark a kill would leave it: not made at all then.
        error = ErrnoOf(GetLastError());
        CloseHandle(h);
        DeleteFileW(name.c_str());
        return INVALID_HANDLE_VALUE;
      }
      return h;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      error = ErrnoOf(code);
      return INVALID_HANDLE_VALUE;
    }
  }
  error = EEXIST;
  return INVALID_HANDLE_VALUE;
}

// The test limit for the next file put down, counted; negative when it has none.
long long NextFileLimit() {
  if (writeLimit < 0 || cutsLeft == 0) return -1;
  if (wholeBeforeLimit > 0) {
    --wholeBeforeLimit;
    return -1;
  }
  if (cutsLeft > 0) --cutsLeft;
  return writeLimit;
}

// One file's bytes going down, every byte counted on the disk: what the system says it
// wrote is not trusted alone.
class PutDown {
 public:
  explicit PutDown(HANDLE h) : h_(h) {
    room_ = NextFileLimit();
  }
  // What a full disk takes short is found by Finish; a refused write is an error at once.
  int Put(const unsigned char* data, size_t size) {
    size_t allowed = size;
    if (room_ >= 0) {
      const unsigned long long room = static_cast<unsigned long long>(room_);
      allowed = done_ >= room ? 0 : size_t(std::min<unsigned long long>(size, room - done_));
      refused_ = limitFails && allowed < size;
    }
    size_t at = 0;
    while (at < allowed) {
      const DWORD chunk = DWORD(std::min<size_t>(allowed - at, 1u << 24));
      DWORD wrote = 0;
      if (!WriteFile(h_, data + at, chunk, &wrote, nullptr)) {
        const int e = ErrnoOf(GetLastError());
        return e == ENOSPC ? e : EIO;
      }
      if (wrote == 0) return ENOSPC;
      at += wrote;
      done_ += wrote;
    }
    return refused_ ? EIO : 0;
  }
  // The file ends where the bytes did (a file written over keeps no tail), and holds them all.
  int Finish(unsigned long long meant) {
    if (!SetEndOfFile(h_) || !FlushFileBuffers(h_)) return EIO;
    LARGE_INTEGER onDisk{};
    if (!GetFileSizeEx(h_, &onDisk)) return EIO;
    return static_cast<unsigned long long>(onDisk.QuadPart) == meant ? 0 : ENOSPC;
  }

 private:
  HANDLE h_;
  long long room_ = -1;
  unsigned long long done_ = 0;
  bool refused_ = false;
};

int Rewind(HANDLE h) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(h, start, nullptr, FILE_BEGIN) ? 0 : EIO;
}

// The bytes a write puts down: in memory, or the whole of an open file.
struct Bytes {
  const unsigned char* data = nullptr;
  size_t size = 0;
  HANDLE file = INVALID_HANDLE_VALUE;
};

// bytes into to, from its start; to ends where they do.
int PutBytes(const Bytes& bytes, HANDLE to) {
  if (Rewind(to)) return EIO;
  PutDown out(to);
  if (bytes.file == INVALID_HANDLE_VALUE) {
    if (const int e = out.Put(bytes.data, bytes.size)) return e;
    return out.Finish(bytes.size);
  }
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(bytes.file, &n) || Rewind(bytes.file)) return EIO;
  const unsigned long long size = static_cast<unsigned long long>(n.QuadPart);
  // On the stack: a copy that puts old bytes back must not fail for want of memory.
  unsigned char buffer[1 << 15];
  for (unsigned long long left = size; left > 0;) {
    DWORD got = 0;
    if (!ReadFile(bytes.file, buffer, DWORD(std::min<unsigned long long>(left, sizeof buffer)), &got, nullptr) ||
        got == 0)
      return EIO;
    if (const int e = out.Put(buffer, got)) return e;
    left -= got;
  }
  return out.Finish(size);
}

// A device (or a pipe) is written as it is: there is no file to keep, nor one to move.
bool IsDevice(file_kind::Kind kind) {
  return kind == file_kind::kDevice || kind == file_kind::kPipe;
}

int WriteDevice(const wchar_t* path, const void* data, size_t size) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ErrnoOf(GetLastError());
  const int error = PutDown(h).Put(static_cast<const unsigned char*>(data), size);
  CloseHandle(h);
  return error;
}

// Whether another program has name open: the system refuses to replace a file in use, and
// says so no more clearly than for a folder it may not write.
bool InUse(const std::wstring& name) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  const DWORD code = GetLastError();
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

}  // namespace

void GuardStepsOnCtrlC() {
  static std::once_flag installed;
  std::call_once(installed, [] { SetConsoleCtrlHandler(LetStepsFinish, TRUE); });
}

std::vector<unsigned char> RenameRecord(const std::wstring& target, bool replace) {
  std::vector<unsigned char> record(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(record.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  // In bytes, without the closing zero.
  info->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), info->FileName);
  return record;
}

namespace {

// The open work file takes target's name in one step of the file system, so that the name
// holds the old file or the whole new one whatever ends the process. A target another
// program has open is waited for a while. Until the step is done the work file stays marked.
int RenameOver(HANDLE work, const std::wstring& target) {
  std::vector<unsigned char> record = RenameRecord(target, true);
  // (A refusal while nobody has the file open, several times over, is a refusal of the
  // folder: once could be a program that had it open for an instant, as a run's checks do.)
  for (DWORD waited = 0, refused = 0;; waited += 20) {
    DWORD code = 0;
    {
      Unguarded step;
      if (!MarkForDeletion(work, false)) return ErrnoOf(GetLastError());
      if (SetFileInformationByHandle(work, FileRenameInfo, record.data(), DWORD(record.size()))) return 0;
      code = GetLastError();
      MarkForDeletion(work, true);
    }
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return ErrnoOf(code);
    if (!InUse(target) && ++refused >= 5) return EACCES;
    if (waited >= kBusyWaitMs) return EBUSY;
    Sleep(20);
  }
}

// A name in full as the system's own calls take it (\??\C:\..., \??\UNC\server\...).
std::wstring NtName(const std::wstring& name) {
  if (name.rfind(L"\\\\?\\", 0) == 0) return L"\\??\\" + name.substr(4);
  if (name.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + name.substr(2);
  return L"\\??\\" + name;
}

// The system's class of the record that gives an open file a second name.
constexpr int kFileLinkInformation = 11;

// The open work file's bytes appear under name, which must not exist yet: a second name of
// the work file is made there in one step (which never replaces anything, a symbolic link
// to nothing included), and the work file's own name goes when it closes. A kill at any
// moment leaves no work file. EEXIST when something has the name.
int LinkAsNew(HANDLE work, const std::wstring& name) {
  // Through the open work file, not by its name (which another user may have made a link of
  // theirs to a file of this user's by now, as CreateHardLinkW would follow).
  std::vector<unsigned char> link = RenameRecord(NtName(name), false);
  IO_STATUS_BLOCK io{};
  const NTSTATUS linked =
      NtSetInformationFile(work, &io, link.data(), ULONG(link.size()), static_cast<FILE_INFORMATION_CLASS>(kFileLinkInformation));
  if (linked >= 0) return 0;
  const DWORD code = RtlNtStatusToDosError(linked);
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return EEXIST;
  // A file system without second names (FAT refuses them as not permitted): a move that
  // replaces nothing. (Where the folder refuses new names, so does the move.)
  std::vector<unsigned char> record = RenameRecord(name, false);
  Unguarded step;
  if (!MarkForDeletion(work, false)) return ErrnoOf(GetLastError());
  if (SetFileInformationByHandle(work, FileRenameInfo, record.data(), DWORD(record.size()))) return 0;
  const DWORD refused = GetLastError();
  MarkForDeletion(work, true);
  return refused == ERROR_ALREADY_EXISTS || refused == ERROR_FILE_EXISTS ? EEXIST : ErrnoOf(refused);
}

// An open file's security as Wine shows it: its owner and who may do what (made from the
// owner and the mode bits of the file below it, but for the group's, which it does not show).
struct Rights {
  std::vector<unsigned char> descriptor;
  PSID owner = nullptr;
  PACL access = nullptr;

  explicit Rights(HANDLE h) {
    const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetKernelObjectSecurity(h, wanted, nullptr, 0, &needed);
    if (needed == 0) return;
    descriptor.resize(needed);
    BOOL present = FALSE, defaulted = FALSE;
    if (!GetKernelObjectSecurity(h, wanted, descriptor.data(), needed, &needed) ||
        !GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor.data(), &present, &access, &defaulted) || !present) {
      owner = nullptr;
      access = nullptr;
    }
  }
  bool Known() const { return owner && access; }
  bool operator==(const Rights& other) const {
    return Known() && other.Known() && EqualSid(owner, other.owner) && access->AclSize == other.access->AclSize &&
           std::equal(reinterpret_cast<const unsigned char*>(access),
                      reinterpret_cast<const unsigned char*>(access) + access->AclSize,
                      reinterpret_cast<const unsigned char*>(other.access));
  }
};

// The attributes Windows keeps of a file beside its bytes, from one open file onto another.
void CarryAttributes(HANDLE from, HANDLE to) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(from, &info)) return;
  const DWORD kept = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (!kept) return;
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = kept;
  SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic);
}

// The file a name stands for, opened with access, shared with every other program unless
// share says otherwise; one that another program has to itself is waited for a while.
HANDLE OpenExisting(const std::wstring& name, DWORD access, DWORD share, DWORD& code) {
  for (DWORD waited = 0;; waited += 20) {
    HANDLE h = CreateFileW(name.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    code = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION) return h;
    if (waited >= kBusyWaitMs) return h;
    Sleep(20);
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Writers in place take turns on a file, whichever Wine server runs them: a lock of one byte
// far past any file's end, which Wine keeps as a lock of the machine's (so it reaches the
// other servers) and which no reader's range meets.
constexpr DWORD kTurnLockHigh = 0x100;  // 2^40

int TakeTurn(HANDLE file) {
  for (DWORD waited = 0;; waited += 20) {
    OVERLAPPED at{};
    at.OffsetHigh = kTurnLockHigh;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
    const DWORD code = GetLastError();
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) return ErrnoOf(code);
    if (waited >= kBusyWaitMs) return EBUSY;
    Sleep(20);
  }
}

// The user this program runs as; null when the system does not say.
PSID ProgramUser() {
  static std::vector<unsigned char> user;
  static std::once_flag asked;
  std::call_once(asked, [] {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD needed = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    std::vector<unsigned char> got(needed);
    if (needed > 0 && GetTokenInformation(token, TokenUser, got.data(), needed, &needed)) user = std::move(got);
    CloseHandle(token);
  });
  return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

// A security descriptor that gives this program's user access and no one else anything, made
// once for each access (kept for the program's life: new files and folders are made with it).
SECURITY_DESCRIPTOR* OwnerAlone(DWORD access) {
  struct Made {
    SECURITY_DESCRIPTOR descriptor;
    std::vector<unsigned char> acl = std::vector<unsigned char>(256);
  };
  static std::mutex turn;
  static std::vector<std::pair<DWORD, std::unique_ptr<Made>>> made;
  std::lock_guard<std::mutex> lock(turn);
  for (auto& m : made)
    if (m.first == access) return &m.second->descriptor;
  auto m = std::make_unique<Made>();
  InitializeSecurityDescriptor(&m->descriptor, SECURITY_DESCRIPTOR_REVISION);
  InitializeAcl(reinterpret_cast<ACL*>(m->acl.data()), DWORD(m->acl.size()), ACL_REVISION);
  if (PSID self = ProgramUser())
    AddAccessAllowedAce(reinterpret_cast<ACL*>(m->acl.data()), ACL_REVISION, access, self);
  SetSecurityDescriptorDacl(&m->descriptor, TRUE, reinterpret_cast<ACL*>(m->acl.data()), FALSE);
  made.emplace_back(access, std::move(m));
  return &made.back().second->descriptor;
}

// Only the owner may write it, nobody read it (mode 200 under Wine and a umask of 022): for a
// copy of a file's old bytes, which must never be open to more than the file was, whatever its
// mode. (Wine removes no file that nobody may write.)
SECURITY_DESCRIPTOR* WritableByOwnerAlone() { return OwnerAlone(FILE_WRITE_DATA | DELETE); }

// Copies of the old bytes of a file of several names are found by the file, whichever of its
// names a later write or run comes through (the copy lies beside the name written through): an
// index in the user's home folder (.zhost-old-copies, the user's alone), an entry per file by
// its device and number on the machine, naming the copy, from just before the copy takes its
// name to just after it is gone (a kill leaves both).
std::wstring CopyIndexEntry(const std::wstring& file, const wchar_t* prefix, bool make) {
  wchar_t home[4096];
  const DWORD n = GetEnvironmentVariableW(L"WINEHOMEDIR", home, 4096);
  if (n == 0 || n >= 4096) return std::wstring();
  std::wstring folder = home;
  if (folder.rfind(L"\\??\\", 0) == 0) folder.replace(0, 4, L"\\\\?\\");
  folder += L"\\.zhost-old-copies";
  if (make && !Exists(folder)) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, OwnerAlone(FILE_ALL_ACCESS), FALSE};
    CreateDirectoryW(folder.c_str(), &attributes);
  }
  // Only a folder no one else may write: another user's entry could keep any file from being written.
  const unix_side::Look place = unix_side::LookAt(folder);
  const unix_side::Look look = unix_side::LookAt(file);
  if (!place.found || place.type != 'd' || !place.own || (place.mode & 022) || !look.found) return std::wstring();
  wchar_t leaf[64];
  swprintf(leaf, 64, L"\\%ls%llx-%llx", prefix, look.device, look.inode);
  return folder + leaf;
}

// The copy the index names for file (of several names), when it is one as a write makes it and
// of that file's number (expected: its name's last part); else empty. An entry whose copy has
// gone is removed.
std::wstring IndexedCopy(const std::wstring& file, const wchar_t* prefix, const std::wstring& expected) {
  const std::wstring entry = CopyIndexEntry(file, prefix, false);
  if (entry.empty()) return std::wstring();
  Handle h(CreateFileW(entry.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h.ok()) return std::wstring();
  wchar_t text[4096] = {};
  DWORD got = 0;
  if (!ReadFile(h.get(), text, sizeof text - sizeof(wchar_t), &got, nullptr)) return std::wstring();
  h.Close();
  const std::wstring copy(text, got / sizeof(wchar_t));
  const Beside beside = WhatIsBeside(copy);
  if (beside == Beside::kNothing) DeleteFileW(entry.c_str());
  const size_t cut = copy.find_last_of(L"\\/");
  const std::wstring leaf = cut == std::wstring::npos ? copy : copy.substr(cut + 1);
  return beside == Beside::kCopy && CompareStringOrdinal(leaf.c_str(), -1, expected.c_str(), -1, TRUE) == CSTR_EQUAL
             ? copy
             : std::wstring();
}

// An entry naming copy, for file; empty when none could be made.
std::wstring AddCopyIndexEntry(const std::wstring& file, const wchar_t* prefix, const std::wstring& copy) {
  const std::wstring entry = CopyIndexEntry(file, prefix, true);
  if (entry.empty()) return std::wstring();
  Handle h(CreateFileW(entry.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD wrote = 0;
  const DWORD size = DWORD(copy.size() * sizeof(wchar_t));
  if (!h.ok() || !WriteFile(h.get(), copy.data(), size, &wrote, nullptr) || wrote != size) {
    h.Close();
    DeleteFileW(entry.c_str());
    return std::wstring();
  }
  return entry;
}

// The new bytes go into the file itself, which keeps all it is (its owner, group and mode, its
// other names). A copy of its old bytes is put down beside it first, closed to reading, and
// kept only while the new bytes go in (marked to go before and after, so that a kill then
// takes it along): a kill while they go in (as long as writing them takes) leaves the file
// part new and that copy with the old bytes, under the name tied to the file
// (~zw<number>.old), which it takes whole, once its bytes are in. A write that fails puts the
// old bytes back. A copy already there (a kill's) is never written over: the write is refused.
int WriteInPlace(const std::wstring& target, const Bytes& bytes, const wchar_t* prefix) {
  DWORD code = 0;
  // Nobody else on this Wine server reads it half written.
  Handle file(OpenExisting(target, GENERIC_READ | GENERIC_WRITE, 0, code));
  if (!file.ok()) return ErrnoOf(code);
  // (Opened by its name, which another user may have made a link of theirs since the look.)
  if (unix_side::IsFile(target, file.get()) == unix_side::Answer::kNo) return kNotThisRunsFile;
  if (const int e = TakeTurn(file.get())) return e;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return EIO;
  const std::wstring copyName = OldCopyName(FolderOf(target), prefix, info);
  const bool severalNames = info.nNumberOfLinks > 1;
  if (severalNames) {
    const std::wstring elsewhere = IndexedCopy(target, prefix, copyName.substr(FolderOf(copyName).size()));
    if (!elsewhere.empty() && CompareStringOrdinal(elsewhere.c_str(), -1, copyName.c_str(), -1, TRUE) != CSTR_EQUAL)
      return kOldBytesBeside;
  }
  // (The writer before, on another server, may be closing its own copy: a moment for it.)
  Beside beside = WhatIsBeside(copyName, true);
  for (int attempt = 0; beside == Beside::kCopy; ++attempt) {
    if (attempt == 10) return kOldBytesBeside;
    Sleep(20);
    beside = WhatIsBeside(copyName, true);
  }
  int error = 0;
  std::wstring oldName;
  WorkKind kind;
  kind.extension = L".old";
  kind.security = WritableByOwnerAlone();
  Handle old(CreateWork(FolderOf(target), prefix, kind, oldName, error));
  if (!old.ok()) return error;
  if ((error = PutBytes(Bytes{nullptr, 0, file.get()}, old.get()))) return error;
  std::wstring entry;
  {
    Unguarded step;
    // Whole, under the file's own name for it (which nothing may have), while still marked;
    // where something else has that name, under its own (which a kill leaves as it is).
    std::vector<unsigned char> record = RenameRecord(copyName, false);
    bool named = beside == Beside::kNothing;
    if (named && !SetFileInformationByHandle(old.get(), FileRenameInfo, record.data(), DWORD(record.size()))) {
      code = GetLastError();
      if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) return ErrnoOf(code);
      if (WhatIsBeside(copyName, true) == Beside::kCopy) return kOldBytesBeside;
      named = false;
    }
    if (named && severalNames) entry = AddCopyIndexEntry(target, prefix, copyName);
    if (!MarkForDeletion(old.get(), false)) return ErrnoOf(GetLastError());
    error = PutBytes(bytes, file.get());
    // The old copy stays where even its bytes cannot go back (and its entry with it).
    if (error && PutBytes(Bytes{nullptr, 0, old.get()}, file.get()) != 0) return error;
    MarkForDeletion(old.get(), true);
  }
  // The entry goes once the copy has.
  old.Close();
  if (!entry.empty()) DeleteFileW(entry.c_str());
  return error;
}

// Whether name holds the work file now: the system moves or links a work file by its name, and
// in a folder others may write another user can put a link of theirs under that name first.
// kNotThisRunsFile when name holds something else (which is not this run's, and is left as it is).
int TookTheName(const std::wstring& name, HANDLE work) {
  return unix_side::IsFile(name, work) == unix_side::Answer::kNo ? kNotThisRunsFile : 0;
}

// A file that can take the new bytes by a move: one name, and rights as a new file in its
// folder gets them (the same owner, the same access for others). Any other is written in
// place, so that it stays what it is.
int ReplaceExisting(const std::wstring& target, const Bytes& bytes, const wchar_t* prefix) {
  DWORD code = 0;
  Handle file(OpenExisting(target, GENERIC_READ | READ_CONTROL, kShareAll, code));
  if (!file.ok()) return ErrnoOf(code);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info) || GetFileType(file.get()) != FILE_TYPE_DISK) return EIO;
  // What a read-only file means, though Wine lets its owner write it.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return EACCES;

  // (A file of several names is written in place whatever its rights: no work file to ask.)
  if (info.nNumberOfLinks != 1) {
    file.Close();
    return WriteInPlace(target, bytes, prefix);
  }
  int error = 0;
  std::wstring workName;
  Handle work(CreateWork(FolderOf(target), prefix, WorkKind{}, workName, error));
  if (!work.ok()) return error;
  if (!(Rights(file.get()) == Rights(work.get()))) {
    work.Close();
    file.Close();
    return WriteInPlace(target, bytes, prefix);
  }
  // Old bytes a kill left beside it (while it had other rights) are not lost to a new file either.
  if (WhatIsBeside(OldCopyName(FolderOf(target), prefix, info)) == Beside::kCopy) return kOldBytesBeside;
  // Wine shows neither a file's group nor its group's rights, its access list or extended
  // attributes, nor tells 664, 755, 604 or a set-group-ID file from 644: the machine's side
  // gives them to the work file, through descriptors of the two files open here. Where it
  // cannot (a group the user is not in, a name that holds another file by now), the file is
  // written in place, which keeps all it is.
  if (unix_side::CarryRights(target, file.get(), workName, work.get()) != unix_side::Answer::kYes) {
    work.Close();
    file.Close();
    return WriteInPlace(target, bytes, prefix);
  }
  CarryAttributes(file.get(), work.get());
  // No handle of the file may stay open while its name is replaced.
  file.Close();
  if ((error = PutBytes(bytes, work.get()))) return error;
  if ((error = RenameOver(work.get(), target))) return error;
  return TookTheName(target, work.get());
}

// A new file at name (a name that nothing has), written whole beside it first. EEXIST when
// something took the name meanwhile, or it is a symbolic link to nothing.
int MakeNew(const std::wstring& name, const Bytes& bytes, const wchar_t* prefix) {
  int error = 0;
  std::wstring workName;
  Handle work(CreateWork(FolderOf(name), prefix, WorkKind{}, workName, error));
  if (!work.ok()) return error;
  if ((error = PutBytes(bytes, work.get()))) return error;
  if ((error = LinkAsNew(work.get(), name))) return error;
  return TookTheName(name, work.get());
}

// A symbolic link to a file not made yet: the file is made through it (the one way Wine has
// to tell where it points), at once marked for removal, so that whatever ends the process it
// is gone again; then the bytes are written beside it, and take its name once it is gone.
int MakeThroughLink(const wchar_t* path, const Bytes& bytes, const wchar_t* prefix) {
  std::wstring target;
  {
    Handle made;
    {
      Unguarded step;
      made.Reset(CreateFileW(path, GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!made.ok()) return ErrnoOf(GetLastError());
      LARGE_INTEGER size{};
      // A file another program made there meanwhile (it has bytes) is not this write's.
      if (!GetFileSizeEx(made.get(), &size) || size.QuadPart != 0) return EEXIST;
      if (!MarkForDeletion(made.get(), true)) return ErrnoOf(GetLastError());
    }
    target = FinalName(made.get());
    if (target.empty()) return EIO;
  }
  return MakeNew(target, bytes, prefix);
}

// A security descriptor for a new file open to no one an existing file is not open to: this
// program's user reads and writes it, and others as the file lets them (nothing runs it).
class SecurityLike {
 public:
  bool MadeFrom(HANDLE file) {
    const Rights rights(file);
    if (!rights.Known()) return false;
    PSID self = ProgramUser();
    if (!self) return false;
    acl_.assign(1024, 0);
    ACL* acl = reinterpret_cast<ACL*>(acl_.data());
    constexpr DWORD kReadWrite = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
    if (!InitializeAcl(acl, DWORD(acl_.size()), ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, kReadWrite, self))
      return false;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return false;
    for (DWORD i = 0; i < rights.access->AceCount; ++i) {
      ACCESS_ALLOWED_ACE* ace = nullptr;
      if (GetAce(rights.access, i, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
          EqualSid(&ace->SidStart, everyone))
        AddAccessAllowedAce(acl, ACL_REVISION, ace->Mask & kReadWrite & ~DELETE, everyone);
    }
    FreeSid(everyone);
    return InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
  }
  SECURITY_DESCRIPTOR* Descriptor() { return &descriptor_; }

 private:
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
};

// Whether path's bytes would go through a symbolic link that another user made in a folder
// others may write, which no write follows (the rule Linux keeps for sticky folders, kept in
// every such folder: its user could point the link at a file of this user's at any moment).
// Asked only where a link is on the way: the name in full is not where the bytes go (real),
// or names a link to nothing (real empty).
bool ThroughUntrustedLink(const wchar_t* path, const std::wstring& real) {
  const std::wstring full = FullName(path);
  if (full.empty()) return false;
  if (!real.empty() && real.size() == full.size() &&
      CompareStringOrdinal(real.c_str(), int(real.size()), full.c_str(), int(full.size()), TRUE) == CSTR_EQUAL)
    return false;
  return !unix_side::UntrustedLink(full).empty();
}

// bytes put down as path's file: 0, or an errno value with path as it was.
int Put(const wchar_t* path, const Bytes& bytes, const wchar_t* prefix) {
  // A name Wine would cut short names another file: that one is not touched.
  if (!wine_name::CutName(path).empty()) return ENAMETOOLONG;
  int error = EIO;
  // A few times, for a file another run makes or removes between the look and the step.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const file_kind::Kind kind = file_kind::Of(path);
    if (IsDevice(kind)) return bytes.file == INVALID_HANDLE_VALUE ? WriteDevice(path, bytes.data, bytes.size) : EIO;
    if (kind == file_kind::kFolder) return EACCES;
    if (kind == file_kind::kLoop) return EINVAL;
    // (A file this program may not look at is there all the same: its opening says why.)
    if (kind == file_kind::kPlain || kind == file_kind::kUnknown) {
      const std::wstring real = RealName(path);
      if (ThroughUntrustedLink(path, real)) return kUntrustedLink;
      error = ReplaceExisting(real, bytes, prefix);
      if (error != ENOENT || file_kind::Of(path) != file_kind::kMissing) return error;
      continue;
    }
    const std::wstring full = FullName(path);
    error = MakeNew(full.empty() ? path : full, bytes, prefix);
    if (error != EEXIST) return error;
    // Nothing there, yet the name is taken: a symbolic link to nothing.
    if (file_kind::Of(path) == file_kind::kMissing) {
      if (ThroughUntrustedLink(path, std::wstring())) return kUntrustedLink;
      error = MakeThroughLink(path, bytes, prefix);
      if (error != EEXIST) return error;
    }
  }
  return error;
}

}  // namespace

std::wstring FolderOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

std::wstring FullName(const wchar_t* path) {
  const DWORD n = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (n == 0) return std::wstring();
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(path, n, full.data(), nullptr);
  if (got == 0 || got >= n) return std::wstring();
  full.resize(got);
  return full;
}

std::wstring RealName(const wchar_t* path) {
  {
    Handle h(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (h.ok()) {
      std::wstring name = FinalName(h.get());
      if (!name.empty()) return name;
    }
  }
  std::wstring full = FullName(path);
  return full.empty() ? path : full;
}

namespace {

// A copy that a write still holds (open to it alone until it goes, as every copy is while its
// write lasts) is that write's, not a killed one's: another run merging into the same file
// meanwhile must not take it for old bytes left behind.
bool HeldByAWrite(const std::wstring& copy) {
  HANDLE h = CreateFileW(copy.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// A write in place holds its file's turn (see TakeTurn) for as long as its copy is there, and
// the turn is seen from every Wine server, where the copy's sharing is seen only from its own:
// a copy beside a file whose turn is held is that write's.
bool TurnHeld(const std::wstring& file) {
  Handle h(CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h.ok()) return GetLastError() == ERROR_SHARING_VIOLATION;
  OVERLAPPED at{};
  at.OffsetHigh = kTurnLockHigh;
  if (LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    UnlockFileEx(h.get(), 0, 1, 0, &at);
    return false;
  }
  return GetLastError() == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::wstring OldBytesCopy(const wchar_t* path, const wchar_t* prefix, std::wstring* stranger) {
  if (stranger) stranger->clear();
  // (Only a plain file has one: a pipe's opening could wait for its other end.)
  if (!path || !*path || !prefix || file_kind::Of(path) != file_kind::kPlain) return std::wstring();
  const std::wstring real = RealName(path);
  Handle file(CreateFileW(real.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.ok() || !GetFileInformationByHandle(file.get(), &info)) return std::wstring();
  const std::wstring copy = OldCopyName(FolderOf(real), prefix, info);
  const Beside beside = WhatIsBeside(copy);
  if (beside == Beside::kStranger && stranger) *stranger = copy;
  // A copy a write still holds, from this Wine server or another, is that write's.
  auto held = [&real](const std::wstring& c) { return HeldByAWrite(c) || TurnHeld(real); };
  if (beside == Beside::kCopy) return held(copy) ? std::wstring() : copy;
  // A file of several names: its copy may lie beside another of them.
  const std::wstring indexed =
      info.nNumberOfLinks > 1 ? IndexedCopy(real, prefix, copy.substr(FolderOf(copy).size())) : std::wstring();
  return indexed.empty() || held(indexed) ? std::wstring() : indexed;
}

int Write(const wchar_t* path, const void* data, size_t size, const wchar_t* prefix) {
  if (!path || !*path || (!data && size)) return EINVAL;
  return Put(path, Bytes{static_cast<const unsigned char*>(data), size}, prefix);
}

std::wstring NewFileBeside(const wchar_t* path, const wchar_t* prefix, int& error) {
  error = EINVAL;
  if (!path || !*path) return std::wstring();
  const std::wstring real = RealName(path);
  // Open to no one the file is not open to: this program's user, and others as far as the
  // file lets them (Wine gives the group what it gives the owner).
  WorkKind kind;
  kind.marked = false;
  SecurityLike security;
  {
    Handle file(CreateFileW(real.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.ok() && security.MadeFrom(file.get())) kind.security = security.Descriptor();
  }
  std::wstring name;
  HANDLE h = CreateWork(FolderOf(real), prefix, kind, name, error);
  if (h == INVALID_HANDLE_VALUE) return std::wstring();
  NamedWork().Add(name);
  CloseHandle(h);
  error = 0;
  return name;
}

int ReplaceWithFile(const wchar_t* newFile, const wchar_t* path, const wchar_t* prefix) {
  int error = EIO;
  {
    Handle from(CreateFileW(newFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!from.ok()) {
      error = ErrnoOf(GetLastError());
    } else {
      Bytes bytes;
      bytes.file = from.get();
      try {
        error = Put(path, bytes, prefix);
      } catch (...) {
        from.Close();
        DeleteFileW(newFile);
        NamedWork().Drop(newFile);
        throw;
      }
    }
  }
  DeleteFileW(newFile);
  NamedWork().Drop(newFile);
  return error;
}

void LimitForTests(long long bytes, int wholeFirst, int cutFiles, bool failing) {
  writeLimit = bytes;
  wholeBeforeLimit = wholeFirst;
  cutsLeft = cutFiles;
  limitFails = failing;
}

long long NextLimitForTests() { return NextFileLimit(); }

}  // namespace whole_file
