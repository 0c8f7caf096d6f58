/*
 * Copies the specified normals of a source node onto the modified object. It can blend them into
 * the object's explicit normals, write them as vectors into a map channel, or both, and it draws
 * either result in the viewports. ModifyObject calls CopyNormals, which evaluates the source into
 * a NormalCopyData cache, pairs target normal ids with source ids through MatchNormalIds, then
 * lerps them with BlendNormals; the Prepare*MapChannel helpers first shape the channel like the
 * normals. The module-wide edit state (ip, edited) is set and cleared in Begin/EndEditParams and
 * read by the destructor, NotifyRefChanged and DrawCopied. Each ModContext's local data carries
 * the copy's status and display switches to DrawCopied and SettingDoubts.
 */
#include "modifiers/normal_copy.h"

#include <algorithm>
#include <new>

#include "frame/module.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "isave.h"
#include "modifiers/normal_copy_rollout.h"
#include "resource.h"

namespace {

using CDescZvr3NormcpyMod = PluginObjectClassDesc<Zvr3NormcpyMod>;
CDescZvr3NormcpyMod normcpyDesc({.isPublic = true, .superClass = OSM_CLASS_ID, .id = NORMCPY_CLASS_ID,
                                 .name = IDS_CLASS_NORMAL_COPY,
                                 .internalName = _T("Zevrin3_NormalCopyModifier")});

// Flags shared by the animatable parameters; node and the display parameters pass 0 and get
// neither flag.
constexpr int kAnimReset = P_ANIMATABLE | P_RESET_DEFAULT;

// Block 0 is built automatically with its UI; the two blends are percentages (0 to 100) that
// CopyNormals scales to 0..1, and the channel defaults to 99 within 1..99.
ParamBlockDesc2 normcpyBlock(
    0, _T("basic"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    {
        ParamDef(kNcNode, _T("node"), TYPE_INODE, 0, IDS_NORMCPY_NODE).Ui(UI_NODEBUTTON, {1001}),
        ParamDef(kNcGeomEnable, _T("geomEnable"), TYPE_BOOL, kAnimReset, IDS_NORMCPY_GEOM_ENABLE)
            .Default(1).Ui(UI_CHECKBOX, {1002}),
        ParamDef(kNcGeomBlend, _T("geomBlend"), TYPE_FLOAT, kAnimReset, IDS_NORMCPY_GEOM_BLEND)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1028, 1029}, EDIT_FLOAT, 1.0f),
        ParamDef(kNcMapchEnable, _T("mapchEnable"), TYPE_BOOL, kAnimReset, IDS_NORMCPY_MAPCH_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1003}),
        ParamDef(kNcMapchBlend, _T("mapchBlend"), TYPE_FLOAT, kAnimReset, IDS_NORMCPY_MAPCH_BLEND)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1030, 1031}, EDIT_FLOAT, 1.0f),
        ParamDef(kNcMapchChannel, _T("mapchChannel"), TYPE_INT, kAnimReset, IDS_NORMCPY_MAPCH_CHANNEL)
            .Default(99).Range(1, 99).Ui(UI_SPINNER, {1032, 1033}, EDIT_INT, 1.0f),
        ParamDef(kNcDispGeomEnable, _T("dispGeomEnable"), TYPE_BOOL, 0, IDS_NORMCPY_DISP_GEOM_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1004}),
        ParamDef(kNcDispMapchEnable, _T("dispMapchEnable"), TYPE_BOOL, 0, IDS_NORMCPY_DISP_MAPCH_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1005}),
        ParamDef(kNcDispLength, _T("dispLength"), TYPE_FLOAT, 0, IDS_NORMCPY_DISP_LENGTH)
            .Default(10.0f).Range(0, 9999999.0f).Ui(UI_SPINNER, {1034, 1035}, EDIT_FLOAT, 0.1f),
    });

// The function-local static attaches the rollout (dialog 117) to the block description only once,
// however often this is called, the registrar below calling it first.
ParamBlockDesc2& NormcpyBlockWithRollout() {
  static ParamBlockDesc2& block = normcpyBlock.Rollout(117, IDS_NORMCPY_ROLLOUT);
  return block;
}

PluginClassRegistrar registrar({12, &normcpyDesc, {&NormcpyBlockWithRollout()}, {}, 12});

