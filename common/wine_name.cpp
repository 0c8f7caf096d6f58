/*
 * Looks up Wine's kernel32 exports by name to get the machine's name for a Windows path and the
 * reverse, and compares the last part of the machine's name with the path's own to find a name
 * Wine would cut short. UnixName feeds CutName, which feeds ExistsAsNamed. Without those exports
 * every answer is empty, so on Windows no name counts as cut.
 */
#include "wine_name.h"

#include <windows.h>

#include "whole_file.h"

namespace wine_name {
namespace {

using UnixNameFn = char*(CDECL*)(const wchar_t*);

// Looked up on each call (a lookup is cheap beside the file's own), so that a test can stand
// in for Wine's answer.
UnixNameFn WineUnixName() {
  // A null answer (no such export, as on Windows) makes UnderWine false and UnixName empty.
  return reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::wstring LastPart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool UnderWine() { return WineUnixName() != nullptr; }

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  // A failed conversion answers 0, giving an empty string rather than a negative size.
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  return wide;
}

std::wstring DosName(const char* unixPath) {
  using DosNameFn = wchar_t*(CDECL*)(const char*);
  // Static, so this is looked up once, unlike WineUnixName, and a test cannot stand in for it.
  static const auto fn = reinterpret_cast<DosNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  wchar_t* name = fn && unixPath ? fn(unixPath) : nullptr;
  if (!name) return std::wstring();
  std::wstring out = name;
  // Wine returns the name on the process heap, so it is freed once copied.
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

std::string UnixName(const std::wstring& path) {
  const UnixNameFn fn = WineUnixName();
  if (!fn || path.empty()) return std::string();
  // Wine gets the full name, or the name as given when the system cannot make one full.
  std::wstring full = whole_file::FullName(path.c_str());
  if (full.empty()) full = path;
  char* name = fn(full.c_str());
  if (!name) return std::string();
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

std::wstring CutName(const std::wstring& path) {
  const std::string unix = UnixName(path);
  if (unix.empty()) return std::wstring();
  const size_t slash = unix.find_last_of('/');
  const std::wstring mapped = Wide(slash == std::string::npos ? unix : unix.substr(slash + 1));
  const std::wstring own = LastPart(path);
  // Another spelling of an existing file (its case, its long name for a short one) is no cut.
  if (mapped.size() >= own.size() ||
      CompareStringOrdinal(mapped.c_str(), int(mapped.size()), own.c_str(), int(mapped.size()), TRUE) != CSTR_EQUAL)
    return std::wstring();
  // Reached only when the mapped last part is shorter than the path's and matches its start with
  // case ignored: own "abcdefgh" mapped to "abcd" answers "abcd".
  return mapped;
}

// A missing file fails the first test, so a file under a cut name alone answers false.
bool ExistsAsNamed(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && CutName(path).empty();
}

}  // namespace wine_name
