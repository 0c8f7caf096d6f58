/*
 * Gives every scene object per-channel validity intervals and a walk down derived-object stacks to
 * the base object. It converts between triangle and polygon mesh objects, carrying channel
 * validity across, and transforms their points and specified normals. A polygon object builds its
 * triangle mesh for rendering lazily and rebuilds it after its points move. A camera fills a state
 * record from its settings. A static initializer registers the polygon and derived object classes
 * at program start.
 */
#include "object.h"

#include "geomobject.h"
#include "host_classdesc.h"
#include "modifier.h"
#include "polyobject.h"

// ---------------------------------------------------------------------------------------
// object

Object::Object() {
  // Every channel starts valid for all time, so only channels later narrowed by SetChannelValidity
  // or UpdateValidity limit the object's validity.
  for (Interval& v : valid_) v = FOREVER;
}

Object::~Object() = default;

Interval Object::ChannelValidity(TimeValue, int channel) const {
  // A channel outside 0 to OBJ_NUM_CHANNELS-1 reads as valid forever; the setters below ignore
  // such channels the same way.
  return channel >= 0 && channel < OBJ_NUM_CHANNELS ? valid_[channel] : FOREVER;
}

void Object::SetChannelValidity(int channel, const Interval& v) {
  if (channel >= 0 && channel < OBJ_NUM_CHANNELS) valid_[channel] = v;
}

void Object::UpdateValidity(int channel, const Interval& v) {
  // Intersects rather than replaces: a channel valid over 0 to 100 updated with 50 to 200 becomes
  // 50 to 100.
  if (channel >= 0 && channel < OBJ_NUM_CHANNELS) valid_[channel] &= v;
}

Interval Object::ObjectValidity(TimeValue) const {
  Interval v = FOREVER;
  // The object is valid only where every channel is: channels valid over 0 to 10 and 5 to 20 give
  // 5 to 10.
  for (const Interval& c : valid_) v &= c;
  return v;
}

Object* Object::FindBaseObject() {
  Object* o = this;
  // A stack that holds itself must not loop.
  for (int depth = 0; depth < 1024; ++depth) {
    // Only objects with the derived-object class id are followed; anything else, or a derived
    // object with no object reference, is the base. After 1024 steps the object reached so far is
    // returned.
    auto* derived = o->ClassID() == derivObjClassID ? static_cast<DerivedObject*>(o) : nullptr;
    if (!derived || !derived->GetObjRef()) return o;
    o = derived->GetObjRef();
  }
  return o;
}

Object* Object::CopyForPipeline() {
  // Each copy gets a fresh remap; the result is null when the clone is not an Object.
  RemapDir remap;
  return dynamic_cast<Object*>(Clone(remap));
}

// ---------------------------------------------------------------------------------------
// triangle object

int MeshObject::CanConvertToType(const Class_ID& id) {
  return id == triObjectClassID || id == polyObjectClassID;
}

Object* MeshObject::ConvertToType(TimeValue, const Class_ID& id) {
  // A request for its own type returns this object itself, a polygon request builds a new object,
  // and any other id gives null.
  if (id == triObjectClassID) return this;
  if (id != polyObjectClassID) return nullptr;
  auto* p = new PolyObject();
  p->GetMesh().SetFromTri(mesh_);
  // The new object inherits this one's validity channel by channel before it is locked.
  for (int ch = 0; ch < OBJ_NUM_CHANNELS; ++ch) p->SetChannelValidity(ch, ChannelValidity(0, ch));
  p->LockObj();
  return p;
}

Object* MeshObject::CopyForPipeline() { return new MeshObject(mesh_); }

