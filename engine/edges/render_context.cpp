/*
 * Projects camera-space points to the screen and back, and builds the per-instance line data that
 * the edge stages share. LineEngineGlobals::Setup copies the camera from the render context, makes
 * one ObjectLineData per render instance and runs each record's Setup, then scans line targets
 * across all records. Each record computes its screen vertices, face normals, face classes and
 * 32-face buckets only when first asked; each getter calls the ones it depends on, and a flag set
 * before each attempt keeps a failed attempt from repeating. BeginDetection and EndDetection widen
 * the shared screen rectangle and options around one detection stage and then restore them.
 */
#include "engine/edges/render_context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "coreinterface.h"
#include "engine/line_shade_context.h"
#include "frame/tree_helpers.h"
#include "iparamb2.h"
#include "lines/line_effect.h"
#include "lines/mtl_line.h"

// ---------------------------------------------------------------------------------------
// projection

Point2 ProjectToScreen(const LineCamera& cam, const Point3& p) {
  if (cam.Parallel()) return Point2(cam.xscale * p.x + cam.xc, cam.yscale * p.y + cam.yc);
  // A point on the camera plane is scaled by 1e6 instead of divided by zero, which puts it far
  // from the centre.
  if (p.z == 0.0f) return Point2(cam.xscale * p.x * 1e6f + cam.xc, cam.yscale * p.y * 1e6f + cam.yc);
  return Point2(cam.xscale * p.x / p.z + cam.xc, cam.yscale * p.y / p.z + cam.yc);
}

Point3 UnprojectFromScreen(const LineCamera& cam, const Point2& s, float z) {
  if (cam.Parallel()) return Point3((s.x - cam.xc) / cam.xscale, (s.y - cam.yc) / cam.yscale, z);
  // Matches ProjectToScreen: a zero depth is moved just off the camera plane so the point keeps a
  // direction.
  if (z == 0.0f) z = 1e-6f;
  return Point3((s.x - cam.xc) * z / cam.xscale, (s.y - cam.yc) * z / cam.yscale, z);
}

float PerspectiveParam(const LineCamera& cam, float z0, float z1, float u) {
  // Written as !(u > 0) so that a NaN fraction also gives 0.
  if (!(u > 0.0f)) return 0.0f;
  if (u >= 1.0f) return 1.0f;
  if (cam.Parallel()) return u;
  const float d = (z0 - z1) * u + z1;
  // Example: z0 = -1, z1 = -3, u = 0.5 gives d = -2 and a result of 0.25. That point lies at depth
  // -1.5 and projects to the screen midpoint.
  return d == 0.0f ? 0.0f : z0 * u / d;
}

float DepthAtFraction(const LineCamera& cam, float z0, float z1, float u) {
  if (u <= 0.0f) return z0;
  if (u >= 1.0f) return z1;
  if (cam.Parallel()) return (1.0f - u) * z0 + u * z1;
  const float d = (z0 - z1) * u + z1;
  // Same example: (-3 × -1) / -2 = -1.5, the depth of the point at camera parameter 0.25.
  return d == 0.0f ? 0.0f : z1 * z0 / d;
}

Point2 ProjectAtDepth(const LineCamera& cam, const Point3& c0, const Point3& c1, float z) {
  // f is the fraction of c0 -> c1 at which depth z is reached. The point is then divided by z
  // itself, the depth asked for.
  const float f = (z - c0.z) / (c1.z - c0.z);
  const Point3 p = c0 + (c1 - c0) * f;
  if (cam.Parallel()) return Point2(cam.xscale * p.x + cam.xc, cam.yscale * p.y + cam.yc);
  if (z == 0.0f) return Point2(cam.xscale * p.x * 1e6f + cam.xc, cam.yscale * p.y * 1e6f + cam.yc);
  return Point2(cam.xscale * p.x / z + cam.xc, cam.yscale * p.y / z + cam.yc);
}

// ---------------------------------------------------------------------------------------
// target tables

int TargetTable::Contains(int j, int m) const {
  if (j < 0 || j >= int(entries_.size())) return 0;
  const TargetEntry& e = entries_[j];
  if (e.all) return 1;
  const int n = int(e.subMtls.size());
  if (n == 0) return 0;
  // A negative ID wraps into range: m = -1 with n = 4 reads bit 3.
  int k = m % n;
  if (k < 0) k += n;
  return e.subMtls[k] ? 1 : 0;
}

