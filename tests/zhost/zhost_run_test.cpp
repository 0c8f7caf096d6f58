// The host program end to end: zhost.exe started as a process on small scenes, its exit
// code, its messages and the images it writes.
#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "png_decoder.h"

#include "rgba_png.h"

#include <nlohmann/json.hpp>

#include "read_file.h"
#include "render_output.h"
#include "scenefile.h"
#include "renderelements.h"
#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

using Image = RgbaImage;

// A red box seen from the front on a blue background, lit from the camera's side.
const char kBoxScene[] = R"({
  "render": {"size": [64, 48], "background": [0, 0, 1], "ambient": [0.2, 0.2, 0.2]},
  "camera": {"name": "Cam", "position": [0, -100, 10], "target": [0, 0, 10], "fov": 40},
  "lights": [{"name": "Key", "type": "omni", "position": [20, -80, 40], "shadows": true}],
  "materials": {"Red": {"class": "Standardmaterial", "diffuse": [1, 0, 0],
                        "ambient": [1, 0, 0]}},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20,
                                       "height": 20}, "material": "Red"}]
})";

struct ZhostRun : testing::Test {
  void SetUp() override { scene = WriteScratchFile(L"box.json", kBoxScene); }

  // Renders SCENE_FILE into NAME in the scratch folder and reads the frame back.
  static void RenderFrame(const std::wstring& sceneFile, const std::wstring& name, Image& image) {
    const std::wstring out = ScratchFolder() + name;
    DeleteFileW(out.c_str());
    const RunResult run = RunZhost(L"render " + Quote(sceneFile) + L" -o " + Quote(out));
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    ASSERT_TRUE(ReadRgbaPng(out, image));
  }

  std::wstring scene;
};

void ExpectBoxImage(const Image& image) {
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 48);
  const unsigned char* corner = image.At(1, 1);
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[1], 0);
  EXPECT_EQ(corner[2], 255);
  EXPECT_EQ(corner[3], 255) << "frames are written opaque unless the scene keeps alpha";
  const unsigned char* centre = image.At(32, 24);
  EXPECT_GT(centre[0], 100) << "the box is red";
  EXPECT_LT(centre[1], 30);
  EXPECT_LT(centre[2], 30);
}

TEST_F(ZhostRun, RendersASceneToPng) {
  Image image;
  ASSERT_NO_FATAL_FAILURE(RenderFrame(scene, L"box.png", image));
  ExpectBoxImage(image);
}

// The box scene keeping alpha: the background's colour stays in the uncovered pixels, whose
// alpha is now none, while the box stays opaque.
TEST_F(ZhostRun, AlphaKeepsTheCoverageOfTheFrame) {
  std::string text = kBoxScene;
  const std::string size = R"("size": [64, 48],)";
  ASSERT_NE(text.find(size), std::string::npos);
  text.insert(text.find(size) + size.size(), R"( "alpha": true,)");
  const std::wstring kept = WriteScratchFile(L"alpha_box.json", text);
  Image image;
  ASSERT_NO_FATAL_FAILURE(RenderFrame(kept, L"alpha_box.png", image));
  ASSERT_EQ(image.width, 64);
  const unsigned char* corner = image.At(1, 1);
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[1], 0);
  EXPECT_EQ(corner[2], 255);
  EXPECT_EQ(corner[3], 0);
  const unsigned char* centre = image.At(32, 24);
  EXPECT_GT(centre[0], 100);
  EXPECT_EQ(centre[3], 255);
}

// The box scene without its light: the front shows its ambient colour times the scene's
// ambient light, red 0.2 (51 of 255).
TEST_F(ZhostRun, TheScenesAmbientLightReachesTheFrame) {
  std::string text = kBoxScene;
  const std::string light = R"(  "lights": [{"name": "Key", "type": "omni", "position": [20, -80, 40], "shadows": true}],
)";
  ASSERT_NE(text.find(light), std::string::npos);
  text.erase(text.find(light), light.size());
  const std::wstring unlit = WriteScratchFile(L"unlit_box.json", text);
  Image image;
  ASSERT_NO_FATAL_FAILURE(RenderFrame(unlit, L"unlit_box.png", image));
  ASSERT_EQ(image.width, 64);
  const unsigned char* centre = image.At(32, 24);
  EXPECT_EQ(centre[0], 51);
  EXPECT_EQ(centre[1], 0);
  EXPECT_EQ(centre[2], 0);
}

// The box scene with a line effect: yellow lines two pixels wide round the box.
const char kLinedBoxScene[] = R"({
  "render": {"size": [160, 120], "background": [0, 0, 1], "ambient": [0.2, 0.2, 0.2]},
  "camera": {"name": "Cam", "position": [0, -100, 10], "target": [0, 0, 10], "fov": 40},
  "lights": [{"name": "Key", "type": "omni", "position": [20, -80, 40]}],
  "materials": {"Red": {"class": "Standardmaterial", "diffuse": [1, 0, 0],
                        "ambient": [1, 0, 0]}},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20,
                                       "height": 20}, "material": "Red"}],
  "effects": [{"class": "Zevrin3_Line", "params": {"lineSizeType": 0},
               "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
                 {"class": "Zevrin3_LineSet", "params": {"objects": ["Box"]},
                  "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush",
                                                "params": {"size": 2, "color": [1, 1, 0]}}]}}]]}]}]
})";

