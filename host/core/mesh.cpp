/*
 * Mesh keeps vertex positions, triangle faces, map channels, per-vertex float data and a holder
 * for specified normals. Every edit to points or faces marks the built normals stale. buildNormals
 * recomputes the face normals and one normal per face corner from the smoothing groups, then lays
 * any specified normals over them. The normal getters return zero vectors until buildNormals has
 * run. setMapSupport switches a channel on with one default map vertex and one map face per mesh
 * face. Validate checks that positions are finite and that every index is in range.
 */
#include "mesh.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// Two channel slots exist from the start, and both are off.
Mesh::Mesh() : maps_(2) {}
Mesh::~Mesh() = default;

void Mesh::Clear() {
  verts_.clear();
  faces_.clear();
  // Clear goes back to those two off slots instead of leaving no slots at all.
  maps_.assign(2, MeshMap());
  faceNormals_.clear();
  cornerNormals_.clear();
  normalsBuilt_ = false;
  vdata_.clear();
  normalSpec_ = MeshNormalHolder();
  selLevel = MESH_OBJECT;
  vertSel.SetSize(0);
  faceSel.SetSize(0);
  edgeSel.SetSize(0);
}

// ---------------------------------------------------------------------------------------
// geometry

void Mesh::setNumVerts(int n, bool keep) {
  // A negative count is treated as 0. With keep false the old contents are dropped, so every entry
  // is default-constructed; with keep true the first min(old, n) entries survive.
  if (!keep) verts_.clear();
  verts_.resize(size_t(std::max(n, 0)));
  normalsBuilt_ = false;
}

void Mesh::setNumFaces(int n, bool keep) {
  if (!keep) faces_.clear();
  faces_.resize(size_t(std::max(n, 0)));
  normalsBuilt_ = false;
}

// No bounds check is made here: i must already be a valid vertex index.
void Mesh::setVert(int i, const Point3& p) {
  verts_[i] = p;
  normalsBuilt_ = false;
}

int Mesh::addVert(const Point3& p) {
  verts_.push_back(p);
  normalsBuilt_ = false;
  return int(verts_.size()) - 1;
}

// Indices are not checked, and no map faces are added. An enabled map channel therefore has one
// face fewer than the mesh until it is resized, and Validate reports that mismatch.
int Mesh::addFace(DWORD a, DWORD b, DWORD c, DWORD smGroup, MtlID matID) {
  Face f;
  f.setVerts(a, b, c);
  f.smGroup = smGroup;
  f.matID = matID;
  faces_.push_back(f);
  normalsBuilt_ = false;
  return int(faces_.size()) - 1;
}

// When tm is given, each point is transformed by it before being added, so the box is axis aligned
// in tm's space.
Box3 Mesh::getBoundingBox(const Matrix3* tm) const {
  Box3 box;
  for (const Point3& p : verts_) box += tm ? tm->PointTransform(p) : p;
  return box;
}

// ---------------------------------------------------------------------------------------
// normals

