#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "host.h"

namespace {

// A map that records every BuildMaps call and renders the view it is offered, half size.
struct ViewMap : Texmap {
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x160); }
  int NumSubTexmaps() override { return child ? 1 : 0; }
  Texmap* GetSubTexmap(int i) override { return i == 0 ? child : nullptr; }

  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override {
    Call c;
    c.node = rmc.GetNode();
    c.renderID = rmc.NodeRenderID();
    c.gc = rmc.GetGlobalContext();
    c.time = t;
    rmc.FindMtlPlane(c.plane);
    c.camBox = rmc.CameraSpaceBoundingBox();
    rmc.FindMtlScreenBox(c.screenBox);
    if (render) {
      ViewParams vp;
      rmc.GetCurrentViewParams(vp);
      SubRendParams srp;
      rmc.GetSubRendParams(srp);
      c.frameSize[0] = srp.devWidth;
      c.frameSize[1] = srp.devHeight;
      srp.devWidth /= 2;
      srp.devHeight /= 2;
      c.rendered = rmc.Render(&c.view, vp, srp);
      SubRendParams empty;
      c.emptyRendered = rmc.Render(&c.view2, vp, empty);
    }
    calls.push_back(c);
    return MtlBase::BuildMaps(t, rmc);
  }

  struct Call {
    INode* node = nullptr;
    int renderID = -2;
    RenderGlobalContext* gc = nullptr;
    TimeValue time = -1;
    float plane[4] = {};
    Box3 camBox;
    int screenBox[4] = {};
    int frameSize[2] = {};
    int rendered = -1, emptyRendered = -1;
    Bitmap view, view2;
  };
  std::vector<Call> calls;
  Texmap* child = nullptr;
  bool render = true;
};

TEST(BuildMaps, EveryNodeOfTheFrameBuildsItsMaterialsMaps) {
  GetCOREInterface()->ResetScene();
  auto* map = new ViewMap();
  auto* inner = new ViewMap();
  inner->render = false;
  map->child = inner;
  auto* mtl = new StdMtl();
  mtl->diffuse = Color(0.2f, 0.9f, 0.2f);
  mtl->selfIllumination = 1.0f;
  mtl->SetSubTexmap(0, map);
  Mesh plane;
  BuildPlaneMesh(plane, 40, 40);
  INode* a = GetCOREInterface()->CreateObjectNode(new MeshObject(plane), _T("a"));
  a->SetMtl(mtl);
  INode* b = GetCOREInterface()->CreateObjectNode(new MeshObject(plane), _T("b"));
  b->SetMtl(mtl);
  b->SetNodeTM(0, Matrix3::Translation(Point3(0, 0, -30)));

  RenderSettings settings;  // the default view: 100 units above, looking down
  settings.width = 64;
  settings.height = 48;
  settings.threads = 1;
  Bitmap out;
  std::string error;
  ASSERT_TRUE(RenderFrame(settings, 160, out, &error)) << error;

  ASSERT_EQ(map->calls.size(), 2u);
  EXPECT_EQ(inner->calls.size(), 2u);  // sub-maps are built through their owner
  for (ViewMap::Call& c : map->calls) {
    SCOPED_TRACE(c.renderID);
    EXPECT_TRUE(c.node == a || c.node == b);
    EXPECT_GE(c.renderID, 0);
    EXPECT_EQ(c.time, 160);
    ASSERT_NE(c.gc, nullptr);
    EXPECT_EQ(c.frameSize[0], 64);
    EXPECT_EQ(c.frameSize[1], 48);
    // The plane faces the camera: its camera-space plane is z = -100 (or -130).
    const float depth = c.node == a ? 100.0f : 130.0f;
    EXPECT_NEAR(c.plane[2], 1.0f, 1e-5f);
    EXPECT_NEAR(c.plane[3], depth, 1e-3f);
    EXPECT_NEAR(c.camBox.pmax.z, -depth, 1e-3f);
    EXPECT_LE(c.screenBox[0], c.screenBox[2]);
    EXPECT_EQ(c.rendered, 1);
    EXPECT_EQ(c.emptyRendered, 0);
    ASSERT_EQ(c.view.Width(), 32);
    ASSERT_EQ(c.view.Height(), 24);
    // The view shows the green plane in its middle.
    const AColor mid = c.view.GetPixelColor(16, 12);
    EXPECT_GT(mid.g, 0.8f);
    EXPECT_LT(mid.r, 0.3f);
  }
  EXPECT_NE(map->calls[0].node, map->calls[1].node);
  GetCOREInterface()->ResetScene();
}

