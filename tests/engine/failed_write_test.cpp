// Every kind of file the module writes (EPS files of both flavours, line-set and preset
// files, settings files through the profile functions), when a write is cut short even
// though the system reports it whole: the writer says it failed, the file it was to
// replace is as it was, and nothing is left beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/output/ai_eps_writer.h"
#include "engine/output/eps_writer.h"
#include "frame/file_write.h"
#include "frame/ini_handler.h"
#include "frame/mem_ini_handler.h"
#include "../module_file_writers.h"
#include "../own_folder.h"

namespace {

class FailedWrites : public OwnFolder {
 protected:
  FailedWrites() : OwnFolder(L"zevrin3_failed_writes") {}
  void TearDown() override {
    LimitFileWritesForTests(-1);
    // (The profile functions may hold a file's bytes until told to write them out.)
    for (const std::wstring& name : Names()) WritePrivateProfileStringW(nullptr, nullptr, nullptr, (folder_ + name).c_str());
    OwnFolder::TearDown();
  }
};

TEST_F(FailedWrites, EveryWriterKeepsTheOldFileAndLeavesNothingBeside) {
  EPSImage eps;
  AIEPSImage ai;
  for (VectorImage* image : {static_cast<VectorImage*>(&eps), static_cast<VectorImage*>(&ai)}) {
    image->MoveTo(10, 20);
    image->LineTo(300, 200);
    image->Stroke();
  }
  MemIniHandler presets;
  presets.WriteString(L"プリセット", L"size", L"2.500000");
  presets.WriteString(L"Soft", L"color", L"1 0 0");
  IniHandler settings;
  std::vector<NamedFileWriter> writers = {
      {"EPS", [&](const std::wstring& p) { return eps.Write(p.c_str()) == 0; }},
      {"layered EPS", [&](const std::wstring& p) { return ai.Write(p.c_str()) == 0; }},
  };
  for (NamedFileWriter& w : IniFileWriters(presets, settings)) writers.push_back(std::move(w));
  // An ini text, so that the profile functions change it rather than start again.
  const std::string old = "[Kept]\r\nname=the file as it was\r\n";
  const std::wstring target = folder_ + L"target.txt";
  for (const NamedFileWriter& w : writers) {
    // Nothing reaches the disk; the first few lines do (a full disk under Wine calls both
    // whole). The profile functions' files are checked by what they hold, so a cut that
    // loses no more than the last line's end would pass, as the settings are all there.
    for (long long limit : {0ll, 20ll}) {
      SCOPED_TRACE(std::string(w.what) + ", " + std::to_string(limit) + " bytes reach the disk");
      for (bool existed : {true, false}) {
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, target.c_str());
        DeleteFileW(target.c_str());
        if (existed) Put(target, old);
        LimitFileWritesForTests(limit);
        EXPECT_FALSE(w.write(target));
        LimitFileWritesForTests(-1);
        EXPECT_EQ(Get(target), existed ? old : "<missing>");
        EXPECT_EQ(Names(), existed ? std::vector<std::wstring>{L"target.txt"} : std::vector<std::wstring>{});
      }
    }
    // Unlimited, the file takes the write.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, target.c_str());
    Put(target, old);
    ASSERT_TRUE(w.write(target)) << w.what;
    const std::string now = Get(target);
    EXPECT_NE(now, old) << w.what;
    EXPECT_GT(now.size(), 40u) << w.what;
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"target.txt"}) << w.what;
  }
  // The profile functions kept what the file held beside what they added.
  EXPECT_EQ(Get(target), old + "[Basic]\r\nwidth=1.000000\r\n[Stroke]\r\non=1\r\n");
}

}  // namespace
