// The keys a scene gives the module's objects: a switch does what it says where the object
// has it and is refused where it has none; values that load but would not render as
// written (a zone turned inside out, a short table, an EPS under another extension) are
// refused at their JSON path.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "renderelements.h"
#include "scene_loader.h"

namespace {

// Fixture whose SetUp and TearDown both empty the global render-effect list and render-element
// manager, since the counts and indices asserted below assume each test starts with only what its
// own scene added.
struct SceneKeys : ModifierScene {
  void SetUp() override { Clear(); }
  void TearDown() override {
    Clear();
    ModifierScene::TearDown();
  }
  void Clear() {
    GetRenderEffectList()->Clear();
    GetRenderElementMgr()->Clear();
  }
  // Loads a scene through ParseSceneJson and returns the loader so callers can find nodes by name;
  // a refused scene throws SceneError out of this call.
  std::unique_ptr<SceneLoader> Load(const std::string& json) {
    auto loader = std::make_unique<SceneLoader>(L"");
    loader->Load(ParseSceneJson(json));
    return loader;
  }
  // Turns a load into text: the SceneError description when the scene is refused, or "(loaded)"
  // when it loads, so a case expecting success is written as one more message. Other exception
  // types pass through.
  std::string Fault(const std::string& json) {
    try {
      Load(json);
    } catch (const SceneError& e) {
      return e.Describe();
    }
    return "(loaded)";
  }
};

// Leaves the box object open after its mesh so ModifiedBox can append the modifiers key; the
// closing braces come from ModifiedBox.
const char* kBox = R"({"name": "box", "mesh": {"primitive": "box", "width": 10, "length": 10, "height": 10})";

// A box with a normal-copy modifier taking its normals from a sphere, switched by enabled.
std::string ModifiedBox(const std::string& modifierKeys) {
  // The ball comes first, so the box is objects/1 and refusals name paths under
  // /objects/1/modifiers/0. The tail "}]}]}" closes the modifier, its list, the box, the object
  // list and the root.
  return std::string(R"({"objects": [{"name": "ball", "mesh": {"primitive": "sphere", "radius": 5, "segments": 8}},
    )") + kBox + R"(, "modifiers": [{"class": "Zevrin3_NormalCopyModifier", "params": {"node": "ball"})" +
         modifierKeys + "}]}]}";
}

TEST_F(SceneKeys, SwitchesReachTheEffectElementOrModifierTheyName) {
  auto scene = Load(R"({
    "effects": [{"class": "Zevrin3_Fileout"}, {"class": "Zevrin3_Line", "active": false},
                {"class": "Zevrin3_Fileout", "active": true}],
    "elements": [{"class": "Zevrin3_LineRenderElement", "name": "A", "enabled": false, "filter": false},
                 {"class": "Zevrin3_MtlRenderElement", "name": "B", "filter": false},
                 {"class": "Zevrin3_LineRenderElement", "name": "C", "params": {"enabled": false}}]
  })");
  RenderEffectList* effects = GetRenderEffectList();
  ASSERT_EQ(effects->Count(), 3);
  // Effect 0 has no "active" key and stays active; only the explicit false on effect 1 turns one
  // off.
  EXPECT_TRUE(effects->GetActive(0, 0));
  EXPECT_FALSE(effects->GetActive(1, 0));
  EXPECT_TRUE(effects->GetActive(2, 0));
  RenderElementMgr* elements = GetRenderElementMgr();
  ASSERT_EQ(elements->NumRenderElements(), 3);
  // Element A sets both switches at the top level; B sets only "filter", so it stays enabled.
  EXPECT_FALSE(elements->GetRenderElement(0)->IsEnabled());
  EXPECT_FALSE(elements->GetRenderElement(0)->IsFilterEnabled());
  EXPECT_TRUE(elements->GetRenderElement(1)->IsEnabled());
  EXPECT_FALSE(elements->GetRenderElement(1)->IsFilterEnabled());
  // Without the key the element's own parameter stands.
  EXPECT_FALSE(elements->GetRenderElement(2)->IsEnabled());
  // Only the enabled element is rendered.
  const std::vector<IRenderElement*> rendered = elements->EnabledElements();
  // A and C are off, leaving B as the single rendered element.
  ASSERT_EQ(rendered.size(), 1u);
  EXPECT_EQ(rendered[0], elements->GetRenderElement(1));

  // A modifier switched off stays in the stack and leaves the box's normals its own.
  for (const char* keys : {"", R"(, "enabled": true)", R"(, "enabled": false)"}) {
    auto loaded = Load(ModifiedBox(keys));
    INode* box = loaded->FindNode("box");
    DerivedObject* stack = ip7->GetDerivedObject(box);
    ASSERT_TRUE(stack && stack->NumModifiers() == 1) << keys;
    const bool off = std::string(keys).find("false") != std::string::npos;
    EXPECT_EQ(stack->GetModifier(0)->IsEnabled(), !off) << keys;
    // The scene is reset each round so the next FindNode("box") meets only that round's box.
    ip->ResetScene();
  }
}

TEST_F(SceneKeys, KeysThatWouldDoNothingOrRenderOtherwiseAreRefusedAtTheirPath) {
  // The keys every plugin object accepts, which each message lists; objects with switches append
  // their own after them.
  const std::string plugin = R"("class", "name", "params", "calls", "lists", "curves")";
  // Wraps a line set as the argument list of a setLineset call, so its keys are reported under
  // /effects/0/calls/0/args/0/0.
  auto lineSet = [](const std::string& keys) {
    return R"({"effects": [{"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset",
      "args": [[{"class": "Zevrin3_LineSet")" + keys + "}]]}]}]}";
  };
  // Passes two zones to setZone: the first is valid (0 to 20), the second takes the case's params
  // and sits at args/0/1.
  auto zone = [](const std::string& params) {
    return R"({"materials": {"T": {"class": "Zevrin3_Material", "calls": [{"interface": "Zvr3Mtl",
      "function": "setZone", "args": [[{"class": "Zevrin3_Zone", "params": {"posMin": 0, "posMax": 20}},
                                       {"class": "Zevrin3_Zone", "params": {)" + params + "}}]]}]}}}";
  };
  auto fileout = [](const std::string& params) {
    return R"({"effects": [{"class": "Zevrin3_Fileout", "params": {)" + params + "}}]}";
  };
  // Each case pairs a scene with the exact text Fault must return; a zone is refused when posMin
  // exceeds posMax by any amount, 50.5 against 50 included, and loads when they are equal;
  // linesetID must hold exactly 8 entries, so 0, 3 and 9 are refused.
  const struct {
    std::string json;
    std::string message;
  } cases[] = {
      // switches another kind of object has
      {R"({"effects": [{"class": "Zevrin3_Line", "enabled": false}]})",
       "/effects/0/enabled: a render effect has no switch \"enabled\" (its switches: \"active\"); the keys here are " +
           plugin + ", \"active\""},
      {R"({"effects": [{"class": "Zevrin3_Line", "enable": false}]})",
       "/effects/0/enable: unknown key; the keys here are " + plugin + ", \"active\""},
      {R"({"elements": [{"class": "Zevrin3_LineRenderElement", "active": false}]})",
       "/elements/0/active: a render element has no switch \"active\" (its switches: \"enabled\", \"filter\"); "
       "the keys here are " + plugin + ", \"enabled\", \"filter\""},
      {ModifiedBox(R"(, "active": false)"),
       "/objects/1/modifiers/0/active: a modifier has no switch \"active\" (its switches: \"enabled\"); the keys "
       "here are " + plugin + ", \"enabled\""},
      {ModifiedBox(R"(, "filter": false)"),
       "/objects/1/modifiers/0/filter: a modifier has no switch \"filter\" (its switches: \"enabled\"); the keys "
       "here are " + plugin + ", \"enabled\""},
      {lineSet(R"(, "active": false)"),
       "/effects/0/calls/0/args/0/0/active: class \"Zevrin3_LineSet\" has no switch \"active\"; the keys here are " +
           plugin},
      {lineSet(R"(, "enabled": false)"),
       "/effects/0/calls/0/args/0/0/enabled: class \"Zevrin3_LineSet\" has no switch \"enabled\"; the keys here "
       "are " + plugin},
      {lineSet(R"(, "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush", "filter": true}]})"),
       "/effects/0/calls/0/args/0/0/lists/visibleBrushes/0/filter: class \"Zevrin3_Brush\" has no switch "
       "\"filter\"; the keys here are " + plugin},
      {R"({"materials": {"T": {"class": "Zevrin3_Material", "enabled": true}}})",
       "/materials/T/enabled: class \"Zevrin3_Material\" has no switch \"enabled\"; the keys here are " + plugin},
      // a zone turned inside out; at its edge it loads
      {zone(R"("posMin": 60, "posMax": 50)"),
       "/materials/T/calls/0/args/0/1/params/posMin: posMin 60 is above posMax 50: posMin stays at or below posMax"},
      {zone(R"("posMin": 50.5, "posMax": 50)"),
       "/materials/T/calls/0/args/0/1/params/posMin: posMin 50.5 is above posMax 50: posMin stays at or below posMax"},
      {zone(R"("posMax": 50, "posMin": 50)"), "(loaded)"},
      // a table of one entry per line-set ID
      {fileout(R"("linesetID": [true, false, true])"),
       "/effects/0/params/linesetID: expected a list of 8 entries, found 3"},
      {fileout(R"("linesetID": [true, true, true, true, true, true, true, true, true])"),
       "/effects/0/params/linesetID: expected a list of 8 entries, found 9"},
      {fileout(R"("linesetID": [true, false, true, true, true, true, true, true])"), "(loaded)"},
      {R"({"elements": [{"class": "Zevrin3_LineRenderElement", "params": {"linesetID": []}}]})",
       "/elements/0/params/linesetID: expected a list of 8 entries, found 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fault(c.json), c.message) << c.json;
    // A refused scene may have added effects or elements before it threw, so both lists and the
    // scene are cleared before the next case.
    Clear();
    ip->ResetScene();
  }
}

}  // namespace
