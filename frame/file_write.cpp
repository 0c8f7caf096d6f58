#include "frame/file_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace {

long long writeLimit = -1;

int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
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

// A new empty file in path's folder under a short name (a long one could pass the path
// limit where the target's own does not).
HANDLE CreateBeside(const wchar_t* path, std::wstring& name, int& error) {
  const std::wstring p = path;
  const size_t cut = p.find_last_of(L"\\/");
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : p.substr(0, cut + 1);
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t leaf[32];
    swprintf(leaf, 32, L"~zv%04lx%04lx.tmp", GetCurrentProcessId() & 0xFFFF,
             InterlockedIncrement(&counter) & 0xFFFF);
    name = folder + leaf;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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

// Every byte down, on the disk and counted there: what the system says it wrote is not
// trusted alone. A device has no size to count.
int PutDown(HANDLE h, const unsigned char* data, size_t size, bool device) {
  const size_t allowed = writeLimit >= 0 && size > size_t(writeLimit) ? size_t(writeLimit) : size;
  size_t done = 0;
  while (done < allowed) {
    const DWORD chunk = DWORD(std::min<size_t>(allowed - done, 1u << 24));
    DWORD wrote = 0;
    if (!WriteFile(h, data + done, chunk, &wrote, nullptr)) {
      const int e = ErrnoOf(GetLastError());
      return e == ENOSPC ? e : EIO;
    }
    if (wrote == 0) return ENOSPC;
    done += wrote;
  }
  if (device) return 0;
  if (!FlushFileBuffers(h)) return EIO;
  LARGE_INTEGER onDisk{};
  if (!GetFileSizeEx(h, &onDisk)) return EIO;
  return static_cast<unsigned long long>(onDisk.QuadPart) == size ? 0 : ENOSPC;
}

// A device (or a pipe) is written as it is: there is no file to keep, nor one to move.
bool IsDevice(const wchar_t* path) {
  HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

int WriteDevice(const wchar_t* path, const void* data, size_t size) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ErrnoOf(GetLastError());
  const int error = PutDown(h, static_cast<const unsigned char*>(data), size, true);
  CloseHandle(h);
  return error;
}

}  // namespace

int WriteFileWhole(const wchar_t* path, const void* data, size_t size) {
  if (!path || !*path || (!data && size)) return EINVAL;
  if (IsDevice(path)) return WriteDevice(path, data, size);
  std::wstring name;
  int error = 0;
  HANDLE h = CreateBeside(path, name, error);
  if (h == INVALID_HANDLE_VALUE) return error;
  error = PutDown(h, static_cast<const unsigned char*>(data), size, false);
  if (!CloseHandle(h) && !error) error = EIO;
  if (error) {
    DeleteFileW(name.c_str());
    return error;
  }
  return ReplaceWithFile(name.c_str(), path);
}

std::wstring NewFileBeside(const wchar_t* path, int& error) {
  error = EINVAL;
  if (!path || !*path) return std::wstring();
  std::wstring name;
  HANDLE h = CreateBeside(path, name, error);
  if (h == INVALID_HANDLE_VALUE) return std::wstring();
  CloseHandle(h);
  error = 0;
  return name;
}

int ReplaceWithFile(const wchar_t* newFile, const wchar_t* path) {
  if (MoveFileExW(newFile, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  const int error = ErrnoOf(GetLastError());
  DeleteFileW(newFile);
  return error;
}

void TextFileBytes::Put(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') bytes_ += '\r';
    bytes_ += *p;
  }
}

void TextFileBytes::Printf(const char* format, ...) {
  char local[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (n >= 0 && size_t(n) < sizeof local) {
    Put(local);
  } else if (n > 0) {
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    Put(text.c_str());
  }
  va_end(again);
}

void LimitFileWritesForTests(long long bytes) { writeLimit = bytes; }
long long FileWriteLimitForTests() { return writeLimit; }
