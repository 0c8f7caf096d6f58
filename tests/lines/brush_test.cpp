/*
 * Checks the brush texmap: its class descriptor, block defaults, sub-map slots and names, cloning,
 * which maps its detail slot takes, readying of maps per frame, undo, reference messages, the save
 * and load round trip, and Reset. Each test gets a new brush in SetUp that the fixture's
 * ReferenceHolder keeps alive. TearDown drops that reference and clears the undo stack, so no held
 * step passes to the next test. A brush a test makes for itself is pinned by a local
 * ReferenceHolder for the length of that test.
 */
#include <gtest/gtest.h>

#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "host.h"
#include "hostmaps.h"
#include "lines/brush.h"
#include "lines/brush_params.h"
#include "message_listener.h"
#include "scenefile.h"

namespace {

// A map of a foreign class that only reports its class ID, used where a map that is not a brush
// detail is needed.
class PlainBrushMap : public Texmap {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x82); }
};

// A map that notes the times it is readied for and how often its files are loaded.
class FrameMap : public Texmap {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x83); }
  // Times are appended in call order, so a test can compare the exact frames the map was readied
  // for.
  void Update(TimeValue t, Interval&) override { updates.push_back(t); }
  int LoadMapFiles(TimeValue) override {
    ++loads;
    return 1;
  }
  std::vector<TimeValue> updates;
  int loads = 0;
};

// The holder owns the brush through its reference, so tests never delete it; the raw pointer is
// only valid while the holder keeps it.
struct Brushes : testing::Test {
  void SetUp() override {
    brush = new Zvr3Brush();
    holder.SetRef(brush);
  }
  void TearDown() override {
    // Releases the brush first, then empties the undo stack, so steps recorded by one test are
    // never undone or redone by the next.
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  // Gives the text SetNumberedNames is expected to produce: the string for stringId, then "#",
  // then n; for n = 3 the text ends in "#3".
  MSTR Numbered(int stringId, int n) {
    TCHAR text[128];
    FormatString128(text, _T("%s#%d"), GetString(stringId), n);
    return text;
  }

  ReferenceHolder holder;
  Zvr3Brush* brush = nullptr;
};

// Create makes a second brush that PluginObjectCreated counts. Each brush gets a detail of its
// own, and that detail is reachable as sub-map 0 and as the block's kBrushDetail texmap.
TEST_F(Brushes, DescriptorCreatesABrushWithItsOwnDetail) {
  ClassDesc2* desc = GetBrushDesc();
  EXPECT_EQ(desc->ClassID(), Class_ID(0x20101757, 0x081401fd));
  EXPECT_EQ(desc->SuperClassID(), SClass_ID(0xC10));
  EXPECT_EQ(MSTR(desc->InternalName()), MSTR(_T("Zevrin3_Brush")));
  EXPECT_EQ(desc->IsPublic(), 0);
  EXPECT_EQ(MSTR(desc->Category()), MSTR());
  EXPECT_EQ(desc->NumParamBlockDescs(), 1);
  auto* made = static_cast<Zvr3Brush*>(desc->Create(FALSE));
  EXPECT_EQ(PluginObjectCreated, 1);
  ReferenceHolder extra;
  // Pins the created brush so it is released when the test ends.
  extra.SetRef(made);
  ASSERT_NE(brush->GetDetail(), nullptr);
  ASSERT_NE(made->GetDetail(), nullptr);
  EXPECT_NE(brush->GetDetail(), made->GetDetail());
  EXPECT_EQ(brush->GetSubTexmap(0), brush->GetDetail());
  EXPECT_EQ(brush->GetBlock()->GetTexmap(kBrushDetail), brush->GetDetail());
}

TEST_F(Brushes, BlockDefaults) {
  IParamBlock2* b = brush->GetBlock();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetColor(kBrushColor), Color(0, 0, 0));
  EXPECT_FLOAT_EQ(b->GetFloat(kBrushColorMapOpacity), 100.0f);
  EXPECT_EQ(b->GetInt(kBrushColorMapEnable), 1);
  EXPECT_EQ(b->GetInt(kBrushBlend), 0);
  EXPECT_FLOAT_EQ(b->GetFloat(kBrushAlpha), 100.0f);
  EXPECT_FLOAT_EQ(b->GetFloat(kBrushSize), 1.0f);
  EXPECT_FLOAT_EQ(b->GetFloat(kBrushSizeMapAmount), 100.0f);
  EXPECT_EQ(b->GetInt(kBrushSizeMapEnable), 1);
  // IndexToId maps a position in the block description to a parameter id: position 0 is the detail
  // and position 10 the size map.
  ParamBlockDesc2* d = GetBrushBlockDesc();
  EXPECT_EQ(d->IndexToId(0), kBrushDetail);
  EXPECT_EQ(d->IndexToId(10), kBrushSizeMap);
  EXPECT_EQ(MSTR(d->GetParamDef(kBrushSizeMapAmount)->internalName), MSTR(_T("sizeMapAmount")));
  // The detail and colour map parameters share one display-name string.
  EXPECT_EQ(d->GetParamDef(kBrushDetail)->nameStringId, d->GetParamDef(kBrushColorMap)->nameStringId);
}

