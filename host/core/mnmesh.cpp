/*
 * Holds a polygon mesh of vertices, faces of any degree, edges derived from the faces, map
 * channels, per-vertex float channels and an optional specified-normal set. Vertices and faces
 * come in through NewVert and NewFace; FillInMesh then rebuilds the edges from each face's vertex
 * loop, so anything that reads face edges must run after it. OutToTri fans each polygon into
 * triangles and records each triangle's source face and first corner, so that maps and normals
 * follow the same corners. SetFromTri goes the other way, one triangle per polygon.
 * ComputeCornerNormals derives per-corner normals from face normals and smoothing groups.
 */
#include "mnmesh.h"

#include <algorithm>
#include <numeric>

// Two map channels exist from the start; Clear restores the same two, empty.
MNMesh::MNMesh() { m_.resize(2); }
MNMesh::~MNMesh() = default;

// The copy gets a normal spec of its own, copied from o's, rather than sharing o's.
MNMesh::MNMesh(const MNMesh& o)
    : selLevel(o.selLevel), v_(o.v_), e_(o.e_), f_(o.f_), m_(o.m_), vdata_(o.vdata_),
      normals_(o.normals_ ? std::make_unique<MNNormalSpec>(*o.normals_) : nullptr) {
  if (normals_) normals_->SetParent(nullptr);
}

MNMesh& MNMesh::operator=(const MNMesh& o) {
  if (this == &o) return *this;
  selLevel = o.selLevel;
  v_ = o.v_;
  e_ = o.e_;
  f_ = o.f_;
  m_ = o.m_;
  vdata_ = o.vdata_;
  normals_ = o.normals_ ? std::make_unique<MNNormalSpec>(*o.normals_) : nullptr;
  if (normals_) normals_->SetParent(nullptr);
  return *this;
}

// Besides emptying all data, this drops map channels back to two and the selection level to
// object.
void MNMesh::Clear() {
  v_.clear();
  e_.clear();
  f_.clear();
  m_.assign(2, MNMap());
  vdata_.clear();
  normals_.reset();
  selLevel = MNM_SL_OBJECT;
}

int MNMesh::NewVert(const Point3& p) {
  v_.push_back(MNVert{p, 0});
  return numv() - 1;
}

// Vertex indices are not checked here, and edg stays empty until FillInMesh runs.
int MNMesh::NewFace(const std::vector<int>& verts, DWORD smGroup, MtlID mtl) {
  MNFace f;
  f.SetDeg(int(verts.size()));
  f.vtx = verts;
  f.smGroup = smGroup;
  f.material = mtl;
  f_.push_back(std::move(f));
  return numf() - 1;
}

void MNMesh::FillInMesh() {
  e_.clear();
  // Edges numbered in the order the faces first meet them. Each edge is listed under its
  // lower vertex (a chain through next), where the few edges of one vertex are searched;
  // vertices outside the mesh go to one shared chain.
  const int nv = numv();
  // head holds nv+1 chain starts: one per vertex plus a last, shared one for out-of-range indices;
  // next[e] links edge e to the edge that headed its chain before it. Example: faces (0,1,2) then
  // (2,1,3) both meet edge 1–2 on chain 1, so the second face finds it and becomes its f2.
  std::vector<int> head(size_t(nv) + 1, -1), next;
  auto chainOf = [nv](int a) { return a >= 0 && a < nv ? a : nv; };
  for (int fi = 0; fi < numf(); ++fi) {
    MNFace& f = f_[fi];
    f.edg.assign(size_t(f.deg), -1);
    for (int k = 0; k < f.deg; ++k) {
      const int a = f.vtx[k], b = f.vtx[(k + 1) % f.deg];
      const int lo = std::min(a, b), hi = std::max(a, b);
      int& chain = head[size_t(chainOf(lo))];
      int e = chain;
      while (e >= 0 && !(std::min(e_[e].v1, e_[e].v2) == lo && std::max(e_[e].v1, e_[e].v2) == hi)) e = next[e];
      if (e < 0) {
        MNEdge edge;
        edge.v1 = a;
        edge.v2 = b;
        edge.f1 = fi;
        e = nume();
        e_.push_back(edge);
        next.push_back(chain);
        chain = e;
      } else if (e_[e].f2 < 0) {
        e_[e].f2 = fi;
      }
      f.edg[k] = e;
    }
  }
}

Box3 MNMesh::getBoundingBox(const Matrix3* tm) const {
  Box3 b;
  for (const MNVert& v : v_) b += tm ? tm->PointTransform(v.p) : v.p;
  return b;
}

void MNMesh::getVertexSel(BitArray& out) const {
  out.SetSize(numv(), false);
  for (int i = 0; i < numv(); ++i)
    if (v_[i].GetFlag(MN_SEL)) out.Set(i);
}

