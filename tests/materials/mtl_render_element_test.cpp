// The material render element: its answers to the toon material's channel questions, its
// background, its cache, and a render whose element image receives the toon shading.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/reference_holder.h"
#include "host.h"
#include "materials/mtl_render_element.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "notify.h"
#include "render.h"
#include "toon_fixture.h"

namespace {

struct MtlRendElemTest : testing::Test {
  void SetUp() override {
    elem = static_cast<Zvr3MtlRendElem*>(
        GetClassRegistry().Create(RENDER_ELEMENT_CLASS_ID, ZVR3_MTL_REND_ELEM_CLASS_ID));
    ASSERT_NE(elem, nullptr);
    holder.SetRef(elem);
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  IParamBlock2* Block() { return elem->GetParamBlock(0); }
  void Set(ParamID id, int v, int tab = 0) { Block()->SetValue(id, 0, v, tab); }
  // The cache for time 0, as the pre-render-frame notification refreshes it.
  void Refresh() {
    RenderGlobalContext gc;
    gc.time = 0;
    BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &gc);
  }
  void ColorWeights(const float* w, const int* ids, int n, float* out) {
    for (int i = 0; i < n; ++i) out[i] = elem->GetZoneColorWeight(1, 0, i, n, w, ids);
  }

  ReferenceHolder holder;
  Zvr3MtlRendElem* elem = nullptr;
};

TEST_F(MtlRendElemTest, NameDefaultsAndClone) {
  MSTR name;
  elem->GetClassName(name);
  EXPECT_EQ(MSTR(elem->ElementName()), name);
  EXPECT_EQ(name, MSTR(GetZvr3MtlRendElemDesc()->ClassName()));
  EXPECT_TRUE(elem->IsEnabled());
  EXPECT_TRUE(IsZvr3MtlRendElem(elem));
  Set(kMreMatID, 7);
  Set(kMreAlphaZoneID, 0, 3);
  RemapDir remap;
  auto* copy = static_cast<Zvr3MtlRendElem*>(elem->Clone(remap));
  ReferenceHolder keep;
  keep.SetRef(copy);
  EXPECT_NE(copy->GetParamBlock(0), Block());
  EXPECT_EQ(copy->GetParamBlock(0)->GetInt(kMreMatID), 7);
  EXPECT_EQ(copy->GetParamBlock(0)->GetInt(kMreAlphaZoneID, 0, 3), 0);
}

TEST_F(MtlRendElemTest, SamplesByMaterialOrObjectID) {
  Refresh();
  // Default: material ID 1.
  EXPECT_TRUE(elem->AcceptSample(1, 0));
  EXPECT_TRUE(elem->AcceptSample(1, -1));
  EXPECT_FALSE(elem->AcceptSample(2, 0));
  elem->SetEnabled(FALSE);
  Refresh();
  EXPECT_FALSE(elem->AcceptSample(1, 0)) << "switched off, it takes nothing";
  elem->SetEnabled(TRUE);

  // By object ID 5, with material ID 3 kept out of the alpha.
  Set(kMreSelectType, 1);
  Set(kMreObjID, 5);
  Set(kMreExaMatidEnable, 1);
  Set(kMreExaMatid, 3);
  Refresh();
  EXPECT_TRUE(elem->AcceptSample(1, 5));
  EXPECT_TRUE(elem->AcceptSample(3, 5));
  EXPECT_FALSE(elem->AcceptSample(1, 4));
  EXPECT_FALSE(elem->AcceptSample(5, -1));
  const float w[3] = {0.2f, 0.3f, 0.5f};
  const int ids[3] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(elem->GetZoneAlphaWeight(3, 5, i, 3, w, ids), 0.0f);
    EXPECT_EQ(elem->GetZoneAlphaWeight(2, 5, i, 3, w, ids), w[i]);
    EXPECT_EQ(elem->GetZoneColorWeight(3, 5, i, 3, w, ids), w[i]) << "colour is unchanged";
  }
  // The object exclusion belongs to selecting by material ID only.
  Set(kMreExaObjidEnable, 1);
  Set(kMreExaObjid, 5);
  Refresh();
  EXPECT_EQ(elem->ExcludedObjID(), -1);
  EXPECT_EQ(elem->ExcludedMtlID(), 3);
}

