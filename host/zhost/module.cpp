/*
 * Loads a plug-in module the way the host does, lists what it holds, and prints a Markdown
 * reference of its classes. LoadModule resolves the module's exported Lib* functions, checks its
 * version, initialises it and adds its class descriptors to the class registry. When loading
 * fails, LoadFailure inspects the file to say why. PrintModuleInfo and PrintClassReference look up
 * the same exports again by name. Lookups by internal name go through the registry, so they find
 * module classes only after LoadModule has registered them.
 */
#include "module.h"

#include <cstdio>
#include <map>
#include <string>

#include "iparamb2.h"
#include "ifnpub.h"
#include "objectlists.h"
#include "host_reference.h"
#include "scene_curves.h"
#include "text.h"
#include "whole_file.h"

namespace {

using LibDescriptionFn = const TCHAR* (*)();
using LibNumberClassesFn = int (*)();
using LibClassDescFn = ClassDesc* (*)(int);
using LibVersionFn = ULONG (*)();
using LibInitializeFn = int (*)();

// Any superclass ID not listed here prints as "other".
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

// The machine a Windows executable file is built for (0x8664 x64, 0x14c x86), 0 when the
// file is no such executable.
unsigned ExecutableMachine(const std::wstring& path) {
  // A file that cannot be opened answers 0, which LoadFailure reports as "not a module".
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return 0;
  unsigned char dos[0x40] = {}, pe[6] = {};
  // Reads the 64-byte DOS header; only a file starting with "MZ" goes on.
  bool ok = std::fread(dos, 1, sizeof dos, f) == sizeof dos && dos[0] == 'M' && dos[1] == 'Z';
  if (ok) {
    // The header's last four bytes, little-endian, hold the offset of the PE signature; for
    // example, bytes 80 00 00 00 give 0x80.
    const unsigned long at = dos[0x3C] | dos[0x3D] << 8 | dos[0x3E] << 16 | unsigned(dos[0x3F]) << 24;
    // The offset is capped before the cast to long; the read takes "PE\0\0" and the two bytes
    // after it, which are the machine field.
    ok = at <= 0x10000000 && std::fseek(f, long(at), SEEK_SET) == 0 && std::fread(pe, 1, sizeof pe, f) == sizeof pe &&
         pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0;
  }
  std::fclose(f);
  // The machine field is little-endian: bytes 64 86 give 0x8664.
  return ok ? unsigned(pe[4] | pe[5] << 8) : 0;
}

// A code not listed here is shown as "another machine".
const char* MachineName(unsigned machine) {
  switch (machine) {
    case 0x8664: return "64-bit x64";
    case 0x14c: return "32-bit x86";
    case 0xAA64: return "64-bit ARM";
    default: return "another machine";
  }
}

// Why the library at path did not load (error: LoadLibrary's), told from its file.
std::string LoadFailure(const std::wstring& path, DWORD error) {
  // The causes are tried from the coarsest to the finest: no file, a folder, no PE image, a
  // different machine, then a missing dependency from the error code; otherwise the raw error
  // number is printed.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "the file does not exist";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder, not a module";
  const unsigned machine = ExecutableMachine(path);
  if (!machine) return "the file is not a module (no Windows library)";
  // The host's own machine follows from its pointer size: 8 bytes gives 0x8664, anything else
  // 0x14c. A 64-bit ARM module loaded by an x64 zhost is therefore reported as a mismatch.
  const unsigned own = sizeof(void*) == 8 ? 0x8664 : 0x14c;
  if (machine != own)
    return std::string("the module is built for ") + MachineName(machine) + ", this zhost is " +
           MachineName(own) + ": use the zhost of the module's build";
  if (error == ERROR_MOD_NOT_FOUND) return "a library the module needs is missing (error 126)";
  return "error " + std::to_string(error);
}

}  // namespace

std::wstring ExeFolder() {
  wchar_t path[MAX_PATH] = {};
  // A null module handle asks for the path of the running executable itself.
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return whole_file::FolderOf(path);
}

