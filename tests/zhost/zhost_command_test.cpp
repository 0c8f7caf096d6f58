// The host program's command line as its users meet it: the usage, the files a render
// lists, and the paths it takes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>
#include <set>

#include "command_line.h"
#include "read_file.h"
#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

// Every option the parser knows, read from its source: the usage and the README name each.
TEST(ZhostUsage, UsageAndReadmeNameEveryOption) {
  const std::string parser = ReadFileBytes(SourceRoot() + L"host\\zhost\\command_line.cpp");
  const std::string readme = ReadFileBytes(SourceRoot() + L"README.md");
  if (parser.empty() || readme.empty()) GTEST_SKIP() << "no checkout beside this build";
  std::set<std::string> options;
  const std::regex literal(R"re(L"(--?[a-z][a-z-]*)")re");
  for (auto it = std::sregex_iterator(parser.begin(), parser.end(), literal); it != std::sregex_iterator(); ++it)
    options.insert((*it)[1]);
  EXPECT_GE(options.size(), 10u);
  const std::string usage = kUsage;
  for (const std::string& o : options) {
    const std::regex word("(^|[^a-z-])" + o + "([^a-z-]|$)");
    EXPECT_TRUE(std::regex_search(usage, word)) << o << " is missing from the usage";
    EXPECT_TRUE(std::regex_search(readme, word)) << o << " is missing from the README";
  }
}

// The README quotes the usage whole, indented as a code block: the quote must not fall behind.
TEST(ZhostUsage, ReadmeQuotesTheUsageAsItIs) {
  const std::string readme = ReadFileBytes(SourceRoot() + L"README.md");
  if (readme.empty()) GTEST_SKIP() << "no checkout beside this build";
  const size_t start = readme.find("\n    usage: zhost");
  ASSERT_NE(start, std::string::npos) << "the README quotes no usage";
  std::string quoted;
  for (size_t at = start + 1; at < readme.size() && readme.compare(at, 4, "    ") == 0;) {
    const size_t end = readme.find('\n', at);
    quoted += readme.substr(at + 4, (end == std::string::npos ? readme.size() : end + 1) - at - 4);
    at = end == std::string::npos ? readme.size() : end + 1;
  }
  EXPECT_EQ(quoted, std::string(kUsage));
}

TEST(ZhostUsage, HelpPrintsTheUsageAndSucceeds) {
  for (const wchar_t* args : {L"--help", L"-h", L"render --fast --help"}) {
    const RunResult run = RunZhost(args);
    EXPECT_EQ(run.exitCode, 0u) << Utf8(args);
    EXPECT_EQ(run.output, kUsage) << Utf8(args);
  }
}

// A usage error prints its one line and where the usage is, not the whole usage.
TEST(ZhostUsage, MistakesPrintTheirLineAndPointToHelp) {
  const struct {
    const wchar_t* args;
    const char* output;
  } cases[] = {
      {L"render", "zhost: render takes one scene file\nsee zhost --help\n"},
      {L"render a.json --frames 5-1", "zhost: --frames expects A-B with A <= B, not \"5-1\"\nsee zhost --help\n"},
      {L"render a.json --size 0x0", "zhost: --size expects WxH (1..16384 each), not \"0x0\"\nsee zhost --help\n"},
      {L"render a.json --frame 3",
       "zhost: unknown option \"--frame\" (did you mean \"--frames\"?)\nsee zhost --help\n"},
      {L"rendr a.json", "zhost: unknown command \"rendr\" (did you mean \"render\"?)\nsee zhost --help\n"},
      {L"render a.json --fast", "zhost: unknown option \"--fast\"\nsee zhost --help\n"},
  };
  for (const auto& c : cases) {
    const RunResult wrong = RunZhost(c.args);
    EXPECT_EQ(wrong.exitCode, 1u) << Utf8(c.args);
    EXPECT_EQ(wrong.output, c.output) << Utf8(c.args);
  }
}

