// zhost: the stand-in host program. It loads the module as the host application does and
// reports what the module offers.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host.h"

namespace {

using LibDescriptionFn = const TCHAR* (*)();
using LibNumberClassesFn = int (*)();
using LibClassDescFn = ClassDesc* (*)(int);
using LibVersionFn = ULONG (*)();
using LibInitializeFn = int (*)();

// The terminal reads UTF-8 whatever the build's text type.
std::string Utf8(const TCHAR* text) {
  if (!text) return "(null)";
#ifdef UNICODE
  const wchar_t* wide = text;
  std::wstring holder;
#else
  int wn = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring holder(wn > 0 ? wn - 1 : 0, L'\0');
  if (wn > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, holder.data(), wn);
  const wchar_t* wide = holder.c_str();
#endif
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  return out;
}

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

std::wstring ExeFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : p.substr(0, slash + 1);
}

int Usage() {
  std::printf(
      "usage: zhost [info] [--module PATH]\n"
      "  info   load the module and list its description, version and classes\n");
  return 1;
}

// Loads the module the way the host does: the library, its version check, LibInitialize,
// then every class descriptor into the host's class registry.
HMODULE LoadModule(const std::wstring& path) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) {
    std::fprintf(stderr, "zhost: cannot load module (error %lu)\n", GetLastError());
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

int Info(HMODULE module) {
  auto description = reinterpret_cast<LibDescriptionFn>(GetProcAddress(module, "LibDescription"));
  auto version = reinterpret_cast<LibVersionFn>(GetProcAddress(module, "LibVersion"));
  auto defer = reinterpret_cast<LibVersionFn>(GetProcAddress(module, "CanAutoDefer"));
  auto count = reinterpret_cast<LibNumberClassesFn>(GetProcAddress(module, "LibNumberClasses"));
  auto desc = reinterpret_cast<LibClassDescFn>(GetProcAddress(module, "LibClassDesc"));

  std::printf("module:      %s\n", Utf8(description ? description() : nullptr).c_str());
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
                d->IsPublic() ? "public" : "private", Utf8(d->ClassName()).c_str());
    if (d2 && d2->InternalName()) std::printf("  [%s]", Utf8(d2->InternalName()).c_str());
    const TCHAR* category = d->Category();
    if (category && *category) std::printf("  {%s}", Utf8(category).c_str());
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 bytes pass through unchanged
  std::wstring command = L"info";
  std::wstring modulePath = ExeFolder() + L"Zevrin3.dlt";
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--module" && i + 1 < argc) {
      modulePath = argv[++i];
    } else if (a == L"info") {
      command = a;
    } else {
      return Usage();
    }
  }
  GetCOREInterface()->SetQuietMode(true);
  HMODULE module = LoadModule(modulePath);
  if (!module) return 1;
  int rc = 1;
  if (command == L"info") rc = Info(module);
  std::fflush(stdout);
  return rc;
}
