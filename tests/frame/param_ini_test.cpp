#include <gtest/gtest.h>

#include "curve.h"
#include "frame/mem_ini_handler.h"
#include "host.h"
#include "iparamb2.h"
#include "uvgen.h"

namespace {

enum { kEnable, kFilterOn, kLabel, kBitmapSlot, kWidth, kMode, kTint, kTarget, kIds, kFlags, kMap };

class PresetOwnerDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return nullptr; }
  const TCHAR* ClassName() override { return _T("PresetOwner"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x1A); }
  const TCHAR* Category() override { return _T(""); }
} presetDesc;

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

std::wstring Value(MemIniHandler& ini, const wchar_t* section, const wchar_t* key) {
  MemIniEntry* e = ini.FindKey(section, key, false);
  return e ? e->value : L"(missing)";
}

int AboveThree(short id) { return id > 3; }

struct ParamIni : testing::Test {
  IParamBlock2* NewBlock() {
    auto* b = CreateParameterBlock2(&presetBlock, nullptr);
    keep->ReplaceReference(kept++, b);  // blocks live while the test runs
    return b;
  }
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

TEST_F(ParamIni, FilterKeepsTheFirstIdsOutOfPresets) {
  IParamBlock2* b = NewBlock();
  b->SetValue(kEnable, 0, 0);
  b->SetValue(kLabel, 0, 7);
  b->SetValue(kTarget, 0, GetCOREInterface()->CreateObjectNode(nullptr, _T("T")));
  ini.WriteParamBlock(L"P", b, AboveThree, nullptr);
  EXPECT_EQ(Value(ini, L"P", L"enable"), L"(missing)");

  IParamBlock2* c = NewBlock();
  c->SetValue(kLabel, 0, 3);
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
  for (auto& e : s->entries) flagsKeys += e->key.rfind(L"flags", 0) == 0;
  EXPECT_EQ(flagsKeys, 1) << "an empty table is its count alone";
  EXPECT_EQ(Value(out, L"S", L"flags_tabnum"), L"0");
}

TEST_F(ParamIni, SavedDefaultsChangeNewObjectsOnly) {
  IParamBlock2* before = NewBlock();
  ini.WriteString(L"Defaults", L"tint", L"0.000000 0.000000 1.000000");
  ini.WriteString(L"Defaults", L"width", L"2.000000");
  ini.ReadParamDefaults(L"Defaults", &presetBlock);
  IParamBlock2* after = NewBlock();
  EXPECT_EQ(after->GetColor(kTint), Color(0, 0, 1));
  EXPECT_FLOAT_EQ(after->GetFloat(kWidth), 2.0f);
  EXPECT_EQ(before->GetColor(kTint), Color(1, 0.5f, 0));
  const ParamDef& d = *presetBlock.GetParamDef(kTint);
  EXPECT_EQ(d.scriptDef.p, d.def.p);
  EXPECT_EQ(d.createDef.p, d.def.p);
  // Put the compiled-in defaults back for the other cases.
  presetBlock.SetDefault(kTint, Color(1, 0.5f, 0));
  presetBlock.SetCreationDefault(kTint, Color(1, 0.5f, 0));
  presetBlock.SetDefault(kWidth, 0.5f);
  presetBlock.SetCreationDefault(kWidth, 0.5f);
}

TEST_F(ParamIni, CurveRoundTripAndPartialFailure) {
  ICurveCtl* ctl = NewCurveControl();
  keep->SetNumSubMtls(16);
  ICurve* curve = ctl->GetControlCurve(0);
  curve->SetNumPts(3);
  CurvePoint pts[3];
  pts[0].p = {0, 1};
  pts[1].p = {0.5f, 0.25f};
  pts[1].in = {-0.1f, 0};
  pts[1].out = {0.1f, 0};
  pts[1].flags = 1;
  pts[2].p = {1, 0};
  pts[2].flags = 8;
  for (int i = 0; i < 3; ++i) curve->SetPoint(0, i, pts[i], FALSE, FALSE);
  ini.WriteCurve(L"C", curve, L"P");
  EXPECT_EQ(Value(ini, L"C", L"Pnum"), L"3");
  EXPECT_EQ(Value(ini, L"C", L"P1ix"), L"-0.100000");
  EXPECT_EQ(Value(ini, L"C", L"P2f"), L"8");

  ICurveCtl* other = NewCurveControl();
  ICurve* back = other->GetControlCurve(0);
  EXPECT_EQ(ini.ReadCurve(L"C", back, L"P"), 1);
  ASSERT_EQ(back->GetNumPts(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back->GetPoint(0, i), pts[i]) << i;

  // Without point 2's flags: every position and the flags of points 0 and 1 are in place.
  ini.FindKey(L"C", L"P2f", false)->value.clear();
  ICurve* partial = NewCurveControl()->GetControlCurve(0);
  EXPECT_EQ(ini.ReadCurve(L"C", partial, L"P"), 0);
  ASSERT_EQ(partial->GetNumPts(), 3);
  EXPECT_EQ(partial->GetPoint(0, 2).p, pts[2].p);
  EXPECT_EQ(partial->GetPoint(0, 1).flags, 1);
  EXPECT_EQ(partial->GetPoint(0, 2).flags, 0);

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
  EXPECT_EQ(ini.WriteUVGen(L"UV", uv), 1);
  EXPECT_EQ(ini.FindSection(L"UV", false), nullptr) << "never in the caller's file";

  auto* back = new StdUVGen();
  keep->ReplaceReference(14, back);
  back->SetCoordMapping(1);
  EXPECT_EQ(ini.ReadUVGen(L"UV", back), 1);
  EXPECT_FLOAT_EQ(back->GetUScl(0), 2.0f);
  EXPECT_EQ(back->GetFlag(16), 1);
  EXPECT_EQ(back->GetCoordMapping(0), 1) << "slot type 0 leaves the mapping as it was";
}

}  // namespace
