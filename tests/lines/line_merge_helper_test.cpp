#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "gfx.h"
#include "hostui.h"
#include "host.h"
#include "isave.h"
#include "lines/line_effect.h"
#include "lines/line_merge_helper.h"
#include "lines/lineset.h"
#include "resource.h"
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

// A helper node with a modifier stack holds a derived object; the helper under it is still in
// the scene and is bound.
TEST_F(LineMergeHelper, SaveBindsAHelperUnderAModifierStack) {
  Zvr3Line* effect = NewLineEffect();
  GetRenderEffectList()->Add(effect);
  Zvr3HelperLineMerge* helper = NewHelper();
  INode* node = GetCOREInterface()->CreateObjectNode(helper, _T("stacked helper"));
  ASSERT_NE(node, nullptr);
  ASSERT_NE(GetCOREInterface7()->GetDerivedObject(node, true), nullptr);
  ASSERT_NE(node->GetObjectRef(), helper);
  BroadcastNotification(NOTIFY_FILE_PRE_SAVE);
  ASSERT_EQ(helper->NumRefs(), 1);
  EXPECT_EQ(helper->GetReference(0), effect);
  BroadcastNotification(NOTIFY_FILE_POST_SAVE);
  EXPECT_EQ(helper->NumRefs(), 0);
}

// A modifier that changes nothing, for stacks that only need to exist.
class IdleMod : public Modifier {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x41); }
  ChannelMask ChannelsUsed() override { return 0; }
  ChannelMask ChannelsChanged() override { return 0; }
  void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
};

// Instances share their helper's stack; an instance given a modifier of its own gets a stack
// resting on the shared one. Once the other instance is gone the helper is reached only
// through both stacks: it is still in the scene and is bound.
TEST_F(LineMergeHelper, SaveBindsAHelperUnderNestedStacks) {
  Interface* ip = GetCOREInterface();
  Interface7* ip7 = GetCOREInterface7();
  Zvr3Line* effect = NewLineEffect();
  GetRenderEffectList()->Add(effect);
  Zvr3HelperLineMerge* helper = NewHelper();
  INode* first = ip->CreateObjectNode(helper, _T("first"));
  DerivedObject* shared = ip7->GetDerivedObject(first, true);
  ASSERT_NE(shared, nullptr);
  ASSERT_TRUE(ip7->AddModifier(first, new IdleMod()));
  INode* second = ip->CreateObjectNode(shared, _T("second"));
  ASSERT_NE(second, nullptr);
  auto* own = new IdleMod();
  ASSERT_TRUE(ip7->AddModifier(second, own));
  auto* top = dynamic_cast<DerivedObject*>(second->GetObjectRef());
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->GetObjRef(), shared);
  EXPECT_EQ(shared->NumModifiers(), 1) << "the shared stack stays as it was";
  ip7->DeleteNode(first);

  BroadcastNotification(NOTIFY_FILE_PRE_SAVE);
  ASSERT_EQ(helper->NumRefs(), 1);
  EXPECT_EQ(helper->GetReference(0), effect);
  BroadcastNotification(NOTIFY_FILE_POST_SAVE);
  EXPECT_EQ(helper->NumRefs(), 0);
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
  // The next merge, however empty, uses it up.
  BroadcastNotification(NOTIFY_FILE_PRE_MERGE);
  BroadcastNotification(NOTIFY_FILE_POST_MERGE);
  EXPECT_FALSE(Zvr3HelperLineMerge::SkipNextMerge());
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

// Turned 45 degrees about x, the helper's box (3 each way) reaches 3 sqrt 2 each way along y
// and z: the world box holds all eight corners, not the ones of one face.
TEST_F(LineMergeHelper, WorldBoxHoldsEveryCornerOfATurnedHelper) {
  Zvr3HelperLineMerge* helper = NewHelper();
  const Matrix3 tm = Matrix3::RotateX(0.78539816f) * Matrix3::Translation(Point3(0, 10, 0));
  const Box3 world = helper->GetWorldBoundBox(tm);
  const float r = 3.0f * std::sqrt(2.0f);
  EXPECT_NEAR(world.pmin.x, -3.0f, 1e-5f);
  EXPECT_NEAR(world.pmax.x, 3.0f, 1e-5f);
  EXPECT_NEAR(world.pmin.y, 10.0f - r, 1e-5f);
  EXPECT_NEAR(world.pmax.y, 10.0f + r, 1e-5f);
  EXPECT_NEAR(world.pmin.z, -r, 1e-5f);
  EXPECT_NEAR(world.pmax.z, r, 1e-5f);
  helper->DeleteThis();
}

