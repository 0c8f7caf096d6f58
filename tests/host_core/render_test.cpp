#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "host.h"
#include "isave.h"
#include "render_capture.h"
#include "test_objects.h"

namespace {

// World z up.
Matrix3 LookAt(const Point3& eye, const Point3& target) {
  return LookAtWithUp(eye, target, Point3(0, 0, 1));
}

INode* AddMesh(const Mesh& mesh, const TCHAR* name, const Matrix3& tm, Mtl* mtl) {
  INode* n = GetCOREInterface()->CreateObjectNode(new MeshObject(mesh), name);
  n->SetNodeTM(0, tm);
  if (mtl) n->SetMtl(mtl);
  return n;
}

INode* AddLight(GenLight* light, const Matrix3& tm) {
  INode* n = GetCOREInterface()->CreateObjectNode(light, _T("light"));
  n->SetNodeTM(0, tm);
  return n;
}

// Screen position of a world point in the frame the context describes.
Point3 ToScreen(RenderGlobalContext& gc, const Point3& world) {
  return gc.MapCamToScreen(gc.worldToCam.PointTransform(world));
}

float Luma(const AColor& c) { return (c.r + c.g + c.b) / 3.0f; }

class RenderTest : public testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    GetCOREInterface()->ResetScene();
    GetRenderEffectList()->Clear();
    GetRenderElementMgr()->Clear();
    GetRenderElementMgr()->SetElementsActive(TRUE);
    SetRenderEffectsOn(true);
  }

  // A 4-unit box on the ground seen from the front left, lit from the left (-x).
  void LitBox(Mtl* mtl = nullptr) {
    Mesh box;
    BuildBoxMesh(box, 4, 4, 4);
    boxNode = AddMesh(box, _T("box"), Matrix3(), mtl);
    auto* light = new DirectLight();
    light->castShadows = false;
    // Shines along its -Z: turned to point along +x.
    AddLight(light, LookAt(Point3(-30, 0, 2), Point3(0, 0, 2)));
    camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
    camera->SetNodeTM(0, LookAt(Point3(-12, -12, 10), Point3(0, 0, 2)));
    settings.camera = camera;
    settings.width = 96;
    settings.height = 72;
    settings.background = Color(0.2f, 0.3f, 0.4f);
    settings.ambient = Color(0.1f, 0.1f, 0.1f);
  }

  // A plane 100 x 50 about the origin, its top edge (+y) turned away from a camera above it
  // by TILT degrees.
  void AddTiltedPlane(float tilt) {
    Mesh plane;
    BuildPlaneMesh(plane, 100, 50);
    AddMesh(plane, _T("plane"), Matrix3::RotateX(-tilt * 3.14159265f / 180.0f), nullptr);
  }

  // Through the z-buffer and through rays alike, the pixels more than half covered are exactly
  // columns x0 to x1 of rows y0 to y1 (none when x1 is below x0).
  void ExpectBothPathsCover(const char* what, int x0, int x1, int y0, int y1) {
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::string(what) + (rays ? ", rays" : ", z-buffer"));
      settings.rayTracePrimary = rays;
      Capture cap;
      ASSERT_TRUE(Render(cap));
      const Bitmap& image = cap.image;
      int left = image.Width(), right = -1, top = image.Height(), bottom = -1, covered = 0;
      for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
          if (image.GetPixelColor(x, y).a > 0.5f) {
            ++covered;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
      EXPECT_EQ(left, x0);
      EXPECT_EQ(right, x1);
      EXPECT_EQ(top, y0);
      EXPECT_EQ(bottom, y1);
      EXPECT_EQ(covered, x1 < x0 ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1));
    }
  }

  bool Render(Capture& cap, std::vector<TimeValue> frames = {0}) {
    std::string error;
    bool ok = RenderFrames(settings, frames, &cap, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  AColor PixelAt(Capture& cap, const Point3& world) {
    const Point3 s = ToScreen(cap.context, world);
    return cap.image.GetPixelColor(int(s.x), int(s.y));
  }

  RenderSettings settings;
  INode* boxNode = nullptr;
  INode* camera = nullptr;
};

// ---------------------------------------------------------------------------------------
// pixels

TEST_F(RenderTest, LitBoxAgainstTheBackground) {
  auto* mtl = new StdMtl();
  mtl->diffuse = Color(0.8f, 0.8f, 0.8f);
  LitBox(mtl);
  for (bool rays : {false, true}) {
    SCOPED_TRACE(rays ? "rays" : "z-buffer");
    settings.rayTracePrimary = rays;
    Capture cap;
    ASSERT_TRUE(Render(cap));
    // Corners are background, exactly, with alpha 0.
    const PixelRGBA16 bg = Bitmap::ToPixel(AColor(settings.background, 0));
    PixelRGBA16 p;
    for (auto [x, y] : {std::pair{0, 0}, {95, 0}, {0, 71}, {95, 71}}) {
      cap.image.GetPixels(x, y, 1, &p);
      EXPECT_EQ(p, bg) << x << "," << y;
    }
    // The side facing the light (-x) is brighter than the front (-y), and both are covered.
    const AColor left = PixelAt(cap, Point3(-2, 0, 2));
    const AColor front = PixelAt(cap, Point3(0, -2, 2));
    EXPECT_FLOAT_EQ(left.a, 1.0f);
    EXPECT_FLOAT_EQ(front.a, 1.0f);
    EXPECT_GT(Luma(left), Luma(front) + 0.3f);
    // Lambert with a full light along the normal: ambient (locked to diffuse) + diffuse.
    EXPECT_NEAR(left.r, 0.1f * 0.8f + 0.8f, 0.01f);
  }
}

// A one-sided plane facing up, seen from above: a mirror keeps it facing the way its
// transformed normal points, whatever the mirror does to the corners' winding.
TEST_F(RenderTest, MirroredOneSidedPlaneFacesItsTransformedNormal) {
  struct Case {
    const char* name;
    Point3 scale;
    bool seen;
  };
  const Case cases[] = {
      {"plain", Point3(1, 1, 1), true},
      {"mirrored in x", Point3(-1, 1, 1), true},
      {"mirrored in z, turned down", Point3(1, 1, -1), false},
      {"mirrored twice, a turn", Point3(-1, -1, 1), true},
  };
  for (const Case& c : cases) {
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (rays ? ", rays" : ", z-buffer"));
      Clear();
      auto* mtl = new StdMtl();
      mtl->diffuse = Color(0.8f, 0.8f, 0.8f);
      Mesh plane;
      BuildPlaneMesh(plane, 4, 4);
      AddMesh(plane, _T("plane"), Matrix3::Scale(c.scale), mtl);
      auto* light = new DirectLight();
      light->castShadows = false;
      AddLight(light, LookAtWithUp(Point3(0, 0, 30), Point3(0, 0, 0), Point3(0, 1, 0)));
      camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
      camera->SetNodeTM(0, LookAt(Point3(0, -8, 8), Point3(0, 0, 0)));
      settings = RenderSettings();
      settings.camera = camera;
      settings.width = 32;
      settings.height = 24;
      settings.background = Color(0.2f, 0.3f, 0.4f);
      settings.ambient = Color(0.1f, 0.1f, 0.1f);
      settings.rayTracePrimary = rays;
      Capture cap;
      ASSERT_TRUE(Render(cap));
      const AColor mid = PixelAt(cap, Point3(0, 0, 0));
      if (c.seen) {
        // Lit straight along its normal: ambient (locked to diffuse) + diffuse.
        EXPECT_FLOAT_EQ(mid.a, 1.0f);
        EXPECT_NEAR(mid.r, 0.1f * 0.8f + 0.8f, 0.01f);
      } else {
        PixelRGBA16 p;
        const Point3 s = ToScreen(cap.context, Point3(0, 0, 0));
        cap.image.GetPixels(int(s.x), int(s.y), 1, &p);
        EXPECT_EQ(p, Bitmap::ToPixel(AColor(settings.background, 0)));
      }
    }
  }
}

TEST_F(RenderTest, ShadowUnderARaisedBox) {
  Mesh plane, box;
  BuildPlaneMesh(plane, 40, 40);
  BuildBoxMesh(box, 4, 4, 2);
  AddMesh(plane, _T("ground"), Matrix3(), nullptr);
  AddMesh(box, _T("box"), Matrix3::Translation(Point3(0, 0, 3)), nullptr);
  // Straight down: the light's -Z is the world's -Z.
  AddLight(new DirectLight(), Matrix3::Translation(Point3(0, 0, 50)));
  camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
  camera->SetNodeTM(0, LookAt(Point3(0, -30, 20), Point3(0, 0, 0)));
  settings.camera = camera;
  settings.width = 80;
  settings.height = 60;
  for (bool shadows : {true, false}) {
    SCOPED_TRACE(shadows ? "shadows" : "no shadows");
    settings.shadows = shadows;
    Capture cap;
    ASSERT_TRUE(Render(cap));
    const float under = Luma(PixelAt(cap, Point3(0, 0, 0)));
    const float open = Luma(PixelAt(cap, Point3(8, 0, 0)));
    if (shadows)
      EXPECT_LT(under, open * 0.5f);
    else
      EXPECT_NEAR(under, open, 0.01f);
  }
}

// A coarse smooth-shaded sphere alone, lit from the side: nothing shadows it, so shadows
// change no pixel of it, not even the facets by the terminator whose flat face is turned
// from the light while their smooth normals still catch it; and a box in the light's way
// still shadows it.
TEST_F(RenderTest, CoarseSphereCastsNoShadowOnItself) {
  Mesh sphere;
  BuildSphereMesh(sphere, 10, 12);
  auto* mtl = new StdMtl();
  mtl->diffuse = Color(1, 1, 1);
  mtl->SetOwnAmbient(Color(0, 0, 0));
  AddMesh(sphere, _T("ball"), Matrix3(), mtl);
  auto* light = new DirectLight();
  light->shadowBias = 0.0f;
  AddLight(light, LookAt(Point3(40, -10, 12), Point3(0, 0, 0)));
  camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
  camera->SetNodeTM(0, LookAt(Point3(0, -40, 0), Point3(0, 0, 0)));
  settings.camera = camera;
  settings.width = settings.height = 96;
  Capture lit, plain;
  settings.shadows = true;
  ASSERT_TRUE(Render(lit));
  settings.shadows = false;
  ASSERT_TRUE(Render(plain));
  int differ = 0, covered = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      const AColor a = lit.image.GetPixelColor(x, y), b = plain.image.GetPixelColor(x, y);
      covered += a.a > 0.5f;
      differ += std::fabs(Luma(a) - Luma(b)) > 0.02f;
    }
  EXPECT_GT(covered, 2000);
  EXPECT_EQ(differ, 0);

  // A box between the light and the ball still casts its shadow.
  Mesh box;
  BuildBoxMesh(box, 6, 6, 6);
  AddMesh(box, _T("box"), Matrix3::Translation(Point3(20, -11.5f, 3)), mtl);
  settings.shadows = true;
  Capture blocked;
  ASSERT_TRUE(Render(blocked));
  // A point well inside the silhouette, on the side the light faces.
  const Point3 facing = Normalize(Point3(0.6f, -0.8f, 0.2f)) * 9.5f;
  EXPECT_LT(Luma(PixelAt(blocked, facing)), 0.1f);
  EXPECT_GT(Luma(PixelAt(lit, facing)), 0.5f);
}

TEST_F(RenderTest, MultiMaterialShadesBySubMaterial) {
  auto* red = new StdMtl();
  red->diffuse = Color(1, 0, 0);
  auto* green = new StdMtl();
  green->diffuse = Color(0, 1, 0);
  auto* multi = new MultiMtl(2);
  multi->SetSubMtl(0, red);
  multi->SetSubMtl(1, green);
  LitBox(multi);
  // A second light from the camera lights the front as well.
  AddLight(new OmniLight(), Matrix3::Translation(Point3(-12, -12, 10)));
  Capture cap;
  ASSERT_TRUE(Render(cap));
  // Box material IDs: left 5 (5 mod 2 = green), front 2 (red).
  const AColor left = PixelAt(cap, Point3(-2, 0, 2));
  const AColor front = PixelAt(cap, Point3(0, -2, 2));
  EXPECT_GT(left.g, left.r);
  EXPECT_GT(front.r, front.g);
}

TEST_F(RenderTest, SupersamplingChangesEdgePixelsOnly) {
  LitBox(new StdMtl());
  Capture one, three;
  settings.supersample = 1;
  ASSERT_TRUE(Render(one));
  settings.supersample = 3;
  ASSERT_TRUE(Render(three));
  const int w = settings.width, h = settings.height;
  auto px = [](const Bitmap& b, int x, int y) {
    PixelRGBA16 p;
    b.GetPixels(x, y, 1, &p);
    return p;
  };
  auto alike = [](const PixelRGBA16& a, const PixelRGBA16& b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2 &&
           std::abs(a.a - b.a) <= 2;
  };
  int changedEdges = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = std::clamp(x + dx, 0, w - 1), ny = std::clamp(y + dy, 0, h - 1);
          edge |= !alike(px(one.image, nx, ny), px(one.image, x, y));
        }
      const bool same = alike(px(one.image, x, y), px(three.image, x, y));
      if (!edge) {
        EXPECT_TRUE(same) << x << "," << y;
      }
      if (edge && !same) ++changedEdges;
    }
  EXPECT_GT(changedEdges, 10);
}