HMODULE LoadModule(const std::wstring& path) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) {
    // The error is read at once, before the file calls in LoadFailure can overwrite it.
    const DWORD error = GetLastError();
    std::fprintf(stderr, "zhost: cannot load module %s: %s\n", Utf8(path).c_str(),
                 LoadFailure(path, error).c_str());
    return nullptr;
  }
  auto version = reinterpret_cast<LibVersionFn>(GetProcAddress(module, "LibVersion"));
  auto init = reinterpret_cast<LibInitializeFn>(GetProcAddress(module, "LibInitialize"));
  auto count = reinterpret_cast<LibNumberClassesFn>(GetProcAddress(module, "LibNumberClasses"));
  auto desc = reinterpret_cast<LibClassDescFn>(GetProcAddress(module, "LibClassDesc"));
  // All four exports must be present; if any is missing, the library is freed and treated as no
  // plug-in.
  if (!version || !init || !count || !desc) {
    std::fprintf(stderr, "zhost: the library is not a plug-in module\n");
    FreeLibrary(module);
    return nullptr;
  }
  // The version must equal HOST_SDK_VERSION exactly; version() is called a second time only for
  // the message.
  if (version() != HOST_SDK_VERSION) {
    std::fprintf(stderr, "zhost: module built for host version 0x%08lX, this host is 0x%08lX\n",
                 version(), HOST_SDK_VERSION);
    FreeLibrary(module);
    return nullptr;
  }
  // LibInitialize runs only after the version check passes; a zero result frees the module.
  if (!init()) {
    std::fprintf(stderr, "zhost: the module failed to initialise\n");
    FreeLibrary(module);
    return nullptr;
  }
  // Registration happens only after initialisation succeeds, with descriptors added in index order
  // as LibClassDesc returns them.
  for (int i = 0, n = count(); i < n; ++i) GetClassRegistry().Add(desc(i));
  return module;
}

