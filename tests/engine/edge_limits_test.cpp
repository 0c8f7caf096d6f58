// The limits that decide which edges exist and where they split, each with a case just
// inside and one just outside; and the camera, instance and material set-ups that change
// how edges are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/edges/hidden_lines.h"
#include "engine_fixture.h"
#include "lines/mtl_line.h"
#include "primitives.h"

namespace {

struct EdgeLimits : EngineScene {
  // No objects, seen in the perspective or the parallel view the two-view cases compare.
  void EmptyView(bool parallel) {
    instances.clear();
    meshes.clear();
    if (parallel) {
      Parallel(8);
    } else {
      Perspective(60);
    }
  }
};

// A rectangle in the plane z, counter-clockwise seen from the camera.
Mesh Rect(float x0, float y0, float x1, float y1, float z) {
  return Quads({{{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}}});
}

// Screen x of camera-space x at depth z, and back.
float ScreenX(const RenderGlobalContext& gc, float x, float z) { return gc.xc + gc.xscale * x / z; }
float CameraX(const RenderGlobalContext& gc, float sx, float z) { return (sx - gc.xc) * z / gc.xscale; }

std::vector<EdgePoint> OfInstance(const std::vector<EdgePoint>& all, int instance) {
  std::vector<EdgePoint> out;
  for (const EdgePoint& e : all)
    if (e.instance == instance) out.push_back(e);
  return out;
}

// ---------------------------------------------------------------------------------------
// object edges

TEST_F(EdgeLimits, TwoSidedSilhouetteBelongsToTheFaceTurnedToTheCamera) {
  AddLineset();  // 0: claims the sub-material of the faces turned away
  AddLineset();  // 1: the node's set, which the faces turned to the camera stay with
  auto* multi = static_cast<MultiMtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID));
  StdMtl* away = TwoSided();
  multi->SetNumSubMtls(2);
  multi->SetSubMtl(0, away);
  multi->SetSubMtl(1, TwoSided());
  effect->getLineset(0)->AppendMtls({away});
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  box.buildNormals();
  const Matrix3 tm = CornerView();
  for (int f = 0; f < box.numFaces(); ++f) {
    const Face& fc = box.face(f);
    const Point3 c0 = tm.PointTransform(box.getVert(fc.v[0]));
    const Point3 n = CrossProd(tm.PointTransform(box.getVert(fc.v[1])) - c0,
                               tm.PointTransform(box.getVert(fc.v[2])) - c0);
    box.face(f).setMatID(DotProd(n, c0) < 0 ? 1 : 0);
  }
  AddObject(box, tm, 1, multi);
  ASSERT_EQ(Build(), 1);
  // Every silhouette edge lies between a face turned to the camera and one turned away.
  EXPECT_EQ(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE, 1), EDGEPT_OUTLINE).size(), 6u);
  EXPECT_TRUE(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE, 0), EDGEPT_OUTLINE).empty());
}

// A lone square's borders belong to its faces whichever way they turn: drawn when the faces
// are turned to the camera, or turned away under a two-sided material; left out only for
// faces turned away under a one-sided material.
TEST_F(EdgeLimits, BordersOfFacesTurnedAwayAreDrawnOnlyWhenTwoSided) {
  AddLineset();
  struct Case {
    bool away, twoSided;
    size_t borders;
  } cases[] = {{false, false, 4}, {false, true, 4}, {true, false, 0}, {true, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.away ? "turned away" : "turned to the camera")
                                    << (c.twoSided ? ", two-sided" : ", one-sided"));
    instances.clear();
    meshes.clear();
    const Mesh square = c.away ? Quads({{{{-2, -2, -20}, {-2, 2, -20}, {2, 2, -20}, {2, -2, -20}}}})
                               : Rect(-2, -2, 2, 2, -20);
    AddObject(square, Matrix3(), 0, c.twoSided ? TwoSided() : nullptr);
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_OUTLINE).size(), c.borders);
  }
}

