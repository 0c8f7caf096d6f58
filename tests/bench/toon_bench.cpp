// Renders a dense scene (16 × 16 tori, about a million triangles, three lights) with the
// host's standard material and with the toon material over it, and reports samples per
// second per thread for each. Run by hand; never part of the tests.
#include <algorithm>
#include <cstdio>
#include <thread>

#include "frame/module.h"
#include "host.h"
#include "host/bench/bench_render.h"
#include "materials/toon/toon_mtl.h"
#include "tests/linked_module.h"

int wmain() {
  StartLinkedModule();

  Mesh torus;
  BuildTorusMesh(torus, 4.0f, 1.5f, 64, 32);
  auto* standard = new StdMtl();
  standard->specularLevel = 0.5f;
  auto* toon = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  // The standard material becomes the toon's sub-material 0, so pass 1 shades the same material as
  // pass 0 with the toon work added over it.
  toon->SetSubMtl(0, standard);
  toon->GetParamBlock(0)->SetValue(kMtlHiLevel, 0, 80);
  toon->GetParamBlock(0)->SetValue(kMtlHiSharp, 0, 70);
  std::vector<INode*> nodes;
  int triangles = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      INode* n = GetCOREInterface()->CreateObjectNode(new MeshObject(torus), _T("torus"));
      // (x - 7.5) * 11 centres the grid on the origin: x = 0 puts a torus at -82.5 and x = 15 at
      // 82.5, 11 units apart.
      n->SetNodeTM(0, Matrix3::RotateX(0.6f) * Matrix3::Translation(Point3((x - 7.5f) * 11.0f, (y - 7.5f) * 11.0f, 0)));
      nodes.push_back(n);
      triangles += torus.numFaces();
    }
  INode* sun = GetCOREInterface()->CreateObjectNode(new DirectLight(), _T("sun"));
  sun->SetNodeTM(0, Matrix3::RotateX(-0.5f) * Matrix3::Translation(Point3(0, 0, 100)));
  for (int i = 0; i < 2; ++i) {
    auto* omni = new OmniLight();
    // The omnis cast no shadows, which leaves the sun as the only shadow source the header line
    // counts.
    omni->castShadows = false;
    omni->intensity = 0.4f;
    INode* n = GetCOREInterface()->CreateObjectNode(omni, _T("omni"));
    n->SetNodeTM(0, Matrix3::Translation(Point3(i ? 80.0f : -80.0f, -60, 60)));
  }
  INode* cam = AddCameraLookingAt(Point3(0, -150, 140), Point3(0, 0, 0));

  RenderSettings s;
  s.camera = cam;
  s.width = 1280;
  s.height = 720;
  s.ambient = Color(0.1f, 0.1f, 0.1f);
  s.shadows = true;
  // hardware_concurrency may report 0; the figure is only printed.
  const int threads = int(std::thread::hardware_concurrency());
  std::printf("%d triangles, %dx%d, 3 lights (one casting shadows), %d threads\n", triangles, s.width,
              s.height, threads);
  std::printf("%-22s %8s %8s %14s %18s\n", "(best of 3)", "wall s", "cpu s", "samples/s", "samples/s/thread");
  double cpuOf[2] = {0, 0};
  for (int pass = 0; pass < 2; ++pass) {
    // Both passes reuse the same nodes and swap only their material, so geometry, lights and
    // camera are identical between the two timings.
    for (INode* n : nodes) n->SetMtl(pass ? static_cast<Mtl*>(toon) : standard);
    const RenderTimes best = BestRenderTimes(s, 3);
    // One sample per pixel gives 1280 × 720 = 921,600; dividing by processor time rather than wall
    // time gives the per-thread rate.
    const double samples = double(s.width) * s.height;
    cpuOf[pass] = best.cpu;
    std::printf("%-22s %8.2f %8.2f %14.0f %18.0f\n", pass ? "toon material" : "standard material", best.wall,
                best.cpu, samples / best.wall, samples / best.cpu);
  }
  // This is the ratio of processor times: for example, 6.0 s for toon over 4.5 s for standard
  // prints 1.33.
  std::printf("toon / standard processor time per frame: %.2f\n", cpuOf[1] / cpuOf[0]);
  return 0;
}
