// The gradient editor on real windows: layout, model, picture, hit tests, and the editing
// that mouse and keys drive, with the zones and undo steps it leaves.
#include "grad_ctrl_fixture.h"

#include "coreinterface.h"
#include "frame/strings.h"
#include "resource.h"

namespace {

using Ranges_ = std::vector<std::pair<float, float>>;

// ---------------------------------------------------------------------------------------
// layout and model

TEST_F(GradCtrlTest, LayoutNumbers) {
  // A client width of 330 gives U = 300 (as 128 gives 98): PosToX maps 25 to 15 + 75.5, shown as
  // 90, and 100 to 317; HandleX maps 50 to 15 + 150.5, rounded to 166, and 100 to 316.
  ctrl = Setup(mtl, {}, NewWindow(330, 90));
  ASSERT_NE(ctrl, nullptr);
  // U = 300: positions go to x with U + 2, handles are placed with U + 1 and rounding.
  struct Case {
    float pos;
    int x, handleX;
  } cases[] = {{0, 15, 15}, {25, 90, 90}, {50, 166, 166}, {100, 317, 316}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(ctrl->PosToX(c.pos), c.x);
    EXPECT_EQ(ctrl->HandleX(c.pos), c.handleX);
  }
  // The inverse of PosToX: (166 - 15) * 100 / 302 is 50.
  EXPECT_FLOAT_EQ(ctrl->XToPos(166), 50.0f);
  EXPECT_FLOAT_EQ(ctrl->XToPos(5), -10.0f * 100.0f / 302.0f) << "not clamped";
  auto same = [](RECT a, RECT b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  // Handles are 10 pixels wide around their x; the second case is centred on 166, position 50, and
  // reaches up to the strip's top at 30.
  EXPECT_TRUE(same(ctrl->HandleRect(0, false, false), RECT{10, 60, 20, 80}));
  EXPECT_TRUE(same(ctrl->HandleRect(1, true, true), RECT{161, 30, 171, 80}));
  // Zone 1 (25 to 50) spans columns 90 to 166 over the strip's rows 30 to 58.
  EXPECT_TRUE(same(ctrl->ZoneRect(1), RECT{90, 30, 166, 58}));
  EXPECT_TRUE(same(ctrl->StripRect(), RECT{15, 30, 315, 58}));
  // The tolerance rectangle reaches far beyond the 330 x 90 client on every side.
  EXPECT_TRUE(same(ctrl->ToleranceRect(), RECT{-96, -32, 426, 122}));
}

TEST_F(GradCtrlTest, RefreshFillsTheModelAndSelectionCopiesWhatBothSidesHave) {
  ctrl = Setup(mtl);
  GradCtrlState s = ctrl->GetModel();
  ASSERT_EQ(s.Count(), 4);
  EXPECT_EQ(s.posMin[2], 50.0f);
  EXPECT_EQ(s.posMax[2], 75.0f);
  EXPECT_FLOAT_EQ(s.colors[3].r, 0.75f);
  EXPECT_EQ(s.currentZone, 0);
  // A control starts with no bound selected and zone 0 current, as NewMaterial left it.
  EXPECT_EQ(s.selection, std::vector<int>(4, 0));

  const int two[2] = {GRAD_SEL_MIN, GRAD_SEL_MAX};
  // A shorter list fills the first entries and clears the rest; a longer one, next, is cut to the
  // zone count.
  ctrl->SetSelection(two, 2);
  EXPECT_EQ(Selection(), (std::vector<int>{GRAD_SEL_MIN, GRAD_SEL_MAX, 0, 0}));
  std::vector<int> many(10, GRAD_SEL_MIN | GRAD_SEL_MAX);
  ctrl->SetSelection(many.data(), int(many.size()));
  EXPECT_EQ(Selection(), std::vector<int>(4, GRAD_SEL_MIN | GRAD_SEL_MAX));

  // The material hands its flags to every control that shows it.
  const int flags[4] = {0, 0, GRAD_SEL_MAX, 0};
  // The flags go through the material, not the control, yet the control's model follows.
  mtl->SelectZone(2, flags);
  s = ctrl->GetModel();
  EXPECT_EQ(s.currentZone, 2);
  EXPECT_EQ(s.selection, (std::vector<int>{0, 0, GRAD_SEL_MAX, 0}));

  // A zone edited elsewhere shows at once; a new zone count resets the selection.
  Zone(1)->SetColor(Color(1, 0, 0), 0);
  EXPECT_FLOAT_EQ(ctrl->GetModel().colors[1].g, 0.0f);
  // A fifth zone at 60 changes the count, so the old selection no longer fits and all five entries
  // are cleared.
  mtl->InsertZoneAt(60);
  EXPECT_EQ(ctrl->GetModel().Count(), 5);
  EXPECT_EQ(Selection(), std::vector<int>(5, 0));
}

TEST_F(GradCtrlTest, RemoveAndSplitPreviews) {
  GradCtrlState s;
  s.posMin = {0, 20, 70};
  s.posMax = {20, 70, 100};
  s.colors = {Color(0.2f, 0.2f, 0.2f), Color(0.6f, 0.6f, 0.6f), Color(1, 1, 1)};
  s.selection = {GRAD_SEL_MIN, 0, 0};
  s.currentZone = 1;
  GradCtrlState removed = s;
  // Zone 0 is removed and its neighbour takes over its range: 20 to 70 becomes 0 to 70. The
  // current zone, 1, no longer points at the same zone and becomes -1.
  removed.RemoveSelected();
  EXPECT_EQ(removed.posMin, (std::vector<float>{0, 70}));
  EXPECT_EQ(removed.posMax, (std::vector<float>{70, 100}));
  EXPECT_EQ(removed.currentZone, -1);

  // Zone 1 (20 to 70, width 50) is split. The ratio's size places the cut: 0.3 gives 20 + 15 = 35,
  // -0.4 gives 40. Its sign picks the new part: positive colours the first part halfway to the
  // previous zone (0.4), negative colours the second halfway to the next (0.8), and the current
  // zone and the selection move with it.
  s.selection = {0, GRAD_SEL_MAX, 0};
  struct Case {
    float ratio;
    float cut;
    float firstGrey, secondGrey;
    int current;
    std::vector<int> selection;
  } cases[] = {
      {0.3f, 35, 0.4f, 0.6f, 1, {0, GRAD_SEL_MAX, 0, 0}},
      {-0.4f, 40, 0.6f, 0.8f, 2, {0, 0, GRAD_SEL_MAX, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    GradCtrlState split = s;
    split.splitRatio = c.ratio;
    split.SplitSelected(false);
    ASSERT_EQ(split.Count(), 4);
    EXPECT_FLOAT_EQ(split.posMax[1], c.cut);
    EXPECT_FLOAT_EQ(split.posMin[2], c.cut);
    EXPECT_FLOAT_EQ(split.colors[1].r, c.firstGrey);
    EXPECT_FLOAT_EQ(split.colors[2].r, c.secondGrey);
    EXPECT_EQ(split.currentZone, c.current);
    EXPECT_EQ(split.selection, c.selection);
  }
}

// ---------------------------------------------------------------------------------------
// picture

COLORREF PixelAt(HWND w, int x, int y) {
  // Any pending paint is done before the pixel is read, so it shows what the control drew.
  UpdateWindow(w);
  HDC dc = GetDC(w);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(w, dc);
  return c;
}

TEST_F(GradCtrlTest, StripBlendsAcrossGapsAndFadesOutsideTheZones) {
  // Black 0 to 40, white 60 to 100, a gap between. With U = 98 column 49 is position 50, the gap's
  // middle, mid-grey; columns 10 and 90 lie inside the zones.
  Zvr3Mtl* m = NewMaterial({{0, 40}, {60, 100}}, {0.0f, 1.0f});
  ctrl = Setup(m);
  HWND w = ctrl->GetWindow();
  // U = 98: column i shows position i * 100 / 98; column 49 is the gap's middle.
  EXPECT_EQ(PixelAt(w, 15 + 49, 45), RGB(128, 128, 128));
  EXPECT_EQ(PixelAt(w, 15 + 10, 45), RGB(0, 0, 0));
  EXPECT_EQ(PixelAt(w, 15 + 90, 45), RGB(255, 255, 255));

  Zvr3Mtl* one = NewMaterial({{0, 100}}, {1.0f});
  {
    HoldSuspend suspend;  // a list's ends are 0 and 100; a script can move them
    one->GetZone(0)->SetPosMin(25);
    one->GetZone(0)->SetPosMax(75);
  }
  GradCtrl* c1 = Setup(one);
  HWND w1 = c1->GetWindow();
  // Columns 3, 20, 49 and 90 are positions of about 3, 20, 50 and 92: inside the zone it is full
  // white, and the picture darkens with distance from the zone on both sides.
  const int mid = GetRValue(PixelAt(w1, 15 + 49, 45));
  const int nearEnd = GetRValue(PixelAt(w1, 15 + 20, 45));
  const int farEnd = GetRValue(PixelAt(w1, 15 + 3, 45));
  const int after = GetRValue(PixelAt(w1, 15 + 90, 45));
  EXPECT_EQ(mid, 255);
  EXPECT_LT(farEnd, nearEnd);
  EXPECT_LT(nearEnd, 255);
  EXPECT_GT(after, 0);
  EXPECT_LT(after, 255);
}

TEST_F(GradCtrlTest, SelectedArrowsAreSolidAndColourChangesRepaint) {
  ctrl = Setup(mtl);
  HWND w = ctrl->GetWindow();
  const COLORREF bg = ColorMan()->GetColor(HOSTCOLOR_BACKGROUND);
  const int x50 = ctrl->HandleX(50);
  // A row of the arrow nearEnd its base: the outline's inside shows the background.
  EXPECT_EQ(PixelAt(w, x50 - 1, kH - 22), bg);
  const int flags[4] = {0, GRAD_SEL_MAX, 0, 0};
  // Selecting zone 1's upper bound, the handle at 50, fills its arrow.
  ctrl->SetSelection(flags, 4);
  EXPECT_EQ(PixelAt(w, x50 - 1, kH - 22), RGB(0, 0, 0));

  // Changing the host colour repaints the control; resetting it repaints again.
  ColorMan()->SetColor(HOSTCOLOR_BACKGROUND, RGB(200, 10, 10));
  EXPECT_EQ(PixelAt(w, 2, 2), RGB(200, 10, 10));
  ColorMan()->ResetColors();
  EXPECT_EQ(PixelAt(w, 2, 2), bg);
}

// ---------------------------------------------------------------------------------------
// hit tests

TEST_F(GradCtrlTest, HitTests) {
  ctrl = Setup(mtl);
  struct Case {
    POINT p;
    int zone;
    bool isMax;
  } cases[] = {
      {HandlePoint(0), 0, false},   // the fixed ends can be hit
      {HandlePoint(100), 3, true},
      {HandlePoint(25), 0, true},   // coinciding handles: the current zone's first
      {HandlePoint(50), 2, false},  // walking down from the current zone: zone 2's lower
      {POINT{ctrl->HandleX(50), kH - 5}, -1, false},
      {StripPoint(50), -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p.x);
    // The first two cases prove that the fixed outer bounds are still hit; a point below the
    // handles or in the strip hits none.
    const GradHit hit = ctrl->HitTestHandle(true, c.p);
    EXPECT_EQ(hit.zone, c.zone);
    if (c.zone >= 0) {
      EXPECT_EQ(hit.isMax, c.isMax);
    }
  }
  // Position 60 lies in zone 2 (50 to 75); x = 5 is left of the strip.
  EXPECT_EQ(ctrl->HitTestZone(StripPoint(60)), 2);
  EXPECT_EQ(ctrl->HitTestZone(POINT{5, 45}), -1);
  // With zone 1 current the shared bound 50 belongs to zone 1, for zone and handle hits alike.
  mtl->SelectZone(1);
  EXPECT_EQ(ctrl->HitTestZone(StripPoint(50)), 1) << "a shared bound: the current zone first";
  EXPECT_EQ(ctrl->HitTestHandle(true, HandlePoint(50)).zone, 1);
}

// ---------------------------------------------------------------------------------------
// selection by mouse

TEST_F(GradCtrlTest, ClicksSelectWithoutUndoSteps) {
  ctrl = Setup(mtl);
  const int depth = theHold.UndoDepth();
  // Zone 0 is current, so the walk reaches zone 2's lower bound before zone 1's upper.
  Click(HandlePoint(50));  // zone 2's lower: walking down from zone 0
  EXPECT_EQ(Selection(), (std::vector<int>{0, 0, GRAD_SEL_MIN, 0}));
  EXPECT_EQ(mtl->GetSelectedZone(), 2);
  EXPECT_EQ(theHold.UndoDepth(), depth) << "a click that only selects leaves no step";
  EXPECT_FALSE(theHold.Holding());

  // Shift adds to the selection, Ctrl toggles one bound, and a plain click in a body replaces the
  // selection with both bounds of that zone.
  Click(HandlePoint(100), INPUT_SHIFT);
  EXPECT_EQ(Selection(), (std::vector<int>{0, 0, GRAD_SEL_MIN, GRAD_SEL_MAX}));
  Click(HandlePoint(0), INPUT_CTRL);
  EXPECT_EQ(Selection(), (std::vector<int>{GRAD_SEL_MIN, 0, GRAD_SEL_MIN, GRAD_SEL_MAX}));
  Click(HandlePoint(0), INPUT_CTRL);
  EXPECT_EQ(Selection(), (std::vector<int>{0, 0, GRAD_SEL_MIN, GRAD_SEL_MAX})) << "Ctrl toggles off";
  Click(StripPoint(10));
  EXPECT_EQ(Selection(), (std::vector<int>{GRAD_SEL_MIN | GRAD_SEL_MAX, 0, 0, 0})) << "a body click";
  EXPECT_EQ(theHold.UndoDepth(), depth);
}

TEST_F(GradCtrlTest, RubberBandSelectsWhatItTouches) {
  ctrl = Setup(mtl);
  // Across the handle row from 20 to 55: the handles at 25 and 50 only.
  Drag(POINT{15 + 15, kH - 25}, POINT{15 + 55, kH - 15});
  EXPECT_EQ(Selection(), (std::vector<int>{GRAD_SEL_MAX, GRAD_SEL_MIN | GRAD_SEL_MAX, GRAD_SEL_MIN, 0}));
  // Into the strip: the zone bodies too; with Shift it adds.
  Drag(POINT{15 + 80, 40}, POINT{15 + 90, 50}, INPUT_SHIFT);
  EXPECT_EQ(Selection(), (std::vector<int>{GRAD_SEL_MAX, GRAD_SEL_MIN | GRAD_SEL_MAX, GRAD_SEL_MIN,
                                          GRAD_SEL_MIN | GRAD_SEL_MAX}));
  // Without modifiers it replaces.
  Drag(POINT{15 + 80, 40}, POINT{15 + 90, 50});
  EXPECT_EQ(Selection(), (std::vector<int>{0, 0, 0, GRAD_SEL_MIN | GRAD_SEL_MAX}));
}

// ---------------------------------------------------------------------------------------
// drags

TEST_F(GradCtrlTest, HandleDrags) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> zones;
    float from;  // the handle pressed
    float to;
    UINT mods;
    Ranges_ expected;
  } cases[] = {
      {"first zone's lower end stays", {{0, 25}, {25, 50}, {50, 100}}, 0, 20, 0, {{0, 25}, {25, 50}, {50, 100}}},
      {"last zone's upper end stays", {{0, 25}, {25, 50}, {50, 100}}, 100, 80, 0, {{0, 25}, {25, 50}, {50, 100}}},
      {"upper bound pushes and squeezes", {{0, 20}, {30, 60}, {60, 100}}, 20, 45, 0, {{0, 45}, {45, 60}, {60, 100}}},
      {"squeezed to zero, not past", {{0, 20}, {30, 60}, {60, 100}}, 20, 80, 0, {{0, 60}, {60, 60}, {60, 100}}},
      {"Shift stops at the next zone", {{0, 20}, {30, 60}, {60, 100}}, 20, 45, INPUT_SHIFT, {{0, 30}, {30, 60}, {60, 100}}},
      {"lower bound to the left", {{0, 20}, {30, 60}, {60, 100}}, 30, 10, 0, {{0, 10}, {10, 60}, {60, 100}}},
      {"Shift leftwards", {{0, 20}, {30, 60}, {60, 100}}, 30, 10, INPUT_SHIFT, {{0, 20}, {20, 60}, {60, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty material; the zones are made here so each case has its own.
    Zvr3Mtl* m = NewMaterial({});
    std::vector<ReferenceTarget*> list;
    for (auto [lo, hi] : c.zones) {
      Zvr3Zone* z = m->CreateZone();
      z->SetPosMin(lo);
      z->SetPosMax(hi);
      list.push_back(z);
    }
    m->SetZones(list);
    // The current zone decides which of two coinciding handles is hit, so presses below 50 start
    // from zone 0 and the others from the last zone.
    m->SelectZone(c.from < 50 ? 0 : int(c.zones.size()) - 1);
    ctrl = Setup(m);
    const int depth = theHold.UndoDepth();
    // With width kW a position maps to x = position + 15, so the release lands on the target.
    Drag(HandlePoint(c.from), POINT{15 + int(c.to), kH - 20}, c.mods);
    EXPECT_EQ(Ranges(m), c.expected);
    // Only a change leaves an undo step, and undoing it brings the starting ranges back.
    const bool changed = Ranges(m) != Ranges_(c.zones.begin(), c.zones.end());
    EXPECT_EQ(theHold.UndoDepth(), depth + (changed ? 1 : 0));
    if (changed) {
      EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_ZONES)));
      theHold.Undo();
      EXPECT_EQ(Ranges(m), Ranges_(c.zones.begin(), c.zones.end()));
    }
  }
}

TEST_F(GradCtrlTest, SharedBoundSelectedOnBothSidesMovesTogether) {
  Zvr3Mtl* m = NewMaterial({{0, 50}, {50, 100}});
  ctrl = Setup(m);
  // A band across the handle at 50 selects both zone 0's upper and zone 1's lower bound.
  Drag(POINT{ctrl->HandleX(50) - 3, kH - 8}, POINT{ctrl->HandleX(50) + 3, kH - 15});
  ASSERT_EQ(Selection(), (std::vector<int>{GRAD_SEL_MAX, GRAD_SEL_MIN}));
  Drag(HandlePoint(50), POINT{15 + 80, kH - 20});
  EXPECT_EQ(Ranges(m), (Ranges_{{0, 80}, {80, 100}}));
  // The release point is past the window's right edge; the shared bound stops at 100.
  Drag(HandlePoint(80), POINT{kW + 20, kH - 20});
  EXPECT_EQ(Ranges(m), (Ranges_{{0, 100}, {100, 100}})) << "until the second zone has no width";
}

TEST_F(GradCtrlTest, BodyDragsAndShiftAltKeepsWidths) {
  Zvr3Mtl* m = NewMaterial({{0, 20}, {30, 50}, {70, 100}});
  ctrl = Setup(m);
  // Zone 1 (30 to 50) moves by 10 and keeps its width; its new end at 60 stays short of 70.
  Drag(StripPoint(40), StripPoint(50));  // plain: the body moves, pushing nothing here
  EXPECT_EQ(Ranges(m), (Ranges_{{0, 20}, {40, 60}, {70, 100}}));
  // The wanted 55 to 75 would overlap zone 2 at 70, so the zone stops at 50 to 70, width kept;
  // leftwards it stops against zone 0's end at 20.
  Drag(StripPoint(50), StripPoint(65), INPUT_SHIFT | INPUT_ALT);  // up to the next zone
  EXPECT_EQ(Ranges(m), (Ranges_{{0, 20}, {50, 70}, {70, 100}}));
  Drag(StripPoint(60), StripPoint(20), INPUT_SHIFT | INPUT_ALT);
  EXPECT_EQ(Ranges(m), (Ranges_{{0, 20}, {20, 40}, {70, 100}}));
}

TEST_F(GradCtrlTest, CtrlDragSwapsZones) {
  Zvr3Mtl* m = NewMaterial({{0, 20}, {30, 60}, {60, 100}}, {0.0f, 0.25f, 1.0f});
  Zvr3Zone* first = m->GetZone(0);
  Zvr3Zone* second = m->GetZone(1);
  ctrl = Setup(m);
  // Zone 0 (width 20) is grabbed at 10 and carried past zone 1's start.
  Drag(StripPoint(10), StripPoint(35), INPUT_CTRL);
  // The grabbed zone passed its upper bound: it swapped with the zone in front; both keep
  // their widths and the gap goes along.
  EXPECT_EQ(Ranges(m), (Ranges_{{0, 30}, {40, 60}, {60, 100}}));
  EXPECT_EQ(m->GetZone(0), second);
  EXPECT_EQ(m->GetZone(1), first);
  // The current zone follows the grabbed zone to its new place.
  EXPECT_EQ(m->GetSelectedZone(), 1);
  EXPECT_EQ(first->GetOwner(), m);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_ZONES)));
  theHold.Undo();
  EXPECT_EQ(m->GetZone(0), first);
  EXPECT_EQ(Ranges(m), (Ranges_{{0, 20}, {30, 60}, {60, 100}}));
}

