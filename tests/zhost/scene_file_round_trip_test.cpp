// Binary scene files end to end through zhost.exe: every example scene, one scene with
// every plug-in class and large tables and one with every kind of map, saved, loaded, saved
// again to the same bytes, and rendered as the JSON scene renders; merged into each other.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

// Answers the whole file as raw bytes, read in 64 KiB chunks until fread gives nothing. A file
// that cannot be opened answers an empty string, so callers check for emptiness before they
// compare two files: two missing files would otherwise compare equal.
std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  // Binary mode keeps the bytes exactly as they were written, so the comparisons of saved scenes
  // and rendered images see every byte. The wide-character open takes the scratch paths as they
  // are.
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

// Every plug-in class, with tables far past sixteen entries: a line set of 400 objects, a
// toon material of 200 zones (the most it takes), a zone of 150 strokes, a camera modifier
// with 20 switch points binding 40 objects.
nlohmann::json LargeTablesScene() {
  using nlohmann::json;
  // names collects all 400 box names for the line set's object list, and bound only the first 40
  // for the camera modifier. objects ends one entry longer than names, because the helper is added
  // after the loop.
  json objects = json::array(), names = json::array(), bound = json::array();
  for (int i = 0; i < 400; ++i) {
    const std::string name = "Box" + std::to_string(i);
    json o = {{"name", name},
              {"mesh", {{"primitive", "box"}, {"width", 3}, {"length", 3}, {"height", 3}}},
              {"position", {(i % 20) * 5 - 50, (i / 20) * 5, 0}},
              // One mirror: each reflecting object renders the scene around it.
              {"material", i == 2 ? "Mirror" : i % 2 ? "Paper" : "Toon"}};
    // Box1's modifier names Box2, an object listed after its owner, so the saved scene holds a
    // node reference that points forward in the list.
    if (i == 1)
      o["modifiers"] = {{{"class", "Zevrin3_NormalCopyModifier"}, {"params", {{"node", "Box2"}}}}};
    objects.push_back(o);
    names.push_back(name);
    // Box0 to Box39 are the 40 objects the camera modifier binds.
    if (i < 40) bound.push_back(name);
  }
  // The line-merge helper is an object of its own class with no mesh. It is added after the boxes
  // and left out of names, so the line set does not take it.
  objects.push_back({{"name", "Merger"}, {"object", {{"class", "Zevrin3_HelperLineMerge"}}}});

  json zones = json::array();
  // Each zone starts half a unit after the one before and is a quarter unit wide, so zone 3 covers
  // 1.5 to 1.75. IDs run 1 to 8 in turn, and red rises from 0 to 0.995 as blue falls the other
  // way.
  for (int i = 0; i < 200; ++i) {
    json zone = {{"class", "Zevrin3_Zone"},
                 {"params", {{"posMin", i * 0.5}, {"posMax", i * 0.5 + 0.25}, {"ID", 1 + i % 8},
                             {"color", {i / 200.0, 0.5, 1 - i / 200.0}}}}};
    // Only the last zone carries strokes, all 150 of them through one setStroke call.
    if (i == 199) {
      json strokes = json::array();
      for (int k = 0; k < 150; ++k)
        strokes.push_back({{"class", "Zevrin3_Stroke"}, {"params", {{"strokeAngle", k % 90}}}});
      // "args" lists the call's arguments. Here there is one argument, the array of 150 strokes.
      zone["calls"] = {{{"interface", "Zvr3Zone"}, {"function", "setStroke"}, {"args", {strokes}}}};
    }
    zones.push_back(zone);
  }
  json points = json::array();
  // Switch points range from 50 to 240 in steps of 10, with lenses from 30 to 49 degrees.
  for (int i = 0; i < 20; ++i)
    points.push_back({{"class", "Zevrin3_PerspectiveSWPoint"},
                      {"params", {{"rangeValue", 50 + 10 * i}, {"fov", 30 + i}}}});

  // Size, background and camera come from the render block. The Fileout effect is given a file
  // name in the scratch folder, so this run writes nowhere else.
  return {
      {"render", {{"size", {80, 60}}, {"background", {0.9, 0.9, 0.92}}, {"camera", "Cam"}}},
      {"camera",
       {{"name", "Cam"}, {"position", {0, -150, 80}}, {"target", {0, 40, 0}}, {"fov", 50},
        {"modifiers",
         {{{"class", "Zevrin3_PerspectiveCameraModifier"},
           {"lists", {{"switchPoints", points}, {"objects", bound}}}}}}}},
      {"lights", {{{"name", "Key"}, {"type", "directional"}, {"direction", {-0.5, 0.6, -0.6}}}}},
      {"maps", {{"Hatching", {{"class", "Zevrin3_Stroke"}, {"params", {{"strokeWidth", 1.2}}}}}}},
      {"materials",
       {{"White", {{"class", "Standardmaterial"}, {"diffuse", {1, 1, 1}}}},
        {"Paper", {{"class", "Standardmaterial"}, {"diffuseMap", "Hatching"}}},
        {"Mirror", {{"class", "Standardmaterial"}, {"reflectionMap", {{"class", "Zevrin3_RefMap"}}}}},
        {"Toon",
         {{"class", "Zevrin3_Material"},
          {"params",
           {{"basicMaterial", "White"},
            {"extMaterial", {{"class", "Zevrin3_MaterialEx"}}},
            {"lineMaterial", {{"class", "Zevrin3_MaterialLine"}}}}},
          {"calls", {{{"interface", "Zvr3Mtl"}, {"function", "setZone"}, {"args", {zones}}}}}}}}},
      {"objects", objects},
      {"effects",
       {{{"class", "Zevrin3_Line"},
         {"calls",
          {{{"interface", "Zvr3Line"},
            {"function", "setLineset"},
            {"args",
             {{{{"class", "Zevrin3_LineSet"},
                {"params", {{"objects", names}, {"mtls", {"Toon", "Paper"}}}},
                {"lists",
                 {{"visibleBrushes",
                   {{{"class", "Zevrin3_Brush"},
                     {"params", {{"size", 1.5}, {"detail", {{"class", "Zevrin3_BrushDetail"}}}}}}}},
                  {"hiddenBrushes", {{{"class", "Zevrin3_Brush"}}}}}}}}}}}}}},
        {{"class", "Zevrin3_Fileout"},
         {"params", {{"fileType", 1}, {"fileName", Utf8(ScratchFolder()) + "large.eps"}}}}}},
      {"elements",
       {{{"class", "Zevrin3_LineRenderElement"}, {"name", "Lines"}},
        {{"class", "Zevrin3_MtlRenderElement"}, {"name", "Zones"}}}},
  };
}

