// Plug-in parameters by internal name and lists through published functions, on a test class
// with a parameter block, as the loader sets them for any plug-in class.
#include <gtest/gtest.h>

#include "test_scene.h"
#include "curve.h"
#include "text.h"

namespace {

// Effects of a given number of float parameters "p0", "p1", ...: their block is both listed
// and referenced, as plug-ins keep theirs.
const TCHAR* const kCountedNames[] = {_T("p0"), _T("p1"), _T("p2"), _T("p3"), _T("p4"),
                                      _T("p5"), _T("p6"), _T("p7"), _T("p8"), _T("p9"),
                                      _T("p10"), _T("p11"), _T("p12")};

// Builds n float parameters with IDs 0 to n-1, each named from kCountedNames by its index and
// defaulting to 0. n must not exceed the thirteen names in that array. For example, n = 11 gives
// "p0" to "p10".
std::vector<ParamDef> CountedDefs(int n) {
  std::vector<ParamDef> defs;
  for (int i = 0; i < n; ++i) defs.push_back(ParamDef(ParamID(i), kCountedNames[i], TYPE_FLOAT).Default(0.0f));
  return defs;
}

// Descriptor for an effect class whose single parameter block holds n float parameters. Each
// instance carries its own block description, class name and class ID, so the three instances
// below register as three separate classes.
class CountedDesc : public ClassDesc2 {
 public:
  // The block description takes n directly rather than n_. It is created with P_AUTO_CONSTRUCT and
  // with this descriptor as its owner, so CountedEffect's call to MakeAutoParamBlocks builds the
  // block for each new effect.
  CountedDesc(int n, const TCHAR* name)
      : n_(n), name_(name), block_(0, _T("counted"), 0, this, P_AUTO_CONSTRUCT, 0, CountedDefs(n)) {}
  int IsPublic() override { return 1; }
  void* Create(BOOL) override;
  const TCHAR* ClassName() override { return name_; }
  SClass_ID SuperClassID() override { return RENDER_EFFECT_CLASS_ID; }
  // The second half of the ID is offset by n, which keeps TestCounted11, 12 and 13 apart as
  // classes.
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x2B00 + n_); }
  const TCHAR* Category() override { return _T(""); }
  // The internal name is the same text as the class name. It is what a scene's "class" field
  // gives, for example "TestCounted12" in the table below.
  const TCHAR* InternalName() override { return name_; }

 private:
  int n_;
  const TCHAR* name_;
  ParamBlockDesc2 block_;
};

// Effect created by a CountedDesc. Its one parameter block is held both as reference 0 and as
// parameter block 0, so code that walks references and code that asks for blocks reach the same
// IParamBlock2.
class CountedEffect : public Effect {
 public:
  // block_'s default member initializer runs before this body, so the block that
  // MakeAutoParamBlocks hands back through SetReference is not overwritten with null afterwards.
  explicit CountedEffect(CountedDesc* desc) : desc_(desc) { desc->MakeAutoParamBlocks(this); }
  Class_ID ClassID() override { return desc_->ClassID(); }
  int NumRefs() override { return 1; }
  // Any index other than 0 yields null, which matches NumRefs returning 1.
  RefTargetHandle GetReference(int i) override { return i == 0 ? block_ : nullptr; }
  int NumParamBlocks() override { return 1; }
  // Returns the same pointer as reference 0. It stays null until the block has been set.
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }

 protected:
  // The dynamic_cast stores null for anything that is not an IParamBlock2, including a null target
  // when the reference is dropped.
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block_ = dynamic_cast<IParamBlock2*>(t);
  }

 private:
  CountedDesc* desc_;
  IParamBlock2* block_ = nullptr;
};

// Defined out of line because it needs the complete CountedEffect type. The BOOL flag is ignored.
void* CountedDesc::Create(BOOL) { return new CountedEffect(this); }

