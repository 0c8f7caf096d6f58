#include <gtest/gtest.h>

#include <cmath>

#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "toon_fixture.h"

namespace {

// A sphere of radius 10 seen head on, lit from the camera: the lighting level at a point is
// N·L, so the zone border at level 0.5 is the circle at sin 60° of the radius.
struct ToonRenderTest : testing::Test {
  void SetUp() override {
    GetGradationDefaults().Clear();
    GetCOREInterface()->ResetScene();
    mtl = NewToonOverWhite();
    std::vector<ReferenceTarget*> zones;
    for (auto [lo, hi, grey] : {std::tuple{0.0f, 50.0f, 0.0f}, {50.0f, 100.0f, 1.0f}}) {
      Zvr3Zone* z = mtl->CreateZone();
      z->SetColor(Color(grey, grey, grey), 0);
      zones.push_back(z);
    }
    SetZonesMeetingAtHalf(mtl, zones);
    camera = AddLitSphereHeadOn(mtl, settings);
  }
  void TearDown() override {
    GetCOREInterface()->ResetScene();
    theHold.ClearUndoStack();
  }
  // The pixel of the sphere's surface point at an angle (degrees) from the view axis, where
  // the lighting level is its cosine.
  AColor At(Capture& cap, float degrees) {
    const float a = degrees * 3.1415927f / 180.0f;
    const Point3 p(10 * std::sin(a), 0, 10 * std::cos(a));
    const Point3 s = cap.context.MapCamToScreen(cap.context.worldToCam.PointTransform(p));
    return cap.image.GetPixelColor(int(s.x), int(s.y));
  }
  AColor Background(Capture& cap) { return cap.image.GetPixelColor(1, 1); }
  bool Render(Capture& cap) {
    std::string error;
    const bool ok = RenderFrames(settings, {0}, &cap, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  Zvr3Mtl* mtl = nullptr;
  INode* camera = nullptr;
  RenderSettings settings;
};

TEST_F(ToonRenderTest, ZoneBorderWhereTheLightingLevelSays) {
  Capture cap;
  ASSERT_TRUE(Render(cap));
  EXPECT_GT(At(cap, 0.0f).r, 0.95f);
  EXPECT_GT(At(cap, 55.0f).r, 0.95f) << "level 0.57: the lit zone";
  EXPECT_LT(At(cap, 65.0f).r, 0.05f) << "level 0.42: the dark zone";
  EXPECT_GT(Background(cap).b, 0.95f);
}

TEST_F(ToonRenderTest, HighlightWhereTheLightReflects) {
  IParamBlock2* b = mtl->GetParamBlock(0);
  b->SetValue(kMtlHiLevel, 0, 100);
  b->SetValue(kMtlHiGross, 0, 60);
  b->SetValue(kMtlHiColor, 0, Color(1, 0, 0));
  b->SetValue(kMtlHiBlend, 0, 0);
  Capture cap;
  ASSERT_TRUE(Render(cap));
  // The red highlight sits where the light reflects towards the camera, and nowhere else.
  const AColor centre = At(cap, 0.0f);
  EXPECT_GT(centre.r, 0.95f);
  EXPECT_LT(centre.g, 0.05f);
  const AColor side = At(cap, 50.0f);
  EXPECT_GT(side.g, 0.95f) << "no highlight away from the reflection";
  EXPECT_GT(side.r, 0.95f);
}

}  // namespace
