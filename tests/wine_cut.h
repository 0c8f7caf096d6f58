// Where Wine cuts a long name short: in some folders of the machine, named as the machine
// names them (/tmp/AbC/…), a name of non-ASCII characters past a length is written under its
// start alone. Found as a user would see it: each name made alone in an empty folder, and
// the folder listed while it is there.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "import_swap.h"
#include "own_folder.h"

namespace wine_cut {

constexpr int kFewest = 30;  // the shortest stem tried, far below any cut
constexpr int kMost = 83;    // 83 × 3 bytes and a four-byte extension: 253 bytes

inline std::wstring Stem(int n) { return std::wstring(size_t(n), L'\u3042'); }

inline size_t Utf8Size(const std::wstring& s) {
  return size_t(WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr));
}

// The names in a folder as Windows lists them.
inline std::vector<std::wstring> Names(const std::wstring& folder) { return FolderNames(folder); }

// The most characters of a stem Wine makes a file of whole in the empty folder with suffix
// after it (every shorter stem whole too), and the name the file of one more gets there: cut
// short, or empty where that name passes the 255 bytes a name has.
struct Bound {
  int whole = 0;
  std::wstring cut;
};

inline Bound WholeBound(const std::wstring& folder, const std::wstring& suffix) {
  EXPECT_TRUE(Names(folder).empty());
  Bound b;
  for (int n = kFewest; n <= kMost + 1; ++n) {
    const std::wstring name = Stem(n) + suffix;
    if (Utf8Size(name) > 255) break;
    HANDLE h = CreateFileW((folder + name).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << n;
    const std::vector<std::wstring> listed = Names(folder);
    CloseHandle(h);
    EXPECT_EQ(listed.size(), 1u) << n;
    if (listed.size() != 1) break;
    if (listed[0] != name) {
      b.cut = listed[0];
      break;
    }
    b.whole = n;
  }
  EXPECT_TRUE(Names(folder).empty()) << "the made files went as they were closed";
  return b;
}

// A new folder of the machine's /tmp, named as the machine names it: kind ("AbC", "x/Deep")
// below parent.
inline std::wstring MachineFolder(const std::wstring& parent, const std::wstring& kind) {
  std::wstring folder = L"/tmp/zevrin_cut_" + parent + L"/";
  CreateDirectoryW(folder.c_str(), nullptr);
  for (size_t at = 0; at <= kind.size();) {
    size_t end = kind.find(L'/', at);
    if (end == std::wstring::npos) end = kind.size();
    folder += kind.substr(at, end - at) + L"/";
    CreateDirectoryW(folder.c_str(), nullptr);
    at = end + 1;
  }
  return folder;
}

// Removes a folder and all it holds.
inline void RemoveTree(const std::wstring& folder) {
  for (const std::wstring& name : Names(folder)) {
    const std::wstring path = folder + name;
    const DWORD a = GetFileAttributesW(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
      RemoveTree(path + L"/");
    else
      DeleteFileW(path.c_str());
  }
  RemoveDirectoryW(folder.c_str());
}

// Removes a folder of the machine's as the case ends, however it ends.
struct TreeGone {
  std::wstring folder;
  ~TreeGone() {
    if (!folder.empty()) RemoveTree(folder);
  }
};

// Where Wine cuts depends on more than the folder's own name and the path's length (some
// parents see no cut at all, and a Wine may cut nowhere): a folder of kind where a name of
// the stem and suffix is cut, tried below new parents (tag_0, tag_1, ...) until accept takes
// its bound; when none did, the last folder tried, its bound's cut empty.
struct CutFolder {
  std::wstring parent, folder;
  Bound bound;
};

template <typename Accept>
CutFolder FindCutFolder(const std::wstring& tag, const std::wstring& kind, const std::wstring& suffix,
                        Accept accept) {
  CutFolder c;
  for (int i = 0;; ++i) {
    c.parent = L"/tmp/zevrin_cut_" + tag + L"_" + std::to_wstring(i) + L"/";
    c.folder = MachineFolder(tag + L"_" + std::to_wstring(i), kind);
    c.bound = WholeBound(c.folder, suffix);
    if (!c.bound.cut.empty() && accept(c)) return c;
    if (i == 59) break;
    RemoveTree(c.parent);
  }
  c.bound.cut.clear();
  return c;
}

inline CutFolder FindCutFolder(const std::wstring& tag, const std::wstring& kind, const std::wstring& suffix) {
  return FindCutFolder(tag, kind, suffix, [](const CutFolder&) { return true; });
}

// Wine's answer stood in for, so that a refusal is reached on a Wine that cuts no name here:
// while it lives, the module holding address is told by wine_get_unix_file_name that a name
// of more than keep characters of the stem's own (Stem) goes under its first keep
// characters; every other name maps as Wine maps it. One at a time.
class StandInCut {
 public:
  StandInCut(const void* address, size_t keep)
      : real_(RealLookup()), swap_(address, "kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&Lookup)) {
    keep_ = keep;
  }
  bool ok() const { return swap_.ok(); }
  // The name Wine is said to write a file of name as.
  static std::wstring Cut(const std::wstring& name) { return name.substr(0, keep_); }

 private:
  using UnixNameFn = char*(CDECL*)(const wchar_t*);
  using LookupFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);

  static HMODULE Kernel() { return GetModuleHandleW(L"kernel32.dll"); }
  static LookupFn RealLookup() {
    static const LookupFn real = reinterpret_cast<LookupFn>(
        reinterpret_cast<void*>(::GetProcAddress(Kernel(), "GetProcAddress")));
    return real;
  }
  static FARPROC WINAPI Lookup(HMODULE module, LPCSTR name) {
    if (module == Kernel() && reinterpret_cast<ULONG_PTR>(name) > 0xFFFF &&
        std::string(name) == "wine_get_unix_file_name")
      return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&UnixName));
    return RealLookup()(module, name);
  }
  static char* CDECL UnixName(const wchar_t* path) {
    const auto real = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(RealLookup()(Kernel(), "wine_get_unix_file_name")));
    char* unix = real ? real(path) : nullptr;
    const std::wstring given = path ? path : L"";
    const size_t slash = given.find_last_of(L"\\/");
    const std::wstring last = given.substr(slash == std::wstring::npos ? 0 : slash + 1);
    if (!unix || last.size() <= keep_ || last[0] != Stem(1)[0]) return unix;
    std::string cut = unix;
    cut.erase(cut.find_last_of('/') + 1);
    const std::wstring kept = Cut(last);
    std::string bytes(Utf8Size(kept), '\0');
    WideCharToMultiByte(CP_UTF8, 0, kept.data(), int(kept.size()), bytes.data(), int(bytes.size()), nullptr, nullptr);
    cut += bytes;
    HeapFree(GetProcessHeap(), 0, unix);
    char* out = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, cut.size() + 1));
    memcpy(out, cut.c_str(), cut.size() + 1);
    return out;
  }

  inline static size_t keep_ = 0;
  const LookupFn real_;  // found before the swap, which may be of this program's own lookups
  ImportSwap swap_;
};

}  // namespace wine_cut
