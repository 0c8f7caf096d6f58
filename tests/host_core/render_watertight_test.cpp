// Fine meshes whose shared edges and corners fall on the samples: no sample may fall between
// two triangles, whichever path finds the surface (z-buffer, rays, shadow rays).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host.h"
#include "render_capture.h"

namespace {

// Camera-space point seen at screen position (sx, sy), depth units in front of the camera.
Point3 ScreenToCam(const RenderGlobalContext& gc, float sx, float sy, float depth) {
  if (gc.projType == PROJ_PARALLEL)
    return Point3((sx - gc.xc) / gc.xscale, (sy - gc.yc) / gc.yscale, -depth);
  return Point3(-(sx - gc.xc) / gc.xscale * depth, -(sy - gc.yc) / gc.yscale * depth, -depth);
}

// A sheet over the screen: one vertex per grid point (x0 + i step, y0 + j step) of the
// screen, placed in the world, cut into triangles along diagonals of alternating direction.
// With rise, the sheet lies rise(i, j) above the points at depth(i, j) along camera +z.
Mesh ScreenSheet(const RenderGlobalContext& gc, float x0, float y0, float step,
                 float (*depth)(int, int), float (*rise)(int, int) = nullptr) {
  Mesh m;
  // a cell beyond each side of the frame
  const int nx = int(gc.devWidth / step) + 3, ny = int(gc.devHeight / step) + 3;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      Point3 p = ScreenToCam(gc, x0 + float(i - 1) * step, y0 + float(j - 1) * step, depth(i, j));
      if (rise) p.z += rise(i, j);
      m.addVert(gc.camToWorld.PointTransform(p));
    }
  auto id = [nx](int i, int j) { return DWORD(j * nx + i); };
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const DWORD a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      if ((i + j) % 2) {
        m.addFace(a, c, b);
        m.addFace(a, d, c);
      } else {
        m.addFace(a, d, b);
        m.addFace(b, d, c);
      }
    }
  return m;
}

float WavyDepth(int i, int j) { return 20.0f + 3.0f * std::sin(i * 0.37f) * std::cos(j * 0.23f); }
float FlatDepth(int, int) { return 17.0f; }
float GroundDepth(int, int) { return 2.0f; }
float WavyRise(int i, int j) { return 4.0f + std::cos(i * 0.29f) * std::sin(j * 0.41f); }

class WatertightTest : public testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    GetCOREInterface()->ResetScene();
    GetRenderEffectList()->Clear();
    GetRenderElementMgr()->Clear();
  }

  // The frame's screen mapping, from a render of the empty scene.
  RenderGlobalContext Mapping() {
    Capture cap;
    std::string error;
    EXPECT_TRUE(RenderFrames(settings, {0}, &cap, &error)) << error;
    return cap.context;
  }

  bool Render(Capture& cap) {
    std::string error;
    const bool ok = RenderFrames(settings, {0}, &cap, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  RenderSettings settings;
};

// An odd view, so that camera-space coordinates are rounded.
Matrix3 OddView() {
  return Matrix3::RotateZ(0.3f) * Matrix3::RotateX(-1.1f) * Matrix3::RotateY(0.45f) *
         Matrix3::Translation(Point3(3.7f, -1.3f, -2.9f));
}

TEST_F(WatertightTest, SheetThroughSampleCentresCoversEveryPixel) {
  struct Case {
    const char* what;
    bool ortho;
    float x0, y0;  // grid origin relative to pixel corners
    float (*depth)(int, int);
    int supersample;
  } cases[] = {
      {"perspective, diagonals through centres", false, 0.0f, 0.0f, WavyDepth, 1},
      {"perspective, corners on centres", false, 0.5f, 0.5f, WavyDepth, 1},
      {"perspective, columns through centres", false, 0.5f, 0.0f, FlatDepth, 1},
      {"perspective, 2x2, corners on samples", false, 0.25f, 0.25f, WavyDepth, 2},
      {"parallel, corners on centres", true, 0.5f, 0.5f, WavyDepth, 1},
      {"parallel, diagonals through centres", true, 0.0f, 0.0f, FlatDepth, 1},
  };
  settings.width = 64;
  settings.height = 48;
  settings.viewTM = OddView();
  settings.background = Color(1, 0, 0);
  settings.ambient = Color(0.2f, 0.2f, 0.2f);
  settings.orthoWidth = 23.0f;
  for (const Case& c : cases) {
    settings.orthographic = c.ortho;
    settings.supersample = c.supersample;
    const RenderGlobalContext gc = Mapping();
    GetCOREInterface()->ResetScene();
    const Mesh sheet = ScreenSheet(gc, c.x0, c.y0, 1.0f / c.supersample, c.depth);
    INode* node = GetCOREInterface()->CreateObjectNode(new MeshObject(sheet), _T("sheet"));
    ASSERT_NE(node, nullptr);
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (rays ? ", rays" : ", z-buffer"));
      settings.rayTracePrimary = rays;
      Capture cap;
      ASSERT_TRUE(Render(cap));
      int holes = 0;
      for (int y = 0; y < settings.height; ++y)
        for (int x = 0; x < settings.width; ++x) {
          const AColor p = cap.image.GetPixelColor(x, y);
          if (p.a < 1.0f || p.r > p.g + 0.01f) {
            if (holes < 5) ADD_FAILURE() << "background at " << x << "," << y << " alpha " << p.a;
            ++holes;
          }
        }
      EXPECT_EQ(holes, 0);
    }
  }
}

