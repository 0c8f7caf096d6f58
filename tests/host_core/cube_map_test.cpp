#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "hostmaps.h"
#include "isave.h"
#include "object_chunks.h"
#include "scenefile.h"

namespace {

constexpr float kPi = 3.14159265f;

Mtl* Flat(const Color& c) {
  auto* m = new StdMtl();
  m->diffuse = c;
  m->selfIllumination = 1.0f;
  return m;
}

INode* AddMeshAt(const Mesh& mesh, const TCHAR* name, const Point3& at, Mtl* mtl) {
  INode* n = GetCOREInterface()->CreateObjectNode(new MeshObject(mesh), name);
  n->SetNodeTM(0, Matrix3::Translation(at));
  if (mtl) n->SetMtl(mtl);
  return n;
}

void ExpectRgbNear(const AColor& got, const Color& want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 0.02f) << what;
  EXPECT_NEAR(got.g, want.g, 0.02f) << what;
  EXPECT_NEAR(got.b, want.b, 0.02f) << what;
}

// A render-maps context that only records what it is asked to render.
struct RecordingContext : RenderMapsContext {
  INode* GetNode() override { return nullptr; }
  int NodeRenderID() override { return 3; }
  void GetCurrentViewParams(ViewParams& vp) override {
    vp = ViewParams();
    vp.hither = 0.5f;
    vp.yon = 900.0f;
    vp.fov = 0.3f;
  }
  void GetSubRendParams(SubRendParams& srp) override {
    srp = SubRendParams();
    srp.devWidth = 640;
    srp.devHeight = 480;
  }
  int SubMtlIndex() override { return -1; }
  void SetSubMtlIndex(int) override {}
  void FindMtlPlane(float plane[4]) override {}
  void FindMtlScreenBox(int box[4], Matrix3*, int) override {}
  Box3 CameraSpaceBoundingBox() override { return Box3(); }
  Box3 ObjectSpaceBoundingBox() override { return Box3(Point3(-1, -1, 0), Point3(1, 1, 4)); }
  Matrix3 ObjectToWorldTM() override { return Matrix3::Translation(Point3(10, 20, 30)); }
  RenderGlobalContext* GetGlobalContext() override { return nullptr; }
  int Render(Bitmap* bm, ViewParams& vp, SubRendParams& srp, const float (*)[4],
             int count) override {
    calls.push_back({vp, srp, count});
    bm->Create(srp.devWidth, srp.devHeight);
    return 1;
  }
  struct Call {
    ViewParams vp;
    SubRendParams srp;
    int clipCount;
  };
  std::vector<Call> calls;
};