TEST_F(GradCtrlTest, CtrlAltDragSplits) {
  struct Case {
    float press, release;
    int zones;
    float cut;
    float leftGrey, rightGrey;
    int current;
  } cases[] = {
      {30, 35, 4, 35, 0.4f, 0.6f, 1},   // 30 % of the width, coloured towards the previous zone
      {30, 68, 4, 65, 0.4f, 0.6f, 1},   // at most 0.9
      {30, 21, 4, 25, 0.6f, 0.8f, 2},   // leftwards, at least 0.1, coloured towards the next
      {30, 30, 3, 0, 0, 0, 1},           // no horizontal motion: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    Zvr3Mtl* m = NewMaterial({{0, 20}, {20, 70}, {70, 100}}, {0.2f, 0.6f, 1.0f});
    Zvr3Zone* original = m->GetZone(1);
    ctrl = Setup(m);
    Press(StripPoint(c.press), INPUT_CTRL | INPUT_ALT);
    // A first move straight down, with no horizontal motion, before the steps along the strip row.
    Move(POINT{StripPoint(c.press).x, 50}, INPUT_CTRL | INPUT_ALT);
    for (int x = StripPoint(c.press).x; x != StripPoint(c.release).x;) {
      x += StripPoint(c.release).x > x ? 1 : -1;
      Move(POINT{x, 45}, INPUT_CTRL | INPUT_ALT);
    }
    Release(StripPoint(c.release), INPUT_CTRL | INPUT_ALT);
    ASSERT_EQ(m->GetZoneCount(), c.zones);
    // Without horizontal motion no split happens, so nothing else is compared.
    if (c.zones == 3) continue;
    EXPECT_EQ(Ranges(m), (Ranges_{{0, 20}, {20, c.cut}, {c.cut, 70}, {70, 100}}));
    EXPECT_EQ(m->GetZone(1), original) << "the left part is the zone itself";
    EXPECT_NE(m->GetZone(2), original);
    EXPECT_FLOAT_EQ(m->GetZone(1)->GetColor(0).r, c.leftGrey);
    EXPECT_FLOAT_EQ(m->GetZone(2)->GetColor(0).r, c.rightGrey);
    EXPECT_EQ(m->GetSelectedZone(), c.current);
    EXPECT_EQ(m->GetZone(2)->GetOwner(), m);
    // The split is one undo step; undoing it leaves three zones.
    theHold.Undo();
    EXPECT_EQ(m->GetZoneCount(), 3);
  }
}