// Eleven, twelve and thirteen parameters sit on either side of the limit the loader uses when it
// lists a class's parameter names in a fault. Twelve or fewer are listed; thirteen fall back to
// the info command, as the table below expects.
CountedDesc counted11(11, _T("TestCounted11")), counted12(12, _T("TestCounted12")),
    counted13(13, _T("TestCounted13"));

// Fixture for loading effects of plug-in classes. Each test builds one scene with Load and then
// inspects the first render effect through Widget and pb.
struct PluginParams : testing::Test {
  // Runs once per test suite. It registers the test widget class and the three counted classes so
  // the loader can find them by name.
  static void SetUpTestSuite() {
    RegisterTestWidget();
    for (CountedDesc* d : {&counted11, &counted12, &counted13}) GetClassRegistry().Add(d);
  }
  // Resetting before and after each test keeps nodes, materials, maps and render effects from one
  // test out of the next.
  void SetUp() override { ResetHostScene(); }
  void TearDown() override { ResetHostScene(); }

  // A scene with two boxes, a material, a map and one widget effect set up by widgetJson.
  std::unique_ptr<SceneLoader> Load(const std::string& widgetJson) {
    // widgetJson is pasted as the body of the "effects" array, so it may hold several
    // comma-separated effects, as the "bounds" case does. Their faults then carry paths
    // /effects/0, /effects/1 and so on. The map "Check", the material "Red" and the nodes "A" and
    // "B" are the names the tests refer to.
    return LoadSceneText(R"({
      "maps": {"Check": {"class": "Checker"}},
      "materials": {"Red": {"class": "Standardmaterial", "diffuse": [1, 0, 0]}},
      "objects": [
        {"name": "A", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1}},
        {"name": "B", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1}}
      ],
      "effects": [)" + widgetJson + "]}");
  }
  // The first entry of the render effect list, which is the first effect in widgetJson.
  ReferenceTarget* Widget() { return GetRenderEffectList()->Get(0); }
  // Null when the widget has no block. The first test asserts it before reading values.
  IParamBlock2* pb() { return WidgetBlock(Widget()); }
};

// Each JSON value is converted according to the type of the parameter it lands on. A string
// becomes a text, a file path, a node, a material or a map depending on the parameter. An array of
// three numbers becomes a colour, and true becomes an integer.
TEST_F(PluginParams, ValuesAreTypedByTheParameter) {
  auto scene = Load(R"({"class": "TestWidget", "params": {
    "size": 2.5, "count": 7, "color": [0.25, 0.5, 1], "label": "\u7dda lines", "file": "out/a.eps",
    "target": "B", "mtl": "Red", "map": "Check", "on": true}})");
  ASSERT_NE(pb(), nullptr);
  EXPECT_FLOAT_EQ(pb()->GetFloat(kWidgetSize), 2.5f);
  EXPECT_EQ(pb()->GetInt(kWidgetCount), 7);
  EXPECT_EQ(pb()->GetColor(kWidgetColor), Color(0.25f, 0.5f, 1.0f));
  EXPECT_EQ(Utf8FromText(pb()->GetStr(kWidgetLabel)), "\xe7\xb7\x9a lines");
  // The file path is resolved by the scene loader. The test compares it with FilePath given the
  // same path written with a backslash, so "out/a.eps" must match FilePath("out\\a.eps").
  EXPECT_EQ(MSTR(pb()->GetStr(kWidgetFile)), MSTR(scene->FilePath("out\\a.eps")));
  EXPECT_EQ(pb()->GetINode(kWidgetTarget), scene->FindNode("B"));
  EXPECT_EQ(pb()->GetMtl(kWidgetMtl), scene->FindMaterial("Red"));
  EXPECT_EQ(pb()->GetTexmap(kWidgetMap), scene->FindMap("Check"));
  // The JSON true is stored as the integer 1.
  EXPECT_EQ(pb()->GetInt(kWidgetOn), 1);
}

