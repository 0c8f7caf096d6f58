#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "materials/maps/stroke_map.h"

namespace {

// A plane filling a square 480-pixel frame, shaded flat white through self-illumination,
// with a new stroke map as its diffuse map: black dots of radius 5 pixels every 20 pixels,
// centred 10 pixels off the image centre on both axes.
TEST(StrokeRender, PlaneShowsDotsAtTheirSpacing) {
  GetCOREInterface()->ResetScene();
  auto* mtl = new StdMtl();
  mtl->diffuse = Color(1, 1, 1);
  mtl->selfIllumination = 1.0f;
  mtl->SetSubTexmap(0, static_cast<Texmap*>(
                           GetClassRegistry().Create(TEXMAP_CLASS_ID, ZVR3_STROKE_CLASS_ID)));
  ASSERT_TRUE(IsZvr3Stroke(mtl->GetSubTexmap(0)));
  Mesh plane;
  BuildPlaneMesh(plane, 400, 400);
  INode* node = GetCOREInterface()->CreateObjectNode(new MeshObject(plane), _T("plane"));
  node->SetMtl(mtl);

  RenderSettings settings;  // no camera: looking down -z from 100 units above the plane
  settings.width = 480;
  settings.height = 480;
  settings.threads = 2;
  Bitmap image;
  std::string error;
  ASSERT_TRUE(RenderFrame(settings, 0, image, &error)) << error;

  int dark = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 480; ++x)
      if (image.GetPixelColor(x, y).r < 0.5f) ++dark;
  // One dot of area 25 pi per cell of 400.
  EXPECT_NEAR(dark / (480.0 * 480.0), 3.14159 * 25 / 400, 0.01);
  for (int y = 9; y < 480; y += 20)
    for (int x = 9; x < 480; x += 20) {
      ASSERT_LT(image.GetPixelColor(x, y).r, 0.1f) << x << "," << y;   // a dot's centre
      ASSERT_GT(image.GetPixelColor(x + 10, y).r, 0.9f) << x << "," << y;  // between dots
      ASSERT_GT(image.GetPixelColor(x, y + 10).r, 0.9f) << x << "," << y;
    }
  GetCOREInterface()->ResetScene();
}

}  // namespace