TEST_F(GradCtrlTest, AbandonedSplitRestoresOwners) {
  Zvr3Mtl* m = NewMaterial({});
  Zvr3Zone* a = m->CreateZone();
  Zvr3Zone* b = m->CreateZone();
  a->SetPosMin(0), a->SetPosMax(50);
  b->SetPosMin(50), b->SetPosMax(100);
  // A place that holds no zone: the split stops there.
  m->SetZones({a, nullptr, b});
  ctrl = Setup(m);
  // The empty place still counts in the model, as three zones.
  ASSERT_EQ(ctrl->GetModel().Count(), 3);
  const int flags[3] = {0, 0, GRAD_SEL_MIN | GRAD_SEL_MAX};
  ctrl->SetSelection(flags, 3);
  // Zone 2 is selected for splitting, with the empty place before it.
  ctrl->ApplySplit();
  EXPECT_EQ(m->GetZoneCount(), 3);
  EXPECT_EQ(m->GetZone(0), a);
  EXPECT_EQ(a->GetOwner(), m) << "the zone it had cleared gets its owner back";
  EXPECT_EQ(b->GetOwner(), m);
}

TEST_F(GradCtrlTest, DraggingOutDeletesAndComingBackCancels) {
  ctrl = Setup(mtl);
  // Column 52 shows position 53, inside the third zone (grey 0.5); with that zone gone it
  // lies in the gap blending 0.25 into 0.75, darker.
  const int column = 15 + 52;
  // Pressing on zone 2's body at 60 starts a drag of that zone.
  Press(StripPoint(60));
  // (Painted here, so that what follows shows only what the move repaints.)
  ASSERT_EQ(PixelAt(ctrl->GetWindow(), column, 45), RGB(128, 128, 128));
  // Far below the window the drag turns into a deletion preview; returning to the strip cancels it
  // and the release deletes nothing.
  Move(POINT{StripPoint(60).x, kH + 40});
  EXPECT_EQ(ctrl->GetModel().operation, GRAD_OP_DELETE);
  EXPECT_LT(GetRValue(PixelAt(ctrl->GetWindow(), column, 45)), 100) << "the strip shows the zone gone";
  Move(POINT{StripPoint(60).x, 45});
  EXPECT_EQ(ctrl->GetModel().operation, GRAD_OP_NONE);
  EXPECT_EQ(PixelAt(ctrl->GetWindow(), column, 45), RGB(128, 128, 128));
  Release(StripPoint(60));
  EXPECT_EQ(mtl->GetZoneCount(), 4);

  Zvr3Zone* last = Zone(3);
  Press(StripPoint(60));
  // Released past the right edge the zone is deleted: the last zone moves down to place 2 with its
  // range intact and the gap 50 to 75 stays open.
  Move(POINT{kW + 100, 45});
  Release(POINT{kW + 100, 45});
  EXPECT_EQ(Ranges(), (Ranges_{{0, 25}, {25, 50}, {75, 100}}));
  EXPECT_EQ(Zone(2), last);

  // Every zone selected and dragged out: one new zone spans 0 to 100.
  Drag(POINT{2, 40}, POINT{kW - 2, kH - 2});
  Press(StripPoint(10));
  Move(POINT{StripPoint(10).x, -40});
  Release(POINT{StripPoint(10).x, -40});
  EXPECT_EQ(Ranges(), (Ranges_{{0, 100}}));
}

