// Modifier scenes stored by earlier builds, written byte by byte in each class's documented
// layout; each must load with its switch points, base data and values in place.
#include <gtest/gtest.h>

#include "frame/reference_holder.h"
#include "modifiers/normal_copy.h"
#include "modifiers/perspective_cam_mod.h"
#include "modifiers/perspective_obj_mod.h"
#include "stored_scene.h"

namespace {

// Wraps one value as a one-entry list for BlockObject's parameter entries.
std::vector<PB2Value> One(const PB2Value& v) { return {v}; }

// The host's modifier base data: its saved flags.
std::string ModifierBase(DWORD flags) { return Chunk(0x0600, Raw(flags)); }

// Reads a float by the name a class's stored block gives it, looking the ID up through
// StoredParamNamed; returns -12345 when the block or name is missing so the comparison fails
// instead of dereferencing null.
float FloatOf(ReferenceTarget* object, const char* cls, const TCHAR* name) {
  IParamBlock2* b = static_cast<Animatable*>(object)->GetParamBlockByID(0);
  const StoredParam* p = StoredParamNamed(cls, 0, name);
  return b && p ? b->GetFloat(p->id) : -12345.0f;
}

struct StoredModifiers : testing::Test {
  ReferenceHolder holder;
  std::wstring error;
  // The holder's references are dropped before the reset so none outlives the scene, and undo
  // records are cleared so the next test starts without them.
  void TearDown() override {
    holder.SetNumRefs(0);
    GetCOREInterface()->ResetScene();
    theHold.ClearUndoStack();
  }
  std::string Error() const { return std::string(error.begin(), error.end()); }
};

TEST_F(StoredModifiers, CameraModifierWithTwoSwitchPoints) {
  const char* point = "Zvr3PerspectiveSWPoint";
  // Reference indices point into this vector: the modifier refers to its block (1) and the two
  // point objects (2 and 4), and each point to its own block (3 and 5); the first chunk holds 2,
  // matching those two points.
  const std::vector<FileObject> scene = {
      StoredObject("Zvr3PerspectiveCamMod", {1, 2, 4},
                   Chunk(0x4000, Raw(int32_t(2))) + Chunk(0x4001, ModifierBase(A_MOD_DISABLED))),
      BlockObject("Zvr3PerspectiveCamMod", 0,
                  {{_T("falloff"), One(30.0f)}, {_T("offsetH"), One(5.0f)}, {_T("offsetV"), One(-2.0f)},
                   {_T("idString"), One(_T("00001234abcd0000"))}}),
      StoredObject(point, {3}),
      BlockObject(point, 0,
                  {{_T("name"), One(_T("near"))}, {_T("rangeValue"), One(120.0f)}, {_T("fov"), One(30.0f)},
                   {_T("offsetHorizontal"), One(10.0f)}, {_T("offsetVartical"), One(20.0f)}}),
      StoredObject(point, {5}),
      BlockObject(point, 0, {{_T("name"), One(_T("far"))}, {_T("rangeValue"), One(300.0f)}, {_T("twist"), One(15.0f)}}),
  };
  auto* mod = dynamic_cast<Zvr3PerspectiveCamMod*>(LoadStoredScene(scene, holder, error));
  ASSERT_NE(mod, nullptr) << Error();
  EXPECT_FALSE(mod->IsEnabled()) << "the base data's flags";
  ASSERT_EQ(mod->GetSWPointCount(), 2);
  // Three references: the block and the two switch points.
  EXPECT_EQ(mod->NumRefs(), 3);
  EXPECT_EQ(MSTR(mod->GetIdString()), MSTR(_T("00001234abcd0000")));
  EXPECT_FLOAT_EQ(FloatOf(mod, "Zvr3PerspectiveCamMod", _T("falloff")), 30.0f);
  ASSERT_NE(mod->GetSWPoint(0), nullptr);
  ASSERT_NE(mod->GetSWPoint(1), nullptr);
  EXPECT_EQ(MSTR(mod->GetSWPoint(0)->GetBlock()->GetStr(kSwName)), MSTR(_T("near")));
  EXPECT_EQ(MSTR(mod->GetSWPoint(1)->GetBlock()->GetStr(kSwName)), MSTR(_T("far")));
  // The values reach the mapping through their own fields.
  Interval valid = FOREVER;
  mod->EvaluateParameters(0, valid);
  INode* camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
  PerspectiveMapping map;
  mod->BuildMapping(0, camera, map);
  ASSERT_EQ(map.NumKeys(), 3);
  // The camera key carries the block's offsets 5 and -2 negated; the near point's offsets 10 and
  // 20 arrive as -12 and -24, negated and scaled by 1.2.
  EXPECT_FLOAT_EQ(map.CameraKey().X, -5.0f);
  EXPECT_FLOAT_EQ(map.CameraKey().Y, 2.0f);
  EXPECT_FLOAT_EQ(map.Key(0).D, 120.0f);
  EXPECT_FLOAT_EQ(map.Key(0).X, -12.0f);
  EXPECT_FLOAT_EQ(map.Key(0).Y, -24.0f);
  // Distances add up: the far point's 300 on top of the near point's 120 gives 420, and its twist
  // of 15 degrees arrives negated in radians.
  EXPECT_FLOAT_EQ(map.Key(1).D, 420.0f);
  EXPECT_NEAR(map.Key(1).T, -15.0f * 0.017453292f, 1e-6f);
}

TEST_F(StoredModifiers, NormalCopyModifier) {
  const std::vector<FileObject> scene = {
      StoredObject("Zvr3NormcpyMod", {1}, Chunk(0x1000, ModifierBase(A_MOD_DISABLED))),
      BlockObject("Zvr3NormcpyMod", 0, {{_T("geomEnable"), One(1)}, {_T("geomBlend"), One(40.0f)}}),
  };
  auto* mod = dynamic_cast<Zvr3NormcpyMod*>(LoadStoredScene(scene, holder, error));
  ASSERT_NE(mod, nullptr) << Error();
  EXPECT_FALSE(mod->IsEnabled()) << "the base data's flags";
  EXPECT_EQ(mod->GetParamBlockByID(0)->GetInt(StoredParamNamed("Zvr3NormcpyMod", 0, _T("geomEnable"))->id), 1);
  EXPECT_FLOAT_EQ(FloatOf(mod, "Zvr3NormcpyMod", _T("geomBlend")), 40.0f);
}

TEST_F(StoredModifiers, ObjectModifierKeepsItsCameraAndModifier) {
  // The block's one reference is the camera node, named by the slot map: parameter 0, entry 0.
  FileObject block = BlockObject("Zvr3PerspectiveObjMod", 0, {});
  // File objects: 0 the object modifier, referring to its block (1) and the camera modifier (2); 3
  // the camera node, which this block references; 4 the camera modifier's block.
  block.refs = {3};
  block.data += Chunk(0x0220, Raw(int(1)) + Raw(ParamID(0)) + Raw(int(0)) + Raw(uint8_t(0)));
  const std::vector<FileObject> scene = {
      StoredObject("Zvr3PerspectiveObjMod", {1, 2}),
      block,
      StoredObject("Zvr3PerspectiveCamMod", {4}, Chunk(0x4000, Raw(int32_t(0))) + Chunk(0x4001, ModifierBase(0))),
      NodeObject("camera", {-1, -1}),
      BlockObject("Zvr3PerspectiveCamMod", 0, {{_T("idString"), One(_T("00000001deadbeef"))}}),
  };
  auto* mod = dynamic_cast<Zvr3PerspectiveObjMod*>(LoadStoredScene(scene, holder, error));
  ASSERT_NE(mod, nullptr) << Error();
  // Reference 1 is the camera modifier; its first chunk holds 0 and it has no switch-point
  // references.
  auto* cam = dynamic_cast<Zvr3PerspectiveCamMod*>(mod->GetReference(1));
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(MSTR(cam->GetIdString()), MSTR(_T("00000001deadbeef")));
  EXPECT_EQ(cam->GetSWPointCount(), 0);
  ReferenceTarget* node = nullptr;
  Interval valid = FOREVER;
  // Parameter 0, entry 0 is the slot the 0x0220 chunk mapped to the block's reference, so it
  // yields the camera node.
  mod->GetParamBlockByID(0)->GetValue(0, 0, node, valid);
  ASSERT_NE(dynamic_cast<INode*>(node), nullptr);
  EXPECT_EQ(MSTR(static_cast<INode*>(node)->GetName()), MSTR(_T("camera")));
}

}  // namespace