// Collected again, or from a part of what was collected, nodes and materials are listed
// once; a node made since is added after the others.
TEST_F(LineMergeHelper, SceneNodesAndMaterialsAreCollectedOnce) {
  Interface* ip = GetCOREInterface();
  INode* parent = ip->CreateObjectNode(nullptr, _T("parent"));
  INode* child = ip->CreateObjectNode(nullptr, _T("child"), parent);
  auto* red = new StdMtl();
  parent->SetMtl(red);
  child->SetMtl(red);
  std::vector<INode*> nodes;
  std::vector<Mtl*> mtls;
  CollectSceneNodes(ip->GetRootNode(), nodes, mtls);
  auto count = [&](INode* n) { return std::count(nodes.begin(), nodes.end(), n); };
  EXPECT_EQ(count(parent), 1);
  EXPECT_EQ(count(child), 1);
  EXPECT_EQ(mtls, (std::vector<Mtl*>{red}));
  const size_t all = nodes.size();
  CollectSceneNodes(parent, nodes, mtls);
  EXPECT_EQ(nodes.size(), all);
  INode* late = ip->CreateObjectNode(nullptr, _T("late"));
  CollectSceneNodes(ip->GetRootNode(), nodes, mtls);
  ASSERT_EQ(nodes.size(), all + 1);
  EXPECT_EQ(nodes.back(), late);
  EXPECT_EQ(count(child), 1);
  EXPECT_EQ(mtls, (std::vector<Mtl*>{red}));
}

// Seen from the top at 10 pixels per unit, the helper at (10, 0, 0) draws its x line from
// pixel (170, 100) to (230, 100) and its y line from (200, 70) to (200, 130).
TEST_F(LineMergeHelper, PickedWithinFourPixelsOfItsLinesAndPlacedByOneClick) {
  Zvr3HelperLineMerge* helper = NewHelper();
  INode* node = GetCOREInterface()->CreateObjectNode(helper, _T("merge"));
  node->SetNodeTM(0, Matrix3::Translation(Point3(10, 0, 0)));
  ViewExp vpt;
  vpt.getGW()->setView(Matrix3(), 10.0f, IPoint2(100, 100));
  const struct {
    IPoint2 at;
    int hit;
  } cases[] = {
      {{190, 100}, 1}, {{190, 104}, 1}, {{190, 105}, 0},  // across the x line
      {{233, 100}, 1}, {{235, 100}, 0},                   // past its end
      {{204, 120}, 1}, {{205, 120}, 0},                   // beside the y line
      {{150, 150}, 0},
  };
  for (const auto& c : cases) {
    IPoint2 p = c.at;
    EXPECT_EQ(helper->HitTest(0, node, HITTYPE_POINT, 0, 0, &p, &vpt), c.hit) << p.x << "," << p.y;
  }
  EXPECT_TRUE(vpt.getGW()->Recorded().empty()) << "picking draws nothing";
  IPoint2 p(200, 100);  // the centre, where the z line stands on end
  EXPECT_EQ(helper->HitTest(0, node, HITTYPE_POINT, 0, 0, &p, &vpt), 1);
  EXPECT_EQ(helper->HitTest(0, nullptr, HITTYPE_POINT, 0, 0, &p, &vpt), 0);

  // Press and drag move the helper with the mouse; the release places it.
  CreateMouseCallBack* create = helper->GetCreateMouseCallBack();
  ASSERT_TRUE(create);
  vpt.SetSnapGrid(1.0f);
  Matrix3 tm;
  EXPECT_EQ(create->proc(&vpt, MOUSE_POINT, 0, 0, IPoint2(123, 88), tm), CREATE_CONTINUE);
  EXPECT_TRUE(Length(tm.GetTrans() - Point3(2, 1, 0)) < 1e-5f) << "snapped to the grid";
  EXPECT_EQ(create->proc(&vpt, MOUSE_MOVE, 1, 0, IPoint2(140, 60), tm), CREATE_CONTINUE);
  EXPECT_TRUE(Length(tm.GetTrans() - Point3(4, 4, 0)) < 1e-5f);
  EXPECT_EQ(create->proc(&vpt, 3, 1, 0, IPoint2(0, 0), tm), CREATE_CONTINUE) << "other messages";
  EXPECT_TRUE(Length(tm.GetTrans() - Point3(4, 4, 0)) < 1e-5f);
  EXPECT_EQ(create->proc(&vpt, MOUSE_POINT, 1, 0, IPoint2(140, 60), tm), CREATE_STOP);
}

}  // namespace