// Colour by where in its pixel the sample was shaded: red the fraction across, green the
// fraction down, blue their product. With points of its own the renderer shades it at those
// points.
class WhereInThePixel : public Mtl {
 public:
  struct Points : Sampler {
    std::vector<std::pair<float, float>> at;
    int GetNSamples() override { return int(at.size()); }
    void GetSample(int i, float& x, float& y) override { std::tie(x, y) = at[size_t(i)]; }
  };
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x5A); }
  Sampler* GetPixelSampler(int, BOOL) override { return points.at.empty() ? nullptr : &points; }
  void Shade(ShadeContext& sc) override {
    Point3 uv, duv;
    sc.ScreenUV(uv, duv);
    const float x = uv.x / duv.x, y = (1.0f - uv.y) / duv.y;
    const float fx = x - std::floor(x), fy = y - std::floor(y);
    sc.out.c = Color(fx, fy, fx * fy);
    sc.out.t = Color(0, 0, 0);
  }
  Points points;
};

TEST_F(RenderTest, AMaterialsPixelSamplerShadesAtItsPointsAndTakesTheirMean) {
  auto* mtl = new WhereInThePixel();
  LitBox(mtl);
  struct Case {
    std::vector<std::pair<float, float>> points;
    float r, g;
  };
  const Case cases[] = {
      {{}, 0.5f, 0.5f},  // none: the pixel's one sample at its centre
      {{{0.1f, 0.2f}, {0.3f, 0.4f}}, 0.2f, 0.3f},
      {{{0.9f, 0.1f}}, 0.5f, 0.5f},  // one point shades as without a sampler
      {{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}}, 0.5f, 0.5f},
      {{{0.05f, 0.9f}, {0.15f, 0.8f}, {0.1f, 0.85f}}, 0.1f, 0.85f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points.size());
    mtl->points.at = c.points;
    Capture cap;
    ASSERT_TRUE(Render(cap));
    // Inside the front face, away from its edges.
    const AColor p = PixelAt(cap, Point3(0, -2, 2));
    EXPECT_NEAR(p.r, c.r, 0.02f);
    EXPECT_NEAR(p.g, c.g, 0.02f);
  }
}

// The renderer's own n x n samples of a pixel lie on a grid, each in the middle of its cell:
// across and down their mean is the pixel's middle, and the mean of across times down is
// the product of the means, 1/4 (on the diagonal it would be 5/16 at 2 x 2).
TEST_F(RenderTest, SupersamplesLieOnAGridOverThePixel) {
  auto* mtl = new WhereInThePixel();
  LitBox(mtl);
  for (int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    settings.supersample = n;
    Capture cap;
    ASSERT_TRUE(Render(cap));
    const AColor p = PixelAt(cap, Point3(0, -2, 2));
    EXPECT_NEAR(p.r, 0.5f, 0.005f);
    EXPECT_NEAR(p.g, 0.5f, 0.005f);
    EXPECT_NEAR(p.b, 0.25f, 0.005f);
  }
}