TEST_F(EdgeLimits, OutlineProbeLooksAHundredthOfAPixelBeyondTheBorder) {
  AddLineset();
  // A small square one unit in front of a large one of the same mesh; the large one's right
  // border lies `beyond` pixels right of the small one's on screen.
  struct Case {
    float beyond;
    uint16_t kind;  // of the small square's right border
  } cases[] = {{0.005f, EDGEPT_OUTLINE}, {0.05f, EDGEPT_OBJECT}, {0.5f, EDGEPT_OBJECT}};
  const float border = ScreenX(gc, 1, -19);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beyond);
    instances.clear();
    meshes.clear();
    const float xl = CameraX(gc, border + c.beyond, -20);
    AddObject(Quads({{{{-4, -4, -20}, {xl, -4, -20}, {xl, 4, -20}, {-4, 4, -20}}},
                     {{{-1, -1, -19}, {1, -1, -19}, {1, 1, -19}, {-1, 1, -19}}}}),
              Matrix3());
    ASSERT_EQ(Build(), 1);
    int found = 0;
    for (const EdgePoint& e : Records(LINE_VISIBLE, EDGE_OUTLINE)) {
      if (std::fabs(e.z0 + 19) > 1e-3f || std::fabs(e.p0.x - border) > 0.01f ||
          std::fabs(e.p1.x - border) > 0.01f)
        continue;
      EXPECT_EQ(e.flags & (EDGEPT_OUTLINE | EDGEPT_OBJECT), c.kind);
      ++found;
    }
    EXPECT_GE(found, 1);
  }
}

// ---------------------------------------------------------------------------------------
// intersections

TEST_F(EdgeLimits, FacesCrossingAtHalfADegreeIntersect) {
  AddLineset();
  struct Case {
    float degrees;
    bool line;
  } cases[] = {{0.2f, false}, {0.5f, true}, {5.0f, true}};
  const Mesh flat = Rect(-2, -2, 2, 2, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    instances.clear();
    meshes.clear();
    Mesh tilted = flat;
    const Matrix3 r = Matrix3::RotateX(c.degrees * 3.14159265f / 180.0f);
    for (int v = 0; v < tilted.numVerts(); ++v) tilted.setVert(v, r.PointTransform(flat.getVert(v)));
    AddObject(flat, Place(0, -30, Point3(0, 0, -10)));
    AddObject(tilted, Place(0, -30, Point3(0, 0, -10)));
    ASSERT_EQ(Build(), 1);
    const float length = TotalLength(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT));
    if (c.line) {
      // The crossing runs the squares' whole width: 4 units at about 10.
      EXPECT_GT(length, 150.0f);
    } else {
      EXPECT_EQ(length, 0.0f);
    }
  }
}

// A floor and a wall meeting along x = 1, y = -1 from z = -2 to z = -40: the intersection
// line is cut at the near and the far limit, and none is left wholly beyond either.
TEST_F(EdgeLimits, IntersectionLinesAreCutAtTheDepthLimits) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_ISECT, true);
  AddObject(Quads({{{{-2, -1, -2}, {2, -1, -2}, {2, -1, -40}, {-2, -1, -40}}}}), Matrix3(), 0, TwoSided());
  AddObject(Quads({{{{1, -3, -2}, {1, 1, -2}, {1, 1, -40}, {1, -3, -40}}}}), Matrix3(), 0, TwoSided());
  struct Case {
    float hither, yon;
    bool any;
    float nearest, farthest;
  } const cases[] = {
      {5, 20, true, -5, -20},
      {1, 30, true, -2, -30},
      {1, 1.5f, false, 0, 0},
      {50, 60, false, 0, 0},
  };
  ViewParams vp;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hither " << c.hither << ", yon " << c.yon);
    vp.hither = c.hither;
    vp.yon = c.yon;
    gc.SetViewParams(&vp);
    ASSERT_EQ(Build(), 1);
    float nearest = -1e30f, farthest = 0;
    int n = 0;
    for (int v : {LINE_VISIBLE, LINE_HIDDEN}) {
      for (const EdgePoint& e : OfKind(Records(v, EDGE_ISECT), EDGEPT_ISECT)) {
        ++n;
        for (float z : {e.z0, e.z1}) {
          nearest = std::max(nearest, z);
          farthest = std::min(farthest, z);
        }
      }
    }
    EXPECT_EQ(n > 0, c.any);
    if (c.any) {
      EXPECT_NEAR(nearest, c.nearest, 1e-3f);
      EXPECT_NEAR(farthest, c.farthest, 1e-2f);
    }
  }
  gc.SetViewParams(nullptr);
}