TEST_F(ZhostRun, LinesAreDrawnOverTheFrame) {
  const std::wstring lined = WriteScratchFile(L"lined-box.json", kLinedBoxScene);
  Image image;
  ASSERT_NO_FATAL_FAILURE(RenderFrame(lined, L"lined-box.png", image));
  ASSERT_EQ(image.width, 160);
  auto blue = [&](int x, int y) {
    const unsigned char* p = image.At(x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 255;
  };
  auto yellow = [&](int x, int y) {
    const unsigned char* p = image.At(x, y);
    return p[0] > 200 && p[1] > 200 && p[2] < 100;
  };
  // Across the middle row: background, a yellow line, the red box, a yellow line, background.
  const int y = 60;
  int left = 0, right = 159;
  while (left < 160 && blue(left, y)) ++left;
  while (right >= 0 && blue(right, y)) --right;
  ASSERT_GT(left, 40);
  ASSERT_LT(right, 120);
  int yellowLeft = 0, yellowRight = 0;
  for (int x = left; x < left + 4; ++x) yellowLeft += yellow(x, y);
  for (int x = right; x > right - 4; --x) yellowRight += yellow(x, y);
  EXPECT_GE(yellowLeft, 1);
  EXPECT_GE(yellowRight, 1);
  EXPECT_LE(left + 6, 80);
  const unsigned char* centre = image.At(80, 60);
  EXPECT_GT(centre[0], 100) << "the box's face keeps its shading";
  EXPECT_LT(centre[1], 30);
  // Away from the box the background is untouched.
  for (int yy : {2, 20, 110})
    for (int x = 0; x < 160; ++x) ASSERT_TRUE(blue(x, yy)) << x << ", " << yy;
  for (int x : {2, left - 4, right + 4, 157}) EXPECT_TRUE(blue(x, y)) << x;
}

// -v counts the edge records of each line set: an object that an earlier set already draws
// gives a later set over it nothing, which shows there as zeros.
TEST_F(ZhostRun, VerboseCountsTheRecordsOfEachLineSet) {
  nlohmann::json scene = nlohmann::json::parse(kLinedBoxScene);
  nlohmann::json& sets = scene["effects"][0]["calls"][0]["args"][0];
  sets[0]["params"]["name"] = "First";
  nlohmann::json again = sets[0];
  again["params"]["name"] = "Again";
  again["params"]["edgeIsectVisible"] = true;
  sets.push_back(again);
  const std::wstring file = WriteScratchFile(L"two-sets.json", scene.dump());
  const std::wstring out = ScratchFolder() + L"two-sets.png";
  const RunResult run = RunZhost(L"render " + Quote(file) + L" -o " + Quote(out) + L" -v");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  // The first set holds the box's outline, its four sides seen from the front.
  EXPECT_NE(run.output.find("set 1 \"First\": records 4 visible + 0 hidden (outline 4, object 0, isect 0, smooth 0, "
                            "matid 0, normal 0)\n"),
            std::string::npos) << run.output;
  EXPECT_NE(run.output.find("set 2 \"Again\": records 0 visible + 0 hidden (outline 0, object 0, isect 0, smooth 0, "
                            "matid 0, normal 0)\n"),
            std::string::npos) << run.output;
}

// -v's line for the whole effect adds up its sets' counts, the hidden records too: a box
// behind a smaller one has part of its outline hidden.
TEST_F(ZhostRun, VerboseTotalsAddUpTheLineSetsHiddenRecordsToo) {
  nlohmann::json scene = nlohmann::json::parse(kLinedBoxScene);
  scene["objects"].push_back({{"name", "Behind"},
                              {"mesh", {{"primitive", "box"}, {"width", 40}, {"length", 20}, {"height", 40}}},
                              {"position", {0, 60, 0}},
                              {"material", "Red"}});
  nlohmann::json& sets = scene["effects"][0]["calls"][0]["args"][0];
  sets[0]["params"]["objects"] = {"Box", "Behind"};
  sets[0]["params"]["edgeOutlineInvisible"] = true;
  sets[0]["lists"]["hiddenBrushes"] = {{{"class", "Zevrin3_Brush"}}};
  nlohmann::json second = sets[0];
  second["params"]["objects"] = {"Behind"};
  sets.push_back(second);
  const std::wstring file = WriteScratchFile(L"hidden-counts.json", scene.dump());
  const RunResult run = RunZhost(L"render " + Quote(file) + L" -o " + Quote(ScratchFolder() + L"hidden-counts.png") + L" -v");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  // "records V visible + H hidden": the effect's line first, then one per set.
  long long total[2] = {-1, -1}, sum[2] = {0, 0};
  int sets_seen = 0;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" records ");
    if (line.rfind("lines: ", 0) != 0 || at == std::string::npos) continue;
    long long v = 0, h = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + at, " records %lld visible + %lld hidden", &v, &h), 2) << line;
    if (line.find("\" set ") == std::string::npos) {
      total[0] = v, total[1] = h;
    } else {
      sum[0] += v, sum[1] += h;
      ++sets_seen;
    }
  }
  EXPECT_EQ(sets_seen, 2) << run.output;
  EXPECT_GT(sum[1], 0) << "the box behind is partly hidden\n" << run.output;
  EXPECT_EQ(total[0], sum[0]) << run.output;
  EXPECT_EQ(total[1], sum[1]) << run.output;
}

// The same effect set to draw for the render element only: the element gets the box's lines
// and the frame keeps none of them.
TEST_F(ZhostRun, LinesForTheElementOnlyStayOutOfTheFrame) {
  nlohmann::json scene = nlohmann::json::parse(kLinedBoxScene);
  scene["effects"][0]["params"]["RenderElementOnly"] = true;
  scene["elements"] = {{{"class", "Zevrin3_LineRenderElement"}, {"name", "Lines"}}};
  const std::wstring file = WriteScratchFile(L"element-only.json", scene.dump());
  const std::wstring out = ScratchFolder() + L"element-only.png";
  const std::wstring elementFile = ScratchFolder() + L"element-only_Lines.png";
  DeleteFileW(out.c_str());
  DeleteFileW(elementFile.c_str());
  const RunResult run = RunZhost(L"render " + Quote(file) + L" -o " + Quote(out));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  Image image, element;
  ASSERT_TRUE(ReadRgbaPng(out, image));
  ASSERT_TRUE(ReadRgbaPng(elementFile, element));
  ASSERT_EQ(image.width, 160);
  ASSERT_EQ(element.width, 160);
  int yellow = 0, lines = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      const unsigned char* p = image.At(x, y);
      yellow += p[0] > 200 && p[1] > 200 && p[2] < 100;
      lines += element.At(x, y)[3] >= 128;
    }
  EXPECT_EQ(yellow, 0);
  EXPECT_GT(lines, 100);
  // The box still reaches the frame.
  const unsigned char* centre = image.At(80, 60);
  EXPECT_GT(centre[0], 100);
  EXPECT_LT(centre[1], 30);
}

// A toon-shaded box with yellow lines beside a black floor that shows only its reflection map.
// The floor's cube map sees the box from the floor's centre; in the image the reflected box
// lies below the box itself (rows 90 and down hold nothing else).
std::string ReflectionScene(const char* mapClass) {
  return std::string(R"({
  "render": {"size": [320, 240], "background": [0.2, 0.3, 0.8], "ambient": [0.2, 0.2, 0.2]},
  "camera": {"name": "Cam", "position": [0, -120, 40], "target": [0, 60, 0], "fov": 40},
  "lights": [{"name": "Key", "type": "omni", "position": [60, -60, 120], "shadows": false}],
  "maps": {"Mirror": {"class": ")") + mapClass + R"("}},
  "materials": {
    "White": {"class": "Standardmaterial", "diffuse": [1, 1, 1], "ambient": [0, 0, 0]},
    "Floor": {"class": "Standardmaterial", "diffuse": [0, 0, 0], "ambient": [0, 0, 0],
              "specularLevel": 0, "reflectionMap": "Mirror", "reflectionAmount": 1},
    "Toon": {"class": "Zevrin3_Material", "params": {"basicMaterial": "White"},
             "calls": [{"interface": "Zvr3Mtl", "function": "setZone", "args": [[
               {"class": "Zevrin3_Zone", "params": {"posMin": 0, "posMax": 50, "color": [0.6, 0.1, 0.1]}},
               {"class": "Zevrin3_Zone", "params": {"posMin": 55, "posMax": 100, "color": [1, 0.3, 0.3]}}]]}]}},
  "objects": [
    {"name": "Floor", "mesh": {"primitive": "plane", "width": 200, "length": 200}, "material": "Floor"},
    {"name": "Box", "mesh": {"primitive": "box", "width": 24, "length": 24, "height": 24},
     "position": [0, 110, 18], "rotation": [0, 0, 30], "material": "Toon"}],
  "effects": [{"class": "Zevrin3_Line", "params": {"lineSizeType": 0},
               "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
                 {"class": "Zevrin3_LineSet", "params": {"objects": ["Box"]},
                  "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush",
                                                "params": {"size": 2, "color": [1, 1, 0]}}]}}]]}]}]
})";
}

