// The JSON scene loader: what a scene builds, and the place and text of each fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "host_reference.h"
#include "primitives.h"
#include "refcontainer.h"
#include "test_scene.h"
#include "text.h"

namespace {

// Resets the host scene before and after each test, so the nodes, materials and host lists of one
// test never count in the next. The child count of four in the first test depends on this.
struct SceneLoading : testing::Test {
  void SetUp() override { ResetHostScene(); }
  void TearDown() override { ResetHostScene(); }

  // The OBJ cases' scene: one object, X, whose mesh is obj, read from w.obj in the scratch folder.
  static std::unique_ptr<SceneLoader> LoadObj(const std::string& obj) {
    // Resets by itself as well, because a test calls it once per case and each case adds a node
    // named X again.
    ResetHostScene();
    // The scene names w.obj relatively, and the warnings name it under the scratch folder, so the
    // file is written there before the load.
    WriteScratchFile(L"w.obj", obj);
    return LoadSceneText(R"({"objects": [{"name": "X", "mesh": {"file": "w.obj"}}]})");
  }
  // How a warning of that file begins, up to tail.
  static std::string ObjAt(const char* tail) {
    // Builds the start of a warning about w.obj, with path and full file name, then tail. Tail is
    // ", line " for warnings about one line, or ": " for warnings about the whole file.
    return "/objects/0/mesh/file: the mesh file \"" + Utf8(ScratchFolder()) + "w.obj\"" + tail;
  }
  // Answers -1 when X holds no mesh object, so a wrong object shows as a wrong face count rather
  // than a crash.
  static int FacesOfX(SceneLoader& scene) {
    auto* mesh = dynamic_cast<MeshObject*>(scene.FindNode("X")->GetObjectRef());
    return mesh ? mesh->GetMesh().numFaces() : -1;
  }
};

// Points within 1e-4 of each other count as equal, close enough for sums of floats and sines.
bool Near(const Point3& a, const Point3& b) { return (a - b).Length() < 1e-4f; }

TEST_F(SceneLoading, BuildsObjectsMaterialsAndSettings) {
  // Each section of a scene appears once here: render settings, one camera, one spot light, a map,
  // three materials and two objects.
  auto scene = LoadSceneText(R"({
    "render": {"size": [320, 200], "frames": [2, 5], "supersample": 2,
               "background": [0.1, 0.2, 0.3], "ambient": [0.05, 0.05, 0.05]},
    "camera": {"name": "Cam", "position": [0, -100, 50], "target": [0, 0, 0], "fov": 50},
    "lights": [{"name": "Key", "type": "spot", "position": [50, -50, 80], "target": [0, 0, 0],
                "color": [1, 0.9, 0.8], "intensity": 1.5, "shadows": true, "hotspot": 30,
                "falloff": 40}],
    "maps": {"Check": {"class": "Checker", "colors": [[1, 1, 1], [0, 0, 0]], "tiling": [4, 2]}},
    "materials": {
      "Red": {"class": "Standardmaterial", "diffuse": [0.8, 0.1, 0.1], "glossiness": 0.5},
      "Floor": {"class": "Standardmaterial", "diffuseMap": "Check"},
      "Both": {"class": "Multimaterial", "materials": ["Red", "Floor"]}
    },
    "objects": [
      {"name": "Box", "mesh": {"primitive": "box", "width": 10, "length": 20, "height": 5},
       "material": "Both"},
      {"name": "Pot", "mesh": {"primitive": "teapot", "radius": 8, "segments": 6},
       "material": "Red"}
    ]
  })");
  // The settings hold what the render block gave; its ambient is not checked here.
  const SceneRenderSettings& s = scene->Settings();
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 200);
  EXPECT_EQ(s.firstFrame, 2);
  EXPECT_EQ(s.lastFrame, 5);
  EXPECT_EQ(s.supersample, 2);
  EXPECT_EQ(s.background, Color(0.1f, 0.2f, 0.3f));

  INode* root = GetCOREInterface()->GetRootNode();
  // Maps and materials are not nodes, so the root holds exactly the camera, the light and the two
  // objects. Only the fixture's reset keeps nodes of other tests out of this count.
  ASSERT_EQ(root->NumberOfChildren(), 4);  // camera, light, two objects
  ASSERT_NE(scene->Camera(), nullptr);
  EXPECT_EQ(MSTR(scene->Camera()->GetName()), MSTR(_T("Cam")));
  auto* cam = dynamic_cast<CameraObject*>(scene->Camera()->GetObjectRef());
  ASSERT_NE(cam, nullptr);
  // The lens is stored in radians, so 50 degrees becomes 50 * pi / 180, about 0.8727.
  EXPECT_NEAR(cam->fov, 50.0f * 3.14159265f / 180.0f, 1e-5f);
  // The camera looks along its -Z at the target.
  const Matrix3 camTM = scene->Camera()->GetNodeTM(0);
  // From the eye at (0, -100, 50) to the target at the origin is (0, 100, -50). Both sides are
  // normalised, so only the direction counts.
  EXPECT_TRUE(Near(Normalize(-camTM.GetRow(2)), Normalize(Point3(0, 100, -50))));
  EXPECT_TRUE(Near(camTM.GetTrans(), Point3(0, -100, 50)));

  // A spot type becomes a SpotLight, and its keys land on the fields of that object.
  auto* spot = dynamic_cast<SpotLight*>(scene->FindNode("Key")->GetObjectRef());
  ASSERT_NE(spot, nullptr);
  EXPECT_TRUE(spot->castShadows);
  EXPECT_FLOAT_EQ(spot->intensity, 1.5f);
  EXPECT_FLOAT_EQ(spot->hotspot, 30.0f);

  auto* box = dynamic_cast<MeshObject*>(scene->FindNode("Box")->GetObjectRef());
  ASSERT_NE(box, nullptr);
  // A box mesh has six sides of two triangles each, which makes 12 faces.
  EXPECT_EQ(box->GetMesh().numFaces(), 12);
  // Box took the Multimaterial Both, whose two sub-materials are Red and Floor in the order
  // listed.
  auto* both = dynamic_cast<MultiMtl*>(scene->FindNode("Box")->GetMtl());
  ASSERT_NE(both, nullptr);
  ASSERT_EQ(both->NumSubMtls(), 2);
  // The sub-material is the very material named Red, pointer for pointer, so a name given in
  // several places shares one material.
  EXPECT_EQ(both->GetSubMtl(0), scene->FindMaterial("Red"));
  auto* red = dynamic_cast<StdMtl*>(scene->FindMaterial("Red"));
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->diffuse, Color(0.8f, 0.1f, 0.1f));
  EXPECT_FLOAT_EQ(red->glossiness, 0.5f);
  // The material takes its key in "materials" as its name.
  EXPECT_EQ(MSTR(red->GetName()), MSTR(_T("Red")));
  // Slot 0 of a standard material holds its diffuse map, here the Checker named Check.
  auto* checker = dynamic_cast<Checker*>(scene->FindMaterial("Floor")->GetSubTexmap(0));
  ASSERT_NE(checker, nullptr);
  // Colour 1 is the second colour given, black.
  EXPECT_EQ(checker->GetColor(1), Color(0, 0, 0));
  // The tiling's first value, 4, becomes the U scale at time 0.
  EXPECT_FLOAT_EQ(static_cast<StdUVGen*>(checker->GetTheUVGen())->GetUScl(0), 4.0f);
}

// Each size of each primitive reaches its own argument of the builder (all values apart, so
// that two swapped keys or a key read as the default shows), and a missing count takes its
// default. A box stands on its base; a plane lies flat about its centre.
TEST_F(SceneLoading, EachPrimitiveKeyReachesItsOwnSize) {
  // Each case pairs the JSON mesh with the builder called by hand on the sizes it should reach,
  // with defaults spelt out. Sphere segments default to 24, cylinder sides to 24, a torus to 24
  // segments and 12 sides, a plane to one division and a teapot to 24 segments.
  const struct {
    const char* mesh;
    std::function<bool(Mesh&)> build;
    Point3 lo, hi;  // bounds worked out by hand; lo == hi: none given
  } cases[] = {
      {R"({"primitive": "box", "width": 10, "length": 20, "height": 5})",
       [](Mesh& m) { return BuildBoxMesh(m, 10, 20, 5); }, {-5, -10, 0}, {5, 10, 5}},
      {R"({"primitive": "sphere", "radius": 3, "segments": 8})",
       [](Mesh& m) { return BuildSphereMesh(m, 3, 8); }, {-3, -3, -3}, {3, 3, 3}},
      {R"({"primitive": "sphere", "radius": 3})",
       [](Mesh& m) { return BuildSphereMesh(m, 3, 24); }, {-3, -3, -3}, {3, 3, 3}},
      {R"({"primitive": "cylinder", "radius": 2, "height": 7, "sides": 4})",
       [](Mesh& m) { return BuildCylinderMesh(m, 2, 7, 4); }, {-2, -2, 0}, {2, 2, 7}},
      {R"({"primitive": "cylinder", "radius": 2, "height": 7})",
       [](Mesh& m) { return BuildCylinderMesh(m, 2, 7, 24); }, {-2, -2, 0}, {2, 2, 7}},
      {R"({"primitive": "torus", "radius1": 6, "radius2": 1, "segments": 8, "sides": 4})",
       [](Mesh& m) { return BuildTorusMesh(m, 6, 1, 8, 4); }, {-7, -7, -1}, {7, 7, 1}},
      {R"({"primitive": "torus", "radius1": 6, "radius2": 1})",
       [](Mesh& m) { return BuildTorusMesh(m, 6, 1, 24, 12); }, {-7, -7, -1}, {7, 7, 1}},
      {R"({"primitive": "plane", "width": 8, "length": 2, "divisions": 3})",
       [](Mesh& m) { return BuildPlaneMesh(m, 8, 2, 3); }, {-4, -1, 0}, {4, 1, 0}},
      {R"({"primitive": "plane", "width": 8, "length": 2})",
       [](Mesh& m) { return BuildPlaneMesh(m, 8, 2, 1); }, {-4, -1, 0}, {4, 1, 0}},
      {R"({"primitive": "teapot", "radius": 4, "segments": 7})",
       [](Mesh& m) { return BuildTeapotMesh(m, 4, 7); }, {}, {}},
      {R"({"primitive": "teapot", "radius": 4})",
       [](Mesh& m) { return BuildTeapotMesh(m, 4, 24); }, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mesh);
    // Wraps the mesh text as the one object, P, of a scene.
    auto scene = LoadSceneText(std::string(R"({"objects": [{"name": "P", "mesh": )") + c.mesh + "}]}");
    auto* object = dynamic_cast<MeshObject*>(scene->FindNode("P")->GetObjectRef());
    ASSERT_NE(object, nullptr);
    const Mesh& got = object->GetMesh();
    Mesh want;
    // The loaded mesh must equal the hand-built one vertex by vertex. A swapped key or a key read
    // as its default gives other vertices or another count.
    ASSERT_TRUE(c.build(want));
    ASSERT_EQ(got.numVerts(), want.numVerts());
    EXPECT_EQ(got.numFaces(), want.numFaces());
    // The bounds start from the first vertex and grow over every vertex. A box 10 by 20 by 5 spans
    // -5 to 5, -10 to 10 and 0 to 5, standing on its base.
    Point3 lo = got.getVert(0), hi = lo;
    for (int i = 0; i < got.numVerts(); ++i) {
      EXPECT_EQ(got.getVert(i), want.getVert(i)) << i;
      const Point3 v = got.getVert(i);
      lo = Point3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
      hi = Point3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    // lo equal to hi marks a case with no bounds worked out: the teapots.
    if (!(c.lo == c.hi)) {
      EXPECT_TRUE(Near(lo, c.lo)) << lo.x << " " << lo.y << " " << lo.z;
      EXPECT_TRUE(Near(hi, c.hi)) << hi.x << " " << hi.y << " " << hi.z;
    }
    // Resets between cases, because each case names its object P again.
    ResetHostScene();
  }
}

TEST_F(SceneLoading, HierarchyAndGroupsPlaceChildrenInTheirParents) {
  // Each object is listed before its parent, so a parent is found whatever its place in the list.
  auto scene = LoadSceneText(R"({
    "objects": [
      {"name": "Arm", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1},
       "parent": "Body", "position": [10, 0, 0]},
      {"name": "Body", "mesh": {"primitive": "sphere", "radius": 5}, "parent": "Team",
       "position": [0, 0, 20], "rotation": [0, 0, 90]},
      {"name": "Team", "group": true, "position": [100, 0, 0]}
    ]
  })");
  INode* team = scene->FindNode("Team");
  INode* body = scene->FindNode("Body");
  INode* arm = scene->FindNode("Arm");
  EXPECT_EQ(body->GetParentNode(), team);
  EXPECT_EQ(arm->GetParentNode(), body);
  // Team is a closed group head. Body is a direct member, and Arm is a member through Body.
  EXPECT_TRUE(team->IsGroupHead());
  EXPECT_FALSE(team->IsOpenGroupHead());
  EXPECT_TRUE(body->IsGroupMember());
  EXPECT_TRUE(arm->IsGroupMember());
  // A group takes no object of its own.
  EXPECT_EQ(team->GetObjectRef(), nullptr);
  // Body sits at Team's (100, 0, 0) plus its own (0, 0, 20).
  EXPECT_TRUE(Near(body->GetNodeTM(0).GetTrans(), Point3(100, 0, 20)));
  // The body turns a quarter about z, so the arm's +x offset points along world +y.
  EXPECT_TRUE(Near(arm->GetNodeTM(0).GetTrans(), Point3(100, 10, 20)));
}