TEST_F(EdgeLimits, TinyCrossingOnACornerIsNoLine) {
  AddLineset();
  // The corner of a triangle pokes eps through a face; the crossing is a piece across the
  // corner. Its sides rise r over 1, so the piece is 2 f wide, f = eps / (r + eps), and its
  // ends lie about f sqrt(1 + r^2) from the corner. A piece below 0.05 pixels long with
  // both ends within 0.05 pixels of a corner is a speck.
  struct Case {
    float length;  // pixels
    float rise;
    int records;
  } cases[] = {
      {0.02f, 0.1f, 0},  // ends 0.01 pixels from the corner
      {0.09f, 0.1f, 1},  // ends 0.045 pixels from it, but long enough
      {0.03f, 5, 1},     // ends 0.075 pixels from it
  };
  const float pixel = -10.0f / gc.xscale;  // world units per pixel at depth 10
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.rise);
    instances.clear();
    meshes.clear();
    const float f = 0.5f * c.length * pixel;
    const float eps = c.rise * f / (1 - f);
    AddObject(Triangle({-5, -5, -10}, {5, -5, -10}, {0, 5, -10}), Matrix3());
    AddObject(Triangle({0, 0, -10 - eps}, {1, 0.1f, -10 + c.rise}, {-1, 0.1f, -10 + c.rise}), Matrix3());
    ASSERT_EQ(Build(), 1);
    const std::vector<EdgePoint> isect = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
    ASSERT_EQ(int(isect.size()), c.records);
    if (c.records) {
      EXPECT_NEAR((isect[0].p1 - isect[0].p0).Length(), c.length, 0.01f);
    }
  }
}

TEST_F(EdgeLimits, FacesOfOneMeshSharingOneCornerStillIntersect) {
  AddLineset();
  // Two triangles meeting only at the origin, one crossing the other along the x axis.
  Mesh m;
  for (const Point3& p : {Point3(0, 0, 0), Point3(2, -1, 0), Point3(2, 1, 0), Point3(2, 0, -1),
                          Point3(2, 0, 1)})
    m.addVert(p);
  m.addFace(0, 1, 2, 1, 0);
  m.addFace(0, 3, 4, 1, 0);
  AddObject(m, Place(-30, -40, Point3(0, 0, -10)), 0, TwoSided());
  ASSERT_EQ(Build(), 1);
  const std::vector<EdgePoint> isect = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
  // The crossing from the origin to (2, 0, 0): 2 units at about 10, seen at an angle.
  EXPECT_GT(TotalLength(isect), 40.0f);
}

TEST_F(EdgeLimits, IntersectionOfTwoLinesetsBelongsToTheLowerIndex) {
  AddLineset();
  AddLineset();
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  // Instance 0 in line set 1, instance 1 in line set 0.
  AddObject(box, Place(20, -50, Point3(0, 0, -12)), 1, TwoSided());
  AddObject(box, Place(20, -50, Point3(1.0f, 0.6f, -12.4f)), 0, TwoSided());
  ASSERT_EQ(Build(), 1);
  const std::vector<EdgePoint> mine = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE, 0), EDGEPT_ISECT);
  ASSERT_GE(mine.size(), 3u);
  for (const EdgePoint& e : mine) {
    EXPECT_EQ(e.instance, 1);
    EXPECT_EQ(e.otherInstance, 0);
  }
  EXPECT_TRUE(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE, 1), EDGEPT_ISECT).empty());
}

