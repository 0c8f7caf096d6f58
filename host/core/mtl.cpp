/*
 * Implements the host's materials: a base class that names a material and saves and loads its
 * G-buffer id, recursive map building, a list of distinct materials, a standard material with
 * diffuse and reflection map slots, and a multi-material that picks a sub-material by ID. Map
 * building remembers each sub it has built per outermost call and render context, so shared subs
 * are built once. Save writes fields in separate chunks, and Load matches each chunk by id; the
 * load callbacks do nothing for ids they do not know. Shading works on one sample at a time and
 * hands its IllumParams to the enabled render elements.
 */
#include "mtl.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "classdesc.h"
#include "fastmath.h"
#include "host_classdesc.h"
#include "isave.h"
#include "lights.h"
#include "render.h"
#include "render_internal.h"
#include "shadectx.h"

void MtlBase::SetName(const MSTR& name) {
  // An unchanged name returns early, so dependents get no name-change message.
  if (name == name_) return;
  name_ = name;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
}

// Writes no chunk header of its own: the caller opens and closes the chunk around it.
IOResult MtlBase::SaveBaseData(ISave* isave) {
  const unsigned int id = gbufID_;
  return isave->WriteValue(id);
}

void MtlBase::SaveChannelChunk(ISave* isave, unsigned short id) {
  // An id of 0 writes no chunk, so loading that file leaves gbufID_ as it was.
  if (gbufID_ == 0) return;
  isave->BeginChunk(id);
  SaveBaseData(isave);
  isave->EndChunk();
}

IOResult MtlBase::LoadBaseData(ILoad* iload) {
  unsigned int id = 0;
  const IOResult r = iload->ReadValue(id);
  // A failed read leaves the previous id in place.
  if (r == IO_OK) gbufID_ = id;
  return r;
}

namespace {

// The sub-materials and sub-maps one outermost BuildMaps call has built so far, per context,
// with their answers: a tree that shares a sub builds it once, not once per path (which
// would be exponential in the depth of the sharing).
struct BuildWalk {
  // The value is 1 while a build is under way or after it succeeded, and 0 after it failed.
  std::map<std::pair<MtlBase*, RenderMapsContext*>, int> built;
};
thread_local BuildWalk* t_buildWalk = nullptr;

// Needs t_buildWalk set, which BuildSubs does. The key includes the context, so one sub is built
// once for each context.
int BuildSub(MtlBase* sub, TimeValue t, RenderMapsContext& rmc) {
  const auto key = std::make_pair(sub, &rmc);
  if (auto it = t_buildWalk->built.find(key); it != t_buildWalk->built.end()) return it->second;
  // A cycle back to this sub finds the 1 and counts as built, instead of recursing without end.
  t_buildWalk->built[key] = 1;  // a sub that holds itself further down does not go round
  // This recursion enters BuildSubs again, which finds t_buildWalk set and shares the same memo.
  const int ok = sub->BuildMaps(t, rmc);
  t_buildWalk->built[key] = ok;
  return ok;
}

template <class Subs>
int BuildSubs(TimeValue t, RenderMapsContext& rmc, Subs subs) {
  BuildWalk walk;
  // Only the outermost call installs its local walk, so the memo covers one whole top-level build
  // and is dropped when that build returns. Being thread_local, it keeps builds on different
  // threads apart.
  const bool outermost = !t_buildWalk;
  if (outermost) t_buildWalk = &walk;
  int ok = 1;
  subs([&](MtlBase* sub) {
    // A failing sub sets the result to 0, but the remaining subs are still built.
    if (!BuildSub(sub, t, rmc)) ok = 0;
  });
  if (outermost) t_buildWalk = nullptr;
  return ok;
}

}  // namespace

// Builds only the sub-texmaps that are present and switched on, and skips this object itself.
int MtlBase::BuildMaps(TimeValue t, RenderMapsContext& rmc) {
  return BuildSubs(t, rmc, [&](auto build) {
    for (int i = 0, n = NumSubTexmaps(); i < n; ++i)
      if (Texmap* sub = GetSubTexmap(i); sub && SubTexmapOn(i) && sub != this) build(sub);
  });
}

// Builds the enabled sub-texmaps, then the sub-materials, which have no on/off switch.
int Mtl::BuildMaps(TimeValue t, RenderMapsContext& rmc) {
  return BuildSubs(t, rmc, [&](auto build) {
    for (int i = 0, n = NumSubTexmaps(); i < n; ++i)
      if (Texmap* sub = GetSubTexmap(i); sub && SubTexmapOn(i)) build(sub);
    for (int i = 0, n = NumSubMtls(); i < n; ++i)
      if (Mtl* sub = GetSubMtl(i); sub && sub != this) build(sub);
  });
}