// The six views: perspective, 90 degrees, square, from the centre of the node's box, each
// looking along its axis with the stated up direction and a right-handed camera.
TEST(CubeMap, SixFaceViewsFromTheNodesCentre) {
  StdCubic cubic;
  cubic.SetSize(64);
  RecordingContext rmc;
  EXPECT_EQ(cubic.BuildMaps(0, rmc), 1);
  ASSERT_EQ(rmc.calls.size(), 6u);
  const Point3 centre(10, 20, 32);
  const struct {
    Point3 look, up;
  } faces[6] = {{{1, 0, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}},
                {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}};
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    const RecordingContext::Call& c = rmc.calls[f];
    EXPECT_EQ(c.vp.projType, PROJ_PERSPECTIVE);
    EXPECT_NEAR(c.vp.fov, kPi / 2, 1e-6f);
    // The frame's clipping distances carry over.
    EXPECT_EQ(c.vp.hither, 0.5f);
    EXPECT_EQ(c.vp.yon, 900.0f);
    EXPECT_EQ(c.srp.devWidth, 64);
    EXPECT_EQ(c.srp.devHeight, 64);
    EXPECT_EQ(c.srp.devAspect, 1.0f);
    EXPECT_EQ(c.srp.xorg, 0);
    EXPECT_EQ(c.srp.yorg, 0);
    EXPECT_FALSE(c.srp.doingMirror);
    EXPECT_EQ(c.clipCount, 0);
    const Matrix3 camToWorld = Inverse(c.vp.affineTM);
    const Point3 eye = camToWorld.GetTrans(), look = -camToWorld.GetRow(2);
    const Point3 up = camToWorld.GetRow(1), right = camToWorld.GetRow(0);
    EXPECT_NEAR((eye - centre).Length(), 0.0f, 1e-4f);
    EXPECT_NEAR((look - faces[f].look).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR((up - faces[f].up).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR(DotProd(CrossProd(right, up), -look), 1.0f, 1e-5f);
    EXPECT_EQ(StdCubic::FaceOf(faces[f].look * 3.0f + faces[f].up), f);
    EXPECT_EQ(cubic.GetView(3, f)->Width(), 64);
  }
  EXPECT_EQ(cubic.GetView(4), nullptr);
  EXPECT_EQ(cubic.GetView(3, 6), nullptr);
  cubic.SetSize(0);
  EXPECT_EQ(cubic.GetSize(), 1);
}

// A render-maps context that paints each face's view in a colour of its own (half
// transparent), its last column and its last row in two more; the faces it is told to fail
// fail after their image is made, as a render stopped halfway would.
struct PaintingContext : RecordingContext {
  int NodeRenderID() override { return node; }
  int Render(Bitmap* bm, ViewParams&, SubRendParams& srp, const float (*)[4], int) override {
    const int face = renders++ % 6;
    bm->Create(srp.devWidth, srp.devHeight);
    for (int y = 0; y < srp.devHeight; ++y)
      for (int x = 0; x < srp.devWidth; ++x)
        bm->SetPixelColor(x, y, x == srp.devWidth - 1 ? kLastColumn : y == srp.devHeight - 1 ? kLastRow : Face(face));
    return failing.count(face) ? 0 : 1;
  }
  static AColor Face(int f) { return AColor(0.1f * float(f + 1), 0.2f, 0.3f, 0.5f); }
  static constexpr AColor kLastColumn{1, 0, 0, 0.5f}, kLastRow{0, 1, 0, 0.5f};
  std::set<int> failing;
  int renders = 0;
  int node = 3;
};

// A sample of a node whose reflected view direction the case sets.
struct ReflectingSample : ShadeContext {
  BOOL InMtlEditor() override { return FALSE; }
  TimeValue CurTime() override { return 0; }
  int NodeID() override { return node; }
  Point3 P() override { return Point3(0, 0, 0); }
  Point3 Normal() override { return Point3(0, 0, 1); }
  Point3 UVW(int) override { return Point3(0, 0, 0); }
  Point3 ReflectVector() override { return dir; }
  Point3 dir;
  int node = 3;
};

AColor Opaque(const AColor& c) { return AColor(c.r, c.g, c.b, 1); }

// A direction is looked up in the face of its largest component, a tie in the first of x, y
// and z; a direction on a face's edge reads the face's last column or row, never past it.
// Samples are opaque; a node without views and a direction of no length show nothing.
TEST(CubeMap, FacesTheirEdgesAndTies) {
  const struct {
    Point3 dir;
    int face;
  } ties[] = {{{1, 1, 0}, StdCubic::kPosX},   {{1, 0, 1}, StdCubic::kPosX},   {{0, 1, 1}, StdCubic::kPosY},
              {{-1, -1, -1}, StdCubic::kNegX}, {{0, -1, -1}, StdCubic::kNegY}, {{0.5f, 0, -1}, StdCubic::kNegZ}};
  for (const auto& t : ties) EXPECT_EQ(StdCubic::FaceOf(t.dir), t.face) << t.dir.x << ' ' << t.dir.y << ' ' << t.dir.z;

  StdCubic cubic;
  cubic.SetSize(8);
  PaintingContext rmc;
  ASSERT_EQ(cubic.BuildMaps(0, rmc), 1);
  const AColor none(0, 0, 0, 0);
  const struct {
    const char* what;
    Point3 dir;
    int node;
    AColor want;
  } samples[] = {
      {"inside the +x face", {1, 0.2f, 0.1f}, 3, Opaque(PaintingContext::Face(StdCubic::kPosX))},
      {"the +x face's edge towards -y: its last column", {1, -1, 0}, 3, Opaque(PaintingContext::kLastColumn)},
      {"the +x face's edge towards -z: its last row", {1, 0, -1}, 3, Opaque(PaintingContext::kLastRow)},
      {"the +y face's edge towards -z: its last row", {0, 1, -1}, 3, Opaque(PaintingContext::kLastRow)},
      {"inside the -z face", {0.1f, 0.2f, -1}, 3, Opaque(PaintingContext::Face(StdCubic::kNegZ))},
      {"a node without views", {1, 0.2f, 0.1f}, 4, none},
      {"no direction", {0, 0, 0}, 3, none},
  };
  for (const auto& c : samples) {
    ReflectingSample sc;
    sc.dir = c.dir;
    sc.node = c.node;
    const AColor got = cubic.EvalColor(sc);
    EXPECT_NEAR(got.r, c.want.r, 1e-3f) << c.what;
    EXPECT_NEAR(got.g, c.want.g, 1e-3f) << c.what;
    EXPECT_NEAR(got.b, c.want.b, 1e-3f) << c.what;
    EXPECT_EQ(got.a, c.want.a) << c.what;
  }
}

// A face that failed to render is reported and shows nothing; the node's next build takes
// the place of its views; faces are asked for only by their numbers; a reset drops the views.
TEST(CubeMap, FailedFacesRebuildsAndReset) {
  StdCubic cubic;
  cubic.SetSize(8);
  PaintingContext rmc;
  rmc.failing = {StdCubic::kPosY};
  EXPECT_EQ(cubic.BuildMaps(0, rmc), 0);
  EXPECT_EQ(cubic.GetView(3, StdCubic::kPosY), nullptr);
  ASSERT_NE(cubic.GetView(3, StdCubic::kNegX), nullptr);
  ReflectingSample sc;
  sc.dir = Point3(0.1f, 1, 0.2f);
  EXPECT_EQ(cubic.EvalColor(sc), AColor(0, 0, 0, 0));

  cubic.SetSize(16);
  rmc.failing.clear();
  EXPECT_EQ(cubic.BuildMaps(0, rmc), 1);
  ASSERT_NE(cubic.GetView(3, StdCubic::kPosY), nullptr);
  EXPECT_EQ(cubic.GetView(3, StdCubic::kPosY)->Width(), 16);
  EXPECT_EQ(cubic.GetView(3, StdCubic::kNegX)->Width(), 16);
  const AColor seen = cubic.EvalColor(sc);
  EXPECT_NEAR(seen.r, PaintingContext::Face(StdCubic::kPosY).r, 1e-3f);

  const struct {
    int face;
    bool given;
  } faces[] = {{-2, false}, {-1, false}, {0, true}, {1, true}, {5, true}, {6, false}, {7, false}};
  for (const auto& f : faces) EXPECT_EQ(cubic.GetView(3, f.face) != nullptr, f.given) << f.face;

  cubic.SetSize(37);
  cubic.Reset();
  EXPECT_EQ(cubic.GetView(3, StdCubic::kPosX), nullptr);
  EXPECT_EQ(cubic.GetSize(), 100);
}

// The face size at each of its bounds, set and read from a file; a size cut short in the file
// is refused, also when a good chunk follows it; a face number outside the six is the
// nearest face's.
TEST(CubeMap, SizeBoundsFileDamageAndFaceNumbers) {
  const struct {
    int asked, kept;
  } sizes[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {4095, 4095}, {4096, 4096}, {4097, 4096}};
  for (const auto& row : sizes) {
    SCOPED_TRACE(row.asked);
    StdCubic set;
    set.SetSize(row.asked);
    EXPECT_EQ(set.GetSize(), row.kept);
    StdCubic loaded;
    MemLoad load(ObjectChunks(0x0300, [&](MemSave& save) { save.WriteValue(row.asked); }));
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    ASSERT_EQ(loaded.Load(&load), IO_OK);
    EXPECT_EQ(loaded.GetSize(), row.kept);
  }
  for (bool followed : {false, true}) {
    SCOPED_TRACE(followed);
    StdCubic cubic;
    cubic.SetSize(37);
    MemLoad load(ObjectChunks(0x0300, [](MemSave& save) { save.WriteValue(uint16_t(50)); }, followed));
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(cubic.Load(&load), IO_ERROR);
    EXPECT_EQ(cubic.GetSize(), 37);
  }
  const struct {
    int asked, face;
  } numbers[] = {{-2, 0}, {-1, 0}, {0, 0}, {5, 5}, {6, 5}, {7, 5}};
  for (const auto& n : numbers) {
    ViewParams asked, face;
    StdCubic::FaceView(n.asked, Point3(1, 2, 3), asked);
    StdCubic::FaceView(n.face, Point3(1, 2, 3), face);
    EXPECT_EQ(asked.affineTM, face.affineTM) << n.asked;
  }
}

// Renders a view of the frame's camera through the render-maps context, with optional clip
// planes, and keeps it.
struct FrameViewMap : Texmap {
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x161); }
  int BuildMaps(TimeValue, RenderMapsContext& rmc) override {
    ViewParams vp;
    rmc.GetCurrentViewParams(vp);
    SubRendParams srp;
    rmc.GetSubRendParams(srp);
    ok = rmc.Render(&view, vp, srp, clipCount ? clip : nullptr, clipCount);
    return ok;
  }
  float clip[1][4] = {};
  int clipCount = 0;
  Bitmap view;
  int ok = -1;
};