// Text of a string, or empty text for a missing one.
MSTR StringOrEmpty(int id) {
  // GetString can return null for a missing id, which MSTR must not be built from.
  const TCHAR* s = GetString(id);
  return s ? MSTR(s) : MSTR();
}

}  // namespace

ClassDesc2* GetNormcpyModDesc() { return &normcpyDesc; }

NormcpyEditState& GetNormcpyEditState() {
  static NormcpyEditState state;
  return state;
}

// ---------------------------------------------------------------------------------------
// the copy's steps

namespace {

// Uniform corner access to both normal sets.
int Degree(const MeshNormalSpec&, int) { return 3; }
// Poly faces vary in degree and may have none; mesh faces always have three corners.
int Degree(const MNNormalSpec& s, int f) { return s.Face(f).GetDegree(); }
bool HasIds(const MeshNormalSpec&, int) { return true; }
// Mesh normal faces always carry ids, poly ones may not, and Blend skips faces without them.
bool HasIds(const MNNormalSpec& s, int f) { return s.Face(f).HasIds(); }

// A walk over a set's corners in face order, skipping faces without corners.
template <class S>
struct CornerWalk {
  const S& s;
  int f = 0, k = 0;
  // Skip in the constructor moves straight to the first face with corners.
  explicit CornerWalk(const S& set) : s(set) { Skip(); }
  void Skip() {
    // For faces of degree 3, 0 and 4, the step after corner 2 of face 0 passes face 1 (k 0 is not
    // below degree 0) and lands on face 2, corner 0.
    while (f < s.GetNumFaces() && k >= Degree(s, f)) {
      ++f;
      k = 0;
    }
  }
  bool Done() const { return f >= s.GetNumFaces(); }
  int Id() const { return s.Face(f).GetNormalID(k); }
  void Next() {
    ++k;
    Skip();
  }
};

// Maps each target normal id to the source id found at the same corner when both sets are walked
// in face order. It succeeds only when both sets have the same normal count, the source has at
// least as many corners, and every target id always meets the same source id.
template <class S, class T>
bool MatchIds(const S& source, const T& target, std::vector<int>& map) {
  const int n = target.GetNumNormals();
  if (source.GetNumNormals() != n) return false;
  // Resizing can throw on a huge count taken from scene data; that becomes a failed match.
  try {
    map.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (int(map.size()) != n) return false;
  // -1 marks target ids not yet paired; a source id of -1 also leaves the entry open for a later
  // corner.
  std::fill(map.begin(), map.end(), -1);
  CornerWalk<S> s(source);
  CornerWalk<T> t(target);
  for (;; s.Next(), t.Next()) {
    // Target exhaustion is tested first, so equal corner counts succeed and extra source corners
    // are ignored.
    if (t.Done()) return true;
    if (s.Done()) return false;
    const int ti = t.Id(), si = s.Id();
    // Ids come from scene data: out of range is a mismatch, never a read.
    if (ti < 0 || ti >= n) return false;
    if (si < -1 || si >= n) return false;
    // The first pairing wins: with target ids 0, 1, 0 against source ids 2, 3, 4, the third corner
    // finds map[0] = 2, not 4, and fails.
    if (map[ti] < 0)
      map[ti] = si;
    else if (map[ti] != si)
      return false;
  }
}

// Moves each paired target normal toward its source by blend (0 keeps, 1 replaces), writing into
// out when given and into the target's own normals otherwise. Every corner is marked specified and
// all normals explicit, matched or not, and it returns true in every case.
template <class S, class T>
bool Blend(const S& source, T& target, std::vector<int>& map, float blend, Point3* out) {
  Point3* dst = out ? out : target.GetNormalArray();
  const int n = target.GetNumNormals();
  for (int f = 0; f < target.GetNumFaces(); ++f) {
    auto& face = target.Face(f);
    if (!HasIds(target, f)) continue;
    for (int k = 0; k < Degree(target, f); ++k) {
      face.SetSpecified(k, true);
      const int t = face.GetNormalID(k);
      // The map may come from a different set size, so ids are range-checked against both.
      if (t < 0 || t >= n || t >= int(map.size())) continue;
      const int s = map[t];
      if (s < 0 || s >= source.GetNumNormals()) continue;
      const Point3 nrm = target.Normal(t), m = source.Normal(s);
      // Per component: target 0, source 1 and blend 0.25 give 0.25.
      dst[t] = Point3(nrm.x + (m.x - nrm.x) * blend, nrm.y + (m.y - nrm.y) * blend,
                      nrm.z + (m.z - nrm.z) * blend);
      // Clearing the entry blends a normal shared by several corners only once, but it also uses
      // the map up, so a second blend needs a new match.
      map[t] = -1;
    }
  }
  target.SetAllExplicit(true);
  return true;
}

}  // namespace

// The four overloads cover each pairing of mesh and poly normal sets through the one template.
bool MatchNormalIds(const MeshNormalSpec& s, const MeshNormalSpec& t, std::vector<int>& m) { return MatchIds(s, t, m); }
bool MatchNormalIds(const MNNormalSpec& s, const MeshNormalSpec& t, std::vector<int>& m) { return MatchIds(s, t, m); }
bool MatchNormalIds(const MeshNormalSpec& s, const MNNormalSpec& t, std::vector<int>& m) { return MatchIds(s, t, m); }
bool MatchNormalIds(const MNNormalSpec& s, const MNNormalSpec& t, std::vector<int>& m) { return MatchIds(s, t, m); }

bool BlendNormals(const MeshNormalSpec& s, MeshNormalSpec& t, std::vector<int>& m, float b, Point3* o) { return Blend(s, t, m, b, o); }
bool BlendNormals(const MNNormalSpec& s, MeshNormalSpec& t, std::vector<int>& m, float b, Point3* o) { return Blend(s, t, m, b, o); }
bool BlendNormals(const MeshNormalSpec& s, MNNormalSpec& t, std::vector<int>& m, float b, Point3* o) { return Blend(s, t, m, b, o); }
bool BlendNormals(const MNNormalSpec& s, MNNormalSpec& t, std::vector<int>& m, float b, Point3* o) { return Blend(s, t, m, b, o); }

// Shapes the channel so map vertex i stands for normal i and each map face points at its face's
// normal ids. It returns the vertex array for BlendNormals to fill, or null when face counts
// differ or the channel is out of range.
Point3* PrepareMeshMapChannel(Mesh& mesh, int channel, MeshNormalSpec& normals) {
  const int nf = mesh.numFaces();
  if (normals.GetNumFaces() != nf || channel < 0 || channel >= MAX_MESHMAPS) return nullptr;
  if (!mesh.mapSupport(channel)) {
    // The map count grows to include the channel; the true argument keeps the existing maps.
    if (channel >= mesh.getNumMaps()) mesh.setNumMaps(channel + 1, true);
    mesh.setMapSupport(channel, true);
  }
  mesh.setNumMapFaces(channel, nf, false);
  // One map vertex per normal; BlendNormals writes only the vertices of paired ids.
  mesh.setNumMapVerts(channel, normals.GetNumNormals(), false);
  MapFace* faces = mesh.mapFaces(channel);
  Point3* verts = mesh.mapVerts(channel);
  if (!faces || !verts) return nullptr;
  for (int f = 0; f < nf; ++f) {
    const MeshNormalFace& nface = normals.Face(f);
    // A corner without a normal would leave the map face pointing nowhere.
    for (int k = 0; k < 3; ++k) {
      const int id = nface.GetNormalID(k);
      // Out-of-range ids point at vertex 0 so no map face refers past the array.
      faces[f].v[k] = DWORD(id >= 0 && id < normals.GetNumNormals() ? id : 0);
    }
  }
  return verts;
}

// Poly twin of the mesh version. It also fails when the map's face or vertex counts come out wrong
// after InitMap, or when a map face's degree differs from its normal face.
Point3* PreparePolyMapChannel(MNMesh& mesh, int channel, MNNormalSpec& normals) {
  const int nf = mesh.numf();
  if (normals.GetNumFaces() != nf || channel < 0 || channel >= MAX_MESHMAPS) return nullptr;
  if (channel >= mesh.MNum()) mesh.SetMapNum(channel + 1);
  MNMap* map = mesh.M(channel);
  if (!map) return nullptr;
  mesh.InitMap(channel);
  map->setNumVerts(normals.GetNumNormals());
  if (!map->GetVertArray() || (nf > 0 && map->numf() == 0) || map->numf() != normals.GetNumFaces() ||
      map->numv() != normals.GetNumNormals())
    return nullptr;
  for (int f = 0; f < nf; ++f) {
    MNMapFace* mf = map->F(f);
    const MNNormalFace& nface = normals.Face(f);
    if (!mf || mf->deg != nface.GetDegree()) return nullptr;
    for (int k = 0; k < mf->deg; ++k) {
      const int id = nface.GetNormalID(k);
      mf->tv[k] = id >= 0 && id < normals.GetNumNormals() ? id : 0;
    }
  }
  return map->GetVertArray();
}

// ---------------------------------------------------------------------------------------
// source cache

NormalCopyData::~NormalCopyData() {
  // The cache owns copies of the source's normals, freed here.
  meshNormals.ClearAndFree();
  polyNormals.ClearAndFree();
}

// An empty validity holds no time, so the next Update rebuilds.
void NormalCopyData::Reset() {
  kind = kNone;
  validity.SetEmpty();
}

// Rebuilds only when t lies outside the cached validity. A poly source is read directly; any other
// object is converted to a tri mesh first. The parent is set only around CheckNormals, so the
// cache keeps no pointer into the source's mesh.
void NormalCopyData::Update(TimeValue t, const ObjectState& source) {
  if (validity.InInterval(t)) return;
  // A source that yields no normals leaves kind kNone with validity FOREVER, so it is not read
  // again until Reset.
  validity = FOREVER;
  kind = kNone;
  Object* obj = source.obj;
  if (auto* poly = dynamic_cast<PolyObject*>(obj)) {
    MNMesh& mm = poly->GetMesh();
    polyNormals.ClearAndFree();
    if (MNNormalSpec* spec = mm.GetSpecifiedNormals()) polyNormals.CopySpecified(*spec);
    polyNormals.SetParent(&mm);
    polyNormals.CheckNormals();
    polyNormals.SetParent(nullptr);
    kind = kPoly;
    validity &= obj->ObjectValidity(t);
  } else if (obj && obj->CanConvertToType(triObjectClassID)) {
    Object* converted = obj->ConvertToType(t, triObjectClassID);
    auto* tri = dynamic_cast<TriObject*>(converted);
    if (tri) {
      Mesh& m = tri->GetMesh();
      meshNormals.ClearAndFree();
      if (MeshNormalSpec* spec = m.GetSpecifiedNormals()) meshNormals.CopySpecified(*spec);
      meshNormals.SetParent(&m);
      meshNormals.CheckNormals();
      meshNormals.SetParent(nullptr);
      kind = kMesh;
      validity &= obj->ObjectValidity(t);
    }
    // Conversion may build a temporary object, which is deleted once its normals are copied.
    if (converted && converted != obj) converted->DeleteThis();
  }
}

// ---------------------------------------------------------------------------------------
// construction

Zvr3NormcpyMod::Zvr3NormcpyMod() : cache_(new NormalCopyData()) {
  normcpyDesc.MakeAutoParamBlocks(this);
}

Zvr3NormcpyMod::~Zvr3NormcpyMod() {
  NormcpyEditState& es = GetNormcpyEditState();
  // Clears the edit state's pointer so dialog updates never reach a deleted modifier.
  if (es.edited == this) es.edited = nullptr;
  delete cache_;
}

void Zvr3NormcpyMod::GetClassName(MSTR& s) { s = StringOrEmpty(IDS_CLASS_NORMAL_COPY); }

MSTR Zvr3NormcpyMod::SubAnimName(int i) {
  if (i != 0 || !block_ || !block_->GetDesc()) return MSTR();
  const auto& rollouts = block_->GetDesc()->Rollouts();
  return rollouts.empty() ? MSTR() : StringOrEmpty(rollouts[0].titleStringId);
}

const TCHAR* Zvr3NormcpyMod::GetObjectName() {
  // Built once on the first call and then returned for the life of the module.
  static MSTR name;
  if (name.empty()) name = StringOrEmpty(IDS_CLASS_NORMAL_COPY);
  return name.c_str();
}

// ---------------------------------------------------------------------------------------
// reference maker

RefResult Zvr3NormcpyMod::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                           RefMessage message, bool) {
  if (message != REFMSG_CHANGE || !block_ || target != block_) return REF_SUCCEED;
  const ParamID id = block_->LastNotifyParamID();
  // A new source node invalidates the cached normals, whose validity alone would not notice the
  // change.
  if (id == kNcNode && cache_) cache_->Reset();
  NormcpyEditState& es = GetNormcpyEditState();
  // Only the enable switches change which controls apply, and only the instance being edited owns
  // the rollout.
  if (es.edited == this &&
      (id == kNcGeomEnable || id == kNcMapchEnable || id == kNcDispGeomEnable || id == kNcDispMapchEnable))
    GetNormcpyDlgProc().UpdateControls(GetCOREInterface()->GetTime());
  return REF_SUCCEED;
}