TEST_F(MtlRendElemTest, ExclusionsOnlyForIDsInUse) {
  const float w[2] = {0.4f, 0.6f};
  const int ids[2] = {0, 1};
  // Selecting by material ID without an object exclusion: a sample without a node (object
  // channel -1) keeps its alpha.
  Refresh();
  EXPECT_EQ(elem->ExcludedObjID(), -1);
  EXPECT_EQ(elem->ExcludedMtlID(), -1);
  EXPECT_EQ(elem->GetZoneAlphaWeight(-1, -1, 0, 2, w, ids), 0.4f);
  // Object ID 0 excluded: nodes of object 0 lose their alpha, samples without a node keep it.
  Set(kMreExaObjidEnable, 1);
  Refresh();
  EXPECT_EQ(elem->ExcludedObjID(), 0);
  EXPECT_EQ(elem->GetZoneAlphaWeight(1, 0, 1, 2, w, ids), 0.0f);
  EXPECT_EQ(elem->GetZoneAlphaWeight(1, -1, 1, 2, w, ids), 0.6f);
  EXPECT_EQ(elem->GetZoneColorWeight(1, 0, 1, 2, w, ids), 0.6f);
  // Selecting by object ID, material ID 0 excluded: samples of material 0 lose their alpha.
  Set(kMreSelectType, 1);
  Set(kMreExaMatidEnable, 1);
  Set(kMreExaMatid, 0);
  Refresh();
  EXPECT_EQ(elem->ExcludedMtlID(), 0);
  EXPECT_EQ(elem->GetZoneAlphaWeight(0, 5, 1, 2, w, ids), 0.0f);
  EXPECT_EQ(elem->GetZoneAlphaWeight(1, 5, 1, 2, w, ids), 0.6f);
}

TEST_F(MtlRendElemTest, ColourWeightsGoToTheZoneIDsThatAreOn) {
  const float w[5] = {0.1f, 0.2f, 0.3f, 0.15f, 0.25f};
  const int ids[5] = {0, 1, 2, 3, 4};
  float got[5];
  // All colour zone IDs on (the default): every zone keeps its weight.
  Refresh();
  ColorWeights(w, ids, 5, got);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], w[i]);
  // Only zone IDs 2 and 4 on.
  for (int k = 0; k < kMreZoneIDs; ++k) Set(kMreColorZoneID, k == 1 || k == 3, k);
  Set(kMreColorZoneBG, 0);
  Refresh();
  EXPECT_TRUE(elem->UseZoneColor());
  ColorWeights(w, ids, 5, got);
  const float folded[5] = {0, 0.6f, 0, 0.4f, 0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(got[i], folded[i], 1e-6f) << i;
  // Zones that are off let the background through instead.
  Set(kMreColorZoneBG, 1);
  Refresh();
  ColorWeights(w, ids, 5, got);
  const float own[5] = {0, 0.2f, 0, 0.15f, 0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(got[i], own[i], 1e-6f) << i;
  // Zone indices outside the eight IDs count as off.
  const int odd[3] = {1, 8, -1};
  Set(kMreColorZoneBG, 0);
  Refresh();
  ColorWeights(w, odd, 3, got);
  EXPECT_NEAR(got[0], 0.1f + 0.2f + 0.3f, 1e-6f);
  EXPECT_EQ(got[1], 0.0f);
  EXPECT_EQ(got[2], 0.0f);
  // All colour zone IDs off: every zone counts, and the zones' own colour is not used.
  for (int k = 0; k < kMreZoneIDs; ++k) Set(kMreColorZoneID, 0, k);
  Refresh();
  EXPECT_FALSE(elem->UseZoneColor());
  ColorWeights(w, ids, 5, got);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], w[i]);
}