namespace {

// Merging a saved scene into an open one. The file: nodes Box (material Red) and Sphere,
// a merge helper, and line effects whose line set "outline" lists both nodes and Red. The
// open scene: its own Box (its own Red) and Cone, and a line effect X whose "outline"
// lists Cone.
struct LineMerge : LineMergeHelper {
  Interface* ip = GetCOREInterface();
  std::wstring path;
  Zvr3Line* X = nullptr;
  StdMtl* sceneRed = nullptr;

  void SetUp() override {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    path = std::wstring(dir) + L"line_merge_source.zsc";
  }
  void TearDown() override {
    _wremove(path.c_str());
    LineMergeHelper::TearDown();
  }

  static StdMtl* Material(const TCHAR* name) {
    auto* m = new StdMtl();
    m->SetName(name);
    return m;
  }
  static Zvr3Line* Effect(const TCHAR* linesetName, const std::vector<INode*>& nodes, const std::vector<Mtl*>& mtls) {
    Zvr3Line* fx = NewLineEffect();
    std::vector<ReferenceTarget*> sets{fx->createLineset()};
    fx->setLineset(sets);
    Zvr3Lineset* ls = fx->getLineset(0);
    ls->GetParamBlock(kLinesetBasic)->SetValue(kLsName, 0, linesetName);
    ls->AppendObjects(nodes);
    ls->AppendMtls(mtls);
    GetRenderEffectList()->Add(fx);
    return fx;
  }
  void SaveSource(int effects = 1) {
    INode* box = ip->CreateObjectNode(nullptr, _T("Box"));
    StdMtl* red = Material(_T("Red"));
    box->SetMtl(red);
    INode* sphere = ip->CreateObjectNode(nullptr, _T("Sphere"));
    for (int i = 0; i < effects; ++i) Effect(_T("outline"), {box, sphere}, {red});
    ip->CreateObjectNode(NewHelper(), _T("helper"));
    BroadcastNotification(NOTIFY_FILE_PRE_SAVE);
    std::wstring error;
    ASSERT_TRUE(SaveSceneFile(path.c_str(), &error));
    BroadcastNotification(NOTIFY_FILE_POST_SAVE);
    GetRenderEffectList()->Clear();
    ip->ResetScene();
  }
  void OpenScene() {
    GetRenderEffectList()->Clear();
    ip->ResetScene();
    INode* box = ip->CreateObjectNode(nullptr, _T("Box"));
    sceneRed = Material(_T("Red"));
    box->SetMtl(sceneRed);
    INode* cone = ip->CreateObjectNode(nullptr, _T("Cone"));
    X = Effect(_T("outline"), {cone}, {});
  }
  bool Merge() {
    std::wstring error;
    return MergeSceneFile(path.c_str(), &error);
  }
  int CountNamed(const TCHAR* name) {
    INodeList all;
    CollectSubtree(ip->GetRootNode(), all);
    return int(std::count_if(all.begin(), all.end(), [&](INode* n) { return _tcscmp(n->GetName(), name) == 0; }));
  }
  static std::vector<MSTR> Names(Zvr3Lineset* ls) {
    std::vector<INode*> nodes;
    ls->GetObjects(nodes);
    std::vector<MSTR> names;
    for (INode* n : nodes) names.push_back(n ? n->GetName() : _T("(none)"));
    return names;
  }
  static MSTR Title(int index, int count) {
    TCHAR text[256];
    _sntprintf(text, 255, _T("%s ( %d / %d )"), GetString(IDS_LINE_MERGE_TITLE), index, count);
    text[255] = 0;
    return text;
  }
  bool HelpersLeft() {
    for (Zvr3HelperLineMerge* h : Zvr3HelperLineMerge::Helpers())
      if (h) return true;
    return false;
  }
};

// Counts the dialogs that open while it lives.
struct DialogCounter {
  static inline int opened = 0;
  HHOOK hook;
  DialogCounter() {
    opened = 0;
    hook = SetWindowsHookEx(WH_CBT, Proc, nullptr, GetCurrentThreadId());
  }
  ~DialogCounter() { UnhookWindowsHookEx(hook); }
  static LRESULT CALLBACK Proc(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND) {
      TCHAR cls[16] = {};
      GetClassName(reinterpret_cast<HWND>(wp), cls, 16);
      if (_tcscmp(cls, _T("#32770")) == 0) ++opened;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }
};

TEST_F(LineMerge, AddedAsANewEffectWithTheSceneObjectsAndMaterialsInPlaceOfDuplicates) {
  SaveSource();
  OpenScene();
  MSTR title;
  ModalAnswer answer;
  answer.checks = {{IDC_MERGE_SCENE_OBJECTS, true}, {IDC_MERGE_SCENE_MTLS, true}};
  answer.seenTitle = &title;
  ASSERT_TRUE(AnswerNextModalDialog(answer));
  ASSERT_TRUE(Merge());
  EXPECT_EQ(title, Title(1, 1));

  RenderEffectList* list = GetRenderEffectList();
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Get(0), X);
  auto* added = dynamic_cast<Zvr3Line*>(list->Get(1));
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(added->getLinesetNum(), 1);
  // The merged Box gave way to the scene's: deleted, and the scene's is listed instead.
  EXPECT_EQ(Names(added->getLineset(0)), (std::vector<MSTR>{_T("Sphere"), _T("Box")}));
  EXPECT_EQ(CountNamed(_T("Box")), 1);
  EXPECT_EQ(added->getLineset(0)->GetObject(1)->GetMtl(), sceneRed);
  ASSERT_EQ(added->getLineset(0)->GetMtlCount(), 1);
  EXPECT_EQ(added->getLineset(0)->GetMtl(0), sceneRed);
  EXPECT_EQ(Names(X->getLineset(0)), (std::vector<MSTR>{_T("Cone")}));
  // The merged helper went with its node.
  EXPECT_EQ(CountNamed(_T("helper")), 0);
  EXPECT_FALSE(HelpersLeft());

