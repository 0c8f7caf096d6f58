#include "lines/lineset_files.h"

#include <algorithm>
#include <string>

#include "classdesc.h"
#include "curve.h"
#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "frame/text.h"
#include "hold.h"
#include "lines/brush.h"
#include "lines/lineset.h"
#include "mtl.h"

namespace {

ICurveCtl* AsCurveControl(ReferenceTarget* r) {
  return r && r->ClassID() == CURVE_CONTROL_CLASS_ID ? dynamic_cast<ICurveCtl*>(r) : nullptr;
}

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

void SaveLinesetFile(Zvr3Lineset* lineset, const wchar_t* path) {
  if (!lineset || !path) return;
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
  ini.Save(path);
}

void LoadLinesetFile(Zvr3Lineset* lineset, const wchar_t* path) {
  if (!lineset || !path) return;
  // Brush editors close before the file is read, even when the read then fails.
  if (auto close = GetBrushWindowHooks().closeForOwner)
    for (int slot = kRefFirstBrush; slot < kLinesetNumRefs; ++slot)
      if (ReferenceTarget* brush = lineset->GetReference(slot)) close(brush);

  MemIniHandler ini;
  if (!ini.Load(path)) return;
  int n = 0;
  if (!ini.ReadInt(L"Params", L"NumInstance", n)) return;
  // Every instance has its own section, so a larger count is damage, not data.
  n = std::clamp(n, 0, ini.NumSections());
  if (n == 0) return;

  // Keeps the new objects alive until they are linked; whatever stays unlinked goes with it.
  ReferenceHolder made;
  made.SetNumRefs(n);
  std::vector<ReferenceTarget*> objects(n, nullptr);
  objects[0] = lineset;  // whatever class the file records for it

  for (int i = 0; i < n; ++i) {
    const std::wstring section = InstanceSection(i);
    if (i > 0) {
      SClass_ID sclass = 0;
      wchar_t text[IniHandler::kValueSize];
      Class_ID id(0xFFFFFFFF, 0xFFFFFFFF);
      if (!ini.ReadSClassID(section.c_str(), sclass)) continue;
      if (ini.ReadString(section.c_str(), L"Class_ID", text, IniHandler::kValueSize))
        IniHandler::ParseClassID(text, id);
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
        made.ReplaceReference(i, target);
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
  for (int i = 0; i < n; ++i) {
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
}
