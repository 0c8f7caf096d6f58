// The module as the host loads it: the real library, its exports found by ordinal.
#include <gtest/gtest.h>

#include "host.h"

namespace {

struct Exports {
  const TCHAR* (*description)() = nullptr;
  int (*numberClasses)() = nullptr;
  ClassDesc* (*classDesc)(int) = nullptr;
  ULONG (*version)() = nullptr;
  ULONG (*canAutoDefer)() = nullptr;
  int (*initialize)() = nullptr;
};

template <class F>
void Bind(HMODULE m, int ordinal, F& f) {
  f = reinterpret_cast<F>(GetProcAddress(m, MAKEINTRESOURCEA(ordinal)));
}

TEST(ModuleLoad, ExportsByOrdinalBeforeAndAfterInitialisation) {
  HMODULE m = LoadLibraryW(L"Zevrin3.dlt");
  ASSERT_NE(m, nullptr) << GetLastError();
  Exports e;
  Bind(m, 1, e.description);
  Bind(m, 2, e.numberClasses);
  Bind(m, 3, e.classDesc);
  Bind(m, 4, e.version);
  Bind(m, 5, e.canAutoDefer);
  Bind(m, 6, e.initialize);
  ASSERT_TRUE(e.description && e.numberClasses && e.classDesc && e.version && e.canAutoDefer &&
              e.initialize);
  EXPECT_EQ(reinterpret_cast<void*>(e.initialize),
            reinterpret_cast<void*>(GetProcAddress(m, "LibInitialize")));

  EXPECT_EQ(e.version(), HOST_SDK_VERSION);
  EXPECT_EQ(e.canAutoDefer(), 1u);
  EXPECT_EQ(MSTR(e.description()), MSTR(_T("Zevrin 3 (KALDO)")));

  EXPECT_EQ(e.numberClasses(), 0) << "nothing is listed before initialisation";
  EXPECT_EQ(e.classDesc(0), nullptr);

  EXPECT_EQ(e.initialize(), 1);
  const int count = e.numberClasses();
  for (int i = 0; i < count; ++i) {
    ASSERT_NE(e.classDesc(i), nullptr) << i;
    EXPECT_TRUE(GetClassRegistry().Add(e.classDesc(i))) << "classes are new to the host";
  }
  EXPECT_EQ(e.classDesc(count), nullptr);
  EXPECT_EQ(e.classDesc(-1), nullptr);
  EXPECT_EQ(e.initialize(), 1);
  EXPECT_EQ(e.numberClasses(), count);
}

}  // namespace
