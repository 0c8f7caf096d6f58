/*
 * Tests Zvr3MtlLine without its rollout. The tests cover the default parameter values and the
 * registered parameter names, how edge kinds 1 to 6 map to the switch, colour and amount
 * parameters, and the four lists of nodes and materials. They also cover calls through the
 * function interface by id and by name, Reset, cloning and change notification. The fixture
 * creates the material through the class registry and holds it in holder. It also makes three
 * object nodes with no object, all named node, so tests compare them only by pointer. TearDown
 * releases the holder before it clears undo and resets the scene.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "frame/module.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "lines/mtl_line.h"
#include "message_listener.h"

namespace {

// A line-functions sub-material held by a holder, and three scene nodes.
struct MtlLineTest : testing::Test {
  void SetUp() override {
    mtl = static_cast<Zvr3MtlLine*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLLINE_CLASS_ID));
    ASSERT_NE(mtl, nullptr);
    holder.SetRef(mtl);
    for (int i = 0; i < 3; ++i)
      nodes.push_back(GetCOREInterface()->CreateObjectNode(nullptr, _T("node")));
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }
  // Looks the function up by name on the interface named Zvr3MtlLine. Other tests go through
  // fi->Call or fi->Invoke with ids.
  FPStatus Call(const TCHAR* fn, FPValue& result, FPParams& args) {
    return CallFPFunction(mtl, _T("Zvr3MtlLine"), fn, result, args);
  }

  ReferenceHolder holder;
  Zvr3MtlLine* mtl = nullptr;
  std::vector<INode*> nodes;
};

// A new material has parameter ids 0 to 9 all 0, and kinds 1 to 6 off, black and at 100. It has
// each list reference present, empty and of the container class, five references, and the block as
// its only sub-anim.
TEST_F(MtlLineTest, NewMaterialHasSwitchesOffBlackColoursFullAmountsAndEmptyLists) {
  IParamBlock2* pb = mtl->GetParamBlock(0);
  ASSERT_NE(pb, nullptr);
  for (ParamID id = 0; id <= 9; ++id) EXPECT_EQ(pb->GetInt(id), 0) << id;
  for (int kind = 1; kind <= 6; ++kind) {
    EXPECT_EQ(mtl->GetReplaceEnable(0, kind), 0) << kind;
    EXPECT_EQ(mtl->GetReplaceColor(0, kind), Color(0, 0, 0)) << kind;
    EXPECT_FLOAT_EQ(mtl->GetReplaceAmount(0, kind), 100.0f) << kind;
  }
  for (int ref = kMlRefVisibleObjects; ref < kMlNumRefs; ++ref) {
    ASSERT_NE(mtl->GetList(ref), nullptr) << ref;
    EXPECT_EQ(mtl->GetList(ref)->GetNumItems(), 0) << ref;
    EXPECT_EQ(mtl->GetList(ref)->ClassID(), REFTARGET_CONTAINER_CLASS_ID);
  }
  EXPECT_EQ(mtl->NumRefs(), 5);
  EXPECT_EQ(mtl->SubAnim(0), pb);
  EXPECT_EQ(mtl->SubAnim(1), nullptr);
  EXPECT_EQ(mtl->SubAnimName(1), MSTR());
  EXPECT_EQ(mtl->GetDiffuse(), Color(0, 0, 0));
  EXPECT_EQ(mtl->Requirements(0), 0u);
}

// The table checks the internal name and type of some of the 22 parameters, including the ISect
// and Normal entries of each replace group. Every parameter listed must be animatable.
TEST_F(MtlLineTest, ParametersKeepTheirRegisteredSpelling) {
  struct Case {
    ParamID id;
    const TCHAR* name;
    int type;
  } cases[] = {
      {0, _T("isectDisable"), TYPE_BOOL},          {1, _T("maskingDisable"), TYPE_BOOL},
      {2, _T("noneMaskTargetEnable"), TYPE_BOOL},  {3, _T("hiddenMaskTargetEnable"), TYPE_BOOL},
      {6, _T("replaceEnableIsect"), TYPE_BOOL},    {8, _T("replaceEnableMatid"), TYPE_BOOL},
      {12, _T("replaceColorISect"), TYPE_RGBA},    {15, _T("replaceColorNormal"), TYPE_RGBA},
      {18, _T("replaceAmountISect"), TYPE_FLOAT},  {21, _T("replaceAmountNormal"), TYPE_FLOAT},
  };
  ParamBlockDesc2* desc = mtl->GetParamBlock(0)->GetDesc();
  EXPECT_EQ(MSTR(desc->InternalName()), MSTR(_T("basic")));
  EXPECT_EQ(desc->Count(), 22);
  for (const Case& c : cases) {
    ParamDef* d = desc->GetParamDef(c.id);
    ASSERT_NE(d, nullptr) << c.id;
    EXPECT_EQ(d->internalName, MSTR(c.name)) << c.id;
    EXPECT_EQ(d->type, c.type) << c.id;
    EXPECT_TRUE(d->flags & P_ANIMATABLE) << c.id;
  }
  // The colour keeps the casing ISect while the switch at id 6 is spelled Isect. A lookup using
  // the switch's casing finds no colour parameter, so name lookup depends on case.
  EXPECT_EQ(desc->FindParamByName(_T("replaceColorIsect")), nullptr);
}

// All six switches are set to 1, so a kind read from the wrong slot would show 1. Kind 3 reads
// offset 2 from each Outline id. Kinds outside 1 to 6 answer 0 and black, and their amount is 0.0,
// not the default 100.
TEST_F(MtlLineTest, EdgeKindsOutsideOneToSixAnswerNothing) {
  IParamBlock2* pb = mtl->GetParamBlock(0);
  for (ParamID id = 4; id <= 9; ++id) pb->SetValue(id, 0, 1);
  pb->SetValue(ParamID(kMlReplaceColorOutline + 2), 0, Color(1, 0.5f, 0));
  pb->SetValue(ParamID(kMlReplaceAmountOutline + 2), 0, 40.0f);
  EXPECT_EQ(mtl->GetReplaceEnable(0, 3), 1);
  EXPECT_EQ(mtl->GetReplaceColor(0, 3), Color(1, 0.5f, 0));
  EXPECT_FLOAT_EQ(mtl->GetReplaceAmount(0, 3), 40.0f);
  for (int kind : {-1, 0, 7, 10, 11}) {
    EXPECT_EQ(mtl->GetReplaceEnable(0, kind), 0) << kind;
    EXPECT_EQ(mtl->GetReplaceColor(0, kind), Color(0, 0, 0)) << kind;
    EXPECT_EQ(mtl->GetReplaceAmount(0, kind), 0.0f) << kind;
  }
}

// Each edge kind's switch, colour and amount set alone on a fresh material: that kind reads
// them back and the other five keep their defaults (off, black, 100).
TEST_F(MtlLineTest, EachEdgeKindReadsOnlyItsOwnReplacement) {
  // Index 0 is never read, so colours[kind] lines up with kinds 1 to 6.
  const Color colours[7] = {{}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  for (int kind = 1; kind <= 6; ++kind) {
    SCOPED_TRACE(kind);
    // A fresh material for each kind keeps earlier kinds' values from leaking in. keep releases it
    // at the end of each pass.
    ReferenceHolder keep;
    auto* m = static_cast<Zvr3MtlLine*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLLINE_CLASS_ID));
    keep.SetRef(m);
    IParamBlock2* pb = m->GetParamBlock(0);
    pb->SetValue(ParamID(kMlReplaceEnableOutline + kind - 1), 0, 1);
    pb->SetValue(ParamID(kMlReplaceColorOutline + kind - 1), 0, colours[kind]);
    // An amount of 10 times kind differs from the default of 100 for every kind. For example, kind
    // 4 sets and reads back 40.
    pb->SetValue(ParamID(kMlReplaceAmountOutline + kind - 1), 0, 10.0f * kind);
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(m->GetReplaceEnable(0, k), k == kind ? 1 : 0) << k;
      EXPECT_EQ(m->GetReplaceColor(0, k), k == kind ? colours[kind] : Color(0, 0, 0)) << k;
      EXPECT_EQ(m->GetReplaceAmount(0, k), k == kind ? 10.0f * kind : 100.0f) << k;
    }
  }
}

// A repeated node is stored twice, giving a count of 3. A later set replaces the whole list, so
// both copies go.
TEST_F(MtlLineTest, SetWithARepeatedNodeKeepsBothAndTheNextSetRemovesBoth) {
  std::vector<INode*> twice = {nodes[0], nodes[1], nodes[0]};
  mtl->setObjectsForVisibleLines(twice);
  EXPECT_EQ(mtl->getObjectsNumForVisibleLines(), 3);
  EXPECT_EQ(mtl->getObjectForVisibleLines(2), nodes[0]);
  std::vector<INode*> one = {nodes[2]};
  mtl->setObjectsForVisibleLines(one);
  EXPECT_EQ(mtl->getObjectsNumForVisibleLines(), 1);
  EXPECT_EQ(mtl->getObjectForVisibleLines(0), nodes[2]);
  EXPECT_EQ(mtl->getObjectsNumForMaskHiddenLines(), 0) << "the other pair is untouched";
}

TEST_F(MtlLineTest, AddAndRemoveByNode) {
  mtl->AddObjects({nodes[0], nodes[1], nodes[2]}, kMlForMaskHiddenLines);
  // Removing the same node twice takes out one entry. The second removal finds nothing and changes
  // nothing else.
  mtl->RemoveObjects({nodes[1], nodes[1]}, kMlForMaskHiddenLines);  // the second finds nothing
  std::vector<INode*> list;
  mtl->GetObjectList(list, kMlForMaskHiddenLines);
  EXPECT_EQ(list, (std::vector<INode*>{nodes[0], nodes[2]}));
  mtl->GetObjectList(list, kMlForVisibleLines);
  EXPECT_TRUE(list.empty());
}

// The material's only holder is the list being set to itself. It must survive the set with exactly
// one dependent.
TEST_F(MtlLineTest, SettingTheListItHoldsKeepsMaterialsOnlyTheListHeld) {
  Mtl* only = new StdMtl();
  mtl->AddMtls({only}, kMlForVisibleLines);
  std::vector<Mtl*> same = {only};
  mtl->setMtlsForVisibleLines(same);
  ASSERT_EQ(mtl->getMtlsNumForVisibleLines(), 1);
  EXPECT_EQ(mtl->getMtlForVisibleLines(0), only);
  EXPECT_EQ(only->NumDependents(), 1);
}

TEST_F(MtlLineTest, FunctionsByIdAndByName) {
  std::vector<INode*> objs = {nodes[0], nodes[1]};
  std::vector<Mtl*> mtls = {new StdMtl()};
  FPInterface* fi = static_cast<Zvr3MtlLineInterface*>(mtl);
  EXPECT_EQ(mtl->GetInterface(ZVR3_MTLLINE_INTERFACE), static_cast<BaseInterface*>(fi));

  FPValue result;
  // Objects are set by id and materials by name, so both dispatch paths write lists. Each count is
  // then read both ways and must agree.
  FPParams setObjs{FPValue::OfNodeTab(&objs)};
  ASSERT_EQ(fi->Call(kFnSetObjectsForMaskHiddenLines, result, setObjs), FPS_OK);
  FPParams setMtls{FPValue::OfMtlTab(&mtls)};
  ASSERT_EQ(Call(_T("setMtlsForVisibleLines"), result, setMtls), FPS_OK);

  struct Case {
    const TCHAR* fn;
    FunctionID id;
    int count;
  } counts[] = {
      {_T("getObjectsNumForVisibleLines"), kFnGetObjectsNumForVisibleLines, 0},
      {_T("getMtlsNumForVisibleLines"), kFnGetMtlsNumForVisibleLines, 1},
      {_T("getObjectsNumForMaskHiddenLines"), kFnGetObjectsNumForMaskHiddenLines, 2},
      {_T("getMtlsNumForMaskHiddenLines"), kFnGetMtlsNumForMaskHiddenLines, 0},
  };
  for (const Case& c : counts) {
    FPParams none;
    ASSERT_EQ(Call(c.fn, result, none), FPS_OK) << c.fn;
    EXPECT_EQ(result.Int(), c.count) << c.fn;
    ASSERT_EQ(fi->Invoke(c.id, result, &none), FPS_OK) << c.fn;
    EXPECT_EQ(result.Int(), c.count) << c.fn;
  }

  struct Get {
    int index;
    INode* node;
  } gets[] = {{-1, nullptr}, {0, nodes[0]}, {1, nodes[1]}, {2, nullptr}};
  for (const Get& g : gets) {
    FPParams args{FPValue::OfInt(g.index)};
    ASSERT_EQ(Call(_T("getObjectForMaskHiddenLines"), result, args), FPS_OK) << g.index;
    EXPECT_EQ(result.Type(), TYPE_INODE);
    EXPECT_EQ(result.Node(), g.node) << g.index;
  }
  FPParams first{FPValue::OfInt(0)};
  ASSERT_EQ(fi->Call(kFnGetMtlForVisibleLines, result, first), FPS_OK);
  EXPECT_EQ(result.Type(), TYPE_MTL);
  EXPECT_EQ(result.Material(), mtls[0]);
}

TEST_F(MtlLineTest, UnknownIdAnswersMinusOneAndMissingArgumentsAreRefused) {
  FPInterface* fi = static_cast<Zvr3MtlLineInterface*>(mtl);
  FPValue result;
  // Unknown ids make Invoke return -1 rather than an FPStatus.
  for (FunctionID fid : {-1, 12, 99}) {
    FPParams none;
    EXPECT_EQ(fi->Invoke(fid, result, &none), -1) << fid;
  }
  // With no arguments, each of these ids fails with FP_ARG_OUT_OF_BOUNDS set as the error text,
  // through both Invoke and Call.
  for (FunctionID fid : {0, 2, 3, 5, 6, 8, 9, 11}) {
    FPParams direct;
    EXPECT_EQ(fi->Invoke(fid, result, &direct), FPS_FAIL) << fid;
    EXPECT_EQ(MSTR(direct.ErrorText()), MSTR(FP_ARG_OUT_OF_BOUNDS)) << fid;
    FPParams checked;
    EXPECT_EQ(fi->Call(fid, result, checked), FPS_FAIL) << fid;
    EXPECT_EQ(MSTR(checked.ErrorText()), MSTR(FP_ARG_OUT_OF_BOUNDS)) << fid;
  }
  FPParams byName;
  EXPECT_EQ(Call(_T("getObjectForVisibleLines"), result, byName), FPS_FAIL);
  EXPECT_EQ(MSTR(byName.ErrorText()), MSTR(FP_ARG_OUT_OF_BOUNDS));
}

TEST_F(MtlLineTest, ResetDropsTheListsForNewEmptyOnes) {
  mtl->AddObjects({nodes[0]}, kMlForVisibleLines);
  mtl->GetParamBlock(0)->SetValue(kMlIsectDisable, 0, 1);
  ReferenceTarget* old = mtl->GetReference(kMlRefVisibleObjects);
  // The old list is held so it cannot be freed and its address reused, which keeps the pointer
  // comparison after Reset meaningful.
  ReferenceHolder keepOld;
  keepOld.SetRef(old);
  mtl->Reset();
  EXPECT_NE(mtl->GetReference(kMlRefVisibleObjects), old);
  EXPECT_EQ(mtl->getObjectsNumForVisibleLines(), 0);
  EXPECT_EQ(mtl->GetParamBlock(0)->GetInt(kMlIsectDisable), 0);
}

TEST_F(MtlLineTest, CloneHasItsOwnListsNamingTheSameNodes) {
  mtl->AddObjects({nodes[0], nodes[1]}, kMlForVisibleLines);
  mtl->GetParamBlock(0)->SetValue(kMlMaskingDisable, 0, 1);
  auto* copy = static_cast<Zvr3MtlLine*>(CloneRefHierarchy(mtl));
  ASSERT_NE(copy, nullptr);
  ReferenceHolder keepCopy;
  keepCopy.SetRef(copy);
  // Every reference of the copy is a distinct object, including the parameter block and all four
  // lists. Yet the copy lists the same nodes and keeps the block's values.
  for (int ref = 0; ref < kMlNumRefs; ++ref) EXPECT_NE(copy->GetReference(ref), mtl->GetReference(ref)) << ref;
  EXPECT_EQ(copy->getObjectsNumForVisibleLines(), 2);
  EXPECT_EQ(copy->getObjectForVisibleLines(1), nodes[1]);
  EXPECT_EQ(copy->GetParamBlock(0)->GetInt(kMlMaskingDisable), 1);
  copy->RemoveObjects({nodes[0]}, kMlForVisibleLines);
  EXPECT_EQ(mtl->getObjectsNumForVisibleLines(), 2) << "the source keeps its list";
}

// Each of the four lists, filled with its own items, comes to the copy with those items, in
// a list of the copy's own.
TEST_F(MtlLineTest, CloneCarriesEachOfTheFourLists) {
  Mtl* mtls[2] = {new StdMtl(), new StdMtl()};
  mtl->AddObjects({nodes[0]}, kMlForVisibleLines);
  mtl->AddMtls({mtls[0]}, kMlForVisibleLines);
  mtl->AddObjects({nodes[1], nodes[2]}, kMlForMaskHiddenLines);
  // mtls[0] sits in both material lists, and the masking list holds mtls[1] first. The copy must
  // keep that order.
  mtl->AddMtls({mtls[1], mtls[0]}, kMlForMaskHiddenLines);
  auto* copy = static_cast<Zvr3MtlLine*>(CloneRefHierarchy(mtl));
  ASSERT_NE(copy, nullptr);
  ReferenceHolder keepCopy;
  keepCopy.SetRef(copy);
  for (int which : {kMlForVisibleLines, kMlForMaskHiddenLines}) {
    SCOPED_TRACE(which);
    std::vector<INode*> n0, n1;
    std::vector<Mtl*> m0, m1;
    mtl->GetObjectList(n0, which);
    copy->GetObjectList(n1, which);
    mtl->GetMtlList(m0, which);
    copy->GetMtlList(m1, which);
    EXPECT_EQ(n1, n0);
    EXPECT_EQ(m1, m0);
  }
  EXPECT_EQ(copy->getObjectsNumForMaskHiddenLines(), 2);
  EXPECT_EQ(copy->getMtlForMaskHiddenLines(0), mtls[1]);
  EXPECT_EQ(copy->getMtlForVisibleLines(0), mtls[0]);
  copy->SetMtls({}, kMlForMaskHiddenLines);
  EXPECT_EQ(mtl->getMtlsNumForMaskHiddenLines(), 2) << "the source keeps its list";
}

TEST_F(MtlLineTest, StructureChangeTellsDependentsOfAChange) {
  MessageListener watcher;
  watcher.SetRef(mtl);
  // A structure change sent by the parameter block reaches the material's dependents as
  // REFMSG_CHANGE.
  mtl->GetParamBlock(0)->NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  EXPECT_TRUE(watcher.Got(REFMSG_CHANGE));
  // The watcher drops its reference to the material before it goes out of scope.
  watcher.SetNumRefs(0);
}

}  // namespace