TEST_F(MtlRendElemTest, AlphaZonesAndStrokes) {
  const float w[3] = {0.2f, 0.3f, 0.5f};
  const int ids[3] = {0, 1, 2};
  for (int k = 0; k < kMreZoneIDs; ++k) Set(kMreAlphaZoneID, 0, k);
  Set(kMreAlphaStroke, 0);
  Refresh();
  EXPECT_FALSE(elem->UseZoneAlpha());
  EXPECT_FALSE(elem->UseStrokeAlpha()) << "without alpha zones, strokes follow alphaStroke";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(elem->GetZoneAlphaWeight(1, 0, i, 3, w, ids), w[i]);
  Set(kMreAlphaStroke, 1);
  Refresh();
  EXPECT_TRUE(elem->UseStrokeAlpha());
  // Any alpha zone ID on: strokes count whatever alphaStroke says; other zones give nothing.
  Set(kMreAlphaStroke, 0);
  Set(kMreAlphaZoneID, 1, 1);
  Refresh();
  EXPECT_TRUE(elem->UseZoneAlpha());
  EXPECT_TRUE(elem->UseStrokeAlpha());
  const float got[3] = {elem->GetZoneAlphaWeight(1, 0, 0, 3, w, ids),
                        elem->GetZoneAlphaWeight(1, 0, 1, 3, w, ids),
                        elem->GetZoneAlphaWeight(1, 0, 2, 3, w, ids)};
  EXPECT_EQ(got[0], 0.0f);
  EXPECT_EQ(got[1], 0.3f);
  EXPECT_EQ(got[2], 0.0f);
  // The other switches are answered as set.
  Set(kMreColorHi, 0);
  Set(kMreColorStroke, 0);
  Set(kMreColorReflec, 0);
  Set(kMreColorZoneMap, 0);
  Set(kMreAlphaHi, 0);
  Set(kMreAlphaZoneMap, 0);
  Refresh();
  EXPECT_FALSE(elem->UseHighlightColor());
  EXPECT_FALSE(elem->UseStrokeColor());
  EXPECT_FALSE(elem->UseReflectionColor());
  EXPECT_FALSE(elem->UseZoneMapColor());
  EXPECT_FALSE(elem->UseHighlightAlpha());
  EXPECT_FALSE(elem->UseZoneMapAlpha());
}

// A sample context that only carries a time and the shade output.
struct OutputContext : ShadeContext {
  BOOL InMtlEditor() override { return FALSE; }
  TimeValue CurTime() override { return 0; }
  Point3 P() override { return Point3(0, 0, 0); }
  Point3 Normal() override { return Point3(0, 0, 1); }
  Point3 UVW(int) override { return Point3(0, 0, 0); }
};

TEST_F(MtlRendElemTest, BackgroundForOtherSamples) {
  OutputContext sc;
  sc.out.nElements = 2;
  elem->SetShadeOutputIndex(1);
  IllumParams ip;
  sc.out.elementVals[1] = AColor(9, 9, 9, 9);
  Refresh();
  EXPECT_FALSE(elem->UseBackground());
  elem->PostIllum(sc, ip);
  EXPECT_EQ(sc.out.elementVals[1], AColor(0, 0, 0, 0));
  // PostIllum reads the block, not the cache.
  Set(kMreBackgroundColorEnable, 1);
  elem->PostIllum(sc, ip);
  EXPECT_EQ(sc.out.elementVals[1], AColor(1, 1, 1, 0));
  Refresh();
  EXPECT_TRUE(elem->UseBackground());
  EXPECT_EQ(elem->GetBackgroundColor(), Color(1, 1, 1));
  // A slot outside the output is left alone.
  elem->SetShadeOutputIndex(2);
  sc.out.elementVals[0] = AColor(5, 5, 5, 5);
  elem->PostIllum(sc, ip);
  EXPECT_EQ(sc.out.elementVals[0], AColor(5, 5, 5, 5));
}

