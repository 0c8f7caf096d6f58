// File names as a binary scene stores and reads them: relative to the scene file's folder
// when the two share a folder below the drive's root, whole otherwise; read back against
// the folder the scene file was named in, and as they stand in files of the first version.
#include <gtest/gtest.h>

#include <windows.h>

#include "isave.h"

namespace {

TEST(SceneFileNames, StoredRelativeToTheSceneFilesFolderWhenTheyShareOneBelowTheRoot) {
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  const std::wstring here = std::wstring(current) + L"\\";
  struct Case {
    std::wstring folder, name, stored;
  } cases[] = {
      {L"Z:\\a\\b\\", L"Z:\\a\\b\\t.png", L"t.png"},
      {L"Z:\\a\\b", L"Z:\\a\\b\\sub\\t.png", L"sub\\t.png"},
      {L"Z:\\a\\b\\", L"Z:\\a\\c\\t.png", L"..\\c\\t.png"},
      {L"Z:\\a\\b\\c\\", L"Z:\\a\\t.png", L"..\\..\\t.png"},
      {L"Z:/a/b/", L"z:\\A\\B\\t.png", L"t.png"},                // slashes and letter case
      {L"Z:\\a\\b\\", L"Z:\\a\\b\\x\\..\\t.png", L"t.png"},       // folded
      {L"Z:\\a\\b\\", L"Z:\\other\\t.png", L"Z:\\other\\t.png"},  // the root alone in common
      {L"Z:\\a\\b\\", L"C:\\a\\b\\t.png", L"C:\\a\\b\\t.png"},     // another drive
      {L"Z:\\a\\b\\", L"", L""},
      {L"", L"sub\\t.png", L"sub\\t.png"},                           // no scene folder
      {here + L"scenes\\", L"scenes\\t.png", L"t.png"},              // from the current folder
      {here, L"scenes\\t.png", L"scenes\\t.png"},
      // a name that is the scene's folder itself, or a folder above it: its last part stays
      {L"Z:\\a\\b\\", L"Z:\\a\\b", L"..\\b"},
      {L"Z:\\a\\b\\c\\", L"Z:\\a\\b", L"..\\..\\b"},
      // network names, of the scene or of the file: as given
      {L"\\\\server\\share\\scenes\\", L"sub\\t.png", L"sub\\t.png"},
      {L"\\\\server\\share\\scenes\\", L"\\\\server\\share\\scenes\\t.png", L"\\\\server\\share\\scenes\\t.png"},
      {L"Z:\\a\\b\\", L"\\\\server\\share\\x\\..\\t.png", L"\\\\server\\share\\x\\..\\t.png"},
  };
  for (const Case& c : cases) {
    MemSave save;
    save.SetSceneFolder(c.folder);
    EXPECT_EQ(save.StoredFileName(c.name), c.stored) << std::string(c.folder.begin(), c.folder.end()) << " | "
                                                     << std::string(c.name.begin(), c.name.end());
  }
  MemSave save;
  save.SetSceneFolder(L"Z:\\a\\b\\");
  EXPECT_EQ(save.StoredFileName(std::string("Z:\\a\\b\\c\\t.png")), "c\\t.png") << "in the system code page";
}

TEST(SceneFileNames, ReadAgainstTheFolderTheSceneFileWasNamedIn) {
  struct Case {
    std::wstring folder;
    bool relative;  // a file of version 2
    std::wstring stored, name;
  } cases[] = {
      {L"scenes\\", true, L"t.png", L"scenes\\t.png"},
      {L"scenes", true, L"..\\t.png", L"scenes\\..\\t.png"},
      {L"Z:/a/", true, L"sub\\t.png", L"Z:/a/sub\\t.png"},
      {L"", true, L"t.png", L"t.png"},
      {L"scenes\\", true, L"Z:\\x\\t.png", L"Z:\\x\\t.png"},
      {L"scenes\\", true, L"\\x\\t.png", L"\\x\\t.png"},
      {L"scenes\\", true, L"/x/t.png", L"/x/t.png"},  // never stored by this system: absolute all the same
      {L"scenes\\", true, L"", L""},
      {L"scenes\\", false, L"t.png", L"t.png"},  // version 1: as the saving run named it
      {L"scenes\\", true, L"Z:", L"Z:"},           // a drive alone: absolute
      {L"scenes\\", true, L"Z", L"scenes\\Z"},     // one character: a name in the folder
  };
  for (const Case& c : cases) {
    MemLoad load("");
    load.SetSceneFolder(c.folder, c.relative);
    EXPECT_EQ(load.LoadedFileName(c.stored), c.name) << std::string(c.stored.begin(), c.stored.end());
  }
  MemLoad load("");
  load.SetSceneFolder(L"scenes\\");
  EXPECT_EQ(load.LoadedFileName(std::string("t.png")), "scenes\\t.png") << "in the system code page";
}

}  // namespace
