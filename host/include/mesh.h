// Triangle meshes: vertices, faces with smoothing groups, material IDs and edge visibility,
// normals that follow the smoothing groups, and map channels (texture coordinates).
#pragma once

#include "bitarray.h"
#include "hmath.h"
#include "ref.h"
#include <string>
#include <vector>

using MtlID = unsigned short;

// Map channels 0..99: 0 holds vertex colours, 1 is the default texture-coordinate channel.
constexpr int MAP_VERTEX_COLOR = 0;
constexpr int MAP_DEFAULT_UV = 1;

// Edge-visibility bits of a face: edge i runs from corner i to corner (i + 1) % 3.
constexpr BYTE EDGE_A = 1, EDGE_B = 2, EDGE_C = 4, EDGE_ALL = 7;

struct Face {
  DWORD v[3] = {0, 0, 0};
  DWORD smGroup = 0;  // smoothing-group bits; 0 = flat
  MtlID matID = 0;
  BYTE edgeVis = EDGE_ALL;

  void setVerts(DWORD a, DWORD b, DWORD c) { v[0] = a; v[1] = b; v[2] = c; }
  DWORD getVert(int corner) const { return v[corner]; }
  DWORD getSmGroup() const { return smGroup; }
  void setSmGroup(DWORD bits) { smGroup = bits; }
  MtlID getMatID() const { return matID; }
  void setMatID(MtlID id) { matID = id; }
  bool getEdgeVis(int edge) const { return edge >= 0 && edge < 3 && (edgeVis >> edge & 1); }
  void setEdgeVis(int edge, bool visible) {
    if (edge < 0 || edge > 2) return;
    edgeVis = BYTE(visible ? edgeVis | 1 << edge : edgeVis & ~(1 << edge));
  }
  void setEdgeVisFlags(bool a, bool b, bool c) { edgeVis = BYTE(a | b << 1 | c << 2); }

  // The edge (0..2) that joins vertices a and b, walked either way; -1 when none does.
  int GetEdgeIndex(DWORD a, DWORD b) const {
    for (int e = 0; e < 3; ++e) {
      DWORD p = v[e], q = v[(e + 1) % 3];
      if ((p == a && q == b) || (p == b && q == a)) return e;
    }
    return -1;
  }
};

// The corners of a face in one map channel: indices into that channel's map vertices.
struct MapFace {
  DWORD v[3] = {0, 0, 0};
  void setVerts(DWORD a, DWORD b, DWORD c) { v[0] = a; v[1] = b; v[2] = c; }
};

class MeshNormalSpec;
// The specified normals a mesh carries: deep-copied with the mesh, null when it has none.
class HOSTAPI MeshNormalHolder {
 public:
  MeshNormalHolder() = default;
  MeshNormalHolder(const MeshNormalHolder& o);
  MeshNormalHolder& operator=(const MeshNormalHolder& o);
  MeshNormalHolder(MeshNormalHolder&& o) noexcept : spec(o.spec) { o.spec = nullptr; }
  MeshNormalHolder& operator=(MeshNormalHolder&& o) noexcept;
  ~MeshNormalHolder();
  MeshNormalSpec* spec = nullptr;
};

// Selection levels of a triangle mesh (bits of selLevel).
constexpr DWORD MESH_OBJECT = 0x1, MESH_VERTEX = 0x2, MESH_FACE = 0x4, MESH_EDGE = 0x8;
// Vertex data channel 0: the soft-selection weight of each vertex.
constexpr int VDATA_SELECT = 0;
constexpr int MAX_VERTDATA = 8;

class HOSTAPI Mesh {
 public:
  Mesh();
  // Copies are deep: every array, map channel and built normal.
  Mesh(const Mesh&) = default;
  Mesh& operator=(const Mesh&) = default;
  Mesh(Mesh&&) = default;
  Mesh& operator=(Mesh&&) = default;
  ~Mesh();

  // Empties the mesh: no vertices, faces or map channels with data.
  void Clear();

