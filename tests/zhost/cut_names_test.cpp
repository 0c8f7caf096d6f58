// Long names of non-ASCII characters that Wine cuts short in some folders (it depends on the
// folder's own name and the bytes of the whole path): every writer writes the name given, or
// the run is refused before any work and a file under the cut name stays as it was. Where
// Wine cuts is found here as a user would see it: files made under names of each length,
// then the folder listed from the machine's side.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "output_check.h"
#include "read_file.h"
#include "run_tag.h"
#include "test_scene.h"
#include "text.h"
#include "wine_cut.h"
#include "zhost_process.h"

namespace {

using namespace wine_cut;

constexpr DWORD kCutRunGiveUp = 180000;

const char kScene[] = R"({
  "render": {"size": [16, 12]},
  "camera": {"name": "Cam", "position": [60, -80, 50], "target": [0, 0, 0], "fov": 40},
  "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20, "height": 20}}],
  "effects": [
    {"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset", "args": [[
      {"class": "Zevrin3_LineSet", "params": {"objects": ["Box"]},
       "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush"}]}}]]}]}EFFECTS],
  "elements": ELEMENTS
})";

std::string Scene(const std::string& effects, const std::string& elements = "[]") {
  std::string s = kScene;
  s.replace(s.find("EFFECTS"), 7, effects);
  s.replace(s.find("ELEMENTS"), 8, elements);
  return s;
}

// The names in a folder as the machine lists them (UTF-8 bytes).
std::set<std::string> Listing(const std::string& unixFolder) {
  const std::wstring list = ScratchFolder() + L"cut-listing.txt";
  DeleteFileW(list.c_str());
  EXPECT_TRUE(RunShell("LC_ALL=C ls -1A '" + unixFolder + "' > '" + UnixPath(list) + "'"));
  std::set<std::string> names;
  const std::string text = ReadFileBytes(list);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) names.insert(text.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// The folder kinds: mixed case, deeper, a long extension (none of them a DOS 8.3 name), and
// names that are. Each is found below a parent where Wine cuts (see FindCutFolder), named as
// the machine names it: Wine cuts in such paths (/tmp/AbC/…), not in the same through drive Z:.
const wchar_t* const kFolderKinds[] = {L"AbC", L"x/Deep", L"w4.abcdef", L"abc.d", L"a"};

std::wstring Tag() { return L"run_" + RunTag(); }

// Whatever this Wine does with the long names of each folder kind (cut past a bound, or
// nowhere), every writer writes the name given or is refused before any work, and a file
// under the name the cut would give stays as it was. Names Wine keeps whole are written.
TEST(CutNames, EveryWriterWritesTheNameGivenOrRefusesBeforeAnyWork) {
  const std::wstring scene = WriteScratchFile(L"cut-scene.json", Scene(""));
  const std::wstring a = ScratchFolder() + L"cut-a.zsc", b = ScratchFolder() + L"cut-b.zsc";
  for (const std::wstring& z : {a, b})
    ASSERT_EQ(RunZhost(L"save " + Quote(scene) + L" " + Quote(z)).exitCode, 0u);
  const std::wstring png = ScratchFolder() + L"cut-eps.png";
  struct Writer {
    std::wstring extension;
    std::function<std::wstring(const std::wstring& target)> args;
  } writers[] = {
      {L".png", [&](const std::wstring& t) { return L"render " + Quote(scene) + L" -o " + Quote(t); }},
      {L".zsc", [&](const std::wstring& t) { return L"save " + Quote(scene) + L" " + Quote(t); }},
      {L".zsc", [&](const std::wstring& t) { return L"merge " + Quote(a) + L" " + Quote(b) + L" -o " + Quote(t); }},
      {L".eps", [&](const std::wstring& t) {
         const std::wstring eps = WriteScratchFile(
             L"cut-eps.json", Scene(R"(, {"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": ")" +
                                    JsonPath(t) + "\"}}"));
         return L"render " + Quote(eps) + L" -o " + Quote(png);
       }},
  };
  for (const wchar_t* kind : kFolderKinds)
    for (const Writer& w : writers) {
      const CutFolder found = FindCutFolder(Tag(), kind, w.extension);
      const TreeGone gone{found.parent};
      const Bound& bound = found.bound;
      const std::wstring& folder = found.folder;
      const std::string unix = Utf8(folder);
      SCOPED_TRACE(unix + (bound.cut.empty() ? " (Wine cut no name here)" : ""));
      ASSERT_GE(bound.whole, kFewest + 1);
      // A file under the name the cut would give is no one's to touch.
      if (!bound.cut.empty()) { ASSERT_TRUE(RunShell("printf keep > '" + unix + Utf8(bound.cut) + "'")); }
      for (int n : {bound.whole - 1, bound.whole, bound.whole + 1}) {
        const std::wstring name = Stem(n) + w.extension;
        if (Utf8Size(name) > 255) continue;
        const std::wstring args = w.args(folder + name);
        SCOPED_TRACE(Utf8(args.substr(0, 6)) + std::to_string(n) + " characters (whole up to " +
                     std::to_string(bound.whole) + ")");
        const std::set<std::string> before = Listing(unix);
        const RunResult run = RunZhost(args, std::wstring(), kCutRunGiveUp);
        if (run.exitCode == 0 || n <= bound.whole) {
          EXPECT_EQ(run.exitCode, 0u) << run.output;
          EXPECT_NE(run.output.find("wrote " + Utf8(folder + name)), std::string::npos) << run.output;
          std::set<std::string> written = before;
          written.insert(Utf8(name));
          EXPECT_EQ(Listing(unix), written);
          EXPECT_TRUE(RunShell("rm -f '" + unix + Utf8(name) + "'"));
        } else {
          EXPECT_EQ(run.exitCode, 1u) << run.output;
          EXPECT_EQ(run.output.find("wrote"), std::string::npos) << run.output;
          EXPECT_NE(run.output.find("the name is too long for its folder: Wine would write the file as \"" +
                                    Utf8(bound.cut) + "\""),
                    std::string::npos)
              << run.output;
          EXPECT_EQ(Listing(unix), before);
        }
        if (!bound.cut.empty()) { EXPECT_EQ(ReadFileBytes(folder + bound.cut), "keep"); }
      }
    }
}