// An object's ID reaches its node as given, at both ends of its range and between; a group
// opens only when it says so.
TEST_F(SceneLoading, ObjectIdsAndOpenGroupsReachTheirNodes) {
  // IDs are given at both edges, 0 and 65535, and once between. None gives neither an objectId nor
  // an open key.
  auto scene = LoadSceneText(R"({"objects": [
    {"name": "None", "group": true},
    {"name": "Low", "group": true, "objectId": 0},
    {"name": "Some", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1}, "objectId": 7},
    {"name": "High", "group": true, "objectId": 65535, "open": false},
    {"name": "Open", "group": true, "open": true}
  ]})");
  // None and Low both answer 0, so on the node a missing ID looks like an ID of 0. Only Open gives
  // open true.
  const struct {
    const char* name;
    int id;
    bool open;
  } cases[] = {{"None", 0, false}, {"Low", 0, false}, {"Some", 7, false}, {"High", 65535, false},
               {"Open", 0, true}};
  for (const auto& c : cases) {
    INode* n = scene->FindNode(c.name);
    ASSERT_NE(n, nullptr) << c.name;
    // The object ID is read back from the node's G-buffer ID.
    EXPECT_EQ(n->GetGBufID(), c.id) << c.name;
    EXPECT_EQ(n->IsOpenGroupHead(), c.open) << c.name;
  }
}

TEST_F(SceneLoading, DeepHierarchiesLoadWhateverTheOrderOfTheList) {
  // 5000 levels under a group head, listed deepest first: each one unit along x.
  constexpr int kDepth = 5000;
  // Builds the names N0 to N4999.
  auto name = [](int i) {
    std::string n = "N";
    n += std::to_string(i);
    return n;
  };
  std::string objects;
  // Runs from N4999 down to N1. Each node is a group under the one before it and sits one unit
  // along x, so every child comes before its parent in the list. N0 follows last as the head,
  // making 5000 nodes.
  for (int i = kDepth - 1; i >= 1; --i)
    objects += R"({"name": ")" + name(i) + R"(", "group": true, "parent": ")" + name(i - 1) +
               R"(", "position": [1, 0, 0]}, )";
  auto scene = LoadSceneText(R"({"objects": [)" + objects +
                             R"({"name": "N0", "group": true, "position": [0, 0, 9]}]})");
  // The deepest node's parent must be N4998, found although it was listed after it.
  INode* deepest = scene->FindNode(name(kDepth - 1));
  EXPECT_EQ(deepest->GetParentNode(), scene->FindNode(name(kDepth - 2)));
  EXPECT_TRUE(deepest->IsGroupMember());
  // The head is not a member of its own group; every node below it is.
  EXPECT_FALSE(scene->FindNode("N0")->IsGroupMember());
  // 4999 steps of one unit along x, plus N0's 9 in z, put the deepest node at (4999, 0, 9).
  EXPECT_TRUE(Near(deepest->GetNodeTM(0).GetTrans(), Point3(kDepth - 1, 0, 9)));
}

TEST_F(SceneLoading, TransformsScaleRotateThenMove) {
  auto scene = LoadSceneText(R"({"objects": [
    {"name": "A", "mesh": {"primitive": "plane", "width": 2, "length": 2},
     "scale": [2, 3, 4], "rotation": [90, 0, 0], "position": [1, 2, 3]},
    {"name": "B", "mesh": {"primitive": "plane", "width": 2, "length": 2}, "scale": 5}
  ]})");
  // A is scaled by 2, 3 and 4 on x, y and z, turned 90 degrees about x, then moved to (1, 2, 3).
  const Matrix3 a = scene->FindNode("A")->GetNodeTM(0);
  // Local +y scaled by 3, turned a quarter about x onto +z.
  EXPECT_TRUE(Near(a.VectorTransform(Point3(0, 1, 0)), Point3(0, 0, 3)));
  // The move comes last, so scale and turn do not shift the position.
  EXPECT_TRUE(Near(a.GetTrans(), Point3(1, 2, 3)));
  // A single number scales all three axes alike, so (1, 1, 1) becomes (5, 5, 5).
  EXPECT_TRUE(Near(scene->FindNode("B")->GetNodeTM(0).VectorTransform(Point3(1, 1, 1)),
                   Point3(5, 5, 5)));
}

// Where an object's local axes end up for rotations about two and three axes: turned
// about x first, then y, then z. Each pair of axes shows its order, and y, z together
// the order a swap of the last two turns would break.
TEST_F(SceneLoading, RotatesAboutXThenYThenZ) {
  const float h = 0.5f, r = 0.8660254f;  // sin and cos of 30 degrees
  struct Case {
    const char* rotation;
    Point3 x, y, z;  // where local +x, +y, +z point
  } const cases[] = {
      {"[90, 90, 0]", {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
      {"[90, 0, 90]", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"[0, 90, 90]", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
      {"[0, 90, 30]", {0, 0, -1}, {-h, r, 0}, {r, h, 0}},
      {"[90, 90, 90]", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  // Traced for [90, 90, 0]: the turn about x leaves +x alone, and the turn about y then takes it
  // to (0, 0, -1). +y goes to +z about x, and +z goes to +x about y, giving (1, 0, 0). For [0, 90,
  // 30], +y is untouched by the turn about y and turned 30 degrees about z, to (-h, r, 0).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    // Resets per case, because each case names its group A.
    ResetHostScene();
    // A group with no mesh, so only its transform counts; the position is kept apart from the
    // rotation.
    auto scene = LoadSceneText(std::string(R"({"objects": [{"name": "A", "group": true,
        "position": [1, 2, 3], "rotation": )") + c.rotation + "}]}");
    const Matrix3 tm = scene->FindNode("A")->GetNodeTM(0);
    EXPECT_TRUE(Near(tm.VectorTransform(Point3(1, 0, 0)), c.x));
    EXPECT_TRUE(Near(tm.VectorTransform(Point3(0, 1, 0)), c.y));
    EXPECT_TRUE(Near(tm.VectorTransform(Point3(0, 0, 1)), c.z));
    EXPECT_TRUE(Near(tm.GetTrans(), Point3(1, 2, 3)));
  }
}

TEST_F(SceneLoading, ReadsObjMeshesBesideTheScene) {
  // Four vertices and two faces, each face under a usemtl of its own.
  WriteScratchFile(L"quad.obj",
                   "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl a\nf 1 2 3\nusemtl b\nf 1 3 4\n");
  auto scene = LoadSceneText(R"({"objects": [{"name": "Quad", "mesh": {"file": "quad.obj"}}]})");
  auto* obj = dynamic_cast<MeshObject*>(scene->FindNode("Quad")->GetObjectRef());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetMesh().numVerts(), 4);
  EXPECT_EQ(obj->GetMesh().numFaces(), 2);
  // The second face's material, b, is the second name to appear, so it takes material ID 1 while a
  // takes 0.
  EXPECT_EQ(obj->GetMesh().face(1).getMatID(), 1);
}

TEST_F(SceneLoading, LightsTakeDirectionsAndTheirTypes) {
  auto scene = LoadSceneText(R"({"lights": [
    {"name": "Sun", "type": "directional", "direction": [0, 0, -1], "color": [1, 1, 0.5]},
    {"name": "Fill", "type": "omni", "position": [5, 5, 5], "intensity": 0.3}
  ]})");
  INode* sun = scene->FindNode("Sun");
  // A directional light becomes a DirectLight object.
  EXPECT_NE(dynamic_cast<DirectLight*>(sun->GetObjectRef()), nullptr);
  // Lights shine along their -Z.
  EXPECT_TRUE(Near(-sun->GetNodeTM(0).GetRow(2), Point3(0, 0, -1)));
  // An omni light takes its position and intensity; its direction is not used.
  auto* fill = dynamic_cast<OmniLight*>(scene->FindNode("Fill")->GetObjectRef());
  ASSERT_NE(fill, nullptr);
  // An omni light given no shadows key casts no shadows.
  EXPECT_FALSE(fill->castShadows);
  EXPECT_TRUE(Near(scene->FindNode("Fill")->GetNodeTM(0).GetTrans(), Point3(5, 5, 5)));
}

// Every setting of a light, a camera and a standard material, as text, so that one key
// read into another setting, or scaled on the way, shows against what the key alone changes.
std::string Fields(const GenLight& l) {
  // Writes every field of the light into one line, so comparing two such lines shows in a single
  // failure which fields differ.
  std::ostringstream s;
  s << "on " << l.on << ", colour " << l.color.r << " " << l.color.g << " " << l.color.b
    << ", intensity " << l.intensity << ", shadows " << l.castShadows << ", bias "
    << l.shadowBias << ", ambient only " << l.ambientOnly << ", diffuse " << l.affectDiffuse
    << ", specular " << l.affectSpecular << ", hotspot " << l.hotspot << ", fall-off "
    << l.falloff;
  return s.str();
}

std::string Fields(const CameraObject& c) {
  // The lens is in radians; hither and yon are the near and far clipping distances the keys near
  // and far set.
  std::ostringstream s;
  s << "fov " << c.fov << ", near " << c.hither << ", far " << c.yon << ", orthographic "
    << c.orthographic << ", width " << c.orthoWidth << ", target distance "
    << c.targetDistance;
  return s.str();
}

std::string Fields(StdMtl& m) {
  // Besides the colours and numbers, prints for slot 0 (the diffuse map) and slot 1 (the
  // reflection map) whether a map is present and switched on. It does not print which map, so any
  // Checker in a slot matches another.
  std::ostringstream s;
  auto rgb = [&](const Color& c) { s << c.r << " " << c.g << " " << c.b; };
  s << "ambient ";
  rgb(m.ambient);
  s << " locked " << m.lockAmbientDiffuse << " map locked " << m.lockAmbientDiffuseMap << ", diffuse ";
  rgb(m.diffuse);
  s << ", specular ";
  rgb(m.specular);
  s << ", glossiness " << m.glossiness << ", level " << m.specularLevel << ", self "
    << m.selfIllumination << ", opacity " << m.opacity << ", two-sided " << m.twoSided
    << ", diffuse map " << (m.GetSubTexmap(0) != nullptr) << " on " << m.SubTexmapOn(0)
    << ", reflection map " << (m.GetSubTexmap(1) != nullptr) << " on " << m.SubTexmapOn(1)
    << ", reflection amount " << m.reflectionAmount << ", samples " << m.superSample;
  return s.str();
}

std::string Fields(const SceneRenderSettings& r) {
  // Prints everything the render block sets. The camera name is quoted, so an empty name shows as
  // ''.
  std::ostringstream s;
  auto rgb = [&](const Color& c) { s << c.r << " " << c.g << " " << c.b; };
  s << "size " << r.width << "x" << r.height << ", frames " << r.firstFrame << ".." << r.lastFrame
    << ", rate " << r.frameRate << ", samples " << r.supersample << ", background ";
  rgb(r.background);
  s << ", ambient ";
  rgb(r.ambient);
  s << ", effects " << r.effects << ", elements " << r.elements << ", alpha " << r.alpha
    << ", camera '" << r.camera << "'";
  return s.str();
}