TEST_F(GradCtrlTest, DoubleClickInsertsAndGrabsTheNewBound) {
  ctrl = Setup(mtl);
  const int depth = theHold.UndoDepth();
  HWND w = ctrl->GetWindow();
  const POINT at{15 + 60, kH - 20};
  // The click and double click at position 60 on the handle row, where no handle is, insert a
  // bound inside zone 2 (50 to 75).
  Click(at);
  SendMessage(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  // The new bound stays grabbed, so moving to 65 makes zone 2 split into 50 to 65 and 65 to 75.
  for (int x = at.x; x <= 15 + 65; ++x) SendMessage(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, at.y));
  SendMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(15 + 65, at.y));
  EXPECT_EQ(Ranges(), (Ranges_{{0, 25}, {25, 50}, {50, 65}, {65, 75}, {75, 100}}));
  // Insertion and drag together leave one undo step.
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  theHold.Undo();
  EXPECT_EQ(Ranges(), (Ranges_{{0, 25}, {25, 50}, {50, 75}, {75, 100}})) << "one step";

  // Without moving on: the insertion alone.
  DoubleClick(POINT{15 + 10, kH - 20});
  EXPECT_EQ(mtl->GetZoneCount(), 5);
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
}

TEST_F(GradCtrlTest, DeleteKeyDeletesSelectedZonesInOneStep) {
  ctrl = Setup(mtl);
  // A click in zone 1's body both selects it and gives the control the focus the key needs.
  Click(StripPoint(30));
  ASSERT_EQ(GetFocus(), ctrl->GetWindow());
  const int depth = theHold.UndoDepth();
  SendKey(ctrl->GetWindow(), VK_DELETE);
  // Zone 1 goes and its range 25 to 50 is left as a gap.
  EXPECT_EQ(Ranges(), (Ranges_{{0, 25}, {50, 75}, {75, 100}}));
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_ZONES)));
  theHold.Undo();
  EXPECT_EQ(mtl->GetZoneCount(), 4);
  // Without a selection, or without the focus, the key does nothing.
  SetFocus(nullptr);
  SendKey(ctrl->GetWindow(), VK_DELETE);
  EXPECT_EQ(mtl->GetZoneCount(), 4);
}