// The line reflection map draws the box's lines into the views its cube map renders, from
// each view's own camera: in the floor the lines follow the reflected box's outline. The
// same floor with the plain cube map shows the reflected box without a line.
TEST_F(ZhostRun, ReflectionsCarryTheLinesOfTheReflectedObject) {
  Image lined, plain;
  const struct {
    const char* mapClass;
    Image* image;
  } renders[] = {{"Zevrin3_RefMap", &lined}, {"ReflectRefract", &plain}};
  for (const auto& r : renders) {
    const std::wstring scene =
        WriteScratchFile(L"reflection.json", ReflectionScene(r.mapClass));
    const std::wstring out = ScratchFolder() + L"reflection.png";
    DeleteFileW(out.c_str());
    const RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(out));
    ASSERT_EQ(run.exitCode, 0u) << r.mapClass << ": " << run.output;
    ASSERT_TRUE(ReadRgbaPng(out, *r.image));
    ASSERT_EQ(r.image->width, 320);
    ASSERT_EQ(r.image->height, 240);
  }
  auto yellow = [](const Image& im, int x, int y) {
    const unsigned char* p = im.At(x, y);
    return p[0] > 200 && p[1] > 200 && p[2] < 100;
  };
  auto boxColoured = [](const Image& im, int x, int y) {
    const unsigned char* p = im.At(x, y);
    return p[0] > 120 && p[1] < 120 && p[2] < 120;
  };
  int plainYellow = 0, linedYellow = 0, rows = 0, outlined = 0, stray = 0;
  for (int y = 90; y < 240; ++y) {
    int left = 320, right = -1;
    for (int x = 0; x < 320; ++x) {
      plainYellow += yellow(plain, x, y);
      linedYellow += yellow(lined, x, y);
      if (boxColoured(plain, x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    // Lines lie over the reflected box or within a line's width of it.
    for (int x = 0; x < 320; ++x) {
      if (!yellow(lined, x, y)) continue;
      bool close = false;
      for (int v = std::max(90, y - 16); v <= std::min(239, y + 16) && !close; ++v)
        for (int u = std::max(0, x - 16); u <= std::min(319, x + 16) && !close; ++u)
          close = boxColoured(plain, u, v);
      stray += !close;
    }
    if (right < left + 20) continue;
    ++rows;
    auto lineNear = [&](int edge) {
      for (int x = std::max(0, edge - 6); x <= std::min(319, edge + 6); ++x)
        if (yellow(lined, x, y)) return true;
      return false;
    };
    outlined += lineNear(left) && lineNear(right);
  }
  EXPECT_EQ(plainYellow, 0) << "the plain cube map draws no lines";
  ASSERT_GT(rows, 40) << "the reflected box shows in the floor";
  EXPECT_GT(linedYellow, 500);
  EXPECT_GE(outlined * 10, rows * 8) << outlined << " of " << rows
                                     << " rows have lines at both sides of the reflected box";
  EXPECT_EQ(stray, 0);
}

TEST_F(ZhostRun, SizeAndFramesFromTheCommandLine) {
  const std::wstring out = ScratchFolder() + L"frames.png";
  const RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(out) +
                           L" --frames 3-4 --size 32x24");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  for (const wchar_t* name : {L"frames0003.png", L"frames0004.png"}) {
    Image image;
    ASSERT_TRUE(ReadRgbaPng(ScratchFolder() + name, image)) << Utf8(name);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 24);
  }
  EXPECT_FALSE(Exists(out)) << "numbered frames only";
}

TEST_F(ZhostRun, SaveAndLoadRoundTrip) {
  const std::wstring zsc = ScratchFolder() + L"box.zsc";
  const std::wstring direct = ScratchFolder() + L"direct.png";
  const std::wstring loaded = ScratchFolder() + L"loaded.png";
  RunResult run = RunZhost(L"save " + Quote(scene) + L" " + Quote(zsc));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  ASSERT_TRUE(Exists(zsc));
  EXPECT_EQ(run.output, Wrote(zsc) + "\n");
  run = RunZhost(L"load " + Quote(zsc) + L" -o " + Quote(loaded));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(direct));
  ASSERT_EQ(run.exitCode, 0u) << run.output;

  Image a, b;
  ASSERT_TRUE(ReadRgbaPng(direct, a));
  ASSERT_TRUE(ReadRgbaPng(loaded, b));
  ExpectBoxImage(b);
  EXPECT_EQ(a.rgba, b.rgba) << "the loaded scene renders as the JSON scene did";
}