// Saves the JSON scene, loads the file and renders it as the JSON scene renders; saves the
// loaded scene again (merging an empty scene into it) to the same bytes. Answers the file.
std::wstring RoundTrip(const std::wstring& scene, const std::wstring& stem, const std::wstring& empty) {
  // Tags each failure below with the stem, so a failing example names itself among all the
  // examples run in one test.
  SCOPED_TRACE(Utf8(stem));
  // All four outputs hang off the stem in the scratch folder: stem "s" gives s.zsc, s-again.zsc,
  // s-direct.png and s-loaded.png.
  const std::wstring zsc = ScratchFolder() + stem + L".zsc", again = ScratchFolder() + stem + L"-again.zsc",
                     direct = ScratchFolder() + stem + L"-direct.png",
                     loaded = ScratchFolder() + stem + L"-loaded.png";
  // One frame a little way in: animated examples move by then.
  const std::wstring size = L" --size 80x60 --frames 3-3";
  // EXPECT rather than ASSERT lets the later steps run and report too. A failed save then shows
  // again below, as an empty or unequal file.
  RunResult run = RunZhost(L"save " + Quote(scene) + L" " + Quote(zsc));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  // Renders the JSON scene directly, as the reference image for the loaded file.
  run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(direct) + size);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  // The load renders the binary file at the same size and frame as the direct render, which the
  // byte comparison needs.
  run = RunZhost(L"load " + Quote(zsc) + L" -o " + Quote(loaded) + size);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  const std::string image = ReadBytes(direct);
  // Guards the comparison that follows: ReadBytes answers empty for a missing image, and two
  // missing images would match.
  EXPECT_FALSE(image.empty());
  EXPECT_TRUE(image == ReadBytes(loaded)) << "the loaded scene renders as the JSON scene does";

  // Merging the loaded scene with the empty scene writes it out again. Equal bytes then show that
  // loading and saving again adds, loses and reorders nothing.
  run = RunZhost(L"merge " + Quote(zsc) + L" " + Quote(empty) + L" -o " + Quote(again));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  const std::string first = ReadBytes(zsc), second = ReadBytes(again);
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(first == second) << "saved again: " << first.size() << " and " << second.size() << " bytes";
  // Answers the first saved file, which the caller merges with other files.
  return zsc;
}

