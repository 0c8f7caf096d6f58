/*
 * Exercises the line render effect through a fixture that creates it from the class registry and
 * keeps it alive in one reference holder, while line sets made by its createLineset stay alive in
 * a second holder until tests put them into the effect's list. Tests drive the effect through its
 * main parameter block, its list setters, render notifications that advance per-set seed offsets,
 * the undo hold, function publishing, and chunked save and load. The later fixtures add render
 * instances to a render context so that the LinesetAssignment table and PartialRenderParamInstance
 * can resolve which line set and which line-functions material each face takes. TearDown drops
 * both holders before clearing undo and resetting the scene, so no test inherits nodes, line sets
 * or undo records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "engine/lineset_assignment.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "frame/text.h"
#include "host.h"
#include "isave.h"
#include "lines/line_effect.h"
#include "lines/mtl_line.h"
#include "message_listener.h"
#include "primitives.h"
#include "resource.h"
#include "scenefile.h"

namespace {

// A line effect held by a holder; line sets are made through its interface.
struct LineEffect : testing::Test {
  // Holding the effect in holder keeps it alive while tests replace its own references. At 30
  // frames a second each frame spans 160 ticks, which is why every test turns frame f into time f
  // * 160; frame 30 is 4800.
  void SetUp() override {
    effect = static_cast<Zvr3Line*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID));
    ASSERT_NE(effect, nullptr);
    holder.SetRef(effect);
    GetCOREInterface()->SetFrameRate(30);
  }
  // Holders are emptied first so the effect and every kept line set lose the fixture's references.
  // Then the undo stack and the scene are cleared so nodes, materials and hold records do not
  // reach the next test.
  void TearDown() override {
    holder.SetNumRefs(0);
    keep.SetNumRefs(0);
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }
  // n new line sets, kept alive by the fixture.
  std::vector<ReferenceTarget*> MakeLinesets(int n) {
    // The new line sets are not placed in the effect's list; callers pass them to setLineset or
    // SetLinesets themselves.
    std::vector<ReferenceTarget*> list;
    for (int i = 0; i < n; ++i) list.push_back(effect->createLineset());
    // SetRefs replaces the holder's whole reference list, so the sets kept by earlier calls are
    // passed again with the new ones; otherwise they would lose the fixture's reference. With n of
    // 0 the list is set to what it already was.
    std::vector<ReferenceTarget*> all = kept;
    all.insert(all.end(), list.begin(), list.end());
    keep.SetRefs(all);
    kept = all;
    return list;
  }
  // Entry i of the effect's list: null for an empty entry or an index outside the list, as the
  // empty-effect test shows for index 0.
  Zvr3Lineset* Ls(int i) { return effect->getLineset(i); }
  // Block 0 is the block named "main", the one whose declaration MainBlockDeclaresItsParameters
  // checks.
  IParamBlock2* Main() { return effect->GetParamBlock(0); }
  // How many of the effect's references point at target.
  int RefsTo(ReferenceTarget* target) {
    int n = 0;
    for (int i = 0; i < effect->NumRefs(); ++i) n += effect->GetReference(i) == target;
    return n;
  }

  // holder references the effect and keep references every set MakeLinesets made, so dependent
  // counts in the tests include one from keep.
  ReferenceHolder holder, keep;
  // Same order as keep's references; MakeLinesets rebuilds keep from it.
  std::vector<ReferenceTarget*> kept;
  Zvr3Line* effect = nullptr;
};

TEST_F(LineEffect, NewEffectHasNoLinesetsAndDrawsNothing) {
  EXPECT_EQ(effect->getLinesetNum(), 0);
  EXPECT_EQ(effect->getLineset(0), nullptr);
  EXPECT_EQ(effect->NumRefs(), 1);
  EXPECT_EQ(effect->NumSubs(), 1);
  EXPECT_EQ(effect->GetSelectedLineset(), 0);
  // The selection reads 0 before any select, yet selecting that index on an empty list gives -1,
  // so a selection is checked against the list when it is set.
  effect->SelectLineset(effect->GetSelectedLineset());
  EXPECT_EQ(effect->GetSelectedLineset(), -1);
  EXPECT_EQ(effect->IndexOfLineset(nullptr), -1);
  ASSERT_NE(effect->GetEngine(), nullptr);

  // A 4 by 3 bitmap is the 12 pixels compared below. Apply runs once with the render-element-only
  // switch off and once with it on; with no line sets neither call changes a pixel.
  Bitmap bm(4, 3);
  bm.Fill(AColor(0.25f, 0.5f, 0.75f, 1.0f));
  const Bitmap before = bm;
  effect->Apply(0, &bm, nullptr, nullptr);
  Main()->SetValue(kLineRenderElementOnly, 0, 1);
  effect->Apply(0, &bm, nullptr, nullptr);
  EXPECT_EQ(memcmp(bm.Storage(), before.Storage(), 12 * sizeof(PixelRGBA16)), 0);
  // The display name matches the class string resource.
  EXPECT_EQ(effect->GetName(), MSTR(GetString(IDS_CLASS_LINE)));
}

// Without line sets the effect doubts its settings, as a scene's author is to hear; one line
// set is enough to draw.
TEST_F(LineEffect, AnEffectWithoutLinesetsDoubtsItsSettings) {
  // SettingDoubts appends to the vector it is given; the empty list yields exactly one doubt.
  std::vector<MSTR> doubts;
  effect->SettingDoubts(doubts);
  ASSERT_EQ(doubts.size(), 1u);
  EXPECT_NE(doubts[0].find(_T("no line sets")), MSTR::npos);
  // A single set with no objects clears the doubt, so it depends on the count of sets, not on what
  // they list.
  std::vector<ReferenceTarget*> one = MakeLinesets(1);
  effect->setLineset(one);
  doubts.clear();
  effect->SettingDoubts(doubts);
  EXPECT_TRUE(doubts.empty());
}

// Objects a later line set lists again are said once, against the first set that lists them,
// their names joined as a sentence joins them.
TEST_F(LineEffect, ObjectsListedAgainAreSaidOnceAgainstTheFirstSet) {
  // Set 0 lists all three nodes, so every later repeat is reported against set 0, including set 3,
  // which lists c after set 2 has listed it as well.
  INode* a = GetCOREInterface()->CreateObjectNode(nullptr, _T("a"));
  INode* b = GetCOREInterface()->CreateObjectNode(nullptr, _T("b"));
  INode* c = GetCOREInterface()->CreateObjectNode(nullptr, _T("c"));
  std::vector<ReferenceTarget*> sets = MakeLinesets(4);
  effect->setLineset(sets);
  Ls(0)->AppendObjects({a, b, c});
  Ls(1)->AppendObjects({a, b});
  Ls(2)->AppendObjects({a, b, c});
  Ls(3)->AppendObjects({c});
  // The expected label: the 1-based number, so index 1 gives "line set 2", followed by the set's
  // name in quotes and parentheses when it has one. A null name counts as none.
  auto label = [&](int i) {
    const TCHAR* given = Ls(i)->GetName();
    const MSTR name = given ? given : _T("");
    const MSTR n = FromWide(std::to_wstring(i + 1).c_str());
    return name.empty() ? _T("line set ") + n : _T("line set ") + n + _T(" (\"") + name + _T("\")");
  };
  std::vector<MSTR> doubts;
  effect->SettingDoubts(doubts);
  // Two names are joined by "and"; three by a comma, then "and" before the last. Set 0 gets no
  // doubt because no earlier set lists its objects.
  const MSTR expected[] = {label(1) + _T(" lists \"a\" and \"b\", which ") + label(0) + _T(" lists already"),
                           label(2) + _T(" lists \"a\", \"b\" and \"c\", which ") + label(0) + _T(" lists already"),
                           label(3) + _T(" lists \"c\", which ") + label(0) + _T(" lists already")};
  ASSERT_EQ(doubts.size(), std::size(expected));
  // Only the prefix of each doubt is compared, so further text may follow the expected sentence.
  for (size_t i = 0; i < doubts.size(); ++i)
    EXPECT_EQ(doubts[i].substr(0, expected[i].size()), expected[i]) << i;
}

TEST_F(LineEffect, MainBlockDeclaresItsParameters) {
  // One row per parameter: id, script name, type, default, range, and whether it can be animated.
  struct Case {
    ParamID id;
    const TCHAR* name;
    int type;
    float def;
    float lo, hi;  // lo == hi: no range
    bool animatable;
  } cases[] = {
      {0, _T("Seed"), TYPE_INT, 0, 0, 65535, true},
      {1, _T("OutsideLength"), TYPE_FLOAT, 150, 0, 1000, true},
      {2, _T("RenderElementOnly"), TYPE_BOOL, 0, 0, 0, false},
      {3, _T("overSampling"), TYPE_INT, 2, 1, 4, false},
      {4, _T("antiAliasSize"), TYPE_FLOAT, 1, 0, 2, false},
      {5, _T("rndAuto"), TYPE_BOOL, 0, 0, 0, false},
      {6, _T("rndInterval"), TYPE_INT, 1, 1, 999, false},
      {7, _T("rndMoveDetect"), TYPE_BOOL, 0, 0, 0, false},
      {8, _T("lineSizeType"), TYPE_INT, 1, 0, 1, false},
  };
  ParamBlockDesc2* desc = Main()->GetDesc();
  EXPECT_EQ(MSTR(desc->InternalName()), MSTR(_T("main")));
  EXPECT_EQ(desc->ID(), 0);
  EXPECT_EQ(desc->GetClassDesc(), GetZvr3LineDesc());
  ASSERT_FALSE(desc->Rollouts().empty());
  EXPECT_EQ(desc->Rollouts()[0].dialogId, 121);
  EXPECT_EQ(desc->Rollouts()[0].titleStringId, 1001);
  // Exactly nine parameters, so the table covers every one of them.
  ASSERT_EQ(desc->Count(), 9);
  for (const Case& c : cases) {
    ParamDef* d = desc->GetParamDef(c.id);
    ASSERT_NE(d, nullptr) << c.id;
    EXPECT_EQ(d->internalName, MSTR(c.name));
    EXPECT_EQ(d->type, c.type) << c.name;
    EXPECT_EQ((d->flags & P_ANIMATABLE) != 0, c.animatable) << c.name;
    EXPECT_EQ(d->hasRange, c.lo != c.hi) << c.name;
    if (c.lo != c.hi) {
      EXPECT_EQ(d->rangeLo, c.lo) << c.name;
      EXPECT_EQ(d->rangeHi, c.hi) << c.name;
    }
    // Integer and boolean defaults are read with GetInt and compared as floats, so one column
    // holds every default.
    EXPECT_FLOAT_EQ(c.type == TYPE_FLOAT ? Main()->GetFloat(c.id) : float(Main()->GetInt(c.id)), c.def)
        << c.name;
  }
  // The interval's UI control ids are compared as a whole list.
  EXPECT_EQ(desc->GetParamDef(kLineRndInterval)->ui.ids, (std::vector<int>{1024, 3}));
}

// ---------------------------------------------------------------------------------------
// stroke seed

struct SeedCase {
  // seed, rndAuto and interval go into the main block; the stroke seed of entry 0 at time t must
  // then equal expected.
  int seed, rndAuto, interval;
  TimeValue t;
  int expected;
};

TEST_F(LineEffect, StrokeSeedStepsWithFramesAndInterval) {
  // Zero sets: keep is reset to the same list and nothing is added.
  MakeLinesets(0);
  std::vector<ReferenceTarget*> one = MakeLinesets(1);
  effect->setLineset(one);
  // With rndAuto on, the expected seed is Seed plus (t / 160 + 0.5) / interval truncated toward
  // zero; with it off, plain Seed. For seed 9, interval 3, t 480: 3.5 / 3 = 1.17, truncated to 1,
  // giving 10. For t -320: -1.5 truncates to -1, so 5 - 1 = 4.
  const SeedCase cases[] = {
      {5, 1, 1, 0, 5},      {5, 1, 1, 160, 6},    {5, 1, 1, 320, 7},
      {5, 0, 1, 320, 5},    {5, 0, 1, 4800, 5},
      {9, 1, 3, 0, 9},      {9, 1, 3, 320, 9},    {9, 1, 3, 480, 10},  {9, 1, 3, 800, 10},
      {9, 1, 3, 960, 11},
      // frame numbers are rounded to the nearest, then truncated toward zero
      {5, 1, 1, 79, 5},     {5, 1, 1, 80, 6},
      {5, 1, 1, -160, 5},   {5, 1, 1, -320, 4},   {5, 1, 1, -480, 3},
      {5, 1, 3, -480, 5},   {5, 1, 3, -640, 4},
  };
  for (const SeedCase& c : cases) {
    // Values are set at time 0. The last row leaves Seed 5, rndAuto on and interval 3 for the
    // checks after the loop.
    Main()->SetValue(kLineSeed, 0, c.seed);
    Main()->SetValue(kLineRndAuto, 0, c.rndAuto);
    Main()->SetValue(kLineRndInterval, 0, c.interval);
    EXPECT_EQ(effect->GetStrokeSeed(0, c.t), c.expected)
        << "seed " << c.seed << " interval " << c.interval << " t " << c.t;
  }
  // Outside the list the seed is the plain Seed.
  EXPECT_EQ(effect->GetStrokeSeed(1, 320), 5);
  EXPECT_EQ(effect->GetStrokeSeed(-1, 320), 5);
  // Also at frame 30, where the listed one has stepped ten times: (30 + 0.5) / 3.
  EXPECT_EQ(effect->GetStrokeSeed(0, 4800), 15);
  // For entry 0, 10.17 truncates to 10, giving 15. Entries 1 and -1, outside the one-entry list,
  // stay at plain Seed 5 at this frame too.
  EXPECT_EQ(effect->GetStrokeSeed(1, 4800), 5);
  EXPECT_EQ(effect->GetStrokeSeed(-1, 4800), 5);
}

// Two boxes, one node each, each listed by one line set; box 1 moves when told to.
struct SeedOffsets : LineEffect {
  // Both instances share one 2 by 2 by 2 box mesh; each gets its own node, an instance index equal
  // to its set's index, and a squared radius of 3. Automatic seeding and move detection are
  // switched on; without move detection no offset advances.
  void SetUp() override {
    LineEffect::SetUp();
    BuildBoxMesh(mesh, 2, 2, 2);
    std::vector<ReferenceTarget*> sets = MakeLinesets(2);
    effect->setLineset(sets);
    for (int i = 0; i < 2; ++i) {
      nodes[i] = GetCOREInterface()->CreateObjectNode(nullptr, _T("box"));
      Ls(i)->AppendObjects({nodes[i]});
      instances[i].mesh = &mesh;
      instances[i].node = nodes[i];
      instances[i].index = i;
      instances[i].radsq = 3.0f;
    }
    gc.SetRenderInstances(instances, 2);
    Main()->SetValue(kLineRndAuto, 0, 1);
    Main()->SetValue(kLineRndMoveDetect, 0, 1);
  }
  // One render frame at time f * 160. Both frame notifications carry the context, and the offsets
  // change across this pair of calls.
  void Frame(int f) {
    gc.time = f * 160;
    BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &gc);
    BroadcastNotification(NOTIFY_POST_RENDERFRAME, &gc);
  }
  Mesh mesh;
  INode* nodes[2] = {};
  // Tests move box 1 by changing instances[1].objToWorld between frames.
  RenderInstance instances[2];
  RenderGlobalContext gc;
};

TEST_F(SeedOffsets, StillLinesetsKeepOneSeedAndMovingOnesAdvance) {
  // PRE_RENDER sizes the offsets to the list, one zero per entry.
  BroadcastNotification(NOTIFY_PRE_RENDER);
  EXPECT_EQ(effect->GetSeedOffsets(), (std::vector<int>{0, 0}));
  std::vector<std::vector<int>> offsets;
  std::vector<int> seeds0, seeds1;
  // Box 1 is translated further on every frame from frame 2 on, so it moves on frames 2 to 4 while
  // box 0 never moves.
  for (int f = 0; f < 5; ++f) {
    if (f >= 2) instances[1].objToWorld = Matrix3::Translation({0, 0, float(f)});
    Frame(f);
    offsets.push_back(effect->GetSeedOffsets());
    seeds0.push_back(effect->GetStrokeSeed(0, f * 160));
    seeds1.push_back(effect->GetStrokeSeed(1, f * 160));
  }
  BroadcastNotification(NOTIFY_POST_RENDER);
  // An offset counts a set's still frames, the first frame included. Set 0 reaches 5 after five
  // frames; set 1 stops at 2 once its box moves.
  EXPECT_EQ(offsets, (std::vector<std::vector<int>>{{1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}));
  // With the default Seed 0 and interval 1, the seed uses frame minus offset. Set 0 at frame 4
  // gives 4.5 - 5 = -0.5, truncated to 0, so it never leaves 0.
  EXPECT_EQ(seeds0, (std::vector<int>{0, 0, 0, 0, 0}));
  // Set 1 at frame 4 gives 4.5 - 2 = 2.5, truncated to 2; at frame 2 it gives 0.5, so still 0.
  EXPECT_EQ(seeds1, (std::vector<int>{0, 0, 0, 1, 2}));
}

// A line set that reaches the moving box only through its material advances as if it
// listed the box.
TEST_F(SeedOffsets, ALinesetClaimingAMovingObjectsMaterialAdvances) {
  // The material goes on both the node and the instance, and set 1 swaps its node for the
  // material, so set 1 reaches box 1 only through the material.
  Mtl* mtl = new StdMtl();
  nodes[1]->SetMtl(mtl);
  instances[1].mtl = mtl;
  Ls(1)->RemoveObjects({nodes[1]});
  Ls(1)->AppendMtls({mtl});
  BroadcastNotification(NOTIFY_PRE_RENDER);
  std::vector<std::vector<int>> offsets;
  for (int f = 0; f < 4; ++f) {
    if (f >= 2) instances[1].objToWorld = Matrix3::Translation({0, 0, float(f)});
    Frame(f);
    offsets.push_back(effect->GetSeedOffsets());
  }
  BroadcastNotification(NOTIFY_POST_RENDER);
  // The same offsets as when set 1 listed the node itself.
  EXPECT_EQ(offsets, (std::vector<std::vector<int>>{{1, 1}, {2, 2}, {3, 2}, {4, 2}}));
  EXPECT_EQ(effect->GetStrokeSeed(1, 3 * 160), 1) << "(3 + 0.5 - 2) / 1";
}

TEST_F(SeedOffsets, AListChangedDuringTheRenderStopsTheOffsets) {
  BroadcastNotification(NOTIFY_PRE_RENDER);
  Frame(0);
  Frame(1);
  // After two frames a third entry joins the list mid-render.
  std::vector<ReferenceTarget*> three = {Ls(0), Ls(1), MakeLinesets(1)[0]};
  effect->setLineset(three);
  Frame(2);
  // The vector keeps its two entries and the values they reached at frame 1.
  EXPECT_EQ(effect->GetSeedOffsets(), (std::vector<int>{2, 2})) << "offsets stop advancing";
  EXPECT_EQ(effect->GetStrokeSeed(0, 320), 2) << "computed with offset 0";
  BroadcastNotification(NOTIFY_POST_RENDER);
  // The next render's PRE_RENDER sizes the offsets to three entries again.
  BroadcastNotification(NOTIFY_PRE_RENDER);
  EXPECT_EQ(effect->GetSeedOffsets(), (std::vector<int>{0, 0, 0}));
  BroadcastNotification(NOTIFY_POST_RENDER);
}

TEST_F(SeedOffsets, NothingAdvancesWithoutMoveDetectionOrWhenInactive) {
  // With move detection off a frame leaves the offsets at zero. With detection back on but the
  // effect inactive, nothing advances either.
  Main()->SetValue(kLineRndMoveDetect, 0, 0);
  BroadcastNotification(NOTIFY_PRE_RENDER);
  Frame(0);
  EXPECT_EQ(effect->GetSeedOffsets(), (std::vector<int>{0, 0}));
  Main()->SetValue(kLineRndMoveDetect, 0, 1);
  effect->SetActive(false);
  Frame(1);
  EXPECT_EQ(effect->GetSeedOffsets(), (std::vector<int>{0, 0}));
  effect->SetActive(true);
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, nullptr);  // no context: nothing
  EXPECT_EQ(effect->GetSeedOffsets(), (std::vector<int>{0, 0}));
  BroadcastNotification(NOTIFY_POST_RENDER);
}

// ---------------------------------------------------------------------------------------
// list edits and undo

TEST_F(LineEffect, OneUndoRestoresListSelectionAndBits) {
  // Each SetLinesets call inside its own hold becomes one undo step covering the list, the
  // selected index and the list selection bits.
  std::vector<ReferenceTarget*> sets = MakeLinesets(3);
  theHold.Begin();
  effect->SetLinesets(sets, 1, {true, false, true});
  theHold.Accept(GetString(IDS_UNDO_LINESET_LIST));
  theHold.Begin();
  // sets[1] is left out, so the effect must release its reference to it.
  effect->SetLinesets({sets[2], sets[0]}, 5, {false, true});
  theHold.Accept(GetString(IDS_UNDO_LINESET_LIST));

  EXPECT_EQ(effect->getLinesetNum(), 2);
  EXPECT_EQ(effect->GetSelectedLineset(), 1) << "clamped to the list";
  EXPECT_EQ(RefsTo(sets[1]), 0);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(effect->getLinesetNum(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Ls(i), sets[i]);
  EXPECT_EQ(effect->GetSelectedLineset(), 1);
  EXPECT_TRUE(effect->GetListSelection().empty()) << "no rollout open: no list selection to keep";
  // Redo brings back the second step's list selection bits, unlike the undo back to the first
  // step.
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Ls(0), sets[2]);
  EXPECT_EQ(Ls(1), sets[0]);
  EXPECT_EQ(effect->GetListSelection(), (LinesetSelection{false, true}));
  for (ReferenceTarget* s : {sets[0], sets[2]}) EXPECT_EQ(RefsTo(s), 1);
  // Two undos pass both steps and return to the state before the first call: an empty list and
  // selection -1.
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(effect->getLinesetNum(), 0);
  EXPECT_EQ(effect->GetSelectedLineset(), -1);
}

TEST_F(LineEffect, ReorderingKeepsEachLinesetReferencedOnce) {
  std::vector<ReferenceTarget*> sets = MakeLinesets(3);
  // SetLinesets with an empty selection vector.
  effect->SetLinesets(sets, 0, {});
  // An unchanged dependent count after the reorder shows no extra reference was added or left
  // behind while entries were swapped.
  const int before = sets[1]->NumDependents();
  effect->SetLinesets({sets[2], sets[1], sets[0]}, 0, {});
  for (ReferenceTarget* s : sets) EXPECT_EQ(RefsTo(s), 1);
  EXPECT_EQ(sets[1]->NumDependents(), before);
  // Reference 1 holds entry 0, now sets[2].
  EXPECT_EQ(effect->GetReference(1), sets[2]);
}

TEST_F(LineEffect, ALinesetNamedTwiceGetsAReferencePerEntry) {
  std::vector<ReferenceTarget*> sets = MakeLinesets(1);
  std::vector<ReferenceTarget*> twice = {sets[0], sets[0]};
  effect->setLineset(twice);
  EXPECT_EQ(RefsTo(sets[0]), 2);
  EXPECT_EQ(sets[0]->NumDependents(), 3);  // two entries and the fixture
  std::vector<ReferenceTarget*> once = {sets[0]};
  effect->setLineset(once);
  EXPECT_EQ(RefsTo(sets[0]), 1);
  EXPECT_EQ(sets[0]->NumDependents(), 2);
  // With the fixture's hold dropped, the effect's single entry is the set's only dependent and
  // keeps it alive.
  keep.SetNumRefs(0);
  kept.clear();
  EXPECT_EQ(Ls(0), sets[0]) << "still held by its one entry";
  EXPECT_EQ(sets[0]->NumDependents(), 1);
  std::vector<ReferenceTarget*> none;
  // An empty list leaves no entries, and the effect releases its last reference to the set.
  effect->setLineset(none);
  EXPECT_EQ(effect->getLinesetNum(), 0);
}

TEST_F(LineEffect, NonLinesetEntriesEndUpEmpty) {
  std::vector<ReferenceTarget*> sets = MakeLinesets(1);
  Mtl* mtl = new StdMtl();
  ReferenceHolder keepMtl;
  keepMtl.SetRef(mtl);
  std::vector<ReferenceTarget*> mixed = {mtl, sets[0], nullptr};
  // The count stays 3: entries that are not line sets are kept as empty slots.
  effect->setLineset(mixed);
  ASSERT_EQ(effect->getLinesetNum(), 3);
  EXPECT_EQ(Ls(0), nullptr);
  EXPECT_EQ(Ls(1), sets[0]);
  EXPECT_EQ(effect->GetSelectedLineset(), -1) << "entry 0 is empty";
  // Only keepMtl depends on the material; the effect took no reference to it.
  EXPECT_EQ(mtl->NumDependents(), 1);
  // Reference 1 is entry 0, and ReplaceReference refuses a material there. Index 4 lies past
  // references 0 to 3.
  EXPECT_EQ(effect->ReplaceReference(1, mtl), REF_FAIL);
  EXPECT_EQ(effect->ReplaceReference(4, sets[0]), REF_FAIL);
  // Sub-anim i + 1 is entry i. An empty entry is named "none" and a set gets its own name;
  // sub-anim 0 and indices past the list give an empty name.
  EXPECT_EQ(effect->SubAnimName(1), MSTR(_T("none")));
  EXPECT_EQ(effect->SubAnimName(2), MSTR(Ls(1)->GetName()));
  EXPECT_EQ(effect->SubAnimName(0), MSTR());
  EXPECT_EQ(effect->SubAnimName(9), MSTR());
}

// The track view lists every line set under its own name, the last one included.
TEST_F(LineEffect, EveryLinesetIsNamedInTheTrackView) {
  // Names are written through each set's basic block.
  std::vector<ReferenceTarget*> sets = MakeLinesets(3);
  effect->setLineset(sets);
  const TCHAR* names[] = {_T("front"), _T("back"), _T("rim")};
  for (int i = 0; i < 3; ++i) Ls(i)->GetBlock(kRefBasic)->SetValue(kLsName, 0, names[i]);
  // One sub-anim before the entries plus three entries makes 4, so index 4 is past the end.
  ASSERT_EQ(effect->NumSubs(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(effect->SubAnimName(i + 1), MSTR(names[i])) << i;
  EXPECT_EQ(effect->SubAnimName(4), MSTR());
}

TEST_F(LineEffect, StructureChangeIsPassedOnAsAChange) {
  // The listener references the effect so it receives its messages; it releases that reference
  // before TearDown.
  MessageListener watcher;
  watcher.SetRef(effect);
  std::vector<ReferenceTarget*> sets = MakeLinesets(1);
  effect->setLineset(sets);
  // A list change sends both the structure message and a plain change.
  EXPECT_TRUE(watcher.Got(REFMSG_SUBANIM_STRUCTURE_CHANGED));
  EXPECT_TRUE(watcher.Got(REFMSG_CHANGE));
  watcher.SetNumRefs(0);
}

// ---------------------------------------------------------------------------------------
// function publishing

TEST_F(LineEffect, InterfaceByIdAndByName) {
  // The effect is its own function-publishing interface. The id lookup returns that same object,
  // and an unknown id returns null.
  FPInterface* fi = static_cast<Zvr3LineInterface*>(effect);
  EXPECT_EQ(effect->GetInterface(ZVR3_LINE_INTERFACE), static_cast<BaseInterface*>(fi));
  EXPECT_EQ(effect->GetInterface(Interface_ID(1, 2)), nullptr);

  FPValue made;
  FPParams none;
  // Called by interface and function name with no arguments.
  ASSERT_EQ(CallFPFunction(effect, _T("Zvr3Line"), _T("createLineset"), made, none), FPS_OK);
  auto* lineset = dynamic_cast<Zvr3Lineset*>(made.RefTarg());
  ASSERT_NE(lineset, nullptr);
  // keep.SetRef keeps the new set alive although no list holds it yet.
  keep.SetRef(lineset);
  EXPECT_EQ(MSTR(lineset->GetName()), MSTR(GetString(1190)) + _T("0"));
  EXPECT_EQ(effect->getLinesetNum(), 0) << "not added";

  std::vector<ReferenceTarget*> list = {lineset};
  FPValue result;
  FPParams set{FPValue::OfRefTargTab(&list)};
  // Called by function id, with the list as its only argument.
  ASSERT_EQ(fi->Call(kFnSetLineset, result, set), FPS_OK);
  FPParams noArgs;
  ASSERT_EQ(CallFPFunction(effect, _T("Zvr3Line"), _T("getLinesetNum"), result, noArgs), FPS_OK);
  EXPECT_EQ(result.Int(), 1);
  struct Case {
    int index;
    ReferenceTarget* expected;
  } cases[] = {{-1, nullptr}, {0, lineset}, {1, nullptr}};
  // getLineset answers FPS_OK for indices outside the list too, giving null for -1 and for 1.
  for (const Case& c : cases) {
    FPParams args{FPValue::OfInt(c.index)};
    ASSERT_EQ(CallFPFunction(effect, _T("Zvr3Line"), _T("getLineset"), result, args), FPS_OK);
    EXPECT_EQ(result.RefTarg(), c.expected) << c.index;
  }

  // Unknown function ids, 4 and -1, make Invoke return -1 rather than a status.
  EXPECT_EQ(fi->Invoke(4, result, &noArgs), -1);
  EXPECT_EQ(fi->Invoke(-1, result, &noArgs), -1);
  // Both functions that need an argument fail with FPS_FAIL when given none, set the out-of-bounds
  // argument error, and leave the list at one entry.
  for (FunctionID fid : {kFnSetLineset, kFnGetLineset}) {
    FPParams missing;
    EXPECT_EQ(fi->Invoke(fid, result, &missing), FPS_FAIL) << fid;
    EXPECT_EQ(MSTR(missing.ErrorText()), MSTR(FP_ARG_OUT_OF_BOUNDS)) << fid;
  }
  EXPECT_EQ(effect->getLinesetNum(), 1);

  // A script's entry that is no line set (a material, a node, the effect itself) refuses
  // the whole call, naming the argument and the entry; empty entries stay allowed.
  Mtl* mtl = new StdMtl();
  ReferenceHolder keepMtl;
  keepMtl.SetRef(mtl);
  INode* node = GetCOREInterface()->CreateObjectNode(nullptr, _T("n"));
  // The material, a node and the effect itself are each tried in turn as the second entry.
  for (ReferenceTarget* wrong : {static_cast<ReferenceTarget*>(mtl), static_cast<ReferenceTarget*>(node),
                                 static_cast<ReferenceTarget*>(effect)}) {
    std::vector<ReferenceTarget*> mixed = {nullptr, wrong, lineset};
    FPParams args{FPValue::OfRefTargTab(&mixed)};
    EXPECT_EQ(fi->Call(kFnSetLineset, result, args), FPS_FAIL);
    // Entry numbers in the message are 1-based: wrong sits at index 1 of mixed, so the text says
    // entry 2. Argument 1 is the list.
    EXPECT_EQ(MSTR(args.ErrorText()).rfind(_T("Argument 1 (\"linesets\"), entry 2: line set expected, got "), 0), 0u)
        << MSTR(args.ErrorText());
    EXPECT_EQ(effect->getLinesetNum(), 1) << "nothing changed";
    EXPECT_EQ(effect->getLineset(0), lineset);
  }
  // A null entry is accepted and becomes an empty slot, so the list grows to 2.
  std::vector<ReferenceTarget*> gaps = {nullptr, lineset};
  FPParams withGap{FPValue::OfRefTargTab(&gaps)};
  EXPECT_EQ(fi->Call(kFnSetLineset, result, withGap), FPS_OK);
  EXPECT_EQ(effect->getLinesetNum(), 2);
}

// ---------------------------------------------------------------------------------------
// save and load

TEST_F(LineEffect, SavedLinesetsLoadIntoTheSameEntries) {
  // Runs for zero, one and four entries; each round makes new sets and replaces the effect's list
  // with them.
  for (int n : {0, 1, 4}) {
    std::vector<ReferenceTarget*> sets = MakeLinesets(n);
    // Only the local vector's entry is nulled; the set made for it stays kept by the fixture.
    if (n == 4) sets[2] = nullptr;  // an empty entry stays empty
    effect->setLineset(sets);
    // Names "set0", "set1" and so on go into block 0 of each non-empty entry.
    for (int i = 0; i < n; ++i)
      if (Ls(i)) Ls(i)->GetParamBlock(0)->SetValue(kLsName, 0, (MSTR(_T("set")) + TCHAR('0' + i)).c_str());
    std::string bytes;
    // The effect is saved together with what it references, then loaded as a new graph with a
    // single root.
    ASSERT_TRUE(SaveReferenceGraph({effect}, bytes));
    std::vector<ReferenceTarget*> roots;
    ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = dynamic_cast<Zvr3Line*>(roots[0]);
    ASSERT_NE(loaded, nullptr);
    // The loaded effect is held until the end of the round.
    ReferenceHolder keepLoaded;
    keepLoaded.SetRef(loaded);
    ASSERT_EQ(loaded->getLinesetNum(), n);
    for (int i = 0; i < n; ++i) {
      if (!sets[i]) {
        EXPECT_EQ(loaded->getLineset(i), nullptr);
        continue;
      }
      ASSERT_NE(loaded->getLineset(i), nullptr) << i;
      // The loaded entries are new objects, matched to the saved ones by name only.
      EXPECT_NE(loaded->getLineset(i), Ls(i));
      EXPECT_EQ(MSTR(loaded->getLineset(i)->GetName()), MSTR(Ls(i)->GetName()));
    }
  }
}

TEST_F(LineEffect, LinesetCountChunkHasItsDocumentedBytes) {
  // Chunk 0x4000 with the count as 4 bytes, then chunk 0x4001: each chunk is its id
  // (2 bytes), the whole chunk's length (4 bytes) and its data, little-endian.
  std::vector<ReferenceTarget*> sets = MakeLinesets(3);
  // Three entries make the count chunk hold 3.
  effect->setLineset(sets);
  MemSave save;
  ASSERT_EQ(effect->Save(&save), IO_OK);
  const std::string& bytes = save.Bytes();
  // 16 bytes is the 10-byte count chunk (2 + 4 + 4) plus the 6-byte header of the next chunk.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x00\x40\x0a\x00\x00\x00\x03\x00\x00\x00", 10));
  // The next chunk's id begins right after the 10 bytes of the count chunk.
  EXPECT_EQ(bytes.substr(10, 2), std::string("\x01\x40", 2));

  // Written by hand, the same chunk sizes the table.
  MemLoad load(std::string("\x00\x40\x0a\x00\x00\x00\x05\x00\x00\x00", 10));
  ASSERT_EQ(effect->Load(&load), IO_OK);
  EXPECT_EQ(effect->getLinesetNum(), 5);
}

TEST_F(LineEffect, DamagedLinesetCountFailsTheLoad) {
  // Two entries, which every failed load must leave in place.
  std::vector<ReferenceTarget*> sets = MakeLinesets(2);
  effect->setLineset(sets);
  struct Case {
    int count;
    bool whole;  // false: the chunk ends after two bytes
  } cases[] = {{-1, true}, {-100000, true}, {kMaxLinesetCount + 1, true}, {0x7fffffff, true}, {3, false}};
  // Negative counts, counts above kMaxLinesetCount and the largest int are refused. So is a chunk
  // that holds only a 2-byte short, too short for the 4-byte count.
  for (const Case& c : cases) {
    MemSave save;
    save.BeginChunk(kLineChunkLinesetCount);
    if (c.whole)
      save.WriteValue(c.count);
    else
      save.WriteValue(short(c.count));
    save.EndChunk();
    MemLoad load(save.Bytes());
    EXPECT_EQ(effect->Load(&load), IO_ERROR) << c.count;
    EXPECT_EQ(effect->getLinesetNum(), 2) << "unchanged";
  }
  // The largest count a scene may hold loads.
  {
    MemSave save;
    save.BeginChunk(kLineChunkLinesetCount);
    // kMaxLinesetCount itself is the highest count accepted.
    save.WriteValue(kMaxLinesetCount);
    save.EndChunk();
    MemLoad load(save.Bytes());
    EXPECT_EQ(effect->Load(&load), IO_OK);
    EXPECT_EQ(effect->getLinesetNum(), kMaxLinesetCount);
  }
  MemSave save;
  save.BeginChunk(kLineChunkLinesetCount);
  save.WriteValue(5);
  save.EndChunk();
  save.BeginChunk(0x7777);  // unknown chunks are skipped
  save.WriteValue(1);
  save.EndChunk();
  MemLoad load(save.Bytes());
  EXPECT_EQ(effect->Load(&load), IO_OK);
  EXPECT_EQ(effect->getLinesetNum(), 5);
  // The loaded count creates empty entries; none of the old sets is carried over.
  EXPECT_EQ(effect->getLineset(0), nullptr);
  EXPECT_EQ(RefsTo(sets[0]), 0) << "the old line sets were released";
}

// ---------------------------------------------------------------------------------------
// lookups

TEST_F(LineEffect, GroupMembersAreFoundThroughTheirOutermostHead) {
  // Two entries, plus a group made of an outer head, an inner node that is both head and member,
  // and a member inside it, and one loose node.
  std::vector<ReferenceTarget*> sets = MakeLinesets(2);
  effect->setLineset(sets);
  Interface* ip = GetCOREInterface();
  INode* head = ip->CreateObjectNode(nullptr, _T("group"));
  INode* inner = ip->CreateObjectNode(nullptr, _T("inner"), head);
  INode* member = ip->CreateObjectNode(nullptr, _T("member"), inner);
  INode* loose = ip->CreateObjectNode(nullptr, _T("loose"));
  head->SetGroupHead(true);
  inner->SetGroupHead(true);
  inner->SetGroupMember(true);
  member->SetGroupMember(true);
  // Set 1 lists only the outer head; both sets list the loose node.
  Ls(1)->AppendObjects({head, loose});
  Ls(0)->AppendObjects({loose});
  RenderInstance inst;
  inst.node = member;
  // The member is not listed itself; its lookup goes to the outermost head, which set 1 lists.
  EXPECT_EQ(effect->FindLinesetOfNode(&inst), Ls(1));
  inst.node = loose;
  EXPECT_EQ(effect->FindLinesetOfNode(&inst), Ls(0)) << "the first in list order";
  inst.node = nullptr;
  EXPECT_EQ(effect->FindLinesetOfNode(&inst), nullptr);
  // A null node or a null instance finds nothing.
  EXPECT_EQ(effect->FindLinesetOfNode(nullptr), nullptr);
  EXPECT_EQ(effect->IndexOfLineset(Ls(1)), 1);

  // The frame's one-pass index of the lists answers as the search does, node by node.
  INode* unlisted = ip->CreateObjectNode(nullptr, _T("unlisted"));
  std::unordered_map<INode*, int> index;
  // IndexListedNodes fills the map from the lists. ListedNode gives the key to look up, so a group
  // member must map to its outer head's key to match set 1.
  effect->IndexListedNodes(index);
  INode* const nodes[] = {head, inner, member, loose, unlisted};
  for (int i = 0; i < 5; ++i) {
    inst.node = nodes[i];
    const auto found = index.find(Zvr3Line::ListedNode(nodes[i]));
    // A missing key stands for -1, the index IndexOfLineset gives for a null set. For loose both
    // answer 0, the first set listing it.
    EXPECT_EQ(found == index.end() ? -1 : found->second, effect->IndexOfLineset(effect->FindLinesetOfNode(&inst)))
        << "node " << i;
  }
}

TEST_F(LineEffect, RelinkReplacesLostMaterialsBySameNamedSceneMaterials) {
  // lost and scene share the name "wood"; other is "stone".
  std::vector<ReferenceTarget*> sets = MakeLinesets(2);
  effect->setLineset(sets);
  Mtl* lost = new StdMtl();
  lost->SetName(_T("wood"));
  Mtl* scene = new StdMtl();
  scene->SetName(_T("wood"));
  Mtl* other = new StdMtl();
  other->SetName(_T("stone"));
  INode* a = GetCOREInterface()->CreateObjectNode(nullptr, _T("a"));
  INode* b = GetCOREInterface()->CreateObjectNode(nullptr, _T("b"));
  // Only scene and other are assigned to nodes, so lost is on no node.
  a->SetMtl(scene);
  b->SetMtl(other);
  Ls(0)->AppendMtls({lost, other});
  Ls(1)->AppendMtls({scene});  // would otherwise be listed twice
  // One material is relinked.
  EXPECT_EQ(effect->RelinkMaterials(), 1);
  std::vector<Mtl*> mtls0, mtls1;
  Ls(0)->GetMtls(mtls0);
  Ls(1)->GetMtls(mtls1);
  // lost leaves set 0 and the scene material is added at the end, after other. Set 1's own listing
  // of scene is removed so that it stays listed once.
  EXPECT_EQ(mtls0, (std::vector<Mtl*>{other, scene}));
  EXPECT_TRUE(mtls1.empty());
  // A second call finds nothing to relink.
  EXPECT_EQ(effect->RelinkMaterials(), 0) << "nothing left to relink";
}

// ---------------------------------------------------------------------------------------
// line-set assignment

struct Assignment : LineEffect {
  // Five entries and one node with one render instance in the context. Tests set the instance's
  // node and material before each Build.
  void SetUp() override {
    LineEffect::SetUp();
    effect->setLineset(MakeLinesetsRef(5));
    node = GetCOREInterface()->CreateObjectNode(nullptr, _T("n"));
    inst.node = node;
    gc.SetRenderInstances(&inst, 1);
  }
  // Keeps the made sets in sets and hands back a reference to them for setLineset.
  std::vector<ReferenceTarget*>& MakeLinesetsRef(int n) {
    sets = MakeLinesets(n);
    return sets;
  }
  // Builds the table for the context at time 0, expects 1 from Build, and returns instance 0's
  // record. Each call rebuilds from the current lists.
  const LinesetAssignment::Instance& Build() {
    EXPECT_EQ(table.Build(effect, &gc, 0), 1);
    return *table.Get(0);
  }
  std::vector<ReferenceTarget*> sets;
  INode* node = nullptr;
  RenderInstance inst;
  RenderGlobalContext gc;
  LinesetAssignment table;
};

TEST_F(Assignment, TheEarlierClaimWins) {
  Mtl* mtl = new StdMtl();
  node->SetMtl(mtl);
  inst.mtl = mtl;
  Ls(2)->AppendObjects({node});
  Ls(0)->AppendMtls({mtl});
  // nodeLineset is the node's own claim, set 2.
  EXPECT_EQ(Build().nodeLineset, 2);
  // For each sub-material the lower index of node claim and material claim wins: 0 over 2.
  EXPECT_EQ(Build().subMtlLinesets, (std::vector<int>{0}));
  Ls(0)->RemoveMtls({mtl});
  Ls(3)->AppendMtls({mtl});
  // With the material in set 3, the node's set 2 comes first.
  EXPECT_EQ(Build().subMtlLinesets, (std::vector<int>{2}));
  Ls(2)->RemoveObjects({node});
  Ls(1)->AppendMtls({mtl});
  Ls(4)->AppendMtls({mtl});
  EXPECT_EQ(Build().nodeLineset, -1);
  // With no node claim, a material listed by sets 1, 3 and 4 takes the first, 1.
  EXPECT_EQ(Build().subMtlLinesets, (std::vector<int>{1}));
  // A material that is not a multi-material gives a single entry, so face id 7 maps to it.
  EXPECT_EQ(Build().LinesetOf(7), 1) << "every face shares the one entry";
}

TEST_F(Assignment, MultiMaterialsFollowTheirSubMaterials) {
  // outer has 5 slots; slot 3 holds inner, a 2-slot multi whose slot 1 is listed by set 1 and
  // whose slot 0 is a line-functions material. Outer slot 0 is a plain material, and slots 1, 2
  // and 4 are left unset.
  auto* outer = new MultiMtl(5);
  auto* inner = new MultiMtl(2);
  Mtl* innerSub1 = new StdMtl();
  inner->SetSubMtl(1, innerSub1);
  outer->SetSubMtl(3, inner);
  outer->SetSubMtl(0, new StdMtl());
  auto* lineMtl = new Zvr3MtlLine();
  inner->SetSubMtl(0, lineMtl);
  node->SetMtl(outer);
  inst.mtl = outer;
  Ls(4)->AppendObjects({node});
  Ls(1)->AppendMtls({innerSub1});
  const LinesetAssignment::Instance& r = Build();
  ASSERT_EQ(r.subMtlLinesets.size(), 5u);
  // Only outer slot 3 reaches a listed sub-material, through inner slot 1; every other slot falls
  // back to the node's set 4.
  EXPECT_EQ(r.subMtlLinesets, (std::vector<int>{4, 4, 4, 1, 4})) << "index 3 goes on into 3 mod 2";
  EXPECT_EQ(FindMtlLineset(outer, 13, effect, 4), 1);  // 13 mod 5 = 3, then 13 mod 2 = 1
  EXPECT_EQ(FindMtlLineset(outer, 8, effect, 4), 4);   // inner sub-material 0 is in no list
  // A null material, an object that is not a material, and a null effect each give -1.
  EXPECT_EQ(FindMtlLineset(nullptr, 0, effect, 4), -1);
  EXPECT_EQ(FindMtlLineset(node, 0, effect, 4), -1);
  EXPECT_EQ(FindMtlLineset(outer, 0, nullptr, 4), -1);

  // The line-functions search passes index 3 on unchanged: nothing below the inner one.
  PartialRenderParamInstance data;
  // One record per outer slot, 5 in all; none finds a line-functions material, so all read 0xFFFF.
  EXPECT_EQ(data.Initialize(&inst), 1);
  ASSERT_EQ(data.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(data.GetLineMtlSubIndex(i), 0xFFFF) << i;
}

// A material that is not a multi-material and names the next one in both of its slots.
struct ForkMtl : Mtl {
  // The class id is not a multi-material's, yet it reports sub-materials. NumSubMtls counts each
  // call in visits, and both slots return next.
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x2F0); }
  int NumSubMtls() override {
    ++visits;
    return next ? 2 : 0;
  }
  Mtl* GetSubMtl(int) override { return next; }
  Mtl* next = nullptr;
  int visits = 0;
};

TEST_F(Assignment, SharedSubMaterialsAreSearchedOnce) {
  // 32 levels: a search of every path would visit the last one 2^31 times.
  std::vector<std::unique_ptr<ForkMtl>> forks;
  // The forks are owned here and hold no references; only the leaf is held by keepLeaf.
  for (int i = 0; i < 32; ++i) forks.push_back(std::make_unique<ForkMtl>());
  Mtl* leaf = new StdMtl();
  ReferenceHolder keepLeaf;
  keepLeaf.SetRef(leaf);
  // Each fork points to the next one, and the last points to the leaf.
  for (int i = 0; i < 32; ++i) forks[i]->next = i + 1 < 32 ? forks[i + 1].get() : leaf;
  Ls(3)->AppendMtls({leaf});
  EXPECT_EQ(FindMtlLineset(forks[0].get(), 0, effect, 4), 3);
  // One call per fork shows each material's children are listed once, however many paths reach it.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(forks[i]->visits, 1) << i;
}

TEST_F(Assignment, WithoutMaterialTheNodeLinesetCoversEverything) {
  // Node listed by set 3, and no material on the instance.
  Ls(3)->AppendObjects({node});
  const LinesetAssignment::Instance& r = Build();
  EXPECT_TRUE(r.subMtlLinesets.empty());
  // Any face id, here 5, takes the node's set.
  EXPECT_EQ(r.LinesetOf(5), 3);
  // A new line set draws visible kinds 1 to 5.
  for (int j = 0; j < kEdgeKindSlots; ++j) EXPECT_EQ(r.edgeKindUse[j], j >= 1 && j <= 5) << j;
  // Both edge needs follow from a new set's defaults.
  EXPECT_TRUE(r.needsObjectEdges);
  EXPECT_TRUE(r.needsIsectEdges);
  // NeedsIntersectionEdges takes an instance index: 1 for instance 0, and 0 for indices outside
  // the one-instance table.
  EXPECT_EQ(table.NeedsIntersectionEdges(0), 1);
  EXPECT_EQ(table.NeedsIntersectionEdges(1), 0);
  EXPECT_EQ(table.NeedsIntersectionEdges(-1), 0);

  // Turning intersection edges off in set 3's edge-visible block clears that need alone.
  Ls(3)->GetParamBlockByID(kLinesetEdgeVisible)->SetValue(kEdgeIsect, 0, 0);
  EXPECT_FALSE(Build().needsIsectEdges);
  EXPECT_TRUE(Build().needsObjectEdges);
  PartialRenderParamInstance data;
  // Without a material the instance has no records, yet index 0 still answers 0xFFFF.
  EXPECT_EQ(data.Initialize(&inst), 1);
  EXPECT_EQ(data.Count(), 0);
  EXPECT_EQ(data.GetLineMtlSubIndex(0), 0xFFFF);
}

// An instance whose node lies inside a group takes the line set that lists the outermost
// group head; a node listed by itself keeps its own set.
TEST_F(Assignment, GroupMembersTakeTheLinesetOfTheirOutermostHead) {
  // The same group as in the lookup test: outer head, an inner head that is also a member, and a
  // member.
  Interface* ip = GetCOREInterface();
  INode* head = ip->CreateObjectNode(nullptr, _T("group"));
  INode* inner = ip->CreateObjectNode(nullptr, _T("inner"), head);
  INode* member = ip->CreateObjectNode(nullptr, _T("member"), inner);
  head->SetGroupHead(true);
  inner->SetGroupHead(true);
  inner->SetGroupMember(true);
  member->SetGroupMember(true);
  // Set 3 lists the outer head and set 1 the plain node.
  Ls(3)->AppendObjects({head});
  Ls(1)->AppendObjects({node});
  // The inner head and the member are listed in set 4 as well: the group's listing decides.
  Ls(4)->AppendObjects({inner, member});
  const struct {
    INode* node;
    int lineset;
  } cases[] = {{member, 3}, {inner, 3}, {head, 3}, {node, 1}};
  // Every group node, the outer head included, takes set 3.
  for (const auto& c : cases) {
    inst.node = c.node;
    EXPECT_EQ(Build().nodeLineset, c.lineset) << c.node->GetName();
  }
  // Unlisted, the group's members take no set at all.
  Ls(3)->RemoveObjects({head});
  // Set 4 still lists member directly, yet the result is -1, so a member's own listing is not
  // consulted.
  inst.node = member;
  EXPECT_EQ(Build().nodeLineset, -1);
}

TEST_F(Assignment, AnInstanceWithoutNodeOrEffectStaysEmpty) {
  // An instance without a node.
  inst.node = nullptr;
  const LinesetAssignment::Instance& r = Build();
  EXPECT_EQ(r.nodeLineset, -1);
  EXPECT_TRUE(r.subMtlLinesets.empty());
  EXPECT_FALSE(r.needsObjectEdges);
  LinesetAssignment::Instance record;
  // With a null effect SetupInstance returns 0; with the effect it returns 1.
  EXPECT_EQ(LinesetAssignment::SetupInstance(record, nullptr, &gc, 0, 0), 0);
  EXPECT_EQ(LinesetAssignment::SetupInstance(record, effect, &gc, 4, 0), 1);
  // A null context builds nothing but still returns 1, leaving the table with no instances.
  EXPECT_EQ(table.Build(effect, nullptr, 0), 1);
  EXPECT_EQ(table.Count(), 0);
}

TEST_F(Assignment, ColourReplacementFollowsEnableAndAmount) {
  // A 2-slot multi: slot 0 is plain and slot 1 a line-functions material. Its replacement settings
  // are stored per line kind, kind k at offset k - 1 from the outline parameters.
  auto* multi = new MultiMtl(2);
  multi->SetSubMtl(0, new StdMtl());
  auto* lineMtl = new Zvr3MtlLine();
  multi->SetSubMtl(1, lineMtl);
  node->SetMtl(multi);
  inst.mtl = multi;
  IParamBlock2* pb = lineMtl->GetParamBlock(0);
  // Kind 1 is enabled, red, with the default amount. Kind 2 is enabled, white, with amount 0. Kind
  // 3 gets only a colour.
  pb->SetValue(ParamID(kMlReplaceEnableOutline), 0, 1);
  pb->SetValue(ParamID(kMlReplaceColorOutline), 0, Color(1, 0, 0));
  pb->SetValue(ParamID(kMlReplaceEnableOutline + 1), 0, 1);
  pb->SetValue(ParamID(kMlReplaceColorOutline + 1), 0, Color(1, 1, 1));
  pb->SetValue(ParamID(kMlReplaceAmountOutline + 1), 0, 0.0f);
  pb->SetValue(ParamID(kMlReplaceColorOutline + 2), 0, Color(0, 1, 0));  // not enabled

  PartialRenderParamInstance data;
  ASSERT_EQ(data.Initialize(&inst), 1);
  // Evaluate reads the settings at time 0 before any override is applied.
  data.Evaluate(0);
  EXPECT_EQ(data.GetLineMtlSubIndex(0), 0xFFFF);
  // Face ids wrap by the slot count, so 3 mod 2 = 1. A face id of -1 gives 0xFFFF.
  EXPECT_EQ(data.GetLineMtlSubIndex(1), 1);
  EXPECT_EQ(data.GetLineMtlSubIndex(3), 1);
  EXPECT_EQ(data.GetLineMtlSubIndex(-1), 0xFFFF);
  struct Case {
    int sub, kind;
    Color expected;
  } cases[] = {
      {1, 1, Color(1, 0, 0)},           // amount 100: replaced
      {1, 2, Color(0.2f, 0.4f, 0.6f)},  // amount 0: untouched
      {1, 3, Color(0.2f, 0.4f, 0.6f)},  // not enabled
      {1, 0, Color(0.2f, 0.4f, 0.6f)},  {1, 11, Color(0.2f, 0.4f, 0.6f)},
      {0, 1, Color(0.2f, 0.4f, 0.6f)},  // no line-functions material
      {2, 1, Color(0.2f, 0.4f, 0.6f)},  // beyond the records
      {0x10001, 1, Color(1, 0, 0)},     // the index is taken as 16 bits
  };
  for (const Case& c : cases) {
    Color color(0.2f, 0.4f, 0.6f);
    // ApplyOverride takes a record index, not a face id: 2 is past the two records even though
    // face id 3 wraps.
    data.ApplyOverride(color, c.sub, c.kind);
    EXPECT_EQ(color, c.expected) << c.sub << " " << c.kind;
  }
  // The amount is read again by calling Evaluate after the change.
  pb->SetValue(ParamID(kMlReplaceAmountOutline), 0, 50.0f);
  data.Evaluate(0);
  Color half(0, 0, 1);
  data.ApplyOverride(half, 1, 1);
  // Amount 50 blends halfway: blue (0, 0, 1) and red (1, 0, 0) give (0.5, 0, 0.5).
  EXPECT_EQ(half, Color(0.5f, 0, 0.5f));
  EXPECT_EQ(lineMtl->NumDependents(), 2) << "the data keeps the sub-material referenced";
  data.Clear();
  // Clear drops the data's reference, leaving only the multi-material's.
  EXPECT_EQ(lineMtl->NumDependents(), 1);
}

}  // namespace