// LibDescription and CanAutoDefer are optional: if LibDescription is missing, nullptr is printed
// through Utf8FromText, and if CanAutoDefer is missing, "no" is printed. The result is always 0.
int PrintModuleInfo(HMODULE module) {
  auto description = reinterpret_cast<LibDescriptionFn>(GetProcAddress(module, "LibDescription"));
  auto version = reinterpret_cast<LibVersionFn>(GetProcAddress(module, "LibVersion"));
  // CanAutoDefer is called through the LibVersion signature, and any nonzero result prints "yes".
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
    // Null descriptors are skipped, but i keeps the module's own numbering in the listing.
    if (!d) continue;
    // Only a ClassDesc2 has an internal name, printed in brackets; the category, in braces, is
    // printed only when it is not empty.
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

// The module's notes for its reference: a UTF-8 text resource REFERENCE_NOTES, if it has
// one, of lines "[Class]" opening a class, "param = one line" describing a parameter of
// it ("* = ..." the class itself), and "@name = text" naming a text that "{name}" stands
// for in later lines (the meanings of a choice many parameters share). "#" starts a comment.
class ReferenceNotes {
 public:
  explicit ReferenceNotes(HMODULE module) {
    // Type 10 is RT_RCDATA. Each step tolerates a null result, so a module without notes leaves
    // notes_ empty.
    HRSRC found = module ? FindResourceW(module, L"REFERENCE_NOTES", MAKEINTRESOURCEW(10)) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* text = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!text) return;
    // The resource is not NUL-terminated, so its length comes from SizeofResource.
    Parse(std::string(text, SizeofResource(module, found)));
  }

  // The note of a parameter ("*": of the class); empty when there is none.
  std::string Of(const std::string& cls, const std::string& param) const {
    // Keys are "Class.param", so an unknown class or parameter simply yields an empty note.
    auto it = notes_.find(cls + "." + param);
    return it == notes_.end() ? std::string() : it->second;
  }

 private:
  static std::string Trim(const std::string& s) {
    // Trimming removes CR as well, so files with CRLF line ends parse the same way; an all-blank
    // string gives an empty result.
    const size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  }

  void Parse(const std::string& text) {
    std::map<std::string, std::string> named;
    std::string cls;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      // The last line may lack a newline; in that case it ends at text.size(), and at moves past
      // the end.
      const std::string line = Trim(text.substr(at, end - at));
      at = end + 1;
      // "#" counts only at the start of a trimmed line; later in a line it is part of the value.
      if (line.empty() || line[0] == '#') continue;
      // A header changes the current class for the lines that follow; "[ A ]" gives "A".
      if (line.front() == '[' && line.back() == ']') {
        cls = Trim(line.substr(1, line.size() - 2));
        continue;
      }
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = Trim(line.substr(0, eq));
      std::string value = Trim(line.substr(eq + 1));
      // Each "{name}" is replaced, left to right, by the named text, and an unknown name by
      // nothing. An unclosed brace stops the expansion and leaves the rest as written. Named texts
      // are expanded when they are defined, so "@onoff = 0 off, 1 on" followed by "mode = Mode:
      // {onoff}" stores "Mode: 0 off, 1 on".
      for (size_t open; (open = value.find('{')) != std::string::npos;) {
        const size_t close = value.find('}', open);
        if (close == std::string::npos) break;
        auto it = named.find(value.substr(open + 1, close - open - 1));
        value.replace(open, close - open + 1, it == named.end() ? std::string() : it->second);
      }
      // "@" names are shared by all classes, and a later definition replaces an earlier one. A
      // lone "@" is kept as a parameter key. Parameter lines before any header are dropped. For a
      // duplicate key, the last line wins.
      if (key.size() > 1 && key[0] == '@') named[key.substr(1)] = value;
      else if (!cls.empty()) notes_[cls + "." + key] = value;
    }
  }

  std::map<std::string, std::string> notes_;
};

// A label from the class's string table, in UTF-8 whatever the host's text type.
std::string Label(ClassDesc2* d, int id) {
  // An id of 0, or a descriptor without an instance handle, gives no label.
  if (!id || !d->HInstance()) return std::string();
  const wchar_t* text = nullptr;
  // With a buffer length of 0, LoadStringW stores a pointer to the resource string itself; that
  // string is not NUL-terminated, so its length n is used.
  const int n = LoadStringW(d->HInstance(), UINT(id), reinterpret_cast<wchar_t*>(&text), 0);
  return n > 0 ? Utf8(std::wstring(text, size_t(n))) : std::string();
}

