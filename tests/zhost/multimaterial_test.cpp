// The module's materials and maps inside the host's multi-material: zhost renders each kind
// once on the object itself and once reached through nested multi-materials, and the two
// pictures (and the material render element's) are the same pixel for pixel.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "png_decoder.h"

#include "rgba_png.h"

#include <nlohmann/json.hpp>

#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

using nlohmann::json;

using Picture = RgbaImage;

int Differing(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4)
    n += !std::equal(a.rgba.begin() + i, a.rgba.begin() + i + 4, b.rgba.begin() + i);
  return n;
}

int CountPixels(const Picture& p, const std::function<bool(const unsigned char*)>& is) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += is(p.At(x, y));
  return n;
}

json ToonMaterial(json extra = json::object()) {
  json params = {{"basicMaterial", "Blue"}, {"hiLevel", 80}, {"hiGross", 40}};
  params.update(extra);
  json zones = json::array();
  for (auto [lo, hi, c] : {std::tuple{0, 40, json{0.1, 0.1, 0.5}}, {45, 75, json{0.3, 0.5, 0.9}},
                           {80, 100, json{0.8, 0.9, 1}}})
    zones.push_back({{"class", "Zevrin3_Zone"}, {"params", {{"posMin", lo}, {"posMax", hi}, {"color", c}}}});
  return {{"class", "Zevrin3_Material"},
          {"params", params},
          {"calls", {{{"interface", "Zvr3Mtl"}, {"function", "setZone"}, {"args", {zones}}}}}};
}

json StrokeMapped() {
  return {{"class", "Standardmaterial"},
          {"diffuse", {1, 1, 1}},
          {"diffuseMap",
           {{"class", "Zevrin3_Stroke"},
            {"params", {{"strokeColor", {0.1, 0.1, 0.3}}, {"strokeWidth", 1.5}, {"strokeLength", 10},
                        {"strokeHspase", 2}, {"strokeVspase", 3}, {"strokeAngle", 30}}}}}};
}

json Reflecting() {
  return {{"class", "Standardmaterial"}, {"diffuse", {0, 0, 0}}, {"ambient", {0, 0, 0}},
          {"specularLevel", 0}, {"reflectionMap", {{"class", "Zevrin3_RefMap"}}},
          {"reflectionAmount", 1}};
}

json LineFunctions() {
  return ToonMaterial({{"lineMaterial",
                        {{"class", "Zevrin3_MaterialLine"},
                         {"params", {{"replaceEnableOutline", true}, {"replaceColorOutline", {1, 0, 0}},
                                     {"replaceEnableObject", true}, {"replaceColorObject", {0, 1, 0}}}}}}});
}

// The box's six sides carry material IDs 0 to 5. Through this tree each ID reaches a copy of
// its own of the material: IDs 0, 2, 4 and 5 at the top, 1 one level down, 3 three levels
// down; the plain grey slots are never reached (a lost pick shows as grey). The copies are
// separate objects, so that each needs its own update before the frame.
json ThroughMultimaterials(const std::function<json()>& make) {
  auto multi = [](json subs) { return json{{"class", "Multimaterial"}, {"materials", subs}}; };
  const json g = "Grey";
  return multi({make(), multi({g, make()}), make(), multi({g, g, g, multi({g, g, g, make()})}), make(), make()});
}