// A map that counts what is asked of it, and whose sub-maps may be one map twice.
struct CountingMap : Texmap {
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x161); }
  int NumSubTexmaps() override { return int(subs.size()); }
  Texmap* GetSubTexmap(int i) override { return i >= 0 && i < int(subs.size()) ? subs[i] : nullptr; }
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override {
    ++built;
    return MtlBase::BuildMaps(t, rmc);
  }
  ULONG LocalRequirements(int) override {
    ++asked;
    return MAPREQ_UV;
  }
  void LocalMappingsRequired(int, MapChannelSet& mapreq, MapChannelSet&) override {
    ++asked;
    mapreq.set(2);
  }
  std::vector<Texmap*> subs;
  int built = 0, asked = 0;
};

TEST(BuildMaps, SharedSubMaterialsAndMapsAreBuiltOncePerNode) {
  GetCOREInterface()->ResetScene();
  // 32 levels, each naming the next twice: every path would be 2^32 visits.
  constexpr int kDepth = 32;
  std::vector<CountingMap*> maps;
  for (int i = 0; i < kDepth; ++i) maps.push_back(new CountingMap());
  for (int i = 0; i + 1 < kDepth; ++i) maps[i]->subs = {maps[i + 1], maps[i + 1]};
  std::vector<MultiMtl*> mtls;
  for (int i = 0; i < kDepth; ++i) mtls.push_back(new MultiMtl(2));
  auto* leaf = new StdMtl();
  leaf->SetSubTexmap(0, maps[0]);
  leaf->SetSubTexmap(1, maps[0]);
  for (int i = 0; i < kDepth; ++i) {
    Mtl* next = i + 1 < kDepth ? static_cast<Mtl*>(mtls[i + 1]) : leaf;
    mtls[i]->SetSubMtl(0, next);
    mtls[i]->SetSubMtl(1, next);
  }
  Mesh plane;
  BuildPlaneMesh(plane, 40, 40);
  for (const TCHAR* name : {_T("a"), _T("b")})
    GetCOREInterface()->CreateObjectNode(new MeshObject(plane), name)->SetMtl(mtls[0]);

  RenderSettings settings;
  settings.width = 16;
  settings.height = 12;
  settings.threads = 1;
  Bitmap out;
  std::string error;
  ASSERT_TRUE(RenderFrame(settings, 0, out, &error)) << error;
  for (int i = 0; i < kDepth; ++i) EXPECT_EQ(maps[i]->built, 2) << "once per node: " << i;

  // The map tree's requirements: each map asked once.
  EXPECT_EQ(maps[0]->Requirements(0), MAPREQ_UV);
  MapChannelSet mapreq, bumpreq;
  maps[0]->MappingsRequired(0, mapreq, bumpreq);
  EXPECT_TRUE(mapreq.test(2));
  for (int i = 0; i < kDepth; ++i) EXPECT_EQ(maps[i]->asked, 2) << i;
  GetCOREInterface()->ResetScene();
}