// A flat plane's shading normals are its face normal wherever the node puts it: turned,
// stretched along an axis the turn has tilted it against, mirrored. Normals go through the
// inverse transpose of the placement; through the placement itself a plane turned 45
// degrees and stretched twice in z would shade with normals 37 degrees off its face.
TEST_F(RenderTest, ShadingNormalsOfAPlacedPlaneAreItsFaceNormal) {
  // Red: the cosine between the shading normal and the face's.
  struct Agreement : WhereInThePixel {
    void Shade(ShadeContext& sc) override {
      sc.out.c = Color(DotProd(Normalize(sc.Normal()), Normalize(sc.GNormal())), 0, 0);
      sc.out.t = Color(0, 0, 0);
    }
  };
  const float quarter = 3.14159265f / 4.0f;
  struct Case {
    const char* what;
    Matrix3 tm;
  } cases[] = {
      {"in place", Matrix3()},
      {"turned", Matrix3::RotateX(quarter)},
      {"stretched evenly", Matrix3::RotateX(quarter) * Matrix3::Scale(Point3(2, 2, 2))},
      {"turned, then stretched in z", Matrix3::RotateX(quarter) * Matrix3::Scale(Point3(1, 1, 2))},
      {"turned, then squeezed in y and mirrored in x",
       Matrix3::RotateX(quarter) * Matrix3::Scale(Point3(-1, 0.5f, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    Mesh plane;
    BuildPlaneMesh(plane, 10, 10);
    AddMesh(plane, _T("plane"), c.tm, new Agreement());
    camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
    camera->SetNodeTM(0, LookAt(Point3(0, -20, 30), Point3(0, 0, 0)));
    settings.camera = camera;
    settings.width = settings.height = 1;
    Capture cap;
    ASSERT_TRUE(Render(cap));
    const AColor p = cap.image.GetPixelColor(0, 0);
    EXPECT_FLOAT_EQ(p.a, 1.0f);
    EXPECT_NEAR(p.r, 1.0f, 1e-4f);
  }
}

// A map of one colour and coverage everywhere.
class OneColourMap : public Texmap {
 public:
  explicit OneColourMap(const AColor& c) : c_(c) {}
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x5B); }
  AColor EvalColor(ShadeContext&) override { return c_; }

 private:
  AColor c_;
};

// One pixel looking straight at a point of the ground, so the pixel's one sample lies on it:
// the host's lights and the standard material against values worked out by hand. Omni lights
// hang 10 above the point (no fall-off with distance, N.L = 1); a spot hangs there too, its
// axis tilted away by an angle, with a hotspot of 40 and a fall-off of 80 degrees (half
// angles 20 and 40): between them it fades smoothly, x = (cos a - cos 40) / (cos 20 - cos 40)
// weighted by x x (3 - 2 x).
TEST_F(RenderTest, LightsAndTheStandardMaterialByHand) {
  const Point3 at(3, 2, 0);
  struct Case {
    const char* what;
    bool standard;           // else no material: flat grey 0.5 lit by diffuse light
    float self;              // the standard material's self-illumination
    float ambient;           // the render's ambient light
    float omni;              // an omni light's intensity, 0 for none
    float noDiffuse;         // the intensity of an omni that lights no diffuse, 0 for none
    float spotDegrees;       // the spot's tilt, 0 for no spot
    float level;             // the standard material's specular level
    float r, g;
    float opacity = 1;       // the standard material's opacity
    float omniSide = 0;      // how far the omni light hangs beside the point along x
    float background = 0;    // the render's background grey
    float mapAlpha = 0;      // a diffuse map (0.2, 0.8, 0.4) of this coverage, 0 for none
    float boxHeight = 0;     // a small box this high over the point, 0 for none
  } cases[] = {
      // 0.1 x ambient colour 0.5 + diffuse (0.6, 0.4) x 0.5
      {"standard, lit", true, 0, 0.1f, 0.5f, 0, 0, 0, 0.35f, 0.25f},
      // half the lit colour and half the diffuse colour
      {"standard, half self-illuminated", true, 0.5f, 0.1f, 0.5f, 0, 0, 0, 0.475f, 0.325f},
      {"standard, self-illuminated", true, 1, 0.1f, 0.5f, 0, 0, 0, 0.6f, 0.4f},
      {"standard, beside a light for no diffuse", true, 0, 0.1f, 0.5f, 1, 0, 0, 0.35f, 0.25f},
      // Seen from (0, -5, 20) away, the half vector meets the normal at N.H = 0.992508;
      // glossiness 0.25 is the power 2^3.25 = 9.513657, level 0.5 doubled is 1: the lit
      // colour + 0.5 x 0.992508^9.513657 x specular 0.9 = + 0.418928.
      {"standard, with a highlight", true, 0, 0.1f, 0.5f, 0, 0, 0.5f, 0.768928f, 0.668928f},
      // 0.5 x (0.1 + 0.5)
      {"no material, lit", false, 0, 0.1f, 0.5f, 0, 0, 0, 0.3f, 0.3f},
      {"no material, beside a light for no diffuse", false, 0, 0.1f, 0.5f, 1, 0, 0, 0.3f, 0.3f},
      {"no material, inside the hotspot", false, 0, 0, 0, 0, 10, 0, 0.5f, 0.5f},
      // x = 0.807744, 0.5 x 0.903326
      {"no material, near the hotspot", false, 0, 0, 0, 0, 25, 0, 0.451663f, 0.451663f},
      // x = 0.305834, 0.5 x 0.223392
      {"no material, near the fall-off", false, 0, 0, 0, 0, 35, 0, 0.111696f, 0.111696f},
      {"no material, beyond the fall-off", false, 0, 0, 0, 0, 45, 0, 0, 0},
      // The omni 7.5 aside and 10 above: 12.5 away, N.L = 10 / 12.5 = 0.8.
      // 0.1 x 0.5 + 0.5 x 0.8 x (0.6, 0.4)
      {"standard, an omni at an angle", true, 0, 0.1f, 0.5f, 0, 0, 0, 0.29f, 0.21f, 1, 7.5f},
      // 0.5 x (0.1 + 0.5 x 0.8)
      {"no material, an omni at an angle", false, 0, 0.1f, 0.5f, 0, 0, 0, 0.25f, 0.25f, 1, 7.5f},
      // Half the lit colour; the other half is the background behind, black.
      {"standard, half opaque", true, 0, 0.1f, 0.5f, 0, 0, 0, 0.175f, 0.125f, 0.5f},
      // The highlight is not thinned: 0.5 x lit + 0.418928 + 0.5 x the background 0.2
      {"standard, half opaque with a highlight before grey", true, 0, 0.1f, 0.5f, 0, 0, 0.5f,
       0.693928f, 0.643928f, 0.5f, 0, 0.2f},
      // The map lies over the diffuse colour by its coverage: kd = (0.4, 0.6), lit as above.
      {"standard, half covered by its diffuse map", true, 0, 0.1f, 0.5f, 0, 0, 0, 0.25f, 0.35f, 1, 0, 0,
       0.5f},
      // A box between the omni and the point leaves the ambient light only: 0.5 x 0.1; one
      // beyond the omni is no shadow of it.
      {"no material, a box under the omni", false, 0, 0.1f, 0.5f, 0, 0, 0, 0.05f, 0.05f, 1, 0, 0, 0, 5},
      {"no material, a box over the omni", false, 0, 0.1f, 0.5f, 0, 0, 0, 0.3f, 0.3f, 1, 0, 0, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    Mesh plane;
    BuildPlaneMesh(plane, 40, 40);
    StdMtl* mtl = nullptr;
    if (c.standard) {
      mtl = new StdMtl();
      mtl->diffuse = Color(0.6f, 0.4f, 0.2f);
      mtl->SetOwnAmbient(Color(0.5f, 0.5f, 0.5f));
      mtl->selfIllumination = c.self;
      mtl->specularLevel = c.level;
      mtl->opacity = c.opacity;
      if (c.mapAlpha > 0) mtl->SetSubTexmap(0, new OneColourMap(AColor(0.2f, 0.8f, 0.4f, c.mapAlpha)));
    }
    AddMesh(plane, _T("ground"), Matrix3(), mtl);
    if (c.boxHeight > 0) {
      // Beside the camera's line of sight, which passes it on the camera's side.
      Mesh box;
      BuildBoxMesh(box, 1.5f, 1.5f, 1.5f);
      AddMesh(box, _T("box"), Matrix3::Translation(at + Point3(0, 0, c.boxHeight)), nullptr);
    }
    const Point3 above = at + Point3(0, 0, 10);
    if (c.omni > 0) {
      auto* omni = new OmniLight();
      omni->intensity = c.omni;
      AddLight(omni, Matrix3::Translation(above + Point3(c.omniSide, 0, 0)));
    }
    if (c.noDiffuse > 0) {
      auto* omni = new OmniLight();
      omni->intensity = c.noDiffuse;
      omni->affectDiffuse = false;
      AddLight(omni, Matrix3::Translation(above));
    }
    if (c.spotDegrees > 0) {
      auto* spot = new SpotLight();
      spot->hotspot = 40;
      spot->falloff = 80;
      const float tilt = std::tan(c.spotDegrees * 3.14159265f / 180.0f) * 10.0f;
      AddLight(spot, LookAt(above, at + Point3(tilt, 0, 0)));
    }
    camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
    camera->SetNodeTM(0, LookAt(at + Point3(0, -5, 20), at));
    settings.camera = camera;
    settings.width = settings.height = 1;
    settings.ambient = Color(c.ambient, c.ambient, c.ambient);
    settings.background = Color(c.background, c.background, c.background);
    Capture cap;
    ASSERT_TRUE(Render(cap));
    const AColor p = cap.image.GetPixelColor(0, 0);
    EXPECT_NEAR(p.r, c.r, 2e-4f);
    EXPECT_NEAR(p.g, c.g, 2e-4f);
    EXPECT_NEAR(p.a, c.opacity, 2e-4f);
  }
}

// The same point of the ground, each light and material setting changed alone from one
// plain set-up and worked out by hand, through the z-buffer and through rays alike. The
// set-up: an omni light of 1 hangs 10 over the point; the render's ambient light is
// (0.1, 0.2, 0.4); the material's ambient colour is (0.5, 0.25, 0.125), diffuse
// (0.4, 0.2, 0.1), specular (0.2, 0.3, 0.1), glossiness 0.25, no highlight: (0.05, 0.05,
// 0.05) + (0.4, 0.2, 0.1). Every channel differs, so a channel read from another shows.
// Highlights: N.H = 0.992508 (see above); glossiness 0.25 is the power 9.513657
// (N.H^p = 0.930951), 0.5 the power 45.254834 (0.711524), 0 the power 2 (0.985071); a
// level of 0.25 is doubled to 0.5.
TEST_F(RenderTest, EachLightAndMaterialSettingAloneByHand) {
  const Point3 at(3, 2, 0);
  struct Rig {
    StdMtl& mtl;
    GenLight& light;
    RenderSettings& settings;
  };
  struct Case {
    const char* what;
    Color expect;
    std::function<void(Rig&)> change;  // none: as set up
    LightType kind = LIGHT_OMNI;
    Point3 light{0, 0, 10};  // from the point
    Point3 aim{0, 0, 0};     // spots and directional lights, from the point
    float boxHeight = 0;     // a small box this high over the point, 0 for none
  } cases[] = {
      {"as set up", {0.45f, 0.25f, 0.15f}, {}},
      {"a light colour", {0.45f, 0.15f, 0.075f},
       [](Rig& r) { r.light.color = Color(1, 0.5f, 0.25f); }},
      {"a light of 1.5", {0.65f, 0.35f, 0.2f}, [](Rig& r) { r.light.intensity = 1.5f; }},
      {"a light that is off", {0.05f, 0.05f, 0.05f}, [](Rig& r) { r.light.on = false; }},
      // Its colour joins the ambient light: (0.5, 0.4, 1.2) x the ambient colour.
      {"an ambient-only light", {0.25f, 0.1f, 0.15f},
       [](Rig& r) {
         r.light.ambientOnly = true;
         r.light.color = Color(0.4f, 0.2f, 0.8f);
       }},
      {"twice as far: no fall-off with distance", {0.45f, 0.25f, 0.15f}, {}, LIGHT_OMNI,
       {0, 0, 20}},
      // + 0.5 x 0.930951 x the specular colour
      {"a specular level of 0.25", {0.543095f, 0.389643f, 0.196548f},
       [](Rig& r) { r.mtl.specularLevel = 0.25f; }},
      {"a specular level of 1", {0.82238f, 0.80857f, 0.33619f},
       [](Rig& r) { r.mtl.specularLevel = 1; }},
      {"glossiness 0.5", {0.521152f, 0.356729f, 0.185576f},
       [](Rig& r) {
         r.mtl.specularLevel = 0.25f;
         r.mtl.glossiness = 0.5f;
       }},
      {"glossiness 0", {0.548507f, 0.397761f, 0.199254f},
       [](Rig& r) {
         r.mtl.specularLevel = 0.25f;
         r.mtl.glossiness = 0;
       }},
      {"a highlight from a light for no specular", {0.45f, 0.25f, 0.15f},
       [](Rig& r) {
         r.mtl.specularLevel = 0.25f;
         r.light.affectSpecular = false;
       }},
      {"a highlight from a light for no diffuse", {0.143095f, 0.189643f, 0.0965475f},
       [](Rig& r) {
         r.mtl.specularLevel = 0.25f;
         r.light.affectDiffuse = false;
       }},
      // A directional light lights along its axis wherever it is.
      {"directional, aside, shining straight down", {0.45f, 0.25f, 0.15f}, {},
       LIGHT_DIRECTIONAL, {30, 0, 10}, {30, 0, 0}},
      {"directional, 60 degrees from the normal", {0.25f, 0.15f, 0.1f}, {}, LIGHT_DIRECTIONAL,
       {17.320508f, 0, 10}},
      // Half angles 5 and 10, the point 7.5 degrees off the axis: x = 0.5 (nearly), weighted
      // 0.623167.
      {"a narrow spot, the point between its cones", {0.299267f, 0.174633f, 0.112317f},
       [](Rig& r) {
         r.light.hotspot = 10;
         r.light.falloff = 20;
       },
       LIGHT_SPOT, {0, 0, 10}, {1.316525f, 0, 0}},
      {"a box under the light", {0.05f, 0.05f, 0.05f}, {}, LIGHT_OMNI, {0, 0, 10}, {}, 5},
      {"a box under a light that casts no shadow", {0.45f, 0.25f, 0.15f},
       [](Rig& r) { r.light.castShadows = false; }, LIGHT_OMNI, {0, 0, 10}, {}, 5},
      {"a box under the light, shadows off in the render", {0.45f, 0.25f, 0.15f},
       [](Rig& r) { r.settings.shadows = false; }, LIGHT_OMNI, {0, 0, 10}, {}, 5},
      // The shadow ray leaves 7 over the point, past the box's top.
      {"a box under the light, a bias past it", {0.45f, 0.25f, 0.15f},
       [](Rig& r) { r.light.shadowBias = 7; }, LIGHT_OMNI, {0, 0, 10}, {}, 5},
      {"a box under a directional light", {0.05f, 0.05f, 0.05f}, {}, LIGHT_DIRECTIONAL,
       {0, 0, 10}, {}, 5},
      {"a box under a spot", {0.05f, 0.05f, 0.05f}, {}, LIGHT_SPOT, {0, 0, 10}, {}, 5},
      {"a diffuse map over all", {0.25f, 0.85f, 0.45f},
       [](Rig& r) { r.mtl.SetSubTexmap(0, new OneColourMap(AColor(0.2f, 0.8f, 0.4f, 1))); }},
      // Locked, the ambient colour is the diffuse one: (0.1, 0.2, 0.4) x (0.4, 0.2, 0.1).
      {"ambient locked to diffuse", {0.44f, 0.24f, 0.14f}, [](Rig& r) { r.mtl.lockAmbientDiffuse = true; }},
      // A map of coverage 0.75 over both colours by their locks: diffuse (0.25, 0.65, 0.325);
      // ambient the same when both are locked, (0.275, 0.6625, 0.33125) over its own colour.
      {"a diffuse map over the locked ambient", {0.275f, 0.78f, 0.455f},
       [](Rig& r) {
         r.mtl.SetSubTexmap(0, new OneColourMap(AColor(0.2f, 0.8f, 0.4f, 0.75f)));
         r.mtl.lockAmbientDiffuse = r.mtl.lockAmbientDiffuseMap = true;
       }},
      {"a diffuse map over the ambient's own colour", {0.2775f, 0.7825f, 0.4575f},
       [](Rig& r) {
         r.mtl.SetSubTexmap(0, new OneColourMap(AColor(0.2f, 0.8f, 0.4f, 0.75f)));
         r.mtl.lockAmbientDiffuseMap = true;
       }},
      {"a diffuse map, the ambient locked to the colour only", {0.24f, 0.84f, 0.44f},
       [](Rig& r) {
         r.mtl.SetSubTexmap(0, new OneColourMap(AColor(0.2f, 0.8f, 0.4f, 1)));
         r.mtl.lockAmbientDiffuse = true;
       }},
      {"a diffuse map switched off", {0.45f, 0.25f, 0.15f},
       [](Rig& r) {
         r.mtl.SetSubTexmap(0, new OneColourMap(AColor(0.2f, 0.8f, 0.4f, 1)));
         r.mtl.SetDiffuseMapOn(false);
       }},
      // + 0.5 x (0.2, 0.4, 0.6): by the amount, or by the map's coverage.
      {"half a reflection map", {0.55f, 0.45f, 0.45f},
       [](Rig& r) {
         r.mtl.SetSubTexmap(1, new OneColourMap(AColor(0.2f, 0.4f, 0.6f, 1)));
         r.mtl.reflectionAmount = 0.5f;
       }},
      {"a reflection map of half coverage", {0.55f, 0.45f, 0.45f},
       [](Rig& r) { r.mtl.SetSubTexmap(1, new OneColourMap(AColor(0.2f, 0.4f, 0.6f, 0.5f))); }},
      {"a reflection map switched off", {0.45f, 0.25f, 0.15f},
       [](Rig& r) {
         r.mtl.SetSubTexmap(1, new OneColourMap(AColor(0.2f, 0.4f, 0.6f, 1)));
         r.mtl.SetReflectionMapOn(false);
       }},
  };
  for (const Case& c : cases) {
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (rays ? ", rays" : ", z-buffer"));
      Clear();
      Mesh plane;
      BuildPlaneMesh(plane, 40, 40);
      auto* mtl = new StdMtl();
      mtl->SetOwnAmbient(Color(0.5f, 0.25f, 0.125f));
      mtl->diffuse = Color(0.4f, 0.2f, 0.1f);
      mtl->specular = Color(0.2f, 0.3f, 0.1f);
      AddMesh(plane, _T("ground"), Matrix3(), mtl);
      if (c.boxHeight > 0) {
        Mesh box;
        BuildBoxMesh(box, 1.5f, 1.5f, 1.5f);
        AddMesh(box, _T("box"), Matrix3::Translation(at + Point3(0, 0, c.boxHeight)), nullptr);
      }
      GenLight* light = c.kind == LIGHT_SPOT          ? static_cast<GenLight*>(new SpotLight())
                        : c.kind == LIGHT_DIRECTIONAL ? static_cast<GenLight*>(new DirectLight())
                                                      : new OmniLight();
      camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
      camera->SetNodeTM(0, LookAt(at + Point3(0, -5, 20), at));
      settings = RenderSettings();
      settings.camera = camera;
      settings.width = settings.height = 1;
      settings.ambient = Color(0.1f, 0.2f, 0.4f);
      settings.rayTracePrimary = rays;
      Rig rig{*mtl, *light, settings};
      if (c.change) c.change(rig);
      // Straight down is the node's own -Z.
      const Point3 down = c.aim - c.light;
      AddLight(light, down.x == 0 && down.y == 0 ? Matrix3::Translation(at + c.light)
                                                 : LookAt(at + c.light, at + c.aim));
      Capture cap;
      ASSERT_TRUE(Render(cap));
      const AColor p = cap.image.GetPixelColor(0, 0);
      EXPECT_NEAR(p.r, c.expect.r, 2e-4f);
      EXPECT_NEAR(p.g, c.expect.g, 2e-4f);
      EXPECT_NEAR(p.b, c.expect.b, 2e-4f);
      EXPECT_FLOAT_EQ(p.a, 1.0f);
    }
  }
}

// The ground seen from underneath, lit from there: a one-sided material leaves the
// background, a two-sided one shades its back with the normals turned to the viewer, as
// its front would be lit from above (see the set-up above); through a multi-material the
// side of the face's own sub-material counts. The z-buffer and rays alike.
TEST_F(RenderTest, ATwoSidedMaterialShowsItsBack) {
  const Point3 at(3, 2, 0);
  struct Case {
    const char* what;
    bool twoSided, multi;
    AColor expect;
    MtlID id = 3;  // the faces' material ID, through a multi-material
  } cases[] = {
      {"one-sided", false, false, AColor(0.2f, 0.3f, 0.4f, 0)},
      {"two-sided", true, false, AColor(0.45f, 0.25f, 0.15f, 1)},
      {"the face's sub-material two-sided, the others not", true, true, AColor(0.45f, 0.25f, 0.15f, 1)},
      {"the face's sub-material one-sided, the others not", false, true, AColor(0.2f, 0.3f, 0.4f, 0)},
      // An ID past the sub-materials wraps round to the fourth.
      {"an ID past the sub-materials, its sub-material two-sided", true, true, AColor(0.45f, 0.25f, 0.15f, 1), 11},
      {"an ID past the sub-materials, its sub-material one-sided", false, true, AColor(0.2f, 0.3f, 0.4f, 0), 11},
  };
  for (const Case& c : cases) {
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (rays ? ", rays" : ", z-buffer"));
      Clear();
      Mesh plane;
      BuildPlaneMesh(plane, 40, 40);
      auto make = [](bool twoSided) {
        auto* mtl = new StdMtl();
        mtl->SetOwnAmbient(Color(0.5f, 0.25f, 0.125f));
        mtl->diffuse = Color(0.4f, 0.2f, 0.1f);
        mtl->twoSided = twoSided;
        return mtl;
      };
      Mtl* mtl = nullptr;
      if (!c.multi) {
        mtl = make(c.twoSided);
      } else {
        // The faces' sub-material is the fourth; every other one is the other way.
        for (int f = 0; f < plane.numFaces(); ++f) plane.face(f).setMatID(c.id);
        auto* multi = new MultiMtl(8);
        for (int i = 0; i < 8; ++i) multi->SetSubMtl(i, make(i == 3 ? c.twoSided : !c.twoSided));
        mtl = multi;
      }
      AddMesh(plane, _T("ground"), Matrix3(), mtl);
      AddLight(new OmniLight(), Matrix3::Translation(at - Point3(0, 0, 10)));
      camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
      camera->SetNodeTM(0, LookAt(at + Point3(0, -5, -20), at));
      settings = RenderSettings();
      settings.camera = camera;
      settings.width = settings.height = 1;
      settings.ambient = Color(0.1f, 0.2f, 0.4f);
      settings.background = Color(0.2f, 0.3f, 0.4f);
      settings.rayTracePrimary = rays;
      Capture cap;
      ASSERT_TRUE(Render(cap));
      const AColor p = cap.image.GetPixelColor(0, 0);
      EXPECT_NEAR(p.r, c.expect.r, 2e-4f);
      EXPECT_NEAR(p.g, c.expect.g, 2e-4f);
      EXPECT_NEAR(p.b, c.expect.b, 2e-4f);
      EXPECT_FLOAT_EQ(p.a, c.expect.a);
    }
  }
}

