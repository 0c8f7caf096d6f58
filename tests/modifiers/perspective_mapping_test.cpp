#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fixtures.h"
#include "modifiers/perspective_mapping.h"

namespace {

SWPointEntry Range(float length, float fov, float twist = 0, float offH = 0, float offV = 0) {
  SWPointEntry e;
  e.rangeValue = length;
  e.fov = fov;
  e.twist = twist;
  e.offsetH = offH;
  e.offsetV = offV;
  return e;
}

struct Mapping : ModifierScene {
  INode* camera = nullptr;
  PerspectiveMapping map;
  void SetUp() override { camera = MakeCamera(45.0f); }
  void Build(std::vector<SWPointEntry> entries, float falloff = 0, float offH = 0, float offV = 0) {
    const float start[2] = {-offH, -offV};
    map.Build(0, entries, camera, falloff, start);
  }
};

TEST_F(Mapping, WorkedExample) {
  Build({Range(100, 45), Range(100, 90)});
  ASSERT_EQ(map.NumKeys(), 3);
  const float expectS[3] = {41.4214f, 141.4214f, 241.4214f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(map.Key(i).D, 100.0f * (i + 1), 1e-3f);
    EXPECT_NEAR(map.Key(i).S, expectS[i], 1e-3f);
  }
  EXPECT_NEAR(map.Interpolate(1, 0.5f).S, 91.4214f, 1e-3f);
  const Point3 p150 = map.TransformPoint({10, -20, -150}, 0);
  EXPECT_NEAR(p150.x / 10.0f, 0.6796f, 1e-4f);
  EXPECT_NEAR(p150.y / -20.0f, 0.6796f, 1e-4f);
  EXPECT_EQ(p150.z, -150.0f);
  EXPECT_NEAR(map.TransformPoint({10, 0, -250}, 0).x / 10.0f, 0.5410f, 1e-4f);
  for (float z : {-1.0f, -50.0f, -99.0f}) EXPECT_TRUE(Near(map.TransformPoint({7, 3, z}, 0), {7, 3, z}));
}

TEST_F(Mapping, OneSwitchPointAtTheCameraFovIsTheIdentity) {
  for (float falloff : {0.0f, 0.5f, 1.0f}) {
    Build({Range(100, 45)}, falloff);
    for (float z : {-0.5f, -30.0f, -100.0f, -150.0f, -1000.0f})
      EXPECT_TRUE(Near(map.TransformPoint({12, -5, z}, 0), {12, -5, z}, 1e-3f)) << falloff << " " << z;
  }
}

TEST_F(Mapping, LensDistortionMovesRadiiInsideTheFrame) {
  Build({Range(100, 45)});
  // At depth 100 the frame's half width S is 41.42; a point at E = 0.25 on the x axis.
  const float S = map.Key(0).S;
  const float x = 0.25f * S * std::sqrt(2.0f);
  EXPECT_NEAR(map.TransformPoint({x, 0, -100}, 1.0f).x / x, 1.75f, 1e-4f);
  EXPECT_NEAR(map.TransformPoint({x, 0, -100}, -1.0f).x / x, 0.4375f, 1e-4f);
  EXPECT_NEAR(map.TransformPoint({x, 0, -100}, 0.5f).x / x, 1.375f, 1e-4f);
  // The centre and points outside the frame stay.
  EXPECT_TRUE(Near(map.TransformPoint({0, 0, -100}, 1.0f), {0, 0, -100}));
  const float out = 1.5f * S * std::sqrt(2.0f);
  EXPECT_NEAR(map.TransformPoint({out, 0, -100}, 1.0f).x, out, 1e-3f);
}

TEST_F(Mapping, FalloffBlendsAcrossBoundariesButNotTheEnds) {
  Build({Range(100, 45), Range(100, 90)}, 1.0f);
  // Without falloff the width has a kink at depth 100; the blend rounds it off.
  const PerspectiveKey k0 = map.Interpolate(0, 0.25f);
  EXPECT_NEAR(k0.S, 41.4214f * 0.25f, 1e-3f) << "first half of the first range is not blended";
  const PerspectiveKey at = map.Interpolate(0, 0.99f);
  EXPECT_GT(at.S, 0.99f * 41.4214f) << "blended towards the wider next range";
  // Continuous across the boundary.
  EXPECT_NEAR(map.Interpolate(0, 1.0f).S, map.Interpolate(1, 0.0f).S, 1e-3f);
  EXPECT_NEAR(map.Interpolate(0, 1.0f).D, 100.0f, 1e-3f);
  // Depth follows the query.
  for (float x : {0.6f, 0.8f, 0.95f}) EXPECT_NEAR(map.Interpolate(0, x).D, 100.0f * x, 1e-2f);
}

TEST_F(Mapping, BehindTheCameraAndBeyondTheLastRangeContinueLinearly) {
  Build({Range(100, 45, 0, 10, 0), Range(100, 45, 0, 20, 0)});
  // Offsets: key 0 moves x by -10 over 100 units, key 1 by -20 more; the camera key at 0.
  EXPECT_NEAR(map.Key(0).X, -10.0f, 1e-4f);
  EXPECT_NEAR(map.Key(1).X, -30.0f, 1e-4f);
  EXPECT_NEAR(map.Key(2).X, -50.0f, 1e-4f);
  // Behind the camera: the offset continues with the start slope (-0.1 per unit of depth).
  const Point3 behind = map.TransformPoint({1, 1, 20}, 0);
  EXPECT_NEAR(behind.x, 1.0f + 0.1f * (-20.0f - 1e-6f), 1e-3f);
  // Beyond the extension (depth 300): the last range's offset slope (-0.2).
  const Point3 beyond = map.TransformPoint({0, 0, -400}, 0);
  EXPECT_NEAR(beyond.x, 50.0f + 0.2f * 100.0f, 1e-2f);
}

TEST_F(Mapping, InvertedRangesMirrorAndOrthographicRangesKeepTheirWidth) {
  SWPointEntry inv = Range(100, 45);
  inv.invert = 1;
  Build({inv});
  EXPECT_TRUE(Near(map.TransformPoint({4, 2, -50}, 0), {-4, -2, -50}));
  SWPointEntry ortho = Range(100, 90);
  ortho.ortho = 1;
  Build({Range(100, 45), ortho});
  EXPECT_NEAR(map.Key(1).S, map.Key(0).S, 1e-4f);
  // In an orthographic range farther points grow back to their size at its start.
  const Point3 p = map.TransformPoint({10, 0, -200}, 0);
  EXPECT_NEAR(p.x, 10.0f * 200.0f * 0.414214f / 41.4214f, 1e-2f);
}

TEST_F(Mapping, RangeNodesSetDepthsThatNeverDecrease) {
  INode* marker = ip->CreateObjectNode(nullptr, _T("marker"));
  marker->SetNodeTM(0, Matrix3::Translation({0, 0, -50}));
  SWPointEntry byNode = Range(0, 45);
  byNode.rangeNode = marker;
  Build({Range(100, 45), byNode, Range(100, 60)});
  EXPECT_NEAR(map.Key(0).D, 100.0f, 1e-4f);
  EXPECT_NEAR(map.Key(1).D, 100.0f, 1e-4f) << "a node nearer than the previous end: length 0";
  EXPECT_NEAR(map.Key(2).D, 200.0f, 1e-4f);
  marker->SetNodeTM(0, Matrix3::Translation({5, 5, -180}));
  Build({Range(100, 45), byNode});
  EXPECT_NEAR(map.Key(1).D, 180.0f, 1e-3f);
}

TEST_F(Mapping, TwistTurnsAboutTheViewAxis) {
  Build({Range(100, 45, 90)});
  // Twist 90 degrees is T = -pi/2 at the far end; at depth 100 the point turns clockwise.
  const Point3 p = map.TransformPoint({1, 0, -100}, 0);
  EXPECT_TRUE(Near(p, {0, -1, -100}, 1e-4f));
  // Points off the x axis turn rigidly too: each keeps its distance from the axis.
  struct Case {
    float twist, x, y, ex, ey;
  } cases[] = {
      {90, 0, 1, 1, 0},    {90, 3, -2, -2, -3},          {-90, 3, -2, 2, 3},
      {180, 3, -2, -3, 2}, {60, 2, 0, 1, -1.7320508f},   {60, 0, 2, 1.7320508f, 1},
      {-45, 1, 1, 0, 1.4142136f},
  };
  for (const Case& c : cases) {
    Build({Range(100, 45, c.twist)});
    for (float z : {-50.0f, -100.0f})
      EXPECT_TRUE(Near(map.TransformPoint({c.x, c.y, z}, 0), {c.ex, c.ey, z}, 2e-4f))
          << "twist " << c.twist << " point " << c.x << "," << c.y << " depth " << -z;
  }
}

TEST_F(Mapping, OffsetsAccumulateAlongEachAxisOnItsOwn) {
  // Each range moves the centre by -offset/100 per unit of its length, horizontally and
  // vertically apart; at the camera's field of view only the offsets move points.
  Build({Range(100, 45, 0, 10, -5), Range(50, 45, 0, -20, 30), Range(100, 45, 0, 4, 6)});
  ASSERT_EQ(map.NumKeys(), 4);
  const float keyX[4] = {-10, 0, -4, -8}, keyY[4] = {5, -10, -16, -22};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(map.Key(i).X, keyX[i], 1e-4f) << "key " << i;
    EXPECT_NEAR(map.Key(i).Y, keyY[i], 1e-4f) << "key " << i;
  }
  struct Case {
    float depth, x, y;  // where the axis point lands
  } cases[] = {
      {50, 5, -2.5f}, {100, 10, -5}, {125, 5, 2.5f}, {150, 0, 10},
      {200, 2, 13},   {250, 4, 16},  {300, 6, 19},   {450, 12, 28},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Near(map.TransformPoint({0, 0, -c.depth}, 0), {c.x, c.y, -c.depth}, 1e-3f)) << c.depth;
}

