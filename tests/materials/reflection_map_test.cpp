/*
 * Tests a reflection map that wraps a base map, turns its two parameter blocks into line settings,
 * and draws lines into each view the base map renders. The fixture swaps the global line drawer
 * for RecordDraw, which keeps copies of each call in a static list, and restores the engine's
 * drawer, releases the map and resets the scene at teardown. Lines() updates the map before
 * reading its settings, because settings are only refreshed by Update. FakeMapsContext and
 * RecordingBase return distinctive values so that a test can tell which call reached which object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "frame/ini_handler.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "engine/line_draw_options.h"
#include "lines/lineset.h"
#include "host.h"
#include "hostmaps.h"
#include "materials/maps/reflection_map.h"
#include "resource.h"
#include "stroke_test_context.h"

namespace {

// What the line drawer was handed, with the context as it stood during the call.
struct DrawnView {
  // A copy, taken during the call, because the line context restores the global context once
  // Render returns.
  RenderGlobalContext gc;
  RefMapLineView view;
};
// A function-local static, so RecordDraw, a plain function pointer with no captures, can reach it;
// SetUp empties it before each test.
std::vector<DrawnView>& Drawn() {
  static std::vector<DrawnView> drawn;
  return drawn;
}
void RecordDraw(Bitmap*, RenderGlobalContext* gc, const RefMapLineView& view) {
  DrawnView d;
  d.gc = *gc;
  d.view = view;
  Drawn().push_back(d);
}

// A host render-maps context that records what reaches it.
struct FakeMapsContext : RenderMapsContext {
  INode* GetNode() override { return nullptr; }
  // 3 lets a test see this render ID forwarded as the excluded instance.
  int NodeRenderID() override { return 3; }
  void GetCurrentViewParams(ViewParams& vp) override { vp = ViewParams(); }
  void GetSubRendParams(SubRendParams& srp) override { srp = SubRendParams(); }
  int SubMtlIndex() override { return subMtl; }
  void SetSubMtlIndex(int index) override { subMtl = index; }
  // Only plane[3] is written, enough to show that the call was forwarded.
  void FindMtlPlane(float plane[4]) override { plane[3] = 42.0f; }
  void FindMtlScreenBox(int box[4], Matrix3*, int) override { box[0] = 5; }
  Box3 CameraSpaceBoundingBox() override { return Box3(); }
  Box3 ObjectSpaceBoundingBox() override { return Box3(); }
  Matrix3 ObjectToWorldTM() override { return Matrix3::Translation(Point3(1, 2, 3)); }
  RenderGlobalContext* GetGlobalContext() override { return gc; }
  // Counts calls and returns 7 whatever it is given, so any Render result of 7 proves the host was
  // reached.
  int Render(Bitmap* bm, ViewParams&, SubRendParams&, const float (*)[4], int) override {
    ++renders;
    return 7;
  }
  RenderGlobalContext* gc = nullptr;
  int renders = 0;
  int subMtl = -1;
};

// A base map that records the context it is built with.
struct RecordingBase : Texmap {
  // The default class ID is neither of the two relative-size IDs, so a map over it keeps
  // applyLineSizeType at 0.
  explicit RecordingBase(Class_ID id = Class_ID(0x7E57, 0x170)) : id_(id) {}
  Class_ID ClassID() override { return id_; }
  AColor EvalColor(ShadeContext&) override { return AColor(0.1f, 0.2f, 0.3f, 0.4f); }
  // Records each context and its render ID; 5 shows that the map's BuildMaps passes the base map's
  // result through.
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override {
    contexts.push_back(&rmc);
    renderIDs.push_back(rmc.NodeRenderID());
    return 5;
  }
  std::vector<RenderMapsContext*> contexts;
  std::vector<int> renderIDs;
  Class_ID id_;
};

struct RefMaps : testing::Test {
  void SetUp() override {
    map = new Zvr3RefMap();
    holder.SetRef(map);
    Drawn().clear();
    // Saved before the swap so TearDown can put the engine's drawer back.
    engineDrawer = ReflectionLineDrawer();
    ReflectionLineDrawer() = RecordDraw;
  }
  void TearDown() override {
    ReflectionLineDrawer() = engineDrawer;
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
    // Clears the node and material that a render test leaves in the scene.
    GetCOREInterface()->ResetScene();
  }
  const RefMapLineSettings& Lines(TimeValue t = 0) {
    Interval valid = FOREVER;
    map->Update(t, valid);
    return map->GetLineSettings();
  }
  IParamBlock2* basic() { return map->GetBlock(kRefMapRefBasic); }
  IParamBlock2* colorMod() { return map->GetBlock(kRefMapRefColorMod); }

  ReferenceHolder holder;
  Zvr3RefMap* map = nullptr;
  RefMapLineDrawer engineDrawer = nullptr;
};

TEST_F(RefMaps, ViewBecomesTheLineDrawOptions) {
  EXPECT_NE(engineDrawer, nullptr);  // the line engine draws by default
  const float planes[1][4] = {{0, 0, 1, 2}};
  RefMapLineView view;
  view.excludeInstance = 4;
  view.clipPlaneCount = 1;
  view.clipPlanes = planes;
  view.mirror = 1;
  RefMapLineSettings& s = view.settings;
  s.sizeScale = 0.5f;
  s.applyLineSizeType = 1;
  s.overrideAlphaBlend = 1;
  s.alpha = 0.25f;
  s.blendMode = 6;
  s.overrideColor = 1;
  s.color[2] = 0.75f;
  s.colorAmount = 0.5f;
  s.overrideColorRange = 1;
  s.colorRangeType = 1;
  s.colorRange[1] = 0.2f;
  s.noBuildKind[kRefMapKindIsect] = 1;
  LineDrawOptions o;
  // Filling with 0x5A makes any field FillLineDrawOptions leaves unwritten show up as a wrong
  // value in the checks below.
  std::memset(&o, 0x5A, sizeof(o));  // whatever was there before
  FillLineDrawOptions(view, o);
  EXPECT_EQ(o.subRender, 1);
  EXPECT_EQ(o.excludeInstance, 4);
  EXPECT_EQ(o.clipPlaneCount, 1);
  EXPECT_EQ(o.clipPlanes, planes);
  EXPECT_EQ(o.mirror, 1);
  EXPECT_EQ(o.sizeScale, 0.5f);
  EXPECT_EQ(o.applyLineSizeType, 1);
  EXPECT_EQ(o.overrideAlphaBlend, 1);
  EXPECT_EQ(o.alpha, 0.25f);
  EXPECT_EQ(o.blendMode, 6);
  EXPECT_EQ(o.overrideColor, 1);
  EXPECT_EQ(o.color[2], 0.75f);
  EXPECT_EQ(o.colorAmount, 0.5f);
  EXPECT_EQ(o.overrideColorRange, 1);
  EXPECT_EQ(o.colorRangeType, 1);
  EXPECT_EQ(o.colorRange[1], 0.2f);
  // The engine has 11 kinds; only the intersection kind is switched off.
  for (int k = 0; k < 11; ++k) EXPECT_EQ(o.noBuildKind[k], k == EDGE_ISECT ? 1 : 0) << k;
  // Everything the map does not set keeps its default.
  EXPECT_EQ(o.skipKind[0], 0);
  EXPECT_EQ(o.skipVisible, 0);
  EXPECT_EQ(o.reverseOrder, 0);
  EXPECT_EQ(o.receiver, nullptr);
  // Each kind switched off alone reaches the engine's kind of that number, the first
  // (outlines) as much as the others.
  for (int kind = kRefMapKindOutline; kind < kRefMapKindCount; ++kind) {
    RefMapLineView one;
    one.settings.noBuildKind[kind] = 1;
    FillLineDrawOptions(one, o);
    for (int k = 0; k < 11; ++k) EXPECT_EQ(o.noBuildKind[k], k == kind ? 1 : 0) << kind << ", " << k;
  }
  EXPECT_EQ(kRefMapKindOutline, int(EDGE_OUTLINE));
}

TEST_F(RefMaps, ClassReferencesAndNames) {
  ClassDesc* d = GetRefMapDesc();
  bool listed = false;
  // The map's descriptor must appear among the classes the library lists.
  for (int i = 0; i < LibNumberClasses(); ++i) listed = listed || LibClassDesc(i) == d;
  EXPECT_TRUE(listed);
  EXPECT_EQ(d->ClassID(), Class_ID(0x20101757, 0x081401a5));
  EXPECT_EQ(d->IsPublic(), 1);
  EXPECT_EQ(MSTR(GetRefMapDesc()->InternalName()), MSTR(_T("Zevrin3_RefMap")));
  // Creating by internal name must bump the creation counter exactly once.
  PluginObjectCreated = 0;
  Animatable* made = GetClassRegistry().Create(_T("Zevrin3_RefMap"));
  ASSERT_TRUE(IsZvr3RefMap(made));
  EXPECT_EQ(PluginObjectCreated, 1);
  made->DeleteThis();

  // Blocks 0 and 1 are parameter blocks; a third sub-anim exists but is not a parameter block.
  EXPECT_EQ(map->NumRefs(), 3);
  EXPECT_EQ(map->NumSubs(), 3);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(map->GetParamBlock(i), nullptr);
    EXPECT_EQ(map->GetParamBlockByID(short(i)), map->GetParamBlock(i));
    // Block i uses dialog 149 + i and sub-anim name string 501 + i.
    EXPECT_EQ(map->GetParamBlock(i)->GetDesc()->Rollouts()[0].dialogId, 149 + i);
    EXPECT_EQ(map->SubAnimName(i), MSTR(GetString(501 + i)));
  }
  EXPECT_EQ(map->GetParamBlock(2), nullptr);
  EXPECT_EQ(map->GetReference(3), nullptr);
  EXPECT_EQ(map->SubAnimName(2), MSTR(GetString(580)));
  EXPECT_TRUE(map->SubAnimName(3).empty());
  EXPECT_TRUE(map->GetSubTexmapSlotName(1).empty());
  // A new map wraps a fresh reflect/refract map of the host.
  ASSERT_NE(map->GetBaseMap(), nullptr);
  EXPECT_EQ(map->GetBaseMap()->ClassID(), STDCUBIC_CLASS_ID);
  EXPECT_EQ(map->GetSubTexmap(0), map->GetBaseMap());
  EXPECT_EQ(basic()->GetTexmap(kRefMapBaseMap), map->GetBaseMap());

  // Declaration order of "basic": 0, 1, 5, 6, 7, 2, 3, 4, 8 ... 13.
  ParamBlockDesc2* b = GetRefMapBlockDesc(0);
  // IDs 5 to 7 are declared before 2 to 4, so index and ID differ for those positions.
  const ParamID order[] = {0, 1, 5, 6, 7, 2, 3, 4, 8, 9, 10, 11, 12, 13};
  ASSERT_EQ(b->Count(), 14);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(b->IndexToId(i), order[i]) << i;
  EXPECT_EQ(MSTR(b->GetParamDef(kRefMapEdgeISectEnable)->internalName), MSTR(_T("edgeISectEnable")));
  EXPECT_EQ(GetRefMapBlockDesc(1)->Count(), 5);
  EXPECT_EQ(MSTR(GetRefMapBlockDesc(1)->InternalName()), MSTR(_T("color_mod")));
}

TEST_F(RefMaps, OptionsFromParameters) {
  const RefMapLineSettings& d = Lines();
  EXPECT_EQ(d.sizeScale, 1.0f);
  EXPECT_EQ(d.alpha, 1.0f);
  EXPECT_EQ(d.colorAmount, 1.0f);
  EXPECT_EQ(d.overrideAlphaBlend, 0);
  EXPECT_EQ(d.overrideColor, 0);
  EXPECT_EQ(d.overrideColorRange, 0);
  EXPECT_EQ(d.applyLineSizeType, 0);  // the host's reflect/refract map
  for (int k = 1; k < kRefMapKindCount; ++k) EXPECT_EQ(d.noBuildKind[k], 0) << k;

  // Percent parameters reach the settings divided by 100: 250 becomes 2.5 and 50 becomes 0.5.
  basic()->SetValue(kRefMapSizeScaling, 0, 250.0f);
  basic()->SetValue(kRefMapBlendEnable, 0, 1);
  basic()->SetValue(kRefMapBlendAlpha, 0, 0.0f);
  basic()->SetValue(kRefMapBlendType, 0, 7);
  basic()->SetValue(kRefMapColorReplaceEnable, 0, 1);
  basic()->SetValue(kRefMapColorReplaceColor, 0, Color(1, 0.5f, 0.25f));
  basic()->SetValue(kRefMapColorReplaceAmount, 0, 50.0f);
  colorMod()->SetValue(kRefMapColorModEnable, 0, 1);
  colorMod()->SetValue(kRefMapColorModType, 0, 1);
  // Red 10 gives 0.1, blue 30 gives 0.3, and the untouched green stays 0.
  colorMod()->SetValue(kRefMapColorModR, 0, 10.0f);
  colorMod()->SetValue(kRefMapColorModB, 0, 30.0f);
  const RefMapLineSettings& o = Lines();
  EXPECT_FLOAT_EQ(o.sizeScale, 2.5f);
  EXPECT_EQ(o.overrideAlphaBlend, 1);
  EXPECT_EQ(o.alpha, 0.0f);
  EXPECT_EQ(o.blendMode, 7);
  EXPECT_EQ(o.overrideColor, 1);
  EXPECT_EQ(o.color[1], 0.5f);
  EXPECT_FLOAT_EQ(o.colorAmount, 0.5f);
  EXPECT_EQ(o.overrideColorRange, 1);
  EXPECT_EQ(o.colorRangeType, 1);
  EXPECT_FLOAT_EQ(o.colorRange[0], 0.1f);
  EXPECT_EQ(o.colorRange[1], 0.0f);
  EXPECT_FLOAT_EQ(o.colorRange[2], 0.3f);

  // Each edge switch skips its own kind.
  const std::pair<ParamID, int> edges[] = {
      {kRefMapEdgeOutlineEnable, kRefMapKindOutline}, {kRefMapEdgeObjectEnable, kRefMapKindObject},
      {kRefMapEdgeISectEnable, kRefMapKindIsect},     {kRefMapEdgeSmoothEnable, kRefMapKindSmooth},
      {kRefMapEdgeMatidEnable, kRefMapKindMatid},     {kRefMapEdgeNormalEnable, kRefMapKindNormal},
  };
  // Each switch is turned off and then back on, so every pass has exactly one kind off.
  for (auto [param, kind] : edges) {
    basic()->SetValue(param, 0, 0);
    const RefMapLineSettings& s = Lines();
    for (int k = 1; k < kRefMapKindCount; ++k) EXPECT_EQ(s.noBuildKind[k], k == kind ? 1 : 0) << param;
    basic()->SetValue(param, 0, 1);
  }

  // Base maps of the relative-size classes make the line effect's relative size apply.
  for (Class_ID id : {Class_ID(0x260, 0), Class_ID(0xd1f5a804, 0)}) {
    map->SetSubTexmap(0, new RecordingBase(id));
    EXPECT_EQ(Lines().applyLineSizeType, 1);
  }
  map->SetSubTexmap(0, new RecordingBase());
  EXPECT_EQ(Lines().applyLineSizeType, 0);
}

// Every setting of the map changed alone reaches its own line option and no other: a
// setting read from a neighbour's parameter, or written into a neighbour's option, moves
// two of them.
TEST_F(RefMaps, EachSettingAloneReachesOnlyItsOption) {
  // Flattens every setting into a fixed order, so the enum below can name positions.
  const auto flat = [](const RefMapLineSettings& s) {
    std::vector<float> v{s.sizeScale,     float(s.applyLineSizeType), float(s.overrideAlphaBlend),
                         s.alpha,         float(s.blendMode),         float(s.overrideColor),
                         s.color[0],      s.color[1],                 s.color[2],
                         s.colorAmount,   float(s.overrideColorRange), float(s.colorRangeType),
                         s.colorRange[0], s.colorRange[1],            s.colorRange[2]};
    for (int k = kRefMapKindOutline; k < kRefMapKindCount; ++k) v.push_back(float(s.noBuildKind[k]));
    return v;
  };
  enum { kSize, kApplySize, kBlendOn, kAlpha, kBlendMode, kColorOn, kRed, kGreen, kBlue, kAmount, kRangeOn,
         kRangeType, kRangeR, kRangeG, kRangeB };
  // Separate float and int helpers pick the matching SetValue overload; mod chooses the colour-mod
  // block over basic.
  const auto setF = [](bool mod, ParamID id, float v) {
    return std::function<void(RefMaps&)>([=](RefMaps& t) { (mod ? t.colorMod() : t.basic())->SetValue(id, 0, v); });
  };
  const auto setI = [](bool mod, ParamID id, int v) {
    return std::function<void(RefMaps&)>([=](RefMaps& t) { (mod ? t.colorMod() : t.basic())->SetValue(id, 0, v); });
  };
  struct Case {
    const char* name;
    std::function<void(RefMaps&)> set;
    std::vector<std::pair<int, float>> moved;
  } cases[] = {
      {"size scaling", setF(false, kRefMapSizeScaling, 40.0f), {{kSize, 0.4f}}},
      {"blend switch", setI(false, kRefMapBlendEnable, 1), {{kBlendOn, 1}}},
      {"blend alpha", setF(false, kRefMapBlendAlpha, 30.0f), {{kAlpha, 0.3f}}},
      {"blend mode", setI(false, kRefMapBlendType, 5), {{kBlendMode, 5}}},
      {"colour switch", setI(false, kRefMapColorReplaceEnable, 1), {{kColorOn, 1}}},
      {"colour",
       [](RefMaps& t) { t.basic()->SetValue(kRefMapColorReplaceColor, 0, Color(0.2f, 0.6f, 0.9f)); },
       {{kRed, 0.2f}, {kGreen, 0.6f}, {kBlue, 0.9f}}},
      {"colour amount", setF(false, kRefMapColorReplaceAmount, 40.0f), {{kAmount, 0.4f}}},
      {"colour range switch", setI(true, kRefMapColorModEnable, 1), {{kRangeOn, 1}}},
      {"colour range type", setI(true, kRefMapColorModType, 1), {{kRangeType, 1}}},
      {"red range", setF(true, kRefMapColorModR, 20.0f), {{kRangeR, 0.2f}}},
      {"green range", setF(true, kRefMapColorModG, 35.0f), {{kRangeG, 0.35f}}},
      {"blue range", setF(true, kRefMapColorModB, 45.0f), {{kRangeB, 0.45f}}},
  };
  for (const Case& c : cases) {
    // A fresh map for each case, so a setting changed by an earlier case cannot show up as moved.
    map = new Zvr3RefMap();
    holder.SetRef(map);
    const std::vector<float> before = flat(Lines());
    c.set(*this);
    const std::vector<float> after = flat(Lines());
    std::vector<float> expected = before;
    for (auto [field, value] : c.moved) {
      // A value equal to the default would leave the option unmoved and prove nothing.
      EXPECT_NE(before[field], value) << c.name << ": pick a value apart from the default";
      expected[field] = value;
    }
    for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], expected[i], 1e-6f) << c.name << ", option " << i;
  }
}

TEST_F(RefMaps, AnimatedSettingsAreReadEveryFrame) {
  // With a controller, keys of 100 at tick 0 and 200 at tick 1600 give scales of 1.0 and 2.0.
  basic()->AssignController(kRefMapSizeScaling);
  basic()->SetValue(kRefMapSizeScaling, 0, 100.0f);
  basic()->SetValue(kRefMapSizeScaling, 1600, 200.0f);
  EXPECT_FLOAT_EQ(Lines(0).sizeScale, 1.0f);
  // The validity at tick 0 excludes 1600, so the map has to update again at that frame.
  EXPECT_FALSE(map->Validity(0).InInterval(1600));
  EXPECT_FLOAT_EQ(Lines(1600).sizeScale, 2.0f);
}

TEST_F(RefMaps, ColourComesFromTheBaseMap) {
  StrokeTestContext sc;
  auto* base = new RecordingBase();
  map->SetSubTexmap(0, base);
  EXPECT_EQ(map->EvalColor(sc), AColor(0.1f, 0.2f, 0.3f, 0.4f));
  // 0.2 equals both the base's green and the mean (0.1 + 0.2 + 0.3) / 3.
  EXPECT_FLOAT_EQ(map->EvalMono(sc), 0.2f);
  map->SetSubTexmap(0, nullptr);
  EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0, 0));
  EXPECT_EQ(map->EvalMono(sc), 0.0f);
  EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
  EXPECT_EQ(map->GetTheUVGen(), nullptr);
  FakeMapsContext rmc;
  // With no base map, BuildMaps returns 1 and the host renders nothing.
  EXPECT_EQ(map->BuildMaps(0, rmc), 1);  // nothing to build
  EXPECT_EQ(rmc.renders, 0);
  // A reset puts a fresh reflect/refract map back.
  map->Reset();
  ASSERT_NE(map->GetBaseMap(), nullptr);
  EXPECT_EQ(map->GetBaseMap()->ClassID(), STDCUBIC_CLASS_ID);
}

TEST_F(RefMaps, BaseMapBuildsThroughTheLineContext) {
  auto* base = new RecordingBase();
  map->SetSubTexmap(0, base);
  basic()->SetValue(kRefMapSizeScaling, 0, 50.0f);
  FakeMapsContext rmc;
  // The base map is handed a wrapping context, not rmc itself, which still forwards the render ID
  // 3.
  EXPECT_EQ(map->BuildMaps(0, rmc), 5);
  ASSERT_EQ(base->contexts.size(), 1u);
  EXPECT_EQ(base->renderIDs[0], 3);  // forwarded
  EXPECT_NE(base->contexts[0], &rmc);
  // 50 percent gives 0.5 here, so BuildMaps updated the settings before building.
  EXPECT_FLOAT_EQ(map->GetLineSettings().sizeScale, 0.5f);  // updated first
  EXPECT_TRUE(map->Validity(0).InInterval(0));
}

TEST_F(RefMaps, LineContextDescribesTheRenderedView) {
  RenderGlobalContext gc;
  // Values distinct from the sub-view's, so the restore after each Render can be checked.
  gc.devWidth = 640;
  gc.devHeight = 480;
  gc.xscale = 11;
  gc.yscale = 12;
  gc.xc = 13;
  gc.yc = 14;
  gc.projType = PROJ_PERSPECTIVE;
  FakeMapsContext host;
  host.gc = &gc;
  RefMapLineSettings settings;
  settings.sizeScale = 0.75f;
  // The line context forwards to host and hands its settings pointer to the drawer.
  LineRefContext lines(host, &settings);

  // Forwarded operations.
  float plane[4] = {};
  lines.FindMtlPlane(plane);
  EXPECT_EQ(plane[3], 42.0f);
  lines.SetSubMtlIndex(2);
  EXPECT_EQ(host.subMtl, 2);
  EXPECT_EQ(lines.SubMtlIndex(), 2);
  EXPECT_EQ(lines.ObjectToWorldTM().GetTrans(), Point3(1, 2, 3));
  EXPECT_EQ(lines.GetGlobalContext(), &gc);

  Bitmap bm(8, 8);
  const float planes[2][4] = {{0, 0, 1, 5}, {1, 0, 0, 0}};
  struct Case {
    int projType;
    float fov, zoom;
    BOOL mirror;
  };
  for (const Case& c : {Case{PROJ_PERSPECTIVE, 1.2f, 1.0f, TRUE}, Case{PROJ_PARALLEL, 0.8f, 0.5f, FALSE}}) {
    Drawn().clear();
    ViewParams vp;
    vp.projType = c.projType;
    vp.fov = c.fov;
    vp.zoom = c.zoom;
    SubRendParams srp;
    srp.devWidth = 200;
    srp.devHeight = 100;
    srp.devAspect = 1.5f;
    srp.xorg = 10;
    srp.yorg = 20;
    srp.doingMirror = c.mirror;
    EXPECT_EQ(lines.Render(&bm, vp, srp, planes, 2), 7);
    ASSERT_EQ(Drawn().size(), 1u);
    const DrawnView& d = Drawn()[0];
    EXPECT_EQ(d.gc.devWidth, 200);
    EXPECT_EQ(d.gc.devHeight, 100);
    EXPECT_EQ(d.gc.devAspect, 1.5f);
    EXPECT_EQ(d.gc.projType, c.projType);
    // Parallel: 200 / (0.5 * 400) = 1. Perspective: -(1 / tan 0.6) * 100, about -146.2. yscale is
    // -xscale times the 1.5 aspect.
    const float xscale = c.projType == PROJ_PARALLEL ? 200 / (c.zoom * 400.0f)
                                                     : -(1.0f / std::tan(c.fov * 0.5f)) * 200 * 0.5f;
    EXPECT_EQ(d.gc.xscale, xscale);
    EXPECT_EQ(d.gc.yscale, -(xscale * 1.5f));
    // 90 and 30 equal half the device size less the origin: 100 - 10 and 50 - 20.
    EXPECT_EQ(d.gc.xc, 90.0f);
    EXPECT_EQ(d.gc.yc, 30.0f);
    EXPECT_EQ(d.view.subRender, 1);
    // The excluded instance is the host's render ID.
    EXPECT_EQ(d.view.excludeInstance, 3);
    EXPECT_EQ(d.view.clipPlaneCount, 2);
    EXPECT_EQ(d.view.clipPlanes, planes);
    EXPECT_EQ(d.view.mirror, c.mirror ? 1 : 0);
    EXPECT_EQ(d.view.settings.sizeScale, 0.75f);
    // The context is the frame's again afterwards.
    EXPECT_EQ(gc.devWidth, 640);
    EXPECT_EQ(gc.xscale, 11.0f);
    EXPECT_EQ(gc.yc, 14.0f);
    EXPECT_EQ(gc.projType, PROJ_PERSPECTIVE);
  }

  // No lines: without a bitmap, in the material editor, without a context or options, and
  // for a view without zoom or field of view; the host still renders.
  ViewParams vp;
  SubRendParams srp;
  srp.devWidth = 20;
  srp.devHeight = 10;
  Drawn().clear();
  // Each case below renders through the host, returning 7, but draws no lines.
  EXPECT_EQ(lines.Render(nullptr, vp, srp, nullptr, 0), 7);
  gc.inMtlEdit = TRUE;
  EXPECT_EQ(lines.Render(&bm, vp, srp, nullptr, 0), 7);
  gc.inMtlEdit = FALSE;
  vp.fov = 0.0f;
  EXPECT_EQ(lines.Render(&bm, vp, srp, nullptr, 0), 7);
  vp.projType = PROJ_PARALLEL;
  vp.zoom = 0.0f;
  EXPECT_EQ(lines.Render(&bm, vp, srp, nullptr, 0), 7);
  LineRefContext noOptions(host, nullptr);
  EXPECT_EQ(noOptions.Render(&bm, vp, srp, nullptr, 0), 7);
  host.gc = nullptr;
  EXPECT_EQ(lines.Render(&bm, vp, srp, nullptr, 0), 7);
  EXPECT_TRUE(Drawn().empty());
  // The cases that skip drawing also leave the frame's context untouched.
  EXPECT_EQ(gc.xscale, 11.0f);
}

TEST_F(RefMaps, SavedColourRangeReachesNewMaps) {
  IniHandler& file = RefMapDefaultsFile();
  file.WriteInt(L"RefMapColorRange", L"colorModEnable", 1);
  file.WriteFloat(L"RefMapColorRange", L"colorModR", 40.0f);
  // Loading copies the saved values into the block's defaults, so maps created afterwards start
  // with them.
  LoadRefMapIniDefaults();
  ReferenceHolder h;
  auto* fresh = new Zvr3RefMap();
  h.SetRef(fresh);
  EXPECT_EQ(fresh->GetBlock(kRefMapRefColorMod)->GetInt(kRefMapColorModEnable), 1);
  EXPECT_FLOAT_EQ(fresh->GetBlock(kRefMapRefColorMod)->GetFloat(kRefMapColorModR), 40.0f);

  // A null key removes the whole section; the three default levels are then reset to 0 so later
  // maps start clean.
  WritePrivateProfileStringW(L"RefMapColorRange", nullptr, nullptr, file.GetPath());
  for (auto [id, value] : {std::pair{ParamID(kRefMapColorModEnable), PB2Value(0)},
                           std::pair{ParamID(kRefMapColorModR), PB2Value(0.0f)}}) {
    GetRefMapBlockDesc(1)->SetDefault(id, value);
    GetRefMapBlockDesc(1)->SetScriptDefault(id, value);
    GetRefMapBlockDesc(1)->SetCreationDefault(id, value);
  }
}

// A render: the reflect/refract map renders its six views for each node that carries the
// map in a reflection slot, and the lines are drawn into each view, the node excluded.
TEST_F(RefMaps, RenderedViewsGetTheirLines) {
  auto* mtl = new StdMtl();
  mtl->diffuse = Color(1, 1, 1);
  mtl->selfIllumination = 1.0f;
  // Sub-texmap 1 of the standard material is where the map is placed for the reflection render.
  mtl->SetSubTexmap(1, map);
  Mesh plane;
  BuildPlaneMesh(plane, 400, 400);
  INode* node = GetCOREInterface()->CreateObjectNode(new MeshObject(plane), _T("mirror"));
  node->SetMtl(mtl);
  RenderSettings settings;
  settings.width = 64;
  settings.height = 48;
  settings.threads = 1;
  Bitmap out;
  std::string error;
  auto* cubic = dynamic_cast<StdCubic*>(map->GetBaseMap());
  ASSERT_NE(cubic, nullptr);
  // Cube faces of 40 pixels, matched by the device size checks below.
  cubic->SetSize(40);
  ASSERT_TRUE(RenderFrame(settings, 0, out, &error)) << error;
  // The six cube faces: square, 90 degrees (scale half the size), not mirrored.
  ASSERT_EQ(Drawn().size(), 6u);
  for (const DrawnView& d : Drawn()) {
    EXPECT_EQ(d.gc.devWidth, 40);
    EXPECT_EQ(d.gc.devHeight, 40);
    EXPECT_EQ(d.gc.xc, 20.0f);
    // A 90-degree face: -(1 / tan 45) * 40 * 0.5 = -20, and yscale = 20 at aspect 1.
    EXPECT_NEAR(d.gc.xscale, -20.0f, 1e-4f);
    EXPECT_NEAR(d.gc.yscale, 20.0f, 1e-4f);
    EXPECT_EQ(d.view.excludeInstance, 0);
    EXPECT_EQ(d.view.mirror, 0);
  }
  // Each of the cube's faces must have kept its rendered 40-pixel view for frame 0.
  for (int face = 0; face < StdCubic::kFaces; ++face) {
    ASSERT_NE(cubic->GetView(0, face), nullptr);
    EXPECT_EQ(cubic->GetView(0, face)->Width(), 40);
  }
}

}  // namespace
