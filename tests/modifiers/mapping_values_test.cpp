// Hand-worked values of the perspective mapping where a single constant, sign or root decides
// the picture: orthographic cameras, the blend curve between unequal ranges, and the offsets
// as the camera modifier and its switch points hand them over.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "frame/reference_holder.h"
#include "modifiers/perspective_cam_mod.h"
#include "modifiers/perspective_mapping.h"

namespace {


SWPointEntry Numeric(float length, float fov) {
  SWPointEntry e;
  e.rangeValue = length;
  e.fov = fov;
  return e;
}

SWPointEntry CameraFov(float length) {
  SWPointEntry e;
  e.rangeValue = length;
  e.fovInit = 1;
  return e;
}

struct MappingValues : ModifierScene {
  PerspectiveMapping map;
  void Build(INode* camera, std::vector<SWPointEntry> entries, float falloff = 0) {
    const float start[2] = {0, 0};
    map.Build(0, entries, camera, falloff, start);
  }
};

TEST_F(MappingValues, OrthographicCamera) {
  // An orthographic camera of 45 degrees at target distance 100 shows a frame of half width
  // 41.42 at every depth.
  INode* camera = MakeCamera(45.0f, true, 100.0f);

  // Ranges that take the camera's own view leave every point where it is.
  Build(camera, {CameraFov(100), CameraFov(50)});
  ASSERT_FALSE(map.Empty());
  for (float z : {-1.0f, -50.0f, -100.0f, -120.0f, -400.0f})
    EXPECT_TRUE(Near(map.TransformPoint({12, -5, z}, 0), {12, -5, z}, 1e-3f)) << z;

  // A perspective range of 45 degrees seen through it: at its far end (depth 100) its frame
  // equals the camera's, half way it is half as wide (points double), and in the extension
  // at depth 200 twice as wide (points halve).
  Build(camera, {Numeric(100, 45)});
  struct Case {
    float z, scale;
  } cases[] = {{-50, 2.0f}, {-100, 1.0f}, {-200, 0.5f}};
  for (const Case& c : cases) {
    const Point3 p = map.TransformPoint({10, -4, c.z}, 0);
    EXPECT_NEAR(p.x, 10 * c.scale, 1e-3f) << c.z;
    EXPECT_NEAR(p.y, -4 * c.scale, 1e-3f) << c.z;
    EXPECT_EQ(p.z, c.z);
  }
}

TEST_F(MappingValues, BlendBetweenUnequalRanges) {
  // A 45 degree camera; ranges of 100 (45 degrees) and 200 (90 degrees); full falloff. The
  // blend around the first key runs from depth 50 to 200 along the curve through
  // (50, 20.71), (100, 41.42), (200, 141.42); a depth z sits at the curve parameter s with
  // 50 (1 - s)^2 + 200 s (1 - s) + 200 s^2 = z.
  INode* camera = MakeCamera(45.0f);
  Build(camera, {Numeric(100, 45), Numeric(200, 90)}, 1.0f);
  ASSERT_EQ(map.NumKeys(), 3);
  EXPECT_NEAR(map.Key(1).S, 241.4214f, 1e-3f);
  struct Case {
    int segment;
    float x;  // fraction of the segment
    float depth, S;
  } cases[] = {
      {0, 0.75f, 75, 34.0248f},   // s = 0.2247
      {0, 1.0f, 100, 51.4719f},   // s = 0.4142, above the kink's 41.42
      {1, 0.0f, 100, 51.4719f},   // the same point from the far side
      {1, 0.25f, 150, 93.5242f},  // s = 0.7321
  };
  for (const Case& c : cases) {
    const PerspectiveKey k = map.Interpolate(c.segment, c.x);
    EXPECT_NEAR(k.D, c.depth, 1e-3f) << c.segment << " " << c.x;
    EXPECT_NEAR(k.S, c.S, 2e-3f) << c.segment << " " << c.x;
  }
  // Where the blend starts and ends the width meets the straight segments without a step.
  const float step = 1.0f / 4096;
  for (float falloff : {0.3f, 0.5f, 1.0f}) {
    Build(camera, {Numeric(100, 45), Numeric(200, 90), Numeric(50, 20)}, falloff);
    for (int segment = 0; segment < map.NumKeys(); ++segment) {
      float last = map.Interpolate(segment, 0).S;
      for (float x = step; x <= 1.0f; x += step) {
        const float S = map.Interpolate(segment, x).S;
        ASSERT_LT(std::fabs(S - last), 0.5f) << "falloff " << falloff << " segment " << segment << " x " << x;
        last = S;
      }
    }
  }
}

TEST_F(MappingValues, OffsetsReachTheirOwnAxis) {
  INode* camera = MakeCamera(45.0f);
  ReferenceHolder holder;
  auto* mod = static_cast<Zvr3PerspectiveCamMod*>(GetPerspectiveCamModDesc()->Create(FALSE));
  holder.SetRef(mod);
  mod->GetParamBlock(0)->SetValue(kPcOffsetH, 0, 5.0f);
  mod->GetParamBlock(0)->SetValue(kPcOffsetV, 0, 3.0f);
  IParamBlock2* point = mod->GetSWPoint(0)->GetBlock();
  point->SetValue(kSwRangeValue, 0, 100.0f);
  point->SetValue(kSwFovInit, 0, 1);
  point->SetValue(kSwOffsetH, 0, 10.0f);
  point->SetValue(kSwOffsetV, 0, 20.0f);
  Interval valid = FOREVER;
  mod->EvaluateParameters(0, valid);
  mod->BuildMapping(0, camera, map);
  ASSERT_FALSE(map.Empty());
  // The start offsets move the camera key the opposite way; each range shifts by its own
  // percentages of its length, the opposite way too.
  EXPECT_FLOAT_EQ(map.CameraKey().X, -5.0f);
  EXPECT_FLOAT_EQ(map.CameraKey().Y, -3.0f);
  EXPECT_FLOAT_EQ(map.Key(0).X, -10.0f);
  EXPECT_FLOAT_EQ(map.Key(0).Y, -20.0f);
  // So at the camera's own view a point at the range's end moves by (10, 20).
  const Point3 p = map.TransformPoint({1, 2, -100}, 0);
  EXPECT_NEAR(p.x, 11.0f, 1e-3f);
  EXPECT_NEAR(p.y, 22.0f, 1e-3f);
  holder.SetNumRefs(0);
}

}  // namespace