  // Without the options the merged objects stay, side by side with the scene's.
  OpenScene();
  ASSERT_TRUE(Merge());  // quiet: the dialog is accepted as it opens
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(Names(static_cast<Zvr3Line*>(list->Get(1))->getLineset(0)), (std::vector<MSTR>{_T("Box"), _T("Sphere")}));
  EXPECT_EQ(CountNamed(_T("Box")), 2);
}

TEST_F(LineMerge, LineSetsJoinAnExistingEffectByNameOrAsNewLineSets) {
  SaveSource();
  for (bool byName : {true, false}) {
    OpenScene();
    ModalAnswer answer;
    answer.checks = {{IDC_MERGE_AS_NEW, false}, {IDC_MERGE_INTO_EXISTING, true},
                     {IDC_MERGE_BY_LINESET_NAME, byName}};
    answer.listSelections = {{IDC_MERGE_TARGET_LIST, 0}};
    ASSERT_TRUE(AnswerNextModalDialog(answer));
    ASSERT_TRUE(Merge());
    RenderEffectList* list = GetRenderEffectList();
    ASSERT_EQ(list->Count(), 1) << "no new effect";
    EXPECT_EQ(list->Get(0), X);
    if (byName) {
      ASSERT_EQ(X->getLinesetNum(), 1);
      EXPECT_EQ(Names(X->getLineset(0)), (std::vector<MSTR>{_T("Cone"), _T("Box"), _T("Sphere")}));
      EXPECT_EQ(X->getLineset(0)->GetMtlCount(), 1);
    } else {
      ASSERT_EQ(X->getLinesetNum(), 2);
      EXPECT_EQ(Names(X->getLineset(0)), (std::vector<MSTR>{_T("Cone")}));
      EXPECT_EQ(Names(X->getLineset(1)), (std::vector<MSTR>{_T("Box"), _T("Sphere")}));
      EXPECT_EQ(X->GetSelectedLineset(), 0);
    }
    EXPECT_EQ(CountNamed(_T("helper")), 0);
    EXPECT_FALSE(HelpersLeft());
  }
}

