// A saved binary scene damaged where its readers would take part of it, or a number that
// is none: chunks grown over their next sibling, ids no reader knows, a root count lowered,
// floats that are not finite (or past what a JSON scene takes) in a node's placement, a
// light, a mesh vertex and a parameter. Each fails the load with the byte it lies at.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "scene_archive.h"
#include "scenefile.h"
#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

// A chunk of the file: [start, end), its id and how deep it lies (0: the file's own).
struct Chunk {
  size_t start, end;
  unsigned short id;
  int depth;
};

uint32_t LengthAt(const std::string& b, size_t at) {
  uint32_t n = 0;
  std::memcpy(&n, &b[at + 2], 4);
  return n;
}

// The chunks of [begin, end) when they tile it exactly, and within each whatever tiles
// likewise: the file's own nesting and each object's chunks inside its data.
void Tile(const std::string& b, size_t begin, size_t end, int depth, std::vector<Chunk>& out) {
  std::vector<Chunk> level;
  for (size_t at = begin; at < end;) {
    if (end - at < 6) return;
    const uint32_t n = LengthAt(b, at);
    if (n < 6 || n > end - at) return;
    unsigned short id = 0;
    std::memcpy(&id, &b[at], 2);
    level.push_back({at, at + n, id, depth});
    at += n;
  }
  for (const Chunk& c : level) {
    out.push_back(c);
    Tile(b, c.start + 6, c.end, depth + 1, out);
  }
}

std::vector<Chunk> Chunks(const std::string& bytes) {
  std::vector<Chunk> out;
  Tile(bytes, 0, bytes.size(), 0, out);
  return out;
}

// A box, a spot light, a camera, a checker-mapped material and a test effect, each holding
// a float of its own that occurs once in the file.
constexpr float kNodeX = 12.375f, kLightX = 40.0f, kLightR = 0.6875f, kVertexX = -10.875f, kWidgetSizeValue = 7.25f;
const char* const kMappedBoxScene = R"({
  "render": {"size": [32, 24], "camera": "Cam"},
  "camera": {"name": "Cam", "position": [0, -90, 30], "target": [0, 0, 0], "fov": 45},
  "lights": [{"name": "Key", "type": "spot", "position": [40, -60, 80], "target": [0, 0, 0],
              "color": [0.6875, 0.5, 0.5], "hotspot": 30, "falloff": 45}],
  "maps": {"Tiles": {"class": "Checker", "colors": [[1, 1, 1], [0, 0, 0]]}},
  "materials": {"Red": {"class": "Standardmaterial", "diffuse": [0.8, 0.1, 0.1], "diffuseMap": "Tiles"}},
  "objects": [{"name": "Box", "position": [12.375, 0, 0], "material": "Red",
               "mesh": {"primitive": "box", "width": 21.75, "length": 30.5, "height": 17}}],
  "effects": [{"class": "TestWidget", "params": {"size": 7.25}}]
})";

struct DamagedArchive : testing::Test {
  std::string bytes;  // the scene saved whole
  void SetUp() override {
    RegisterArchiveClasses();
    RegisterTestWidget();
    ResetHostScene();
    std::unique_ptr<SceneLoader> scene = LoadSceneText(kMappedBoxScene);
    const std::wstring path = ScratchFolder() + L"whole.zsc";
    std::string error;
    ASSERT_TRUE(SaveSceneArchive(path, scene->Settings(), scene->Camera(), error)) << error;
    scene.reset();
    ASSERT_TRUE(ReadFileBytes(path.c_str(), bytes));
    ASSERT_EQ(Load(bytes), "") << "the scene as it was saved";
  }
  void TearDown() override { ResetHostScene(); }

  // Loads the bytes as a binary scene; the error, empty when it loaded.
  std::string Load(const std::string& b) {
    const std::wstring path = ScratchFolder() + L"damaged.zsc";
    EXPECT_TRUE(WriteFileBytes(path.c_str(), b));
    SceneRenderSettings s;
    INode* camera = nullptr;
    std::string error;
    return LoadSceneArchive(path, s, camera, error) ? std::string() : error;
  }

  // Where the float first occurs in the saved scene; once only unless several may.
  size_t FloatAt(float v, bool several) {
    char pattern[4];
    std::memcpy(pattern, &v, 4);
    const size_t at = bytes.find(std::string(pattern, 4));
    EXPECT_NE(at, std::string::npos) << v;
    if (!several) { EXPECT_EQ(bytes.find(std::string(pattern, 4), at + 1), std::string::npos) << v << " occurs twice"; }
    return at;
  }
};

TEST_F(DamagedArchive, AChunkGrownOverItsNextSiblingFailsWhereItsReaderStopped) {
  const std::vector<Chunk> chunks = Chunks(bytes);
  int grown = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const Chunk& c = chunks[i];
    // The next chunk of the same parent, right after this one.
    const Chunk* next = nullptr;
    for (size_t j = i + 1; j < chunks.size() && chunks[j].depth >= c.depth; ++j)
      if (chunks[j].depth == c.depth) {
        next = &chunks[j];
        break;
      }
    if (!next) continue;
    std::string damaged = bytes;
    const uint32_t length = uint32_t(next->end - c.start);
    std::memcpy(&damaged[c.start + 2], &length, 4);
    const std::string error = Load(damaged);
    ++grown;
    EXPECT_NE(error.find("damaged scene file"), std::string::npos)
        << "chunk 0x" << std::hex << c.id << std::dec << " at byte " << c.start << ": " << error;
    EXPECT_NE(error.find("at byte "), std::string::npos) << error;
  }
  EXPECT_GT(grown, 60) << "the scene's chunks were found";
}