RenderMapsContext::~RenderMapsContext() = default;

// Returns -1 for null. An existing entry returns its index, so adding A, B, A returns 0, 1, 0 and
// the list holds A once. The search is linear.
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

// Slot 0 is the diffuse map and slot 1 the reflection map; any other index is empty.
RefTargetHandle StdMtl::GetReference(int i) {
  return i == 0 ? diffuseMap_ : i == 1 ? reflectionMap_ : nullptr;
}

void StdMtl::SetReference(int i, RefTargetHandle target) {
  // A slot refuses what it cannot use: it keeps its target and the host fails the change.
  auto* map = dynamic_cast<Texmap*>(target);
  // A null target passes this test and clears the slot.
  if (i < 0 || i > 1 || (target && (!map || target->SuperClassID() != TEXMAP_CLASS_ID))) return;
  (i == 0 ? diffuseMap_ : reflectionMap_) = map;
}

void StdMtl::SetSubTexmap(int i, Texmap* map) {
  // Goes through ReplaceReference so the reference system calls SetReference. Indices other than 0
  // and 1 are ignored.
  if (i == 0 || i == 1) ReplaceReference(i, map);
}

Sampler::~Sampler() = default;

// Returns null unless grid_.Side() is above 1.
Sampler* StdMtl::GetPixelSampler(int, BOOL) { return grid_.Side() > 1 ? &grid_ : nullptr; }

// Each map may narrow valid.
void StdMtl::Update(TimeValue t, Interval& valid) {
  if (diffuseMap_) diffuseMap_->Update(t, valid);
  if (reflectionMap_) reflectionMap_->Update(t, valid);
}

