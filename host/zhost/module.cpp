#include "module.h"

#include <cstdio>

#include "iparamb2.h"
#include "ifnpub.h"
#include "objectlists.h"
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

// ---------------------------------------------------------------------------------------
// class reference

namespace {

// A label from the class's string table, in UTF-8 whatever the host's text type.
std::string Label(ClassDesc2* d, int id) {
  if (!id || !d->HInstance()) return std::string();
  const wchar_t* text = nullptr;
  const int n = LoadStringW(d->HInstance(), UINT(id), reinterpret_cast<wchar_t*>(&text), 0);
  return n > 0 ? Utf8(std::wstring(text, size_t(n))) : std::string();
}

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Numbers(std::initializer_list<float> values) {
  std::string out = "[";
  for (float v : values) {
    if (out.size() > 1) out += ", ";
    out += Number(v);
  }
  out += ']';
  return out;
}

// Table cells hold no bars or line breaks.
std::string Cell(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += "\\|";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out;
}

std::string DefaultText(const ParamDef& d) {
  std::string out;
  if (d.IsTab()) {
    if (d.tabSize <= 0) return "empty";
    out = std::to_string(d.tabSize);
    out += " entries";
    return out;
  }
  const PB2Value& v = d.def;
  switch (BaseType(d.type)) {
    case TYPE_INT: return std::to_string(v.i);
    case TYPE_BOOL: return v.i ? "on" : "off";
    case TYPE_FLOAT:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD: return Number(v.f);
    case TYPE_RGBA:
    case TYPE_POINT3: return Numbers({v.p.x, v.p.y, v.p.z});
    case TYPE_FRGBA: return Numbers({v.a.r, v.a.g, v.a.b, v.a.a});
    case TYPE_STRING:
    case TYPE_FILENAME:
      out = '"';
      out += Utf8FromText(v.s);
      out += '"';
      return out;
    case TYPE_TIMEVALUE:
      out = "frame ";
      out += Number(float(v.i) / float(GetCOREInterface()->GetTicksPerFrame()));
      return out;
    default: return "none";
  }
}

void PrintBlock(ClassDesc2* cd, ParamBlockDesc2* bd) {
  std::printf("\n### block `%s` (id %d)\n\n", Utf8FromText(bd->InternalName()).c_str(), int(bd->ID()));
  if (bd->Count() == 0) {
    std::printf("No parameters.\n");
    return;
  }
  std::printf("| parameter | type | default | range | animatable | table | label |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (int i = 0; i < bd->Count(); ++i) {
    const ParamDef* d = bd->GetParamDefByIndex(i);
    if (!d) continue;
    std::string range;
    if (d->hasRange) {
      range = Number(d->rangeLo);
      range += " to ";
      range += Number(d->rangeHi);
    }
    std::printf("| `%s` | %s | %s | %s | %s | %s | %s |\n", Utf8FromText(d->internalName).c_str(),
                Cell(Utf8FromText(FPTypeName(BaseType(d->type)))).c_str(), Cell(DefaultText(*d)).c_str(),
                range.c_str(), (d->flags & P_ANIMATABLE) && d->IsAnimatableType() ? "yes" : "",
                d->IsTab() ? "yes" : "", Cell(Label(cd, d->nameStringId)).c_str());
  }
}

void PrintInterface(const FPInterfaceDesc* fd) {
  std::printf("\n### interface `%s`\n\n", Utf8FromText(fd->InternalName()).c_str());
  std::printf("| function | result | arguments |\n|---|---|---|\n");
  for (int i = 0; i < fd->NumFunctions(); ++i) {
    const FPFunctionDef* fn = fd->GetFunction(i);
    if (!fn) continue;
    std::string args;
    for (const FPParamDef& a : fn->params) {
      if (!args.empty()) args += ", ";
      args += '`';
      args += Utf8FromText(a.internalName);
      args += "`: ";
      args += Utf8FromText(FPTypeName(a.type));
    }
    std::printf("| `%s` | %s | %s |\n", Utf8FromText(fn->internalName).c_str(),
                Utf8FromText(FPTypeName(fn->resultType)).c_str(), args.c_str());
  }
}

// The lists an object of the class offers: asked of a new object, which goes again.
std::vector<std::string> ObjectLists(ClassDesc2* cd) {
  std::vector<std::string> names;
  auto* made = static_cast<Animatable*>(cd->Create(FALSE));
  if (!made) return names;
  if (auto* lists = dynamic_cast<IObjectLists*>(made))
    for (int i = 0; i < lists->NumObjectLists(); ++i)
      if (const TCHAR* n = lists->ObjectListName(i)) names.push_back(Utf8FromText(n));
  if (auto* target = dynamic_cast<ReferenceTarget*>(made)) target->DeleteMe();
  else made->DeleteThis();
  return names;
}

void PrintClass(ClassDesc2* cd) {
  const Class_ID id = cd->ClassID();
  std::printf("## %s\n\n%s: %s, class ID (0x%08lx, 0x%08lx)\n", Utf8FromText(cd->InternalName()).c_str(),
              Utf8FromText(cd->ClassName()).c_str(), SuperClassName(cd->SuperClassID()), id.PartA(),
              id.PartB());
  for (int i = 0; i < cd->NumParamBlockDescs(); ++i)
    if (ParamBlockDesc2* bd = cd->GetParamBlockDesc(i)) PrintBlock(cd, bd);
  const std::vector<std::string> lists = ObjectLists(cd);
  if (!lists.empty()) {
    std::printf("\nLists (`lists`):");
    for (size_t i = 0; i < lists.size(); ++i) std::printf("%s `%s`", i ? "," : "", lists[i].c_str());
    std::printf("\n");
  }
  for (int i = 0; i < cd->NumInterfaces(); ++i)
    if (const FPInterfaceDesc* fd = cd->GetInterfaceAt(i)) PrintInterface(fd);
  std::printf("\n");
}

}  // namespace