// A view leaves the node whose map renders it out and cuts by the clip planes; the frame's
// own image is not changed by it.
TEST(CubeMap, SubViewsLeaveTheNodeOutAndCutByClipPlanes) {
  const Color blue(0, 0, 1), green(0, 1, 0), red(1, 0, 0);
  for (int run = 0; run < 4; ++run) {
    // The z-buffer and rays alike.
    const bool clipped = run % 2 == 1, rays = run >= 2;
    SCOPED_TRACE(std::string(clipped ? "clipped" : "whole") + (rays ? ", rays" : ", z-buffer"));
    GetCOREInterface()->ResetScene();
    Mesh plane;
    BuildPlaneMesh(plane, 200, 200);
    Mesh small;
    BuildPlaneMesh(small, 20, 20);
    AddMeshAt(plane, _T("far"), Point3(0, 0, 0), Flat(blue));
    AddMeshAt(small, _T("near"), Point3(0, 0, 20), Flat(green));
    auto* map = new FrameViewMap();
    // Keeps camera z <= -90: the green plane (z = -80) is cut away.
    if (clipped) {
      map->clip[0][2] = -1;
      map->clip[0][3] = -90;
      map->clipCount = 1;
    }
    auto* carrier = static_cast<StdMtl*>(Flat(red));
    carrier->SetSubTexmap(1, map);
    carrier->reflectionAmount = 0.0f;
    AddMeshAt(small, _T("carrier"), Point3(0, 0, 40), carrier);
    RenderSettings settings;  // 100 units above, looking down
    settings.width = 40;
    settings.height = 40;
    settings.threads = 2;
    settings.rayTracePrimary = rays;
    Bitmap out;
    std::string error;
    ASSERT_TRUE(RenderFrame(settings, 0, out, &error)) << error;
    ASSERT_EQ(map->ok, 1);
    ExpectRgbNear(map->view.GetPixelColor(20, 20), clipped ? blue : green, "view centre");
    ExpectRgbNear(map->view.GetPixelColor(2, 2), blue, "view corner");
    ExpectRgbNear(out.GetPixelColor(20, 20), red, "frame centre");
  }
  GetCOREInterface()->ResetScene();
}