void MNMesh::getEdgeSel(BitArray& out) const {
  out.SetSize(nume(), false);
  for (int i = 0; i < nume(); ++i)
    if (e_[i].GetFlag(MN_SEL)) out.Set(i);
}

void MNMesh::getFaceSel(BitArray& out) const {
  out.SetSize(numf(), false);
  for (int i = 0; i < numf(); ++i)
    if (f_[i].GetFlag(MN_SEL)) out.Set(i);
}

// The count is clamped to [0, MAX_MESHMAPS]; shrinking discards the higher channels.
void MNMesh::SetMapNum(int n) { m_.resize(size_t(std::clamp(n, 0, MAX_MESHMAPS))); }

// Every corner of every face points at the channel's single map vertex, placed at the origin; a
// channel M returns null for is left alone.
void MNMesh::InitMap(int ch) {
  MNMap* map = M(ch);
  if (!map) return;
  map->setNumVerts(1);
  map->V(0) = Point3();
  map->setNumFaces(numf());
  for (int f = 0; f < numf(); ++f) {
    MNMapFace* mf = map->F(f);
    mf->SetSize(f_[f].deg);
    std::fill(mf->tv.begin(), mf->tv.end(), 0);
  }
}

// A channel counts as supported only while its length equals the vertex count, so adding vertices
// after setting it up turns it off.
bool MNMesh::vDataSupport(int ch) const {
  return ch >= 0 && ch < int(vdata_.size()) && !vdata_[ch].empty() &&
         vdata_[ch].size() == v_.size();
}

void MNMesh::setVDataSupport(int ch, bool support) {
  if (ch < 0 || ch >= MAX_VERTDATA) return;
  if (int(vdata_.size()) <= ch) vdata_.resize(size_t(ch) + 1);
  // The select channel starts fully set (1.0), every other channel at 0.
  if (support)
    vdata_[ch].assign(v_.size(), ch == VDATA_SELECT ? 1.0f : 0.0f);
  else
    vdata_[ch].clear();
}

float* MNMesh::vertexFloat(int ch) { return vDataSupport(ch) ? vdata_[ch].data() : nullptr; }

void MNMesh::SpecifyNormals() {
  if (!normals_) normals_ = std::make_unique<MNNormalSpec>();
}

void MNMesh::ClearSpecifiedNormals() { normals_.reset(); }

void MNMesh::ComputeCornerNormals(std::vector<Point3>& cornerNormals, std::vector<int>& cornerStart,
                                  std::vector<Point3>* faceNormalsOut) const {
  const int nf = numf(), nv = numv();
  // cornerStart is a prefix sum of face degrees: degrees 3 and 4 give 0, 3, 7, and corner k of
  // face f is cornerStart[f]+k.
  cornerStart.assign(size_t(nf) + 1, 0);
  for (int f = 0; f < nf; ++f) cornerStart[f + 1] = cornerStart[f] + f_[f].deg;
  const int nc = cornerStart[nf];
  std::vector<Point3> faceN(static_cast<size_t>(nf));
  for (int f = 0; f < nf; ++f) {
    // Newell's normal: robust for non-planar polygons.
    Point3 n;
    const MNFace& fc = f_[f];
    for (int k = 0; k < fc.deg; ++k) {
      const int a = fc.vtx[k], b = fc.vtx[(k + 1) % fc.deg];
      // Edges with an out-of-range end add nothing, so the normal comes from the remaining edges.
      if (a < 0 || a >= nv || b < 0 || b >= nv) continue;
      const Point3 &p = v_[a].p, &q = v_[b].p;
      n += Point3((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y));
    }
    faceN[f] = Normalize(n);
  }
  cornerNormals.assign(size_t(nc), Point3());
  // Corners per vertex; corners whose faces share a smoothing bit (through chains) average.
  std::vector<std::vector<int>> byVert(static_cast<size_t>(nv));
  std::vector<int> cornerFace(static_cast<size_t>(nc));
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < f_[f].deg; ++k) {
      const int c = cornerStart[f] + k, v = f_[f].vtx[k];
      cornerFace[c] = f;
      if (v >= 0 && v < nv) byVert[v].push_back(c);
      // Every corner starts with its face normal; corners of faces with smoothing group 0 keep it.
      cornerNormals[c] = faceN[f];
    }
  std::vector<int> group;
  for (int v = 0; v < nv; ++v) {
    const std::vector<int>& cs = byVert[v];
    const int n = int(cs.size());
    group.resize(size_t(n));
    std::iota(group.begin(), group.end(), 0);
    // Passes repeat until no pair changes, so groups join through chains: smoothing groups 1, 3, 2
    // give pairs 1&3 and 3&2 sharing bits, and all three corners end with label 0 though 1&2 is
    // zero.
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
          if ((f_[cornerFace[cs[i]]].smGroup & f_[cornerFace[cs[j]]].smGroup) && group[i] != group[j]) {
            const int lo = std::min(group[i], group[j]);
            group[i] = group[j] = lo;
            changed = true;
          }
    }
    for (int i = 0; i < n; ++i) {
      if (!f_[cornerFace[cs[i]]].smGroup) continue;
      Point3 sum;
      for (int j = 0; j < n; ++j)
        if (group[j] == group[i] && f_[cornerFace[cs[j]]].smGroup) sum += faceN[cornerFace[cs[j]]];
      // A zero sum, as from opposite faces cancelling, leaves the corner with its face normal.
      if (sum.LengthSquared() > 0) cornerNormals[cs[i]] = Normalize(sum);
    }
  }
  if (faceNormalsOut) faceNormalsOut->swap(faceN);
}