// Copies the plain fields directly. The maps are set through ReplaceReference with remap.CloneRef,
// and BaseClone runs last, after the copy is complete.
ReferenceTarget* StdMtl::Clone(RemapDir& remap) {
  auto* m = new StdMtl();
  m->SetName(GetName());
  m->ambient = ambient;
  m->diffuse = diffuse;
  m->lockAmbientDiffuse = lockAmbientDiffuse;
  m->lockAmbientDiffuseMap = lockAmbientDiffuseMap;
  m->specular = specular;
  m->glossiness = glossiness;
  m->specularLevel = specularLevel;
  m->selfIllumination = selfIllumination;
  m->opacity = opacity;
  m->twoSided = twoSided;
  m->diffuseMapOn_ = diffuseMapOn_;
  m->reflectionMapOn_ = reflectionMapOn_;
  m->reflectionAmount = reflectionAmount;
  m->superSample = superSample;
  m->SetGBufID(GetGBufID());
  m->ReplaceReference(0, remap.CloneRef(diffuseMap_));
  m->ReplaceReference(1, remap.CloneRef(reflectionMap_));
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

// A negative count becomes 0. When shrinking, the dropped slots release their references before
// the resize; when growing, the new slots start out null.
void MultiMtl::SetNumSubMtls(int n) {
  n = std::max(n, 0);
  for (int i = n; i < int(subs_.size()); ++i) ReplaceReference(i, nullptr);
  subs_.resize(n, nullptr);
}

RefTargetHandle MultiMtl::GetReference(int i) {
  return i >= 0 && i < int(subs_.size()) ? subs_[i] : nullptr;
}

void MultiMtl::SetReference(int i, RefTargetHandle target) {
  auto* mtl = dynamic_cast<Mtl*>(target);
  // Accepts null, or only a Mtl whose superclass is the material class.
  if (i < 0 || i >= int(subs_.size()) || (target && (!mtl || target->SuperClassID() != MATERIAL_CLASS_ID)))
    return;
  subs_[i] = mtl;
}

Mtl* MultiMtl::GetSubMtl(int i) { return i >= 0 && i < int(subs_.size()) ? subs_[i] : nullptr; }

void MultiMtl::SetSubMtl(int i, Mtl* m) {
  if (i >= 0 && i < int(subs_.size())) ReplaceReference(i, m);
}

// Uses the first sub-material's diffuse colour, or the base colour when there is no first sub.
Color MultiMtl::GetDiffuse() { return subs_.empty() || !subs_[0] ? Mtl::GetDiffuse() : subs_[0]->GetDiffuse(); }

ReferenceTarget* MultiMtl::Clone(RemapDir& remap) {
  // Makes the copy with the same number of slots, so each cloned sub goes back to the index it
  // came from.
  auto* m = new MultiMtl(NumSubMtls());
  m->SetName(GetName());
  m->SetGBufID(GetGBufID());
  for (int i = 0; i < NumSubMtls(); ++i)
    m->ReplaceReference(i, remap.CloneRef(subs_[i]));
  BaseClone(this, m, remap);
  return m;
}

// ---------------------------------------------------------------------------------------
// the host's own class descriptors

void RegisterHostClasses(ClassRegistry& registry) {
  // The descriptors are function statics, so every call adds the same two objects.
  static HostClassDesc stdMtl(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID, _T("Standard"),
                              _T("Standardmaterial"), MakeHostObject<StdMtl>);
  static HostClassDesc multiMtl(MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID, _T("Multi/Sub-Object"),
                                _T("Multimaterial"), MakeHostObject<MultiMtl>);
  registry.Add(&stdMtl);
  registry.Add(&multiMtl);
}

// ---------------------------------------------------------------------------------------
// scene file (names are saved by the host for every material and map)

namespace {
// These ids are written into scene files, so changing any of them stops older files from loading
// their chunks.
enum : unsigned short {
  kStdMtlChunk = 0x0400,
  kStdMtlReflectChunk = 0x0401,
  kStdMtlSamplerChunk = 0x0402,
  kStdMtlLockChunk = 0x0403,
  kStdMtlBaseChunk = 0x0404,
  kMultiMtlChunk = 0x0410,
  kMultiMtlBaseChunk = 0x0411
};
}

IOResult StdMtl::Save(ISave* isave) {
  isave->BeginChunk(kStdMtlChunk);
  isave->WriteValue(ambient);
  isave->WriteValue(diffuse);
  isave->WriteValue(specular);
  isave->WriteValue(glossiness);
  isave->WriteValue(specularLevel);
  isave->WriteValue(selfIllumination);
  isave->WriteValue(opacity);
  isave->WriteValue(uint8_t(twoSided));
  isave->WriteValue(uint8_t(diffuseMapOn_));
  isave->EndChunk();
  // A chunk of its own, so files saved before the reflection slot still load.
  isave->BeginChunk(kStdMtlReflectChunk);
  isave->WriteValue(reflectionAmount);
  isave->WriteValue(uint8_t(reflectionMapOn_));
  isave->EndChunk();
  // Only when on, so files of materials without it stay as they were.
  if (superSample > 1) {
    isave->BeginChunk(kStdMtlSamplerChunk);
    isave->WriteValue(int32_t(superSample));
    isave->EndChunk();
  }
  // Only when a lock is on: files saved before the locks had their own ambient colour.
  if (lockAmbientDiffuse || lockAmbientDiffuseMap) {
    isave->BeginChunk(kStdMtlLockChunk);
    isave->WriteValue(uint8_t(lockAmbientDiffuse));
    isave->WriteValue(uint8_t(lockAmbientDiffuseMap));
    isave->EndChunk();
  }
  // Writes only when the G-buffer id is non-zero.
  SaveChannelChunk(isave, kStdMtlBaseChunk);
  return IO_OK;
}

IOResult StdMtl::Load(ILoad* iload) {
  // Both locks are reset first because the lock chunk is saved only when a lock is on. Without the
  // reset, loading into a used object could keep an old lock.
  lockAmbientDiffuse = lockAmbientDiffuseMap = false;
  return iload->ReadChunks([&](unsigned short id) {
    IOResult r = IO_OK;
    if (id == kStdMtlChunk) {
      // The flags are assigned even after a failed read, from these defaults: one-sided, with the
      // map on.
      uint8_t two = 0, mapOn = 1;
      for (Color* c : {&ambient, &diffuse, &specular})
        if (r == IO_OK) r = iload->ReadValue(*c);
      for (float* f : {&glossiness, &specularLevel, &selfIllumination, &opacity})
        if (r == IO_OK) r = iload->ReadValue(*f);
      if (r == IO_OK) r = iload->ReadValue(two);
      if (r == IO_OK) r = iload->ReadValue(mapOn);
      twoSided = two != 0;
      diffuseMapOn_ = mapOn != 0;
    } else if (id == kStdMtlReflectChunk) {
      uint8_t on = 1;
      r = iload->ReadValue(reflectionAmount);
      if (r == IO_OK) r = iload->ReadValue(on);
      reflectionMapOn_ = on != 0;
    } else if (id == kStdMtlSamplerChunk) {
      int32_t n = 0;
      r = iload->ReadValue(n);
      // Values are clamped to 0..8, so 12 loads as 8 and -3 as 0.
      superSample = std::clamp(int(n), 0, 8);
    } else if (id == kStdMtlLockChunk) {
      uint8_t colour = 0, map = 0;
      r = iload->ReadValue(colour);
      if (r == IO_OK) r = iload->ReadValue(map);
      lockAmbientDiffuse = colour != 0;
      lockAmbientDiffuseMap = map != 0;
    } else if (id == kStdMtlBaseChunk) {
      r = LoadBaseData(iload);
    }
    return r;
  });
}

IOResult MultiMtl::Save(ISave* isave) {
  isave->BeginChunk(kMultiMtlChunk);
  // Saves only the slot count, not the sub-materials.
  isave->WriteValue(int(subs_.size()));
  isave->EndChunk();
  SaveChannelChunk(isave, kMultiMtlBaseChunk);
  return IO_OK;
}

IOResult MultiMtl::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    IOResult r = IO_OK;
    if (id == kMultiMtlChunk) {
      int n = 0;
      r = iload->ReadValue(n);
      // A count outside 0..100000 fails the load and leaves the slots as they were.
      if (r == IO_OK && (n < 0 || n > 100000)) r = IO_ERROR;
      if (r == IO_OK) SetNumSubMtls(n);
    } else if (id == kMultiMtlBaseChunk) {
      r = LoadBaseData(iload);
    }
    return r;
  });
}