// The same two boxes: an intersection line is drawn by the lower set's unit of a visibility
// when that set draws it, by the other set's otherwise, each visibility on its own; the line
// stays the lower set's instance's whichever unit draws it.
TEST_F(EdgeLimits, IntersectionGoesToTheSetWhoseUnitDrawsIt) {
  Zvr3Lineset* sets[2] = {AddLineset(), AddLineset()};
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Place(20, -50, Point3(0, 0, -12)), 1, TwoSided());
  AddObject(box, Place(20, -50, Point3(1.0f, 0.6f, -12.4f)), 0, TwoSided());
  struct Case {
    const char* name;
    bool on[2][2];    // [set][visibility]
    int drawnBy[2];   // per visibility: the set whose unit holds the lines, -1 none
  } const cases[] = {
      {"both sets draw both", {{true, true}, {true, true}}, {0, 0}},
      {"the lower set draws no visible ones", {{false, true}, {true, true}}, {1, 0}},
      {"the upper set draws no visible ones", {{true, true}, {false, true}}, {0, 0}},
      {"the lower set draws no hidden ones", {{true, false}, {true, true}}, {0, 1}},
      {"the upper set draws no hidden ones", {{true, true}, {true, false}}, {0, 0}},
      {"the lower set draws none", {{false, false}, {true, true}}, {1, 1}},
      {"no set draws visible ones", {{false, true}, {false, true}}, {-1, 0}},
      {"no set draws hidden ones", {{true, false}, {true, false}}, {0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int s = 0; s < 2; ++s)
      for (int v : {LINE_VISIBLE, LINE_HIDDEN}) SetKind(sets[s], v, EDGE_ISECT, c.on[s][v]);
    ASSERT_EQ(Build(), 1);
    for (int v : {LINE_VISIBLE, LINE_HIDDEN}) {
      for (int s = 0; s < 2; ++s) {
        const std::vector<EdgePoint> lines = OfKind(Records(v, EDGE_ISECT, s), EDGEPT_ISECT);
        EXPECT_EQ(!lines.empty(), c.drawnBy[v] == s) << "visibility " << v << ", set " << s;
        for (const EdgePoint& e : lines) EXPECT_EQ(e.instance, 1);
      }
    }
  }
}

TEST_F(EdgeLimits, MirroredInstancesIntersectAsTheirMirrorImages) {
  AddLineset();
  // The box is symmetric in x: mirrored, it lies where it lay, its faces wound the other way
  // (and its sides split along their other diagonals).
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  std::vector<EdgePoint> plain;
  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror);
    instances.clear();
    meshes.clear();
    const Matrix3 flip = mirror ? Matrix3::Scale(Point3(-1, 1, 1)) : Matrix3();
    AddObject(box, flip * Place(20, -50, Point3(0, 0, -12)), 0, TwoSided());
    AddObject(box, flip * Place(20, -50, Point3(1.0f, 0.6f, -12.4f)), 0, TwoSided());
    ASSERT_EQ(Build(), 1);
    const std::vector<EdgePoint> isect = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
    ASSERT_GE(isect.size(), 3u);
    if (!mirror) {
      plain = isect;
      continue;
    }
    // The same loop, split elsewhere: each piece on the plain loop, running the same way.
    EXPECT_NEAR(TotalLength(isect), TotalLength(plain), 0.05f);
    auto within = [](const Point2& p, const EdgePoint& f) {
      const Point2 d = f.p1 - f.p0, q = p - f.p0;
      const float len = d.Length(), along = (q.x * d.x + q.y * d.y) / len;
      return std::fabs(q.x * d.y - q.y * d.x) / len < 1e-2f && along > -1e-2f && along < len + 1e-2f;
    };
    for (const EdgePoint& e : isect) {
      bool start = false, end = false, middle = false;
      const Point2 m = (e.p0 + e.p1) * 0.5f;
      for (const EdgePoint& f : plain) {
        start = start || within(e.p0, f);
        end = end || within(e.p1, f);
        middle = middle || (within(m, f) && (e.p1 - e.p0).x * (f.p1 - f.p0).x +
                                                    (e.p1 - e.p0).y * (f.p1 - f.p0).y > 0);
      }
      EXPECT_TRUE(start && end && middle) << e.p0.x << "," << e.p0.y;
    }
  }
}

TEST_F(EdgeLimits, FacesWithIntersectionsSwitchedOffMakeNone) {
  AddLineset();
  auto* line = static_cast<Zvr3MtlLine*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTLLINE_CLASS_ID));
  ReferenceHolder keepLine;
  keepLine.SetRef(line);
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Place(20, -50, Point3(0, 0, -12)), 0, line);
  AddObject(box, Place(20, -50, Point3(1.0f, 0.6f, -12.4f)));
  ASSERT_EQ(Build(), 1);
  EXPECT_FALSE(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT).empty());
  line->GetParamBlock(0)->SetValue(kMlIsectDisable, 0, 1);
  ASSERT_EQ(Build(), 1);
  EXPECT_TRUE(OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT).empty());
  // The box's own edges stay.
  EXPECT_FALSE(OfKind(OfInstance(Records(LINE_VISIBLE, EDGE_OUTLINE), 0), EDGEPT_OUTLINE).empty());
}

