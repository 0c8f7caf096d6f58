// A write that fails part-way, even one the system reports as whole, leaves the file it was
// to replace as it was and nothing beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "filewrite.h"
#include "scenefile.h"
#include "own_folder.h"
#include "wine_cut.h"

namespace {

class WholeFileWrites : public OwnFolder {
 protected:
  WholeFileWrites() : OwnFolder(L"zhost_whole_writes") {}
  void TearDown() override {
    LimitWholeFileWritesForTests(-1);
    OwnFolder::TearDown();
  }
};

TEST_F(WholeFileWrites, AWriteCutShortKeepsTheOldFileAndLeavesNothingBeside) {
  std::string scene(20000, '\0');
  for (size_t i = 0; i < scene.size(); ++i) scene[i] = char(i * 7 + i / 251);
  // Noise, so that even the 8-bit file is well past the 4 KB that reach the disk.
  Bitmap picture(61, 47);
  unsigned seed = 12345;
  for (int y = 0; y < 47; ++y)
    for (int x = 0; x < 61; ++x) {
      seed = seed * 1103515245u + 12345u;
      PixelRGBA16 p;
      p.r = WORD(seed >> 16);
      p.g = WORD(seed >> 8);
      p.b = WORD(seed);
      p.a = 65535;
      picture.PutPixels(x, y, 1, &p);
    }
  std::string why;
  struct Writer {
    const char* what;
    std::function<bool(const std::wstring&)> write;
  } writers[] = {
      {"binary scene", [&](const std::wstring& p) { return WriteFileBytes(p.c_str(), scene); }},
      {"8-bit PNG", [&](const std::wstring& p) { return picture.WritePNG(p.c_str(), 8, &why); }},
      {"16-bit PNG", [&](const std::wstring& p) { return picture.WritePNG(p.c_str(), 16, &why); }},
  };
  const std::string old = "the file as it was before";
  const std::wstring target = folder_ + L"target.out";
  for (const Writer& w : writers) {
    // Nothing reaches the disk; half of it does (a full disk under Wine calls both whole).
    for (long long limit : {0ll, 4096ll}) {
      SCOPED_TRACE(std::string(w.what) + ", " + std::to_string(limit) + " bytes reach the disk");
      for (bool existed : {true, false}) {
        DeleteFileW(target.c_str());
        if (existed) Put(target, old);
        LimitWholeFileWritesForTests(limit);
        why.clear();
        EXPECT_FALSE(w.write(target));
        LimitWholeFileWritesForTests(-1);
        if (w.what[1] == '-') {
          EXPECT_NE(why.find("cannot be written"), std::string::npos) << why;
        }
        EXPECT_EQ(Get(target), existed ? old : "<missing>");
        EXPECT_EQ(Names(), existed ? std::vector<std::wstring>{L"target.out"} : std::vector<std::wstring>{});
      }
    }
    // Unlimited, the file is replaced whole.
    ASSERT_TRUE(w.write(target)) << w.what << ": " << why;
    EXPECT_GT(Get(target).size(), 4096u) << w.what;
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"target.out"}) << w.what;
  }
  EXPECT_EQ(Get(target).substr(1, 3), "PNG");
}

TEST_F(WholeFileWrites, ReasonsTellAMissingFolderFromALostWriteAndAFolderInTheWay) {
  const std::string bytes(100, 'x');
  const int missing = WriteWholeFile((folder_ + L"no such folder\\a.bin").c_str(), bytes.data(), bytes.size());
  EXPECT_EQ(missing, ENOENT);
  EXPECT_STREQ(WholeFileWriteReason(missing), "its folder does not exist");
  CreateDirectoryW((folder_ + L"taken").c_str(), nullptr);
  const int taken = WriteWholeFile((folder_ + L"taken").c_str(), bytes.data(), bytes.size());
  EXPECT_EQ(taken, EACCES);
  EXPECT_STREQ(WholeFileWriteReason(taken), "access was refused (a read-only file, or a folder of that name)");
  RemoveDirectoryW((folder_ + L"taken").c_str());
  LimitWholeFileWritesForTests(10);
  EXPECT_EQ(WriteWholeFile((folder_ + L"a.bin").c_str(), bytes.data(), bytes.size()), ENOSPC);
  LimitWholeFileWritesForTests(-1);
  EXPECT_EQ(Names(), std::vector<std::wstring>{});
  // A device has no file to keep: it is written as it is, and a full one says so.
  EXPECT_EQ(WriteWholeFile(L"Z:\\dev\\full", bytes.data(), bytes.size()), ENOSPC);
  EXPECT_EQ(WriteWholeFile(L"Z:\\dev\\null", bytes.data(), bytes.size()), 0);
}

