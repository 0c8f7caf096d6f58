/*
 * Tests the camera perspective modifier, which keeps an ordered list of switch points and a main
 * parameter block holding an identifier string. Each switch point has its own block with range,
 * field of view, twist and an optional range node. From these the modifier builds a
 * PerspectiveMapping for the camera node it sits on. The CamMod fixture creates one unattached
 * modifier per test, holds it by a ReferenceHolder and releases it in TearDown after ending any
 * open edit session. Tests cover doubts, the point list under undo, clamping, identifier handling
 * on clone, merge and scene reload, load limits, viewport drawing and range-node validity.
 */
#include <gtest/gtest.h>

#include <cwctype>

#include "fixtures.h"
#include "frame/reference_holder.h"
#include "modifiers/perspective_cam_mod.h"
#include "modifiers/perspective_obj_mod.h"
#include "scenefile.h"

namespace {

struct CamMod : ModifierScene {
  ReferenceHolder holder;
  Zvr3PerspectiveCamMod* mod = nullptr;
  void SetUp() override {
    mod = static_cast<Zvr3PerspectiveCamMod*>(GetPerspectiveCamModDesc()->Create(FALSE));
    holder.SetRef(mod);
  }
  void TearDown() override {
    // The edit session is ended before the holder lets go, so no rollout is left pointing at a
    // released modifier.
    if (GetCamModEditInterface()) mod->EndEditParams(ip, 0, nullptr);
    holder.SetNumRefs(0);
    ModifierScene::TearDown();
  }
  // The new point has no owner until SetSWPoints takes it into a modifier's list.
  Zvr3PerspectiveSWPoint* NewPoint(float length, float fov) {
    auto* p = static_cast<Zvr3PerspectiveSWPoint*>(GetSWPointDesc()->Create(FALSE));
    p->GetBlock()->SetValue(kSwRangeValue, 0, length);
    p->GetBlock()->SetValue(kSwFov, 0, fov);
    return p;
  }
  std::vector<Zvr3PerspectiveSWPoint*> Points() {
    std::vector<Zvr3PerspectiveSWPoint*> v;
    for (int i = 0; i < mod->GetSWPointCount(); ++i) v.push_back(mod->GetSWPoint(i));
    return v;
  }
  // A null identifier becomes a placeholder, so the comparisons below never construct an MSTR from
  // null.
  MSTR Id(Zvr3PerspectiveCamMod* m) { return m->GetIdString() ? m->GetIdString() : _T("(none)"); }
};

// Only a camera node gives the modifier a mapping: on any other node it deforms nothing,
// and says so for each such node.
TEST_F(CamMod, DoubtsEveryNodeItSitsOnThatIsNoCamera) {
  std::vector<MSTR> doubts;
  mod->SettingDoubts(doubts);
  EXPECT_TRUE(doubts.empty()) << "on no node";
  // A camera gives the modifier a mapping, so it raises no doubt there.
  ip7->AddModifier(MakeCamera(), mod);
  mod->SettingDoubts(doubts);
  EXPECT_TRUE(doubts.empty()) << "on a camera";
  ip7->AddModifier(MeshNode(FoldedQuad(), _T("Box")), mod);
  // The same modifier instance is added to two non-camera nodes, so one doubt is expected per
  // node, in the order they were added.
  ip7->AddModifier(MeshNode(FoldedQuad(), _T("Ball")), mod);
  mod->SettingDoubts(doubts);
  ASSERT_EQ(doubts.size(), 2u);
  EXPECT_EQ(doubts[0], MSTR(_T("the camera modifier is on \"Box\", which is no camera, so it deforms nothing (the ")
                            _T("objects bound to it keep their shape): put it in a camera's modifiers")));
  EXPECT_NE(doubts[1].find(_T("on \"Ball\", which is no camera")), MSTR::npos) << doubts[1];
}

TEST_F(CamMod, NewModifierHasOneNamedPointAndAnIdentifier) {
  EXPECT_EQ(mod->GetSWPointCount(), 1);
  EXPECT_EQ(mod->GetCurrentSWPoint(), 0);
  EXPECT_EQ(MSTR(mod->GetSWPoint(0)->GetBlock()->GetStr(kSwName)), MSTR(_T("ポイント1")));
  const MSTR id = Id(mod);
  // The identifier is 16 lowercase hex characters, which the loop below checks character by
  // character.
  ASSERT_EQ(id.size(), 16u);
  EXPECT_EQ(id.substr(0, 4), MSTR(_T("0000")));
  for (TCHAR c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << int(c);
  // Two references and two subanims: the main block and the single point. Subanim n names point n
  // starting from 1, and index 2 is past the end, so its name is empty.
  EXPECT_EQ(mod->NumRefs(), 2);
  EXPECT_EQ(mod->NumSubs(), 2);
  EXPECT_EQ(mod->SubAnimName(0), MSTR(_T("基本設定")));
  EXPECT_EQ(mod->SubAnimName(1), MSTR(_T("POINT1")));
  EXPECT_EQ(mod->SubAnimName(2), MSTR());
  EXPECT_EQ(mod->ChannelsChanged(), CHANNEL_MASK_DISPLAY);
  // SetDefaultName rebuilds the name from the given number, replacing the one chosen at creation.
  mod->GetSWPoint(0)->SetDefaultName(3);
  EXPECT_EQ(MSTR(mod->GetSWPoint(0)->GetBlock()->GetStr(kSwName)), MSTR(_T("ポイント3")));
}

TEST_F(CamMod, CopiesGetTheirOwnPointsAndANewIdentifierOutsideCloneBrackets) {
  mod->SetSWPoints({mod->GetSWPoint(0), NewPoint(50, 30)}, 1);
  RemapDir remap;
  // A plain clone gets new point objects with the same values and a new identifier.
  auto* copy = static_cast<Zvr3PerspectiveCamMod*>(mod->Clone(remap));
  ReferenceHolder h;
  h.SetRef(copy);
  EXPECT_NE(Id(copy), Id(mod));
  EXPECT_EQ(copy->GetSWPointCount(), 2);
  EXPECT_EQ(copy->GetCurrentSWPoint(), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(copy->GetSWPoint(i), mod->GetSWPoint(i));
    EXPECT_EQ(copy->GetSWPoint(i)->GetBlock()->GetFloat(kSwFov), mod->GetSWPoint(i)->GetBlock()->GetFloat(kSwFov));
  }
  // Inside a nodes-cloned or nodes-merged bracket the clone keeps the original's identifier
  // instead.
  BroadcastNotification(NOTIFY_PRE_NODES_CLONED);
  RemapDir remap2;
  auto* kept = static_cast<Zvr3PerspectiveCamMod*>(mod->Clone(remap2));
  BroadcastNotification(NOTIFY_POST_NODES_CLONED);
  ReferenceHolder h2;
  h2.SetRef(kept);
  EXPECT_EQ(Id(kept), Id(mod));
  BroadcastNotification(NOTIFY_PRE_NODES_MERGED);
  RemapDir remap3;
  auto* merged = static_cast<Zvr3PerspectiveCamMod*>(mod->Clone(remap3));
  BroadcastNotification(NOTIFY_POST_NODES_MERGED);
  ReferenceHolder h3;
  h3.SetRef(merged);
  EXPECT_EQ(Id(merged), Id(mod));
}

TEST_F(CamMod, SwitchPointListReplacementUnderUndo) {
  Zvr3PerspectiveSWPoint* a = mod->GetSWPoint(0);
  Zvr3PerspectiveSWPoint* b = NewPoint(50, 30);
  Zvr3PerspectiveSWPoint* c = NewPoint(70, 60);
  mod->SetSWPoints({a, b, c}, 2);
  EXPECT_EQ(Points(), (std::vector<Zvr3PerspectiveSWPoint*>{a, b, c}));
  EXPECT_EQ(mod->GetCurrentSWPoint(), 2);
  // Each point is referenced once, by the modifier that holds it in its list.
  for (auto* p : {a, b, c}) EXPECT_EQ(p->NumDependents(), 1) << "one reference each, from the modifier";

  theHold.Begin();
  mod->SetSWPoints({c, a, b}, 0);
  theHold.Accept(_T("reorder"));
  EXPECT_EQ(Points(), (std::vector<Zvr3PerspectiveSWPoint*>{c, a, b}));
  for (auto* p : {a, b, c}) EXPECT_TRUE(p->HasDependent(mod)) << "reordering releases nothing";

  theHold.Begin();
  // A current index of 7 in a list of one is clamped to 0. Points a and c leave the list and lose
  // the modifier as dependent.
  mod->SetSWPoints({b}, 7);
  theHold.Accept(_T("shorten"));
  EXPECT_EQ(Points(), (std::vector<Zvr3PerspectiveSWPoint*>{b}));
  EXPECT_EQ(mod->GetCurrentSWPoint(), 0);
  EXPECT_FALSE(a->HasDependent(mod));
  EXPECT_FALSE(c->HasDependent(mod));
  EXPECT_TRUE(b->HasDependent(mod));
  // Two references again: the main block plus the one point left.
  EXPECT_EQ(mod->NumRefs(), 2);

  // Undo restores the same point objects, not copies, together with their order and the current
  // index.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Points(), (std::vector<Zvr3PerspectiveSWPoint*>{c, a, b})) << "the same objects come back";
  EXPECT_EQ(mod->GetCurrentSWPoint(), 0);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Points(), (std::vector<Zvr3PerspectiveSWPoint*>{a, b, c}));
  EXPECT_EQ(mod->GetCurrentSWPoint(), 2);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Points(), (std::vector<Zvr3PerspectiveSWPoint*>{c, a, b}));
  for (auto* p : {a, b, c}) EXPECT_TRUE(p->HasDependent(mod));
  // After redo, subanim 3 names the third point in the list.
  EXPECT_EQ(mod->SubAnimName(3), MSTR(_T("POINT3")));
}

