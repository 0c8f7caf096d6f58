// A switch point measuring its range from something that depends on it: the camera that
// carries its camera modifier, or an object that modifier binds. Each would send messages
// round for ever; the host refuses the link and the refusal reaches whoever asked.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "modifiers/perspective_cam_mod.h"
#include "modifiers/switch_point.h"
#include "objectlists.h"
#include "scene_loader.h"

namespace {

struct ReferenceLoops : ModifierScene {
  std::string Fault(const std::string& json) {
    try {
      SceneLoader loader(L"");
      loader.Load(nlohmann::json::parse(json));
    } catch (const SceneError& e) {
      return e.Describe();
    }
    return "";
  }
};

// The camera's modifier with one switch point whose range object is rangeObject; the box
// is bound when bind is set.
std::string LoopScene(const char* rangeObject, bool bind) {
  return std::string(R"({
    "camera": {"name": "cam", "position": [0, -100, 0], "target": [0, 0, 0], "fov": 45,
      "modifiers": [{"class": "Zevrin3_PerspectiveCameraModifier",
        "lists": {"switchPoints": [{"class": "Zevrin3_PerspectiveSWPoint",
                                    "params": {"rangeType": 1, "rangeObject": ")") +
         rangeObject + R"("}}])" + (bind ? R"(, "objects": ["box"])" : "") + R"(}}]},
    "objects": [{"name": "box", "mesh": {"primitive": "box", "width": 10, "length": 10, "height": 10}},
                {"name": "other", "mesh": {"primitive": "box", "width": 10, "length": 10, "height": 10}}]
  })";
}

TEST_F(ReferenceLoops, SceneFilesNameTheSwitchPointThatWouldLoop) {
  const struct {
    const char* what;
    const char* range;
    bool bind;
  } cases[] = {
      {"the camera itself", "cam", false},
      {"a bound object", "box", true},
  };
  for (const auto& c : cases) {
    const std::string fault = Fault(LoopScene(c.range, c.bind));
    EXPECT_NE(fault.find("/camera/modifiers/0/lists/switchPoints: item 0: its range object depends on "
                         "this modifier (a reference loop)"),
              std::string::npos)
        << c.what << ": " << fault;
    ip->ResetScene();
  }
  // The same switch point measuring from an object outside the loop loads.
  EXPECT_EQ(Fault(LoopScene("other", true)), "");
}

TEST_F(ReferenceLoops, EditsThatWouldLoopAreRefusedAndChangeNothing) {
  SceneLoader loader(L"");
  loader.Load(nlohmann::json::parse(LoopScene("other", true)));
  INode* cam = loader.FindNode("cam");
  INode* box = loader.FindNode("box");
  INode* other = loader.FindNode("other");
  auto* camMod = dynamic_cast<Zvr3PerspectiveCamMod*>(ip7->GetDerivedObject(cam)->GetModifier(0));
  ASSERT_TRUE(camMod);
  Zvr3PerspectiveSWPoint* point = camMod->GetSWPoint(0);
  IParamBlock2* block = point->GetBlock();
  ASSERT_EQ(block->GetINode(kSwRangeObject), other);

  // The range object set to the camera, or to the bound box (as a script or the pick
  // button sets it): refused with the reason, the old node kept.
  for (INode* looping : {cam, box}) {
    EXPECT_FALSE(block->SetValue(kSwRangeObject, 0, static_cast<ReferenceTarget*>(looping)))
        << looping->GetName();
    EXPECT_NE(block->LastRefusal().find(_T("reference loop")), MSTR::npos);
    EXPECT_EQ(block->GetINode(kSwRangeObject), other);
  }

  // Binding the node the switch point measures from: refused, its stack untouched.
  const int modsBefore = ip7->GetDerivedObject(other) ? ip7->GetDerivedObject(other)->NumModifiers() : 0;
  MSTR reason;
  EXPECT_FALSE(camMod->SetObjectList(1, {other}, reason));
  EXPECT_NE(reason.find(_T("reference loop")), MSTR::npos);
  EXPECT_EQ(ip7->GetDerivedObject(other) ? ip7->GetDerivedObject(other)->NumModifiers() : 0, modsBefore);

  // A modifier the host refuses leaves no empty entry in the stack it was offered to: the
  // camera modifier depends on its range node, so that node cannot carry it.
  EXPECT_FALSE(ip7->AddModifier(other, camMod));
  DerivedObject* otherStack = ip7->GetDerivedObject(other);
  ASSERT_TRUE(otherStack);
  EXPECT_EQ(otherStack->NumModifiers(), modsBefore);
  for (int i = 0; i < otherStack->NumModifiers(); ++i) EXPECT_NE(otherStack->GetModifier(i), nullptr) << i;

  // Nothing loops: a move of the range node reaches the camera modifier once more.
  other->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(5, 5, 5)));
}

}  // namespace
