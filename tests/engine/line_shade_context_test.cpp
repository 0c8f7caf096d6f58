// The shade contexts brush maps are evaluated at along strokes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/edges/map_channels.h"
#include "engine/line_shade_context.h"
#include "engine_fixture.h"
#include "host.h"
#include "hostmaps.h"
#include "lines/brush.h"
#include "primitives.h"

namespace {

void ExpectNear(const Point3& got, const Point3& want, float eps = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

// A context set up for a 200 x 100 frame.
struct Line3D : testing::Test {
  void SetUp() override {
    camToWorld = Matrix3::RotateZ(0.5f) * Matrix3::Translation(Point3(1, 2, 3));
    worldToCam = Inverse(camToWorld);
    sc.Setup(0, 200, 100, 160, camToWorld, worldToCam);
  }
  Matrix3 camToWorld, worldToCam;
  SCLine3D sc;
};

}  // namespace

TEST_F(Line3D, PlacementGivesTheScreenUVToEveryChannel) {
  sc.Place(50, 25, 4, -2, Point3(1, 2, -10), 0.25f);
  // x = P.x / width, y = 1 - P.y / height; the step flips its y the same way.
  ExpectNear(sc.UVW(1), Point3(0.25f, 0.75f, 0));
  ExpectNear(sc.UVW(0), Point3(0.25f, 0.75f, 0));
  ExpectNear(sc.UVW(99), Point3(0.25f, 0.75f, 0));
  ExpectNear(sc.DUVW(1), Point3(0.02f, 0.02f, 0));
  Point3 uv, duv;
  sc.ScreenUV(uv, duv);
  ExpectNear(uv, Point3(0.25f, 0.75f, 0));
  ExpectNear(duv, Point3(0.02f, 0.02f, 0));
  // Detached: the point is the screen UV, its object box the unit cube.
  ExpectNear(sc.P(), Point3(0.25f, 0.75f, 0));
  ExpectNear(sc.DP(), Point3(0.02f, 0.02f, 0));
  EXPECT_NEAR(sc.RayDiam(), std::sqrt(0.0008f), 1e-6f);
  // World-space maps read the point in the world frame the context's own transform gives.
  ExpectNear(sc.PWorld(), camToWorld.PointTransform(Point3(0.25f, 0.75f, 0)));
  ExpectNear(sc.PWorld(), sc.PointTo(sc.P(), REF_WORLD));
  ExpectNear(sc.PObj(), Point3(0.25f, 0.75f, 0));
  Point3 lo, hi;
  sc.ObjectBox(lo, hi);
  ExpectNear(lo, Point3(0, 0, 0));
  ExpectNear(hi, Point3(1, 1, 1));
  ExpectNear(sc.PObjRelBox(), Point3(-0.5f, 0.5f, -1));
  EXPECT_EQ(sc.ScreenCoord(), IPoint2(50, 25));
  // Screen-space maps get the pixel the sample lies in, the one its screen UV names.
  sc.Place(50.75f, 25.5f, 4, -2, Point3(1, 2, -10), 0.25f);
  EXPECT_EQ(sc.ScreenCoord(), IPoint2(50, 25));
  sc.Place(50, 25, 4, -2, Point3(1, 2, -10), 0.25f);
  EXPECT_EQ(sc.CurTime(), 160);
  Point3 dp[3];
  sc.DPdUVW(dp, 1);
  for (const Point3& d : dp) ExpectNear(d, Point3(0, 0, 0));
  // Environment lookups are black and opaque; the background is left alone.
  const AColor env = sc.EvalEnvironMap(nullptr, Point3(0, 0, -1));
  EXPECT_EQ(env, AColor(0, 0, 0, 1));
  Color bg(0.3f, 0.4f, 0.5f), tr(0.1f, 0.1f, 0.1f);
  sc.GetBGColor(bg, tr, FALSE);
  EXPECT_EQ(bg, Color(0.3f, 0.4f, 0.5f));
  EXPECT_EQ(tr, Color(0.1f, 0.1f, 0.1f));
}

TEST_F(Line3D, FrameSetupStepsAndAZeroSizedFrame) {
  // Before any placement the steps are one pixel.
  ExpectNear(sc.DUVW(1), Point3(0.005f, 0.01f, 0));
  ExpectNear(sc.DP(), Point3(0.005f, 0.01f, 0));
  SCLine3D empty;
  empty.Setup(0, 0, 0, 0, Matrix3(), Matrix3());
  empty.Place(10, 10, 1, 1, Point3(0, 0, -1), 0.5f);
  ExpectNear(empty.UVW(1), Point3(0, 1, 0));
}

TEST_F(Line3D, ViewReflectionAndRefraction) {
  sc.Place(0, 0, 1, 0, Point3(0, 3, -4), 0);
  // Detached, perspective: the view is the normalised point, here the screen UV.
  ExpectNear(sc.V(), Normalize(Point3(0, 1, 0)));
  sc.SetNormal(Point3(0, 0, 1));
  ExpectNear(sc.Normal(), Point3(0, 0, 1));
  ExpectNear(sc.GNormal(), Point3(0, 0, 1));

  // A parallel camera looks along -z at every sample.
  sc.Setup(1, 200, 100, 0, camToWorld, worldToCam);
  for (float px : {0.0f, 37.0f, 199.0f}) {
    sc.Place(px, px * 0.5f, 1, 0, Point3(px, 1, -5), 0.5f);
    ExpectNear(sc.V(), Point3(0, 0, -1));
  }
  sc.SetNormal(Normalize(Point3(1, 0, 1)));
  ExpectNear(sc.ReflectVector(), Point3(1, 0, 0));
  // Straight through at a normal view, index 1.5.
  sc.SetNormal(Point3(0, 0, 1));
  ExpectNear(sc.RefractVector(1.5f), Point3(0, 0, -1));

  // Leaving a dense medium at a grazing angle: total internal reflection reflects.
  const Point3 n = Normalize(Point3(1, 0, 0.2f));
  sc.SetNormal(n);
  sc.backFace = TRUE;
  const Point3 v(0, 0, -1);
  const float c = -DotProd(n, v);
  ASSERT_LE(1.0f - (1.0f - c * c) * 1.5f * 1.5f, 0.0f);
  ExpectNear(sc.RefractVector(1.5f), sc.ReflectVector());
  ExpectNear(sc.ReflectVector(), Normalize(v - n * (2 * DotProd(v, n))));
  // Entering it bends towards the normal: not a reflection.
  sc.backFace = FALSE;
  const Point3 t = sc.RefractVector(1.5f);
  EXPECT_LT(t.z, 0.0f);
  EXPECT_NEAR(t.Length(), 1.0f, 1e-5f);
  // An index of 0 passes straight through.
  ExpectNear(sc.RefractVector(0.0f), v);

  sc.SetIOR(1.8f);
  EXPECT_FLOAT_EQ(sc.GetIOR(), 1.8f);
  sc.Place(1, 1, 1, 0, Point3(0, 0, -1), 0);
  EXPECT_FLOAT_EQ(sc.GetIOR(), 1.0f);
}

TEST_F(Line3D, FramesWithAndWithoutAnInstance) {
  const Point3 p(1, -2, -7);
  ExpectNear(sc.PointTo(p, REF_WORLD), camToWorld.PointTransform(p));
  ExpectNear(sc.PointFrom(p, REF_WORLD), worldToCam.PointTransform(p));
  ExpectNear(sc.VectorTo(p, REF_WORLD), camToWorld.VectorTransform(p));
  ExpectNear(sc.VectorFrom(p, REF_WORLD), worldToCam.VectorTransform(p));
  for (RefFrame f : {REF_CAMERA, REF_OBJECT}) {
    ExpectNear(sc.PointTo(p, f), p);
    ExpectNear(sc.PointFrom(p, f), p);
    ExpectNear(sc.VectorTo(p, f), p);
    ExpectNear(sc.VectorFrom(p, f), p);
  }
  EXPECT_EQ(sc.CamPos(), Point3(0, 0, 0));
}

TEST(ShadeContextKinds, MaterialEditorAndProjection) {
  SCTex tex;
  SCLine line;
  SCLine3D line3d;
  EXPECT_TRUE(tex.InMtlEditor());
  EXPECT_EQ(tex.ProjType(), 1);
  EXPECT_TRUE(line.InMtlEditor());
  EXPECT_EQ(line.ProjType(), 1);
  EXPECT_FALSE(line3d.InMtlEditor());
  EXPECT_EQ(line3d.ProjType(), 0);

  // The tip coordinate is every channel's UVW and the screen UV; nothing moves with it.
  tex.SetUVW(Point3(0.2f, 0.7f, 0), Point3(0.01f, 0.02f, 0));
  EXPECT_EQ(tex.UVW(1), Point3(0.2f, 0.7f, 0));
  EXPECT_EQ(tex.UVW(5), Point3(0.2f, 0.7f, 0));
  EXPECT_EQ(tex.DUVW(1), Point3(0.01f, 0.02f, 0));
  Point3 uv, duv;
  tex.ScreenUV(uv, duv);
  EXPECT_EQ(uv, Point3(0.2f, 0.7f, 0));
  EXPECT_EQ(duv, Point3(0.01f, 0.02f, 0));
  Point3 dp[3];
  tex.DPdUVW(dp, 1);
  for (const Point3& d : dp) EXPECT_EQ(d, Point3(0, 0, 0));
  EXPECT_EQ(tex.Normal(), Point3(0, 0, 1));
  EXPECT_EQ(tex.V(), Point3(0, 0, -1));
  EXPECT_EQ(tex.ReflectVector(), Point3(0, 0, 1));
  EXPECT_EQ(tex.RefractVector(1.5f), Point3(0, 0, 1));
  tex.SetIOR(2.0f);
  EXPECT_EQ(tex.GetIOR(), 1.0f);
  EXPECT_EQ(tex.EvalEnvironMap(nullptr, Point3(0, 0, 1)), AColor(0, 0, 0, 1));
  Point3 lo, hi;
  tex.ObjectBox(lo, hi);
  EXPECT_EQ(hi, Point3(1, 1, 1));
  EXPECT_EQ(tex.PointTo(Point3(1, 2, 3), REF_WORLD), Point3(1, 2, 3));
}

// Segment data from a plane's map records.
using LineSegments = EngineScene;

TEST_F(LineSegments, ChannelsInterpolateInWalkOrderAndGoStaleAtEachPlacement) {
  Zvr3Lineset* ls = AddLineset();
  ls->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN)->SetSubTexmap(1, new Checker());
  Mesh plane;
  BuildPlaneMesh(plane, 4, 4, 1);
  const int inst = AddObject(plane, Matrix3::Translation(Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  UVWInstance& uvw = Engine()->GetMapRecords()[inst];
  ASSERT_EQ(uvw.Channels(), (std::vector<int>{1, kUVWNormalChannel}));
  const Face& f = plane.face(0);
  const Point3 c0 = instances[inst].camVerts[f.v[0]], c1 = instances[inst].camVerts[f.v[1]];
  const int r = uvw.AddSegment(&instances[inst], c0, c1, 0);
  ASSERT_GE(r, 0);
  const Point3 m0 = plane.mapVerts(1)[plane.mapFaces(1)[0].v[0]];
  const Point3 m1 = plane.mapVerts(1)[plane.mapFaces(1)[0].v[1]];
  ASSERT_FALSE(m0 == m1);

  SCLine3D& sc = *GetLineEngineGlobals().lineShadeContext;
  uvw.GetSegmentData(&sc, r, false);
  ASSERT_TRUE(sc.Attached());
  sc.Place(10, 20, 1, 0, c0 + (c1 - c0) * 0.25f, 0.25f);
  ExpectNear(sc.UVW(1), m0 + (m1 - m0) * 0.25f);
  EXPECT_EQ(sc.DUVW(1), Point3(0, 0, 0));
  // Each placement recomputes: the cached value of the last sample is not reused.
  sc.Place(11, 20, 1, 0, c0 + (c1 - c0) * 0.75f, 0.75f);
  ExpectNear(sc.UVW(1), m0 + (m1 - m0) * 0.75f);
  // A channel the instance does not hold sees the screen UV.
  ExpectNear(sc.UVW(2), Point3(11.0f / kWidth, 1.0f - 20.0f / kHeight, 0));
  ExpectNear(sc.DUVW(2), Point3(1.0f / kWidth, 0, 0));
  // Attached: the camera-space point, its object-space twin, no point step.
  ExpectNear(sc.P(), c0 + (c1 - c0) * 0.75f);
  ExpectNear(sc.PObj(), instances[inst].camToObj.PointTransform(c0 + (c1 - c0) * 0.75f));
  EXPECT_EQ(sc.DP(), Point3(0, 0, 0));
  EXPECT_EQ(sc.DPObj(), Point3(0, 0, 0));
  ExpectNear(sc.V(), Normalize(sc.P()));
  ExpectNear(sc.PWorld(), gc.camToWorld.PointTransform(sc.P()));
  Point3 lo, hi;
  sc.ObjectBox(lo, hi);
  ExpectNear(lo, instances[inst].obBox.pmin);
  ExpectNear(hi, instances[inst].obBox.pmax);
  // The plane's box is flat in z: that axis reads 0 relative to the box.
  const Point3 po = sc.PObj();
  const Box3& box = instances[inst].obBox;
  ExpectNear(sc.PObjRelBox(),
             Point3((po.x - box.pmin.x) * 2 / (box.pmax.x - box.pmin.x) - 1,
                    (po.y - box.pmin.y) * 2 / (box.pmax.y - box.pmin.y) - 1, 0));
  EXPECT_EQ(sc.RayDiam(), 0.0f);
  const Point3 q(0.5f, 0.5f, 0.5f);
  ExpectNear(sc.PointTo(q, REF_OBJECT), instances[inst].camToObj.PointTransform(q));
  ExpectNear(sc.PointFrom(q, REF_OBJECT), instances[inst].objToCam.PointTransform(q));
  ExpectNear(sc.VectorTo(q, REF_OBJECT), instances[inst].camToObj.VectorTransform(q));
  ExpectNear(sc.VectorFrom(q, REF_OBJECT), instances[inst].objToCam.VectorTransform(q));
  // The flat plane's normal, normalised, facing the camera.
  ExpectNear(sc.Normal(), Point3(0, 0, 1));

  // Walked backwards the same weight starts from end B.
  uvw.GetSegmentData(&sc, r, true);
  sc.Place(11, 20, 1, 0, c0, 0.25f);
  ExpectNear(sc.UVW(1), m1 + (m0 - m1) * 0.25f);

  // Setting the normal replaces the interpolated one until the next placement.
  sc.SetNormal(Point3(1, 0, 0));
  EXPECT_EQ(sc.Normal(), Point3(1, 0, 0));
  sc.Place(11, 20, 1, 0, c0, 0.25f);
  ExpectNear(sc.Normal(), Point3(0, 0, 1));

  // No record, or no pool: detached, every channel the screen UV.
  for (int bad : {-1, 1 << 20}) {
    uvw.GetSegmentData(&sc, r, false);
    uvw.GetSegmentData(&sc, bad, false);
    EXPECT_FALSE(sc.Attached());
    sc.Place(40, 30, 1, 0, c0, 0.5f);
    ExpectNear(sc.UVW(1), Point3(40.0f / kWidth, 1.0f - 30.0f / kHeight, 0));
  }
  UVWInstance none;
  uvw.GetSegmentData(&sc, r, false);
  none.GetSegmentData(&sc, 0, false);
  EXPECT_FALSE(sc.Attached());
  sc.DetachSegment();
  EXPECT_FALSE(sc.Attached());
}

// A coarse sphere: the vertex normals at an edge's two ends part by some 45 degrees.
TEST_F(LineSegments, NormalsAlongASegmentAreUnitAndEachSegmentReadsItsOwnEnds) {
  Zvr3Lineset* ls = AddLineset();
  ls->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN)->SetSubTexmap(1, new Checker());
  Mesh sphere;
  BuildSphereMesh(sphere, 4, 8);
  const int inst = AddObject(sphere, Matrix3::Translation(Point3(0, 0, -20)));
  ASSERT_EQ(Build(), 1);
  UVWInstance& uvw = Engine()->GetMapRecords()[inst];
  ASSERT_EQ(uvw.Channels(), (std::vector<int>{1, kUVWNormalChannel}));
  const std::vector<Point3>& cam = instances[inst].camVerts;
  auto segment = [&](int face) {
    const Face& f = sphere.face(face);
    return uvw.AddSegment(&instances[inst], cam[f.v[0]], cam[f.v[1]], face);
  };
  auto at = [&](int r, int end, int channel) {
    const float* v = uvw.Value(r, end, channel);
    return v ? Point3(v[0], v[1], v[2]) : Point3(0, 0, 0);
  };
  // The first face whose edge bends its normal enough for the halfway sum to fall short.
  int r = -1;
  for (int face = 0; face < sphere.numFaces() && r < 0; ++face) {
    const int k = segment(face);
    if (k >= 0 && DotProd(at(k, 0, kUVWNormalChannel), at(k, 1, kUVWNormalChannel)) < 0.9f) r = k;
  }
  ASSERT_GE(r, 0);
  const Point3 nA = at(r, 0, kUVWNormalChannel), nB = at(r, 1, kUVWNormalChannel);
  ASSERT_LT(((nA + nB) * 0.5f).Length(), 0.98f);

  SCLine3D& sc = *GetLineEngineGlobals().lineShadeContext;
  uvw.GetSegmentData(&sc, r, false);
  sc.Place(10, 20, 1, 0, Point3(0, 0, -20), 0.5f);
  EXPECT_NEAR(sc.Normal().Length(), 1.0f, 1e-5f);
  ExpectNear(sc.Normal(), Normalize(nA + nB));

  // Attached to another segment, the channels come from its ends at once, before any
  // new placement.
  const Point3 first = sc.UVW(1);
  int other = -1;
  for (int face = 0; face < sphere.numFaces() && other < 0; ++face) {
    const int k = segment(face);
    if (k >= 0 && Length(at(k, 0, 1) + at(k, 1, 1) - first * 2.0f) > 0.05f) other = k;
  }
  ASSERT_GE(other, 0);
  uvw.GetSegmentData(&sc, other, false);
  ExpectNear(sc.UVW(1), (at(other, 0, 1) + at(other, 1, 1)) * 0.5f);
  ExpectNear(sc.Normal(), Normalize(at(other, 0, kUVWNormalChannel) + at(other, 1, kUVWNormalChannel)));
}

TEST_F(LineSegments, FrameSetupPreparesTheSharedContext) {
  gc.camToWorld = Matrix3::Translation(Point3(5, 0, 0));
  gc.worldToCam = Inverse(gc.camToWorld);
  Parallel(10.0f);
  ASSERT_EQ(Build(), 1);
  SCLine3D& sc = *GetLineEngineGlobals().lineShadeContext;
  EXPECT_FALSE(sc.Attached());
  EXPECT_EQ(sc.ProjType(), 1);
  EXPECT_FLOAT_EQ(sc.ScaleX(), 1.0f / kWidth);
  EXPECT_FLOAT_EQ(sc.ScaleY(), 1.0f / kHeight);
  ExpectNear(sc.PointTo(Point3(0, 0, 0), REF_WORLD), Point3(5, 0, 0));
  ExpectNear(sc.PointFrom(Point3(0, 0, 0), REF_WORLD), Point3(-5, 0, 0));
  EXPECT_EQ(sc.globContext, nullptr);
  EXPECT_TRUE(sc.filterMaps);
  Perspective(60.0f);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(sc.ProjType(), 0);
}