TEST_F(GradCtrlTest, UndoAndRedoCarryTheSelection) {
  ctrl = Setup(mtl);
  // Selecting zone 3's upper bound makes zone 3 current.
  Click(HandlePoint(100));
  ASSERT_EQ(Selection(), (std::vector<int>{0, 0, 0, GRAD_SEL_MAX}));
  // With the selection replaced by the pressed handle, only zone 2's lower bound moves.
  Drag(HandlePoint(50), POINT{15 + 55, kH - 20});  // from zone 3 down: zone 2's lower
  ASSERT_EQ(Zone(2)->GetPosMin(), 55.0f);
  EXPECT_EQ(Zone(1)->GetPosMax(), 50.0f) << "an unselected bound behind stays";
  const std::vector<int> after = Selection();
  EXPECT_EQ(after, (std::vector<int>{0, 0, GRAD_SEL_MIN, 0}));
  // Undo and redo bring back both the selection and the current zone of their moment.
  theHold.Undo();
  EXPECT_EQ(Zone(2)->GetPosMin(), 50.0f);
  EXPECT_EQ(Selection(), (std::vector<int>{0, 0, 0, GRAD_SEL_MAX}));
  EXPECT_EQ(mtl->GetSelectedZone(), 3);
  theHold.Redo();
  EXPECT_EQ(Zone(2)->GetPosMin(), 55.0f);
  EXPECT_EQ(Selection(), after);
  EXPECT_EQ(mtl->GetSelectedZone(), 2);
}

