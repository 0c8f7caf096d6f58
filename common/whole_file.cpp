#include "whole_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cwchar>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "file_kind.h"

namespace whole_file {
namespace {

long long writeLimit = -1;
int wholeBeforeLimit = 0;
int cutsLeft = -1;
bool limitFails = false;

// How long a file another program has open (another run reading or replacing it) is waited for.
constexpr DWORD kBusyWaitMs = 3000;
// A work file of a process this system does not run is left until it was untouched this
// long: a run on another Wine server (whose process ids this one does not see) may still be
// writing it, and a file being written is touched all the while.
constexpr ULONGLONG kStaleAfterMs = 10 * 1000;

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

std::wstring FolderOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// A work file is removed by the system when its handle closes, however the process ends
// (a kill included), until it is cleared to take the target's place.
bool MarkForDeletion(HANDLE h, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Work files made by name alone (for steps that write a file by its name), removed when the
// program ends by itself; one ended otherwise leaves them to the next write's sweep.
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

// The few steps during which a work file is neither open and marked nor in its place yet
// (a second name just made, a move under way). Ctrl-C ends the program from another thread:
// it waits for them to pass, so that the work file goes with the program. (A kill cannot
// wait, nor, under Wine, SIGTERM or SIGHUP: what they leave, a later write sweeps away.)
std::atomic<int> unguarded{0};

BOOL WINAPI LetStepsFinish(DWORD) {
  for (int waited = 0; unguarded.load() > 0 && waited < 2000; ++waited) Sleep(1);
  return FALSE;  // the next handler, or the system's ending
}

class Unguarded {
 public:
  Unguarded() {
    static std::once_flag installed;
    std::call_once(installed, [] { SetConsoleCtrlHandler(LetStepsFinish, TRUE); });
    ++unguarded;
  }
  ~Unguarded() { --unguarded; }
  Unguarded(const Unguarded&) = delete;
  Unguarded& operator=(const Unguarded&) = delete;
};

bool IsHex(const wchar_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!iswxdigit(p[i])) return false;
  return true;
}

// Removes work files of this kind in folder that a process left behind: one no longer
// running here, untouched for a while. A file still open anywhere on this system is kept
// (its removal fails).
void SweepLostWorkFiles(const std::wstring& folder, const wchar_t* prefix) {
  const size_t prefixLength = wcslen(prefix);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + prefix + L"*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  const ULONGLONG now = (ULONGLONG(nowTime.dwHighDateTime) << 32) | nowTime.dwLowDateTime;
  do {
    const wchar_t* leaf = found.cFileName;
    // prefix, four hex digits of the process id, four of a count, ".tmp"
    if (wcslen(leaf) != prefixLength + 12 || !IsHex(leaf + prefixLength, 8) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    const DWORD pid = DWORD(wcstoul(std::wstring(leaf + prefixLength, 4).c_str(), nullptr, 16));
    const ULONGLONG written = (ULONGLONG(found.ftLastWriteTime.dwHighDateTime) << 32) |
                              found.ftLastWriteTime.dwLowDateTime;
    if (now < written || (now - written) / 10000 < kStaleAfterMs) continue;
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid)) {
      const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
      CloseHandle(process);
      if (running) continue;
    }
    DeleteFileW((folder + leaf).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// A new work file's name in folder: short (a long one could pass the path limit where the
// target's own does not), and telling the process that made it.
std::wstring WorkName(const std::wstring& folder, const wchar_t* prefix) {
  static LONG counter = 0;
  wchar_t leaf[32];
  swprintf(leaf, 32, L"%04lx%04lx.tmp", GetCurrentProcessId() & 0xFFFF,
           InterlockedIncrement(&counter) & 0xFFFF);
  return folder + prefix + leaf;
}

constexpr DWORD kWorkAccess = GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC;

// A new empty work file in folder, open to this program alone; removed when it closes
// unless keep (then it is the caller's to remove).
HANDLE CreateWork(const std::wstring& folder, const wchar_t* prefix, bool keep, std::wstring& name,
                  int& error) {
  SweepLostWorkFiles(folder, prefix);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = WorkName(folder, prefix);
    HANDLE h = CreateFileW(name.c_str(), kWorkAccess, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      if (!keep && !MarkForDeletion(h, true)) {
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

// The open work file takes target's place, in one step of the file system, so that the name
// holds the old file or the new one whatever ends the process. A target another program has
// open is waited for a while. Until the step is done the work file stays marked.
int MoveOver(HANDLE work, const std::wstring& target, bool replace) {
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), info->FileName);
  // (A refusal while nobody has the file open, several times over, is a refusal of the
  // folder: once could be a program that had it open for an instant, as a run's checks do.)
  for (DWORD waited = 0, refused = 0;; waited += 20) {
    DWORD code = 0;
    {
      Unguarded step;
      if (!MarkForDeletion(work, false)) return ErrnoOf(GetLastError());
      if (SetFileInformationByHandle(work, FileRenameInfo, info, DWORD(buffer.size()))) return 0;
      code = GetLastError();
      MarkForDeletion(work, true);
    }
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return EEXIST;
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return ErrnoOf(code);
    if (!InUse(target) && ++refused >= 5) return EACCES;
    if (waited >= kBusyWaitMs) return EBUSY;
    Sleep(20);
  }
}

// Waits a while for other programs to let name go.
int WaitUntilFree(const std::wstring& name) {
  for (DWORD waited = 0; InUse(name); waited += 20) {
    if (waited >= kBusyWaitMs) return EBUSY;
    Sleep(20);
  }
  return 0;
}

// What Windows keeps of a file apart from its bytes (its security and its attributes), from
// one open file onto another, as a replaced file keeps them.
void CarryMetadata(HANDLE from, HANDLE to) {
  const SECURITY_INFORMATION wanted = DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION |
                                      GROUP_SECURITY_INFORMATION;
  DWORD needed = 0;
  GetKernelObjectSecurity(from, wanted, nullptr, 0, &needed);
  if (needed > 0) {
    std::vector<unsigned char> sd(needed);
    if (GetKernelObjectSecurity(from, wanted, sd.data(), needed, &needed))
      SetKernelObjectSecurity(to, DACL_SECURITY_INFORMATION, sd.data());
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(from, &info)) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) |
                           FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic);
  }
}

// The file a name stands for, open to read its bytes and security, shared with every other
// program; one that has it to itself is waited for a while.
HANDLE OpenExisting(const std::wstring& name, DWORD& code) {
  for (DWORD waited = 0;; waited += 20) {
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | READ_CONTROL,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    code = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION) return h;
    if (waited >= kBusyWaitMs) return h;
    Sleep(20);
  }
}

// The new bytes take an existing file's place. The file itself takes them, so that it keeps
// what the system keeps of it (its owner and permission bits, its other names): a second name
// of it is made beside it, a whole copy of its old bytes takes its name in one step, the new
// bytes go into the file through the second name, and the file takes its name back in one
// step. Whatever ends the process, the name holds the old bytes or the new, and a work file
// left open goes with the process. Where a file cannot have a second name, the new bytes are
// moved over it with its security and attributes.
int WriteOver(const std::wstring& target, const Bytes& bytes, const wchar_t* prefix) {
  DWORD code = 0;
  Handle file(OpenExisting(target, code));
  if (!file.ok()) return ErrnoOf(code);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info) || GetFileType(file.get()) != FILE_TYPE_DISK) return EIO;
  // What a read-only file means, though Wine lets its owner write it.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  const std::wstring folder = FolderOf(target);
  int error = 0;
  std::wstring standInName;
  Handle standIn(CreateWork(folder, prefix, false, standInName, error));
  if (!standIn.ok()) return error;
  CarryMetadata(file.get(), standIn.get());

  if ((error = PutBytes(Bytes{nullptr, 0, file.get()}, standIn.get()))) return error;
  // No handle of the file may stay open while its name is replaced; nor, under Wine, while
  // a name of it is removed, so the second name is made only once no other program has it.
  file.Close();
  if ((error = WaitUntilFree(target))) return error;
  const std::wstring secondName = WorkName(folder, prefix);
  // From the second name's making until it is open and marked.
  std::optional<Unguarded> step(std::in_place);
  if (!CreateHardLinkW(secondName.c_str(), target.c_str(), nullptr)) {
    step.reset();
    const DWORD code = GetLastError();
    if (code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION && code != ERROR_CALL_NOT_IMPLEMENTED)
      return ErrnoOf(code);
    // A file system without second names: the new bytes move over the file, with its
    // security and attributes.
    if ((error = PutBytes(bytes, standIn.get()))) return error;
    return MoveOver(standIn.get(), target, true);
  }
  // The second name goes again on every way out but the last.
  struct Unlink {
    const std::wstring& name;
    bool armed = true;
    ~Unlink() {
      if (armed) DeleteFileW(name.c_str());
    }
  } dropSecond{secondName};

  if ((error = MoveOver(standIn.get(), target, true))) return error;
  standIn.Close();

  Handle own(CreateFileW(secondName.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!own.ok()) return ErrnoOf(GetLastError());
  dropSecond.armed = false;
  // From here a kill drops the second name with the file's half-written bytes; the name holds
  // the copy of the old ones.
  if (!MarkForDeletion(own.get(), true)) {
    own.Close();
    DeleteFileW(secondName.c_str());
    return EIO;
  }
  step.reset();
  error = PutBytes(bytes, own.get());
  if (error) {
    // The old bytes go back into the file from the copy that holds its name (closed again
    // before the file takes the name back).
    Handle copy(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy.ok() || PutBytes(Bytes{nullptr, 0, copy.get()}, own.get()) != 0) return error;
  }
  const int moved = MoveOver(own.get(), target, true);
  return error ? error : moved;
}