// A plane 100 x 50 at 100 in front of a lens of 90 degrees, or of an orthographic view 200
// wide, covers the middle half of an 80 x 40 image each way: columns 20 to 59, rows 10 to
// 29; the lens spans the image's width and pixels stay square. Tilted 60 degrees about x,
// its far half beyond a far plane through its middle, the orthographic view shows the near
// half only, 12.5 high: rows 20 to 24. The z-buffer and rays alike.
TEST_F(RenderTest, TheLensSpansTheWidthAndTheFarPlaneCutsFaces) {
  struct Case {
    const char* what;
    bool ortho;
    float tilt, yon;
    int x0, x1, y0, y1;
  } cases[] = {
      {"perspective", false, 0, 1e6f, 20, 59, 10, 29},
      {"orthographic", true, 0, 1e6f, 20, 59, 10, 29},
      {"orthographic, tilted through the far plane", true, 60, 100, 20, 59, 20, 24},
  };
  settings.width = 80;
  settings.height = 40;
  settings.fov = 3.14159265f / 2.0f;
  settings.orthoWidth = 200;
  for (const Case& c : cases) {
    Clear();
    AddTiltedPlane(c.tilt);
    settings.orthographic = c.ortho;
    settings.yon = c.yon;
    ExpectBothPathsCover(c.what, c.x0, c.x1, c.y0, c.y1);
  }
}

// The same plane seen through a camera object rather than the render's own view: the
// frame takes the lens, the orthographic width and the clipping distances from the camera.
// A lens of 60 degrees puts the plane's edges 34.641 and 17.321 pixels from the middle;
// a view 400 wide shows it a quarter as wide as the image; pixels of aspect 0.5 show it
// half as many rows high. Tilted 60 degrees the
// orthographic view keeps its near half (rows 20 to 24) before a far plane through its
// middle and its far half (rows 15 to 19) behind a near plane there; a plane beyond the
// far plane or before the near one is not seen at all.
TEST_F(RenderTest, ACamerasLensWidthAndClippingDistancesShapeTheView) {
  struct Case {
    const char* what;
    float fovDegrees;
    bool ortho;
    float width, tilt, hither, yon;
    float aspect;        // the render's pixel aspect
    int x0, x1, y0, y1;  // x1 below x0: nothing covered
  } cases[] = {
      {"a lens of 90 degrees", 90, false, 100, 0, 0.1f, 1e6f, 1, 20, 59, 10, 29},
      {"a lens of 60 degrees", 60, false, 100, 0, 0.1f, 1e6f, 1, 5, 74, 3, 36},
      // Pixels half as tall as wide: the plane half as many rows high.
      {"a lens of 90 degrees, pixels of aspect 0.5", 90, false, 100, 0, 0.1f, 1e6f, 0.5f, 20, 59, 15, 24},
      {"orthographic, 200 wide", 45, true, 200, 0, 0.1f, 1e6f, 1, 20, 59, 10, 29},
      {"orthographic, 400 wide", 45, true, 400, 0, 0.1f, 1e6f, 1, 30, 49, 15, 24},
      {"orthographic, 200 wide, pixels of aspect 0.5", 45, true, 200, 0, 0.1f, 1e6f, 0.5f, 20, 59, 15, 24},
      {"orthographic, tilted, a far plane through it", 45, true, 200, 60, 0.1f, 100, 1, 20, 59, 20, 24},
      {"orthographic, tilted, a near plane through it", 45, true, 200, 60, 100, 1e6f, 1, 20, 59, 15, 19},
      {"a near plane beyond the plane", 90, false, 100, 0, 101, 1e6f, 1, 80, -1, 40, -1},
      {"a far plane before the plane", 90, false, 100, 0, 0.1f, 99, 1, 80, -1, 40, -1},
  };
  for (const Case& c : cases) {
    Clear();
    AddTiltedPlane(c.tilt);
    auto* lens = new CameraObject();
    lens->fov = c.fovDegrees * 3.14159265f / 180.0f;
    lens->orthographic = c.ortho;
    lens->orthoWidth = c.width;
    lens->hither = c.hither;
    lens->yon = c.yon;
    // 100 over the plane, looking down its -Z.
    camera = GetCOREInterface()->CreateObjectNode(lens, _T("camera"));
    camera->SetNodeTM(0, Matrix3::Translation(Point3(0, 0, 100)));
    settings = RenderSettings();
    settings.camera = camera;
    settings.width = 80;
    settings.height = 40;
    settings.pixelAspect = c.aspect;
    ExpectBothPathsCover(c.what, c.x0, c.x1, c.y0, c.y1);
  }
}

// An orthographic view one unit to the pixel, 4 x 1 pixels, over a plane whose edge lies
// 0.3 into the second pixel: of n x n samples on a grid over that pixel, the columns whose
// middle lies past 0.3 see the plane, 1, 1/2, 2/3 and 3/4 of them for n = 1 to 4. The
// pixel's coverage and colour are the means over its samples: the plane's flat grey
// (0.5 x the ambient light) times that share, over black.
TEST_F(RenderTest, APixelsCoverageAndColourAreTheMeansOfItsSamples) {
  const float shares[] = {1, 0.5f, 2.0f / 3.0f, 0.75f};
  for (int n = 1; n <= 4; ++n) {
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (rays ? ", rays" : ", z-buffer"));
      Clear();
      Mesh plane;
      BuildPlaneMesh(plane, 10, 10);
      AddMesh(plane, _T("plane"), Matrix3::Translation(Point3(4.3f, 0, 0)), nullptr);
      settings = RenderSettings();
      settings.orthographic = true;
      settings.orthoWidth = 4;
      settings.width = 4;
      settings.height = 1;
      settings.ambient = Color(0.2f, 0.4f, 0.6f);
      settings.supersample = n;
      settings.rayTracePrimary = rays;
      Capture cap;
      ASSERT_TRUE(Render(cap));
      const float share = shares[n - 1];
      const struct {
        int x;
        float cover;
      } pixels[] = {{0, 0}, {1, share}, {2, 1}};
      for (const auto& px : pixels) {
        const AColor p = cap.image.GetPixelColor(px.x, 0);
        EXPECT_NEAR(p.a, px.cover, 1e-4f) << px.x;
        EXPECT_NEAR(p.r, 0.1f * px.cover, 1e-4f) << px.x;
        EXPECT_NEAR(p.g, 0.2f * px.cover, 1e-4f) << px.x;
        EXPECT_NEAR(p.b, 0.3f * px.cover, 1e-4f) << px.x;
      }
    }
  }
}

// Where a pixel's own sampling points fall beside the face its centre hit, they are shaded
// on that face's nearest point, never on the face's plane beyond its edges.
TEST_F(RenderTest, SamplerPointsBesideTheHitFaceAreShadedOnIt) {
  struct Corners : WhereInThePixel {
    void Shade(ShadeContext& sc) override {
      const Point3 b = sc.BarycentricCoords();
      const float lo = std::min({b.x, b.y, b.z}), sum = b.x + b.y + b.z;
      if (lo < -1e-5f || std::fabs(sum - 1.0f) > 1e-4f) ++outside;
      ++shaded;
      sc.out.c = Color(1, 1, 1);
      sc.out.t = Color(0, 0, 0);
    }
    std::atomic<int> outside{0}, shaded{0};
  };
  auto* mtl = new Corners();
  mtl->points.at = {{0.02f, 0.02f}, {0.98f, 0.02f}, {0.02f, 0.98f}, {0.98f, 0.98f}};
  LitBox(mtl);
  Capture cap;
  ASSERT_TRUE(Render(cap));
  EXPECT_GT(mtl->shaded.load(), 1000);
  EXPECT_EQ(mtl->outside.load(), 0);
}

TEST_F(RenderTest, TheStandardMaterialsSamplerIsAGridOfItsSize) {
  auto* m = new StdMtl();
  EXPECT_EQ(m->GetPixelSampler(0, FALSE), nullptr);
  m->superSample = 1;
  EXPECT_EQ(m->GetPixelSampler(0, FALSE), nullptr) << "one point is no sampling of its own";
  m->superSample = 3;
  Sampler* s = m->GetPixelSampler(0, TRUE);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetNSamples(), 9);
  float x = 0, y = 0;
  s->GetSample(5, x, y);
  EXPECT_FLOAT_EQ(x, 2.5f / 3.0f);
  EXPECT_FLOAT_EQ(y, 1.5f / 3.0f);
  RemapDir remap;
  auto* copy = static_cast<StdMtl*>(remap.CloneRef(m));
  EXPECT_EQ(copy->superSample, 3);
  copy->DeleteMe();
  m->DeleteMe();
}

// Tens of thousands of triangles, so the ray structure is built in parallel and deep: the
// ray path must find the same nearest faces as the z-buffer, which tests every triangle of
// a tile, and cast the same shadows.
TEST_F(RenderTest, RaysAndZBufferSeeTheSameDenseScene) {
  Mesh torus, ground;
  BuildTorusMesh(torus, 4.0f, 1.5f, 48, 24);
  BuildPlaneMesh(ground, 120, 120, 40);
  AddMesh(ground, _T("ground"), Matrix3::Translation(Point3(0, 0, -3)), new StdMtl());
  int triangles = ground.numFaces();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      AddMesh(torus, _T("torus"),
              Matrix3::RotateX(0.3f * x) * Matrix3::RotateY(0.2f * y) *
                  Matrix3::Translation(Point3((x - 2.5f) * 9.0f, (y - 2.5f) * 9.0f, 0)),
              new StdMtl());
      triangles += torus.numFaces();
    }
  ASSERT_GT(triangles, 65536);
  AddLight(new DirectLight(), LookAt(Point3(30, -20, 60), Point3(0, 0, 0)));
  camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
  camera->SetNodeTM(0, LookAt(Point3(10, -70, 45), Point3(0, 0, 0)));
  settings.camera = camera;
  settings.width = 160;
  settings.height = 120;
  settings.ambient = Color(0.1f, 0.1f, 0.1f);
  Capture zbuffer, rays;
  settings.rayTracePrimary = false;
  ASSERT_TRUE(Render(zbuffer));
  settings.rayTracePrimary = true;
  ASSERT_TRUE(Render(rays));
  int differ = 0, shadowed = 0;
  for (int y = 0; y < settings.height; ++y)
    for (int x = 0; x < settings.width; ++x) {
      PixelRGBA16 a, b;
      zbuffer.image.GetPixels(x, y, 1, &a);
      rays.image.GetPixels(x, y, 1, &b);
      differ += !(a == b);
      shadowed += Luma(zbuffer.image.GetPixelColor(x, y)) < 0.06f;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(shadowed, 500);  // the shadows are there to compare
}

// An element that marks every lit sample red.
class MarkElement : public MaxRenderElement {
 public:
  void PostIllum(ShadeContext& sc, IllumParams&) override {
    sc.out.elementVals[ShadeOutputIndex()] = AColor(1, 0, 0, 1);
  }
};

TEST_F(RenderTest, RenderElementIsFilledFromItsSlot) {
  LitBox(new StdMtl());
  auto* off = new MarkElement();
  off->SetEnabled(FALSE);
  auto* mark = new MarkElement();
  GetRenderElementMgr()->AddRenderElement(off);
  GetRenderElementMgr()->AddRenderElement(mark);
  Capture cap;
  ASSERT_TRUE(Render(cap));
  EXPECT_EQ(off->GetRenderBitmap(), nullptr);
  EXPECT_EQ(mark->ShadeOutputIndex(), 0);
  Bitmap* bm = mark->GetRenderBitmap();
  ASSERT_NE(bm, nullptr);
  ASSERT_EQ(bm->Width(), settings.width);
  const Point3 s = ToScreen(cap.context, Point3(-2, 0, 2));
  const AColor onBox = bm->GetPixelColor(int(s.x), int(s.y));
  EXPECT_FLOAT_EQ(onBox.r, 1.0f);
  EXPECT_FLOAT_EQ(onBox.a, 1.0f);
  EXPECT_EQ(bm->GetPixelColor(0, 0).a, 0.0f);
}

// ---------------------------------------------------------------------------------------
// the screen: which samples a face covers

// One colour, opaque; each element slot gets a quarter of it, so that an element's pixel
// tells its samples' mean from their sum. Shaded at points of its own when it has any.
class FlatMtl : public Mtl {
 public:
  explicit FlatMtl(Color c) : colour(c) {}
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x5C); }
  Sampler* GetPixelSampler(int, BOOL) override { return points.at.empty() ? nullptr : &points; }
  void Shade(ShadeContext& sc) override {
    sc.out.c = colour;
    sc.out.t = Color(0, 0, 0);
    for (int e = 0; e < sc.out.nElements; ++e) sc.out.elementVals[e] = AColor(colour * 0.25f, 0.25f);
  }
  Color colour;
  WhereInThePixel::Points points;
};

// A triangle given by its corners on the screen (pixels, y down).
struct ScreenTri {
  float x[3], y[3];
};