// The check before any work, with Wine's answer stood in for (so that it is reached whether
// or not this Wine cuts): an output whose name, or whose name for any frame, Wine answers cut
// is refused, naming the file, the cut name and both lengths in bytes; one a character
// shorter is not.
TEST(CutNames, TheCheckRefusesANameWineAnswersCutShort) {
  const std::wstring folder = MachineFolder(Tag() + L"_check", L"AbC");
  const TreeGone gone{L"/tmp/zevrin_cut_" + Tag() + L"_check/"};
  constexpr size_t kKeep = 50;  // characters Wine is said to keep
  const StandInCut standIn(reinterpret_cast<const void*>(&CheckRunFiles), kKeep);
  ASSERT_TRUE(standIn.ok());
  struct Case {
    std::wstring name;  // in the folder
    FrameNumbering numbering;
    int first, last;
    std::wstring refused;  // the name of the file refused (of the frame's file); empty: taken
  } cases[] = {
      {Stem(46) + L".png", FrameNumbering::kNone, 1, 1, L""},
      {Stem(47) + L".png", FrameNumbering::kNone, 1, 1, Stem(47) + L".png"},
      {Stem(47) + L".eps", FrameNumbering::kNone, 3, 5, Stem(47) + L".eps"},
      // A frame's number makes the name longer: the last frame's is cut, the first's not.
      {Stem(42) + L".png", FrameNumbering::kHost, 1, 10000, Stem(42) + L"10000.png"},
      {Stem(42) + L".png", FrameNumbering::kHost, 1, 9999, L""},
      {Stem(42) + L".eps", FrameNumbering::kEffect, 9999, 10000, Stem(42) + L"10000.eps"},
      {Stem(42) + L".eps", FrameNumbering::kEffect, -999, 9999, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name.size() << " characters, frames " << c.first << " to " << c.last);
    RunOutput out;
    out.path = folder + c.name;
    out.what = "the output";
    out.numbering = c.numbering;
    std::string error;
    const bool taken = CheckRunFiles({}, {out}, c.first, c.last, error);
    EXPECT_EQ(taken, c.refused.empty()) << error;
    if (c.refused.empty()) continue;
    const std::wstring cut = StandInCut::Cut(c.refused);
    EXPECT_EQ(error, Utf8(folder + c.refused) + ": the name is too long for its folder: Wine would write the file as \"" +
                         Utf8(cut) + "\" (" + std::to_string(Utf8Size(cut)) + " of the name's " +
                         std::to_string(Utf8Size(c.refused)) + " bytes); give it a shorter name");
  }
}

// A render element's file is named longer than the frame's (its name in the script of the
// stem): where Wine cuts it and the frame's is whole, the render is written as named or
// refused naming the element's file, and then neither file is written.
TEST(CutNames, AnElementsFileCutShortRefusesTheRender) {
  const std::wstring scene = WriteScratchFile(
      L"cut-elements.json", Scene("", R"([{"class": "Zevrin3_LineRenderElement", "name": "\u7dda\u7dda\u7dda"}])"));
  const std::wstring tag = L"_\u7dda\u7dda\u7dda";
  for (const wchar_t* kind : kFolderKinds) {
    int frameWhole = 0;
    // Where the frame's name of one more character is whole, the element's alone is cut.
    const CutFolder found = FindCutFolder(Tag(), kind, tag + L".png", [&](const CutFolder& c) {
      const Bound frame = WholeBound(c.folder, L".png");
      frameWhole = frame.whole;
      return frame.whole > c.bound.whole;
    });
    const TreeGone gone{found.parent};
    const Bound& element = found.bound;
    const std::string unix = Utf8(found.folder);
    SCOPED_TRACE(unix + (element.cut.empty() ? " (Wine cut no element's name alone here)" : ""));
    for (int n : {element.whole, element.whole + 1}) {
      if (Utf8Size(Stem(n) + tag + L".png") > 255) continue;
      SCOPED_TRACE(n);
      const RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(found.folder + Stem(n) + L".png"),
                                     std::wstring(), kCutRunGiveUp);
      if (run.exitCode == 0 || n <= element.whole) {
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_EQ(Listing(unix), (std::set<std::string>{Utf8(Stem(n) + L".png"), Utf8(Stem(n) + tag + L".png")}));
        EXPECT_TRUE(RunShell("rm -f '" + unix + "'*"));
        continue;
      }
      EXPECT_EQ(run.exitCode, 1u) << run.output;
      EXPECT_NE(run.output.find(Utf8(tag) + ".png: the name is too long for its folder"), std::string::npos)
          << run.output;
      EXPECT_TRUE(Listing(unix).empty());
    }
    if (!element.cut.empty()) { EXPECT_GT(frameWhole, element.whole); }
  }
}

}  // namespace
