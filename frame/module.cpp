#include "frame/module.h"

#include "frame/strings.h"

#include <algorithm>

#include <shlobj.h>

#include "fileuse.h"
#include "ifnpub.h"
#include "iparamb2.h"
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

namespace {

std::vector<PluginClassEntry>& Entries() {
  static std::vector<PluginClassEntry> entries;
  return entries;
}

}  // namespace

PluginClassRegistrar::PluginClassRegistrar(const PluginClassEntry& entry) {
  Entries().push_back(entry);
}

void BindPluginInterfaces(const std::vector<PluginClassEntry>& entries) {
  // The published interfaces bind in this fixed order, whatever order their classes'
  // blocks bind in; interfaces not named here follow in entry order.
  static const TCHAR* const kOrder[] = {_T("Zvr3Mtl"), _T("Zvr3Zone"), _T("Zvr3Line"),
                                        _T("Zvr3MtlLine")};
  auto rank = [](FPInterfaceDesc* i) {
    for (int r = 0; r < int(std::size(kOrder)); ++r)
      if (_tcscmp(i->InternalName(), kOrder[r]) == 0) return r;
    return int(std::size(kOrder));
  };
  std::vector<std::pair<FPInterfaceDesc*, ClassDesc2*>> bindings;
  for (const PluginClassEntry& e : entries)
    for (FPInterfaceDesc* i : e.interfaces)
      if (i) bindings.emplace_back(i, e.desc);
  std::stable_sort(bindings.begin(), bindings.end(),
                   [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  for (auto& [i, desc] : bindings) i->SetClassDesc(desc);
}

int RegisterPluginClasses() {
  std::vector<ClassDesc*>& list = ClassDescList();
  if (!list.empty()) return 1;

  // The fixed order of the descriptors, by list index:
  //   0 material, 1 advanced-settings sub-material, 2 line-functions sub-material,
  //   3 zone, 4 stroke map, 5 reflection map, 6 line effect, 7 line set, 8 brush,
  //   9 brush detail, 10 file output, 11 polygon control, 12 normal-copy modifier,
  //   13 perspective camera modifier, 14 switch point, 15 perspective object modifier,
  //   16 material render element, 17 line render element, 18 line-merge helper.
  std::vector<PluginClassEntry> entries = Entries();
  auto by = [&](auto key) {
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const PluginClassEntry& a, const PluginClassEntry& b) { return key(a) < key(b); });
  };
  by([](const PluginClassEntry& e) { return e.listIndex; });
  for (const PluginClassEntry& e : entries) list.push_back(e.desc);

  by([](const PluginClassEntry& e) { return e.bindOrder; });
  for (const PluginClassEntry& e : entries)
    for (ParamBlockDesc2* b : e.blocks) b->SetClassDesc(e.desc);
  BindPluginInterfaces(entries);

  // Saved defaults become the defaults of every object made from now on.
  by([](const PluginClassEntry& e) { return e.loadOrder; });
  for (const PluginClassEntry& e : entries)
    if (e.loadDefaults) e.loadDefaults();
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
  // Read whatever the scene: a host keeps a run's outputs off it. (Named, not created.)
  wchar_t docs[MAX_PATH] = {};
  if (SHGetSpecialFolderPathW(nullptr, docs, CSIDL_COMMON_DOCUMENTS, FALSE))
    NoteKeptFile((MakeSettingsPaths(docs).settings + L"zevrin3.ini").c_str(),
                 "the module's settings file");
  return 1;
}

}  // extern "C"