TEST_F(Mapping, TwistsBlendAcrossBoundariesAndSharedTwistsTurnAlike) {
  // The ranges see the camera's own field of view, so the mapping only turns points.
  auto angle = [&](float z) {
    const Point3 p = map.TransformPoint({10, 0, z}, 0);
    EXPECT_NEAR(std::hypot(p.x, p.y), 10.0f, 1e-3f) << z;
    return std::atan2(p.y, p.x) * 57.29578f;
  };
  Build({Range(100, 45, 30), Range(100, 45, 30), Range(100, 45, 30)}, 1.0f);
  for (float z : {-120.0f, -150.0f, -199.0f, -250.0f, -400.0f}) EXPECT_NEAR(angle(z), -30.0f, 1e-4f) << z;
  Build({Range(100, 45, 0), Range(100, 45, 60)}, 1.0f);
  float last = 1.0f;
  for (float z = -50.0f; z >= -300.0f; z -= 10.0f) {
    const float a = angle(z);
    EXPECT_LE(a, last + 1e-4f) << "the turn grows with depth: " << z;
    EXPECT_GE(a, -60.0f - 1e-4f) << z;
    last = a;
  }
  EXPECT_NEAR(angle(-50.0f), 0.0f, 1e-4f) << "the first half of the first range is not blended";
  EXPECT_NEAR(angle(-300.0f), -60.0f, 1e-4f);
  EXPECT_GT(angle(-100.0f), -30.0f);
  EXPECT_LT(angle(-100.0f), 0.0f);
}

