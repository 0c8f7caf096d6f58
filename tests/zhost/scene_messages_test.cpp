// zhost run as a process on scenes of the module's classes: the warnings and refusals a
// scene's mistakes get, and the pictures behind what the reference says of zones, strokes
// and the line render element.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "rgba_png.h"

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

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each mistake is told at its place on stderr and the scene still renders; its valid
// neighbour renders without a word.
TEST(SceneMessages, MistakesThatRenderLessAreWarnedOf) {
  const std::string set = "/effects/0/calls/0/args/0/0: ";
  const struct {
    const char* name;
    json effect;
    std::string warning;  // empty: none at all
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
      {"one-set-each", LineEffect({LineSet({{"name", "Main"}}), LineSet({{"name", "Other"}, {"objects", json::array()}})}),
       ""},
  };
  for (const auto& c : cases) {
    json scene = BoxScene();
    scene["effects"] = json::array({c.effect});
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

// A toon material whose basic material holds it already would hold itself: refused at the
// value that closes the loop.
TEST(SceneMessages, AToonMaterialThatWouldHoldItselfIsRefused) {
  const struct {
    const char* name;
    json materials;
    std::string message;  // empty: renders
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
  };
  for (const auto& c : cases) {
    json scene = BoxScene();
    scene["materials"] = c.materials;
    scene["objects"][0]["material"] = c.materials.begin().key();
    const std::wstring name = L"holds-" + WideFromUtf8(c.name);
    const RunResult run = Render(scene, name);
    if (c.message.empty()) {
      EXPECT_EQ(run.exitCode, 0u) << c.name << "\n" << run.output;
      EXPECT_EQ(run.output.find("zhost:"), std::string::npos) << c.name << "\n" << run.output;
    } else {
      EXPECT_EQ(run.exitCode, 1u) << c.name << "\n" << run.output;
      EXPECT_EQ(run.output, "zhost: " + Utf8(ScratchFolder() + name) + ".json: " + c.message + "\n") << c.name;
    }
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

// -v names each line effect by the scene's name for it; two unnamed ones by their places.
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
    const RunResult run = Render(scene, L"verbose-" + WideFromUtf8(c.name), L" -v");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    for (const std::string& label : c.labels) {
      EXPECT_EQ(Count(run.output, "lines: t=0 " + label + ": build "), 1u) << c.name << "\n" << run.output;
      EXPECT_EQ(Count(run.output, "lines: t=0 " + label + " set 1 \"\": records "), 1u) << c.name << "\n" << run.output;
      EXPECT_EQ(Count(run.output, " ms for " + label + ", "), 1u) << c.name << "\n" << run.output;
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