  // geometry; setters drop the built normals
  int numVerts() const { return int(verts_.size()); }
  int numFaces() const { return int(faces_.size()); }
  // Resizing keeps the leading entries when keep is set; new entries are zero or default.
  // A negative count counts as 0.
  void setNumVerts(int n, bool keep = true);
  void setNumFaces(int n, bool keep = true);
  const Point3& getVert(int i) const { return verts_[i]; }
  void setVert(int i, const Point3& p);
  const Face& face(int i) const { return faces_[i]; }
  Face& face(int i) { return faces_[i]; }
  // Direct arrays for hot loops. Writing vertices through them leaves the built normals as
  // they were: call buildNormals again.
  Point3* verts() { return verts_.data(); }
  const Point3* verts() const { return verts_.data(); }
  Face* faces() { return faces_.data(); }
  const Face* faces() const { return faces_.data(); }
  // Appends and returns the new index.
  int addVert(const Point3& p);
  int addFace(DWORD a, DWORD b, DWORD c, DWORD smGroup = 1, MtlID matID = 0);

  // Box of the vertices, taken through tm when given; empty for a mesh without vertices.
  Box3 getBoundingBox(const Matrix3* tm = nullptr) const;

  // normals
  // Builds the unit face normals (zero for a degenerate face) and one normal per face
  // corner: corners meeting at a vertex whose faces share a smoothing bit, directly or
  // through a chain of faces around that vertex, share the angle-weighted average of
  // those faces' normals; a face in group 0 keeps its own normal at every corner.
  void buildNormals();
  bool normalsBuilt() const { return normalsBuilt_; }
  // After vertices were written through verts(): the built normals no longer hold.
  void invalidateGeomCache() { normalsBuilt_ = false; }
  // Zero when out of range or not built.
  Point3 getFaceNormal(int face) const;
  Point3 getCornerNormal(int face, int corner) const;

  // Barycentric coordinates of p in the face, after projecting p onto the face's plane.
  // A degenerate face answers thirds; a face index out of range or a face that refers
  // past the vertices answers (0, 0, 0).
  Point3 BaryCoords(int face, const Point3& p) const;

  // map channels
  // Channels below the map count exist; each is supported or not. A new mesh has two.
  int getNumMaps() const { return int(maps_.size()); }
  // Clamped to 0..MAX_MESHMAPS; keep keeps the channels below the new count.
  void setNumMaps(int n, bool keep = true);
  bool mapSupport(int ch) const;
  // Switching a channel on raises the map count when needed and gives it one map face per
  // face, all on one map vertex (white in the vertex-colour channel, the origin in others);
  // switching it off drops its data. Channels outside 0..99 are ignored.
  void setMapSupport(int ch, bool support = true);
  int getNumMapVerts(int ch) const;
  int getNumMapFaces(int ch) const;
  // Resizing an unsupported channel switches it on first.
  void setNumMapVerts(int ch, int n, bool keep = false);
  void setNumMapFaces(int ch, int n, bool keep = false);
  // Null when the channel is not supported or the array is empty.
  Point3* mapVerts(int ch);
  const Point3* mapVerts(int ch) const;
  MapFace* mapFaces(int ch);
  const MapFace* mapFaces(int ch) const;
  // The channel's value at barycentric coordinates bary in the face; false (and out
  // untouched) when the channel, the face or its map face cannot give one.
  bool InterpMapValue(int ch, int face, const Point3& bary, Point3& out) const;

  // Checks every index: face corners against the vertices, and in each supported channel
  // the map face count against the face count and map corners against the map vertices;
  // also vertices must be finite. False with a text naming the first fault.
  bool Validate(std::string* error = nullptr) const;

  // selection: the level (MESH_* bits) and one bit per vertex, per face and per face edge
  // (edge k of face f is bit 3f + k)
  DWORD selLevel = MESH_OBJECT;
  BitArray vertSel, faceSel, edgeSel;