// A file whose merge helper carries its line effect: merged quietly, the effect is added.
TEST_F(ZhostRun, MergeBringsAFilesNodesAndItsLineEffects) {
  const std::wstring other = WriteScratchFile(L"ball.json", R"({
    "objects": [{"name": "Ball", "mesh": {"primitive": "sphere", "radius": 5}},
                {"name": "helper", "object": {"class": "Zevrin3_HelperLineMerge"}}],
    "effects": [{"class": "Zevrin3_Line"}]})");
  const std::wstring a = ScratchFolder() + L"a.zsc", b = ScratchFolder() + L"b.zsc",
                     out = ScratchFolder() + L"merged.zsc";
  ASSERT_EQ(RunZhost(L"save " + Quote(scene) + L" " + Quote(a)).exitCode, 0u);
  ASSERT_EQ(RunZhost(L"save " + Quote(other) + L" " + Quote(b)).exitCode, 0u);
  RunResult run = RunZhost(L"merge " + Quote(a) + L" " + Quote(b) + L" -o " + Quote(out));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  // Box, camera and light of the open scene, the merged Ball; the helper is gone.
  EXPECT_NE(run.output.find(Wrote(out) + ": 4 nodes, 1 render effects"), std::string::npos) << run.output;
  run = RunZhost(L"load " + Quote(out) + L" -o " + Quote(ScratchFolder() + L"merged.png"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;

  run = RunZhost(L"merge " + Quote(a) + L" " + Quote(ScratchFolder() + L"none.zsc") + L" -o " + Quote(out));
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_NE(run.output.find("cannot read"), std::string::npos) << run.output;
  run = RunZhost(L"merge " + Quote(a) + L" " + Quote(b));
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_NE(run.output.find("merge takes"), std::string::npos) << run.output;
}

// A scale of 0 hides an object: neither it nor its lines are drawn, and the frame renders.
TEST_F(ZhostRun, AScaleOfZeroHidesTheObjectAndItsLines) {
  nlohmann::json scene = nlohmann::json::parse(kLinedBoxScene);
  scene["objects"][0]["scale"] = 0;
  const std::wstring file = WriteScratchFile(L"hidden-box.json", scene.dump());
  Image image;
  ASSERT_NO_FATAL_FAILURE(RenderFrame(file, L"hidden-box.png", image));
  ASSERT_EQ(image.width, 160);
  int other = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      const unsigned char* p = image.At(x, y);
      other += !(p[0] == 0 && p[1] == 0 && p[2] == 255);
    }
  EXPECT_EQ(other, 0) << "pixels other than the background";
}

// Bytes after a scene file's last object are damage: neither load nor merge passes over
// them, and a merge written over its own input leaves that input as it was.
TEST_F(ZhostRun, ScenesWithBytesAfterTheirEndAreRefusedAndTheMergeTargetKept) {
  const std::wstring a = ScratchFolder() + L"kept.zsc";
  ASSERT_EQ(RunZhost(L"save " + Quote(scene) + L" " + Quote(a)).exitCode, 0u);
  std::string saved;
  ASSERT_TRUE(ReadFileBytes(a.c_str(), saved));
  const struct {
    const wchar_t* name;
    std::string bytes;
  } damaged[] = {
      {L"stray.zsc", saved + "\x01\x02\x03"},
      {L"twice.zsc", saved + saved},
      {L"zeros.zsc", saved + std::string(64, '\0')},
  };
  for (const auto& d : damaged) {
    const std::wstring path = ScratchFolder() + d.name;
    ASSERT_TRUE(WriteFileBytes(path.c_str(), d.bytes));
    const std::string after = std::to_string(d.bytes.size() - saved.size()) + " bytes after the last object";
    RunResult run = RunZhost(L"merge " + Quote(a) + L" " + Quote(path) + L" -o " + Quote(a));
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find(Utf8(d.name) + ": damaged scene file: " + after), std::string::npos) << run.output;
    std::string now;
    ASSERT_TRUE(ReadFileBytes(a.c_str(), now));
    EXPECT_TRUE(now == saved) << Utf8(d.name) << ": the merge target changed";
    run = RunZhost(L"load " + Quote(path) + L" -o " + Quote(ScratchFolder() + L"damaged.png"));
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find("damaged scene file: " + after), std::string::npos) << run.output;
  }
}

// The scripts tell a zhost that ended by itself from one its Wine server ended (both exit 0)
// by the code it leaves in the file ZHOST_STATUS_FILE names: the whole code on a line of its
// own, where a render said "running" first and where a run failed before any work.
TEST_F(ZhostRun, TheRunLeavesItsWholeCodeInItsStatusFile) {
  const std::wstring status = ScratchFolder() + L"status.txt";
  const struct {
    std::wstring args;
    DWORD code;
  } cases[] = {
      {L"render " + Quote(scene) + L" -o " + Quote(ScratchFolder() + L"status.png"), 0},
      {L"render " + Quote(ScratchFolder() + L"no-such-scene.json") + L" -o " + Quote(ScratchFolder() + L"none.png"), 1},
  };
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZHOST_STATUS_FILE", status.c_str()));
  for (const auto& c : cases) {
    DeleteFileW(status.c_str());
    const RunResult run = RunZhost(c.args);
    EXPECT_EQ(run.exitCode, c.code) << run.output;
    EXPECT_EQ(ReadFileBytes(status), std::to_string(c.code) + "\n") << Utf8(c.args);
  }
  SetEnvironmentVariableW(L"ZHOST_STATUS_FILE", nullptr);
}

