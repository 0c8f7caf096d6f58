/*
 * Tests for the toon material Zvr3Mtl: its default zones, the doubts it raises about its settings,
 * the gradation defaults it reads and writes, how it numbers its maps, the sub-materials it
 * requires, and how it saves, loads and clones. Each test gets a fresh material from the class
 * registry, kept alive by a ReferenceHolder that TearDown empties. SetUp and TearDown both clear
 * the gradation defaults, and TearDown resets the legacy viewport mode, because both are global
 * and would otherwise carry over into the next test. The count of the toon message log is recorded
 * at SetUp, so a test can count only the messages it caused.
 */
#include <gtest/gtest.h>

#include <functional>

#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "lines/mtl_line.h"
#include "materials/toon/polygon_ctrl.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/toon_util.h"
#include "materials/toon/zone.h"
#include "toon_fixture.h"

namespace {

// Creates the material by its class ids through the registry. As the saved-default test shows, a
// material made this way takes its zones from the gradation defaults' Default section if that
// section is there.
Zvr3Mtl* NewMaterial() {
  return static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
}

struct ToonMtlTest : testing::Test {
  void SetUp() override {
    // Runs before any material is created. Later tests create ZVR3_STROKE_CLASS_ID objects through
    // the registry.
    EnsureStrokeClass();
    // A Default section left behind by an earlier test would give the new material other zones
    // than the four expected ones.
    GetGradationDefaults().Clear();
    mtl = NewMaterial();
    ASSERT_NE(mtl, nullptr);
    // The holder's reference keeps the material alive. Dropping it in TearDown releases the
    // material and, as the owner test shows, clears its zones' owners.
    holder.SetRef(mtl);
    messages = GetToonMessageLog().count;
  }
  void TearDown() override {
    // Dropped first, so the material is released before the undo stack and the global defaults are
    // cleared.
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
    GetGradationDefaults().Clear();
    // The viewport getter test switches this global mode on, so it is put back here.
    SetLegacyViewportMode(0);
  }
  Zvr3Zone* Zone(int i) { return mtl->GetZone(i); }
  // Updates at time 0. Tests call this after changing parameters and before checking anything the
  // material derives from them, such as requirements, samplers or viewport colours.
  void UpdateAll() {
    Interval v = FOREVER;
    mtl->Update(0, v);
  }
  int NewMessages() { return GetToonMessageLog().count - messages; }
  // Makes zones through the fixture's material but does not install them, even when the caller
  // then hands the list to another material through SetZones. Each pair gives one zone's lower and
  // upper bound, in list order.
  std::vector<ReferenceTarget*> ZonesAt(std::initializer_list<std::pair<float, float>> ranges) {
    std::vector<ReferenceTarget*> list;
    for (auto [lo, hi] : ranges) {
      Zvr3Zone* z = mtl->CreateZone();
      z->SetPosMin(lo);
      z->SetPosMax(hi);
      list.push_back(z);
    }
    return list;
  }

  ReferenceHolder holder;
  Zvr3Mtl* mtl = nullptr;
  int messages = 0;
};

// Zone j spans j*25 to (j+1)*25, has ID j+1 and has grey level j/4. For example, the second zone
// spans 25 to 50 and is grey 0.25.
TEST_F(ToonMtlTest, NewMaterialHasFourGreyZonesAndItsSubMaterials) {
  ASSERT_EQ(mtl->getZoneNum(), 4);
  for (int j = 0; j < 4; ++j) {
    Zvr3Zone* z = Zone(j);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->GetPosMin(), j * 25.0f);
    EXPECT_EQ(z->GetPosMax(), (j + 1) * 25.0f);
    EXPECT_EQ(z->GetZoneID(), j + 1);
    EXPECT_EQ(z->GetColor(0), Color(j / 4.0f, j / 4.0f, j / 4.0f));
    EXPECT_EQ(z->GetOwner(), mtl);
  }
  // Fifteen references: sub-anim 11 is named as zone 1, so eleven subs come before the four zones
  // (11 + 4 = 15).
  EXPECT_EQ(mtl->NumRefs(), 15);
  EXPECT_EQ(mtl->NumSubs(), 15);
  EXPECT_EQ(mtl->GetParamBlock(0)->Count(kMtlZone), 4);
  EXPECT_EQ(mtl->GetSelectedZone(), 0);
  // Slot 0 holds the basic material, slot 1 the advanced settings and slot 2 the line functions.
  // Slot 3 is empty.
  EXPECT_NE(mtl->GetSubMtl(0), nullptr);
  EXPECT_TRUE(IsZvr3MtlEx(mtl->GetSubMtl(1)));
  EXPECT_TRUE(IsZvr3MtlLine(mtl->GetSubMtl(2)));
  EXPECT_EQ(mtl->GetSubMtl(3), nullptr);
  EXPECT_EQ(mtl->GetGBufID(), 1u);
  EXPECT_EQ(mtl->GetParamBlockByID(2), mtl->GetReference(kMtlRefVersionBlock));
  EXPECT_EQ(mtl->SubAnimName(11), MSTR(_T("ゾーン1")));
  // Zone names are counted from 0, so index 4 is past the last of the four zones and gets an empty
  // name.
  EXPECT_EQ(mtl->GetZoneName(4), MSTR());
  MSTR name;
  mtl->GetClassName(name);
  EXPECT_EQ(name, MSTR(_T("Zevrin 3")));
}