// Each render setting changed alone changes its own value and no other.
TEST_F(SceneLoading, EachRenderKeySetsItsOwnSettingAlone) {
  // Each case gives keys for the render block and, by hand, the change those keys should make to
  // the defaults.
  const struct {
    const char* keys;
    std::function<void(SceneRenderSettings&)> change;
  } cases[] = {
      {R"("size": [320, 200])", [](SceneRenderSettings& s) { s.width = 320, s.height = 200; }},
      {R"("size": [1, 16384])", [](SceneRenderSettings& s) { s.width = 1, s.height = 16384; }},
      {R"("frames": [3, 9])", [](SceneRenderSettings& s) { s.firstFrame = 3, s.lastFrame = 9; }},
      {R"("frames": 7)", [](SceneRenderSettings& s) { s.firstFrame = s.lastFrame = 7; }},
      {R"("frames": [-4, -4])", [](SceneRenderSettings& s) { s.firstFrame = s.lastFrame = -4; }},
      {R"("frameRate": 25)", [](SceneRenderSettings& s) { s.frameRate = 25; }},
      {R"("supersample": 3)", [](SceneRenderSettings& s) { s.supersample = 3; }},
      {R"("supersample": 8)", [](SceneRenderSettings& s) { s.supersample = 8; }},
      {R"("background": [0.25, 0.5, 0.75])",
       [](SceneRenderSettings& s) { s.background = Color(0.25f, 0.5f, 0.75f); }},
      {R"("ambient": [0.75, 0.5, 0.25])",
       [](SceneRenderSettings& s) { s.ambient = Color(0.75f, 0.5f, 0.25f); }},
      {R"("effects": false)", [](SceneRenderSettings& s) { s.effects = false; }},
      {R"("elements": false)", [](SceneRenderSettings& s) { s.elements = false; }},
      {R"("alpha": true)", [](SceneRenderSettings& s) { s.alpha = true; }},
  };
  // A default-built SceneRenderSettings stands for a render block with no keys. The last check
  // below holds those defaults to a spelt-out list.
  const SceneRenderSettings defaults;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ResetHostScene();
    // The keys become the whole render block of an otherwise empty scene.
    auto scene = LoadSceneText(std::string(R"({"render": {)") + c.keys + "}}");
    SceneRenderSettings want = defaults;
    c.change(want);
    // Whole lines are compared, so a key that also moved another setting fails here with both
    // lines shown.
    EXPECT_EQ(Fields(scene->Settings()), Fields(want));
  }
  ResetHostScene();
  // An empty render block gives 640 by 480, frame 0 only, 30 frames per second and one sample. It
  // also gives black background and ambient, effects and elements on, no alpha and no camera
  // named.
  auto scene = LoadSceneText(R"({"render": {}})");
  EXPECT_EQ(Fields(scene->Settings()),
            "size 640x480, frames 0..0, rate 30, samples 1, background 0 0 0, ambient 0 0 0, "
            "effects 1, elements 1, alpha 0, camera ''");
}

std::string Fields(Checker& m) {
  // Prints both colours and every coordinate setting at time 0; angles are in radians.
  std::ostringstream s;
  auto rgb = [&](const Color& c) { s << c.r << " " << c.g << " " << c.b; };
  s << "colours ";
  rgb(m.GetColor(0));
  s << " / ";
  rgb(m.GetColor(1));
  auto* uv = static_cast<StdUVGen*>(m.GetTheUVGen());
  s << ", tiling " << uv->GetUScl(0) << " " << uv->GetVScl(0) << ", offset " << uv->GetUOffs(0)
    << " " << uv->GetVOffs(0) << ", angles " << uv->GetUAng(0) << " " << uv->GetVAng(0) << " "
    << uv->GetWAng(0);
  return s.str();
}