TEST_F(ZhostRun, FaultsEndWithAMessageAndExitCodeOne) {
  const std::wstring broken = WriteScratchFile(
      L"broken.json", R"({"objects": [{"name": "A", "group": true}, {"name": "B", "group": true},
                          {"name": "C", "mesh": {"primitive": "cubee"}}]})");
  const std::wstring unknown = WriteScratchFile(
      L"unknown.json", R"({"effects": [{"class": "NoSuchEffect"}]})");
  const std::wstring noMesh = WriteScratchFile(
      L"nomesh.json", R"({"objects": [{"name": "M", "mesh": {"file": "gone.obj"}}]})");
  const std::wstring junk = WriteScratchFile(L"junk.zsc", "not a scene");
  // A binary scene's first chunk: its id and length, then its mark.
  const std::wstring binary = WriteScratchFile(L"binary.zsc", std::string("\x01\x00\x10\x00\x00\x00ZHSC\x03\x00", 12));
  const std::wstring huge = WriteScratchFile(L"huge.json", R"({"render": {"size": [1e400, 1]}})");
  const std::wstring tiny = WriteScratchFile(L"tiny.json", R"({"render": {"size": [-1e400, 1]}})");
  const std::wstring late = WriteScratchFile(
      L"late.json", R"({"render": {"frames": [2147483647, 2147483647], "size": [4, 4]}})");
  // Two elements would write one file (names compare as the file system compares them).
  const std::wstring twice = WriteScratchFile(
      L"twice.json", R"({"render": {"size": [4, 4]}, "elements": [
        {"class": "Zevrin3_LineRenderElement", "name": "Lines"},
        {"class": "Zevrin3_LineRenderElement", "name": "Other"},
        {"class": "Zevrin3_LineRenderElement", "name": "lines"}]})");
  // A lens usable at frame 0 and wider than the render takes at frame 1: refused at its key
  // (it failed the render at frame 1), and nothing is written.
  const std::wstring widening = WriteScratchFile(
      L"widening.json", R"({"render": {"size": [4, 4], "frames": [0, 1]},
        "camera": {"name": "C", "position": [0, -10, 0], "target": [0, 0, 0],
                   "fov": {"keys": [[0, 45], [1, 179]]}}})");
  // A JSON scene saved with a byte-order mark and blank lines before its first brace is
  // still known for one.
  const std::wstring marked = WriteScratchFile(L"marked.json", "\xEF\xBB\xBF \r\n\t" + std::string(kBoxScene));
  const std::wstring into = ScratchFolder() + L"merge-into.zsc";
  const RunResult saved = RunZhost(L"save " + Quote(scene) + L" " + Quote(into));
  ASSERT_EQ(saved.exitCode, 0u) << saved.output;
  struct Case {
    std::wstring args;
    std::string message;
  } cases[] = {
      // Merge takes binary scenes only: a JSON one is sent to save.
      {L"merge " + Quote(into) + L" " + Quote(broken) + L" -o " + Quote(into),
       "broken.json: not a scene file (it is a JSON scene: zhost save makes a binary scene of it to merge)"},
      {L"merge " + Quote(into) + L" " + Quote(marked) + L" -o " + Quote(into),
       "marked.json: not a scene file (it is a JSON scene: zhost save makes a binary scene of it to merge)"},
      {L"load " + Quote(marked), "marked.json: not a scene file (it is a JSON scene: zhost render reads it"},
      {L"render " + Quote(widening) + L" -o " + Quote(ScratchFolder() + L"widening.png"),
       "widening.json: /camera/fov/keys/1/1: the field of view must be above 0 and at most 177.6 degrees"},
      {L"render " + Quote(broken),
       "broken.json: /objects/2/mesh: unknown primitive \"cubee\""},
      {L"render " + Quote(unknown), "unknown.json: /effects/0/class: unknown class \"NoSuchEffect\""},
      {L"save " + Quote(noMesh) + L" x.zsc",
       "nomesh.json: /objects/0/mesh/file: cannot read the mesh file \"gone.obj\""},
      {L"load " + Quote(junk), "junk.zsc: not a scene file"},
      // Each scene file given to the command that reads the other kind is sent to its own.
      {L"load " + Quote(broken), "broken.json: not a scene file (it is a JSON scene: zhost render reads it"},
      {L"render " + Quote(binary), "binary.zsc: a binary scene file, not a JSON scene: zhost load reads it"},
      // Numbers beyond a double, at their place and line.
      {L"render " + Quote(huge), "huge.json: /render/size/0: 1e400 (line 1) is too large for a number"},
      {L"render " + Quote(tiny), "tiny.json: /render/size/0: -1e400 (line 1) is too large for a number"},
      // Frames whose time does not fit, from the scene and from the command line.
      {L"render " + Quote(late), "late.json: /render/frames: frame 2147483647 is out of range: at 30 "
                                 "frames per second, frames run from -13421772 to 13421772"},
      {L"render " + Quote(twice), "twice.json: /elements/2/name: a second render element named \"lines\""},
      {L"render " + Quote(scene) + L" --frames 13421772-13421773",
       "--frames: frame 13421773 is out of range"},
      {L"render", "render takes one scene file"},
      {L"render a.json --frames 5-2", "--frames expects A-B with A <= B"},
      // Past an int: once reported as the largest int.
      {L"render " + Quote(scene) + L" --frames 2147483648", "--frames: frame 2147483648 is out of range"},
      {L"paint", "unknown command \"paint\""},
  };
  for (const Case& c : cases) {
    const RunResult run = RunZhost(c.args);
    EXPECT_EQ(run.exitCode, 1u) << Utf8(c.args);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << Utf8(c.args) << "\n" << run.output;
  }
  EXPECT_EQ(GetFileAttributesW((ScratchFolder() + L"widening0000.png").c_str()), INVALID_FILE_ATTRIBUTES);
  // The marked scene is a scene all the same.
  const RunResult markedSaved = RunZhost(L"save " + Quote(marked) + L" " + Quote(ScratchFolder() + L"marked.zsc"));
  EXPECT_EQ(markedSaved.exitCode, 0u) << markedSaved.output;
}

// Settings of the module's objects that render nothing of what they likely meant: refused at
// their JSON path where the scene cannot mean them, warned of where it may (and still saved).
TEST_F(ZhostRun, MistakenModuleSettingsAreRefusedOrWarnedAtTheirPlace) {
  auto lineset = [](const std::string& keys) {
    return R"({"objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1}}],
               "lights": [{"name": "Lamp", "type": "omni"}],
               "effects": [{"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset",
                 "args": [[{"class": "Zevrin3_LineSet", )" + keys + "}]]}]}]}";
  };
  const std::string at = "/effects/0/calls/0/args/0/0";
  const struct {
    const wchar_t* file;
    std::string json;
    unsigned exitCode;
    std::string message;
  } cases[] = {
      {L"light.json", lineset(R"("params": {"objects": ["Box", "Lamp"]})"), 1,
       at + "/params/objects/1: \"Lamp\" is a light: a line set draws the lines of geometry only"},
      {L"nine.json", lineset(R"("lists": {"visibleBrushes": [null, null, null, null, null, null, null, null, null]})"), 1,
       at + "/lists/visibleBrushes: a brush list has seven places"},
      {L"detail.json",
       lineset(R"("lists": {"visibleBrushes": [{"class": "Zevrin3_Brush", "params": {"detail": {"class": "Zevrin3_Brush"}}}]})"),
       1, at + "/lists/visibleBrushes/0/params/detail: a brush's detail is a Zevrin3_BrushDetail"},
      {L"nolist.json", lineset(R"("lists": {"visibleBrush": []})"), 1,
       at + "/lists/visibleBrush: the object has no list \"visibleBrush\" (its lists: "},
      {L"nulname.json", lineset(R"("lists": {"visible\u0000Brushes": []})"), 1, "a name cannot hold \\u0000"},
      {L"nosets.json", R"({"effects": [{"class": "Zevrin3_Line"}]})", 0,
       "nosets.json: /effects/0: the line effect has no line sets, so it draws no lines"},
      {L"fractions.json",
       R"({"materials": {"Toon": {"class": "Zevrin3_Material", "calls": [{"interface": "Zvr3Mtl", "function": "setZone",
           "args": [[{"class": "Zevrin3_Zone", "params": {"posMin": 0, "posMax": 0.5}},
                     {"class": "Zevrin3_Zone", "params": {"posMin": 0.5, "posMax": 1}}]]}]}}})",
       0, "fractions.json: /materials/Toon: every zone bound is at most 1, but zones are percentages"},
      {L"nozones.json",
       R"({"materials": {"Toon": {"class": "Zevrin3_Material",
           "calls": [{"interface": "Zvr3Mtl", "function": "setZone", "args": [[]]}]}}})",
       0, "nozones.json: /materials/Toon: the material has no zones, so its objects come out fully transparent"},
      {L"cammod.json",
       R"({"objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 1, "length": 1, "height": 1},
                        "modifiers": [{"class": "Zevrin3_PerspectiveCameraModifier"}]}]})",
       0, "cammod.json: /objects/0/modifiers/0: the camera modifier is on \"Box\", which is no camera"},
  };
  for (const auto& c : cases) {
    const std::wstring scene = WriteScratchFile(std::wstring(L"mistaken-") + c.file, c.json);
    const std::wstring saved = ScratchFolder() + L"mistaken.zsc";
    DeleteFileW(saved.c_str());
    const RunResult run = RunZhost(L"save " + Quote(scene) + L" " + Quote(saved));
    EXPECT_EQ(run.exitCode, c.exitCode) << Utf8(c.file) << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << Utf8(c.file) << "\n" << run.output;
  }
}