TEST(SceneFileRoundTrip, ExamplesAndLargeTablesSaveLoadAndMerge) {
  const std::wstring empty = ScratchFolder() + L"empty.zsc";
  // The empty scene, saved from the JSON text {}, is the neutral partner in every merge. RoundTrip
  // cannot save again without it, hence ASSERT.
  ASSERT_EQ(RunZhost(L"save " + Quote(WriteScratchFile(L"empty.json", "{}")) + L" " + Quote(empty)).exitCode, 0u);

  const std::wstring examples = SourceRoot() + L"examples\\";
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found;
  // FindFirstFileW answers INVALID_HANDLE_VALUE when no scene matches, and the loop below then
  // runs no times.
  HANDLE find = FindFirstFileW((examples + L"*.json").c_str(), &found);
  for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found)) {
    const std::wstring name = found.cFileName;
    // Drops the five characters of ".json" to make the stem, so "a.json" gives "a".
    files.push_back(RoundTrip(examples + name, name.substr(0, name.size() - 5), empty));
  }
  // Closes the handle only if one was opened.
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  // Skips before the large scene is built, because that scene merges with files[0] and so needs at
  // least one example.
  if (files.empty()) GTEST_SKIP() << "no example scenes beside this build";
  // The large scene is written as JSON text into the scratch folder and round-tripped like the
  // examples.
  const std::wstring large =
      RoundTrip(WriteScratchFile(L"large.json", LargeTablesScene().dump()), L"large", empty);

  // Merged both ways with an example; the result loads and renders.
  for (const auto& [a, b] : {std::pair{large, files[0]}, std::pair{files[0], large}}) {
    // Both merges write and render the same two scratch files, each overwriting the last.
    const std::wstring out = ScratchFolder() + L"merged.zsc";
    RunResult run = RunZhost(L"merge " + Quote(a) + L" " + Quote(b) + L" -o " + Quote(out));
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    // Renders at the size alone, with no frame range given.
    run = RunZhost(L"load " + Quote(out) + L" -o " + Quote(ScratchFolder() + L"merged.png") + L" --size 80x60");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
  }
}