TEST_F(Mapping, NoCameraNoMapping) {
  std::vector<SWPointEntry> e{Range(100, 60)};
  const float start[2] = {0, 0};
  INode* notCamera = MeshNode(FoldedQuad(), _T("mesh"));
  map.Build(0, e, notCamera, 0, start);
  EXPECT_TRUE(map.Empty());
  EXPECT_TRUE(e.empty()) << "the entries are taken over";
  Mesh m = FoldedQuad();
  DeformMesh(map, m, 0);
  EXPECT_TRUE(Near(m.getVert(2), {1, 1, 0.5f}));
  const PerspectiveKey z = map.Interpolate(0, 0.5f);
  EXPECT_EQ(z.S, 0.0f);
}

// A 90 degree range starting at the camera halves the image of everything at depth 100
// compared to the 45 degree camera... scaled by A / tan(45).
TEST_F(Mapping, DeformMeshFollowsSelectionLevelsAndSoftSelection) {
  Build({Range(1000, 90)});
  const float w = 0.41421356f;  // tan 22.5 / tan 45
  Mesh base;
  base.setNumVerts(4);
  for (int i = 0; i < 4; ++i) base.setVert(i, {10.0f * (i + 1), 0, -100});
  base.setNumFaces(2);
  base.face(0).setVerts(0, 1, 2);
  base.face(1).setVerts(1, 2, 3);
  struct Case {
    const char* what;
    DWORD level;
    void (*select)(Mesh&);
    bool moved[4];
  };
  const Case cases[] = {
      {"object", MESH_OBJECT, [](Mesh&) {}, {true, true, true, true}},
      {"vertex", MESH_VERTEX, [](Mesh& m) { m.vertSel.SetSize(4); m.vertSel.Set(2); }, {false, false, true, false}},
      {"edge", MESH_EDGE, [](Mesh& m) { m.edgeSel.SetSize(6); m.edgeSel.Set(3 * 1 + 2); }, {false, true, false, true}},
      {"face", MESH_FACE, [](Mesh& m) { m.faceSel.SetSize(2); m.faceSel.Set(0); }, {true, true, true, false}},
  };
  for (const Case& c : cases) {
    Mesh m = base;
    m.selLevel = c.level;
    c.select(m);
    DeformMesh(map, m, 0);
    for (int i = 0; i < 4; ++i) {
      const float expect = c.moved[i] ? 10.0f * (i + 1) * w : 10.0f * (i + 1);
      EXPECT_NEAR(m.getVert(i).x, expect, 1e-3f) << c.what << " vertex " << i;
    }
  }
  Mesh soft = base;
  soft.setVDataSupport(VDATA_SELECT);
  soft.vertexFloat(VDATA_SELECT)[0] = 0.5f;
  soft.vertexFloat(VDATA_SELECT)[1] = 0.0f;
  soft.vertexFloat(VDATA_SELECT)[2] = -1.0f;
  DeformMesh(map, soft, 0);
  EXPECT_NEAR(soft.getVert(0).x, 10.0f + (10.0f * w - 10.0f) * 0.5f, 1e-3f) << "half way";
  EXPECT_NEAR(soft.getVert(1).x, 20.0f, 1e-4f);
  EXPECT_NEAR(soft.getVert(2).x, 30.0f - (30.0f * w - 30.0f), 1e-3f) << "negative weights push away";
  EXPECT_NEAR(soft.getVert(3).x, 40.0f * w, 1e-3f);

  MNMesh poly;
  poly.SetFromTri(base);
  poly.selLevel = MNM_SL_EDGE;
  poly.E(0)->SetFlag(MN_SEL);
  const int a = poly.E(0)->v1, b = poly.E(0)->v2;
  DeformMNMesh(map, poly, 0);
  for (int i = 0; i < 4; ++i) {
    const bool moved = i == a || i == b;
    EXPECT_NEAR(poly.P(i).x, moved ? 10.0f * (i + 1) * w : 10.0f * (i + 1), 1e-3f);
  }
}