TEST_F(ZhostRun, InfoStaysTheDefault) {
  const RunResult run = RunZhost(L"");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_NE(run.output.find("module:"), std::string::npos) << run.output;
}

TEST(FrameFiles, NumbersAndElementNamesGoBeforeTheExtension) {
  struct Case {
    const wchar_t* output;
    int frame;
    bool numbered;
    const wchar_t* element;
    const wchar_t* expected;
  } cases[] = {
      {L"out.png", 7, false, L"", L"out.png"},
      {L"out.png", 7, true, L"", L"out0007.png"},
      {L"dir.v2\\out", 12, true, L"", L"dir.v2\\out0012"},
      {L"c:\\a\\out.png", 3, false, L"Lines", L"c:\\a\\out_Lines.png"},
      {L"out.png", 3, true, L"Lines", L"out_Lines0003.png"},
      {L"out.png", -2, true, L"", L"out-0002.png"},
      {L"runs/v1.2/out", 5, true, L"", L"runs/v1.2/out0005"},
      {L"a.b.png", 3, true, L"", L"a.b0003.png"},
      {L"out.png", 12345, true, L"", L"out12345.png"},
      {L"out.png", 0, true, L"Z", L"out_Z0000.png"},
      {L"out.png", 9, false, L"Z", L"out_Z.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameFileName(c.output, c.frame, c.numbered, c.element), c.expected) << Utf8(c.expected);
}

// An element's file is tagged with its name, or its class name when it has none; whatever
// a file name cannot hold becomes an underscore, the rest stays as it is.
TEST(FrameFiles, ElementTagIsItsNameMadeSafeForFiles) {
  struct Named : MaxRenderElement {
    void GetClassName(MSTR& s) override { s = _T("Plain Lines"); }
  };
  const struct {
    const TCHAR* name;
    const wchar_t* tag;
  } cases[] = {
      {_T("Lines"), L"Lines"},
      {_T(""), L"Plain Lines"},
      {_T("a/b\\c:d"), L"a_b_c_d"},
      {_T("*?\"<>|"), L"______"},
      {_T("tab\there"), L"tab_here"},
      {_T("v1.2 (ink)"), L"v1.2 (ink)"},
  };
  for (const auto& c : cases) {
    auto* e = new Named();
    e->SetElementName(c.name);
    EXPECT_EQ(ElementFileTag(e), c.tag) << Utf8(c.tag);
    e->DeleteMe();
  }
}

// ---------------------------------------------------------------------------------------
// line outputs: a line render element and file outputs of both flavours

// A box seen from a corner, its lines drawn by one black brush, a line render element over
// white, and two file outputs (plain EPS and the layered flavour). Line sizes are absolute,
// as the file output writes them whatever the frame size.
std::string LineOutputScene(const std::wstring& epsStem, const std::wstring& aiStem) {
  auto slashes = [](std::wstring p) {
    for (wchar_t& c : p)
      if (c == L'\\') c = L'/';
    return Utf8(p);
  };
  return R"({
  "render": {"size": [160, 120], "background": [0.2, 0.3, 0.5], "ambient": [0.3, 0.3, 0.3]},
  "camera": {"name": "Cam", "position": [60, -80, 50], "target": [0, 0, 0], "fov": 40},
  "lights": [{"name": "Key", "type": "omni", "position": [40, -80, 90]}],
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 30, "length": 30, "height": 30},
               "position": [0, 0, -15]}],
  "effects": [
    {"class": "Zevrin3_Line", "params": {"lineSizeType": 0}, "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
      {"class": "Zevrin3_LineSet", "params": {"name": "Box lines", "objects": ["Box"]},
       "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush", "params": {"size": 2, "color": [0, 0, 0]}}]}}]]}]},
    {"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": ")" + slashes(epsStem) + R"(.eps"}},
    {"class": "Zevrin3_Fileout", "params": {"fileType": 0, "fileName": ")" + slashes(aiStem) + R"(.eps"}}],
  "elements": [{"class": "Zevrin3_LineRenderElement", "name": "Lines",
                "params": {"lineBackgroundColorEnable": true}}]
})";
}

const wchar_t kGhostscript[] = L"Z:\\usr\\bin\\gs";

// Rasterises the EPS at 72 dots per inch (one pixel per unit, cropped to its bounding box)
// into a grey PNG read back into image; false when Ghostscript wrote none.
bool Rasterise(const std::wstring& eps, const std::wstring& png, Image& image) {
  DeleteFileW(png.c_str());
  const std::string in = UnixPath(eps), out = UnixPath(png);
  if (in.empty() || out.empty()) return false;
  std::wstring line = L"gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=pnggray -sOutputFile=" +
                      WideFromUtf8(out) + L" " + WideFromUtf8(in);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(kGhostscript, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  // Wine does not wait for a program of the machine to end: wait for its whole picture.
  bool read = false;
  for (int i = 0; i < 600 && !read; ++i) {
    Sleep(50);
    read = ReadRgbaPng(png, image);
  }
  // (Its handles are whatever Wine's stack held, maybe this program's own: left alone.)
  return read;
}

// The share of the marked pixels of a that have a marked pixel of b within reach pixels.
double Covered(const std::vector<char>& a, const std::vector<char>& b, int w, int h, int reach) {
  long long marked = 0, reached = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!a[size_t(y) * w + x]) continue;
      ++marked;
      bool found = false;
      for (int dy = -reach; dy <= reach && !found; ++dy)
        for (int dx = -reach; dx <= reach && !found; ++dx) {
          const int u = x + dx, v = y + dy;
          found = u >= 0 && v >= 0 && u < w && v < h && b[size_t(v) * w + u];
        }
      reached += found;
    }
  return marked ? double(reached) / double(marked) : 1.0;
}