// ---------------------------------------------------------------------------------------
// shading

namespace {

// Lets every enabled render element of the render write its value of the sample.
void PostIllumElements(ShadeContext& sc, IllumParams& ip) {
  // Without a global context or an element manager, no element receives the sample.
  RenderGlobalContext* gc = sc.globContext;
  if (!gc) return;
  IRenderElementMgr* mgr = gc->GetRenderElementMgr();
  if (!mgr) return;
  for (int i = 0; i < mgr->NumRenderElements(); ++i) {
    IRenderElement* e = mgr->GetRenderElement(i);
    if (e && e->IsEnabled() && e->ShadeOutputIndex() >= 0 &&
        e->ShadeOutputIndex() < sc.out.nElements)
      e->PostIllum(sc, ip);
  }
}

}  // namespace

// Gives ambient plus diffuse lighting only: no specular, and fully opaque.
void Mtl::Shade(ShadeContext& sc) {
  const Color diffuse = GetDiffuse();
  IllumParams ip;
  ip.pMtl = this;
  ip.ambIllumOut = sc.ambientLight;
  ip.diffIllumOut = render::AddDiffuseLight(sc, ip.diffIllumOut);
  // Averages the light before it is multiplied by the material colour, so (0.3, 0.6, 0.9) gives
  // 0.6.
  ip.diffIllumIntens = (ip.diffIllumOut.r + ip.diffIllumOut.g + ip.diffIllumOut.b) / 3.0f;
  ip.ambIllumOut = ip.ambIllumOut * GetAmbient();
  ip.diffIllumOut = ip.diffIllumOut * diffuse;
  sc.out.c = ip.ambIllumOut + ip.diffIllumOut;
  sc.out.t = Color(0, 0, 0);
  PostIllumElements(sc, ip);
}

// Two-sided adds MTLREQ_2SIDE, and opacity below 1 adds MTLREQ_TRANSP.
ULONG StdMtl::Requirements(int) { return (twoSided ? MTLREQ_2SIDE : 0) | (opacity < 1.0f ? MTLREQ_TRANSP : 0); }

