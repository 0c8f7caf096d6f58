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

#include "read_file.h"
#include "run_tag.h"
#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

constexpr DWORD kGiveUp = 180000;
constexpr int kFewest = 30;  // the shortest stem tried, far below any cut
constexpr int kMost = 83;    // 83 × 3 bytes and a four-byte extension: 253 bytes

std::wstring Quote(const std::wstring& path) { return L"\"" + path + L"\""; }

std::wstring Stem(int n) { return std::wstring(size_t(n), L'\u3042'); }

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

std::string JsonPath(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'\\') c = L'/';
  return Utf8(path);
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

// The names in a folder as Windows lists them.
std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do
    if (std::wstring(fd.cFileName) != L"." && std::wstring(fd.cFileName) != L"..") names.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return names;
}

// The most characters of a stem Wine makes a file of whole in the empty folder with suffix
// after it (every shorter stem whole too), and the name the file of one more gets there: cut
// short, or empty where that name passes the 255 bytes a name has. Each file is made alone,
// open to go as it is closed, and the folder listed while it is there.
struct Bound {
  int whole = 0;
  std::string cut;  // UTF-8
};

Bound WholeBound(const std::wstring& folder, const std::wstring& suffix) {
  EXPECT_TRUE(Names(folder).empty());
  Bound b;
  for (int n = kFewest; n <= kMost + 1; ++n) {
    const std::wstring name = Stem(n) + suffix;
    if (Utf8(name).size() > 255) break;
    HANDLE h = CreateFileW((folder + name).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << n;
    const std::vector<std::wstring> listed = Names(folder);
    CloseHandle(h);
    EXPECT_EQ(listed.size(), 1u) << n;
    if (listed.size() != 1) break;
    if (listed[0] != name) {
      b.cut = Utf8(listed[0]);
      break;
    }
    b.whole = n;
  }
  EXPECT_TRUE(Names(folder).empty()) << "the made files went as they were closed";
  return b;
}

// Wine cuts in paths of the machine (/tmp/AbC/…), not in the same paths through drive Z:.
struct Folder {
  std::wstring path;  // as the machine names it, with its separator
  std::string unix;   // the same in UTF-8
};

class CutNames : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.unix = "/tmp/zevrin_cut_" + RunTagA() + "/";
    root_.path = WideFromUtf8(root_.unix);
    ASSERT_TRUE(RunShell("mkdir -p '" + root_.unix + "'"));
    ASSERT_NE(GetFileAttributesW(root_.path.c_str()), INVALID_FILE_ATTRIBUTES) << "no /tmp here";
  }
  void TearDown() override { RunShell("rm -rf '" + root_.unix + "'"); }

  // A folder of the kind below root (made from the machine's side, as a user's are), named as
  // a user of the machine names it.
  Folder Make(const std::string& name) {
    Folder f{WideFromUtf8(root_.unix + name + "/"), root_.unix + name + "/"};
    EXPECT_TRUE(RunShell("mkdir -p '" + f.unix + "'"));
    return f;
  }

  Folder root_;
};

// The folder kinds: mixed case, deeper, a long extension (none of them a DOS 8.3 name), and
// names that are.
const char* const kFolderKinds[] = {"AbC", "x/Deep", "w4.abcdef", "abc.d", "a"};

