/*
 * Covers the ownership wrapper for a mesh's specified normal set, the mesh's per-vertex float
 * channels, and the normal sets of triangle meshes (MeshNormalSpec) and poly meshes
 * (MNNormalSpec). Both sets rely on CompleteNormals. It keeps the normals that specified corners
 * use and gives every other corner a smoothing normal, shared within a vertex where equal. Each
 * CheckNormals flattens its mesh's corners for that pass. Display and GetBoundingBox turn each
 * usable corner normal into a segment from its vertex, scaled by the display length. A Mesh lays
 * its set over its built normals in ApplySpecifiedNormals.
 */
#include "mesh.h"
#include "meshnormals.h"
#include "mnmesh.h"
#include "gfx.h"

#include <algorithm>
#include <cstring>
#include <numeric>

// ---------------------------------------------------------------------------------------
// the mesh's own set and vertex data

MeshNormalHolder::MeshNormalHolder(const MeshNormalHolder& o)
    : spec(o.spec ? new MeshNormalSpec(*o.spec) : nullptr) {
  // The copy starts with no parent mesh; the source set's parent does not carry over.
  if (spec) spec->SetParent(nullptr);
}

// The copy is made before the old set is deleted. If allocation throws, this holder still owns its
// old set.
MeshNormalHolder& MeshNormalHolder::operator=(const MeshNormalHolder& o) {
  if (this == &o) return *this;
  MeshNormalSpec* copy = o.spec ? new MeshNormalSpec(*o.spec) : nullptr;
  if (copy) copy->SetParent(nullptr);
  delete spec;
  spec = copy;
  return *this;
}

// Ownership moves across, and the source is left null so its destructor deletes nothing.
MeshNormalHolder& MeshNormalHolder::operator=(MeshNormalHolder&& o) noexcept {
  if (this == &o) return *this;
  delete spec;
  spec = o.spec;
  o.spec = nullptr;
  return *this;
}

MeshNormalHolder::~MeshNormalHolder() { delete spec; }

// A channel counts only while it holds exactly one value per current vertex. After the vertex
// count changes, vertexFloat returns null until setVDataSupport runs again.
bool Mesh::vDataSupport(int ch) const {
  return ch >= 0 && ch < int(vdata_.size()) && !vdata_[ch].empty() &&
         vdata_[ch].size() == verts_.size();
}

void Mesh::setVDataSupport(int ch, bool support) {
  if (ch < 0 || ch >= MAX_VERTDATA) return;
  // vdata_ grows to reach ch. Enabling fills one float per vertex, 1 for VDATA_SELECT and 0 for
  // any other channel, and it overwrites any values already there.
  if (int(vdata_.size()) <= ch) vdata_.resize(size_t(ch) + 1);
  if (support)
    vdata_[ch].assign(verts_.size(), ch == VDATA_SELECT ? 1.0f : 0.0f);
  else
    vdata_[ch].clear();
}

float* Mesh::vertexFloat(int ch) { return vDataSupport(ch) ? vdata_[ch].data() : nullptr; }

// The set is created on first request, so asking for the interface gives the mesh a specified set.
void* Mesh::GetInterface(const Interface_ID& id) {
  if (id != MESH_NORMAL_SPEC_INTERFACE) return nullptr;
  SpecifyNormals();
  return normalSpec_.spec;
}

void Mesh::SpecifyNormals() {
  if (!normalSpec_.spec) normalSpec_.spec = new MeshNormalSpec();
}

// The built normals may hold overrides from the set just dropped, so they are marked stale.
void Mesh::ClearSpecifiedNormals() {
  normalSpec_ = MeshNormalHolder();
  normalsBuilt_ = false;
}

// The set is moved out so that ApplySpecifiedNormals inside buildNormals finds none. The corner
// normals left behind are pure smoothing normals, and the set is then put back.
void Mesh::buildSmoothNormals() {
  MeshNormalHolder keep = std::move(normalSpec_);
  buildNormals();
  normalSpec_ = std::move(keep);
}

void Mesh::ApplySpecifiedNormals() {
  const MeshNormalSpec* s = normalSpec_.spec;
  // A set whose face count differs from the mesh's overrides nothing at all.
  if (!s || s->GetNumFaces() != numFaces()) return;
  const int nn = s->GetNumNormals();
  for (int f = 0; f < numFaces(); ++f)
    for (int k = 0; k < 3; ++k) {
      const int id = s->Face(f).GetNormalID(k);
      if (id < 0 || id >= nn) continue;  // ids come from files and modifiers: never trusted
      const Point3 n = Normalize(s->Normal(id));
      // A zero-length specified normal leaves the computed corner normal in place.
      if (n.LengthSquared() > 0) cornerNormals_[size_t(f) * 3 + k] = n;
    }
}