// Zone bounds that are all at most 1 (the last zone's end aside, which the list pulls to
// 100) read as fractions of the percentages they are: the material doubts them.
TEST_F(ToonMtlTest, ZonesWrittenAsFractionsAreDoubted) {
  const struct {
    const char* what;
    std::initializer_list<std::pair<float, float>> zones;
    bool doubted;
  } cases[] = {
      {"halves as fractions", {{0, 0.5f}, {0.5f, 1}}, true},
      {"thirds as fractions, the last ending at 100", {{0, 0.3f}, {0.3f, 0.7f}, {0.7f, 100}}, true},
      {"a first zone up to 1", {{0, 1}, {1, 100}}, true},
      {"a first zone up to 1.5", {{0, 1.5f}, {1.5f, 100}}, false},
      {"percentages", {{0, 50}, {50, 100}}, false},
      {"one zone", {{0, 1}}, false},
      {"zones of nothing", {{0, 0}, {0, 0}}, false},
  };
  // The default zones run 0 to 100 as percentages, so they raise no doubt.
  std::vector<MSTR> defaults;
  mtl->SettingDoubts(defaults);
  EXPECT_TRUE(defaults.empty()) << "the four default zones";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case replaces the whole zone list with fresh zones made by ZonesAt.
    mtl->SetZones(ZonesAt(c.zones));
    std::vector<MSTR> doubts;
    mtl->SettingDoubts(doubts);
    // However many bounds look like fractions, they raise exactly one doubt. A first zone ending
    // at 1.5 is above 1, so that case is not doubted. A single zone, and zones that are all zero,
    // are not doubted either.
    ASSERT_EQ(doubts.size(), c.doubted ? 1u : 0u);
    if (c.doubted) { EXPECT_NE(doubts[0].find(_T("percentages")), MSTR::npos); }
  }
}

