// The intersection lines of small, varied scenes pinned bit for bit: any speed-up of the
// face-pair search must leave every record exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "edge_fingerprint.h"
#include "engine_fixture.h"
#include "primitives.h"

namespace {

// The records seen and their fingerprint.
struct RecordPrint {
  Fingerprint print;
  int records = 0;
  void Add(const EdgePoint& e) {
    ++records;
    AddEdgePoint(print, e);
  }
};

struct IsectFingerprint : EngineScene {
  // Visible intersection records (they share the outline unit) then the hidden ones.
  RecordPrint Take() {
    RecordPrint fp;
    for (const EdgePoint& e : OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT)) fp.Add(e);
    for (const EdgePoint& e : Records(LINE_HIDDEN, EDGE_ISECT)) fp.Add(e);
    return fp;
  }

  // An empty scene seen by the pinned cases' camera, parallel or perspective; the view of
  // their objects is kView.
  void NewView(bool parallel) {
    instances.clear();
    meshes.clear();
    if (parallel) Parallel(16.0f);
    else Perspective(50.0f);
  }
  const Matrix3 kView = Matrix3::RotateZ(0.35f) * Matrix3::RotateX(-1.05f) * Matrix3::Translation(Point3(0.3f, -0.2f, -16));

  // Spheres with tori through them and one resting on a ground plane, a box, and a hand-made
  // mesh with coplanar, touching and crossing faces and faces sharing an edge or a corner.
  void MakeScene(const Matrix3& view) {
    Mesh sphere, torus, ground, box;
    BuildSphereMesh(sphere, 1.0f, 16);
    BuildTorusMesh(torus, 0.9f, 0.25f, 16, 8);
    BuildPlaneMesh(ground, 12, 8, 4);
    BuildBoxMesh(box, 1.2f, 1.2f, 1.2f);
    const auto at = [&](const Matrix3& m) { return m * view; };
    AddObject(ground, at(Matrix3::Translation(Point3(0, 0, -1))));
    AddObject(sphere, at(Matrix3::Translation(Point3(-3, 0, 0))));  // its pole on the ground
    AddObject(torus, at(Matrix3::RotateX(1.5707964f) * Matrix3::Translation(Point3(-3 - 1.65f, 0, 0))));
    AddObject(sphere, at(Matrix3::Translation(Point3(1, 1, 0.3f))));
    AddObject(torus, at(Matrix3::RotateX(0.4f) * Matrix3::Translation(Point3(1.4f, 1.2f, 0.2f))));
    // Mirrored torus through a box standing on the ground.
    AddObject(box, at(Matrix3::RotateZ(0.3f) * Matrix3::Translation(Point3(3.5f, -1.5f, -1))));
    AddObject(torus, at(Matrix3::Scale(Point3(-1, 1, 1)) * Matrix3::RotateY(0.7f) *
                        Matrix3::Translation(Point3(3.5f, -1.5f, -0.2f))));
    Mesh m;
    const Point3 v[] = {
        {0, 0, 0},    {1, 0, 0},     {1, 1, 0},     {0, 1, 0},      // square in z = 0
        {0.5f, 0, 0}, {1.5f, 0, 0},  {1.5f, 1, 0},                  // coplanar, overlapping
        {1, 0, 0.5f}, {1, 1, -0.5f},                                // shares edge 1-2, folded
        {0, 0, 0},    {-1, 0.5f, 1}, {-1, -0.5f, -1},               // touches corner 0 only
        {0.5f, 0.5f, -0.5f}, {0.5f, 0.2f, 0.5f}, {0.6f, 0.8f, 0.5f},  // pierces the square
        {0.3f, 0.5f, 0}, {0.3f, 0.9f, 1}, {-0.2f, 0.7f, 1},         // one corner on the square
    };
    for (const Point3& p : v) m.addVert(p);
    m.addFace(0, 1, 2, 1, 0);
    m.addFace(0, 2, 3, 1, 0);
    m.addFace(4, 5, 6, 1, 0);
    m.addFace(1, 7, 2, 1, 0);
    m.addFace(2, 8, 1, 1, 0);
    m.addFace(9, 10, 11, 1, 0);
    m.addFace(0, 10, 11, 1, 0);
    m.addFace(12, 13, 14, 1, 0);
    m.addFace(15, 16, 17, 1, 0);
    AddObject(m, at(Matrix3::RotateZ(0.5f) * Matrix3::Translation(Point3(-0.5f, -2.5f, 0.5f))));
  }
};