// Twice the signed area of (a, b, p) on the screen.
double EdgeOf(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

class ScreenTest : public RenderTest {
 protected:
  // A frame w x h seen straight down, orthographic, one unit to the pixel: the screen's
  // (sx, sy) is the world's (sx - w/2, h/2 - sy).
  void FlatView(int w, int h) {
    settings = RenderSettings();
    settings.orthographic = true;
    settings.orthoWidth = float(w);
    settings.width = w;
    settings.height = h;
    settings.tileSize = 8;
  }

  // The triangle as a one-sided face turned to the view, its corners at world height z (or
  // each at its own height).
  INode* AddScreenTri(const ScreenTri& t, Mtl* mtl, float z0, float z1, float z2, bool away = false) {
    const float zs[3] = {z0, z1, z2};
    Point3 p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = Point3(t.x[k] - settings.width * 0.5f, settings.height * 0.5f - t.y[k], zs[k]);
    // Counter-clockwise seen from above, or clockwise turned away.
    if ((CrossProd(p[1] - p[0], p[2] - p[0]).z < 0) != away) std::swap(p[1], p[2]);
    Mesh m;
    m.setNumVerts(3);
    for (int k = 0; k < 3; ++k) m.setVert(k, p[k]);
    m.setNumFaces(1);
    m.face(0).setVerts(0, 1, 2);
    return AddMesh(m, _T("tri"), Matrix3(), mtl);
  }
  INode* AddScreenTri(const ScreenTri& t, Mtl* mtl, float z = 0) { return AddScreenTri(t, mtl, z, z, z); }

  // The share of pixel (px, py)'s n x n samples inside the triangles (which must not overlap).
  // No sample may lie on an edge: a case that put one there would test nothing exact.
  static float Cover(const std::vector<ScreenTri>& tris, int n, int px, int py) {
    int in = 0;
    for (int k = 0; k < n * n; ++k) {
      const double sx = px + (k % n + 0.5) / n, sy = py + (k / n + 0.5) / n;
      for (const ScreenTri& t : tris) {
        double e[3];
        for (int j = 0; j < 3; ++j)
          e[j] = EdgeOf(t.x[j], t.y[j], t.x[(j + 1) % 3], t.y[(j + 1) % 3], sx, sy);
        for (int j = 0; j < 3; ++j) {
          if (e[(j + 1) % 3] * e[(j + 2) % 3] > 0) {
            EXPECT_GT(std::fabs(e[j]), 1e-3) << "a sample on an edge at " << sx << "," << sy;
          }
        }
        if ((e[0] > 0 && e[1] > 0 && e[2] > 0) || (e[0] < 0 && e[1] < 0 && e[2] < 0)) ++in;
      }
    }
    return float(in) / float(n * n);
  }

  // Renders and checks every pixel: colour and alpha the flat colour over black times the
  // share of its samples the triangles cover (n x n of them), and so each element's pixel
  // at a quarter of that. Through the z-buffer or rays as the settings say.
  void ExpectCover(const std::vector<ScreenTri>& tris, const Color& colour, int n,
                   const std::vector<MarkElement*>& elements = {}) {
    Capture cap;
    ASSERT_TRUE(Render(cap));
    ASSERT_NEAR(cap.context.xscale, 1.0f, 1e-6f) << "one unit to the pixel";
    int wrong = 0;
    for (int py = 0; py < settings.height; ++py)
      for (int px = 0; px < settings.width; ++px) {
        const float cover = Cover(tris, n, px, py);
        const AColor p = cap.image.GetPixelColor(px, py);
        const bool same = std::fabs(p.a - cover) < 1e-4f && std::fabs(p.r - colour.r * cover) < 1e-4f &&
                          std::fabs(p.g - colour.g * cover) < 1e-4f && std::fabs(p.b - colour.b * cover) < 1e-4f;
        bool elementsSame = true;
        for (MarkElement* e : elements) {
          const AColor q = e->GetRenderBitmap()->GetPixelColor(px, py);
          elementsSame = elementsSame && std::fabs(q.a - 0.25f * cover) < 1e-4f &&
                         std::fabs(q.r - 0.25f * colour.r * cover) < 1e-4f;
        }
        if (!same || !elementsSame) {
          if (++wrong <= 8)
            ADD_FAILURE() << "pixel " << px << "," << py << ": alpha " << p.a << " red " << p.r
                          << ", covered " << cover << (elementsSame ? "" : " (an element differs)");
        }
      }
    EXPECT_EQ(wrong, 0);
  }
};

// Small frames, pixel by pixel: faces in the frame's corners touching its first and last
// rows and columns, faces within one pixel, one column or one row, faces reaching past
// every edge of frames one pixel short of, at and one past a whole number of tiles, faces
// across tiles and in the last part tile. The z-buffer and rays alike, at 1 x 1 and 2 x 2
// samples, with two elements whose pixels are the means of their samples, the material
// shaded at its pixel's centre or at points of its own.
TEST_F(ScreenTest, AFaceCoversExactlyThePixelsWhoseSamplesItHolds) {
  struct Case {
    const char* what;
    int w, h;
    std::vector<ScreenTri> tris;
  } cases[] = {
      {"a 7 x 5 frame, faces in its corners", 7, 5,
       {{{0.3f, 2.9f, 0.2f}, {0.2f, 0.4f, 2.7f}},
        {{6.93f, 4.13f, 6.71f}, {4.83f, 4.91f, 2.17f}},
        {{6.07f, 6.93f, 6.6f}, {0.1f, 0.05f, 0.95f}},
        {{0.1f, 0.95f, 0.3f}, {4.05f, 4.4f, 4.95f}}}},
      {"one pixel's middle", 7, 5, {{{3.4f, 3.62f, 3.5f}, {2.4f, 2.45f, 2.62f}}}},
      {"one column and one row", 9, 6,
       {{{3.33f, 3.71f, 3.52f}, {0.8f, 0.9f, 5.9f}},
        {{0.13f, 8.9f, 8.6f}, {2.3f, 2.62f, 2.41f}}}},
      {"over every edge of 15 x 7", 15, 7, {{{-5.1f, 40.3f, -4.2f}, {-5.3f, -3.1f, 30.7f}}}},
      {"over every edge of 16 x 8", 16, 8, {{{-5.1f, 40.3f, -4.2f}, {-5.3f, -3.1f, 30.7f}}}},
      {"over every edge of 17 x 9", 17, 9, {{{-5.1f, 40.3f, -4.2f}, {-5.3f, -3.1f, 30.7f}}}},
      {"over the right and bottom edges of 16 x 16", 16, 16, {{{9.1f, 20.3f, 14.2f}, {14.3f, 9.1f, 21.7f}}}},
      {"across tiles and in the last part tile", 17, 17,
       {{{6.2f, 9.8f, 6.4f}, {6.1f, 6.3f, 9.9f}},
        {{15.1f, 16.9f, 15.6f}, {15.2f, 15.55f, 16.9f}},
        {{7.1f, 8.9f, 8.6f}, {15.3f, 16.05f, 16.9f}}}},
  };
  const Color colour(0.8f, 0.6f, 0.4f);
  for (const Case& c : cases)
    for (int run = 0; run < 8; ++run) {
      const int n = run % 2 + 1;
      const bool rays = run / 2 % 2 == 1, own = run >= 4;
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(n) + " x " + std::to_string(n) +
                   (rays ? ", rays" : ", z-buffer") + (own ? ", the material's own points" : ""));
      Clear();
      FlatView(c.w, c.h);
      settings.supersample = n;
      settings.rayTracePrimary = rays;
      auto* mtl = new FlatMtl(colour);
      if (own) mtl->points.at = {{0.2f, 0.3f}, {0.7f, 0.8f}, {0.4f, 0.6f}};
      for (const ScreenTri& t : c.tris) AddScreenTri(t, mtl);
      std::vector<MarkElement*> elements = {new MarkElement(), new MarkElement()};
      for (MarkElement* e : elements) GetRenderElementMgr()->AddRenderElement(e);
      ExpectCover(c.tris, colour, n, elements);
    }
}

// Tiles of every size the renderer takes, and sizes past them (taken as the nearest it
// takes), draw the same picture: faces one pixel wide either side of the tile edges of 8
// and of 256.
TEST_F(ScreenTest, EveryTileSizeDrawsTheSamePicture) {
  std::vector<ScreenTri> tris;
  for (int x : {6, 7, 8, 9, 15, 16, 17, 254, 255, 256, 257, 258})
    tris.push_back({{x + 0.2f, x + 0.8f, x + 0.45f}, {1.1f, 1.3f, 2.9f}});
  tris.push_back({{0.3f, 259.6f, 0.1f}, {3.1f, 3.3f, 4.8f}});
  const Color colour(0.5f, 1.0f, 0.25f);
  for (int tile : {-1, 0, 7, 8, 9, 31, 32, 33, 255, 256, 257, 1000})
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::to_string(tile) + (rays ? ", rays" : ", z-buffer"));
      Clear();
      FlatView(260, 5);
      settings.tileSize = tile;
      settings.rayTracePrimary = rays;
      auto* mtl = new FlatMtl(colour);
      for (const ScreenTri& t : tris) AddScreenTri(t, mtl);
      ExpectCover(tris, colour, 1);
    }
}

// Samples a pixel: n x n for n from 1 to 8; fewer are taken as 1, more as 8.
TEST_F(ScreenTest, SamplesAPixelAreOneToEightEachWay) {
  const std::vector<ScreenTri> tris = {{{0.37f, 6.73f, 1.91f}, {0.31f, 1.83f, 4.87f}}};
  const Color colour(1, 1, 1);
  const struct {
    int asked, taken;
  } cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {7, 7}, {8, 8}, {9, 8}, {100, 8}};
  for (const auto& c : cases)
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::to_string(c.asked) + (rays ? ", rays" : ", z-buffer"));
      Clear();
      FlatView(7, 5);
      settings.supersample = c.asked;
      settings.rayTracePrimary = rays;
      AddScreenTri(tris[0], new FlatMtl(colour));
      ExpectCover(tris, colour, c.taken);
    }
}

// A face lying on the near or the far plane is seen, one just beyond either is not; a face
// with one corner on the near plane is seen whole. Corners at quarter pixels and a face of
// 16 square pixels keep every depth exact: the view is 100 above the ground, the face at
// height 50 lies at depth 50.
TEST_F(ScreenTest, FacesOnTheNearAndFarPlanesAreSeen) {
  const ScreenTri tri = {{0.25f, 8.25f, 0.25f}, {0.25f, 0.25f, 4.25f}};
  const struct {
    const char* what;
    float hither, yon;
    float z[3];
    bool seen;
  } cases[] = {
      {"on the near plane", 50, 1000, {50, 50, 50}, true},
      {"just beyond the near plane", 50.01f, 1000, {50, 50, 50}, false},
      {"just behind the near plane", 49.99f, 1000, {50, 50, 50}, true},
      {"on the far plane", 10, 150, {-50, -50, -50}, true},
      {"just beyond the far plane", 10, 149.99f, {-50, -50, -50}, false},
      {"just before the far plane", 10, 150.01f, {-50, -50, -50}, true},
      {"one corner on the near plane", 50, 1000, {50, 0, 0}, true},
      {"one corner on the far plane", 10, 150, {-50, 0, 0}, true},
  };
  const Color colour(0.25f, 0.5f, 0.75f);
  for (const auto& c : cases)
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (rays ? ", rays" : ", z-buffer"));
      Clear();
      FlatView(8, 6);
      settings.hither = c.hither;
      settings.yon = c.yon;
      settings.rayTracePrimary = rays;
      AddScreenTri(tri, new FlatMtl(colour), c.z[0], c.z[1], c.z[2]);
      ExpectCover(c.seen ? std::vector<ScreenTri>{tri} : std::vector<ScreenTri>{}, colour, 1);
    }
}

// The nodes whose instances a callback marks as the frame begins.
INode* g_hide = nullptr;
ULONG g_hideFlag = 0;
void MarkInstance(void*, NotifyInfo* info) {
  auto* gc = static_cast<RenderGlobalContext*>(info->callParam);
  for (int i = 0; i < gc->NumRenderInstances(); ++i)
    if (RenderInstance* ri = gc->GetRenderInstance(i); ri && ri->node == g_hide) ri->flags |= g_hideFlag;
}

// An instance hidden, or kept for clipping only, is not seen: the face behind it is, by the
// z-buffer and rays alike.
TEST_F(ScreenTest, InstancesHiddenOrForClippingOnlyAreNotSeen) {
  const ScreenTri tri = {{-3.1f, 20.3f, -2.2f}, {-3.3f, -1.1f, 20.7f}};
  const Color behind(0.25f, 0.5f, 1.0f);
  RegisterNotification(MarkInstance, nullptr, NOTIFY_PRE_RENDERFRAME);
  for (ULONG flag : {ULONG(0), RINST_HIDDEN, RINST_CLIP_ONLY})
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::to_string(flag) + (rays ? ", rays" : ", z-buffer"));
      Clear();
      FlatView(7, 5);
      settings.rayTracePrimary = rays;
      AddScreenTri(tri, new FlatMtl(behind));
      const Color front(1, 1, 1);
      g_hide = AddScreenTri(tri, new FlatMtl(front), 10);
      g_hideFlag = flag;
      ExpectCover({tri}, flag ? behind : front, 1);
    }
  UnRegisterNotification(MarkInstance, nullptr);
  g_hide = nullptr;
}