ReferenceTarget* Zvr3NormcpyMod::Clone(RemapDir& remap) {
  auto* copy = new Zvr3NormcpyMod();
  {
    // The reference replacement inside a clone is kept out of the undo stack.
    HoldSuspend suspend;
    copy->ReplaceReference(0, remap.CloneRef(block_));
  }
  BaseClone(this, copy, remap);
  return copy;
}

IOResult Zvr3NormcpyMod::Save(ISave* isave) {
  // The base modifier's data goes in its own chunk; Load reads that chunk and skips any other.
  isave->BeginChunk(kNcBaseChunk);
  const IOResult r = Modifier::Save(isave);
  isave->EndChunk();
  return r;
}

IOResult Zvr3NormcpyMod::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    return id == kNcBaseChunk ? Modifier::Load(iload) : IO_OK;
  });
}

// ---------------------------------------------------------------------------------------
// modifier

Interval Zvr3NormcpyMod::LocalValidity(TimeValue t) {
  // Intersects the validity of every parameter that shapes the result; blend and channel count
  // only when their copy is enabled, and f only absorbs values.
  Interval v = FOREVER;
  if (!block_) return v;
  ReferenceTarget* node = nullptr;
  block_->GetValue(kNcNode, t, node, v);
  if (!node) return v;
  int geom = 0, mapch = 0, channel = 0;
  float f = 0;
  block_->GetValue(kNcGeomEnable, t, geom, v);
  if (geom) block_->GetValue(kNcGeomBlend, t, f, v);
  block_->GetValue(kNcMapchEnable, t, mapch, v);
  if (mapch) {
    block_->GetValue(kNcMapchBlend, t, f, v);
    block_->GetValue(kNcMapchChannel, t, channel, v);
  }
  return v;
}