TEST_F(IsectFingerprint, RecordsStayBitForBit) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_ISECT, true);
  struct Case {
    bool parallel;
    int records;
    uint64_t hash;
  } cases[] = {{false, 51, 0x6463823c9817fa86ull}, {true, 60, 0x4421b66124572ca8ull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parallel);
    NewView(c.parallel);
    MakeScene(kView);
    ASSERT_EQ(Build(), 1);
    const RecordPrint fp = Take();
    EXPECT_EQ(fp.records, c.records);
    EXPECT_EQ(fp.print.h, c.hash) << std::hex << fp.print.h;
  }
}

// Meshes of many buckets: a dense flat grid (neighbouring faces sharing edges and corners in
// one plane) with spheres through it from either side of it in the instance order, a box
// standing on it, and one mesh of two dense spheres passing through each other.
TEST_F(IsectFingerprint, DenseMeshesStayBitForBit) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_ISECT, true);
  Mesh sphere, flat, box, pair;
  BuildSphereMesh(sphere, 1.0f, 48);
  BuildPlaneMesh(flat, 10, 10, 40);
  BuildBoxMesh(box, 1.5f, 1.5f, 1.5f);
  for (const Point3& offset : {Point3(-0.6f, 0, 0), Point3(0.6f, 0.2f, 0.1f)}) {
    const int first = pair.numVerts();
    for (int v = 0; v < sphere.numVerts(); ++v) pair.addVert(sphere.getVert(v) + offset);
    for (int f = 0; f < sphere.numFaces(); ++f) {
      const Face& fc = sphere.face(f);
      pair.addFace(int(fc.v[0]) + first, int(fc.v[1]) + first, int(fc.v[2]) + first, 1, 0);
    }
  }
  struct Case {
    bool parallel;
    int records;
    uint64_t hash;
  } cases[] = {{false, 220, 0xa941e3d8df66e801ull}, {true, 241, 0xe47530a958877b07ull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parallel);
    NewView(c.parallel);
    const Matrix3& view = kView;
    AddObject(sphere, Matrix3::Translation(Point3(-2, 1, 0.4f)) * view);
    AddObject(flat, view);
    AddObject(sphere, Matrix3::Translation(Point3(2, -1, -0.3f)) * view);
    AddObject(box, Matrix3::RotateZ(0.3f) * Matrix3::Translation(Point3(-2, -2.5f, 0)) * view);
    AddObject(pair, Matrix3::Translation(Point3(2.5f, 2.5f, 1.2f)) * view);
    ASSERT_EQ(Build(), 1);
    const RecordPrint fp = Take();
    EXPECT_EQ(fp.records, c.records);
    EXPECT_EQ(fp.print.h, c.hash) << std::hex << fp.print.h;
  }
}

// Two faces of one mesh sharing a corner, the second's far edge piercing the first: they meet
// along a line from that corner to the pierce point, whether the corner is one vertex of both
// or two vertices at one place.
TEST_F(IsectFingerprint, FacesSharingACornerMeetAlongALineFromIt) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_ISECT, true);
  for (const bool oneVertex : {true, false}) {
    SCOPED_TRACE(oneVertex ? "one vertex" : "two vertices at one place");
    instances.clear();
    meshes.clear();
    Mesh m;
    m.addVert(Point3(0, 0, 0));
    m.addVert(Point3(2, 0, 0));
    m.addVert(Point3(0, 2, 0));
    m.addVert(Point3(1, 0.4f, 1));
    m.addVert(Point3(0.4f, 1, -1));  // the edge 3-4 crosses z = 0 at (0.7, 0.7, 0)
    m.addVert(Point3(0, 0, 0));
    m.addFace(0, 1, 2, 1, 0);
    m.addFace(oneVertex ? 0 : 5, 3, 4, 1, 0);
    AddObject(m, Matrix3::Translation(Point3(-0.3f, -0.2f, -10)));
    ASSERT_EQ(Build(), 1);
    const float length = TotalLength(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT)) +
                         TotalLength(Records(LINE_HIDDEN, EDGE_ISECT));
    const LineCamera& cam = GetLineEngineGlobals().camera;
    const float expected =
        (ProjectToScreen(cam, Point3(0.4f, 0.5f, -10)) - ProjectToScreen(cam, Point3(-0.3f, -0.2f, -10))).Length();
    EXPECT_NEAR(length, expected, expected * 0.01f);
  }
}

