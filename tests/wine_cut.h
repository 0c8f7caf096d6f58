// Where Wine cuts a long name short: in some folders of the machine, named as the machine
// names them (/tmp/AbC/…), a name of non-ASCII characters past a length is written under its
// start alone. Found as a user would see it: each name made alone in an empty folder, and
// the folder listed while it is there.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace wine_cut {

constexpr int kFewest = 30;  // the shortest stem tried, far below any cut
constexpr int kMost = 83;    // 83 × 3 bytes and a four-byte extension: 253 bytes

inline std::wstring Stem(int n) { return std::wstring(size_t(n), L'\u3042'); }

inline size_t Utf8Size(const std::wstring& s) {
  return size_t(WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr));
}

// The names in a folder as Windows lists them.
inline std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do
    if (std::wstring(fd.cFileName) != L"." && std::wstring(fd.cFileName) != L"..") names.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return names;
}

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
// parents see no cut at all): a folder of kind where a name of the stem and suffix is cut,
// tried below new parents (tag_0, tag_1, ...) until accept takes its bound; the bound's cut
// is empty when none did, and the caller's case fails for it.
struct CutFolder {
  std::wstring parent, folder;
  Bound bound;
};

template <typename Accept>
CutFolder FindCutFolder(const std::wstring& tag, const std::wstring& kind, const std::wstring& suffix,
                        Accept accept) {
  CutFolder c;
  for (int i = 0; i < 60; ++i) {
    c.parent = L"/tmp/zevrin_cut_" + tag + L"_" + std::to_wstring(i) + L"/";
    c.folder = MachineFolder(tag + L"_" + std::to_wstring(i), kind);
    c.bound = WholeBound(c.folder, suffix);
    if (!c.bound.cut.empty() && accept(c)) return c;
    RemoveTree(c.parent);
  }
  c.bound.cut.clear();
  return c;
}

inline CutFolder FindCutFolder(const std::wstring& tag, const std::wstring& kind, const std::wstring& suffix) {
  return FindCutFolder(tag, kind, suffix, [](const CutFolder&) { return true; });
}

}  // namespace wine_cut
