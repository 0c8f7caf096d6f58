#include <gtest/gtest.h>

#include <cstdio>

#include "frame/reference_holder.h"
#include "gfx.h"
#include "host.h"
#include "isave.h"
#include "lines/line_effect.h"
#include "lines/line_merge_helper.h"
#include "renderelements.h"
#include "scenefile.h"

namespace {

Zvr3HelperLineMerge* NewHelper() {
  return static_cast<Zvr3HelperLineMerge*>(
      GetClassRegistry().Create(HELPER_CLASS_ID, ZVR3_HELPER_LINE_MERGE_CLASS_ID));
}

Zvr3Line* NewLineEffect() {
  return static_cast<Zvr3Line*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID));
}

struct LineMergeHelper : testing::Test {
  void TearDown() override {
    GetRenderEffectList()->Clear();
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }
};

// Saving binds the helpers in the scene to every line effect, so a file holding only the
// scene's nodes brings the effects back; after the save and after the open they let go.
TEST_F(LineMergeHelper, SaveCarriesTheLineEffectsWithTheHelperNode) {
  Zvr3Line* effect = NewLineEffect();
  ASSERT_NE(effect, nullptr);
  std::vector<ReferenceTarget*> linesets{effect->createLineset()};
  effect->setLineset(linesets);
  GetRenderEffectList()->Add(effect);
  Zvr3HelperLineMerge* placed = NewHelper();
  ASSERT_NE(placed, nullptr);
  GetCOREInterface()->CreateObjectNode(placed, _T("merge helper"));
  // A helper kept only by a holder is not in the scene and is not bound.
  Zvr3HelperLineMerge* aside = NewHelper();
  ReferenceHolder holder;
  holder.SetRef(aside);

  BroadcastNotification(NOTIFY_FILE_PRE_SAVE);
  ASSERT_EQ(placed->NumRefs(), 1);
  EXPECT_EQ(placed->GetReference(0), effect);
  EXPECT_EQ(aside->NumRefs(), 0);

  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"line_merge_helper_test.zsc";
  std::wstring error;
  ASSERT_TRUE(SaveSceneFile(path.c_str(), &error)) << std::string(error.begin(), error.end());
  BroadcastNotification(NOTIFY_FILE_POST_SAVE);
  EXPECT_EQ(placed->NumRefs(), 0);
  EXPECT_EQ(GetRenderEffectList()->Get(0), effect) << "the scene keeps its effect";

  GetRenderEffectList()->Clear();
  GetCOREInterface()->ResetScene();
  ASSERT_TRUE(LoadSceneFile(path.c_str(), &error)) << std::string(error.begin(), error.end());
  _wremove(path.c_str());
  INode* node = GetCOREInterface()->GetINodeByName(_T("merge helper"));
  ASSERT_NE(node, nullptr);
  auto* loaded = dynamic_cast<Zvr3HelperLineMerge*>(node->GetObjectRef());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->NumRefs(), 1);
  auto* carried = dynamic_cast<Zvr3Line*>(loaded->GetReference(0));
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->getLinesetNum(), 1);
  BroadcastNotification(NOTIFY_FILE_POST_OPEN);
  EXPECT_EQ(loaded->NumRefs(), 0);
  holder.SetNumRefs(0);
}