// Merged by name into an existing effect with the scene's objects and materials in place of
// the duplicates: the scene's Box and Red join the line set of that name and leave the
// effect's other line set, so neither is listed twice.
TEST_F(LineMerge, SceneCounterpartsLeaveTheEffectsOtherLinesets) {
  SaveSource();
  OpenScene();
  INode* box = nullptr;
  INodeList all;
  CollectSubtree(ip->GetRootNode(), all);
  for (INode* n : all)
    if (_tcscmp(n->GetName(), _T("Box")) == 0) box = n;
  ASSERT_NE(box, nullptr);
  std::vector<ReferenceTarget*> sets{X->getLineset(0), X->createLineset()};
  X->setLineset(sets);
  Zvr3Lineset* other = X->getLineset(1);
  other->GetParamBlock(kLinesetBasic)->SetValue(kLsName, 0, _T("other"));
  other->AppendObjects({box});
  other->AppendMtls({sceneRed});
  ModalAnswer answer;
  answer.checks = {{IDC_MERGE_AS_NEW, false}, {IDC_MERGE_INTO_EXISTING, true}, {IDC_MERGE_BY_LINESET_NAME, true},
                   {IDC_MERGE_SCENE_OBJECTS, true}, {IDC_MERGE_SCENE_MTLS, true}};
  answer.listSelections = {{IDC_MERGE_TARGET_LIST, 0}};
  ASSERT_TRUE(AnswerNextModalDialog(answer));
  ASSERT_TRUE(Merge());
  ASSERT_EQ(X->getLinesetNum(), 2);
  Zvr3Lineset* outline = X->getLineset(0);
  EXPECT_EQ(Names(outline), (std::vector<MSTR>{_T("Cone"), _T("Sphere"), _T("Box")}));
  EXPECT_EQ(outline->GetObject(2), box);
  ASSERT_EQ(outline->GetMtlCount(), 1);
  EXPECT_EQ(outline->GetMtl(0), sceneRed);
  EXPECT_EQ(X->getLineset(1), other);
  EXPECT_EQ(other->GetObjectCount(), 0);
  EXPECT_EQ(other->GetMtlCount(), 0);
  EXPECT_EQ(CountNamed(_T("Box")), 1);
}

