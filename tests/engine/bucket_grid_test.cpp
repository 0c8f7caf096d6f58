#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "engine/edges/bucket_grid.h"
#include "engine/edges/hidden_lines.h"
#include "engine/edges/intersection_edges.h"
#include "engine/lineset_assignment.h"
#include "engine/line_draw_options.h"
#include "engine_fixture.h"
#include "primitives.h"

namespace {

struct BucketIndex : EngineScene {
  LineEngineGlobals& Context() {
    gc.SetRenderInstances(instances.data(), int(instances.size()));
    LineEngineGlobals& g = GetLineEngineGlobals();
    g.Setup(&gc, 0, 0);
    return g;
  }
};

// Spheres over and beyond the frame, a tilted ground under them and one instance excluded:
// the grid must hand back the plain scan's buckets, in its order, for any segment, whether
// the scan or the grid meets a record's buckets first.
TEST_F(BucketIndex, GridCollectsThePlainScansBucketsInItsOrder) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> ux(-16, 16), uy(-12, 12), uz(-45, -14);
  Mesh sphere, ground;
  BuildSphereMesh(sphere, 1.0f, 16);
  BuildPlaneMesh(ground, 80, 80, 6);
  for (int i = 0; i < 40; ++i) AddObject(sphere, Matrix3::Translation(Point3(ux(rng), uy(rng), uz(rng))), -1);
  AddObject(ground, Matrix3::RotateX(-1.2f) * Matrix3::Translation(Point3(0, -9, -40)), -1);
  LineEngineGlobals& g = Context();
  LineDrawOptions options;
  options.Init();
  options.excludeInstance = 3;
  DetectionScope scope(g, 150.0f, &options);
  g.ExcludeForDetection();
  ASSERT_FALSE(g.objects[3].Usable());
  BucketGrid grid;
  ASSERT_TRUE(grid.Build(g));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::uniform_real_distribution<float> sx(-300, kWidth + 300), sy(-300, kHeight + 300), len(0, 12),
      angle(0, 6.2831853f), cell(-2, 22);
  struct Segment {
    Point2 a, b;
  };
  std::vector<Segment> segments;
  for (int i = 0; i < 3000; ++i) {  // a few pixels long, anywhere on or off the frame
    const Point2 a(sx(rng), sy(rng));
    const float l = len(rng), t = angle(rng);
    segments.push_back({a, a + Point2(std::cos(t), std::sin(t)) * l});
  }
  for (int i = 0; i < 300; ++i) {  // on and across the cell borders
    const float x = std::floor(cell(rng)) * 32.0f - 150.0f, y = std::floor(cell(rng)) * 32.0f - 150.0f;
    segments.push_back({Point2(x, y), Point2(x + len(rng), y)});
    segments.push_back({Point2(x - 0.5f, y - 0.5f), Point2(x + 0.5f, y + 0.5f)});
  }
  for (int i = 0; i < 100; ++i)  // long ones, over many cells
    segments.push_back({Point2(sx(rng), sy(rng)), Point2(sx(rng), sy(rng))});
  segments.push_back({Point2(100, 100), Point2(100, 100)});
  segments.push_back({Point2(nan, 100), Point2(120, 100)});
  segments.push_back({Point2(nan, nan), Point2(nan, nan)});
  segments.push_back({Point2(-1e30f, 5), Point2(1e30f, 5)});

  BucketList all[2], own[2];
  size_t found = 0, owned = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    const ObjectLineData* owner = &g.objects[i % g.objects.size()];
    const Point2 offset(0.01f, -0.005f);
    const bool probe = i % 3 == 0;
    // Alternately the grid or the scan meets a record's buckets first.
    for (int k : {int(i % 2), int(1 - i % 2)})
      CollectSegmentBuckets(s.a, s.b, all[k], probe ? &own[k] : nullptr, probe ? owner : nullptr,
                            probe ? &offset : nullptr, k ? &grid : nullptr);
    ASSERT_EQ(all[1], all[0]) << "segment " << i;
    if (probe) {
      ASSERT_EQ(own[1], own[0]) << "segment " << i;
      owned += own[0].size();
    }
    found += all[0].size();
    for (const FaceBucket* bk : all[0]) ASSERT_NE(bk->owner, &g.objects[3]);
  }
  EXPECT_GT(found, 3000u);
  EXPECT_GT(owned, 0u);
}