// One object per kind of map, each map in a slot that shows it, an image among them on a
// brush too: the image maps read their file again when the binary scene is loaded.
nlohmann::json EveryMapScene() {
  using nlohmann::json;
  // Builds a 14-unit cube at x with the given material. The five cubes sit 20 apart from -40 to
  // 40, leaving 6-unit gaps.
  auto box = [](const char* name, double x, const char* material) {
    return json{{"name", name},
                {"mesh", {{"primitive", "box"}, {"width", 14}, {"length", 14}, {"height", 14}}},
                {"position", {x, 0, 0}}, {"material", material}};
  };
  // The image maps name their file relatively, and the loader looks for a relative name in the
  // scene's folder. The scene text and the image are both written into the scratch folder.
  return {
      {"render", {{"size", {80, 60}}, {"background", {0.3, 0.3, 0.35}}, {"camera", "Cam"}}},
      {"camera", {{"name", "Cam"}, {"position", {0, -110, 40}}, {"target", {0, 0, 0}}, {"fov", 55}}},
      {"lights", {{{"name", "Key"}, {"type", "directional"}, {"direction", {-0.5, 0.6, -0.6}}}}},
      {"maps",
       {{"Picture", {{"class", "ImageMap"}, {"file", "maps-tile.bmp"}, {"tiling", {2, 2}}}},
        {"Tiles", {{"class", "Checker"}, {"colors", {{1, 1, 0}, {0, 0, 1}}}}},
        {"Cube", {{"class", "ReflectRefract"}, {"size", 16}}},
        {"Hatch", {{"class", "Zevrin3_Stroke"}}},
        {"Mirror", {{"class", "Zevrin3_RefMap"}}}}},
      {"materials",
       {{"Pictured", {{"class", "Standardmaterial"}, {"diffuseMap", "Picture"}}},
        {"Checked", {{"class", "Standardmaterial"}, {"diffuseMap", "Tiles"}}},
        {"Shiny", {{"class", "Standardmaterial"}, {"reflectionMap", "Cube"}, {"reflectionAmount", 0.6}}},
        {"Hatched", {{"class", "Standardmaterial"}, {"diffuseMap", "Hatch"}}},
        {"Toon", {{"class", "Zevrin3_Material"}, {"params", {{"basicMaterial", "Pictured"}, {"reflecMap", "Mirror"}}}}}}},
      {"objects",
       {box("A", -40, "Pictured"), box("B", -20, "Checked"), box("C", 0, "Shiny"), box("D", 20, "Hatched"),
        box("E", 40, "Toon")}},
      {"effects",
       {{{"class", "Zevrin3_Line"},
         {"calls",
          {{{"interface", "Zvr3Line"},
            {"function", "setLineset"},
            {"args",
             {{{{"class", "Zevrin3_LineSet"},
                {"params", {{"objects", {"A", "B", "C", "D", "E"}}}},
                {"lists",
                 {{"visibleBrushes",
                   {{{"class", "Zevrin3_Brush"},
                     {"params", {{"size", 4}, {"colorMap", {{"class", "ImageMap"}, {"file", "maps-tile.bmp"}}}}}}}}}}}}}}}}}}}},
  };
}

TEST(SceneFileRoundTrip, EveryKindOfMapRendersAsItsJsonSceneDoes) {
  // Uses an empty scene file of its own, so this test does not rest on the one the other test
  // writes.
  const std::wstring empty = ScratchFolder() + L"empty-maps.zsc";
  ASSERT_EQ(RunZhost(L"save " + Quote(WriteScratchFile(L"empty-maps.json", "{}")) + L" " + Quote(empty)).exitCode, 0u);
  // Writes the image the scene names beside the scene file before the round trip. The round trip
  // reads it both from the JSON scene and from the binary scene.
  const std::wstring image = WriteScratchFile(L"maps-tile.bmp", FourColourBmp());
  const std::wstring zsc = RoundTrip(WriteScratchFile(L"maps.json", EveryMapScene().dump()), L"maps", empty);

  // Without its image the scene is refused, naming the image, not rendered without it.
  const std::wstring moved = ScratchFolder() + L"maps-tile-moved.bmp";
  // With the image moved away, the binary scene can no longer read it. ASSERT is used because the
  // checks below mean nothing if the image is still in place.
  ASSERT_TRUE(MoveFileW(image.c_str(), moved.c_str()));
  // Deletes outputs of earlier runs, so the absence checks below show that these runs wrote
  // nothing.
  for (const wchar_t* left : {L"maps-missing.png", L"maps-merged.zsc"}) DeleteFileW((ScratchFolder() + left).c_str());
  // A load of the binary scene, and a merge that takes it as the second input, must each fail with
  // exit code 1 and name the image by its full path.
  for (const std::wstring& args : {L"load " + Quote(zsc) + L" -o " + Quote(ScratchFolder() + L"maps-missing.png"),
                                   L"merge " + Quote(empty) + L" " + Quote(zsc) + L" -o " + Quote(ScratchFolder() + L"maps-merged.zsc")}) {
    const RunResult run = RunZhost(args);
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    // The image path in the message is the full path as UTF-8, not the relative name the scene
    // gives.
    EXPECT_NE(run.output.find("cannot read the image \"" + Utf8(image) + "\""), std::string::npos) << run.output;
  }
  // Neither the failed load wrote an image nor the failed merge a scene file.
  EXPECT_EQ(GetFileAttributesW((ScratchFolder() + L"maps-missing.png").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((ScratchFolder() + L"maps-merged.zsc").c_str()), INVALID_FILE_ATTRIBUTES);
  // Puts the image back. An ASSERT failing above returns before this and leaves the image moved.
  MoveFileW(moved.c_str(), image.c_str());
}

}  // namespace
