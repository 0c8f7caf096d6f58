/*
 * Keeps a process-wide list of class descriptors that can be looked up by superclass and class ID
 * or by internal name, and creates objects through the matching descriptor. GetClassRegistry fills
 * the registry with the host's classes on first call. ClassDesc2 also carries lists of parameter
 * block and function interface descriptors, kept in the order they were added.
 */
#include "classdesc.h"

#include "host_classdesc.h"

#include <algorithm>

ClassDesc::~ClassDesc() = default;


ClassRegistry& GetClassRegistry() {
  // Built once, on the first call, with every host class registered before any caller sees it; the
  // registry is never freed here.
  static ClassRegistry* registry = [] {
    auto* r = new ClassRegistry();
    RegisterHostClasses(*r);
    RegisterHostMapClasses(*r);
    RegisterAnimationClasses(*r);
    RegisterNodeClass(*r);
    return r;
  }();
  return *registry;
}

bool ClassRegistry::Add(ClassDesc* desc) {
  if (!desc) return false;
  // A descriptor whose superclass and class ID pair is already registered is refused, so Add never
  // leaves two entries for one pair.
  if (Find(desc->SuperClassID(), desc->ClassID())) return false;
  descs_.push_back(desc);
  return true;
}

// Removes every entry equal to desc; a pointer that was never registered changes nothing.
void ClassRegistry::Remove(ClassDesc* desc) { std::erase(descs_, desc); }

ClassDesc* ClassRegistry::Get(int i) const {
  return i >= 0 && i < int(descs_.size()) ? descs_[i] : nullptr;
}

ClassDesc* ClassRegistry::Find(SClass_ID sclass, const Class_ID& id) const {
  for (ClassDesc* d : descs_)
    if (d->SuperClassID() == sclass && d->ClassID() == id) return d;
  return nullptr;
}

// Only entries that are ClassDesc2 have internal names; the first exact, case-sensitive match
// wins.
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

// ---------------------------------------------------------------------------------------
// what a ClassDesc2 carries

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) {
  // Null and already added descriptors are ignored, so indices follow the order of first
  // insertion.
  if (pbd && std::find(blockDescs_.begin(), blockDescs_.end(), pbd) == blockDescs_.end())
    blockDescs_.push_back(pbd);
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) const {
  return i >= 0 && i < int(blockDescs_.size()) ? blockDescs_[i] : nullptr;
}

void ClassDesc2::AddInterface(FPInterfaceDesc* fpd) {
  if (fpd && std::find(interfaces_.begin(), interfaces_.end(), fpd) == interfaces_.end())
    interfaces_.push_back(fpd);
}

FPInterfaceDesc* ClassDesc2::GetInterfaceAt(int i) const {
  return i >= 0 && i < int(interfaces_.size()) ? interfaces_[i] : nullptr;
}