std::vector<std::string> ClassInternalNames() {
  std::vector<std::string> names;
  const ClassRegistry& registry = GetClassRegistry();
  for (int i = 0; i < registry.Count(); ++i)
    if (auto* d2 = dynamic_cast<ClassDesc2*>(registry.Get(i)); d2 && d2->InternalName())
      names.push_back(Utf8FromText(d2->InternalName()));
  return names;
}

int PrintClassReference(HMODULE module, const std::vector<std::wstring>& names) {
  std::vector<ClassDesc2*> classes;
  if (names.empty()) {
    auto count = reinterpret_cast<LibNumberClassesFn>(GetProcAddress(module, "LibNumberClasses"));
    auto desc = reinterpret_cast<LibClassDescFn>(GetProcAddress(module, "LibClassDesc"));
    for (int i = 0, n = count(); i < n; ++i)
      if (auto* d2 = dynamic_cast<ClassDesc2*>(desc(i)); d2 && d2->InternalName()) classes.push_back(d2);
  } else {
    for (const std::wstring& name : names) {
      ClassDesc2* d = GetClassRegistry().FindByInternalName(TextFromUtf8(Utf8(name)).c_str());
      if (!d) {
        const std::string hint = DidYouMean(Utf8(name), ClassInternalNames());
        std::fprintf(stderr, "zhost: no class named \"%s\"%s (zhost info lists them)\n", Utf8(name).c_str(),
                     hint.c_str());
        return 1;
      }
      classes.push_back(d);
    }
  }
  if (names.empty())
    std::printf("# Parameter reference\n\n"
                "The classes of the module, as `zhost info --all` prints them (regenerate this file with\n"
                "`./scripts/run.sh info --all > docs/parameters.md`). Parameters are set by their internal\n"
                "names in `params`, lists in `lists`, functions in `calls`; see the README.\n\n");
  for (ClassDesc2* d : classes) PrintClass(d);
  return 0;
}