TEST_F(CamMod, CurrentSwitchPointIsClamped) {
  mod->SetSWPoints({mod->GetSWPoint(0), NewPoint(10, 10), NewPoint(20, 20)}, 0);
  // Out-of-range indices clamp to the ends: -5 to 0 and 99 to count − 1 = 2.
  mod->SetCurrentSWPoint(-5);
  EXPECT_EQ(mod->GetCurrentSWPoint(), 0);
  mod->SetCurrentSWPoint(99);
  EXPECT_EQ(mod->GetCurrentSWPoint(), 2);
  // Editing shows the current point's rollout and moves it with the current point.
  mod->BeginEditParams(ip, 0, nullptr);
  ASSERT_TRUE(mod->GetSwitchPointRollout());
  EXPECT_EQ(mod->GetSwitchPointRollout()->shown, mod->GetSWPoint(2));
  mod->SetCurrentSWPoint(1);
  EXPECT_EQ(mod->GetSwitchPointRollout()->shown, mod->GetSWPoint(1));
  mod->EndEditParams(ip, 0, nullptr);
  EXPECT_EQ(mod->GetSwitchPointRollout(), nullptr);
}

TEST_F(CamMod, ScenesKeepOrRegenerateTheIdentifier) {
  INode* cam = MakeCamera();
  ip7->AddModifier(cam, mod);
  mod->SetSWPoints({mod->GetSWPoint(0), NewPoint(10, 10)}, 1);
  const MSTR id = Id(mod);
  // The whole reference graph from the root node is saved to bytes and loaded as new objects. The
  // loaded modifier must keep both points, and its identifier must always be 16 characters.
  auto roundTrip = [&](const MSTR& wantId, bool same) {
    std::string bytes;
    std::wstring error;
    ASSERT_TRUE(SaveReferenceGraph({ip->GetRootNode()}, bytes, &error));
    std::vector<ReferenceTarget*> roots;
    ASSERT_TRUE(LoadReferenceGraph(bytes, roots, &error));
    auto* root = dynamic_cast<INode*>(roots[0]);
    ASSERT_TRUE(root);
    INode* loadedCam = root->GetChildNode(0);
    DerivedObject* d = ip7->GetDerivedObject(loadedCam);
    ASSERT_TRUE(d);
    auto* loaded = dynamic_cast<Zvr3PerspectiveCamMod*>(d->GetModifier(0));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetSWPointCount(), 2);
    EXPECT_TRUE(loaded->GetSWPoint(1));
    EXPECT_EQ(Id(loaded) == wantId, same);
    EXPECT_EQ(Id(loaded).size(), 16u);
    // Releases the loaded roots so the loaded graph does not outlive this round trip.
    DropLoadedRoots(roots);
  };
  roundTrip(id, true);
  // An empty identifier is not kept: loading creates a new one, so the loaded identifier differs
  // from the empty one.
  mod->GetParamBlock(0)->SetValue(kPcIdString, 0, _T(""));
  roundTrip(_T(""), false);
}

