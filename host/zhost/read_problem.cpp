/*
 * Turns a failed read into a reason the user can act on. ReadProblem first sorts the path by its
 * kind. For a missing file it tries three things in turn: a drive letter that names no drive, then
 * a missing parent folder, then plain "no such file". For any other kind it opens the file itself
 * and has SystemErrorWords word the system's refusal. SceneFileKindOf separately tells a JSON
 * scene from a binary one by its first bytes.
 */
#include "read_problem.h"

#include <windows.h>

#include "file_kind.h"
#include "text.h"
#include "whole_file.h"

namespace {

// The folder part of path as given, without its separator ("" for a bare name).
std::wstring ParentAsGiven(const std::wstring& path) {
  const std::wstring folder = whole_file::FolderOf(path);
  // Drops the separator FolderOf leaves at the end, so the folder can be shown and checked as
  // typed.
  return folder.empty() ? folder : folder.substr(0, folder.size() - 1);
}

}  // namespace

std::string ReadProblem(const std::wstring& path) {
  switch (file_kind::Of(path.c_str())) {
    case file_kind::kFolder: return "it is a folder, not a file";
    case file_kind::kLoop: return "it is a symbolic link that leads round in a loop";
    case file_kind::kMissing: {
      // A drive letter Wine maps to nothing: no folder on it can be there either.
      if (std::string drive = MissingDrive(path); !drive.empty()) return drive;
      const std::wstring folder = ParentAsGiven(path);
      // A folder ending in ':' is a bare drive, which MissingDrive has already judged; the folder
      // is named only when it is missing too.
      if (!folder.empty() && folder.back() != L':' && file_kind::Of(folder.c_str()) == file_kind::kMissing)
        return "the folder \"" + Utf8(folder) + "\" does not exist";
      return "no such file";
    }
    default: break;
  }
  // There, but it did not open or read: the system says why (no permission, say).
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  // The open asks for read access alone, so its error gives the reason the read was refused.
  if (h == INVALID_HANDLE_VALUE) return SystemErrorWords(GetLastError());
  CloseHandle(h);
  // The open worked, so the file was there but the read itself fell short.
  return "it could not be read to the end";
}

std::string MissingDrive(const std::wstring& path) {
  // Skips a "\\\\?\\" or "\\\\.\\" prefix: "\\\\?\\Q:\\x" gives at = 4 and drive "Q:".
  const size_t at = path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0 ? 4 : 0;
  // The letter must be ASCII, since iswalpha also accepts other alphabets' letters.
  if (path.size() < at + 2 || path[at + 1] != L':' || path[at] >= 128 || !iswalpha(path[at])) return std::string();
  const std::wstring drive = path.substr(at, 2);
  // Any drive type other than "no root" means the drive is there.
  if (GetDriveTypeW((drive + L"\\").c_str()) != DRIVE_NO_ROOT_DIR) return std::string();
  return "the drive " + Utf8(drive) + " does not exist";
}

std::string SystemErrorWords(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "the system answered that there is no such file or folder";
    case ERROR_ACCESS_DENIED: return "access was refused (a read-only folder or disk, or no permission)";
    case ERROR_WRITE_PROTECT: return "the disk is write-protected";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "another program has it open";
    default: break;
  }
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                 reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.')) w.pop_back();
  return w.empty() ? "Windows error " + std::to_string(error) : Utf8(w);
}

SceneFileKind SceneFileKindOf(const std::string& bytes) {
  // Skips a UTF-8 byte order mark, then any leading blanks, before looking for '{'.
  size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  if (i < bytes.size() && bytes[i] == '{') return SceneFileKind::kJson;
  // A binary scene's first chunk holds its mark, "ZHSC", right after the chunk's header.
  return bytes.substr(0, 16).find("ZHSC") != std::string::npos ? SceneFileKind::kBinary : SceneFileKind::kOther;
}
