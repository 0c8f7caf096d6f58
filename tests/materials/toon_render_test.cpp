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
    mtl = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
    auto* white = new StdMtl();
    white->diffuse = Color(1, 1, 1);
    white->ambient = Color(0, 0, 0);
    mtl->SetSubMtl(0, white);
    std::vector<ReferenceTarget*> zones;
    for (auto [lo, hi, grey] : {std::tuple{0.0f, 50.0f, 0.0f}, {50.0f, 100.0f, 1.0f}}) {
      Zvr3Zone* z = mtl->CreateZone();
      z->SetColor(Color(grey, grey, grey), 0);
      zones.push_back(z);
    }
    mtl->SetZones(zones);
    mtl->GetZone(0)->SetPosMax(50);
    mtl->GetZone(1)->SetPosMin(50);
    static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1))->GetParamBlock(0)->SetValue(kExZoneAntiEnable, 0, 0);
    Mesh sphere;
    BuildSphereMesh(sphere, 10, 64);
    INode* node = GetCOREInterface()->CreateObjectNode(new MeshObject(sphere), _T("ball"));
    node->SetMtl(mtl);
    node->SetNodeTM(0, Matrix3::RotateX(1.5707964f));  // the equator faces the camera, not a pole
    auto* light = new DirectLight();
    light->castShadows = false;
    INode* l = GetCOREInterface()->CreateObjectNode(light, _T("light"));
    l->SetNodeTM(0, LookAt(Point3(0, 0, 500), Point3(0, 0, 0)));
    camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
    camera->SetNodeTM(0, LookAt(Point3(0, 0, 40), Point3(0, 0, 0)));
    settings.camera = camera;
    settings.width = settings.height = 96;
    settings.background = Color(0, 0, 1);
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