// Merged by name, the file's "outline" joins the first line set of exactly that name; one
// named otherwise, even only in case, takes it as a new line set.
TEST_F(LineMerge, ByNameJoinsTheFirstLinesetOfExactlyThatName) {
  SaveSource();
  struct Case {
    const char* what;
    const TCHAR* names[2];  // X's line sets; null: none
    std::vector<std::vector<MSTR>> objects;  // of each of X's line sets after the merge
  } cases[] = {
      {"two of that name", {_T("outline"), _T("outline")}, {{_T("Cone"), _T("Box"), _T("Sphere")}, {}}},
      {"another case", {_T("Outline"), nullptr}, {{_T("Cone")}, {_T("Box"), _T("Sphere")}}},
      {"the second one", {_T("contour"), _T("outline")}, {{_T("Cone")}, {_T("Box"), _T("Sphere")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenScene();
    std::vector<ReferenceTarget*> sets{X->getLineset(0)};
    if (c.names[1]) sets.push_back(X->createLineset());
    X->setLineset(sets);
    for (int i = 0; i < 2; ++i)
      if (c.names[i]) X->getLineset(i)->GetParamBlock(kLinesetBasic)->SetValue(kLsName, 0, c.names[i]);
    ModalAnswer answer;
    answer.checks = {{IDC_MERGE_AS_NEW, false}, {IDC_MERGE_INTO_EXISTING, true}, {IDC_MERGE_BY_LINESET_NAME, true}};
    answer.listSelections = {{IDC_MERGE_TARGET_LIST, 0}};
    ASSERT_TRUE(AnswerNextModalDialog(answer));
    ASSERT_TRUE(Merge());
    ASSERT_EQ(X->getLinesetNum(), int(c.objects.size()));
    for (int i = 0; i < int(c.objects.size()); ++i) EXPECT_EQ(Names(X->getLineset(i)), c.objects[i]) << i;
  }
}

// A merged line set may list the scene's own Box and Red as they were before the merge
// (here beside the merged Sphere, with Red in the effect's other line set too): they are
// no duplicates of themselves, so nothing is deleted, moved or dropped.
TEST_F(LineMerge, TheScenesOwnObjectsAndMaterialsAreNoDuplicatesOfThemselves) {
  OpenScene();
  INode* box = nullptr;
  INodeList all;
  CollectSubtree(ip->GetRootNode(), all);
  for (INode* n : all)
    if (_tcscmp(n->GetName(), _T("Box")) == 0) box = n;
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(HelpersLeft());
  BroadcastNotification(NOTIFY_FILE_PRE_MERGE);  // the scene as it was: Box, Cone and Red
  INode* sphere = ip->CreateObjectNode(nullptr, _T("Sphere"));
  Zvr3Line* fx = Effect(_T("merged"), {box, sphere}, {sceneRed});
  std::vector<ReferenceTarget*> sets{fx->getLineset(0), fx->createLineset()};
  fx->setLineset(sets);
  Zvr3Lineset* merged = fx->getLineset(0);
  Zvr3Lineset* other = fx->getLineset(1);
  other->AppendMtls({sceneRed});
  ResolveMergeDuplicates(merged, merged, true, true);
  BroadcastNotification(NOTIFY_FILE_POST_MERGE);
  EXPECT_EQ(CountNamed(_T("Box")), 1);
  EXPECT_EQ(Names(merged), (std::vector<MSTR>{_T("Box"), _T("Sphere")}));
  EXPECT_EQ(merged->GetObject(0), box);
  ASSERT_EQ(merged->GetMtlCount(), 1);
  EXPECT_EQ(merged->GetMtl(0), sceneRed);
  ASSERT_EQ(other->GetMtlCount(), 1);
  EXPECT_EQ(other->GetMtl(0), sceneRed);
}

TEST_F(LineMerge, NotMergedEffectsAreDroppedButTheNodesStay) {
  SaveSource();
  OpenScene();
  ModalAnswer answer;
  answer.checks = {{IDC_MERGE_AS_NEW, false}, {IDC_MERGE_SKIP, true}};
  ASSERT_TRUE(AnswerNextModalDialog(answer));
  ASSERT_TRUE(Merge());
  ASSERT_EQ(GetRenderEffectList()->Count(), 1);
  EXPECT_EQ(X->getLinesetNum(), 1);
  EXPECT_EQ(CountNamed(_T("Box")), 2);
  EXPECT_EQ(CountNamed(_T("Sphere")), 1);
  EXPECT_EQ(CountNamed(_T("helper")), 0);
}

TEST_F(LineMerge, ClosingTheDialogAsksAgainForTheSameEffect) {
  SaveSource();
  OpenScene();
  MSTR first, second;
  ModalAnswer again;
  again.seenTitle = &second;
  ASSERT_TRUE(AnswerNextModalDialog([&](HWND dlg) {
    TCHAR text[256] = {};
    GetWindowText(dlg, text, 256);
    first = text;
    AnswerNextModalDialog(again);
    SendMessage(dlg, WM_CLOSE, 0, 0);
  }));
  ASSERT_TRUE(Merge());
  EXPECT_EQ(first, Title(1, 1));
  EXPECT_EQ(second, Title(1, 1));
  EXPECT_EQ(GetRenderEffectList()->Count(), 2);
}

// The next effect's dialog starts from the last answer: merged by name into the existing
// effect, the second is offered the same, and accepted as it opens joins by name too.
TEST_F(LineMerge, TheNextEffectsDialogStartsFromTheLastAnswer) {
  SaveSource(2);
  OpenScene();
  bool into = false, byName = false;
  std::function<void(HWND)> second = [&](HWND dlg) {
    into = IsDlgButtonChecked(dlg, IDC_MERGE_INTO_EXISTING) == BST_CHECKED;
    byName = IsDlgButtonChecked(dlg, IDC_MERGE_BY_LINESET_NAME) == BST_CHECKED;
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
  };
  ASSERT_TRUE(AnswerNextModalDialog([&](HWND dlg) {
    CheckDlgButton(dlg, IDC_MERGE_AS_NEW, BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_MERGE_INTO_EXISTING, BST_CHECKED);
    CheckDlgButton(dlg, IDC_MERGE_BY_LINESET_NAME, BST_CHECKED);
    AnswerNextModalDialog(second);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
  }));
  ASSERT_TRUE(Merge());
  EXPECT_TRUE(into);
  EXPECT_TRUE(byName);
  EXPECT_EQ(GetRenderEffectList()->Count(), 1) << "no new effect";
  EXPECT_EQ(X->getLinesetNum(), 1) << "both joined the line set of their name";
}

TEST_F(LineMerge, AskedOncePerEffectUnlessAppliedToTheRest) {
  SaveSource(3);
  OpenScene();
  std::vector<MSTR> titles;
  std::function<void(HWND)> answer = [&](HWND dlg) {
    TCHAR text[256] = {};
    GetWindowText(dlg, text, 256);
    titles.push_back(text);
    if (titles.size() < 3) AnswerNextModalDialog(answer);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
  };
  ASSERT_TRUE(AnswerNextModalDialog(answer));
  ASSERT_TRUE(Merge());
  EXPECT_EQ(titles, (std::vector<MSTR>{Title(1, 3), Title(2, 3), Title(3, 3)}));
  EXPECT_EQ(GetRenderEffectList()->Count(), 4);

  OpenScene();
  ModalAnswer rest;
  rest.checks = {{IDC_MERGE_AS_NEW, false}, {IDC_MERGE_SKIP, true}, {IDC_MERGE_APPLY_TO_REST, true}};
  ASSERT_TRUE(AnswerNextModalDialog(rest));
  {
    DialogCounter counter;
    ASSERT_TRUE(Merge());
    EXPECT_EQ(DialogCounter::opened, 1);
  }
  EXPECT_EQ(GetRenderEffectList()->Count(), 1);
}

TEST_F(LineMerge, SkippedMergesAskNothingAndNoSnapshotDeletesNothing) {
  SaveSource();
  OpenScene();
  BroadcastNotification(101);
  {
    DialogCounter counter;
    ASSERT_TRUE(Merge());
    EXPECT_EQ(DialogCounter::opened, 0);
  }
  EXPECT_EQ(GetRenderEffectList()->Count(), 1);
  EXPECT_EQ(CountNamed(_T("helper")), 0) << "the merged helper is still deleted";
  EXPECT_EQ(CountNamed(_T("Sphere")), 1);

  // A helper of the scene survives a post-merge notification that no merge announced.
  ip->CreateObjectNode(NewHelper(), _T("own helper"));
  BroadcastNotification(NOTIFY_FILE_POST_MERGE);
  EXPECT_EQ(CountNamed(_T("own helper")), 1);
}

TEST_F(LineMerge, QuietMergesTakeTheDialogsDefaultWithoutOpeningIt) {
  SaveSource(2);
  OpenScene();
  {
    DialogCounter counter;
    ASSERT_TRUE(Merge());
    EXPECT_EQ(DialogCounter::opened, 0) << "no window, so a host without a display merges too";
  }
  ASSERT_EQ(GetRenderEffectList()->Count(), 3) << "each merged effect added as a new one";
  EXPECT_EQ(CountNamed(_T("Box")), 2) << "the scene's objects are not taken in place of the merged";
}

TEST_F(LineMerge, MergingIntoASceneWithoutLineEffectsOffersOnlyANewEffect) {
  SaveSource();
  GetRenderEffectList()->Clear();
  ip->ResetScene();
  bool listEnabled = true, intoEnabled = true, asNewChecked = false;
  ASSERT_TRUE(AnswerNextModalDialog([&](HWND dlg) {
    listEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_MERGE_TARGET_LIST));
    intoEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_MERGE_INTO_EXISTING));
    asNewChecked = IsDlgButtonChecked(dlg, IDC_MERGE_AS_NEW) == BST_CHECKED;
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
  }));
  ASSERT_TRUE(Merge());
  EXPECT_FALSE(listEnabled);
  EXPECT_FALSE(intoEnabled);
  EXPECT_TRUE(asNewChecked);
  EXPECT_EQ(GetRenderEffectList()->Count(), 1);
}

TEST_F(LineMerge, FilesThatCannotBeReadOrAreDamagedMergeNothing) {
  OpenScene();
  std::wstring error;
  EXPECT_FALSE(MergeSceneFile((path + L".missing").c_str(), &error));
  EXPECT_NE(error.find(L"cannot read"), std::wstring::npos);
  ASSERT_TRUE(WriteFileBytes(path.c_str(), "not a scene"));
  EXPECT_FALSE(MergeSceneFile(path.c_str(), &error));
  EXPECT_EQ(error, L"not a scene file");
  EXPECT_EQ(CountNamed(_T("Box")), 1);
  EXPECT_EQ(GetRenderEffectList()->Count(), 1);
}

}  // namespace