// A module that does not load says why, told from its file: missing, no library at all, or
// built for another machine.
TEST(ZhostModule, AModuleThatCannotLoadSaysWhy) {
  const std::wstring text = WriteScratchFile(L"notes.dlt", "not a library\n");
  // The headers of a 32-bit library and nothing else: enough to tell its machine.
  std::string x86(0x100, '\0');
  x86[0] = 'M', x86[1] = 'Z', x86[0x3C] = 0x40;
  x86.replace(0x40, 6, std::string("PE\0\0\x4c\x01", 6));
  const std::wstring library32 = WriteScratchFile(L"other32.dlt", x86);
  const std::wstring folder = ScratchFolder() + L"modules.dlt";
  CreateDirectoryW(folder.c_str(), nullptr);
  const struct {
    std::wstring path;
    const char* why;
  } cases[] = {
      {ScratchFolder() + L"nope.dlt", "the file does not exist"},
      {folder, "it is a folder, not a module"},
      {text, "the file is not a module (no Windows library)"},
      {library32, "the module is built for 32-bit x86, this zhost is 64-bit x64"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunZhost(L"info --module " + Quote(c.path));
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find("cannot load module " + Utf8(c.path) + ": " + c.why), std::string::npos)
        << run.output;
  }
}

TEST(ZhostInfo, ClassReferenceAndTheDocumentMadeFromIt) {
  const RunResult one = RunZhost(L"info Zevrin3_LineSet");
  ASSERT_EQ(one.exitCode, 0u) << one.output;
  for (const char* part : {"## Zevrin3_LineSet", "### block `edgeVisible` (id 2)",
                           "| `respectiveOutlineEnableVisible` | boolean | off |  | yes |  |",
                           "| `ID` | integer | 1 | 1 to 8 |  |  |", "| `objects` | node | empty |  |  | yes |",
                           "Lists (`lists`): `visibleBrushes`, `hiddenBrushes`"})
    EXPECT_NE(one.output.find(part), std::string::npos) << part << "\n" << one.output;
  // Curves with their ranges and their default shape, in the form a scene gives them.
  EXPECT_NE(one.output.find("| `sizeCurveVisible` | 0 to 1 | 0 to 1 | `[{\"at\": [0, 1], \"out\": [0.05, -1], "
                           "\"lockX\": true}, {\"at\": [1, 0.1], \"in\": [-0.5, 0.1], \"lockX\": true}]` | "),
            std::string::npos) << one.output;
  const RunResult line = RunZhost(L"info Zevrin3_Line");
  EXPECT_NE(line.output.find("| `setLineset` | nothing | `linesets`: table of reference targets |"),
            std::string::npos) << line.output;
  const RunResult unknown = RunZhost(L"info Zevrin3_Nothing");
  EXPECT_EQ(unknown.exitCode, 1u);
  EXPECT_NE(unknown.output.find("no class named \"Zevrin3_Nothing\""), std::string::npos) << unknown.output;
  // A near miss is named, but never taken: class names are exact.
  const RunResult nearMiss = RunZhost(L"info zevrin3_lineset");
  EXPECT_EQ(nearMiss.exitCode, 1u);
  EXPECT_NE(nearMiss.output.find("no class named \"zevrin3_lineset\" (did you mean \"Zevrin3_LineSet\"?)"),
            std::string::npos) << nearMiss.output;

  const RunResult all = RunZhost(L"info --all");
  ASSERT_EQ(all.exitCode, 0u) << all.output;
  EXPECT_NE(all.output.find("## Zevrin3_Zone"), std::string::npos);
  // Every parameter of the module is described, and every numeric choice says what its
  // values mean.
  std::istringstream lines(all.output);
  std::string row, cls;
  int described = 0, curves = 0;
  for (bool parameters = false, curveTable = false; std::getline(lines, row);) {
    if (row.rfind("## ", 0) == 0) cls = row.substr(3);
    if (row.rfind("| parameter |", 0) == 0) parameters = true;
    // Curves are described like parameters.
    if (row.rfind("| curve |", 0) == 0) parameters = curveTable = true;
    if (row.empty()) parameters = curveTable = false;
    if (curveTable && row.rfind("| `", 0) == 0) ++curves;
    if (!parameters || row.rfind("| `", 0) != 0) continue;
    const size_t last = row.rfind(" | ", row.size() - 3);
    const std::string description = row.substr(last + 3, row.size() - last - 5);
    EXPECT_GT(description.size(), 8u) << cls << ": " << row;
    ++described;
  }
  EXPECT_GT(described, 300);
  // The line set's four reduction curves, the brush detail's and the stroke map's two each.
  EXPECT_EQ(curves, 8);
  for (const char* choice : {"| `strokeStyle` | integer | 0 | 0 to 2 |", "| `strokeType` | integer | 0 | 0 to 3 |",
                             "| `type` | integer | 2 | 0 to 3 |", "| `hiBlend` | integer | 0 | 0 to 15 |",
                             "| `lineSizeType` | integer | 1 | 0 to 1 |"}) {
    const size_t at = all.output.find(choice);
    ASSERT_NE(at, std::string::npos) << choice;
    std::string line = all.output.substr(at, all.output.find('\n', at) - at);
    const std::string description = line.substr(line.rfind(" | ", line.size() - 3));
    EXPECT_TRUE(std::regex_search(description, std::regex("\\b0 [a-z]")) &&
                std::regex_search(description, std::regex("\\b1 [a-z]")))
        << line;
  }
  // The host's own classes and the primitives are there too, with their keys.
  for (const char* part : {"## Standardmaterial", "| `selfIllumination` | 0 to 1:", "### torus", "| `radius2` |"})
    EXPECT_NE(all.output.find(part), std::string::npos) << part;
  const RunResult standard = RunZhost(L"info Standardmaterial");
  ASSERT_EQ(standard.exitCode, 0u) << standard.output;
  EXPECT_NE(standard.output.find("| `diffuseMap` | a map"), std::string::npos) << standard.output;
  const std::string document = ReadFileBytes(SourceRoot() + L"docs\\parameters.md");
  EXPECT_TRUE(document == all.output)
      << "docs/parameters.md does not match the module: regenerate it with\n"
         "    ./scripts/run.sh info --all > docs/parameters.md";
}

