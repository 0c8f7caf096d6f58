// Specified normals of triangle meshes (MeshNormalSpec) and poly meshes (MNNormalSpec):
// every face corner names a normal of the set by id; a corner is "specified" when its id was
// set on purpose, a normal is "explicit" when its value was set on purpose. CheckNormals
// completes the set from its parent mesh: faces the parent has, a normal for every corner,
// computed from the smoothing groups where none was specified.
#pragma once

#include "bitarray.h"
#include "hmath.h"
#include "ref.h"

#include <vector>

class Mesh;
class MNMesh;
class GraphicsWindow;

constexpr Interface_ID MESH_NORMAL_SPEC_INTERFACE(0x0a4e770b, 0x47aa3cf9);

// Flags of a normal set.
constexpr DWORD MESH_NORMAL_NORMALS_BUILT = 0x1;
constexpr DWORD MESH_NORMAL_NORMALS_COMPUTED = 0x2;
constexpr DWORD MESH_NORMAL_DISPLAY_HANDLES = 0x4;
constexpr DWORD MESH_NORMAL_MODIFIER_SUPPORT = 0x20;

class MeshNormalFace {
 public:
  int GetNormalID(int corner) const { return corner >= 0 && corner < 3 ? nid_[corner] : -1; }
  void SetNormalID(int corner, int id) {
    if (corner >= 0 && corner < 3) nid_[corner] = id;
  }
  bool GetSpecified(int corner) const { return corner >= 0 && corner < 3 && (spec_ >> corner & 1); }
  void SetSpecified(int corner, bool on = true) {
    if (corner < 0 || corner > 2) return;
    spec_ = BYTE(on ? spec_ | 1 << corner : spec_ & ~(1 << corner));
  }
  void SpecifyAll(bool on = true) { spec_ = on ? 7 : 0; }
  void Clear() { nid_[0] = nid_[1] = nid_[2] = -1; spec_ = 0; }

 private:
  int nid_[3] = {-1, -1, -1};
  BYTE spec_ = 0;
};

class HOSTAPI MNNormalFace {
 public:
  int GetDegree() const { return int(nid_.size()); }
  // Resizing keeps the leading corners; new corners have no normal and are not specified.
  void SetDegree(int d);
  int GetNormalID(int corner) const {
    return corner >= 0 && corner < GetDegree() ? nid_[corner] : -1;
  }
  void SetNormalID(int corner, int id) {
    if (corner >= 0 && corner < GetDegree()) nid_[corner] = id;
  }
  bool GetSpecified(int corner) const {
    return corner >= 0 && corner < GetDegree() && spec_[corner] != 0;
  }
  void SetSpecified(int corner, bool on = true) {
    if (corner >= 0 && corner < GetDegree()) spec_[corner] = on;
  }
  void SpecifyAll(bool on = true) { spec_.assign(nid_.size(), on); }
  void Clear() { nid_.clear(); spec_.clear(); }
  // Whether the face carries normal ids at all (faces of degree 0 do not).
  bool HasIds() const { return !nid_.empty(); }

 private:
  std::vector<int> nid_;
  std::vector<char> spec_;
};

// What both normal sets share: the normals, their explicit flags, the set's flags and the
// length the viewport draws them with.
class HOSTAPI NormalSetBase {
 public:
  int GetNumNormals() const { return int(normals_.size()); }
  // New normals are zero and not explicit; keep keeps the leading ones.
  void SetNumNormals(int n, bool keep = true);
  // The caller keeps i inside 0 .. GetNumNormals() - 1.
  Point3& Normal(int i) { return normals_[i]; }
  const Point3& Normal(int i) const { return normals_[i]; }
  Point3* GetNormalArray() { return normals_.empty() ? nullptr : normals_.data(); }
  bool GetNormalExplicit(int i) const { return explicit_[i]; }
  void SetNormalExplicit(int i, bool on = true) { explicit_.Set(i, on); }
  void SetAllExplicit(bool on = true);

  DWORD GetFlags() const { return flags_; }
  bool GetFlag(DWORD f) const { return (flags_ & f) != 0; }
  void SetFlag(DWORD f, bool on = true) { flags_ = on ? flags_ | f : flags_ & ~f; }
  void ClearFlag(DWORD f) { flags_ &= ~f; }
  float GetDisplayLength() const { return displayLength_; }
  void SetDisplayLength(float l) { displayLength_ = l; }

 protected:
  std::vector<Point3> normals_;
  BitArray explicit_;
  DWORD flags_ = 0;
  float displayLength_ = 10.0f;
};

class HOSTAPI MeshNormalSpec : public NormalSetBase {
 public:
  // The mesh the set describes, for CheckNormals, Display and GetBoundingBox; not owned.
  void SetParent(Mesh* mesh) { parent_ = mesh; }
  Mesh* GetParent() const { return parent_; }

  int GetNumFaces() const { return int(faces_.size()); }
  // New faces have no normal ids; keep keeps the leading faces.
  void SetNumFaces(int n, bool keep = true);
  MeshNormalFace& Face(int i) { return faces_[i]; }
  const MeshNormalFace& Face(int i) const { return faces_[i]; }
  MeshNormalFace* GetFaceArray() { return faces_.empty() ? nullptr : faces_.data(); }

  // Completes the set from the parent: as many faces as the parent, every corner with a
  // normal id in range (corners that were not specified, or whose id is out of range, get
  // the parent's smoothing-group normal, shared by the corners of one vertex that smooth
  // together), normalised non-explicit normals; flags built and computed. Nothing without a
  // parent.
  void CheckNormals();
  // Empties the set: no faces, no normals, no flags.
  void ClearAndFree();
  // Copies the other set's faces and normals, keeping only its specified corners: the rest
  // lose their ids, for CheckNormals to fill.
  void CopySpecified(const MeshNormalSpec& from);

  // Draws one segment per face corner, from the parent's vertex along the normal, the
  // display length long; with the handle flag also a small mark at its end. onlySel draws
  // the corners of selected faces only.
  void Display(GraphicsWindow* gw, bool onlySel = false);
  // The box of those segments' ends, through tm when given.
  Box3 GetBoundingBox(const Matrix3* tm = nullptr, bool onlySel = false);

 private:
  std::vector<MeshNormalFace> faces_;
  Mesh* parent_ = nullptr;
};

class HOSTAPI MNNormalSpec : public NormalSetBase {
 public:
  void SetParent(MNMesh* mesh) { parent_ = mesh; }
  MNMesh* GetParent() const { return parent_; }

  int GetNumFaces() const { return int(faces_.size()); }
  void SetNumFaces(int n, bool keep = true);
  MNNormalFace& Face(int i) { return faces_[i]; }
  const MNNormalFace& Face(int i) const { return faces_[i]; }

  // As MeshNormalSpec::CheckNormals, with the poly mesh's faces and their degrees.
  void CheckNormals();
  void ClearAndFree();
  void CopySpecified(const MNNormalSpec& from);
  void Display(GraphicsWindow* gw, bool onlySel = false);
  Box3 GetBoundingBox(const Matrix3* tm = nullptr, bool onlySel = false);

 private:
  std::vector<MNNormalFace> faces_;
  MNMesh* parent_ = nullptr;
};