// ---------------------------------------------------------------------------------------
// hidden lines

TEST_F(EdgeLimits, HiddenPiecesAreWholeSamplesOfTwoThirdsOfAPixelOrLess) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_OUTLINE, true);
  SetKind(ls, LINE_HIDDEN, EDGE_OBJECT, true);
  // A strip's long edges pass behind ten posts each 0.8 pixels wide, placed at steps of
  // 15.1 pixels so that they meet the samples at every phase.
  AddObject(Rect(-6, -0.2f, 6, 0.2f, -30), Matrix3());
  std::vector<std::array<Point3, 4>> posts;
  for (int k = 0; k < 10; ++k) {
    const float sx = 250.0f + 15.1f * float(k);
    const float x0 = CameraX(gc, sx, -20), x1 = CameraX(gc, sx + 0.8f, -20);
    posts.push_back({{{x0, -1, -20}, {x1, -1, -20}, {x1, 1, -20}, {x0, 1, -20}}});
  }
  AddObject(Quads(posts), Matrix3());
  ASSERT_EQ(Build(), 1);
  // The strip's top edge (y = 0.2: up on screen).
  const float top = gc.yc + gc.yscale * 0.2f / -30;
  auto onTop = [&](const std::vector<EdgePoint>& all) {
    std::vector<EdgePoint> out;
    for (const EdgePoint& e : OfInstance(all, 0))
      if (std::fabs(e.p0.y - top) < 0.01f && std::fabs(e.p1.y - top) < 0.01f) out.push_back(e);
    return out;
  };
  const std::vector<EdgePoint> visible = onTop(Records(LINE_VISIBLE, EDGE_OUTLINE));
  const std::vector<EdgePoint> hidden = onTop(Records(LINE_HIDDEN, EDGE_OUTLINE));
  EXPECT_EQ(visible.size(), 11u);
  ASSERT_EQ(hidden.size(), 10u);
  // Pieces split between samples: 1.5 samples per pixel of the whole edge, plus one.
  const float length = TotalLength(visible) + TotalLength(hidden);
  const float step = length / float(1 + int(1.5f * length));
  for (const EdgePoint& h : hidden) {
    const float samples = (h.p1 - h.p0).Length() / step;
    EXPECT_NEAR(samples, std::round(samples), 1e-2f);
    EXPECT_GE(std::round(samples), 1.0f);
    EXPECT_LE(std::round(samples), 2.0f);
  }
  // Samples sit at the middles of their steps: those of a hidden piece lie on a post, the
  // ones just before and after it do not.
  auto onPost = [&](float x) {
    for (int k = 0; k < 10; ++k)
      if (x >= 250.0f + 15.1f * float(k) && x <= 250.8f + 15.1f * float(k)) return true;
    return false;
  };
  for (const EdgePoint& h : hidden) {
    const float x0 = std::min(h.p0.x, h.p1.x), x1 = std::max(h.p0.x, h.p1.x);
    for (float x = x0 + step / 2; x < x1; x += step) EXPECT_TRUE(onPost(x)) << x;
    EXPECT_FALSE(onPost(x0 - step / 2)) << x0;
    EXPECT_FALSE(onPost(x1 + step / 2)) << x1;
  }
}

TEST_F(EdgeLimits, EdgesAHundredthOfAPixelBehindAFaceStayVisible) {
  Zvr3Lineset* ls = AddLineset();
  SetKind(ls, LINE_HIDDEN, EDGE_OUTLINE, true);
  SetKind(ls, LINE_HIDDEN, EDGE_OBJECT, true);
  // A small strip just behind a square facing the camera, near the view axis; distances in
  // pixels at the strip's depth, in a perspective and a parallel view.
  struct Case {
    bool parallel;
    float behind;
    bool hidden;
  } cases[] = {{false, 1.0f / 200, false}, {false, 1.0f / 20, true}, {false, 1.0f, true},
               {true, 1.0f / 200, false},  {true, 1.0f / 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parallel << " " << c.behind);
    EmptyView(c.parallel);
    const float pixel = c.parallel ? 1.0f / gc.xscale : 10.0f / -gc.xscale;
    const float z = -10 - c.behind * pixel;
    AddObject(Rect(-1, -0.1f, 1, 0.1f, z), Matrix3());
    AddObject(Rect(-2, -2, 2, 2, -10), Matrix3());
    ASSERT_EQ(Build(), 1);
    const size_t visible = OfInstance(Records(LINE_VISIBLE, EDGE_OUTLINE), 0).size();
    const size_t hidden = OfInstance(Records(LINE_HIDDEN, EDGE_OUTLINE), 0).size();
    EXPECT_EQ(visible, c.hidden ? 0u : 4u);
    EXPECT_EQ(hidden, c.hidden ? 4u : 0u);
  }
}