// Thousands of small boxes far off, a few near ones and a ground under all: the cells shrink
// to the small instances' size, so a short segment's candidates are a few records, and they
// still give the plain scan's buckets in its order.
TEST_F(BucketIndex, ManySmallInstancesGetSmallCells) {
  Mesh box, ground;
  BuildBoxMesh(box, 1.0f, 1.0f, 1.0f);
  BuildPlaneMesh(ground, 400, 400, 2);
  for (int i = 0; i < 3000; ++i)
    AddObject(box, Matrix3::Translation(Point3(float(i % 100) - 50.0f, float(i / 100) * 1.5f - 20.0f, -300.0f - float(i % 7))), -1);
  for (int i = 0; i < 3; ++i) AddObject(box, Matrix3::Scale(Point3(6, 6, 6)) * Matrix3::Translation(Point3(i * 9.0f - 9, 0, -40)), -1);
  AddObject(ground, Matrix3::RotateX(-1.3f) * Matrix3::Translation(Point3(0, -30, -200)), -1);
  LineEngineGlobals& g = Context();
  DetectionScope scope(g, 150.0f, nullptr);
  g.ExcludeForDetection();
  BucketGrid grid;
  ASSERT_TRUE(grid.Build(g));
  std::mt19937 rng(7);
  // mostly over the small boxes, some anywhere
  std::uniform_real_distribution<float> sx(kWidth * 0.3f, kWidth * 0.7f), sy(kHeight * 0.35f, kHeight * 0.65f),
      step(-3, 3);
  BucketList plain, gridded;
  size_t candidates = 0, found = 0;
  for (int i = 0; i < 2000; ++i) {
    const Point2 a(sx(rng), sy(rng)), b = a + Point2(step(rng), step(rng));
    CollectSegmentBuckets(a, b, plain, nullptr, nullptr, nullptr);
    CollectSegmentBuckets(a, b, gridded, nullptr, nullptr, nullptr, &grid);
    ASSERT_EQ(gridded, plain) << "segment " << i;
    found += plain.size();
    FBox2 box;
    box += a;
    box += b;
    const int32_t* first = nullptr;
    size_t count = 0;
    ASSERT_TRUE(grid.Candidates(box, first, count));
    candidates += count;
  }
  EXPECT_GT(found, 2000u);
  EXPECT_LT(candidates, 2000u * 40) << "a short segment meets few cells' records";
}

// The intersection stage's pairs of records, found through a grid of their camera boxes, are
// the plain loop's over every pair: touching boxes in rows (corners and faces shared), boxes
// in one place, a ground under all, a record that needs no intersection lines, instances in
// no line set and one excluded.
TEST_F(BucketIndex, InstancePairsAreThePlainLoopsPairs) {
  AddLineset();
  Zvr3Lineset* noIsect = AddLineset();
  SetKind(noIsect, LINE_VISIBLE, EDGE_ISECT, false);
  Mesh box, ground;
  BuildBoxMesh(box, 1.0f, 1.0f, 1.0f);
  BuildPlaneMesh(ground, 300, 300, 2);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0, 1);
  for (int i = 0; i < 1200; ++i) {
    const Point3 at(float(i % 40) - 20.0f, float(i / 40 % 10) - 5.0f, -40.0f - float(i / 400) * 1.0f);
    const int set = i % 97 == 0 ? -1 : i % 89 == 0 ? 1 : 0;
    AddObject(box, Matrix3::Translation(at), set);
  }
  for (int i = 0; i < 100; ++i) {
    const float s = 0.05f + 4.0f * u(rng) * u(rng);
    AddObject(box, Matrix3::Scale(Point3(s, s, s)) * Matrix3::Translation(Point3(40 * u(rng) - 20, 10 * u(rng) - 5, -38 - 8 * u(rng))), 0);
  }
  for (int i = 0; i < 3; ++i) AddObject(box, Matrix3::Translation(Point3(3, 1, -41)), 0);
  AddObject(ground, Matrix3::Translation(Point3(0, 0, -45)), 0);
  AddObject(box, Matrix3::Translation(Point3(0, 0, 5)), 0);  // behind the camera
  LineEngineGlobals& g = Context();
  LinesetAssignment assignment;
  ASSERT_EQ(assignment.Build(effect, &gc, 0), 1);
  LineDrawOptions options;
  options.Init();
  options.excludeInstance = 7;
  DetectionScope scope(g, 150.0f, &options);
  g.ExcludeForDetection();
  std::vector<std::pair<int, int>> plain, found;
  const int n = int(g.objects.size());
  for (int a = 0; a < n; ++a)
    for (int b = a; b < n; ++b)
      if (InstancePairWanted(g, assignment, a, b)) plain.emplace_back(a, b);
  FindInstancePairs(g, assignment, found);
  EXPECT_EQ(found, plain);
  EXPECT_GT(plain.size(), 5000u);
}

