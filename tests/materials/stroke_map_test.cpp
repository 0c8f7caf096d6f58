/*
 * Tests the stroke texture map held by the StrokeMapTest fixture. It covers registration, the nine
 * references (five parameter blocks in slots 0–4 and the sub-map in slot 8), the parameter tables,
 * the cache that Update derives from the blocks, the curve and block defaults read from the stroke
 * defaults file, and reset, clone, save-load and change notification. The block descriptors and
 * the defaults file outlive a single map, so the tests that write to them restore them at the end;
 * otherwise later tests would start from altered defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "frame/ini_handler.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "host.h"
#include "isave.h"
#include "materials/maps/stroke_map.h"
#include "message_listener.h"
#include "resource.h"
#include "scenefile.h"
#include "stroke_map_fixture.h"
#include "stroke_test_context.h"

namespace {

struct StrokeMaps : StrokeMapTest {
  // Shortcut to the map's block at a reference index; the block ids equal their reference indices,
  // as checked in ReferencesBlocksAndNames.
  IParamBlock2* block(int id) { return map->GetBlock(id); }
  // Runs Update at time 0 before returning the cache, so each read sees values derived from the
  // block settings as they are now.
  const StrokeCache& Cache() {
    Interval valid = FOREVER;
    map->Update(0, valid);
    return map->GetCache();
  }

};

TEST_F(StrokeMaps, ClassAndRegistration) {
  ClassDesc* d = GetStrokeDesc();
  bool listed = false;
  // The descriptor must be one of the library's exported classes, found by identity among all of
  // them.
  for (int i = 0; i < LibNumberClasses(); ++i) listed = listed || LibClassDesc(i) == d;
  EXPECT_TRUE(listed);
  EXPECT_EQ(d->ClassID(), Class_ID(0x20101757, 0x081401a0));
  EXPECT_EQ(d->SuperClassID(), TEXMAP_CLASS_ID);
  EXPECT_EQ(d->IsPublic(), 1);
  EXPECT_EQ(MSTR(d->ClassName()), MSTR(GetString(IDS_CLASS_STROKE)));
  ASSERT_EQ(GetStrokeDesc()->NumParamBlockDescs(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetStrokeDesc()->GetParamBlockDesc(i), GetStrokeBlockDesc(i));

  // Reset to zero so that creating the class by its script name is seen to bump the counter
  // exactly once.
  PluginObjectCreated = 0;
  Animatable* made = GetClassRegistry().Create(_T("Zevrin3_Stroke"));
  ASSERT_TRUE(IsZvr3Stroke(made));
  EXPECT_EQ(PluginObjectCreated, 1);
  made->DeleteThis();
  // A parameter block is also an Animatable, so this shows the class check rejects other classes.
  EXPECT_FALSE(IsZvr3Stroke(block(0)));
}

TEST_F(StrokeMaps, ReferencesBlocksAndNames) {
  // Five blocks plus four further slots; the sub-animations line up one to one with the
  // references.
  EXPECT_EQ(map->NumRefs(), 9);
  EXPECT_EQ(map->NumSubs(), 9);
  const TCHAR* blockNames[] = {_T("coord_ext"), _T("basic"), _T("damp_size"), _T("damp_alpha"),
                               _T("color_mod")};
  const int titles[] = {401, 402, 403, 404, 405};
  // For block i: reference i, block id i, dialog 112 + i and title string 401 + i, which is also
  // sub-animation i's name.
  for (int i = 0; i < 5; ++i) {
    IParamBlock2* b = map->GetParamBlock(i);
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(b, map->GetReference(i));
    EXPECT_EQ(b, map->GetParamBlockByID(short(i)));
    EXPECT_EQ(MSTR(b->GetDesc()->InternalName()), MSTR(blockNames[i]));
    EXPECT_EQ(b->GetDesc()->LocalNameStringId(), 0);
    ASSERT_EQ(b->GetDesc()->Rollouts().size(), 1u);
    EXPECT_EQ(b->GetDesc()->Rollouts()[0].dialogId, 112 + i);
    EXPECT_EQ(b->GetDesc()->Rollouts()[0].titleStringId, titles[i]);
    EXPECT_EQ(map->SubAnimName(i), MSTR(GetString(titles[i])));
    EXPECT_EQ(map->SubAnim(i), b);
  }
  // Index 5 is past the five blocks, so both block lookups give null even though reference 5
  // exists.
  EXPECT_EQ(map->GetParamBlock(5), nullptr);
  EXPECT_EQ(map->GetParamBlockByID(5), nullptr);
  // Reference indices outside 0–8 give null instead of reading past the slots.
  EXPECT_EQ(map->GetReference(9), nullptr);
  EXPECT_EQ(map->GetReference(-1), nullptr);
  EXPECT_EQ(map->SubAnimName(5), MSTR(GetString(480)));
  EXPECT_EQ(map->SubAnimName(6), MSTR(GetString(481)));
  EXPECT_EQ(map->SubAnimName(7), MSTR(GetString(482)));
  // Sub-animation 8 is the sub-map slot and shares its name string with sub-map 0.
  EXPECT_EQ(map->SubAnimName(8), MSTR(GetString(490)));
  EXPECT_EQ(map->GetSubTexmapSlotName(0), MSTR(GetString(490)));
  EXPECT_FALSE(map->SubAnimName(8).empty());
  // Past the last sub-animation and past the one sub-map slot, names come back empty.
  EXPECT_TRUE(map->SubAnimName(9).empty());
  EXPECT_TRUE(map->GetSubTexmapSlotName(1).empty());
  EXPECT_EQ(map->NumSubTexmaps(), 1);
  MSTR name;
  map->GetClassName(name);
  EXPECT_EQ(name, MSTR(GetString(400)));
}

TEST_F(StrokeMaps, ParameterTablesKeepTheirNamesDefaultsAndRanges) {
  struct Case {
    int block;
    ParamID id;
    const TCHAR* name;
    int type;
    float def, lo, hi;
  };
  // Each row holds block, id, name, type, default and range. Defaults are held as float and cast
  // for int and bool rows. Rows with lo equal to hi, the bools, skip the range check.
  const Case cases[] = {
      {0, 0, _T("strokeRandomU"), TYPE_FLOAT, 0, 0, 100},
      {0, 2, _T("strokeOrigin"), TYPE_INT, 0, 0, 1},
      {0, 3, _T("strokeZScaleStart"), TYPE_FLOAT, 100, 1, 1000000},
      {0, 4, _T("strokeZScaleEnd"), TYPE_FLOAT, 100, 1, 1000000},
      {1, 1, _T("strokeMapOpacity"), TYPE_FLOAT, 100, 0, 100},
      {1, 3, _T("strokeMapEnable"), TYPE_BOOL, 1, 0, 0},
      {1, 4, _T("strokeBlend"), TYPE_INT, 0, 0, 15},
      {1, 5, _T("strokeAlpha"), TYPE_FLOAT, 100, 0, 100},
      {1, 6, _T("strokeWidth"), TYPE_FLOAT, 5, 0.1f, 100},
      {1, 8, _T("strokeAnti"), TYPE_FLOAT, 0, 0, 1000},
      {1, 9, _T("strokeLength"), TYPE_FLOAT, 0, 0, 1000},
      {1, 11, _T("strokeHspase"), TYPE_FLOAT, 10, 0, 100},
      {1, 13, _T("strokeVspase"), TYPE_FLOAT, 10, 0, 100},
      {1, 15, _T("strokeAngle"), TYPE_FLOAT, 0, -3600, 3600},
      {1, 16, _T("strokeAngleRnd"), TYPE_FLOAT, 0, 0, 180},
      {1, 17, _T("strokeBend"), TYPE_FLOAT, 0, -100, 100},
      {1, 18, _T("strokeSurface"), TYPE_FLOAT, 0, -200, 200},
      {2, 0, _T("dampSizeEnable"), TYPE_BOOL, 0, 0, 0},
      {2, 1, _T("dampSizeRandom"), TYPE_FLOAT, 0, 0, 100},
      {3, 0, _T("dampAlphaEnable"), TYPE_BOOL, 0, 0, 0},
      {3, 1, _T("dampAlphaRandom"), TYPE_FLOAT, 0, 0, 100},
      {4, 0, _T("colorModType"), TYPE_INT, 0, 0, 1},
      {4, 3, _T("colorModB"), TYPE_FLOAT, 0, 0, 100},
  };
  for (const Case& c : cases) {
    ParamDef* d = GetStrokeBlockDesc(c.block)->GetParamDef(c.id);
    ASSERT_NE(d, nullptr) << c.block << ":" << c.id;
    EXPECT_EQ(d->internalName, MSTR(c.name));
    EXPECT_EQ(d->type, c.type) << c.block << ":" << c.id;
    // Float parameters are compared with a tolerance; int and bool ones exactly, after the cast.
    if (c.type == TYPE_FLOAT) {
      EXPECT_FLOAT_EQ(block(c.block)->GetFloat(c.id), c.def) << c.block << ":" << c.id;
    } else {
      EXPECT_EQ(block(c.block)->GetInt(c.id), int(c.def)) << c.block << ":" << c.id;
    }
    // Bools declare no range, so comparing their rangeLo and rangeHi would test nothing
    // meaningful.
    if (c.lo != c.hi) {
      EXPECT_EQ(d->rangeLo, c.lo) << c.block << ":" << c.id;
      EXPECT_EQ(d->rangeHi, c.hi) << c.block << ":" << c.id;
    }
  }
  // Declaration order of "basic": the switch before the map; the map lives in reference 8.
  ParamBlockDesc2* basic = GetStrokeBlockDesc(1);
  EXPECT_EQ(basic->Count(), 19);
  // Positions 2 and 3 pin the order of the enable switch and the map, which affects how the map's
  // index maps onto reference 8.
  EXPECT_EQ(basic->IndexToId(2), kStrokeMapEnable);
  EXPECT_EQ(basic->IndexToId(3), kStrokeMap);
  EXPECT_EQ(basic->GetParamDef(kStrokeMap)->refNo, 8);
  EXPECT_EQ(basic->GetParamDef(kStrokeWidth)->ui.ids, (std::vector<int>{1024, 1025}));
  // The width spinner shows values scaled by 0.01.
  EXPECT_EQ(basic->GetParamDef(kStrokeWidth)->ui.scale, 0.01f);
  EXPECT_EQ(GetStrokeBlockDesc(0)->GetParamDef(kStrokeZScaleEnd)->ui.edit, EDIT_UNIVERSE);
  EXPECT_EQ(block(1)->GetColor(kStrokeColor), Color(0, 0, 0));
}

TEST_F(StrokeMaps, NewMapDrawsScreenSpaceDots) {
  auto* uv = dynamic_cast<StdUVGen*>(map->GetTheUVGen());
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(map->GetReference(kStrokeRefUVGen), uv);
  // A new map's UV generator is in the environment slot with screen mapping, no blur and no
  // clipping; ObjectOriginNeedsTheEnvironmentSlot depends on the slot.
  EXPECT_EQ(uv->GetSlotType(), MAPSLOT_ENVIRON);
  EXPECT_EQ(uv->GetCoordMapping(0), COORDMAP_SCREEN);
  EXPECT_EQ(uv->GetBlur(0), 0.0f);
  EXPECT_EQ(uv->GetBlurOffs(0), 0.0f);
  EXPECT_EQ(uv->GetClipFlag(), 0);
  EXPECT_TRUE(macroRecorder->Enabled());
  EXPECT_EQ(map->GetSlotType(), MAPSLOT_ENVIRON);

  // Defaults: width 5, length 0, both spacings 10 and no anti-aliasing. Width is 0 + 2 * 5 + 10 =
  // 20 and height 2 * 5 + 10 = 20. Reach is 5 in both directions with no length added, and angle 0
  // gives cos 1 and sin 0.
  const StrokeCache& c = Cache();
  EXPECT_EQ(c.cellWidth, 20.0f);
  EXPECT_EQ(c.cellHeight, 20.0f);
  EXPECT_FLOAT_EQ(c.solid, 0.9f);
  EXPECT_EQ(c.edge, 1.0f);
  EXPECT_EQ(c.reachX, 5.0f);
  EXPECT_EQ(c.reachY, 5.0f);
  EXPECT_EQ(c.alpha, 1.0f);
  EXPECT_EQ(c.width, 5.0f);
  EXPECT_EQ(c.cosAngle, 1.0f);
  EXPECT_EQ(c.sinAngle, 0.0f);
  EXPECT_EQ(c.colorModOn, 0);
  EXPECT_EQ(c.mapEnable, 1);
  EXPECT_EQ(c.origin, kStrokeOriginScreen);
}

TEST_F(StrokeMaps, CacheConversions) {
  IParamBlock2* b = block(kStrokeRefBasic);
  // Changes spread over all five blocks, so every conversion Update makes is exercised in one
  // pass.
  b->SetValue(kStrokeAlpha, 0, 40.0f);
  b->SetValue(kStrokeLength, 0, 10.0f);
  b->SetValue(kStrokeWidthRnd, 0, 50.0f);
  b->SetValue(kStrokeLengthRnd, 0, 20.0f);
  b->SetValue(kStrokeAnti, 0, 200.0f);
  b->SetValue(kStrokeAngle, 0, 90.0f);
  b->SetValue(kStrokeAngleRnd, 0, 60.0f);
  b->SetValue(kStrokeBlend, 0, 7);
  block(kStrokeRefDampSize)->SetValue(kStrokeDampSizeRandom, 0, 50.0f);
  block(kStrokeRefDampAlpha)->SetValue(kStrokeDampAlphaRandom, 0, 25.0f);
  block(kStrokeRefColorMod)->SetValue(kStrokeColorModG, 0, 30.0f);
  block(kStrokeRefCoordExt)->SetValue(kStrokeRandomU, 0, 2.5f);

  const StrokeCache& c = Cache();
  // Percentages become fractions: alpha 40 gives 0.4 and colour G 30 gives 0.3, while the damping
  // randoms come out doubled, 50 to 1.0 and 25 to 0.5.
  EXPECT_FLOAT_EQ(c.alpha, 0.4f);
  EXPECT_EQ(c.blend, 7);
  EXPECT_FLOAT_EQ(c.dampSizeRnd, 1.0f);
  EXPECT_FLOAT_EQ(c.dampAlphaRnd, 0.5f);
  // Only colour G was set; a single non-zero colour-range value is enough to switch colour
  // modulation on.
  EXPECT_EQ(c.colorModOn, 1);
  EXPECT_FLOAT_EQ(c.colorModG, 0.3f);
  EXPECT_EQ(c.colorModR, 0.0f);
  EXPECT_EQ(c.randomU, 2.5f);  // unscaled
  // Longer than wide: 10 + 2 * 5 + 10, less (1 - 5 / 10) * 5.
  EXPECT_FLOAT_EQ(c.cellWidth, 27.5f);
  EXPECT_FLOAT_EQ(c.cellHeight, 20.0f);
  EXPECT_FLOAT_EQ(c.edge, 2.5f);
  // (1 - 2) * 0.9 = -0.9, then -0.9 / (1 + 0.45).
  EXPECT_FLOAT_EQ(c.solid, -0.9f / 1.45f);
  // R is 1.5 from a width randomness of 50 %, times width 5, times edge 2.5. H is 0.6 from half
  // the length raised by its 20 % randomness, times length 10.
  const float R = 1.5f * 5.0f * 2.5f, H = 0.6f * 10.0f;
  EXPECT_FLOAT_EQ(c.reachX, R + H);
  EXPECT_FLOAT_EQ(c.reachY, std::sin(30.0f * 3.14159265f / 180.0f) * H + R);
  // An angle of 90 degrees leaves cosine at zero up to float error, hence the near-comparison.
  EXPECT_NEAR(c.cosAngle, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(c.sinAngle, 1.0f);

  // A change empties the cache's validity; the next update sees it.
  Interval valid = FOREVER;
  map->Update(0, valid);
  // After an update the map is valid at time 0, so a missed invalidation on SetValue would leave
  // the old height in the cache.
  EXPECT_TRUE(map->Validity(0).InInterval(0));
  b->SetValue(kStrokeVspase, 0, 0.0f);
  // Vertical spacing 0 leaves only 2 * width 5 = 10 for the cell height.
  EXPECT_FLOAT_EQ(Cache().cellHeight, 10.0f);
}

TEST_F(StrokeMaps, ObjectOriginNeedsTheEnvironmentSlot) {
  block(kStrokeRefCoordExt)->SetValue(kStrokeOrigin, 0, 1);
  // The stored origin 1 reads as object origin only while the UV generator stays in the
  // environment slot.
  EXPECT_EQ(Cache().origin, kStrokeOriginObject);
  dynamic_cast<StdUVGen*>(map->GetTheUVGen())->SetSlotType(MAPSLOT_TEXTURE);
  // Moving the generator to the texture slot makes the cache fall back to screen origin without
  // touching the stored parameter.
  EXPECT_EQ(Cache().origin, kStrokeOriginScreen);
  EXPECT_EQ(block(kStrokeRefCoordExt)->GetInt(kStrokeOrigin), 1);  // stored value kept
}

TEST_F(StrokeMaps, DefaultCurvesFallLinearly) {
  for (ICurveCtl* control : {map->GetSizeCurveControl(), map->GetAlphaCurveControl()}) {
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetNumCurves(), 1);
    // Both controls use the same flags, display mode and unit ranges.
    EXPECT_EQ(control->GetCCFlags(), 0x20Fu);
    EXPECT_EQ(control->GetDisplayMode(), 1u);
    EXPECT_EQ(control->GetXRange(), CurveXY(0, 1));
    EXPECT_EQ(control->GetYRange(), CurveXY(0, 1));
    bool registered = false;
    // The map must be among the control's resource makers for the reset and new-curve callbacks
    // below to reach it.
    for (int i = 0; i < control->NumResourceMakers(); ++i)
      registered = registered || control->GetResourceMaker(i) == map;
    EXPECT_TRUE(registered);
    ICurve* curve = control->GetControlCurve(0);
    ASSERT_EQ(curve->GetNumPts(), 2);
    EXPECT_EQ(curve->GetPoint(0, 0).p, CurveXY(0, 1));
    EXPECT_EQ(curve->GetPoint(0, 1).p, CurveXY(1, 0));
    EXPECT_TRUE(curve->GetPoint(0, 0).flags & CURVE_POINT_LOCK_X);
    EXPECT_TRUE(curve->GetPoint(0, 1).flags & CURVE_POINT_LOCK_X);
    EXPECT_EQ(curve->GetLookupTableSize(), 128);
    // The default curve is a straight fall from (0, 1) to (1, 0), so x 0.25 gives about 0.75.
    EXPECT_NEAR(curve->GetValue(0, 0.25f), 0.75f, 1e-3f);
  }
  EXPECT_NE(map->GetSizeCurveControl(), map->GetAlphaCurveControl());
}

TEST_F(StrokeMaps, SavedCurveReplacesTheDefault) {
  // A separate control supplies the curve to save; holding it keeps it alive while its curve is
  // written.
  ICurveCtl* source = NewCurveControl();
  ReferenceHolder keep;
  keep.SetRef(source);
  ICurve* curve = source->GetControlCurve(0);
  curve->SetNumPts(3);
  const CurveXY pts[] = {{0, 0.25f}, {0.5f, 1}, {1, 0.5f}};
  for (int i = 0; i < 3; ++i) {
    CurvePoint p;
    p.p = pts[i];
    curve->SetPoint(0, i, p, FALSE, FALSE);
  }
  IniHandler& file = StrokeDefaultsFile();
  // Saves three points to the alpha-damping section of the shared defaults file; the section name
  // keeps the spelling the next line pins.
  file.WriteCurve(kStrokeDampAlphaCurveSection, curve, L"");
  EXPECT_EQ(std::wstring(kStrokeDampAlphaCurveSection), L"StrokeDampAlphaCureve");

  ReferenceHolder h;
  auto* fresh = new Zvr3Stroke();
  h.SetRef(fresh);
  // A map built after the write reads the saved curve at construction. The size curve has its own
  // section, so it keeps its two default points.
  ICurve* alpha = fresh->GetAlphaCurveControl()->GetControlCurve(0);
  ASSERT_EQ(alpha->GetNumPts(), 3);
  EXPECT_EQ(alpha->GetPoint(0, 2).p, CurveXY(1, 0.5f));
  EXPECT_EQ(fresh->GetSizeCurveControl()->GetControlCurve(0)->GetNumPts(), 2);

  // A reset of the size curve reads its own section, which holds nothing: the default.
  ICurve* size = map->GetSizeCurveControl()->GetControlCurve(0);
  size->SetNumPts(4);
  // The size section is empty, so the reset falls back to the two-point default and discards the
  // four points set above.
  map->ResetCallback(0, map->GetSizeCurveControl());
  ASSERT_EQ(size->GetNumPts(), 2);
  EXPECT_EQ(size->GetPoint(0, 0).p, CurveXY(0, 1));
  // The alpha curve's reset reads the saved one.
  map->ResetCallback(0, map->GetAlphaCurveControl());
  EXPECT_EQ(map->GetAlphaCurveControl()->GetControlCurve(0)->GetNumPts(), 3);
  // A curve number the control lacks changes nothing.
  map->NewCurveCreatedCallback(3, map->GetAlphaCurveControl());
  map->NewCurveCreatedCallback(0, nullptr);

  // A null key removes the whole section through the Windows profile API, so later maps again get
  // the default alpha curve.
  WritePrivateProfileStringW(kStrokeDampAlphaCurveSection, nullptr, nullptr, file.GetPath());
}

TEST_F(StrokeMaps, SavedBlockDefaultsReachNewMaps) {
  IniHandler& file = StrokeDefaultsFile();
  file.WriteInt(L"StrokeColorRange", L"colorModType", 1);
  file.WriteFloat(L"StrokeColorRange", L"colorModR", 25.0f);
  file.WriteInt(L"StrokeDampSize", L"dampSizeEnable", 1);
  file.WriteFloat(L"StrokeDampAlpha", L"dampAlphaRandom", 12.5f);
  // Only the colour range and the damping pages have saved defaults.
  file.WriteFloat(L"StrokeBasic", L"strokeWidth", 9.0f);
  // Copies the saved values into the block descriptors' defaults; the basic page is not read, so
  // the width written above has no effect.
  LoadStrokeIniDefaults();
  ReferenceHolder h;
  auto* fresh = new Zvr3Stroke();
  h.SetRef(fresh);
  EXPECT_EQ(fresh->GetBlock(kStrokeRefColorMod)->GetInt(kStrokeColorModType), 1);
  EXPECT_FLOAT_EQ(fresh->GetBlock(kStrokeRefColorMod)->GetFloat(kStrokeColorModR), 25.0f);
  EXPECT_EQ(fresh->GetBlock(kStrokeRefDampSize)->GetInt(kStrokeDampSizeEnable), 1);
  EXPECT_FLOAT_EQ(fresh->GetBlock(kStrokeRefDampAlpha)->GetFloat(kStrokeDampAlphaRandom), 12.5f);
  // The basic page has no saved defaults, so width keeps its table default of 5.
  EXPECT_FLOAT_EQ(fresh->GetBlock(kStrokeRefBasic)->GetFloat(kStrokeWidth), 5.0f);
  // A reset starts from the saved defaults too.
  map->Reset();
  EXPECT_EQ(map->GetBlock(kStrokeRefDampSize)->GetInt(kStrokeDampSizeEnable), 1);

  // Removes the four sections written above so the file holds nothing from this test.
  for (const wchar_t* s : {L"StrokeColorRange", L"StrokeDampSize", L"StrokeDampAlpha", L"StrokeBasic"})
    WritePrivateProfileStringW(s, nullptr, nullptr, file.GetPath());
  // The descriptors keep the loaded values after the file is cleared, so each of the three kinds
  // of default is set back to the table value by hand.
  for (auto [desc, id, value] :
       {std::tuple{GetStrokeBlockDesc(4), ParamID(kStrokeColorModType), PB2Value(0)},
        std::tuple{GetStrokeBlockDesc(4), ParamID(kStrokeColorModR), PB2Value(0.0f)},
        std::tuple{GetStrokeBlockDesc(2), ParamID(kStrokeDampSizeEnable), PB2Value(0)},
        std::tuple{GetStrokeBlockDesc(3), ParamID(kStrokeDampAlphaRandom), PB2Value(0.0f)}}) {
    desc->SetDefault(id, value);
    desc->SetScriptDefault(id, value);
    desc->SetCreationDefault(id, value);
  }
}

TEST_F(StrokeMaps, ResetRestoresDefaultsAndKeepsTheParts) {
  UVGen* uv = map->GetTheUVGen();
  ICurveCtl* size = map->GetSizeCurveControl();
  block(kStrokeRefBasic)->SetValue(kStrokeWidth, 0, 20.0f);
  auto* gen = dynamic_cast<StdUVGen*>(uv);
  gen->SetCoordMapping(COORDMAP_EXPLICIT);
  gen->SetSlotType(MAPSLOT_TEXTURE);
  gen->SetUScl(3.0f, 0);
  size->GetControlCurve(0)->SetNumPts(5);
  map->Reset();
  // Reset keeps the same UV generator and curve objects; it returns their settings to the defaults
  // instead of replacing them.
  EXPECT_EQ(map->GetTheUVGen(), uv);
  EXPECT_EQ(map->GetSizeCurveControl(), size);
  EXPECT_EQ(block(kStrokeRefBasic)->GetFloat(kStrokeWidth), 5.0f);
  EXPECT_EQ(gen->GetSlotType(), MAPSLOT_ENVIRON);
  EXPECT_EQ(gen->GetCoordMapping(0), COORDMAP_SCREEN);
  EXPECT_EQ(gen->GetUScl(0), 1.0f);
  EXPECT_EQ(size->GetControlCurve(0)->GetNumPts(), 2);
}

TEST_F(StrokeMaps, WrongClassesInSlotsReadAsEmpty) {
  // Each slot now holds an object of the wrong class, and the getters check the class and report
  // the slot as empty.
  map->ReplaceReference(kStrokeRefUVGen, new StrokeConstMap(AColor(1, 1, 1, 1)));
  map->ReplaceReference(kStrokeRefSizeCurve, new StrokeConstMap(AColor(1, 1, 1, 1)));
  EXPECT_EQ(map->GetTheUVGen(), nullptr);
  EXPECT_EQ(map->GetSizeCurveControl(), nullptr);
  StrokeTestContext sc;
  // Without a usable UV generator every evaluation returns zero: transparent black, 0 and a zero
  // normal perturbation.
  EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0, 0));
  EXPECT_EQ(map->EvalMono(sc), 0.0f);
  EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
  AColor out;
  int blend = -1;
  EXPECT_EQ(map->EvalZoneStroke(sc, out, blend, 0, 1.0f), 0.0f);
  // Size damping without a curve control leaves the strokes whole.
  block(kStrokeRefDampSize)->SetValue(kStrokeDampSizeEnable, 0, 1);
  Interval valid = FOREVER;
  map->Update(0, valid);
  // With size damping on and no curve control to read, coverage at the cell's own centre stays 1.
  EXPECT_EQ(map->StrokeCoverage(0, 10, 10, 0, 0, int(StrokeCellSeed(0, 0, 0))), 1.0f);
  // Defaults put proper parts back.
  map->Reset();
  EXPECT_NE(dynamic_cast<StdUVGen*>(map->GetTheUVGen()), nullptr);
  EXPECT_NE(map->GetSizeCurveControl(), nullptr);
}

TEST_F(StrokeMaps, SubMapLivesInReferenceEight) {
  auto* tint = new StrokeConstMap(AColor(1, 0, 0, 1));
  // Sub-map 0, reference 8 and the basic block's map parameter are one slot, so a write through
  // one shows in the other two.
  map->SetSubTexmap(0, tint);
  EXPECT_EQ(map->GetReference(kStrokeRefMap), tint);
  EXPECT_EQ(map->GetSubTexmap(0), tint);
  EXPECT_EQ(block(kStrokeRefBasic)->GetTexmap(kStrokeMap), tint);
  // Index 1 is past the only sub-map slot, so the call is ignored and sub-map 0 keeps the tint.
  map->SetSubTexmap(1, nullptr);
  EXPECT_EQ(map->GetSubTexmap(1), nullptr);
  EXPECT_EQ(map->GetSubTexmap(0), tint);
  // Clearing the parameter in the block empties the sub-map as well.
  block(kStrokeRefBasic)->SetValue(kStrokeMap, 0, static_cast<ReferenceTarget*>(nullptr));
  EXPECT_EQ(map->GetSubTexmap(0), nullptr);
}

TEST_F(StrokeMaps, CloneHasPartsOfItsOwn) {
  map->SetName(_T("hatch"));
  map->SetGBufID(4);
  block(kStrokeRefBasic)->SetValue(kStrokeAngle, 0, 45.0f);
  map->GetAlphaCurveControl()->GetControlCurve(0)->SetNumPts(3);
  RemapDir remap;
  auto* copy = dynamic_cast<Zvr3Stroke*>(map->Clone(remap));
  ASSERT_NE(copy, nullptr);
  ReferenceHolder h;
  h.SetRef(copy);
  EXPECT_EQ(copy->GetName(), MSTR(_T("hatch")));
  EXPECT_EQ(copy->GetGBufID(), 4u);
  // References 0–7 are all copied into new objects of the clone's own, so editing the copy cannot
  // reach the original's blocks, generator or curves.
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(copy->GetReference(i), nullptr) << i;
    EXPECT_NE(copy->GetReference(i), map->GetReference(i)) << i;
  }
  // No sub-map was set, so slot 8 stays empty in the copy.
  EXPECT_EQ(copy->GetReference(kStrokeRefMap), nullptr);
  EXPECT_EQ(copy->GetBlock(kStrokeRefBasic)->GetFloat(kStrokeAngle), 45.0f);
  EXPECT_EQ(copy->GetAlphaCurveControl()->GetControlCurve(0)->GetNumPts(), 3);
  EXPECT_EQ(copy->GetTheUVGen()->GetSlotType(), MAPSLOT_ENVIRON);
}

TEST_F(StrokeMaps, SceneFileRoundTrip) {
  map->SetName(_T("hatch"));
  map->SetGBufID(9);
  block(kStrokeRefBasic)->SetValue(kStrokeWidth, 0, 2.5f);
  block(kStrokeRefColorMod)->SetValue(kStrokeColorModType, 0, 1);
  std::string bytes;
  std::wstring error;
  // Saves and loads the map alone as a one-root graph; either step reports its reason in the wide
  // error string on failure.
  ASSERT_TRUE(SaveReferenceGraph({map}, bytes, &error)) << std::string(error.begin(), error.end());
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots, &error)) << std::string(error.begin(), error.end());
  ASSERT_EQ(roots.size(), 1u);
  ReferenceHolder h;
  h.SetRef(roots[0]);
  auto* loaded = dynamic_cast<Zvr3Stroke*>(roots[0]);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetName(), MSTR(_T("hatch")));
  EXPECT_EQ(loaded->GetGBufID(), 9u);
  EXPECT_EQ(loaded->GetBlock(kStrokeRefBasic)->GetFloat(kStrokeWidth), 2.5f);
  EXPECT_EQ(loaded->GetBlock(kStrokeRefColorMod)->GetInt(kStrokeColorModType), 1);
  // The UV generator's slot type and the default size curve come through the save and load along
  // with the block values.
  EXPECT_EQ(loaded->GetTheUVGen()->GetSlotType(), MAPSLOT_ENVIRON);
  ASSERT_NE(loaded->GetSizeCurveControl(), nullptr);
  EXPECT_EQ(loaded->GetSizeCurveControl()->GetControlCurve(0)->GetNumPts(), 2);
}

TEST_F(StrokeMaps, StructureChangeTellsTheDependents) {
  MessageListener listener;
  // The listener takes a reference to the map, so it receives the messages the map sends to its
  // dependents.
  listener.SetRef(map);
  PartID part = PART_ALL;
  // A structure change in a sub-animation must be answered with success and passed on to
  // dependents as a plain change message, the last one the listener saw.
  EXPECT_EQ(map->NotifyRefChanged(FOREVER, nullptr, part, REFMSG_SUBANIM_STRUCTURE_CHANGED, true),
            REF_SUCCEED);
  ASSERT_FALSE(listener.got.empty());
  EXPECT_EQ(listener.got.back(), REFMSG_CHANGE);
}

}  // namespace