// Settings that leave the material drawing nothing, or not what the list says: doubted, each
// with what the render will do instead.
TEST_F(ToonMtlTest, SettingsThatDrawNothingOrElseAreDoubted) {
  // Installs count new stroke maps as the zone's strokes. When off is 0 or more, that slot's
  // enable is set to 0.
  auto strokes = [](Zvr3Zone* z, int count, int off = -1) {
    std::vector<ReferenceTarget*> list;
    for (int i = 0; i < count; ++i)
      list.push_back(static_cast<ReferenceTarget*>(GetClassRegistry().Create(TEXMAP_CLASS_ID, ZVR3_STROKE_CLASS_ID)));
    z->SetStrokes(list);
    if (off >= 0) z->SetStrokeEnable(off, 0, 0);
  };
  // strokeOnly is the setting the stroke cases' doubts name. Lambdas that never call this check
  // stroke lists without it.
  auto strokeOnly = [](Zvr3Mtl* m) { m->GetParamBlock(0)->SetValue(kMtlStrokeOnly, 0, 1); };
  auto named = [](const TCHAR* name) {
    auto* m = new StdMtl();
    m->SetName(name);
    return m;
  };
  const struct {
    const char* what;
    std::function<void(ToonMtlTest&, Zvr3Mtl*)> set;
    std::vector<const TCHAR*> doubts;  // a piece of each doubt, in order
    bool loading = false;
  } cases[] = {
      {"no zones", [](ToonMtlTest&, Zvr3Mtl* m) { m->SetZones({}); },
       {_T("the material has no zones, so its objects come out fully transparent")}},
      {"two zones the wrong way round",
       [](ToonMtlTest& t, Zvr3Mtl* m) { m->SetZones(t.ZonesAt({{50, 100}, {0, 50}})); },
       {_T("zone 2 (0 to 50) starts below zone 1 (50 to 100), but zones lie in list order from the unlit end (0) ")
        _T("to the lit end (100): the list pushed them apart, so in list order they shade 0 to 50, 50 to 100 ")
        _T("(list the zones from the lowest bound up)")}},
      {"a third zone starting inside the second",
       [](ToonMtlTest& t, Zvr3Mtl* m) { m->SetZones(t.ZonesAt({{0, 50}, {60, 100}, {40, 60}, {60, 100}})); },
       {_T("zone 3 (40 to 60) starts below zone 2 (60 to 100), but")}},
      {"two pairs",
       [](ToonMtlTest& t, Zvr3Mtl* m) { m->SetZones(t.ZonesAt({{20, 40}, {10, 20}, {60, 80}, {50, 60}})); },
       {_T("zone 2 (10 to 20) starts below zone 1 (20 to 40) and zone 4 (50 to 60) starts below zone 3 (60 to 80)")}},
      {"overlapping in order", [](ToonMtlTest& t, Zvr3Mtl* m) { m->SetZones(t.ZonesAt({{0, 60}, {40, 100}})); }, {}},
      {"two zones starting alike", [](ToonMtlTest& t, Zvr3Mtl* m) { m->SetZones(t.ZonesAt({{0, 100}, {0, 100}})); },
       {}},
      {"strokes only, none given", [&](ToonMtlTest&, Zvr3Mtl* m) { strokeOnly(m); },
       {_T("strokeOnly is on, but no zone has a stroke switched on, so the material draws nothing")}},
      {"strokes only, the one stroke switched off",
       [&](ToonMtlTest&, Zvr3Mtl* m) {
         strokeOnly(m);
         strokes(m->GetZone(1), 1, 0);
       },
       {_T("strokeOnly is on, but no zone has a stroke switched on")}},
      {"strokes only, the last zone's second stroke on",
       [&](ToonMtlTest&, Zvr3Mtl* m) {
         // Two strokes with slot 0 switched off leave the second one on, so this case expects no
         // doubt.
         strokeOnly(m);
         strokes(m->GetZone(3), 2, 0);
       },
       {}},
      {"strokes only, a switched-on slot without a map",
       [&](ToonMtlTest&, Zvr3Mtl* m) {
         strokeOnly(m);
         // A slot holding no map still counts as no stroke, even when it is switched on.
         m->GetZone(0)->SetStrokes({nullptr});
       },
       {_T("strokeOnly is on")}},
      {"strokes, not only", [&](ToonMtlTest&, Zvr3Mtl* m) { strokes(m->GetZone(0), 1, 0); }, {}},
      {"advanced settings of the wrong class", [&](ToonMtlTest&, Zvr3Mtl* m) { m->SetSubMtl(1, named(_T("Std"))); },
       {_T("extMaterial holds \"Std\", a Standardmaterial, but takes only a Zevrin3_MaterialEx: the material puts its ")
        _T("former advanced settings back when it is next updated (as a render does), so it does nothing there")}},
      {"line functions of the wrong class", [&](ToonMtlTest&, Zvr3Mtl* m) { m->SetSubMtl(2, named(_T("Std"))); },
       {_T("lineMaterial holds \"Std\", a Standardmaterial, but takes only a Zevrin3_MaterialLine: the material puts ")
        _T("its former line functions back")}},
      {"line functions of the wrong class, repaired by an update",
       [&](ToonMtlTest&, Zvr3Mtl* m) {
         // The update puts the former line material back into slot 2, so the doubt that the case
         // without an update reports is gone here.
         m->SetSubMtl(2, named(_T("Std")));
         Interval v = FOREVER;
         m->Update(0, v);
       },
       {}},
      {"advanced settings of the wrong class, nothing to put back",
       [&](ToonMtlTest& t, Zvr3Mtl* m) {
         // A single zone from 0 to 100 keeps zone doubts out of this case's expected list.
         m->SetZones(t.ZonesAt({{0, 100}}));
         // With an empty name, the expected doubt leaves out the quoted name: it reads "holds a
         // Standardmaterial" and not "holds \"Std\"".
         m->SetSubMtl(1, named(_T("")));
       },
       {_T("extMaterial holds a Standardmaterial, but takes only a Zevrin3_MaterialEx: the material renders without ")
        _T("advanced settings")},
       true},
      {"advanced settings of the right class", [&](ToonMtlTest&, Zvr3Mtl* m) {
         m->SetSubMtl(1, static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLEX_CLASS_ID)));
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's loading flag is passed to the descriptor's Create. The only case that sets it
    // expects that there are no former advanced settings to put back.
    auto* m = static_cast<Zvr3Mtl*>(GetZvr3MtlDesc()->Create(c.loading));
    ReferenceHolder keep;
    keep.SetRef(m);
    c.set(*this, m);
    std::vector<MSTR> doubts;
    m->SettingDoubts(doubts);
    // The counts must match first. Then each expected piece must appear in the doubt at the same
    // index, so order matters.
    ASSERT_EQ(doubts.size(), c.doubts.size());
    for (size_t i = 0; i < doubts.size(); ++i) EXPECT_NE(doubts[i].find(c.doubts[i]), MSTR::npos) << doubts[i];
  }
}