TEST_F(LineMergeHelper, BindsOnlyLineEffectsAndSavesItsTableSize) {
  Zvr3Line* effect = NewLineEffect();
  ReferenceHolder keep;
  keep.SetRefs({effect});
  Zvr3HelperLineMerge* helper = NewHelper();
  ReferenceHolder holder;
  holder.SetRef(helper);
  // Entries that are not line effects stay empty.
  helper->BindEffects({nullptr, effect, helper});
  ASSERT_EQ(helper->NumRefs(), 3);
  EXPECT_EQ(helper->GetReference(0), nullptr);
  EXPECT_EQ(helper->GetReference(1), effect);
  EXPECT_EQ(helper->GetReference(2), nullptr);
  EXPECT_EQ(helper->GetReference(3), nullptr);
  // No effect in the scene: a save binds nothing.
  GetCOREInterface()->CreateObjectNode(helper, _T("helper"));
  helper->ReleaseEffects();
  BroadcastNotification(NOTIFY_FILE_PRE_SAVE);
  EXPECT_EQ(helper->NumRefs(), 0);

  helper->BindEffects({effect, effect});
  MemSave save;
  save.BeginChunk(1);
  ASSERT_EQ(helper->Save(&save), IO_OK);
  save.EndChunk();
  Zvr3HelperLineMerge* other = NewHelper();
  holder.SetRefs({helper, other});
  other->BindEffects({effect});
  MemLoad load(save.Bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  ASSERT_EQ(other->Load(&load), IO_OK);
  EXPECT_EQ(other->NumRefs(), 2) << "empty entries for the host to restore";
  EXPECT_EQ(other->GetReference(0), nullptr);

  // A negative or absurd count is refused before it sizes anything.
  for (int bad : {-1, 1 << 30}) {
    MemSave damaged;
    damaged.BeginChunk(1);
    damaged.BeginChunk(0x4000);
    damaged.WriteValue(bad);
    damaged.EndChunk();
    damaged.EndChunk();
    MemLoad in(damaged.Bytes());
    ASSERT_EQ(in.OpenChunk(), IO_OK);
    EXPECT_EQ(other->Load(&in), IO_ERROR) << bad;
  }
  holder.SetNumRefs(0);
}

TEST_F(LineMergeHelper, SkipNotificationIsRemembered) {
  BroadcastNotification(101);
  EXPECT_TRUE(Zvr3HelperLineMerge::SkipNextMerge());
}

TEST_F(LineMergeHelper, HelperListReusesFreedEntries) {
  Zvr3HelperLineMerge* a = NewHelper();
  Zvr3HelperLineMerge* b = NewHelper();
  auto slot = [](Zvr3HelperLineMerge* h) {
    const auto& list = Zvr3HelperLineMerge::Helpers();
    return int(std::find(list.begin(), list.end(), h) - list.begin());
  };
  const int first = slot(a);
  ASSERT_LT(first, int(Zvr3HelperLineMerge::Helpers().size()));
  EXPECT_TRUE(a->merged);
  a->DeleteThis();
  EXPECT_EQ(slot(a), int(Zvr3HelperLineMerge::Helpers().size())) << "gone from the list";
  Zvr3HelperLineMerge* c = NewHelper();
  EXPECT_EQ(slot(c), first);
  EXPECT_GT(slot(b), -1);
  b->DeleteThis();
  c->DeleteThis();
}

TEST_F(LineMergeHelper, DrawsThreeAxisLinesInsideItsBox) {
  Zvr3HelperLineMerge* helper = NewHelper();
  GraphicsWindow gw;
  const Matrix3 tm = Matrix3::Translation(Point3(10, 0, 0));
  helper->Display(&gw, tm, Point3(1, 1, 1));
  ASSERT_EQ(gw.Recorded().size(), 3u);
  const Box3 world = helper->GetWorldBoundBox(tm);
  for (const auto& p : gw.Recorded()) {
    ASSERT_EQ(p.points.size(), 2u);
    EXPECT_NEAR(Length(p.points[1] - p.points[0]), 6.0f, 1e-5f);
    for (const Point3& q : p.points) EXPECT_TRUE(world.Contains(q));
  }
  EXPECT_NEAR(world.pmin.x, 7.0f, 1e-5f);
  EXPECT_NEAR(world.pmax.x, 13.0f, 1e-5f);
  EXPECT_NEAR(helper->GetLocalBoundBox().pmax.z, 3.0f, 1e-6f);
  EXPECT_EQ(MSTR(helper->GetDefaultNodeName()), MSTR(_T("Zevrin 3 Line Merge Helper")));
  helper->DeleteThis();
}

}  // namespace
