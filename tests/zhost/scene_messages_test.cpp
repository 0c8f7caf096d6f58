// zhost run as a process on scenes of the module's classes: the warnings and refusals a
// scene's mistakes get, and the pictures behind what the reference says of zones, strokes
// and the line render element.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png_decoder.h"

#include "read_file.h"
#include "rgba_png.h"
#include "read_file.h"

#include <nlohmann/json.hpp>

#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

using nlohmann::json;

// The path with forward slashes, as a scene or a user may write it.
std::wstring Slashes(std::wstring p) {
  std::replace(p.begin(), p.end(), L'\\', L'/');
  return p;
}

using Image = RgbaImage;

// A box seen from the front, with the first line set given to a line effect.
json BoxScene() {
  return json::parse(R"({
    "render": {"size": [48, 36]},
    "camera": {"name": "Camera", "position": [0, -100, 0], "target": [0, 0, 0], "fov": 40},
    "lights": [{"name": "Key", "type": "omni", "position": [20, -80, 40]}],
    "materials": {"Grey": {"class": "Standardmaterial"}},
    "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20, "height": 20},
                 "material": "Grey"}]})");
}

// (json takes a braced list of one value for that value: lists of one are made as such.)
json LineEffect(const std::vector<json>& sets) {
  const json call = {{"interface", "Zvr3Line"}, {"function", "setLineset"},
                     {"args", json::array({json(sets)})}};
  return {{"class", "Zevrin3_Line"}, {"calls", json::array({call})}};
}

json LineSet(const json& params, const json& lists = nullptr) {
  json set = {{"class", "Zevrin3_LineSet"}, {"params", params}};
  if (!set["params"].contains("objects")) set["params"]["objects"] = json::array({"Box"});
  if (!lists.is_null()) set["lists"] = lists;
  return set;
}

const json kBrush = {{"class", "Zevrin3_Brush"}};

// Renders scene (written as name.json in the scratch folder) and answers the run.
RunResult Render(const json& scene, const std::wstring& name, const std::wstring& extra = std::wstring()) {
  const std::wstring file = WriteScratchFile(name + L".json", scene.dump());
  return RunZhost(L"render " + Quote(file) + L" -o " + Quote(ScratchFolder() + name + L".png") + L" -q" + extra);
}