// A name Wine would cut short in its folder names another file: the write is refused before
// anything is made, and a file already under the cut name keeps its bytes. A name one
// character shorter is written whole. Wine's answer is stood in for, so that the refusal is
// reached whether or not this Wine cuts.
TEST(WholeFileNames, ANameWineWouldCutShortIsRefusedAndTheCutNamesFileKept) {
  using namespace wine_cut;
  const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64());
  const std::string bytes(3000, 'b');
  const std::wstring folder = MachineFolder(tag, L"AbC");
  const TreeGone gone{L"/tmp/zevrin_cut_" + tag + L"/"};
  constexpr int kWhole = 40;  // characters of the stem written whole, with a 4-character extension
  const StandInCut standIn(reinterpret_cast<const void*>(&WriteWholeFile), kWhole + 4);
  ASSERT_TRUE(standIn.ok());
  const std::wstring whole = Stem(kWhole) + L".zsc", over = Stem(kWhole + 1) + L".zsc";
  const std::wstring cut = StandInCut::Cut(over);
  for (int pass = 0; pass < 2; ++pass) {  // made new, then replaced
    EXPECT_EQ(WriteWholeFile((folder + whole).c_str(), bytes.data(), bytes.size() - pass), 0);
    EXPECT_EQ(wine_cut::Names(folder), std::vector<std::wstring>{whole});
  }
  EXPECT_TRUE(DeleteFileW((folder + whole).c_str()));
  const int refused = WriteWholeFile((folder + over).c_str(), bytes.data(), bytes.size());
  EXPECT_EQ(refused, ENAMETOOLONG);
  EXPECT_STREQ(WholeFileWriteReason(refused), "the name is too long");
  EXPECT_EQ(wine_cut::Names(folder), std::vector<std::wstring>{});
  // The file the cut would name is no one's to touch, nor is a PNG written there.
  FILE* f = _wfopen((folder + cut).c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  fputs("keep", f);
  fclose(f);
  EXPECT_EQ(WriteWholeFile((folder + over).c_str(), bytes.data(), bytes.size()), ENAMETOOLONG);
  std::string error;
  EXPECT_FALSE(Bitmap(4, 4).WritePNG((folder + Stem(kWhole + 1) + L".png").c_str(), 8, &error));
  EXPECT_NE(error.find("the name is too long"), std::string::npos) << error;
  EXPECT_EQ(wine_cut::Names(folder), std::vector<std::wstring>{cut});
  std::string kept;
  EXPECT_TRUE(ReadFileBytes((folder + cut).c_str(), kept));
  EXPECT_EQ(kept, "keep");
}

// Whatever this Wine does with long names (cut in some folders, or nowhere), a file is
// written under the name given or the write is refused, and a file under the name a cut
// would give keeps its bytes.
TEST(WholeFileNames, WhateverWineDoesAFileIsUnderTheNameGivenOrRefused) {
  using namespace wine_cut;
  const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64());
  const std::string bytes(3000, 'b');
  for (const wchar_t* kind : {L"AbC", L"x/Deep", L"w4.abcdef"}) {
    SCOPED_TRACE(testing::Message() << kind);
    const CutFolder found = FindCutFolder(tag, kind, L".zsc");
    const TreeGone gone{found.parent};
    const std::wstring& folder = found.folder;
    const Bound& bound = found.bound;
    std::vector<std::wstring> planted;
    if (!bound.cut.empty()) {
      FILE* f = _wfopen((folder + bound.cut).c_str(), L"wb");
      ASSERT_NE(f, nullptr);
      fputs("keep", f);
      fclose(f);
      planted.push_back(bound.cut);
    }
    for (int n : {bound.whole, bound.whole + 1}) {
      const std::wstring name = Stem(n) + L".zsc";
      if (Utf8Size(name) > 255) continue;
      SCOPED_TRACE(n);
      const int r = WriteWholeFile((folder + name).c_str(), bytes.data(), bytes.size());
      std::vector<std::wstring> expected = planted;
      if (r == 0) {
        expected.push_back(name);
      } else {
        EXPECT_EQ(r, ENAMETOOLONG);
      }
      std::vector<std::wstring> names = wine_cut::Names(folder);
      std::sort(names.begin(), names.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected);
      // (Not through its name when refused: Wine would take the cut name's file.)
      if (r == 0) { EXPECT_TRUE(DeleteFileW((folder + name).c_str())); }
    }
    if (!bound.cut.empty()) {
      std::string kept;
      EXPECT_TRUE(ReadFileBytes((folder + bound.cut).c_str(), kept));
      EXPECT_EQ(kept, "keep");
    }
  }
}

}  // namespace

namespace {

// Each reason a write fails for has its own words; a full disk and a failing one share theirs.
TEST(WholeFileReasons, EachFailureIsToldInItsOwnWords) {
  const struct {
    int error;
    const char* words;
  } cases[] = {
      {0, "written"},
      {ENOSPC, "the disk did not take all of it (full, or failing)"},
      {EIO, "the disk did not take all of it (full, or failing)"},
      {EACCES, "access was refused (a read-only file, or a folder of that name)"},
      {ENOENT, "its folder does not exist"},
      {ENAMETOOLONG, "the name is too long"},
      {EINVAL, "the name is not one a file can have"},
      {EPERM, "the system refused it"},
  };
  for (const auto& c : cases) EXPECT_STREQ(WholeFileWriteReason(c.error), c.words) << c.error;
}

}  // namespace