// Deforming a mesh maps each vertex exactly as TransformPoint does, lens included, whatever
// the vertex count and wherever the vertices lie: inside and outside the lens circle, on the
// axis, in blends, past the last range and behind the camera.
TEST_F(Mapping, DeformedVerticesMatchTransformPointBitForBit) {
  Build({Range(60, 45, 0, 5), Range(80, 80, 25, -10, 4), Range(100, 30, -40)}, 0.6f);
  Mesh base;
  const int n = 403;  // not a whole number of any batch
  base.setNumVerts(n);
  for (int i = 0; i < n; ++i) {
    const float t = float(i) / float(n - 1);
    const float radius = i % 7 == 0 ? 0.0f : 400.0f * t * t;
    base.setVert(i, {radius * std::cos(17.0f * t), radius * std::sin(11.0f * t) * 0.6f,
                     10.0f - 400.0f * t});
  }
  const Matrix3 toCam = Inverse(camera->GetObjectTM(0));
  const Matrix3 toWorld = camera->GetObjectTM(0);
  for (float lens : {0.0f, 0.2f, 1.0f, -0.35f, -1.0f}) {
    for (bool soft : {false, true}) {
      Mesh m = base;
      m.selLevel = MESH_OBJECT;
      if (soft) {
        m.setVDataSupport(VDATA_SELECT);
        for (int i = 0; i < n; ++i) m.vertexFloat(VDATA_SELECT)[i] = i % 3 == 0 ? 1.0f : 0.25f * float(i % 5);
      }
      DeformMesh(map, m, lens);
      int inside = 0;
      for (int i = 0; i < n; ++i) {
        const Point3 v = base.getVert(i);
        Point3 want = toWorld.PointTransform(map.TransformPoint(toCam.PointTransform(v), lens));
        if (lens != 0.0f && !(want == toWorld.PointTransform(map.TransformPoint(toCam.PointTransform(v), 0))))
          ++inside;
        if (soft) {
          const float w = m.vertexFloat(VDATA_SELECT)[i];
          if (w != 1.0f) want = v + (want - v) * w;
        }
        const Point3 got = m.getVert(i);
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "lens " << lens << (soft ? " soft" : "") << " vertex " << i << ": " << got.x << ","
            << got.y << "," << got.z << " against " << want.x << "," << want.y << "," << want.z;
      }
      if (lens != 0.0f) {
        EXPECT_GT(inside, 100) << lens;
      }
    }
  }
}