// Two faces at the same depth: the z-buffer keeps the one of the node made first.
TEST_F(ScreenTest, OfTwoFacesAtOneDepthTheFirstIsSeen) {
  const ScreenTri tri = {{-3.1f, 20.3f, -2.2f}, {-3.3f, -1.1f, 20.7f}};
  for (bool redFirst : {true, false}) {
    SCOPED_TRACE(redFirst);
    Clear();
    FlatView(7, 5);
    const Color red(1, 0, 0), green(0, 1, 0);
    AddScreenTri(tri, new FlatMtl(redFirst ? red : green));
    AddScreenTri(tri, new FlatMtl(redFirst ? green : red));
    ExpectCover({tri}, redFirst ? red : green, 1);
  }
}

// A ray passes any number of faces turned away from it: behind 15, 16, 17 or 40 one-sided
// faces seen from their backs, the face beyond is seen, by rays as by the z-buffer.
TEST_F(ScreenTest, FacesTurnedAwayHideNothingHoweverMany) {
  const ScreenTri tri = {{-3.1f, 20.3f, -2.2f}, {-3.3f, -1.1f, 20.7f}};
  const Color colour(0.5f, 0.25f, 1.0f);
  for (int away : {15, 16, 17, 40})
    for (bool rays : {false, true}) {
      SCOPED_TRACE(std::to_string(away) + (rays ? ", rays" : ", z-buffer"));
      Clear();
      FlatView(7, 5);
      settings.rayTracePrimary = rays;
      AddScreenTri(tri, new FlatMtl(colour));
      auto* back = new FlatMtl(Color(1, 1, 1));
      for (int i = 1; i <= away; ++i) AddScreenTri(tri, back, float(i), float(i), float(i), true);
      ExpectCover({tri}, colour, 1);
    }
}

// ---------------------------------------------------------------------------------------
// the sequence

struct Recorded {
  int code;
  void* param;
  TimeValue time;
};
std::vector<Recorded> g_recorded;

void Record(void*, NotifyInfo* info) {
  TimeValue t = -1;
  if (info->intcode == NOTIFY_PRE_RENDERFRAME || info->intcode == NOTIFY_POST_RENDERFRAME)
    t = static_cast<RenderGlobalContext*>(info->callParam)->time;
  g_recorded.push_back({info->intcode, info->callParam, t});
}

TEST_F(RenderTest, NotificationOrderWithTheContext) {
  LitBox();
  g_recorded.clear();
  for (int code : {NOTIFY_PRE_RENDER, NOTIFY_POST_RENDER, NOTIFY_PRE_RENDERFRAME,
                   NOTIFY_POST_RENDERFRAME})
    RegisterNotification(Record, nullptr, code);
  Capture cap;
  Render(cap, {0, 160});
  UnRegisterNotification(Record, nullptr);
  ASSERT_EQ(g_recorded.size(), 6u);
  const int codes[] = {20, 22, 23, 22, 23, 21};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g_recorded[i].code, codes[i]) << i;
  EXPECT_EQ(g_recorded[0].param, nullptr);
  EXPECT_EQ(g_recorded[5].param, nullptr);
  for (int f = 0; f < 2; ++f) {
    EXPECT_NE(g_recorded[1 + 2 * f].param, nullptr);
    EXPECT_EQ(g_recorded[1 + 2 * f].param, g_recorded[2 + 2 * f].param);
    EXPECT_EQ(g_recorded[1 + 2 * f].time, f * 160);
  }
}

TEST_F(RenderTest, BadSettingsFailWithoutBroadcasting) {
  LitBox();
  g_recorded.clear();
  RegisterNotification(Record, nullptr, NOTIFY_PRE_RENDER);
  struct Case {
    const char* what;
    int width, height;
    std::vector<TimeValue> frames;
  } cases[] = {{"no width", 0, 10, {0}}, {"too tall", 10, 70000, {0}}, {"no frames", 10, 10, {}}};
  for (const Case& c : cases) {
    settings.width = c.width;
    settings.height = c.height;
    std::string error;
    EXPECT_FALSE(RenderFrames(settings, c.frames, nullptr, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  settings.width = settings.height = 10;
  settings.camera = boxNode;  // holds no camera
  EXPECT_FALSE(RenderFrames(settings, {0}));
  UnRegisterNotification(Record, nullptr);
  EXPECT_TRUE(g_recorded.empty());
}

// Sizes, pixel aspects and frame lists a render cannot take are refused before anything is
// broadcast; those at the limits render, a render of several frames says it is a sequence.
TEST_F(RenderTest, SettingsOutsideUseAreRefusedAndThoseAtTheLimitsRender) {
  LitBox();
  const std::string size = "the image size must be 1 to 65535 pixels each way";
  const std::string aspect = "the pixel aspect must be a positive number";
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    int width, height;
    float aspect;
    std::vector<TimeValue> frames;
    std::string error;  // empty: renders
  } cases[] = {
      {0, 72, 1, {0}, size},       {96, 0, 1, {0}, size},       {1, 1, 1, {0}, ""},
      {65535, 1, 1, {0}, ""},      {1, 65535, 1, {0}, ""},      {65536, 1, 1, {0}, size},
      {1, 65536, 1, {0}, size},    {96, 72, 0, {0}, aspect},    {96, 72, -1, {0}, aspect},
      {96, 72, nan, {0}, aspect},  {96, 72, inf, {0}, aspect},  {96, 72, 0.5f, {0}, ""},
      {96, 72, 1, {}, "no frames to render"},                   {96, 72, 1, {0, 160}, ""},
  };
  struct Count : RenderCallbacks {
    int frames = 0;
    std::vector<bool> sequence;
    void FrameDone(int, TimeValue, Bitmap&, RenderGlobalContext&) override {
      ++frames;
      sequence.push_back(GetRenderIsSequence());
    }
  };
  RegisterNotification(Record, nullptr, NOTIFY_PRE_RENDER);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " aspect " +
                 std::to_string(c.aspect) + " frames " + std::to_string(c.frames.size()));
    RenderSettings s = settings;
    s.width = c.width;
    s.height = c.height;
    s.pixelAspect = c.aspect;
    g_recorded.clear();
    Count count;
    std::string error;
    const bool rendered = RenderFrames(s, c.frames, &count, &error);
    EXPECT_EQ(rendered, c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(count.frames, c.error.empty() ? int(c.frames.size()) : 0);
    EXPECT_EQ(g_recorded.empty(), !c.error.empty()) << "refused before anything is broadcast";
    for (bool sequence : count.sequence) EXPECT_EQ(sequence, c.frames.size() > 1);
  }
  UnRegisterNotification(Record, nullptr);
}

// A frame takes as many elements as the shade output has slots; the rest get no slot.
TEST_F(RenderTest, ElementsPastTheShadeOutputsSlotsGetNone) {
  LitBox(new StdMtl());
  settings.width = 8;
  settings.height = 6;
  constexpr int kSlots = ShadeOutput::kMaxElements;
  RenderElementMgr* mgr = GetRenderElementMgr();
  for (int n : {kSlots - 1, kSlots, kSlots + 1}) {
    mgr->Clear();
    std::vector<MarkElement*> marks;
    for (int i = 0; i < n; ++i) {
      marks.push_back(new MarkElement());
      mgr->AddRenderElement(marks.back());
    }
    Capture cap;
    ASSERT_TRUE(Render(cap)) << n;
    for (int i = 0; i < n; ++i) {
      const bool slot = i < kSlots;
      EXPECT_EQ(marks[i]->ShadeOutputIndex(), slot ? i : -1) << n << " " << i;
      EXPECT_EQ(marks[i]->GetRenderBitmap() != nullptr, slot) << n << " " << i;
    }
  }
  mgr->Clear();
}

// A view that is usable at the first frame and not at a later one (a lens widened past use,
// an eye passing through its target between keys, a camera scaled to nothing) fails the
// render naming that frame, before anything is broadcast or any frame is done.
TEST_F(RenderTest, EveryFramesViewIsCheckedBeforeAnyFrameIsRendered) {
  LitBox();
  constexpr float kDeg = 3.14159265f / 180.0f;
  struct Case {
    const char* what;
    std::vector<std::pair<TimeValue, float>> fovKeys;  // degrees
    NodeMotion motion;
    std::vector<TimeValue> frames;
    const char* error;  // empty: renders
  } cases[] = {
      {"a lens that widens within use", {{0, 45}, {160, 90}}, {}, {0, 160}, ""},
      {"a lens that widens past use", {{0, 45}, {160, 179}}, {}, {0, 160},
       "the camera's lens or clipping distances are not usable at frame 1"},
      {"an eye that passes through its target", {}, {}, {0, 160, 320},
       "the camera's target is where its eye is at frame 1"},
      {"a camera scaled to nothing between keys", {}, {}, {0, 160, 320},
       "the camera's placement is not usable at frame 1"},
      {"a camera moved to no number", {}, {}, {0, 160}, "the camera's placement is not usable at frame 1"},
      // A time between frames is named in ticks.
      {"a lens past use between frames", {{0, 45}, {80, 179}}, {}, {0, 80},
       "the camera's lens or clipping distances are not usable at time 80 (ticks)"},
  };
  cases[2].motion.position.Set(0, Point3(-12, -12, 10));
  cases[2].motion.position.Set(320, Point3(12, 12, -6));
  cases[2].motion.target.Set(0, Point3(0, 0, 2));
  cases[3].motion.position.Set(0, Point3(0, -12, 2));
  cases[3].motion.rotation.Set(0, Point3(90 * kDeg, 0, 0));
  cases[3].motion.scale.Set(0, Point3(1, 1, 1));
  cases[3].motion.scale.Set(320, Point3(-1, 1, 1));
  cases[4].motion.position.Set(0, Point3(0, -12, 2));
  cases[4].motion.position.Set(160, Point3(std::numeric_limits<float>::quiet_NaN(), -12, 2));
  cases[4].motion.rotation.Set(0, Point3(90 * kDeg, 0, 0));
  struct Count : RenderCallbacks {
    int frames = 0;
    void FrameDone(int, TimeValue, Bitmap&, RenderGlobalContext&) override { ++frames; }
  };
  RegisterNotification(Record, nullptr, NOTIFY_PRE_RENDER);
  for (Case& c : cases) {
    auto* lens = new CameraObject();
    for (const auto& [t, degrees] : c.fovKeys) lens->fovKeys.Set(t, Point3(degrees * kDeg, 0, 0));
    INode* node = GetCOREInterface()->CreateObjectNode(lens, _T("moving camera"));
    node->SetNodeTM(0, LookAt(Point3(-12, -12, 10), Point3(0, 0, 2)));
    if (!c.motion.position.Empty()) node->SetMotion(c.motion);
    settings.camera = node;
    g_recorded.clear();
    Count count;
    std::string error;
    const bool rendered = RenderFrames(settings, c.frames, &count, &error);
    if (!*c.error) {
      EXPECT_TRUE(rendered) << c.what << ": " << error;
      EXPECT_EQ(count.frames, int(c.frames.size())) << c.what;
    } else {
      EXPECT_FALSE(rendered) << c.what;
      EXPECT_EQ(error, c.error) << c.what;
      EXPECT_EQ(count.frames, 0) << c.what;
      EXPECT_TRUE(g_recorded.empty()) << c.what;
    }
  }
  UnRegisterNotification(Record, nullptr);
}

// Records its name when applied, with what it was given.
class OrderEffect : public Effect {
 public:
  OrderEffect(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
  void Apply(TimeValue t, Bitmap* bm, RenderGlobalContext* gc, CheckAbortCallback* cb) override {
    if (bm && gc && cb && gc->time == t && bm == GetRenderOutputBitmap()) log_->push_back(name_);
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

// An effect that renders views of the frame of the sizes it is given, noting the answers.
class ViewingEffect : public Effect {
 public:
  void Apply(TimeValue, Bitmap*, RenderGlobalContext* gc, CheckAbortCallback*) override {
    for (auto& [size, answer] : asks) {
      RenderGlobalContext view = *gc;
      view.devWidth = size.first;
      view.devHeight = size.second;
      Bitmap bm(2, 3);
      RenderSettings s;
      answer = RenderView(view, bm, s);
      // Refused, the image keeps the size it had.
      EXPECT_EQ(bm.Width(), answer ? size.first : 2);
      EXPECT_EQ(bm.Height(), answer ? size.second : 3);
    }
  }
  std::vector<std::pair<std::pair<int, int>, int>> asks;
};

// A view of the current frame is rendered only during a render, at least one pixel each way;
// refused, it leaves the image it was given as it was.
TEST_F(RenderTest, AViewOfTheFrameIsOneOrMorePixelsEachWay) {
  LitBox();
  RenderGlobalContext outside;
  outside.devWidth = 4;
  outside.devHeight = 4;
  Bitmap bm(2, 3);
  EXPECT_FALSE(RenderView(outside, bm, settings)) << "no frame is being rendered";
  EXPECT_EQ(bm.Width(), 2);
  auto* effect = new ViewingEffect();
  effect->asks = {{{0, 3}, -1}, {{1, 3}, -1}, {{3, 0}, -1}, {{3, 1}, -1}, {{-1, 3}, -1}, {{3, 3}, -1}};
  GetRenderEffectList()->Add(effect);
  Capture cap;
  ASSERT_TRUE(Render(cap));
  const int answers[] = {0, 1, 0, 1, 0, 1};
  for (size_t i = 0; i < effect->asks.size(); ++i)
    EXPECT_EQ(effect->asks[i].second, answers[i])
        << effect->asks[i].first.first << " x " << effect->asks[i].first.second;
  GetRenderEffectList()->Clear();
}

TEST_F(RenderTest, EffectsApplyInListOrderWhenOn) {
  LitBox();
  std::vector<std::string> log;
  RenderEffectList* list = GetRenderEffectList();
  list->Add(new OrderEffect(&log, "b"));
  list->Add(new OrderEffect(&log, "skip"));
  list->Add(new OrderEffect(&log, "a"));
  list->SetActive(1, false);
  EXPECT_EQ(list->Count(), 3);
  Capture cap;
  Render(cap);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
  log.clear();
  SetRenderEffectsOn(false);
  Render(cap);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(GetRenderOutputBitmap(), nullptr);
}

// A stop (Ctrl-C) that comes while the effects run: a frame whose effect was told to stop,
// through its callback or the host's flag, is dropped (the effect may have left it half done);
// one whose effects all ran to their end before any stop reached them is whole and stands
// (an effect may have written files for it), and the render ends after it.
class StoppingEffect : public Effect {
 public:
  enum Look { kNone, kCallback, kHostFlag };
  StoppingEffect(Look look, int* applied, bool* stop) : look_(look), applied_(applied), stop_(stop) {}
  void Apply(TimeValue, Bitmap*, RenderGlobalContext*, CheckAbortCallback* cb) override {
    ++*applied_;
    // The Ctrl-C, after any look the effect took before: the render's callback and the
    // host's flag both say stop.
    *stop_ = true;
    SetRenderAbort(true);
    if (look_ == kCallback) cb->Check();
    if (look_ == kHostFlag) GetRenderAbort();
  }

 private:
  Look look_;
  int* applied_;
  bool* stop_;
};

// A render's abort callback of its own (as zhost's), not asking the host's flag.
struct StopWhenSet : CheckAbortCallback {
  bool stop = false;
  bool once = false;  // answers stop to the first ask only, as a stop that is taken
  BOOL Check() override {
    const bool answer = stop;
    if (once) stop = false;
    return answer ? TRUE : FALSE;
  }
  BOOL Progress(int, int) override { return TRUE; }
  void SetTitle(const TCHAR*) override {}
};

TEST_F(RenderTest, AFrameStandsOnlyWhenNoEffectWasToldToStop) {
  LitBox();
  struct Count : RenderCallbacks {
    int frames = 0;
    void FrameDone(int, TimeValue, Bitmap&, RenderGlobalContext&) override { ++frames; }
  };
  struct Case {
    StoppingEffect::Look look;
    bool second;  // a second effect after it (told to stop before it begins)
    int frames;   // frames delivered of two
    int applied;
    bool once = false;  // the render's callback says stop once only
  } cases[] = {
      {StoppingEffect::kCallback, false, 0, 1},
      {StoppingEffect::kNone, true, 0, 1},
      {StoppingEffect::kHostFlag, false, 0, 1},
      // Told once, through the callback: the next effect does not run on the dropped frame
      // though the callback no longer says stop.
      {StoppingEffect::kCallback, true, 0, 1, true},
      // Last: the next frame's shading asks the host's flag, after the effects.
      {StoppingEffect::kNone, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.look) * 10 + c.second + 100 * c.once);
    RenderEffectList* list = GetRenderEffectList();
    list->Clear();
    int applied = 0, laterApplied = 0;
    StopWhenSet own;
    own.once = c.once;
    list->Add(new StoppingEffect(c.look, &applied, &own.stop));
    if (c.second) list->Add(new StoppingEffect(StoppingEffect::kNone, &laterApplied, &own.stop));
    Count count;
    std::string error;
    RenderSettings stopping = settings;
    stopping.abort = &own;
    g_recorded.clear();
    RegisterNotification(Record, nullptr, NOTIFY_PRE_RENDERFRAME);
    EXPECT_FALSE(RenderFrames(stopping, {0, 160}, &count, &error));
    UnRegisterNotification(Record, nullptr);
    EXPECT_EQ(count.frames, c.frames);
    EXPECT_EQ(applied, c.applied);
    EXPECT_EQ(laterApplied, 0);
    // No frame begins after the one the stop came in.
    EXPECT_EQ(int(g_recorded.size()), c.frames + 1);
    list->Clear();
  }
  // What the stopped renders were told is theirs: the next render's frames all stand.
  std::vector<std::string> log;
  GetRenderEffectList()->Add(new OrderEffect(&log, "e"));
  Count count;
  std::string error;
  EXPECT_TRUE(RenderFrames(settings, {0, 160}, &count, &error)) << error;
  EXPECT_EQ(count.frames, 2);
  GetRenderEffectList()->Clear();
}

TEST_F(RenderTest, AnEffectOrElementIsListedOnceAndRendersOnce) {
  LitBox(new StdMtl());
  std::vector<std::string> log;
  auto* effect = new OrderEffect(&log, "e");
  RenderEffectList* list = GetRenderEffectList();
  EXPECT_EQ(list->Add(effect), 0);
  EXPECT_EQ(list->Add(effect), -1);
  EXPECT_EQ(list->Count(), 1);
  auto* mark = new MarkElement();
  RenderElementMgr* mgr = GetRenderElementMgr();
  EXPECT_EQ(mgr->AddRenderElement(mark), 0);
  EXPECT_EQ(mgr->AddRenderElement(mark), -1);
  EXPECT_EQ(mgr->NumRenderElements(), 1);
  Capture cap;
  ASSERT_TRUE(Render(cap));
  EXPECT_EQ(log, (std::vector<std::string>{"e"}));
  EXPECT_EQ(mgr->EnabledElements(), (std::vector<IRenderElement*>{mark}));
}

TEST_F(RenderTest, ElementsRenderWhileTheirListIsOnAtEachFramesSize) {
  LitBox(new StdMtl());
  auto* mark = new MarkElement();
  RenderElementMgr* mgr = GetRenderElementMgr();
  mgr->AddRenderElement(mark);
  mgr->SetElementsActive(FALSE);
  Capture cap;
  ASSERT_TRUE(Render(cap));
  EXPECT_TRUE(mgr->EnabledElements().empty());
  EXPECT_EQ(mark->ShadeOutputIndex(), -1);
  EXPECT_EQ(mark->GetRenderBitmap(), nullptr) << "the list is off: no element image";

  mgr->SetElementsActive(TRUE);
  // Sizes that share their width: the element's image follows the height too.
  for (int height : {72, 40, 72}) {
    settings.height = height;
    ASSERT_TRUE(Render(cap));
    EXPECT_EQ(mark->ShadeOutputIndex(), 0);
    Bitmap* bm = mark->GetRenderBitmap();
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->Width(), 96);
    EXPECT_EQ(bm->Height(), height);
    const Point3 s = ToScreen(cap.context, Point3(-2, 0, 2));
    EXPECT_FLOAT_EQ(bm->GetPixelColor(int(s.x), int(s.y)).r, 1.0f) << height;
  }
  // Asked directly, the manager's bitmap takes the size asked for.
  const std::pair<int, int> sizes[] = {{8, 6}, {8, 9}, {5, 9}};
  for (auto [w, h] : sizes) {
    Bitmap* bm = mgr->ElementBitmap(mark, w, h);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->Width(), w);
    EXPECT_EQ(bm->Height(), h);
  }
}

// An effect that counts the live ones and clones itself as a plain new one.
class CountedEffect : public Effect {
 public:
  explicit CountedEffect(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedEffect() override { --*alive_; }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* c = new CountedEffect(alive_);
    BaseClone(this, c, remap);
    return c;
  }

 private:
  int* alive_;
};

TEST_F(RenderTest, EffectsRemovedOrDeletedLeaveTheListAndClonesKeepTheirSwitches) {
  int alive = 0;
  RenderEffectList* list = GetRenderEffectList();
  CountedEffect* e[4];
  for (auto*& x : e) list->Add(x = new CountedEffect(&alive));
  ASSERT_EQ(alive, 4);
  ASSERT_TRUE(list->Remove(0));
  EXPECT_EQ(alive, 3) << "a removed effect that nothing else holds goes";
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Get(0), e[1]);
  e[2]->DeleteMe();
  ASSERT_EQ(list->Count(), 2) << "a deleted effect leaves the list";
  EXPECT_EQ(list->Get(0), e[1]);
  EXPECT_EQ(list->Get(1), e[3]);

  list->SetActive(1, false);
  auto* copy = dynamic_cast<RenderEffectList*>(CloneRefHierarchy(list));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->Count(), 2);
  EXPECT_TRUE(copy->GetActive(0, 0));
  EXPECT_FALSE(copy->GetActive(1, 0)) << "an inactive effect's copy stays inactive";
  copy->DeleteMe();
  EXPECT_EQ(alive, 2);
  // The rest go while alive is there to count them, not with the scene after the test.
  while (list->Count() > 0) ASSERT_TRUE(list->Remove(0));
  EXPECT_EQ(alive, 0);
}