TEST_F(GradCtrlTest, ModifierKeysShowHintsAndAltReleaseIsSwallowed) {
  ctrl = Setup(mtl);
  struct Case {
    UINT vk;
    UINT mods;
    int hint;
  } cases[] = {
      {VK_CONTROL, INPUT_CTRL, IDS_GRAD_HINT_CTRL},
      {VK_MENU, INPUT_CTRL | INPUT_ALT, IDS_GRAD_HINT_CTRL_ALT},
      {VK_SHIFT, INPUT_SHIFT, IDS_GRAD_HINT_SHIFT},
      {VK_MENU, INPUT_SHIFT | INPUT_ALT, IDS_GRAD_HINT_SHIFT_ALT},
      {VK_SHIFT, 0, 0},
  };
  for (const Case& c : cases) {
    Key(c.vk, c.mods != 0, c.mods);
    EXPECT_EQ(ctrl->GetModel().hintId, c.hint);
  }
  Key(VK_MENU, false, 0);
  // A result of 1 shows the control swallowed the Alt release.
  EXPECT_EQ(lastKeyResult, 1) << "Alt released over the control opens no menu";
  const MSTR hint = GetString(IDS_GRAD_HINT_CTRL);
  EXPECT_NE(hint.find(_T('\n')), MSTR::npos) << "two lines";

  // A control showing a second material gives Ctrl a hint of its own and Ctrl with Alt none.
  GradCtrl* multi = Setup(mtl, {NewMaterial({{0, 50}, {50, 100}})});
  ctrl = multi;
  Key(VK_CONTROL, true, INPUT_CTRL);
  EXPECT_EQ(ctrl->GetModel().hintId, IDS_GRAD_HINT_CTRL_MULTI);
  Key(VK_MENU, true, INPUT_CTRL | INPUT_ALT);
  EXPECT_EQ(ctrl->GetModel().hintId, 0);
}

