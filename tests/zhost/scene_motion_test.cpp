// Nodes and cameras animated by keys in the scene: placements and the lens interpolated
// between keys, children carried along, keys kept by binary scenes, faults named by place.
#include <gtest/gtest.h>

#include <cmath>

#include "geomobject.h"
#include "scene_archive.h"
#include "test_scene.h"

namespace {

constexpr TimeValue kFrame = 160;  // ticks per frame at 30 frames per second
constexpr float kDeg = 3.14159265f / 180.0f;

void ExpectNear(const Point3& got, const Point3& expected, const char* what) {
  EXPECT_NEAR(got.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(got.y, expected.y, 1e-3f) << what;
  EXPECT_NEAR(got.z, expected.z, 1e-3f) << what;
}

// A camera flying a quarter circle round the origin with its lens widening, a box that
// slides, turns and is scaled, a sphere riding on the box, and a cylinder standing still.
const char kMovingScene[] = R"({
  "render": {"frames": [0, 10]},
  "camera": {"name": "Cam", "position": {"keys": [[0, [0, -100, 0]], [10, [100, 0, 0]]]},
             "target": [0, 0, 0], "fov": {"keys": [[0, 40], [10, 60]]}},
  "objects": [
    {"name": "Mover", "mesh": {"primitive": "box", "width": 4, "length": 4, "height": 4},
     "position": {"keys": [[0, [0, 0, 0]], [10, [10, 20, 0]]]},
     "rotation": {"keys": [[0, [0, 0, 0]], [10, [0, 0, 90]]]}, "scale": 2},
    {"name": "Rider", "mesh": {"primitive": "sphere", "radius": 1}, "parent": "Mover", "position": [5, 0, 0]},
    {"name": "Still", "mesh": {"primitive": "cylinder", "radius": 1, "height": 3}, "position": [0, 50, 0]}]
})";

INode* NodeNamed(const TCHAR* name) {
  INodeList nodes;
  CollectSubtree(GetCOREInterface()->GetRootNode(), nodes);
  for (INode* n : nodes)
    if (MSTR(n->GetName()) == name) return n;
  return nullptr;
}

float FovAt(INode* camera, TimeValue t) {
  auto* cam = dynamic_cast<CameraObject*>(camera->GetObjectRef());
  CameraState cs;
  Interval valid = FOREVER;
  if (!cam || cam->EvalCameraState(t, valid, &cs) != REF_SUCCEED) return -1.0f;
  return cs.fov;
}

// What the scene says at frames 0, 2, 5, 10 and beyond the last key (a fifth of the way
// tells forwards from backwards, which the midpoint cannot).
void ExpectTheSceneMoves() {
  INode* mover = NodeNamed(_T("Mover"));
  INode* rider = NodeNamed(_T("Rider"));
  INode* still = NodeNamed(_T("Still"));
  INode* cam = NodeNamed(_T("Cam"));
  ASSERT_TRUE(mover && rider && still && cam);
  ExpectNear(mover->GetNodeTM(0).GetTrans(), Point3(0, 0, 0), "mover at 0");
  ExpectNear(mover->GetNodeTM(2 * kFrame).GetTrans(), Point3(2, 4, 0), "mover at 2");
  ExpectNear(mover->GetNodeTM(5 * kFrame).GetTrans(), Point3(5, 10, 0), "mover at 5");
  ExpectNear(mover->GetNodeTM(20 * kFrame).GetTrans(), Point3(10, 20, 0), "mover held after its last key");
  // Scaled by 2, turned 90 degrees about z, then moved: the rider's (5, 0, 0) lands on (10, 30, 0).
  ExpectNear(rider->GetNodeTM(10 * kFrame).GetTrans(), Point3(10, 30, 0), "rider at 10");
  ExpectNear(rider->GetNodeTM(0).GetTrans(), Point3(10, 0, 0), "rider at 0");
  // Asked again at the first time after another: nothing kept from the other time.
  ExpectNear(rider->GetNodeTM(10 * kFrame).GetTrans(), Point3(10, 30, 0), "rider at 10 again");
  for (TimeValue t : {0, 5 * kFrame, 10 * kFrame})
    ExpectNear(still->GetNodeTM(t).GetTrans(), Point3(0, 50, 0), "still");
  EXPECT_EQ(still->GetMotion(), nullptr);

  const Matrix3 view = cam->GetNodeTM(5 * kFrame);
  ExpectNear(view.GetTrans(), Point3(50, -50, 0), "camera at 5");
  ExpectNear(view.GetRow(2), Normalize(Point3(1, -1, 0)), "the camera looks at the target");
  ExpectNear(cam->GetNodeTM(2 * kFrame).GetTrans(), Point3(20, -80, 0), "camera at 2");
  EXPECT_NEAR(FovAt(cam, 0), 40 * kDeg, 1e-5f);
  EXPECT_NEAR(FovAt(cam, 2 * kFrame), 44 * kDeg, 1e-5f);
  EXPECT_NEAR(FovAt(cam, 5 * kFrame), 50 * kDeg, 1e-5f);
  EXPECT_NEAR(FovAt(cam, 30 * kFrame), 60 * kDeg, 1e-5f);
}

struct SceneMotion : testing::Test {
  void SetUp() override { ResetHostScene(); }
  void TearDown() override { ResetHostScene(); }
};

TEST_F(SceneMotion, KeysMoveNodesTheirChildrenAndTheLens) {
  auto scene = LoadSceneText(kMovingScene);
  ExpectTheSceneMoves();
}