// Each key of a map changed alone: its colours in order, tiling and offset by axis, the
// angle in degrees about w; and the size of a reflection map.
TEST_F(SceneLoading, EachMapKeySetsItsOwnSettingAlone) {
  // Converts degrees to radians for the angle key.
  const float deg = 3.14159265f / 180.0f;
  const struct {
    const char* keys;
    std::function<void(Checker&)> change;
  } cases[] = {
      {R"("colors": [[0.25, 0.5, 0.75], [1, 0.5, 0]])",
       [](Checker& m) { m.SetColor(0, Color(0.25f, 0.5f, 0.75f)), m.SetColor(1, Color(1, 0.5f, 0)); }},
      {R"("tiling": [3, 5])",
       [](Checker& m) { auto* uv = static_cast<StdUVGen*>(m.GetTheUVGen()); uv->SetUScl(3, 0), uv->SetVScl(5, 0); }},
      {R"("offset": [0.25, -0.5])",
       [](Checker& m) { auto* uv = static_cast<StdUVGen*>(m.GetTheUVGen()); uv->SetUOffs(0.25f, 0), uv->SetVOffs(-0.5f, 0); }},
      {R"("angle": 30)",
       [=](Checker& m) { static_cast<StdUVGen*>(m.GetTheUVGen())->SetWAng(30 * deg, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ResetHostScene();
    // Two Checkers: A has nothing but its class, and B has the keys. A, changed by hand, must then
    // print as B does.
    auto scene = LoadSceneText(std::string(R"({"maps": {"A": {"class": "Checker"}, "B": {"class": "Checker", )") +
                               c.keys + "}}}");
    auto* plain = dynamic_cast<Checker*>(scene->FindMap("A"));
    auto* keyed = dynamic_cast<Checker*>(scene->FindMap("B"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(keyed, nullptr);
    // The hand change is made on the loaded plain map, so both sides start from the loader's own
    // defaults, not a fresh Checker's.
    c.change(*plain);
    EXPECT_EQ(Fields(*keyed), Fields(*plain));
  }
  ResetHostScene();
  // The size of a reflection map is checked apart, because Fields prints only Checker settings.
  auto scene = LoadSceneText(R"({"maps": {"A": {"class": "ReflectRefract"}, "B": {"class": "ReflectRefract", "size": 96}}})");
  auto* plain = dynamic_cast<StdCubic*>(scene->FindMap("A"));
  auto* sized = dynamic_cast<StdCubic*>(scene->FindMap("B"));
  ASSERT_TRUE(plain && sized);
  // Without this check, an ignored key would pass the next one if the default happened to be 96.
  EXPECT_NE(plain->GetSize(), 96);
  EXPECT_EQ(sized->GetSize(), 96);
}

// Each key of a light changed alone changes its own setting and no other.
TEST_F(SceneLoading, EachLightKeySetsItsOwnSettingAlone) {
  const struct {
    const char* keys;
    std::function<void(GenLight&)> change;
  } cases[] = {
      {R"("on": false)", [](GenLight& l) { l.on = false; }},
      {R"("color": [0.25, 0.5, 0.75])", [](GenLight& l) { l.color = Color(0.25f, 0.5f, 0.75f); }},
      {R"("intensity": 2.5)", [](GenLight& l) { l.intensity = 2.5f; }},
      {R"("shadows": true)", [](GenLight& l) { l.castShadows = true; }},
      {R"("bias": 0.5)", [](GenLight& l) { l.shadowBias = 0.5f; }},
      {R"("ambientOnly": true)", [](GenLight& l) { l.ambientOnly = true; }},
      {R"("diffuse": false)", [](GenLight& l) { l.affectDiffuse = false; }},
      {R"("specular": false)", [](GenLight& l) { l.affectSpecular = false; }},
      {R"("hotspot": 20)", [](GenLight& l) { l.hotspot = 20; }},
      {R"("falloff": 70)", [](GenLight& l) { l.falloff = 70; }},
      // A hotspot wider than the fall-off left as it is takes the fall-off with it.
      {R"("hotspot": 60)", [](GenLight& l) { l.hotspot = l.falloff = 60; }},
  };
  // Beside a light of the same type without the key, changed by hand.
  for (const char* type : {"omni", "spot"}) {
    // Each case runs twice, once for omni and once for spot. The key goes on light B, and the same
    // change is made by hand on light A.
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(type) + ", " + c.keys);
      ResetHostScene();
      // The shared start of both lights. For omni and A it reads {"type": "omni", "name": "A"}
      // once the name and closing brace follow.
      const std::string light = std::string(R"({"type": ")") + type + R"(", "name": )";
      auto scene = LoadSceneText(R"({"lights": [)" + light + R"("A"}, )" + light + R"("B", )" +
                                 c.keys + "}]}");
      // Both lights are read as GenLight, through the fields they share.
      auto* plain = dynamic_cast<GenLight*>(scene->FindNode("A")->GetObjectRef());
      auto* keyed = dynamic_cast<GenLight*>(scene->FindNode("B")->GetObjectRef());
      ASSERT_NE(plain, nullptr);
      ASSERT_NE(keyed, nullptr);
      c.change(*plain);
      EXPECT_EQ(Fields(*keyed), Fields(*plain));
    }
  }
}

// Each key of a camera changed alone: the lens in degrees, the clipping distances, the
// orthographic view and its width, the distance to the target.
TEST_F(SceneLoading, EachCameraKeySetsItsOwnSettingAlone) {
  const float deg = 3.14159265f / 180.0f;
  // Target distance traced: from the eye at (0, -30, 40) to the target at the origin is sqrt(900 +
  // 1600) = 50. The case gives position and target together, since the distance comes from both.
  const struct {
    const char* keys;
    std::function<void(CameraObject&)> change;
  } cases[] = {
      {R"("fov": 30)", [=](CameraObject& c) { c.fov = 30 * deg; }},
      {R"("near": 2.5)", [](CameraObject& c) { c.hither = 2.5f; }},
      {R"("far": 500)", [](CameraObject& c) { c.yon = 500; }},
      {R"("orthographic": true)", [](CameraObject& c) { c.orthographic = true; }},
      {R"("width": 250)", [](CameraObject& c) { c.orthoWidth = 250; }},
      {R"("position": [0, -30, 40], "target": [0, 0, 0])",
       [](CameraObject& c) { c.targetDistance = 50; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ResetHostScene();
    // The cameras list: A takes only a name, and B takes the keys.
    auto scene = LoadSceneText(std::string(R"({"cameras": [{"name": "A"}, {"name": "B", )") +
                               c.keys + "}]}");
    auto* plain = dynamic_cast<CameraObject*>(scene->FindNode("A")->GetObjectRef());
    auto* keyed = dynamic_cast<CameraObject*>(scene->FindNode("B")->GetObjectRef());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(keyed, nullptr);
    c.change(*plain);
    EXPECT_EQ(Fields(*keyed), Fields(*plain));
  }
}

// Each key of a standard material changed alone.
TEST_F(SceneLoading, EachStandardMaterialKeySetsItsOwnSettingAlone) {
  const struct {
    const char* keys;
    std::function<void(StdMtl&)> change;
  } cases[] = {
      {R"("ambient": [0.1, 0.2, 0.3])", [](StdMtl& m) { m.SetOwnAmbient(Color(0.1f, 0.2f, 0.3f)); }},
      {R"("ambient": [0.1, 0.2, 0.3], "lockAmbientDiffuseMap": true)",
       [](StdMtl& m) {
         // A material given an ambient colour takes it as its own through SetOwnAmbient. Whatever
         // that call does to the lock fields, which Fields prints, must match what the key did; a
         // plain field write would not test this.
         m.SetOwnAmbient(Color(0.1f, 0.2f, 0.3f));
         // Its own ambient with the map lock set: the two keys are taken together, unlike an
         // ambient beside "lockAmbientDiffuse": true, which is refused.
         m.lockAmbientDiffuseMap = true;
       }},
      {R"("lockAmbientDiffuse": false)", [](StdMtl& m) { m.lockAmbientDiffuse = false; }},
      {R"("lockAmbientDiffuseMap": false)", [](StdMtl& m) { m.lockAmbientDiffuseMap = false; }},
      {R"("diffuse": [0.4, 0.5, 0.6])", [](StdMtl& m) { m.diffuse = Color(0.4f, 0.5f, 0.6f); }},
      {R"("specular": [0.7, 0.8, 0.2])", [](StdMtl& m) { m.specular = Color(0.7f, 0.8f, 0.2f); }},
      {R"("glossiness": 0.75)", [](StdMtl& m) { m.glossiness = 0.75f; }},
      {R"("specularLevel": 0.6)", [](StdMtl& m) { m.specularLevel = 0.6f; }},
      {R"("selfIllumination": 0.3)", [](StdMtl& m) { m.selfIllumination = 0.3f; }},
      {R"("opacity": 0.4)", [](StdMtl& m) { m.opacity = 0.4f; }},
      {R"("twoSided": true)", [](StdMtl& m) { m.twoSided = true; }},
      {R"("diffuseMapOn": false)", [](StdMtl& m) { m.SetDiffuseMapOn(false); }},
      {R"("reflectionMapOn": false)", [](StdMtl& m) { m.SetReflectionMapOn(false); }},
      {R"("reflectionAmount": 0.35)", [](StdMtl& m) { m.reflectionAmount = 0.35f; }},
      {R"("reflectionAmount": 0)", [](StdMtl& m) { m.reflectionAmount = 0; }},
      {R"("superSample": 3)", [](StdMtl& m) { m.superSample = 3; }},
      {R"("diffuseMap": "Check")", [](StdMtl& m) { m.SetSubTexmap(0, new Checker()); }},
      {R"("reflectionMap": "Check")", [](StdMtl& m) { m.SetSubTexmap(1, new Checker()); }},
  };
  // head ends inside B, so each case's keys join B's class, and the "}}}" after them closes B, the
  // materials and the scene. Check gives the two map keys a map to name.
  const std::string head =
      R"({"maps": {"Check": {"class": "Checker"}}, "materials": {"A": {"class": "Standardmaterial"}, )"
      R"("B": {"class": "Standardmaterial", )";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ResetHostScene();
    auto scene = LoadSceneText(head + c.keys + "}}}");
    auto* plain = dynamic_cast<StdMtl*>(scene->FindMaterial("A"));
    auto* keyed = dynamic_cast<StdMtl*>(scene->FindMaterial("B"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(keyed, nullptr);
    // For the map keys the hand change puts a fresh Checker on A. That is enough, because Fields
    // shows only that a map is present and on.
    c.change(*plain);
    EXPECT_EQ(Fields(*keyed), Fields(*plain));
  }
}

// A camera, light, material or map given no more than it must have takes the loader's
// defaults: a 45 degree lens, lights on with no shadows lighting diffuse and highlights
// alike, a material's maps switched on, a map's coordinates untouched.
TEST_F(SceneLoading, KeysLeftOutTakeTheirDefaults) {
  // Each thing gets no more than it must have: a name, a type or a class. The material names its
  // map in both slots, so that both maps' on-state shows.
  auto scene = LoadSceneText(
      R"({"cameras": [{"name": "C"}],)"
      R"( "lights": [{"name": "O", "type": "omni"}, {"name": "S", "type": "spot"}],)"
      R"( "maps": {"Check": {"class": "Checker"}},)"
      R"( "materials": {"M": {"class": "Standardmaterial", "diffuseMap": "Check", "reflectionMap": "Check"}}})");
  auto* cam = dynamic_cast<CameraObject*>(scene->FindNode("C")->GetObjectRef());
  ASSERT_NE(cam, nullptr);
  // 45 degrees is pi / 4, about 0.785398 radians.
  EXPECT_NEAR(cam->fov, 0.785398f, 1e-6f) << "45 degrees";
  EXPECT_EQ(Fields(*cam),
            "fov 0.785398, near 0.1, far 1e+06, orthographic 0, width 100, target distance 100");
  for (const char* name : {"O", "S"}) {
    auto* light = dynamic_cast<GenLight*>(scene->FindNode(name)->GetObjectRef());
    ASSERT_NE(light, nullptr) << name;
    // Omni and spot take the same defaults; the spot's hotspot of 43 sits two degrees inside its
    // fall-off of 45.
    EXPECT_EQ(Fields(*light),
              "on 1, colour 1 1 1, intensity 1, shadows 0, bias 0.001, ambient only 0, diffuse 1, "
              "specular 1, hotspot 43, fall-off 45")
        << name;
  }
  auto* mtl = dynamic_cast<StdMtl*>(scene->FindMaterial("M"));
  ASSERT_NE(mtl, nullptr);
  // The ambient colour 0.1 is shown with both locks on, and both maps present and switched on.
  EXPECT_EQ(Fields(*mtl),
            "ambient 0.1 0.1 0.1 locked 1 map locked 1, diffuse 0.5 0.5 0.5, specular 0.9 0.9 0.9, "
            "glossiness 0.25, level 0, self 0, opacity 1, two-sided 0, diffuse map 1 on 1, reflection "
            "map 1 on 1, reflection amount 1, samples 0");
  auto* check = dynamic_cast<Checker*>(scene->FindMap("Check"));
  ASSERT_NE(check, nullptr);
  // First colour black and second white, tiling of one, no offset and no angle.
  EXPECT_EQ(Fields(*check), "colours 0 0 0 / 1 1 1, tiling 1 1, offset 0 0, angles 0 0 0");
}

TEST_F(SceneLoading, EffectsAndElementsJoinTheHostLists) {
  // Makes the TestWidget class known to the loader, for the effects below.
  RegisterTestWidget();
  auto scene = LoadSceneText(R"({
    "effects": [{"class": "TestWidget", "name": "W1"},
                {"class": "TestWidget", "active": false}],
    "render": {"effects": false}
  })");
  RenderEffectList* list = GetRenderEffectList();
  // Both effects join the host's list even with "effects" false in the render block. That key sets
  // the setting, not the list.
  ASSERT_EQ(list->Count(), 2);
  // "active": false leaves the second effect inactive at time 0; the first, given no key, is
  // active.
  EXPECT_TRUE(list->GetActive(0, 0));
  EXPECT_FALSE(list->GetActive(1, 0));
  // The render setting keeps the false the render block gave.
  EXPECT_FALSE(scene->Settings().effects);
}

TEST_F(SceneLoading, ChoosesTheNamedCamera) {
  auto scene = LoadSceneText(R"({
    "cameras": [{"name": "A", "position": [0, -10, 0], "target": [0, 0, 0]},
                {"name": "B", "position": [0, 0, 10], "target": [0, 0, 0]}],
    "render": {"camera": "B"}
  })");
  // The named camera, B, is the one the render takes, not the first camera listed.
  EXPECT_EQ(scene->Camera(), scene->FindNode("B"));
  // Straight down still gives a frame.
  EXPECT_TRUE(Near(-scene->Camera()->GetNodeTM(0).GetRow(2), Point3(0, 0, -1)));
}

// Each range's own edges load and one step beyond them is refused, whichever key holds the
// value: a camera's target keyed onto a still eye is as wrong as an eye keyed onto a still
// target.
TEST_F(SceneLoading, RangesHoldTheirEdgesAndRefuseBeyond) {
  // Each material case closes its block with "}}}" after the value, and each camera case with
  // "}}".
  const std::string material = R"({"materials": {"M": {"class": "Standardmaterial", "superSample": )";
  const std::string camera = R"({"camera": {"name": "C", "position": [0, -10, 0], "target": [0, 0, 0], "fov": )";
  // LoadFault answers "(loaded)" for a scene that loads and the fault's text otherwise. The edges
  // and the refusals can therefore share one table.
  const struct {
    std::string json;
    const char* message;
  } cases[] = {
      {material + "0}}}", "(loaded)"},
      {material + "8}}}", "(loaded)"},
      {material + "9}}}", "/materials/M/superSample: points per side of a pixel lie in 0 .. 8"},
      {material + "-1}}}", "/materials/M/superSample: points per side of a pixel lie in 0 .. 8"},
      // The widest lens the render takes (3.1 radians) is the key's bound: 178 passed the key
      // and failed the render with no word of it.
      {camera + "177.6}}", "(loaded)"},
      {camera + "0.01}}", "(loaded)"},
      {camera + "177.7}}", "/camera/fov: the field of view must be above 0 and at most 177.6 degrees"},
      {camera + "178}}", "/camera/fov: the field of view must be above 0 and at most 177.6 degrees"},
      {camera + "0}}", "/camera/fov: the field of view must be above 0 and at most 177.6 degrees"},
      {camera + R"({"keys": [[0, 40], [5, 178]]}}})",
       "/camera/fov/keys/1/1: the field of view must be above 0 and at most 177.6 degrees"},
      {R"({"camera": {"name": "C", "position": [0, -10, 0], "target": {"keys": [[0, [0, 0, 0]], [5, [0, -10, 0]]]}}})",
       "/camera/target: the target is where the eye is at frame 5"},
      {R"({"camera": {"name": "C", "position": [0, -10, 0], "target": {"keys": [[0, [0, 0, 0]], [5, [0, -9, 0]]]}}})",
       "(loaded)"},
      {R"({"objects": [{"name": "X", "group": true, "objectId": 0}]})", "(loaded)"},
      {R"({"objects": [{"name": "X", "group": true, "objectId": 65535}]})", "(loaded)"},
      {R"({"objects": [{"name": "X", "group": true, "objectId": 65536}]})",
       "/objects/0/objectId: an object ID lies in 0 .. 65535"},
      {R"({"objects": [{"name": "X", "group": true, "objectId": -1}]})",
       "/objects/0/objectId: an object ID lies in 0 .. 65535"},
      // A spot with no soft rim: the hotspot as wide as the fall-off.
      {R"({"lights": [{"name": "L", "type": "spot", "hotspot": 40, "falloff": 40}]})", "(loaded)"},
      {R"({"lights": [{"name": "L", "type": "spot", "hotspot": 40, "falloff": 179.9}]})", "(loaded)"},
      {R"({"lights": [{"name": "L", "type": "spot", "hotspot": 40, "falloff": 180}]})",
       "/lights/0: expected 0 < hotspot <= falloff < 180"},
      {R"({"lights": [{"name": "L", "type": "spot", "hotspot": 0, "falloff": 40}]})",
       "/lights/0: expected 0 < hotspot <= falloff < 180"},
      {R"({"render": {"size": [16384, 1], "supersample": 8}})", "(loaded)"},
      {R"({"render": {"size": [1, 16385]}})", "/render/size: width and height must be 1..16384"},
      {R"({"render": {"supersample": 9}})", "/render/supersample: supersampling must be 1..8"},
  };
  // Resets per case, because the scenes reuse names.
  for (const auto& c : cases) {
    ResetHostScene();
    EXPECT_EQ(LoadFault(c.json), c.message) << c.json;
  }
}

// Keys the host reads itself are refused outside their documented ranges as a parameter is,
// at the component, with the range; each edge loads.
TEST_F(SceneLoading, HostKeysHoldTheirRangesLikeParameters) {
  // Each lambda wraps keys into the smallest scene around that kind of thing. The camera is
  // orthographic so that its width counts.
  auto render = [](const std::string& keys) { return R"({"render": {)" + keys + "}}"; };
  auto light = [](const std::string& keys) {
    return R"({"lights": [{"name": "L", "type": "omni", )" + keys + "}]}";
  };
  auto material = [](const std::string& keys) {
    return R"({"materials": {"M": {"class": "Standardmaterial", )" + keys + "}}}";
  };
  auto map = [](const std::string& cls, const std::string& keys) {
    return R"({"maps": {"T": {"class": ")" + cls + R"(", )" + keys + "}}}";
  };
  auto mesh = [](const std::string& keys) {
    return R"({"objects": [{"name": "X", "mesh": {)" + keys + "}}]}";
  };
  auto camera = [](const std::string& keys) {
    return R"({"camera": {"name": "C", "orthographic": true, )" + keys + "}}";
  };
  // A bad value is reported at its path down to the colour component, with the range in the
  // message: [0, 1, 1.01] fails at index 2 only. The message prints the value as a number, so 2e9
  // shows as 2000000000.0.
  const struct {
    std::string json;
    const char* message;
  } cases[] = {
      {render(R"("background": [255, 255, 255])"), "/render/background/0: 255 is outside the range 0 to 1"},
      {render(R"("background": [0, 1, 1.01])"), "/render/background/2: 1.01 is outside the range 0 to 1"},
      {render(R"("ambient": [0, -0.25, 0])"), "/render/ambient/1: -0.25 is outside the range 0 to 1"},
      {render(R"("background": [0, 1, 1], "ambient": [1, 0, 0])"), "(loaded)"},
      {light(R"("color": [255, 128, 0])"), "/lights/0/color/0: 255 is outside the range 0 to 1"},
      {light(R"("color": [1, 1.5, 0])"), "/lights/0/color/1: 1.5 is outside the range 0 to 1"},
      {light(R"("intensity": -1)"), "/lights/0/intensity: -1 is outside the range 0 to 1e+09"},
      {light(R"("intensity": 2e9)"), "/lights/0/intensity: 2000000000.0 is outside the range 0 to 1e+09"},
      {light(R"("bias": -0.5)"), "/lights/0/bias: -0.5 is outside the range 0 to 1e+09"},
      {light(R"("color": [0, 1, 0], "intensity": 0, "bias": 0)"), "(loaded)"},
      {material(R"("diffuse": [200, 200, 200])"), "/materials/M/diffuse/0: 200 is outside the range 0 to 1"},
      {material(R"("ambient": [0, 0, 2])"), "/materials/M/ambient/2: 2 is outside the range 0 to 1"},
      {material(R"("specular": [-1, 0, 0])"), "/materials/M/specular/0: -1 is outside the range 0 to 1"},
      {material(R"("glossiness": 1.5)"), "/materials/M/glossiness: 1.5 is outside the range 0 to 1"},
      {material(R"("specularLevel": -0.1)"), "/materials/M/specularLevel: -0.1 is outside the range 0 to 1"},
      {material(R"("selfIllumination": 2)"), "/materials/M/selfIllumination: 2 is outside the range 0 to 1"},
      {material(R"("opacity": -0.25)"), "/materials/M/opacity: -0.25 is outside the range 0 to 1"},
      {material(R"("reflectionAmount": 1.25)"), "/materials/M/reflectionAmount: 1.25 is outside the range 0 to 1"},
      {material(R"("glossiness": 0, "specularLevel": 1, "selfIllumination": 0, "opacity": 1,
                   "reflectionAmount": 0, "diffuse": [1, 1, 1])"), "(loaded)"},
      {map("Checker", R"("colors": [[1, 0, 0], [0, 0, 2]])"), "/maps/T/colors/1/2: 2 is outside the range 0 to 1"},
      {map("Checker", R"("colors": [[0, 0, 0], [1, 1, 1]])"), "(loaded)"},
      {map("ReflectRefract", R"("size": 0)"), "/maps/T/size: 0 is outside the range 1 to 4096"},
      {map("ReflectRefract", R"("size": 4097)"), "/maps/T/size: 4097 is outside the range 1 to 4096"},
      {map("ReflectRefract", R"("size": 4096)"), "(loaded)"},
      {mesh(R"("primitive": "box", "width": -50, "length": 1, "height": 1)"),
       "/objects/0/mesh/width: -50 is outside the range 0 to 1e+09"},
      {mesh(R"("primitive": "box", "width": 1, "length": 1, "height": -0.5)"),
       "/objects/0/mesh/height: -0.5 is outside the range 0 to 1e+09"},
      {mesh(R"("primitive": "sphere", "radius": 5, "segments": 100000)"),
       "/objects/0/mesh/segments: 100000 is outside the range 4 to 200"},
      {mesh(R"("primitive": "sphere", "radius": 5, "segments": 3)"),
       "/objects/0/mesh/segments: 3 is outside the range 4 to 200"},
      {mesh(R"("primitive": "sphere", "radius": -5)"), "/objects/0/mesh/radius: -5 is outside the range 0 to 1e+09"},
      {mesh(R"("primitive": "sphere", "radius": 5, "segments": 4)"), "(loaded)"},
      {mesh(R"("primitive": "cylinder", "radius": 5, "height": 2, "sides": 2)"),
       "/objects/0/mesh/sides: 2 is outside the range 3 to 200"},
      {mesh(R"("primitive": "cylinder", "radius": 5, "height": 2, "sides": 200)"), "(loaded)"},
      {mesh(R"("primitive": "torus", "radius1": 5, "radius2": 1, "segments": 201)"),
       "/objects/0/mesh/segments: 201 is outside the range 3 to 200"},
      {mesh(R"("primitive": "torus", "radius1": 5, "radius2": -1)"),
       "/objects/0/mesh/radius2: -1 is outside the range 0 to 1e+09"},
      {mesh(R"("primitive": "torus", "radius1": 5, "radius2": 1, "sides": 2)"),
       "/objects/0/mesh/sides: 2 is outside the range 3 to 200"},
      {mesh(R"("primitive": "torus", "radius1": 5, "radius2": 1, "segments": 3, "sides": 3)"), "(loaded)"},
      {mesh(R"("primitive": "plane", "width": 5, "length": 5, "divisions": 0)"),
       "/objects/0/mesh/divisions: 0 is outside the range 1 to 500"},
      {mesh(R"("primitive": "plane", "width": 5, "length": 5, "divisions": 501)"),
       "/objects/0/mesh/divisions: 501 is outside the range 1 to 500"},
      {mesh(R"("primitive": "plane", "width": 5, "length": 0, "divisions": 500)"), "(loaded)"},
      {mesh(R"("primitive": "teapot", "radius": 5, "segments": 5)"),
       "/objects/0/mesh/segments: 5 is outside the range 6 to 200"},
      {mesh(R"("primitive": "teapot", "radius": 5, "segments": 6)"), "(loaded)"},
      // A parallel view of no width failed only at the render, with no word of the key.
      {camera(R"("width": -50)"), "/camera/width: -50 is outside the range 1e-09 to 1e+09"},
      {camera(R"("width": 0)"), "/camera/width: 0 is outside the range 1e-09 to 1e+09"},
      // Above 0, yet nothing to single precision.
      {camera(R"("width": 1e-300)"), "/camera/width: 1e-300 is outside the range 1e-09 to 1e+09"},
      {camera(R"("width": 9e-10)"), "/camera/width: 9e-10 is outside the range 1e-09 to 1e+09"},
      {camera(R"("width": 1e-9)"), "(loaded)"},
      {camera(R"("width": 0.001)"), "(loaded)"},
  };
  for (const auto& c : cases) {
    ResetHostScene();
    // Whole-text equality, so path, value and range must all match.
    EXPECT_EQ(LoadFault(c.json), c.message) << c.json;
  }
}

// A key holding a NUL is shown with it escaped: a message printed as a C string ended there.
TEST_F(SceneLoading, KeysHoldingANulAreShownEscaped) {
  const struct {
    const char* json;
    const char* message;  // its start
  } cases[] = {
      {R"({"render": {"si\u0000ze": [1, 1]}})", "/render/si\\u0000ze: unknown key (did you mean \"size\"?); the keys here are "},
      {R"({"render": {"a\u0000": 1, "a\u0000": 2}})", "/render/a\\u0000: a second \"a\\u0000\" in one object"},
      {R"({"lights": [{"name": "L", "type": "omni", "col\u0000or": [1, 1, 1]}]})",
       "/lights/0/col\\u0000or: unknown key (did you mean \"color\"?); "},
      // A parameter's name ended at the NUL, so this set "size" without a word.
      {R"({"effects": [{"class": "TestWidget", "params": {"size\u0000x": 1}}]})",
       "/effects/0/params/size\\u0000x: a name cannot hold \\u0000"},
  };
  for (const auto& c : cases) {
    ResetHostScene();
    const std::string fault = LoadFault(c.json);
    // Compares only the start of the fault, as long as the expected text, so the keys listed after
    // it are not checked.
    EXPECT_EQ(fault.substr(0, std::strlen(c.message)), c.message) << c.json;
    EXPECT_EQ(fault.find('\0'), std::string::npos) << c.json;
  }
}

// A broken scene and the fault the loader reports for it.
struct BrokenScene {
  const char* json;
  const char* message;
};

// Each row is a scene the loader refuses, with its whole fault text. Paths escape / as ~1 and ~ as
// ~0, as a JSON pointer does, so "a/b~" shows as a~1b~0.
const BrokenScene kBrokenScenes[] = {
    {R"({"objects": [{"name": "A", "group": true}, {"name": "B", "group": true},
                     {"name": "X", "mesh": {"primitive": "cubee"}}]})",
     "/objects/2/mesh: unknown primitive \"cubee\" (box, sphere, cylinder, torus, plane, teapot)"},
    {R"({"objects": [{"name": "X", "mesh": {"primitive": "box", "width": 1, "length": 1}}]})",
     "/objects/0/mesh: missing \"height\""},
    {R"({"objects": [{"name": "X", "mesh": {"primitive": "box", "width": "1", "length": 1, "height": 1}}]})",
     "/objects/0/mesh/width: expected a number, found a string"},
    {R"({"objects": [{"name": "X", "group": true, "positon": [0, 0, 0]}]})",
     "/objects/0/positon: unknown key (did you mean \"position\"?); the keys here are \"name\", \"mesh\", "
     "\"object\", \"group\", \"open\", \"position\", \"rotation\", \"scale\", \"material\", \"parent\", "
     "\"modifiers\", \"objectId\""},
    {R"({"objects": [{"name": "X", "mesh": {"primitive": "sphere", "radus": 1}}]})",
     "/objects/0/mesh/radus: unknown key (did you mean \"radius\"?); the keys here are \"primitive\", "
     "\"radius\", \"segments\""},
    {R"({"materials": {"M": {"class": "StandardMaterial"}}})",
     "/materials/M/class: unknown class \"StandardMaterial\" (did you mean \"Standardmaterial\"?)"},
    {R"({"objects": [{"name": "X", "group": true}, {"name": "X", "group": true}]})",
     "/objects/1/name: a second node named \"X\""},
    {R"({"objects": [{"name": "X", "group": true, "parent": "Y"}]})",
     "/objects/0/parent: no object, light or camera named \"Y\" (did you mean \"X\"?)"},
    {R"({"objects": [{"name": "Box", "group": true}, {"name": "Child", "group": true, "parent": "Bx"}]})",
     "/objects/1/parent: no object, light or camera named \"Bx\" (did you mean \"Box\"?)"},
    {R"({"objects": [{"name": "Box", "group": true}, {"name": "X", "group": true, "parent": "Crate"}]})",
     "/objects/1/parent: no object, light or camera named \"Crate\""},
    {R"({"materials": {"Grey": {"class": "Standardmaterial"}}, "objects": [{"name": "X", "group": true, "parent": "Grey"}]})",
     "/objects/0/parent: no object, light or camera named \"Grey\" (\"Grey\" is a material)"},
    {R"({"materials": {"Grey": {"class": "Standardmaterial"}},
        "objects": [{"name": "X", "group": true, "material": "Gery"}]})",
     "/objects/0/material: no material named \"Gery\" (did you mean \"Grey\"?)"},
    {R"({"maps": {"Check": {"class": "Checker"}}, "objects": [{"name": "X", "group": true, "material": "Check"}]})",
     "/objects/0/material: no material named \"Check\" (\"Check\" is a map)"},
    {R"({"maps": {"Check": {"class": "Checker"}},
        "materials": {"M": {"class": "Standardmaterial", "diffuseMap": "Chek"}}})",
     "/materials/M/diffuseMap: no map named \"Chek\" (did you mean \"Check\"?)"},
    {R"({"camera": {"name": "Camera"}, "render": {"camera": "Camra"}})",
     "/render/camera: no camera named \"Camra\" (did you mean \"Camera\"?)"},
    {R"({"camera": {"name": "Camera"}, "objects": [{"name": "Box", "group": true}], "render": {"camera": "Box"}})",
     "/render/camera: no camera named \"Box\" (\"Box\" is an object or light)"},
    {R"({"materials": {"M": {"class": "Multimaterial", "materials": ["M"]}}})",
     "/materials/M/materials/0: \"M\" cannot be its own sub-material 0: a material cannot hold itself"},
    {R"({"materials": {"M1": {"class": "Multimaterial", "materials": [null, "M2"]},
                       "M2": {"class": "Multimaterial", "materials": ["M1"]}}})",
     "/materials/M2/materials/0: \"M1\" cannot be the sub-material 0 here: it holds this material already "
     "(directly or through what it holds), and a material cannot hold itself"},
    {R"({"objects": [{"name": "X", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1},
                      "group": true}]})",
     "/objects/0/group: \"mesh\" and \"group\" make two kinds of object: an object takes one of \"mesh\", "
     "\"object\" or \"group\""},
    {R"({"objects": [{"name": "X", "object": {"class": "Standardmaterial"}, "mesh": {"primitive": "box"}}]})",
     "/objects/0/object: \"mesh\" and \"object\" make two kinds of object: an object takes one of \"mesh\", "
     "\"object\" or \"group\""},
    {R"({"render": {"alpha": 2}})", "/render/alpha: expected true or false (or 1 or 0), found 2"},
    {R"({"render": {"alpha": -1}})", "/render/alpha: expected true or false (or 1 or 0), found -1"},
    {R"({"render": {"alpha": 1.5}})", "/render/alpha: expected true or false (or 1 or 0), found 1.5"},
    {R"({"render": {"alpha": "yes"}})", "/render/alpha: expected true or false (or 1 or 0), found a string"},
    {R"({"objects": [{"name": "A", "group": true, "parent": "B"},
                     {"name": "B", "group": true, "parent": "A"}]})",
     "/objects/1/parent: the hierarchy would loop"},
    {R"({"objects": [{"name": "X", "group": true, "material": "Gold"}]})",
     "/objects/0/material: no material named \"Gold\""},
    {R"({"objects": [{"name": "X"}]})",
     "/objects/0: an object needs one of \"mesh\", \"object\" or \"group\""},
    {R"({"materials": {"M": {"class": "Zvr3Materiall"}}})",
     "/materials/M/class: unknown class \"Zvr3Materiall\""},
    {R"({"materials": {"M": {"class": "Checker"}}})",
     "/materials/M/class: class \"Checker\" does not belong here"},
    {R"({"materials": {"M": {"class": "Standardmaterial", "diffuse": [1, 0]}}})",
     "/materials/M/diffuse: expected a colour [r, g, b]"},
    {R"({"materials": {"M": {"class": "Standardmaterial", "ambient": [0, 0, 1], "lockAmbientDiffuse": true}}})",
     "/materials/M/ambient: the ambient colour is locked to the diffuse colour (\"lockAmbientDiffuse\": true): "
     "drop one of the two keys"},
    {R"({"materials": {"M": {"class": "Standardmaterial", "diffuseMap": "Nope"}}})",
     "/materials/M/diffuseMap: no map named \"Nope\""},
    {R"({"materials": {"M": {"class": "Standardmaterial", "params": {"size": 1}}}})",
     "/materials/M/params/size: the object has no parameter \"size\": Standardmaterial takes no parameters, only "
     "keys beside \"class\": \"name\", \"ambient\", \"lockAmbientDiffuse\", \"lockAmbientDiffuseMap\", \"diffuse\", "
     "\"specular\", \"glossiness\", \"specularLevel\", \"selfIllumination\", \"opacity\", \"twoSided\", "
     "\"diffuseMap\", \"diffuseMapOn\", \"reflectionMap\", \"reflectionMapOn\", \"reflectionAmount\", "
     "\"superSample\""},
    {R"({"materials": {"M": {"class": "Standardmaterial", "params": {"diffuse": [1, 0, 0]}}}})",
     "/materials/M/params/diffuse: the object has no parameter \"diffuse\": \"diffuse\" is a key of Standardmaterial "
     "itself: give it beside \"class\", not in \"params\""},
    {R"({"render": {"size": [8, 8]},
        "lights": [{"name": "L", "type": "omni",
                    "position": [1, 2, -1e999]}]})",
     "/lights/0/position/2: -1e999 (line 3) is too large for a number (a scene's numbers lie within ±3e38)"},
    {R"({"a": [[1, 2], {"b": [3, 4, 5e400]}]})",
     "/a/1/b/2: 5e400 (line 1) is too large for a number (a scene's numbers lie within ±3e38)"},
    // (Its line is its own, not that of the same text within a string or a longer word.)
    {R"({"tags": ["1e400", "v1e400"],
        "a": [1,
              1e400]})",
     "/a/1: 1e400 (line 3) is too large for a number (a scene's numbers lie within ±3e38)"},
    {R"({"lights": [{"name": "L", "type": "neon"}]})",
     "/lights/0/type: unknown light type \"neon\" (omni, spot, directional)"},
    {R"({"lights": [{"name": "L", "type": "spot", "hotspot": 50, "falloff": 40}]})",
     "/lights/0: expected 0 < hotspot <= falloff < 180"},
    {R"({"camera": {"name": "C", "fov": 190}})",
     "/camera/fov: the field of view must be above 0 and at most 177.6 degrees"},
    {R"({"camera": {"name": "C", "position": [1, 2, 3], "target": [1, 2, 3]}})",
     "/camera/target: the target is where the eye is"},
    {R"({"render": {"size": [0, 10]}})", "/render/size: width and height must be 1..16384"},
    {R"({"render": {"frames": [5, 2]}})", "/render/frames: the last frame is before the first"},
    {R"({"render": {"frames": [0, 13421773]}})",
     "/render/frames: frame 13421773 is out of range: at 30 frames per second, frames run from "
     "-13421772 to 13421772"},
    {R"({"render": {"frames": -447393, "frameRate": 1}})",
     "/render/frames: frame -447393 is out of range: at 1 frames per second, frames run from "
     "-447392 to 447392"},
    {R"({"render": {"camera": "Nobody"}})", "/render/camera: no camera named \"Nobody\""},
    {R"({"render": {"supersample": 2.5}})", "/render/supersample: expected a whole number"},
    {R"({"objects": {}})", "/objects: expected a list, found an object"},
    {R"({"objects": [{"name": "A\u0000B", "group": true}]})",
     "/objects/0/name: a text cannot hold \\u0000"},
    {R"({"materials": {"M\u0000": {"class": "Standardmaterial"}}})",
     "/materials: a name cannot hold \\u0000"},
    {R"({"objects": [{"name": "X", "object": {"class": "Standardmaterial"}}]})",
     "/objects/0/object/class: class \"Standardmaterial\" is not geometry (an object is a "
     "geometry or helper object)"},
    {R"([])", "/: expected an object, found a list"},
    {R"({"effects": [{"class": "Standardmaterial"}]})",
     "/effects/0/class: class \"Standardmaterial\" does not belong here"},
    {R"({"elements": [{"name": "E"}]})", "/elements/0: missing \"class\""},
    // Given twice, a key's last value would win without a word.
    {R"({"materials": {"R": {"class": "Standardmaterial", "diffuse": [1, 0, 0]},
                       "R": {"class": "Standardmaterial", "diffuse": [0, 1, 0]}}})",
     "/materials/R: a second \"R\" in one object"},
    {R"({"render": {"size": [10, 10]}, "render": {"size": [20, 20]}})",
     "/render: a second \"render\" in one object"},
    {R"({"objects": [{"name": "A", "group": true, "position": [1, [2], {"x": [3]}]},
                     {"name": "B", "group": true, "name": "C"}]})",
     "/objects/1/name: a second \"name\" in one object"},
    {R"({"maps": {"a/b~": {"class": "Checker"}, "a/b~": {"class": "Checker"}}})",
     "/maps/a~1b~0: a second \"a/b~\" in one object"},
    {R"({"camera": {"name": "C", "fov": {"keys": [[0, 40], [2, 45], [0, 50]]}}})",
     "/camera/fov/keys/2/0: a second key at this frame"},
    // Names two letters off where the first is right, and names written in short either way.
    {R"({"materials": {"Toon": {"class": "Standardmaterial"}}, "objects": [{"name": "X", "group": true, "material": "Tone"}]})",
     "/objects/0/material: no material named \"Tone\" (did you mean \"Toon\"?)"},
    {R"({"camera": {"name": "Cam"}, "render": {"camera": "Camera"}})",
     "/render/camera: no camera named \"Camera\" (did you mean \"Cam\"?)"},
    {R"({"materials": {"M": {"class": "Standard"}}})",
     "/materials/M/class: unknown class \"Standard\" (did you mean \"Standardmaterial\"?)"},
    // A name given in place is known elsewhere, but two such of one name are no name.
    {R"({"materials": {"A": {"class": "Standardmaterial", "diffuseMap": {"class": "Checker", "name": "C"}},
                       "B": {"class": "Standardmaterial", "diffuseMap": {"class": "Checker", "name": "C"}},
                       "D": {"class": "Standardmaterial", "diffuseMap": "C"}}})",
     "/materials/D/diffuseMap: two objects are named \"C\" where they are made (/materials/A/diffuseMap and "
     "/materials/B/diffuseMap): give one of them another name"},
    {R"({"materials": {"A": {"class": "Standardmaterial", "diffuseMap": {"class": "Checker", "name": "C"}}},
        "objects": [{"name": "X", "group": true, "material": "C"}]})",
     "/objects/0/material: \"C\" (made at /materials/A/diffuseMap) is no material"},
};