// Sub-maps run from 0 to 2, so index 3 is out of range: the getter returns null, the setter takes
// no reference and the slot name is empty.
TEST_F(Brushes, SubMapsAndNames) {
  EXPECT_EQ(brush->NumSubTexmaps(), 3);
  EXPECT_EQ(brush->GetSubTexmap(3), nullptr);
  brush->SetSubTexmap(3, new PlainBrushMap());  // ignored; the map is never referenced
  EXPECT_EQ(brush->GetReference(3), nullptr);
  EXPECT_TRUE(brush->GetSubTexmapSlotName(3).empty());
  EXPECT_EQ(brush->GetSubTexmapSlotName(0), MSTR(GetString(1290)));
  EXPECT_EQ(brush->SubAnimName(2), MSTR(GetString(1291)));
  EXPECT_TRUE(brush->SubAnimName(0).empty());
  EXPECT_EQ(brush->GetParamBlock(1), nullptr);
  EXPECT_EQ(brush->GetPageCount(), 1);
  BrushEditorPage page;
  brush->CreatePages(&page);
  EXPECT_EQ(page.title, MSTR(GetString(1200)));
}

TEST_F(Brushes, NumberedNamesAndCloneUnderscore) {
  brush->SetNumberedNames(3);
  EXPECT_EQ(brush->GetName(), Numbered(1200, 3));
  EXPECT_EQ(brush->GetDetail()->GetName(), Numbered(1290, 3));

  brush->GetDetail()->GetBlock(0)->SetValue(kTipAngle, 0, 20.0f);
  brush->SetSubTexmap(1, new Checker());  // maps the host can copy
  brush->SetSubTexmap(2, new Checker());
  brush->InitSlotType(MAPSLOT_ENVIRON);
  brush->GetDetail()->InitSlotType(MAPSLOT_ENVIRON);
  RemapDir remap;
  // CloneRef through a RemapDir copies the brush together with every reference it holds.
  auto* copy = static_cast<Zvr3Brush*>(remap.CloneRef(brush));
  ReferenceHolder extra;
  extra.SetRef(copy);
  EXPECT_EQ(copy->GetName(), Numbered(1200, 3) + _T("_"));
  ASSERT_NE(copy->GetDetail(), nullptr);
  EXPECT_NE(copy->GetDetail(), brush->GetDetail());
  EXPECT_EQ(copy->GetDetail()->GetName(), Numbered(1290, 3));
  EXPECT_FLOAT_EQ(copy->GetDetail()->GetBlock(0)->GetFloat(kTipAngle), 20.0f);
  // The copied block must name the copy as its owner, not the original brush.
  EXPECT_EQ(copy->GetBlock()->GetOwner(), copy);
  // Every reference (block, detail, colour and size maps) is a copy of its own.
  ASSERT_EQ(copy->NumRefs(), kBrushNumRefs);
  for (int i = 0; i < kBrushNumRefs; ++i) {
    ASSERT_NE(brush->GetReference(i), nullptr) << i;
    EXPECT_NE(copy->GetReference(i), nullptr) << i;
    EXPECT_NE(copy->GetReference(i), brush->GetReference(i)) << i;
  }
  EXPECT_EQ(copy->GetSlotType(), MAPSLOT_ENVIRON);
  EXPECT_EQ(copy->GetDetail()->GetSlotType(), MAPSLOT_ENVIRON);
}

// SetDetail refuses a foreign map, but SetSubTexmap(0) with one leaves the brush with no detail.
// Without a detail, FillBrushParams and FillLinkParams leave their outputs exactly as
// value-initialised.
TEST_F(Brushes, ForeignDetailMakesABrushWithoutDetail) {
  brush->SetDetail(new PlainBrushMap());  // refused
  EXPECT_NE(brush->GetDetail(), nullptr);
  brush->SetSubTexmap(0, new PlainBrushMap());
  EXPECT_EQ(brush->GetDetail(), nullptr);
  BrushParams p{}, zero{};
  brush->FillBrushParams(0, p);
  // The outputs are compared byte for byte with a value-initialised struct of the same type.
  EXPECT_EQ(memcmp(&p, &zero, sizeof p), 0);
  StrokeLinkParams l{}, lzero{};
  brush->FillLinkParams(0, l);
  EXPECT_EQ(memcmp(&l, &lzero, sizeof l), 0);
  auto* detail = new Zvr3BrushDetail();
  brush->SetDetail(detail);
  EXPECT_EQ(brush->GetDetail(), detail);
}

