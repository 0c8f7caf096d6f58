/*
 * Tests how MemIniHandler turns parameter blocks, their declared defaults, curves and
 * texture-coordinate generators into section keys and back. presetBlock declares one parameter of
 * most kinds, with ids from the enum, and rangedBlock declares two ranged numbers. The ParamIni
 * fixture creates blocks and holds each one by a reference from a MultiMtl, so they live until
 * TearDown resets the scene. Most tests set values off their defaults, write them, read them into
 * a fresh object and compare. Damaged or non-finite text must leave its target as it was, and the
 * read then answers 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "curve.h"
#include "frame/mem_ini_handler.h"
#include "host.h"
#include "iparamb2.h"
#include "materials/stroke_map_presets.h"
#include "uvgen.h"

namespace {

// The ids follow the order of presetBlock's ParamDefs; the filter functions below compare against
// them, and AboveThree passes only kWidth and the later ids.
enum { kEnable, kFilterOn, kLabel, kBitmapSlot, kWidth, kMode, kTint, kTarget, kIds, kFlags, kMap };

// Only gives the block descriptors an owner: it is not public and Create makes no object, so
// blocks are made directly with CreateParameterBlock2.
class PresetOwnerDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return nullptr; }
  const TCHAR* ClassName() override { return _T("PresetOwner"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x1A); }
  const TCHAR* Category() override { return _T(""); }
} presetDesc;

// Each parameter's name is its key in a section, behind an optional prefix; a table adds "_tabnum"
// for its count and "_tabN" for each entry. blendMode's range of 0 to 15 is what damaged values
// are clamped into.
ParamBlockDesc2 presetBlock(
    0, _T("basic"), 0, &presetDesc, 0, 0,
    {
        ParamDef(kEnable, _T("enable"), TYPE_BOOL).Default(1),
        ParamDef(kFilterOn, _T("filterOn"), TYPE_BOOL).Default(0),
        ParamDef(kLabel, _T("label"), TYPE_INT).Default(0),
        ParamDef(kBitmapSlot, _T("slot"), TYPE_FLOAT).Default(0.0f),
        ParamDef(kWidth, _T("width"), TYPE_FLOAT, P_ANIMATABLE).Default(0.5f),
        ParamDef(kMode, _T("blendMode"), TYPE_INT).Default(0).Range(0, 15),
        ParamDef(kTint, _T("tint"), TYPE_RGBA).Default(Color(1, 0.5f, 0)),
        ParamDef(kTarget, _T("target"), TYPE_INODE),
        ParamDef(kIds, _T("ids"), TYPE_INT_TAB, P_VARIABLE_SIZE),
        ParamDef(kFlags, _T("flags"), TYPE_BOOL_TAB).TabSize(2).Default(1),
        ParamDef(kMap, _T("map"), TYPE_TEXMAP),
    });

// A block of numbers with declared ranges, for defaults read from a file.
ParamBlockDesc2 rangedBlock(1, _T("ranged"), 0, &presetDesc, 0, 0,
                            {
                                ParamDef(0, _T("amount"), TYPE_FLOAT).Default(5.0f).Range(0, 10),
                                ParamDef(1, _T("count"), TYPE_INT).Default(3).Range(1, 8),
                            });

// Answers "(missing)" rather than an empty string, so an absent key stays distinct from one
// written with an empty value.
std::wstring Value(MemIniHandler& ini, const wchar_t* section, const wchar_t* key) {
  MemIniEntry* e = ini.FindKey(section, key, false);
  return e ? e->value : L"(missing)";
}

// Keeps ids 0 to 3 (kEnable through kBitmapSlot) out of a write or read; the filter answers
// nonzero for the ids it lets through.
int AboveThree(short id) { return id > 3; }

struct ParamIni : testing::Test {
  IParamBlock2* NewBlock() {
    auto* b = CreateParameterBlock2(&presetBlock, nullptr);
    // Each block takes the next of the maker's 16 reference slots; the UV tests place their
    // generators at slots 10 to 15 by number.
    keep->ReplaceReference(kept++, b);  // blocks live while the test runs
    return b;
  }
  // Gives each test an empty scene, so the nodes earlier tests created by name are gone.
  void TearDown() override { GetCOREInterface()->ResetScene(); }
  MultiMtl* keep = new MultiMtl(16);  // any maker with slots will do
  int kept = 0;
  MemIniHandler ini;
};

TEST_F(ParamIni, BlockValuesInTheirTextForms) {
  IParamBlock2* b = NewBlock();
  INode* node = GetCOREInterface()->CreateObjectNode(nullptr, _T("Cube01"));
  b->SetValue(kTarget, 0, static_cast<ReferenceTarget*>(node));
  PB2Value ids[2] = {PB2Value(4), PB2Value(9)};
  b->Append(kIds, 2, ids);
  // The node is written by its name, the int table as its count and entries, floats with six
  // decimals, and the color as three floats split by spaces; a texmap has no text form, so map is
  // skipped.
  ini.WriteParamBlock(L"Preset", b, nullptr, L"p_");

  EXPECT_EQ(Value(ini, L"Preset", L"p_width"), L"0.500000");
  EXPECT_EQ(Value(ini, L"Preset", L"p_tint"), L"1.000000 0.500000 0.000000");
  EXPECT_EQ(Value(ini, L"Preset", L"p_enable"), L"1");
  EXPECT_EQ(Value(ini, L"Preset", L"p_target"), L"Cube01");
  EXPECT_EQ(Value(ini, L"Preset", L"p_ids_tabnum"), L"2");
  EXPECT_EQ(Value(ini, L"Preset", L"p_ids_tab1"), L"9");
  EXPECT_EQ(Value(ini, L"Preset", L"p_flags_tab0"), L"1");
  EXPECT_EQ(Value(ini, L"Preset", L"p_map"), L"(missing)") << "maps are never written";

  IParamBlock2* c = NewBlock();
  // Reading into a second block looks the target up by name in the scene, finds the same node, and
  // rebuilds the table to two entries.
  EXPECT_EQ(ini.ReadParamBlock(L"Preset", c, nullptr, L"p_"), 1);
  EXPECT_EQ(c->GetINode(kTarget), node);
  EXPECT_EQ(c->Count(kIds), 2);
  EXPECT_EQ(c->GetInt(kIds, 0, 1), 9);
  EXPECT_EQ(c->GetColor(kTint), Color(1, 0.5f, 0));

  // A renamed node is no longer found; a missing prefix finds nothing.
  node->SetName(_T("Renamed"));
  EXPECT_EQ(ini.ReadParamBlock(L"Preset", c, nullptr, L"p_"), 1);
  EXPECT_EQ(c->GetINode(kTarget), nullptr);
  EXPECT_EQ(ini.ReadParamBlock(L"Preset", c, nullptr, nullptr), 0);
  EXPECT_EQ(ini.ReadParamBlock(L"Preset", nullptr, nullptr, nullptr), 0);
}

// Every kind of value set off its default and apart from the others, written and read into
// a fresh block: one read under another's key, or not read at all, shows.
TEST_F(ParamIni, EveryKindOfValueReadsBackOffItsDefault) {
  IParamBlock2* b = NewBlock();
  b->SetValue(kEnable, 0, 0);
  b->SetValue(kFilterOn, 0, 1);
  b->SetValue(kLabel, 0, -7);
  b->SetValue(kBitmapSlot, 0, 2.5f);
  b->SetValue(kWidth, 0, 1.25f);
  b->SetValue(kMode, 0, 3);
  b->SetValue(kTint, 0, Color(0.25f, 0.75f, 1));
  // Sets entry 1 of the flags table to 0 (the argument order is id, time, value, index) and leaves
  // entry 0 at its default 1, so the two entries read back differently.
  b->SetValue(kFlags, 0, 0, 1);
  ini.WriteParamBlock(L"All", b, nullptr, L"a_");
  IParamBlock2* c = NewBlock();
  ini.ReadParamBlock(L"All", c, nullptr, L"a_");  // 0: no node to name
  EXPECT_EQ(c->GetInt(kEnable), 0);
  EXPECT_EQ(c->GetInt(kFilterOn), 1);
  EXPECT_EQ(c->GetInt(kLabel), -7) << "no range: nothing to clamp";
  EXPECT_EQ(c->GetFloat(kBitmapSlot), 2.5f);
  EXPECT_EQ(c->GetFloat(kWidth), 1.25f);
  EXPECT_EQ(c->GetInt(kMode), 3);
  EXPECT_EQ(c->GetColor(kTint), Color(0.25f, 0.75f, 1));
  EXPECT_EQ(c->GetInt(kFlags, 0, 0), 1);
  EXPECT_EQ(c->GetInt(kFlags, 0, 1), 0);
}

// Numbers read into a block are clamped into their declared ranges, floats and integers
// alike, as defaults read from a file are.
TEST_F(ParamIni, BlockValuesAreClampedIntoTheirRange) {
  // The block is created outside NewBlock because it uses rangedBlock; it still takes a slot so
  // that it lives until TearDown.
  auto* b = CreateParameterBlock2(&rangedBlock, nullptr);
  keep->ReplaceReference(kept++, b);
  struct Case {
    const wchar_t* amount;
    float amountRead;
    const wchar_t* count;
    int countRead;
  } const cases[] = {
      {L"-3.5", 0.0f, L"0", 1},
      {L"12.5", 10.0f, L"99", 8},
      {L"7.25", 7.25f, L"4", 4},
      {L"0", 0.0f, L"8", 8},
  };
  for (const Case& c : cases) {
    ini.WriteString(L"Ranged", L"amount", c.amount);
    ini.WriteString(L"Ranged", L"count", c.count);
    // Clamping is not damage, so each read answers 1: for amount, -3.5 becomes 0 and 12.5 becomes
    // 10; for count, 0 becomes 1 and 99 becomes 8.
    EXPECT_EQ(ini.ReadParamBlock(L"Ranged", b, nullptr, nullptr), 1);
    EXPECT_EQ(b->GetFloat(0), c.amountRead) << c.amount;
    EXPECT_EQ(b->GetInt(1), c.countRead) << c.count;
  }
}

TEST_F(ParamIni, FilterKeepsTheFirstIdsOutOfPresets) {
  IParamBlock2* b = NewBlock();
  b->SetValue(kEnable, 0, 0);
  b->SetValue(kLabel, 0, 7);
  b->SetValue(kTarget, 0, GetCOREInterface()->CreateObjectNode(nullptr, _T("T")));
  // The filter applies to the write: enable and label (ids 0 and 2) are not written, while width,
  // target and the rest are.
  ini.WriteParamBlock(L"P", b, AboveThree, nullptr);
  EXPECT_EQ(Value(ini, L"P", L"enable"), L"(missing)");

  IParamBlock2* c = NewBlock();
  c->SetValue(kLabel, 0, 3);
  // The same filter on the read leaves c's enable at its default 1 and its label at the 3 set
  // above.
  EXPECT_EQ(ini.ReadParamBlock(L"P", c, AboveThree, nullptr), 1);
  EXPECT_EQ(c->GetInt(kEnable), 1);
  EXPECT_EQ(c->GetInt(kLabel), 3);
}

TEST_F(ParamIni, DamagedValuesNeverLeaveTheirRange) {
  IParamBlock2* b = NewBlock();
  ini.WriteString(L"P", L"blendMode", L"99");
  ini.WriteString(L"P", L"ids_tabnum", L"-4");
  ini.WriteString(L"P", L"width", L"abc");
  ini.WriteString(L"P", L"flags_tabnum", L"0");
  // Any damaged value makes the read answer 0, yet the good values are still applied: blendMode 99
  // is clamped to 15, and a flags count of 0 empties that table.
  EXPECT_EQ(ini.ReadParamBlock(L"P", b, nullptr, nullptr), 0);
  EXPECT_EQ(b->GetInt(kMode), 15) << "clamped into the declared range";
  EXPECT_EQ(b->Count(kIds), 0) << "a negative count is a missing one";
  EXPECT_FLOAT_EQ(b->GetFloat(kWidth), 0.5f) << "an unparsable value is a missing one";
  EXPECT_EQ(b->Count(kFlags), 0);

  b->SetCount(kFlags, 0);
  MemIniHandler out;
  out.WriteParamBlock(L"S", b, nullptr, nullptr);
  MemIniSection* s = out.FindSection(L"S", false);
  ASSERT_NE(s, nullptr);
  int flagsKeys = 0;
  // Counts the keys that begin with "flags": only flags_tabnum should, with no _tabN entries.
  for (auto& e : s->entries) flagsKeys += e->key.rfind(L"flags", 0) == 0;
  EXPECT_EQ(flagsKeys, 1) << "an empty table is its count alone";
  EXPECT_EQ(Value(out, L"S", L"flags_tabnum"), L"0");
}

// A table count up to a million is data: it sizes the table even where the entries are
// missing; past it the count is damage and the table stays as it was.
TEST_F(ParamIni, TableCountsUpToAMillionSizeTheTable) {
  IParamBlock2* b = NewBlock();
  // The table starts at two entries so that a refused count shows as the table left at 2; the
  // cases then run in order on the same block.
  b->SetCount(kIds, 2);
  const struct {
    const wchar_t* count;
    int size;
  } cases[] = {{L"1000001", 2}, {L"1000000", 1000000}, {L"7", 7}};
  for (const auto& c : cases) {
    ini.WriteString(L"P", L"ids_tabnum", c.count);
    // Every case answers 0 because no ids_tabN entries exist, yet counts up to 1,000,000 still
    // resize the table.
    EXPECT_EQ(ini.ReadIntTab(L"P", L"ids", b, kIds), 0) << "entries missing: " << c.count;
    EXPECT_EQ(b->Count(kIds), c.size) << c.count;
  }
}

// The filter is a plain function with no context, so the one id it passes is kept in this global,
// which is reset to -1 when the test ends.
short onlyId = -1;
int OnlyOneId(short id) { return id == onlyId; }

// Each kind of value alone: read as written, or, damaged, told (the read answers 0) with its
// parameter left as it was.
TEST_F(ParamIni, EachDamagedValueAloneIsToldAndLeavesItsParameter) {
  struct Case {
    short id;
    const wchar_t* key;
    const wchar_t* text;
    bool good;
  } cases[] = {
      {kWidth, L"width", L"0.25", true},         {kWidth, L"width", L"x", false},
      {kMode, L"blendMode", L"3", true},         {kMode, L"blendMode", L"x", false},
      {kTint, L"tint", L"0.5 0.25 1", true},     {kTint, L"tint", L"0.5 0.25", false},
      {kTint, L"tint", L"x", false},             {kTint, L"tint", L"0.5 inf 1", false},
  };
  // Each case uses a fresh block and file, and the filter lets through only the case's id, so no
  // other parameter's key can change the answer. A tint with two numbers, or with an infinity,
  // counts as damaged just like one that is not a number.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " = " << c.text);
    IParamBlock2* b = NewBlock();
    MemIniHandler file;
    file.WriteString(L"P", c.key, c.text);
    onlyId = c.id;
    EXPECT_EQ(file.ReadParamBlock(L"P", b, OnlyOneId, nullptr), c.good ? 1 : 0);
    switch (c.id) {
      case kWidth: EXPECT_FLOAT_EQ(b->GetFloat(kWidth), c.good ? 0.25f : 0.5f); break;
      case kMode: EXPECT_EQ(b->GetInt(kMode), c.good ? 3 : 0); break;
      default: EXPECT_EQ(b->GetColor(kTint), c.good ? Color(0.5f, 0.25f, 1) : Color(1, 0.5f, 0)); break;
    }
  }
  onlyId = -1;
}

// A curve of no points up to 10,000 is read whole; a count below or beyond is damage, even
// with every point it names present, and leaves the curve as it was.
TEST_F(ParamIni, CurvesOfNoPointsUpToTenThousandAreRead) {
  // n = -1 and n = 10001 fall outside 0 to 10,000; every point's keys are written anyway, so only
  // the count decides. A new curve control's curve holds two points, which is what a refused read
  // leaves.
  for (const int n : {-1, 0, 1, 9999, 10000, 10001}) {
    SCOPED_TRACE(n);
    MemIniHandler file;
    file.WriteInt(L"C", L"Pnum", n);
    for (int i = 0; i < n; ++i) {
      // x = i / n spaces the points from 0 toward 1, so the last point is (n - 1) / n, about
      // 0.9999 for n = 10,000, and the check below computes it the same way.
      const float x = float(i) / float(n);
      for (const wchar_t* k : {L"px", L"ix", L"ox"}) file.WriteFloat(L"C", FormatWide(L"P%d%s", i, k).c_str(), x);
      for (const wchar_t* k : {L"py", L"iy", L"oy"}) file.WriteFloat(L"C", FormatWide(L"P%d%s", i, k).c_str(), 0.5f);
      file.WriteInt(L"C", FormatWide(L"P%df", i).c_str(), 0);
    }
    ICurveCtl* ctl = NewCurveControl();
    ICurve* curve = ctl->GetControlCurve(0);
    const bool taken = n >= 0 && n <= 10000;
    EXPECT_EQ(file.ReadCurve(L"C", curve, L"P"), taken ? 1 : 0);
    ASSERT_EQ(curve->GetNumPts(), taken ? n : 2);
    if (n > 0 && taken) {
      EXPECT_EQ(curve->GetPoint(0, n - 1).p.x, float(n - 1) / float(n));
      EXPECT_EQ(curve->GetPoint(0, n - 1).p.y, 0.5f);
    }
    ctl->DeleteThis();
  }
}

TEST_F(ParamIni, SavedDefaultsChangeNewObjectsOnly) {
  IParamBlock2* before = NewBlock();
  ini.WriteString(L"Defaults", L"tint", L"0.000000 0.000000 1.000000");
  ini.WriteString(L"Defaults", L"width", L"2.000000");
  // ReadParamDefaults changes the descriptor's defaults, which only blocks created afterwards
  // take; the block made before keeps the compiled tint.
  ini.ReadParamDefaults(L"Defaults", &presetBlock);
  IParamBlock2* after = NewBlock();
  EXPECT_EQ(after->GetColor(kTint), Color(0, 0, 1));
  EXPECT_FLOAT_EQ(after->GetFloat(kWidth), 2.0f);
  EXPECT_EQ(before->GetColor(kTint), Color(1, 0.5f, 0));
  const ParamDef& d = *presetBlock.GetParamDef(kTint);
  // The color's script default and creation default are checked to agree with its default after
  // the read.
  EXPECT_EQ(d.scriptDef.p, d.def.p);
  EXPECT_EQ(d.createDef.p, d.def.p);
  // Put the compiled-in defaults back for the other cases.
  presetBlock.SetDefault(kTint, Color(1, 0.5f, 0));
  presetBlock.SetCreationDefault(kTint, Color(1, 0.5f, 0));
  presetBlock.SetDefault(kWidth, 0.5f);
  presetBlock.SetCreationDefault(kWidth, 0.5f);
}

// A hand-edited or damaged default never puts a value outside its range into new objects.
TEST_F(ParamIni, SavedDefaultsAreClampedIntoTheirRange) {
  struct Case {
    const wchar_t* amount;
    float amountDef;
    const wchar_t* count;
    int countDef;
  };
  const Case cases[] = {
      {L"-3.5", 0.0f, L"0", 1},
      {L"12.5", 10.0f, L"99", 8},
      {L"7.25", 7.25f, L"4", 4},
      {L"10.000001", 10.0f, L"-5", 1},
  };
  for (const Case& c : cases) {
    ini.WriteString(L"Ranged", L"amount", c.amount);
    ini.WriteString(L"Ranged", L"count", c.count);
    // Each case runs on the shared rangedBlock and overwrites the same two keys; 10.000001 is
    // clamped to 10 and -5 to 1, in both def and createDef.
    ini.ReadParamDefaults(L"Ranged", &rangedBlock);
    const ParamDef& amount = *rangedBlock.GetParamDef(0);
    const ParamDef& count = *rangedBlock.GetParamDef(1);
    EXPECT_EQ(amount.def.f, c.amountDef) << c.amount;
    EXPECT_EQ(amount.createDef.f, c.amountDef) << c.amount;
    EXPECT_EQ(count.def.i, c.countDef) << c.count;
    EXPECT_EQ(count.createDef.i, c.countDef) << c.count;
  }
}

TEST_F(ParamIni, CurveRoundTripAndPartialFailure) {
  ICurveCtl* ctl = NewCurveControl();
  keep->SetNumSubMtls(16);
  ICurve* curve = ctl->GetControlCurve(0);
  // The curve gets three points, against the two a new curve control starts with, so a read that
  // changed nothing shows in the count.
  curve->SetNumPts(3);
  CurvePoint pts[3];
  pts[0].p = {0, 1};
  pts[1].p = {0.5f, 0.25f};
  // Handles of their own heights, so that one written for the other shows.
  pts[1].in = {-0.1f, 0.05f};
  pts[1].out = {0.1f, -0.125f};
  pts[1].flags = 1;
  pts[2].p = {1, 0};
  pts[2].flags = 8;
  for (int i = 0; i < 3; ++i) curve->SetPoint(0, i, pts[i], FALSE, FALSE);
  // Each point is written as its position, in handle and out handle (x and y each) plus its flags,
  // under the prefix and index, e.g. P1ix or P2f, with Pnum holding the count.
  ini.WriteCurve(L"C", curve, L"P");
  EXPECT_EQ(Value(ini, L"C", L"Pnum"), L"3");
  EXPECT_EQ(Value(ini, L"C", L"P1ix"), L"-0.100000");
  EXPECT_EQ(Value(ini, L"C", L"P2f"), L"8");

  ICurveCtl* other = NewCurveControl();
  ICurve* back = other->GetControlCurve(0);
  EXPECT_EQ(ini.ReadCurve(L"C", back, L"P"), 1);
  ASSERT_EQ(back->GetNumPts(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back->GetPoint(0, i), pts[i]) << i;

  // A curve cut short or holding a damaged number is not applied at all: the curve keeps
  // its two points and their flags.
  struct Damage {
    const wchar_t* key;
    const wchar_t* value;
  };
  // Each damage is applied to a fresh copy of the good data: an empty flag, a count naming a
  // fourth point that does not exist, a NaN, an infinity, an overflowing exponent and a
  // non-number.
  for (Damage d : {Damage{L"P2f", L""}, Damage{L"Pnum", L"4"}, Damage{L"P1py", L"nan"},
                   Damage{L"P0ox", L"inf"}, Damage{L"P2px", L"1e999"}, Damage{L"P1iy", L"x"}}) {
    MemIniHandler damaged;
    damaged.WriteCurve(L"C", curve, L"P");
    damaged.WriteString(L"C", d.key, d.value);
    ICurveCtl* target = NewCurveControl();
    ICurve* kept = target->GetControlCurve(0);
    // The new curve's two points are saved first so they can be compared after the refused read.
    const CurvePoint first = kept->GetPoint(0, 0), last = kept->GetPoint(0, 1);
    EXPECT_EQ(damaged.ReadCurve(L"C", kept, L"P"), 0) << d.key;
    ASSERT_EQ(kept->GetNumPts(), 2) << d.key;
    EXPECT_EQ(kept->GetPoint(0, 0), first) << d.key;
    EXPECT_EQ(kept->GetPoint(0, 1), last) << d.key;
    target->DeleteThis();
  }

  // Read inside a hold, the whole curve is one undo record that undo takes back whole.
  ICurveCtl* undone = NewCurveControl();
  theHold.Begin();
  const int puts = theHold.GetGlobalPutCount();
  EXPECT_EQ(ini.ReadCurve(L"C", undone->GetControlCurve(0), L"P"), 1);
  // The whole read adds exactly one record to the hold, however many points it sets.
  EXPECT_EQ(theHold.GetGlobalPutCount() - puts, 1);
  theHold.Accept(_T("read curve"));
  EXPECT_EQ(undone->GetControlCurve(0)->GetNumPts(), 3);
  theHold.Undo();
  EXPECT_EQ(undone->GetControlCurve(0)->GetNumPts(), 2);
  undone->DeleteThis();

  // back still holds the three points read earlier, so any change made by a refused count would
  // show.
  for (const wchar_t* bad : {L"-1", L"10001"}) {
    ini.WriteString(L"C", L"Pnum", bad);
    EXPECT_EQ(ini.ReadCurve(L"C", back, L"P"), 0);
    EXPECT_EQ(back->GetNumPts(), 3) << "a damaged count changes nothing";
  }
  for (ICurveCtl* c : {ctl, other}) c->DeleteThis();
}

TEST_F(ParamIni, TextureCoordinatesGoToTheStrokePresets) {
  auto* uv = new StdUVGen();
  keep->ReplaceReference(15, uv);
  uv->SetUScl(2.0f, 0);
  uv->SetFlag(16, 1);
  uv->SetSlotType(0);
  uv->SetCoordMapping(3);
  // WriteUVGen answers 1 but puts its keys in the stroke preset file, not in ini, and ReadUVGen
  // reads them back from there.
  EXPECT_EQ(ini.WriteUVGen(L"UV", uv), 1);
  EXPECT_EQ(ini.FindSection(L"UV", false), nullptr) << "never in the caller's file";

  auto* back = new StdUVGen();
  keep->ReplaceReference(14, back);
  // The mapping is set to 1 first, so a read that wrongly applied the written mapping of 3 would
  // show.
  back->SetCoordMapping(1);
  EXPECT_EQ(ini.ReadUVGen(L"UV", back), 1);
  EXPECT_FLOAT_EQ(back->GetUScl(0), 2.0f);
  EXPECT_EQ(back->GetFlag(16), 1);
  EXPECT_EQ(back->GetCoordMapping(0), 1) << "slot type 0 leaves the mapping as it was";
}

TEST_F(ParamIni, TextureCoordinatesReadBackSettingBySetting) {
  // Every setting off its default and apart from the others, so that one written or read
  // under another's key shows.
  StdUVGen::State s;
  s.coordMapping = 2;
  s.uOffs = 0.125f;
  s.vOffs = -0.25f;
  s.uScl = 2.0f;
  s.vScl = 3.0f;
  s.uAng = 0.5f;
  s.vAng = 0.75f;
  s.wAng = 1.25f;
  s.blur = 1.5f;
  s.blurOffs = 0.0625f;
  s.noiseAmt = 2.5f;
  s.noiseSize = 4.0f;
  s.noiseLev = 3;
  s.noisePhs = 0.375f;
  s.tiling = 0;
  s.mapChannel = 5;
  s.symFlags = 2;
  s.hideMapBack = 1;
  s.uvwSource = 2;
  s.slotType = 1;  // the mapping is read for this slot type only
  s.axis = 2;
  s.clip = 1;
  s.flags = 16 | 32;
  auto* uv = new StdUVGen();
  keep->ReplaceReference(11, uv);
  uv->SetState(s);
  // The state is checked to be taken exactly before writing, so any difference after the read
  // comes from the file.
  ASSERT_TRUE(uv->GetState() == s);
  EXPECT_EQ(ini.WriteUVGen(L"All", uv), 1);

  auto* back = new StdUVGen();
  keep->ReplaceReference(10, back);
  EXPECT_EQ(ini.ReadUVGen(L"All", back), 1);
  const StdUVGen::State& r = back->GetState();
  // Every field is compared as a float, with integer fields widened; the name in the message
  // points at the field that differs.
  struct Field {
    const char* name;
    float read, written;
  };
  for (Field f : {Field{"coordMapping", float(r.coordMapping), float(s.coordMapping)},
                  Field{"uOffs", r.uOffs, s.uOffs}, Field{"vOffs", r.vOffs, s.vOffs},
                  Field{"uScl", r.uScl, s.uScl}, Field{"vScl", r.vScl, s.vScl},
                  Field{"uAng", r.uAng, s.uAng}, Field{"vAng", r.vAng, s.vAng},
                  Field{"wAng", r.wAng, s.wAng}, Field{"blur", r.blur, s.blur},
                  Field{"blurOffs", r.blurOffs, s.blurOffs}, Field{"noiseAmt", r.noiseAmt, s.noiseAmt},
                  Field{"noiseSize", r.noiseSize, s.noiseSize},
                  Field{"noiseLev", float(r.noiseLev), float(s.noiseLev)},
                  Field{"noisePhs", r.noisePhs, s.noisePhs},
                  Field{"tiling", float(r.tiling), float(s.tiling)},
                  Field{"mapChannel", float(r.mapChannel), float(s.mapChannel)},
                  Field{"symFlags", float(r.symFlags), float(s.symFlags)},
                  Field{"hideMapBack", float(r.hideMapBack), float(s.hideMapBack)},
                  Field{"uvwSource", float(r.uvwSource), float(s.uvwSource)},
                  Field{"slotType", float(r.slotType), float(s.slotType)},
                  Field{"axis", float(r.axis), float(s.axis)}, Field{"clip", float(r.clip), float(s.clip)},
                  Field{"flags", float(r.flags), float(s.flags)}})
    EXPECT_EQ(f.read, f.written) << f.name;
}

}  // namespace

namespace {

TEST_F(ParamIni, NoiseAndAnimatedNoiseAreFlags16And32) {
  // Each flag under its own key, in both directions: noise on with animation off, and the
  // reverse.
  MemIniHandler& presets = StrokeMapPresetFile();
  struct Case {
    int noise, animated;
  };
  for (Case c : {Case{1, 0}, Case{0, 1}}) {
    auto* uv = new StdUVGen();
    keep->ReplaceReference(13, uv);
    uv->SetFlag(16, c.noise);
    uv->SetFlag(32, c.animated);
    ini.WriteUVGen(L"Flags", uv);
    EXPECT_EQ(Value(presets, L"Flags", L"StdUV_Noize"), std::to_wstring(c.noise));
    EXPECT_EQ(Value(presets, L"Flags", L"StdUV_NoizeAni"), std::to_wstring(c.animated));

    auto* back = new StdUVGen();
    keep->ReplaceReference(12, back);
    // back starts with each flag the opposite of what was written, so a read that skipped a flag
    // or swapped the two keys would show.
    back->SetFlag(16, !c.noise);
    back->SetFlag(32, !c.animated);
    ini.ReadUVGen(L"Flags", back);
    EXPECT_EQ(back->GetFlag(16), c.noise);
    EXPECT_EQ(back->GetFlag(32), c.animated);
  }
  presets.DeleteSection(L"Flags");
}

TEST_F(ParamIni, NumbersReadBackAsWrittenAndNonFiniteOnesAreMissing) {
  // Six decimals where they are exact, so files keep their look; more digits otherwise.
  EXPECT_EQ(IniHandler::FormatFloat(0.5f), L"0.500000");
  EXPECT_EQ(IniHandler::FormatFloat(-2.25f), L"-2.250000");
  // These values lose digits at six decimals: tiny ones, ones not exact in binary, ones near the
  // float limits, one past 2^24 where integers stop being exact, and a third. Each must read back
  // bit for bit.
  for (float v : {0.5f, 1e-7f, 0.1f, 123.456789f, -3.4e38f, 1.17549435e-38f, 16777217.0f,
                  0.333333343f}) {
    ini.WriteFloat(L"N", L"v", v);
    float back = 0;
    ASSERT_EQ(ini.ReadFloat(L"N", L"v", back), 1) << v;
    EXPECT_EQ(back, v) << Value(ini, L"N", L"v");
  }

  // Whatever way a file spells a number that is not finite, it reads as missing.
  for (const wchar_t* text : {L"nan", L"-nan", L"inf", L"-inf", L"1e999", L"-1e999",
                              L"1.#QNAN0", L"1.#INF00"}) {
    // The spellings include the C library's and the older Windows runtime's printed forms of NaN
    // and infinity, and an exponent too large for a float; the float and the color both keep their
    // prior contents.
    ini.WriteString(L"N", L"v", text);
    float v = 7;
    EXPECT_EQ(ini.ReadFloat(L"N", L"v", v), 0) << text;
    EXPECT_EQ(v, 7) << text;
    Color c(1, 2, 3);
    const std::wstring color = std::wstring(L"0.5 ") + text + L" 0.5";
    EXPECT_EQ(IniHandler::ParseColor(color.c_str(), c), 0) << text;
    EXPECT_EQ(c, Color(1, 2, 3)) << text;
  }
  for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}) {
    // Non-finite floats written directly must also read as missing, whatever text WriteFloat
    // produced for them.
    ini.WriteFloat(L"N", L"v", v);
    float back = 7;
    EXPECT_EQ(ini.ReadFloat(L"N", L"v", back), 0) << Value(ini, L"N", L"v");
    EXPECT_EQ(back, 7);
  }

  // In a block: a NaN in range clamping must not get through either.
  IParamBlock2* b = NewBlock();
  ini.WriteString(L"P", L"width", L"nan");
  ini.WriteString(L"P", L"blendMode", L"5");
  ini.WriteString(L"P", L"tint", L"nan 0 0");
  // The read answers 0 for the NaN width and tint, leaving both at their defaults, while the good
  // blendMode is still applied.
  EXPECT_EQ(ini.ReadParamBlock(L"P", b, nullptr, nullptr), 0);
  EXPECT_FLOAT_EQ(b->GetFloat(kWidth), 0.5f);
  EXPECT_EQ(b->GetColor(kTint), Color(1, 0.5f, 0));
  EXPECT_EQ(b->GetInt(kMode), 5);
}

}  // namespace