// Renders a view from the side and records what the frame's global context says right after
// it and once the context is asked about the frame again.
struct SideViewMap : Texmap {
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x162); }
  int BuildMaps(TimeValue, RenderMapsContext& rmc) override {
    ViewParams vp;
    rmc.GetCurrentViewParams(vp);
    frameW2C = vp.affineTM;
    // From (0, -100, 0) looking along +Y, up +Z.
    const Matrix3 camToWorld(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0),
                             Point3(0, -100, 0));
    vp.affineTM = Inverse(camToWorld);
    viewW2C = vp.affineTM;
    SubRendParams srp;
    srp.devWidth = 30;
    srp.devHeight = 20;
    ok = rmc.Render(&view, vp, srp);
    Seen(rmc, during);
    rmc.CameraSpaceBoundingBox();
    Seen(rmc, after);
    return ok;
  }
  struct State {
    int width = 0;
    float xc = 0;
    Matrix3 w2c;
    Matrix3 viewRecord;
    Point3 vertex;  // instance 0's vertex 0 in camera space
  };
  static void Seen(RenderMapsContext& rmc, State& s) {
    RenderGlobalContext* gc = rmc.GetGlobalContext();
    s.width = gc->devWidth;
    s.xc = gc->xc;
    s.w2c = gc->worldToCam;
    if (ViewParams* v = gc->GetViewParams()) s.viewRecord = v->affineTM;
    if (RenderInstance* ri = gc->GetRenderInstance(0)) s.vertex = ri->GetCamVert(0);
  }
  Matrix3 frameW2C, viewW2C;
  State during, after;
  Bitmap view;
  int ok = -1;
};