void MeshObject::TransformPoints(const Matrix3& tm) {
  Point3* v = mesh_.verts();
  for (int i = 0; i < mesh_.numVerts(); ++i) v[i] = tm.PointTransform(v[i]);
  if (MeshNormalSpec* s = mesh_.GetSpecifiedNormals()) {
    // Only the first three rows of the inverse are used, so translation never reaches the normals;
    // each result is renormalized because scaling changes its length.
    const Matrix3 inv = Inverse(tm);
    for (int i = 0; i < s->GetNumNormals(); ++i) {
      const Point3 n = s->Normal(i);
      // Normals go through the inverse transpose.
      s->Normal(i) = Normalize(Point3(DotProd(n, inv[0]), DotProd(n, inv[1]), DotProd(n, inv[2])));
    }
  }
  // Cached data computed from the old vertex positions is dropped.
  mesh_.invalidateGeomCache();
}

// ---------------------------------------------------------------------------------------
// poly object

PolyObject::PolyObject() = default;
PolyObject::PolyObject(const MNMesh& mesh) : mm_(mesh) {}
PolyObject::~PolyObject() = default;

Mesh* PolyObject::GetRenderMesh(TimeValue) {
  // The triangle mesh is converted once and reused until TransformPoints clears triValid_; the
  // pointer returned is to a member of this object.
  if (!triValid_) {
    mm_.OutToTri(tri_);
    triValid_ = true;
  }
  return &tri_;
}

int PolyObject::CanConvertToType(const Class_ID& id) {
  return id == triObjectClassID || id == polyObjectClassID;
}

Object* PolyObject::ConvertToType(TimeValue, const Class_ID& id) {
  if (id == polyObjectClassID) return this;
  if (id != triObjectClassID) return nullptr;
  auto* m = new MeshObject();
  mm_.OutToTri(m->GetMesh());
  for (int ch = 0; ch < OBJ_NUM_CHANNELS; ++ch) m->SetChannelValidity(ch, ChannelValidity(0, ch));
  m->LockObj();
  return m;
}

Object* PolyObject::CopyForPipeline() { return new PolyObject(mm_); }

void PolyObject::TransformPoints(const Matrix3& tm) {
  for (int i = 0; i < mm_.numv(); ++i) mm_.P(i) = tm.PointTransform(mm_.P(i));
  if (MNNormalSpec* s = mm_.GetSpecifiedNormals()) {
    const Matrix3 inv = Inverse(tm);
    for (int i = 0; i < s->GetNumNormals(); ++i) {
      const Point3 n = s->Normal(i);
      s->Normal(i) = Normalize(Point3(DotProd(n, inv[0]), DotProd(n, inv[1]), DotProd(n, inv[2])));
    }
  }
  // The next GetRenderMesh rebuilds the triangles from the moved points.
  triValid_ = false;
}

ReferenceTarget* PolyObject::Clone(RemapDir& remap) {
  auto* p = new PolyObject(mm_);
  BaseClone(this, p, remap);
  return p;
}

// ---------------------------------------------------------------------------------------
// camera

RefResult CameraObject::EvalCameraState(TimeValue t, Interval& valid, CameraState* cs) {
  if (!cs) return REF_FAIL;
  cs->fov = FovAt(t);
  // Only the field of view varies with time here, so the caller's interval shrinks to the instant
  // t only when there are two or more fov keys.
  if (fovKeys.Count() > 1) valid.SetInstant(t);
  cs->isOrtho = orthographic;
  cs->tdist = targetDistance;
  cs->hither = hither;
  cs->yon = yon;
  return REF_SUCCEED;
}

Object* CameraObject::CopyForPipeline() {
  RemapDir remap;
  return static_cast<Object*>(Clone(remap));
}

// ---------------------------------------------------------------------------------------
// registration

namespace {
// The lambda runs during static initialization; the descriptors are function-local statics, so the
// pointers handed to the registry stay valid for the program's lifetime.
const bool kRegistered = [] {
  static HostClassDesc poly(GEOMOBJECT_CLASS_ID, polyObjectClassID, _T("PolyMesh"),
                            _T("PolyMeshObject"), MakeHostObject<PolyObject>);
  static HostClassDesc derived(GEN_DERIVOB_CLASS_ID, derivObjClassID, _T("DerivedObject"),
                               _T("DerivedObject"), MakeHostObject<DerivedObject>, false);
  GetClassRegistry().Add(&poly);
  GetClassRegistry().Add(&derived);
  return true;
}();
}  // namespace