// Lengths, angles and proportions say what they are measured in and against what: a
// brush length in pixels of which frame, a tip's lattice against the tip, a stroke map's
// lengths against the frame's height, the highlight's turn in degrees.
TEST(ZhostInfo, LengthsAnglesAndProportionsSayTheirUnits) {
  const RunResult run = RunZhost(L"info Zevrin3_BrushDetail Zevrin3_Brush Zevrin3_Stroke Zevrin3_Material "
                                 L"Zevrin3_Zone Zevrin3_LineSet Zevrin3_Line");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const char* const kFrame = "in pixels of the frame; with the line effect's lineSizeType 1 (the default) in "
                             "pixels of a 640 x 480 frame";
  const char* const kStrokeUnits = "in stroke units: 1/480 of the frame's height in screen space";
  const struct {
    const char* cls;
    const char* param;
    const char* says;
  } cases[] = {
      {"Zevrin3_Brush", "size", kFrame},
      {"Zevrin3_BrushDetail", "strokeLength", kFrame},
      {"Zevrin3_BrushDetail", "strokeSpacing", kFrame},
      {"Zevrin3_BrushDetail", "noiseAmp", kFrame},
      {"Zevrin3_BrushDetail", "noisePeriod", kFrame},
      {"Zevrin3_BrushDetail", "strokeOvershoot", kFrame},
      {"Zevrin3_BrushDetail", "strokeNormalOffset", kFrame},
      {"Zevrin3_BrushDetail", "strokeNormalOffsetRnd", kFrame},
      {"Zevrin3_BrushDetail", "strokeOffsetXRnd", kFrame},
      {"Zevrin3_BrushDetail", "strokeMinimumLength", kFrame},
      {"Zevrin3_BrushDetail", "strokeCombineLength", kFrame},
      {"Zevrin3_BrushDetail", "noisePhase", "in percent of a wave"},
      {"Zevrin3_BrushDetail", "hSpace", "in hundredths of the tip's width"},
      {"Zevrin3_BrushDetail", "vSpace", "in hundredths of the tip's width"},
      {"Zevrin3_BrushDetail", "size", "in hundredths of the tip's width"},
      {"Zevrin3_Stroke", "strokeWidth", kStrokeUnits},
      {"Zevrin3_Stroke", "strokeLength", kStrokeUnits},
      {"Zevrin3_Stroke", "strokeHspase", kStrokeUnits},
      {"Zevrin3_Stroke", "strokeVspase", kStrokeUnits},
      {"Zevrin3_Stroke", "strokeRandomU", "UV units"},
      {"Zevrin3_Stroke", "strokeZScaleEnd", "world units"},
      {"Zevrin3_Material", "hiOrient", "in degrees"},
      {"Zevrin3_Material", "hiLevel", "in percent"},
      {"Zevrin3_Material", "bumpAmount", "in percent"},
      {"Zevrin3_Zone", "posMin", "in percent of full light"},
      {"Zevrin3_LineSet", "zScaleMaxVisible", "world units"},
      {"Zevrin3_LineSet", "zAlphaMaxInvisible", "world units"},
      {"Zevrin3_Line", "OutsideLength", "in pixels of the frame as rendered"},
  };
  for (const auto& c : cases) {
    const size_t section = run.output.find(std::string("## ") + c.cls + "\n");
    ASSERT_NE(section, std::string::npos) << c.cls;
    const size_t row = run.output.find(std::string("| `") + c.param + "` |", section);
    ASSERT_NE(row, std::string::npos) << c.cls << "." << c.param;
    const std::string line = run.output.substr(row, run.output.find('\n', row) - row);
    EXPECT_NE(line.find(c.says), std::string::npos) << c.cls << ": " << line;
  }
}