// A box of the kind's material (the floor's, for the reflection) and a red ball beside it, a
// line effect over both and a material render element of the toon materials' default channel.
json KindScene(const std::string& kind, bool through) {
  const std::map<std::string, std::function<json()>> makers = {
      {"toon", [] { return ToonMaterial(); }},
      {"stroke map", StrokeMapped},
      {"reflection map", Reflecting},
      {"line functions", LineFunctions}};
  const auto& make = makers.at(kind);
  const bool floorIsIt = kind == "reflection map";
  const json brush = {{"class", "Zevrin3_Brush"}, {"params", {{"size", 2}, {"color", {1, 1, 0}}}}};
  const json lineSet = {{"class", "Zevrin3_LineSet"},
                        {"params", {{"objects", {"Box", "Ball"}}}},
                        {"lists", {{"visibleBrushes", {brush}}}}};
  return {
      {"render", {{"size", {160, 120}}, {"background", {0.2, 0.3, 0.8}}, {"ambient", {0.2, 0.2, 0.2}}}},
      {"camera", {{"name", "Cam"}, {"position", {60, -110, 70}}, {"target", {0, 0, 10}}, {"fov", 40}}},
      {"lights", {{{"name", "Key"}, {"type", "omni"}, {"position", {60, -80, 120}}, {"shadows", false}}}},
      {"materials",
       {{"Blue", {{"class", "Standardmaterial"}, {"diffuse", {0.1, 0.3, 0.9}}}},
        {"Grey", {{"class", "Standardmaterial"}, {"diffuse", {0.5, 0.5, 0.5}}}},
        {"Red", {{"class", "Standardmaterial"}, {"diffuse", {0.9, 0.1, 0.1}}}},
        {"It", through ? ThroughMultimaterials(make) : make()}}},
      {"objects",
       {{{"name", "Floor"}, {"mesh", {{"primitive", "box"}, {"width", 160}, {"length", 160}, {"height", 4}}},
         {"position", {0, 0, -4}}, {"material", floorIsIt ? "It" : "Grey"}},
        {{"name", "Box"}, {"mesh", {{"primitive", "box"}, {"width", 40}, {"length", 40}, {"height", 40}}},
         {"rotation", {0, 0, 20}}, {"material", floorIsIt ? "Red" : "It"}},
        {{"name", "Ball"}, {"mesh", {{"primitive", "sphere"}, {"radius", 14}, {"segments", 24}}},
         {"position", {-45, -20, 14}}, {"material", "Red"}}}},
      {"elements", {{{"class", "Zevrin3_MtlRenderElement"}, {"name", "Zones"},
                     {"params", {{"backgroundColorEnable", false}}}}}},
      {"effects", {{{"class", "Zevrin3_Line"}, {"params", {{"lineSizeType", 0}}},
                    {"calls", {{{"interface", "Zvr3Line"}, {"function", "setLineset"}, {"args", {{lineSet}}}}}}}}}};
}

// Renders the scene; the frame and the element's picture.
void RenderWithZones(const json& scene, const std::wstring& stem, Picture& frame, Picture& zones) {
  const std::wstring file = WriteScratchFile(stem + L".json", scene.dump());
  const std::wstring out = ScratchFolder() + stem + L".png", element = ScratchFolder() + stem + L"_Zones.png";
  DeleteFileW(out.c_str());
  DeleteFileW(element.c_str());
  const RunResult run = RunZhost(L"render \"" + file + L"\" -o \"" + out + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  ASSERT_TRUE(ReadRgbaPng(out, frame));
  ASSERT_TRUE(ReadRgbaPng(element, zones));
}

// What makes each kind's picture its own, so that a render that lost it cannot pass as the
// same: the toon zones' blues, the strokes' dark ink, the reflection's dark floor, the
// replaced outline's red; and the element's share of the box.
struct KindCase {
  const char* kind;
  std::function<bool(const unsigned char*)> own;
  int least;         // pixels of the kind's own look, at least
  bool zoneElement;  // the element takes the box's samples
};

TEST(Multimaterial, EveryKindRendersThroughNestedMultimaterialsAsOnTheObject) {
  const KindCase cases[] = {
      // the middle zone's colour and the top zone's (with its rounding)
      {"toon", [](const unsigned char* p) {
         return (p[0] == 77 && p[1] == 128 && p[2] == 230) || (p[1] == 230 && p[2] == 255);
       }, 2500, true},
      {"stroke map", [](const unsigned char* p) { return p[0] < 60 && p[1] < 60 && p[2] < 110 && p[2] > 20; },
       1500, false},
      {"reflection map", [](const unsigned char* p) { return p[0] < 80 && p[1] < 40 && p[2] < 40; }, 5000, false},
      // the outline the line functions turn red (the brush draws yellow)
      {"line functions", [](const unsigned char* p) { return p[0] == 255 && p[1] == 0 && p[2] == 0; }, 300, true},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    Picture direct, through, directZones, throughZones;
    const std::wstring stem = L"multi-" + WideFromUtf8(c.kind);
    ASSERT_NO_FATAL_FAILURE(RenderWithZones(KindScene(c.kind, false), stem + L"-direct", direct, directZones));
    ASSERT_NO_FATAL_FAILURE(RenderWithZones(KindScene(c.kind, true), stem + L"-through", through, throughZones));
    EXPECT_GE(CountPixels(direct, c.own), c.least);
    const int inElement = CountPixels(directZones, [](const unsigned char* p) { return p[3] > 0; });
    if (c.zoneElement)
      EXPECT_GT(inElement, 3000);
    else
      EXPECT_EQ(inElement, 0);
    EXPECT_EQ(Differing(direct, through), 0);
    EXPECT_EQ(Differing(directZones, throughZones), 0);
  }
}

}  // namespace