// ---------------------------------------------------------------------------------------
// shared parts of both sets

void NormalSetBase::SetNumNormals(int n, bool keep) {
  // Negative counts become 0, and the explicit bits are resized with the same keep.
  if (n < 0) n = 0;
  if (!keep) normals_.clear();
  normals_.resize(size_t(n));
  explicit_.SetSize(n, keep);
}

void NormalSetBase::SetAllExplicit(bool on) {
  if (on)
    explicit_.SetAll();
  else
    explicit_.ClearAll();
}

namespace {

// Gives every corner that has no usable specified id a normal: the corners of one vertex
// whose smoothing normals are equal share one. Normals used by specified corners are kept
// (renumbered), computed ones follow them; non-explicit normals end up unit length.
// cornerVert(c) and smooth(c) describe corner c of the flattened corner sequence;
// getId/setId/isSpec reach the set's corners.
template <class CornerVert, class Smooth, class GetId, class SetId, class IsSpec>
void CompleteNormals(int numCorners, int numVerts, CornerVert cornerVert, Smooth smooth,
                     std::vector<Point3>& normals, BitArray& explicitBits, GetId getId, SetId setId,
                     IsSpec isSpec) {
  // Pass one renumbers the normals that specified corners use, in order of first use, and drops
  // unused ones. For in-range ids {5,2,5}, normal 5 becomes 0 and normal 2 becomes 1, so the ids
  // are {0,1,0}.
  const int oldCount = int(normals.size());
  std::vector<int> remap(size_t(oldCount), -1);
  std::vector<Point3> out;
  std::vector<char> outExplicit;
  out.reserve(size_t(oldCount));
  std::vector<int> ids(size_t(numCorners), -1);
  for (int c = 0; c < numCorners; ++c) {
    const int id = getId(c);
    // Only a specified corner with an in-range id keeps its normal; every other corner is computed
    // below.
    if (!isSpec(c) || id < 0 || id >= oldCount) continue;
    if (remap[id] < 0) {
      remap[id] = int(out.size());
      out.push_back(normals[id]);
      outExplicit.push_back(explicitBits[id]);
    }
    ids[c] = remap[id];
  }
  // Computed corners, grouped by vertex (counting sort) so sharing is found per vertex.
  std::vector<int> start(size_t(numVerts) + 1, 0);
  for (int c = 0; c < numCorners; ++c) {
    const int v = cornerVert(c);
    if (ids[c] < 0 && v >= 0 && v < numVerts) ++start[v + 1];
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<int> order(size_t(start[numVerts]));
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int c = 0; c < numCorners; ++c) {
      const int v = cornerVert(c);
      if (ids[c] < 0 && v >= 0 && v < numVerts) order[fill[v]++] = c;
    }
  }
  out.reserve(out.size() + size_t(numVerts));
  outExplicit.reserve(out.capacity());
  // Each computed corner is compared only with the normals added for its own vertex, from first
  // onward, and by exact equality. Equal normals at two different vertices therefore stay separate
  // entries.
  for (int v = 0; v < numVerts; ++v) {
    const int first = int(out.size());
    for (int i = start[v]; i < start[v + 1]; ++i) {
      const int c = order[i];
      const Point3 n = smooth(c);
      int found = -1;
      for (int k = first; k < int(out.size()); ++k)
        if (out[k] == n) { found = k; break; }
      if (found < 0) {
        found = int(out.size());
        out.push_back(n);
        outExplicit.push_back(0);
      }
      ids[c] = found;
    }
  }
  // Corners whose vertex does not exist still need a normal.
  for (int c = 0; c < numCorners; ++c)
    if (ids[c] < 0) {
      // Each such corner gets a normal of its own.
      ids[c] = int(out.size());
      out.push_back(smooth(c));
      outExplicit.push_back(0);
    }
  for (int c = 0; c < numCorners; ++c) setId(c, ids[c]);
  normals.swap(out);
  // Resizing from 0 leaves every bit clear. Only the kept explicit normals are marked again; all
  // others are normalised.
  explicitBits.SetSize(0);
  explicitBits.SetSize(int(normals.size()));
  for (int i = 0; i < int(normals.size()); ++i) {
    if (outExplicit[i])
      explicitBits.Set(i);
    else
      normals[i] = Normalize(normals[i]);
  }
}

// What both sets do alike with their faces, whichever kind of face they hold.
int CornerCount(const MeshNormalFace&) { return 3; }
// A poly face has one corner per side.
int CornerCount(const MNNormalFace& f) { return f.GetDegree(); }