// A lined box over four frames, an EPS file output and a line render element.
std::string ListedScene(const std::wstring& eps) {
  nlohmann::json scene = nlohmann::json::parse(R"({
  "render": {"size": [48, 36], "frames": [0, 3]},
  "camera": {"name": "Cam", "position": [0, -100, 10], "target": [0, 0, 10], "fov": 40},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20, "height": 20}}],
  "effects": [{"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
                 {"class": "Zevrin3_LineSet", "params": {"objects": ["Box"]}}]]}]}],
  "elements": [{"class": "Zevrin3_LineRenderElement", "name": "Lines"}]
  })");
  scene["effects"].push_back({{"class", "Zevrin3_Fileout"},
                              {"params", {{"fileType", 1}, {"fileName", Utf8(eps)}}}});
  return scene.dump();
}

// The files listed, as named; each with the machine's name after it (these are on drive C:).
std::vector<std::string> WroteLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = output.find("wrote ", at)) != std::string::npos) {
    const size_t end = output.find_first_of("\r\n", at);
    std::string line = output.substr(at, end - at);
    const size_t machine = line.find(" (/");
    const std::string name = line.substr(6, machine == std::string::npos ? std::string::npos : machine - 6);
    EXPECT_EQ(line, Wrote(WideFromUtf8(name)));
    lines.push_back(name);
    at = end;
  }
  return lines;
}

TEST(ZhostRenderFiles, EachFileWrittenIsListedUnlessQuiet) {
  const std::wstring dir = ScratchFolder();
  const std::wstring scene = WriteScratchFile(L"listed.json", ListedScene(dir + L"listed.eps"));
  const std::wstring out = dir + L"listed.png";

  // Two frames: every name numbered, frame by frame.
  RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(out) + L" --frames 0-1");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  std::vector<std::string> expected;
  for (const wchar_t* f : {L"0000", L"0001"})
    for (const std::wstring& name : {L"listed" + std::wstring(f) + L".png",
                                     L"listed_Lines" + std::wstring(f) + L".png",
                                     L"listed" + std::wstring(f) + L".eps"})
      expected.push_back(Utf8(dir + name));
  EXPECT_EQ(WroteLines(run.output), expected) << run.output;
  for (const std::string& path : expected) EXPECT_TRUE(Exists(WideFromUtf8(path))) << path;
  // Each frame's time after its files (each with the machine's name), and the whole render's at the end.
  EXPECT_TRUE(std::regex_search(run.output, std::regex("eps\\)?\r?\nframe 0: [0-9]+\\.[0-9]{2} s\r?\nwrote ")))
      << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex("eps\\)?\r?\nframe 1: [0-9]+\\.[0-9]{2} s\r?\n"
                                                       "2 frames in [0-9]+\\.[0-9]{2} s\r?\n$")))
      << run.output;

  // One frame of the four the scene names: no numbers, for the frame and the EPS alike.
  for (const wchar_t* name : {L"listed.png", L"listed_Lines.png", L"listed.eps", L"listed0002.png"})
    DeleteFileW((dir + name).c_str());
  run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(out) + L" --frames 2");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  expected = {Utf8(dir + L"listed.png"), Utf8(dir + L"listed_Lines.png"), Utf8(dir + L"listed.eps")};
  EXPECT_EQ(WroteLines(run.output), expected) << run.output;
  for (const std::string& path : expected) EXPECT_TRUE(Exists(WideFromUtf8(path))) << path;
  EXPECT_FALSE(Exists(dir + L"listed0002.png"));

  // Frames before zero: the minus sign is part of every number, the EPS files' too.
  run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(out) + L" --frames -1-0");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  expected.clear();
  for (const auto& [f, eps] : {std::pair{L"-0001", L"-001"}, {L"0000", L"0000"}})
    for (const std::wstring& name : {L"listed" + std::wstring(f) + L".png",
                                     L"listed_Lines" + std::wstring(f) + L".png",
                                     L"listed" + std::wstring(eps) + L".eps"})
      expected.push_back(Utf8(dir + name));
  EXPECT_EQ(WroteLines(run.output), expected) << run.output;
  for (const std::string& path : expected) EXPECT_TRUE(Exists(WideFromUtf8(path))) << path;

  run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(out) + L" --frames 2 -q");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output, "");
}