TEST_F(MtlRendElemTest, CacheFollowsTheBlockAndTheFrame) {
  EXPECT_TRUE(elem->CacheValidity().Empty());
  Refresh();
  EXPECT_TRUE(elem->CacheValidity().InInterval(0));
  EXPECT_TRUE(elem->AcceptSample(1, 0));
  // A change empties the cache; a notification without a context does nothing.
  Set(kMreMatID, 2);
  EXPECT_TRUE(elem->CacheValidity().Empty());
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, nullptr);
  EXPECT_TRUE(elem->CacheValidity().Empty());
  EXPECT_TRUE(elem->AcceptSample(1, 0)) << "the old answers stand until a frame refreshes them";
  Refresh();
  EXPECT_FALSE(elem->AcceptSample(1, 0));
  EXPECT_TRUE(elem->AcceptSample(2, 0));
  // The background colour is read only while it is on.
  Set(kMreBackgroundColorEnable, 1);
  Block()->SetValue(kMreBackgroundColor, 0, Color(0.5f, 0.25f, 0));
  Refresh();
  EXPECT_EQ(elem->GetBackgroundColor(), Color(0.5f, 0.25f, 0));
  Set(kMreBackgroundColorEnable, 0);
  Block()->SetValue(kMreBackgroundColor, 0, Color(0, 1, 0));
  Refresh();
  EXPECT_EQ(elem->GetBackgroundColor(), Color(0.5f, 0.25f, 0));
}

// ---------------------------------------------------------------------------------------
// a render

