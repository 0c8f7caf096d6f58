/*
 * Tests the advanced-settings toon material by creating it through the class registry, keeping it
 * alive in a ReferenceHolder and driving it through its first parameter block. Most tests change
 * block values, texmap slots or the polygon controller, then call Cache(), which runs Update at
 * time 0 and returns the material's derived cache, and compare the cached switches, fractions and
 * radians with expected numbers. Other tests check that a clone owns its polygon, that Reset
 * restores defaults, that a scene-file round trip keeps base data, block and shape, and that the
 * material's own shading answers stay fixed.
 */
#include <gtest/gtest.h>

#include "frame/reference_holder.h"
#include "host.h"
#include "isave.h"
#include "scenefile.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/polygon_ctrl.h"

namespace {

// SetUp holds the new material before reading its block, so it is owned for the whole test;
// TearDown drops that reference and clears the undo stack, so nothing from one test reaches the
// next.
struct MtlExTest : testing::Test {
  void SetUp() override {
    ex = static_cast<Zvr3MtlEx*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLEX_CLASS_ID));
    ASSERT_NE(ex, nullptr);
    holder.SetRef(ex);
    block = ex->GetParamBlock(0);
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  // Update is what refills the cache, so every read goes through it; the returned reference is the
  // material's own cache object, refreshed in place by later calls.
  const Zvr3MtlExCache& Cache() {
    Interval v = FOREVER;
    ex->Update(0, v);
    return ex->Cache();
  }
  // Each call makes a distinct Checker, so the slot tests never place one map in two slots.
  Texmap* NewMap() {
    auto* map = new Checker();
    maps.push_back(map);
    return map;
  }

  ReferenceHolder holder;
  Zvr3MtlEx* ex = nullptr;
  IParamBlock2* block = nullptr;
  std::vector<Texmap*> maps;
};

TEST_F(MtlExTest, DefaultsCacheAsFractions) {
  // Switches are cached as ints and percentages as fractions, so the default amounts read back as
  // 1.0 and the design amount as 0.
  const Zvr3MtlExCache& c = Cache();
  EXPECT_EQ(c.gradOffsetEnable, 0);
  EXPECT_EQ(c.gradOffsetAmount, 1.0f);
  EXPECT_EQ(c.gradOffsetMapOfs, -0.5f);
  EXPECT_EQ(c.sblendMapOpacity, 1.0f);
  EXPECT_EQ(c.sblendAlpha, 1.0f);
  EXPECT_EQ(c.lightcolAlpha, 1.0f);
  EXPECT_EQ(c.lightcolReplaceAmount, 1.0f);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(c.lightcolZoneID[k], 1) << k;
  EXPECT_EQ(c.hiDesignEnable, 0);
  EXPECT_EQ(c.hiDesignAmount, 0.0f);
  // The cached angle is in radians; the case table below shows the block's degrees shifted by 90,
  // so the default here equals pi/2.
  EXPECT_FLOAT_EQ(c.hiDesignAngle, 1.5707964f);
  EXPECT_FLOAT_EQ(c.zoneAnti, 0.75f);
  ASSERT_NE(c.polygonCtrl, nullptr);
  EXPECT_EQ(c.polygonCtrl, ex->GetReference(kExRefPolygon));
  // Index 180 of the radius table is read after Update; near 1.0 it matches the default node
  // radius that the clone test checks on node 0.
  EXPECT_NEAR(c.polygonCtrl->RadiusTable()[180], 1.0f, 1e-3) << "the update built the table";
}

TEST_F(MtlExTest, ParametersKeepTheirRegisteredSpelling) {
  ParamBlockDesc2* d = block->GetDesc();
  // Lookups go by the registered strings exactly as written, so a change in spelling on either
  // side makes FindParamByName return null.
  EXPECT_NE(d->FindParamByName(_T("lightcolRelpaceEnable")), nullptr);
  EXPECT_NE(d->FindParamByName(_T("lightcolRelpaceColor")), nullptr);
  EXPECT_NE(d->FindParamByName(_T("lightcolReplaceAmount")), nullptr);
  EXPECT_EQ(d->Count(), 23);
}

