#include "lines/lineset_files.h"

#include <algorithm>
#include <string>

#include "classdesc.h"
#include "curve.h"
#include "file_kind.h"
#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "frame/text.h"
#include "frame/utilities.h"
#include "hold.h"
#include "lines/brush.h"
#include "lines/lineset.h"
#include "mtl.h"

namespace {

bool HasName(Animatable* a) {
  const SClass_ID s = a->SuperClassID();
  return s == MATERIAL_CLASS_ID || s == TEXMAP_CLASS_ID;
}

std::wstring InstanceSection(int i) { return FormatWide(L"Instance%d", i); }

// Whether the file may link target into reference j of object: brushes into the line
// set's brush slots, details into a brush's detail slot; nothing else.
bool LinkFits(ReferenceTarget* object, int j, ReferenceTarget* target) {
  if (IsZvr3Lineset(object))
    return j >= kRefFirstBrush && j < kLinesetNumRefs && IsZvr3Brush(target);
  if (IsZvr3Brush(object)) return j == kBrushRefDetail && IsZvr3BrushDetail(target);
  return false;
}

bool Fail(std::wstring* reason, const wchar_t* what, const wchar_t* path, const std::wstring& why) {
  if (reason) *reason = FormatWide(L"cannot %s the line-set file \"%s\": %s", what, path ? path : L"",
                                   why.c_str());
  return false;
}

// The superclass and class ID instance i records; both parts 0xFFFFFFFF without a class.
bool ReadInstanceClass(MemIniHandler& ini, int i, SClass_ID& sclass, Class_ID& id) {
  const std::wstring section = InstanceSection(i);
  wchar_t text[IniHandler::kValueSize];
  id = Class_ID(0xFFFFFFFF, 0xFFFFFFFF);
  if (!ini.ReadSClassID(section.c_str(), sclass)) return false;
  if (ini.ReadString(section.c_str(), L"Class_ID", text, IniHandler::kValueSize))
    IniHandler::ParseClassID(text, id);
  return true;
}

// The instances a load can use: the line set, the brushes its slots name, their details.
// Anything else would be made only to be dropped, and a damaged file may name millions.
std::vector<int> LinkedInstances(MemIniHandler& ini, int n) {
  std::vector<int> wanted{0};
  std::vector<char> taken(n, 0);
  taken[0] = 1;
  auto follow = [&](int i, int j, const Class_ID& want) {
    int k = -1;
    if (!ini.ReadInt(InstanceSection(i).c_str(), FormatWide(L"SubInstance%d", j).c_str(), k)) return;
    if (k <= 0 || k >= n || taken[k]) return;
    SClass_ID sclass = 0;
    Class_ID id;
    if (!ReadInstanceClass(ini, k, sclass, id) || sclass != TEXMAP_CLASS_ID || id != want) return;
    taken[k] = 1;
    wanted.push_back(k);
  };
  for (int j = kRefFirstBrush; j < kLinesetNumRefs; ++j) follow(0, j, BRUSH_CLASS_ID);
  for (size_t b = 1, brushes = wanted.size(); b < brushes; ++b)
    follow(wanted[b], kBrushRefDetail, BRUSH_DETAIL_CLASS_ID);
  std::sort(wanted.begin(), wanted.end());  // made in file order, as the file lists them
  return wanted;
}

// Why the file at path cannot be read as a line-set file, told before it is opened for
// reading (a device or a pipe would be read for ever, or block); empty for a plain file or
// a folder.
std::wstring UnreadableFile(const wchar_t* path) {
  switch (file_kind::Of(path)) {
    case file_kind::kLoop: return L"it is a symbolic link that leads round in a loop";
    case file_kind::kMissing: return L"the file does not exist";
    case file_kind::kPipe: return L"it is a pipe (FIFO), not a file";
    case file_kind::kDevice: return L"it is a device, not a file";
    case file_kind::kSocket: return L"it is a socket, not a file";
    case file_kind::kSpecial: return L"it is a special file (a block device), not a file";
    default: return std::wstring();  // a folder or a file that cannot be opened: the read says why
  }
}

}  // namespace

bool IsLinesetFileObject(Animatable* object) {
  return IsZvr3Lineset(object) || IsZvr3Brush(object) || IsZvr3BrushDetail(object);
}

void CollectLinesetObjects(ReferenceTarget* object, std::vector<ReferenceTarget*>& list) {
  if (!IsLinesetFileObject(object)) return;
  if (std::find(list.begin(), list.end(), object) != list.end()) return;
  list.push_back(object);
  for (int j = 0; j < object->NumRefs(); ++j) CollectLinesetObjects(object->GetReference(j), list);
}

