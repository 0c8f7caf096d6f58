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

// Each setting of the camera modifier and of its switch points changed alone, read through
// the blocks as a bound object sees them. The fixture is the worked example: a 45 degree
// camera, the first point 100 units at 45 degrees, the second 100 units at 90 degrees; frame
// half widths 41.42 at depth 100, 141.42 at 200 (tan 22.5 = 0.41421). A point (10, 4) at
// depth 150 shrinks to 0.67962 of itself there, at depth 200 to 0.58579, and stays as it is
// at depths up to 100.
TEST_F(MappingValues, EverySettingAloneMovesPointsAsWorkedOut) {
  using Set = void (*)(Zvr3PerspectiveCamMod*, IParamBlock2* first, IParamBlock2* second);
  struct Case {
    const char* what;
    Set set;
    Point3 p;  // camera space
    float ex, ey;
  } cases[] = {
      {"nothing changed", [](auto, auto, auto) {}, {10, 4, -150}, 6.7962f, 2.7185f},
      {"nothing changed, first range", [](auto, auto, auto) {}, {10, 4, -50}, 10, 4},
      // The second range starts at 50 and is 120.71 wide at 150.
      {"first range's length", [](auto, IParamBlock2* a, auto) { a->SetValue(kSwRangeValue, 0, 50.0f); },
       {10, 4, -150}, 5.1472f, 2.0589f},
      // A range node 50 units out ends the first range there, as a length of 50 would.
      {"first range ended by a node",
       [](auto, IParamBlock2* a, auto) {
         INode* marker = GetCOREInterface()->CreateObjectNode(nullptr, _T("marker"));
         marker->SetNodeTM(0, Matrix3::Translation({0, 0, -50}));
         a->SetValue(kSwRangeObject, 0, static_cast<ReferenceTarget*>(marker));
         a->SetValue(kSwRangeType, 0, 1);
       },
       {10, 4, -150}, 5.1472f, 2.0589f},
      {"first range's node kept while its length counts",
       [](auto, IParamBlock2* a, auto) {
         INode* marker = GetCOREInterface()->CreateObjectNode(nullptr, _T("marker"));
         marker->SetNodeTM(0, Matrix3::Translation({0, 0, -50}));
         a->SetValue(kSwRangeObject, 0, static_cast<ReferenceTarget*>(marker));
       },
       {10, 4, -150}, 6.7962f, 2.7185f},
      // Ended by a node that is not there: no first range; the 90 degree one starts at the
      // camera, every point at tan 22.5.
      {"first range ended by no node", [](auto, IParamBlock2* a, auto) { a->SetValue(kSwRangeType, 0, 1); },
       {10, 4, -150}, 4.1421f, 1.6569f},
      // Widths 100 and 200 at depths 100 and 200: 150 at 150, every point at tan 22.5.
      {"first range's field of view", [](auto, IParamBlock2* a, auto) { a->SetValue(kSwFov, 0, 90.0f); },
       {10, 4, -150}, 4.1421f, 1.6569f},
      // Its own 90 degrees give way to the camera's 45: nothing changes.
      {"first range takes the camera's field of view",
       [](auto, IParamBlock2* a, auto) {
         a->SetValue(kSwFov, 0, 90.0f);
         a->SetValue(kSwFovInit, 0, 1);
       },
       {10, 4, -150}, 6.7962f, 2.7185f},
      // Width -41.42 at 100: mirrored at 50; the second range then grows to 58.58 at 200.
      {"first range inverted, inside", [](auto, IParamBlock2* a, auto) { a->SetValue(kSwInvert, 0, 1); },
       {10, 4, -50}, -10, -4},
      {"first range inverted, the range after it", [](auto, IParamBlock2* a, auto) { a->SetValue(kSwInvert, 0, 1); },
       {10, 4, -200}, 14.1421f, 5.6569f},
      // Orthographic from the camera on: width 41.42 at 50 too, points halve.
      {"first range orthographic", [](auto, IParamBlock2* a, auto) { a->SetValue(kSwOrtho, 0, 1); },
       {10, 4, -50}, 5, 2},
      // The camera key shares the first twist: the whole range turns by -90 degrees.
      {"first range twisted", [](auto, IParamBlock2* a, auto) { a->SetValue(kSwTwist, 0, 90.0f); },
       {10, 4, -50}, 4, -10},
      // The centre moves by -10 over the first 100 units: by -5 at 50.
      {"first range's horizontal offset", [](auto, IParamBlock2* a, auto) { a->SetValue(kSwOffsetH, 0, 10.0f); },
       {10, 4, -50}, 15, 4},
      {"first range's vertical offset", [](auto, IParamBlock2* a, auto) { a->SetValue(kSwOffsetV, 0, 10.0f); },
       {10, 4, -50}, 10, 9},
      // 57.74 + 41.42 = 99.16 at 200, 70.29 at 150.
      {"second range's field of view", [](auto, auto, IParamBlock2* b) { b->SetValue(kSwFov, 0, 60.0f); },
       {10, 4, -150}, 8.8395f, 3.5358f},
      {"second range takes the camera's field of view", [](auto, auto, IParamBlock2* b) { b->SetValue(kSwFovInit, 0, 1); },
       {10, 4, -150}, 10, 4},
      {"second range orthographic", [](auto, auto, IParamBlock2* b) { b->SetValue(kSwOrtho, 0, 1); },
       {10, 4, -150}, 15, 6},
      // Width 41.42 - 100 = -58.58 at 200: 82.84 / -58.58 = -sqrt 2.
      {"second range inverted", [](auto, auto, IParamBlock2* b) { b->SetValue(kSwInvert, 0, 1); },
       {10, 4, -200}, -14.1421f, -5.6569f},
      // (10, 4) turned by -90 degrees is (4, -10).
      {"second range twisted", [](auto, auto, IParamBlock2* b) { b->SetValue(kSwTwist, 0, 90.0f); },
       {10, 4, -200}, 2.3431f, -5.8579f},
      {"second range's horizontal offset", [](auto, auto, IParamBlock2* b) { b->SetValue(kSwOffsetH, 0, 10.0f); },
       {10, 4, -200}, 15.8579f, 2.3431f},
      {"second range's vertical offset", [](auto, auto, IParamBlock2* b) { b->SetValue(kSwOffsetV, 0, 10.0f); },
       {10, 4, -200}, 5.8579f, 12.3431f},
      // The start offsets move the camera key by -6: half of it at depth 50.
      {"camera modifier's horizontal offset",
       [](Zvr3PerspectiveCamMod* m, auto, auto) { m->GetParamBlock(0)->SetValue(kPcOffsetH, 0, 6.0f); },
       {10, 4, -50}, 13, 4},
      {"camera modifier's vertical offset",
       [](Zvr3PerspectiveCamMod* m, auto, auto) { m->GetParamBlock(0)->SetValue(kPcOffsetV, 0, 6.0f); },
       {10, 4, -50}, 10, 7},
      // Falloff 50 %: the blend runs from 75 to 125; at 100 the curve sits half way, width
      // 0.25 * 31.07 + 0.5 * 41.42 + 0.25 * 66.42 = 45.08.
      {"camera modifier's falloff",
       [](Zvr3PerspectiveCamMod* m, auto, auto) { m->GetParamBlock(0)->SetValue(kPcFalloff, 0, 50.0f); },
       {10, 4, -100}, 9.1879f, 3.6752f},
      // A point at a quarter of the frame's radius (41.42 sqrt 2 / 4 = 14.64): lens 50 %
      // scales it by 1.375, lens -50 % by 0.71875.
      {"camera modifier's lens distortion",
       [](Zvr3PerspectiveCamMod* m, auto, auto) { m->GetParamBlock(0)->SetValue(kPcLensDistortion, 0, 50.0f); },
       {14.644661f, 0, -100}, 20.136409f, 0},
      {"camera modifier's negative lens distortion",
       [](Zvr3PerspectiveCamMod* m, auto, auto) { m->GetParamBlock(0)->SetValue(kPcLensDistortion, 0, -50.0f); },
       {14.644661f, 0, -100}, 10.525850f, 0},
  };
  INode* camera = MakeCamera(45.0f);
  for (const Case& c : cases) {
    ReferenceHolder holder;
    auto* mod = static_cast<Zvr3PerspectiveCamMod*>(GetPerspectiveCamModDesc()->Create(FALSE));
    holder.SetRef(mod);
    auto* second = static_cast<Zvr3PerspectiveSWPoint*>(GetSWPointDesc()->Create(FALSE));
    second->GetBlock()->SetValue(kSwFov, 0, 90.0f);
    mod->SetSWPoints({mod->GetSWPoint(0), second}, 0);
    c.set(mod, mod->GetSWPoint(0)->GetBlock(), second->GetBlock());
    Interval valid = FOREVER;
    mod->EvaluateParameters(0, valid);
    mod->BuildMapping(0, camera, map);
    ASSERT_EQ(map.NumKeys(), 3) << c.what;
    const Point3 q = map.TransformPoint(c.p, mod->LensDistortionFraction());
    EXPECT_NEAR(q.x, c.ex, 2e-3f) << c.what;
    EXPECT_NEAR(q.y, c.ey, 2e-3f) << c.what;
    EXPECT_EQ(q.z, c.p.z) << c.what;
    holder.SetNumRefs(0);
  }
}

}  // namespace
