// Deformation benchmark, run by hand: a generated grid of about a million vertices, seen
// through a perspective camera modifier with four switch points, deformed by the mapping
// alone and through a perspective object modifier. Prints nanoseconds per vertex and the
// allocations made while deforming.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "frame/module.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "host/bench/bench_meters.h"
#include "modifiers/perspective_cam_mod.h"
#include "modifiers/perspective_obj_mod.h"
#include "tests/linked_module.h"

namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// n x n vertices on a plane tilted away from the camera, from depth 20 to 520.
Mesh Grid(int n) {
  Mesh m;
  m.setNumVerts(n * n, false);
  Point3* v = m.verts();
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = float(x) / float(n - 1), w = float(y) / float(n - 1);
      v[y * n + x] = Point3((u - 0.5f) * 200.0f, (w - 0.5f) * 100.0f, -20.0f - 500.0f * w);
    }
  m.setNumFaces(2 * (n - 1) * (n - 1), false);
  int f = 0;
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      const DWORD a = DWORD(y * n + x), b = a + 1, c = a + DWORD(n), d = c + 1;
      m.face(f).setVerts(a, b, d);
      m.face(f++).smGroup = 1;
      m.face(f).setVerts(a, d, c);
      m.face(f++).smGroup = 1;
    }
  return m;
}

void Row(const char* what, double seconds, int verts, long long allocs) {
  std::printf("| %-44s | %9.1f | %10.2f | %11lld |\n", what, seconds * 1e3, seconds * 1e9 / verts, allocs);
}

}  // namespace

int wmain() {
  StartLinkedModule();

  Interface* ip = GetCOREInterface();
  Interface7* ip7 = GetCOREInterface7();
  auto* camObj = new CameraObject();
  INode* cam = ip->CreateObjectNode(camObj, _T("camera"));
  auto* camMod = static_cast<Zvr3PerspectiveCamMod*>(GetPerspectiveCamModDesc()->Create(FALSE));
  ip7->AddModifier(cam, camMod);
  std::vector<Zvr3PerspectiveSWPoint*> points{camMod->GetSWPoint(0)};
  const float fov[4] = {45, 70, 30, 90}, twist[4] = {0, 10, -20, 5}, off[4] = {0, 5, -5, 10};
  for (int i = 1; i < 4; ++i) points.push_back(static_cast<Zvr3PerspectiveSWPoint*>(GetSWPointDesc()->Create(FALSE)));
  for (int i = 0; i < 4; ++i) {
    IParamBlock2* b = points[i]->GetBlock();
    b->SetValue(kSwRangeValue, 0, 120.0f);
    b->SetValue(kSwFov, 0, fov[i]);
    b->SetValue(kSwTwist, 0, twist[i]);
    b->SetValue(kSwOffsetH, 0, off[i]);
  }
  camMod->SetSWPoints(points, 0);
  camMod->GetParamBlock(0)->SetValue(kPcFalloff, 0, 50.0f);
  camMod->GetParamBlock(0)->SetValue(kPcLensDistortion, 0, 20.0f);

  const int n = 1000;
  const Mesh grid = Grid(n);
  const int verts = grid.numVerts();
  std::printf("grid: %d vertices, %d faces; 4 switch points, falloff 50, lens distortion 20\n\n", verts,
              grid.numFaces());
  std::printf("| %-44s | %9s | %10s | %11s |\n", "step", "ms", "ns/vertex", "allocations");
  std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(11, '-').c_str(),
              std::string(12, '-').c_str(), std::string(13, '-').c_str());

  // Mapping-only steps take the best of five runs (the machine is shared). Each run deforms
  // a working copy made once, its points put back first: copying the whole mesh per run
  // (two million poly faces, each with its own lists) took most of the benchmark's time.
  Mesh work = grid;
  MNMesh polyWork;
  polyWork.SetFromTri(grid);  // the grid's points, in its order
  auto deformRows = [&](const char* suffix) {
    Interval forever = FOREVER;
    camMod->EvaluateParameters(0, forever);
    PerspectiveMapping mapping;
    camMod->BuildMapping(0, cam, mapping);
    char what[96];
    for (float lens : {0.0f, 0.2f}) {
      double best = 1e30;
      long long allocs = 0;
      for (int run = 0; run < 5; ++run) {
        std::copy(grid.verts(), grid.verts() + verts, work.verts());
        const long long a0 = g_allocations;
        const double t0 = NowSeconds();
        DeformMesh(mapping, work, lens);
        const double t1 = NowSeconds();
        best = std::min(best, t1 - t0);
        allocs = std::max(allocs, g_allocations - a0);
      }
      std::snprintf(what, sizeof what, "DeformMesh%s%s", lens == 0 ? "" : ", lens 20", suffix);
      Row(what, best, verts, allocs);
    }
    double best = 1e30;
    long long allocs = 0;
    for (int run = 0; run < 5; ++run) {
      for (int i = 0; i < verts; ++i) polyWork.P(i) = grid.getVert(i);
      const long long a0 = g_allocations;
      const double t0 = NowSeconds();
      DeformMNMesh(mapping, polyWork, 0.2f);
      const double t1 = NowSeconds();
      best = std::min(best, t1 - t0);
      allocs = std::max(allocs, g_allocations - a0);
    }
    std::snprintf(what, sizeof what, "DeformMNMesh, lens 20%s", suffix);
    Row(what, best, verts, allocs);
  };
  deformRows("");
  // The same mapping with one twist shared by every range, then with no twist at all.
  for (int i = 0; i < 4; ++i) points[i]->GetBlock()->SetValue(kSwTwist, 0, 10.0f);
  deformRows(" (twist 10 in all)");
  for (int i = 0; i < 4; ++i) points[i]->GetBlock()->SetValue(kSwTwist, 0, 0.0f);
  deformRows(" (no twist)");
  for (int i = 0; i < 4; ++i) points[i]->GetBlock()->SetValue(kSwTwist, 0, twist[i]);

  // Through the object modifier: the node's pipeline copies the object, takes it to world
  // space and runs the modifier (recalcNormal on: no normal completion).
  INode* obj = ip->CreateObjectNode(new MeshObject(grid), _T("grid"));
  auto* om = static_cast<Zvr3PerspectiveObjMod*>(GetPerspectiveObjModDesc()->Create(FALSE));
  om->BindCameraModifier(camMod, cam);
  ip7->AddModifier(obj, om);
  // The object modifier alone, on a fresh copy of the grid.
  auto modifyCopy = [&](const char* label) {
    ObjectState os(new MeshObject(grid));
    ModContext mc;
    const long long a0 = g_allocations;
    const double t0 = NowSeconds();
    om->ModifyObject(0, mc, &os, obj);
    const double t1 = NowSeconds();
    Row(label, t1 - t0, verts, g_allocations - a0);
    os.obj->DeleteThis();
  };
  camMod->GetParamBlock(0)->SetValue(kPcRecalcNormal, 0, 1);
  modifyCopy("object modifier ModifyObject (recalc normals)");
  {
    const long long a0 = g_allocations;
    const double t0 = NowSeconds();
    obj->EvalWorldState(0);
    const double t1 = NowSeconds();
    Row("whole node evaluation (copy, world, modifier)", t1 - t0, verts, g_allocations - a0);
  }
  camMod->GetParamBlock(0)->SetValue(kPcRecalcNormal, 0, 0);
  modifyCopy("object modifier ModifyObject (keep normals)");
  ip->ResetScene();
  return 0;
}