TEST_F(MtlExTest, DerivedSwitchesAndScales) {
  // Each row sets the block and expects the derived cache. The gradient amount is divided by 100,
  // and its switch survives only with a map and a nonzero amount (row one, amount 0 with a map,
  // caches 0). The design switch needs its enable and a nonzero amount, and an off switch caches
  // amount 0. The angle is shifted by 90 degrees into radians (-90 gives 0, 90 gives pi). Zone
  // anti is multiplied by 0.0075 while its enable is on (999 gives 7.4925) and is 0 otherwise.
  struct Case {
    int amount;
    bool map;
    float designAmount;
    int designOn;
    float angle;
    float anti;
    int antiOn;
    int gradOn;
    float gradAmount;
    int designCached;
    float designAmountCached;
    float angleCached;
    float antiCached;
  } cases[] = {
      {0, true, 100, 1, 0, 100, 1, 0, 0.0f, 1, 1.0f, 1.5707964f, 0.75f},
      {100, false, 0, 1, -90, 100, 0, 0, 1.0f, 0, 0.0f, 0.0f, 0.0f},
      {-999, true, 250, 0, 90, 999, 1, 1, -9.99f, 0, 0.0f, 3.1415927f, 7.4925f},
      {100, true, 50, 1, 0, 0, 1, 1, 1.0f, 1, 0.5f, 1.5707964f, 0.0f},
  };
  for (const Case& k : cases) {
    block->SetValue(kExGradOffsetEnable, 0, 1);
    block->SetValue(kExGradOffsetAmount, 0, k.amount);
    ex->SetSubTexmap(0, k.map ? NewMap() : nullptr);
    // Set again after the slot change, because SetSubTexmap rewrites this switch; row two
    // therefore tests an enabled switch without a map.
    block->SetValue(kExGradOffsetEnable, 0, 1);
    block->SetValue(kExHiDesignAmount, 0, k.designAmount);
    block->SetValue(kExHiDesignEnable, 0, k.designOn);
    block->SetValue(kExHiDesignAngle, 0, k.angle);
    block->SetValue(kExZoneAnti, 0, k.anti);
    block->SetValue(kExZoneAntiEnable, 0, k.antiOn);
    const Zvr3MtlExCache& c = Cache();
    SCOPED_TRACE(k.amount);
    EXPECT_EQ(c.gradOffsetEnable, k.gradOn);
    EXPECT_FLOAT_EQ(c.gradOffsetAmount, k.gradAmount);
    EXPECT_EQ(c.hiDesignEnable, k.designCached);
    EXPECT_FLOAT_EQ(c.hiDesignAmount, k.designAmountCached);
    EXPECT_NEAR(c.hiDesignAngle, k.angleCached, 1e-6);
    EXPECT_FLOAT_EQ(c.zoneAnti, k.antiCached);
  }
}

// Slot 0 drives the gradient offset switch and slot 1 the shadow blend switch, in both directions;
// slot 2 lies outside the two slots, so it stores nothing and has an empty name.
TEST_F(MtlExTest, MapSlotsSwitchTheirEnables) {
  ex->SetSubTexmap(0, NewMap());
  EXPECT_EQ(block->GetInt(kExGradOffsetEnable), 1);
  ex->SetSubTexmap(1, NewMap());
  EXPECT_EQ(block->GetInt(kExSblendMapEnable), 1);
  EXPECT_EQ(ex->GetSubTexmap(1), ex->GetReference(kExRefSblendMap));
  ex->SetSubTexmap(0, nullptr);
  EXPECT_EQ(block->GetInt(kExGradOffsetEnable), 0);
  ex->SetSubTexmap(1, nullptr);
  EXPECT_EQ(block->GetInt(kExSblendMapEnable), 0);
  ex->SetSubTexmap(2, NewMap());
  EXPECT_EQ(ex->GetSubTexmap(2), nullptr);
  EXPECT_EQ(ex->NumSubTexmaps(), 2);
  EXPECT_EQ(ex->GetSubTexmapSlotName(0), MSTR(_T("グラデーションオフセット")));
  EXPECT_EQ(ex->GetSubTexmapSlotName(1), MSTR(_T("シャドウブレンド")));
  EXPECT_EQ(ex->GetSubTexmapSlotName(2), MSTR());
}