// A sphere as exporters write it with a UV seam: the seam's vertices written twice, and each
// pole once per face; or welded, one vertex per place. Its faces meet through the doubled
// vertices exactly at their corners, which the segment tests count as meeting: intersection
// lines run along the seam and in a star from each pole, and on nothing else; the welded
// twin has none. Faces touching at one such corner only make no line.
TEST_F(IsectFingerprint, EdgesWrittenTwiceMeetAlongThemWeldedOnesDoNot) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_ISECT, true);
  constexpr int kAround = 12, kRings = 6;
  for (const bool welded : {false, true}) {
    SCOPED_TRACE(welded ? "welded" : "written twice");
    instances.clear();
    meshes.clear();
    Mesh m;
    std::vector<std::pair<int, int>> seam;  // the edges along doubled vertices
    auto vert = [&](int i, int j) {
      const bool pole = i == 0 || i == kRings;
      // Welded: the seam column and the poles are one vertex each.
      if (welded && (pole ? j > 0 : j == kAround)) return -1;
      const float lat = 3.14159265f * (float(i) / kRings - 0.5f), lon = 6.2831853f * float(j % kAround) / kAround;
      return m.addVert(pole ? Point3(0, 0, i ? 1.0f : -1.0f)
                            : Point3(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)));
    };
    std::vector<std::vector<int>> at(kRings + 1, std::vector<int>(kAround + 1));
    for (int i = 0; i <= kRings; ++i)
      for (int j = 0; j <= kAround; ++j) {
        at[i][j] = vert(i, j);
        if (at[i][j] < 0) at[i][j] = at[i][0];
      }
    for (int i = 0; i < kRings; ++i)
      for (int j = 0; j < kAround; ++j) {
        const int a = at[i][j], b = at[i][j + 1], c = at[i + 1][j + 1], d = at[i + 1][j];
        if (i > 0) m.addFace(a, b, c, 1, 0);
        if (i < kRings - 1) m.addFace(a, c, d, 1, 0);
        if (!welded && (i == 0 || i == kRings - 1)) seam.push_back(i == 0 ? std::pair(a, d) : std::pair(b, c));
      }
    if (!welded)
      for (int i = 1; i < kRings - 1; ++i) seam.push_back({at[i][0], at[i + 1][0]});
    // The seam and the north pole turned towards the camera.
    const Matrix3 tm = Matrix3::RotateZ(-1.3f) * Matrix3::RotateX(-0.9f) * Matrix3::Translation(Point3(0, 0, -6));
    const int instance = AddObject(m, tm);
    // One corner written twice, nothing else shared: a face resting its tip on the pole.
    Mesh tip;
    tip.addVert(Point3(0, 0, 1));
    tip.addVert(Point3(0.3f, 0.2f, 1.6f));
    tip.addVert(Point3(-0.3f, 0.25f, 1.5f));
    tip.addFace(0, 1, 2, 1, 0);
    tip.addFace(0, 2, 1, 1, 0);  // whichever way it is seen
    AddObject(tip, tm);
    ASSERT_EQ(Build(), 1);
    std::vector<EdgePoint> lines = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
    for (const EdgePoint& e : Records(LINE_HIDDEN, EDGE_ISECT)) lines.push_back(e);
    if (welded) {
      EXPECT_TRUE(lines.empty()) << lines.size() << " records";
      continue;
    }
    // Each record on one of the doubled edges, within a hundredth of a pixel; the front
    // half of them drawn at least.
    const LineCamera& cam = GetLineEngineGlobals().camera;
    const Point3* cv = instances[size_t(instance)].camVerts.data();
    std::vector<uint8_t> drawn(seam.size(), 0);
    auto off = [](const Point2& p, const Point2& a, const Point2& b) {
      const Point2 d = b - a;
      const float t = std::clamp(((p - a).x * d.x + (p - a).y * d.y) / (d.x * d.x + d.y * d.y), 0.0f, 1.0f);
      return (p - (a + d * t)).Length();
    };
    for (const EdgePoint& e : lines) {
      EXPECT_EQ(e.instance, instance);
      EXPECT_EQ(e.otherInstance, instance);
      bool onSeam = false;
      for (size_t k = 0; k < seam.size(); ++k) {
        const Point2 a = ProjectToScreen(cam, cv[seam[k].first]), b = ProjectToScreen(cam, cv[seam[k].second]);
        if (off(e.p0, a, b) < 0.01f && off(e.p1, a, b) < 0.01f) {
          onSeam = true;
          drawn[k] = 1;
        }
      }
      EXPECT_TRUE(onSeam) << e.p0.x << ", " << e.p0.y << " to " << e.p1.x << ", " << e.p1.y;
    }
    EXPECT_GE(std::count(drawn.begin(), drawn.end(), 1), int(seam.size() / 2)) << seam.size() << " doubled edges";
  }
}