// Set through the block, as a scene sets it, the detail takes a brush detail only: another
// brush, or a map, is refused with the reason and the detail stays; none is taken.
TEST_F(Brushes, TheBlocksDetailTakesABrushDetailOnly) {
  Zvr3BrushDetail* before = brush->GetDetail();
  auto* other = new Zvr3Brush();
  ReferenceHolder extra;
  extra.SetRef(other);
  IParamBlock2* pb = brush->GetBlock();
  for (Texmap* refused : {static_cast<Texmap*>(other), static_cast<Texmap*>(new PlainBrushMap())}) {
    EXPECT_FALSE(pb->SetValue(kBrushDetail, 0, refused));
    // The block keeps the reason for its last refused set, and LastRefusal reads it back.
    EXPECT_EQ(MSTR(pb->LastRefusal()), MSTR(_T("a brush's detail is a Zevrin3_BrushDetail")));
    EXPECT_EQ(brush->GetDetail(), before);
  }
  // A brush detail is taken, and so is none: clearing the slot is no wrong class.
  auto* detail = new Zvr3BrushDetail();
  for (Texmap* taken : {static_cast<Texmap*>(detail), static_cast<Texmap*>(nullptr)}) {
    EXPECT_TRUE(pb->SetValue(kBrushDetail, 0, taken));
    EXPECT_EQ(pb->GetTexmap(kBrushDetail), taken);
    EXPECT_EQ(static_cast<Texmap*>(brush->GetDetail()), taken);
  }
}

// The size and colour maps a frame's strokes read are readied for that frame, each time the
// brush's settings are taken; a map the brush does not use is left alone.
TEST_F(Brushes, MapsInUseAreReadiedForTheFrame) {
  // Slot 2 is the size map and slot 1 the colour map.
  auto* size = new FrameMap();
  auto* color = new FrameMap();
  brush->SetSubTexmap(2, size);
  brush->SetSubTexmap(1, color);
  IParamBlock2* b = brush->GetBlock();
  // The amount is a percent: 40 in the block becomes 0.4 in the filled params.
  b->SetValue(kBrushSizeMapAmount, 0, 40.0f);
  BrushParams p{};
  // Each call readies every map in use for the given time with one Update and one LoadMapFiles.
  // Two calls at 320 and 480 therefore give two updates and two loads per map.
  brush->FillBrushParams(320, p);
  EXPECT_EQ(p.sizeMap, size);
  EXPECT_FLOAT_EQ(p.sizeMapAmount, 0.4f);
  EXPECT_EQ(p.colorMap, color);
  brush->FillBrushParams(480, p);
  EXPECT_EQ(size->updates, (std::vector<TimeValue>{320, 480}));
  EXPECT_EQ(color->updates, (std::vector<TimeValue>{320, 480}));
  EXPECT_EQ(size->loads, 2);
  EXPECT_EQ(color->loads, 2);
  // Without an amount the size map plays no part; a colour map switched off neither.
  b->SetValue(kBrushSizeMapAmount, 0, 0.0f);
  b->SetValue(kBrushColorMapEnable, 0, 0);
  brush->FillBrushParams(640, p);
  EXPECT_EQ(p.sizeMap, nullptr);
  EXPECT_EQ(p.colorMap, nullptr);
  // Neither list grew past two entries, so nothing was readied for frame 640.
  EXPECT_EQ(size->updates.size(), 2u);
  EXPECT_EQ(color->updates.size(), 2u);
}

// The colour change and the new detail fall inside one Begin/Accept pair and form one undo step.
// Undo restores the first detail and black together, and redo brings both edits back.
TEST_F(Brushes, EditsUndo) {
  Zvr3BrushDetail* first = brush->GetDetail();
  theHold.Begin();
  brush->GetBlock()->SetValue(kBrushColor, 0, Color(1, 0, 0));
  brush->SetDetail(new Zvr3BrushDetail());
  theHold.Accept(_T("edit"));
  EXPECT_NE(brush->GetDetail(), first);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(brush->GetDetail(), first);
  EXPECT_EQ(brush->GetBlock()->GetColor(kBrushColor), Color(0, 0, 0));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_NE(brush->GetDetail(), first);
  EXPECT_EQ(brush->GetBlock()->GetColor(kBrushColor), Color(1, 0, 0));
}

