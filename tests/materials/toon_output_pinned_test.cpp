// The toon material's output pinned bit for bit: a sweep of samples through the material
// for a table of settings, and a rendered sphere with material render elements. Shading
// work may be reorganised for speed only while these stay the same; a change in a picture
// shows here as a changed fingerprint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "fingerprint.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "materials/mtl_render_element.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "render.h"
#include "toon_fixture.h"
#include "toon_samples.h"

namespace {

// Fixture for pinning toon output, built on ToonOverStandardTest, whose material and parameter
// blocks the helpers below reach through mtl, Block() and Ex().
struct ToonOutputPinned : ToonOverStandardTest {
  // A fresh material over a standard one with a highlight of its own.
  void Fresh() {
    // The base gets a non-zero specular level and its own ambient, so the base's highlight and
    // ambient both feed every fingerprint.
    MakeOver([](StdMtl& b) {
      b.specularLevel = 0.5f;
      b.diffuse = Color(0.8f, 0.6f, 0.4f);
      b.SetOwnAmbient(Color(0.1f, 0.1f, 0.2f));
    });
  }
  template <class T>
  void Set(ParamID id, T v, int tab = 0) {
    // A failed ASSERT in this helper returns only from Set, not from the test, but the test is
    // still marked failed and names the parameter.
    ASSERT_TRUE(Block()->SetValue(id, 0, v, tab)) << "toon parameter " << id;
  }
  template <class T>
  void SetEx(ParamID id, T v, int tab = 0) {
    ASSERT_TRUE(Ex()->SetValue(id, 0, v, tab)) << "advanced parameter " << id;
  }
  // Builds three coloured zones, then sets their ranges: zone 0 up to 30, zone 1 from 40 to 60,
  // zone 2 from 75, leaving gaps at 30–40 and 60–75.
  void ThreeZones() {
    std::vector<ReferenceTarget*> zones;
    const Color colours[] = {Color(0.2f, 0.1f, 0.3f), Color(0.6f, 0.5f, 0.4f), Color(1.0f, 0.9f, 0.8f)};
    for (const Color& c : colours) {
      Zvr3Zone* z = mtl->CreateZone();
      z->SetColor(c, 0);
      zones.push_back(z);
    }
    mtl->SetZones(zones);
    // GetZone indexes the list that SetZones installed, so the positions can only be set after
    // that call.
    mtl->GetZone(0)->SetPosMax(30);
    mtl->GetZone(1)->SetPosMin(40);
    mtl->GetZone(1)->SetPosMax(60);
    mtl->GetZone(2)->SetPosMin(75);
  }
  // Shades a sweep of normals over the lit and unlit hemisphere with 1 or 3 lights.
  uint64_t Sweep(int lights) {
    // Each sweep gets a fresh context, so the one-light sweep leaves no state behind for the
    // three-light sweep.
    SweepContext sc;
    return SweepFingerprint(mtl, sc, lights);
  }
};

TEST_F(ToonOutputPinned, SampleSweepsMatchTheirFingerprints) {
  struct Case {
    const char* name;
    std::function<void(ToonOutputPinned&)> set;
    uint64_t oneLight, threeLights;
  };
  const Case cases[] = {
      {"defaults", [](ToonOutputPinned&) {}, 0xf843f108b41d8bcull, 0x5b8dbc1c3da58303ull},
      {"highlight 80", [](ToonOutputPinned& t) { t.Set(kMtlHiLevel, 80); }, 0xc786522aada20531ull, 0xce94653411e618f0ull},
      {"highlight sharp, squashed, anisotropic",
       [](ToonOutputPinned& t) {
         t.Set(kMtlHiLevel, 120);
         t.Set(kMtlHiSharp, 30);
         t.Set(kMtlHiSquash, 60);
         t.Set(kMtlHiAniso, 40);
         t.Set(kMtlHiOrient, 30);
       },
       0x44dd6f81291377bbull, 0x216e0ffa3e9210c3ull},
      {"three zones, shade 100",
       [](ToonOutputPinned& t) {
         t.ThreeZones();
         t.Set(kMtlShade, 100.0f);
       },
       0x8eeb83376049cc49ull, 0xb70447fa2df89a6dull},
      {"three zones, no zone antialiasing, highlight",
       [](ToonOutputPinned& t) {
         t.ThreeZones();
         t.SetEx(kExZoneAntiEnable, 0);
         t.Set(kMtlHiLevel, 60);
       },
       0xa2c3f101a0170adaull, 0x2d9b1fa6780b29feull},
      {"light colour with replacement, shade 40",
       [](ToonOutputPinned& t) {
         t.Set(kMtlShade, 40.0f);
         t.SetEx(kExLightcolEnable, 1);
         t.SetEx(kExLightcolAlpha, 70.0f);
         // The zone ID is written to all eight tab entries, k = 0 to 7, so the light colour
         // applies to zone 1 in every slot.
         for (int k = 0; k < 8; ++k) t.SetEx(kExLightcolZoneID, 1, k);
         t.SetEx(kExLightcolRelpaceEnable, 1);
         t.SetEx(kExLightcolRelpaceColor, Color(0.2f, 0.8f, 0.4f));
         t.SetEx(kExLightcolReplaceAmount, 50.0f);
       },
       0x63815d410e366f62ull, 0x62223ca79c1edf9eull},
      {"highlight alpha and transparency",
       [](ToonOutputPinned& t) {
         // Gives the base 0.6 opacity, so transparency and highlight alpha both enter the
         // fingerprint.
         t.basic->opacity = 0.6f;
         t.Set(kMtlHiLevel, 90);
         t.Set(kMtlHiAlpha, 50.0f);
       },
       0x6ae7848c2a711efull, 0x5121301aebf85d42ull},
  };
  for (const Case& c : cases) {
    // Fresh() rebuilds the material before each case, so settings from an earlier case cannot leak
    // into a later fingerprint.
    Fresh();
    c.set(*this);
    const uint64_t one = Sweep(1), three = Sweep(3);
    // Printing in hex lets a deliberate change be read off the failure message and pasted into the
    // table.
    EXPECT_EQ(one, c.oneLight) << c.name << ", one light: 0x" << std::hex << one;
    EXPECT_EQ(three, c.threeLights) << c.name << ", three lights: 0x" << std::hex << three;
  }
}

// A lit sphere rendered with the toon material (zones, highlight, light colour) and two
// material render elements, one taking colour and alpha, one the strokes-free zones only.
TEST(ToonOutputPinnedRender, FrameAndElementsMatchTheirFingerprints) {
  // Resetting here and again at the end keeps scenes from other tests out of this render.
  GetCOREInterface()->ResetScene();
  auto* mtl = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  auto* basic = new StdMtl();
  basic->diffuse = Color(0.9f, 0.7f, 0.5f);
  basic->specularLevel = 0.4f;
  mtl->SetSubMtl(0, basic);
  mtl->SetGBufID(1);
  std::vector<ReferenceTarget*> zones;
  // Each grey g gives the colour (g, 0.8g, 0.6g); for example, 0.6 gives (0.6, 0.48, 0.36).
  for (float grey : {0.2f, 0.6f, 1.0f}) {
    Zvr3Zone* z = mtl->CreateZone();
    z->SetColor(Color(grey, grey * 0.8f, grey * 0.6f), 0);
    zones.push_back(z);
  }
  mtl->SetZones(zones);
  mtl->GetZone(0)->SetPosMax(30);
  mtl->GetZone(1)->SetPosMin(40);
  mtl->GetZone(1)->SetPosMax(65);
  mtl->GetZone(2)->SetPosMin(75);
  // Parameter block 0 of the material holds the toon settings, and sub-material 1 holds the
  // advanced block used below.
  ASSERT_TRUE(mtl->GetParamBlock(0)->SetValue(kMtlHiLevel, 0, 70));
  ASSERT_TRUE(mtl->GetParamBlock(0)->SetValue(kMtlShade, 0, 30.0f));
  IParamBlock2* ex = static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1))->GetParamBlock(0);
  ASSERT_TRUE(ex->SetValue(kExLightcolEnable, 0, 1));
  ASSERT_TRUE(ex->SetValue(kExLightcolAlpha, 0, 60.0f));
  // The light colour is tied to zone ID 1 in all eight entries, as in the sweep case.
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(ex->SetValue(kExLightcolZoneID, 0, 1, k));

  Mesh sphere;
  BuildSphereMesh(sphere, 10, 48);
  INode* node = GetCOREInterface()->CreateObjectNode(new MeshObject(sphere), _T("ball"));
  node->SetMtl(mtl);
  for (const Point3& at : {Point3(300, 400, 500), Point3(-400, 100, 200)}) {
    auto* light = new DirectLight();
    // Shadows are off, so the picture depends only on the material's response to direct light.
    light->castShadows = false;
    INode* l = GetCOREInterface()->CreateObjectNode(light, _T("light"));
    l->SetNodeTM(0, LookAt(at, Point3(0, 0, 0)));
  }
  INode* camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
  // The camera sits 40 units up the z axis and looks at the origin, where the sphere is.
  camera->SetNodeTM(0, LookAt(Point3(0, 0, 40), Point3(0, 0, 0)));
  std::vector<Zvr3MtlRendElem*> elems;
  for (int k = 0; k < 2; ++k) {
    auto* e = static_cast<Zvr3MtlRendElem*>(
        GetClassRegistry().Create(RENDER_ELEMENT_CLASS_ID, ZVR3_MTL_REND_ELEM_CLASS_ID));
    GetRenderElementMgr()->AddRenderElement(e);
    elems.push_back(e);
  }
  // The second element differs from the first only in these two settings: its highlight colour is
  // off and its background colour is on.
  ASSERT_TRUE(elems[1]->GetParamBlock(0)->SetValue(kMreColorHi, 0, 0));
  ASSERT_TRUE(elems[1]->GetParamBlock(0)->SetValue(kMreBackgroundColorEnable, 0, 1));

  RenderSettings settings;
  settings.camera = camera;
  // At 64 by 64 pixels the render stays fast, and every pixel is still part of the fingerprint.
  settings.width = settings.height = 64;
  settings.background = Color(0, 0, 1);
  Capture cap;
  std::string error;
  ASSERT_TRUE(RenderFrames(settings, {0}, &cap, &error)) << error;
  auto print = [](const Bitmap* bm) {
    Fingerprint f;
    // The hash covers the raw pixel storage, width times height elements; a missing or empty
    // bitmap adds nothing, so it yields the hash of no data.
    if (bm && !bm->IsEmpty()) f.Add(bm->Storage(), sizeof(*bm->Storage()) * bm->Width() * bm->Height());
    return f.h;
  };
  const uint64_t frame = print(&cap.image), first = print(elems[0]->GetRenderBitmap()),
                 second = print(elems[1]->GetRenderBitmap());
  EXPECT_EQ(frame, 0x8e7bb181ab29c8f2ull) << "frame: 0x" << std::hex << frame;
  EXPECT_EQ(first, 0xb6577eb1713c58aull) << "first element: 0x" << std::hex << first;
  EXPECT_EQ(second, 0xf29ab88289cb3da6ull) << "second element: 0x" << std::hex << second;
  // Removing the elements, resetting the scene and clearing undo stops the registered elements and
  // nodes from reaching later tests.
  GetRenderElementMgr()->Clear();
  GetCOREInterface()->ResetScene();
  theHold.ClearUndoStack();
}

}  // namespace