void Zvr3NormcpyMod::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode*) {
  CopyNormals(t, mc, os);
  GetNormcpyDlgProc().UpdateStatusText(this);
}

void Zvr3NormcpyMod::CopyNormals(TimeValue t, ModContext& mc, ObjectState* os) {
  // Local data is created on the ModContext's first evaluation and kept there for display and
  // doubts.
  if (!mc.localData) mc.localData = new LocalDisplayData();
  auto* ld = dynamic_cast<LocalDisplayData*>(mc.localData);
  if (!ld) return;
  // Reset on each run so an early return never leaves the last run's status or display switches.
  ld->dispGeom = ld->dispMapch = 0;
  ld->status = kNcNotEvaluated;
  if (!cache_ || !block_ || !os) return;

  Interval ignore = FOREVER;
  ReferenceTarget* nodeRef = nullptr;
  block_->GetValue(kNcNode, t, nodeRef, ignore);
  auto* srcNode = dynamic_cast<INode*>(nodeRef);
  const MeshNormalSpec* srcMesh = nullptr;
  const MNNormalSpec* srcPoly = nullptr;
  if (srcNode) {
    cache_->Update(t, srcNode->EvalWorldState(t));
    if (cache_->kind == NormalCopyData::kMesh) srcMesh = &cache_->meshNormals;
    if (cache_->kind == NormalCopyData::kPoly) srcPoly = &cache_->polyNormals;
  }

  Object* obj = os->obj;
  if (!obj) return;
  auto* poly = dynamic_cast<PolyObject*>(obj);
  TriObject* tri = nullptr;
  Object* converted = nullptr;
  // Poly and tri objects are modified in place; anything else is converted, and the conversion
  // later replaces os->obj.
  if (!poly) {
    tri = dynamic_cast<TriObject*>(obj);
    if (!tri) {
      if (!obj->CanConvertToType(triObjectClassID)) return;
      converted = obj->ConvertToType(t, triObjectClassID);
      tri = dynamic_cast<TriObject*>(converted);
      if (!tri) {
        if (converted && converted != obj) converted->DeleteThis();
        return;
      }
      // A conversion that returns the object itself needs no replacement.
      if (converted == obj) converted = nullptr;
    }
  }

  Interval iv = FOREVER;
  float geomBlend = 0, mapchBlend = 0;
  int geomEnable = 0, mapchEnable = 0, channel = 99;
  block_->GetValue(kNcGeomBlend, t, geomBlend, iv);
  block_->GetValue(kNcMapchBlend, t, mapchBlend, iv);
  // Percent to fraction: 50 becomes 0.5.
  geomBlend *= 0.01f;
  mapchBlend *= 0.01f;
  block_->GetValue(kNcGeomEnable, t, geomEnable, iv);
  block_->GetValue(kNcMapchEnable, t, mapchEnable, iv);
  block_->GetValue(kNcMapchChannel, t, channel, iv);

  bool copied = false;
  // The map channel is written first, so its vectors blend against the normals as they
  // were before this modifier changed them.
  auto run = [&](auto& target, auto prepare) {
    // Returns false on a failed match, leaving the target untouched; the map channel takes its
    // vectors before the geometry blend.
    auto copy = [&](const auto& source) {
      if (!MatchNormalIds(source, target, indexMap_)) return false;
      if (mapchEnable)
        if (Point3* verts = prepare(channel)) {
          BlendNormals(source, target, indexMap_, mapchBlend, verts);
          // The channel blend used up indexMap_, so the geometry blend needs it rebuilt.
          if (geomEnable) MatchNormalIds(source, target, indexMap_);
        }
      if (geomEnable) BlendNormals(source, target, indexMap_, geomBlend);
      return true;
    };
    // Update sets one kind, so at most one of the two sources is set.
    if (srcMesh) copied = copy(*srcMesh);
    if (srcPoly) copied = copy(*srcPoly);
  };
  if (tri) {
    Mesh& m = tri->GetMesh();
    // Without a normal interface on the mesh nothing is copied and the status becomes a failure.
    auto* spec = static_cast<MeshNormalSpec*>(m.GetInterface(MESH_NORMAL_SPEC_INTERFACE));
    if (spec) {
      spec->SetParent(&m);
      spec->CheckNormals();
      run(*spec, [&](int ch) { return PrepareMeshMapChannel(m, ch, *spec); });
      spec->SetFlag(MESH_NORMAL_MODIFIER_SUPPORT);
      spec->SetParent(nullptr);
      m.invalidateGeomCache();
    }
  } else {
    MNMesh& mm = poly->GetMesh();
    // A poly object gains a normal set when it has none, so its copy can proceed.
    mm.SpecifyNormals();
    if (MNNormalSpec* spec = mm.GetSpecifiedNormals()) {
      spec->SetParent(&mm);
      spec->CheckNormals();
      run(*spec, [&](int ch) { return PreparePolyMapChannel(mm, ch, *spec); });
      spec->SetParent(nullptr);
    }
    poly->InvalidateRenderMesh();
  }

  // A copy depends on the source's validity; without a source the object's own validity holds.
  Interval valid = srcNode ? cache_->validity : FOREVER;
  if (converted) {
    // The converted object replaces the pipeline's object.
    os->obj = converted;
    converted->UnlockObj();
  }
  if (!copied) {
    // The status tells a missing source from a failed match; SettingDoubts reads it.
    ld->status = srcNode ? kNcCopyFailed : kNcNoSource;
    os->obj->UpdateValidity(OBJ_CHAN_GEOMETRY, valid);
    os->obj->UpdateValidity(OBJ_CHAN_TEXMAP, valid);
  } else {
    valid &= LocalValidity(t);
    os->obj->UpdateValidity(OBJ_CHAN_GEOMETRY, valid);
    os->obj->UpdateValidity(OBJ_CHAN_TEXMAP, valid);
    Interval dv = FOREVER;
    int dispGeom = 0, dispMapch = 0;
    block_->GetValue(kNcDispGeomEnable, t, dispGeom, dv);
    block_->GetValue(kNcDispMapchEnable, t, dispMapch, dv);
    // A display switch draws only when its copy is also enabled.
    ld->dispGeom = geomEnable && dispGeom ? 1 : 0;
    ld->dispMapch = mapchEnable && dispMapch ? 1 : 0;
    ld->status = kNcCopied;
  }
}

