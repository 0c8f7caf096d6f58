#include "frame/strings.h"

#include <shlobj.h>

#include "frame/module.h"

const TCHAR* GetString(int id) {
  static TCHAR buffer[256];
  HINSTANCE instance = GetModuleInstance();
  if (!instance) return nullptr;
  // LoadString cuts the text to the buffer and terminates it.
  if (LoadString(instance, id, buffer, 256) <= 0) return nullptr;
  return buffer;
}

SettingsPaths MakeSettingsPaths(const wchar_t* commonDocuments) {
  SettingsPaths p;
  if (!commonDocuments || !*commonDocuments) return p;
  p.maker = std::wstring(commonDocuments) + L"\\KALDO";
  p.settings = p.maker + L"\\Zevrin3\\";
  return p;
}

// Each path is filled, and its folder created, on the first call that can name it; a
// shell that cannot name the common documents folder leaves both empty and creates
// nothing, so reads and writes in the folder fail softly.
const wchar_t* GetMakerFolder() {
  static std::wstring maker;
  if (maker.empty()) {
    wchar_t docs[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, docs, CSIDL_COMMON_DOCUMENTS, FALSE)) {
      maker = MakeSettingsPaths(docs).maker;
      CreateDirectoryW(maker.c_str(), nullptr);
    }
  }
  return maker.c_str();
}

const wchar_t* GetSettingsFolder() {
  static std::wstring settings;
  if (settings.empty()) {
    std::wstring maker = GetMakerFolder();
    if (!maker.empty()) {
      settings = maker + L"\\Zevrin3\\";
      CreateDirectoryW(settings.c_str(), nullptr);
    }
  }
  return settings.c_str();
}
