/*
 * Exercises the line set plugin class through its class descriptor and its public accessors. Each
 * test gets its line sets from the fixture's Make, which keeps them referenced from a shared
 * holder so they stay alive for the test. TearDown drops those references and resets the scene.
 * The tests cover the reference layout: six parameter blocks at 0 to 5, four curve controls at 6
 * to 9, and twenty-two brush slots at 10 to 31 in two banks of eleven. They also cover how
 * GetBrush picks a slot from the edge switches, brush and object lists, reduction fill, cloning,
 * saving and loading, and undo.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "coreinterface.h"
#include "curve.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "geomobject.h"
#include "hostmaps.h"
#include "inode.h"
#include "lights.h"
#include "lines/brush.h"
#include "lines/lineset.h"
#include "message_listener.h"
#include "mtl.h"
#include "resource.h"
#include "scenefile.h"

namespace {

// Fixture that owns every line set and helper target a test makes, through one reference holder
// whose slots are filled in order.
struct LinesetTest : testing::Test {
  // Releases the held targets before the scene reset, so nothing a test made is still referenced
  // when the next test starts.
  void TearDown() override {
    holder.SetNumRefs(0);
    GetCOREInterface()->ResetScene();
  }

  // A new line set, kept alive by the fixture.
  Zvr3Lineset* Make() {
    // The descriptor hands back a generic object; the cast relies on this descriptor only making
    // line sets.
    auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
    // Held before it is returned, so the caller never sees an unreferenced line set.
    Hold(ls);
    return ls;
  }
  // HoldSuspend keeps the reference change out of the undo stack; ConstructionRecordsNoUndo relies
  // on this, because Make goes through here inside an open hold.
  void Hold(ReferenceTarget* t) {
    HoldSuspend suspend;
    // Each held target takes the next free slot of the sixteen sized in the constructor.
    holder.ReplaceReference(held++, t);
  }

  ReferenceHolder holder;
  int held = 0;
  LinesetTest() { holder.SetNumRefs(16); }
};

// Expected name of a new brush: the brush class name from the string table, followed by "#" and
// the number, so n = 3 gives that name plus "#3".
MSTR BrushName(int n) {
  TCHAR text[128];
  _sntprintf(text, 128, _T("#%d"), n);
  return MSTR(GetString(1200)) + text;  // the brush class name
}

TEST_F(LinesetTest, RegisteredAtIndexSevenWithItsSixBlocks) {
  // Index 7 once every class of the table is in; before that the list closes its gaps.
  if (LibNumberClasses() == 19) {
    EXPECT_EQ(LibClassDesc(7), GetZvr3LinesetDesc());
  }
  // Scans the whole class list, so this part holds whatever the class count is.
  bool listed = false;
  for (int i = 0; i < LibNumberClasses(); ++i) listed |= LibClassDesc(i) == GetZvr3LinesetDesc();
  EXPECT_TRUE(listed);
  ClassDesc2* cd = GetZvr3LinesetDesc();
  EXPECT_EQ(cd->SuperClassID(), SClass_ID(0x200));
  EXPECT_EQ(cd->ClassID(), Class_ID(0x20101757, 0x081403f9));
  EXPECT_EQ(cd->IsPublic(), 0);
  EXPECT_EQ(MSTR(cd->InternalName()), MSTR(_T("Zevrin3_LineSet")));
  EXPECT_EQ(MSTR(cd->ClassName()), MSTR(GetString(1100)));
  EXPECT_EQ(MSTR(cd->Category()), MSTR());
  // Block internal names in ID order; the loop below also checks that block i has ID i, which
  // later tests rely on when they mix GetParamBlock(i) and GetParamBlockByID(i).
  const TCHAR* names[] = {_T("basic"), _T("dampRoll"), _T("edgeVisible"),
                          _T("edgeInvisible"), _T("dampVisible"), _T("dampInvisible")};
  ASSERT_EQ(cd->NumParamBlockDescs(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(cd->GetParamBlockDesc(i)->ID(), i);
    EXPECT_EQ(MSTR(cd->GetParamBlockDesc(i)->InternalName()), MSTR(names[i]));
  }
}

TEST_F(LinesetTest, CreationRaisesTheObjectCreatedFlag) {
  // Cleared first, so only this creation can set the flag to 1.
  PluginObjectCreated = 0;
  Make();
  EXPECT_EQ(PluginObjectCreated, 1);
}

TEST_F(LinesetTest, NewLinesetHoldsTwentyTwoNumberedBrushes) {
  Zvr3Lineset* ls = Make();
  // Thirty-two references: six blocks, four curve controls and twenty-two brush slots.
  ASSERT_EQ(ls->NumRefs(), 32);
  EXPECT_EQ(ls->NumSubs(), 32);
  std::set<ReferenceTarget*> distinct;
  for (int v = 0; v < 2; ++v) {
    for (int kind = 0; kind < 11; ++kind) {
      Zvr3Brush* b = ls->GetSlotBrush(v, kind);
      ASSERT_NE(b, nullptr) << v << " " << kind;
      // Slot reference index is 10 + 11 × bank + kind; bank 1 kind 3, for example, is reference
      // 24.
      EXPECT_EQ(ls->GetReference(10 + 11 * v + kind), b);
      // Names count kinds from 1 and restart in each bank, so the two banks carry the same names.
      EXPECT_EQ(b->GetName(), BrushName(kind + 1));
      EXPECT_EQ(ls->SubAnimName(10 + 11 * v + kind), BrushName(kind + 1));
      EXPECT_NE(b->GetDetail(), nullptr);
      distinct.insert(b);
    }
  }
  // Twenty-two distinct pointers show that a new line set shares no brush between slots.
  EXPECT_EQ(distinct.size(), 22u);
  // One past the last reference and a negative sub-anim index both answer null rather than
  // failing.
  EXPECT_EQ(ls->GetReference(32), nullptr);
  EXPECT_EQ(ls->SubAnim(-1), nullptr);
}

TEST_F(LinesetTest, BlocksAndSubAnimNames) {
  Zvr3Lineset* ls = Make();
  ASSERT_EQ(ls->NumParamBlocks(), 6);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(ls->GetParamBlock(i), nullptr);
    EXPECT_EQ(ls->GetParamBlock(i), ls->GetReference(i));
    EXPECT_EQ(ls->GetParamBlockByID(short(i)), ls->GetParamBlock(i));
    // Parameter blocks carry no sub-anim name; only the curves and brushes do.
    EXPECT_EQ(ls->SubAnimName(i), MSTR());
  }
  EXPECT_EQ(ls->GetParamBlock(6), nullptr);
  EXPECT_EQ(ls->GetParamBlockByID(6), nullptr);
  EXPECT_EQ(ls->SubAnimName(6), MSTR(_T("SizeDampCurve_Visible")));
  EXPECT_EQ(ls->SubAnimName(7), MSTR(_T("AlphaDampCurve_Visible")));
  EXPECT_EQ(ls->SubAnimName(8), MSTR(_T("SizeDampCurve_Invisible")));
  EXPECT_EQ(ls->SubAnimName(9), MSTR(_T("AlphaDampCurve_Invisible")));
  EXPECT_EQ(ls->SubAnimName(32), MSTR());
  // Empties visible slot 3, which is reference 10 + 3 = 13, so that sub-anim's name must come from
  // the brush in the slot.
  ls->SetSlotBrush(0, 3, nullptr);
  EXPECT_EQ(ls->SubAnimName(13), MSTR());
  // A new line set has ID 1 and is enabled.
  EXPECT_EQ(ls->GetParamBlock(kLinesetBasic)->GetInt(kLsID), 1);
  EXPECT_EQ(ls->GetParamBlock(kLinesetBasic)->GetInt(kLsEnable), 1);
  EXPECT_EQ(MSTR(ls->GetName()), MSTR());
}

TEST_F(LinesetTest, ReductionCurvesStartWithTheirDefaultShape) {
  Zvr3Lineset* ls = Make();
  for (int ref = 6; ref <= 9; ++ref) {
    // References 6 to 9 must be curve controls, not just any target.
    auto* control = dynamic_cast<ICurveCtl*>(ls->GetReference(ref));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetCCFlags(), DWORD(0x5FB77));
    EXPECT_EQ(control->GetDisplayMode(), DWORD(1));
    EXPECT_EQ(control->GetXRange(), CurveXY(0, 1));
    EXPECT_EQ(control->GetYRange(), CurveXY(0, 1));
    ASSERT_EQ(control->GetNumCurves(), 1);
    ICurve* c = control->GetControlCurve(0);
    ASSERT_EQ(c->GetNumPts(), 2);
    EXPECT_EQ(c->GetLookupTableSize(), 128);
    const CurvePoint p0 = c->GetPoint(0, 0), p1 = c->GetPoint(0, 1);
    EXPECT_EQ(p0.p, CurveXY(0.0f, 1.0f));
    EXPECT_EQ(p0.out, CurveXY(0.05f, -1.0f));
    EXPECT_EQ(p0.flags & 0xb, 0xb);
    // The size curves are references 6 and 8, one per bank; they end at 0.1, while the alpha
    // curves end at 0.
    const bool size = ref == 6 || ref == 8;
    EXPECT_EQ(p1.p, CurveXY(1.0f, size ? 0.1f : 0.0f));
    EXPECT_EQ(p1.in, CurveXY(-0.5f, 0.1f));
    EXPECT_EQ(p1.flags & 0xb, 0xb);
    // The line set is the curve control's only resource maker.
    EXPECT_EQ(control->NumResourceMakers(), 1);
    EXPECT_EQ(control->GetResourceMaker(0), ls);
  }
  // Bank v maps to reference 6 + 2v for size and 7 + 2v for alpha; bank 2 has no curve and answers
  // null.
  EXPECT_EQ(ls->GetSizeCurveControl(1), ls->GetReference(8));
  EXPECT_EQ(ls->GetAlphaCurveControl(0), ls->GetReference(7));
  EXPECT_EQ(ls->GetSizeCurveControl(2), nullptr);
}

TEST_F(LinesetTest, EdgeAndReductionParametersCarryTheirBankSuffix) {
  ClassDesc2* cd = GetZvr3LinesetDesc();
  ParamBlockDesc2* edgeV = cd->GetParamBlockDescByID(kLinesetEdgeVisible);
  ParamBlockDesc2* edgeH = cd->GetParamBlockDescByID(kLinesetEdgeInvisible);
  ParamBlockDesc2* dampV = cd->GetParamBlockDescByID(kLinesetDampVisible);
  ParamBlockDesc2* dampH = cd->GetParamBlockDescByID(kLinesetDampInvisible);
  EXPECT_EQ(edgeV->GetParamDefByIndex(0)->internalName, MSTR(_T("edgeOutlineVisible")));
  // The suffixed name finds the same definition as the shared parameter ID, and the bare name
  // finds nothing.
  EXPECT_EQ(edgeH->FindParamByName(_T("edgeOutlineInvisible")), edgeH->GetParamDef(kEdgeOutline));
  EXPECT_EQ(edgeH->FindParamByName(_T("edgeOutline")), nullptr);
  EXPECT_EQ(dampH->GetParamDefByIndex(dampH->Count() - 1)->internalName,
            MSTR(_T("zAlphaObjectNodeInvisible")));
  EXPECT_EQ(dampV->FindParamByName(_T("zScaleMinVisible")), dampV->GetParamDef(kZScaleMin));
  EXPECT_EQ(dampV->FindParamByName(_T("zScaleMin")), nullptr);
  // No parameter of the four keeps its bare name.
  for (ParamBlockDesc2* d : {edgeV, edgeH, dampV, dampH}) {
    const MSTR suffix = (d == edgeV || d == dampV) ? _T("Visible") : _T("Invisible");
    for (int i = 0; i < d->Count(); ++i) {
      const ParamDef* p = d->GetParamDefByIndex(i);
      // Each internal name is its original name plus the bank suffix, for example edgeOutline with
      // Invisible gives edgeOutlineInvisible.
      EXPECT_EQ(p->internalName, p->originalName + suffix);
    }
  }
  EXPECT_EQ(dampV->Count(), 10);
  EXPECT_EQ(edgeV->Count(), 15);
}

TEST_F(LinesetTest, HiddenEdgeSwitchesStartOff) {
  Zvr3Lineset* ls = Make();
  IParamBlock2* v = ls->GetEdgeBlock(0);
  IParamBlock2* h = ls->GetEdgeBlock(1);
  // In the visible bank edge switches 0 to 4 start on and switch 5 starts off; every switch of the
  // hidden bank starts off.
  const int visible[] = {1, 1, 1, 1, 1, 0};
  for (int id = 0; id < 6; ++id) {
    EXPECT_EQ(v->GetInt(ParamID(id)), visible[id]) << id;
    EXPECT_EQ(h->GetInt(ParamID(id)), 0) << id;
  }
  for (IParamBlock2* b : {v, h}) {
    EXPECT_EQ(b->GetFloat(kEdgeNormalMax), 180.0f);
    EXPECT_EQ(b->GetFloat(kEdgeNormalMin), 45.0f);
    EXPECT_EQ(b->GetInt(kEdgeNormalWire), 0);
    // Parameters 9 to 14 start at zero in both banks.
    for (int id = 9; id <= 14; ++id) EXPECT_EQ(b->GetInt(ParamID(id)), 0);
  }
  // Defaults of the hidden bank's reduction block.
  IParamBlock2* d = ls->GetDampBlock(1);
  EXPECT_EQ(d->GetFloat(kZScaleMin), 100.0f);
  EXPECT_EQ(d->GetFloat(kZAlphaMax), 1000.0f);
  EXPECT_EQ(d->GetInt(kZScaleEnable), 0);
}

TEST_F(LinesetTest, GetBrushOfANewLineset) {
  Zvr3Lineset* ls = Make();
  Zvr3Brush* mainBrush = ls->GetSlotBrush(0, 0);
  for (int kind = 0; kind <= 10; ++kind) {
    // In a new visible bank kinds 1 to 5 draw with the main brush; kind 0 and kinds 6 to 10 draw
    // nothing.
    Zvr3Brush* expected = kind >= 1 && kind <= 5 ? mainBrush : nullptr;
    EXPECT_EQ(ls->GetBrush(0, kind, 0), expected) << kind;
    // The hidden bank draws nothing at first, because all its switches start off.
    EXPECT_EQ(ls->GetBrush(1, kind, 0), nullptr) << kind;
  }
  // Banks outside 0 and 1 answer null.
  EXPECT_EQ(ls->GetBrush(2, 1, 0), nullptr);
  EXPECT_EQ(ls->GetBrush(-1, 1, 0), nullptr);
}

TEST_F(LinesetTest, RespectiveSwitchPicksTheKindsOwnSlot) {
  Zvr3Lineset* ls = Make();
  // With the respective-object switch on, EDGE_OBJECT takes its own slot instead of the main
  // brush.
  ls->GetEdgeBlock(0)->SetValue(kRespectiveObjectEnable, 0, 1);
  EXPECT_EQ(ls->GetBrush(0, EDGE_OBJECT, 0), ls->GetSlotBrush(0, EDGE_OBJECT));
  // The other kinds that a new visible bank draws still use the main brush.
  for (int kind : {1, 3, 4, 5}) EXPECT_EQ(ls->GetBrush(0, kind, 0), ls->GetSlotBrush(0, 0));
  // An empty own slot draws nothing rather than falling back to the main brush.
  ls->SetSlotBrush(0, EDGE_OBJECT, nullptr);
  EXPECT_EQ(ls->GetBrush(0, EDGE_OBJECT, 0), nullptr);
  // Hidden bank: switch on, main brush.
  ls->GetEdgeBlock(1)->SetValue(kEdgeNormal, 0, 1);
  EXPECT_EQ(ls->GetBrush(1, EDGE_NORMAL, 0), ls->GetSlotBrush(1, 0));
}

// Each kind's switch and own-brush switch changed alone, in either bank, with every kind of
// that bank drawn: only that kind leaves the main brush (for its own slot, or for none).
TEST_F(LinesetTest, EachKindsSwitchesChangeOnlyThatKind) {
  // Covers both banks, every drawable kind, and both the own-brush switch and the off switch:
  // twenty-four fresh line sets.
  for (int v : {LINE_VISIBLE, LINE_HIDDEN}) {
    for (int kind = EDGE_OUTLINE; kind <= EDGE_NORMAL; ++kind) {
      for (bool own : {true, false}) {
        SCOPED_TRACE(testing::Message() << "bank " << v << " kind " << kind << (own ? " own brush" : " off"));
        // A holder local to each pass keeps the line set alive without using up the fixture's
        // sixteen slots.
        ReferenceHolder keep;
        auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
        keep.SetRef(ls);
        IParamBlock2* edges = ls->GetEdgeBlock(v);
        // Turns on every kind of this bank, so that any kind other than the one under test draws
        // with the main brush.
        for (int id = kEdgeOutline; id <= kEdgeNormal; ++id) edges->SetValue(ParamID(id), 0, 1);
        // Switch IDs are kind offsets from the first switch of each run, so both runs must follow
        // kind order.
        if (own)
          edges->SetValue(ParamID(kRespectiveOutlineEnable + kind - 1), 0, 1);
        else
          edges->SetValue(ParamID(kEdgeOutline + kind - 1), 0, 0);
        for (int k = EDGE_OUTLINE; k <= EDGE_NORMAL; ++k) {
          // By default a kind draws with the bank's main brush; only the kind under test may
          // differ.
          Zvr3Brush* expected = ls->GetSlotBrush(v, EDGE_MAIN);
          if (k == kind) expected = own ? ls->GetSlotBrush(v, kind) : nullptr;
          EXPECT_EQ(ls->GetBrush(v, k, 0), expected) << k;
          // The other bank keeps its own settings.
          EXPECT_EQ(ls->GetBrush(1 - v, k, 0), v == LINE_HIDDEN && k <= EDGE_MATID ? ls->GetSlotBrush(0, 0) : nullptr)
              << k;
        }
      }
    }
  }
}

TEST_F(LinesetTest, AccessorsAnswerNullForForeignObjectsInTheirSlots) {
  Zvr3Lineset* ls = Make();
  // A map is placed in a brush slot: the reference takes it, but accessors typed as brushes must
  // not.
  auto* checker = new Checker();
  ls->SetSlotBrush(0, 0, checker);
  EXPECT_EQ(ls->GetReference(10), checker);
  // The slot holds the map, yet the typed accessor answers null, and so does GetBrush, which draws
  // from that slot.
  EXPECT_EQ(ls->GetSlotBrush(0, 0), nullptr);
  EXPECT_EQ(ls->GetBrush(0, 1, 0), nullptr);
  // A block of another class in the edge slot.
  Zvr3Brush* brush = ls->GetSlotBrush(0, 1);
  // Puts a brush's own block in the visible edge-block slot; the edge accessor rejects it, so edge
  // reads fall back to null or 0.
  ls->ReplaceReference(kRefEdgeVisible, brush->GetBlock());
  EXPECT_EQ(ls->GetEdgeBlock(0), nullptr);
  EXPECT_EQ(ls->GetBrush(0, 2, 0), nullptr);
  EXPECT_EQ(ls->GetNormalMinCos(0, 0), 0.0f);
  // A curve slot holding a map.
  ls->ReplaceReference(kRefSizeCurveVisible, new Checker());
  EXPECT_EQ(ls->GetSizeCurveControl(0), nullptr);
  // Bank 3 has no slots, so the call changes nothing.
  ls->SetSlotBrush(3, 0, brush);  // no slot: ignored
  // Kinds run 0 to 10, so kind 11 has no slot; bank 1 kind 10 is 10 + 11 + 10 = 31, the last
  // reference.
  EXPECT_EQ(Zvr3Lineset::BrushSlot(0, 11), -1);
  EXPECT_EQ(Zvr3Lineset::BrushSlot(1, 10), 31);
}

// A brush list fills its bank's slots in order, up to its seven places (main brush and the
// six line kinds); a longer list or one holding anything but brushes is refused and changes
// no slot.
TEST_F(LinesetTest, BrushListsFillTheirBanksSlots) {
  struct Case {
    const char* what;
    // bank is the one the list goes to; count is how many entries the list has.
    int bank, count;
    // foreign puts a map at position 2; taken is whether the list is expected to be accepted.
    bool foreign, taken;
  } cases[] = {
      {"visible, every place", LINE_VISIBLE, 7, false, true},
      {"hidden, every place", LINE_HIDDEN, 7, false, true},
      {"visible, the first three", LINE_VISIBLE, 3, false, true},
      {"visible, one too many", LINE_VISIBLE, 8, false, false},
      {"hidden, every slot", LINE_HIDDEN, 11, false, false},
      {"hidden, with a map among them", LINE_HIDDEN, 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zvr3Lineset* ls = Make();
    std::vector<Zvr3Brush*> before;
    // Snapshot of the bank before the call, to show that a refused list changes no slot.
    for (int k = 0; k < EDGE_SLOT_COUNT; ++k) before.push_back(ls->GetSlotBrush(c.bank, k));
    std::vector<ReferenceTarget*> items;
    for (int k = 0; k < c.count; ++k)
      items.push_back(c.foreign && k == 2 ? static_cast<ReferenceTarget*>(new Checker())
                                          : static_cast<ReferenceTarget*>(GetBrushDesc()->Create()));
    // Kept alive whatever the list does with them.
    for (ReferenceTarget* t : items) Hold(t);
    MSTR reason;
    // Acceptance and an empty reason go together: a refusal always explains itself.
    EXPECT_EQ(ls->SetObjectList(c.bank, items, reason), c.taken);
    EXPECT_EQ(reason.empty(), c.taken);
    for (int k = 0; k < EDGE_SLOT_COUNT; ++k) {
      // An accepted list replaces only its first count slots: three entries change slots 0 to 2
      // and leave slots 3 to 10 as before.
      Zvr3Brush* expected = c.taken && k < c.count ? static_cast<Zvr3Brush*>(items[k]) : before[k];
      EXPECT_EQ(ls->GetSlotBrush(c.bank, k), expected) << k;
    }
  }
  // Each bank's list is exposed under its own name.
  EXPECT_STREQ(Make()->ObjectListName(LINE_VISIBLE), _T("visibleBrushes"));
  EXPECT_STREQ(Make()->ObjectListName(LINE_HIDDEN), _T("hiddenBrushes"));
}

// An empty entry of a brush list empties its slot, in either bank, wherever it stands.
TEST_F(LinesetTest, EmptyEntriesOfABrushListEmptyTheirSlots) {
  for (int bank : {LINE_VISIBLE, LINE_HIDDEN}) {
    SCOPED_TRACE(bank);
    Zvr3Lineset* ls = Make();
    std::vector<ReferenceTarget*> full;
    for (int k = 0; k < 4; ++k) full.push_back(static_cast<ReferenceTarget*>(GetBrushDesc()->Create()));
    for (ReferenceTarget* t : full) Hold(t);
    MSTR reason;
    // Fills slots 0 to 3 first, so the gaps below have brushes to clear.
    ASSERT_TRUE(ls->SetObjectList(bank, full, reason));
    // Null at positions 0 and 2 must empty those slots; positions 1 and 3 keep the same brushes.
    std::vector<ReferenceTarget*> gaps{nullptr, full[1], nullptr, full[3]};
    EXPECT_TRUE(ls->SetObjectList(bank, gaps, reason)) << reason;
    EXPECT_TRUE(reason.empty());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<ReferenceTarget*>(ls->GetSlotBrush(bank, k)), gaps[size_t(k)]) << k;
  }
}

TEST_F(LinesetTest, NormalAngleCosines) {
  Zvr3Lineset* ls = Make();
  IParamBlock2* b = ls->GetEdgeBlock(1);
  struct Case {
    float degrees;
    float cosine;
  } cases[] = {{0.0f, 1.0f}, {180.0f, -1.0f}, {90.0f, std::cos(90.0f * 0.017453292f)},
               {45.0f, std::cos(45.0f * 0.017453292f)}};
  for (const Case& c : cases) {
    // Min and max are set to the same angle in the hidden bank, bank 1, and both accessors are
    // read for it.
    b->SetValue(kEdgeNormalMin, 0, c.degrees);
    b->SetValue(kEdgeNormalMax, 0, c.degrees);
    EXPECT_EQ(ls->GetNormalMinCos(0, 1), c.cosine) << c.degrees;
    EXPECT_EQ(ls->GetNormalMaxCos(0, 1), c.cosine) << c.degrees;
  }
  // The float cosine of 90 degrees is tiny but not zero, which shows the accessor computes it
  // rather than treating 90 as a special case.
  b->SetValue(kEdgeNormalMin, 0, 90.0f);
  EXPECT_NE(ls->GetNormalMinCos(0, 1), 0.0f);
  EXPECT_LT(std::fabs(ls->GetNormalMinCos(0, 1)), 1e-6f);
  // The wire setting is per bank; setting bank 1 leaves bank 0 at 0.
  ls->SetNormalWire(0, 1, 1);
  EXPECT_EQ(ls->GetNormalWire(0, 1), 1);
  EXPECT_EQ(ls->GetNormalWire(0, 0), 0);
}

TEST_F(LinesetTest, GroupIndexAndBasicReads) {
  Zvr3Lineset* ls = Make();
  IParamBlock2* b = ls->GetParamBlock(kLinesetBasic);
  // Pairs of ID and expected group index: the index is the ID minus one, so ID 4 gives 3.
  const int ids[][2] = {{1, 0}, {4, 3}, {8, 7}};
  for (auto& c : ids) {
    b->SetValue(kLsID, 0, c[0]);
    EXPECT_EQ(ls->GetGroupIndex(0), c[1]);
  }
  b->SetValue(kLsMaskOtherHiddenLine, 0, 1);
  EXPECT_EQ(ls->GetMaskOtherHiddenLine(), 1);
  b->SetValue(kLsCombineBetweemObjects, 0, 1);
  EXPECT_EQ(ls->GetCombineBetweemObjects(0), 1);
  b->SetValue(kLsEnable, 0, 0);
  EXPECT_EQ(ls->GetEnable(0), 0);
}

// Each switch of the basic block and each normal angle set alone on a fresh line set: only
// its own accessor answers differently from a new line set's.
TEST_F(LinesetTest, EachBasicSwitchAndNormalAngleReadsAlone) {
  struct Reads {
    int enable, combine, mask, group;
    float minCos[2], maxCos[2];
    int wire[2];
    // A defaulted comparison lets a whole new-line-set read be checked at once.
    bool operator==(const Reads&) const = default;
  };
  // Reads every accessor the cases touch, for both banks where the accessor takes a bank.
  auto read = [](Zvr3Lineset* ls) {
    Reads r{ls->GetEnable(0), ls->GetCombineBetweemObjects(0), ls->GetMaskOtherHiddenLine(), ls->GetGroupIndex(0),
            {}, {}, {}};
    for (int v = 0; v < 2; ++v) {
      r.minCos[v] = ls->GetNormalMinCos(0, v);
      r.maxCos[v] = ls->GetNormalMaxCos(0, v);
      r.wire[v] = ls->GetNormalWire(0, v);
    }
    return r;
  };
  // cos 45°, the value the default minimum angle reads as.
  const float c45 = std::cos(45.0f * 0.017453292f);
  // A new line set: on, no combining or masking, group 1, angles 45 to 180 in both banks.
  const Reads fresh{1, 0, 0, 0, {c45, c45}, {-1.0f, -1.0f}, {0, 0}};
  EXPECT_EQ(read(Make()), fresh);
  struct Case {
    const char* what;
    int block;
    ParamID id;
    float value;
    // Edits a copy of the new-line-set reads into what this case alone should change.
    void (*expect)(Reads&);
  } cases[] = {
      {"enable", kLinesetBasic, kLsEnable, 0, [](Reads& r) { r.enable = 0; }},
      {"combine", kLinesetBasic, kLsCombineBetweemObjects, 1, [](Reads& r) { r.combine = 1; }},
      {"mask", kLinesetBasic, kLsMaskOtherHiddenLine, 1, [](Reads& r) { r.mask = 1; }},
      {"id", kLinesetBasic, kLsID, 3, [](Reads& r) { r.group = 2; }},
      {"visible min", kLinesetEdgeVisible, kEdgeNormalMin, 0, [](Reads& r) { r.minCos[0] = 1.0f; }},
      {"visible max", kLinesetEdgeVisible, kEdgeNormalMax, 0, [](Reads& r) { r.maxCos[0] = 1.0f; }},
      {"hidden min", kLinesetEdgeInvisible, kEdgeNormalMin, 180, [](Reads& r) { r.minCos[1] = -1.0f; }},
      {"hidden max", kLinesetEdgeInvisible, kEdgeNormalMax, 0, [](Reads& r) { r.maxCos[1] = 1.0f; }},
      {"visible wire", kLinesetEdgeVisible, kEdgeNormalWire, 1, [](Reads& r) { r.wire[0] = 1; }},
      {"hidden wire", kLinesetEdgeInvisible, kEdgeNormalWire, 1, [](Reads& r) { r.wire[1] = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zvr3Lineset* ls = Make();
    IParamBlock2* b = ls->GetParamBlock(c.block);
    // Each case value is stored as a float, so integer parameters are set through an int to match
    // their type.
    if (b->GetParameterType(c.id) == TYPE_FLOAT)
      b->SetValue(c.id, 0, c.value);
    else
      b->SetValue(c.id, 0, int(c.value));
    Reads expected = fresh;
    c.expect(expected);
    const Reads got = read(ls);
    // Compared field by field, so a failure names the read that moved.
    EXPECT_EQ(got.enable, expected.enable);
    EXPECT_EQ(got.combine, expected.combine);
    EXPECT_EQ(got.mask, expected.mask);
    EXPECT_EQ(got.group, expected.group);
    for (int v = 0; v < 2; ++v) {
      EXPECT_EQ(got.minCos[v], expected.minCos[v]) << v;
      EXPECT_EQ(got.maxCos[v], expected.maxCos[v]) << v;
      EXPECT_EQ(got.wire[v], expected.wire[v]) << v;
    }
  }
}

TEST_F(LinesetTest, FillReduction) {
  Zvr3Lineset* ls = Make();
  IParamBlock2* d = ls->GetDampBlock(0);
  // Visible bank: scale reduction on with min equal to max, so its range is zero; alpha reduction
  // and the object option are on.
  d->SetValue(kZScaleEnable, 0, 1);
  d->SetValue(kZScaleMin, 0, 500.0f);
  d->SetValue(kZScaleMax, 0, 500.0f);
  d->SetValue(kZAlphaEnable, 0, 1);
  d->SetValue(kZAlphaObjectEnable, 0, 1);
  BrushParams p{};
  ls->FillReduction(0, 0, p);
  // With a zero scale range, neither a size curve nor an inverse range is filled in.
  EXPECT_EQ(p.sizeReductionCurve, nullptr);
  EXPECT_EQ(p.zScaleInvRange, 0.0f);
  EXPECT_EQ(p.alphaReductionCurve, ls->GetAlphaCurveControl(0)->GetControlCurve(0));
  // The alpha range keeps the bank defaults, 900 apart, which gives an inverse range of 1/900.
  EXPECT_EQ(p.zAlphaInvRange, 1.0f / 900.0f);
  // The object option is requested, but without a node it stays off.
  EXPECT_EQ(p.zAlphaObjectEnable, 0) << "no node set";

  // The node sits at (1, 2, 3), so its transform's translation should become the object position.
  INode* node = GetCOREInterface()->CreateObjectNode(nullptr, _T("ref"));
  node->SetNodeTM(0, Matrix3::Translation({1, 2, 3}));
  d->SetValue(kZAlphaObjectNode, 0, static_cast<ReferenceTarget*>(node));
  BrushParams q{};
  ls->FillReduction(0, 0, q);
  EXPECT_EQ(q.zAlphaObjectEnable, 1);
  EXPECT_EQ(q.zAlphaObjectPos[0], 1.0f);
  EXPECT_EQ(q.zAlphaObjectPos[2], 3.0f);

  // Bank 2 has no reduction block, so the call leaves every field as it was.
  BrushParams untouched{};
  untouched.zScaleMin = 7.0f;
  ls->FillReduction(0, 2, untouched);
  EXPECT_EQ(untouched.zScaleMin, 7.0f);
}

// The visible and the hidden lines each take their own bank's reduction and curves.
TEST_F(LinesetTest, FillReductionTakesTheBankOfItsVisibility) {
  Zvr3Lineset* ls = Make();
  for (int v = 0; v < 2; ++v) {
    IParamBlock2* d = ls->GetDampBlock(v);
    d->SetValue(kZScaleEnable, 0, 1);
    // Scale ranges are 20 − 10 = 10 for bank 0 and 30 − 11 = 19 for bank 1, giving inverse ranges
    // 0.1 and 1/19.
    d->SetValue(kZScaleMin, 0, 10.0f + v);
    d->SetValue(kZScaleMax, 0, 20.0f + 10 * v);
    d->SetValue(kZAlphaEnable, 0, 1);
    d->SetValue(kZAlphaMin, 0, 40.0f + v);
    d->SetValue(kZAlphaMax, 0, 50.0f + v);
  }
  // The two banks' curves are distinct, so pointer equality below shows which bank was used.
  ASSERT_NE(ls->GetSizeCurveControl(0)->GetControlCurve(0), ls->GetSizeCurveControl(1)->GetControlCurve(0));
  for (int v = 0; v < 2; ++v) {
    SCOPED_TRACE(v);
    BrushParams p{};
    ls->FillReduction(0, v, p);
    EXPECT_EQ(p.sizeReductionCurve, ls->GetSizeCurveControl(v)->GetControlCurve(0));
    EXPECT_EQ(p.alphaReductionCurve, ls->GetAlphaCurveControl(v)->GetControlCurve(0));
    EXPECT_EQ(p.zScaleMin, 10.0f + v);
    EXPECT_EQ(p.zScaleInvRange, v ? 1.0f / 19 : 0.1f);
    EXPECT_EQ(p.zAlphaMin, 40.0f + v);
  }
}

TEST_F(LinesetTest, ObjectAndMaterialLists) {
  Zvr3Lineset* ls = Make();
  Interface* ip = GetCOREInterface();
  INode* a = ip->CreateObjectNode(nullptr, _T("a"));
  INode* b = ip->CreateObjectNode(nullptr, _T("b"));
  INode* c = ip->CreateObjectNode(nullptr, _T("c"));
  // An empty append adds nothing.
  ls->AppendObjects({});
  EXPECT_EQ(ls->GetObjectCount(), 0);
  ls->AppendObjects({a, b, c});
  EXPECT_TRUE(macroRecorder->Enabled());
  // Prefilled with a null; the result equals the three nodes alone, so GetObjects replaces the
  // vector's contents.
  std::vector<INode*> nodes{nullptr};
  ls->GetObjects(nodes);
  EXPECT_EQ(nodes, (std::vector<INode*>{a, b, c}));
  ls->RemoveObjects({a, c});
  EXPECT_EQ(ls->GetObjectCount(), 1);
  EXPECT_EQ(ls->GetObject(0), b);
  // An index past the end answers null.
  EXPECT_EQ(ls->GetObject(1), nullptr);

  auto* m1 = new StdMtl();
  auto* m2 = new StdMtl();
  // A null material is kept as an entry of its own.
  ls->AppendMtls({m1, nullptr, m2});
  // Unlike GetObjects, GetMtls appends, so the prefilled m2 stays at the front.
  std::vector<Mtl*> mtls{m2};
  ls->GetMtls(mtls);
  EXPECT_EQ(mtls, (std::vector<Mtl*>{m2, m1, nullptr, m2}));
  // Removing m1 leaves the null entry and m2, in that order.
  ls->RemoveMtls({m1});
  EXPECT_EQ(ls->GetMtlCount(), 2);
  EXPECT_EQ(ls->GetMtl(1), m2);
  EXPECT_EQ(ls->GetMtl(-1), nullptr);
}

// Set as a scene sets them, the objects are geometry: a light or a camera, with no faces to
// draw lines of, is refused by name and leaves the list as it was.
TEST_F(LinesetTest, ObjectsSetThroughTheBlockRefuseLightsAndCameras) {
  Zvr3Lineset* ls = Make();
  Interface* ip = GetCOREInterface();
  INode* box = ip->CreateObjectNode(nullptr, _T("box"));
  // A light node and a camera node, next to a plain node that is accepted.
  INode* lamp = ip->CreateObjectNode(new OmniLight(), _T("lamp"));
  INode* eye = ip->CreateObjectNode(new CameraObject(), _T("eye"));
  IParamBlock2* pb = ls->GetBlock(kRefBasic);
  // One entry in the block's object table, set the way a loaded scene sets it.
  pb->SetCount(kLsObjects, 1);
  ASSERT_TRUE(pb->SetValue(kLsObjects, 0, box, 0));
  const struct {
    INode* node;
    const TCHAR* reason;
  } refused[] = {{lamp, _T("\"lamp\" is a light: a line set draws the lines of geometry only")},
                 {eye, _T("\"eye\" is a camera: a line set draws the lines of geometry only")}};
  for (const auto& r : refused) {
    // The block refuses the node, records a reason naming it and its class, and keeps the accepted
    // box.
    EXPECT_FALSE(pb->SetValue(kLsObjects, 0, r.node, 0));
    EXPECT_EQ(MSTR(pb->LastRefusal()), MSTR(r.reason));
    EXPECT_EQ(ls->GetObject(0), box);
  }
}

TEST_F(LinesetTest, DeletedNodeLeavesTheObjectList) {
  Zvr3Lineset* ls = Make();
  // Nodes outside the scene, so that deleting one concerns only the line set.
  auto* a = new INode();
  auto* b = new INode();
  ls->AppendObjects({a, b});
  // Deleting a listed node drops it from the list and keeps the rest in order.
  a->DeleteMe();
  ASSERT_EQ(ls->GetObjectCount(), 1);
  EXPECT_EQ(ls->GetObject(0), b);
}

TEST_F(LinesetTest, DefaultName) {
  Zvr3Lineset* ls = Make();
  ls->SetDefaultName(3);
  // The default name is the string-table text followed by the number.
  EXPECT_EQ(MSTR(ls->GetName()), MSTR(GetString(1190)) + _T("3"));
}

TEST_F(LinesetTest, StructureChangeIsPassedOnAsAChange) {
  Zvr3Lineset* ls = Make();
  MessageListener listener;
  // The listener references the line set, so it sees what the line set passes on to its
  // dependents.
  listener.SetRef(ls);
  ls->GetParamBlock(kLinesetBasic)
      ->NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  EXPECT_TRUE(listener.Got(REFMSG_CHANGE));
  // Drops the listener's reference while the line set is still held.
  listener.SetNumRefs(0);
}

TEST_F(LinesetTest, CloneSharesNothingAndKeepsInstancing) {
  Zvr3Lineset* ls = Make();
  // The same brush in slots 3 and 4, to check that the clone keeps one brush in two places.
  ls->SetSlotBrush(0, 4, ls->GetSlotBrush(0, 3));  // one brush in two slots
  ls->GetEdgeBlock(0)->SetValue(kEdgeNormalMin, 0, 30.0f);
  RemapDir remap;
  auto* copy = static_cast<Zvr3Lineset*>(ls->Clone(remap));
  ASSERT_NE(copy, nullptr);
  Hold(copy);
  for (int i = 0; i < 32; ++i) {
    ASSERT_NE(copy->GetReference(i), nullptr) << i;
    // Every reference of the copy is a new target, not one shared with the original.
    EXPECT_NE(copy->GetReference(i), ls->GetReference(i)) << i;
  }
  // Through the remap, the shared brush is copied once and sits in both slots of the copy.
  EXPECT_EQ(copy->GetSlotBrush(0, 3), copy->GetSlotBrush(0, 4));
  EXPECT_EQ(copy->GetEdgeBlock(0)->GetFloat(kEdgeNormalMin), 30.0f);
  EXPECT_EQ(copy->GetBrush(0, 1, 0), copy->GetSlotBrush(0, 0));
  // Changing the copy's main brush leaves the original's unchanged.
  copy->GetSlotBrush(0, 0)->GetBlock()->SetValue(kBrushSize, 0, 9.0f);
  EXPECT_NE(ls->GetSlotBrush(0, 0)->GetBlock()->GetFloat(kBrushSize), 9.0f);
}

// Every reference comes to the copy with its settings: each brush slot of both banks (sizes
// 1, 1.5, ... by slot), the hidden bank's edges and reduction, and both banks' curves.
TEST_F(LinesetTest, CloneCarriesEverySlotsSettings) {
  Zvr3Lineset* ls = Make();
  for (int v = 0; v < 2; ++v)
    for (int k = 0; k < EDGE_SLOT_COUNT; ++k)
      ls->GetSlotBrush(v, k)->GetBlock()->SetValue(kBrushSize, 0, 1.0f + 0.5f * (11 * v + k));
  ls->GetEdgeBlock(1)->SetValue(kEdgeNormalMax, 0, 99.0f);
  ls->GetDampBlock(1)->SetValue(kZAlphaMax, 0, 321.0f);
  // Sets the y of the first point of a control's curve.
  auto lift = [](ICurveCtl* control, float y) {
    ICurve* curve = control->GetControlCurve(0);
    CurvePoint p = curve->GetPoint(0, 0);
    p.p.y = y;
    curve->SetPoint(0, 0, p, FALSE);
  };
  for (int v = 0; v < 2; ++v) {
    // Values differ between banks and between size and alpha, so a swapped curve would show.
    lift(ls->GetSizeCurveControl(v), 0.125f + v);
    lift(ls->GetAlphaCurveControl(v), 0.25f + v);
  }
  RemapDir remap;
  auto* copy = static_cast<Zvr3Lineset*>(ls->Clone(remap));
  ASSERT_NE(copy, nullptr);
  Hold(copy);
  for (int v = 0; v < 2; ++v) {
    for (int k = 0; k < EDGE_SLOT_COUNT; ++k) {
      ASSERT_NE(copy->GetSlotBrush(v, k), nullptr) << v << " " << k;
      EXPECT_EQ(copy->GetSlotBrush(v, k)->GetBlock()->GetFloat(kBrushSize), 1.0f + 0.5f * (11 * v + k)) << v << " " << k;
    }
    EXPECT_EQ(copy->GetSizeCurveControl(v)->GetControlCurve(0)->GetPoint(0, 0).p.y, 0.125f + v) << v;
    EXPECT_EQ(copy->GetAlphaCurveControl(v)->GetControlCurve(0)->GetPoint(0, 0).p.y, 0.25f + v) << v;
  }
  EXPECT_EQ(copy->GetEdgeBlock(1)->GetFloat(kEdgeNormalMax), 99.0f);
  EXPECT_EQ(copy->GetDampBlock(1)->GetFloat(kZAlphaMax), 321.0f);
}

TEST_F(LinesetTest, SceneFileRoundTrip) {
  Zvr3Lineset* ls = Make();
  // ID 5 should come back as group index 4.
  ls->GetParamBlock(kLinesetBasic)->SetValue(kLsID, 0, 5);
  ls->GetParamBlock(kLinesetBasic)->SetValue(kLsName, 0, _T("set"));
  ls->GetEdgeBlock(1)->SetValue(kEdgeIsect, 0, 1);
  ls->GetDampBlock(1)->SetValue(kZAlphaMax, 0, 250.0f);
  CurvePoint p = ls->GetSizeCurveControl(1)->GetControlCurve(0)->GetPoint(0, 1);
  p.p.y = 0.4f;
  ls->GetSizeCurveControl(1)->GetControlCurve(0)->SetPoint(0, 1, p, FALSE);
  // Hidden slot 2 now shares the hidden main brush; loading must keep that sharing.
  ls->SetSlotBrush(1, 2, ls->GetSlotBrush(1, 0));

  std::string bytes;
  ASSERT_TRUE(SaveReferenceGraph({ls}, bytes));
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
  ASSERT_EQ(roots.size(), 1u);
  ASSERT_TRUE(IsZvr3Lineset(roots[0]));
  auto* loaded = static_cast<Zvr3Lineset*>(roots[0]);
  Hold(loaded);
  EXPECT_EQ(loaded->GetGroupIndex(0), 4);
  EXPECT_EQ(MSTR(loaded->GetName()), MSTR(_T("set")));
  EXPECT_EQ(loaded->GetEdgeBlock(1)->GetInt(kEdgeIsect), 1);
  EXPECT_EQ(loaded->GetDampBlock(1)->GetFloat(kZAlphaMax), 250.0f);
  EXPECT_EQ(loaded->GetSizeCurveControl(1)->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.4f);
  EXPECT_EQ(loaded->GetSlotBrush(1, 2), loaded->GetSlotBrush(1, 0));
  std::set<ReferenceTarget*> distinct;
  for (int i = 10; i < 32; ++i) distinct.insert(loaded->GetReference(i));
  // Twenty-two slots with one shared brush leave twenty-one distinct targets.
  EXPECT_EQ(distinct.size(), 21u);
  EXPECT_EQ(loaded->GetSlotBrush(0, 5)->GetName(), BrushName(6));
}

TEST_F(LinesetTest, UndoOfEdits) {
  Zvr3Lineset* ls = Make();
  INode* a = GetCOREInterface()->CreateObjectNode(nullptr, _T("a"));
  Zvr3Brush* oldBrush = ls->GetSlotBrush(0, 2);
  Zvr3Brush* other = ls->GetSlotBrush(1, 0);
  // Every edit between Begin and Accept forms one undo step: object, ID, slot and wire.
  theHold.Begin();
  ls->AppendObjects({a});
  ls->GetParamBlock(kLinesetBasic)->SetValue(kLsID, 0, 6);
  ls->SetSlotBrush(0, 2, other);
  ls->SetNormalWire(0, 0, 1);
  theHold.Accept(_T("edit"));
  EXPECT_EQ(ls->GetObjectCount(), 1);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(ls->GetObjectCount(), 0);
  // The undone ID is 1 again, so the group index is back to 0.
  EXPECT_EQ(ls->GetGroupIndex(0), 0);
  EXPECT_EQ(ls->GetSlotBrush(0, 2), oldBrush);
  EXPECT_EQ(ls->GetNormalWire(0, 0), 0);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(ls->GetObjectCount(), 1);
  EXPECT_EQ(ls->GetSlotBrush(0, 2), other);
  // Redo brings back ID 6, which is group index 5.
  EXPECT_EQ(ls->GetGroupIndex(0), 5);
  // Cleared so that later tests start with an empty undo stack.
  theHold.ClearUndoStack();
}

TEST_F(LinesetTest, ConstructionRecordsNoUndo) {
  const int before = theHold.GetGlobalPutCount();
  theHold.Begin();
  Make();
  theHold.Accept(_T("make"));
  // An unchanged put count shows that making a line set records nothing to undo.
  EXPECT_EQ(theHold.GetGlobalPutCount(), before);
  theHold.ClearUndoStack();
}

// Stands in for a line effect: reference 0 its block, references 1 to N its line sets.
class FakeLineEffect : public ReferenceTarget {
 public:
  // Three references: slot 0 for the block, slots 1 and 2 for line sets.
  std::vector<ReferenceTarget*> refs = std::vector<ReferenceTarget*>(3, nullptr);
  SClass_ID SuperClassID() override { return RENDER_EFFECT_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x20101757, 0x0814032e); }
  int NumRefs() override { return int(refs.size()); }
  RefTargetHandle GetReference(int i) override { return refs[i]; }

 protected:
  // ReplaceReference stores the target here, which is how GetReference later finds it.
  void SetReference(int i, RefTargetHandle t) override { refs[i] = t; }
};

TEST_F(LinesetTest, CollectDependentMtlsGoesThroughTheEffects) {
  Zvr3Lineset* a = Make();
  Zvr3Lineset* b = Make();
  Zvr3Lineset* outside = Make();
  auto* m1 = new StdMtl();
  auto* m2 = new StdMtl();
  auto* m3 = new StdMtl();
  a->AppendMtls({m1});
  b->AppendMtls({m2, nullptr});
  outside->AppendMtls({m3});
  auto* effect = new FakeLineEffect();
  Hold(effect);
  // b is the effect's first line set and a is its second.
  effect->ReplaceReference(1, b);
  effect->ReplaceReference(2, a);
  std::vector<Mtl*> table;
  // Starting from a, the collection goes through the effect that references a and gathers every
  // line set's materials in reference order: b's m2 and null, then a's m1.
  Zvr3Lineset::CollectDependentMtls(a, table);
  EXPECT_EQ(table, (std::vector<Mtl*>{m2, nullptr, m1}));
  table.clear();
  // A line set referenced by no effect collects nothing, not even its own m3.
  Zvr3Lineset::CollectDependentMtls(outside, table);
  EXPECT_TRUE(table.empty());
}

}  // namespace
