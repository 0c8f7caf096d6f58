/*
 * Checks a single gradation zone: its defaults, how much of the shading axis it covers next to its
 * neighbours, its blend over a base colour, and how its strokes are ordered, counted, undone,
 * saved and cloned. The fixture keeps three registry-made zones in a holder, and zone is the first
 * of them. Positions are set in percent, while coverage is asked for on a 0 to 1 axis. Update must
 * run after changes so that the zone refreshes the values it caches, as Place does, before
 * coverage or blending is read.
 */
#include <gtest/gtest.h>

#include "frame/reference_holder.h"
#include "host.h"
#include "materials/maps/stroke_map.h"
#include "materials/toon/zone.h"
#include "stroke_test_context.h"
#include "toon_fixture.h"

namespace {

struct ZoneTest : testing::Test {
  void SetUp() override {
    // The stroke class must exist before zones can make strokes. Four slots are reserved even
    // though only three are filled.
    EnsureStrokeClass();
    holder.SetNumRefs(4);
    for (int i = 0; i < 3; ++i) {
      zones[i] = static_cast<Zvr3Zone*>(GetClassRegistry().Create(REF_TARGET_CLASS_ID, ZVR3_ZONE_CLASS_ID));
      ASSERT_NE(zones[i], nullptr);
      holder.ReplaceReference(i, zones[i]);
    }
    zone = zones[0];
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  // Zone i covers [lo, hi] percent.
  void Place(int i, float lo, float hi) {
    zones[i]->SetPosMin(lo);
    zones[i]->SetPosMax(hi);
    // Update is given an interval of FOREVER to narrow, and its result is not checked here.
    Interval v = FOREVER;
    zones[i]->Update(0, v);
  }
  std::vector<MSTR> StrokeNames() {
    std::vector<MSTR> names;
    for (int i = 0; i < zone->getStrokeNum(); ++i) names.push_back(NameOf(zone->getStroke(i)));
    return names;
  }
  std::vector<int> Switches() {
    std::vector<int> on;
    for (int i = 0; i < zone->getStrokeNum(); ++i) on.push_back(zone->GetStrokeEnable(i, 0));
    return on;
  }
  Texmap* NewMap() {
    // Checker stands for any texture map; the tests check only which slot holds it.
    auto* map = new Checker();
    return map;
  }

  ReferenceHolder holder;
  Zvr3Zone* zones[3] = {};
  Zvr3Zone* zone = nullptr;
};

TEST_F(ZoneTest, NewZoneHasDefaultsAndNothingElse) {
  EXPECT_EQ(zone->GetZoneID(), 1);
  EXPECT_EQ(zone->GetPosMin(), 0.0f);
  EXPECT_EQ(zone->GetPosMax(), 100.0f);
  EXPECT_EQ(zone->GetColor(0), Color(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(zone->getStrokeNum(), 0);
  // A new zone holds two references of its own, plus one more for each stroke, as the counts of 7
  // and 4 in later tests show.
  EXPECT_EQ(zone->NumRefs(), 2);
  EXPECT_EQ(zone->GetColorMap(), nullptr);
  EXPECT_EQ(zone->GetOwner(), nullptr);
  ParamBlockDesc2* d = zone->GetParamBlock(0)->GetDesc();
  for (const TCHAR* name : {_T("ID"), _T("posMin"), _T("posMax"), _T("enable"), _T("color"), _T("mapOpacity"),
                            _T("mapEnable"), _T("blend"), _T("alpha"), _T("strokeEnable"), _T("stroke"),
                            _T("colorMap")})
    EXPECT_NE(d->FindParamByName(name), nullptr) << name;
}

TEST_F(ZoneTest, CoverageOfOneZoneReachesPastBothEnds) {
  Place(0, 0, 100);
  // A lone zone from 0 to 100 covers fully at every value, even far outside the 0 to 1 axis.
  for (float v : {-9999.0f, -1.0f, 0.0f, 0.37f, 1.0f, 2.0f, 9999.0f})
    EXPECT_EQ(zone->GetCoverage(v, FALSE, 0, nullptr, nullptr), 1.0f) << v;
}

TEST_F(ZoneTest, CoverageAcrossAGapSumsToOne) {
  Place(0, 0, 40);
  Place(1, 60, 100);
  struct Case {
    float v, first, second;
  } cases[] = {{0.5f, 0.5f, 0.5f}, {0.45f, 0.75f, 0.25f}, {0.4f, 1.0f, 0.0f}, {0.2f, 1.0f, 0.0f}, {0.8f, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_NEAR(zones[0]->GetCoverage(c.v, FALSE, 0, nullptr, zones[1]), c.first, 1e-6) << c.v;
    EXPECT_NEAR(zones[1]->GetCoverage(c.v, FALSE, 0, zones[0], nullptr), c.second, 1e-6) << c.v;
  }
}

TEST_F(ZoneTest, FirstZoneStartingAboveZeroRampsUpFromZero) {
  Place(0, 30, 100);
  // With no zone in front, a first zone that starts at 30 ramps from 0 at 0 up to full at 0.3, so
  // it gets half at 0.15 and nothing below 0.
  EXPECT_EQ(zone->GetCoverage(-0.1f, FALSE, 0, nullptr, nullptr), 0.0f);
  EXPECT_NEAR(zone->GetCoverage(0.15f, FALSE, 0, nullptr, nullptr), 0.5f, 1e-6);
  EXPECT_NEAR(zone->GetCoverage(0.3f, FALSE, 0, nullptr, nullptr), 1.0f, 1e-6);
}

TEST_F(ZoneTest, AntialiasedCoverageIntegratesOverTheWindow) {
  Place(0, 0, 50);
  Place(1, 50, 100);
  const float w = 0.05f;
  // Antialiased coverage is the coverage integrated over the window from v − w to v + w, so a
  // point deep inside a zone gets 2w.
  EXPECT_NEAR(zones[0]->GetCoverage(0.2f, TRUE, w, nullptr, zones[1]), 2 * w, 1e-6) << "deep inside";
  // At a boundary without a gap, each side gets its part of the window.
  EXPECT_NEAR(zones[0]->GetCoverage(0.48f, TRUE, w, nullptr, zones[1]), 0.07f, 1e-5);
  EXPECT_NEAR(zones[1]->GetCoverage(0.48f, TRUE, w, zones[0], nullptr), 0.03f, 1e-5);
  // Across a gap the ramps integrate to the same total.
  Place(0, 0, 40);
  Place(1, 60, 100);
  const float a = zones[0]->GetCoverage(0.5f, TRUE, w, nullptr, zones[1]);
  const float b = zones[1]->GetCoverage(0.5f, TRUE, w, zones[0], nullptr);
  EXPECT_NEAR(a, b, 1e-6);
  EXPECT_NEAR(a + b, 2 * w, 1e-6);
}

TEST_F(ZoneTest, CoverageArea) {
  Place(0, 0, 40);
  Place(1, 60, 80);
  Place(2, 80, 100);
  // Mode 0 is width plus half of the gap before the zone: 0.2 for 0.6 to 0.8, plus half of the gap
  // from 0.4 to 0.6, which is 0.1. Zone 2 touches it, so no second gap counts.
  EXPECT_NEAR(zones[1]->GetCoverageArea(zones[0], zones[2], 0), 0.2f + 0.2f * 0.5f, 1e-6);
  // Modes 1 and 2 measure the same spans, weighted through F and G instead of linearly.
  auto F = [](float x) { return 1 - (1 - x) * (1 - x); };
  auto G = [](float x) { return x * x; };
  EXPECT_NEAR(zones[1]->GetCoverageArea(zones[0], zones[2], 1), (F(0.8f) - F(0.6f)) + (F(0.6f) - F(0.4f)) * 0.5f,
              1e-6);
  EXPECT_NEAR(zones[1]->GetCoverageArea(zones[0], zones[2], 2), (G(0.8f) - G(0.6f)) + (G(0.6f) - G(0.4f)) * 0.5f,
              1e-6);
  // A zone of no width between touching neighbours has nothing.
  Place(1, 40, 40);
  Place(0, 0, 40);
  Place(2, 40, 100);
  EXPECT_EQ(zones[1]->GetCoverageArea(zones[0], zones[2], 0), 0.0f);
  EXPECT_EQ(zones[1]->GetCoverage(0.4f, FALSE, 0, zones[0], zones[2]), 0.0f);
}

TEST_F(ZoneTest, CachesClampIdsAndBlendsIntoTheirTables) {
  IParamBlock2* b = zone->GetParamBlock(0);
  // Out-of-range values as a damaged file could bring them (sets clamp, so go around).
  const struct {
    int id, blend, index;
  } cases[] = {{42, 99, 7}, {9, BLENDMODE_COUNT, 7}, {0, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blend);
    // The ranges are switched off only long enough to store out-of-range values, and switched back
    // on right after so that sets clamp again.
    b->GetDesc()->GetParamDef(kZoneID)->hasRange = false;
    b->GetDesc()->GetParamDef(kZoneBlend)->hasRange = false;
    b->SetValue(kZoneID, 0, c.id);
    b->SetValue(kZoneBlend, 0, c.blend);
    b->GetDesc()->GetParamDef(kZoneID)->hasRange = true;
    b->GetDesc()->GetParamDef(kZoneBlend)->hasRange = true;
    Interval v = FOREVER;
    zone->Update(0, v);
    // Traced values: IDs 42 and 9 both cache index 7, ID 0 caches 0, and every stored blend caches
    // 0.
    EXPECT_EQ(zone->CachedIndex(), c.index);
    EXPECT_EQ(zone->CachedBlend(), 0);
    Color out;
    zone->ApplyBlend(out, Color(0.2f, 0.2f, 0.2f));
    // The zone's default colour is returned over the 0.2 base, as the normal mode at full alpha
    // gives.
    EXPECT_EQ(out, Color(0.5f, 0.5f, 0.5f)) << "acts as normal";
  }
}

TEST_F(ZoneTest, ApplyBlendUsesEnableAlphaAndMode) {
  IParamBlock2* b = zone->GetParamBlock(0);
  b->SetValue(kZoneColor, 0, Color(1, 0.5f, 0));
  b->SetValue(kZoneAlpha, 0, 50.0f);
  b->SetValue(kZoneBlend, 0, 1);  // add
  Interval v = FOREVER;
  zone->Update(0, v);
  Color out;
  zone->ApplyBlend(out, Color(0.2f, 0.2f, 0.2f));
  // Add at alpha 50 gives base plus half the colour: 0.2 + 0.5, 0.2 + 0.25, and 0.2 + 0.
  EXPECT_NEAR(out.r, 0.7f, 1e-6);
  EXPECT_NEAR(out.g, 0.45f, 1e-6);
  EXPECT_NEAR(out.b, 0.2f, 1e-6);
  // A disabled zone passes the base through unchanged.
  b->SetValue(kZoneEnable, 0, 0);
  zone->Update(0, v);
  zone->ApplyBlend(out, Color(0.2f, 0.2f, 0.2f));
  EXPECT_EQ(out, Color(0.2f, 0.2f, 0.2f));
}

// Strokes wide enough to fill everything, over the base (0.4, 0.8, 0.2): each blends over
// what lies under it (the base with the lower strokes) by its blend mode, weighed by its
// alpha times the zone's alpha scale; the first stroke lies on top. Colour premultiplied.
TEST_F(ZoneTest, StrokesBlendByTheirModeAndAlpha) {
  struct Fill {
    Color color;
    int blend;
    float alpha;
  };
  const Fill grey{Color(0.5f, 0.5f, 0.5f), BLENDMODE_NORMAL, 100}, greyHalf{Color(0.5f, 0.5f, 0.5f), BLENDMODE_NORMAL, 50},
      times{Color(0.5f, 0.5f, 0.5f), BLENDMODE_MULTIPLY, 100}, timesHalf{Color(0.5f, 0.5f, 0.5f), BLENDMODE_MULTIPLY, 50},
      screen{Color(0.5f, 0.5f, 0.5f), BLENDMODE_SCREEN, 100}, redHalf{Color(1, 0, 0), BLENDMODE_NORMAL, 50};
  struct Case {
    const char* what;
    std::vector<Fill> strokes;  // first on top
    float alphaScale;
    AColor expected;
  } cases[] = {
      {"normal", {grey}, 1.0f, AColor(0.5f, 0.5f, 0.5f, 1)},
      {"normal, alpha 50", {greyHalf}, 1.0f, AColor(0.25f, 0.25f, 0.25f, 0.5f)},
      {"normal, scaled by half", {grey}, 0.5f, AColor(0.25f, 0.25f, 0.25f, 0.5f)},
      {"multiply", {times}, 1.0f, AColor(0.2f, 0.4f, 0.1f, 1)},
      {"multiply, alpha 50", {timesHalf}, 1.0f, AColor(0.1f, 0.2f, 0.05f, 0.5f)},
      {"screen", {screen}, 1.0f, AColor(0.7f, 0.9f, 0.6f, 1)},
      // Under the multiply lies half red over the base, (0.7, 0.4, 0.1): halved.
      {"multiply over half red", {times, redHalf}, 1.0f, AColor(0.35f, 0.2f, 0.05f, 1)},
      // Half red over the base multiplied, (0.2, 0.4, 0.1).
      {"half red over a multiply", {redHalf, times}, 1.0f, AColor(0.6f, 0.2f, 0.05f, 1)},
  };
  for (const Case& c : cases) {
    std::vector<ReferenceTarget*> maps;
    for (const Fill& f : c.strokes) {
      auto* map = new Zvr3Stroke();
      IParamBlock2* b = map->GetBlock(kStrokeRefBasic);
      b->SetValue(kStrokeColor, 0, f.color);
      // Width 100 makes each stroke fill the whole sample, so only blend and alpha shape the
      // result.
      b->SetValue(kStrokeWidth, 0, 100.0f);
      b->SetValue(kStrokeBlend, 0, f.blend);
      b->SetValue(kStrokeAlpha, 0, f.alpha);
      maps.push_back(map);
    }
    zone->setStroke(maps);
    Interval v = FOREVER;
    zone->Update(0, v);
    StrokeTestContext sc;  // fresh: the strokes cache their sample in it
    AColor out;
    zone->ShadeStrokes(out, Color(0.4f, 0.8f, 0.2f), c.alphaScale, 0, 1.0f, sc);
    EXPECT_NEAR(out.r, c.expected.r, 1e-5f) << c.what;
    EXPECT_NEAR(out.g, c.expected.g, 1e-5f) << c.what;
    EXPECT_NEAR(out.b, c.expected.b, 1e-5f) << c.what;
    EXPECT_NEAR(out.a, c.expected.a, 1e-5f) << c.what;
  }
}

TEST_F(ZoneTest, StrokeCountGrowsInFrontAndShrinksFromTheFront) {
  zone->SetStrokeNum(3);
  // Strokes are named in the order they were made and listed newest first, so three strokes read
  // #3, #2, #1.
  EXPECT_EQ(StrokeNames(), (std::vector<MSTR>{_T("#3"), _T("#2"), _T("#1")}));
  EXPECT_EQ(Switches(), (std::vector<int>{1, 1, 1}));
  ReferenceTarget* kept[3] = {zone->getStroke(0), zone->getStroke(1), zone->getStroke(2)};
  // Turning off the middle stroke, #2, shows that each switch moves with its stroke.
  zone->SetStrokeEnable(1, 0, 0);

  zone->SetStrokeNum(5);
  EXPECT_EQ(StrokeNames(), (std::vector<MSTR>{_T("#5"), _T("#4"), _T("#3"), _T("#2"), _T("#1")}));
  EXPECT_EQ(Switches(), (std::vector<int>{1, 1, 1, 0, 1}));
  // Growing adds new strokes in front, and the three old ones move down to indices 2 to 4 with #2
  // still off.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(zone->getStroke(2 + k), kept[k]);
  EXPECT_EQ(zone->NumRefs(), 7);
  EXPECT_EQ(zone->GetParamBlock(0)->Count(kZoneStroke), 5);

  zone->SetStrokeNum(2);
  EXPECT_EQ(StrokeNames(), (std::vector<MSTR>{_T("#2"), _T("#1")}));
  EXPECT_EQ(Switches(), (std::vector<int>{0, 1}));
  // Shrinking drops strokes from the front, so #2 and #1 remain and #2 keeps its off switch.
  EXPECT_EQ(zone->getStroke(0), kept[1]);

  // A negative count is ignored, and a count above 100 is cut to 100, with the switch table kept
  // the same length.
  zone->SetStrokeNum(-1);
  EXPECT_EQ(zone->getStrokeNum(), 2);
  zone->SetStrokeNum(150);
  EXPECT_EQ(zone->getStrokeNum(), 100);
  EXPECT_EQ(zone->GetParamBlock(0)->Count(kZoneStrokeEnable), 100);
}

TEST_F(ZoneTest, SetStrokeUndoAndRedo) {
  zone->SetStrokeNum(2);
  ReferenceTarget* before[2] = {zone->getStroke(0), zone->getStroke(1)};
  // A null entry is kept as an empty stroke slot.
  std::vector<ReferenceTarget*> list{NewMap(), nullptr, NewMap()};
  theHold.Begin();
  zone->setStroke(list);
  theHold.Accept(_T("strokes"));
  EXPECT_EQ(zone->getStrokeNum(), 3);
  EXPECT_EQ(zone->getStroke(2), list[2]);
  EXPECT_EQ(zone->getStroke(1), nullptr);
  const int depth = theHold.UndoDepth();
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(zone->getStrokeNum(), 2);
  EXPECT_EQ(zone->getStroke(0), before[0]);
  EXPECT_EQ(zone->getStroke(1), before[1]);
  // After undo the reference count is back to 4: two of the zone's own plus two strokes.
  EXPECT_EQ(zone->NumRefs(), 4);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(zone->getStroke(0), list[0]);
  EXPECT_EQ(zone->getStroke(2), list[2]);
  // Undo and redo only replay the recorded step; the undo depth taken after Accept stays the same.
  EXPECT_EQ(theHold.UndoDepth(), depth) << "neither step made records of its own";
}

TEST_F(ZoneTest, FirstVisibleStrokeIsClamped) {
  zone->SetStrokeNum(10);
  zone->SetFirstVisibleStroke(7);
  // With 10 strokes, asking for row 7 gives 5. With 4 strokes, every row asked for gives 0.
  EXPECT_EQ(zone->GetFirstVisibleStroke(), 5);
  zone->SetStrokeNum(4);
  for (int row : {-3, 0, 2, 9}) {
    zone->SetFirstVisibleStroke(row);
    EXPECT_EQ(zone->GetFirstVisibleStroke(), 0) << row;
  }
}

TEST_F(ZoneTest, SubTexmapsNumberColourMapThenStrokes) {
  zone->SetStrokeNum(2);
  // Slot 0 is the colour map, then the strokes follow in list order: 1 + 2 = 3 slots.
  EXPECT_EQ(zone->NumZoneSubTexmaps(), 3);
  EXPECT_EQ(zone->GetZoneSubTexmapSlotName(0), MSTR(_T("カラーマップ")));
  EXPECT_EQ(zone->GetZoneSubTexmapSlotName(1), MSTR(_T("ストローク2")));
  EXPECT_EQ(zone->GetZoneSubTexmapSlotName(2), MSTR(_T("ストローク1")));
  EXPECT_EQ(zone->GetZoneSubTexmapSlotName(3), MSTR());
  // Sub-anim index 2 names the same stroke as texmap slot 1, so sub-anims sit one place past the
  // texmap slots.
  EXPECT_EQ(zone->SubAnimName(2), MSTR(_T("ストローク2")));
  Texmap* map = NewMap();
  zone->SetZoneSubTexmap(0, map);
  EXPECT_EQ(zone->GetColorMap(), map);
  EXPECT_EQ(zone->GetParamBlock(0)->GetTexmap(kZoneColorMap), map);
  zone->SetZoneSubTexmap(2, nullptr);
  EXPECT_EQ(zone->getStroke(1), nullptr);
  // Setting slot 7, past the end, is ignored, and reading it gives null.
  zone->SetZoneSubTexmap(7, NewMap());
  EXPECT_EQ(zone->GetZoneSubTexmap(7), nullptr);
}

TEST_F(ZoneTest, ScriptInterface) {
  FPValue result;
  FPParams none;
  ASSERT_EQ(CallFPFunction(zone, _T("Zvr3Zone"), _T("getStrokeNum"), result, none), FPS_OK);
  EXPECT_EQ(result.Int(), 0);
  std::vector<ReferenceTarget*> list{NewMap()};
  FPParams set{FPValue::OfRefTargTab(&list)};
  ASSERT_EQ(CallFPFunction(zone, _T("Zvr3Zone"), _T("setStroke"), result, set), FPS_OK);
  FPParams at{FPValue::OfInt(0)};
  ASSERT_EQ(CallFPFunction(zone, _T("Zvr3Zone"), _T("getStroke"), result, at), FPS_OK);
  EXPECT_EQ(result.RefTarg(), list[0]);
  FPParams out{FPValue::OfInt(1)};
  // An index past the end gives success with a null result.
  ASSERT_EQ(CallFPFunction(zone, _T("Zvr3Zone"), _T("getStroke"), result, out), FPS_OK);
  EXPECT_EQ(result.RefTarg(), nullptr);
  EXPECT_EQ(zone->Invoke(99, result, &none), FPS_NO_SUCH_FUNCTION);
}

TEST_F(ZoneTest, SavedStrokeSlotsComeBackWithTheNullOneEmpty) {
  std::vector<ReferenceTarget*> list{NewMap(), nullptr, NewMap()};
  // Saving a list with a null entry must keep the empty slot at the same index, along with the
  // switch and colour set next.
  zone->setStroke(list);
  zone->SetStrokeEnable(2, 0, 0);
  zone->SetColor(Color(0.1f, 0.2f, 0.3f), 0);
  std::string bytes;
  ASSERT_TRUE(SaveReferenceGraph({zone}, bytes));
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadReferenceGraph(bytes, roots));
  ASSERT_EQ(roots.size(), 1u);
  auto* loaded = dynamic_cast<Zvr3Zone*>(roots[0]);
  ASSERT_NE(loaded, nullptr);
  ReferenceHolder keep;
  keep.SetRef(loaded);
  EXPECT_EQ(loaded->getStrokeNum(), 3);
  EXPECT_NE(loaded->getStroke(0), nullptr);
  EXPECT_EQ(loaded->getStroke(1), nullptr);
  EXPECT_NE(loaded->getStroke(2), nullptr);
  EXPECT_EQ(loaded->GetStrokeEnable(2, 0), 0);
  EXPECT_EQ(loaded->GetColor(0), Color(0.1f, 0.2f, 0.3f));
}

TEST_F(ZoneTest, DamagedStrokeCountFailsTheLoad) {
  // A negative count and one too large to allocate both make Load fail, and the zone is left with
  // no strokes.
  for (int count : {-1, 2000000000}) {
    MemSave save;
    save.BeginChunk(kZoneChunkStrokeCount);
    save.WriteValue(count);
    save.EndChunk();
    MemLoad load(save.Bytes());
    Zvr3Zone* fresh = static_cast<Zvr3Zone*>(GetClassRegistry().Create(REF_TARGET_CLASS_ID, ZVR3_ZONE_CLASS_ID));
    ReferenceHolder keep;
    keep.SetRef(fresh);
    EXPECT_NE(fresh->Load(&load), IO_OK) << count;
    EXPECT_EQ(fresh->getStrokeNum(), 0);
  }
}

TEST_F(ZoneTest, CloneCopiesStrokesAndSwitchesButNotTheOwner) {
  zone->SetStrokeNum(3);
  zone->SetStrokeEnable(0, 0, 0);
  zone->SetZoneSubTexmap(0, NewMap());
  // The owner is set before cloning and cleared right after.
  zone->SetOwner(reinterpret_cast<Zvr3Mtl*>(this));  // any owner will do for the check
  auto* copy = static_cast<Zvr3Zone*>(CloneRefHierarchy(zone));
  zone->SetOwner(nullptr);
  ReferenceHolder keep;
  keep.SetRef(copy);
  EXPECT_EQ(copy->GetOwner(), nullptr);
  EXPECT_EQ(copy->getStrokeNum(), 3);
  // Strokes and the colour map are copied as new objects, not shared, while the names and switches
  // match the original.
  EXPECT_NE(copy->getStroke(0), zone->getStroke(0));
  EXPECT_EQ(NameOf(copy->getStroke(0)), MSTR(_T("#3")));
  EXPECT_EQ(copy->GetStrokeEnable(0, 0), 0);
  EXPECT_EQ(copy->GetStrokeEnable(1, 0), 1);
  EXPECT_NE(copy->GetColorMap(), nullptr);
  EXPECT_NE(copy->GetColorMap(), zone->GetColorMap());
}

}  // namespace