// A map that renders sub-views of the sizes, pixel aspects and depths it is given into an
// image that holds a picture already, and notes what each render answered.
struct SizedViewMap : Texmap {
  struct Ask {
    int width, height;
    float aspect, hither, yon;
    int answer = -1;
  };
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x163); }
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override {
    for (Ask& a : asks) {
      ViewParams vp;
      rmc.GetCurrentViewParams(vp);
      vp.hither = a.hither;
      vp.yon = a.yon;
      SubRendParams srp;
      srp.devWidth = a.width;
      srp.devHeight = a.height;
      srp.devAspect = a.aspect;
      Bitmap view(2, 3);
      view.SetPixelColor(1, 2, AColor(0.25f, 0.5f, 0.75f, 1));
      a.answer = rmc.Render(&view, vp, srp);
      if (a.answer) {
        EXPECT_EQ(view.Width(), a.width);
        EXPECT_EQ(view.Height(), a.height);
      } else {
        // A refusal loses nothing: the image is as it was.
        EXPECT_EQ(view.Width(), 2);
        EXPECT_EQ(view.Height(), 3);
        EXPECT_NEAR(view.GetPixelColor(1, 2).g, 0.5f, 1e-4f);
      }
    }
    return MtlBase::BuildMaps(t, rmc);
  }
  std::vector<Ask> asks;
};

// A sub-view is rendered from 1 to 65535 pixels each way, of a positive finite pixel aspect,
// with its near plane in front of the eye and its far plane beyond it; anything else is
// refused and leaves the image it was given as it was.
TEST(BuildMaps, SubViewsOfUnusableSizeAspectOrDepthAreRefused) {
  GetCOREInterface()->ResetScene();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  auto* map = new SizedViewMap();
  map->asks = {
      {0, 4, 1, 1, 1000},     {1, 4, 1, 1, 1000},     {4, 0, 1, 1, 1000},     {4, 1, 1, 1, 1000},
      {-1, 4, 1, 1, 1000},    {65535, 1, 1, 1, 1000}, {65536, 1, 1, 1, 1000}, {1, 65535, 1, 1, 1000},
      {1, 65536, 1, 1, 1000}, {4, 4, 0, 1, 1000},     {4, 4, -1, 1, 1000},    {4, 4, 1e-3f, 1, 1000},
      {4, 4, inf, 1, 1000},   {4, 4, nan, 1, 1000},   {4, 4, 1, 0, 1000},     {4, 4, 1, -1, 1000},
      {4, 4, 1, 1e-3f, 1000}, {4, 4, 1, 10, 10},      {4, 4, 1, 10, 9},       {4, 4, 1, 10, 10.01f},
  };
  const int answers[] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1};
  ASSERT_EQ(map->asks.size(), std::size(answers));
  auto* mtl = new StdMtl();
  mtl->SetSubTexmap(0, map);
  Mesh plane;
  BuildPlaneMesh(plane, 40, 40);
  GetCOREInterface()->CreateObjectNode(new MeshObject(plane), _T("a"))->SetMtl(mtl);
  RenderSettings settings;
  settings.width = 16;
  settings.height = 12;
  Bitmap out;
  std::string error;
  ASSERT_TRUE(RenderFrame(settings, 0, out, &error)) << error;
  for (size_t i = 0; i < map->asks.size(); ++i) {
    const SizedViewMap::Ask& a = map->asks[i];
    EXPECT_EQ(a.answer, answers[i]) << a.width << " x " << a.height << ", aspect " << a.aspect
                                    << ", depths " << a.hither << " to " << a.yon;
  }
  GetCOREInterface()->ResetScene();
}

// A map that asks for the screen boxes of sub-materials' faces.
struct BoxMap : Texmap {
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x164); }
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override {
    for (int i = 0; i < 5; ++i) rmc.FindMtlScreenBox(boxes[i], nullptr, i - 1);
    // Asked without an index: the context's own sub-material, kept through the calls above.
    rmc.SetSubMtlIndex(1);
    rmc.FindMtlScreenBox(current);
    for (int k = 0; k < 3; ++k) camera[k] = rmc.GetGlobalContext()->MapCamToScreen(corners[k]);
    return MtlBase::BuildMaps(t, rmc);
  }
  int boxes[5][4] = {};  // the whole material, then sub-materials 0 to 3
  int current[4] = {};
  Point3 corners[3];     // camera space, mapped to the screen as the render maps them
  Point3 camera[3];
};