// Evaluates every node the modifier sits on at time 0 and adds one message for each whose copy
// found no source or failed to match.
void Zvr3NormcpyMod::SettingDoubts(std::vector<MSTR>& doubts) {
  std::vector<ModContext*> contexts;
  std::vector<INode*> nodes;
  GetCOREInterface7()->GetModContexts(this, contexts, nodes);
  for (size_t i = 0; i < nodes.size() && i < contexts.size(); ++i) {
    // The evaluation leaves the copy's status in the node's local data.
    nodes[i]->EvalWorldState(0);
    auto* ld = dynamic_cast<LocalDisplayData*>(contexts[i]->localData);
    if (!ld || (ld->status != kNcNoSource && ld->status != kNcCopyFailed)) continue;
    const MSTR on = MSTR(_T("on \"")) + nodes[i]->GetName() + _T("\": ");
    if (ld->status == kNcNoSource) {
      doubts.push_back(on + _T("the modifier has no node to copy normals from, so it copies nothing: name one in node"));
      continue;
    }
    ReferenceTarget* ref = nullptr;
    Interval ignore = FOREVER;
    block_->GetValue(kNcNode, 0, ref, ignore);
    auto* source = dynamic_cast<INode*>(ref);
    const MSTR from = MSTR(_T("\"")) + (source ? source->GetName() : _T("")) + _T("\"");
    // kNone means the source gave no normals; otherwise the match failed.
    if (!cache_ || cache_->kind == NormalCopyData::kNone)
      doubts.push_back(on + from + _T(" has no mesh to copy normals from, so nothing is copied: name a mesh object ") +
                       _T("in node"));
    else
      doubts.push_back(on + _T("the normals of ") + from + _T(" do not fit this object's structure (their count, or ") +
                       _T("the order of the face corners, differs), so nothing is copied: copy between objects ") +
                       _T("of one mesh, such as a copy and its edited twin"));
  }
}

