#include "whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>

#include "file_kind.h"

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

// Where a name's bytes really go: an existing file through its symbolic links, else the name
// in full, so that a drive-relative name ("D:out.eps") or a relative one has its folder.
std::wstring RealName(const wchar_t* path) {
  {
    Handle h(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (h.ok()) {
      std::wstring name = FinalName(h.get());
      if (!name.empty()) return name;
    }
  }
  const DWORD n = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (n > 0) {
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(path, n, full.data(), nullptr);
    if (got > 0 && got < n) {
      full.resize(got);
      return full;
    }
  }
  return path;
}

// A new empty file in the folder path's bytes really go to (so that moving it there never
// crosses file systems), under a short name (a long one could pass the path limit where the
// target's own does not).
HANDLE CreateBeside(const wchar_t* path, const wchar_t* prefix, std::wstring& name, int& error) {
  const std::wstring p = RealName(path);
  const size_t cut = p.find_last_of(L"\\/");
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : p.substr(0, cut + 1);
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t leaf[32];
    swprintf(leaf, 32, L"%04lx%04lx.tmp", GetCurrentProcessId() & 0xFFFF,
             InterlockedIncrement(&counter) & 0xFFFF);
    name = folder + prefix + leaf;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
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

int SizeOf(HANDLE h, unsigned long long& size) {
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(h, &n)) return EIO;
  size = static_cast<unsigned long long>(n.QuadPart);
  return 0;
}

// The whole of one open file into another, from their starts.
int CopyInto(HANDLE from, HANDLE to) {
  unsigned long long size = 0;
  if (const int e = SizeOf(from, size)) return e;
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(from, start, nullptr, FILE_BEGIN) ||
      !SetFilePointerEx(to, start, nullptr, FILE_BEGIN))
    return EIO;
  // On the stack: a copy that puts old bytes back must not fail for want of memory.
  unsigned char buffer[1 << 15];
  PutDown out(to);
  for (unsigned long long left = size; left > 0;) {
    DWORD got = 0;
    if (!ReadFile(from, buffer, DWORD(std::min<unsigned long long>(left, sizeof buffer)), &got, nullptr) ||
        got == 0)
      return EIO;
    if (const int e = out.Put(buffer, got)) return e;
    left -= got;
  }
  return out.Finish(size);
}

// A device (or a pipe) is written as it is: there is no file to keep, nor one to move.
bool IsDevice(const wchar_t* path) {
  const file_kind::Kind kind = file_kind::Of(path);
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

// The file a name stands for, open to be written over by this program alone; while another
// program has it open (another run reading or replacing it) it is waited for a while.
HANDLE OpenToWriteOver(const wchar_t* path, DWORD& code) {
  for (DWORD waited = 0;; waited += 20) {
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    code = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION) return h;
    if (waited >= kBusyWaitMs) return h;
    Sleep(20);
  }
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

// The new file's bytes take the place of the existing file's, in that file: written over
// through its name, a symbolic link stays a link and its target takes them, hard links stay
// one file, and the file keeps its owner and permissions (a file made anew gets the default
// ones, and Wine gives a Windows program no way to set them). The old bytes wait in a copy
// beside it until the new ones are on the disk whole, and go back if they are not; should
// even that fail, the copy is left in kept for the caller to move over the file once closed.
int WriteOver(HANDLE target, HANDLE newFile, const wchar_t* path, const wchar_t* prefix,
              std::wstring& kept) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(target, &info) || GetFileType(target) != FILE_TYPE_DISK) return EIO;
  // What a read-only file means, though Wine lets its owner write it.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  int error = 0;
  const std::wstring real = FinalName(target);
  Handle old(CreateBeside(real.empty() ? path : real.c_str(), prefix, kept, error));
  if (!old.ok()) {
    kept.clear();
    return error;
  }
  // Nothing from here on allocates: the old bytes are never left aside by a failed allocation.
  error = CopyInto(target, old.get());
  bool restored = true;
  if (!error) {
    error = CopyInto(newFile, target);
    if (error) restored = CopyInto(old.get(), target) == 0;
  }
  old.Close();
  if (restored) {
    DeleteFileW(kept.c_str());
    kept.clear();
  }
  return error;
}

// The new file's bytes in path's place (see WriteOver); 0, or an errno value with path as it
// was. The new file is the caller's to remove.
int PutInPlace(const wchar_t* newFile, const wchar_t* path, const wchar_t* prefix) {
  int error = EIO;
  // Twice, for a file another run makes between the look and the move.
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD code = 0;
    Handle target(OpenToWriteOver(path, code));
    bool made = false;
    if (!target.ok() && code == ERROR_FILE_NOT_FOUND) {
      if (!IsLinkToNothing(path)) {
        // Nothing there yet: the new file moves in whole.
        if (MoveFileExW(newFile, RealName(path).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
        code = GetLastError();
        error = ErrnoOf(code);
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
        return error;
      }
      // The file the link points to is made through it (a move would replace the link). Wine
      // says it was there already, so an empty file counts as made here.
      target.Reset(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
      code = GetLastError();
      unsigned long long size = 0;
      made = target.ok() && SizeOf(target.get(), size) == 0 && size == 0;
    }
    if (!target.ok()) return ErrnoOf(code);
    const std::wstring real = FinalName(target.get());
    Handle from(CreateFileW(newFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    std::wstring kept;
    error = from.ok() ? WriteOver(target.get(), from.get(), path, prefix, kept) : ErrnoOf(GetLastError());
    from.Close();
    target.Close();
    if (error && made) {
      // The file made for this write goes again.
      if (!real.empty()) DeleteFileW(real.c_str());
      if (!kept.empty()) DeleteFileW(kept.c_str());
    } else if (!kept.empty() && (real.empty() || !MoveFileExW(kept.c_str(), real.c_str(),
                                                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))) {
      // (The old bytes could not go back in place: their whole copy took the name's place.)
      DeleteFileW(kept.c_str());
    }
    return error;
  }
  return error;
}

}  // namespace

int Write(const wchar_t* path, const void* data, size_t size, const wchar_t* prefix) {
  if (!path || !*path || (!data && size)) return EINVAL;
  if (IsDevice(path)) return WriteDevice(path, data, size);
  std::wstring name;
  int error = 0;
  HANDLE h = CreateBeside(path, prefix, name, error);
  if (h == INVALID_HANDLE_VALUE) return error;
  PutDown out(h);
  error = out.Put(static_cast<const unsigned char*>(data), size);
  if (!error) error = out.Finish(size);
  if (!CloseHandle(h) && !error) error = EIO;
  if (error) {
    DeleteFileW(name.c_str());
    return error;
  }
  return ReplaceWithFile(name.c_str(), path, prefix);
}

std::wstring NewFileBeside(const wchar_t* path, const wchar_t* prefix, int& error) {
  error = EINVAL;
  if (!path || !*path) return std::wstring();
  std::wstring name;
  HANDLE h = CreateBeside(path, prefix, name, error);
  if (h == INVALID_HANDLE_VALUE) return std::wstring();
  CloseHandle(h);
  error = 0;
  return name;
}

int ReplaceWithFile(const wchar_t* newFile, const wchar_t* path, const wchar_t* prefix) {
  int error = EIO;
  try {
    error = PutInPlace(newFile, path, prefix);
  } catch (...) {
    DeleteFileW(newFile);
    throw;
  }
  DeleteFileW(newFile);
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