TargetEntry& TargetTable::At(int j, int records) {
  // The table only grows here. j must lie below the resulting size.
  if (int(entries_.size()) < records) entries_.resize(records);
  return entries_[j];
}

// ---------------------------------------------------------------------------------------
// per-instance records

ObjectLineData::ObjectLineData(ObjectLineData&& o) noexcept { MoveFrom(o); }

ObjectLineData& ObjectLineData::operator=(ObjectLineData&& o) noexcept {
  if (this != &o) {
    Free();
    MoveFrom(o);
  }
  return *this;
}

// The fixed fields are copied, the tables are moved and the heap arrays are taken over.
void ObjectLineData::MoveFrom(ObjectLineData& o) {
  screenBox = o.screenBox;
  camBox = o.camBox;
  faceClass = o.faceClass;
  screenVerts = o.screenVerts;
  faceNormals = o.faceNormals;
  buckets = o.buckets;
  bucketCount = o.bucketCount;
  facePolys = o.facePolys;
  mirrored = o.mirrored;
  triedClasses = o.triedClasses;
  triedVerts = o.triedVerts;
  triedNormals = o.triedNormals;
  triedBuckets = o.triedBuckets;
  instanceIndex = o.instanceIndex;
  instance = o.instance;
  camera = o.camera;
  excluded = o.excluded;
  nearZ = o.nearZ;
  farZ = o.farZ;
  noneMaskTargets = std::move(o.noneMaskTargets);
  hiddenMaskTargets = std::move(o.hiddenMaskTargets);
  nSub = o.nSub;
  otherSetMaskTargets = std::move(o.otherSetMaskTargets);
  otherSetMaskFlags = std::move(o.otherSetMaskFlags);
  // Buckets point at their owner.
  for (uint32_t i = 0; i < bucketCount; ++i) buckets[i].owner = this;
  // The source's pointers are cleared before its Free, so the arrays now owned here are not freed.
  // Free then resets the source's other fields.
  o.faceClass = nullptr;
  o.screenVerts = nullptr;
  o.faceNormals = nullptr;
  o.buckets = nullptr;
  o.facePolys = nullptr;
  o.Free();
}

void ObjectLineData::Free() {
  // Also used to reset a record for reuse: the tried flags go back to 0 so a later Setup starts
  // clean.
  std::free(faceClass);
  std::free(screenVerts);
  std::free(faceNormals);
  std::free(buckets);
  std::free(facePolys);
  faceClass = nullptr;
  screenVerts = nullptr;
  faceNormals = nullptr;
  buckets = nullptr;
  facePolys = nullptr;
  bucketCount = 0;
  noneMaskTargets.clear();
  hiddenMaskTargets.clear();
  otherSetMaskTargets.clear();
  otherSetMaskFlags.clear();
  nSub = 0;
  screenBox.Init();
  camBox.Init();
  mirrored = 0;
  triedClasses = triedVerts = triedNormals = triedBuckets = 0;
  instanceIndex = -1;
  instance = nullptr;
  camera = nullptr;
  excluded = 0;
}