// A sliver face (its stored normal leaves its far corners well off the plane through its
// first corner) against a small face of another object: the line between them is drawn.
TEST_F(IsectFingerprint, SliverFaceMeetsAFaceOfAnotherObject) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_ISECT, true);
  gc.devWidth = gc.devHeight = 800;
  gc.xscale = -(1.0f / std::tan(0.25f * 3.14159265f / 180.0f)) * 400.0f;
  gc.yscale = -gc.xscale;
  gc.xc = gc.yc = 400.0f;
  AddObject(Triangle(Point3(2.69932175f, 2.94546914f, -18.4765797f),
                     Point3(-0.0316319466f, -0.0345146656f, -20.0178528f),
                     Point3(-0.0148937702f, -0.0170910358f, -20.0084953f)),
            Matrix3());
  AddObject(Triangle(Point3(0.00290411944f, 0.00197254587f, -19.998661f),
                     Point3(-0.000606693153f, -0.000318123581f, -19.9972439f),
                     Point3(-0.00263038068f, -0.00169824192f, -20.0013714f)),
            Matrix3());
  ASSERT_EQ(Build(), 1);
  std::vector<EdgePoint> lines = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
  for (const EdgePoint& e : Records(LINE_HIDDEN, EDGE_ISECT)) lines.push_back(e);
  ASSERT_EQ(lines.size(), 1u);
  // From (400.5, 399.5) to (409.4, 393.5) on screen, either way round.
  Point2 a = lines[0].p0, b = lines[0].p1;
  if (a.x > b.x) std::swap(a, b);
  EXPECT_NEAR(a.x, 400.5f, 0.1f);
  EXPECT_NEAR(a.y, 399.5f, 0.1f);
  EXPECT_NEAR(b.x, 409.4f, 0.1f);
  EXPECT_NEAR(b.y, 393.5f, 0.1f);
}

// A ridge of one object lying behind a face of another, its top a little in front of the
// face's plane (less than a thousandth of the ridge's size): two lines along the ridge where
// its sides pass through the face.
TEST_F(IsectFingerprint, RidgeBarelyThroughAFaceOfAnotherObjectMeetsIt) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_ISECT, true);
  Mesh face, ridge;
  for (const Point3& p : {Point3(-2, -2, 0), Point3(2, -2, 0), Point3(2, 2, 0), Point3(-2, 2, 0)}) face.addVert(p);
  face.addFace(0, 1, 2, 1, 0);
  face.addFace(0, 2, 3, 1, 0);
  for (const Point3& p : {Point3(-1, -0.5f, -0.5f), Point3(1, -0.5f, -0.5f), Point3(1, 0, 0.003f),
                          Point3(-1, 0, 0.003f), Point3(1, 0.5f, -0.5f), Point3(-1, 0.5f, -0.5f)})
    ridge.addVert(p);
  ridge.addFace(0, 1, 2, 1, 0);
  ridge.addFace(0, 2, 3, 1, 0);
  ridge.addFace(3, 2, 4, 1, 0);
  ridge.addFace(3, 4, 5, 1, 0);
  AddObject(face, Matrix3::Translation(Point3(0, 0, -10)));
  AddObject(ridge, Matrix3::Translation(Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  const float length = TotalLength(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT)) +
                       TotalLength(Records(LINE_HIDDEN, EDGE_ISECT));
  // Two lines 2 long at depth 10.
  const float expected = 2 * 2 * std::fabs(gc.xscale) / 10;
  EXPECT_NEAR(length, expected, expected * 0.01f);
}

}  // namespace
