/*
 * Checks the module's class registration against the shared kExpectedClasses table, the order in
 * which interface descriptors bind to a class descriptor, and the module's fixed entry-point
 * answers. The first test walks LibClassDesc over every index with a single cursor into the table.
 * Classes may be absent from the list, but each one present must appear once, follow table order
 * and match its row's superclass, visibility, internal name, category and module instance. The
 * binding test routes every interface to one recording descriptor, so that descriptor's interface
 * list shows the binding order.
 */
#include <gtest/gtest.h>

#include <set>

#include "frame/module.h"
#include "host.h"
#include "registration_table.h"

namespace {

TEST(Registration, ListHoldsPresentClassesInTheirFixedOrder) {
  LibInitialize();
  const int count = LibNumberClasses();
  // Table rows may be missing from the list, so the count can be smaller than the table but never
  // larger.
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
    // InternalName and HInstance exist only on ClassDesc2, so every listed descriptor must be one.
    auto* d2 = dynamic_cast<ClassDesc2*>(d);
    ASSERT_NE(d2, nullptr) << e.name;
    EXPECT_EQ(MSTR(d2->InternalName()), MSTR(e.internalName)) << e.name;
    EXPECT_EQ(MSTR(d->Category()), MSTR(e.category)) << e.name;
    EXPECT_EQ(d2->HInstance(), GetModuleInstance()) << e.name;
  }
  // Indices past either end return null instead of a descriptor.
  EXPECT_EQ(LibClassDesc(count), nullptr);
  EXPECT_EQ(LibClassDesc(-1), nullptr);

  // Initialising a second time must leave the class list as it was.
  LibInitialize();
  EXPECT_EQ(LibNumberClasses(), count) << "a second initialisation changes nothing";
}

// One descriptor takes every interface, so its list shows the order they were bound in.
class BindingRecorder : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return nullptr; }
  const TCHAR* ClassName() override { return _T("BindingRecorder"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0xB1); }
  const TCHAR* Category() override { return _T(""); }
};

TEST(Registration, PublishedInterfacesBindInTheirFixedOrder) {
  FPInterfaceDesc other(Interface_ID(0x7E57, 1), _T("Other"), 0, 0);
  FPInterfaceDesc mtl(Interface_ID(0x7E57, 2), _T("Zvr3Mtl"), 0, 0);
  FPInterfaceDesc mtlLine(Interface_ID(0x7E57, 3), _T("Zvr3MtlLine"), 0, 0);
  FPInterfaceDesc zone(Interface_ID(0x7E57, 4), _T("Zvr3Zone"), 0, 0);
  FPInterfaceDesc line(Interface_ID(0x7E57, 5), _T("Zvr3Line"), 0, 0);
  BindingRecorder recorder;
  // The entries in the order their blocks bind: material, line-functions material, zone,
  // line effect.
  std::vector<PluginClassEntry> entries = {
      {0, &recorder, {}, {&mtl}, 0},     {2, &recorder, {}, {&other, &mtlLine}, 1},
      {3, &recorder, {}, {&zone}, 2},    {6, &recorder, {}, {&line}, 3},
  };
  // The second entry lists Other before Zvr3MtlLine, yet the expected order puts Zvr3MtlLine after
  // Zvr3Line and Other last, so binding follows a fixed interface order rather than each entry's
  // own list order.
  BindPluginInterfaces(entries);
  ASSERT_EQ(recorder.NumInterfaces(), 5);
  const TCHAR* expected[] = {_T("Zvr3Mtl"), _T("Zvr3Zone"), _T("Zvr3Line"), _T("Zvr3MtlLine"),
                             _T("Other")};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(MSTR(recorder.GetInterfaceAt(i)->InternalName()), MSTR(expected[i])) << i;
  // Binding also records the owning descriptor on each interface descriptor.
  EXPECT_EQ(line.GetClassDesc(), &recorder);
}

TEST(Registration, FixedAnswers) {
#if defined(HOST_RELEASE_2013)
  EXPECT_EQ(LibVersion(), 0x3A982800u);
#else
  EXPECT_EQ(LibVersion(), 0x364C2500u);
#endif
  EXPECT_EQ(CanAutoDefer(), 1u);
  // These calls run after the first test has already initialised the module, and they must still
  // answer 1.
  EXPECT_EQ(LibInitialize(), 1);
  EXPECT_EQ(RegisterPluginClasses(), 1);
}

}  // namespace
