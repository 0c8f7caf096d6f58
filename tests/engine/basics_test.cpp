#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/edges/intersection_edges.h"
#include "engine/edges/object_edges.h"
#include "engine/edges/record_pool.h"
#include "engine/edges/render_context.h"
#include "engine/line_draw_options.h"
#include "engine/line_engine.h"
#include "engine/progress_dialog.h"
#include "frame/strings.h"
#include "host.h"
#include "resource.h"

#include <commctrl.h>

namespace {

TEST(RecordPool, FixedRecordsSpanBlocksAndKeepTheirPlaces) {
  RecordPool pool;
  EXPECT_EQ(pool.GetRecord(0), nullptr);
  ASSERT_EQ(pool.InitFixed(), 1);
  EdgePoint e{};
  for (int i = 0; i < 2500; ++i) {
    e.instance = i;
    ASSERT_EQ(pool.Append(e), 1);
  }
  EXPECT_EQ(pool.Count(), 2500);
  const EdgePoint* first = pool.GetEdgePoint(0);
  for (int i : {0, 1023, 1024, 2047, 2499}) EXPECT_EQ(pool.GetEdgePoint(uint32_t(i))->instance, i);
  EXPECT_EQ(pool.GetRecord(2500), nullptr);
  EXPECT_EQ(static_cast<EdgePoint*>(pool.LastRecord())->instance, 2499);
  // Records never move while the pool grows.
  EXPECT_EQ(pool.GetEdgePoint(0), first);
  // Record i lives in block i / 1024 at place i mod 1024.
  EXPECT_EQ(reinterpret_cast<const char*>(pool.GetEdgePoint(1023)) - reinterpret_cast<const char*>(first),
            1023 * ptrdiff_t(sizeof(EdgePoint)));
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_EQ(pool.LastRecord(), nullptr);
  // Clear keeps the block table for the next frame; Release lets it go as well.
  EXPECT_GT(pool.BlockTableLength(), 0u);
  pool.Release();
  EXPECT_EQ(pool.BlockTableLength(), 0u);
  EXPECT_EQ(pool.GetRecord(0), nullptr);
  ASSERT_EQ(pool.InitFixed(), 1) << "a released pool starts again";
  ASSERT_EQ(pool.Append(e), 1);
  EXPECT_EQ(pool.Count(), 1);
}

TEST(RecordPool, VariableRecordsHoldTwoEndsOfThreeFloatValues) {
  RecordPool pool;
  ASSERT_EQ(pool.InitVariable(0), 1);
  EXPECT_EQ(pool.AllocRecord(), -1);
  ASSERT_EQ(pool.InitVariable(3), 1);
  EXPECT_EQ(pool.RecordSize(), 3u * 2 * 3 * sizeof(float));
  for (int i = 0; i < 1100; ++i) ASSERT_EQ(pool.AllocRecord(), i);
  EXPECT_NE(pool.GetRecord(1099), nullptr);
  EXPECT_EQ(pool.GetRecord(1100), nullptr);
  // An edge record cannot go into the variable form.
  EXPECT_EQ(pool.Append(EdgePoint{}), 0);
}

TEST(Projection, ScreenMappingAndPerspectiveCorrectDepths) {
  LineCamera cam;
  cam.xscale = -500;
  cam.yscale = 500;
  cam.xc = 320;
  cam.yc = 240;
  const Point3 p(1, 2, -10);
  const Point2 s = ProjectToScreen(cam, p);
  EXPECT_FLOAT_EQ(s.x, 370.0f);
  EXPECT_FLOAT_EQ(s.y, 140.0f);
  const Point3 back = UnprojectFromScreen(cam, s, -10);
  EXPECT_NEAR(back.x, 1.0f, 1e-5f);
  EXPECT_NEAR(back.y, 2.0f, 1e-5f);
  // z exactly 0 projects with a large factor instead of dividing by zero.
  EXPECT_FLOAT_EQ(ProjectToScreen(cam, Point3(1e-6f, 0, 0)).x, -500 * 1e-6f * 1e6f + 320);

  struct Case {
    float z0, z1, u, param, depth;
  } cases[] = {
      {-10, -10, 0.5f, 0.5f, -10},
      {-10, -30, 0.0f, 0.0f, -10},
      {-10, -30, -1.0f, 0.0f, -10},
      {-10, -30, 1.0f, 1.0f, -30},
      {-10, -30, 2.0f, 1.0f, -30},
      // Half way on screen lies a quarter of the way in camera space from the near end.
      {-10, -30, 0.5f, 0.25f, -15},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(PerspectiveParam(cam, c.z0, c.z1, c.u), c.param, 1e-6f) << c.u;
    EXPECT_NEAR(DepthAtFraction(cam, c.z0, c.z1, c.u), c.depth, 1e-4f) << c.u;
  }
  EXPECT_EQ(PerspectiveParam(cam, -10, -30, std::numeric_limits<float>::quiet_NaN()), 0.0f);
  cam.projType = PROJ_PARALLEL;
  EXPECT_FLOAT_EQ(PerspectiveParam(cam, -10, -30, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(DepthAtFraction(cam, -10, -30, 0.5f), -20.0f);
  EXPECT_FLOAT_EQ(ProjectToScreen(cam, p).x, -500 + 320);
}

TEST(IntersectSegmentTriangle, CrossingsCornersAndMisses) {
  const Point3 tri[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  const Point3 n(0, 0, 1);
  Point3 out;
  EXPECT_EQ(IntersectSegmentTriangle(tri, n, Point3(1, 1, -1), Point3(1, 1, 1), out), 1);
  EXPECT_NEAR(out.x, 1.0f, 1e-6f);
  EXPECT_NEAR(out.z, 0.0f, 1e-6f);
  // Outside the triangle: the crossing point is still handed out.
  EXPECT_EQ(IntersectSegmentTriangle(tri, n, Point3(5, 5, -1), Point3(5, 5, 1), out), 0);
  EXPECT_NEAR(out.x, 5.0f, 1e-6f);
  // Both ends on one side, or one end on the plane: no crossing.
  EXPECT_EQ(IntersectSegmentTriangle(tri, n, Point3(1, 1, 1), Point3(1, 1, 2), out), 0);
  EXPECT_EQ(IntersectSegmentTriangle(tri, n, Point3(1, 1, 0), Point3(1, 1, 2), out), 0);
  // An end on a corner is the intersection point itself.
  EXPECT_EQ(IntersectSegmentTriangle(tri, n, Point3(7, 7, 7), Point3(4, 0, 0), out), 1);
  EXPECT_EQ(out, Point3(4, 0, 0));
  // Just outside an edge, within the corners pushed out by a thousandth.
  EXPECT_EQ(IntersectSegmentTriangle(tri, n, Point3(2.001f, 2.0f, -1), Point3(2.001f, 2.0f, 1), out), 1);
}

TEST(LineDrawOptions, DefaultsLeaveEverythingOn) {
  const LineDrawOptions o = DefaultLineDrawOptions();
  EXPECT_EQ(o.subRender, 0);
  EXPECT_EQ(o.excludeInstance, -1);
  EXPECT_EQ(o.clipPlaneCount, 0);
  EXPECT_EQ(o.clipPlanes, nullptr);
  EXPECT_EQ(o.sizeScale, 1.0f);
  EXPECT_EQ(o.alpha, 1.0f);
  EXPECT_EQ(o.receiver, nullptr);
  for (int k = 0; k < 11; ++k) {
    EXPECT_EQ(o.noBuildKind[k], 0);
    EXPECT_EQ(o.skipKind[k], 0);
  }
  for (int k = 0; k < 8; ++k) EXPECT_EQ(o.skipLinesetID[k], 0);
  EXPECT_EQ(o.skipVisible + o.skipHidden + o.skipExLines + o.reverseOrder + o.mirror, 0);
}

TEST(RenderContext, DepthLimitsFollowTheView) {
  struct Case {
    bool view;
    int proj;
    float hither, yon, nearZ, farZ;
  } cases[] = {
      {false, PROJ_PERSPECTIVE, 0, 0, -0.1f, -1e30f},
      {true, PROJ_PARALLEL, 1.0f, 1e30f, 1e30f, -1e30f},
      {true, PROJ_PERSPECTIVE, 5.0f, 100.0f, -5.0f, -100.0f},
      {true, PROJ_PERSPECTIVE, 0.01f, 100.0f, -0.1f, -100.0f},
      // A yon below the hither drops the far limit instead of hiding everything.
      {true, PROJ_PERSPECTIVE, 50.0f, 10.0f, -50.0f, -1e30f},
  };
  for (const Case& c : cases) {
    RenderGlobalContext gc;
    gc.projType = c.proj;
    ViewParams vp;
    vp.projType = c.proj;
    vp.hither = c.hither;
    vp.yon = c.yon;
    gc.SetViewParams(c.view ? &vp : nullptr);
    LineEngineGlobals& g = GetLineEngineGlobals();
    ASSERT_EQ(g.Setup(&gc, 0, 0), 1);
    EXPECT_EQ(g.camera.nearZ, c.nearZ) << c.hither << " " << c.yon;
    EXPECT_EQ(g.camera.farZ, c.farZ) << c.hither << " " << c.yon;
    EXPECT_EQ(g.screenRect[2], 640.0f);
    g.FreeObjects();
  }
}

TEST(RenderContext, LineSizeFactorFollowsTheOutputSize) {
  RenderGlobalContext gc;
  gc.devWidth = 1920;
  gc.devHeight = 1080;
  GetLineEngineGlobals().Setup(&gc, 0, 0);
  EXPECT_FLOAT_EQ(LineEngine::GetLineSizeFactor(), 2.25f);
  gc.devWidth = 0;
  GetLineEngineGlobals().Setup(&gc, 0, 0);
  EXPECT_FLOAT_EQ(LineEngine::GetLineSizeFactor(), 0.0001f);
  GetLineEngineGlobals().FreeObjects();
}

TEST(ClipSegmentToScreen, CutsAtTheGrownRectangleWithPerspectiveDepths) {
  LineEngineGlobals& g = GetLineEngineGlobals();
  RenderGlobalContext gc;
  gc.devWidth = 100;
  gc.devHeight = 100;
  gc.xscale = -100;
  gc.yscale = 100;
  gc.xc = 50;
  gc.yc = 50;
  g.Setup(&gc, 0, 0);
  g.BeginDetection(10.0f, nullptr);
  EXPECT_EQ(g.screenRect[0], -10.0f);
  EXPECT_EQ(g.screenRect[3], 110.0f);

  Point2 a(-30, 50), b(130, 50);
  Point3 p0(0, 0, -10), p1(0, 0, -30);
  ASSERT_EQ(ClipSegmentToScreen(a, b, p0, p1), 1);
  EXPECT_FLOAT_EQ(a.x, -10.0f);
  EXPECT_FLOAT_EQ(b.x, 110.0f);
  EXPECT_NEAR(p0.z, -30 * -10 / ((-10 + 30) * 0.125f - 30), 1e-3f);  // u = 0.125
  EXPECT_NEAR(p0.z, DepthAtFraction(g.camera, -10, -30, 0.125f), 1e-3f);
  EXPECT_NEAR(p1.z, DepthAtFraction(g.camera, -10, -30, 0.875f), 1e-3f);

  struct Case {
    Point2 a, b;
    int kept;
  } cases[] = {
      {{-20, 0}, {-15, 90}, 0},     // wholly left
      {{0, 120}, {90, 115}, 0},     // wholly below
      {{-10, 5}, {50, 5}, 1},       // an end on the border is inside
      {{-40, 60}, {60, -40}, 1},    // crosses a corner region inside
      {{-40, -20}, {-20, -40}, 0},  // passes the corner outside
  };
  for (const Case& c : cases) {
    Point2 ca = c.a, cb = c.b;
    Point3 q0(0, 0, -10), q1(0, 0, -10);
    EXPECT_EQ(ClipSegmentToScreen(ca, cb, q0, q1), c.kept) << c.a.x << "," << c.a.y;
  }
  g.EndDetection();
  EXPECT_EQ(g.screenRect[0], 0.0f);
  g.FreeObjects();
}

TEST(ProgressDialog, TitlesProgressCancelAndPlace) {
  TCHAR title[256];
  FormatStageTitle(title, 256, true, IDS_ENGINE_LINKING, 2, 5);
  EXPECT_EQ(MSTR(title), MSTR(_T("[Zevrin 3] ")) + GetString(IDS_ENGINE_LINKING) + _T(" (2/5)"));
  FormatStageTitle(title, 256, false, IDS_ENGINE_DETECT_EDGES, 1, 3);
  EXPECT_EQ(MSTR(title), MSTR(GetString(IDS_ENGINE_DETECT_EDGES)) + _T(" (1/3)"));

  LineCheckAbortCallback::SetRemembered(-9999, -999);
  {
    static uint64_t now = 1000;
    LineCheckAbortCallback cb([]() -> uint64_t { return now; });
    // It opens once the pass has taken a moment.
    now += LineCheckAbortCallback::kOpenMs;
    EXPECT_FALSE(cb.Check());
    ASSERT_NE(cb.Window(), nullptr);
    // Quiet mode keeps it hidden; the pass runs all the same.
    EXPECT_FALSE(IsWindowVisible(cb.Window()));
    HWND bar = GetDlgItem(cb.Window(), IDC_LINE_PROGRESS_BAR);
    cb.Progress(100000, 200000);
    EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, FALSE, 0), 50000);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 25000);
    cb.SetTitle(_T("abc"));
    TCHAR text[16];
    GetDlgItemText(cb.Window(), IDC_LINE_PROGRESS_TITLE, text, 16);
    EXPECT_EQ(MSTR(text), MSTR(_T("abc")));
    EXPECT_FALSE(cb.Check());
    // Only Cancel cancels: another button, or a click that brings the window forward (whose
    // word is Cancel's number), leaves the render going.
    SendMessage(cb.Window(), WM_COMMAND, IDOK, 0);
    SendMessage(cb.Window(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_FALSE(cb.Check());
    SendMessage(cb.Window(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(cb.Check());
    SetRenderAbort(false);
    SetWindowPos(cb.Window(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  EXPECT_EQ(LineCheckAbortCallback::RememberedX(), 40);
  EXPECT_EQ(LineCheckAbortCallback::RememberedY(), 30);
  DummyCheckAbort dummy;
  EXPECT_FALSE(dummy.Check());
  SetRenderAbort(true);
  EXPECT_TRUE(dummy.Check());
  SetRenderAbort(false);
  LineCheckAbortCallback::SetRemembered(-9999, -999);
}

}  // namespace