// ---------------------------------------------------------------------------------------
// command panel

void Zvr3NormcpyMod::BeginEditParams(Interface* ip, ULONG flags, Animatable* prev) {
  NormcpyEditState& es = GetNormcpyEditState();
  es.ip = ip;
  es.edited = this;
  BeginAutoEditParams(&normcpyDesc, GetCOREInterface7()->GetCommandPanel(), this, flags, prev);
  // The shared user procedure takes over the map's controls and is brought up to date at once.
  if (IParamMap2* map = block_ ? block_->GetMap(0) : nullptr) {
    map->SetUserDlgProc(&GetNormcpyDlgProc());
    GetNormcpyDlgProc().UpdateControls(GetCOREInterface()->GetTime());
  }
  const TimeValue now = GetCOREInterface()->GetTime();
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_BEGIN_EDIT);
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_MOD_DISPLAY_ON);
  SetAFlag(A_MOD_BEING_EDITED);
  GetNormcpyDlgProc().UpdateStatusText(this);
}

void Zvr3NormcpyMod::EndEditParams(Interface*, ULONG flags, Animatable* next) {
  NormcpyEditState& es = GetNormcpyEditState();
  // Without an edit in progress, only the panel pages and the edited flag are cleared.
  if (!es.ip) {
    RemoveCommandPanelPages();
    ClearAFlag(A_MOD_BEING_EDITED);
    return;
  }
  EndAutoEditParams(&normcpyDesc, GetCOREInterface7()->GetCommandPanel(), this, flags, next);
  es.edited = nullptr;
  es.ip = nullptr;
  ClearAFlag(A_MOD_BEING_EDITED);
  const TimeValue now = GetCOREInterface()->GetTime();
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_END_EDIT);
  NotifyDependents(Interval(now, now), PART_ALL_CHANNELS, REFMSG_MOD_DISPLAY_OFF);
}