// A sphere of radius 10 lit from the camera, with a toon material of effects channel 1: a
// dark zone (ID 1) below lighting level 0.5 and a white zone (ID 2) above.
struct MtlRendElemRender : testing::Test {
  void SetUp() override {
    GetCOREInterface()->ResetScene();
    mtl = NewToonOverWhite();
    mtl->SetGBufID(1);
    std::vector<ReferenceTarget*> zones;
    for (auto [grey, id] : {std::pair{0.25f, 1}, {1.0f, 2}}) {
      Zvr3Zone* z = mtl->CreateZone();
      z->SetColor(Color(grey, grey, grey), 0);
      z->GetParamBlock(0)->SetValue(kZoneID, 0, id);
      zones.push_back(z);
    }
    SetZonesMeetingAtHalf(mtl, zones);
    camera = AddLitSphereHeadOn(mtl, settings);
  }
  void TearDown() override {
    GetRenderElementMgr()->Clear();
    GetCOREInterface()->ResetScene();
    theHold.ClearUndoStack();
  }
  Zvr3MtlRendElem* AddElement() {
    auto* e = static_cast<Zvr3MtlRendElem*>(
        GetClassRegistry().Create(RENDER_ELEMENT_CLASS_ID, ZVR3_MTL_REND_ELEM_CLASS_ID));
    GetRenderElementMgr()->AddRenderElement(e);
    return e;
  }
  bool Render() {
    std::string error;
    const bool ok = RenderFrames(settings, {0}, &cap, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // The pixel of the surface point at an angle (degrees) from the view axis, where the
  // lighting level is its cosine.
  static AColor At(Capture& cap, Bitmap* bm, float degrees) {
    const float a = degrees * 3.1415927f / 180.0f;
    const Point3 p(10 * std::sin(a), 0, 10 * std::cos(a));
    const Point3 s = cap.context.MapCamToScreen(cap.context.worldToCam.PointTransform(p));
    return bm->GetPixelColor(int(s.x), int(s.y));
  }

  Zvr3Mtl* mtl = nullptr;
  INode* camera = nullptr;
  RenderSettings settings;
  Capture cap;
};

TEST_F(MtlRendElemRender, ElementImageTakesTheToonColourOfItsMaterialID) {
  // The disabled element has no slot, so the last element's slot is below its place in
  // the list: it must still be found.
  Zvr3MtlRendElem* off = AddElement();
  off->SetEnabled(FALSE);
  Zvr3MtlRendElem* other = AddElement();
  other->GetParamBlock(0)->SetValue(kMreMatID, 0, 2);
  other->GetParamBlock(0)->SetValue(kMreBackgroundColorEnable, 0, 1);
  Zvr3MtlRendElem* elem = AddElement();
  ASSERT_TRUE(Render());
  Bitmap* bm = elem->GetRenderBitmap();
  ASSERT_NE(bm, nullptr);
  const AColor lit = At(cap, bm, 20.0f), dark = At(cap, bm, 70.0f);
  EXPECT_GT(lit.r, 0.95f);
  EXPECT_GT(lit.a, 0.95f);
  EXPECT_NEAR(dark.r, 0.25f, 0.02f);
  EXPECT_GT(dark.a, 0.95f);
  const AColor outside = bm->GetPixelColor(1, 1);
  EXPECT_EQ(outside.a, 0.0f);
  EXPECT_EQ(outside.r, 0.0f);
  // Material ID 2 takes nothing of this material: its background, transparent, where the
  // sphere is.
  Bitmap* rest = other->GetRenderBitmap();
  ASSERT_NE(rest, nullptr);
  const AColor none = At(cap, rest, 20.0f);
  EXPECT_GT(none.r, 0.95f);
  EXPECT_EQ(none.a, 0.0f);
  // The frame itself is unchanged by the elements.
  EXPECT_GT(At(cap, &cap.image, 20.0f).r, 0.95f);
}

TEST_F(MtlRendElemRender, SelectedByTheNodesObjectID) {
  GetCOREInterface()->GetINodeByName(_T("ball"))->SetGBufID(7);
  Zvr3MtlRendElem* byObject = AddElement();
  byObject->GetParamBlock(0)->SetValue(kMreSelectType, 0, 1);
  byObject->GetParamBlock(0)->SetValue(kMreObjID, 0, 7);
  Zvr3MtlRendElem* otherObject = AddElement();
  otherObject->GetParamBlock(0)->SetValue(kMreSelectType, 0, 1);
  otherObject->GetParamBlock(0)->SetValue(kMreObjID, 0, 0);
  ASSERT_TRUE(Render());
  ASSERT_NE(byObject->GetRenderBitmap(), nullptr);
  ASSERT_NE(otherObject->GetRenderBitmap(), nullptr);
  const AColor taken = At(cap, byObject->GetRenderBitmap(), 20.0f);
  EXPECT_GT(taken.r, 0.95f);
  EXPECT_GT(taken.a, 0.95f);
  EXPECT_EQ(At(cap, otherObject->GetRenderBitmap(), 20.0f).a, 0.0f) << "object 0 is not the ball";
}

TEST_F(MtlRendElemRender, ZonesWhoseIDIsOffShowTheBackground) {
  Zvr3MtlRendElem* elem = AddElement();
  IParamBlock2* b = elem->GetParamBlock(0);
  for (int k = 0; k < kMreZoneIDs; ++k) b->SetValue(kMreColorZoneID, 0, k == 1 ? 1 : 0, k);
  b->SetValue(kMreColorZoneBG, 0, 1);
  b->SetValue(kMreBackgroundColorEnable, 0, 1);
  b->SetValue(kMreBackgroundColor, 0, Color(1, 0, 0));
  ASSERT_TRUE(Render());
  Bitmap* bm = elem->GetRenderBitmap();
  ASSERT_NE(bm, nullptr);
  const AColor lit = At(cap, bm, 20.0f), dark = At(cap, bm, 70.0f);
  EXPECT_GT(lit.g, 0.95f) << "zone ID 2 keeps its white";
  EXPECT_GT(dark.r, 0.95f);
  EXPECT_LT(dark.g, 0.05f) << "zone ID 1 is off: the red background shows";
  // Without colorZoneBG the dark zone counts for the white one.
  b->SetValue(kMreColorZoneBG, 0, 0);
  ASSERT_TRUE(Render());
  EXPECT_GT(At(cap, bm, 70.0f).g, 0.95f);
}

}  // namespace