// A strip behind a box straight ahead (only its front side, at z = -18, is seen); the
// strip's outline shows where the box hides it.
struct StripBehindBox : EngineScene {
  void SetUp() override {
    EngineScene::SetUp();
    SetKind(AddLineset(), LINE_HIDDEN, EDGE_OUTLINE, true);
    AddObject(Rect(-6, -0.2f, 6, 0.2f, -30), Matrix3());
    Mesh box;
    BuildBoxMesh(box, 2, 2, 2);
    AddObject(box, Matrix3::Translation(Point3(0, 0, -20)));
  }
  int Count(int v, int instance) {
    int n = 0;
    for (const EdgePoint& e : Records(v, EDGE_OUTLINE))
      n += e.instance == instance && (e.flags & EDGEPT_OUTLINE);
    return n;
  }
};

TEST_F(StripBehindBox, ClipPlanesCutOccludersAndEdges) {
  struct Case {
    const char* name;
    float plane[4];  // kept where a x + b y + c z + d >= 0
    int stripVisible, stripHidden, box;
  } cases[] = {
      {"no plane", {0, 0, 0, 0}, 6, 2, 4},
      {"box front cut away", {0, 0, -1, -19}, 4, 0, 0},
      {"strip cut away", {0, 0, 1, 25}, 0, 0, 4},
      {"left half kept", {-1, 0, 0, 0}, 3, 2, 3},
      // The plane lies between the camera and the box front, keeping all of both: the box hides
      // the strip where the lines of sight cross its front, on the kept side.
      {"camera side cut away", {0, 0, -1, -15}, 6, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineDrawOptions o = DefaultLineDrawOptions();
    const float planes[1][4] = {{c.plane[0], c.plane[1], c.plane[2], c.plane[3]}};
    if (c.plane[0] || c.plane[1] || c.plane[2]) {
      o.clipPlanes = planes;
      o.clipPlaneCount = 1;
    }
    ASSERT_EQ(Build(&o), 1);
    EXPECT_EQ(Count(LINE_VISIBLE, 0), c.stripVisible);
    EXPECT_EQ(Count(LINE_HIDDEN, 0), c.stripHidden);
    EXPECT_EQ(Count(LINE_VISIBLE, 1), c.box);
  }
}

TEST_F(StripBehindBox, InstancesLeftOutOfTheViewNeitherDrawNorHide) {
  struct Case {
    const char* name;
    bool primary, secondary;
    ULONG flags;
    int reflection;
    bool boxTakesPart;
  } cases[] = {
      {"all on", true, true, 0, 0, true},
      {"primary off", false, true, 0, 0, false},
      {"secondary off", true, false, 0, 0, true},
      {"secondary off, reflection", true, false, 0, 1, false},
      {"primary off, reflection", false, true, 0, 1, true},
      {"hidden", true, true, RINST_HIDDEN, 0, false},
      {"clip only", true, true, RINST_CLIP_ONLY, 0, false},
  };
  INode* node = instances[1].node;
  const ULONG baseFlags = instances[1].flags;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node->SetPrimaryVisibility(c.primary);
    node->SetSecondaryVisibility(c.secondary);
    instances[1].flags = baseFlags | c.flags;
    gc.SetRenderInstances(instances.data(), int(instances.size()));
    GetLineEngineGlobals().Setup(&gc, 0, c.reflection);
    ASSERT_EQ(Engine()->BuildEdges(effect, 0, &gc, nullptr, nullptr), 1);
    EXPECT_EQ(Count(LINE_VISIBLE, 1), c.boxTakesPart ? 4 : 0);
    EXPECT_EQ(Count(LINE_VISIBLE, 0), c.boxTakesPart ? 6 : 4);
    EXPECT_EQ(Count(LINE_HIDDEN, 0), c.boxTakesPart ? 2 : 0);
  }
  node->SetPrimaryVisibility(true);
  node->SetSecondaryVisibility(true);
}