TEST(ZhostLineOutputs, EpsFilesPerFrameHoldTheLinesOfTheElement) {
  const std::wstring eps = ScratchFolder() + L"lines", ai = ScratchFolder() + L"lines_ai";
  const std::wstring scene = WriteScratchFile(L"lines.json", LineOutputScene(eps, ai));
  const std::wstring out = ScratchFolder() + L"lines.png";
  for (const wchar_t* f : {L"0000", L"0001"}) {
    DeleteFileW((eps + f + L".eps").c_str());
    DeleteFileW((ai + f + L".eps").c_str());
  }
  const RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(out) + L" --frames 0-1");
  ASSERT_EQ(run.exitCode, 0u) << run.output;

  // The element: black lines over white, transparent where there is no line.
  Image element;
  ASSERT_TRUE(ReadRgbaPng(ScratchFolder() + L"lines_Lines0000.png", element));
  ASSERT_EQ(element.width, 160);
  const unsigned char* corner = element.At(2, 2);
  EXPECT_EQ(corner[0], 255);
  EXPECT_EQ(corner[1], 255);
  EXPECT_EQ(corner[3], 0);
  std::vector<char> lines(size_t(160) * 120);
  int lineCount = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      const unsigned char* p = element.At(x, y);
      lines[size_t(y) * 160 + x] = p[3] >= 128 && p[0] < 128;
      lineCount += lines[size_t(y) * 160 + x];
    }
  EXPECT_GT(lineCount, 100) << "the box's lines are in the element";

  // One file per frame and flavour, each with the strokes.
  for (const wchar_t* f : {L"0000", L"0001"}) {
    const std::string plain = ReadFileBytes(eps + f + L".eps");
    const std::string layered = ReadFileBytes(ai + f + L".eps");
    EXPECT_EQ(plain.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 160 120\r\n", 0), 0u) << Utf8(f);
    EXPECT_NE(plain.find(" l\r\nS\r\n"), std::string::npos) << Utf8(f);
    EXPECT_NE(layered.find("(Box lines) Ln\r\n"), std::string::npos) << Utf8(f);
    EXPECT_NE(layered.find("*u\r\n"), std::string::npos) << Utf8(f);
  }
  EXPECT_FALSE(Exists(eps + L".eps")) << "a render of several frames numbers its files";

  // Ghostscript draws both files as the element shows the lines.
  if (!Exists(kGhostscript) || UnixPath(eps).empty()) GTEST_SKIP() << "no Ghostscript here";
  for (const std::wstring& file : {eps + L"0000.eps", ai + L"0000.eps"}) {
    SCOPED_TRACE(Utf8(file));
    const std::wstring png = file + L".png";
    Image raster;
    ASSERT_TRUE(Rasterise(file, png, raster));
    ASSERT_EQ(raster.width, 160);
    ASSERT_EQ(raster.height, 120);
    std::vector<char> drawn(lines.size());
    int drawnCount = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        drawn[size_t(y) * 160 + x] = raster.At(x, y)[0] < 128;
        drawnCount += drawn[size_t(y) * 160 + x];
      }
    EXPECT_GT(drawnCount, lineCount / 3);
    EXPECT_GT(Covered(drawn, lines, 160, 120, 2), 0.95) << "every drawn stroke lies on a line";
    EXPECT_GT(Covered(lines, drawn, 160, 120, 2), 0.95) << "every line is drawn";
  }
}

// The curves example, smaller, with a line render element beside the frame: each curve the
// scene gives reaches what it shapes, and binary scenes keep them.
struct ZhostCurves : testing::Test {
  void SetUp() override {
    const std::string text = ReadFileBytes(SourceRoot() + L"examples\\curves.json");
    if (text.empty()) GTEST_SKIP() << "no example scene beside this build";
    scene = nlohmann::json::parse(text);
    scene["render"]["size"] = {200, 150};
    scene["render"]["supersample"] = 1;
    scene["elements"] = {{{"class", "Zevrin3_LineRenderElement"}, {"name", "Lines"}}};
  }
  nlohmann::json& LineSet(nlohmann::json& s) { return s["effects"][0]["calls"][0]["args"][0][0]; }
  nlohmann::json& Detail(nlohmann::json& s) {
    return LineSet(s)["lists"]["visibleBrushes"][0]["params"]["detail"];
  }
  // The frame and its line element, rendered from s as NAME.png and NAME_Lines.png.
  static void Render(const nlohmann::json& s, const std::wstring& name, Image& frame, Image& lines) {
    const std::wstring out = ScratchFolder() + name + L".png";
    const RunResult run = RunZhost(L"render " + Quote(WriteScratchFile(name + L".json", s.dump())) + L" -o " +
                                   Quote(out));
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    ASSERT_TRUE(ReadRgbaPng(out, frame));
    ASSERT_TRUE(ReadRgbaPng(ScratchFolder() + name + L"_Lines.png", lines));
  }
  static int LinePixels(const Image& lines) {
    int n = 0;
    for (size_t i = 3; i < lines.rgba.size(); i += 4) n += lines.rgba[i] >= 40;
    return n;
  }
  nlohmann::json scene;
};