  // Vertex data channels (0..MAX_VERTDATA - 1): one float per vertex. A channel holds data
  // only while it has as many values as the mesh has vertices.
  bool vDataSupport(int ch) const;
  // Switching a channel on gives every vertex the value 0 (1 in the selection channel).
  void setVDataSupport(int ch, bool support = true);
  // Null when the channel holds no data.
  float* vertexFloat(int ch);

  // Specified normals. GetInterface with MESH_NORMAL_SPEC_INTERFACE answers the set,
  // creating an empty one when the mesh has none; any other id answers null.
  void* GetInterface(const Interface_ID& id);
  MeshNormalSpec* GetSpecifiedNormals() const { return normalSpec_.spec; }
  void SpecifyNormals();
  void ClearSpecifiedNormals();
  // The smoothing-group normals, as buildNormals makes them when the mesh has no
  // specified normals.
  void buildSmoothNormals();

 private:
  // Puts the specified normals (when they fit the faces) over the built corner normals.
  void ApplySpecifiedNormals();
  struct MeshMap {
    bool on = false;
    std::vector<Point3> verts;
    std::vector<MapFace> faces;
  };
  const MeshMap* supportedMap(int ch) const;

  std::vector<Point3> verts_;
  std::vector<Face> faces_;
  std::vector<MeshMap> maps_;
  std::vector<Point3> faceNormals_;
  std::vector<Point3> cornerNormals_;  // three per face
  bool normalsBuilt_ = false;
  std::vector<std::vector<float>> vdata_;
  MeshNormalHolder normalSpec_;
};

// Reads a Wavefront OBJ file into mesh: positions, faces (polygons triangulated as fans),
// texture coordinates into channel 1, smoothing groups from "s" lines when the file has any
// (otherwise every face is in group 1), and material IDs numbered by the order in which
// "usemtl" names first appear (faces before any "usemtl" get ID 0). mtlNames receives those
// names. The path is UTF-8. On failure the mesh is left empty and error says why.
HOSTAPI bool ImportObj(const char* path, Mesh& mesh, std::string* error = nullptr,
                       std::vector<std::string>* mtlNames = nullptr);
// A word that starts lines of an OBJ text and is no OBJ statement ("ff 1 2 3"): such lines
// are skipped. line is the first (counted from 1), count how many lines start with it.
struct ObjUnknownStatement {
  std::string word;
  int line = 0;
  int count = 0;
};
// The same, from OBJ text already in memory; unknown receives each word that starts lines
// and is no OBJ statement, in the order of their first lines.
HOSTAPI bool ImportObjText(const std::string& text, Mesh& mesh, std::string* error = nullptr,
                           std::vector<std::string>* mtlNames = nullptr,
                           std::vector<ObjUnknownStatement>* unknown = nullptr);
// The statements an OBJ text may hold (what the file format defines, read or not).
HOSTAPI const std::vector<std::string>& ObjStatements();

// An edge along which faces meet only through vertices written twice at one place, as
// exporters write UV seams: the edge tables of the lines match vertices, not places, so
// such an edge is open to them.
struct SplitEdge {
  DWORD a[2] = {0, 0};  // the ends as one face has them
  DWORD b[2] = {0, 0};  // the vertices at the same places in another face
};
// How many such edges mesh has (faces with two corners at one place aside); first receives
// the first of them in face order.
HOSTAPI int CountSplitEdges(const Mesh& mesh, SplitEdge* first = nullptr);
// Lines of an OBJ text that the reader takes without a word yet makes less of than they
// say: a face of fewer than three corners (skipped), an "s" whose group is no number (nor
// "off"), a "usemtl" without a name. Each kind once: its first line (counted from 1), how
// many lines are so, and what becomes of them.
struct ObjDoubt {
  int line = 0;
  int count = 0;
  std::string text;
};
HOSTAPI std::vector<ObjDoubt> ObjTextDoubts(const std::string& text);
