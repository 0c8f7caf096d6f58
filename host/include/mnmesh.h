// Poly meshes: faces of any degree, an edge list, per-component flags for selection, map
// channels whose faces follow the mesh faces, vertex data and specified normals.
#pragma once

#include "bitarray.h"
#include "hmath.h"
#include "mesh.h"
#include "meshnormals.h"

#include <memory>
#include <vector>

// Component flags.
constexpr DWORD MN_SEL = 0x1;
constexpr DWORD MN_DEAD = 0x2;

// Selection levels of a poly mesh.
constexpr int MNM_SL_OBJECT = 0, MNM_SL_VERTEX = 1, MNM_SL_EDGE = 2, MNM_SL_FACE = 3;

struct MNVert {
  Point3 p;
  DWORD flags = 0;
  bool GetFlag(DWORD f) const { return (flags & f) != 0; }
  void SetFlag(DWORD f, bool on = true) { flags = on ? flags | f : flags & ~f; }
};

struct MNEdge {
  int v1 = -1, v2 = -1;
  int f1 = -1, f2 = -1;  // the faces on either side; -1 for none
  DWORD flags = 0;
  bool GetFlag(DWORD f) const { return (flags & f) != 0; }
  void SetFlag(DWORD f, bool on = true) { flags = on ? flags | f : flags & ~f; }
};

struct MNFace {
  int deg = 0;
  std::vector<int> vtx;  // deg vertex indices, counter-clockwise seen from outside
  std::vector<int> edg;  // deg edge indices (filled by FillInMesh), edge i joins corner i and i+1
  DWORD smGroup = 1;
  MtlID material = 0;
  DWORD flags = 0;
  void SetDeg(int d) {
    deg = d < 0 ? 0 : d;
    vtx.resize(size_t(deg), 0);
    edg.resize(size_t(deg), -1);
  }
  bool GetFlag(DWORD f) const { return (flags & f) != 0; }
  void SetFlag(DWORD f, bool on = true) { flags = on ? flags | f : flags & ~f; }
};

struct MNMapFace {
  int deg = 0;
  std::vector<int> tv;
  void SetSize(int d) {
    deg = d < 0 ? 0 : d;
    tv.resize(size_t(deg), 0);
  }
};

class HOSTAPI MNMap {
 public:
  int numv() const { return int(v_.size()); }
  int numf() const { return int(f_.size()); }
  void setNumVerts(int n) { v_.resize(size_t(n < 0 ? 0 : n)); }
  void setNumFaces(int n) { f_.resize(size_t(n < 0 ? 0 : n)); }
  Point3& V(int i) { return v_[i]; }
  MNMapFace* F(int i) { return i >= 0 && i < numf() ? &f_[i] : nullptr; }
  Point3* GetVertArray() { return v_.empty() ? nullptr : v_.data(); }
  bool GetFlag(DWORD f) const { return (flags_ & f) != 0; }
  void SetFlag(DWORD f, bool on = true) { flags_ = on ? flags_ | f : flags_ & ~f; }
  void Clear() { v_.clear(); f_.clear(); }

 private:
  std::vector<Point3> v_;
  std::vector<MNMapFace> f_;
  DWORD flags_ = 0;
};

class HOSTAPI MNMesh {
 public:
  MNMesh();
  MNMesh(const MNMesh& o);
  MNMesh& operator=(const MNMesh& o);
  ~MNMesh();

  void Clear();

  int numv() const { return int(v_.size()); }
  int nume() const { return int(e_.size()); }
  int numf() const { return int(f_.size()); }
  MNVert* V(int i) { return i >= 0 && i < numv() ? &v_[i] : nullptr; }
  MNEdge* E(int i) { return i >= 0 && i < nume() ? &e_[i] : nullptr; }
  MNFace* F(int i) { return i >= 0 && i < numf() ? &f_[i] : nullptr; }
  const MNFace* F(int i) const { return i >= 0 && i < numf() ? &f_[i] : nullptr; }
  Point3& P(int i) { return v_[i].p; }
  const Point3& P(int i) const { return v_[i].p; }
  MNVert* GetVertArray() { return v_.empty() ? nullptr : v_.data(); }
  int NewVert(const Point3& p);
  // A face over the given vertices; answers its index.
  int NewFace(const std::vector<int>& verts, DWORD smGroup = 1, MtlID mtl = 0);
  // Builds the edge list (and each face's edge indices) from the faces.
  void FillInMesh();

  // Box of the vertices, through tm when given.
  Box3 getBoundingBox(const Matrix3* tm = nullptr) const;

  // selection
  int selLevel = MNM_SL_OBJECT;
  // One bit per component, set where the component carries MN_SEL.
  void getVertexSel(BitArray& out) const;
  void getEdgeSel(BitArray& out) const;
  void getFaceSel(BitArray& out) const;

  // map channels: channels below MNum exist; each channel's faces follow the mesh faces
  int MNum() const { return int(m_.size()); }
  // Clamped to 0 .. MAX_MESHMAPS; channels below the new count are kept.
  void SetMapNum(int n);
  // Null outside 0 .. MNum() - 1.
  MNMap* M(int ch) { return ch >= 0 && ch < MNum() ? &m_[ch] : nullptr; }
  // Gives the channel one map face per face, all corners on map vertex 0 (one vertex).
  void InitMap(int ch);

  // vertex data, as Mesh
  bool vDataSupport(int ch) const;
  void setVDataSupport(int ch, bool support = true);
  float* vertexFloat(int ch);

  // specified normals
  // Creates an empty set when the mesh has none.
  void SpecifyNormals();
  MNNormalSpec* GetSpecifiedNormals() const { return normals_.get(); }
  void ClearSpecifiedNormals();

  // The mesh's smoothing-group normal at every face corner (unit, the face normal for a
  // face in group 0), and the face normals; corner c of face f is at cornerStart[f] + c.
  void ComputeCornerNormals(std::vector<Point3>& cornerNormals, std::vector<int>& cornerStart,
                            std::vector<Point3>* faceNormals = nullptr) const;

  // Conversion: polygons become triangle fans; smoothing groups, materials, selections,
  // maps, vertex data and specified normals go along. Edge visibility: the polygon's own
  // edges are visible, the fan's diagonals are not.
  void OutToTri(Mesh& mesh) const;
  // A triangle mesh taken over face by face (no triangles are joined).
  void SetFromTri(const Mesh& mesh);

 private:
  std::vector<MNVert> v_;
  std::vector<MNEdge> e_;
  std::vector<MNFace> f_;
  std::vector<MNMap> m_;
  std::vector<std::vector<float>> vdata_;
  std::unique_ptr<MNNormalSpec> normals_;
};