bool SaveLinesetFile(Zvr3Lineset* lineset, const wchar_t* path, std::wstring* reason) {
  if (!lineset) return Fail(reason, L"save", path, L"there is no line set");
  if (!path || !*path) return Fail(reason, L"save", path, L"no file was named");
  MemIniHandler ini;
  std::vector<ReferenceTarget*> list;
  CollectLinesetObjects(lineset, list);
  ini.WriteInt(L"Params", L"NumInstance", int(list.size()));

  for (int i = 0; i < int(list.size()); ++i) {
    ReferenceTarget* object = list[i];
    const std::wstring section = InstanceSection(i);
    ini.WriteSClassID(section.c_str(), object->SuperClassID());
    ini.WriteClassID(section.c_str(), object->ClassID());
    for (int j = 0; j < object->NumRefs(); ++j) {
      auto it = std::find(list.begin(), list.end(), object->GetReference(j));
      if (it == list.end() || !*it) continue;
      ini.WriteInt(section.c_str(), FormatWide(L"SubInstance%d", j).c_str(), int(it - list.begin()));
    }
    if (HasName(object))
      if (auto* named = dynamic_cast<MtlBase*>(object))
        ini.WriteString(section.c_str(), L"Name", ToWide(named->GetName().c_str()).c_str());

    for (int b = 0; b < object->NumParamBlocks(); ++b) {
      const std::wstring blockSection = FormatWide(L"%s PB%d", section.c_str(), b);
      ini.WriteParamBlock(blockSection.c_str(), object->GetParamBlock(b), nullptr, nullptr);
    }
    int c = 0;
    for (int j = 0; j < object->NumRefs(); ++j) {
      ICurveCtl* control = AsCurveControl(object->GetReference(j));
      if (!control) continue;
      const std::wstring curveSection = FormatWide(L"%s CC%d", section.c_str(), c++);
      ini.WriteCurve(curveSection.c_str(), control->GetControlCurve(0), L"");
    }
  }
  if (!ini.Save(path)) return Fail(reason, L"save", path, ini.LastError());
  return true;
}

bool LoadLinesetFile(Zvr3Lineset* lineset, const wchar_t* path, std::wstring* reason) {
  if (!lineset) return Fail(reason, L"load", path, L"there is no line set");
  if (!path || !*path) return Fail(reason, L"load", path, L"no file was named");
  // Brush editors close before the file is read, even when the read then fails.
  if (auto close = GetBrushWindowHooks().closeForOwner)
    for (int slot = kRefFirstBrush; slot < kLinesetNumRefs; ++slot)
      if (ReferenceTarget* brush = lineset->GetReference(slot)) close(brush);

  // Everything that can fail is checked before anything changes.
  if (const std::wstring why = UnreadableFile(path); !why.empty())
    return Fail(reason, L"load", path, why);
  MemIniHandler ini;
  if (!ini.Load(path)) return Fail(reason, L"load", path, ini.LastError());
  int n = 0;
  if (!ini.ReadInt(L"Params", L"NumInstance", n) || n < 1)
    return Fail(reason, L"load", path, L"the file holds no line set");
  // Every instance has its own section, so a larger count is damage, not data.
  n = std::min(n, ini.NumSections());

  // Keeps the new objects alive until they are linked; whatever stays unlinked goes with it.
  const std::vector<int> instances = LinkedInstances(ini, n);
  ReferenceHolder made;
  made.SetNumRefs(int(instances.size()));
  std::vector<ReferenceTarget*> objects(n, nullptr);
  objects[0] = lineset;  // whatever class the file records for it

  for (size_t slot = 0; slot < instances.size(); ++slot) {
    const int i = instances[slot];
    const std::wstring section = InstanceSection(i);
    if (i > 0) {
      SClass_ID sclass = 0;
      Class_ID id;
      if (!ReadInstanceClass(ini, i, sclass, id)) continue;
      // A file brings brushes and brush details only.
      const bool wanted = sclass == TEXMAP_CLASS_ID &&
                          (id == BRUSH_CLASS_ID || id == BRUSH_DETAIL_CLASS_ID);
      if (!wanted) continue;
      Animatable* created = GetClassRegistry().Create(sclass, id);
      auto* target = dynamic_cast<ReferenceTarget*>(created);
      if (!target) {
        if (created) created->DeleteThis();
        continue;
      }
      {
        HoldSuspend suspend;  // holding is not an edit
        made.ReplaceReference(int(slot), target);
      }
      objects[i] = target;
    }
    ReferenceTarget* object = objects[i];
    if (HasName(object)) {
      wchar_t name[IniHandler::kNameSize];
      ini.ReadName(section.c_str(), name);  // a missing key gives an empty name
      if (auto* named = dynamic_cast<MtlBase*>(object)) named->SetName(FromWide(name));
    }
    for (int b = 0; b < object->NumParamBlocks(); ++b) {
      const std::wstring blockSection = FormatWide(L"%s PB%d", section.c_str(), b);
      ini.ReadParamBlock(blockSection.c_str(), object->GetParamBlock(b), nullptr, nullptr);
    }
    int c = 0;
    for (int j = 0; j < object->NumRefs(); ++j) {
      ICurveCtl* control = AsCurveControl(object->GetReference(j));
      if (!control) continue;
      const std::wstring curveSection = FormatWide(L"%s CC%d", section.c_str(), c++);
      if (ini.ReadCurve(curveSection.c_str(), control->GetControlCurve(0), L""))
        control->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
  }

  // Links, once every instance exists. Instance 0 is never linked into anything.
  for (int i : instances) {
    ReferenceTarget* object = objects[i];
    if (!object) continue;
    const std::wstring section = InstanceSection(i);
    for (int j = 0; j < object->NumRefs(); ++j) {
      int k = -1;
      if (!ini.ReadInt(section.c_str(), FormatWide(L"SubInstance%d", j).c_str(), k)) continue;
      if (k <= 0 || k >= n || !objects[k]) continue;
      if (LinkFits(object, j, objects[k])) object->ReplaceReference(j, objects[k]);
    }
  }
  return true;
}
