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

  // A file that holds less than its size says (the system's own, of 4096 bytes by their size):
  // what it holds is not the whole file.
  const wchar_t* shortFile = L"Z:\\sys\\devices\\system\\cpu\\online";
  WIN32_FILE_ATTRIBUTE_DATA info;
  ASSERT_TRUE(GetFileAttributesExW(shortFile, GetFileExInfoStandard, &info)) << "a file whose size says more than it holds";
  ASSERT_GT(info.nFileSizeLow, 16u);
  std::string held;
  EXPECT_FALSE(ReadFileBytes(shortFile, held));
  EXPECT_LT(held.size(), size_t(info.nFileSizeLow));
}

}  // namespace
