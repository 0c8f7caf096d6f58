#include "module.h"

#include <cstdio>

#include "text.h"

namespace {

using LibDescriptionFn = const TCHAR* (*)();
using LibNumberClassesFn = int (*)();
using LibClassDescFn = ClassDesc* (*)(int);
using LibVersionFn = ULONG (*)();
using LibInitializeFn = int (*)();

const char* SuperClassName(SClass_ID s) {
  switch (s) {
    case MATERIAL_CLASS_ID: return "material";
    case TEXMAP_CLASS_ID: return "texture map";
    case REF_TARGET_CLASS_ID: return "reference target";
    case RENDER_EFFECT_CLASS_ID: return "render effect";
    case RENDER_ELEMENT_CLASS_ID: return "render element";
    case OSM_CLASS_ID: return "object modifier";
    case WSM_CLASS_ID: return "world-space modifier";
    case HELPER_CLASS_ID: return "helper";
    default: return "other";
  }
}

}  // namespace

std::wstring ExeFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : p.substr(0, slash + 1);
}

HMODULE LoadModule(const std::wstring& path) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) {
    std::fprintf(stderr, "zhost: cannot load module %s (error %lu)\n", Utf8(path).c_str(),
                 GetLastError());
    return nullptr;
  }
  auto version = reinterpret_cast<LibVersionFn>(GetProcAddress(module, "LibVersion"));
  auto init = reinterpret_cast<LibInitializeFn>(GetProcAddress(module, "LibInitialize"));
  auto count = reinterpret_cast<LibNumberClassesFn>(GetProcAddress(module, "LibNumberClasses"));
  auto desc = reinterpret_cast<LibClassDescFn>(GetProcAddress(module, "LibClassDesc"));
  if (!version || !init || !count || !desc) {
    std::fprintf(stderr, "zhost: the library is not a plug-in module\n");
    FreeLibrary(module);
    return nullptr;
  }
  if (version() != HOST_SDK_VERSION) {
    std::fprintf(stderr, "zhost: module built for host version 0x%08lX, this host is 0x%08lX\n",
                 version(), HOST_SDK_VERSION);
    FreeLibrary(module);
    return nullptr;
  }
  if (!init()) {
    std::fprintf(stderr, "zhost: the module failed to initialise\n");
    FreeLibrary(module);
    return nullptr;
  }
  for (int i = 0, n = count(); i < n; ++i) GetClassRegistry().Add(desc(i));
  return module;
}

int PrintModuleInfo(HMODULE module) {
  auto description = reinterpret_cast<LibDescriptionFn>(GetProcAddress(module, "LibDescription"));
  auto version = reinterpret_cast<LibVersionFn>(GetProcAddress(module, "LibVersion"));
  auto defer = reinterpret_cast<LibVersionFn>(GetProcAddress(module, "CanAutoDefer"));
  auto count = reinterpret_cast<LibNumberClassesFn>(GetProcAddress(module, "LibNumberClasses"));
  auto desc = reinterpret_cast<LibClassDescFn>(GetProcAddress(module, "LibClassDesc"));

  std::printf("module:      %s\n", Utf8FromText(description ? description() : nullptr).c_str());
  std::printf("version:     0x%08lX\n", version());
  std::printf("auto defer:  %s\n", defer && defer() ? "yes" : "no");
  const int n = count();
  std::printf("classes:     %d\n", n);
  for (int i = 0; i < n; ++i) {
    ClassDesc* d = desc(i);
    if (!d) continue;
    auto* d2 = dynamic_cast<ClassDesc2*>(d);
    Class_ID id = d->ClassID();
    std::printf("  %2d  (0x%08lx, 0x%08lx)  0x%04lx %-20s %-7s %s", i, id.PartA(), id.PartB(),
                d->SuperClassID(), SuperClassName(d->SuperClassID()),
                d->IsPublic() ? "public" : "private", Utf8FromText(d->ClassName()).c_str());
    if (d2 && d2->InternalName()) std::printf("  [%s]", Utf8FromText(d2->InternalName()).c_str());
    const TCHAR* category = d->Category();
    if (category && *category) std::printf("  {%s}", Utf8FromText(category).c_str());
    std::printf("\n");
  }
  return 0;
}