void ExpectSameMatrix(const Matrix3& a, const Matrix3& b, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[r][c], b[r][c], 1e-4f) << what << " " << r << c;
}

// Right after a view is rendered the frame's global context describes that view (device,
// screen mapping, camera, view record, instances in its camera space), so that lines drawn
// over the view's image see the geometry it shows; asked about the frame again, the context
// is the frame's once more.
TEST(CubeMap, GlobalContextDescribesTheLastRenderedView) {
  GetCOREInterface()->ResetScene();
  Mesh plane;
  BuildPlaneMesh(plane, 20, 20);
  INode* first = AddMeshAt(plane, _T("first"), Point3(5, 0, 0), Flat(Color(0, 0, 1)));
  auto* map = new SideViewMap();
  auto* carrier = static_cast<StdMtl*>(Flat(Color(1, 0, 0)));
  carrier->SetSubTexmap(1, map);
  AddMeshAt(plane, _T("carrier"), Point3(0, 0, 40), carrier);
  RenderSettings settings;
  settings.width = 40;
  settings.height = 40;
  settings.threads = 1;
  Bitmap out;
  std::string error;
  ASSERT_TRUE(RenderFrame(settings, 0, out, &error)) << error;
  ASSERT_EQ(map->ok, 1);
  const Point3 world = first->GetObjectTM(0).PointTransform(plane.getVert(0));
  EXPECT_EQ(map->during.width, 30);
  EXPECT_EQ(map->during.xc, 15.0f);
  ExpectSameMatrix(map->during.w2c, map->viewW2C, "view camera");
  ExpectSameMatrix(map->during.viewRecord, map->viewW2C, "view record");
  const Point3 inView = map->viewW2C.PointTransform(world);
  EXPECT_NEAR(Length(map->during.vertex - inView), 0.0f, 1e-3f);
  EXPECT_EQ(map->after.width, 40);
  ExpectSameMatrix(map->after.w2c, map->frameW2C, "frame camera");
  ExpectSameMatrix(map->after.viewRecord, map->frameW2C, "frame view record");
  const Point3 inFrame = map->frameW2C.PointTransform(world);
  EXPECT_NEAR(Length(map->after.vertex - inFrame), 0.0f, 1e-3f);
  GetCOREInterface()->ResetScene();
}