TEST_F(MtlExTest, ChangesEmptyTheCache) {
  EXPECT_EQ(Cache().sblendAlpha, 1.0f);
  block->SetValue(kExSblendAlpha, 0, 40.0f);
  // The last argument is the table index: this turns zone ID entry 3 off.
  block->SetValue(kExLightcolZoneID, 0, 0, 3);
  EXPECT_FLOAT_EQ(Cache().sblendAlpha, 0.4f);
  EXPECT_EQ(Cache().lightcolZoneID[3], 0);
  // A change of the polygon reaches the advanced settings as well.
  PolygonNode n = ex->GetPolygon()->GetNode(0);
  n.radius = 0.5f;
  ex->GetPolygon()->SetNode(0, n);
  // The looser tolerance allows for the table sampling between the changed node and its
  // neighbours.
  EXPECT_NEAR(Cache().polygonCtrl->RadiusTable()[180], 0.5f, 2e-3);
}

TEST_F(MtlExTest, CloneOwnsItsPolygonAndResetRestoresTheHexagon) {
  block->SetValue(kExSblendBlend, 0, 3);
  // CloneRefHierarchy copies the referenced polygon as well, so the copy gets a controller of its
  // own and changing it leaves the original's node at radius 1.
  auto* copy = static_cast<Zvr3MtlEx*>(CloneRefHierarchy(ex));
  ReferenceHolder keep;
  keep.SetRef(copy);
  ASSERT_NE(copy->GetPolygon(), nullptr);
  EXPECT_NE(copy->GetPolygon(), ex->GetPolygon());
  EXPECT_EQ(copy->GetParamBlock(0)->GetInt(kExSblendBlend), 3);
  PolygonNode n = copy->GetPolygon()->GetNode(0);
  n.radius = 0.25f;
  copy->GetPolygon()->SetNode(0, n);
  EXPECT_EQ(ex->GetPolygon()->GetNode(0).radius, 1.0f);

  // The node count is cut to 4 first, so the count of 6 after Reset shows that Reset rebuilt the
  // hexagon instead of keeping the shape.
  copy->GetPolygon()->ResetNodes(4);
  copy->Reset();
  EXPECT_EQ(copy->GetPolygon()->GetNodeCount(), 6);
  EXPECT_EQ(copy->GetParamBlock(0)->GetInt(kExSblendBlend), 0);
}

TEST_F(MtlExTest, SceneFileKeepsBaseDataBlockAndShape) {
  ex->SetName(_T("advanced"));
  ex->SetGBufID(7);
  block->SetValue(kExSblendBlend, 0, 5);
  block->SetValue(kExZoneAnti, 0, 40.0f);
  // A four-node shape differs from the default six, so the loaded node count proves that the
  // polygon itself was saved.
  ex->GetPolygon()->ResetNodes(4);
  std::string bytes;
  std::wstring error;
  ASSERT_TRUE(SaveReferenceGraph({ex}, bytes, &error));
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots, &error));
  ASSERT_EQ(roots.size(), 1u);
  ReferenceHolder keep;
  keep.SetRef(roots[0]);
  auto* loaded = dynamic_cast<Zvr3MtlEx*>(roots[0]);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetName(), MSTR(_T("advanced")));
  EXPECT_EQ(loaded->GetGBufID(), 7u) << "the effects channel is material base data";
  EXPECT_EQ(loaded->GetParamBlock(0)->GetInt(kExSblendBlend), 5);
  EXPECT_EQ(loaded->GetParamBlock(0)->GetFloat(kExZoneAnti), 40.0f);
  ASSERT_NE(loaded->GetPolygon(), nullptr);
  EXPECT_EQ(loaded->GetPolygon()->GetNodeCount(), 4);
}

TEST_F(MtlExTest, EmptyPolygonSlotBuildsNoTable) {
  // With the polygon slot emptied, Update still fills every other cache field and leaves
  // polygonCtrl null.
  ex->ReplaceReference(kExRefPolygon, nullptr);
  const Zvr3MtlExCache& c = Cache();
  EXPECT_EQ(c.polygonCtrl, nullptr);
  EXPECT_FLOAT_EQ(c.zoneAnti, 0.75f) << "the rest of the cache is filled";
}

TEST_F(MtlExTest, NeverShadesAndShowsBlack) {
  EXPECT_EQ(ex->Requirements(0), 0u);
  EXPECT_EQ(ex->GetDiffuse(), Color(0, 0, 0));
  EXPECT_EQ(ex->GetShininess(), 0.0f);
  EXPECT_FALSE(ex->GetSelfIllumColorOn());
  // Four references, so index 4 is out of range and answers null.
  EXPECT_EQ(ex->NumRefs(), 4);
  EXPECT_EQ(ex->GetReference(4), nullptr);
  EXPECT_EQ(ex->SubAnimName(0), MSTR(_T("高度な設定")));
}

}  // namespace