// ---------------------------------------------------------------------------------------
// viewports

bool Zvr3NormcpyMod::DrawCopied(TimeValue t, INode* node, ModContext* mc, GraphicsWindow* gw, Box3* box) {
  // Draws only while the panel is open and the node is selected; with gw null it only grows box.
  if (!cache_ || !GetNormcpyEditState().ip || !node || !GetCOREInterface7()->IsNodeSelected(node) ||
      !mc || !mc->localData || !block_)
    return false;
  auto* ld = dynamic_cast<LocalDisplayData*>(mc->localData);
  if (!ld) return false;
  const Matrix3 tm = node->GetObjTMAfterWSM(t);
  DWORD limits = 0;
  if (gw) {
    limits = gw->getRndLimits();
    // The depth test is turned off so the vectors show through the surface; the limits are
    // restored at the end.
    gw->setRndLimits(limits & ~GW_Z_BUFFER);
    gw->setTransform(tm);
  }
  Interval iv = FOREVER;
  float length = 10.0f;
  block_->GetValue(kNcDispLength, t, length, iv);
  const ObjectState os = node->EvalWorldState(t);
  auto* tri = dynamic_cast<TriObject*>(os.obj);
  auto* poly = dynamic_cast<PolyObject*>(os.obj);
  if (ld->dispGeom == 1) {
    if (tri)
      if (MeshNormalSpec* s = tri->GetMesh().GetSpecifiedNormals()) {
        s->ClearFlag(MESH_NORMAL_DISPLAY_HANDLES);
        s->SetDisplayLength(length);
        s->SetParent(&tri->GetMesh());
        if (gw) s->Display(gw, false);
        // In bounding-box mode the normals' extent, in world space through tm, is added to box.
        if (box) {
          const Box3 b = s->GetBoundingBox(&tm, false);
          if (!b.IsEmpty()) {
            *box += b.pmin;
            *box += b.pmax;
          }
        }
        s->SetParent(nullptr);
      }
    if (poly)
      if (MNNormalSpec* s = poly->GetMesh().GetSpecifiedNormals()) {
        s->ClearFlag(MESH_NORMAL_DISPLAY_HANDLES);
        s->SetDisplayLength(length);
        s->SetParent(&poly->GetMesh());
        if (gw) s->Display(gw, false);
        if (box) {
          const Box3 b = s->GetBoundingBox(&tm, false);
          if (!b.IsEmpty()) {
            *box += b.pmin;
            *box += b.pmax;
          }
        }
        s->SetParent(nullptr);
      }
  }
  if (ld->dispMapch == 1) {
    if (gw) gw->setColor(GetUIColor(36));
    int channel = 99;
    block_->GetValue(kNcMapchChannel, t, channel, iv);
    auto seg = [&](const Point3& p, const Point3& v) {
      // Each vector is drawn as a segment from its vertex, length times the map vector.
      const Point3 ends[2] = {p, p + v * length};
      if (gw) gw->segment(ends);
      if (box) {
        *box += tm.PointTransform(ends[0]);
        *box += tm.PointTransform(ends[1]);
      }
    };
    if (gw) gw->startSegments();
    if (tri) {
      Mesh& m = tri->GetMesh();
      // The channel is drawn only when its faces match the mesh's faces one to one.
      if (m.mapSupport(channel) && m.getNumMapFaces(channel) == m.numFaces()) {
        const MapFace* mf = m.mapFaces(channel);
        const Point3* mv = m.mapVerts(channel);
        const int nmv = m.getNumMapVerts(channel);
        for (int f = 0; mf && mv && f < m.numFaces(); ++f)
          for (int k = 0; k < 3; ++k) {
            const DWORD v = m.face(f).v[k], w = mf[f].v[k];
            if (v < DWORD(m.numVerts()) && w < DWORD(nmv)) seg(m.getVert(int(v)), mv[w]);
          }
      }
    }
    if (poly) {
      MNMesh& mm = poly->GetMesh();
      MNMap* map = mm.M(channel);
      if (map && map->numf() == mm.numf()) {
        for (int f = 0; f < mm.numf(); ++f) {
          const MNFace* fc = mm.F(f);
          MNMapFace* mf = map->F(f);
          // Faces whose map degree differs from the mesh face, or that have no corners, are
          // skipped.
          if (!mf || mf->deg != fc->deg || fc->deg == 0) continue;
          for (int k = 0; k < fc->deg; ++k) {
            const int v = fc->vtx[k], w = mf->tv[k];
            if (v >= 0 && v < mm.numv() && w >= 0 && w < map->numv()) seg(mm.P(v), map->V(w));
          }
        }
      }
    }
    if (gw) gw->endSegments();
  }
  if (gw) gw->setRndLimits(limits);
  return true;
}

int Zvr3NormcpyMod::Display(TimeValue t, INode* node, ViewExp* vpt, int, ModContext* mc) {
  // Display only draws; its return value is always 0.
  if (vpt) DrawCopied(t, node, mc, vpt->getGW(), nullptr);
  return 0;
}

// No graphics window: DrawCopied only grows the box.
void Zvr3NormcpyMod::GetWorldBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box, ModContext* mc) {
  DrawCopied(t, node, mc, nullptr, &box);
}
