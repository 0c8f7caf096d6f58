/*
 * Exercises the curve control and its curves through their interfaces. A control built from the
 * class registry owns numbered curves, each an ordered list of points with in and out handles that
 * GetValue evaluates as straight or cubic segments. The CurveTest fixture cuts each control to one
 * curve and deletes it afterwards, unless a case has handed ownership to a watcher and nulled the
 * pointer. Edits go through the global hold, so cases bracket grouped edits with Begin and Accept
 * and then check undo, redo and the put count. Saved bytes are read as chunks: a two-byte id, then
 * a four-byte length that counts the chunk's own six-byte header.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "host.h"
#include "isave.h"
#include "test_objects.h"

namespace {

// The dynamic_cast yields null if the created object is not an ICurveCtl, which callers assert
// against.
ICurveCtl* MakeControl(SClass_ID sclass = REF_TARGET_CLASS_ID) {
  return dynamic_cast<ICurveCtl*>(GetClassRegistry().Create(sclass, CURVE_CONTROL_CLASS_ID));
}

CurvePoint Pt(float x, float y, int flags = 0, CurveXY in = {}, CurveXY out = {}) {
  CurvePoint p;
  p.p = CurveXY(x, y);
  p.in = in;
  p.out = out;
  p.flags = flags;
  return p;
}

// Resizing first puts every index in range. The two FALSE arguments store each point unchecked and
// without notification, so points go in exactly as written.
void SetPoints(ICurve* c, std::initializer_list<CurvePoint> pts) {
  c->SetNumPts(int(pts.size()));
  int i = 0;
  for (const CurvePoint& p : pts) c->SetPoint(0, i++, p, FALSE, FALSE);
}

// A control with one curve, released at the end of each case.
class CurveTest : public ::testing::Test {
 protected:
  // A new control starts with two curves. Cutting it to one leaves curve 0 as the only curve a
  // case works on, unless the case adds more.
  void SetUp() override {
    ctl = MakeControl();
    ASSERT_NE(ctl, nullptr);
    ctl->SetNumCurves(1);
    curve = ctl->GetControlCurve(0);
    ASSERT_NE(curve, nullptr);
  }
  // The control is deleted only while the fixture still owns it. Clearing the undo stack keeps one
  // case's records from being undone or redone in the next.
  void TearDown() override {
    if (ctl) ctl->DeleteMe();
    theHold.ClearUndoStack();
  }
  ICurveCtl* ctl = nullptr;
  ICurve* curve = nullptr;
};

// Both superclasses must give the same defaults. Indices 2 and -1 fall outside the two curves and
// read null.
TEST(CurveControlTest, MadeFromEitherSuperclassWithDefaults) {
  for (SClass_ID sclass : {REF_MAKER_CLASS_ID, REF_TARGET_CLASS_ID}) {
    ICurveCtl* c = MakeControl(sclass);
    ASSERT_NE(c, nullptr) << sclass;
    EXPECT_EQ(c->ClassID(), CURVE_CONTROL_CLASS_ID);
    EXPECT_EQ(c->GetNumCurves(), 2);
    EXPECT_EQ(c->GetXRange(), CurveXY(0, 1));
    ICurve* k = c->GetControlCurve(0);
    ASSERT_EQ(k->GetNumPts(), 2);
    EXPECT_EQ(k->GetPoint(0, 0).p, CurveXY(0, 0));
    EXPECT_EQ(k->GetPoint(0, 1).p, CurveXY(1, 1));
    EXPECT_EQ(c->GetControlCurve(2), nullptr);
    EXPECT_EQ(c->GetControlCurve(-1), nullptr);
    c->DeleteMe();
  }
}

TEST_F(CurveTest, CornerPointsGiveStraightLinesAndEndValuesOutside) {
  // Three corner points make two straight segments. For x = 0.75 the second gives 1 + (0.25 / 0.5)
  // * (0.25 - 1) = 0.625. Below 0 or above 1 the curve reads the first or last y, and NaN reads 0.
  SetPoints(curve, {Pt(0, 0), Pt(0.5f, 1), Pt(1, 0.25f)});
  struct Case {
    float x, y;
  } cases[] = {{-1, 0}, {0, 0}, {0.25f, 0.5f}, {0.5f, 1}, {0.75f, 0.625f}, {1, 0.25f},
               {7, 0.25f}, {NAN, 0}};
  curve->SetLookupTableSize(0);
  for (const Case& c : cases) EXPECT_FLOAT_EQ(curve->GetValue(0, c.x), c.y) << c.x;
  // With 129 entries the table step is 1/128, so 0.25, 0.5 and 0.75 fall on entries and a 1e-6
  // tolerance is enough.
  curve->SetLookupTableSize(129);  // table steps land on every case's x
  for (const Case& c : cases) EXPECT_NEAR(curve->GetValue(0, c.x), c.y, 1e-6) << c.x;
}

TEST_F(CurveTest, BezierPeakIsSymmetricAndRounderThanTheCorner) {
  // The rise-and-fall shape brush details start with.
  SetPoints(curve, {Pt(0, 0, CURVE_POINT_LOCK_X),
                    Pt(0.5f, 1, CURVE_POINT_BEZIER, {-0.25f, 0}, {0.25f, 0}),
                    Pt(1, 0, CURVE_POINT_LOCK_X)});
  curve->SetLookupTableSize(128);
  EXPECT_FLOAT_EQ(curve->GetValue(0, 0.5f, nullptr, FALSE), 1.0f);
  float prev = -1;
  // Steps of 1/32 are exact in binary, so the loop reaches x = 0.5, where left and right read the
  // ends at 0 and 1. Skipping the check at x = 0 keeps the start value -1 out of the falling test.
  for (float x = 0.0f; x <= 0.5f; x += 0.03125f) {
    float left = curve->GetValue(0, 0.5f - x, nullptr, FALSE);
    float right = curve->GetValue(0, 0.5f + x, nullptr, FALSE);
    EXPECT_NEAR(left, right, 1e-5) << x;
    // The three-argument call, labelled as the table reading, may stray 2e-3 from the FALSE call
    // with 128 entries.
    EXPECT_NEAR(curve->GetValue(0, 0.5f - x), left, 2e-3) << "table " << x;
    if (x > 0) {
      EXPECT_LE(left, prev + 1e-6) << "falls away from the peak";
    }
    prev = left;
  }
  // Flat handles at the peak lift the shoulders above the straight tent.
  EXPECT_GT(curve->GetValue(0, 0.25f, nullptr, FALSE), 0.5f);
}

// y at x on the cubic through a and b, found by walking the curve's parameter in small
// steps; handle x is held inside the segment.
float ReferenceBezier(const CurvePoint& a, const CurvePoint& b, float x) {
  // In the first case, an out handle of 1.6 from x = 0 gives x1 = clamp(1.6, 0, 1) = 1, while y1
  // stays 0.3.
  const float x1 = std::clamp(a.p.x + a.out.x, a.p.x, b.p.x), y1 = a.p.y + a.out.y;
  const float x2 = std::clamp(b.p.x + b.in.x, a.p.x, b.p.x), y2 = b.p.y + b.in.y;
  // Gives one coordinate of the cubic in Bernstein form at parameter s, in double precision. It is
  // used for x and then for y.
  auto at = [](float p0, float p1, float p2, float p3, double s) {
    const double r = 1 - s;
    return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
  };
  // Searches 100001 evenly spaced s for the x nearest the target. Only a strictly smaller distance
  // replaces the best, so ties keep the earliest s.
  double best = 0, bestDist = 1e9;
  for (int i = 0; i <= 100000; ++i) {
    const double s = i / 100000.0, d = std::fabs(at(a.p.x, x1, x2, b.p.x, s) - x);
    if (d < bestDist) bestDist = d, best = s;
  }
  return float(at(a.p.y, y1, y2, b.p.y, best));
}

TEST_F(CurveTest, BezierSegmentsFollowTheirHandles) {
  // Each case is one segment, checked at seventeen x values 1/16 apart against the sampled
  // reference.
  const struct {
    const char* what;
    CurvePoint a, b;
    bool rises;  // every control point's y at or above the one before
  } cases[] = {
      {"out handle past the next point",
       Pt(0, 0, CURVE_POINT_BEZIER, {}, {1.6f, 0.3f}), Pt(1, 1), true},
      {"in handle past the previous point",
       Pt(0, 0), Pt(1, 1, CURVE_POINT_BEZIER, {-1.6f, -0.3f}, {}), true},
      {"raised and lowered handles",
       Pt(0, 0.2f, CURVE_POINT_BEZIER, {}, {0.3f, 0.5f}),
       Pt(1, 0.6f, CURVE_POINT_BEZIER, {-0.3f, 0.35f}, {}), false},
  };
  for (const auto& c : cases) {
    SetPoints(curve, {c.a, c.b});
    // Starting far below any y lets the first sample pass the rising check.
    float prev = -1e9f;
    for (float x = 0; x <= 1.0f; x += 0.0625f) {
      const float y = curve->GetValue(0, x, nullptr, FALSE);
      EXPECT_NEAR(y, ReferenceBezier(c.a, c.b, x), 2e-3) << c.what << " at " << x;
      if (c.rises) {
        EXPECT_GE(y, prev - 1e-5f) << c.what << " at " << x;
      }
      prev = y;
    }
  }
}

TEST_F(CurveTest, CheckedSetClampsIntoRangeAndOrder) {
  ctl->SetYRange(0, 1);
  // Each case rewrites the middle of three points at x 0.25, 0.5 and 0.75 with a checked set. x is
  // held between the neighbours, so 2 becomes 0.75 and -1 becomes 0.25. y is held in 0 to 1, so 5
  // becomes 1.
  struct Case {
    const char* what;
    CurvePoint in;
    CurveXY expected;
  } cases[] = {
      {"beyond the next point", Pt(2, 0.5f), {0.75f, 0.5f}},
      {"before the previous point", Pt(-1, 0.5f), {0.25f, 0.5f}},
      {"above the y range", Pt(0.5f, 5), {0.5f, 1}},
      {"below the y range", Pt(0.5f, -3), {0.5f, 0}},
      {"locked x", Pt(0.6f, 0.2f, CURVE_POINT_LOCK_X), {0.5f, 0.2f}},
      {"inside", Pt(0.4f, 0.3f), {0.4f, 0.3f}},
  };
  for (const Case& c : cases) {
    SetPoints(curve, {Pt(0.25f, 0), Pt(0.5f, 0.5f), Pt(0.75f, 1)});
    curve->SetPoint(0, 1, c.in);
    EXPECT_EQ(curve->GetPoint(0, 1).p, c.expected) << c.what;
  }
  // A point locked by its stored flags keeps its x under flags that do not lock it.
  SetPoints(curve, {Pt(0.25f, 0), Pt(0.5f, 0.5f, CURVE_POINT_LOCK_X), Pt(0.75f, 1)});
  curve->SetPoint(0, 1, Pt(0.6f, 0.2f));
  EXPECT_EQ(curve->GetPoint(0, 1).p, CurveXY(0.5f, 0.2f)) << "locked by the stored flags";
  // Handles point away from their point: one dragged across it stops at the point, in x only.
  const struct {
    const char* what;
    CurveXY in, out, keptIn, keptOut;
  } handles[] = {
      {"both across", {0.1f, 0.2f}, {-0.1f, -0.2f}, {0, 0.2f}, {0, -0.2f}},
      {"both away", {-0.1f, 0.2f}, {0.15f, -0.2f}, {-0.1f, 0.2f}, {0.15f, -0.2f}},
  };
  for (const auto& h : handles) {
    SetPoints(curve, {Pt(0.25f, 0), Pt(0.5f, 0.5f), Pt(0.75f, 1)});
    curve->SetPoint(0, 1, Pt(0.5f, 0.5f, CURVE_POINT_BEZIER, h.in, h.out));
    EXPECT_EQ(curve->GetPoint(0, 1).in, h.keptIn) << h.what;
    EXPECT_EQ(curve->GetPoint(0, 1).out, h.keptOut) << h.what;
  }
  // Unchecked stores what it is given; evaluation still answers.
  curve->SetPoint(0, 1, Pt(2, 5), FALSE);
  EXPECT_EQ(curve->GetPoint(0, 1).p, CurveXY(2, 5));
  EXPECT_TRUE(std::isfinite(curve->GetValue(0, 0.6f)));
}

TEST_F(CurveTest, PointCountInsertAndDeleteStayInBounds) {
  curve->SetNumPts(0);
  EXPECT_EQ(curve->GetValue(0, 0.5f), 0.0f);
  // Growing from zero spreads x evenly over 0 to 1 at the lowest y of the range, here -0.5. A
  // negative count then empties the curve.
  ctl->SetYRange(-0.5f, 2);
  curve->SetNumPts(3);
  EXPECT_EQ(curve->GetPoint(0, 0).p, CurveXY(0, -0.5f)) << "new points lie at the bottom of the y range";
  EXPECT_EQ(curve->GetPoint(0, 1).p, CurveXY(0.5f, -0.5f));
  EXPECT_EQ(curve->GetPoint(0, 2).p, CurveXY(1, -0.5f));
  curve->SetNumPts(-4);
  EXPECT_EQ(curve->GetNumPts(), 0);
  // Points added to kept ones go on from the last of them to the end of the range, in order.
  SetPoints(curve, {Pt(0, 0), Pt(0.8f, 1)});
  // From the kept point at x 0.8 to the range end at 1, the two added points step by (1 - 0.8) / 2
  // = 0.1.
  curve->SetNumPts(4);
  EXPECT_EQ(curve->GetPoint(0, 1).p, CurveXY(0.8f, 1));
  EXPECT_FLOAT_EQ(curve->GetPoint(0, 2).p.x, 0.9f);
  EXPECT_FLOAT_EQ(curve->GetPoint(0, 3).p.x, 1.0f);

  SetPoints(curve, {Pt(0, 0), Pt(1, 1)});
  // InsertPoint returns the index it used. With three points, 99 lands at index 3.
  EXPECT_EQ(curve->InsertPoint(1, Pt(0.5f, 0.9f)), 1);
  EXPECT_EQ(curve->InsertPoint(99, Pt(1, 0)), 3);
  EXPECT_EQ(curve->GetNumPts(), 4);
  // Index 3 removes the appended point, while 17 and -1 change nothing. That leaves (0,0),
  // (0.5,0.9) and (1,1), so x = 0.5 reads 0.9.
  curve->Delete(3);
  curve->Delete(17);
  curve->Delete(-1);
  EXPECT_EQ(curve->GetNumPts(), 3);
  EXPECT_FLOAT_EQ(curve->GetValue(0, 0.5f), 0.9f);
  EXPECT_EQ(curve->GetPoint(0, 5), CurvePoint()) << "out of range reads a default point";
  curve->SetPoint(0, 5, Pt(3, 3));  // ignored
  EXPECT_EQ(curve->GetNumPts(), 3);
}

TEST_F(CurveTest, XRangeRescalesPointsAndHandles) {
  SetPoints(curve, {Pt(0, 0), Pt(0.5f, 1, CURVE_POINT_BEZIER, {-0.1f, 0}, {0.2f, 0}), Pt(1, 0)});
  // Going from 0..1 to 0..10 scales x by 10. The middle point goes to 5, and its handle x values
  // 0.2 and -0.1 become 2 and -1.
  ctl->SetXRange(0, 10);
  EXPECT_EQ(curve->GetPoint(0, 1).p, CurveXY(5, 1));
  EXPECT_FLOAT_EQ(curve->GetPoint(0, 1).out.x, 2.0f);
  EXPECT_FLOAT_EQ(curve->GetPoint(0, 1).in.x, -1.0f);
  ctl->SetXRange(0, 1, FALSE);
  EXPECT_EQ(curve->GetPoint(0, 2).p.x, 10.0f) << "without rescaling points stay";
  // A range moved away from 0 takes the points along.
  SetPoints(curve, {Pt(0, 0), Pt(0.5f, 1, CURVE_POINT_BEZIER, {-0.1f, 0}, {0.2f, 0}), Pt(1, 0)});
  // For 0..1 to 2..4, points map to 2 + 2x, so 0.5 becomes 3. Handle offsets only scale, so 0.2
  // becomes 0.4.
  ctl->SetXRange(2, 4);
  EXPECT_EQ(curve->GetPoint(0, 0).p, CurveXY(2, 0));
  EXPECT_EQ(curve->GetPoint(0, 1).p, CurveXY(3, 1));
  EXPECT_EQ(curve->GetPoint(0, 2).p, CurveXY(4, 0));
  EXPECT_FLOAT_EQ(curve->GetPoint(0, 1).out.x, 0.4f);
}

TEST_F(CurveTest, CloneIsDeepAndKeepsSettings) {
  // Every setting is moved off its default, so a copy left at defaults would fail.
  ctl->SetCCFlags(0x20F);
  ctl->SetDisplayMode(1);
  ctl->SetXRange(0, 2);
  SetPoints(curve, {Pt(0, 0), Pt(2, 1)});
  curve->SetLookupTableSize(128);
  ctl->SetZoomValues(144, 86);
  ctl->SetScrollValues(-16, -47);
  auto* copy = dynamic_cast<ICurveCtl*>(CloneRefHierarchy(ctl));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetCCFlags(), 0x20Fu);
  EXPECT_EQ(copy->GetDisplayMode(), 1u);
  EXPECT_EQ(copy->GetXRange(), CurveXY(0, 2));
  float zh = 0, zv = 0;
  int sh = 0, sv = 0;
  copy->GetZoomValues(&zh, &zv);
  copy->GetScrollValues(&sh, &sv);
  EXPECT_EQ(CurveXY(zh, zv), CurveXY(144, 86));
  EXPECT_EQ(sh, -16);
  EXPECT_EQ(sv, -47);
  ASSERT_EQ(copy->GetNumCurves(), 1);
  ICurve* k = copy->GetControlCurve(0);
  EXPECT_NE(k, curve);
  EXPECT_EQ(k->GetLookupTableSize(), 128);

  // Changing the original's last point must leave the copy's (2, 1). Its line from (0,0) then
  // reads 0.5 at x = 1.
  curve->SetPoint(0, 1, Pt(2, 0), FALSE);
  EXPECT_EQ(k->GetPoint(0, 1).p, CurveXY(2, 1)) << "editing the original leaves the copy";
  EXPECT_FLOAT_EQ(k->GetValue(0, 1), 0.5f);
  copy->DeleteMe();
}

TEST_F(CurveTest, EditsAreUndoableAndNotifyDependents) {
  // The watcher references the control and logs each message. Clearing the log after SetPoints
  // isolates the sets below.
  auto* watcher = new TestTarget(1);
  watcher->ReplaceReference(0, ctl);
  SetPoints(curve, {Pt(0, 0), Pt(1, 1)});
  watcher->messages.clear();

  // FALSE as the fifth argument asks for no notification. The default call after it must send
  // REFMSG_CHANGE.
  curve->SetPoint(0, 1, Pt(1, 0.5f), TRUE, FALSE);
  EXPECT_TRUE(watcher->messages.empty()) << "asked not to notify";
  curve->SetPoint(0, 1, Pt(1, 0.25f));
  ASSERT_FALSE(watcher->messages.empty());
  EXPECT_EQ(watcher->messages.back().message, REFMSG_CHANGE);

  // Both edits between Begin and Accept form one record. One Undo restores two points ending at
  // (1, 0.25), and one Redo brings back three points ending at (1, 0.75).
  theHold.Begin();
  curve->SetPoint(0, 1, Pt(1, 0.75f));
  curve->InsertPoint(1, Pt(0.5f, 0));
  theHold.Accept(_T("edit"));
  EXPECT_EQ(curve->GetNumPts(), 3);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(curve->GetNumPts(), 2);
  EXPECT_EQ(curve->GetPoint(0, 1).p, CurveXY(1, 0.25f));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(curve->GetNumPts(), 3);
  EXPECT_EQ(curve->GetPoint(0, 2).p, CurveXY(1, 0.75f));

  // The watcher holds the only reference: deleting it takes the control too.
  watcher->DeleteMe();
  // Nulled so TearDown does not delete the control the watcher already took down.
  ctl = nullptr;
  theHold.ClearUndoStack();
}

TEST_F(CurveTest, ReplacingAllPointsIsOneUndoRecord) {
  auto* watcher = new TestTarget(1);
  watcher->ReplaceReference(0, ctl);
  SetPoints(curve, {Pt(0, 0), Pt(1, 1)});
  // Many points, unchecked (out of order, out of range), as a file may hold them.
  std::vector<CurvePoint> many;
  // x cycles 0 to 6 with y at 2 and flags alternating 0 and 1, so the points are neither ordered
  // nor in range.
  for (int i = 0; i < 3000; ++i) many.push_back(Pt(float(i % 7), 2.0f, i & 1));
  watcher->messages.clear();

  theHold.Begin();
  // The count taken after Begin shows one put for all 3000 points and none for the second call
  // with the same points.
  const int puts = theHold.GetGlobalPutCount();
  curve->SetPoints(0, many, FALSE);
  EXPECT_EQ(theHold.GetGlobalPutCount() - puts, 1);
  EXPECT_TRUE(watcher->messages.empty()) << "asked not to notify";
  curve->SetPoints(0, many);
  EXPECT_EQ(theHold.GetGlobalPutCount() - puts, 1) << "the same points change nothing";
  theHold.Accept(_T("read"));
  ASSERT_EQ(curve->GetNumPts(), 3000);
  EXPECT_EQ(curve->GetPoint(0, 2999), many[2999]);

  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(curve->GetNumPts(), 2);
  EXPECT_EQ(curve->GetPoint(0, 1).p, CurveXY(1, 1));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(curve->GetNumPts(), 3000);

  // Default arguments notify, even when the list is empty.
  curve->SetPoints(0, {});
  EXPECT_EQ(curve->GetNumPts(), 0);
  EXPECT_EQ(watcher->messages.back().message, REFMSG_CHANGE);
  watcher->DeleteMe();
  ctl = nullptr;
  theHold.ClearUndoStack();
}

// Records each new curve's index and gives it a 64-entry table, showing both that the callback ran
// and that its change stuck.
class ShapingOwner : public ReferenceMaker, public ResourceMakerCallback {
 public:
  void NewCurveCreatedCallback(int curveNum, ICurveCtl* control) override {
    created.push_back(curveNum);
    control->GetControlCurve(curveNum)->SetLookupTableSize(64);
  }
  std::vector<int> created;
};

TEST_F(CurveTest, RegisteredOwnersShapeNewCurvesAndDropOutWhenGone) {
  auto* owner = new ShapingOwner();
  ctl->RegisterResourceMaker(owner);
  ctl->RegisterResourceMaker(owner);
  EXPECT_EQ(ctl->NumResourceMakers(), 1);
  // Growing from one curve to three calls back for indices 1 and 2 only. The callback reads each
  // new curve through GetControlCurve.
  ctl->SetNumCurves(3);
  EXPECT_EQ(owner->created, (std::vector<int>{1, 2}));
  EXPECT_EQ(ctl->GetControlCurve(2)->GetLookupTableSize(), 64);
  ctl->SetNumCurves(1);
  EXPECT_EQ(owner->created.size(), 2u) << "shrinking creates nothing";
  // The owner's deletion must remove it from the control without an unregister call, so the later
  // growth calls nothing.
  delete owner;
  EXPECT_EQ(ctl->NumResourceMakers(), 0);
  ctl->SetNumCurves(2);  // no call into the deleted owner
}

TEST_F(CurveTest, StoresEditorSettings) {
  ctl->SetActive(TRUE);
  ctl->SetZoomValues(144, 86);
  ctl->SetScrollValues(-16, -47);
  ctl->SetTitle(_T("Size / Alpha"));
  float h = 0, v = 0;
  int sh = 0, sv = 0;
  ctl->GetZoomValues(&h, &v);
  ctl->GetScrollValues(&sh, &sv);
  EXPECT_TRUE(ctl->IsActive());
  EXPECT_EQ(h, 144.0f);
  EXPECT_EQ(v, 86.0f);
  EXPECT_EQ(sh, -16);
  EXPECT_EQ(sv, -47);
  EXPECT_EQ(ctl->GetTitle(), MSTR(_T("Size / Alpha")));
  ctl->GetZoomValues(nullptr, nullptr);  // null outputs are skipped
}

TEST_F(CurveTest, SaveAndLoadRoundTripAndDamageIsRefused) {
  ctl->SetCCFlags(0x5FB77);
  ctl->SetXRange(0, 1);
  SetPoints(curve, {Pt(0, 1, 0xb, {}, {0.05f, -1}), Pt(1, 0.1f, 0xb, {-0.5f, 0.1f}, {})});
  curve->SetLookupTableSize(128);
  curve->SetPenColor(RGB(255, 0, 0));
  const std::string saved = SavedBytes(ctl);
  ASSERT_FALSE(saved.empty());

  ICurveCtl* loaded = MakeControl();
  ASSERT_EQ(LoadInto(loaded, saved), IO_OK);
  EXPECT_EQ(loaded->GetCCFlags(), 0x5FB77u);
  ASSERT_EQ(loaded->GetNumCurves(), 1);
  ICurve* k = loaded->GetControlCurve(0);
  ASSERT_EQ(k->GetNumPts(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(k->GetPoint(0, i), curve->GetPoint(0, i)) << i;
  EXPECT_EQ(k->GetLookupTableSize(), 128);
  EXPECT_EQ(k->GetPenColor(), RGB(255, 0, 0));

  // A point count far beyond the chunk's bytes: refused, the curves stay.
  std::string bytes = saved;
  // The count sits right after the chunk's six-byte header. Writing 0x7FFFFFF0 there leaves the
  // chunk length far too short for that many points.
  size_t at = bytes.find(std::string("\x20\x02", 2));  // the points chunk's id
  ASSERT_NE(at, std::string::npos);
  int huge = 0x7FFFFFF0;
  bytes.replace(at + 6, 4, reinterpret_cast<const char*>(&huge), 4);
  EXPECT_EQ(LoadInto(loaded, bytes), IO_ERROR);
  EXPECT_EQ(loaded->GetControlCurve(0)->GetNumPts(), 2);
  loaded->DeleteMe();
}

// Every field a control and its curve keep, compared one by one.
void ExpectSameControl(ICurveCtl* got, ICurveCtl* want, bool title, const char* how) {
  EXPECT_EQ(got->GetCCFlags(), want->GetCCFlags()) << how;
  EXPECT_EQ(got->GetDisplayMode(), want->GetDisplayMode()) << how;
  EXPECT_EQ(got->GetXRange(), want->GetXRange()) << how;
  EXPECT_EQ(got->GetYRange(), want->GetYRange()) << how;
  EXPECT_EQ(got->IsActive(), want->IsActive()) << how;
  float gh = 0, gv = 0, wh = 0, wv = 0;
  got->GetZoomValues(&gh, &gv);
  want->GetZoomValues(&wh, &wv);
  EXPECT_EQ(CurveXY(gh, gv), CurveXY(wh, wv)) << how;
  int gsh = 0, gsv = 0, wsh = 0, wsv = 0;
  got->GetScrollValues(&gsh, &gsv);
  want->GetScrollValues(&wsh, &wsv);
  EXPECT_EQ(gsh, wsh) << how;
  EXPECT_EQ(gsv, wsv) << how;
  if (title) {
    EXPECT_EQ(got->GetTitle(), want->GetTitle()) << how;
  }
  // A failed ASSERT returns from this helper only, which keeps the loop from indexing a missing
  // curve.
  ASSERT_EQ(got->GetNumCurves(), want->GetNumCurves()) << how;
  for (int c = 0; c < want->GetNumCurves(); ++c) {
    ICurve* g = got->GetControlCurve(c);
    ICurve* w = want->GetControlCurve(c);
    EXPECT_NE(g, w) << how;
    EXPECT_EQ(g->IsEnabled(), w->IsEnabled()) << how << " " << c;
    EXPECT_EQ(g->GetPenColor(), w->GetPenColor()) << how << " " << c;
    EXPECT_EQ(g->GetLookupTableSize(), w->GetLookupTableSize()) << how << " " << c;
    ASSERT_EQ(g->GetNumPts(), w->GetNumPts()) << how << " " << c;
    for (int i = 0; i < w->GetNumPts(); ++i)
      EXPECT_EQ(g->GetPoint(0, i), w->GetPoint(0, i)) << how << " " << c << " " << i;
  }
}

TEST_F(CurveTest, EveryFieldSurvivesSaveLoadAndClone) {
  // No value at its default, the y range upside down and no two alike.
  ctl->SetNumCurves(2);
  ctl->SetCCFlags(0x5FB77);
  ctl->SetDisplayMode(0x5);
  // FALSE leaves the points unscaled, and the loop then places them at the new ends -1 and 3. The
  // y range is given top first.
  ctl->SetXRange(-1, 3, FALSE);
  ctl->SetYRange(2, -0.5f);
  ctl->SetZoomValues(144, 86);
  ctl->SetScrollValues(-16, -47);
  ctl->SetTitle(_T("Size / Alpha"));
  ctl->SetActive(TRUE);
  for (int c = 0; c < 2; ++c) {
    ICurve* k = ctl->GetControlCurve(c);
    SetPoints(k, {Pt(-1, 1 + c, 0xb, {}, {0.05f, -1}), Pt(3, 0.1f * c, 0xb, {-0.5f, 0.1f}, {})});
    k->SetLookupTableSize(128 + c);
    k->SetPenColor(RGB(255, 7, c));
    k->SetEnabled(c == 1);
  }
  ICurveCtl* loaded = MakeControl();
  ASSERT_EQ(LoadInto(loaded, SavedBytes(ctl)), IO_OK);
  ExpectSameControl(loaded, ctl, false, "loaded");
  auto* copy = dynamic_cast<ICurveCtl*>(CloneRefHierarchy(ctl));
  ASSERT_NE(copy, nullptr);
  ExpectSameControl(copy, ctl, true, "cloned");
  ctl->SetActive(FALSE);
  loaded->SetActive(FALSE);
  copy->SetActive(FALSE);
  loaded->DeleteMe();
  copy->DeleteMe();
}

TEST_F(CurveTest, CountsAndIndicesAtTheirBounds) {
  // For kMax - 1, the insert at 0 fits and returns 0. At kMax and above, the count stays kMax and
  // InsertPoint returns -1.
  constexpr int kMax = 1 << 16;  // the most points a curve takes
  // Point counts around the limit.
  for (int n : {kMax - 1, kMax, kMax + 1}) {
    curve->SetNumPts(n);
    EXPECT_EQ(curve->GetNumPts(), std::min(n, kMax)) << n;
    const int inserted = curve->InsertPoint(0, Pt(0, 0));
    EXPECT_EQ(inserted, n < kMax ? 0 : -1) << n;
    EXPECT_EQ(curve->GetNumPts(), n < kMax ? n + 1 : kMax) << n;
  }
  std::vector<CurvePoint> many(kMax + 1, Pt(0.5f, 0.5f));
  curve->SetPoints(0, many);
  EXPECT_EQ(curve->GetNumPts(), kMax);

  // Indices around the last point: only those of points read, set or delete anything.
  SetPoints(curve, {Pt(0, 0), Pt(0.5f, 0.5f), Pt(1, 1)});
  // Points i = 0..2 lie at (i/2, i/2). Indices -1, 3 and 4 read a default point, and their set and
  // delete leave three points.
  for (int i : {-1, 2, 3, 4}) {
    const bool in = i >= 0 && i < 3;
    EXPECT_EQ(curve->GetPoint(0, i), in ? Pt(float(i) / 2, float(i) / 2) : CurvePoint()) << i;
    curve->SetPoint(0, i, Pt(1, 0.25f), FALSE);
    EXPECT_EQ(curve->GetNumPts(), 3) << i;
    if (in) {
      EXPECT_EQ(curve->GetPoint(0, i), Pt(1, 0.25f)) << i;
    }
    SetPoints(curve, {Pt(0, 0), Pt(0.5f, 0.5f), Pt(1, 1)});
    curve->Delete(i);
    EXPECT_EQ(curve->GetNumPts(), in ? 2 : 3) << i;
    SetPoints(curve, {Pt(0, 0), Pt(0.5f, 0.5f), Pt(1, 1)});
  }
  // The last point's checked set is clamped by the range's end, not by a point past it.
  ctl->SetXRange(0, 1);
  curve->SetPoint(0, 2, Pt(7, 0.5f));
  EXPECT_EQ(curve->GetPoint(0, 2).p, CurveXY(1, 0.5f));
  curve->SetPoint(0, 0, Pt(-7, 0.5f));
  EXPECT_EQ(curve->GetPoint(0, 0).p, CurveXY(0, 0.5f));

  // Curve counts and lookup tables around theirs.
  for (int n : {31, 32, 33}) {
    // Curve counts stop at 32: for 33, index 31 exists and index 32 reads null.
    ctl->SetNumCurves(n);
    EXPECT_EQ(ctl->GetNumCurves(), std::min(n, 32)) << n;
    EXPECT_EQ(ctl->GetControlCurve(std::min(n, 32) - 1) != nullptr, true) << n;
    EXPECT_EQ(ctl->GetControlCurve(std::min(n, 32)), nullptr) << n;
  }
  ctl->SetNumCurves(1);
  curve = ctl->GetControlCurve(0);
  // Sizes below 2 become 0 and sizes above 65536 stop there: 1 gives 0, 65537 gives 65536. Each
  // stored size must survive a save and load.
  for (int n : {1, 2, 3, (1 << 16) - 1, 1 << 16, (1 << 16) + 1}) {
    curve->SetLookupTableSize(n);
    const int want = n < 2 ? 0 : std::min(n, 1 << 16);
    EXPECT_EQ(curve->GetLookupTableSize(), want) << n;
    ICurveCtl* loaded = MakeControl();
    ASSERT_EQ(LoadInto(loaded, SavedBytes(ctl)), IO_OK) << n;
    EXPECT_EQ(loaded->GetControlCurve(0)->GetLookupTableSize(), want) << n;
    loaded->DeleteMe();
  }
}

// The length follows the two-byte id and is read in host byte order.
uint32_t ChunkLength(const std::string& bytes, size_t at) {
  uint32_t length = 0;
  std::memcpy(&length, &bytes[at + 2], 4);
  return length;
}

// Bytes of a control of one curve of n points; what the file says may be more.
std::string ControlOfPoints(ICurveCtl* ctl, int n, int said) {
  ICurve* k = ctl->GetControlCurve(0);
  k->SetNumPts(n);
  std::string bytes = SavedBytes(ctl);
  // The points chunk is the last of the curve's, the curve the last of the control's: the
  // extra points go at the end and every chunk holding them grows.
  const size_t curveAt = 6 + ChunkLength(bytes, 6);
  const size_t points = curveAt + 6 + ChunkLength(bytes, curveAt + 6);
  // 28 bytes go to each extra point. For n 65536 and said 65537, the outer, curve and points
  // lengths each grow by 28 and 28 zeros are appended. A negative said adds nothing and only
  // overwrites the count.
  const uint32_t extra = said > n ? uint32_t(said - n) * 28 : 0;
  for (size_t at : {size_t(0), curveAt, points}) {
    uint32_t length = 0;
    std::memcpy(&length, &bytes[at + 2], 4);
    length += extra;
    std::memcpy(&bytes[at + 2], &length, 4);
  }
  std::memcpy(&bytes[points + 6], &said, 4);
  bytes.append(extra, '\0');
  return bytes;
}

TEST_F(CurveTest, LoadTakesCountsUpToTheLimitsOnly) {
  constexpr int kMax = 1 << 16;
  ctl->SetNumCurves(1);
  struct Case {
    int saved, said;
    IOResult result;
  };
  // Counts up to kMax load whole, and kMax + 1 is refused. For -153391689, times 28 gives
  // -4294967292, which as a 32-bit unsigned value is 4.
  for (const Case& c : std::vector<Case>{{kMax - 1, kMax - 1, IO_OK}, {kMax, kMax, IO_OK},
                                         {kMax, kMax + 1, IO_ERROR}, {3, 3, IO_OK},
                                         // 28 times it wraps round to 4 bytes
                                         {3, -153391689, IO_ERROR}}) {
    const std::string bytes = ControlOfPoints(ctl, c.saved, c.said);
    ICurveCtl* loaded = MakeControl();
    ASSERT_EQ(LoadInto(loaded, bytes), c.result) << c.said;
    // A refused load leaves the fresh control's default two points.
    EXPECT_EQ(loaded->GetControlCurve(0)->GetNumPts(), c.result == IO_OK ? c.said : 2) << c.said;
    loaded->DeleteMe();
  }
  // A file of more curves than a control takes: the first 32 are read.
  ctl->SetNumCurves(32);
  std::string bytes = SavedBytes(ctl);
  size_t last = 6;  // the control's own chunk, then the curves'
  // Steps through the chunks by their lengths, so last ends on the final chunk, the 32nd curve's.
  for (size_t at = last; at < bytes.size(); at += ChunkLength(bytes, at)) last = at;
  ASSERT_EQ(bytes[last + 1], '\x02');
  const std::string one = bytes.substr(last);
  // The copy becomes a 33rd curve, and the outer length at offset 2 is rewritten to the full size.
  // Only 32 curves must load.
  bytes += one;
  uint32_t length = uint32_t(bytes.size());
  std::memcpy(&bytes[2], &length, 4);
  ICurveCtl* loaded = MakeControl();
  ASSERT_EQ(LoadInto(loaded, bytes), IO_OK);
  EXPECT_EQ(loaded->GetNumCurves(), 32);
  loaded->DeleteMe();
}

TEST_F(CurveTest, SettingAPointToWhatItIsChangesNothing) {
  auto* watcher = new TestTarget(1);
  watcher->ReplaceReference(0, ctl);
  SetPoints(curve, {Pt(0, 0), Pt(1, 0.5f)});
  watcher->messages.clear();
  // Checked and unchecked sets to the current value must put nothing, leave no undo record after
  // Accept and send no message.
  theHold.Begin();
  const int puts = theHold.GetGlobalPutCount();
  curve->SetPoint(0, 1, Pt(1, 0.5f));
  curve->SetPoint(0, 1, Pt(1, 0.5f), FALSE);
  theHold.Accept(_T("same"));
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts);
  EXPECT_EQ(theHold.UndoDepth(), 0);
  EXPECT_TRUE(watcher->messages.empty());
  watcher->DeleteMe();
  ctl = nullptr;
}

TEST_F(CurveTest, AControlOfThreeCurvesSavesAndLoadsThemAll) {
  // Different y values for each index show that each curve loads into its own slot, in order.
  ctl->SetNumCurves(3);
  for (int i = 0; i < 3; ++i)
    SetPoints(ctl->GetControlCurve(i), {Pt(0, 0.1f * i), Pt(1, 1 - 0.2f * i)});
  ICurveCtl* loaded = MakeControl();
  ASSERT_EQ(LoadInto(loaded, SavedBytes(ctl)), IO_OK);
  ASSERT_EQ(loaded->GetNumCurves(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded->GetControlCurve(i)->GetPoint(0, 0).p, CurveXY(0, 0.1f * i)) << i;
    EXPECT_EQ(loaded->GetControlCurve(i)->GetPoint(0, 1).p, CurveXY(1, 1 - 0.2f * i)) << i;
  }
  loaded->DeleteMe();
}

}  // namespace