namespace {

// Union-find root with path halving: each step points i at its grandparent. With parent {0,0,1,2},
// FindRoot(3) sets parent[3]=1 and then parent[1]=0, and returns 0.
int FindRoot(std::vector<int>& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// Angle between two unit edges leaving a corner; faces weigh into a shared normal by it, so
// a side split into many thin triangles pulls no harder than one split into two.
float CornerAngle(const Point3& a, const Point3& b) {
  // Rounding can push the dot product of two unit vectors just past ±1, where acos would give NaN.
  return std::acos(std::clamp(DotProd(a, b), -1.0f, 1.0f));
}

}  // namespace

// Corner k of face f is index f*3+k in both angles and cornerNormals_. Each vertex's normals are
// computed from its own run of corners.
void Mesh::buildNormals() {
  const int nf = numFaces(), nv = numVerts();
  faceNormals_.assign(size_t(nf), Point3());
  cornerNormals_.assign(size_t(nf) * 3, Point3());
  std::vector<float> angles(size_t(nf) * 3, 0.0f);
  std::vector<char> usable(size_t(nf), 0);

  for (int f = 0; f < nf; ++f) {
    const Face& fc = faces_[f];
    // A face with an out-of-range vertex keeps a zero face normal and appears in no vertex run, so
    // its corners stay zero unless specified normals cover them.
    if (fc.v[0] >= DWORD(nv) || fc.v[1] >= DWORD(nv) || fc.v[2] >= DWORD(nv)) continue;
    usable[f] = 1;
    const Point3 &a = verts_[fc.v[0]], &b = verts_[fc.v[1]], &c = verts_[fc.v[2]];
    faceNormals_[f] = Normalize(CrossProd(b - a, c - a));
    // Each edge normalised once: the reverse of a vector (and of its unit vector) is exact.
    const Point3 ab = Normalize(b - a), ac = Normalize(c - a), bc = Normalize(c - b);
    // The corner angles at a, b and c, each measured between the two edges leaving that vertex.
    angles[f * 3 + 0] = CornerAngle(ab, ac);
    angles[f * 3 + 1] = CornerAngle(bc, -ab);
    angles[f * 3 + 2] = CornerAngle(-ac, -bc);
  }

  // Corners grouped by vertex (counting sort), so each vertex's corners are one run.
  std::vector<int> start(size_t(nv) + 1, 0);
  // start[v+1] first counts the corners at v. After the running sum, v's run is start[v] to
  // start[v+1]. For example, corners at vertices 0, 0 and 1 give counts {0,2,1}, which become
  // {0,2,3}: v0 owns [0,2) and v1 owns [2,3).
  for (int f = 0; f < nf; ++f)
    if (usable[f])
      for (int k = 0; k < 3; ++k) ++start[faces_[f].v[k] + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<int> corners(static_cast<size_t>(start[nv]));
  {
    // fill holds each vertex's next free slot. Faces are scanned in order, so each run lists its
    // corners in face order.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int f = 0; f < nf; ++f)
      if (usable[f])
        for (int k = 0; k < 3; ++k) corners[fill[faces_[f].v[k]]++] = f * 3 + k;
  }

  std::vector<int> parent;
  std::vector<Point3> sums;
  for (int v = 0; v < nv; ++v) {
    const int* run = corners.data() + start[v];
    const int count = start[v + 1] - start[v];
    if (count == 0) continue;
    // any is the OR of the groups around the vertex and every is their AND. Groups 1 and 3 give
    // every=1, so the vertex takes the shared path below; groups 1 and 2 give every=0.
    DWORD any = 0, every = ~DWORD(0);
    for (int i = 0; i < count; ++i) {
      const DWORD g = faces_[run[i] / 3].smGroup;
      any |= g;
      every &= g;
    }
    if (every) {
      // One bit shared by all: one normal, summed in corner order.
      Point3 sum;
      for (int i = 0; i < count; ++i) sum += faceNormals_[run[i] / 3] * angles[run[i]];
      // An angle-weighted sum of zero, from faces that cancel out, leaves each corner with its own
      // face normal.
      const bool some = sum.LengthSquared() > 0;
      const Point3 n = some ? Normalize(sum) : Point3();
      for (int i = 0; i < count; ++i) cornerNormals_[run[i]] = some ? n : faceNormals_[run[i] / 3];
      continue;
    }
    // The general case, which includes faces with smoothing group 0. Each corner starts as its own
    // set.
    parent.resize(size_t(count));
    std::iota(parent.begin(), parent.end(), 0);
    // Corners that share a bit are joined; chains of shared bits join transitively.
    for (DWORD bits = any; bits; bits &= bits - 1) {
      // bits & (~bits + 1) isolates the lowest set bit, and bits &= bits - 1 clears it. For faces
      // A{1}, B{1,2} and C{2}, bit 1 joins A to B and bit 2 joins C to them, giving one set.
      const DWORD bit = bits & (~bits + 1);
      int holder = -1;
      for (int i = 0; i < count; ++i) {
        if (!(faces_[run[i] / 3].smGroup & bit)) continue;
        if (holder < 0) holder = i;
        else parent[FindRoot(parent, i)] = FindRoot(parent, holder);
      }
    }
    sums.assign(size_t(count), Point3());
    for (int i = 0; i < count; ++i) {
      int c = run[i];
      sums[FindRoot(parent, i)] += faceNormals_[c / 3] * angles[c];
    }
    for (int i = 0; i < count; ++i) {
      int c = run[i], f = c / 3;
      // A face with no smoothing group is never joined to another, and its corner takes the plain
      // face normal.
      Point3 n = faces_[f].smGroup ? sums[FindRoot(parent, i)] : faceNormals_[f];
      // Faces that cancel each other out leave nothing to average: keep the face's own.
      cornerNormals_[c] = n.LengthSquared() > 0 ? Normalize(n) : faceNormals_[f];
    }
  }
  // Specified normals are applied last, so they override the smoothed corners.
  normalsBuilt_ = true;
  ApplySpecifiedNormals();
}

// Returns a zero vector for an out-of-range face, and also whenever any edit has made the normals
// stale.
Point3 Mesh::getFaceNormal(int face) const {
  if (!normalsBuilt_ || face < 0 || face >= int(faceNormals_.size())) return Point3();
  return faceNormals_[face];
}

Point3 Mesh::getCornerNormal(int face, int corner) const {
  if (!normalsBuilt_ || face < 0 || face >= int(faceNormals_.size()) || corner < 0 ||
      corner > 2)
    return Point3();
  return cornerNormals_[size_t(face) * 3 + corner];
}

// Solves p-a = v(b-a) + w(c-a) through the Gram matrix of the two edges and returns the weights
// (1-v-w, v, w) of a, b and c. For p = b, d20=d00 and d21=d01 give v=1 and w=0, so the result is
// (0,1,0). A bad face or vertex index gives a zero point.
Point3 Mesh::BaryCoords(int face, const Point3& p) const {
  if (face < 0 || face >= numFaces()) return Point3();
  const Face& f = faces_[face];
  const DWORD nv = DWORD(numVerts());
  if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) return Point3();
  const Point3 &a = verts_[f.v[0]], &b = verts_[f.v[1]], &c = verts_[f.v[2]];
  // Double precision: points near a corner must come out within 1e-6 of it.
  const double e0[3] = {b.x - double(a.x), b.y - double(a.y), b.z - double(a.z)};
  const double e1[3] = {c.x - double(a.x), c.y - double(a.y), c.z - double(a.z)};
  const double e2[3] = {p.x - double(a.x), p.y - double(a.y), p.z - double(a.z)};
  auto dot = [](const double* u, const double* w) {
    return u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
  };
  const double d00 = dot(e0, e0), d01 = dot(e0, e1), d11 = dot(e1, e1);
  const double d20 = dot(e2, e0), d21 = dot(e2, e1);
  const double denom = d00 * d11 - d01 * d01;
  // The negated test also catches NaN. A triangle that is degenerate relative to its edge lengths
  // gets equal thirds.
  if (!(denom > d00 * d11 * 1e-12)) return Point3(1.0f / 3, 1.0f / 3, 1.0f / 3);
  const double v = (d11 * d20 - d01 * d21) / denom;
  const double w = (d00 * d21 - d01 * d20) / denom;
  return Point3(float(1.0 - v - w), float(v), float(w));
}

// ---------------------------------------------------------------------------------------
// map channels

void Mesh::setNumMaps(int n, bool keep) {
  // n is clamped to [0, MAX_MESHMAPS]. With keep false every remaining slot is a default,
  // switched-off channel.
  n = std::clamp(n, 0, MAX_MESHMAPS);
  if (!keep) maps_.clear();
  maps_.resize(size_t(n));
}

bool Mesh::mapSupport(int ch) const { return supportedMap(ch) != nullptr; }

// A channel counts only when it is in range and switched on; every getter below returns null or 0
// for any other channel.
const Mesh::MeshMap* Mesh::supportedMap(int ch) const {
  return ch >= 0 && ch < int(maps_.size()) && maps_[ch].on ? &maps_[ch] : nullptr;
}

// Switching a channel off resets it to a default MeshMap, which drops its data. Switching on grows
// maps_ to reach ch if needed. A channel that is already on is left untouched.
void Mesh::setMapSupport(int ch, bool support) {
  if (ch < 0 || ch >= MAX_MESHMAPS) return;
  if (!support) {
    if (ch < int(maps_.size())) maps_[ch] = MeshMap();
    return;
  }
  if (ch >= int(maps_.size())) maps_.resize(size_t(ch) + 1);
  MeshMap& m = maps_[ch];
  if (m.on) return;
  m.on = true;
  // A new channel gets one map vertex, white for MAP_VERTEX_COLOR and the origin for any other
  // channel, and every map face starts as a default MapFace.
  m.verts.assign(1, ch == MAP_VERTEX_COLOR ? Point3(1, 1, 1) : Point3());
  m.faces.assign(faces_.size(), MapFace());
}

int Mesh::getNumMapVerts(int ch) const {
  const MeshMap* m = supportedMap(ch);
  return m ? int(m->verts.size()) : 0;
}

int Mesh::getNumMapFaces(int ch) const {
  const MeshMap* m = supportedMap(ch);
  return m ? int(m->faces.size()) : 0;
}

// The channel is switched on first, so keep true keeps that single default vertex when the channel
// was off before.
void Mesh::setNumMapVerts(int ch, int n, bool keep) {
  if (ch < 0 || ch >= MAX_MESHMAPS) return;
  setMapSupport(ch, true);
  MeshMap& m = maps_[ch];
  if (!keep) m.verts.clear();
  m.verts.resize(size_t(std::max(n, 0)));
}

void Mesh::setNumMapFaces(int ch, int n, bool keep) {
  if (ch < 0 || ch >= MAX_MESHMAPS) return;
  setMapSupport(ch, true);
  MeshMap& m = maps_[ch];
  if (!keep) m.faces.clear();
  m.faces.resize(size_t(std::max(n, 0)));
}

// The non-const versions forward to the const ones so that both share the same null rules: null
// for an off channel and for an empty array.
Point3* Mesh::mapVerts(int ch) {
  return const_cast<Point3*>(static_cast<const Mesh*>(this)->mapVerts(ch));
}

const Point3* Mesh::mapVerts(int ch) const {
  const MeshMap* m = supportedMap(ch);
  return m && !m->verts.empty() ? m->verts.data() : nullptr;
}

MapFace* Mesh::mapFaces(int ch) {
  return const_cast<MapFace*>(static_cast<const Mesh*>(this)->mapFaces(ch));
}

const MapFace* Mesh::mapFaces(int ch) const {
  const MeshMap* m = supportedMap(ch);
  return m && !m->faces.empty() ? m->faces.data() : nullptr;
}

// Blends the three map vertices of the face by bary, for instance weights from BaryCoords. Bary
// (0.5,0.5,0) gives the midpoint of the first two map vertices. Returns false and leaves out
// untouched for an off channel, a bad face or a bad map index.
bool Mesh::InterpMapValue(int ch, int face, const Point3& bary, Point3& out) const {
  const MeshMap* m = supportedMap(ch);
  if (!m || face < 0 || face >= int(m->faces.size())) return false;
  const MapFace& mf = m->faces[face];
  const DWORD n = DWORD(m->verts.size());
  if (mf.v[0] >= n || mf.v[1] >= n || mf.v[2] >= n) return false;
  out = m->verts[mf.v[0]] * bary.x + m->verts[mf.v[1]] * bary.y + m->verts[mf.v[2]] * bary.z;
  return true;
}

// ---------------------------------------------------------------------------------------
// validation

bool Mesh::Validate(std::string* error) const {
  // The first problem found ends the check; its message is stored only when error is given.
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  // Checks run in this order: finite positions, mesh face indices, then each enabled channel's
  // face count and map indices.
  const DWORD nv = DWORD(verts_.size());
  for (size_t i = 0; i < verts_.size(); ++i) {
    const Point3& p = verts_[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return fail("vertex " + std::to_string(i) + " is not a finite point");
  }
  for (size_t f = 0; f < faces_.size(); ++f)
    for (int k = 0; k < 3; ++k)
      if (faces_[f].v[k] >= nv)
        return fail("face " + std::to_string(f) + " refers to vertex " +
                    std::to_string(faces_[f].v[k]) + ", but the mesh has " +
                    std::to_string(nv) + " vertices");
  for (size_t ch = 0; ch < maps_.size(); ++ch) {
    const MeshMap& m = maps_[ch];
    if (!m.on) continue;
    const std::string name = "map channel " + std::to_string(ch);
    // Every enabled channel must carry exactly one map face per mesh face.
    if (m.faces.size() != faces_.size())
      return fail(name + " has " + std::to_string(m.faces.size()) + " faces for " +
                  std::to_string(faces_.size()) + " mesh faces");
    const DWORD n = DWORD(m.verts.size());
    for (size_t f = 0; f < m.faces.size(); ++f)
      for (int k = 0; k < 3; ++k)
        if (m.faces[f].v[k] >= n)
          return fail(name + ": face " + std::to_string(f) + " refers to map vertex " +
                      std::to_string(m.faces[f].v[k]) + ", but the channel has " +
                      std::to_string(n) + " map vertices");
  }
  // On success any earlier message is cleared, so error is empty.
  if (error) error->clear();
  return true;
}
