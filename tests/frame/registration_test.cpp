#include <gtest/gtest.h>

#include <set>

#include "frame/module.h"
#include "host.h"
#include "registration_table.h"

namespace {

TEST(Registration, ListHoldsPresentClassesInTheirFixedOrder) {
  LibInitialize();
  const int count = LibNumberClasses();
  ASSERT_LE(count, kExpectedClassCount);
  int row = 0;
  std::set<ClassDesc*> seen;
  for (int i = 0; i < count; ++i) {
    ClassDesc* d = LibClassDesc(i);
    ASSERT_NE(d, nullptr) << i;
    EXPECT_TRUE(seen.insert(d).second) << "listed twice: " << i;
    // Each present class appears after the ones before it in the table.
    while (row < kExpectedClassCount && kExpectedClasses[row].id != d->ClassID()) ++row;
    ASSERT_LT(row, kExpectedClassCount) << "class " << i << " out of order or unknown";
    const ExpectedClass& e = kExpectedClasses[row];
    EXPECT_EQ(d->SuperClassID(), e.superclass) << e.name;
    EXPECT_EQ(d->IsPublic() != 0, e.isPublic) << e.name;
    auto* d2 = dynamic_cast<ClassDesc2*>(d);
    ASSERT_NE(d2, nullptr) << e.name;
    EXPECT_EQ(MSTR(d2->InternalName()), MSTR(e.internalName)) << e.name;
    EXPECT_EQ(MSTR(d->Category()), MSTR(e.category)) << e.name;
    EXPECT_EQ(d2->HInstance(), GetModuleInstance()) << e.name;
  }
  EXPECT_EQ(LibClassDesc(count), nullptr);
  EXPECT_EQ(LibClassDesc(-1), nullptr);

  LibInitialize();
  EXPECT_EQ(LibNumberClasses(), count) << "a second initialisation changes nothing";
}

TEST(Registration, FixedAnswers) {
#if defined(HOST_RELEASE_2013)
  EXPECT_EQ(LibVersion(), 0x3A982800u);
#else
  EXPECT_EQ(LibVersion(), 0x364C2500u);
#endif
  EXPECT_EQ(CanAutoDefer(), 1u);
  EXPECT_EQ(LibInitialize(), 1);
  EXPECT_EQ(RegisterPluginClasses(), 1);
}

}  // namespace