TEST_F(SceneMotion, BinaryScenesKeepTheKeys) {
  auto scene = LoadSceneText(kMovingScene);
  const std::wstring path = ScratchFolder() + L"moving.zsc";
  std::string error;
  ASSERT_TRUE(SaveSceneArchive(path, scene->Settings(), scene->Camera(), error)) << error;
  scene.reset();
  ResetHostScene();
  SceneRenderSettings settings;
  INode* camera = nullptr;
  ASSERT_TRUE(LoadSceneArchive(path, settings, camera, error)) << error;
  ExpectTheSceneMoves();
}

// Each placement value keyed alone, sampled between its keys: what a local axis (or, for a
// zero axis, the origin) becomes. Keys listed out of time order still run forwards, and a
// node holds its first key before it.
TEST_F(SceneMotion, EachKeyedPlacementValueBetweenItsKeys) {
  const float h = 0.70710678f;  // cos and sin of 45 degrees
  const struct {
    const char* keys;
    int frame;
    Point3 axis, want;
  } cases[] = {
      {R"("scale": {"keys": [[0, 1], [10, 6]]})", 2, {1, 1, 1}, {2, 2, 2}},
      {R"("scale": {"keys": [[0, [1, 1, 1]], [10, [6, 11, 1]]]})", 2, {1, 1, 1}, {2, 3, 1}},
      {R"("scale": {"keys": [[0, [1, 1, 1]], [10, [6, 11, 1]]]})", 2, {0, 0, 0}, {0, 0, 0}},
      {R"("rotation": {"keys": [[0, [0, 0, 0]], [10, [90, 0, 0]]]})", 5, {0, 1, 0}, {0, h, h}},
      {R"("rotation": {"keys": [[0, [0, 0, 0]], [10, [0, 90, 0]]]})", 5, {1, 0, 0}, {h, 0, -h}},
      {R"("rotation": {"keys": [[0, [0, 0, 0]], [10, [0, 0, 90]]]})", 5, {1, 0, 0}, {h, h, 0}},
      {R"("rotation": {"keys": [[0, [0, 0, 0]], [10, [0, 0, 90]]]}, "position": [1, 2, 3])", 5,
       {0, 0, 0}, {1, 2, 3}},
      {R"("position": {"keys": [[10, [10, 0, 30]], [0, [0, 5, 0]]]})", 2, {0, 0, 0}, {2, 4, 6}},
      {R"("position": {"keys": [[4, [4, 0, 0]], [8, [8, 0, 0]]]})", 0, {0, 0, 0}, {4, 0, 0}},
      {R"("position": {"keys": [[4, [4, 0, 0]], [8, [8, 0, 0]]]})", 7, {0, 0, 0}, {7, 0, 0}},
      {R"("position": {"keys": [[4, [4, 0, 0]], [8, [8, 0, 0]]]}, "scale": 3)", 7, {1, 0, 0},
       {3, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " at frame " + std::to_string(c.frame));
    ResetHostScene();
    auto scene = LoadSceneText(std::string(R"({"objects": [{"name": "A", "group": true, )") +
                               c.keys + "}]}");
    const Matrix3 tm = NodeNamed(_T("A"))->GetNodeTM(c.frame * kFrame);
    const bool origin = c.axis == Point3(0, 0, 0);
    ExpectNear(origin ? tm.GetTrans() : tm.VectorTransform(c.axis), c.want, c.keys);
  }

  // A keyed target, the eye still: the view turns to follow it.
  ResetHostScene();
  auto scene = LoadSceneText(R"({"camera": {"name": "Cam", "position": [0, -10, 0],
      "target": {"keys": [[0, [0, 0, 0]], [10, [10, -10, 0]]]}}})");
  INode* cam = NodeNamed(_T("Cam"));
  ExpectNear(cam->GetNodeTM(5 * kFrame).GetRow(2), Normalize(Point3(-1, -1, 0)), "looks at (5, -5, 0)");
  ExpectNear(cam->GetNodeTM(5 * kFrame).GetTrans(), Point3(0, -10, 0), "the eye stays");
  ExpectNear(cam->GetNodeTM(0).GetRow(2), Point3(0, -1, 0), "looks at the origin");
}

TEST_F(SceneMotion, BadKeysNameTheirPlace) {
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"objects": [{"name": "X", "group": true, "position": {"keys": []}}]})",
       "/objects/0/position/keys: expected at least one key"},
      {R"({"objects": [{"name": "X", "group": true, "position": {"keys": [[0]]}}]})",
       "/objects/0/position/keys/0: expected [frame, value]"},
      {R"({"objects": [{"name": "X", "group": true, "scale": {"keys": [[0, 1]], "ease": 1}}]})",
       "/objects/0/scale/ease: unknown key; the keys here are \"keys\""},
      {R"({"camera": {"name": "C", "fov": {"keys": [[0, 40], [5, 190]]}}})",
       "/camera/fov/keys/1/1: the field of view must be above 0 and at most 177.6 degrees"},
      {R"({"camera": {"name": "C", "position": {"keys": [[0, [0, -10, 0]], [5, [0, 0, 0]]]}, "target": [0, 0, 0]}})",
       "/camera/target: the target is where the eye is at frame 5"},
      {R"({"camera": {"name": "C", "target": {"keys": [[0, [0, 0, 0]]]}, "rotation": [0, 0, 0]}})",
       "/camera/rotation: give a target or a rotation, not both"},
  };
  for (const auto& c : cases) {
    ResetHostScene();
    EXPECT_EQ(LoadFault(c.json), c.message) << c.json;
  }
}

}  // namespace