// A record whose screen box is not a number is listed in every cell, on grids taller than
// wide and wider than tall: a column (or row) of small boxes spans the grid, and a ground
// behind them, its box spoilt, covers the frame; every short segment over the frame gets
// the plain scan's buckets through the grid.
TEST_F(BucketIndex, ARecordWhoseBoxIsNotANumberIsListedInEveryCell) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const bool tall : {true, false}) {
    SCOPED_TRACE(tall ? "tall" : "wide");
    instances.clear();
    meshes.clear();
    const int w = tall ? 160 : 640, h = tall ? 640 : 160;
    Perspective(60.0f, w, h);
    Mesh box, ground;
    BuildBoxMesh(box, 1.0f, 1.0f, 1.0f);
    BuildPlaneMesh(ground, 400, 400, 8);
    AddObject(ground, Matrix3::Translation(Point3(0, 0, -60)), -1);
    for (int i = -10; i <= 10; ++i) {
      const Point3 at = tall ? Point3(0.0f, float(i) * 6.0f, -30.0f) : Point3(float(i) * 6.0f, 0.0f, -30.0f);
      AddObject(box, Matrix3::Translation(at), -1);
    }
    LineEngineGlobals& g = Context();
    DetectionScope scope(g, 0.0f, nullptr);
    g.ExcludeForDetection();
    ASSERT_TRUE(g.objects[0].Usable());
    g.objects[0].screenBox.pmin = Point2(nan, nan);
    g.objects[0].screenBox.pmax = Point2(nan, nan);
    BucketGrid grid;
    ASSERT_TRUE(grid.Build(g));
    BucketList plain, gridded;
    size_t grounds = 0;
    for (int y = 2; y < h; y += 9) {
      for (int x = 3; x < w; x += 13) {
        const Point2 a = Point2(float(x), float(y)), b = a + Point2(2.5f, 1.5f);
        CollectSegmentBuckets(a, b, plain, nullptr, nullptr, nullptr);
        CollectSegmentBuckets(a, b, gridded, nullptr, nullptr, nullptr, &grid);
        ASSERT_EQ(gridded, plain) << "segment at " << x << "," << y;
        for (const FaceBucket* bk : plain) grounds += bk->owner == &g.objects[0];
      }
    }
    EXPECT_GT(grounds, 500u) << "the ground lies behind every segment";
    g.FreeObjects();
  }
}

// Records that would fill more cell places than the grid allows leave it unbuilt, and a
// segment's buckets then come from the plain scan.
TEST_F(BucketIndex, GridStandsAsideWhenTheRecordsFillTooManyCells) {
  Mesh ground;
  BuildPlaneMesh(ground, 80, 80, 2);
  for (int i = 0; i < 3; ++i) AddObject(ground, Matrix3::Translation(Point3(0, 0, -20.0f - i)), -1);
  LineEngineGlobals& g = Context();
  DetectionScope scope(g, 0.0f, nullptr);
  g.ExcludeForDetection();
  BucketGrid grid;
  // Each ground covers the whole frame: 20 x 15 cells of 32 pixels.
  EXPECT_TRUE(grid.Build(g, 3 * 20 * 15));
  EXPECT_FALSE(grid.Build(g, 3 * 20 * 15 - 1));
  EXPECT_FALSE(grid.Ready());
  BucketList plain, gridded;
  CollectSegmentBuckets(Point2(100, 100), Point2(104, 101), plain, nullptr, nullptr, nullptr);
  CollectSegmentBuckets(Point2(100, 100), Point2(104, 101), gridded, nullptr, nullptr, nullptr, &grid);
  EXPECT_EQ(gridded, plain);
  EXPECT_EQ(plain.size(), 3u);
}