// An element that clones itself as a new one of its kind, its switch kept.
class CloningElement : public MaxRenderElement {
 public:
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* c = new CloningElement();
    c->SetEnabled(IsEnabled());
    BaseClone(this, c, remap);
    return c;
  }
};

TEST_F(RenderTest, ElementManagersSwitchIsClonedAndSaved) {
  RenderElementMgr* mgr = GetRenderElementMgr();
  mgr->SetElementsActive(FALSE);
  auto* copy = dynamic_cast<RenderElementMgr*>(CloneRefHierarchy(mgr));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->GetElementsActive());
  copy->DeleteMe();

  // The copy's elements are copies of its own, in order, not the source's.
  IRenderElement* source[2] = {new CloningElement(), new CloningElement()};
  source[1]->SetEnabled(FALSE);
  for (IRenderElement* e : source) mgr->AddRenderElement(e);
  copy = dynamic_cast<RenderElementMgr*>(CloneRefHierarchy(mgr));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->NumRenderElements(), 2);
  for (int i = 0; i < 2; ++i) {
    IRenderElement* c = copy->GetRenderElement(i);
    ASSERT_NE(c, nullptr) << i;
    EXPECT_NE(c, source[i]) << i;
    EXPECT_EQ(mgr->GetRenderElement(i), source[i]) << i;
    EXPECT_EQ(c->IsEnabled(), source[i]->IsEnabled()) << i;
  }
  copy->DeleteMe();
  EXPECT_EQ(mgr->NumRenderElements(), 2) << "the source keeps its elements";

  auto* loaded = new RenderElementMgr();
  ASSERT_EQ(LoadInto(loaded, SavedBytes(mgr)), IO_OK);
  EXPECT_FALSE(loaded->GetElementsActive());
  loaded->DeleteMe();
}

TEST_F(RenderTest, ARemovedElementKeepsNoBitmapOfTheManager) {
  auto* mark = new MarkElement();
  auto* holder = new TestTarget(1);  // keeps the element alive once the manager lets go
  holder->ReplaceReference(0, mark);
  RenderElementMgr* mgr = GetRenderElementMgr();
  mgr->AddRenderElement(mark);
  mark->SetRenderBitmap(mgr->ElementBitmap(mark, 8, 6));
  ASSERT_NE(mark->GetRenderBitmap(), nullptr);
  ASSERT_TRUE(mgr->RemoveRenderElement(mark));
  EXPECT_EQ(mgr->NumRenderElements(), 0);
  EXPECT_EQ(mark->GetRenderBitmap(), nullptr);
  holder->DeleteMe();
}

// Checks, at pre-render-frame, what every instance offers.
struct InstanceCheck {
  int instances = 0;
  bool idsMatch = true, inFront = true, onScreen = true, hasView = false;
};

void CheckInstances(void* param, NotifyInfo* info) {
  auto* check = static_cast<InstanceCheck*>(param);
  auto* gc = static_cast<RenderGlobalContext*>(info->callParam);
  check->instances = gc->NumRenderInstances();
  check->hasView = gc->GetViewParams() != nullptr;
  for (int i = 0; i < gc->NumRenderInstances(); ++i) {
    RenderInstance* ri = gc->GetRenderInstance(i);
    check->idsMatch &= ri->index == i && ri->node->GetRenderID() == i;
    for (int v = 0; v < ri->NumVerts(); ++v) check->inFront &= ri->GetCamVert(v).z < 0;
    const Point3 s = gc->MapCamToScreen(ri->center);
    check->onScreen &= s.x > 0 && s.x < gc->devWidth && s.y > 0 && s.y < gc->devHeight;
  }
  check->idsMatch &= gc->GetRenderInstance(gc->NumRenderInstances()) == nullptr;
}