void StdMtl::Shade(ShadeContext& sc) {
  // Shadow rays ask only how much light passes.
  if (sc.mode == SHADE_MODE_SHADOW) {
    // Opacity is not clamped here: 0.25 passes 0.75 on each channel.
    sc.out.t = Color(1, 1, 1) * (1.0f - opacity);
    return;
  }
  IllumParams ip;
  ip.pMtl = this;
  Color kd = diffuse;
  // With the colour lock on, the ambient colour is the diffuse colour.
  Color ka = lockAmbientDiffuse ? diffuse : ambient;
  if (diffuseMap_ && diffuseMapOn_ && sc.doMaps) {
    const AColor m = diffuseMap_->EvalColor(sc);
    // The map lies over the colour by its alpha.
    kd = diffuse * (1.0f - m.a) + m.ToColor() * m.a;
    if (lockAmbientDiffuseMap) ka = ka * (1.0f - m.a) + m.ToColor() * m.a;
  }
  ip.channels[0] = ka;
  ip.channels[1] = kd;
  ip.channels[2] = specular;
  // Clamped to 0..1 and then doubled, so level runs from 0 to 2.
  const float level = std::clamp(specularLevel, 0.0f, 1.0f) * 2.0f;
  // Blinn lobe: glossiness 0..1 maps to an exponent of 2..1024.
  const float shininess =
      fastmath::Pow(2.0f, 1.0f + std::clamp(glossiness, 0.0f, 1.0f) * 9.0f);
  Point3 n = sc.Normal();
  const Point3 v = sc.V();
  for (int i = 0; i < sc.nLights; ++i) {
    LightDesc* l = sc.Light(i);
    Color c;
    Point3 dir;
    float nl = 0, d = 0;
    // Null lights, and lights that report no illumination, are skipped.
    if (!l || !l->Illuminate(sc, n, c, dir, nl, d)) continue;
    if (l->ambientOnly) continue;  // the renderer adds those to the ambient light
    // Light from behind the surface adds nothing.
    if (nl <= 0.0f) continue;
    if (l->affectDiffuse) ip.diffIllumOut += c * d;
    if (l->affectSpecular && level > 0.0f) {
      // dir - v serves as the half vector between the light direction and the reversed view
      // vector.
      const Point3 h = Normalize(dir - v);
      const float nh = DotProd(n, h);
      if (nh > 0.0f) ip.specIllumOut += c * (level * fastmath::Pow(nh, shininess));
    }
  }
  // Computed from the summed light before kd is applied, the same way Mtl::Shade does it.
  ip.diffIllumIntens = (ip.diffIllumOut.r + ip.diffIllumOut.g + ip.diffIllumOut.b) / 3.0f;
  ip.ambIllumOut = sc.ambientLight * ka;
  ip.diffIllumOut = ip.diffIllumOut * kd;
  ip.specIllumOut = ip.specIllumOut * specular;
  const float self = std::clamp(selfIllumination, 0.0f, 1.0f);
  ip.selfIllumOut = kd * self;
  // Self-illumination replaces that share of the lit colour.
  Color lit = (ip.ambIllumOut + ip.diffIllumOut) * (1.0f - self) + ip.selfIllumOut;
  const float op = std::clamp(opacity, 0.0f, 1.0f);
  ip.finalOpac = op;
  // Specular is added after opacity, so a transparent surface keeps its highlight.
  sc.out.c = lit * op + ip.specIllumOut;
  if (reflectionMap_ && reflectionMapOn_ && sc.doMaps && reflectionAmount > 0.0f) {
    const AColor r = reflectionMap_->EvalColor(sc);
    // The amount is capped at 1 and scaled by the map's alpha. It is added on top, unaffected by
    // opacity.
    ip.reflIllumOut = r.ToColor() * (std::min(reflectionAmount, 1.0f) * r.a);
    sc.out.c += ip.reflIllumOut;
  }
  // Uses the clamped opacity, unlike the shadow branch.
  sc.out.t = Color(1, 1, 1) * (1.0f - op);
  PostIllumElements(sc, ip);
}

Mtl* MultiMtl::SubFor(int num) const {
  const int n = int(subs_.size());
  // Wraps any number into range: with 3 subs, 7 gives 1 and -1 gives ((-1 % 3) + 3) % 3 = 2. No
  // subs gives null.
  return n > 0 ? subs_[((num % n) + n) % n] : nullptr;
}

ULONG MultiMtl::Requirements(int subMtlNum) {
  Mtl* m = SubFor(subMtlNum);
  return m ? m->Requirements(subMtlNum) : 0;
}

Sampler* MultiMtl::GetPixelSampler(int mtlNum, BOOL backFace) {
  Mtl* m = SubFor(mtlNum);
  return m ? m->GetPixelSampler(mtlNum, backFace) : nullptr;
}

void MultiMtl::LocalMappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet& bumpreq) {
  if (Mtl* m = SubFor(subMtlNum)) m->LocalMappingsRequired(subMtlNum, mapreq, bumpreq);
}

void MultiMtl::Update(TimeValue t, Interval& valid) {
  // Tracks the subs already updated, so a material filling several slots is updated once. The
  // search is linear.
  std::vector<Mtl*> done;
  for (Mtl* m : subs_)
    if (m && std::find(done.begin(), done.end(), m) == done.end()) {
      done.push_back(m);
      m->Update(t, valid);
    }
}

Interval MultiMtl::Validity(TimeValue t) {
  // Intersects the validity of every sub; with no subs the result stays FOREVER.
  Interval valid = FOREVER;
  for (Mtl* m : subs_)
    if (m) valid &= m->Validity(t);
  return valid;
}

void MultiMtl::Shade(ShadeContext& sc) {
  // An empty or null slot falls back to the plain Mtl shading.
  Mtl* m = SubFor(sc.mtlNum);
  if (m)
    m->Shade(sc);
  else
    Mtl::Shade(sc);
}