// ---------------------------------------------------------------------------------------
// camera and instance set-ups

// The silhouette of a cube seen from a corner: six edges end to end, the cube's inside on
// the right of each (screen y down), and three smoothing edges inside.
void ExpectCornerSilhouette(const std::vector<EdgePoint>& visible, const Point2& centre) {
  const std::vector<EdgePoint> outline = EngineScene::OfKind(visible, EDGEPT_OUTLINE);
  EXPECT_EQ(outline.size(), 6u);
  EXPECT_EQ(EngineScene::OfKind(visible, EDGEPT_SMOOTH).size(), 3u);
  for (const EdgePoint& e : outline) {
    int meets = 0;
    for (const EdgePoint& f : outline) meets += (f.p0 - e.p1).Length() < 1e-3f;
    EXPECT_EQ(meets, 1);
    const Point2 d = e.p1 - e.p0, c = centre - e.p0;
    EXPECT_LT(d.y * c.x - d.x * c.y, 0.0f);
  }
}

TEST_F(EdgeLimits, ParallelViewFindsTheSilhouetteAtTheProjectedCorners) {
  AddLineset();
  Parallel(8);
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, CornerView());
  ASSERT_EQ(Build(), 1);
  const LineCamera& cam = GetLineEngineGlobals().camera;
  ASSERT_TRUE(cam.Parallel());
  const std::vector<EdgePoint> visible = Records(LINE_VISIBLE, EDGE_OUTLINE);
  ExpectCornerSilhouette(visible, ProjectToScreen(cam, CornerView().PointTransform(Point3(0, 0, 1))));
  // Every end is a corner of the cube seen straight along -z: 80 pixels per unit.
  for (const EdgePoint& e : visible) {
    for (const Point2& p : {e.p0, e.p1}) {
      float nearest = 1e9f;
      for (int i = 0; i < 8; ++i) {
        const Point3 c = CornerView().PointTransform(box.getVert(i));
        nearest = std::min(nearest, (Point2(80 * c.x + 320, -80 * c.y + 240) - p).Length());
      }
      EXPECT_LT(nearest, 1e-3f);
    }
  }
}

TEST_F(StripBehindBox, ParallelViewHidesThePieceUnderTheBox) {
  Parallel(20);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(Count(LINE_VISIBLE, 0), 6);
  ASSERT_EQ(Count(LINE_HIDDEN, 0), 2);
  // The box is 2 units wide at 32 pixels per unit, whatever its depth.
  for (const EdgePoint& e : Records(LINE_HIDDEN, EDGE_OUTLINE)) {
    EXPECT_NEAR((e.p1 - e.p0).Length(), 64.0f, 1.0f);
  }
}

// The sides of a 2 × 2 × 2 box placed by tm, in camera space: corners, centre and outward
// normal.
struct BoxSide {
  Point3 corners[4];
  Point3 centre, normal;
};
std::vector<BoxSide> BoxSides(const Matrix3& tm) {
  static const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
  std::vector<BoxSide> out;
  for (const auto& s : sides) {
    BoxSide b;
    b.centre = Point3(0, 0, 0);
    for (int k = 0; k < 4; ++k) {
      const int i = s[k];
      b.corners[k] = tm.PointTransform(Point3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 2.0f : 0.0f));
      b.centre = b.centre + b.corners[k] * 0.25f;
    }
    b.normal = Normalize(CrossProd(b.corners[1] - b.corners[0], b.corners[2] - b.corners[0]));
    out.push_back(b);
  }
  return out;
}

// Screen y runs down: p lies right of the line from a along d.
bool RightOf(const Point2& a, const Point2& d, const Point2& p) {
  const Point2 c = p - a;
  return d.y * c.x - d.x * c.y < 0.0f;
}