// Joins the fixture to the table, so each row loads into a reset host scene.
class BrokenScenes : public SceneLoading, public testing::WithParamInterface<BrokenScene> {};

TEST_P(BrokenScenes, NameTheJsonPathOfTheFault) {
  // Compares the whole text, so path, reason and every suggestion must match.
  EXPECT_EQ(LoadFault(GetParam().json), GetParam().message) << GetParam().json;
}

// Makes one test for each row of the table, under the prefix Table.
INSTANTIATE_TEST_SUITE_P(Table, BrokenScenes, testing::ValuesIn(kBrokenScenes));

// The valid neighbours of the refused values above load.
TEST_F(SceneLoading, TheNeighboursOfRefusedValuesLoad) {
  // Each case pairs a scene close to one refused above with a check on what it built.
  const struct {
    const char* json;
    std::function<bool(SceneLoader&)> check;
  } cases[] = {
      {R"({"render": {"alpha": 1}})", [](SceneLoader& s) { return s.Settings().alpha; }},
      {R"({"render": {"alpha": 0}})", [](SceneLoader& s) { return !s.Settings().alpha; }},
      {R"({"render": {"alpha": true}})", [](SceneLoader& s) { return s.Settings().alpha; }},
      {R"({"materials": {"A": {"class": "Standardmaterial"}, "M": {"class": "Multimaterial", "materials": ["A", "A"]}}})",
       [](SceneLoader& s) { return s.FindMaterial("M")->GetSubMtl(1) == s.FindMaterial("A"); }},
      {R"({"materials": {"M1": {"class": "Multimaterial", "materials": ["M2"]}, "A": {"class": "Standardmaterial"},
                         "M2": {"class": "Multimaterial", "materials": [null, "A"]}}})",
       [](SceneLoader& s) { return s.FindMaterial("M1")->GetSubMtl(0) == s.FindMaterial("M2"); }},
      {R"({"objects": [{"name": "X", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1}}]})",
       [](SceneLoader& s) { return s.FindNode("X") != nullptr; }},
      // A map named where it is made is the one its name gives elsewhere, before its place
      // is reached or after; an object or material of that name does not stand in its way.
      {R"({"materials": {"A": {"class": "Standardmaterial", "diffuseMap": "C"},
                         "B": {"class": "Standardmaterial", "diffuseMap": {"class": "Checker", "name": "C"}},
                         "D": {"class": "Standardmaterial", "reflectionMap": "C"}}})",
       [](SceneLoader& s) {
         // C is the Checker that B makes in place and names. A names it before the loader reaches
         // B, and D names it after.
         Texmap* c = s.FindMaterial("B")->GetSubTexmap(0);
         // The same Texmap must sit in A's diffuse slot, in B's, and in D's reflection slot, and
         // carry the name C.
         return c && s.FindMaterial("A")->GetSubTexmap(0) == c && s.FindMaterial("D")->GetSubTexmap(1) == c &&
                c->GetName() == MSTR(_T("C"));
       }},
  };
  for (const auto& c : cases) {
    ResetHostScene();
    auto scene = LoadSceneText(c.json);
    EXPECT_TRUE(c.check(*scene)) << c.json;
    // The neighbours must load without any warning as well.
    EXPECT_TRUE(scene->Warnings().empty()) << c.json;
  }
}