TEST_F(DamagedArchive, AChunkIdNoReaderKnowsFailsTheLoad) {
  int changed = 0;
  for (const Chunk& c : Chunks(bytes)) {
    if (c.depth < 2 || c.end - c.start == 6) continue;  // within an object; an empty chunk holds nothing to lose
    std::string damaged = bytes;
    const unsigned short unknown = 0x7E7E;
    std::memcpy(&damaged[c.start], &unknown, 2);
    const std::string error = Load(damaged);
    ++changed;
    EXPECT_NE(error.find("damaged scene file"), std::string::npos)
        << "chunk 0x" << std::hex << c.id << std::dec << " at byte " << c.start << ": " << error;
  }
  EXPECT_GT(changed, 40);
}

TEST_F(DamagedArchive, ARootCountLoweredLeavesARootUnreadAndFails) {
  // Header: id, length, magic, version, object count, root count (at byte 18), four roots.
  std::string damaged = bytes;
  int32_t roots = 0;
  std::memcpy(&roots, &damaged[18], 4);
  ASSERT_EQ(roots, 4);
  roots = 3;
  std::memcpy(&damaged[18], &roots, 4);
  EXPECT_EQ(Load(damaged), Utf8(ScratchFolder()) + "damaged.zsc: damaged scene file header: chunk 0x5a01 holds 4 "
                                                   "bytes its reader did not take (at byte 34)");
}

TEST_F(DamagedArchive, AFloatThatIsNoNumberOrPastTheLargestIsRefusedWhereItLies) {
  struct Place {
    const char* what;
    float value;
    bool several;  // the first of several places (a box's vertices share their x)
  } places[] = {{"a node's placement", kNodeX, false},
                {"a light's position", kLightX, false},
                {"a light's colour", kLightR, false},
                {"a mesh vertex", kVertexX, true},
                {"a parameter's value", kWidgetSizeValue, false}};
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, FLT_MAX,
                          -3.1e38f};
  for (const Place& p : places) {
    const size_t at = FloatAt(p.value, p.several);
    for (float v : values) {
      std::string damaged = bytes;
      std::memcpy(&damaged[at], &v, 4);
      const std::string error = Load(damaged);
      EXPECT_NE(error.find("damaged scene file: object "), std::string::npos) << p.what << " " << v << ": " << error;
      EXPECT_NE(error.find("a value that is not a finite number (at byte " + std::to_string(at) + ")"),
                std::string::npos)
          << p.what << " " << v << ": " << error;
    }
    // The largest a JSON scene takes is still a number.
    std::string largest = bytes;
    const float kept = 3.0e38f;
    std::memcpy(&largest[at], &kept, 4);
    EXPECT_EQ(Load(largest).find("not a finite number"), std::string::npos) << p.what;
  }
}

// Through zhost.exe, with the module's classes: a chunk of the merged file grown over its
// sibling fails the merge, and the scene it was to update keeps its bytes.
TEST(DamagedArchiveRun, AGrownChunkFailsTheMergeAndLeavesItsTargetAsItWas) {
  const std::wstring json = WriteScratchFile(L"zones.json", R"({
    "render": {"size": [32, 24]},
    "materials": {"Toon": {"class": "Zevrin3_Material", "calls": [{"interface": "Zvr3Mtl", "function": "setZone",
      "args": [[{"class": "Zevrin3_Zone", "params": {"posMin": 0, "posMax": 40}},
                {"class": "Zevrin3_Zone", "params": {"posMin": 50, "posMax": 100}}]]}]}},
    "objects": [{"name": "Box", "material": "Toon", "mesh": {"primitive": "box", "width": 10, "length": 10, "height": 10}}]
  })");
  const std::wstring zsc = ScratchFolder() + L"zones.zsc";
  RunResult run = RunZhost(L"save " + Quote(json) + L" " + Quote(zsc));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(zsc.c_str(), bytes));

  // The last object's first chunk grown over the next.
  std::vector<Chunk> chunks = Chunks(bytes);
  const Chunk* last = nullptr;
  for (const Chunk& c : chunks)
    if (c.depth == 0) last = &c;
  ASSERT_TRUE(last);
  const Chunk* first = nullptr;
  for (const Chunk& c : chunks)
    if (c.depth == 1 && c.start == last->start + 6) first = &c;
  ASSERT_TRUE(first);
  const Chunk* second = nullptr;
  for (const Chunk& c : chunks)
    if (c.depth == 1 && c.start == first->end) second = &c;
  ASSERT_TRUE(second);
  std::string grown = bytes;
  const uint32_t length = uint32_t(second->end - first->start);
  std::memcpy(&grown[first->start + 2], &length, 4);
  const std::wstring b = ScratchFolder() + L"zones-grown.zsc", a = ScratchFolder() + L"zones-a.zsc";
  ASSERT_TRUE(WriteFileBytes(b.c_str(), grown));
  ASSERT_TRUE(WriteFileBytes(a.c_str(), bytes));
  run = RunZhost(L"merge " + Quote(a) + L" " + Quote(b) + L" -o " + Quote(a));
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("damaged scene file"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("(at byte " + std::to_string(first->start + 6 + 12) + ")"), std::string::npos)
      << "the class chunk's reader takes its twelve bytes and leaves the rest: " << run.output;
  std::string after;
  ASSERT_TRUE(ReadFileBytes(a.c_str(), after));
  EXPECT_TRUE(after == bytes) << "the scene to update keeps its bytes";
}

}  // namespace