// The listener references the brush and records each message it receives. A structure change
// coming from the block is answered with REF_SUCCEED and reaches dependents as a single
// REFMSG_CHANGE.
TEST_F(Brushes, MessagesAnswerSuccessAndStructureChangesReachDependents) {
  MessageListener listener;
  listener.SetRef(brush);
  PartID part = PART_ALL;
  EXPECT_EQ(brush->NotifyRefChanged(FOREVER, brush->GetBlock(), part,
                                    REFMSG_SUBANIM_STRUCTURE_CHANGED, true),
            REF_SUCCEED);
  ASSERT_EQ(listener.got.size(), 1u);
  EXPECT_EQ(listener.got[0], REFMSG_CHANGE);
  brush->SetName(_T("renamed"));
  EXPECT_EQ(listener.got.back(), REFMSG_NODE_NAMECHANGE);
  // A colour change travels up as a change, through the detail's colour page hook.
  brush->GetBlock()->SetValue(kBrushColor, 0, Color(0, 1, 0));
  EXPECT_EQ(listener.got.back(), REFMSG_CHANGE);
}

// Round trip through SaveReferenceGraph and LoadReferenceGraph. Names, block values, the detail's
// second block and a moved alpha curve point must all survive. The loaded detail is a new object
// that owns its block.
TEST_F(Brushes, SaveAndLoadKeepBrushAndDetail) {
  brush->SetNumberedNames(2);
  brush->GetBlock()->SetValue(kBrushSize, 0, 7.5f);
  brush->GetBlock()->SetValue(kBrushColor, 0, Color(0.5f, 0.25f, 0));
  Zvr3BrushDetail* detail = brush->GetDetail();
  detail->GetBlock(1)->SetValue(kStrokeLength, 0, 42.0f);
  ICurve* curve = detail->GetAlphaCurveControl()->GetControlCurve(0);
  // Point index 1 of curve 0, read at time 0; its y is moved to 0.625 and written back.
  CurvePoint p = curve->GetPoint(0, 1);
  p.p.y = 0.625f;
  curve->SetPoint(0, 1, p, FALSE, FALSE);

  std::string bytes;
  std::wstring error;
  ASSERT_TRUE(SaveReferenceGraph({brush}, bytes, &error)) << error;
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots, &error)) << error;
  ASSERT_EQ(roots.size(), 1u);
  auto* loaded = dynamic_cast<Zvr3Brush*>(roots[0]);
  ASSERT_NE(loaded, nullptr);
  ReferenceHolder extra;
  extra.SetRef(loaded);
  EXPECT_EQ(loaded->GetName(), brush->GetName());
  EXPECT_FLOAT_EQ(loaded->GetBlock()->GetFloat(kBrushSize), 7.5f);
  EXPECT_EQ(loaded->GetBlock()->GetColor(kBrushColor), Color(0.5f, 0.25f, 0));
  Zvr3BrushDetail* d = loaded->GetDetail();
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d, detail);
  EXPECT_EQ(d->GetName(), detail->GetName());
  EXPECT_FLOAT_EQ(d->GetBlock(1)->GetFloat(kStrokeLength), 42.0f);
  EXPECT_EQ(d->GetBlock(1)->GetOwner(), d);
  ASSERT_NE(d->GetAlphaCurveControl(), nullptr);
  ICurve* lc = d->GetAlphaCurveControl()->GetControlCurve(0);
  // The loaded curve must still have three points, so index 1 is the same point that was moved.
  ASSERT_EQ(lc->GetNumPts(), 3);
  EXPECT_FLOAT_EQ(lc->GetPoint(0, 1).p.y, 0.625f);
  // The loaded controls know their detail as owner.
  bool registered = false;
  // The loaded alpha curve control must list the loaded detail among its resource makers.
  for (int i = 0; i < d->GetAlphaCurveControl()->NumResourceMakers(); ++i)
    registered |= d->GetAlphaCurveControl()->GetResourceMaker(i) == d;
  EXPECT_TRUE(registered);
}

// Reset puts the block back to its defaults and installs a new detail. The tip angle set on the
// old detail therefore reads 0 on the new one.
TEST_F(Brushes, ResetGivesAFreshDetail) {
  brush->GetBlock()->SetValue(kBrushAlpha, 0, 20.0f);
  brush->GetDetail()->GetBlock(0)->SetValue(kTipAngle, 0, 20.0f);
  brush->Reset();
  EXPECT_FLOAT_EQ(brush->GetBlock()->GetFloat(kBrushAlpha), 100.0f);
  ASSERT_NE(brush->GetDetail(), nullptr);
  EXPECT_FLOAT_EQ(brush->GetDetail()->GetBlock(0)->GetFloat(kTipAngle), 0.0f);
}

}  // namespace