TEST_F(ZhostCurves, EachCurveShapesWhatItBelongsTo) {
  Image frame, lines;
  ASSERT_NO_FATAL_FAILURE(Render(scene, L"curves", frame, lines));
  ASSERT_GT(LinePixels(lines), 300);
  const struct {
    const wchar_t* name;
    std::function<void(nlohmann::json&)> change;
    bool linesGo;  // every line vanishes; else the lines stay and only the frame changes
  } cases[] = {
      // A size or opacity of zero along the whole stroke leaves no line.
      {L"curves-detail-zero", [&](nlohmann::json& s) { Detail(s)["curves"]["sizeCurve"] = {{0, 0}, {1, 0}}; }, true},
      {L"curves-alpha-zero", [&](nlohmann::json& s) { Detail(s)["curves"]["alphaCurve"] = {{0, 0}, {1, 0}}; }, true},
      // Zero at every depth between the set's near and far distances.
      {L"curves-depth-zero", [&](nlohmann::json& s) { LineSet(s)["curves"]["sizeCurveVisible"] = {{0, 0}, {1, 0}}; }, true},
      // The hatching's strokes vanish with their map's curve; the lines stay.
      {L"curves-hatching-zero", [&](nlohmann::json& s) { s["maps"]["Hatching"]["curves"]["sizeCurve"] = {{0, 0}, {1, 0}}; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    nlohmann::json changed = scene;
    c.change(changed);
    Image f, l;
    ASSERT_NO_FATAL_FAILURE(Render(changed, c.name, f, l));
    if (c.linesGo) {
      EXPECT_EQ(LinePixels(l), 0);
    } else {
      EXPECT_EQ(l.rgba, lines.rgba);
      EXPECT_NE(f.rgba, frame.rgba);
    }
  }
}

TEST_F(ZhostCurves, BinaryScenesKeepTheCurves) {
  Image frame, lines;
  ASSERT_NO_FATAL_FAILURE(Render(scene, L"kept", frame, lines));
  const std::wstring json = WriteScratchFile(L"kept.json", scene.dump()), zsc = ScratchFolder() + L"kept.zsc";
  ASSERT_EQ(RunZhost(L"save " + Quote(json) + L" " + Quote(zsc)).exitCode, 0u);
  // (A merge writes what it read again to the same bytes: SceneFileRoundTrip shows that of
  // every example, this one's curves included.)
  const std::wstring out = ScratchFolder() + L"kept-loaded.png";
  const RunResult run = RunZhost(L"load " + Quote(zsc) + L" -o " + Quote(out));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  Image f, l;
  ASSERT_TRUE(ReadRgbaPng(out, f));
  ASSERT_TRUE(ReadRgbaPng(ScratchFolder() + L"kept-loaded_Lines.png", l));
  EXPECT_EQ(f.rgba, frame.rgba);
  EXPECT_EQ(l.rgba, lines.rgba);
}

// The project's example scene (found from this program's folder, build/NAME/bin), smaller,
// with both file outputs and a line render element over white, hidden lines left out of all
// three: Ghostscript draws each file as the element shows the lines.
TEST(ZhostLineOutputs, ExampleSceneFilesDrawTheLinesOfTheFrame) {
  const std::wstring root = SourceRoot();
  const std::string text = ReadFileBytes(root + L"examples\\example.json");
  if (text.empty()) GTEST_SKIP() << "no example scene beside this build";
  if (!Exists(kGhostscript) || UnixPath(ScratchFolder()).empty()) GTEST_SKIP() << "no Ghostscript here";
  CreateDirectoryW((ScratchFolder() + L"meshes").c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((root + L"examples\\meshes\\gem.obj").c_str(),
                        (ScratchFolder() + L"meshes\\gem.obj").c_str(), FALSE));

  nlohmann::json scene = nlohmann::json::parse(text);
  const int w = 400, h = 300;
  scene["render"]["size"] = {w, h};
  scene["render"]["supersample"] = 1;
  const std::wstring eps = ScratchFolder() + L"example", ai = ScratchFolder() + L"example_ai";
  for (auto [stem, type] : {std::pair{eps, 1}, std::pair{ai, 0}})
    scene["effects"].push_back({{"class", "Zevrin3_Fileout"},
                                {"params", {{"fileType", type}, {"fileName", Utf8(stem) + ".eps"},
                                            {"hiddenLineEnable", false}}}});
  scene["elements"] = {{{"class", "Zevrin3_LineRenderElement"}, {"name", "Lines"},
                        {"params", {{"lineBackgroundColorEnable", true}, {"hiddenLineEnable", false}}}}};
  const std::wstring file = WriteScratchFile(L"example.json", scene.dump());
  const std::wstring out = ScratchFolder() + L"example.png";
  const RunResult run = RunZhost(L"render " + Quote(file) + L" -o " + Quote(out) + L" --frames 0-1");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  for (const wchar_t* f : {L"0000", L"0001"}) {
    EXPECT_TRUE(Exists(eps + f + L".eps")) << Utf8(f);
    EXPECT_TRUE(Exists(ai + f + L".eps")) << Utf8(f);
  }

  // Any line coverage in the element (thin lines are faint there: the frame-relative line
  // size scales them, the files keep the brush sizes).
  Image element;
  ASSERT_TRUE(ReadRgbaPng(ScratchFolder() + L"example_Lines0000.png", element));
  ASSERT_EQ(element.width, w);
  std::vector<char> lines(size_t(w) * h);
  int lineCount = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) lineCount += lines[size_t(y) * w + x] = element.At(x, y)[3] >= 40;
  ASSERT_GT(lineCount, 1000);
  for (const std::wstring& name : {eps + L"0000.eps", ai + L"0000.eps"}) {
    SCOPED_TRACE(Utf8(name));
    Image raster;
    ASSERT_TRUE(Rasterise(name, name + L".png", raster));
    ASSERT_EQ(raster.width, w);
    ASSERT_EQ(raster.height, h);
    std::vector<char> drawn(lines.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) drawn[size_t(y) * w + x] = raster.At(x, y)[0] < 160;
    const double onLines = Covered(drawn, lines, w, h, 2), drawnLines = Covered(lines, drawn, w, h, 2);
    std::printf("example %s: drawn on lines %.3f, lines drawn %.3f\n", Utf8(name).c_str(), onLines, drawnLines);
    EXPECT_GT(onLines, 0.9) << "every drawn stroke lies on a line of the frame";
    EXPECT_GT(drawnLines, 0.9) << "every line of the frame is drawn";
  }
}

// The README's first scene, step by step from an empty folder: each step's file renders
// without a warning and adds what the README says it adds, and the README names each file
// and picture it shows.
TEST(ZhostFirstScene, EachStepRendersWithoutAWordAndAddsWhatItSays) {
  const std::wstring root = SourceRoot();
  const std::string readme = ReadFileBytes(root + L"README.md");
  ASSERT_FALSE(readme.empty()) << "no README beside this build";
  const std::wstring folder = ScratchFolder() + L"first\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  DeleteFileW((folder + L"lines.eps").c_str());
  const char* steps[] = {"1-objects", "2-toon", "3-lines", "4-hidden", "5-eps"};
  std::vector<Image> frames;
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    const std::wstring name(step, step + std::strlen(step));
    const std::string text = ReadFileBytes(root + L"examples\\first\\" + name + L".json");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(readme.find(std::string("examples/first/") + step + ".json"), std::string::npos);
    EXPECT_NE(readme.find(std::string("docs/first-") + step + ".png"), std::string::npos);
    EXPECT_TRUE(Exists(root + L"docs\\first-" + name + L".png"));
    const std::wstring scene = WriteScratchFile(L"first\\scene.json", text);
    const RunResult run = RunZhost(L"render " + Quote(scene) + L" --size 160x120");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output.find("zhost: "), std::string::npos) << run.output;
    frames.emplace_back();
    ASSERT_TRUE(ReadRgbaPng(folder + L"scene.png", frames.back()));
  }
  const auto changed = [&](size_t a, size_t b) {
    int n = 0;
    for (size_t i = 0; i < frames[a].rgba.size(); i += 4)
      n += std::memcmp(&frames[a].rgba[i], &frames[b].rgba[i], 3) != 0;
    return n;
  };
  const int pixels = 160 * 120;
  EXPECT_GT(changed(0, 1), pixels / 50) << "the toon material shades the ball";
  EXPECT_GT(changed(1, 2), pixels / 50) << "the outlines are drawn";
  EXPECT_GT(changed(2, 3), 20) << "the hidden line is drawn";
  EXPECT_LT(changed(2, 3), pixels / 50) << "and nothing else changes";
  EXPECT_EQ(changed(3, 4), 0) << "the file output leaves the frame as it is";
  EXPECT_EQ(ReadFileBytes(folder + L"lines.eps").rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u)
      << "the EPS file lies beside the scene";
}

}  // namespace