// A line of an OBJ file that starts with no OBJ statement is skipped by the reader: warned
// of with the file, its first line and the nearest statements. Statements of the format
// that meshes here do not use stay quiet.
TEST_F(SceneLoading, ObjLinesOfUnknownStatementsAreWarnedOf) {
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
  const std::string at = ObjAt(", line ");
  const struct {
    std::string obj;
    std::vector<std::string> warnings;
    int faces;
  } cases[] = {
      {quad + "f 1 2 3\nff 2 4 3\n", {at + "6: unknown statement \"ff\" (did you mean \"f\"?): the line is skipped"}, 1},
      {quad + "F 1 2 3\nf 2 4 3\nF 2 4 1\nF 1 4 3\n",
       {at + "5: unknown statement \"F\" (did you mean \"f\"?): the line is skipped (and 2 more lines starting so)"},
       1},
      {quad + "  usemtl2 a\nf 1 2 3\nface 2 4 3\nf 2 4 3\nusemtl2 b\n",
       {at + "5: unknown statement \"usemtl2\" (did you mean \"usemtl\"?): the line is skipped (and 1 more "
             "line starting so)",
        at + "7: unknown statement \"face\": the line is skipped"},
       2},
      // Every statement of the format, comments, blank and indented lines: quiet.
      {"# a comment\n\nmtllib x.mtl\no Thing\ng part\ns 1\nmg 1 1\n" + quad +
           "vt 0 0\nvn 0 0 1\nvp 0.5\nusemtl red\n  f 1 2 3\nf 2 4 3\nl 1 2\np 3\ncstype bspline\ndeg 3\n"
           "end\nlod 1\nbevel off\nc_interp off\nd_interp off\nusemap off\nmaplib m\nshadow_obj s.obj\n"
           "trace_obj t.obj\nctech cparm 1\nstech cparma 1 1\n\t# indented comment\ns off\n",
       {},
       2},
  };
  for (const auto& c : cases) {
    auto scene = LoadObj(c.obj);
    // The whole list of warnings must match in order, so an extra warning on a quiet line fails
    // too.
    EXPECT_EQ(scene->Warnings(), c.warnings) << c.obj;
    EXPECT_EQ(FacesOfX(*scene), c.faces) << c.obj;
  }
}

