#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/output/line_render_element_rollout.h"
#include "frame/ini_handler.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "lines/brush_detail_pages.h"
#include "materials/maps/reflection_map.h"
#include "materials/maps/stroke_map.h"
#include "materials/mtl_render_element_rollout.h"
#include "materials/stroke_map_presets.h"
#include "materials/toon/polygon_editor.h"
#include "materials/toon/toon_mtl.h"
#include "resource.h"

#include <shlobj.h>

namespace {

std::wstring Wide(const TCHAR* s) {
#ifdef UNICODE
  return s;
#else
  wchar_t w[512];
  MultiByteToWideChar(CP_ACP, 0, s, -1, w, 512);
  return w;
#endif
}

TEST(StringTable, TextsShareOneBuffer) {
  const TCHAR* first = GetString(IDS_LIB_DESCRIPTION);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Wide(first), L"Zevrin 3 (KALDO)");
  const TCHAR* second = GetString(IDS_UNDO_PARAMETER);
  EXPECT_EQ(second, first) << "one module-wide buffer";
  EXPECT_EQ(Wide(second), L"パラメータ") << "Japanese texts survive the build's text type";
  EXPECT_EQ(Wide(first), L"パラメータ") << "the first text is gone";
}

// The object pick dialogs' titles and buttons, as users see them.
TEST(StringTable, ObjectPickTexts) {
  const struct {
    int id;
    const wchar_t* text;
  } texts[] = {
      {IDS_OBJECT_ADD_TITLE, L"オブジェクトの追加"},
      {IDS_OBJECT_ADD_BUTTON, L"追加"},
      {IDS_OBJECT_DELETE_TITLE, L"オブジェクトの削除"},
      {IDS_OBJECT_DELETE_BUTTON, L"削除"},
  };
  for (const auto& t : texts) {
    const TCHAR* s = GetString(t.id);
    ASSERT_NE(s, nullptr) << t.id;
    EXPECT_EQ(Wide(s), t.text) << t.id;
  }
}

TEST(StringTable, MissingTextOrHandleGivesNull) {
  EXPECT_EQ(GetString(4242), nullptr);
  HINSTANCE saved = GetModuleInstance();
  SetModuleInstance(nullptr);
  EXPECT_EQ(GetString(IDS_LIB_DESCRIPTION), nullptr);
  EXPECT_EQ(LibDescription(), nullptr);
  SetModuleInstance(saved);
}

bool IsFolder(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The module's preset lists make the folders while it loads (see the module-load tests).
TEST(SettingsFolder, LiesUnderCommonDocuments) {
  wchar_t docs[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, docs, 46, FALSE));
  const std::wstring maker = std::wstring(docs) + L"\\KALDO";
  const std::wstring settings = maker + L"\\Zevrin3\\";
  EXPECT_EQ(std::wstring(GetSettingsFolder()), settings);
  EXPECT_EQ(std::wstring(GetMakerFolder()), maker);
  EXPECT_TRUE(IsFolder(maker));
  EXPECT_TRUE(IsFolder(settings));
  EXPECT_EQ(settings.back(), L'\\');
  EXPECT_NE(maker.back(), L'\\');
}

// Each file of settings or presets the module keeps is one of its own, in the settings folder:
// a list of presets written elsewhere, or over another's file, is lost to its dialog.
TEST(SettingsFolder, HoldsEachFileOfSettingsUnderItsOwnName) {
  const std::wstring settings = GetSettingsFolder();
  ASSERT_FALSE(settings.empty());
  ZevrinIni main;
  const std::pair<const IniHandler*, const wchar_t*> files[] = {
      {&main, L"zevrin3.ini"},
      {&BrushPresetFile(), L"zevrin3_preset_line_brush.txt"},
      {&StrokePresetFile(), L"zevrin3_preset_line_stroke.txt"},
      {&LineElemPresetFile(), L"zevrin3_preset_lineelem.txt"},
      {&MtlElemPresetFile(), L"zevrin3_preset_mtlelem.txt"},
      {&StrokeMapPresetFile(), L"zevrin3_preset_stroke.txt"},
      {&StrokeDefaultsFile(), L"zevrin3_stroke.ini"},
      {&RefMapDefaultsFile(), L"zevrin3_refmap.ini"},
      {&GetGradationDefaults(), L"zevrin3_gradation.ini"},
      {&GetGradationPresets(), L"zevrin3_preset_gradation.txt"},
      {&GetHiDesignPresets(), L"zevrin3_preset_hidesign.txt"},
  };
  for (const auto& [file, name] : files) {
    // (The folder ends in a separator and each name is given with one: Windows reads the two as one.)
    EXPECT_EQ(std::wstring(file->GetPath()), settings + L"\\" + name) << name;
  }
}

TEST(SettingsFolder, UnnamedDocumentsFolderGivesEmptyPaths) {
  EXPECT_TRUE(MakeSettingsPaths(nullptr).maker.empty());
  EXPECT_TRUE(MakeSettingsPaths(L"").settings.empty());
  SettingsPaths p = MakeSettingsPaths(L"C:\\Docs");
  EXPECT_EQ(p.maker, L"C:\\Docs\\KALDO");
  EXPECT_EQ(p.settings, L"C:\\Docs\\KALDO\\Zevrin3\\");
}

}  // namespace