// Whether the ray from o along d meets the box lo .. hi.
bool RayHitsBox(const Point3& o, const Point3& d, const Point3& lo, const Point3& hi) {
  float t0 = 0, t1 = 1e30f;
  for (int a = 0; a < 3; ++a) {
    if (d[a] == 0.0f) {
      if (o[a] < lo[a] || o[a] > hi[a]) return false;
      continue;
    }
    float n = (lo[a] - o[a]) / d[a], f = (hi[a] - o[a]) / d[a];
    if (n > f) std::swap(n, f);
    t0 = std::max(t0, n);
    t1 = std::min(t1, f);
  }
  return t0 <= t1;
}

// A reflective plane (black, reflection map at 0.8) under a red box, seen from above:
// where the reflected view direction, seen from the plane's centre, meets the box the plane
// shows its red, elsewhere the background. The face views show the scene the right way up.
TEST(CubeMap, ReflectivePlaneShowsTheBoxAbove) {
  GetCOREInterface()->ResetScene();
  const Color red(1, 0, 0), green(0, 1, 0), bg(0, 0, 0.5f);
  auto* mirror = new StdMtl();
  mirror->diffuse = Color(0, 0, 0);
  mirror->SetOwnAmbient(Color(0, 0, 0));
  mirror->reflectionAmount = 0.8f;
  auto* cubic = static_cast<StdCubic*>(NewDefaultStdCubic());
  cubic->SetSize(64);
  mirror->SetSubTexmap(1, cubic);
  Mesh plane, box, marker;
  BuildPlaneMesh(plane, 80, 80);
  BuildBoxMesh(box, 10, 10, 10);
  BuildBoxMesh(marker, 60, 60, 60);
  INode* planeNode = AddMeshAt(plane, _T("mirror"), Point3(0, 0, 0), mirror);
  // Off the centre, so that a face read the wrong way round shows.
  const Point3 lo(3, -1, 25), hi(13, 9, 35);
  AddMeshAt(box, _T("box"), Point3(8, 4, 25), Flat(red));
  AddMeshAt(marker, _T("marker"), Point3(300, 0, 150), Flat(green));  // z 150 .. 210
  RenderSettings settings;  // camera at (0, 0, 100) looking down, 45 degrees
  settings.width = 200;
  settings.height = 200;
  settings.background = bg;
  settings.threads = 2;
  Bitmap out;
  std::string error;
  ASSERT_TRUE(RenderFrame(settings, 0, out, &error)) << error;

  // Plane points on a grid: the camera's ray to each must not meet the box; the direction
  // (x, y, 100) it reflects, seen from the plane's centre, meets the box or not, and so for
  // its neighbours two units away (a pixel of the face views), else the point is passed.
  const float k = 1.0f / std::tan(kPi / 8);
  const Point3 eye(0, 0, 100), centre(0, 0, 0);
  int boxes = 0, others = 0;
  for (float y = -36; y <= 36; y += 3)
    for (float x = -36; x <= 36; x += 3) {
      const Point3 p(x, y, 0);
      if (RayHitsBox(eye, p - eye, lo - Point3(1, 1, 1), hi + Point3(1, 1, 1))) continue;
      const bool hit = RayHitsBox(centre, Point3(x, y, 100), lo, hi);
      bool clear = true;
      for (const Point3& off : {Point3(2, 0, 0), Point3(-2, 0, 0), Point3(0, 2, 0), Point3(0, -2, 0)})
        if (RayHitsBox(centre, Point3(x + off.x, y + off.y, 100), lo, hi) != hit) clear = false;
      if (!clear) continue;
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      ExpectRgbNear(out.GetPixelColor(int(100 + k * x), int(100 - k * y)), hit ? red * 0.8f : bg * 0.8f,
                  "plane");
      ++(hit ? boxes : others);
    }
  EXPECT_GT(boxes, 8);
  EXPECT_GT(others, 100);
  auto at = [&](float x, float y) { return out.GetPixelColor(int(100 + k * x), int(100 - k * y)); };
  ExpectRgbNear(at(8, 4), red, "the box itself");
  ExpectRgbNear(out.GetPixelColor(2, 2), bg, "outside the plane");

  // Render IDs are the order of the nodes: the plane is the first.
  const int id = 0;
  (void)planeNode;
  EXPECT_EQ(cubic->GetView(1), nullptr);
  const Bitmap* up = cubic->GetView(id, StdCubic::kPosZ);
  const Bitmap* side = cubic->GetView(id, StdCubic::kPosX);
  ASSERT_NE(up, nullptr);
  ASSERT_NE(side, nullptr);
  // Looking up, right is world -x: the box (x 3 .. 13, y -1 .. 9 at z 25) lies left of
  // the centre and above it.
  ExpectRgbNear(up->GetPixelColor(32 - 10, 32 - 5), red, "+Z face, the box");
  ExpectRgbNear(up->GetPixelColor(32 + 10, 32 + 5), bg, "+Z face, across");
  ExpectRgbNear(up->GetPixelColor(2, 2), bg, "+Z face corner");
  // The marker's near side (x 270, z 150 .. 210) sits above the +X face's centre, rows
  // 32 - 32 * 210 / 270 = 7.1 to 32 - 32 * 150 / 270 = 14.2.
  ExpectRgbNear(side->GetPixelColor(32, 12), green, "+X face, above the horizon");
  ExpectRgbNear(side->GetPixelColor(32, 51), bg, "+X face, below");
  // The plane is left out of its own views: looking down shows the background.
  ExpectRgbNear(cubic->GetView(id, StdCubic::kNegZ)->GetPixelColor(32, 32), bg, "-Z face");
  GetCOREInterface()->ResetScene();
}

}  // namespace

