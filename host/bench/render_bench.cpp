// Renders a dense scene (a grid of tori, about a million triangles) at 1920 × 1080 and
// reports wall and processor time, for the z-buffer and the ray paths.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench_render.h"
#include "host.h"

namespace {

struct Timing : RenderCallbacks {
  void FrameDone(int, TimeValue, Bitmap&, RenderGlobalContext&) override {}
};

}  // namespace

// Optional argument: worker threads (default one per core); one thread gives steadier
// processor times on a busy machine.
int wmain(int argc, wchar_t** argv) {
  GetCOREInterface()->SetQuietMode(true);
  // 16 × 16 tori of 64 × 32 segments: 256 × 4096 = 1,048,576 triangles.
  Mesh torus;
  BuildTorusMesh(torus, 4.0f, 1.5f, 64, 32);
  auto* mtl = new StdMtl();
  mtl->specularLevel = 0.5f;
  int triangles = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      INode* n = GetCOREInterface()->CreateObjectNode(new MeshObject(torus), _T("torus"));
      n->SetNodeTM(0, Matrix3::RotateX(0.6f) *
                          Matrix3::Translation(Point3((x - 7.5f) * 11.0f, (y - 7.5f) * 11.0f, 0)));
      n->SetMtl(mtl);
      triangles += torus.numFaces();
    }
  INode* light = GetCOREInterface()->CreateObjectNode(new DirectLight(), _T("sun"));
  light->SetNodeTM(0, Matrix3::RotateX(-0.5f) * Matrix3::Translation(Point3(0, 0, 100)));
  INode* cam = AddCameraLookingAt(Point3(0, -150, 140), Point3(0, 0, 0));

  RenderSettings s;
  s.camera = cam;
  s.width = 1920;
  s.height = 1080;
  s.ambient = Color(0.1f, 0.1f, 0.1f);
  const int threads = argc > 1 ? std::max(1, _wtoi(argv[1])) : int(std::thread::hardware_concurrency());
  s.threads = threads;
  std::printf("%d triangles, %dx%d, %d threads\n", triangles, s.width, s.height, threads);
  struct Run {
    const char* name;
    bool rays, shadows;
    int ss;
  } runs[] = {{"z-buffer", false, false, 1},
              {"z-buffer + shadows", false, true, 1},
              {"z-buffer + shadows 2x2", false, true, 2},
              {"rays + shadows", true, true, 1}};
  // The best of a few runs: the machine may be busy with other work.
  const int repeats = 3;
  std::printf("%-24s %8s %8s %12s %12s\n", "(best of 3)", "wall s", "cpu s", "samples/s",
              "samples/cpu-s");
  for (const Run& r : runs) {
    s.rayTracePrimary = r.rays;
    s.shadows = r.shadows;
    s.supersample = r.ss;
    Timing cb;
    const RenderTimes best = BestRenderTimes(s, repeats, &cb);
    const double samples = double(s.width) * s.height * r.ss * r.ss;
    std::printf("%-24s %8.2f %8.2f %12.0f %12.0f\n", r.name, best.wall, best.cpu,
                samples / best.wall, samples / best.cpu);
  }
  return 0;
}