// A run of the scene NAME.json: quiet and 0 without a message, else refused (1) with exactly it.
void ExpectQuietOrRefused(const RunResult& run, const std::wstring& name, const std::string& message,
                          const std::string& what) {
  if (message.empty()) {
    EXPECT_EQ(run.exitCode, 0u) << what << "\n" << run.output;
    EXPECT_EQ(run.output.find("zhost:"), std::string::npos) << what << "\n" << run.output;
  } else {
    EXPECT_EQ(run.exitCode, 1u) << what << "\n" << run.output;
    EXPECT_EQ(run.output, "zhost: " + Utf8(ScratchFolder() + name) + ".json: " + message + "\n") << what;
  }
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each mistake is told at its place on stderr and the scene still renders; its valid
// neighbour renders without a word.
TEST(SceneMessages, MistakesThatRenderLessAreWarnedOf) {
  const std::string set = "/effects/0/calls/0/args/0/0: ";
  // A line effect whose main block says params.
  auto effectWith = [](const json& params, const std::vector<json>& sets) {
    json e = LineEffect(sets);
    e["params"] = params;
    return e;
  };
  const json fileout = {{"class", "Zevrin3_Fileout"}, {"params", {{"fileType", 1}, {"fileName", "warned.eps"}}}};
  auto fileoutWith = [&](const json& params) {
    json f = fileout;
    f["params"].update(params);
    return f;
  };
  auto element = [](const json& params) {
    return json::array({{{"class", "Zevrin3_LineRenderElement"}, {"name", "Lines"}, {"params", params}}});
  };
  const json noIDs = json::array({false, false, false, false, false, false, false, false});
  const std::string viaElement = "the element shows no lines, only its background";
  const std::string viaFile = "the file output writes an EPS without lines";
  const std::string elementOnly =
      "RenderElementOnly is on, so the lines are drawn only into line render elements (and file outputs), not "
      "into the picture, but the scene has neither an enabled Zevrin3_LineRenderElement nor a Zevrin3_Fileout: "
      "no lines are drawn anywhere: add a line render element, or switch RenderElementOnly off";
  const std::string noEffect = "the scene has no active line effect (Zevrin3_Line), so " + viaFile +
                               ": add a line effect whose lines to write";
  auto twice = [](const std::string& name, const std::string& first) {
    return "\"" + name + "\" names another map already (at " + first + "): a reference to \"" + name +
           "\" reaches only one of the two, and messages cannot tell them apart: give each map a name of its own";
  };
  const struct {
    const char* name;
    json effect;
    std::string warning;  // empty: none at all
    json more = nullptr;  // members that replace the scene's
  } cases[] = {
      {"respective-empty", LineEffect({LineSet({{"respectiveIsectEnableVisible", true}},
                                               {{"visibleBrushes", {kBrush, nullptr, nullptr, nullptr}}})}),
       set + "respectiveIsectEnableVisible is on, but visibleBrushes has no brush at its place for intersection "
             "lines (the 4th), so the line set draws no visible intersection lines: put a brush there, or switch "
             "respectiveIsectEnableVisible off to draw them with the main brush"},
      {"respective-filled", LineEffect({LineSet({{"respectiveIsectEnableVisible", true}},
                                                {{"visibleBrushes", {kBrush, nullptr, nullptr, kBrush}}})}),
       ""},
      // Off, the kind takes the main brush: the empty place is never read.
      {"respective-off", LineEffect({LineSet(json::object(), {{"visibleBrushes", {kBrush, nullptr, nullptr, nullptr}}})}),
       ""},
      // Switched on for a kind that is not drawn: nothing goes missing.
      {"respective-kind-off",
       LineEffect({LineSet({{"respectiveIsectEnableVisible", true}, {"edgeIsectVisible", false}},
                           {{"visibleBrushes", {kBrush, nullptr, nullptr, nullptr}}})}),
       ""},
      {"hidden-respective-empty",
       LineEffect({LineSet({{"edgeOutlineInvisible", true}, {"respectiveOutlineEnableInvisible", true}},
                           {{"hiddenBrushes", {kBrush, nullptr}}})}),
       set + "respectiveOutlineEnableInvisible is on, but hiddenBrushes has no brush at its place for outline "
             "lines (the 2nd), so the line set draws no hidden outline lines: put a brush there, or switch "
             "respectiveOutlineEnableInvisible off to draw them with the main brush"},
      // The last place, the seventh.
      {"normal-respective-empty",
       LineEffect({LineSet({{"edgeNormalVisible", true}, {"respectiveNormalEnableVisible", true}},
                           {{"visibleBrushes", {kBrush, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}}})}),
       set + "respectiveNormalEnableVisible is on, but visibleBrushes has no brush at its place for normal-angle "
             "lines (the 7th), so the line set draws no visible normal-angle lines: put a brush there, or switch "
             "respectiveNormalEnableVisible off to draw them with the main brush"},
      {"main-empty", LineEffect({LineSet(json::object(), {{"visibleBrushes", {nullptr, kBrush}}})}),
       set + "visibleBrushes has no main brush (its 1st place is empty), so the line set draws no visible lines "
             "(outline, object, intersection, smoothing, material-ID): give the list a brush first"},
      {"main-empty-set-off",
       LineEffect({LineSet({{"enable", false}}, {{"visibleBrushes", json::array({nullptr})}})}), ""},
      {"second-set", LineEffect({LineSet({{"name", "Main"}}), LineSet({{"name", "Red"}})}),
       "/effects/0: line set 2 (\"Red\") lists \"Box\", which line set 1 (\"Main\") lists already: an object's "
       "lines are drawn by the first line set that lists it, so line set 2 (\"Red\") draws none of them (for "
       "lines of one kind in a brush of their own, switch that kind's respective... on in line set 1 (\"Main\") "
       "and put the brush at the kind's place in its brush list)"},
      {"one-set-each",
       LineEffect({LineSet({{"name", "Main"}}),
                   LineSet({{"name", "Other"}, {"objects", json::array()}, {"mtls", json::array({"Grey"})}})}),
       ""},
      // A list that ends before the kind's place leaves there the brush the set was made with.
      {"respective-short", LineEffect({LineSet({{"respectiveOutlineEnableVisible", true}},
                                               {{"visibleBrushes", json::array({kBrush})}})}),
       set + "respectiveOutlineEnableVisible is on, but visibleBrushes ends before its place for outline lines "
             "(the 2nd), so the line set draws its visible outline lines with the default brush it keeps there, "
             "not with the main brush: put a brush at the 2nd place of visibleBrushes, or switch "
             "respectiveOutlineEnableVisible off to draw them with the main brush"},
      {"respective-short-hidden",
       LineEffect({LineSet({{"edgeNormalInvisible", true}, {"respectiveNormalEnableInvisible", true}},
                           {{"hiddenBrushes", {kBrush, kBrush, kBrush, kBrush, kBrush, kBrush}}})}),
       set + "respectiveNormalEnableInvisible is on, but hiddenBrushes ends before its place for normal-angle "
             "lines (the 7th), so the line set draws its hidden normal-angle lines with the default brush it "
             "keeps there, not with the main brush: put a brush at the 7th place of hiddenBrushes, or switch "
             "respectiveNormalEnableInvisible off to draw them with the main brush"},
      // No list at all: every brush is the set's own, the main one too.
      {"respective-no-list", LineEffect({LineSet({{"respectiveOutlineEnableVisible", true}})}), ""},
      {"element-only", effectWith({{"RenderElementOnly", true}}, {LineSet(json::object())}),
       "/effects/0: " + elementOnly},
      {"element-only-element", effectWith({{"RenderElementOnly", true}}, {LineSet(json::object())}), "",
       {{"elements", element(json::object())}}},
      {"element-only-fileout", effectWith({{"RenderElementOnly", true}}, {LineSet(json::object())}), "",
       {{"effects", json::array({effectWith({{"RenderElementOnly", true}}, {LineSet(json::object())}), fileout})}}},
      {"element-only-disabled", effectWith({{"RenderElementOnly", true}}, {LineSet(json::object())}),
       "/effects/0: " + elementOnly,
       {{"elements", json::array({{{"class", "Zevrin3_LineRenderElement"}, {"enabled", false}}})}}},
      {"element-no-lines", LineEffect({LineSet(json::object())}),
       "/elements/0: visibleLineEnable and hiddenLineEnable are both off, so " + viaElement +
           ": switch on the lines to output",
       {{"elements", element({{"visibleLineEnable", false}, {"hiddenLineEnable", false}})}}},
      {"element-hidden-only", LineEffect({LineSet(json::object())}), "",
       {{"elements", element({{"visibleLineEnable", false}})}}},
      {"element-no-kinds", LineEffect({LineSet(json::object())}),
       "/elements/0: every kind of line is off (outlineEnable, objectEnable, isectEnable, smoothEnable, "
       "matidEnable, normalEnable), so " + viaElement + ": switch on the kinds to output",
       {{"elements", element({{"outlineEnable", false}, {"objectEnable", false}, {"isectEnable", false},
                              {"smoothEnable", false}, {"matidEnable", false}, {"normalEnable", false}})}}},
      {"element-normal-only", LineEffect({LineSet(json::object())}), "",
       {{"elements", element({{"outlineEnable", false}, {"objectEnable", false}, {"isectEnable", false},
                              {"smoothEnable", false}, {"matidEnable", false}})}}},
      {"element-no-ids", LineEffect({LineSet(json::object())}),
       "/elements/0: every entry of linesetID is off, so " + viaElement +
           ": switch on the IDs of the line sets to output",
       {{"elements", element({{"linesetID", noIDs}})}}},
      {"fileout-alone", LineEffect({LineSet(json::object())}),
       "/effects/0: " + noEffect,
       {{"effects", json::array({fileout})}}},
      {"fileout-effect-off", LineEffect({LineSet(json::object())}),
       "/effects/1: " + noEffect,
       {{"effects", json::array({[] {
                                   json off = LineEffect({LineSet(json::object())});
                                   off["active"] = false;
                                   return off;
                                 }(),
                                 fileout})}}},
      {"fileout-no-lines", LineEffect({LineSet(json::object())}),
       "/effects/1: visibleLineEnable and hiddenLineEnable are both off, so " + viaFile +
           ": switch on the lines to output",
       {{"effects", json::array({LineEffect({LineSet(json::object())}),
                                 fileoutWith({{"visibleLineEnable", false}, {"hiddenLineEnable", false}})})}}},
      {"fileout-no-ids", LineEffect({LineSet(json::object())}),
       "/effects/1: every entry of linesetID is off, so " + viaFile + ": switch on the IDs of the line sets to output",
       {{"effects", json::array({LineEffect({LineSet(json::object())}), fileoutWith({{"linesetID", noIDs}})})}}},
      {"fileout-with-effect", LineEffect({LineSet(json::object())}), "",
       {{"effects", json::array({LineEffect({LineSet(json::object())}), fileout})}}},
      {"covers-nothing", LineEffect({LineSet({{"objects", json::array()}})}),
       set + "the line set lists no objects and no materials, so it draws no lines: give it the objects "
             "(objects) or the materials (mtls) whose lines it draws"},
      {"no-kinds", LineEffect({LineSet({{"edgeOutlineVisible", false}, {"edgeObjectVisible", false},
                                        {"edgeIsectVisible", false}, {"edgeSmoothVisible", false},
                                        {"edgeMatIDVisible", false}})}),
       set + "every kind of line is off in both banks (edgeOutlineVisible to edgeNormalVisible, "
             "edgeOutlineInvisible to edgeNormalInvisible), so the line set draws no lines: switch on the kinds "
             "to draw"},
      {"hidden-kind-only", LineEffect({LineSet({{"edgeOutlineVisible", false}, {"edgeObjectVisible", false},
                                                {"edgeIsectVisible", false}, {"edgeSmoothVisible", false},
                                                {"edgeMatIDVisible", false}, {"edgeObjectInvisible", true}})}),
       ""},
      {"normal-min-above",
       LineEffect({LineSet({{"edgeNormalVisible", true}, {"edgeNormalMinVisible", 90}, {"edgeNormalMaxVisible", 30}})}),
       set + "edgeNormalMinVisible (90) is above edgeNormalMaxVisible (30), so no angle lies between them and the "
             "line set draws no visible normal-angle lines (drawn where two faces' normals lie edgeNormalMin to "
             "edgeNormalMax degrees apart): give edgeNormalMinVisible the smaller angle"},
      {"normal-min-equal",
       LineEffect({LineSet({{"edgeNormalInvisible", true}, {"edgeNormalMinInvisible", 60}, {"edgeNormalMaxInvisible", 60}})}),
       set + "edgeNormalMinInvisible (60) equals edgeNormalMaxInvisible (60), so no angle lies between them and "
             "the line set draws no hidden normal-angle lines (drawn where two faces' normals lie edgeNormalMin to "
             "edgeNormalMax degrees apart): give edgeNormalMinInvisible the smaller angle"},
      {"normal-min-below",
       LineEffect({LineSet({{"edgeNormalVisible", true}, {"edgeNormalMinVisible", 30}, {"edgeNormalMaxVisible", 31}})}),
       ""},
      // Not drawn, or drawn by the edges' visibility: the angles are not read.
      {"normal-min-above-off", LineEffect({LineSet({{"edgeNormalMinVisible", 90}, {"edgeNormalMaxVisible", 30}})}), ""},
      {"normal-min-above-wire",
       LineEffect({LineSet({{"edgeNormalVisible", true}, {"edgeNormalWireVisible", true},
                            {"edgeNormalMinVisible", 90}, {"edgeNormalMaxVisible", 30}})}),
       ""},
      {"zscale-backwards",
       LineEffect({LineSet({{"zScaleEnableVisible", true}, {"zScaleMinVisible", 1000}, {"zScaleMaxVisible", 100}})}),
       set + "zScaleMinVisible (1000) is above zScaleMaxVisible (100), so the size reduction of the visible lines "
             "runs backwards: its curve's end applies nearer than 100 and its start beyond 1000: give "
             "zScaleMinVisible the nearer distance"},
      {"zscale-backwards-off", LineEffect({LineSet({{"zScaleMinVisible", 1000}, {"zScaleMaxVisible", 100}})}), ""},
      {"zscale-forwards",
       LineEffect({LineSet({{"zScaleEnableVisible", true}, {"zScaleMinVisible", 100}, {"zScaleMaxVisible", 101}})}),
       ""},
      {"zalpha-equal",
       LineEffect({LineSet({{"zAlphaEnableVisible", true}, {"zAlphaMinVisible", 500}, {"zAlphaMaxVisible", 500}})}),
       set + "zAlphaEnableVisible is on, but zAlphaMinVisible equals zAlphaMaxVisible (500), so the visible lines "
             "get no alpha reduction: give zAlphaMaxVisible the farther distance"},
      // The hidden bank draws nothing: its reduction is not read.
      {"zscale-backwards-undrawn",
       LineEffect({LineSet({{"zScaleEnableInvisible", true}, {"zScaleMinInvisible", 1000}, {"zScaleMaxInvisible", 100}})}),
       ""},
      {"brush-twice",
       LineEffect({LineSet(json::object(), {{"visibleBrushes", json::array({{{"class", "Zevrin3_Brush"}, {"name", "Main"}}})}})}),
       "/effects/0/calls/0/args/0/0/lists/visibleBrushes/0/name: " + twice("Main", "/maps/Main"),
       {{"maps", {{"Main", kBrush}}}}},
      {"brush-twice-in-place",
       LineEffect({LineSet(json::object(), {{"visibleBrushes", json::array({{{"class", "Zevrin3_Brush"}, {"name", "Ink"}}})}}),
                   LineSet({{"objects", json::array()}, {"mtls", json::array({"Grey"})}},
                           {{"visibleBrushes", json::array({{{"class", "Zevrin3_Brush"}, {"name", "Ink"}}})}})}),
       "/effects/0/calls/0/args/0/1/lists/visibleBrushes/0/name: " +
           twice("Ink", "/effects/0/calls/0/args/0/0/lists/visibleBrushes/0/name")},
      // Kinds apart: a material and a map may share a name.
      {"brush-named-as-material",
       LineEffect({LineSet(json::object(), {{"visibleBrushes", json::array({{{"class", "Zevrin3_Brush"}, {"name", "Grey"}}})}})}),
       ""},
  };
  for (const auto& c : cases) {
    json scene = BoxScene();
    scene["effects"] = json::array({c.effect});
    if (c.more.is_object()) scene.update(c.more);
    const std::wstring name = L"warned-" + WideFromUtf8(c.name);
    const RunResult run = Render(scene, name);
    EXPECT_EQ(run.exitCode, 0u) << c.name << "\n" << run.output;
    if (c.warning.empty()) {
      EXPECT_EQ(run.output.find("zhost:"), std::string::npos) << c.name << "\n" << run.output;
    } else {
      EXPECT_EQ(Count(run.output, "zhost: "), 1u) << c.name << "\n" << run.output;
      EXPECT_NE(run.output.find("zhost: " + Utf8(ScratchFolder() + name) + ".json: " + c.warning + "\n"),
                std::string::npos)
          << c.name << "\n" << run.output;
    }
  }
}

// A toon material whose basic material holds it already would hold itself, as would a map
// whose base map holds it: refused at the value that closes the loop.
TEST(SceneMessages, AToonMaterialThatWouldHoldItselfIsRefused) {
  const struct {
    const char* name;
    json materials;
    std::string message;  // empty: renders
    json maps = nullptr;
  } cases[] = {
      {"self", {{"S", {{"class", "Zevrin3_Material"}, {"params", {{"basicMaterial", "S"}}}}}},
       "/materials/S/params/basicMaterial: \"S\" cannot be its own basicMaterial: a material cannot hold itself"},
      {"pair",
       {{"A", {{"class", "Zevrin3_Material"}, {"params", {{"basicMaterial", "B"}}}}},
        {"B", {{"class", "Zevrin3_Material"}, {"params", {{"basicMaterial", "A"}}}}}},
       "/materials/B/params/basicMaterial: \"A\" cannot be the basicMaterial here: it holds this material already "
       "(directly or through what it holds), and a material cannot hold itself"},
      {"chain",
       {{"A", {{"class", "Zevrin3_Material"}, {"params", {{"basicMaterial", "B"}}}}},
        {"B", {{"class", "Zevrin3_Material"}, {"params", {{"basicMaterial", "Grey"}}}}},
        {"Grey", {{"class", "Standardmaterial"}}}},
       ""},
      {"map-self", nullptr,
       "/maps/R/params/baseMap: \"R\" cannot be its own baseMap: a map cannot hold itself",
       {{"R", {{"class", "Zevrin3_RefMap"}, {"params", {{"baseMap", "R"}}}}}}},
      {"map-pair", nullptr,
       "/maps/B/params/baseMap: \"A\" cannot be the baseMap here: it holds this map already (directly or through "
       "what it holds), and a map cannot hold itself",
       {{"A", {{"class", "Zevrin3_RefMap"}, {"params", {{"baseMap", "B"}}}}},
        {"B", {{"class", "Zevrin3_RefMap"}, {"params", {{"baseMap", "A"}}}}}}},
  };
  for (const auto& c : cases) {
    json scene = BoxScene();
    if (!c.materials.is_null()) {
      scene["materials"] = c.materials;
      scene["objects"][0]["material"] = c.materials.begin().key();
    }
    if (!c.maps.is_null()) scene["maps"] = c.maps;
    const std::wstring name = L"holds-" + WideFromUtf8(c.name);
    const RunResult run = Render(scene, name);
    ExpectQuietOrRefused(run, name, c.message, c.name);
  }
}

// A name reaches what it names wherever the scene gives it: in place under a line set as under
// "maps", and a brush list means the brush where an object or material shares its name. A
// name that reaches nothing is answered with the names it is near or short for.
TEST(SceneMessages, NamesReachWhatTheyNameOrTheNearestAreOffered) {
  const json mainBrush = {{"class", "Zevrin3_Brush"}, {"name", "Main"}, {"params", {{"color", {1, 0, 0}}}}};
  const json ball = {{"name", "Ball"}, {"position", {30, 0, 0}},
                     {"mesh", {{"primitive", "sphere"}, {"radius", 8}}}};
  auto one = [](const json& v) { return json::array({v}); };
  const struct {
    const char* name;
    json patch;  // merged into the box scene
    std::string message;  // empty: renders without a word
  } cases[] = {
      {"in-place", {{"effects", one(LineEffect({LineSet({{"edgeOutlineInvisible", true}},
                                                        {{"visibleBrushes", one(mainBrush)}, {"hiddenBrushes", one("Main")}})}))}},
       ""},
      // Used by a line set before the one that makes it.
      {"in-place-later",
       {{"objects", {BoxScene()["objects"][0], ball}},
        {"effects", one(LineEffect({LineSet(json::object(), {{"visibleBrushes", one("Main")}}),
                                    LineSet({{"objects", one("Ball")}}, {{"visibleBrushes", one(mainBrush)}})}))}},
       ""},
      {"shared-name",
       {{"objects", {BoxScene()["objects"][0], {{"name", "Main"}, {"group", true}}}},
        {"materials", {{"Main", {{"class", "Standardmaterial"}}}}},
        {"maps", {{"Main", {{"class", "Zevrin3_Brush"}}}}},
        {"effects", one(LineEffect({LineSet({{"edgeOutlineInvisible", true}},
                                            {{"visibleBrushes", one("Main")}, {"hiddenBrushes", one("Main")}})}))}},
       ""},
      {"in-place-misspelt",
       {{"effects", one(LineEffect({LineSet(json::object(), {{"visibleBrushes", one(mainBrush)}, {"hiddenBrushes", one("Mian")}})}))}},
       "/effects/0/calls/0/args/0/0/lists/hiddenBrushes/0: nothing named \"Mian\" (did you mean \"Main\"?)"},
      {"param", {{"effects", one(LineEffect({LineSet({{"edgeOutline", true}})}))}},
       "/effects/0/calls/0/args/0/0/params/edgeOutline: the object has no parameter \"edgeOutline\" (did you mean "
       "\"edgeOutlineVisible\" or \"edgeOutlineInvisible\"?)"},
      {"element-class", {{"elements", one({{"class", "Zevrin3_LineRendElem"}})}},
       "/elements/0/class: unknown class \"Zevrin3_LineRendElem\" (did you mean \"Zevrin3_LineRenderElement\"?)"},
  };
  for (const auto& c : cases) {
    json scene = BoxScene();
    scene.merge_patch(c.patch);
    const std::wstring name = L"names-" + WideFromUtf8(c.name);
    const RunResult run = Render(scene, name);
    ExpectQuietOrRefused(run, name, c.message, c.name);
  }
}

// A file a scene's parameter names is told of as the scene wrote it, and a fault of its
// folder says what writes the file.
TEST(SceneMessages, FilesAreToldOfAsTheSceneWroteThemAndByWhatWritesThem) {
  const std::wstring folder = Slashes(ScratchFolder());
  const std::string shown = Utf8(folder);
  const struct {
    const char* name;
    json effect;
    std::string message;
  } cases[] = {
      {"load", LineEffect({LineSet({{"load", "no-such-sets/none.ini"}})}),
       "/effects/0/calls/0/args/0/0/params/load: cannot load the line-set file \"" + shown +
           "no-such-sets/none.ini\": "},
      // A name with its own folder is told as written, without the scene's in front.
      {"load-absolute", LineEffect({LineSet({{"load", shown + "no-such-abs/none.ini"}})}),
       "/effects/0/calls/0/args/0/0/params/load: cannot load the line-set file \"" + shown +
           "no-such-abs/none.ini\": "},
      {"save", LineEffect({LineSet({{"save", "no-such-sets/s.ini"}})}),
       "the folder \"" + shown + "no-such-sets\" does not exist (the file written by "
       "/effects/0/calls/0/args/0/0/params/save)"},
      {"fileout", {{"class", "Zevrin3_Fileout"}, {"params", {{"fileType", 1}, {"fileName", "no-such-eps/l.eps"}}}},
       "the folder \"" + shown + "no-such-eps\" does not exist (the file of render effect "
       "\"Zevrin 3 \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe5\x87\xba\xe5\x8a\x9b\": its fileName)"},
  };
  for (const auto& c : cases) {
    json scene = BoxScene();
    scene["effects"] = json::array({c.effect});
    const std::wstring name = L"files-" + WideFromUtf8(c.name);
    WriteScratchFile(name + L".json", scene.dump());
    // The scene named with forward slashes: its folder is spelled so in every message.
    const RunResult run = RunZhost(L"render " + Quote(folder + name + L".json") + L" -o " +
                                   Quote(ScratchFolder() + name + L".png") + L" -q");
    EXPECT_EQ(run.exitCode, 1u) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << "\n" << run.output;
    EXPECT_EQ(run.output.find('\\'), std::string::npos) << c.name << "\n" << run.output;
  }
}

// -v names each line effect by the scene's name for it; two unnamed ones by their places. A
// binary scene keeps those names, and one of effects without any (as every file before them)
// loads with none.
TEST(SceneMessages, VerboseLinesNameEachLineEffect) {
  const std::string own = "\"Zevrin 3 \xe3\x83\xa9\xe3\x82\xa4\xe3\x83\xb3\"";
  const struct {
    const char* name;
    std::vector<const char*> names;  // "" for an effect without one
    std::vector<std::string> labels;
  } cases[] = {
      {"named", {"Ink", "Pencil"}, {"\"Ink\"", "\"Pencil\""}},
      {"unnamed", {"", ""}, {own + " (/effects/0)", own + " (/effects/1)"}},
      {"alone", {""}, {own}},
  };
  for (const auto& c : cases) {
    json scene = BoxScene();
    scene["effects"] = json::array();
    for (const char* n : c.names) {
      json effect = LineEffect({LineSet(json::object())});
      if (*n) effect["name"] = n;
      scene["effects"].push_back(effect);
    }
    const std::wstring name = L"verbose-" + WideFromUtf8(c.name);
    const RunResult run = Render(scene, name, L" -v");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    const std::wstring zsc = ScratchFolder() + name + L".zsc";
    const RunResult saved = RunZhost(L"save " + Quote(ScratchFolder() + name + L".json") + L" " + Quote(zsc));
    ASSERT_EQ(saved.exitCode, 0u) << saved.output;
    const RunResult loaded = RunZhost(L"load " + Quote(zsc) + L" -o " + Quote(ScratchFolder() + name + L"-zsc.png") + L" -v");
    ASSERT_EQ(loaded.exitCode, 0u) << loaded.output;
    for (const RunResult* r : {&run, &loaded})
      for (const std::string& label : c.labels) {
        EXPECT_EQ(Count(r->output, "lines: t=0 " + label + ": build "), 1u) << c.name << "\n" << r->output;
        EXPECT_EQ(Count(r->output, "lines: t=0 " + label + " set 1 \"\": records "), 1u) << c.name << "\n" << r->output;
        EXPECT_EQ(Count(r->output, " ms for " + label + ", "), 1u) << c.name << "\n" << r->output;
      }
  }
}

// ---------------------------------------------------------------------------------------
// what the reference says, in pixels

// The reference's line on a parameter (`zhost info CLASS`), as the tests below check its
// pictures: the text and the picture change together or the test fails.
std::string ReferenceLine(const std::wstring& cls, const std::string& param) {
  const RunResult run = RunZhost(L"info " + cls);
  const size_t at = run.output.find("| `" + param + "` |");
  if (at == std::string::npos) return "(no line for " + param + ")";
  return run.output.substr(at, run.output.find('\n', at) - at);
}

void ExpectSaid(const std::string& line, const std::string& part) {
  EXPECT_NE(line.find(part), std::string::npos) << line;
}

// A toon ball lit from +x, seen along -z in a parallel view one pixel a unit: a pixel's
// lighting level is its distance right of the centre over the radius.
json ZoneBall(const json& zones) {
  json list = json::array();
  for (const json& z : zones)
    list.push_back({{"class", "Zevrin3_Zone"}, {"params", {{"posMin", z[0]}, {"posMax", z[1]}, {"color", z[2]}}}});
  return {{"render", {{"size", {200, 100}}, {"background", {0, 1, 0}}}},
          {"camera", {{"name", "Camera"}, {"position", {0, 0, 100}}, {"target", {0, 0, 0}},
                      {"orthographic", true}, {"width", 200}}},
          {"lights", json::array({{{"name", "Key"}, {"type", "directional"}, {"direction", {-1, 0, 0}}}})},
          {"materials",
           {{"White", {{"class", "Standardmaterial"}, {"diffuse", {1, 1, 1}}}},
            {"Toon", {{"class", "Zevrin3_Material"}, {"params", {{"basicMaterial", "White"}}},
                      {"calls", json::array({{{"interface", "Zvr3Mtl"}, {"function", "setZone"},
                                              {"args", json::array({list})}}})}}}}},
          {"objects", json::array({{{"name", "Ball"}, {"mesh", {{"primitive", "sphere"}, {"radius", 45}, {"segments", 64}}},
                                    {"material", "Toon"}}})}};
}

// Of overlapping zones the later takes the overlap whole: no colours mix.
TEST(DocumentedPictures, TheLaterOfOverlappingZonesTakesTheOverlap) {
  ExpectSaid(ReferenceLine(L"Zevrin3_Zone", "posMin"), "the later of overlapping zones takes the overlap; no colours mix");
  const json red = {1, 0, 0}, blue = {0, 0, 1};
  const struct {
    const char* name;
    json zones;
    const char* at20;  // the colour at lighting levels 20, 50 and 80
    const char* at50;
    const char* at80;
  } cases[] = {
      {"overlap", {{0, 60, red}, {40, 100, blue}}, "red", "blue", "blue"},
      {"overlap-reversed", {{0, 60, blue}, {40, 100, red}}, "blue", "red", "red"},
      {"apart", {{0, 40, red}, {40, 100, blue}}, "red", "blue", "blue"},
      {"same", {{0, 100, red}, {0, 100, blue}}, "blue", "blue", "blue"},
      {"later-starts-first", {{30, 60, red}, {10, 100, blue}}, "red", "blue", "blue"},
  };
  auto colour = [](const unsigned char* p) -> std::string {
    if (p[0] == 255 && p[1] == 0 && p[2] == 0) return "red";
    if (p[0] == 0 && p[1] == 0 && p[2] == 255) return "blue";
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
  };
  for (const auto& c : cases) {
    const std::wstring name = L"zones-" + WideFromUtf8(c.name);
    const RunResult run = Render(ZoneBall(c.zones), name);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    Image image;
    ASSERT_TRUE(ReadRgbaPng(ScratchFolder() + name + L".png", image)) << c.name;
    // The ball's centre is pixel 100, 50; a level of p percent lies 0.45 p pixels right of it.
    EXPECT_EQ(colour(image.At(109, 50)), c.at20) << c.name;
    EXPECT_EQ(colour(image.At(122, 50)), c.at50) << c.name;
    EXPECT_EQ(colour(image.At(136, 50)), c.at80) << c.name;
  }
}

// The reflection example's mirror without a base map is drawn from cube faces of 100 pixels:
// blocky. Faces of the frame's width x 90 / fov pixels are as crisp as the frame, so a finer
// cube changes little more.
TEST(DocumentedPictures, AReflectionWithoutABaseMapIsBlockyAndTheSizeTheReferenceGivesIsCrisp) {
  ExpectSaid(ReferenceLine(L"Zevrin3_RefMap", "baseMap"),
             "cube faces of 100 pixels a side and comes out blocky (as in examples/reflection.json); give a "
             "ReflectRefract map whose size is at least the frame's width x 90 / the camera's fov (720");
  const std::string text = ReadFileBytes(SourceRoot() + L"examples\\reflection.json");
  ASSERT_FALSE(text.empty()) << "no example scene beside this build";
  const json example = json::parse(text);
  ASSERT_EQ(example["render"]["size"][0], 320);
  ASSERT_EQ(example["camera"]["fov"], 40);
  std::vector<Image> frames;
  for (int size : {0, 100, 720, 1440}) {
    json scene = example;
    if (size) scene["maps"]["Mirror"]["params"]["baseMap"] = {{"class", "ReflectRefract"}, {"size", size}};
    const std::wstring name = L"reflection-" + std::to_wstring(size);
    const RunResult run = Render(scene, name);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    frames.emplace_back();
    ASSERT_TRUE(ReadRgbaPng(ScratchFolder() + name + L".png", frames.back()));
  }
  const auto apart = [&](size_t a, size_t b) {
    int n = 0;
    for (size_t i = 0; i < frames[a].rgba.size(); i += 4)
      n += std::abs(frames[a].rgba[i] - frames[b].rgba[i]) + std::abs(frames[a].rgba[i + 1] - frames[b].rgba[i + 1]) +
               std::abs(frames[a].rgba[i + 2] - frames[b].rgba[i + 2]) > 48;
    return n;
  };
  EXPECT_EQ(frames[0].rgba, frames[1].rgba) << "no base map draws as faces of 100 pixels";
  const int pixels = 320 * 240;
  EXPECT_GT(apart(1, 3), pixels / 20) << "faces of 100 pixels are blocky";
  // Finer faces than the frame's own take the reflection's pixels only so much further.
  EXPECT_LT(apart(2, 3) * 5, apart(1, 3)) << "faces of 720 pixels are as crisp as the frame";
}

// A stroke map over a plane that fills a frame 480 pixels high: a stroke unit is a pixel.
json StrokePlane(const json& params) {
  json p = params;
  p["strokeColor"] = {0, 0, 0};
  return {{"render", {{"size", {160, 480}}, {"background", {1, 0, 0}}}},
          {"camera", {{"name", "Camera"}, {"position", {0, 0, 100}}, {"target", {0, 0, 0}},
                      {"orthographic", true}, {"width", 200}}},
          {"maps", {{"H", {{"class", "Zevrin3_Stroke"}, {"params", p}}}}},
          {"materials", {{"Paper", {{"class", "Standardmaterial"}, {"diffuse", {1, 1, 1}}, {"diffuseMap", "H"},
                                    {"selfIllumination", 1}}}}},
          {"objects", json::array({{{"name", "P"}, {"mesh", {{"primitive", "plane"}, {"width", 600}, {"length", 600}}},
                                    {"material", "Paper"}}})}};
}

// Length 0 draws round dots of the stroke's width; a row's strokes run on unbroken at
// strokeHspase 0 once longer than wide, and the rows touch at strokeVspase 0.
TEST(DocumentedPictures, StrokesAreDotsAtLengthZeroAndRunOnAtGapZero) {
  ExpectSaid(ReferenceLine(L"Zevrin3_Stroke", "strokeLength"), "0 draws round dots. For unbroken strokes give strokeHspase 0");
  ExpectSaid(ReferenceLine(L"Zevrin3_Stroke", "strokeHspase"), "along strokeAngle");
  ExpectSaid(ReferenceLine(L"Zevrin3_Stroke", "strokeVspase"), "0: the rows touch");
  const struct {
    const char* name;
    json params;
    bool rowUnbroken, columnUnbroken;
    int longestInRow;  // the longest dark run along the darkest row (0: the whole row)
  } cases[] = {
      {"dots", json::object(), false, false, 10},
      {"dashes", {{"strokeLength", 30}}, false, false, 40},
      {"unbroken", {{"strokeLength", 30}, {"strokeHspase", 0}}, true, false, 0},
      {"dots-rows-touch", {{"strokeVspase", 0}}, false, true, 10},
  };
  for (const auto& c : cases) {
    const std::wstring name = L"strokes-" + WideFromUtf8(c.name);
    const RunResult run = Render(StrokePlane(c.params), name);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    Image image;
    ASSERT_TRUE(ReadRgbaPng(ScratchFolder() + name + L".png", image)) << c.name;
    auto dark = [&](int x, int y) { return image.At(x, y)[0] < 128; };
    // The darkest row and column run through the strokes' middles.
    int row = 0, column = 0, rowDark = -1, columnDark = -1;
    for (int y = 0; y < image.height; ++y) {
      int n = 0;
      for (int x = 0; x < image.width; ++x) n += dark(x, y);
      if (n > rowDark) rowDark = n, row = y;
    }
    for (int x = 0; x < image.width; ++x) {
      int n = 0;
      for (int y = 0; y < image.height; ++y) n += dark(x, y);
      if (n > columnDark) columnDark = n, column = x;
    }
    EXPECT_EQ(rowDark == image.width, c.rowUnbroken) << c.name << ": row " << row << " " << rowDark;
    EXPECT_EQ(columnDark == image.height, c.columnUnbroken) << c.name << ": column " << column << " " << columnDark;
    int longest = 0;
    for (int x = 0, run = 0; x < image.width; ++x) longest = std::max(longest, run = dark(x, row) ? run + 1 : 0);
    if (c.longestInRow) {
      EXPECT_GE(longest, c.longestInRow - 1) << c.name;
      EXPECT_LE(longest, c.longestInRow + 1) << c.name;
    }
  }
}

// Rake and random turn and pick the multiple tip's lattice: with another tip the strokes are
// those of strokeType 0, as the reference says, and the scene is warned.
TEST(DocumentedPictures, RakeAndRandomStrokesActWithTheMultipleTipAlone) {
  ExpectSaid(ReferenceLine(L"Zevrin3_BrushDetail", "strokeType"),
             "Rake and random act only with the multiple tip (type 1): with the normal or simple tip (type 0 or 2, "
             "the default) they draw as 0.");
  const std::string doubt = "/maps/D: strokeType ";
  const std::string rest = " acts only with the multiple tip, but type is ";
  const std::string fix = ", so the strokes draw as with strokeType 0: set type to 1 (multiple), or strokeType to 0";
  const struct {
    int tip;  // -1: the default
    int strokeType;
    std::string warning;  // empty: none
    bool sameAsPlain;     // the picture of strokeType 0 with this tip
  } cases[] = {
      {-1, 0, "", true},
      {-1, 1, doubt + "1 (rake)" + rest + "2 (simple)" + fix, true},
      {-1, 2, doubt + "2 (random)" + rest + "2 (simple)" + fix, true},
      {0, 0, "", true},
      {0, 1, doubt + "1 (rake)" + rest + "0 (normal)" + fix, true},
      {0, 2, doubt + "2 (random)" + rest + "0 (normal)" + fix, true},
      {3, 0, "", true},
      {3, 1, doubt + "1 (rake)" + rest + "3 (normal)" + fix, true},
      {1, 0, "", true},
      {1, 1, "", false},
      {1, 2, "", false},
      // Kinds past random draw as normal strokes with any tip: nothing to say.
      {-1, 3, "", true},
  };
  std::map<int, std::string> plain;  // tip: the PNG's bytes at strokeType 0
  for (const auto& c : cases) {
    json detail = {{"class", "Zevrin3_BrushDetail"}, {"params", {{"strokeType", c.strokeType}}}};
    if (c.tip >= 0) detail["params"]["type"] = c.tip;
    json scene = BoxScene();
    scene["render"]["size"] = {96, 72};
    scene["maps"] = {{"D", detail}, {"B", {{"class", "Zevrin3_Brush"}, {"params", {{"detail", "D"}, {"size", 6}}}}}};
    scene["effects"] = json::array({LineEffect({LineSet(json::object(), {{"visibleBrushes", json::array({"B"})}})})});
    const std::wstring name = L"stroke-type-" + std::to_wstring(c.tip) + L"-" + std::to_wstring(c.strokeType);
    const RunResult run = Render(scene, name);
    const std::string what = Utf8(name);
    ASSERT_EQ(run.exitCode, 0u) << what << "\n" << run.output;
    if (c.warning.empty())
      EXPECT_EQ(run.output.find("zhost:"), std::string::npos) << what << "\n" << run.output;
    else
      EXPECT_EQ(run.output, "zhost: " + Utf8(ScratchFolder() + name) + ".json: " + c.warning + "\n") << what;
    const std::string png = ReadFileBytes(ScratchFolder() + name + L".png");
    ASSERT_FALSE(png.empty()) << what;
    if (c.strokeType == 0) plain[c.tip] = png;
    ASSERT_TRUE(plain.count(c.tip)) << what << ": the plain picture comes first";
    EXPECT_EQ(png == plain[c.tip], c.sameAsPlain) << what;
  }
}

// The line render element's background colour goes into its colour channels only: the alpha
// is the lines', 0 wherever there is none, with the switch on or off.
TEST(DocumentedPictures, TheLineElementsBackgroundColourLeavesItsAlphaClear) {
  ExpectSaid(ReferenceLine(L"Zevrin3_LineRenderElement", "lineBackgroundColorEnable"),
             "the alpha holds the lines alone, 0 where there is no line either way");
  json scene = BoxScene();
  const json brush = {{"class", "Zevrin3_Brush"}, {"params", {{"size", 3}, {"color", {1, 0, 0}}}}};
  scene["effects"] = json::array({LineEffect({LineSet(json::object(), {{"visibleBrushes", json::array({brush})}})})});
  scene["elements"] = {{{"class", "Zevrin3_LineRenderElement"}, {"name", "Plain"}},
                       {{"class", "Zevrin3_LineRenderElement"}, {"name", "Coloured"},
                        {"params", {{"lineBackgroundColorEnable", true}, {"lineBackgroundColor", {0, 1, 0}}}}}};
  const RunResult run = Render(scene, L"line-background");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  Image plain, coloured;
  ASSERT_TRUE(ReadRgbaPng(ScratchFolder() + L"line-background_Plain.png", plain));
  ASSERT_TRUE(ReadRgbaPng(ScratchFolder() + L"line-background_Coloured.png", coloured));
  int lines = 0, clear = 0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x) {
      const unsigned char* p = plain.At(x, y);
      const unsigned char* c = coloured.At(x, y);
      ASSERT_EQ(p[3], c[3]) << x << ", " << y << ": the alpha is the lines' alone";
      if (p[3] > 0) {
        ++lines;
        continue;
      }
      ++clear;
      ASSERT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{0, 0, 0})) << x << ", " << y;
      ASSERT_EQ(std::vector<int>(c, c + 3), (std::vector<int>{0, 255, 0})) << x << ", " << y;
    }
  EXPECT_GT(lines, 0);
  EXPECT_GT(clear, lines);
}

}  // namespace
