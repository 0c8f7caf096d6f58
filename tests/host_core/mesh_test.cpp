/*
 * Exercises the mesh library from host.h with GoogleTest: the primitive builders, normal building
 * under smoothing groups, face edge and barycentric helpers, map channels, validation, copying and
 * the OBJ importer. Two helpers, PartVolumes and ClosedAndConsistent, check a mesh's geometry on
 * their own, apart from the mesh's Validate, and the parameterised Primitives suite runs every
 * builder through both. The ObjImport fixture writes OBJ text into a folder under the temporary
 * path through wide-character names and hands the importer UTF-8 paths made by Utf8FromWide.
 * TearDown then deletes the files and the folder. Most tests build a mesh, sometimes damage it,
 * and then assert on counts, normals or error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <string>

#include "host.h"

namespace {

// Compares the length of the difference, so the tolerance bounds the distance between the points,
// not each component on its own.
bool NearPoint(const Point3& a, const Point3& b, float tol = 1e-5f) { return (a - b).Length() < tol; }

// Signed volume enclosed by faces (positive when they face outwards), per connected part.
std::vector<double> PartVolumes(const Mesh& m) {
  // Union-find over vertices: each vertex starts as its own parent, so a vertex that no face
  // touches stays a part of its own but never gets a volume entry.
  std::vector<int> parent(size_t(m.numVerts()));
  std::iota(parent.begin(), parent.end(), 0);
  // Finds a set's root and points every visited vertex straight at it. It goes through
  // std::function because a lambda cannot name itself to recurse.
  std::function<int(int)> root = [&](int i) { return parent[i] == i ? i : parent[i] = root(parent[i]); };
  // Joins corners 1 and 2 of each face to corner 0's set, so vertices linked through any chain of
  // faces end up under one root.
  for (int f = 0; f < m.numFaces(); ++f)
    for (int k = 1; k < 3; ++k) parent[root(int(m.face(f).v[k]))] = root(int(m.face(f).v[0]));
  // Keyed by root, so the output is ordered by root index; callers only sum the volumes, check
  // their signs or count them.
  std::map<int, double> volume;
  for (int f = 0; f < m.numFaces(); ++f) {
    const Face& fc = m.face(f);
    Point3 a = m.getVert(fc.v[0]), b = m.getVert(fc.v[1]), c = m.getVert(fc.v[2]);
    // Each triangle with the origin forms a tetrahedron of signed volume a·(b×c)/6. Over a closed
    // part the terms that depend on the origin cancel. For example, (1,0,0),(0,1,0),(0,0,1) gives
    // 1/6.
    volume[root(int(fc.v[0]))] += DotProd(a, CrossProd(b, c)) / 6.0;
  }
  std::vector<double> out;
  for (auto& [part, v] : volume) out.push_back(v);
  return out;
}

// Closed and consistently wound: every edge walked once each way.
bool ClosedAndConsistent(const Mesh& m, std::string* why) {
  // Counts directed edges from corner k to corner k+1, so a face wound 0,1,2 adds 0→1, 1→2 and
  // 2→0.
  std::map<std::pair<DWORD, DWORD>, int> walked;
  for (int f = 0; f < m.numFaces(); ++f)
    for (int k = 0; k < 3; ++k) ++walked[{m.face(f).v[k], m.face(f).v[(k + 1) % 3]}];
  for (auto& [edge, count] : walked) {
    auto back = walked.find({edge.second, edge.first});
    // In a closed mesh that is wound the same way throughout, each directed edge appears once and
    // its reverse once. A hole leaves the reverse missing, and a flipped neighbour makes a count
    // of 2.
    if (count != 1 || back == walked.end() || back->second != 1) {
      *why = "edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) +
             " walked " + std::to_string(count) + " times, back " +
             std::to_string(back == walked.end() ? 0 : back->second);
      // Stops at the first offending edge in map order, that is, sorted by start vertex and then
      // end vertex. why must point to a string.
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// box

TEST(MeshBox, SixFlatOutwardSidesOfTwoTriangles) {
  Mesh m;
  // Width 2 along x, depth 4 along y and height 3 along z; the bounding-box checks expect it
  // centred in x and y with its base on z = 0.
  ASSERT_TRUE(BuildBoxMesh(m, 2, 4, 3));
  EXPECT_EQ(m.numVerts(), 8);
  ASSERT_EQ(m.numFaces(), 12);
  std::string why;
  EXPECT_TRUE(m.Validate(&why)) << why;
  Box3 box = m.getBoundingBox();
  EXPECT_TRUE(NearPoint(box.pmin, {-1, -2, 0}));
  EXPECT_TRUE(NearPoint(box.pmax, {1, 2, 3}));

  ASSERT_TRUE(m.normalsBuilt());
  // Side order: bottom, top, then the walls facing -y, +x, +y and -x. The faces come in pairs, so
  // face f lies on side f/2.
  const Point3 sideNormal[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  for (int f = 0; f < 12; ++f) {
    const int side = f / 2;
    SCOPED_TRACE("face " + std::to_string(f));
    EXPECT_EQ(m.face(f).getMatID(), side);
    // Each side gets its own bit, 1 << side, so no two sides share a group and their corner
    // normals cannot blend.
    EXPECT_EQ(m.face(f).getSmGroup(), DWORD(1) << side);
    EXPECT_TRUE(NearPoint(m.getFaceNormal(f), sideNormal[side]));
    // The box's corners are shared by three sides, yet each side stays flat.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(NearPoint(m.getCornerNormal(f, k), sideNormal[side]));
    // Outwards: the normal points away from the box's centre.
    Point3 centre = (m.getVert(m.face(f).v[0]) + m.getVert(m.face(f).v[1]) +
                     m.getVert(m.face(f).v[2])) / 3;
    // Compares the face's centroid with the box centre; a positive dot product means the normal
    // points outwards.
    EXPECT_GT(DotProd(m.getFaceNormal(f), centre - box.Center()), 0);
  }
  // The diagonal of each side is hidden, its rim visible.
  int visible = 0;
  for (int f = 0; f < 12; ++f)
    for (int e = 0; e < 3; ++e) visible += m.face(f).getEdgeVis(e);
  // 12 faces of 3 edges make 36 edges; hiding one diagonal per face hides 12 of them, which leaves
  // 24.
  EXPECT_EQ(visible, 24);
}

// ---------------------------------------------------------------------------------------
// every primitive

struct PrimitiveCase {
  const char* name;
  // Fills the given mesh and reports whether the build succeeded.
  std::function<bool(Mesh&)> build;
  // When true, the test also requires every directed edge to be matched by its reverse and every
  // connected part to enclose a positive volume.
  bool closed;
  double volume;     // expected enclosed volume, 0 = not checked
  // The allowed error is volume × tolerance.
  double tolerance;  // relative
};

// Parameterised over PrimitiveCase; the last argument of the suite's instantiation names each test
// after the case.
class Primitives : public testing::TestWithParam<PrimitiveCase> {};

TEST_P(Primitives, AreValidClosedOutwardAndMapped) {
  const PrimitiveCase& c = GetParam();
  Mesh m;
  ASSERT_TRUE(c.build(m));
  ASSERT_GT(m.numFaces(), 0);
  std::string why;
  EXPECT_TRUE(m.Validate(&why)) << why;
  if (c.closed) {
    EXPECT_TRUE(ClosedAndConsistent(m, &why)) << why;
    // A negative volume means that part's faces are wound inwards.
    for (double v : PartVolumes(m)) EXPECT_GT(v, 0) << "a part faces inwards";
  }
  if (c.volume > 0) {
    std::vector<double> parts = PartVolumes(m);
    double total = std::accumulate(parts.begin(), parts.end(), 0.0);
    // Example: the sphere expects 4/3·π·2³ ≈ 33.51, and its tolerance of 0.01 allows ±0.335.
    EXPECT_NEAR(total, c.volume, c.volume * c.tolerance);
  }
  // Texture coordinates in channel 1, one map face per face, within 0..1.
  ASSERT_TRUE(m.mapSupport(MAP_DEFAULT_UV));
  // The builders make texture coordinates but no vertex-colour channel.
  EXPECT_FALSE(m.mapSupport(MAP_VERTEX_COLOR));
  EXPECT_EQ(m.getNumMapFaces(MAP_DEFAULT_UV), m.numFaces());
  const Point3* uv = m.mapVerts(MAP_DEFAULT_UV);
  for (int i = 0; i < m.getNumMapVerts(MAP_DEFAULT_UV); ++i) {
    EXPECT_GE(uv[i].x, 0);
    EXPECT_LE(uv[i].x, 1);
    EXPECT_GE(uv[i].y, 0);
    EXPECT_LE(uv[i].y, 1);
  }
  // No face is degenerate.
  for (int f = 0; f < m.numFaces(); ++f)
    EXPECT_NEAR(m.getFaceNormal(f).Length(), 1.0f, 1e-4f) << "face " << f;
}

const double kPiD = 3.14159265358979;

// Expected volumes: box 2·4·3 = 24, and the same for the negative sizes; cylinder π·1²·3; torus
// 2π²·R·r² with R = 3 and r = 1, about 59.2. SphereFewSegments passes 0 segments and only has to
// come out closed, consistent and valid.
INSTANTIATE_TEST_SUITE_P(
    Mesh, Primitives,
    testing::Values(
        PrimitiveCase{"Box", [](Mesh& m) { return BuildBoxMesh(m, 2, 4, 3); }, true, 24, 1e-6},
        PrimitiveCase{"NegativeBox", [](Mesh& m) { return BuildBoxMesh(m, -2, 4, -3); }, true,
                      24, 1e-6},
        // A 64-gon sphere holds a little less than the round one.
        PrimitiveCase{"Sphere", [](Mesh& m) { return BuildSphereMesh(m, 2, 64); }, true,
                      4.0 / 3 * kPiD * 8, 0.01},
        PrimitiveCase{"SphereFewSegments", [](Mesh& m) { return BuildSphereMesh(m, 1, 0); },
                      true, 0, 0},
        PrimitiveCase{"Cylinder", [](Mesh& m) { return BuildCylinderMesh(m, 1, 3, 64); }, true,
                      kPiD * 3, 0.01},
        PrimitiveCase{"Torus", [](Mesh& m) { return BuildTorusMesh(m, 3, 1, 64, 32); }, true,
                      2 * kPiD * kPiD * 3, 0.01},
        PrimitiveCase{"Plane", [](Mesh& m) { return BuildPlaneMesh(m, 4, 2, 3); }, false, 0, 0},
        PrimitiveCase{"Teapot", [](Mesh& m) { return BuildTeapotMesh(m, 10); }, true, 0, 0},
        PrimitiveCase{"CoarseTeapot", [](Mesh& m) { return BuildTeapotMesh(m, 1, 2); }, true, 0,
                      0}),
    [](const testing::TestParamInfo<PrimitiveCase>& info) { return info.param.name; });

TEST(MeshPrimitives, NonsenseSizesFailSoftly) {
  // Each builder below must refuse a size that is not finite and return false.
  const float nan = std::nanf(""), inf = INFINITY;
  Mesh m;
  ASSERT_TRUE(BuildBoxMesh(m, 1, 1, 1));
  // The mesh held a valid box just before, so this checks that a failed build clears what was
  // there.
  EXPECT_FALSE(BuildBoxMesh(m, nan, 1, 1));
  EXPECT_EQ(m.numFaces(), 0) << "a failed build leaves the mesh empty";
  EXPECT_FALSE(BuildSphereMesh(m, inf));
  EXPECT_FALSE(BuildCylinderMesh(m, 1, nan));
  EXPECT_FALSE(BuildTorusMesh(m, nan, 1));
  EXPECT_FALSE(BuildPlaneMesh(m, 1, inf));
  EXPECT_FALSE(BuildTeapotMesh(m, nan));
  // No failed build leaves vertices behind either.
  EXPECT_EQ(m.numVerts(), 0);
  // Huge counts are clamped rather than allocated.
  ASSERT_TRUE(BuildPlaneMesh(m, 1, 1, 1 << 30));
  // 1 << 30 segments come down to 500 per side, and each grid cell makes two triangles: 500·500·2
  // = 500000.
  EXPECT_EQ(m.numFaces(), 500 * 500 * 2);
}

TEST(MeshPrimitives, PlaneFacesUpWithOpenRim) {
  Mesh m;
  // A 4 by 2 plane with 2 segments per side: 2·2 cells of two triangles each make 8 faces.
  ASSERT_TRUE(BuildPlaneMesh(m, 4, 2, 2));
  EXPECT_EQ(m.numFaces(), 8);
  for (int f = 0; f < m.numFaces(); ++f)
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(NearPoint(m.getCornerNormal(f, k), {0, 0, 1}));
  // UVs follow the position across the plane.
  for (int f = 0; f < m.numFaces(); ++f)
    for (int k = 0; k < 3; ++k) {
      Point3 p = m.getVert(m.face(f).v[k]);
      // Looks up corner k's texture vertex through channel 1's map face, which has the same index
      // as the geometry face.
      Point3 uv = m.mapVerts(1)[m.mapFaces(1)[f].v[k]];
      // u = x/4 + 0.5 maps x from -2..2 onto 0..1 and v = y/2 + 0.5 maps y from -1..1; for
      // example, the corner (2,1) maps to (1,1).
      EXPECT_TRUE(NearPoint(uv, {p.x / 4 + 0.5f, p.y / 2 + 0.5f, 0}));
    }
}

TEST(MeshPrimitives, SphereIsSmooth) {
  Mesh m;
  ASSERT_TRUE(BuildSphereMesh(m, 3, 24));
  for (int f = 0; f < m.numFaces(); ++f)
    for (int k = 0; k < 3; ++k) {
      Point3 radial = Normalize(m.getVert(m.face(f).v[k]));
      // A cosine above 0.995 keeps every corner normal within about 5.7 degrees of the radial
      // direction.
      EXPECT_GT(DotProd(m.getCornerNormal(f, k), radial), 0.995f) << "face " << f;
    }
}

TEST(MeshPrimitives, CylinderRimIsCreased) {
  Mesh m;
  ASSERT_TRUE(BuildCylinderMesh(m, 1, 2, 16));
  for (int f = 0; f < m.numFaces(); ++f) {
    const Face& fc = m.face(f);
    for (int k = 0; k < 3; ++k) {
      Point3 p = m.getVert(fc.v[k]), n = m.getCornerNormal(f, k);
      // Group 1 is taken as the bottom cap, facing -z, and any other group except 2 as the top
      // cap, facing +z.
      if (fc.getSmGroup() == 2)  // side: horizontal normals, even at the rims
        EXPECT_TRUE(NearPoint(n, Normalize(Point3(p.x, p.y, 0)), 1e-4f)) << "face " << f;
      else
        EXPECT_TRUE(NearPoint(n, {0, 0, fc.getSmGroup() == 1 ? -1.0f : 1.0f})) << "face " << f;
    }
  }
}

TEST(MeshPrimitives, TeapotHasBodyLidSpoutAndHandle) {
  Mesh m;
  ASSERT_TRUE(BuildTeapotMesh(m, 1));
  std::map<MtlID, Box3> parts;
  for (int f = 0; f < m.numFaces(); ++f)
    for (int k = 0; k < 3; ++k) parts[m.face(f).getMatID()] += m.getVert(m.face(f).v[k]);
  // Material ids 0 to 3 are read below as body, lid, spout and handle.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_NEAR(parts[0].pmin.z, 0, 1e-6) << "stands on z = 0";
  EXPECT_GT(parts[1].pmin.z, parts[0].pmin.z + 0.9f) << "lid on top";
  EXPECT_GT(parts[2].pmax.x, 1.4f) << "spout along +x";
  EXPECT_LT(parts[3].pmin.x, -1.3f) << "handle along -x";
  // Four materials but three vertex-connected parts, so two of the material groups share vertices.
  EXPECT_EQ(PartVolumes(m).size(), 3u) << "body with lid, spout and handle";
}

// ---------------------------------------------------------------------------------------
// normals and smoothing groups

// Two triangles folded at a right angle over the edge 0-1, with a given group each.
struct FoldCase {
  // Smoothing groups of the floor and wall triangles.
  DWORD groupA, groupB;
  // Whether the two corner normals at vertex 0 are expected to agree.
  bool shared;
};

class MeshSmoothing : public testing::TestWithParam<FoldCase> {};

TEST_P(MeshSmoothing, FacesShareNormalsOnlyThroughACommonBit) {
  Mesh m;
  m.addVert({0, 0, 0});
  m.addVert({1, 0, 0});
  // Wound 0,1,2 in the z = 0 plane, so the floor's normal is +z.
  m.addVert({0.5f, 1, 0});   // on the floor
  // Wound 1,0,3 in the y = 0 plane, so the wall's normal works out to +y: (0-1,0,0)×(0.5-1,0,1) =
  // (0,1,0).
  m.addVert({0.5f, 0, 1});   // on the wall, which faces the floor
  m.addFace(0, 1, 2, GetParam().groupA);
  m.addFace(1, 0, 3, GetParam().groupB);
  m.buildNormals();
  // Face 1 lists 1,0,3, so vertex 0 is its corner 1.
  Point3 n0 = m.getCornerNormal(0, 0), n1 = m.getCornerNormal(1, 1);  // both at vertex 0
  if (GetParam().shared) {
    EXPECT_TRUE(NearPoint(n0, n1));
    // With a common bit, the corner takes the normalised mean of +z and +y, which is (0,1,1)/√2.
    EXPECT_TRUE(NearPoint(n0, Normalize(Point3(0, 1, 1)), 1e-4f));
  } else {
    EXPECT_TRUE(NearPoint(n0, {0, 0, 1}));
    EXPECT_TRUE(NearPoint(n1, {0, 1, 0}));
  }
  // The far corners belong to one face only.
  EXPECT_TRUE(NearPoint(m.getCornerNormal(0, 2), m.getFaceNormal(0)));
}

// Group 0 means no group, so 0 and 0 stay apart; 1 and 2 share no bit; 1 and 3 share bit 1; the
// last pair shares the top bit.
INSTANTIATE_TEST_SUITE_P(Mesh, MeshSmoothing,
                         testing::Values(FoldCase{0, 0, false}, FoldCase{1, 1, true},
                                         FoldCase{1, 2, false}, FoldCase{1, 3, true},
                                         FoldCase{0, 1, false}, FoldCase{0x80000000u, 0x80000001u, true}));

TEST(MeshNormals, GroupsChainAroundAVertex) {
  // A fan of three faces round vertex 0: groups 1, 1|2, 2. The outer two share no bit
  // but meet through the middle one, so all three share one normal at the centre.
  Mesh m;
  m.addVert({0, 0, 0});
  m.addVert({1, 0, 0});
  m.addVert({0, 1, 0.5f});
  m.addVert({-1, 0, 1});
  m.addVert({0, -1, 1.5f});
  m.addFace(0, 1, 2, 1);
  m.addFace(0, 2, 3, 3);
  m.addFace(0, 3, 4, 2);
  m.buildNormals();
  // Face 1 has group 3, which is 1|2, so it links face 0 and face 2 around vertex 0.
  EXPECT_TRUE(NearPoint(m.getCornerNormal(0, 0), m.getCornerNormal(1, 0)));
  EXPECT_TRUE(NearPoint(m.getCornerNormal(0, 0), m.getCornerNormal(2, 0)));
}

TEST(MeshNormals, UnbuiltOrOutOfRangeGiveZero) {
  Mesh m;
  m.addVert({0, 0, 0});
  m.addVert({1, 0, 0});
  m.addVert({0, 1, 0});
  m.addFace(0, 1, 2);
  // Adding faces alone builds no normals, and until buildNormals runs every normal reads as zero.
  EXPECT_FALSE(m.normalsBuilt());
  EXPECT_EQ(m.getFaceNormal(0), Point3());
  m.buildNormals();
  EXPECT_TRUE(NearPoint(m.getFaceNormal(0), {0, 0, 1}));
  // Face 1 does not exist yet.
  EXPECT_EQ(m.getFaceNormal(1), Point3());
  // Corners run from 0 to 2, so corner 3 is out of range.
  EXPECT_EQ(m.getCornerNormal(0, 3), Point3());
  m.setVert(2, {0, -1, 0});
  EXPECT_FALSE(m.normalsBuilt()) << "moving a vertex drops the built normals";
  // A face pointing past the vertices gets no normal and breaks nothing.
  m.addFace(0, 1, 7);
  m.buildNormals();
  // Face 1 is now the face that refers to vertex 7.
  EXPECT_EQ(m.getFaceNormal(1), Point3());
  EXPECT_EQ(m.getCornerNormal(1, 0), Point3());
}

// ---------------------------------------------------------------------------------------
// faces

TEST(MeshFace, EdgeIndexJoinsTwoVerticesEitherWay) {
  Face f;
  // Edge 0 joins v[0] and v[1] (4 and 7), edge 1 joins v[1] and v[2] (7 and 9), and edge 2 joins
  // v[2] and v[0] (9 and 4), in either direction; a repeated or absent vertex gives -1.
  f.setVerts(4, 7, 9);
  const struct {
    DWORD a, b;
    int edge;
  } cases[] = {{4, 7, 0}, {7, 4, 0}, {7, 9, 1}, {9, 7, 1}, {9, 4, 2},
               {4, 9, 2}, {4, 4, -1}, {4, 5, -1}, {5, 6, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(f.GetEdgeIndex(c.a, c.b), c.edge) << c.a << "-" << c.b;
}

TEST(MeshFace, EdgeVisibilityBits) {
  Face f;
  // A new face starts with all three edges visible.
  EXPECT_TRUE(f.getEdgeVis(0) && f.getEdgeVis(1) && f.getEdgeVis(2));
  f.setEdgeVis(1, false);
  // Clearing edge 1 leaves the bits for edges 0 and 2.
  EXPECT_EQ(f.edgeVis, EDGE_A | EDGE_C);
  // An index outside 0..2 is ignored when setting and reads as false when getting.
  f.setEdgeVis(5, false);  // no such edge
  EXPECT_FALSE(f.getEdgeVis(-1));
  EXPECT_EQ(f.edgeVis, EDGE_A | EDGE_C);
  // Sets all three flags at once, replacing the earlier bits.
  f.setEdgeVisFlags(false, true, false);
  EXPECT_EQ(f.edgeVis, EDGE_B);
}

TEST(MeshFace, BarycentricCoordinates) {
  Mesh m;
  m.addVert({0, 0, 0});
  m.addVert({2, 0, 0});
  m.addVert({0, 2, 0});
  m.addVert({1, 1, 0});  // on the edge 1-2: makes face 1 degenerate
  m.addFace(0, 1, 2);
  m.addFace(1, 3, 2);
  // Vertex 9 does not exist, so face 2 is invalid.
  m.addFace(0, 1, 9);
  const struct {
    int face;
    Point3 p, bary;
  } cases[] = {
      {0, {0, 0, 0}, {1, 0, 0}},
      {0, {2, 0, 0}, {0, 1, 0}},
      {0, {0, 2, 0}, {0, 0, 1}},
      {0, {2.0f / 3, 2.0f / 3, 0}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
      {0, {1, 0, 5}, {0.5f, 0.5f, 0}},     // off the plane: projected onto it
      {0, {-2, 0, 0}, {2, -1, 0}},         // outside: negative weights
      {1, {1, 1, 0}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
      {2, {0, 0, 0}, {0, 0, 0}},           // refers past the vertices
      {3, {0, 0, 0}, {0, 0, 0}},           // no such face
      {-1, {0, 0, 0}, {0, 0, 0}},
  };
  // (1,0,5) projects to (1,0,0), halfway between vertices 0 and 1. (-2,0,0) equals 2·v0 − 1·v1,
  // giving (2,-1,0). The degenerate face 1 and the invalid faces expect the fixed results listed
  // above.
  for (const auto& c : cases)
    EXPECT_TRUE(NearPoint(m.BaryCoords(c.face, c.p), c.bary))
        << "face " << c.face << " at " << c.p.x << "," << c.p.y << "," << c.p.z;
  // A point a hair from a corner must read as that corner to six decimals.
  Point3 b = m.BaryCoords(0, {2e-7f, 1e-7f, 0});
  // For (2e-7,1e-7) on this face the weights of vertices 1 and 2 are x/2 and y/2, so vertex 0's
  // weight is 1 − 1.5e-7 ≈ 0.99999985.
  EXPECT_GT(b.x, 0.999999f);
}

// ---------------------------------------------------------------------------------------
// map channels

TEST(MeshMaps, SupportRaisesTheCountAndStaysInRange) {
  Mesh m;
  ASSERT_TRUE(BuildBoxMesh(m, 1, 1, 1));
  // A box has two channel slots, 0 and 1, with only channel 1 (texture coordinates) switched on.
  EXPECT_EQ(m.getNumMaps(), 2);
  EXPECT_FALSE(m.mapSupport(99));
  m.setMapSupport(99);
  // Switching on channel 99 raises the count to the highest index plus one.
  EXPECT_EQ(m.getNumMaps(), 100);
  ASSERT_TRUE(m.mapSupport(99));
  EXPECT_TRUE(m.mapSupport(1)) << "existing channels are kept";
  // A new channel gets one map face per face at once, which is why the mesh still validates.
  EXPECT_EQ(m.getNumMapFaces(99), m.numFaces());
  std::string why;
  EXPECT_TRUE(m.Validate(&why)) << "a new channel is valid at once: " << why;

  // Negative channels and channels past 99 are refused by both calls, so the count stays at 100.
  for (int ch : {-1, 100, 1000}) {
    m.setMapSupport(ch);
    m.setNumMapVerts(ch, 5);
    EXPECT_FALSE(m.mapSupport(ch));
    EXPECT_EQ(m.mapVerts(ch), nullptr);
    EXPECT_EQ(m.mapFaces(ch), nullptr);
    EXPECT_EQ(m.getNumMapVerts(ch), 0);
  }
  EXPECT_EQ(m.getNumMaps(), 100);

  m.setMapSupport(0);
  // A freshly switched-on vertex-colour channel starts its vertices at (1,1,1).
  EXPECT_EQ(m.mapVerts(0)[0], Point3(1, 1, 1)) << "vertex colours start white";
  m.setMapSupport(1, false);
  EXPECT_FALSE(m.mapSupport(1));
  // Switching a channel off also clears its map faces.
  EXPECT_EQ(m.getNumMapFaces(1), 0);

  // Resizing a channel that is off switches it on.
  m.setNumMapVerts(7, 3);
  EXPECT_TRUE(m.mapSupport(7));
  EXPECT_EQ(m.getNumMapVerts(7), 3);
}

TEST(MeshMaps, InterpolatesAtBarycentricCoordinates) {
  Mesh m;
  // A 2 by 2 plane with one segment: two triangles.
  ASSERT_TRUE(BuildPlaneMesh(m, 2, 2, 1));
  for (int f = 0; f < m.numFaces(); ++f) {
    // Midpoint of the edge from corner 0 to corner 1, so its weights are a half on each of those
    // corners.
    Point3 p = (m.getVert(m.face(f).v[0]) + m.getVert(m.face(f).v[1])) * 0.5f;
    Point3 uv;
    ASSERT_TRUE(m.InterpMapValue(1, f, m.BaryCoords(f, p), uv));
    // Same mapping as the plane test with width and depth 2: u = x/2 + 0.5 and v = y/2 + 0.5.
    EXPECT_TRUE(NearPoint(uv, {p.x / 2 + 0.5f, p.y / 2 + 0.5f, 0}));
  }
  Point3 untouched(9, 9, 9);
  // Channel 5 is not switched on and face 99 does not exist; on failure the output must keep its
  // old value.
  EXPECT_FALSE(m.InterpMapValue(5, 0, {1, 0, 0}, untouched));
  EXPECT_FALSE(m.InterpMapValue(1, 99, {1, 0, 0}, untouched));
  EXPECT_EQ(untouched, Point3(9, 9, 9));
}

TEST(MeshValidate, NamesTheFirstFault) {
  const struct {
    const char* name;
    std::function<void(Mesh&)> damage;
    const char* expect;  // part of the error text
  } cases[] = {
      {"vertex index", [](Mesh& m) { m.face(3).v[1] = 8; }, "face 3 refers to vertex 8"},
      {"vertex not finite", [](Mesh& m) { m.setVert(2, {0, std::nanf(""), 0}); }, "vertex 2"},
      {"map face count", [](Mesh& m) { m.setNumMapFaces(1, 11, true); }, "map channel 1 has 11"},
      {"map vertex index", [](Mesh& m) { m.mapFaces(1)[5].v[2] = 24; }, "map vertex 24"},
  };
  // Each case damages a fresh box with 8 vertices and 12 faces: index 8 is one past the last
  // vertex, and 11 map faces fall one short of the 12 faces.
  for (const auto& c : cases) {
    Mesh m;
    ASSERT_TRUE(BuildBoxMesh(m, 1, 1, 1));
    c.damage(m);
    std::string why;
    EXPECT_FALSE(m.Validate(&why)) << c.name;
    EXPECT_NE(why.find(c.expect), std::string::npos) << c.name << ": " << why;
  }
}

TEST(MeshCopy, IsDeep) {
  Mesh a;
  ASSERT_TRUE(BuildBoxMesh(a, 1, 1, 1));
  // The copy must own its own vertices, faces, channels and normals; each change to a below must
  // leave b as it was built.
  Mesh b = a;
  a.setVert(0, {5, 5, 5});
  a.mapVerts(1)[0] = Point3(0.25f, 0.25f, 0);
  a.face(0).setMatID(9);
  a.setMapSupport(3);
  // A 1 by 1 by 1 box puts vertex 0 at (-0.5,-0.5,0) and its first texture vertex at the origin.
  EXPECT_EQ(b.getVert(0), Point3(-0.5f, -0.5f, 0));
  EXPECT_EQ(b.mapVerts(1)[0], Point3(0, 0, 0));
  EXPECT_EQ(b.face(0).getMatID(), 0);
  EXPECT_FALSE(b.mapSupport(3));
  // The built normals are copied too, not dropped.
  EXPECT_TRUE(b.normalsBuilt());
  EXPECT_TRUE(NearPoint(b.getFaceNormal(0), {0, 0, -1}));
}

// ---------------------------------------------------------------------------------------
// OBJ import

std::string Utf8FromWide(const std::wstring& w) {
  // Passing -1 as the length includes the terminating null, and the null buffer asks only for the
  // size needed.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  // Drops the terminating null that the conversion wrote into the string.
  s.resize(size_t(n) - 1);
  return s;
}

// A folder of its own under the temporary folder, with a Japanese name, as users' files
// have; files are written there through wide names.
class ObjImport : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // A fixed name under the temporary path, with non-ASCII characters so that paths must survive
    // UTF-8 conversion; the result of CreateDirectoryW is not checked.
    dir_ = std::wstring(tmp) + L"zhost_obj_\x30C6\x30B9\x30C8";
    CreateDirectoryW(dir_.c_str(), nullptr);
  }
  void TearDown() override {
    // Files written several times under one name appear several times here, and the later deletes
    // find nothing. The folder can only be removed once it is empty.
    for (const std::wstring& f : files_) DeleteFileW(f.c_str());
    RemoveDirectoryW(dir_.c_str());
  }
  // Writes text to a file of that name and answers its UTF-8 path.
  std::string Write(const std::wstring& name, const std::string& text) {
    std::wstring path = dir_ + L"\\" + name;
    // Binary mode keeps "\n" as written, so line numbers and bytes reach the importer unchanged.
    FILE* f = _wfopen(path.c_str(), L"wb");
    // EXPECT rather than ASSERT, because an ASSERT would need a void function; the path is
    // returned even when the open fails.
    EXPECT_NE(f, nullptr);
    if (f) {
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
    }
    files_.push_back(path);
    return Utf8FromWide(path);
  }

  // Folder path without a trailing separator; Write adds one.
  std::wstring dir_;
  std::vector<std::wstring> files_;
};

TEST_F(ObjImport, QuadBecomesTwoTrianglesWithUVs) {
  std::string path = Write(L"\x56DB\x89D2.obj",  // a Japanese file name
                           "# a unit quad\n"
                           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                           "f 1/1 2/2 3/3 4/4\n");
  Mesh m;
  // Starts non-empty to prove a successful import clears the error.
  std::string error = "stale";
  ASSERT_TRUE(ImportObj(path.c_str(), m, &error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(m.numVerts(), 4);
  ASSERT_EQ(m.numFaces(), 2);
  ASSERT_TRUE(m.mapSupport(1));
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) {
      Point3 p = m.getVert(m.face(f).v[k]);
      // For the unit quad each texture coordinate equals the vertex's x and y.
      EXPECT_EQ(m.mapVerts(1)[m.mapFaces(1)[f].v[k]], Point3(p.x, p.y, 0));
      EXPECT_TRUE(NearPoint(m.getCornerNormal(f, k), {0, 0, 1}));
    }
  EXPECT_EQ(m.face(0).getSmGroup(), 0u) << "without s lines no face smooths with another";
  EXPECT_EQ(m.face(1).getSmGroup(), 0u);
}

// A unit cube of six quads (twelve triangles, two per side, in side order), its "s" lines
// put where each case says: faces outside any group, or after "s off" or "s 0", stay flat.
TEST_F(ObjImport, FacesOutsideSmoothingGroupsStayFlat) {
  // Each quad is split into two triangles, keeping side order, so faces 2s and 2s+1 come from side
  // s.
  const char* const sides[6] = {"f 1 4 3 2\n", "f 5 6 7 8\n", "f 1 2 6 5\n",
                                "f 2 3 7 6\n", "f 3 4 8 7\n", "f 4 1 5 8\n"};
  const struct {
    const char* name;
    const char* before[6];  // the lines before each side
    DWORD groups[6];        // each side's smoothing groups
  } cases[] = {
      {"no s lines", {}, {0, 0, 0, 0, 0, 0}},
      {"s 1 before all", {"s 1\n"}, {1, 1, 1, 1, 1, 1}},
      {"s off after two", {"s 1\n", nullptr, "s off\n"}, {1, 1, 0, 0, 0, 0}},
      {"s 0 after three", {"s 2\n", nullptr, nullptr, "s 0\n"}, {2, 2, 2, 0, 0, 0}},
      {"a group keeps s", {nullptr, "s 1\n", "g other\n"}, {0, 1, 1, 1, 1, 1}},
      {"s off then on", {"s off\n", nullptr, nullptr, nullptr, "s 3\n"}, {0, 0, 0, 0, 4, 4}},
  };
  // OBJ group n becomes bit 1 << (n−1): "s 3" gives 4, "s 1" gives 1. "s off" and "s 0" give 0,
  // and a "g" line keeps the current group.
  for (const auto& c : cases) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
    for (int side = 0; side < 6; ++side) {
      // Null entries add nothing; the empty initialiser leaves every entry null.
      if (c.before[side]) text += c.before[side];
      text += sides[side];
    }
    Mesh m;
    std::string error;
    // The same cube.obj is overwritten for each case.
    ASSERT_TRUE(ImportObj(Write(L"cube.obj", text).c_str(), m, &error)) << c.name << ": " << error;
    ASSERT_EQ(m.numFaces(), 12) << c.name;
    for (int f = 0; f < 12; ++f) {
      const DWORD group = c.groups[f / 2];
      EXPECT_EQ(m.face(f).getSmGroup(), group) << c.name << ", face " << f;
      // A flat side's corners take its own normal; a smoothed one leans towards its
      // smoothed neighbours at every corner.
      const Point3 own = m.getFaceNormal(f);
      for (int k = 0; k < 3; ++k) {
        const Point3 n = m.getCornerNormal(f, k);
        bool shared = false;
        // A corner counts as shared when a face on another side with a common group bit uses its
        // vertex; group 0 never matches.
        for (int g = 0; g < 12; ++g)
          if (g / 2 != f / 2 && (m.face(g).getSmGroup() & group))
            for (int j = 0; j < 3; ++j) shared = shared || m.face(g).v[j] == m.face(f).v[k];
        // The sides meet at right angles, so any blending pulls the corner normal well away from
        // the face's own.
        if (shared)
          EXPECT_LT(DotProd(n, own), 0.99f) << c.name << ", face " << f << " corner " << k;
        else
          EXPECT_TRUE(NearPoint(n, own)) << c.name << ", face " << f << " corner " << k;
      }
    }
  }
}

TEST_F(ObjImport, SmoothingGroupsAndMaterialOrder) {
  // The material library is missing, yet the import must still succeed.
  std::string path = Write(L"groups.obj",
                           "mtllib missing.mtl\n"
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                           "f 1 2 3\n"  // before any usemtl or s line
                           "usemtl red\ns 1\nf 1 3 4\n"
                           "usemtl blue\ns 2\nf 1 4 2\n"
                           "usemtl red\ns off\nf 2 4 3\n");
  Mesh m;
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(ImportObj(path.c_str(), m, &error, &names)) << error;
  ASSERT_EQ(m.numFaces(), 4);
  // Names are kept in order of first use and appear once each, so the second "usemtl red" reuses
  // id 0.
  EXPECT_EQ(names, (std::vector<std::string>{"red", "blue"}));
  // Face 0 comes before any usemtl line and still gets id 0.
  const MtlID ids[] = {0, 0, 1, 0};
  const DWORD groups[] = {0, 1, 2, 0};
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(m.face(f).getMatID(), ids[f]) << "face " << f;
    EXPECT_EQ(m.face(f).getSmGroup(), groups[f]) << "face " << f;
  }
  EXPECT_FALSE(m.mapSupport(1)) << "no texture coordinates in the file";
}

TEST_F(ObjImport, CornersWithoutUVsShareAnExtraMapVertex) {
  std::string path = Write(L"mixed.obj",
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0.5 0.5\n"
                           "f 1/1 2/1 3/1\nf 2 4 3\n");
  Mesh m;
  std::string error;
  ASSERT_TRUE(ImportObj(path.c_str(), m, &error)) << error;
  // Vertex 1 of the file's texture coordinates plus one extra map vertex, which every corner
  // without a texture coordinate shares.
  EXPECT_EQ(m.getNumMapVerts(1), 2);
  EXPECT_TRUE(m.Validate(&error)) << error;
  // Face 1 has no texture coordinates, so its corner points at the extra map vertex, index 1.
  EXPECT_EQ(m.mapFaces(1)[1].v[0], 1u);
}

TEST_F(ObjImport, ByteOrderMarkAndManyMaterialNames) {
  // A byte-order mark before the first line; one name per face, each new.
  constexpr int kNames = 5000;
  // The three bytes are the UTF-8 byte-order mark, placed directly before the first "v".
  std::string text = "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\n";
  for (int i = 0; i < kNames; ++i) text += "usemtl m" + std::to_string(i) + "\nf 1 2 3\n";
  std::string path = Write(L"bom.obj", text);
  Mesh m;
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(ImportObj(path.c_str(), m, &error, &names)) << error;
  // The first vertex reads correctly, so the mark did not spoil the first line.
  EXPECT_EQ(m.getVert(0), Point3(0, 0, 0));
  ASSERT_EQ(m.numFaces(), kNames);
  ASSERT_EQ(names.size(), size_t(kNames));
  EXPECT_EQ(names[4321], "m4321");
  // Each new name gets the next id, so face i uses material i.
  EXPECT_EQ(m.face(4321).getMatID(), 4321);
}

TEST_F(ObjImport, BrokenFilesFailWithAReason) {
  const struct {
    const char* name;
    const char* text;  // null: the file is not written
    const char* expect;
  } cases[] = {
      {"missing", nullptr, "cannot be opened"},
      {"vertex past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "refers to vertex 9"},
      {"negative past the start", "v 0 0 0\nv 1 0 0\nf -1 -2 -5\n", "refers to vertex"},
      {"uv past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n",
       "texture coordinate 2"},
      // The names directive must not shift the line the loader reports.
      {"zero index", "usemtl a\nv 0 0 0\nv 1 0 0\nf 0 1 2\n",
       "line 4: the face corner \"0\" has vertex index 0, but OBJ indices start at 1"},
      {"zero texture index", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/00\n",
       "line 5: the face corner \"3/00\" has texture coordinate index 0"},
      {"zero normal index", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//-0 3//1\n",
       "line 5: the face corner \"2//-0\" has normal index 0"},
      {"no faces", "v 0 0 0\nv 1 0 0\n", "no faces"},
      {"empty", "", "no faces"},
      {"binary", "\x89PNG\r\n\x1A\n\x01\x02\x03\rIHDR\x7F", "no faces"},
      // Fields that are not numbers fail instead of reading as 0, by their line.
      {"nan", "v nan nan nan\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "line 1: \"nan\" is not a number"},
      {"word", "v 0 0 0\nv 1 zero 0\nv 0 1 0\nf 1 2 3\n", "line 2: \"zero\" is not a number"},
      {"beyond a float", "v 1e39 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "line 1: \"1e39\" is out of range"},
      {"below a float", "v 0 -3.5e38 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "line 1: \"-3.5e38\" is out of range"},
      {"hexadecimal", "v 0x10 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "line 1: \"0x10\" is not a number"},
      {"too few", "v 0 0 0\nv 1 0\nv 0 1 0\nf 1 2 3\n", "line 2: expected 3 numbers"},
      {"uv", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt inf 0\nf 1 2 3\n", "line 4: \"inf\" is not a number"},
      // Indices past an int would wrap into small ones (4294967299 into 3).
      {"vertex past an int", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 4294967299\n",
       "face 1 refers to vertex 4294967299, but the file has 4 vertices"},
      {"vertex one past the largest int", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 2147483648\n",
       "face 1 refers to vertex 2147483648, but the file has 3 vertices"},
      {"the largest int", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 2147483647\n",
       "face 1 refers to vertex 2147483647, but the file has 3 vertices"},
      {"negative past an int", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -4294967295\n",
       "face 1 refers to vertex -4294967295, but the file has 3 vertices"},
      {"after a quad", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 4 3\nf 1 2 00099999999999\n",
       "face 3 refers to vertex 00099999999999, but the file has 4 vertices"},
      {"uv past an int", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nf 1/1 2/4294967298 3/1\n",
       "face 1 refers to texture coordinate 4294967298, but the file has 2"},
      {"normal past an int", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//4294967297\n",
       "face 1 refers to normal 4294967297, but the file has 1 normals"},
      // A comment is no corner: its words neither count as faces nor as indices.
      {"after a commented face", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 # made by hand\nf 1 2 99999999999\n",
       "face 2 refers to vertex 99999999999, but the file has 3 vertices"},
      // A face of two corners is skipped, so it makes no face to count.
      {"after a skipped face", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 1 2 3\nf 1 2 99999999999\n",
       "face 2 refers to vertex 99999999999, but the file has 3 vertices"},
      {"small index after a skipped face", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 1 2 3\nf 1 2 9\n",
       "face 2 refers to vertex 9, but the file has 3 vertices"},
  };
  // Each case starts from a built box, so the empty-mesh check shows that a failure clears what
  // was there. 2147483648 is one past the largest 32-bit int.
  for (const auto& c : cases) {
    std::wstring name = L"broken.obj";
    // The missing case uses a path that no case ever writes.
    std::string path = c.text ? Write(name, c.text) : Utf8FromWide(dir_ + L"\\absent.obj");
    Mesh m;
    ASSERT_TRUE(BuildBoxMesh(m, 1, 1, 1));
    std::string error;
    EXPECT_FALSE(ImportObj(path.c_str(), m, &error)) << c.name;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(m.numFaces(), 0) << c.name << ": the mesh is left empty";
  }
  // Leading zeros are no part of an index's size.
  {
    Mesh m;
    std::string error;
    ASSERT_TRUE(ImportObj(Write(L"zeros.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 02 000000000000003\n").c_str(), m, &error))
        << error;
    // Leading zeros still read as 3, which is stored 0-based as 2.
    EXPECT_EQ(m.face(0).v[2], 2u);
  }
  // A number in a comment after a face is no index of the face.
  {
    Mesh m;
    std::string error;
    // The file is valid, so only the error text is checked: the number after "#" must not be read
    // as an index.
    ImportObj(Write(L"comment.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 # 12345678901\n").c_str(), m, &error);
    EXPECT_EQ(error.find("12345678901"), std::string::npos) << error;
  }
  Mesh m;
  std::string error;
  // A null path fails with a message instead of crashing.
  EXPECT_FALSE(ImportObj(nullptr, m, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ImportObj("", m, &error));
  // The bytes 0xFF and 0xFE never occur in UTF-8, so the path is rejected and the message must say
  // so.
  EXPECT_FALSE(ImportObj("\xff\xfe.obj", m, &error));
  EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
}

}  // namespace