// A face's corners: screen points of a view one unit to the pixel over a 16 x 12 frame,
// the third raised by h.
void AddScreenFace(Mesh& m, float x0, float y0, float x1, float y1, float x2, float y2, float h, MtlID id) {
  const int v = m.numVerts(), f = m.numFaces();
  m.setNumVerts(v + 3);
  m.setVert(v, Point3(x0 - 8, 6 - y0, 0));
  m.setVert(v + 1, Point3(x1 - 8, 6 - y1, 0));
  m.setVert(v + 2, Point3(x2 - 8, 6 - y2, h));
  m.setNumFaces(f + 1);
  m.face(f).setVerts(v, v + 1, v + 2);
  m.face(f).setMatID(id);
}

// The screen box of a sub-material's faces spans the pixels of their corners: the whole
// material's, or one sub-material's (0 counts); faces seen edge-on give a box one column wide;
// a corner on the camera's plane has no place on the screen and is left out.
TEST(BuildMaps, ScreenBoxesSpanTheirSubMaterialsFaces) {
  for (bool ortho : {true, false}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    GetCOREInterface()->ResetScene();
    Mesh m;
    AddScreenFace(m, 1.2f, 2.3f, 3.7f, 2.6f, 2.1f, 4.4f, 0, 0);
    AddScreenFace(m, 9.3f, 7.2f, 12.6f, 8.1f, 10.4f, 10.8f, 0, 1);
    AddScreenFace(m, 5.5f, 1.3f, 5.5f, 3.6f, 5.5f, 1.3f, 10, 2);  // upright: edge-on
    // Two corners on the ground, one raised to the camera's plane (100 above).
    AddScreenFace(m, 6.2f, 9.1f, 7.9f, 9.6f, 6.5f, 5.5f, 100, 3);
    auto* map = new BoxMap();
    for (int k = 0; k < 3; ++k) {
      const Point3 p = m.getVert(3 * 3 + k);
      map->corners[k] = Point3(p.x, p.y, p.z - 100);
    }
    auto* mtl = new StdMtl();
    mtl->SetSubTexmap(0, map);
    GetCOREInterface()->CreateObjectNode(new MeshObject(m), _T("faces"))->SetMtl(mtl);
    RenderSettings settings;  // 100 above, looking down
    settings.width = 16;
    settings.height = 12;
    settings.orthographic = ortho;
    settings.orthoWidth = 16;
    Bitmap out;
    std::string error;
    ASSERT_TRUE(RenderFrame(settings, 0, out, &error)) << error;

    // Sub-material 3: the corners on the ground, and in an orthographic view the raised one.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int k = 0; k < (ortho ? 3 : 2); ++k) {
      x0 = std::min(x0, map->camera[k].x);
      y0 = std::min(y0, map->camera[k].y);
      x1 = std::max(x1, map->camera[k].x);
      y1 = std::max(y1, map->camera[k].y);
    }
    const int faces3[4] = {int(std::floor(x0)), int(std::floor(y0)), int(std::floor(x1)), int(std::floor(y1))};
    ASSERT_GE(faces3[0], 0);
    ASSERT_LE(faces3[2], 15);
    if (ortho) {
      const int expected[5][4] = {{1, 1, 12, 10}, {1, 2, 3, 4}, {9, 7, 12, 10}, {5, 1, 5, 3}, {6, 5, 7, 9}};
      for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(map->boxes[i][j], expected[i][j]) << i - 1 << " " << j;
    }
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(map->boxes[4][j], faces3[j]) << j;
      EXPECT_EQ(map->current[j], map->boxes[2][j]) << j;
    }
  }
  GetCOREInterface()->ResetScene();
}

}  // namespace