TEST_F(RenderTest, InstancesInCameraSpaceWithRenderIDs) {
  LitBox();
  Mesh sphere;
  BuildSphereMesh(sphere, 1);
  INode* second = AddMesh(sphere, _T("ball"), Matrix3::Translation(Point3(0, 0, 6)), nullptr);
  InstanceCheck check;
  RegisterNotification(CheckInstances, &check, NOTIFY_PRE_RENDERFRAME);
  Capture cap;
  Render(cap);
  UnRegisterNotification(CheckInstances, &check);
  EXPECT_EQ(check.instances, 2);
  EXPECT_TRUE(check.idsMatch);
  EXPECT_TRUE(check.inFront);
  EXPECT_TRUE(check.onScreen);
  EXPECT_TRUE(check.hasView);
  // Outside a render no node has a render ID.
  EXPECT_EQ(second->GetRenderID(), -1);
  EXPECT_EQ(boxNode->GetRenderID(), -1);
}

// ---------------------------------------------------------------------------------------
// shade contexts, lights, objects

class FixedContext : public ShadeContext {
 public:
  BOOL InMtlEditor() override { return FALSE; }
  TimeValue CurTime() override { return 7; }
  Point3 P() override { return Point3(1, 2, -3); }
  Point3 Normal() override { return n; }
  void SetNormal(const Point3& v) override { n = v; }
  Point3 UVW(int channel) override { return Point3(float(channel), 0, 0); }
  Point3 n{0, 0, 1};
};

TEST(ShadeContextForwarderTest, ForwardsQueriesAndCopiesState) {
  FixedContext inner;
  inner.mtlNum = 3;
  inner.shadow = TRUE;
  inner.out.nElements = 2;
  inner.out.elementVals[1] = AColor(0.5f, 0, 0, 1);
  ShadeContextForwarder fw(inner);
  EXPECT_EQ(fw.CurTime(), 7);
  EXPECT_EQ(fw.P(), Point3(1, 2, -3));
  EXPECT_EQ(fw.UVW(4), Point3(4, 0, 0));
  EXPECT_EQ(fw.mtlNum, 3);
  EXPECT_TRUE(fw.shadow);
  EXPECT_EQ(fw.out.elementVals[1], AColor(0.5f, 0, 0, 1));
  // A normal set through the wrapper changes the wrapped context.
  fw.SetNormal(Point3(0, 1, 0));
  EXPECT_EQ(inner.Normal(), Point3(0, 1, 0));
  // The cache is shared; the output goes back only when asked.
  fw.PutCache(reinterpret_cast<Texmap*>(0x10), 0.25f);
  float f = 0;
  EXPECT_TRUE(inner.GetCache(reinterpret_cast<Texmap*>(0x10), f));
  EXPECT_EQ(f, 0.25f);
  fw.out.c = Color(1, 1, 1);
  EXPECT_EQ(inner.out.c, Color(0, 0, 0));
  fw.CopyBack();
  EXPECT_EQ(inner.out.c, Color(1, 1, 1));
}

TEST(ShadeContextTest, ReflectAndRefractVectors) {
  FixedContext sc;  // view (0, 0, -1), normal (0, 0, 1)
  EXPECT_EQ(sc.ReflectVector(), Point3(0, 0, 1));
  const Point3 r = sc.RefractVector(1.5f);
  EXPECT_NEAR(r.z, -1.0f, 1e-6f);
  EXPECT_EQ(sc.GetIOR(), 1.0f);
}

TEST_F(RenderTest, ObjectsSaveAndLoad) {
  Mesh box;
  BuildBoxMesh(box, 1, 2, 3);
  MeshObject obj(box);
  MemSave save;
  ASSERT_EQ(obj.Save(&save), IO_OK);
  MeshObject back;
  MemLoad load(save.Bytes());
  ASSERT_EQ(back.Load(&load), IO_OK);
  ASSERT_EQ(back.GetMesh().numFaces(), box.numFaces());
  ASSERT_EQ(back.GetMesh().numVerts(), box.numVerts());
  for (int v = 0; v < box.numVerts(); ++v) EXPECT_EQ(back.GetMesh().getVert(v), box.getVert(v));
  EXPECT_EQ(back.GetMesh().face(3).matID, box.face(3).matID);
  EXPECT_TRUE(back.GetMesh().mapSupport(1));
  // A damaged chunk is refused, leaving the mesh as it was.
  std::string bytes = save.Bytes();
  bytes[8] = char(0x7f);
  MemLoad bad(bytes);
  EXPECT_EQ(back.Load(&bad), IO_ERROR);
  EXPECT_EQ(back.GetMesh().numFaces(), box.numFaces());

  auto* spot = new SpotLight();
  spot->hotspot = 20;
  spot->color = Color(1, 0.5f, 0.25f);
  MemSave ls;
  spot->Save(&ls);
  SpotLight spot2;
  MemLoad ll(ls.Bytes());
  ASSERT_EQ(spot2.Load(&ll), IO_OK);
  EXPECT_EQ(spot2.hotspot, 20.0f);
  EXPECT_EQ(spot2.color, Color(1, 0.5f, 0.25f));
  spot->DeleteThis();

  // The standard material's ambient locks, each way; a file without them (saved before
  // them, or with both open) keeps its own ambient colour.
  for (auto [colour, map] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
    StdMtl m;
    m.lockAmbientDiffuse = colour;
    m.lockAmbientDiffuseMap = map;
    MemSave ms;
    ASSERT_EQ(m.Save(&ms), IO_OK);
    StdMtl m2;
    MemLoad ml(ms.Bytes());
    ASSERT_EQ(m2.Load(&ml), IO_OK);
    EXPECT_EQ(m2.lockAmbientDiffuse, colour) << colour << map;
    EXPECT_EQ(m2.lockAmbientDiffuseMap, map) << colour << map;
  }

  // The host's classes are in the registry.
  for (const TCHAR* name : {_T("MeshObject"), _T("Camera"), _T("OmniLight"), _T("SpotLight"),
                            _T("DirectionalLight"), _T("RenderEffectList"), _T("RenderElementMgr")})
    EXPECT_NE(GetClassRegistry().FindByInternalName(name), nullptr);
}

// A light's copy (an object copied in the scene) and its saved file keep each of its settings:
// every one is set away from its default, on each kind of light.
TEST(LightCopies, KeepEverySetting) {
  for (GenLight* light : {static_cast<GenLight*>(new OmniLight()), static_cast<GenLight*>(new SpotLight()),
                          static_cast<GenLight*>(new DirectLight())}) {
    light->on = false;
    light->color = Color(0.25f, 0.5f, 0.75f);
    light->intensity = 2.5f;
    light->castShadows = false;
    light->shadowBias = 0.125f;
    light->affectDiffuse = false;
    light->affectSpecular = false;
    light->ambientOnly = true;
    light->hotspot = 20.0f;
    light->falloff = 30.0f;
    RemapDir remap;
    auto* copy = dynamic_cast<GenLight*>(remap.CloneRef(light));
    ASSERT_NE(copy, nullptr);
    MemSave save;
    ASSERT_EQ(light->Save(&save), IO_OK);
    GenLight* loaded = light->Type() == LIGHT_OMNI   ? static_cast<GenLight*>(new OmniLight())
                       : light->Type() == LIGHT_SPOT ? static_cast<GenLight*>(new SpotLight())
                                                     : static_cast<GenLight*>(new DirectLight());
    MemLoad load(save.Bytes());
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    for (GenLight* l : {copy, loaded}) {
      const char* what = l == copy ? "copy" : "loaded";
      SCOPED_TRACE(std::string(what) + " of light type " + std::to_string(light->Type()));
      EXPECT_EQ(l->Type(), light->Type());
      EXPECT_FALSE(l->on);
      EXPECT_EQ(l->color, Color(0.25f, 0.5f, 0.75f));
      EXPECT_EQ(l->intensity, 2.5f);
      EXPECT_FALSE(l->castShadows);
      EXPECT_EQ(l->shadowBias, 0.125f);
      EXPECT_FALSE(l->affectDiffuse);
      EXPECT_FALSE(l->affectSpecular);
      EXPECT_TRUE(l->ambientOnly);
      EXPECT_EQ(l->hotspot, 20.0f);
      EXPECT_EQ(l->falloff, 30.0f);
    }
    copy->DeleteThis();
    loaded->DeleteThis();
    light->DeleteThis();
  }
}

TEST_F(RenderTest, EffectListSavesActiveSwitches) {
  std::vector<std::string> log;
  auto* list = new RenderEffectList();
  const bool on[] = {true, false, true};
  for (bool o : on) list->SetActive(list->Add(new OrderEffect(&log, "a")), o);
  MemSave save;
  ASSERT_EQ(list->Save(&save), IO_OK);
  list->DeleteMe();

  // The loaded slots fill as the scene's references are restored: each effect placed takes
  // the switch saved for its slot, whatever it had.
  auto* back = new RenderEffectList();
  MemLoad load(save.Bytes());
  ASSERT_EQ(back->Load(&load), IO_OK);
  ASSERT_EQ(back->NumRefs(), 3);
  Effect* placed[3];
  for (int i = 0; i < 3; ++i) {
    placed[i] = new OrderEffect(&log, "b");
    placed[i]->SetActive(!on[i]);
    ASSERT_EQ(back->ReplaceReference(i, placed[i]), REF_SUCCEED) << i;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back->Get(i), placed[i]) << i;
    EXPECT_EQ(back->GetActive(i, 0), on[i]) << i;
  }
  // Once placed, the saved switches are spent: effects moving down a slot or added later
  // keep their own.
  ASSERT_TRUE(back->Remove(0));
  EXPECT_FALSE(back->GetActive(0, 0)) << "the effect switched off, moved to a slot saved on";
  EXPECT_TRUE(back->GetActive(1, 0));
  ASSERT_TRUE(back->Remove(0));
  const int added = back->Add(new OrderEffect(&log, "c"));
  ASSERT_EQ(added, 1);
  EXPECT_TRUE(back->GetActive(added, 0)) << "a new effect in a slot saved off";
  back->DeleteMe();
}

TEST_F(RenderTest, ListsLoadCountsTheirBytesCanHoldOnly) {
  auto* effects = new RenderEffectList();
  std::vector<std::string> log;
  effects->Add(new OrderEffect(&log, "a"));
  auto* elements = new RenderElementMgr();
  elements->AddRenderElement(new MarkElement());
  elements->AddRenderElement(new MarkElement());
  elements->SetElementsActive(FALSE);
  struct Case {
    ReferenceTarget* saved;
    ReferenceTarget* (*make)();
    int refs;
  } cases[] = {
      {effects, [] { return static_cast<ReferenceTarget*>(new RenderEffectList()); }, 1},
      {elements, [] { return static_cast<ReferenceTarget*>(new RenderElementMgr()); }, 2},
  };
  for (const Case& c : cases) {
    const std::string bytes = SavedBytes(c.saved);
    ReferenceTarget* back = c.make();
    ASSERT_EQ(LoadInto(back, bytes), IO_OK);
    EXPECT_EQ(back->NumRefs(), c.refs);
    back->DeleteMe();
    // The count, just after the list chunk's header in the outer one's: more than the
    // chunk's bytes (but few enough that a slip taking it costs little memory).
    std::string damaged = bytes;
    const int many = 1000;
    damaged.replace(12, 4, reinterpret_cast<const char*>(&many), 4);
    back = c.make();
    EXPECT_EQ(LoadInto(back, damaged), IO_ERROR) << c.refs;
    EXPECT_EQ(back->NumRefs(), 0) << c.refs;
    back->DeleteMe();
  }
  auto* back = new RenderElementMgr();
  ASSERT_EQ(LoadInto(back, SavedBytes(elements)), IO_OK);
  EXPECT_FALSE(back->GetElementsActive());
  back->DeleteMe();
  effects->DeleteMe();
  elements->DeleteMe();
}

TEST_F(RenderTest, ListIndicesAroundTheirEndsAnswerNothing) {
  std::vector<std::string> log;
  auto* list = new RenderEffectList();
  Effect* e[3];
  for (auto*& x : e) list->Add(x = new OrderEffect(&log, "a"));
  EXPECT_EQ(list->Add(nullptr), -1);
  for (int i : {-1, 3, 4}) {
    EXPECT_EQ(list->Get(i), nullptr) << i;
    EXPECT_FALSE(list->GetActive(i, 0)) << i;
    EXPECT_FALSE(list->Remove(i)) << i;
    ASSERT_EQ(list->Count(), 3) << i;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(list->Get(k), e[k]) << i << " " << k;
  }
  // The last one is removed; its slot is then past the end.
  EXPECT_EQ(list->Get(2), e[2]);
  ASSERT_TRUE(list->Remove(2));
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Get(2), nullptr);
  EXPECT_EQ(list->Get(1), e[1]);
  list->DeleteMe();

  auto* mgr = new RenderElementMgr();
  auto* mark = new MarkElement();
  mgr->AddRenderElement(mark);
  EXPECT_EQ(mgr->AddRenderElement(nullptr), -1);
  EXPECT_EQ(mgr->GetRenderElement(-1), nullptr);
  EXPECT_EQ(mgr->GetRenderElement(1), nullptr);
  EXPECT_EQ(mgr->GetRenderElement(0), mark);
  EXPECT_FALSE(mgr->RemoveRenderElement(nullptr));
  auto* stranger = new MarkElement();
  EXPECT_FALSE(mgr->RemoveRenderElement(stranger));
  EXPECT_EQ(mgr->NumRenderElements(), 1);
  stranger->DeleteMe();
  mgr->DeleteMe();
}

}  // namespace
