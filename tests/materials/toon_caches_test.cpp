#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "colorutil.h"
#include "frame/blend_modes.h"
#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/mtl_shader.h"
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

// A zone blended past white counts as white. Black multiplied over the dark half and 0.5 added
// over the lit half of a 0.8 grey: the shadow weighs the two 0.75 and 0.25, the light 0.25 and
// 0.75, so the lit colour leads the shadow colour by half the lit zone's, 0.5 (0.65 were its
// 1.3 kept).
TEST_F(ToonCachesTest, AZoneBlendedPastWhiteCountsAsWhite) {
  Zvr3Zone* dark = mtl->CreateZone();
  Zvr3Zone* bright = mtl->CreateZone();
  std::vector<ReferenceTarget*> list{dark, bright};
  mtl->SetZones(list);
  for (auto [zone, colour, blend, from, to] :
       {std::tuple{dark, 0.0f, 3, 0.0f, 50.0f}, std::tuple{bright, 0.5f, 1, 50.0f, 100.0f}}) {
    zone->SetColor(Color(colour, colour, colour), 0);
    zone->SetBlend(blend);
    zone->GetParamBlock(0)->SetValue(kZoneAlpha, 0, 100.0f);
    zone->SetPosMin(from);
    zone->SetPosMax(to);
  }
  basic->diffuse = Color(0.8f, 0.8f, 0.8f);
  Caches();
  ASSERT_FLOAT_EQ(bright->CachedStart(), 0.5f);
  ASSERT_FLOAT_EQ(dark->CachedEnd(), 0.5f);
  EXPECT_NEAR(mtl->GetVPSelfIllum().r, 0.5f, 1e-5);
  EXPECT_NEAR(mtl->GetVPDiffuse().r, 1.0f, 1e-5);
}

// The viewport colour weighs each zone over its range and half of each gap beside it, by
// densities favouring the dark end (1 - (1 - x)²) and the lit end (x²), and lifts the lit
// colour's value by 3/4 of its lead over the shadow colour's. Black up to 20 and orange
// (0.5, 0.25, 0) from 60 weigh 0.36 + 0.24 and 0.16 + 0.24 in the shadow, 0.04 + 0.16 and
// 0.64 + 0.16 in the light: shadow (0.2, 0.1, 0), lit (0.4, 0.2, 0) lifted to the value 0.55.
TEST_F(ToonCachesTest, ViewportColoursWeighTheGapsAndLiftTheLitValue) {
  // A basic material whose self-illumination colour adds to its diffuse one.
  struct GlowMtl : Mtl {
    Class_ID ClassID() override { return Class_ID(0x7E57, 0x7003); }
    Color GetDiffuse() override { return diffuse; }
    BOOL GetSelfIllumColorOn() override { return TRUE; }
    Color GetSelfIllumColor() override { return glow; }
    Color diffuse, glow;
  };
  struct Band {
    float lo, hi;
    Color color;
    int blend;
    float alpha;
  };
  const Color black(0, 0, 0), white(1, 1, 1), orange(0.5f, 0.25f, 0);
  struct Case {
    const char* what;
    std::vector<Band> zones;
    Color base, glow;
    Color diffuse, selfIllum;
  } cases[] = {
      {"a gap", {{0, 20, black, BLENDMODE_NORMAL, 100}, {60, 100, orange, BLENDMODE_NORMAL, 100}}, white, black,
       Color(0.55f, 0.275f, 0), Color(0.2f, 0.1f, 0)},
      // Shadow 0.6, lit 0.2: the lit colour is not darkened further.
      {"a shadow brighter than the light", {{0, 20, white, BLENDMODE_NORMAL, 100}, {60, 100, black, BLENDMODE_NORMAL, 100}},
       white, black, Color(0.2f, 0.2f, 0.2f), Color(-0.4f, -0.4f, -0.4f)},
      {"multiply at 25", {{0, 100, Color(0.5f, 0.5f, 0.5f), BLENDMODE_MULTIPLY, 25}}, Color(0.8f, 0.8f, 0.8f), black,
       Color(0.7f, 0.7f, 0.7f), black},
      {"add", {{0, 100, Color(0.3f, 0.1f, 0.2f), BLENDMODE_ADD, 100}}, Color(0.5f, 0.5f, 0.5f), black,
       Color(0.8f, 0.6f, 0.7f), black},
      {"self-illumination", {{0, 100, black, BLENDMODE_NORMAL, 0}}, Color(0.5f, 0.3f, 0.2f), Color(0.2f, 0.2f, 0.2f),
       Color(0.7f, 0.5f, 0.4f), black},
      // (1, 0.5, 0.4) under a zone that halves it.
      {"self-illumination past 1", {{0, 100, Color(0.5f, 0.5f, 0.5f), BLENDMODE_MULTIPLY, 100}},
       Color(0.9f, 0.3f, 0.2f), Color(0.2f, 0.2f, 0.2f), Color(0.5f, 0.25f, 0.2f), black},
  };
  for (const Case& c : cases) {
    auto* glow = new GlowMtl();
    glow->diffuse = c.base;
    glow->glow = c.glow;
    mtl->SetSubMtl(0, glow);
    std::vector<ReferenceTarget*> list;
    for (const Band& b : c.zones) {
      Zvr3Zone* z = mtl->CreateZone();
      z->SetColor(b.color, 0);
      z->SetBlend(b.blend);
      z->GetParamBlock(0)->SetValue(kZoneAlpha, 0, b.alpha);
      list.push_back(z);
    }
    mtl->SetZones(list);
    for (int i = 0; i < int(c.zones.size()); ++i) {
      mtl->GetZone(i)->SetPosMax(c.zones[i].hi);
      mtl->GetZone(i)->SetPosMin(c.zones[i].lo);
    }
    Caches();
    const Color d = mtl->GetVPDiffuse(), s = mtl->GetVPSelfIllum();
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(d[k], c.diffuse[k], 1e-5f) << c.what << ", channel " << k;
      EXPECT_NEAR(s[k], c.selfIllum[k], 1e-5f) << c.what << ", channel " << k;
    }
  }
}

// The shader keeps its colours inside 0..1 in each channel, and a setting changed at the
// time it was last updated at is seen by its next update.
TEST_F(ToonCachesTest, ShaderColoursAreClampedPerChannelAndChangesSeenAtOnce) {
  Zvr3MtlShader* shader = mtl->GetShader();
  ASSERT_NE(shader, nullptr);
  IParamBlock2* sb = shader->GetParamBlock(0);
  ASSERT_NE(sb, nullptr);
  Interval v = FOREVER;
  shader->Update(0, v);
  const struct {
    Color given, kept;
  } cases[] = {
      {Color(1.5f, 0.25f, 0.5f), Color(1, 0.25f, 0.5f)},
      {Color(0.25f, 1.5f, 0.5f), Color(0.25f, 1, 0.5f)},
      {Color(0.25f, 0.5f, 1.5f), Color(0.25f, 0.5f, 1)},
      {Color(0.75f, -0.5f, 0.5f), Color(0.75f, 0, 0.5f)},
  };
  for (const auto& c : cases) {
    sb->SetValue(kShSpecular, 0, c.given);
    v = FOREVER;
    shader->Update(0, v);
    EXPECT_EQ(shader->GetSpecularClr(), c.kept) << c.given.r << " " << c.given.g << " " << c.given.b;
  }
}

}  // namespace