TEST_F(CutNames, EveryWriterWritesTheNameGivenOrRefusesBeforeAnyWork) {
  const std::wstring scene = WriteScratchFile(L"cut-scene.json", Scene(""));
  const std::wstring a = ScratchFolder() + L"cut-a.zsc", b = ScratchFolder() + L"cut-b.zsc";
  for (const std::wstring& z : {a, b})
    ASSERT_EQ(RunZhost(L"save " + Quote(scene) + L" " + Quote(z)).exitCode, 0u);
  const std::wstring png = ScratchFolder() + L"cut-eps.png";
  int cuts = 0;
  for (const char* kind : kFolderKinds) {
    SCOPED_TRACE(kind);
    const Folder f = Make(kind);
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
    for (const Writer& w : writers) {
      const Bound bound = WholeBound(f.path, w.extension);
      ASSERT_GE(bound.whole, kFewest + 1);
      cuts += !bound.cut.empty();
      for (int n : {bound.whole - 1, bound.whole, bound.whole + 1}) {
        const std::wstring target = f.path + Stem(n) + w.extension;
        const std::wstring args = w.args(target);
        SCOPED_TRACE(Utf8(args.substr(0, 6)) + std::to_string(n) + " characters (whole up to " +
                     std::to_string(bound.whole) + ")");
        // A file under the name the cut would give is no one's to touch.
        if (n > bound.whole && !bound.cut.empty())
          ASSERT_TRUE(RunShell("printf keep > '" + f.unix + bound.cut + "'"));
        const std::set<std::string> before = Listing(f.unix);
        const RunResult run = RunZhost(args, std::wstring(), kGiveUp);
        if (n <= bound.whole) {
          EXPECT_EQ(run.exitCode, 0u) << run.output;
          EXPECT_NE(run.output.find("wrote "), std::string::npos) << run.output;
          EXPECT_NE(run.output.find(Utf8(Stem(n) + w.extension)), std::string::npos) << run.output;
          EXPECT_EQ(Listing(f.unix), std::set<std::string>{Utf8(Stem(n) + w.extension)});
          RunShell("rm -f '" + f.unix + "'*");
          continue;
        }
        EXPECT_EQ(run.exitCode, 1u) << run.output;
        EXPECT_EQ(run.output.find("wrote"), std::string::npos) << run.output;
        const std::string why = bound.cut.empty()
                                    ? std::string("the file name is too long")
                                    : "the name is too long for its folder: Wine would write the file as \"" +
                                          bound.cut + "\"";
        EXPECT_NE(run.output.find(why), std::string::npos) << run.output;
        EXPECT_EQ(Listing(f.unix), before);
        if (!bound.cut.empty()) {
          EXPECT_EQ(ReadFileBytes(f.path + WideFromUtf8(bound.cut)), "keep");
          RunShell("rm -f '" + f.unix + bound.cut + "'");
        }
      }
    }
  }
  EXPECT_GT(cuts, 0) << "Wine cut no name in any folder here: the refusals were never reached";
}

// A render element's file is named longer than the frame's (its name in the script of the
// stem): cut where the frame's is whole, the render is refused naming it, and neither file is
// written.
TEST_F(CutNames, AnElementsFileCutShortRefusesTheRender) {
  const std::wstring scene = WriteScratchFile(
      L"cut-elements.json", Scene("", R"([{"class": "Zevrin3_LineRenderElement", "name": "\u7dda\u7dda\u7dda"}])"));
  const std::wstring tag = L"_\u7dda\u7dda\u7dda";
  int cuts = 0;
  for (const char* kind : kFolderKinds) {
    SCOPED_TRACE(kind);
    const Folder f = Make(kind);
    const Bound frame = WholeBound(f.path, L".png");
    const Bound element = WholeBound(f.path, tag + L".png");
    ASSERT_LE(element.whole, frame.whole);
    // Where the frame's name of one more character is whole, the element's alone is cut.
    const bool elementAlone = element.whole < frame.whole && !element.cut.empty();
    cuts += elementAlone;
    for (int n : {element.whole, element.whole + 1}) {
      SCOPED_TRACE(n);
      const RunResult run = RunZhost(L"render " + Quote(scene) + L" -o " + Quote(f.path + Stem(n) + L".png"),
                                     std::wstring(), kGiveUp);
      if (n <= element.whole) {
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_EQ(Listing(f.unix),
                  (std::set<std::string>{Utf8(Stem(n) + L".png"), Utf8(Stem(n) + tag + L".png")}));
        RunShell("rm -f '" + f.unix + "'*");
        continue;
      }
      EXPECT_EQ(run.exitCode, 1u) << run.output;
      EXPECT_NE(run.output.find(elementAlone ? Utf8(tag) + ".png: the name is too long for its folder" : std::string("too long")),
                std::string::npos)
          << run.output;
      EXPECT_TRUE(Listing(f.unix).empty());
    }
  }
  EXPECT_GT(cuts, 0) << "Wine cut no element's name in any folder here: the refusal was never reached";
}

}  // namespace