// A list gives a table parameter one entry per element, in order. A repeated node name such as the
// second "A" stays as its own entry.
TEST_F(PluginParams, TablesTakeLists) {
  auto scene = Load(R"({"class": "TestWidget", "params": {
    "nodes": ["A", "B", "A"], "weights": [0.5, 1.5]}})");
  ASSERT_EQ(pb()->Count(kWidgetNodes), 3);
  // The arguments are parameter ID, time 0 and the table index. Index 1 is "B" and index 2 is the
  // repeated "A".
  EXPECT_EQ(pb()->GetINode(kWidgetNodes, 0, 1), scene->FindNode("B"));
  EXPECT_EQ(pb()->GetINode(kWidgetNodes, 0, 2), scene->FindNode("A"));
  ASSERT_EQ(pb()->Count(kWidgetWeights), 2);
  EXPECT_FLOAT_EQ(pb()->GetFloat(kWidgetWeights, 0, 1), 1.5f);
}

// Keys are given as [frame, value]. The loader converts frames to ticks and animates the parameter
// through its controller.
TEST_F(PluginParams, KeysAnimateAtTheirFrames) {
  Load(R"({"class": "TestWidget", "params": {
    "size": {"keys": [[10, 1], [20, 3]]},
    "color": {"keys": [[0, [0, 0, 0]], [10, [1, 0.5, 0]]]}}})");
  // Ticks per frame is read from the host rather than assumed, so the frame-to-tick conversion is
  // checked whatever rate the host uses.
  const TimeValue frame = GetCOREInterface()->GetTicksPerFrame();
  Control* c = pb()->GetController(kWidgetSize);
  ASSERT_NE(c, nullptr);
  // Exactly two keys, so setting the keyed parameter must not leave an extra key at the current
  // time.
  ASSERT_EQ(c->NumKeys(), 2) << "no key but the scene's";
  EXPECT_EQ(c->GetKeyTime(0), 10 * frame);
  // Frame 15 is halfway between the keys at frames 10 and 20, so the value is 1 + (3 - 1) * 0.5 =
  // 2.
  EXPECT_FLOAT_EQ(pb()->GetFloat(kWidgetSize, 15 * frame), 2.0f);
  // Before the first key (frame 0, ahead of frame 10) the value holds at the first key's 1. After
  // the last key (frame 30) it holds at 3.
  EXPECT_FLOAT_EQ(pb()->GetFloat(kWidgetSize, 0), 1.0f);
  EXPECT_FLOAT_EQ(pb()->GetFloat(kWidgetSize, 30 * frame), 3.0f);
  // Frame 5 is halfway between black and (1, 0.5, 0), so each component is halved: (0.5, 0.25, 0).
  EXPECT_EQ(pb()->GetColor(kWidgetColor, 5 * frame), Color(0.5f, 0.25f, 0.0f));
  // Loading keys must not move the host's current time away from 0.
  EXPECT_EQ(GetCOREInterface()->GetTime(), 0) << "the host's time is left as it was";
}