TEST_F(ToonMtlTest, SavedDefaultSectionGivesNewMaterialsItsZones) {
  MemIniHandler& ini = GetGradationDefaults();
  // Keys are named "<zone index>_<field>" under the section. ZoneNum gives the count.
  ini.WriteString(L"Default", L"ZoneNum", L"2");
  ini.WriteString(L"Default", L"0_posMin", L"0.000000");
  ini.WriteString(L"Default", L"0_posMax", L"30.000000");
  ini.WriteString(L"Default", L"0_ID", L"5");
  ini.WriteString(L"Default", L"0_color", L"1.000000 0.000000 0.000000");
  ini.WriteString(L"Default", L"1_posMin", L"30.000000");
  ini.WriteString(L"Default", L"1_blend", L"3");
  Zvr3Mtl* m = NewMaterial();
  ReferenceHolder keep;
  keep.SetRef(m);
  ASSERT_EQ(m->getZoneNum(), 2);
  EXPECT_EQ(m->GetZone(0)->GetPosMax(), 30.0f);
  EXPECT_EQ(m->GetZone(0)->GetZoneID(), 5);
  EXPECT_EQ(m->GetZone(0)->GetColor(0), Color(1, 0, 0));
  EXPECT_EQ(m->GetZone(1)->GetBlend(), 3);
  // Zone 1 has no posMax key, so this value does not come from the section.
  EXPECT_EQ(m->GetZone(1)->GetPosMax(), 100.0f) << "a missing key keeps the default";
  // Reading the defaults into a new material must not leave an undo step.
  EXPECT_EQ(theHold.UndoDepth(), 0) << "defaults are no undo step";

  // Saving writes the same keys back.
  MemIniHandler out;
  // Written to a separate handler, so reading back proves what SaveGradationZones itself wrote.
  SaveGradationZones(&out, m, L"Default");
  wchar_t text[128];
  ASSERT_TRUE(out.ReadString(L"Default", L"ZoneNum", text, 128));
  EXPECT_STREQ(text, L"2");
  ASSERT_TRUE(out.ReadString(L"Default", L"1_blend", text, 128));
  EXPECT_STREQ(text, L"3");
  // Zone 0 has no strokes here, and no stroke-enable key is written for it.
  EXPECT_FALSE(out.ReadString(L"Default", L"0_strokeEnable_tabnum", text, 128));

  // A section without a count (or a count below 1) is no zone set.
  for (const wchar_t* count : {L"0", L"-3", L"x"}) {
    // Each count that is not 1 or more makes the load fail. The material keeps the 2 zones it
    // already had.
    ini.WriteString(L"Default", L"ZoneNum", count);
    EXPECT_FALSE(LoadGradationZones(&ini, m, L"Default", false)) << count;
    EXPECT_EQ(m->getZoneNum(), 2);
  }
}

TEST_F(ToonMtlTest, SubTexmapsNumberTheMapsThenEveryZone) {
  // Slots 0 to 4 are the material's maps (slot 3 is the bump). After them comes one colour map per
  // zone: 5 + 4 = 9.
  EXPECT_EQ(mtl->NumSubTexmaps(), 9);
  EXPECT_EQ(mtl->GetSubTexmapSlotName(3), MSTR(_T("バンプ")));
  EXPECT_EQ(mtl->GetSubTexmapSlotName(5), MSTR(_T("1-カラーマップ")));
  EXPECT_EQ(mtl->GetSubTexmapSlotName(8), MSTR(_T("4-カラーマップ")));
  EXPECT_EQ(mtl->GetSubTexmapSlotName(9), MSTR());
  // Zone 2's two strokes come straight after its colour map. Zone 1's colour map is 5, zone 2's
  // colour map is 6 and its strokes are 7 and 8, zone 3's colour map is 9 and zone 4's is 10, so
  // the count is 11.
  Zone(1)->SetStrokeNum(2);
  EXPECT_EQ(mtl->NumSubTexmaps(), 11);
  EXPECT_EQ(mtl->GetSubTexmapSlotName(7), MSTR(_T("2-ストローク2")));
  EXPECT_EQ(mtl->GetSubTexmap(7), Zone(1)->getStroke(0));
  EXPECT_EQ(mtl->GetZoneSubTexmapIndex(Zone(2), 0), 9);
  // Zone 3 has only its colour map, so its second slot has no number (-1).
  EXPECT_EQ(mtl->GetZoneSubTexmapIndex(Zone(2), 1), -1);
  auto* map = new Checker();
  mtl->SetSubTexmap(9, map);
  EXPECT_EQ(Zone(2)->GetColorMap(), map);
  // Putting a map into the bump slot switches kMtlBumpEnable on, and clearing the slot switches it
  // off.
  mtl->SetSubTexmap(3, new Checker());
  EXPECT_EQ(mtl->GetParamBlock(0)->GetInt(kMtlBumpEnable), 1);
  mtl->SetSubTexmap(3, nullptr);
  EXPECT_EQ(mtl->GetParamBlock(0)->GetInt(kMtlBumpEnable), 0);

  // A missing zone takes no numbers, in the count and in the numbering alike.
  std::vector<ReferenceTarget*> list{Zone(0), nullptr, Zone(2)};
  // The null entry takes no slot. Slot 5 is zone 1's colour map and slot 6 is the map set above.
  // That slot is named "3-" by the zone's place in the list, not by its slot number.
  mtl->SetZones(list);
  EXPECT_EQ(mtl->NumSubTexmaps(), 7);
  EXPECT_EQ(mtl->GetSubTexmap(6), map);
  EXPECT_EQ(mtl->GetSubTexmapSlotName(6), MSTR(_T("3-カラーマップ")));
}