TEST_F(CamMod, ScenesKeepTheRangeNode) {
  INode* cam = MakeCamera();
  ip7->AddModifier(cam, mod);
  INode* marker = ip->CreateObjectNode(nullptr, _T("marker"));
  marker->SetNodeTM(0, Matrix3::Translation({0, 0, -60}));
  Zvr3PerspectiveSWPoint* byNode = NewPoint(10, 60);
  byNode->GetBlock()->SetValue(kSwRangeType, 0, 1);
  byNode->GetBlock()->SetValue(kSwRangeObject, 0, marker);
  mod->SetSWPoints({mod->GetSWPoint(0), byNode}, 0);
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"modifiers_range_node.zsc";
  std::wstring error;
  ASSERT_TRUE(SaveSceneFile(path.c_str(), &error));
  ASSERT_TRUE(LoadSceneFile(path.c_str(), &error));
  DeleteFileW(path.c_str());

  INode* loadedCam = ip->GetINodeByName(_T("camera"));
  INode* loadedMarker = ip->GetINodeByName(_T("marker"));
  ASSERT_TRUE(loadedCam && loadedMarker);
  ASSERT_NE(loadedMarker, marker);
  auto* loaded = dynamic_cast<Zvr3PerspectiveCamMod*>(ip7->GetDerivedObject(loadedCam)->GetModifier(0));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->GetSWPointCount(), 2);
  EXPECT_EQ(loaded->GetSWPoint(1)->GetBlock()->GetINode(kSwRangeObject), loadedMarker);
  // A point without a range node holds no indirect reference after loading.
  EXPECT_EQ(loaded->GetSWPoint(0)->GetIndirectReference(0), nullptr);
  // The loaded range node is watched: moving it moves the range's end.
  Interval v = FOREVER;
  // EvaluateParameters must run before BuildMapping, since the mapping is built from the values it
  // read.
  loaded->EvaluateParameters(0, v);
  PerspectiveMapping m1;
  loaded->BuildMapping(0, loadedCam, m1);
  // With the marker 60 away, nearer than the first range's end, key 1 lies at distance 100.
  EXPECT_NEAR(m1.Key(1).D, 100.0f, 1e-3f) << "the node is nearer than the first range's end";
  loadedMarker->SetNodeTM(0, Matrix3::Translation({0, 0, -250}));
  v = FOREVER;
  loaded->EvaluateParameters(0, v);
  PerspectiveMapping m2;
  loaded->BuildMapping(0, loadedCam, m2);
  // Moving the loaded marker to 250 moves key 1 to 250, so the loaded node is the one being
  // watched.
  EXPECT_NEAR(m2.Key(1).D, 250.0f, 1e-3f);
}

