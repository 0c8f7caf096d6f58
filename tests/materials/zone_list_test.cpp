/*
 * Checks how a toon material keeps its ordered list of gradation zones: splitting a zone or
 * filling a gap when a zone is inserted at a point, forcing the outer ends when a list is set,
 * capping the count, clamping the selection, drawing the gradient into pixels, and the script
 * calls. Each test starts from a fresh material made through the class registry with its default
 * four zones. The holder keeps the material referenced until TearDown drops it. TearDown also
 * clears the undo stack, because inserts, list changes and preset loads record undo steps that
 * later tests count.
 */
#include <gtest/gtest.h>

#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/toon_util.h"
#include "materials/toon/zone.h"
#include "toon_fixture.h"

namespace {

struct ZoneListTest : testing::Test {
  // Defaults are cleared before the material is made so that the zones it starts with do not
  // depend on an earlier test. The message count is recorded as a baseline, so later checks count
  // only the warnings raised during the test.
  void SetUp() override {
    GetGradationDefaults().Clear();
    mtl = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
    ASSERT_NE(mtl, nullptr);
    holder.SetRef(mtl);
    messages = GetToonMessageLog().count;
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  // Zone(i) and Grey(i) read a zone and the red channel of its colour at time 0; the tests use
  // grey zones, so red stands for the whole colour.
  Zvr3Zone* Zone(int i) { return mtl->GetZone(i); }
  float Grey(int i) { return Zone(i)->GetColor(0).r; }
  // Makes one new zone per range through the material, without adding it to the list. Colours are
  // taken in order, and zones past the end of the colour list keep their default colour. The
  // caller passes the result to SetZones.
  std::vector<ReferenceTarget*> NewZones(std::initializer_list<std::pair<float, float>> ranges,
                                         std::initializer_list<Color> colors = {}) {
    std::vector<ReferenceTarget*> list;
    auto c = colors.begin();
    for (auto [lo, hi] : ranges) {
      Zvr3Zone* z = mtl->CreateZone();
      z->SetPosMin(lo);
      z->SetPosMax(hi);
      if (c != colors.end()) z->SetColor(*c++, 0);
      list.push_back(z);
    }
    return list;
  }
  // Every pixel starts as 0xDEADBEEF so that any pixel GetGradColorData leaves alone can still be
  // told apart.
  std::vector<DWORD> Gradient(int width, int height = 1) {
    std::vector<DWORD> pixels(size_t(width) * height, 0xDEADBEEF);
    mtl->GetGradColorData(pixels.data(), width, height, 0);
    return pixels;
  }

  // holder must be declared before mtl is set in SetUp; it holds the only reference that keeps the
  // material alive.
  ReferenceHolder holder;
  Zvr3Mtl* mtl = nullptr;
  int messages = 0;
};

TEST_F(ZoneListTest, InsertionSplitsTheZoneItFallsIn) {
  struct Case {
    float at;
    int index;
    float lo, hi;
    int id;
    float grey;
    int oldIndex;
    float oldLo, oldHi;
  } cases[] = {
      {60, 2, 50, 60, 3, 0.375f, 3, 60, 75},
      {70, 3, 70, 75, 3, 0.625f, 2, 50, 70},
  };
  for (const Case& c : cases) {
    // SetUp is run again for each case, so each insertion starts from the default four zones.
    // SetRef moves the holder to the new material.
    SetUp();
    SCOPED_TRACE(c.at);
    EXPECT_EQ(mtl->InsertZoneAt(c.at), c.index);
    ASSERT_EQ(mtl->getZoneNum(), 5);
    EXPECT_EQ(Zone(c.index)->GetPosMin(), c.lo);
    EXPECT_EQ(Zone(c.index)->GetPosMax(), c.hi);
    EXPECT_EQ(Zone(c.index)->GetZoneID(), c.id);
    EXPECT_FLOAT_EQ(Grey(c.index), c.grey);
    EXPECT_EQ(Zone(c.oldIndex)->GetPosMin(), c.oldLo);
    EXPECT_EQ(Zone(c.oldIndex)->GetPosMax(), c.oldHi);
    EXPECT_EQ(mtl->GetSelectedZone(), c.index);
  }
}

// Zones 0-20, 40-60 and 80-100 leave two gaps. A zone inserted in a gap fills the half of
// it the point lies in, from the gap's end to the point, and takes the mean colour of the
// zones around it; the zones themselves keep their places.
TEST_F(ZoneListTest, InsertionInAGapFillsTheNearerHalfOfIt) {
  struct Case {
    float at;
    int index;
    float lo, hi;
    float grey;
  } cases[] = {
      {25, 1, 20, 25, 0.3f},  // nearer the end of 0-20
      {65, 2, 60, 65, 0.6f},  // nearer the end of 40-60
      {70, 2, 70, 80, 0.6f},  // the gap's middle goes to the start of the next zone
      {75, 2, 75, 80, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    std::vector<ReferenceTarget*> three = NewZones({{0, 20}, {40, 60}, {80, 100}},
                                                   {Color(0.2f, 0.2f, 0.2f), Color(0.4f, 0.4f, 0.4f),
                                                    Color(0.8f, 0.8f, 0.8f)});
    mtl->SetZones(three);
    EXPECT_EQ(mtl->InsertZoneAt(c.at), c.index);
    ASSERT_EQ(mtl->getZoneNum(), 4);
    EXPECT_EQ(Zone(c.index)->GetPosMin(), c.lo);
    EXPECT_EQ(Zone(c.index)->GetPosMax(), c.hi);
    EXPECT_EQ(Zone(c.index)->GetZoneID(), 1);
    EXPECT_FLOAT_EQ(Grey(c.index), c.grey);
    const float ranges[3][2] = {{0, 20}, {40, 60}, {80, 100}};
    // k walks the four zones now in the list and z walks the three original ranges. The new zone's
    // index is skipped, so the old zones must still be in order with their ranges unchanged.
    for (int k = 0, z = 0; k < 4; ++k) {
      if (k == c.index) continue;
      EXPECT_EQ(Zone(k)->GetPosMin(), ranges[z][0]) << k;
      EXPECT_EQ(Zone(k)->GetPosMax(), ranges[z][1]) << k;
      ++z;
    }
  }
}

TEST_F(ZoneListTest, InsertionAtZeroAndOutside) {
  // A point at 0 gives a zone of no width, 0 to 0, in front of the first zone.
  EXPECT_EQ(mtl->InsertZoneAt(0), 0);
  EXPECT_EQ(Zone(0)->GetPosMin(), 0.0f);
  EXPECT_EQ(Zone(0)->GetPosMax(), 0.0f);
  EXPECT_EQ(Zone(0)->GetZoneID(), 1);
  EXPECT_EQ(Grey(0), 0.0f) << "half of the first zone's black";
  // Points below 0, above 100 and NaN are all refused with -1.
  EXPECT_EQ(mtl->InsertZoneAt(-1), -1);
  EXPECT_EQ(mtl->InsertZoneAt(100.5f), -1);
  EXPECT_EQ(mtl->InsertZoneAt(NAN), -1);
  // Into an empty list: the whole axis, in mid grey.
  std::vector<ReferenceTarget*> none;
  mtl->SetZones(none);
  EXPECT_EQ(mtl->InsertZoneAt(30), 0);
  EXPECT_EQ(Zone(0)->GetPosMin(), 0.0f);
  EXPECT_EQ(Zone(0)->GetPosMax(), 100.0f);
  EXPECT_EQ(Zone(0)->GetColor(0), Color(0.5f, 0.5f, 0.5f));
}

TEST_F(ZoneListTest, InsertionStopsAtAnEmptySlot) {
  // A script's list with an undefined entry keeps an empty slot; the zone holding the point
  // would take it as its neighbour.
  for (float at : {10.0f, 30.0f, 45.0f, 80.0f}) {
    SCOPED_TRACE(at);
    // Each list is rebuilt on every pass, because SetZones takes ownership of the zones it is
    // given.
    std::vector<ReferenceTarget*> gap{NewZones({{0, 40}})[0], nullptr, NewZones({{60, 100}})[0]};
    mtl->SetZones(gap);
    ASSERT_EQ(mtl->getZoneNum(), 3);
    // Every point is refused, even 10 and 80, which lie inside zones away from the empty slot, and
    // the count stays 3.
    EXPECT_EQ(mtl->InsertZoneAt(at), -1);
    EXPECT_EQ(mtl->getZoneNum(), 3);
    std::vector<ReferenceTarget*> tail{NewZones({{0, 100}})[0], nullptr};
    mtl->SetZones(tail);
    EXPECT_EQ(mtl->InsertZoneAt(at), -1);
    EXPECT_EQ(Zone(0)->GetPosMax(), 100.0f) << "nothing shortened";
  }
}

TEST_F(ZoneListTest, InsertionIsOneUndoStep) {
  // No Begin or Accept is called here, yet exactly one undo record is expected; InsertZoneAt makes
  // its own step.
  ASSERT_EQ(mtl->InsertZoneAt(60), 2);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(mtl->getZoneNum(), 4);
  EXPECT_EQ(Zone(2)->GetPosMin(), 50.0f) << "the shortened zone comes back whole";
  EXPECT_EQ(Zone(2)->GetPosMax(), 75.0f);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(mtl->getZoneNum(), 5);
  EXPECT_EQ(Zone(3)->GetPosMin(), 60.0f);
}

TEST_F(ZoneListTest, SetZonesForcesTheEndsAndUndoGivesThemBack) {
  // The four default zone pointers are kept so that undo can be checked to restore these very
  // objects, not copies of them.
  ReferenceTarget* before[4] = {Zone(0), Zone(1), Zone(2), Zone(3)};
  std::vector<ReferenceTarget*> list = NewZones({{10, 50}, {50, 90}});
  theHold.Begin();
  mtl->SetZones(list);
  theHold.Accept(_T("zones"));
  ASSERT_EQ(mtl->getZoneNum(), 2);
  EXPECT_EQ(Zone(0)->GetPosMin(), 0.0f);
  EXPECT_EQ(Zone(1)->GetPosMax(), 100.0f);
  // The parameter block's zone table must grow or shrink along with the list.
  EXPECT_EQ(mtl->GetParamBlock(0)->Count(kMtlZone), 2);
  EXPECT_EQ(mtl->NumRefs(), 13);

  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(mtl->getZoneNum(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mtl->getZone(i), before[i]);
  // list now holds the objects that SetZones took; undo must give back their own ends, 10 and 90,
  // and clear their owner.
  auto* first = static_cast<Zvr3Zone*>(list[0]);
  auto* last = static_cast<Zvr3Zone*>(list[1]);
  EXPECT_EQ(first->GetPosMin(), 10.0f);
  EXPECT_EQ(last->GetPosMax(), 90.0f);
  EXPECT_EQ(first->GetOwner(), nullptr);
  EXPECT_EQ(Zone(0)->GetOwner(), mtl);

  ASSERT_TRUE(theHold.Redo());
  // After redo the same objects are back in the list, with their ends forced again to 0 and 100.
  EXPECT_EQ(mtl->getZone(0), list[0]);
  EXPECT_EQ(first->GetPosMin(), 0.0f);
  EXPECT_EQ(last->GetPosMax(), 100.0f);
}

TEST_F(ZoneListTest, TwoHundredFiftyZonesAreCutToTwoHundredWithOneWarning) {
  std::vector<ReferenceTarget*> list;
  for (int i = 0; i < 250; ++i) list.push_back(mtl->CreateZone());
  mtl->SetZones(list);
  // Only the first 200 of the 250 entries are kept, in their given order.
  EXPECT_EQ(mtl->getZoneNum(), 200);
  EXPECT_EQ(mtl->getZone(199), list[199]);
  // Cutting the list raises exactly one warning, whose text is checked next.
  EXPECT_EQ(GetToonMessageLog().count - messages, 1);
  EXPECT_EQ(GetToonMessageLog().lastText, MSTR(_T("ゾーンの数が最大数を超えました。")));
  // A list already at the cap refuses insertion and warns a second time.
  EXPECT_EQ(mtl->InsertZoneAt(50), -1);
  EXPECT_EQ(GetToonMessageLog().count - messages, 2);
  EXPECT_EQ(mtl->getZoneNum(), 200);
}

TEST_F(ZoneListTest, NeighboursYieldToAMovedZone) {
  // Moving a zone's end onto a neighbour pushes that neighbour's adjoining end to the same place,
  // so zones never overlap.
  Zone(1)->SetPosMax(60);  // into zone 2
  EXPECT_EQ(Zone(2)->GetPosMin(), 60.0f);
  Zone(1)->SetPosMin(10);  // into zone 0
  EXPECT_EQ(Zone(0)->GetPosMax(), 10.0f);
  // Zone 2's end at 99 goes past zone 3's old start and pushes that start to 99.
  Zone(2)->SetPosMax(99);  // past zone 3's end
  EXPECT_EQ(Zone(2)->GetPosMax(), 99.0f);
  EXPECT_EQ(Zone(3)->GetPosMin(), 99.0f);
  // Zone 1's start at 0 shrinks zone 0 to no width instead of being refused.
  Zone(1)->SetPosMin(0);
  EXPECT_EQ(Zone(1)->GetPosMin(), 0.0f);
  EXPECT_EQ(Zone(0)->GetPosMax(), 0.0f);
}

TEST_F(ZoneListTest, SelectionIsClampedToTheList) {
  // The selection is clamped to the range 0 to count minus 1: 99 becomes 3 and -4 becomes 0.
  mtl->SelectZone(99);
  EXPECT_EQ(mtl->GetSelectedZone(), 3);
  mtl->SelectZone(-4);
  EXPECT_EQ(mtl->GetSelectedZone(), 0);
  mtl->SelectZone(3);
  std::vector<ReferenceTarget*> two = NewZones({{0, 50}, {50, 100}});
  mtl->SetZones(two);
  // A shorter list clamps a selection that is already set: 3 becomes 1 when only two zones remain.
  EXPECT_EQ(mtl->GetSelectedZone(), 1);
  std::vector<ReferenceTarget*> none;
  mtl->SetZones(none);
  // With no zones at all, selecting 0 still returns 0.
  EXPECT_EQ(mtl->SelectZone(0), 0);
}

TEST_F(ZoneListTest, GradientPixels) {
  std::vector<ReferenceTarget*> list = NewZones({{0, 50}, {50, 100}}, {Color(1, 0, 0), Color(0, 0, 1)});
  mtl->SetZones(list);
  // Red packs as 0xFF and blue as 0xFF0000, so red sits in the low byte. The two left pixels lie
  // in the red zone and the two right ones in the blue zone, and the second row repeats the first.
  EXPECT_EQ(Gradient(4, 2), (std::vector<DWORD>{0xFF, 0xFF, 0xFF0000, 0xFF0000, 0xFF, 0xFF, 0xFF0000, 0xFF0000}));
  list = NewZones({{0, 40}, {60, 100}}, {Color(0, 0, 0), Color(1, 1, 1)});
  mtl->SetZones(list);
  Zone(0)->SetPosMax(40);
  Zone(1)->SetPosMin(60);
  // One pixel over black 0 to 40 and white 60 to 100 comes out as 0x808080, half of each.
  EXPECT_EQ(Gradient(1), (std::vector<DWORD>{0x00808080}));
  // Nothing is written for a null buffer, a bad size, a missing zone or an overflow.
  mtl->GetGradColorData(nullptr, 4, 1, 0);
  EXPECT_EQ(Gradient(0).size(), 0u);
  std::vector<DWORD> one(1, 7);
  // width times height overflows here; one[0] staying 7 shows that nothing is written.
  mtl->GetGradColorData(one.data(), 0x7FFFFFFF, 0x7FFFFFFF, 0);
  EXPECT_EQ(one[0], 7u);
  std::vector<ReferenceTarget*> gap{Zone(0), nullptr};
  mtl->SetZones(gap);
  // An empty slot in the list leaves both pixels at the 0xDEADBEEF fill.
  EXPECT_EQ(Gradient(2), (std::vector<DWORD>{0xDEADBEEF, 0xDEADBEEF}));
}

TEST_F(ZoneListTest, ScriptInterface) {
  FPValue result;
  FPParams none;
  // Calls go through the published function interface by name, so this checks the script names and
  // argument types rather than the C++ methods.
  auto call = [&](const TCHAR* fn, FPParams& args) { return CallFPFunction(mtl, _T("Zvr3Mtl"), fn, result, args); };
  ASSERT_EQ(call(_T("getZoneNum"), none), FPS_OK);
  EXPECT_EQ(result.Int(), 4);
  FPParams at{FPValue::OfInt(2)};
  ASSERT_EQ(call(_T("getZone"), at), FPS_OK);
  EXPECT_EQ(result.RefTarg(), Zone(2));
  FPParams beyond{FPValue::OfInt(4)};
  // An index past the end gives success with a null result, not an error.
  ASSERT_EQ(call(_T("getZone"), beyond), FPS_OK);
  EXPECT_EQ(result.RefTarg(), nullptr);
  ASSERT_EQ(call(_T("createZone"), none), FPS_OK);
  ReferenceTarget* made = result.RefTarg();
  ASSERT_TRUE(IsZvr3Zone(made));
  std::vector<ReferenceTarget*> list{made};
  FPParams set{FPValue::OfRefTargTab(&list)};
  ASSERT_EQ(call(_T("setZone"), set), FPS_OK);
  ASSERT_EQ(call(_T("getZoneNum"), none), FPS_OK);
  EXPECT_EQ(result.Int(), 1);
  ASSERT_EQ(call(_T("getZoneSelected"), none), FPS_OK);
  EXPECT_EQ(result.Int(), 0);
  std::vector<DWORD> pixels(2, 0);
  // The pixel buffer goes in as an integer pointer, followed by width, height and time.
  FPParams grad{FPValue::OfIntPtr(INT_PTR(pixels.data())), FPValue::OfInt(2), FPValue::OfInt(1), FPValue::OfTime(0)};
  ASSERT_EQ(call(_T("getGradColorData"), grad), FPS_OK);
  // The single zone left after setZone is a new zone in its default mid grey.
  EXPECT_EQ(pixels[0], 0x00808080u);
  FPParams release{FPValue::OfIntPtr(12345)};
  EXPECT_EQ(call(_T("releaseGradCtrlWnd"), release), FPS_OK) << "a value that is no control is ignored";
  // 42 stands for any function ID that the interface does not define.
  EXPECT_EQ(mtl->Invoke(42, result, &none), FPS_NO_SUCH_FUNCTION);

  // Entries that are no zones are refused, by the function and by the zone table, and
  // nothing changes; empty entries stay allowed in the list.
  INode* node = GetCOREInterface()->CreateObjectNode(nullptr, _T("n"));
  // Both a scene node and a material are refused as list entries, because neither is a zone.
  for (ReferenceTarget* wrong : {static_cast<ReferenceTarget*>(node), static_cast<ReferenceTarget*>(mtl)}) {
    std::vector<ReferenceTarget*> mixed{made, wrong};
    FPParams bad{FPValue::OfRefTargTab(&mixed)};
    EXPECT_EQ(call(_T("setZone"), bad), FPS_FAIL);
    // rfind with start 0 tests whether the error text starts with this prefix; the name of the
    // rejected type may follow it.
    EXPECT_EQ(MSTR(bad.ErrorText()).rfind(_T("Argument 1 (\"zones\"), entry 2: zone expected, got "), 0), 0u)
        << MSTR(bad.ErrorText());
    EXPECT_EQ(mtl->getZoneNum(), 1);
    IParamBlock2* block = mtl->GetParamBlockByID(0);
    ASSERT_NE(block, nullptr);
    // Writing a non-zone straight into the table is refused too, so the table guards itself and
    // does not rely on setZone alone.
    EXPECT_FALSE(block->SetValue(kMtlZone, 0, wrong, 0));
    EXPECT_EQ(block->LastRefusal(), MSTR(_T("the table takes zones only")));
  }
  std::vector<ReferenceTarget*> gap{made, nullptr};
  FPParams withGap{FPValue::OfRefTargTab(&gap)};
  EXPECT_EQ(call(_T("setZone"), withGap), FPS_OK);
  EXPECT_EQ(mtl->getZoneNum(), 2);
}

TEST_F(ZoneListTest, PresetLoadIsOneUndoStep) {
  MemIniHandler ini;
  // Only ZoneNum and the third zone's ID are written, under keys that start at 0, so "2_ID"
  // belongs to the third zone.
  ini.WriteString(L"three", L"ZoneNum", L"3");
  ini.WriteString(L"three", L"2_ID", L"8");
  // The third zone selected: it exists before and after, yet the loaded set opens at its first.
  mtl->SelectZone(2);
  // The material's selection is reset to 0 by the load, even though index 2 is still valid
  // afterwards.
  ASSERT_TRUE(LoadGradationZones(&ini, mtl, L"three", true));
  EXPECT_EQ(mtl->getZoneNum(), 3);
  EXPECT_EQ(Zone(2)->GetZoneID(), 8);
  EXPECT_EQ(mtl->GetSelectedZone(), 0);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  // The whole load is a single undo step under this label, and undoing it brings back the old four
  // zones and the old selection.
  EXPECT_EQ(theHold.UndoLabel(), MSTR(_T("パラメータ")));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(mtl->getZoneNum(), 4);
  EXPECT_EQ(mtl->GetSelectedZone(), 2);
}

}  // namespace
