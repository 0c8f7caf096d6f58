#include "read_problem.h"

#include <windows.h>

#include "file_kind.h"
#include "text.h"

namespace {

// The system's own words for an error, without the line end it closes them with.
std::string SystemReason(DWORD e) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, e, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                 reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.')) w.pop_back();
  return w.empty() ? "error " + std::to_string(e) : Utf8(w);
}

// The folder part of path, as given ("" for a bare name).
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

std::string ReadProblem(const std::wstring& path) {
  switch (file_kind::Of(path.c_str())) {
    case file_kind::kFolder: return "it is a folder, not a file";
    case file_kind::kLoop: return "it is a symbolic link that leads round in a loop";
    case file_kind::kMissing: {
      // A drive letter Wine maps to nothing: no folder on it can be there either.
      if (path.size() >= 2 && path[1] == L':' && iswalpha(path[0])) {
        const wchar_t root[] = {path[0], L':', L'\\', 0};
        if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR)
          return "the drive " + Utf8(path.substr(0, 2)) + " does not exist";
      }
      const std::wstring folder = FolderOf(path);
      if (!folder.empty() && folder.back() != L':' && file_kind::Of(folder.c_str()) == file_kind::kMissing)
        return "the folder \"" + Utf8(folder) + "\" does not exist";
      return "no such file";
    }
    default: break;
  }
  // There, but it did not open or read: the system says why (no permission, say).
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return SystemReason(GetLastError());
  CloseHandle(h);
  return "it could not be read to the end";
}

SceneFileKind SceneFileKindOf(const std::string& bytes) {
  size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  if (i < bytes.size() && bytes[i] == '{') return SceneFileKind::kJson;
  // A binary scene's first chunk holds its mark, "ZHSC", right after the chunk's header.
  return bytes.substr(0, 16).find("ZHSC") != std::string::npos ? SceneFileKind::kBinary : SceneFileKind::kOther;
}