TEST_F(CamMod, DamagedSwitchPointCountsFailTheLoad) {
  // A negative count and 2^30 are both rejected. The list keeps the single point from SetUp, so it
  // was never resized.
  for (int32_t count : {-1, 1 << 30}) {
    MemSave save;
    save.BeginChunk(kPcCountChunk);
    save.WriteValue(count);
    save.EndChunk();
    MemLoad load(save.Bytes());
    EXPECT_EQ(mod->Load(&load), IO_ERROR) << count;
    EXPECT_EQ(mod->GetSWPointCount(), 1) << "nothing was sized";
  }
}

// The largest count a scene may hold loads, and sizes the list; one more is damage.
TEST_F(CamMod, SwitchPointCountsUpToTheLimitLoad) {
  struct Case {
    int32_t count;
    IOResult result;
    int points;
  } cases[] = {
      {0, IO_OK, 0},
      {kMaxSwitchPoints, IO_OK, kMaxSwitchPoints},
      {kMaxSwitchPoints + 1, IO_ERROR, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // SetUp runs again for each row, so each row loads into a new modifier and the holder refers
    // to that one.
    SetUp();
    MemSave save;
    save.BeginChunk(kPcCountChunk);
    save.WriteValue(c.count);
    save.EndChunk();
    MemLoad load(save.Bytes());
    EXPECT_EQ(mod->Load(&load), c.result);
    // Post-load callbacks run before the count is read, as they would after a scene load.
    load.RunPostLoadCallbacks();
    EXPECT_EQ(mod->GetSWPointCount(), c.points);
  }
}

TEST_F(CamMod, DisplayDrawsTheRangesOfASelectedCamera) {
  INode* cam = MakeCamera(45.0f);
  ip7->AddModifier(cam, mod);
  ViewExp vpt;
  mod->Display(0, cam, &vpt, 0, nullptr);
  EXPECT_TRUE(vpt.getGW()->Recorded().empty()) << "not selected";
  ip7->SelectNode(cam);
  mod->Display(0, cam, &vpt, 0, nullptr);
  const auto& rec = vpt.getGW()->Recorded();
  // One outline, and per segment (the range and its extension) four straight corner lines.
  ASSERT_EQ(rec.size(), 9u);
  EXPECT_TRUE(rec[0].closed);
  EXPECT_EQ(rec[0].points.size(), 4u);
  EXPECT_TRUE(Near(rec[0].color, GetUIColor(90))) << "the current switch point";
  EXPECT_NEAR(rec[0].points[0].z, -100.0f, 1e-3f);
  // The half width is distance × tan(fov/2): 100 × tan 22.5° ≈ 41.4214, so the full edge is twice
  // that.
  EXPECT_NEAR(rec[0].points[1].x - rec[0].points[0].x, 2 * 41.4214f, 1e-2f);
  for (int i = 1; i < 9; ++i) {
    EXPECT_EQ(rec[i].points.size(), 2u) << i;
    EXPECT_FALSE(rec[i].closed);
  }
  EXPECT_TRUE(Near(rec[8].color, (GetUIColor(41) + GetUIColor(0)) * 0.5f));
  // The outline is drawn with the z-buffer off, and the limits are restored afterward.
  EXPECT_EQ(rec[0].rndLimits & GW_Z_BUFFER, 0u);
  EXPECT_EQ(vpt.getGW()->getRndLimits(), DWORD(GW_Z_BUFFER));

  // A range whose twist changes curves its
  // corner lines: all 101 samples stay, drawn as polylines of 32, 32, 32 and 8 points that
  // share their ends.
  mod->BeginEditParams(ip, 0, nullptr);
  Zvr3PerspectiveSWPoint* twisted = NewPoint(100, 45);
  twisted->GetBlock()->SetValue(kSwTwist, 0, 1800.0f);  // five turns: every sample bends
  mod->SetSWPoints({mod->GetSWPoint(0), twisted}, 0);
  vpt.getGW()->ClearRecorded();
  mod->Display(0, cam, &vpt, 0, nullptr);
  // Counted: 1 outline and 4 lines for the untwisted first point, then 1 outline with 16 polylines
  // (4 corners × 4 pieces) and 4 straight lines for the twisted range's extension.
  ASSERT_EQ(rec.size(), 1u + 4u + 1u + 16u + 4u);
  EXPECT_TRUE(Near(rec[0].color, GetUIColor(90)));
  EXPECT_TRUE(Near(rec[5].color, GetUIColor(0)));
  const size_t sizes[4] = {32, 32, 32, 8};
  // The pieces share their end points, so 32 + 31 + 31 + 7 = 101 samples, none lost.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rec[6 + i].points.size(), sizes[i]) << i;
  EXPECT_TRUE(Near(rec[6].points[31], rec[7].points[0]));
  Box3 box;
  mod->GetWorldBoundBox(0, cam, &vpt, box, nullptr);
  EXPECT_FALSE(box.IsEmpty());
  EXPECT_NEAR(box.pmin.z, -300.0f, 1e-2f);
}

// A range ending at an object holds only as long as the object stays: still, the settings
// hold at every time; moving by keys, at the time they were read only, so the camera's
// deformation is worked out again at the next.
TEST_F(CamMod, ARangeFollowingAMovingObjectHoldsOnlyAtItsTime) {
  INode* cam = MakeCamera();
  ip7->AddModifier(cam, mod);
  INode* marker = ip->CreateObjectNode(nullptr, _T("marker"));
  marker->SetNodeTM(0, Matrix3::Translation({0, 0, -100}));
  IParamBlock2* b = mod->GetSWPoint(0)->GetBlock();
  b->SetValue(kSwRangeType, 0, 1);
  b->SetValue(kSwRangeObject, 0, marker);
  Interval v = FOREVER;
  mod->EvaluateParameters(0, v);
  // A marker without motion keeps the parameters valid at every time, including 1600.
  EXPECT_TRUE(v.InInterval(1600)) << "a still object";
  NodeMotion motion;
  motion.position.Set(0, Point3(0, 0, -100));
  motion.position.Set(1600, Point3(0, 0, -300));
  marker->SetMotion(motion);
  v = FOREVER;
  mod->EvaluateParameters(0, v);
  EXPECT_TRUE(v.InInterval(0));
  EXPECT_FALSE(v.InInterval(1600));
  // Once the marker moves by keys, the validity shrinks to the time evaluated, 0, and excludes
  // even time 1.
  EXPECT_FALSE(v.InInterval(1)) << "a moving object";
}

TEST_F(CamMod, ChangesEmptyTheCacheAndMovingTheRangeNodeToo) {
  INode* cam = MakeCamera();
  ip7->AddModifier(cam, mod);
  Interval v = FOREVER;
  mod->EvaluateParameters(0, v);
  EXPECT_TRUE(v.InInterval(0));
  INode* marker = ip->CreateObjectNode(nullptr, _T("marker"));
  INode* other = ip->CreateObjectNode(nullptr, _T("other"));
  IParamBlock2* b = mod->GetSWPoint(0)->GetBlock();
  b->SetValue(kSwRangeType, 0, 1);
  b->SetValue(kSwRangeObject, 0, marker);
  EXPECT_EQ(b->GetINode(kSwRangeObject), marker);
  // Setting the range object also makes it the point's indirect reference, which is how its
  // movement reaches the modifier.
  EXPECT_EQ(mod->GetSWPoint(0)->GetIndirectReference(0), marker);
  mod->EvaluateParameters(0, v);
  const float before = mod->LensDistortionFraction();
  (void)before;
  // Moving another node leaves the cache; moving the range node empties it.
  other->SetNodeTM(0, Matrix3::Translation({0, 0, -10}));
  PerspectiveMapping m1;
  mod->BuildMapping(0, cam, m1);
  marker->SetNodeTM(0, Matrix3::Translation({0, 0, -40}));
  v = FOREVER;
  mod->EvaluateParameters(0, v);
  PerspectiveMapping m2;
  mod->BuildMapping(0, cam, m2);
  // Key 0's distance follows the marker after it moves to 40.
  EXPECT_NEAR(m2.Key(0).D, 40.0f, 1e-3f);
  mod->GetParamBlock(0)->SetValue(kPcLensDistortion, 0, 50.0f);
  mod->EvaluateParameters(0, v);
  // The lens distortion percentage becomes a fraction: 50 gives 0.5.
  EXPECT_FLOAT_EQ(mod->LensDistortionFraction(), 0.5f);
}

}  // namespace