// The renderer asks the toon material for its pixel sampler: it is the basic material's.
TEST_F(ToonMtlTest, PixelSamplerIsTheBasicMaterials) {
  auto* basic = new StdMtl();
  // A superSample of 2 gives the basic material a sampler. A superSample of 0 gives it none.
  basic->superSample = 2;
  mtl->SetSubMtl(0, basic);
  UpdateAll();
  Sampler* own = basic->GetPixelSampler(0, FALSE);
  ASSERT_NE(own, nullptr);
  // The same sampler is returned whether the back-face flag is set or not.
  for (BOOL back : {FALSE, TRUE}) EXPECT_EQ(mtl->GetPixelSampler(0, back), own);
  basic->superSample = 0;
  UpdateAll();
  EXPECT_EQ(mtl->GetPixelSampler(0, FALSE), nullptr) << "the basic material samples once";
  mtl->SetSubMtl(0, nullptr);
  EXPECT_EQ(mtl->GetPixelSampler(0, FALSE), nullptr) << "no basic material";
}

TEST_F(ToonMtlTest, WrongObjectsInSlotsFourAndFiveKeepTheLastValidOne) {
  Mtl* ext = mtl->GetSubMtl(1);
  // Slot 1 accepts only the advanced-settings class. The material remembers the object it held
  // before, and a second wrong material does not replace that memory.
  mtl->SetSubMtl(1, new StdMtl());
  EXPECT_EQ(mtl->GetLastValidExt(), ext);
  mtl->SetSubMtl(1, new StdMtl());
  EXPECT_EQ(mtl->GetLastValidExt(), ext) << "a second wrong material keeps the same one";

  Mtl* line = mtl->GetSubMtl(2);
  mtl->SetSubMtl(2, new StdMtl());
  EXPECT_EQ(mtl->GetLastValidLine(), line);
  // A single update puts back both remembered objects, clears the memory, and reports both slots
  // in one message, one line per slot.
  UpdateAll();
  EXPECT_EQ(mtl->GetSubMtl(1), ext);
  EXPECT_EQ(mtl->GetSubMtl(2), line);
  EXPECT_EQ(mtl->GetLastValidExt(), nullptr);
  EXPECT_EQ(NewMessages(), 1);
  EXPECT_EQ(GetToonMessageLog().lastText,
            MSTR(_T("「高度な設定」以外のマテリアルを割り当てることはできません。\n")
                 _T("「ライン関連機能」以外のマテリアルを割り当てることはできません。")));
  // After the repair the cache is empty, so the next update recomputes it. That update adds no
  // further message.
  EXPECT_TRUE(mtl->GetCacheValidity().Empty()) << "the next update computes";
  UpdateAll();
  EXPECT_FALSE(mtl->GetCacheValidity().Empty());
  EXPECT_EQ(NewMessages(), 1);

  // Without a saved object the wrong one stays, and the advanced settings read as zeros.
  auto* empty = static_cast<Zvr3Mtl*>(GetZvr3MtlDesc()->Create(TRUE));
  ReferenceHolder keep;
  keep.SetRef(empty);
  auto* wrong = new StdMtl();
  empty->SetSubMtl(1, wrong);
  Interval v = FOREVER;
  empty->Update(0, v);
  EXPECT_EQ(empty->GetSubMtl(1), wrong);
  EXPECT_EQ(empty->GetExtCopy().polygonCtrl, nullptr);
  EXPECT_EQ(empty->GetExtCopy().zoneAnti, 0.0f);
  // Still the one message from the repair above: the case with nothing to put back adds none.
  EXPECT_EQ(NewMessages(), 1);
}