// Faces that meet along an edge through vertices written twice at one place (a UV seam as
// exporters write it) are open there to the lines: warned of, with the first such edge; the
// welded twin, faces meeting at one such corner only, and a repeated face stay quiet.
TEST_F(SceneLoading, ObjEdgesWrittenTwiceAreWarnedOf) {
  // Warnings of this kind concern the whole file, so they name no line.
  const std::string at = ObjAt(": ");
  const std::string why =
      ", as exporters write UV seams: lines take such an edge as open, and draw object lines along it, and "
      "intersection lines where its faces meet at an angle; weld the mesh (one v line per place, shared by the "
      "faces; texture seams stay through the vt indices)";
  // A square folded along its diagonal 1-3; vertices 5 and 6 lie where 3 and 1 do.
  const std::string fold = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0.5\nv 1 1 0\nv 0 0 0\n";
  // Four faces round a pole at 1, each with a pole of its own (1, 6, 7, 8) and the ring 2-5.
  const std::string pole =
      "v 0 0 1\nv 1 0 0\nv 0 1 0\nv -1 0 0\nv 0 -1 0\nv 0 0 1\nv 0 0 1\nv 0 0 1\n"
      "f 1 2 3\nf 6 3 4\nf 7 4 5\nf 8 5 2\n";
  // In the first case, faces 1 2 3 and 6 5 4 meet along the diagonal, written once as vertices 3,
  // 1 and once as 5, 6 at the same places. In the pole case each of the four faces uses its own
  // copy of the pole (1, 6, 7 or 8), so four edges join through copies and the first is named.
  const struct {
    std::string obj;
    std::vector<std::string> warnings;
  } cases[] = {
      {fold + "f 1 2 3\nf 6 5 4\n", {at + "1 edge joins faces through vertices written twice at one place (vertices 3, 1 and 5, 6)" + why}},
      // -0 is the place 0 is.
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0.5\nv 1 1 0\nv -0 0 -0\nf 1 2 3\nf 6 5 4\n",
       {at + "1 edge joins faces through vertices written twice at one place (vertices 3, 1 and 5, 6)" + why}},
      {pole, {at + "4 edges join faces through vertices written twice at one place (the first: vertices 1, 2 and 8, 2)" + why}},
      // Welded: one v per place, the seam kept in the texture coordinates.
      {fold + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\nf 1/1 2/2 3/3\nf 1/5 3/5 4/4\n", {}},
      {"v 0 0 1\nv 1 0 0\nv 0 1 0\nv -1 0 0\nv 0 -1 0\nf 1 2 3\nf 1 3 4\nf 1 4 5\nf 1 5 2\n", {}},
      // One corner written twice: the faces touch at a point, no edge.
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 0\nv -1 0 0.5\nv 0 -1 0\nf 1 2 3\nf 4 5 6\n", {}},
      // The same face twice, on the same vertices.
      {fold + "f 1 2 3\nf 1 2 3\n", {}},
      // A face with two corners at one place is dropped by the lines: its edges join nothing.
      {fold + "f 1 2 3\nf 6 5 1\n", {}},
  };
  // LoadObj resets the scene, so each case stands alone.
  for (const auto& c : cases) EXPECT_EQ(LoadObj(c.obj)->Warnings(), c.warnings) << c.obj;
}

// Lines the reader takes without a word yet makes less of than they say: warned of, each
// kind once, with what becomes of them.
TEST_F(SceneLoading, ObjLinesThatMakeLessThanTheySayAreWarnedOf) {
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
  const std::string at = ObjAt(", line ");
  const struct {
    std::string obj;
    std::vector<std::string> warnings;
    int faces;
  } cases[] = {
      {quad + "f 1 2 3\nf 2 4\n",
       {at + "6: the face \"f 2 4\" has 2 corners, and a face takes three or more: the line is skipped"}, 1},
      {quad + "f 1\nf 1 2 3\nf 3 4\nf 2 4 3\n",
       {at + "5: the face \"f 1\" has 1 corner, and a face takes three or more: the line is skipped (and 1 more "
             "line so)"},
       2},
      {quad + "s foo\nf 1 2 3\ns 2x\nf 2 4 3\n",
       {at + "5: \"s foo\" names no smoothing group (a group is a number, or off), so the faces after it are in no "
             "group and shade flat (and 1 more line so)"},
       2},
      {quad + "s 3 # upper\nf 1 2 3\ns\nf 2 4 3\n",
       {at + "7: an \"s\" without a group changes nothing: the faces after it stay in the group before (a group is "
             "a number, or off)"},
       2},
      {quad + "s 2x\nf 1 2 3\n",
       {at + "5: \"s 2x\" names no smoothing group (a group is a number, or off), so the faces after it take group 2"},
       1},
      {quad + "usemtl red\nf 1 2 3\nusemtl\nf 2 4 3\nusemtl \nf 2 4 1\n",
       {at + "7: \"usemtl\" without a name: the faces after it take material ID 1 as a material of no name (IDs "
             "follow the order in which the names first appear) (and 1 more line so)"},
       3},
      // Kinds apart, in the order of their first lines.
      {quad + "usemtl\ns on\nf 1 2\nf 1 2 3\n",
       {at + "5: \"usemtl\" without a name: the faces after it take material ID 0",
        at + "6: \"s on\" names no smoothing group", at + "7: the face \"f 1 2\" has 2 corners"},
       1},
      // What the format means: quiet.
      {quad + "s off\nf 1 2 3\ns 0\ns 12\nusemtl a b\nf 2 4 3\nl 1 2\ns 1 # round\nf 1 2 3 4\n", {}, 4},
  };
  for (const auto& c : cases) {
    auto scene = LoadObj(c.obj);
    // The warnings are taken by reference; the scene stays alive until the end of the loop body.
    const std::vector<std::string>& got = scene->Warnings();
    // The count must match exactly; the first warning is printed if it does not.
    ASSERT_EQ(got.size(), c.warnings.size()) << c.obj << (got.empty() ? "" : got[0]);
    // Each warning need only start with its expected text, so a case may leave the tail of a
    // warning unchecked.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].find(c.warnings[i]), 0u) << got[i];
    EXPECT_EQ(FacesOfX(*scene), c.faces) << c.obj;
  }
}

// Scenes that load and render, yet show nothing of what they were likely meant for: warned
// of at the place that decides it; their near neighbours stay quiet.
TEST_F(SceneLoading, ScenesThatShowNothingAreWarnedOf) {
  // Builds a scene from the camera list, the object list and any further top-level keys; those
  // keys start with their own comma.
  auto scene = [](const std::string& camera, const std::string& objects, const std::string& more = "") {
    return R"({"cameras": [)" + camera + R"(], "objects": [)" + objects + "]" + more + "}";
  };
  // A 2-unit cube standing on its base at the origin unless keys move it, so it spans -1 to 1 in x
  // and y and 0 to 2 in z.
  auto box = [](const std::string& name, const std::string& keys) {
    return R"({"name": ")" + name + R"(", "mesh": {"primitive": "box", "width": 2, "length": 2, "height": 2})" +
           (keys.empty() ? "" : ", " + keys) + "}";
  };
  // The camera at 0, -10, 1 looking along +y at the box around the origin (x and z on the
  // screen), a 45-degree lens over 640 x 480: at the box's far side, 11 away, the view
  // reaches 4.56 to either side and 3.42 up and down.
  const std::string cam = R"({"name": "Cam", "position": [0, -10, 1], "target": [0, 0, 1]})";
  // The same eye looking the other way, along -y, so a box at the default place lies behind it.
  const std::string away = R"({"name": "Cam", "position": [0, -10, 1], "target": [0, -20, 1]})";
  // A parallel view 4 wide reaches 2 to either side of the line of sight. A box at x 3.1 spans 2.1
  // to 4.1 and is outside; a box at 2.9 spans 1.9 to 3.9 and is inside.
  const std::string parallel = R"({"name": "Cam", "position": [0, -10, 1], "target": [0, 0, 1],
                                   "orthographic": true, "width": 4})";
  // The start of the warning that many cases share; longer cases add what follows it.
  const char* const awayWarning = "/cameras/0: the camera \"Cam\" looks away from every object";
  // Beside the view, a box at x 5.7 spans 4.7 to 6.7, past the 4.56 the view reaches at its far
  // side, while one at 4.6 starts at 3.6, inside. Above, a box at z 4.5 starts 3.5 over the eye at
  // height 1, past 3.42, while one at 3.3 starts 2.3 over. With the far plane at 8, the nearest
  // face, 9 away, lies beyond it.
  const struct {
    const char* what;
    std::string json;
    std::vector<std::string> warnings;  // the start of each
  } cases[] = {
      {"in view", scene(cam, box("A", "")), {}},
      {"behind the camera", scene(away, box("A", "")),
       {std::string(awayWarning) + " (each lies behind it or outside its view), so the render shows none of them: "
                                   "turn it toward them"}},
      {"one of two in view", scene(away, box("A", "") + "," + box("B", R"("position": [0, -30, 0])")), {}},
      {"beside the view", scene(cam, box("A", R"("position": [5.7, 0, 0])")), {awayWarning}},
      {"just inside the view's side", scene(cam, box("A", R"("position": [4.6, 0, 0])")), {}},
      {"above the view", scene(cam, box("A", R"("position": [0, 0, 4.5])")), {awayWarning}},
      {"just inside the view's top", scene(cam, box("A", R"("position": [0, 0, 3.3])")), {}},
      {"past the far plane", scene(R"({"name": "Cam", "position": [0, -10, 1], "target": [0, 0, 1], "far": 8})",
                                   box("A", "")),
       {awayWarning}},
      {"beside a parallel view", scene(parallel, box("A", R"("position": [3.1, 0, 0])")), {awayWarning}},
      {"just inside a parallel view", scene(parallel, box("A", R"("position": [2.9, 0, 0])")), {}},
      {"moving into view", scene(R"({"name": "Cam", "position": {"keys": [[0, [0, -10, 1]], [4, [0, 10, 1]]]},
                                    "target": [0, -20, 1]})",
                                 box("A", ""), R"(, "render": {"frames": [0, 4]})"),
       {}},
      {"widening into view", scene(R"({"name": "Cam", "position": [0, -10, 1], "target": [0, 0, 1],
                                     "fov": {"keys": [[0, 45], [4, 90]]}})",
                                  box("A", R"("position": [5.7, 0, 0])"), R"(, "render": {"frames": [0, 4]})"),
       {}},
      {"in view only after the last frame", scene(R"({"name": "Cam", "position": {"keys": [[0, [0, -10, 1]], [4, [0, 10, 1]]]},
                                    "target": [0, -20, 1]})",
                                                  box("A", ""), R"(, "render": {"frames": [0, 1]})"),
       {std::string(awayWarning) + " at every frame rendered"}},
      {"the second camera renders",
       scene(cam + "," + R"({"name": "Back", "position": [0, -10, 1], "target": [0, -20, 1]})", box("A", ""),
             R"(, "render": {"camera": "Back"})"),
       {"/cameras/1: the camera \"Back\" looks away from every object"}},
      {"scaled to 0", scene(cam, box("A", R"("scale": 0)") + "," + box("B", R"("scale": [0, 0, 3])")),
       {"/objects: every object is scaled to 0, so the render shows none of them (a scale of 0 hides an object and "
        "what hangs from it)"}},
      {"flattened, not gone", scene(cam, box("A", R"("scale": [1, 1, 0])")), {}},
      {"under a group scaled to 0",
       scene(cam, R"({"name": "G", "group": true, "scale": 0},)" + box("A", R"("parent": "G")")),
       {"/objects: every object is scaled to 0"}},
      {"growing from 0", scene(cam, box("A", R"("scale": {"keys": [[0, 0], [3, 1]]})"), R"(, "render": {"frames": [0, 3]})"),
       {}},
      {"no camera, scaled to 0", scene("", box("A", R"("scale": 0)")), {"/objects: every object is scaled to 0"}},
      {"an empty Multimaterial",
       scene(cam, box("A", R"("material": "M")"),
             R"(, "materials": {"M": {"class": "Multimaterial", "materials": [null, null]},
                               "N": {"class": "Multimaterial"}, "R": {"class": "Standardmaterial"},
                               "S": {"class": "Multimaterial", "materials": [null, "R"]}})"),
       {"/materials/M: the Multimaterial holds no materials, so its faces shade in plain grey: list them in its "
        "\"materials\"",
        "/materials/N: the Multimaterial holds no materials"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetHostScene();
    // A scene that only warns still loads, so the warnings are read from the loaded scene.
    auto loaded = LoadSceneText(c.json);
    const std::vector<std::string>& got = loaded->Warnings();
    // The number of warnings must match, and each warning must start with its expected text.
    ASSERT_EQ(got.size(), c.warnings.size()) << (got.empty() ? "" : got[0]);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].find(c.warnings[i]), 0u) << got[i];
  }
}

