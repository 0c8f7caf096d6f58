#include "mtl.h"

#include <algorithm>

#include "classdesc.h"

void MtlBase::SetName(const MSTR& name) {
  if (name == name_) return;
  name_ = name;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
}

int MtlList::AddMtl(Mtl* m) {
  if (!m) return -1;
  int i = FindMtl(m);
  if (i >= 0) return i;
  items_.push_back(m);
  return int(items_.size()) - 1;
}

int MtlList::FindMtl(Mtl* m) const {
  auto it = std::find(items_.begin(), items_.end(), m);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

// ---------------------------------------------------------------------------------------
// standard material

StdMtl::StdMtl() { SetName(_T("Material")); }
StdMtl::~StdMtl() = default;

RefTargetHandle StdMtl::GetReference(int i) { return i == 0 ? diffuseMap_ : nullptr; }

void StdMtl::SetReference(int i, RefTargetHandle target) {
  if (i == 0) diffuseMap_ = dynamic_cast<Texmap*>(target);
}

void StdMtl::SetSubTexmap(int i, Texmap* map) {
  if (i == 0) ReplaceReference(0, map);
}

ReferenceTarget* StdMtl::Clone(RemapDir& remap) {
  auto* m = new StdMtl();
  m->SetName(GetName());
  m->ambient = ambient;
  m->diffuse = diffuse;
  m->specular = specular;
  m->glossiness = glossiness;
  m->specularLevel = specularLevel;
  m->selfIllumination = selfIllumination;
  m->opacity = opacity;
  m->twoSided = twoSided;
  m->diffuseMapOn_ = diffuseMapOn_;
  m->ReplaceReference(0, remap.CloneRef(diffuseMap_));
  BaseClone(this, m, remap);
  return m;
}

// ---------------------------------------------------------------------------------------
// multi-material

MultiMtl::MultiMtl(int count) {
  SetName(_T("Multimaterial"));
  SetNumSubMtls(count);
}
MultiMtl::~MultiMtl() = default;

void MultiMtl::SetNumSubMtls(int n) {
  n = std::max(n, 0);
  for (int i = n; i < int(subs_.size()); ++i) ReplaceReference(i, nullptr);
  subs_.resize(n, nullptr);
}

RefTargetHandle MultiMtl::GetReference(int i) {
  return i >= 0 && i < int(subs_.size()) ? subs_[i] : nullptr;
}

void MultiMtl::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < int(subs_.size())) subs_[i] = dynamic_cast<Mtl*>(target);
}

Mtl* MultiMtl::GetSubMtl(int i) { return i >= 0 && i < int(subs_.size()) ? subs_[i] : nullptr; }

void MultiMtl::SetSubMtl(int i, Mtl* m) {
  if (i >= 0 && i < int(subs_.size())) ReplaceReference(i, m);
}

Color MultiMtl::GetDiffuse() { return subs_.empty() || !subs_[0] ? Mtl::GetDiffuse() : subs_[0]->GetDiffuse(); }

ReferenceTarget* MultiMtl::Clone(RemapDir& remap) {
  auto* m = new MultiMtl(NumSubMtls());
  m->SetName(GetName());
  for (int i = 0; i < NumSubMtls(); ++i)
    m->ReplaceReference(i, remap.CloneRef(subs_[i]));
  BaseClone(this, m, remap);
  return m;
}

// ---------------------------------------------------------------------------------------
// the host's own class descriptors

namespace {

template <class T>
class HostClassDesc : public ClassDesc2 {
 public:
  HostClassDesc(SClass_ID sclass, Class_ID id, const TCHAR* name, const TCHAR* internal)
      : sclass_(sclass), id_(id), name_(name), internal_(internal) {}
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return new T(); }
  const TCHAR* ClassName() override { return name_; }
  SClass_ID SuperClassID() override { return sclass_; }
  Class_ID ClassID() override { return id_; }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return internal_; }

 private:
  SClass_ID sclass_;
  Class_ID id_;
  const TCHAR* name_;
  const TCHAR* internal_;
};

}  // namespace

void RegisterHostClasses(ClassRegistry& registry) {
  static HostClassDesc<StdMtl> stdMtl(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID, _T("Standard"), _T("Standardmaterial"));
  static HostClassDesc<MultiMtl> multiMtl(MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID,
                                          _T("Multi/Sub-Object"),
                                          _T("Multimaterial"));
  registry.Add(&stdMtl);
  registry.Add(&multiMtl);
}