TEST_F(ToonMtlTest, ZoneOwnedByAnotherMaterialStaysItsAndIsReported) {
  Zvr3Mtl* other = NewMaterial();
  ReferenceHolder keep;
  keep.SetRef(other);
  Zvr3Zone* foreign = other->GetZone(0);
  std::vector<ReferenceTarget*> list{Zone(0), foreign};
  // The foreign zone is still placed in the list, but its owner stays the other material, and the
  // failure is reported once.
  mtl->SetZones(list);
  EXPECT_EQ(mtl->GetZone(1), foreign);
  EXPECT_EQ(foreign->GetOwner(), other);
  EXPECT_EQ(NewMessages(), 1);
  EXPECT_EQ(GetToonMessageLog().lastText, MSTR(_T("Zvr3Mtl::SetReference() failed")));
}

TEST_F(ToonMtlTest, DroppedOrDestroyedOwnersLetTheirZonesGo) {
  ReferenceHolder keep;
  // keep holds zones 2 and 3, so they outlive being dropped from the material's list.
  keep.SetRefs({Zone(2), Zone(3)});
  auto* dropped = static_cast<Zvr3Zone*>(keep.GetReference(0));
  auto* last = static_cast<Zvr3Zone*>(keep.GetReference(1));
  std::vector<ReferenceTarget*> list{Zone(0), Zone(1), last};
  mtl->SetZones(list);
  // The zone left out of the new list loses its owner. The zone kept in the list still belongs to
  // the material.
  EXPECT_EQ(dropped->GetOwner(), nullptr);
  EXPECT_EQ(last->GetOwner(), mtl);
  holder.SetNumRefs(0);  // the material goes
  EXPECT_EQ(last->GetOwner(), nullptr);
  // A second material can now take the zone.
  Zvr3Mtl* next = NewMaterial();
  holder.SetRef(next);
  // Points mtl at the live material, so the fixture never uses the one just released.
  mtl = next;
  std::vector<ReferenceTarget*> taken{last};
  next->SetZones(taken);
  EXPECT_EQ(last->GetOwner(), next);
}

TEST_F(ToonMtlTest, RequirementsFollowStrokeOnly) {
  IParamBlock2* b = mtl->GetParamBlock(0);
  struct Case {
    int strokeOnly, hiddenFace;
    bool transparent;
  } cases[] = {{1, 0, true}, {1, 1, false}};
  for (const Case& c : cases) {
    b->SetValue(kMtlStrokeOnly, 0, c.strokeOnly);
    b->SetValue(kMtlStrokeHiddenFace, 0, c.hiddenFace);
    UpdateAll();
    EXPECT_EQ((mtl->Requirements(0) & MTLREQ_TRANSP) != 0, c.transparent) << c.hiddenFace;
  }
  b->SetValue(kMtlStrokeOnly, 0, 0);
  UpdateAll();
  // With strokeOnly off, the requirements are exactly those of the Mtl base class.
  EXPECT_EQ(mtl->Requirements(0), mtl->Mtl::Requirements(0));
}

TEST_F(ToonMtlTest, MappingChannelsOfTheHighlightAndEnabledStrokes) {
  IParamBlock2* b = mtl->GetParamBlock(0);
  b->SetValue(kMtlHiMapchEnable, 0, 1);
  // The highlight's map channel 7 is required whenever the channel switch is on.
  b->SetValue(kMtlHiMapchChannel, 0, 7);
  auto* checker = new Checker();
  std::vector<ReferenceTarget*> strokes{checker};
  Zone(0)->setStroke(strokes);
  UpdateAll();
  MapChannelSet map, bump;
  mtl->LocalMappingsRequired(0, map, bump);
  EXPECT_TRUE(map.test(7));
  EXPECT_TRUE(map.test(checker->GetMapChannel()));
  // Once its only stroke slot is switched off, the checker's channel is no longer required, but
  // channel 7 still is.
  Zone(0)->SetStrokeEnable(0, 0, 0);
  MapChannelSet map2, bump2;
  mtl->LocalMappingsRequired(0, map2, bump2);
  EXPECT_TRUE(map2.test(7));
  EXPECT_FALSE(map2.test(checker->GetMapChannel()));
}