std::string Number(float v) {
  char text[32];
  // %g keeps output short: 0.5 prints "0.5" and 1000000 prints "1e+06".
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Numbers(std::initializer_list<float> values) {
  std::string out = "[";
  for (float v : values) {
    // A size above 1 means a number already follows "["; {1, 2, 3} gives "[1, 2, 3]".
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
  // For a table, the default shown is its entry count, for example tabSize 3 gives "3 entries".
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
    // TYPE_RGBA is shown with three components, like a point; TYPE_FRGBA with four.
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
      // A time default is stored in ticks and divided by ticks per frame: 960 ticks at 160 per
      // frame gives "frame 6".
      out += Number(float(v.i) / float(GetCOREInterface()->GetTicksPerFrame()));
      return out;
    default: return "none";
  }
}

void PrintBlock(ClassDesc2* cd, ParamBlockDesc2* bd, const ReferenceNotes& notes) {
  std::printf("\n### block `%s` (id %d)\n\n", Utf8FromText(bd->InternalName()).c_str(), int(bd->ID()));
  // The heading is printed even for a block with no parameters.
  if (bd->Count() == 0) {
    std::printf("No parameters.\n");
    return;
  }
  std::printf("| parameter | type | default | range | animatable | table | label | description |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  const std::string cls = Utf8FromText(cd->InternalName());
  for (int i = 0; i < bd->Count(); ++i) {
    const ParamDef* d = bd->GetParamDefByIndex(i);
    if (!d) continue;
    std::string range;
    if (d->hasRange) {
      range = Number(d->rangeLo);
      range += " to ";
      range += Number(d->rangeHi);
    }
    // A negative notAbove means no parameter caps this one; otherwise the cap is appended, as in
    // "0 to 100, at most `max`".
    if (const ParamDef* top = d->notAbove >= 0 ? bd->GetParamDef(ParamID(d->notAbove)) : nullptr) {
      if (!range.empty()) range += ", ";
      range += "at most `" + Utf8FromText(top->internalName) + "`";
    }
    const std::string name = Utf8FromText(d->internalName);
    // A parameter counts as animatable only when it has the flag and an animatable type. Notes are
    // keyed by the class and parameter internal names.
    std::printf("| `%s` | %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(),
                Cell(Utf8FromText(FPTypeName(BaseType(d->type)))).c_str(), Cell(DefaultText(*d)).c_str(),
                range.c_str(), (d->flags & P_ANIMATABLE) && d->IsAnimatableType() ? "yes" : "",
                d->IsTab() ? "yes" : "", Cell(Label(cd, d->nameStringId)).c_str(),
                Cell(notes.Of(cls, name)).c_str());
  }
}

void PrintInterface(const FPInterfaceDesc* fd) {
  std::printf("\n### interface `%s`\n\n", Utf8FromText(fd->InternalName()).c_str());
  std::printf("| function | result | arguments |\n|---|---|---|\n");
  for (int i = 0; i < fd->NumFunctions(); ++i) {
    const FPFunctionDef* fn = fd->GetFunction(i);
    if (!fn) continue;
    std::string args;
    // Arguments are joined as "`name`: type", separated by commas.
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

// The lists and curves an object of the class offers: asked of a new object, which goes
// again.
struct Offered {
  std::vector<std::string> lists;
  std::vector<CurveInfo> curves;
};
// A temporary instance is made with Create(FALSE) just to ask it; a null result gives an empty
// Offered.
Offered OfferedBy(ClassDesc2* cd) {
  Offered offered;
  auto* made = static_cast<Animatable*>(cd->Create(FALSE));
  if (!made) return offered;
  // Only objects that implement IObjectLists report lists, and null list names are skipped.
  if (auto* lists = dynamic_cast<IObjectLists*>(made))
    for (int i = 0; i < lists->NumObjectLists(); ++i)
      if (const TCHAR* n = lists->ObjectListName(i)) offered.lists.push_back(Utf8FromText(n));
  offered.curves = DescribeCurves(made);
  // A ReferenceTarget is released with DeleteMe, and any other Animatable with DeleteThis.
  if (auto* target = dynamic_cast<ReferenceTarget*>(made)) target->DeleteMe();
  else made->DeleteThis();
  return offered;
}

void PrintCurves(const std::string& cls, const std::vector<CurveInfo>& curves, const ReferenceNotes& notes) {
  std::printf("\nCurves (`curves`), each a list of points from left to right (see the README):\n\n");
  std::printf("| curve | x range | y range | default | description |\n|---|---|---|---|---|\n");
  // Each range prints its x component as the low bound and y as the high bound. Curve notes are
  // keyed by curve name, which shares the class's note namespace with its parameters.
  for (const CurveInfo& c : curves)
    std::printf("| `%s` | %s to %s | %s to %s | `%s` | %s |\n", c.name.c_str(), Number(c.xRange.x).c_str(),
                Number(c.xRange.y).c_str(), Number(c.yRange.x).c_str(), Number(c.yRange.y).c_str(),
                Cell(c.points).c_str(), Cell(notes.Of(cls, c.name)).c_str());
}

// The section order is heading and IDs, the class note "*", parameter blocks, lists, curves, then
// interfaces.
void PrintClass(ClassDesc2* cd, const ReferenceNotes& notes) {
  const Class_ID id = cd->ClassID();
  const std::string cls = Utf8FromText(cd->InternalName());
  std::printf("## %s\n\n%s: %s, class ID (0x%08lx, 0x%08lx)\n", cls.c_str(),
              Utf8FromText(cd->ClassName()).c_str(), SuperClassName(cd->SuperClassID()), id.PartA(),
              id.PartB());
  if (const std::string what = notes.Of(cls, "*"); !what.empty()) std::printf("\n%s\n", what.c_str());
  for (int i = 0; i < cd->NumParamBlockDescs(); ++i)
    if (ParamBlockDesc2* bd = cd->GetParamBlockDesc(i)) PrintBlock(cd, bd, notes);
  // Printing a class therefore constructs and destroys one instance of it.
  const Offered offered = OfferedBy(cd);
  const std::vector<std::string>& lists = offered.lists;
  if (!lists.empty()) {
    std::printf("\nLists (`lists`):");
    for (size_t i = 0; i < lists.size(); ++i) std::printf("%s `%s`", i ? "," : "", lists[i].c_str());
    std::printf("\n");
  }
  if (!offered.curves.empty()) PrintCurves(cls, offered.curves, notes);
  for (int i = 0; i < cd->NumInterfaces(); ++i)
    if (const FPInterfaceDesc* fd = cd->GetInterfaceAt(i)) PrintInterface(fd);
  std::printf("\n");
}

}  // namespace

// Walks the whole registry, the host's classes included, keeping only ClassDesc2 entries that have
// an internal name.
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
  std::vector<std::string> hostClasses;
  if (names.empty()) {
    auto count = reinterpret_cast<LibNumberClassesFn>(GetProcAddress(module, "LibNumberClasses"));
    auto desc = reinterpret_cast<LibClassDescFn>(GetProcAddress(module, "LibClassDesc"));
    // In the all-classes mode, descriptors come straight from the module's exports rather than the
    // registry; those without an internal name are left out.
    for (int i = 0, n = count(); i < n; ++i)
      if (auto* d2 = dynamic_cast<ClassDesc2*>(desc(i)); d2 && d2->InternalName()) classes.push_back(d2);
  } else {
    for (const std::wstring& name : names) {
      // A host reference class is matched first. All of these print after the module's classes,
      // whatever order the names were given in.
      if (IsHostReferenceClass(Utf8(name))) {
        hostClasses.push_back(Utf8(name));
        continue;
      }
      // Every name is resolved before anything goes to stdout, so the first unknown name exits
      // with 1 and prints only its message.
      ClassDesc2* d = GetClassRegistry().FindByInternalName(TextFromUtf8(Utf8(name)).c_str());
      if (!d) {
        // The hint DidYouMean returns, possibly empty, is appended to the message unchanged.
        const std::string hint = DidYouMean(Utf8(name), ClassInternalNames());
        std::fprintf(stderr, "zhost: no class named \"%s\"%s (zhost info lists them)\n", Utf8(name).c_str(),
                     hint.c_str());
        return 1;
      }
      classes.push_back(d);
    }
  }
  // The preamble belongs only to the full reference.
  if (names.empty())
    std::printf("# Parameter reference\n\n"
                "The classes of the module, as `zhost info --all` prints them (regenerate this file with\n"
                "`./scripts/run.sh info --all > docs/parameters.md`). Parameters are set by their internal\n"
                "names in `params`, lists in `lists`, functions in `calls`; see the README. A relative file\n"
                "name a parameter takes starts in the scene file's folder, as meshes and images do.\n\n");
  // The notes are read once and shared by every module class printed.
  const ReferenceNotes notes(module);
  for (ClassDesc2* d : classes) PrintClass(d, notes);
  for (const std::string& name : hostClasses) PrintHostClassReference(name);
  // The full host reference is appended only when no names were given.
  if (names.empty()) PrintHostReference();
  return 0;
}
