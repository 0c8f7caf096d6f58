// The edge stages on input a script or a damaged scene can give them: a face naming a vertex
// its mesh lacks, and OutsideLength far past its range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/edges/hidden_lines.h"
#include "engine_fixture.h"
#include "primitives.h"

namespace {

using DamagedInput = EngineScene;

TEST_F(DamagedInput, AFaceNamingAMissingVertexHasNoNormalAndDrawsNothing) {
  AddLineset();
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Matrix3::Translation(Point3(0, 0, -10)));
  // Damaged after the fixture read the mesh: far past the end of the vertex array.
  const int bad = 1;
  meshes.back().face(bad).v[2] = 0x40000000;
  ASSERT_EQ(Build(), 1);
  ObjectLineData& rec = GetLineEngineGlobals().objects[0];
  const Point3* normals = rec.GetFaceNormals();
  ASSERT_NE(normals, nullptr);
  EXPECT_EQ(normals[bad], Point3(0, 0, 0));
  EXPECT_NEAR(normals[0].Length(), 1.0f, 1e-5f);
  EXPECT_TRUE(IsCulled(rec.GetFaceClasses()[bad]));
  EXPECT_FALSE(Records(LINE_VISIBLE, EDGE_OUTLINE).empty()) << "the other faces still draw";
}

// A band 60,000 units wide and 100 high straight ahead, seen by a parallel camera at one
// pixel per unit: its long borders leave the frame on both sides by far more than
// OutsideLength's range.
struct OutsideLength : EngineScene {
  void SetUp() override {
    EngineScene::SetUp();
    Parallel(float(kWidth));
    AddLineset();
    Mesh strip;
    strip.addVert(Point3(-3e4f, -50, 0));
    strip.addVert(Point3(3e4f, -50, 0));
    strip.addVert(Point3(3e4f, 50, 0));
    strip.addVert(Point3(-3e4f, 50, 0));
    strip.addFace(0, 1, 2, 1, 0);
    strip.addFace(0, 2, 3, 1, 0);
    AddObject(strip, Matrix3::Translation(Point3(0, 0, -10)));
  }
  // The horizontal reach of the outline records built with the length.
  void Reach(float length, float& lo, float& hi, size_t& count) {
    effect->GetParamBlock(0)->SetValue(kLineOutsideLength, 0, length);
    ASSERT_EQ(Build(), 1);
    const std::vector<EdgePoint> recs = Records(LINE_VISIBLE, EDGE_OUTLINE);
    lo = 1e30f;
    hi = -1e30f;
    for (const EdgePoint& e : recs) {
      lo = std::min({lo, e.p0.x, e.p1.x});
      hi = std::max({hi, e.p0.x, e.p1.x});
    }
    count = recs.size();
  }
};

TEST_F(OutsideLength, PastItsRangeCountsAsTheRangesEnd) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float length, grown;
  } cases[] = {
      {150, 150},  {1000, 1000}, {0, 0},  // in range: the rectangle grows by the value
      {5000, 1000}, {7e8f, 1000}, {1e9f, 1000}, {3.4e38f, 1000}, {inf, 1000},
      {-50, 0},     {-inf, 0},    {nan, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    float lo = 0.0f, hi = 0.0f;
    size_t count = 0;
    Reach(c.length, lo, hi, count);
    ASSERT_EQ(count, 2u) << "one record per border";
    EXPECT_NEAR(lo, -c.grown, 0.01f);
    EXPECT_NEAR(hi, kWidth + c.grown, 0.01f);
  }
}

TEST(SegmentSamples, CountIsCappedWhateverTheLength) {
  LineEngineGlobals& g = GetLineEngineGlobals();
  RenderGlobalContext gc;
  gc.devWidth = 100;
  gc.devHeight = 100;
  gc.projType = PROJ_PARALLEL;
  gc.xscale = 1;
  gc.yscale = -1;
  g.Setup(&gc, 0, 0);
  SampleBits bits;
  const BucketList none;
  SampleSegmentVisibility(Point2(0, 0), Point2(10, 0), Point3(0, 0, -1), Point3(10, 0, -1), none,
                          SegmentFaces(), nullptr, nullptr, nullptr, bits);
  EXPECT_EQ(bits.count, 16);
  SampleSegmentVisibility(Point2(0, 0), Point2(3e9f, 0), Point3(0, 0, -1), Point3(3e9f, 0, -1),
                          none, SegmentFaces(), nullptr, nullptr, nullptr, bits);
  EXPECT_EQ(bits.count, kMaxSegmentSamples);
  EXPECT_EQ(bits.hidden.size(), size_t(kMaxSegmentSamples));
  g.FreeObjects();
}

}  // namespace