// The reference tells the keys of every host class and primitive the loader takes: a key
// the loader does not know is answered with exactly those.
TEST_F(SceneLoading, TheReferenceGivesTheKeysTheLoaderTakes) {
  std::vector<std::pair<std::string, std::string>> cases;  // name, scene with a stray key
  // One case for each primitive name, each given the stray key "zz".
  for (const std::string& p : PrimitiveNames())
    cases.push_back({p, R"({"objects": [{"name": "X", "mesh": {"primitive": ")" + p + R"(", "zz": 1}}]})"});
  for (const char* m : {"Standardmaterial", "Multimaterial"})
    cases.push_back({m, std::string(R"({"materials": {"M": {"class": ")") + m + R"(", "zz": 1}}})"});
  for (const char* m : {"Checker", "ImageMap", "ReflectRefract"})
    cases.push_back({m, std::string(R"({"maps": {"M": {"class": ")") + m + R"(", "zz": 1}}})"});
  for (const auto& [name, json] : cases) {
    // The keys the reference gives for that class or primitive. An empty list means the reference
    // does not know the name, hence ASSERT.
    const std::vector<std::string> keys = HostClassKeys(name);
    ASSERT_FALSE(keys.empty()) << name;
    // The stray key is close to no known key, so the fault offers no suggestion and goes straight
    // to the list. That list must be exactly what the reference gives, in its order, written by
    // NameList.
    EXPECT_NE(LoadFault(json).find("unknown key; the keys here are " + NameList(keys)), std::string::npos)
        << name << ": " << LoadFault(json);
  }
}

// A mesh or image the scene names and that cannot be read: where a relative name was looked
// for (the scene's folder) and why.
TEST_F(SceneLoading, FilesTheSceneNamesSayWhereTheyWereLookedForAndWhy) {
  // The scratch folder as UTF-8, where a relative name is looked for.
  const std::string folder = Utf8(ScratchFolder());
  WriteScratchFile(L"words.png", "not an image");
  // 1e39 lies beyond the largest float, about 3.4e38.
  WriteScratchFile(L"huge.obj", "v 0 1e39 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // A folder named like a mesh file, so that the reader meets a folder where it expects a file.
  CreateDirectoryW((ScratchFolder() + L"folder.obj").c_str(), nullptr);
  auto mesh = [](const std::string& file) {
    return R"({"objects": [{"name": "X", "mesh": {"file": ")" + file + R"("}}]})";
  };
  auto image = [](const std::string& file) {
    return R"({"maps": {"I": {"class": "ImageMap", "file": ")" + file + R"("}}})";
  };
  // The shared middle of every message for a relative name, between the full path and the reason.
  const std::string relative = ": a relative path starts in the scene's folder): ";
  const struct {
    std::string json, message;
  } cases[] = {
      {mesh("nowhere/missing.obj"), "/objects/0/mesh/file: cannot read the mesh file \"nowhere/missing.obj\" (looked for \"" +
                                        folder + "nowhere/missing.obj\"" + relative + "the folder \"" + folder +
                                        "nowhere\" does not exist"},
      {mesh("folder.obj"), "/objects/0/mesh/file: cannot read the mesh file \"folder.obj\" (looked for \"" + folder +
                               "folder.obj\"" + relative + "it is a folder, not a file"},
      {mesh("huge.obj"), "/objects/0/mesh/file: cannot read the mesh file \"huge.obj\": line 1: \"1e39\" is out of range: "
                         "a mesh holds numbers up to about ±3.4e38"},
      {image("missing.png"), "/maps/I/file: cannot read the image \"missing.png\" (looked for \"" + folder +
                                 "missing.png\"" + relative + "no such file"},
      {image("words.png"), "/maps/I/file: cannot read the image \"words.png\" (looked for \"" + folder + "words.png\"" +
                               relative + "it is not an image zhost reads (PNG, JPEG, BMP or TGA)"},
      // A full path was looked for where it says.
      {image("C:/no-such-folder-of-zhost/a.png"),
       "/maps/I/file: cannot read the image \"C:/no-such-folder-of-zhost/a.png\": the folder "
       "\"C:/no-such-folder-of-zhost\" does not exist"},
  };
  for (const auto& c : cases) {
    ResetHostScene();
    // Whole-text equality: the name as given, where it was looked for, and why it failed.
    EXPECT_EQ(LoadFault(c.json), c.message) << c.json;
  }
}

// A mesh file refused for what a skipped line left out names that line as the likely cause.
TEST_F(SceneLoading, RefusedObjFilesNameTheirSkippedLines) {
  // Only three vertices, so any face that names vertex 4 or 5 is out of range.
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const std::string at = "/objects/0/mesh/file: cannot read the mesh file \"r.obj\": ";
  const struct {
    std::string obj;
    std::string message;
  } cases[] = {
      {quad + "vv 1 1 0\nf 1 2 3\nf 2 4 3\n",
       at + "face 2 refers to vertex 4, but the file has 3 vertices; likely because line 4 starts with \"vv\" "
            "(did you mean \"v\"?), no statement of the format, so the line is skipped"},
      {quad + "ff 1 2 3\nff 1 3 2\nfoo\n",
       at + "the OBJ text has no faces; likely because line 4 starts with \"ff\" (did you mean \"f\"?), line 6 "
            "starts with \"foo\", no statement of the format, so those lines are skipped"},
      // One mistyped statement on two lines: both are skipped.
      {quad + "ff 1 2 3\nff 1 3 2\n",
       at + "the OBJ text has no faces; likely because line 4 starts with \"ff\" (did you mean \"f\"?), no "
            "statement of the format, so those lines are skipped"},
      {quad + "f 1 2 5\n", at + "face 1 refers to vertex 5, but the file has 3 vertices"},
  };
  // Each case writes r.obj with its text and loads a scene that names it.
  for (const auto& c : cases) {
    ResetHostScene();
    WriteScratchFile(L"r.obj", c.obj);
    EXPECT_EQ(LoadFault(R"({"objects": [{"name": "X", "mesh": {"file": "r.obj"}}]})"), c.message) << c.obj;
  }
}

TEST_F(SceneLoading, FileFaultsNameTheFile) {
  struct Case {
    const wchar_t* file;
    const char* text;  // null: the file is not written
    const char* expected;
  } cases[] = {
      {L"bad-syntax.json", "{\"objects\": [}", "parse error at line 1, column 14"},
      {L"bad-prim.json", R"({"objects": [{"name": "X", "mesh": {"primitive": "cone"}}]})",
       "bad-prim.json: /objects/0/mesh: unknown primitive \"cone\""},
      {L"never-written.json", nullptr, "never-written.json: cannot read the scene file: no such file"},
      {L"no-folder\\s.json", nullptr, "cannot read the scene file: the folder \"" },
      {L"a-folder", nullptr, "a-folder: cannot read the scene file: it is a folder, not a file"},
      {L"twice.json", R"({"render": {"alpha": true, "alpha": false}})",
       "twice.json: /render/alpha: a second \"alpha\" in one object"},
  };
  // The folder that the a-folder case tries to read as a scene file.
  CreateDirectoryW((ScratchFolder() + L"a-folder").c_str(), nullptr);
  for (const Case& c : cases) {
    ResetHostScene();
    // A written case gets back the path of its file. Any other case gets a path in the scratch
    // folder where nothing by that name was written, except the a-folder directory.
    const std::wstring path = c.text ? WriteScratchFile(c.file, c.text) : ScratchFolder() + c.file;
    std::string error;
    // A failed load answers null and writes the fault into error.
    EXPECT_EQ(LoadSceneJson(path, error), nullptr) << Utf8(c.file);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // rfind at position 0 answers 0 only where error starts with the full path.
    EXPECT_EQ(error.rfind(Utf8(path), 0), 0u) << "the message starts with the file: " << error;
  }
  // Says which part of the path is not there: its folder, or its drive.
  std::string error;
  const std::wstring inMissing = ScratchFolder() + L"no-folder\\s.json";
  LoadSceneJson(inMissing, error);
  // The missing part is named as the folder "no-folder" under the scratch folder, not as the file
  // itself.
  EXPECT_EQ(error, Utf8(inMissing) + ": cannot read the scene file: the folder \"" + Utf8(ScratchFolder()) +
                       "no-folder\" does not exist");
  wchar_t drive = 0;
  // Looks from Y down to D for a drive letter with no root; GetDriveTypeW answers
  // DRIVE_NO_ROOT_DIR for such a letter.
  for (wchar_t d = L'Y'; d >= L'D' && !drive; --d) {
    const wchar_t root[] = {d, L':', L'\\', 0};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) drive = d;
  }
  // If every letter from D to Y is in use, no missing drive can be named, so the test stops here.
  ASSERT_NE(drive, 0) << "every drive letter is taken";
  // Both a path from the drive's root and one relative to that drive must say that the drive does
  // not exist.
  for (const std::wstring& path : {std::wstring(1, drive) + L":/scenes/s.json", std::wstring(1, drive) + L":s.json"}) {
    error.clear();
    LoadSceneJson(path, error);
    EXPECT_EQ(error, Utf8(path) + ": cannot read the scene file: the drive " + Utf8(std::wstring(1, drive)) +
                         ": does not exist");
  }
  error.clear();
  // A full path is reported with its missing folder as written, not under the scratch folder.
  LoadSceneJson(L"C:/no-such-folder-of-zhost/s.json", error);
  EXPECT_EQ(error, "C:/no-such-folder-of-zhost/s.json: cannot read the scene file: the folder "
                   "\"C:/no-such-folder-of-zhost\" does not exist");
}

}  // namespace