// Fans each polygon from corner 0: degree d gives d-2 triangles and degrees below 3 give none; a
// pentagon 0..4 gives (0,1,2), (0,2,3), (0,3,4) with k = 1, 2, 3.
void MNMesh::OutToTri(Mesh& mesh) const {
  mesh.Clear();
  mesh.setNumVerts(numv(), false);
  for (int i = 0; i < numv(); ++i) mesh.setVert(i, v_[i].p);
  int tris = 0;
  for (const MNFace& f : f_) tris += std::max(0, f.deg - 2);
  mesh.setNumFaces(tris, false);
  std::vector<int> triFace(static_cast<size_t>(tris)), triFirst(static_cast<size_t>(tris));
  int t = 0;
  mesh.faceSel.SetSize(tris);
  mesh.vertSel.SetSize(numv());
  for (int fi = 0; fi < numf(); ++fi) {
    const MNFace& f = f_[fi];
    for (int k = 1; k + 1 < f.deg; ++k, ++t) {
      Face& out = mesh.face(t);
      out.setVerts(DWORD(f.vtx[0]), DWORD(f.vtx[k]), DWORD(f.vtx[k + 1]));
      out.smGroup = f.smGroup;
      out.matID = f.material;
      // Only polygon edges stay visible, fan diagonals are hidden: the pentagon's triangles get
      // flags (1,1,0), (0,1,0), (0,1,1).
      out.setEdgeVisFlags(k == 1, true, k + 2 == f.deg);
      triFace[t] = fi;
      triFirst[t] = k;
      if (f.GetFlag(MN_SEL)) mesh.faceSel.Set(t);
    }
  }
  for (int i = 0; i < numv(); ++i)
    if (v_[i].GetFlag(MN_SEL)) mesh.vertSel.Set(i);
  mesh.selLevel = selLevel == MNM_SL_VERTEX ? MESH_VERTEX
                  : selLevel == MNM_SL_EDGE ? MESH_EDGE
                  : selLevel == MNM_SL_FACE ? MESH_FACE
                                            : MESH_OBJECT;
  mesh.setNumMaps(MNum(), false);
  for (int ch = 0; ch < MNum(); ++ch) {
    const MNMap& map = m_[ch];
    // A channel whose face count differs from the mesh's is skipped entirely.
    if (map.numf() != numf()) continue;
    mesh.setMapSupport(ch, true);
    mesh.setNumMapVerts(ch, const_cast<MNMap&>(map).numv());
    for (int i = 0; i < map.numv(); ++i) mesh.mapVerts(ch)[i] = const_cast<MNMap&>(map).V(i);
    mesh.setNumMapFaces(ch, tris);
    MapFace* mf = mesh.mapFaces(ch);
    for (int i = 0; i < tris; ++i) {
      const MNMapFace* src = const_cast<MNMap&>(map).F(triFace[i]);
      const int k = triFirst[i];
      // A map face whose degree differs from its polygon's leaves its triangle's map face unset.
      if (src->deg != f_[triFace[i]].deg) continue;
      mf[i].setVerts(DWORD(src->tv[0]), DWORD(src->tv[k]), DWORD(src->tv[k + 1]));
    }
  }
  for (int ch = 0; ch < int(vdata_.size()); ++ch)
    if (vDataSupport(ch)) {
      mesh.setVDataSupport(ch, true);
      std::copy(vdata_[ch].begin(), vdata_[ch].end(), mesh.vertexFloat(ch));
    }
  // Normals cross over only when the face counts agree; each triangle takes the normal IDs of
  // polygon corners 0, k and k+1, the same corners as its vertices.
  if (normals_ && normals_->GetNumFaces() == numf()) {
    mesh.SpecifyNormals();
    MeshNormalSpec* s = mesh.GetSpecifiedNormals();
    s->SetNumNormals(normals_->GetNumNormals(), false);
    for (int i = 0; i < normals_->GetNumNormals(); ++i) {
      s->Normal(i) = normals_->Normal(i);
      s->SetNormalExplicit(i, normals_->GetNormalExplicit(i));
    }
    s->SetNumFaces(tris, false);
    for (int i = 0; i < tris; ++i) {
      const MNNormalFace& nf = normals_->Face(triFace[i]);
      const int k = triFirst[i];
      const int corner[3] = {0, k, k + 1};
      for (int c = 0; c < 3; ++c) {
        s->Face(i).SetNormalID(c, nf.GetNormalID(corner[c]));
        s->Face(i).SetSpecified(c, nf.GetSpecified(corner[c]));
      }
    }
    s->SetFlag(normals_->GetFlags());
  }
}

