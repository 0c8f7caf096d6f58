/*
 * Loads JSON scenes through SceneLoader and checks what the modifier keys build: a perspective
 * camera modifier with its switch points and bound objects, a normal-copy modifier stacked with
 * the perspective object modifier, refusals that name their place, and switch-point settings
 * arriving in the keys of a PerspectiveMapping built from the loaded modifier. Each test loads
 * through the Scenes fixture and inspects the nodes the returned loader finds. It then resets the
 * scene before the next case.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "modifiers/normal_copy.h"
#include "modifiers/perspective_cam_mod.h"
#include "modifiers/perspective_mapping.h"
#include "modifiers/perspective_obj_mod.h"
#include "scene_loader.h"

namespace {

// Unlike the keys test's fixture, this one parses with nlohmann::json directly and Fault returns
// an empty string on a load, so a case whose scene loads fails its substring check.
struct Scenes : ModifierScene {
  std::unique_ptr<SceneLoader> Load(const std::string& json) {
    auto loader = std::make_unique<SceneLoader>(L"");
    loader->Load(nlohmann::json::parse(json));
    return loader;
  }
  std::string Fault(const std::string& json) {
    try {
      Load(json);
    } catch (const SceneError& e) {
      return e.Describe();
    }
    return "";
  }
};

// The camera modifier's lists give it switch points and bind the named objects.
const char* kPerspectiveScene = R"({
  "camera": {"name": "cam", "position": [0, 0, 0], "rotation": [90, 0, 0], "fov": 45,
             "modifiers": [{"class": "Zevrin3_PerspectiveCameraModifier", "name": "persp",
                            "params": {"falloff": 0},
                            "lists": {"switchPoints": [
                                {"class": "Zevrin3_PerspectiveSWPoint", "params": {"rangeValue": 100, "fov": 45}},
                                {"class": "Zevrin3_PerspectiveSWPoint", "params": {"rangeValue": 100, "fov": 90}}],
                                      "objects": ["far", "near"]}}]},
  "objects": [
    {"name": "far", "mesh": {"primitive": "box", "width": 10, "length": 10, "height": 10},
     "position": [20, 150, 0]},
    {"name": "near", "mesh": {"primitive": "box", "width": 10, "length": 10, "height": 10},
     "position": [20, 50, 0],
     "modifiers": [{"class": "Zevrin3_NormalCopyModifier", "params": {"node": "far"}}]}
  ]
})";

TEST_F(Scenes, ObjectsAndCamerasTakeModifierLists) {
  auto loader = Load(kPerspectiveScene);
  INode* cam = loader->FindNode("cam");
  INode* farNode = loader->FindNode("far");
  INode* nearNode = loader->FindNode("near");
  DerivedObject* camStack = ip7->GetDerivedObject(cam);
  ASSERT_TRUE(camStack);
  auto* camMod = dynamic_cast<Zvr3PerspectiveCamMod*>(camStack->GetModifier(0));
  ASSERT_TRUE(camMod);
  EXPECT_EQ(camMod->GetSWPointCount(), 2);
  EXPECT_EQ(camMod->GetSWPoint(1)->GetBlock()->GetFloat(kSwFov), 90.0f);
  std::vector<Modifier*> bound;
  // Both listed objects, far and near, come back bound to this camera modifier.
  camMod->CollectBoundObjMods(bound, cam);
  EXPECT_EQ(bound.size(), 2u);
  // The near box carries its normal copy below the object modifier.
  DerivedObject* nearStack = ip7->GetDerivedObject(nearNode);
  // The perspective object modifier sits at index 0 and the scene's own normal copy at index 1.
  ASSERT_EQ(nearStack->NumModifiers(), 2);
  EXPECT_TRUE(dynamic_cast<Zvr3PerspectiveObjMod*>(nearStack->GetModifier(0)));
  EXPECT_TRUE(dynamic_cast<Zvr3NormcpyMod*>(nearStack->GetModifier(1)));

  // The camera looks along world +y here: the far box (150 away) is pulled towards the axis.
  ObjectState os = farNode->EvalWorldState(0);
  ASSERT_TRUE(os.worldSpace);
  const Box3 b = static_cast<TriObject*>(os.obj)->GetMesh().getBoundingBox();
  // At 150 units the camera's own half width is 150 × tan 22.5° = 62.13, while the switch points
  // give 41.42 + 50 × tan 45° = 91.42; 62.13 / 91.42 = 0.6796, so x = 20 shrinks to about 13.59
  // and y keeps 150.
  EXPECT_NEAR(b.Center().x, 20.0f * 0.6796f, 0.5f);
  EXPECT_NEAR(b.Center().y, 150.0f, 0.5f);
}

TEST_F(Scenes, ModifierFaultsNameTheirPlace) {
  struct Case {
    const char* json;
    const char* expect;
  };
  // The cases hit, in order, a class that is no modifier, a list the normal copy does not have, an
  // empty switch-point list and a list entry that is a node name instead of a switch point; each
  // check looks for a substring of the description.
  const Case cases[] = {
      {R"({"objects": [{"name": "a", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1}, "modifiers": [{"class": "Standardmaterial"}]}]})",
       "/objects/0/modifiers/0/class"},
      {R"({"objects": [{"name": "a", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1}, "modifiers": [
           {"class": "Zevrin3_NormalCopyModifier", "lists": {"points": []}}]}]})",
       "/objects/0/modifiers/0/lists"},
      {R"({"camera": {"name": "c", "modifiers": [{"class": "Zevrin3_PerspectiveCameraModifier",
           "lists": {"switchPoints": []}}]}})",
       "at least one switch point"},
      {R"({"camera": {"name": "c", "modifiers": [{"class": "Zevrin3_PerspectiveCameraModifier",
           "lists": {"switchPoints": ["c"]}}]}})",
       "switch points only"},
  };
  for (const Case& c : cases) {
    const std::string fault = Fault(c.json);
    EXPECT_NE(fault.find(c.expect), std::string::npos) << fault;
    ip->ResetScene();
  }
}

// Every switch-point setting a scene file names reaches its own parameter: the keys of the
// mapping built from the loaded modifier, worked out as for a 45 degree camera whose first
// range is 100 units at 45 degrees (half width 41.42 at 100) and whose second is 100 units at
// the scene's settings. The marker stands 50 units out along the camera's view axis.
TEST_F(Scenes, SwitchPointSettingsArriveByName) {
  // Row one: 41.42 + 100 × tan 45° = 141.42 at D 200; row two: 41.42 + 50 × tan 30° = 70.29 at D
  // 150. Rows giving no rangeValue still reach D 200; twist 90 arrives as -π/2, offsets of 10 as
  // -10, and invert as 41.42 - 100 = -58.58.
  struct Case {
    const char* first;
    const char* second;
    float D, S, T, X, Y;  // the second range's key
  } cases[] = {
      {R"("rangeValue": 100)", R"("rangeValue": 100, "fov": 90)", 200, 141.4214f, 0, 0, 0},
      {R"("rangeValue": 100)", R"("rangeValue": 50, "fov": 60)", 150, 70.2889f, 0, 0, 0},
      {R"("rangeValue": 100)", R"("fov": 90, "twist": 90)", 200, 141.4214f, -1.5707963f, 0, 0},
      {R"("rangeValue": 100)", R"("fov": 90, "offsetHorizontal": 10)", 200, 141.4214f, 0, -10, 0},
      {R"("rangeValue": 100)", R"("fov": 90, "offsetVartical": 10)", 200, 141.4214f, 0, 0, -10},
      {R"("rangeValue": 100)", R"("fov": 90, "invert": true)", 200, -58.5786f, 0, 0, 0},
      {R"("rangeValue": 100)", R"("fov": 90, "ortho": true)", 200, 41.4214f, 0, 0, 0},
      {R"("rangeValue": 100)", R"("fov": 90, "fovInit": 1)", 200, 82.8427f, 0, 0, 0},
      {R"("rangeValue": 100)", R"("fov": 90, "invert": false, "ortho": false)", 200, 141.4214f, 0, 0, 0},
      {R"("rangeType": 1, "rangeObject": "marker")", R"("fov": 90)", 150, 120.7107f, 0, 0, 0},
  };
  // The last row ends the first range at the marker, 50 units out: 50 × tan 22.5° = 20.71, plus
  // 100 × tan 45° for the second range, gives 120.71 at D 150.
  for (const Case& c : cases) {
    const std::string json = std::string(R"({
      "camera": {"name": "cam", "position": [0, 0, 0], "rotation": [90, 0, 0], "fov": 45,
                 "modifiers": [{"class": "Zevrin3_PerspectiveCameraModifier", "lists": {"switchPoints": [
                     {"class": "Zevrin3_PerspectiveSWPoint", "params": {)") + c.first + R"(}},
                     {"class": "Zevrin3_PerspectiveSWPoint", "params": {)" + c.second + R"(}}]}}]},
      "objects": [{"name": "marker", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1},
                   "position": [0, 50, 0]}]})";
    auto loader = Load(json);
    INode* cam = loader->FindNode("cam");
    auto* mod = dynamic_cast<Zvr3PerspectiveCamMod*>(ip7->GetDerivedObject(cam)->GetModifier(0));
    ASSERT_TRUE(mod) << c.second;
    Interval valid = FOREVER;
    // Parameters are evaluated at time 0 before BuildMapping reads them.
    mod->EvaluateParameters(0, valid);
    PerspectiveMapping map;
    mod->BuildMapping(0, cam, map);
    // The mapping holds three keys for the two switch points, and Key(1) is the second point's.
    ASSERT_EQ(map.NumKeys(), 3) << c.first << " / " << c.second;
    const PerspectiveKey& k = map.Key(1);
    EXPECT_NEAR(k.D, c.D, 1e-3f) << c.first << " / " << c.second;
    EXPECT_NEAR(k.S, c.S, 1e-3f) << c.first << " / " << c.second;
    EXPECT_NEAR(k.T, c.T, 1e-5f) << c.first << " / " << c.second;
    EXPECT_NEAR(k.X, c.X, 1e-4f) << c.first << " / " << c.second;
    EXPECT_NEAR(k.Y, c.Y, 1e-4f) << c.first << " / " << c.second;
    ip->ResetScene();
  }
}

}  // namespace