// Thin triangles of every width from edge-on to plain, both windings, some through the near
// limit and some of those edge-on to the camera, packed in a few buckets' boxes: a point the point-in-triangle test puts inside a face
// never lies outside its group's box. Points are taken on the faces' own lines beyond their
// corners, where a thin face passes the test outside its box, and all over the bucket.
TEST_F(BucketIndex, FaceGroupsHoldEveryPointTheirFacesHold) {
  Mesh fan;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < 96; ++i) {
    const float width = std::pow(10.0f, -7.0f + 7.0f * float(i % 24) / 23.0f);  // 1e-7 .. 1
    const Point3 apex(u(rng) * 3, u(rng) * 2, -10);
    const Point3 along = Normalize(Point3(u(rng), u(rng), 0.0f)) * (1.0f + 2.0f * std::fabs(u(rng)));
    const Point3 side = Point3(-along.y, along.x, 0) * width;
    Point3 b = apex + along + side, c = apex + along - side;
    // Every third group of 8 faces (4 triangles, both windings) goes through the near limit:
    // clipped polygons, some seen edge-on from the camera, which no degenerate test culls.
    const int special = (i / 4) % 3 == 1 ? i % 4 : -1;
    if (special == 0) b.z = 0.5f;
    if (special == 1) b.z = c.z = 0.5f;
    if (special >= 2) {
      // two corners behind the camera, in a plane through it (or nearly)
      const Point3 w = Normalize(Point3(u(rng), u(rng), 0.0f)) + Point3(0, 0, special == 2 ? 0.0f : 1e-5f);
      b = apex * -0.05f + w * 0.3f;
      c = apex * -0.05f - w * 0.1f;
    }
    const int v = fan.addVert(apex);
    fan.addVert(b);
    fan.addVert(c);
    fan.addFace(v, v + 1, v + 2);
    fan.addFace(v, v + 2, v + 1);
  }
  // Plain faces with one corner behind the camera: clipped to quadrilaterals whose fourth
  // corner reaches past the other three.
  for (int i = 0; i < 8; ++i) {
    const Point3 apex(u(rng) * 3, u(rng) * 2, -10);
    const int v = fan.addVert(apex);
    fan.addVert(apex + Point3(1.5f, 0.2f, 0));
    fan.addVert(Point3(u(rng) * 0.1f, u(rng) * 0.1f, 0.5f));
    fan.addFace(v, v + 1, v + 2);
    fan.addFace(v, v + 2, v + 1);
  }
  AddObject(fan, Matrix3(), -1);
  LineEngineGlobals& g = Context();
  ObjectLineData& rec = g.objects[0];
  uint32_t n = 0;
  const FaceBucket* buckets = rec.GetBuckets(&n);
  ASSERT_NE(buckets, nullptr);
  ASSERT_GT(n, 3u);

  size_t inside = 0, skipped = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const FaceBucket& b = buckets[k];
    FaceGroups groups;
    MakeFaceGroups(rec, b, groups);
    std::vector<Point2> points;
    std::uniform_real_distribution<float> bx(b.screenBox.pmin.x, b.screenBox.pmax.x),
        by(b.screenBox.pmin.y, b.screenBox.pmax.y);
    for (int i = 0; i < 4000; ++i) points.emplace_back(bx(rng), by(rng));
    // Each face the bucket keeps, with its class and its 3 or 4 screen corners.
    const auto eachFace = [&](auto&& visit) {
      int at = 0;
      for (int i = 0; i < b.faceCount; ++i) {
        const uint8_t c = rec.faceClass[b.firstFace + i];
        if (IsCulled(c)) continue;
        const int np = (c & FACE_NEARCLIP_MASK) == 1 ? 4 : 3;
        visit(i, c, rec.facePolys + b.firstPolyPoint + at, np);
        at += np;
      }
    };
    eachFace([&](int, uint8_t, const Point2* p, int np) {
      for (int j = 0; j < np; ++j) {
        const Point2 from = p[j], to = p[(j + 1) % np];
        for (float t = -3.0f; t <= 4.0f; t += 0.0625f) {
          const Point2 q = from + (to - from) * t;
          points.push_back(q);
          points.emplace_back(std::nextafter(q.x, 1e30f), q.y);
          points.emplace_back(q.x, std::nextafter(q.y, -1e30f));
        }
      }
    });
    eachFace([&](int i, uint8_t c, const Point2* p, int np) {
      if (c & FACE_NO_MASK) return;
      const int gi = i / kFaceGroupSize;
      for (const Point2& q : points) {
        if (!b.screenBox.Contains(q)) continue;
        const bool in = PointInTriangle(q, p[0], p[1], p[2]) || (np == 4 && PointInTriangle(q, p[0], p[2], p[3]));
        if (in) {
          ++inside;
          ASSERT_FALSE(groups.Misses(gi, q)) << "bucket " << k << " face " << i << " at " << q.x << "," << q.y;
        } else if (groups.Misses(gi, q)) {
          ++skipped;
        }
      }
    });
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_GT(inside, 1000u);
  EXPECT_GT(skipped, 10000u) << "the groups narrow nothing";
}

