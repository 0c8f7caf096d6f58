#include <gtest/gtest.h>

#include "colorutil.h"
#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "toon_fixture.h"

namespace {

struct ToonCachesTest : testing::Test {
  void SetUp() override {
    GetGradationDefaults().Clear();
    mtl = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
    ASSERT_NE(mtl, nullptr);
    holder.SetRef(mtl);
    block = mtl->GetParamBlock(0);
    basic = static_cast<StdMtl*>(mtl->GetSubMtl(0));
    basic->diffuse = Color(1, 1, 1);
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  const Zvr3Mtl::Caches& Caches() {
    Interval v = FOREVER;
    mtl->Update(0, v);
    return mtl->GetCaches();
  }

  ReferenceHolder holder;
  Zvr3Mtl* mtl = nullptr;
  IParamBlock2* block = nullptr;
  StdMtl* basic = nullptr;
};

TEST_F(ToonCachesTest, Conversions) {
  const Zvr3Mtl::Caches& d = Caches();
  EXPECT_EQ(d.hiColor, Color(1, 1, 1));
  EXPECT_FLOAT_EQ(d.hiGross, 0.1f);
  EXPECT_FLOAT_EQ(d.hiAlpha, 1.0f);
  EXPECT_FLOAT_EQ(d.hiMapOpacity, 100.0f) << "kept in percent";
  EXPECT_EQ(d.hiMapchChannel, 99);
  EXPECT_FLOAT_EQ(d.bumpAmount, 0.3f);
  EXPECT_FLOAT_EQ(d.reflecAmount, 1.0f);
  EXPECT_EQ(d.rndInterval, 1);
  EXPECT_FLOAT_EQ(d.strokeScale, 1.0f);

  struct Case {
    ParamID id;
    int value;
    float expected;
    float Zvr3Mtl::Caches::*field;
  } cases[] = {
      {kMtlHiSharp, 100, 0.99f, &Zvr3Mtl::Caches::hiSharp},
      {kMtlHiSquash, 50, 0.5f, &Zvr3Mtl::Caches::hiSquash},
      {kMtlHiLevel, 999, 9.99f, &Zvr3Mtl::Caches::hiLevel},
      {kMtlHiOrient, -36000, -360.0f, &Zvr3Mtl::Caches::hiOrient},
      {kMtlHiDiffRange, -100, -1.0f, &Zvr3Mtl::Caches::hiDiffRange},
      {kMtlBumpAmount, -999, -9.99f, &Zvr3Mtl::Caches::bumpAmount},
  };
  for (const Case& c : cases) {
    block->SetValue(c.id, 0, c.value);
    EXPECT_FLOAT_EQ(Caches().*c.field, c.expected) << c.id;
  }
  for (auto [scale, expected] : {std::pair{100.0f, 1.0f}, {1.0f, 100.0f}, {200.0f, 0.5f}, {999.0f, 0.1001001f}}) {
    block->SetValue(kMtlStrokeScale, 0, scale);
    EXPECT_NEAR(Caches().strokeScale, expected, 1e-5) << scale;
  }
  block->SetValue(kMtlShade, 0, 40.0f);
  EXPECT_FLOAT_EQ(Caches().shade, 0.4f);
}

TEST_F(ToonCachesTest, AdvancedSettingsAreCopiedByValue) {
  auto* ex = static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1));
  ex->GetParamBlock(0)->SetValue(kExSblendAlpha, 0, 25.0f);
  Caches();
  EXPECT_FLOAT_EQ(mtl->GetExtCopy().sblendAlpha, 0.25f);
  EXPECT_EQ(mtl->GetExtCopy().polygonCtrl, ex->Cache().polygonCtrl);
  EXPECT_EQ(mtl->GetExtMaterial(), ex);
  // The copy changes only with the next update.
  ex->GetParamBlock(0)->SetValue(kExSblendAlpha, 0, 75.0f);
  EXPECT_FLOAT_EQ(mtl->GetExtCopy().sblendAlpha, 0.25f);
  Caches();
  EXPECT_FLOAT_EQ(mtl->GetExtCopy().sblendAlpha, 0.75f);
}

TEST_F(ToonCachesTest, ZonesAreUpdatedWithTheMaterial) {
  mtl->GetZone(1)->SetPosMax(40);
  Caches();
  EXPECT_FLOAT_EQ(mtl->GetZone(1)->CachedEnd(), 0.4f);
  EXPECT_FLOAT_EQ(mtl->GetZone(2)->CachedStart(), 0.5f) << "a shrinking zone pushes nothing";
  EXPECT_EQ(mtl->GetZone(3)->CachedIndex(), 3);
}

TEST_F(ToonCachesTest, OneZoneShowsItsOwnColour) {
  Zvr3Zone* zone = mtl->CreateZone();
  zone->SetColor(Color(0.2f, 0.4f, 0.6f), 0);
  std::vector<ReferenceTarget*> list{zone};
  mtl->SetZones(list);
  Caches();
  const Color d = mtl->GetVPDiffuse();
  EXPECT_NEAR(d.r, 0.2f, 1e-5);
  EXPECT_NEAR(d.g, 0.4f, 1e-5);
  EXPECT_NEAR(d.b, 0.6f, 1e-5);
  EXPECT_NEAR(mtl->GetVPSelfIllum().r, 0.0f, 1e-6);
  EXPECT_NEAR(mtl->GetVPSelfIllum().b, 0.0f, 1e-6);
}

TEST_F(ToonCachesTest, DefaultGreysLiftTheLitColour) {
  Caches();
  // Lit weights of the four greys 0, .25, .5, .75 (density x²) and shadow weights (density
  // 1 - (1 - x)²), each zone's range only: they touch.
  const float lit = (0.0625f * 0.0f + 0.1875f * 0.25f + 0.3125f * 0.5f + 0.4375f * 0.75f);
  const float shadow = (0.4375f * 0.0f + 0.3125f * 0.25f + 0.1875f * 0.5f + 0.0625f * 0.75f);
  const float lifted = lit + 0.75f * (lit - shadow);
  const Color d = mtl->GetVPDiffuse();
  EXPECT_NEAR(d.r, lifted, 1e-5);
  EXPECT_GT(d.r, lit);
  EXPECT_NEAR(mtl->GetVPSelfIllum().g, lit - shadow, 1e-5);
}

TEST_F(ToonCachesTest, BlendAndAlphaColourTheViewport) {
  Zvr3Zone* zone = mtl->CreateZone();
  zone->SetColor(Color(0.5f, 0.5f, 0.5f), 0);
  zone->SetBlend(3);  // multiply
  zone->GetParamBlock(0)->SetValue(kZoneAlpha, 0, 50.0f);
  std::vector<ReferenceTarget*> list{zone};
  mtl->SetZones(list);
  basic->diffuse = Color(0.8f, 0.8f, 0.8f);
  Caches();
  // 0.8 + (0.8 * 0.5 - 0.8) * 0.5
  EXPECT_NEAR(mtl->GetVPDiffuse().r, 0.6f, 1e-5);
  zone->GetParamBlock(0)->SetValue(kZoneEnable, 0, 0);
  Caches();
  EXPECT_NEAR(mtl->GetVPDiffuse().r, 0.8f, 1e-5);
}

}  // namespace