TEST_F(ToonMtlTest, ViewportGettersInBothModes) {
  auto* basic = static_cast<StdMtl*>(mtl->GetSubMtl(0));
  basic->diffuse = Color(1, 1, 1);
  basic->SetOwnAmbient(Color(0.3f, 0.3f, 0.3f));
  basic->glossiness = 0.6f;
  basic->opacity = 0.75f;
  IParamBlock2* b = mtl->GetParamBlock(0);
  // In toon mode this glossiness of 0 reads as shininess 0.01. The level of 150 reads as shininess
  // strength 1.5, that is 150 / 100.
  b->SetValue(kMtlHiGross, 0, 0);
  b->SetValue(kMtlHiLevel, 0, 150);
  b->SetValue(kMtlHiColor, 0, Color(1, 0, 0));
  UpdateAll();
  GetCOREInterface()->SetAmbient(0, Color(0.5f, 0.5f, 0.5f));

  EXPECT_EQ(mtl->GetAmbient(), Color(0, 0, 0));
  EXPECT_EQ(mtl->GetDiffuse(), mtl->GetVPDiffuse());
  EXPECT_EQ(mtl->GetSpecular(), Color(1, 0, 0));
  EXPECT_FLOAT_EQ(mtl->GetShininess(), 0.01f);
  EXPECT_FLOAT_EQ(mtl->GetShinStr(), 1.5f);
  // The transparency is 1 minus the basic material's opacity: 1 - 0.75 = 0.25.
  EXPECT_FLOAT_EQ(mtl->GetXParency(), 0.25f);
  EXPECT_TRUE(mtl->GetSelfIllumColorOn());
  EXPECT_EQ(mtl->GetSelfIllum(), 0.0f);
  const Color si = mtl->GetSelfIllumColor();
  EXPECT_NEAR(si.r, mtl->GetVPSelfIllum().r * 0.5f, 1e-6);

  // In legacy mode the ambient, diffuse and shininess come from the basic material instead.
  SetLegacyViewportMode(1);
  EXPECT_EQ(mtl->GetAmbient(), Color(0.3f, 0.3f, 0.3f));
  EXPECT_EQ(mtl->GetDiffuse(), Color(1, 1, 1));
  EXPECT_FLOAT_EQ(mtl->GetShininess(), 0.6f);
  EXPECT_FALSE(mtl->GetSelfIllumColorOn());
  // Without a basic sub-material the toon values stay, legacy or not.
  mtl->SetSubMtl(0, nullptr);
  UpdateAll();
  EXPECT_EQ(mtl->GetAmbient(), Color(0, 0, 0));
  EXPECT_EQ(mtl->GetSpecular(), Color(1, 0, 0));
  EXPECT_EQ(mtl->GetXParency(), 0.0f);
  // VPDisplaySubMtl is -1 without a basic material and 0 when slot 0 holds a MultiMtl.
  EXPECT_EQ(mtl->VPDisplaySubMtl(), -1);
  mtl->SetSubMtl(0, new MultiMtl(2));
  EXPECT_EQ(mtl->VPDisplaySubMtl(), 0);
  // Puts the global scene ambient set earlier in this test back to black.
  GetCOREInterface()->SetAmbient(0, Color(0, 0, 0));
}

TEST_F(ToonMtlTest, LegacyModeIsReadFromTheSettingsFile) {
  ZevrinIni ini;
  ASSERT_NE(ini.GetPath()[0], 0);
  // The mode is read again on each of the three broadcasts this test sends.
  WritePrivateProfileStringW(L"Material", L"legacyViewportMode", L"1", ini.GetPath());
  BroadcastNotification(NOTIFY_SYSTEM_PRE_NEW);
  EXPECT_EQ(GetLegacyViewportMode(), 1);
  // Removing the key leaves the mode read on the previous broadcast.
  WritePrivateProfileStringW(L"Material", L"legacyViewportMode", nullptr, ini.GetPath());
  BroadcastNotification(NOTIFY_FILE_PRE_OPEN);
  EXPECT_EQ(GetLegacyViewportMode(), 1) << "an absent key keeps the mode";
  WritePrivateProfileStringW(L"Material", L"legacyViewportMode", L"0", ini.GetPath());
  BroadcastNotification(NOTIFY_SYSTEM_PRE_RESET);
  EXPECT_EQ(GetLegacyViewportMode(), 0);
  // Removes the whole section, so later runs start with no key.
  WritePrivateProfileStringW(L"Material", nullptr, nullptr, ini.GetPath());
}