// Curves by the names the object gives them: corners as [x, y], handles relative to their
// point, each curve inside its own control's ranges.
TEST_F(PluginParams, CurvesTakeTheirPointsAndHandles) {
  // taper is curve 0 and fade is curve 1 of the widget. Their x and y ranges differ (taper 0 to 1
  // on both axes; fade x 0 to 10 and y -1 to 2, as the fault table shows), and every point here
  // lies inside its own curve's ranges.
  Load(R"({"class": "TestWidget", "curves": {
    "taper": [[0, 1], {"at": [0.5, 0.2], "in": [-0.25, 0.5], "out": [0.2, 0], "lockX": true},
              {"at": [0.7, 0.3], "bezier": true}, {"at": [0.8, 0.4], "out": [0.1, 0]},
              {"at": [0.9, 0.4], "in": [0, -0.1]}, [1, 0]],
    "fade": [[0, -1], [4, 2], [4, 1], {"at": [10, 0.5], "in": [-2, 0], "bezier": false}]}})");
  // WidgetCurve takes the curve's index, and its names follow the order taper, fade.
  ICurve* taper = WidgetCurve(Widget(), 0);
  ASSERT_NE(taper, nullptr);
  // All six points are kept in the order given, with no points added or merged.
  ASSERT_EQ(taper->GetNumPts(), 6);
  // A plain [x, y] pair becomes a corner: no handles and no flags.
  EXPECT_EQ(taper->GetPoint(0, 0), (CurvePoint{{0, 1}, {}, {}, 0}));
  EXPECT_EQ(taper->GetPoint(0, 1),
            (CurvePoint{{0.5f, 0.2f}, {-0.25f, 0.5f}, {0.2f, 0}, CURVE_POINT_BEZIER | CURVE_POINT_LOCK_X}));
  // A handle makes a bezier point, an out handle alone and a vertical in handle too.
  EXPECT_EQ(taper->GetPoint(0, 2), (CurvePoint{{0.7f, 0.3f}, {}, {}, CURVE_POINT_BEZIER}));
  // Only an out handle is given, yet the point still becomes bezier. The missing in handle stays
  // zero.
  EXPECT_EQ(taper->GetPoint(0, 3), (CurvePoint{{0.8f, 0.4f}, {}, {0.1f, 0}, CURVE_POINT_BEZIER}));
  // An in handle with x 0 (pointing straight down) is accepted and also makes the point bezier.
  EXPECT_EQ(taper->GetPoint(0, 4), (CurvePoint{{0.9f, 0.4f}, {0, -0.1f}, {}, CURVE_POINT_BEZIER}));
  EXPECT_EQ(taper->GetPoint(0, 5), (CurvePoint{{1, 0}, {}, {}, 0}));
  // The second point's in handle, pointing up, lifts the segment before it above the straight
  // line's 0.6 halfway.
  EXPECT_NEAR(taper->GetValue(0, 0.25f, nullptr, FALSE), 0.6444f, 1e-3f);
  // Evaluation sees the handles: the flat out handle holds the curve near 0.2 just after the
  // point, where a straight segment would already have risen to 0.225.
  const float shaped = taper->GetValue(0, 0.55f, nullptr, FALSE);
  // Just after x 0.5 the curve must still sit within 0.01 above the point's y of 0.2.
  EXPECT_GT(shaped, 0.2f);
  EXPECT_LT(shaped, 0.21f);

  // Two points at one x make a step.
  ICurve* fade = WidgetCurve(Widget(), 1);
  // Both points at x 4 are kept, (4, 2) and then (4, 1). Together they form the step.
  ASSERT_EQ(fade->GetNumPts(), 4);
  // "bezier": false keeps the point a corner even though an in handle is given. The handle itself
  // is still stored.
  EXPECT_EQ(fade->GetPoint(0, 3), (CurvePoint{{10, 0.5f}, {-2, 0}, {}, 0})) << "bezier said off stays off";
  // x 2 lies between (0, -1) and the first x-4 point (4, 2): -1 + 3 * (2 / 4) = 0.5.
  EXPECT_NEAR(fade->GetValue(0, 2.0f, nullptr, FALSE), 0.5f, 1e-5f);
  // x 7 is measured from the second x-4 point (4, 1) to (10, 0.5): 1 - 0.5 * (3 / 6) = 0.75. A
  // value computed from (4, 2) would give 1.25, so this checks which side of the step is used.
  EXPECT_NEAR(fade->GetValue(0, 7.0f, nullptr, FALSE), 0.75f, 1e-5f);
}

// Calls run in the order listed. setItems receives one argument, a list of node names resolved to
// nodes. The two addCount calls accumulate 3 + 4 = 7.
TEST_F(PluginParams, CallsReachPublishedFunctions) {
  auto scene = Load(R"({"class": "TestWidget", "calls": [
    {"interface": "TestWidgetOps", "function": "setItems", "args": [["B", "A"]]},
    {"interface": "TestWidgetOps", "function": "addCount", "args": [3]},
    {"interface": "TestWidgetOps", "function": "addCount", "args": [4]}]})");
  EXPECT_EQ(WidgetItems(Widget()), (std::vector<INode*>{scene->FindNode("B"), scene->FindNode("A")}));
  EXPECT_EQ(WidgetAdded(Widget()), 7);
}

