#include <gtest/gtest.h>

#include "host.h"

namespace {

TEST(ClassRegistryTest, CreatesHostClassesByIdAndByInternalName) {
  ClassRegistry& reg = GetClassRegistry();
  Animatable* a = reg.Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ClassID(), STANDARD_MTL_CLASS_ID);
  a->DeleteThis();

  Animatable* m = reg.Create(_T("Multimaterial"));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(static_cast<Mtl*>(m)->IsMultiMtl());
  m->DeleteThis();

  EXPECT_EQ(reg.Create(TEXMAP_CLASS_ID, STANDARD_MTL_CLASS_ID), nullptr) << "wrong superclass";
  EXPECT_EQ(reg.Create(_T("NoSuchClass")), nullptr);
  EXPECT_FALSE(reg.Add(reg.Find(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID))) << "no duplicates";
}

TEST(TimeTest, IntervalsIntersectAndContain) {
  EXPECT_EQ(TIME_TICKSPERSEC, 4800);
  EXPECT_TRUE(FOREVER.InInterval(123456));
  EXPECT_TRUE(NEVER.Empty());
  EXPECT_FALSE(NEVER.InInterval(0));

  Interval a(0, 100), b(50, 200), c(300, 400);
  EXPECT_EQ(a & b, Interval(50, 100));
  EXPECT_TRUE((a & c).Empty());
  EXPECT_EQ(FOREVER & a, a);
  EXPECT_TRUE((NEVER & a).Empty());
  EXPECT_TRUE(a.Contains(Interval(10, 20)));
  EXPECT_FALSE(a.Contains(b));
  Interval v = FOREVER;
  v &= a;
  v &= b;
  EXPECT_EQ(v, Interval(50, 100));
  EXPECT_TRUE(v.InInterval(100));
  EXPECT_FALSE(v.InInterval(101));

  Interface* ip = GetCOREInterface();
  EXPECT_EQ(ip->GetFrameRate(), 30);
  EXPECT_EQ(ip->GetTicksPerFrame(), 160);
}

}  // namespace