template <class Face>
void ResizeFaces(std::vector<Face>& faces, int n, bool keep) {
  if (n < 0) n = 0;
  if (!keep) faces.clear();
  faces.resize(size_t(n));
}

// Unlike resizing, this also releases capacity and clears the flags.
template <class Face>
void FreeSet(std::vector<Face>& faces, std::vector<Point3>& normals, BitArray& explicitBits,
             DWORD& flags) {
  faces.clear();
  faces.shrink_to_fit();
  normals.clear();
  normals.shrink_to_fit();
  explicitBits.SetSize(0, false);
  flags = 0;
}

// Corners that were not specified lose their ids, for CheckNormals to fill.
template <class Face>
void DropUnspecifiedIds(std::vector<Face>& faces) {
  // Ids of unspecified corners are set to -1, which CompleteNormals treats as unspecified.
  for (Face& f : faces)
    for (int k = 0; k < CornerCount(f); ++k)
      if (!f.GetSpecified(k)) f.SetNormalID(k, -1);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// triangle meshes

void MeshNormalSpec::SetNumFaces(int n, bool keep) { ResizeFaces(faces_, n, keep); }

void MeshNormalSpec::ClearAndFree() { FreeSet(faces_, normals_, explicit_, flags_); }

void MeshNormalSpec::CopySpecified(const MeshNormalSpec& from) {
  faces_ = from.faces_;
  normals_ = from.normals_;
  explicit_ = from.explicit_;
  DropUnspecifiedIds(faces_);
}

// Without a parent mesh nothing happens. The set's face count is matched to the mesh, and the
// mesh's pure smoothing normals become the computed values. Flat corner c is face c/3, corner c%3,
// so c=7 is face 2, corner 1.
void MeshNormalSpec::CheckNormals() {
  Mesh* m = parent_;
  if (!m) return;
  const int nf = m->numFaces();
  if (GetNumFaces() != nf) SetNumFaces(nf);
  const bool wasBuilt = m->normalsBuilt();
  m->buildSmoothNormals();
  const ::Face* faces = m->faces();
  CompleteNormals(
      nf * 3, m->numVerts(), [faces](int c) { return int(faces[c / 3].v[c % 3]); },
      [m](int c) { return m->getCornerNormal(c / 3, c % 3); }, normals_, explicit_,
      [&](int c) { return faces_[c / 3].GetNormalID(c % 3); },
      [&](int c, int id) { faces_[c / 3].SetNormalID(c % 3, id); },
      [&](int c) { return faces_[c / 3].GetSpecified(c % 3); });
  // Built normals that were there follow the completed set; a mesh without them is left
  // without (a modifier about to move the points would drop them at once).
  if (wasBuilt)
    m->buildNormals();
  else
    m->invalidateGeomCache();
  // These flags are set after the ids and normals are complete.
  flags_ |= MESH_NORMAL_NORMALS_BUILT | MESH_NORMAL_NORMALS_COMPUTED;
}

namespace {

// Normals shown as segments from their vertex; forEach walks the segments of one kind of mesh.
template <class ForEach>
void DrawNormalSegments(GraphicsWindow* gw, bool handles, ForEach forEach) {
  // One segment per usable corner; a marker at the tip is added only when handles are on.
  gw->startSegments();
  forEach([&](const Point3& a, const Point3& b) {
    const Point3 seg[2] = {a, b};
    gw->segment(seg);
    if (handles) gw->marker(b);
  });
  gw->endSegments();
}

template <class ForEach>
Box3 NormalSegmentsBox(const Matrix3* tm, ForEach forEach) {
  Box3 box;
  forEach([&](const Point3& a, const Point3& b) {
    box += tm ? tm->PointTransform(a) : a;
    box += tm ? tm->PointTransform(b) : b;
  });
  return box;
}

template <class Visit>
void ForEachMeshNormalSegment(MeshNormalSpec& s, Mesh* m, bool onlySel, Visit visit) {
  // A set whose face count differs from the mesh's yields no segments.
  if (!m || s.GetNumFaces() != m->numFaces()) return;
  const float len = s.GetDisplayLength();
  for (int f = 0; f < m->numFaces(); ++f) {
    if (onlySel && !m->faceSel[f]) continue;
    for (int k = 0; k < 3; ++k) {
      const int id = s.Face(f).GetNormalID(k);
      const DWORD v = m->face(f).v[k];
      if (id < 0 || id >= s.GetNumNormals() || v >= DWORD(m->numVerts())) continue;
      const Point3 p = m->getVert(int(v));
      visit(p, p + s.Normal(id) * len);
    }
  }
}

}  // namespace

void MeshNormalSpec::Display(GraphicsWindow* gw, bool onlySel) {
  if (!gw) return;
  DrawNormalSegments(gw, GetFlag(MESH_NORMAL_DISPLAY_HANDLES),
                     [&](auto visit) { ForEachMeshNormalSegment(*this, parent_, onlySel, visit); });
}

Box3 MeshNormalSpec::GetBoundingBox(const Matrix3* tm, bool onlySel) {
  return NormalSegmentsBox(tm, [&](auto visit) { ForEachMeshNormalSegment(*this, parent_, onlySel, visit); });
}

// ---------------------------------------------------------------------------------------
// poly meshes

void MNNormalFace::SetDegree(int d) {
  // Existing corners are kept. New corners start with id -1 and are unspecified, and shrinking
  // drops the corners at the end.
  if (d < 0) d = 0;
  nid_.resize(size_t(d), -1);
  spec_.resize(size_t(d), 0);
}

void MNNormalSpec::SetNumFaces(int n, bool keep) { ResizeFaces(faces_, n, keep); }

void MNNormalSpec::ClearAndFree() { FreeSet(faces_, normals_, explicit_, flags_); }

void MNNormalSpec::CopySpecified(const MNNormalSpec& from) {
  faces_ = from.faces_;
  normals_ = from.normals_;
  explicit_ = from.explicit_;
  DropUnspecifiedIds(faces_);
}

// cornerStart[f] is the first flat corner of face f, and cornerVert and cornerFace map each flat
// corner back to its vertex and face. Each face's degree is set to the mesh face's degree. Unlike
// the triangle version, the mesh's own normals are not rebuilt.
void MNNormalSpec::CheckNormals() {
  MNMesh* m = parent_;
  if (!m) return;
  const int nf = m->numf();
  if (GetNumFaces() != nf) SetNumFaces(nf);
  std::vector<Point3> smooth;
  std::vector<int> cornerStart;
  m->ComputeCornerNormals(smooth, cornerStart);
  std::vector<int> cornerVert(smooth.size(), -1), cornerFace(smooth.size(), 0);
  for (int f = 0; f < nf; ++f) {
    const MNFace* fc = m->F(f);
    faces_[f].SetDegree(fc->deg);
    for (int k = 0; k < fc->deg; ++k) {
      cornerVert[cornerStart[f] + k] = fc->vtx[k];
      cornerFace[cornerStart[f] + k] = f;
    }
  }
  // A corner's local index is c minus its face's start. With cornerStart {0,4}, c=6 is face 1,
  // corner 2.
  CompleteNormals(
      int(smooth.size()), m->numv(), [&](int c) { return cornerVert[c]; }, [&](int c) { return smooth[c]; },
      normals_, explicit_,
      [&](int c) { return faces_[cornerFace[c]].GetNormalID(c - cornerStart[cornerFace[c]]); },
      [&](int c, int id) { faces_[cornerFace[c]].SetNormalID(c - cornerStart[cornerFace[c]], id); },
      [&](int c) { return faces_[cornerFace[c]].GetSpecified(c - cornerStart[cornerFace[c]]); });
  flags_ |= MESH_NORMAL_NORMALS_BUILT | MESH_NORMAL_NORMALS_COMPUTED;
}

namespace {

template <class Visit>
void ForEachPolyNormalSegment(MNNormalSpec& s, MNMesh* m, bool onlySel, Visit visit) {
  if (!m || s.GetNumFaces() != m->numf()) return;
  const float len = s.GetDisplayLength();
  for (int f = 0; f < m->numf(); ++f) {
    const MNFace* fc = m->F(f);
    // Selection is taken from the poly face's MN_SEL flag.
    if (onlySel && !fc->GetFlag(MN_SEL)) continue;
    const MNNormalFace& nf = s.Face(f);
    // Bounded by both degrees, in case the set's face no longer matches the mesh face.
    for (int k = 0; k < fc->deg && k < nf.GetDegree(); ++k) {
      const int id = nf.GetNormalID(k), v = fc->vtx[k];
      if (id < 0 || id >= s.GetNumNormals() || v < 0 || v >= m->numv()) continue;
      const Point3 p = m->P(v);
      visit(p, p + s.Normal(id) * len);
    }
  }
}

}  // namespace

void MNNormalSpec::Display(GraphicsWindow* gw, bool onlySel) {
  if (!gw) return;
  DrawNormalSegments(gw, GetFlag(MESH_NORMAL_DISPLAY_HANDLES),
                     [&](auto visit) { ForEachPolyNormalSegment(*this, parent_, onlySel, visit); });
}

Box3 MNNormalSpec::GetBoundingBox(const Matrix3* tm, bool onlySel) {
  return NormalSegmentsBox(tm, [&](auto visit) { ForEachPolyNormalSegment(*this, parent_, onlySel, visit); });
}