// With the groups, every bucket test gives the plain walk's answer at random points and
// depths over a few spheres in front of each other.
TEST_F(BucketIndex, BucketTestsAnswerAlikeWithAndWithoutGroups) {
  Mesh sphere;
  BuildSphereMesh(sphere, 1.0f, 20);
  AddObject(sphere, Matrix3::Translation(Point3(0, 0, -8)), -1);
  AddObject(sphere, Matrix3::Translation(Point3(0.8f, 0.3f, -10)), -1);
  AddObject(sphere, Matrix3::Scale(Point3(3, 0.05f, 3)) * Matrix3::RotateX(1.4f) * Matrix3::Translation(Point3(-0.5f, 0, -12)), -1);
  LineEngineGlobals& g = Context();
  BucketGrid grid;
  ASSERT_TRUE(grid.Build(g));
  BucketList all;
  CollectSegmentBuckets(Point2(0, 0), Point2(kWidth, kHeight), all, nullptr, nullptr, nullptr, &grid);
  CollectSegmentBuckets(Point2(0, kHeight), Point2(kWidth, 0), all, nullptr, nullptr, nullptr, &grid);
  ASSERT_FALSE(all.empty());
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0, 1);
  const LineCamera& cam = g.camera;
  size_t hits = 0;
  for (int i = 0; i < 20000; ++i) {
    const FaceBucket& b = *all[i % all.size()];
    const FaceGroups* groups = grid.GroupsOf(b);
    ASSERT_NE(groups, nullptr);
    const Point2 q(b.screenBox.pmin.x + (b.screenBox.pmax.x - b.screenBox.pmin.x) * u(rng),
                   b.screenBox.pmin.y + (b.screenBox.pmax.y - b.screenBox.pmin.y) * u(rng));
    const Point3 S = UnprojectFromScreen(cam, q, -6.0f - 8.0f * u(rng));
    LineRay ray{Point3(0, 0, 0), S / S.Length()};
    const float tmax = S.Length();
    const SegmentFaces faces{b.owner, int(i % 7), nullptr, -1};
    const bool occluded = IsOccluded(b, ray, tmax, 0.0f, q, faces);
    EXPECT_EQ(IsOccluded(b, ray, tmax, 0.0f, q, faces, groups), occluded);
    EXPECT_EQ(IsCovered(b, ray, q, faces, groups), IsCovered(b, ray, q, faces));
    EXPECT_EQ(IsMasked(b, ray, tmax, 0.0f, q, faces, groups), IsMasked(b, ray, tmax, 0.0f, q, faces));
    float n0 = 3.4e38f, n1 = 3.4e38f;
    EXPECT_EQ(FindNearestHit(b, ray, n1, 0.0f, q, faces, groups), FindNearestHit(b, ray, n0, 0.0f, q, faces));
    EXPECT_EQ(n1, n0);
    hits += occluded;
  }
  EXPECT_GT(hits, 1000u);
}

}  // namespace
