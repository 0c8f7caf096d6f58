// Binary scenes across builds: a file written before the format mark still reads whole, and a
// file of a newer format is refused as such, not as damaged.
#include <gtest/gtest.h>

#include "read_file.h"
#include "scenefile.h"
#include "test_scene.h"
#include "text.h"
#include "zhost_process.h"

namespace {

std::string Bytes(const std::wstring& path) { return ReadFileBytes(path); }

const std::string kMarkThree("\x03\x5B\x06\x00\x00\x00", 6);

// Names are stored in the host's own text type, so each host has its file: what the zhost of
// this host before the mark saved of before_format_mark.json.
#ifdef UNICODE
const wchar_t kOldFile[] = L"before_format_mark_2013.zsc";
#else
const wchar_t kOldFile[] = L"before_format_mark_2012.zsc";
#endif

// That file (a toon material and standard materials, with and without the ambient lock, in a
// multi-material): loaded here it renders as the JSON scene does, and saved again it is the
// file this build saves of the JSON scene, byte for byte.
TEST(SceneFormat, FilesWrittenBeforeTheFormatMarkReadWhole) {
  const std::wstring scenes = SourceRoot() + L"tests\\zhost\\scenes\\";
  const std::wstring old = scenes + kOldFile, json = scenes + L"before_format_mark.json";
  const std::string oldBytes = Bytes(old);
  ASSERT_FALSE(oldBytes.empty());
  ASSERT_EQ(oldBytes.find(kMarkThree), std::string::npos) << "the fixture carries no mark";

  const std::wstring empty = ScratchFolder() + L"format-empty.zsc", fresh = ScratchFolder() + L"format-fresh.zsc",
                     again = ScratchFolder() + L"format-again.zsc", direct = ScratchFolder() + L"format-direct.png",
                     loaded = ScratchFolder() + L"format-loaded.png";
  ASSERT_EQ(RunZhost(L"save " + Quote(WriteScratchFile(L"format-empty.json", "{}")) + L" " + Quote(empty)).exitCode, 0u);
  RunResult run = RunZhost(L"save " + Quote(json) + L" " + Quote(fresh));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  ASSERT_NE(Bytes(fresh).find(kMarkThree), std::string::npos) << "this build marks its files";
  run = RunZhost(L"merge " + Quote(old) + L" " + Quote(empty) + L" -o " + Quote(again));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(Bytes(again) == Bytes(fresh)) << "the old file saved again is the JSON scene's file";

  run = RunZhost(L"render " + Quote(json) + L" -o " + Quote(direct));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  run = RunZhost(L"load " + Quote(old) + L" -o " + Quote(loaded));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const std::string image = Bytes(direct);
  EXPECT_FALSE(image.empty());
  EXPECT_TRUE(image == Bytes(loaded)) << "the old file renders as the JSON scene does";
}

// A file of this build with its mark (or its header's version) raised by one: zhost says it
// was written by a newer zhost, and writes nothing.
TEST(SceneFormat, NewerFilesAreRefusedAsNewerNotAsDamaged) {
  const std::wstring json = SourceRoot() + L"tests\\zhost\\scenes\\before_format_mark.json";
  const std::wstring fresh = ScratchFolder() + L"format-mine.zsc";
  RunResult run = RunZhost(L"save " + Quote(json) + L" " + Quote(fresh));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const std::string mine = Bytes(fresh);
  const size_t mark = mine.find(kMarkThree);
  ASSERT_NE(mark, std::string::npos);
  const struct {
    const char* name;
    size_t at;
    char value;
    const char* says;
  } cases[] = {
      {"format 4", mark, '\x04', "written by a newer zhost (scene file format 4; this zhost reads formats up to 3)"},
      {"version 3", 10, '\x03', "written by a newer zhost (scene file version 3; this zhost reads versions up to 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string newer = mine;
    newer[c.at] = c.value;
    const std::wstring file = ScratchFolder() + L"format-newer.zsc", out = ScratchFolder() + L"format-newer.png";
    ASSERT_TRUE(WriteFileBytes(file.c_str(), newer));
    DeleteFileW(out.c_str());
    run = RunZhost(L"load " + Quote(file) + L" -o " + Quote(out));
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("damaged"), std::string::npos) << run.output;
    EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

}  // namespace