// Looking straight down at the ground under a light straight above; a sheet over the camera
// (out of its view) has its edges and corners right above the ground's samples, so it must
// shadow every one of them.
TEST_F(WatertightTest, SheetOverTheSamplesShadowsEveryPixel) {
  struct Case {
    const char* what;
    bool ortho;
    float x0, y0;
  } cases[] = {
      {"perspective, corners over centres", false, 0.5f, 0.5f},
      {"perspective, diagonals over centres", false, 0.0f, 0.0f},
      {"parallel, corners over centres", true, 0.5f, 0.5f},
      {"parallel, columns over centres", true, 0.5f, 0.0f},
  };
  settings.width = 64;
  settings.height = 48;
  // Camera 2 above the ground, turned about the vertical.
  settings.viewTM = Inverse(Matrix3::RotateZ(0.3f) * Matrix3::Translation(Point3(0.37f, -0.21f, 2)));
  settings.orthoWidth = 23.0f;
  settings.shadows = true;
  for (const Case& c : cases) {
    settings.orthographic = c.ortho;
    const RenderGlobalContext gc = Mapping();
    GetCOREInterface()->ResetScene();
    Mesh ground;
    BuildPlaneMesh(ground, 400, 400, 3);
    GetCOREInterface()->CreateObjectNode(new MeshObject(ground), _T("ground"));
    const Mesh sheet = ScreenSheet(gc, c.x0, c.y0, 1.0f, GroundDepth, WavyRise);
    GetCOREInterface()->CreateObjectNode(new MeshObject(sheet), _T("sheet"));
    INode* sun = GetCOREInterface()->CreateObjectNode(new DirectLight(), _T("sun"));
    sun->SetNodeTM(0, Matrix3::Translation(Point3(0, 0, 50)));
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (rays ? ", rays" : ", z-buffer"));
      settings.rayTracePrimary = rays;
      Capture cap;
      ASSERT_TRUE(Render(cap));
      int lit = 0;
      for (int y = 0; y < settings.height; ++y)
        for (int x = 0; x < settings.width; ++x) {
          const AColor p = cap.image.GetPixelColor(x, y);
          if (p.a < 1.0f || p.r > 0.01f) {
            if (lit < 5) ADD_FAILURE() << "light at " << x << "," << y << " alpha " << p.a;
            ++lit;
          }
        }
      EXPECT_EQ(lit, 0);
    }
  }
}

}  // namespace