// Rebuilds from scratch, each triangle becoming a three-sided face that keeps vertex and face
// selection as MN_SEL flags.
void MNMesh::SetFromTri(const Mesh& mesh) {
  Clear();
  v_.reserve(size_t(mesh.numVerts()));
  f_.reserve(size_t(mesh.numFaces()));
  for (int i = 0; i < mesh.numVerts(); ++i) {
    NewVert(mesh.getVert(i));
    if (mesh.vertSel[i]) v_.back().SetFlag(MN_SEL);
  }
  for (int i = 0; i < mesh.numFaces(); ++i) {
    const Face& f = mesh.face(i);
    NewFace({int(f.v[0]), int(f.v[1]), int(f.v[2])}, f.smGroup, f.matID);
    if (mesh.faceSel[i]) f_.back().SetFlag(MN_SEL);
  }
  // Edges must exist before edge selection is copied; triangle edge 3*i+k runs from corner k to
  // k+1, the same edge f_[i].edg[k] holds.
  FillInMesh();
  // Selected triangle edges select the poly edge they lie on.
  for (int i = 0; i < mesh.numFaces(); ++i)
    for (int k = 0; k < 3; ++k)
      if (mesh.edgeSel[3 * i + k]) e_[f_[i].edg[k]].SetFlag(MN_SEL);
  // Bits are tested in the order vertex, edge, face, so the first one set decides the level.
  selLevel = (mesh.selLevel & MESH_VERTEX) ? MNM_SL_VERTEX
             : (mesh.selLevel & MESH_EDGE) ? MNM_SL_EDGE
             : (mesh.selLevel & MESH_FACE) ? MNM_SL_FACE
                                           : MNM_SL_OBJECT;
  SetMapNum(mesh.getNumMaps());
  for (int ch = 0; ch < mesh.getNumMaps(); ++ch) {
    // Channels without support or with a mismatched face count keep the state SetMapNum left them
    // in.
    if (!mesh.mapSupport(ch) || mesh.getNumMapFaces(ch) != mesh.numFaces()) continue;
    MNMap& map = m_[ch];
    map.setNumVerts(mesh.getNumMapVerts(ch));
    for (int i = 0; i < map.numv(); ++i) map.V(i) = mesh.mapVerts(ch)[i];
    map.setNumFaces(mesh.numFaces());
    for (int i = 0; i < mesh.numFaces(); ++i) {
      MNMapFace* mf = map.F(i);
      mf->SetSize(3);
      for (int k = 0; k < 3; ++k) mf->tv[k] = int(mesh.mapFaces(ch)[i].v[k]);
    }
  }
  for (int ch = 0; ch < MAX_VERTDATA; ++ch)
    if (mesh.vDataSupport(ch)) {
      setVDataSupport(ch, true);
      // Each supported channel copies one float per vertex into the freshly sized channel.
      std::copy(const_cast<Mesh&>(mesh).vertexFloat(ch),
                const_cast<Mesh&>(mesh).vertexFloat(ch) + numv(), vdata_[ch].begin());
    }
  if (const MeshNormalSpec* s = mesh.GetSpecifiedNormals(); s && s->GetNumFaces() == mesh.numFaces()) {
    SpecifyNormals();
    normals_->SetNumNormals(s->GetNumNormals(), false);
    for (int i = 0; i < s->GetNumNormals(); ++i) {
      normals_->Normal(i) = s->Normal(i);
      normals_->SetNormalExplicit(i, s->GetNormalExplicit(i));
    }
    normals_->SetNumFaces(mesh.numFaces(), false);
    for (int i = 0; i < mesh.numFaces(); ++i) {
      MNNormalFace& nf = normals_->Face(i);
      nf.SetDegree(3);
      for (int k = 0; k < 3; ++k) {
        nf.SetNormalID(k, s->Face(i).GetNormalID(k));
        nf.SetSpecified(k, s->Face(i).GetSpecified(k));
      }
    }
    normals_->SetFlag(s->GetFlags());
  }
}