namespace {

// The standard material's reflection slot and the cube map's size survive a scene file and
// a clone.
TEST(CubeMap, ReflectionSlotAndSizeAreKept) {
  Interface* ip = GetCOREInterface();
  ip->ResetScene();
  auto* mtl = new StdMtl();
  mtl->reflectionAmount = 0.3f;
  mtl->SetReflectionMapOn(false);
  auto* cubic = static_cast<StdCubic*>(NewDefaultStdCubic());
  cubic->SetSize(37);
  mtl->SetSubTexmap(1, cubic);
  EXPECT_EQ(mtl->GetSubTexmapSlotName(1), MSTR(_T("Reflection")));
  auto* plain = new StdMtl();
  plain->reflectionAmount = 0.0f;
  Mesh plane;
  BuildPlaneMesh(plane, 10, 10);
  AddMeshAt(plane, _T("A"), Point3(0, 0, 0), mtl);
  AddMeshAt(plane, _T("B"), Point3(0, 0, 0), plain);

  auto check = [](Mtl* m, float amount, bool withMap) {
    auto* s = dynamic_cast<StdMtl*>(m);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->reflectionAmount, amount);
    if (!withMap) return;
    EXPECT_EQ(s->SubTexmapOn(1), 0);
    EXPECT_EQ(s->SubTexmapOn(0), 1);
    auto* c = dynamic_cast<StdCubic*>(s->GetSubTexmap(1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetSize(), 37);
  };
  {
    SCOPED_TRACE("clone");
    RemapDir remap;
    Mtl* copy = static_cast<Mtl*>(mtl->Clone(remap));
    check(copy, 0.3f, true);
    copy->DeleteThis();
  }
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"zhost_cube_map_test.zsc";
  std::wstring error;
  ASSERT_TRUE(SaveSceneFile(path.c_str(), &error));
  ip->ResetScene();
  ASSERT_TRUE(LoadSceneFile(path.c_str(), &error));
  DeleteFileW(path.c_str());
  {
    SCOPED_TRACE("scene file");
    check(ip->GetINodeByName(_T("A"))->GetMtl(), 0.3f, true);
    check(ip->GetINodeByName(_T("B"))->GetMtl(), 0.0f, false);
  }
  ip->ResetScene();
}

}  // namespace