// Orthographic ranges keep the width they start with, through the extension past the last
// key and beyond it: a point at depth z in a frame 41.42 wide shows at z / 100 of its size.
TEST_F(Mapping, OrthographicRangesKeepTheirWidthPastTheLastKey) {
  SWPointEntry ortho45 = Range(100, 45), ortho90 = Range(100, 90);
  ortho45.ortho = ortho90.ortho = 1;
  struct Case {
    const char* what;
    std::vector<SWPointEntry> entries;
    float depth, scale;
  } cases[] = {
      {"first and only range, inside", {ortho45}, 50, 0.5f},
      {"first and only range, its extension", {ortho45}, 200, 2},
      {"first and only range, beyond", {ortho45}, 400, 4},
      {"last of two, its extension", {Range(100, 45), ortho90}, 300, 3},
      {"last of two, beyond", {Range(100, 45), ortho90}, 400, 4},
  };
  for (const Case& c : cases) {
    Build(c.entries);
    const Point3 p = map.TransformPoint({10, -4, -c.depth}, 0);
    EXPECT_NEAR(p.x, 10 * c.scale, 1e-3f) << c.what;
    EXPECT_NEAR(p.y, -4 * c.scale, 1e-3f) << c.what;
  }
}

// At the camera's field of view only the offsets move the axis point. Before the first key
// they run from the start offsets (the camera key) and continue behind the camera along that
// slope; the extension after the last key repeats the last range's length and offsets.
TEST_F(Mapping, OffsetsBeforeTheFirstKeyAndAfterTheLast) {
  struct Case {
    const char* what;
    std::vector<SWPointEntry> entries;
    float startH, startV, depth, x, y;
  } cases[] = {
      // Camera key (-6, 4), first key (0, 0) at 100: slopes 0.06 and -0.04 per unit.
      {"start offsets half way", {Range(100, 45)}, 6, -4, 50, 3, -2},
      {"start offsets at the first key", {Range(100, 45)}, 6, -4, 100, 0, 0},
      {"start offsets behind the camera", {Range(100, 45)}, 6, -4, -20, 7.2f, -4.8f},
      // Keys -10 at 100 and -20 at 150; the extension ends at 200 with -30, then -0.2 per unit.
      {"extension of a shorter last range, half way", {Range(100, 45, 0, 10), Range(50, 45, 0, 20)}, 0, 0, 175, 25, 0},
      {"extension of a shorter last range, its end", {Range(100, 45, 0, 10), Range(50, 45, 0, 20)}, 0, 0, 200, 30, 0},
      {"beyond the extension", {Range(100, 45, 0, 10), Range(50, 45, 0, 20)}, 0, 0, 300, 50, 0},
      {"extension of a shorter last range, vertical", {Range(100, 45, 0, 0, -10), Range(50, 45, 0, 0, -20)}, 0, 0, 175, 0, -25},
  };
  for (const Case& c : cases) {
    Build(c.entries, 0, c.startH, c.startV);
    EXPECT_TRUE(Near(map.TransformPoint({0, 0, -c.depth}, 0), {c.x, c.y, -c.depth}, 1e-3f)) << c.what;
  }
}