TEST_F(GradCtrlTest, CtrlPressedMidDragSwitchesToSwapping) {
  Zvr3Mtl* m = NewMaterial({{0, 20}, {30, 60}, {60, 100}});
  Zvr3Zone* first = m->GetZone(0);
  ctrl = Setup(m);
  Press(StripPoint(10));
  Move(StripPoint(12));
  // Zone 0's lower end is fixed at 0, so a body drag moves only its upper bound: 20 to 22.
  EXPECT_EQ(Ranges(m)[0], std::make_pair(0.0f, 22.0f)) << "the first zone's body: only its upper bound";
  Key(VK_CONTROL, true, INPUT_CTRL);
  // Ctrl pressed in the middle of a drag changes the operation, and the rest of the drag swaps
  // zones.
  EXPECT_EQ(ctrl->GetModel().operation, GRAD_OP_REORDER);
  for (int x = StripPoint(12).x; x <= StripPoint(35).x; ++x) Move(POINT{x, 45}, INPUT_CTRL);
  Release(StripPoint(35), INPUT_CTRL);
  EXPECT_EQ(m->GetZone(1), first);
}

// ---------------------------------------------------------------------------------------
// outside callers and several materials

TEST_F(GradCtrlTest, SetupRefusesAndReleaseGivesTheWindowItsProcedureBack) {
  HWND w = NewWindow();
  const LONG_PTR own = GetWindowLongPtr(w, GWLP_WNDPROC);
  // A null material, a null window, or a material of another class, when the registry makes one,
  // is refused.
  EXPECT_EQ(SetupGradCtrl(nullptr, {}, w, 0, 0), nullptr);
  EXPECT_EQ(SetupGradCtrl(mtl, {}, nullptr, 0, 0), nullptr);
  auto* other = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, Class_ID(2, 0)));
  if (other) {
    EXPECT_EQ(SetupGradCtrl(other, {}, w, 0, 0), nullptr);
    other->DeleteMe();
  }
  // The control replaces the window's procedure; a non-zero value identifies it for the release.
  const INT_PTR made = mtl->setupGradCtrlWnd(w, INT_PTR(&RecordGradCall), 5);
  ASSERT_NE(made, 0);
  EXPECT_EQ(mtl->NumGradCtrls(), 1);
  EXPECT_NE(GetWindowLongPtr(w, GWLP_WNDPROC), own);
  mtl->releaseGradCtrlWnd(made + 1);  // not a control: ignored
  EXPECT_EQ(mtl->NumGradCtrls(), 1);
  mtl->releaseGradCtrlWnd(made);
  EXPECT_EQ(mtl->NumGradCtrls(), 0);
  // The release restores the procedure and clears the user data, so a later button press reaches
  // DefWindowProc, which returns 0.
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), own);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 0);
  EXPECT_EQ(SendMessage(w, WM_LBUTTONDOWN, 0, MAKELPARAM(40, 70)), 0);
}

TEST_F(GradCtrlTest, CallbacksAndDoubleClickOfAnOutsideControl) {
  ctrl = Setup(mtl);
  GradCalls().clear();
  Click(HandlePoint(50));
  ASSERT_FALSE(GradCalls().empty());
  EXPECT_EQ(GradCalls().back().code, GRAD_CB_EDIT_END);
  EXPECT_EQ(GradCalls().back().material, mtl);
  EXPECT_EQ(GradCalls().back().user, 77);
  // The display timer of the control reports a display change to the callback.
  SendMessage(ctrl->GetWindow(), WM_TIMER, kGradTimerDisplay, 0);
  EXPECT_EQ(GradCalls().back().code, GRAD_CB_DISPLAY_CHANGED);
  DoubleClick(HandlePoint(50));
  bool doubleClicked = false;
  for (const GradCall& c : GradCalls()) doubleClicked |= c.code == GRAD_CB_DOUBLE_CLICK;
  EXPECT_TRUE(doubleClicked);
  EXPECT_EQ(mtl->GetZoneCount(), 4) << "a double click on a handle inserts nothing";
}

// A caller whose double-click callback releases the control it was called from.
void ReleaseOnDoubleClick(int code, Mtl*, INT_PTR user) {
  // The user value is the address of the test's pointer, so the callback can clear it; a second
  // call then does nothing.
  auto** slot = reinterpret_cast<GradCtrl**>(user);
  if (code != GRAD_CB_DOUBLE_CLICK || !*slot) return;
  ReleaseGradCtrl(*slot);
  *slot = nullptr;
}

