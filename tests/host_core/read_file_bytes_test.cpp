#include <gtest/gtest.h>

#include <string>

#include "scenefile.h"

namespace {

TEST(ReadFileBytes, TakesWhatTheFileHoldsAndNoMore) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring path = std::wstring(temp) + L"zevrin3_read_file_bytes.bin";
  const std::string written("scene\0bytes", 11);
  ASSERT_TRUE(WriteFileBytes(path.c_str(), written));
  std::string bytes = "kept:";
  ASSERT_TRUE(ReadFileBytes(path.c_str(), bytes));
  EXPECT_EQ(bytes, "kept:" + written) << "appended";
  DeleteFileW(path.c_str());

  // A device that never ends reads as what its size says: nothing.
  std::string endless;
  ReadFileBytes(L"Z:\\dev\\zero", endless);
  EXPECT_TRUE(endless.empty());
  EXPECT_FALSE(ReadFileBytes((path + L".missing").c_str(), endless));
}

}  // namespace
