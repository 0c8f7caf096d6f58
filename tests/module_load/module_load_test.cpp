// The module as the host loads it: the real library, its exports found by ordinal.
#include <gtest/gtest.h>

#include "host.h"

#include <shlobj.h>
#include <string>

namespace {

// The six entry points the host looks up, held in the order of their ordinals 1 to 6; each stays
// null until Bind finds it.
struct Exports {
  const TCHAR* (*description)() = nullptr;
  int (*numberClasses)() = nullptr;
  ClassDesc* (*classDesc)(int) = nullptr;
  ULONG (*version)() = nullptr;
  ULONG (*canAutoDefer)() = nullptr;
  int (*initialize)() = nullptr;
};

// Looks an export up by ordinal rather than by name; f comes back null when the library has no
// such ordinal, which the assertion after the six binds catches.
template <class F>
void Bind(HMODULE m, int ordinal, F& f) {
  f = reinterpret_cast<F>(GetProcAddress(m, MAKEINTRESOURCEA(ordinal)));
}

bool IsFolder(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Removes a folder with the files directly in it.
void RemoveFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + L"\\" + fd.cFileName).c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(folder.c_str());
}

TEST(ModuleLoad, ExportsByOrdinalBeforeAndAfterInitialisation) {
  // On a machine without the settings folders, loading the module makes them.
  wchar_t docs[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, docs, 46, FALSE));
  const std::wstring maker = std::wstring(docs) + L"\\KALDO";
  // The inner folder goes first: RemoveFolder deletes only files, so the outer folder is not
  // removed while a subfolder remains in it.
  RemoveFolder(maker + L"\\Zevrin3");
  RemoveFolder(maker);
  ASSERT_FALSE(IsFolder(maker));

  // Loading alone, before any export is called, must make both settings folders again.
  HMODULE m = LoadLibraryW(L"Zevrin3.dlt");
  ASSERT_NE(m, nullptr) << GetLastError();
  EXPECT_TRUE(IsFolder(maker));
  EXPECT_TRUE(IsFolder(maker + L"\\Zevrin3"));
  Exports e;
  Bind(m, 1, e.description);
  Bind(m, 2, e.numberClasses);
  Bind(m, 3, e.classDesc);
  Bind(m, 4, e.version);
  Bind(m, 5, e.canAutoDefer);
  Bind(m, 6, e.initialize);
  ASSERT_TRUE(e.description && e.numberClasses && e.classDesc && e.version && e.canAutoDefer &&
              e.initialize);
  // Ordinal 6 must be the same function the library exports by the name LibInitialize.
  EXPECT_EQ(reinterpret_cast<void*>(e.initialize),
            reinterpret_cast<void*>(GetProcAddress(m, "LibInitialize")));

  EXPECT_EQ(e.version(), HOST_SDK_VERSION);
  EXPECT_EQ(e.canAutoDefer(), 1u);
  EXPECT_EQ(MSTR(e.description()), MSTR(_T("Zevrin 3 (KALDO)")));

  EXPECT_EQ(e.numberClasses(), 0) << "nothing is listed before initialisation";
  EXPECT_EQ(e.classDesc(0), nullptr);

  // Initialising fills the class list; a second call returns 1 again and leaves the class count
  // unchanged.
  EXPECT_EQ(e.initialize(), 1);
  const int count = e.numberClasses();
  for (int i = 0; i < count; ++i) {
    ASSERT_NE(e.classDesc(i), nullptr) << i;
    // Add succeeding shows the host held no class with that descriptor before.
    EXPECT_TRUE(GetClassRegistry().Add(e.classDesc(i))) << "classes are new to the host";
  }
  // Indices just past either end of 0..count-1 give null, not a stray descriptor.
  EXPECT_EQ(e.classDesc(count), nullptr);
  EXPECT_EQ(e.classDesc(-1), nullptr);
  EXPECT_EQ(e.initialize(), 1);
  EXPECT_EQ(e.numberClasses(), count);
}

}  // namespace