// A range node's depth is its distance from the camera along the camera's view axis,
// wherever the camera stands and whichever way it looks.
TEST_F(Mapping, RangeNodeDepthsAreMeasuredAlongTheCamerasViewAxis) {
  INode* marker = ip->CreateObjectNode(nullptr, _T("marker"));
  SWPointEntry byNode = Range(0, 45);
  byNode.rangeNode = marker;
  struct Case {
    const char* what;
    Matrix3 camera;
    Point3 marker;
  } cases[] = {
      {"moved camera", Matrix3::Translation({5, 5, 40}), {0, 0, -140}},
      {"moved camera looking along +z", Matrix3::RotateX(3.14159265f) * Matrix3::Translation({5, 5, 40}), {9, -3, 220}},
  };
  for (const Case& c : cases) {
    camera->SetNodeTM(0, c.camera);
    marker->SetNodeTM(0, Matrix3::Translation(c.marker));
    Build({byNode, Range(100, 45)});
    ASSERT_EQ(map.NumKeys(), 3) << c.what;
    EXPECT_NEAR(map.Key(0).D, 180.0f, 1e-3f) << c.what;
    EXPECT_NEAR(map.Key(1).D, 280.0f, 1e-3f) << c.what;
  }
}

// The twist runs straight from key to key when nothing blends, and past the last key stays
// at the last range's. Twist t turns (10, 0) to (10 cos t, -10 sin t).
TEST_F(Mapping, TwistsRunStraightBetweenKeysAndHoldPastTheLast) {
  struct Case {
    const char* what;
    float first, second, depth, x, y;
  } cases[] = {
      {"half way from 0 to 90", 0, 90, 150, 7.0710678f, -7.0710678f},
      {"a quarter of the way from 30 to -30", 30, -30, 125, 9.6592583f, -2.5881905f},
      {"half way from 30 to -30", 30, -30, 150, 10, 0},
      {"the extension", 0, 90, 300, 0, -10},
      {"beyond the extension", 0, 90, 400, 0, -10},
  };
  for (const Case& c : cases) {
    Build({Range(100, 45, c.first), Range(100, 45, c.second)});
    EXPECT_TRUE(Near(map.TransformPoint({10, 0, -c.depth}, 0), {c.x, c.y, -c.depth}, 2e-4f)) << c.what;
  }
}

// The lens circle is the frame the point lands in, after the range's scale, mirror and
// offsets: a point mapped to a quarter of that frame's radius (E = 0.25) moves out by 1.375
// at lens 0.5 and in to 0.71875 at lens -0.5, wherever it started.
TEST_F(Mapping, LensCircleIsTheFrameThePointLandsIn) {
  SWPointEntry inverted = Range(100, 45), ortho = Range(100, 45);
  inverted.invert = 1;
  ortho.ortho = 1;
  struct Case {
    const char* what;
    SWPointEntry entry;
    float lens, x, depth, expect;
  } cases[] = {
      // Width -41.42 at 100: the point mirrors to -14.64.
      {"inverted range", inverted, 0.5f, 14.644661f, 100, -20.136409f},
      // Width 41.42 at 200 too: 7.32 doubles to 14.64.
      {"orthographic range", ortho, 0.5f, 7.3223305f, 200, 20.136409f},
      // Width 100 at 100: 85.36 shrinks to 35.36, a quarter of 100 sqrt 2.
      {"wider range", Range(100, 90), 0.5f, 85.355339f, 100, 48.613591f},
      {"wider range, barrel", Range(100, 90), -0.5f, 85.355339f, 100, 25.411795f},
      // The centre moves by -10: 4.64 lands at 14.64.
      {"offset range", Range(100, 45, 0, 10), 0.5f, 4.644661f, 100, 20.136409f},
  };
  for (const Case& c : cases) {
    Build({c.entry});
    const Point3 p = map.TransformPoint({c.x, 0, -c.depth}, c.lens);
    EXPECT_NEAR(p.x, c.expect, 1e-3f) << c.what;
    EXPECT_NEAR(p.y, 0.0f, 1e-4f) << c.what;
  }
}

}  // namespace