TEST_F(ToonMtlTest, SaveAndLoadKeepTheZones) {
  Zone(1)->SetColor(Color(0.9f, 0.1f, 0.2f), 0);
  Zone(2)->SetStrokeNum(2);
  mtl->SetGBufID(5);
  std::string bytes;
  // Saves the material's whole reference graph to bytes and loads a new root from them. The checks
  // below compare that root with the changes made above.
  ASSERT_TRUE(SaveReferenceGraph({mtl}, bytes));
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
  auto* loaded = dynamic_cast<Zvr3Mtl*>(roots.at(0));
  ASSERT_NE(loaded, nullptr);
  ReferenceHolder keep;
  keep.SetRef(loaded);
  ASSERT_EQ(loaded->getZoneNum(), 4);
  EXPECT_EQ(loaded->GetParamBlock(0)->Count(kMtlZone), 4);
  for (int j = 0; j < 4; ++j) {
    ASSERT_NE(loaded->GetZone(j), nullptr);
    EXPECT_EQ(loaded->GetZone(j)->GetOwner(), loaded);
    EXPECT_EQ(loaded->GetZone(j)->GetPosMax(), (j + 1) * 25.0f);
  }
  EXPECT_EQ(loaded->GetZone(1)->GetColor(0), Color(0.9f, 0.1f, 0.2f));
  EXPECT_EQ(loaded->GetZone(2)->getStrokeNum(), 2);
  EXPECT_EQ(loaded->GetGBufID(), 5u);
  EXPECT_TRUE(IsZvr3MtlEx(loaded->GetSubMtl(1)));
  // The loaded advanced settings bring their polygon control back at kExRefPolygon.
  EXPECT_TRUE(IsKvPolygonCtrl(loaded->GetSubMtl(1)->GetReference(kExRefPolygon)));
}

TEST_F(ToonMtlTest, ZoneCountChunk) {
  // other: a chunk after it that this version does not know (a later one's), holding an int.
  auto load = [](int count, int other = -1) {
    MemSave save;
    save.BeginChunk(kMtlChunkZoneCount);
    save.WriteValue(count);
    save.EndChunk();
    if (other >= 0) {
      save.BeginChunk(0x7A7A);
      save.WriteValue(other);
      save.EndChunk();
    }
    MemLoad in(save.Bytes());
    auto* fresh = static_cast<Zvr3Mtl*>(GetZvr3MtlDesc()->Create(TRUE));
    ReferenceHolder keep;
    keep.SetRef(fresh);
    const IOResult r = fresh->Load(&in);
    return std::make_pair(r, fresh->getZoneNum());
  };
  // A count of 0 loads as 0 zones. A count of 3 loads as 3 zones, with or without the unknown
  // chunk.
  EXPECT_EQ(load(0), std::make_pair(IO_OK, 0));
  EXPECT_EQ(load(3), std::make_pair(IO_OK, 3));
  EXPECT_EQ(load(3, 7), std::make_pair(IO_OK, 3)) << "a chunk it does not know is passed over";
  // A negative count and a count of 1 << 30 are both refused, so the load does not return IO_OK.
  EXPECT_NE(load(-1).first, IO_OK);
  EXPECT_NE(load(1 << 30).first, IO_OK);
}

TEST_F(ToonMtlTest, CloneReproducesItsSource) {
  std::vector<ReferenceTarget*> list = ZonesAt({{10, 40}, {40, 90}});
  mtl->SetZones(list);
  // Sets the same bounds again on the installed zones; the copy must reproduce 10 and 90.
  Zone(0)->SetPosMin(10);
  Zone(1)->SetPosMax(90);
  Zone(1)->SetStrokeNum(1);
  mtl->SelectZone(1);
  // The clone is built inside a hold. The undo depth checked at the end shows that accepting it
  // records nothing.
  theHold.Begin();
  auto* copy = static_cast<Zvr3Mtl*>(CloneRefHierarchy(mtl));
  theHold.Accept(_T("clone"));
  ReferenceHolder keep;
  keep.SetRef(copy);
  ASSERT_EQ(copy->getZoneNum(), 2);
  EXPECT_EQ(copy->GetZone(0)->GetPosMin(), 10.0f);
  EXPECT_EQ(copy->GetZone(1)->GetPosMax(), 90.0f);
  // The copy has zones of its own, owned by the copy, and advanced settings of its own. The
  // selected zone and the stroke count come across.
  EXPECT_NE(copy->GetZone(0), Zone(0));
  EXPECT_EQ(copy->GetZone(0)->GetOwner(), copy);
  EXPECT_EQ(copy->GetSelectedZone(), 1);
  EXPECT_EQ(copy->GetZone(1)->getStrokeNum(), 1);
  EXPECT_NE(copy->GetSubMtl(1), mtl->GetSubMtl(1));
  EXPECT_EQ(theHold.UndoDepth(), 0) << "building a clone records nothing";
}

}  // namespace