bool ComputeInstanceScreenBox(RenderInstance* inst, const LineCamera& cam, FBox2& box) {
  box.Init();
  Box3 b;
  const Point3 lo = inst->obBox.pmin, hi = inst->obBox.pmax;
  // The 8 object-box corners go to camera space. b is their axis-aligned camera box, and c holds
  // its 8 corners.
  for (int i = 0; i < 8; ++i)
    b += inst->objToCam.PointTransform(Point3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  Point3 c[8];
  for (int i = 0; i < 8; ++i)
    c[i] = Point3(i & 1 ? b.pmax.x : b.pmin.x, i & 2 ? b.pmax.y : b.pmin.y, i & 4 ? b.pmax.z : b.pmin.z);
  bool any = false;
  // Any corner with z >= farZ shows that the box reaches back past the far limit toward the
  // camera. Those corners' projections enter the screen box.
  for (int i = 0; i < 8; ++i) {
    if (c[i].z >= cam.farZ) {
      box += ProjectToScreen(cam, c[i]);
      any = true;
    }
  }
  if (!any) return false;
  int inFront = 0;
  // Corners with z <= nearZ lie at or beyond the near limit, in the drawable range. If there are
  // none, the box lies wholly behind the near limit.
  for (int i = 0; i < 8; ++i) {
    if (c[i].z <= cam.nearZ) {
      box += ProjectToScreen(cam, c[i]);
      ++inFront;
    }
  }
  if (inFront == 0) return false;
  if (inFront == 8) return true;
  static const int kEdges[12][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6},
                                    {5, 7}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  // The box crosses the near limit. Each of its 12 edges (corner indices that differ in one bit,
  // such as 0 and 4 in z) whose ends lie on opposite sides adds its crossing point, projected at
  // nearZ.
  for (const auto& e : kEdges) {
    const float za = c[e[0]].z, zb = c[e[1]].z;
    // Equal depths are skipped too, which keeps ProjectAtDepth's division off zero.
    if ((za > cam.nearZ && zb > cam.nearZ) || (za < cam.nearZ && zb < cam.nearZ) || za == zb)
      continue;
    box += ProjectAtDepth(cam, c[e[0]], c[e[1]], cam.nearZ);
  }
  return true;
}

int ObjectLineData::Setup(RenderInstance* inst, int index, int reflectionPass,
                          const LineCamera* cam) {
  // A reused record first drops the arrays of its previous instance.
  Free();
  instance = inst;
  if (!inst || !cam) {
    // Free also clears instance, so Usable() is false and every getter returns null.
    Free();
    return 1;
  }
  // The cached arrays index camVerts by mesh vertex, so there must be a camera vertex for every
  // mesh vertex.
  bool takesPart = inst->mesh && inst->NumFaces() > 0 && inst->NumVerts() > 0 &&
                   int(inst->camVerts.size()) >= inst->NumVerts();
  if (takesPart && inst->node)
    takesPart = reflectionPass ? inst->node->GetSecondaryVisibility()
                               : inst->node->GetPrimaryVisibility();
  if (takesPart && (inst->flags & (RINST_HIDDEN | RINST_CLIP_ONLY))) takesPart = false;
  if (takesPart && !ComputeInstanceScreenBox(inst, *cam, screenBox)) takesPart = false;
  if (!takesPart) {
    Free();
    return 1;
  }
  camBox.Init();
  for (int v = 0, n = inst->NumVerts(); v < n; ++v) camBox += inst->camVerts[v];
  const Matrix3& m = inst->normalObjToCam;
  // A negative triple product of the normal matrix's rows means the transform mirrors.
  // GetFaceClasses then inverts the back-face result.
  mirrored = DotProd(CrossProd(m[0], m[1]), m[2]) < 0.0f ? 1 : 0;
  instanceIndex = index;
  camera = cam;
  nearZ = cam->nearZ;
  farZ = cam->farZ;
  return 1;
}

const Point2* ObjectLineData::GetScreenVerts() {
  if (screenVerts) return screenVerts;
  // The flag is set before allocating, so an attempt that ended in bad_alloc returns null
  // afterwards instead of trying again.
  if (!Usable() || triedVerts) return nullptr;
  triedVerts = 1;
  const int n = NumVerts();
  screenVerts = static_cast<Point2*>(std::malloc(sizeof(Point2) * size_t(n)));
  if (!screenVerts) throw std::bad_alloc();
  const Point3* cv = instance->camVerts.data();
  for (int v = 0; v < n; ++v) screenVerts[v] = ProjectToScreen(*camera, cv[v]);
  return screenVerts;
}

const Point3* ObjectLineData::GetFaceNormals() {
  if (faceNormals) return faceNormals;
  if (!Usable() || triedNormals) return nullptr;
  triedNormals = 1;
  const int n = NumFaces();
  faceNormals = static_cast<Point3*>(std::malloc(sizeof(Point3) * size_t(n)));
  if (!faceNormals) throw std::bad_alloc();
  const Face* faces = instance->mesh->faces();
  const Point3* cv = instance->camVerts.data();
  const bool negParity = (instance->flags & RINST_NEG_PARITY) != 0;
  const DWORD nv = DWORD(NumVerts());
  for (int f = 0; f < n; ++f) {
    const Face& fc = faces[f];
    // A damaged face names a vertex the mesh lacks: no normal (the face classes cull it).
    if (fc.v[0] >= nv || fc.v[1] >= nv || fc.v[2] >= nv) {
      faceNormals[f] = Point3(0, 0, 0);
      continue;
    }
    const Point3 c0 = cv[fc.v[0]], c1 = cv[fc.v[1]], c2 = cv[fc.v[2]];
    const Point3 e1 = c1 - c0, e2 = c2 - c0;
    // The cross product and its length in double precision: thin faces keep their normal.
    const double x = double(e1.y) * e2.z - double(e1.z) * e2.y;
    const double y = double(e1.z) * e2.x - double(e1.x) * e2.z;
    const double z = double(e1.x) * e2.y - double(e1.y) * e2.x;
    const double len = std::sqrt(x * x + y * y + z * z);
    Point3 nrm(0, 0, 0);
    // Collinear corners give a zero length and leave a zero normal.
    if (len != 0.0) nrm = Point3(float(x / len), float(y / len), float(z / len));
    faceNormals[f] = negParity ? -nrm : nrm;
  }
  return faceNormals;
}

namespace {

// Adds the line-functions switches met in one sub-material's tree.
class CheckMtlLineCallback : public ForAllMtlsCallback {
 public:
  explicit CheckMtlLineCallback(TimeValue t) : t_(t) {}
  // bits accumulates over every material that Proc is called with, so a switch on any material in
  // the tree counts.
  int Proc(Mtl* mtl) override {
    if (IsZvr3MtlLine(mtl)) {
      if (IParamBlock2* pb = mtl->GetParamBlock(0)) {
        if (pb->GetInt(kMlIsectDisable, t_)) bits |= FACE_NO_ISECT;
        if (pb->GetInt(kMlMaskingDisable, t_)) bits |= FACE_NO_MASK;
      }
    }
    return 1;
  }
  uint8_t bits = 0;

 private:
  TimeValue t_;
};

inline bool SameCorner(const Point3& a, const Point3& b) { return a == b; }

// A face's corners turned so that the lowest index comes first (the same triangle, walked
// the same way, whichever corner a file starts it at), and its sub-material: the line pass
// reads a face's material ID only through it, but for material lines, which a face repeating
// another has none of (its edges pair with no neighbour).
struct CornerKey {
  uint32_t v[3];
  int sub;
  // Example: corners (7,3,5) and (5,7,3) both become (3,5,7), while (3,7,5), the reverse winding,
  // stays (3,7,5). A mesh without sub-materials gives sub 0.
  CornerKey(const Face& fc, int subs) : sub(subs > 0 ? fc.matID % subs : 0) {
    const int lo = fc.v[0] <= fc.v[1] ? (fc.v[0] <= fc.v[2] ? 0 : 2) : (fc.v[1] <= fc.v[2] ? 1 : 2);
    for (int k = 0; k < 3; ++k) v[k] = uint32_t(fc.v[(lo + k) % 3]);
  }
  bool operator==(const CornerKey& o) const {
    return v[1] == o.v[1] && v[2] == o.v[2] && v[0] == o.v[0] && sub == o.sub;
  }
  // Among faces of one lowest corner, which v[0] is.
  bool operator<(const CornerKey& o) const {
    // v[0] is not compared because every face in a run shares its lowest corner.
    if (v[1] != o.v[1]) return v[1] < o.v[1];
    if (v[2] != o.v[2]) return v[2] < o.v[2];
    return sub < o.sub;
  }
};

inline DWORD LowestCorner(const Face& fc) { return std::min({fc.v[0], fc.v[1], fc.v[2]}); }

// A face on the same corners, turning the same way and of the same sub-material as an earlier
// face of the mesh is that face again (an OBJ file's groups repeating one triangle): it adds
// no line, but drawn along with the first it would lay a border on every edge the first
// shares with a neighbour, and every sample and every link would be tried once per copy. The
// line pass leaves it out as it leaves out a face turned away. The faces are sorted by their
// lowest corner (in face order within one corner) and compared only with those of the same
// corner: a tenth of the time a hash of every face takes over a large mesh.
void CullRepeatedFaces(const Face* faces, int nf, int nv, int subs, uint8_t* cls) {
  // This is a counting sort by lowest corner. Corner v's count goes to end[v + 1]. Faces with an
  // index past the mesh are already culled by GetFaceClasses, so v stays below nv.
  std::vector<int32_t> end(size_t(nv) + 1, 0);
  int live = 0;
  for (int f = 0; f < nf; ++f) {
    if (IsCulled(cls[f])) continue;
    ++end[LowestCorner(faces[f]) + 1];
    ++live;
  }
  // Fewer than two live faces cannot repeat.
  if (live < 2) return;
  // After the prefix sum, end[v] is the start of corner v's run. Counts of 2, 0 and 3 for corners
  // 0 to 2 give end = 0, 2, 2, 5.
  for (int v = 0; v < nv; ++v) end[v + 1] += end[v];
  std::vector<int32_t> order(static_cast<size_t>(live));
  // Placing a face moves its corner's start on: end[v] becomes the end of corner v's run.
  for (int f = 0; f < nf; ++f)
    if (!IsCulled(cls[f])) order[size_t(end[LowestCorner(faces[f])]++)] = f;
  constexpr int kFewFaces = 16;
  // begin takes the previous corner's end, which is this corner's start.
  for (int v = 0, begin = 0; v < nv; begin = end[v++]) {
    const int count = end[v] - begin;
    if (count < 2) continue;
    int32_t* run = order.data() + begin;
    if (count <= kFewFaces) {
      // Small runs are compared pairwise, and each face only with earlier faces that are not
      // culled. The copy earliest in face order therefore survives.
      for (int i = 1; i < count; ++i) {
        const CornerKey key(faces[run[i]], subs);
        for (int j = 0; j < i; ++j) {
          if (!IsCulled(cls[run[j]]) && CornerKey(faces[run[j]], subs) == key) {
            cls[run[i]] |= FACE_CULLED;
            break;
          }
        }
      }
      continue;
    }
    // Many faces on one corner (a fan, or a pile of copies): equal keys side by side, the
    // first face of each first.
    std::sort(run, run + count, [faces, subs](int32_t a, int32_t b) {
      const CornerKey ka(faces[a], subs), kb(faces[b], subs);
      return ka < kb || (!(kb < ka) && a < b);
    });
    // After the sort, each face equal to the one before it is culled, leaving the lowest-indexed
    // face of each key.
    for (int i = 1; i < count; ++i)
      if (CornerKey(faces[run[i]], subs) == CornerKey(faces[run[i - 1]], subs)) cls[run[i]] |= FACE_CULLED;
  }
}

}  // namespace

const uint8_t* ObjectLineData::GetFaceClasses() {
  if (faceClass) return faceClass;
  if (!Usable() || triedClasses) return nullptr;
  triedClasses = 1;
  const Point2* sv = GetScreenVerts();
  if (!sv) return nullptr;
  const int nf = NumFaces();
  const int nv = NumVerts();
  Mtl* mtl = instance->mtl;
  const int n = GetMaxSubMtlCount(mtl);
  // One byte per sub-material: two-sided, the line switches and the mask-target flags. Faces read
  // it by matID modulo n.
  std::vector<uint8_t> subBytes(std::max(n, 0), 0);
  const TimeValue now = GetCOREInterface()->GetTime();
  for (int i = 0; i < n; ++i) {
    uint8_t b = 0;
    if (mtl->Requirements(i) & MTLREQ_2SIDE) b |= FACE_TWOSIDED;
    CheckMtlLineCallback callback(now);
    EnumMtlTree(mtl, callback, i);
    b |= callback.bits;
    if (HasNoneMaskTargets(i)) b |= FACE_NONEMASK_TARGETS;
    if (HasHiddenMaskTargets(i)) b |= FACE_HIDDENMASK_TARGETS;
    subBytes[i] = b;
  }
  faceClass = static_cast<uint8_t*>(std::malloc(size_t(nf)));
  if (!faceClass) throw std::bad_alloc();
  const Face* faces = instance->mesh->faces();
  const Point3* cv = instance->camVerts.data();
  const bool parallel = camera->Parallel();
  const float eps = parallel ? 1e-4f : 1e-6f;
  for (int f = 0; f < nf; ++f) {
    const Face& fc = faces[f];
    uint8_t b = n > 0 ? subBytes[fc.matID % n] : 0;
    const DWORD i0 = fc.v[0], i1 = fc.v[1], i2 = fc.v[2];
    // A repeated corner index or an index outside the mesh culls the face before any vertex is
    // read.
    if (i0 == i1 || i1 == i2 || i2 == i0 || i0 >= DWORD(nv) || i1 >= DWORD(nv) || i2 >= DWORD(nv)) {
      faceClass[f] = b | FACE_CULLED;
      continue;
    }
    const Point3 c0 = cv[i0], c1 = cv[i1], c2 = cv[i2];
    // A nearer point has the larger z, so k counts the corners behind the near limit (0 to 3). It
    // is kept in the low two bits.
    const int k = (c0.z > nearZ) + (c1.z > nearZ) + (c2.z > nearZ);
    b |= uint8_t(k);
    // The face is culled if all its corners are behind the near limit, all are beyond the far
    // limit, or two corners coincide in camera space.
    if (k == 3 || (c0.z < farZ && c1.z < farZ && c2.z < farZ) || SameCorner(c0, c1) ||
        SameCorner(c1, c2) || SameCorner(c2, c0)) {
      faceClass[f] = b | FACE_CULLED;
      continue;
    }
    bool back;
    if (parallel) {
      back = !((c2.y - c0.y) * (c1.x - c0.x) > (c2.x - c0.x) * (c1.y - c0.y));
    } else {
      // With the camera at the origin, the sign of c0 · ((c1 - c0) × (c2 - c0)) tells which side
      // of the face's plane the camera is on. A parallel camera tests the winding in x and y
      // instead.
      back = DotProd(c0, CrossProd(c1 - c0, c2 - c0)) >= 0.0f;
    }
    if (back) b |= FACE_BACK;
    if (mirrored) b ^= FACE_BACK;
    // A face turned away is drawn only if its sub-material is two-sided.
    if ((b & FACE_BACK) && !(b & FACE_TWOSIDED)) {
      faceClass[f] = b | FACE_CULLED;
      continue;
    }
    const Point2 s0 = sv[i0], s1 = sv[i1], s2 = sv[i2];
    // The screen thinness test runs only when every corner is in front of the near limit or the
    // camera is parallel. A face counts as degenerate when |sin| of an angle between consecutive
    // screen edges is at most eps, which is 1e-6 in perspective and 1e-4 in parallel.
    if (k == 0 || parallel) {
      const Point2 d[3] = {s1 - s0, s2 - s1, s0 - s2};
      const float l[3] = {d[0].Length(), d[1].Length(), d[2].Length()};
      bool degenerate = false;
      for (int j = 0; j < 3 && !degenerate; ++j) {
        const int m = (j + 1) % 3;
        if (std::fabs(d[j].x * d[m].y - d[j].y * d[m].x) <= eps * l[j] * l[m]) degenerate = true;
      }
      if (degenerate) {
        faceClass[f] = b | FACE_CULLED;
        continue;
      }
    }
    // Screen corners that meet within 1e-6 keep the face for lines but stop it from hiding any.
    if (s0.Equals(s1) || s1.Equals(s2) || s2.Equals(s0)) b |= FACE_NO_MASK;
    faceClass[f] = b;
  }
  // Repeats are culled last, so only faces that survived the checks above are compared.
  CullRepeatedFaces(faces, nf, nv, n, faceClass);
  return faceClass;
}

namespace {

// One corner behind the near limit clips the triangle to a quadrilateral. Two behind leave a
// smaller triangle.
inline int PolyPointCount(uint8_t cls) { return (cls & FACE_NEARCLIP_MASK) == 1 ? 4 : 3; }

}  // namespace

FaceBucket* ObjectLineData::GetBuckets(uint32_t* count) {
  // The count is written before any early return, so a failed call reports 0.
  if (count) *count = buckets ? bucketCount : 0;
  if (buckets) return buckets;
  if (!Usable() || triedBuckets) return nullptr;
  triedBuckets = 1;
  const Point2* sv = GetScreenVerts();
  const uint8_t* cls = GetFaceClasses();
  if (!sv || !cls) return nullptr;
  const int nf = NumFaces();
  size_t points = 0;
  for (int f = 0; f < nf; ++f)
    if (!IsCulled(cls[f])) points += PolyPointCount(cls[f]);
  // At least 1, so malloc never gets 0.
  points = std::max<size_t>(points, 1);
  // A bucket starts at a live face and spans 32 faces, so the next one starts at least 32 faces
  // on. 70 faces therefore need at most 3 buckets.
  const size_t maxBuckets = std::max<size_t>((size_t(nf) + 31) / 32, 1);
  facePolys = static_cast<Point2*>(std::malloc(sizeof(Point2) * points));
  buckets = static_cast<FaceBucket*>(std::malloc(sizeof(FaceBucket) * maxBuckets));
  if (!facePolys || !buckets) {
    std::free(facePolys);
    std::free(buckets);
    facePolys = nullptr;
    buckets = nullptr;
    throw std::bad_alloc();
  }
  const Face* faces = instance->mesh->faces();
  const Point3* cv = instance->camVerts.data();
  const LineCamera& cam = *camera;
  uint32_t made = 0;
  int32_t written = 0;
  int g = 0;
  while (g < nf) {
    if (IsCulled(cls[g])) {
      ++g;
      continue;
    }
    const int m = std::min(32, nf - g);
    FaceBucket& b = buckets[made++];
    b.owner = this;
    b.camBox.Init();
    b.screenBox.Init();
    b.firstFace = g;
    b.firstPolyPoint = written;
    b.faceCount = uint16_t(m);
    b.classAnd = 0xFF;
    b.classOr = 0;
    b.maskOther = 0;
    // culledRun counts the culled faces at the end of the span. They are trimmed from faceCount
    // after the loop, but their bits stay in classOr and classAnd. For example, 32 faces whose
    // last 5 are culled give faceCount 27.
    int culledRun = 0;
    for (int f = g; f < g + m; ++f) {
      const uint8_t c = cls[f];
      b.classOr |= c;
      b.classAnd &= c;
      if (IsCulled(c)) {
        ++culledRun;
        continue;
      }
      culledRun = 0;
      const Face& fc = faces[f];
      const Point3 cc[3] = {cv[fc.v[0]], cv[fc.v[1]], cv[fc.v[2]]};
      for (const Point3& p : cc) AddToBox(b.camBox, p);
      const Point2 s[3] = {sv[fc.v[0]], sv[fc.v[1]], sv[fc.v[2]]};
      // w: the face is back-facing before the mirror toggle; its corners run the other way.
      const int w = ((c & FACE_BACK) != 0) != (mirrored != 0) ? 1 : 0;
      Point2* out = facePolys + written;
      const int k = c & FACE_NEARCLIP_MASK;
      if (k == 0) {
        out[0] = s[0];
        out[1] = s[1 + w];
        out[2] = s[2 - w];
      } else if (k == 1) {
        const int i = cc[0].z > nearZ ? 0 : cc[1].z > nearZ ? 1 : 2;
        const int a = (i + w + 1) % 3, bb = (i + 2 - w) % 3;
        out[0] = ProjectAtDepth(cam, cc[i], cc[a], nearZ);
        out[1] = s[a];
        out[2] = s[bb];
        out[3] = ProjectAtDepth(cam, cc[i], cc[bb], nearZ);
      } else {
        // i is the only corner in front. It is kept together with the crossings on its two edges.
        const int i = cc[0].z < nearZ ? 0 : cc[1].z < nearZ ? 1 : 2;
        const int a = (i + w + 1) % 3, bb = (i + 2 - w) % 3;
        out[0] = s[i];
        out[1] = ProjectAtDepth(cam, cc[i], cc[a], nearZ);
        out[2] = ProjectAtDepth(cam, cc[i], cc[bb], nearZ);
      }
      const int np = PolyPointCount(c);
      for (int p = 0; p < np; ++p) b.screenBox += out[p];
      written += np;
    }
    b.faceCount = uint16_t(m - culledRun);
    g += m;
  }
  bucketCount = made;
  if (count) *count = made;
  return buckets;
}

// ---------------------------------------------------------------------------------------
// shared render context

LineEngineGlobals::LineEngineGlobals() : lineShadeContext(new SCLine3D()) {
  drawOptions.Init();
}

LineEngineGlobals::~LineEngineGlobals() {
  FreeObjects();
  delete lineShadeContext;
}

void LineEngineGlobals::FreeObjects() {
  objects.clear();
  objects.shrink_to_fit();
}

int LineEngineGlobals::Setup(RenderGlobalContext* gc, TimeValue t, int reflectionPass) {
  FreeObjects();
  context = gc;
  time = t;
  // A null context returns 0 with the records already emptied.
  if (!gc) return 0;
  devWidth = gc->devWidth;
  devHeight = gc->devHeight;
  camera.projType = gc->projType;
  camera.xscale = gc->xscale;
  camera.yscale = gc->yscale;
  camera.xc = gc->xc;
  camera.yc = gc->yc;
  // Without view parameters, the near limit stays 0.1 in front of the camera and there is no far
  // limit.
  camera.nearZ = -0.1f;
  camera.farZ = -1e30f;
  screenRect[0] = 0;
  screenRect[1] = 0;
  screenRect[2] = float(devWidth);
  screenRect[3] = float(devHeight);
  lineShadeContext->Setup(camera.projType == PROJ_PARALLEL ? 1 : 0, devWidth, devHeight, t,
                          gc->camToWorld, gc->worldToCam);
  if (ViewParams* vp = gc->GetViewParams()) {
    viewParamsValid = 1;
    viewParams = *vp;
    if (camera.projType == PROJ_PARALLEL && vp->yon == 1e30f) {
      // A parallel view with an unbounded yon gets nearZ = 1e30, so every point counts as in front
      // of the near limit.
      camera.nearZ = 1e30f;
      camera.farZ = -1e30f;
    } else {
      // The near limit is at least 0.1 in front: hither 0.05 gives -0.1, and hither 2 gives -2.
      camera.nearZ = std::min(-0.1f, -vp->hither);
      // A yon below the hither would put every point beyond the far limit: no far limit.
      camera.farZ = vp->yon >= vp->hither ? std::max(-1e30f, -vp->yon) : -1e30f;
    }
  } else {
    viewParamsValid = 0;
  }
  const int n = std::max(gc->NumRenderInstances(), 0);
  try {
    // resize can throw bad_alloc, which is turned into a 0 return with no records.
    objects.resize(n);
  } catch (const std::bad_alloc&) {
    FreeObjects();
    return 0;
  }
  // Every record points at this object's camera, which lives as long as the static globals.
  for (int i = 0; i < n; ++i)
    objects[i].Setup(gc->GetRenderInstance(i), i, reflectionPass, &camera);
  // Target scanning reads other records, so it runs only after every record has been set up. A
  // failure empties all records.
  for (ObjectLineData& rec : objects) {
    if (!rec.Usable()) continue;
    if (!rec.ScanLineTargets(objects)) {
      FreeObjects();
      return 0;
    }
  }
  return 1;
}

void LineEngineGlobals::BeginDetection(float outsideLength, const LineDrawOptions* options) {
  // Negative and NaN lengths become 0. For example, 50 on a 640 × 480 frame gives the rectangle
  // -50, -50, 690, 530.
  outsideLength = outsideLength > 0.0f ? std::min(outsideLength, kMaxOutsideLength) : 0.0f;
  screenRect[0] = -outsideLength;
  screenRect[1] = -outsideLength;
  screenRect[2] = float(devWidth) + outsideLength;
  screenRect[3] = float(devHeight) + outsideLength;
  if (options)
    drawOptions = *options;
  else
    drawOptions.Init();
}

void LineEngineGlobals::EndDetection() {
  ClearExcluded();
  screenRect[0] = 0;
  screenRect[1] = 0;
  screenRect[2] = float(devWidth);
  screenRect[3] = float(devHeight);
  drawOptions.Init();
}

void LineEngineGlobals::ExcludeForDetection() {
  for (ObjectLineData& rec : objects) {
    if (!rec.Usable()) continue;
    // An excluded record is not Usable, so its getters return null for the rest of the stage until
    // ClearExcluded.
    const FBox2& b = rec.screenBox;
    if (rec.instanceIndex == drawOptions.excludeInstance || b.pmax.x < screenRect[0] ||
        b.pmax.y < screenRect[1] || b.pmin.x > screenRect[2] || b.pmin.y > screenRect[3])
      rec.excluded = 1;
  }
}

void LineEngineGlobals::ClearExcluded() {
  for (ObjectLineData& rec : objects) rec.excluded = 0;
}

LineEngineGlobals& GetLineEngineGlobals() {
  // A function-local static, built on the first call.
  static LineEngineGlobals globals;
  return globals;
}
