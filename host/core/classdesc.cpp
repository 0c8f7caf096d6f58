#include "classdesc.h"

#include <algorithm>

ClassDesc::~ClassDesc() = default;

void RegisterHostClasses(ClassRegistry& registry);  // mtl.cpp

ClassRegistry& GetClassRegistry() {
  static ClassRegistry* registry = [] {
    auto* r = new ClassRegistry();
    RegisterHostClasses(*r);
    return r;
  }();
  return *registry;
}

bool ClassRegistry::Add(ClassDesc* desc) {
  if (!desc) return false;
  if (Find(desc->SuperClassID(), desc->ClassID())) return false;
  descs_.push_back(desc);
  return true;
}

void ClassRegistry::Remove(ClassDesc* desc) { std::erase(descs_, desc); }

ClassDesc* ClassRegistry::Get(int i) const {
  return i >= 0 && i < int(descs_.size()) ? descs_[i] : nullptr;
}

ClassDesc* ClassRegistry::Find(SClass_ID sclass, const Class_ID& id) const {
  for (ClassDesc* d : descs_)
    if (d->SuperClassID() == sclass && d->ClassID() == id) return d;
  return nullptr;
}

ClassDesc2* ClassRegistry::FindByInternalName(const TCHAR* name) const {
  if (!name) return nullptr;
  for (ClassDesc* d : descs_)
    if (auto* d2 = dynamic_cast<ClassDesc2*>(d))
      if (const TCHAR* n = d2->InternalName(); n && _tcscmp(n, name) == 0) return d2;
  return nullptr;
}

Animatable* ClassRegistry::Create(SClass_ID sclass, const Class_ID& id, bool loading) const {
  ClassDesc* d = Find(sclass, id);
  return d ? static_cast<Animatable*>(d->Create(loading ? TRUE : FALSE)) : nullptr;
}

Animatable* ClassRegistry::Create(const TCHAR* internalName, bool loading) const {
  ClassDesc2* d = FindByInternalName(internalName);
  return d ? static_cast<Animatable*>(d->Create(loading ? TRUE : FALSE)) : nullptr;
}