// A symbolic link to a file not made yet: Wine shows no such name, yet it cannot be made
// anew. (A name that can is gone again at once.)
bool IsLinkToNothing(const wchar_t* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  const DWORD code = GetLastError();
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

// bytes put down as path's file: 0, or an errno value with path as it was.
int PutInPlace(const wchar_t* path, const Bytes& bytes, const wchar_t* prefix) {
  int error = EIO;
  // Twice, for a file another run makes between the look and the move.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const file_kind::Kind kind = file_kind::Of(path);
    if (IsDevice(kind)) {
      return bytes.file == INVALID_HANDLE_VALUE ? WriteDevice(path, bytes.data, bytes.size) : EIO;
    }
    // (A file this program may not look at is there all the same: its opening says why.)
    if (kind == file_kind::kPlain || kind == file_kind::kUnknown) return WriteOver(RealName(path), bytes, prefix);
    if (kind == file_kind::kFolder) return EACCES;
    if (kind == file_kind::kLoop) return EINVAL;
    std::wstring target = RealName(path), made;
    if (IsLinkToNothing(path)) {
      // The file the link points to is made through it (a move would replace the link), and
      // replaced where it was made. Wine says it was there already, so an empty file counts
      // as made here.
      Handle through(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!through.ok()) return ErrnoOf(GetLastError());
      LARGE_INTEGER size{};
      if (!GetFileSizeEx(through.get(), &size) || size.QuadPart != 0) continue;
      made = target = FinalName(through.get());
      // (No handle of it may stay open while it is replaced.)
      through.Close();
      if (target.empty()) return EIO;
    }
    std::wstring name;
    Handle work(CreateWork(FolderOf(target), prefix, false, name, error));
    if (work.ok() && !(error = PutBytes(bytes, work.get()))) error = MoveOver(work.get(), target, !made.empty());
    if (error && !made.empty()) DeleteFileW(made.c_str());
    if (error == EEXIST && made.empty()) continue;
    return error;
  }
  return error;
}

}  // namespace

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

int Write(const wchar_t* path, const void* data, size_t size, const wchar_t* prefix) {
  if (!path || !*path || (!data && size)) return EINVAL;
  return PutInPlace(path, Bytes{static_cast<const unsigned char*>(data), size}, prefix);
}

std::wstring NewFileBeside(const wchar_t* path, const wchar_t* prefix, int& error) {
  error = EINVAL;
  if (!path || !*path) return std::wstring();
  std::wstring name;
  HANDLE h = CreateWork(FolderOf(RealName(path)), prefix, true, name, error);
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
        error = PutInPlace(path, bytes, prefix);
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