// An object written in place of a value is created, given its own parameters and then assigned.
// Its names, such as diffuseMap's "Check", resolve against the scene like top-level ones.
TEST_F(PluginParams, ObjectsMadeInsideValuesAreSetUpToo) {
  auto scene = Load(R"({"class": "TestWidget", "params": {
    "map": {"class": "Checker", "colors": [[1, 0, 0], [0, 1, 0]]},
    "mtl": {"class": "Standardmaterial", "name": "Inline", "diffuseMap": "Check"}}})");
  auto* map = dynamic_cast<Checker*>(pb()->GetTexmap(kWidgetMap));
  ASSERT_NE(map, nullptr);
  // The first of the two listed colours must have reached the checker's colour 0.
  EXPECT_EQ(map->GetColor(0), Color(1, 0, 0));
  Mtl* m = pb()->GetMtl(kWidgetMtl);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MSTR(m->GetName()), MSTR(_T("Inline")));
  // The test expects the material's diffuseMap in sub-map slot 0.
  EXPECT_EQ(m->GetSubTexmap(0), scene->FindMap("Check"));
}

// One row of the fault table: a fragment for the effects array and the exact text LoadFault must
// return. "(loaded)" marks fragments that must load without a fault.
struct BadValue {
  const char* widget;
  const char* message;
};