// Started in another folder, zhost takes paths relative to that folder, and plain paths of
// the machine (/tmp/...) as well as drive paths.
TEST(ZhostRenderFiles, PathsRelativeToTheCurrentFolderOrPlain) {
  const std::wstring dir = ScratchFolder();
  WriteScratchFile(L"relative.json", R"({"render": {"size": [8, 6]}})");
  DeleteFileW((dir + L"relative.png").c_str());
  RunResult run = RunZhost(L"render relative.json -o relative.png -q", dir);
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(Exists(dir + L"relative.png"));

  const std::string unixDir = UnixPath(dir);
  if (unixDir.empty()) GTEST_SKIP() << "not under Wine";
  DeleteFileW((dir + L"plain.png").c_str());
  run = RunZhost(L"render " + Quote(WideFromUtf8(unixDir + "relative.json")) + L" -o " +
                 Quote(WideFromUtf8(unixDir + "plain.png")));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(Exists(dir + L"plain.png"));
  EXPECT_NE(run.output.find("wrote " + unixDir + "plain.png"), std::string::npos) << run.output;
}

}  // namespace

namespace {

// A brush list slot may be left empty with null; anything but a name, an object or null is
// refused saying what each is.
TEST(ZhostScene, BrushListSlotsTakeNamesObjectsOrNull) {
  const char* lineSet = R"({
  "render": {"size": [16, 12]},
  "camera": {"name": "Cam", "position": [0, -100, 10], "target": [0, 0, 10], "fov": 40},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20, "height": 20}}],
  "effects": [{"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
    {"class": "Zevrin3_LineSet", "params": {"objects": ["Box"], "respectiveIsectEnableVisible": true},
     "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush"}, null, null, SLOT]}}]]}]}]
  })";
  const struct {
    const char* slot;
    const char* fault;  // null: renders
  } cases[] = {
      {"{\"class\": \"Zevrin3_Brush\", \"params\": {\"color\": [1, 0, 0]}}", nullptr},
      {"null", nullptr},
      {"1", "/effects/0/calls/0/args/0/0/lists/visibleBrushes/3: expected a name or an object (its \"class\" "
            "and settings), found a number"},
  };
  for (const auto& c : cases) {
    std::string text = lineSet;
    text.replace(text.find("SLOT"), 4, c.slot);
    const std::wstring scene = WriteScratchFile(L"slots.json", text);
    const RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(ScratchFolder() + L"slots.png") + L" -q");
    if (!c.fault) {
      EXPECT_EQ(run.exitCode, 0u) << c.slot << "\n" << run.output;
    } else {
      EXPECT_EQ(run.exitCode, 1u) << c.slot;
      EXPECT_NE(run.output.find(c.fault), std::string::npos) << run.output;
    }
  }
}

}  // namespace