TEST_F(GradCtrlTest, DoubleClickCallbackMayReleaseTheControl) {
  HWND w = NewWindow();
  const LONG_PTR own = GetWindowLongPtr(w, GWLP_WNDPROC);
  // released is passed as its own user value, so the callback can clear it while the control is
  // still handling the message.
  GradCtrl* released = SetupGradCtrl(mtl, {}, w, INT_PTR(&ReleaseOnDoubleClick), INT_PTR(&released));
  ASSERT_NE(released, nullptr);
  const POINT p{released->HandleX(50), kH - 20};
  SendMouse(w, MouseAction::LeftClick, p, 0);
  // The callback releases the control inside its own message handling; afterwards no hold, capture
  // or replaced procedure remains.
  SendMessage(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  EXPECT_EQ(released, nullptr);
  EXPECT_FALSE(theHold.Holding()) << "the double click's hold is closed";
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), own);
  // The closing button-up reaches the window's own procedure.
  SendMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  EXPECT_EQ(mtl->NumGradCtrls(), 0);
}

TEST_F(GradCtrlTest, OneWindowSetUpTwiceGetsItsProcedureBackAfterBothReleases) {
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst);
    HWND w = NewWindow();
    const LONG_PTR own = GetWindowLongPtr(w, GWLP_WNDPROC);
    // Two controls on one window chain their procedures; releasing them in either order must
    // restore the original.
    const INT_PTR first = mtl->setupGradCtrlWnd(w, 0, 0);
    const INT_PTR second = mtl->setupGradCtrlWnd(w, 0, 0);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    mtl->releaseGradCtrlWnd(firstGoesFirst ? first : second);
    mtl->releaseGradCtrlWnd(firstGoesFirst ? second : first);
    EXPECT_EQ(mtl->NumGradCtrls(), 0);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), own);
    // A window left to itself paints once and is valid afterwards.
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    // The original procedure handles the paint and leaves no update region.
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
  }
}

TEST_F(GradCtrlTest, SeveralMaterialsShareOneStripOfInnerBounds) {
  Zvr3Mtl* a = NewMaterial({{0, 50}, {50, 100}});
  Zvr3Mtl* b = NewMaterial({{0, 30}, {30, 100}});
  Zvr3Mtl* empty = NewMaterial({});
  ASSERT_EQ(empty->GetZoneCount(), 0);
  // The null entry and the material without zones add nothing; b gets a control of its own too.
  ctrl = Setup(a, {b, nullptr, empty});
  EXPECT_TRUE(ctrl->IsMulti());
  EXPECT_EQ(b->NumGradCtrls(), 1);
  // a's four bounds, b's inner bound twice, nothing of the empty material.
  EXPECT_EQ(ctrl->GetHandles().size(), 6u);
  GradCtrlState s = ctrl->GetModel();
  // The model joins the inner bounds of both materials into zones 0 to 30, 30 to 50 and 50 to 100;
  // no zone can be hit.
  EXPECT_EQ(s.posMin, (std::vector<float>{0, 30, 50}));
  EXPECT_EQ(s.posMax, (std::vector<float>{30, 50, 100}));
  EXPECT_EQ(ctrl->HitTestZone(StripPoint(40)), -1);
  EXPECT_EQ(ctrl->HitTestHandle(true, POINT{ctrl->HandleX(30), 40}).zone >= 0, true) << "tall handles";

  // A drag changes only the control until the release writes the bounds back.
  Press(POINT{ctrl->HandleX(30), 40});
  for (int x = ctrl->HandleX(30); x <= 15 + 40; ++x) Move(POINT{x, 40});
  EXPECT_EQ(Ranges(b), (Ranges_{{0, 30}, {30, 100}}));
  // While dragging only the control changes; one write-back waits for the release.
  EXPECT_EQ(ctrl->GetModel().pendingWriteBack, 1);
  Release(POINT{15 + 40, 40});
  // The grabbed handle is b's first upper bound; b's second lower bound is a handle of its
  // own and stays.
  EXPECT_EQ(Ranges(b), (Ranges_{{0, 40}, {30, 100}}));
  EXPECT_EQ(Ranges(a), (Ranges_{{0, 50}, {50, 100}}));
  EXPECT_EQ(b->GetZone(0)->GetOwner(), b);
  // Zones are not deleted here.
  SendKey(ctrl->GetWindow(), VK_DELETE);
  EXPECT_EQ(b->GetZoneCount(), 2);
}

TEST_F(GradCtrlTest, DestroyedMaterialsLeaveTheirControls) {
  ReferenceHolder own;
  Zvr3Mtl* gone = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  own.SetRef(gone);
  GradCtrl* single = Setup(gone);
  Zvr3Mtl* a = NewMaterial({{0, 50}, {50, 100}});
  GradCtrl* multi = Setup(a, {gone});
  ASSERT_EQ(single->GetModel().Count(), 4);
  // gone was made with four zones: its three inner bounds add two handles each to a's four.
  ASSERT_EQ(multi->GetHandles().size(), 4u + 6u);
  // Releasing the only holder deletes the material; both controls drop it and a's handles remain.
  own.SetNumRefs(0);  // the material is deleted
  EXPECT_EQ(single->GetMaterial(), nullptr);
  EXPECT_EQ(single->GetModel().Count(), 0);
  EXPECT_EQ(multi->GetMaterials().size(), 1u);
  EXPECT_EQ(multi->GetHandles().size(), 4u);
  // Both still paint, take input and release safely.
  ctrl = single;
  Click(StripPoint(50));
  UpdateWindow(single->GetWindow());
  ctrl = multi;
  Click(POINT{ctrl->HandleX(50), 40});
  UpdateWindow(multi->GetWindow());
}

}  // namespace