// Paths start at the scene root and name the effect by index, then each key, array index or handle
// down to the faulty value. In the "bounds" case the first two effects sit exactly on their range
// edges (size 0 and 100, count 99 and 0, offset -10 and 10) and load. Only the third effect's
// count of 100 fails, so the path begins /effects/2.
const BadValue kBadValues[] = {
    {R"({"class": "TestWidget", "params": {"sise": 1}})",
     "/effects/0/params/sise: the object has no parameter \"sise\" (did you mean \"size\"?)"},
    // No name near: where the object's names are listed.
    {R"({"class": "TestWidget", "params": {"width": 1}})",
     "/effects/0/params/width: the object has no parameter \"width\"; `zhost info TestWidget` lists its parameters"},
    // A dozen names or fewer are listed, each once; more are left to the reference.
    {R"({"class": "TestCounted11", "params": {"width": 1}})",
     "/effects/0/params/width: the object has no parameter \"width\"; its parameters are \"p0\", \"p1\", "
     "\"p2\", \"p3\", \"p4\", \"p5\", \"p6\", \"p7\", \"p8\", \"p9\", \"p10\"; `zhost info TestCounted11` "
     "lists what each does"},
    {R"({"class": "TestCounted12", "params": {"width": 1}})",
     "/effects/0/params/width: the object has no parameter \"width\"; its parameters are \"p0\", \"p1\", "
     "\"p2\", \"p3\", \"p4\", \"p5\", \"p6\", \"p7\", \"p8\", \"p9\", \"p10\", \"p11\"; "
     "`zhost info TestCounted12` lists what each does"},
    {R"({"class": "TestCounted13", "params": {"width": 1}})",
     "/effects/0/params/width: the object has no parameter \"width\"; `zhost info TestCounted13` lists its "
     "parameters"},
    // The bounds of a range are in it; a step past either is not.
    {R"({"class": "TestWidget", "params": {"size": 0, "count": 99}, "name": "bounds"},
        {"class": "TestWidget", "params": {"size": 100, "count": 0, "color": [0, 1, 1], "offset": [-10, 10, 0]}},
        {"class": "TestWidget", "params": {"count": 100}})",
     "/effects/2/params/count: 100 is outside the range 0 to 99 of count"},
    {R"({"class": "TestWidget", "params": {"color": [0, 0, -0.001]}})",
     "/effects/0/params/color/2: -0.001 is outside the range 0 to 1 of color"},
    {R"({"class": "TestWidget", "params": {"offset": [10.5, 0, 0]}})",
     "/effects/0/params/offset/0: 10.5 is outside the range -10 to 10 of offset"},
    {R"({"class": "TestWidget", "params": {"size": {"keys": []}}})",
     "/effects/0/params/size/keys: expected at least one key"},
    {R"({"class": "TestWidget", "params": {"size": {"keys": [{"at": 0, "value": 1}]}}})",
     "/effects/0/params/size/keys/0: expected [frame, value]"},
    {R"({"class": "TestWidget", "calls": [{"interface": "TestWidgetOps", "function": "addCount", "args": [1, 2]}]})",
     "/effects/0/calls/0: addCount takes 1 arguments, 2 given"},
    {R"({"class": "TestWidget", "lists": {}})", "/effects/0/lists: the object has no lists"},
    {R"({"class": "TestWidget", "params": {"size": "big"}})",
     "/effects/0/params/size: expected a number, found a string"},
    {R"({"class": "TestWidget", "params": {"count": 1.5}})",
     "/effects/0/params/count: expected a whole number"},
    // Values outside the declared range, given or keyed, and keys outside time.
    {R"({"class": "TestWidget", "params": {"size": 100.5}})",
     "/effects/0/params/size: 100.5 is outside the range 0 to 100 of size"},
    {R"({"class": "TestWidget", "params": {"count": -1}})",
     "/effects/0/params/count: -1 is outside the range 0 to 99 of count"},
    {R"({"class": "TestWidget", "params": {"size": {"keys": [[0, 1], [5, -2]]}}})",
     "/effects/0/params/size/keys/1/1: -2 is outside the range 0 to 100 of size"},
    {R"({"class": "TestWidget", "params": {"size": {"keys": [[99999999, 1]]}}})",
     "/effects/0/params/size/keys/0/0: frame 99999999 is out of range: at 30 frames per second, "
     "frames run from -13421772 to 13421772"},
    {R"({"class": "TestWidget", "params": {"label": "a\u0000b"}})",
     "/effects/0/params/label: a text cannot hold \\u0000"},
    {R"({"class": "TestWidget", "params": {"color": [1, 2]}})",
     "/effects/0/params/color: expected a colour [r, g, b]"},
    // Points and colours component by component: colours 0 to 1, points their declared range.
    {R"({"class": "TestWidget", "params": {"color": [1, 2, 0]}})",
     "/effects/0/params/color/1: 2 is outside the range 0 to 1 of color"},
    {R"({"class": "TestWidget", "params": {"color": {"keys": [[0, [0, 0, 0]], [5, [0, 0, -0.5]]]}}})",
     "/effects/0/params/color/keys/1/1/2: -0.5 is outside the range 0 to 1 of color"},
    {R"({"class": "TestWidget", "params": {"offset": [10, -10.5, 0]}})",
     "/effects/0/params/offset/1: -10.5 is outside the range -10 to 10 of offset"},
    {R"({"class": "TestWidget", "params": {"target": "Nobody"}})",
     "/effects/0/params/target: no object, light or camera named \"Nobody\""},
    {R"({"class": "TestWidget", "params": {"mtl": "Check"}})",
     "/effects/0/params/mtl: no material named \"Check\" (\"Check\" is a map)"},
    {R"({"class": "TestWidget", "params": {"nodes": "A"}})",
     "/effects/0/params/nodes: expected a list for this table parameter"},
    {R"({"class": "TestWidget", "params": {"nodes": ["A", 3]}})",
     "/effects/0/params/nodes/1: expected a string, found a number"},
    {R"({"class": "TestWidget", "params": {"label": {"keys": [[0, "a"]]}}})",
     "/effects/0/params/label: this parameter cannot be animated"},
    {R"({"class": "TestWidget", "params": {"size": {"keys": [[0]]}}})",
     "/effects/0/params/size/keys/0: expected [frame, value]"},
    {R"({"class": "TestWidget", "params": {"picture": "x.png"}})",
     "/effects/0/params/picture: parameters of type bitmap cannot be set from a scene"},
    {R"({"class": "TestWidget", "calls": [{"interface": "Ops", "function": "setItems"}]})",
     "/effects/0/calls/0/interface: the object has no interface \"Ops\" (did you mean \"TestWidgetOps\"?)"},
    {R"({"class": "TestWidget", "calls": [{"interface": "TestWidgetOp", "function": "setItems"}]})",
     "/effects/0/calls/0/interface: the object has no interface \"TestWidgetOp\" (did you mean \"TestWidgetOps\"?)"},
    {R"({"class": "TestWidget", "calls": [{"interface": "TestWidgetOps", "function": "nope"}]})",
     "/effects/0/calls/0/function: interface \"TestWidgetOps\" has no function \"nope\""},
    {R"({"class": "TestWidget", "calls": [{"interface": "TestWidgetOps", "function": "addCount"}]})",
     "/effects/0/calls/0: addCount takes 1 arguments, 0 given"},
    {R"({"class": "TestWidget", "calls": [{"interface": "TestWidgetOps", "function": "addCount",
                                           "args": [-1]}]})",
     "/effects/0/calls/0: addCount failed: negative count"},
    {R"({"class": "TestWidget", "calls": [{"interface": "TestWidgetOps", "function": "setItems",
                                           "args": [["A", "Z"]]}]})",
     "/effects/0/calls/0/args/0/1: no object, light or camera named \"Z\" (did you mean \"A\" or \"B\"?)"},
    // Curves: known names, points in order inside the control's own ranges, handles pointing
    // away from their point and ending inside the ranges.
    {R"({"class": "TestWidget", "curves": {"tapr": [[0, 0], [1, 1]]}})",
     "/effects/0/curves/tapr: the object has no curve \"tapr\" (did you mean \"taper\"?)"},
    {R"({"class": "TestWidget", "curves": {"width": [[0, 0], [1, 1]]}})",
     "/effects/0/curves/width: the object has no curve \"width\" (its curves: \"taper\", \"fade\")"},
    {R"({"class": "TestWidget", "curves": [[0, 0], [1, 1]]})",
     "/effects/0/curves: expected an object, found a list"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0]]}})",
     "/effects/0/curves/taper: a curve needs two points or more"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], [1.5, 1]]}})",
     "/effects/0/curves/taper/1/0: 1.5 is outside the range 0 to 1 of the curve's x"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, -0.25], [1, 1]]}})",
     "/effects/0/curves/taper/0/1: -0.25 is outside the range 0 to 1 of the curve's y"},
    {R"({"class": "TestWidget", "curves": {"fade": [[0, 0], [10.5, 1]]}})",
     "/effects/0/curves/fade/1/0: 10.5 is outside the range 0 to 10 of the curve's x"},
    {R"({"class": "TestWidget", "curves": {"fade": [[0, 0], {"at": [10, -1.5]}]}})",
     "/effects/0/curves/fade/1/at/1: -1.5 is outside the range -1 to 2 of the curve's y"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], [0.5, 1], [0.25, 1], [1, 0]]}})",
     "/effects/0/curves/taper/2: x 0.25 lies left of the point before (0.5): points go from left to right"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], {"at": [0.5, 0.5], "in": [0.1, 0]}, [1, 0]]}})",
     "/effects/0/curves/taper/1/in/0: the in handle points right (its x is 0.1): an in handle points left, its x 0 or less"},
    {R"({"class": "TestWidget", "curves": {"taper": [{"at": [0, 0.5], "out": [-0.1, 0]}, [1, 0]]}})",
     "/effects/0/curves/taper/0/out/0: the out handle points left (its x is -0.1): an out handle points right, its x 0 or more"},
    // A value just past an edge is shown as given, not rounded onto the edge.
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], [1.0000001, 1]]}})",
     "/effects/0/curves/taper/1/0: 1.0000001 is outside the range 0 to 1 of the curve's x"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], {"at": [0.5, 0.5], "out": [0.5000001, 0]}, [1, 0]]}})",
     "/effects/0/curves/taper/1/out/0: the handle's end 1.0000001 is outside the range 0 to 1 of the curve's x"},
    // A bezier handle reaching past its neighbour turns the curve back on itself; one reaching
    // to it, or a handle a corner keeps unused, does not.
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], {"at": [0.25, 0.5], "out": [0.5, 0]}, [0.7, 1], [1, 0]]}})",
     "/effects/0/curves/taper/1/out/0: the out handle's end (x 0.75) reaches past the next point (x 0.7): the curve would turn back on itself"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], [0.3, 0.2], {"at": [0.5, 0.5], "in": [-0.25, 0]}, [1, 0]]}})",
     "/effects/0/curves/taper/2/in/0: the in handle's end (x 0.25) reaches past the point before (x 0.3): the curve would turn back on itself"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], {"at": [0.25, 0.5], "out": [0.5, 0]}, [0.75, 1], [1, 0]]}})",
     "(loaded)"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], [0.3, 0.2], {"at": [0.5, 0.5], "in": [-0.2, 0]}, [1, 0]]}})",
     "(loaded)"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], {"at": [0.8, 0.4], "out": [0.1, 0]}, {"at": [0.9, 0.4], "in": [-0.1, 0]}, [1, 0]]}})",
     "(loaded)"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], {"at": [0.25, 0.5], "out": [0.5, 0], "bezier": false}, [0.7, 1], [1, 0]]}})",
     "(loaded)"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], [0.3, 0.2], {"at": [0.5, 0.5], "in": [-0.25, 0], "bezier": false}, [1, 0]]}})",
     "(loaded)"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], {"at": [0.5, 0.9], "out": [0.25, 0.2]}, [1, 0]]}})",
     "/effects/0/curves/taper/1/out/1: the handle's end 1.1 is outside the range 0 to 1 of the curve's y"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], {"at": [0.5, 0.5], "in": [-0.75, 0]}, [1, 0]]}})",
     "/effects/0/curves/taper/1/in/0: the handle's end -0.25 is outside the range 0 to 1 of the curve's x"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], 1]}})",
     "/effects/0/curves/taper/1: expected a point, [x, y] or {\"at\": [x, y], ...}, found a number"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], [1, 0, 0]]}})",
     "/effects/0/curves/taper/1: expected [x, y]"},
    {R"({"class": "TestWidget", "curves": {"taper": [[0, 0], {"at": [1, 0], "bezeir": true}]}})",
     "/effects/0/curves/taper/1/bezeir: unknown key (did you mean \"bezier\"?); the keys here are \"at\", \"in\", \"out\", \"bezier\", \"lockX\""},
    // Given twice, the last would win without a word: a parameter, a key's frame, a name.
    {R"({"class": "TestWidget", "params": {"count": 1, "size": 2, "count": 3}})",
     "/effects/0/params/count: a second \"count\" in one object"},
    {R"({"class": "TestWidget", "params": {"size": {"keys": [[1, 1], [4, 3], [1, 2]]}}})",
     "/effects/0/params/size/keys/2/0: a second key at this frame"},
    {R"({"class": "TestWidget", "name": "W"}, {"class": "TestWidget", "name": "W"})",
     "/effects/1/name: a second effect named \"W\""},
};

// Inherits PluginParams' registration, reset and Load, and takes one BadValue from the table per
// test.
class BadPluginValues : public PluginParams, public testing::WithParamInterface<BadValue> {};

// LoadFault runs the lambda and reports the fault its Load raised. The comparison is on the whole
// message, so any change to wording or path breaks the matching row.
TEST_P(BadPluginValues, NameTheJsonPathOfTheFault) {
  EXPECT_EQ(LoadFault([&] { Load(GetParam().widget); }), GetParam().message) << GetParam().widget;
}

// Instantiates the test once for each row of kBadValues, under the prefix Table.
INSTANTIATE_TEST_SUITE_P(Table, BadPluginValues, testing::ValuesIn(kBadValues));

}  // namespace