TEST_F(EdgeLimits, InnerEdgesRunWithTheFaceMoreTurnedToTheCameraOnTheirRight) {
  AddLineset();
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  // From a corner, but not straight at it: no two sides are turned equally to the camera.
  const Matrix3 view = Place(30, -55, Point3(0.3f, -0.2f, -10));
  const std::vector<BoxSide> sides = BoxSides(view);
  for (bool parallel : {false, true}) {
    SCOPED_TRACE(parallel);
    EmptyView(parallel);
    AddObject(box, view);
    ASSERT_EQ(Build(), 1);
    const LineCamera& cam = GetLineEngineGlobals().camera;
    const std::vector<EdgePoint> inner = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_SMOOTH);
    ASSERT_EQ(inner.size(), 3u);
    for (const EdgePoint& e : inner) {
      // The two sides with a corner at each end of the record.
      std::vector<const BoxSide*> both;
      for (const BoxSide& b : sides) {
        int ends = 0;
        for (const Point3& c : b.corners) {
          const Point2 sc = ProjectToScreen(cam, c);
          ends += (sc - e.p0).Length() < 1e-3f || (sc - e.p1).Length() < 1e-3f;
        }
        if (ends == 2) both.push_back(&b);
      }
      ASSERT_EQ(both.size(), 2u);
      // Turned more to the camera: the more negative n . p (perspective), the larger n.z
      // (parallel).
      const Point3 p = both[0]->corners[0];
      const bool first = parallel ? both[0]->normal.z > both[1]->normal.z
                                  : DotProd(both[0]->normal, p) < DotProd(both[1]->normal, p);
      const BoxSide* owner = first ? both[0] : both[1];
      EXPECT_TRUE(RightOf(e.p0, e.p1 - e.p0, ProjectToScreen(cam, owner->centre)));
    }
  }
}

TEST_F(EdgeLimits, IntersectionsRunWithTheNormalOfTheFaceSeenMoreEdgeOnOnTheirLeft) {
  AddLineset();
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  const Matrix3 at[2] = {Place(20, -50, Point3(0, 0, -12)), Place(20, -50, Point3(1.0f, 0.6f, -12.4f))};
  const std::vector<BoxSide> sides[2] = {BoxSides(at[0]), BoxSides(at[1])};
  for (bool parallel : {false, true}) {
    SCOPED_TRACE(parallel);
    EmptyView(parallel);
    AddObject(box, at[0]);
    AddObject(box, at[1]);
    ASSERT_EQ(Build(), 1);
    const LineCamera& cam = GetLineEngineGlobals().camera;
    const std::vector<EdgePoint> isect = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
    ASSERT_GE(isect.size(), 2u);
    for (const EdgePoint& e : isect) {
      const Point3 s = UnprojectFromScreen(cam, e.p0, e.z0), t = UnprojectFromScreen(cam, e.p1, e.z1);
      const Point3 m = (s + t) * 0.5f;
      // The side of each box the piece lies on; within one line set the owner's is the
      // reference.
      auto on = [&](int instance) {
        const BoxSide* best = nullptr;
        for (const BoxSide& b : sides[instance])
          if (!best || std::fabs(DotProd(m - b.centre, b.normal)) < std::fabs(DotProd(m - best->centre, best->normal)))
            best = &b;
        return best;
      };
      const BoxSide* ref = on(e.instance);
      const BoxSide* other = on(e.otherInstance);
      if (parallel) {
        EXPECT_LT(std::fabs(ref->normal.z), std::fabs(other->normal.z));
      } else {
        const Point3 se = CrossProd(s, t);
        EXPECT_GT(std::fabs(DotProd(se, ref->normal)), std::fabs(DotProd(se, other->normal)));
      }
      const Point2 q = ProjectToScreen(cam, m + ref->normal * 0.001f) - ProjectToScreen(cam, m);
      EXPECT_FALSE(RightOf(Point2(0, 0), e.p1 - e.p0, q));
    }
  }
}

TEST_F(EdgeLimits, MirroredInstanceKeepsItsSilhouetteAndItsWinding) {
  AddLineset();
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  const Matrix3 mirrored = Matrix3::Scale(Point3(-1, 1, 1)) * CornerView();
  AddObject(box, mirrored);
  ASSERT_TRUE(instances[0].TestFlag(RINST_NEG_PARITY));
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(GetLineEngineGlobals().objects[0].mirrored, 1);
  ExpectCornerSilhouette(Records(LINE_VISIBLE, EDGE_OUTLINE),
                         ProjectToScreen(GetLineEngineGlobals().camera, mirrored.PointTransform(Point3(0, 0, 1))));
}

}  // namespace
