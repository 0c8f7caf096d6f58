#include "frame/module.h"

#include "frame/strings.h"
#include "resource.h"

namespace {
HINSTANCE g_moduleInstance = nullptr;
}

HINSTANCE GetModuleInstance() { return g_moduleInstance; }
void SetModuleInstance(HINSTANCE instance) { g_moduleInstance = instance; }

int PluginObjectCreated = 0;

std::vector<ClassDesc*>& ClassDescList() {
  static std::vector<ClassDesc*> list;
  return list;
}

int RegisterPluginClasses() {
  std::vector<ClassDesc*>& list = ClassDescList();
  if (!list.empty()) return 1;

  // The fixed order of the descriptors; each class joins at its place as it is built:
  //   0 material, 1 advanced-settings sub-material, 2 line-functions sub-material,
  //   3 zone, 4 stroke map, 5 reflection map, 6 line effect, 7 line set, 8 brush,
  //   9 brush detail, 10 file output, 11 polygon control, 12 normal-copy modifier,
  //   13 perspective camera modifier, 14 switch point, 15 perspective object modifier,
  //   16 material render element, 17 line render element, 18 line-merge helper.

  return 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetModuleInstance(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" {

const TCHAR* LibDescription() { return GetString(IDS_LIB_DESCRIPTION); }

int LibNumberClasses() { return int(ClassDescList().size()); }

ClassDesc* LibClassDesc(int i) {
  const std::vector<ClassDesc*>& list = ClassDescList();
  return i >= 0 && i < int(list.size()) ? list[i] : nullptr;
}

ULONG LibVersion() { return HOST_SDK_VERSION; }

ULONG CanAutoDefer() { return 1; }

int LibInitialize() {
  RegisterPluginClasses();
  return 1;
}

}  // extern "C"
