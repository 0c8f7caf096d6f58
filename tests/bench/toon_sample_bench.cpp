// The cost of shading one sample with the toon material against the standard material it
// shades over, without the renderer around them: one thread, a context of our own whose
// normal sweeps the lit hemisphere, lights that answer at once. Prints a table of
// nanoseconds per sample. Run by hand; never part of the tests.
#include <cstdio>
#include <vector>

#include "frame/module.h"
#include "host.h"
#include "host/bench/bench_meters.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "tests/linked_module.h"
#include "tests/materials/toon_samples.h"

namespace {

// Nanoseconds per sample: the best of many short runs over a sweep of normals, so that a
// run the scheduler left alone sets the figure even on a busy machine.
double PerSample(Mtl* mtl, SweepContext& sc, int samples) {
  std::vector<Point3> normals;
  for (int i = 0; i < 1024; ++i) {
    const float a = float(i) / 1024.0f * 3.0f - 1.5f, b = float((i * 37) % 1024) / 1024.0f - 0.5f;
    normals.push_back(Normalize(Point3(a, b, 1.0f)));
  }
  double best = 1e30;
  volatile float sink = 0;
  const int runs = 200, perRun = samples / runs;
  for (int run = 0; run < runs; ++run) {
    const double t0 = NowSeconds();
    for (int i = 0; i < perRun; ++i) {
      sc.normal = normals[i & 1023];
      sc.ResetOutput(0);
      mtl->Shade(sc);
      sink = sink + sc.out.c.r;
    }
    const double dt = (NowSeconds() - t0) / perRun * 1e9;
    if (dt < best) best = dt;
  }
  return best;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // An optional case number runs that case alone (for a profiler).
  const int only = argc > 1 ? _wtoi(argv[1]) : -1;
  StartLinkedModule();

  auto* standard = new StdMtl();
  standard->specularLevel = 0.5f;
  auto* toon = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  toon->SetSubMtl(0, standard);
  Interval valid = FOREVER;

  // No shadow test: what remains is the materials' own work.
  const Color grey(0.8f, 0.8f, 0.8f);
  SweepLight key(Point3(0.3f, 0.5f, 1), grey), fill(Point3(-1, 0.2f, 0.5f), grey),
      rim(Point3(0, -1, 0.2f), grey);
  const int samples = only >= 0 ? 4000000 : 400000;
  struct Case {
    const char* name;
    float hiLevel;  // 0: no highlight
    int lights;
    int zones;      // 0: the default zones
    int antialias;  // zone edges antialiased
    float shade = 0;  // 100: the basic material is shaded directly, not through the dimming wrapper
  } cases[] = {
      {"default zones, no highlight", 0, 1, 0, 1},
      {"default zones, highlight 80", 80, 1, 0, 1},
      {"default zones, no highlight", 0, 3, 0, 1},
      {"default zones, highlight 80", 80, 3, 0, 1},
      {"default zones, no highlight, no zone AA", 0, 1, 0, 0},
      {"one zone, no highlight, no zone AA", 0, 1, 1, 0},
      {"one zone, no highlight, no zone AA, shade 100", 0, 1, 1, 0, 100},
      {"one zone, no highlight, no zone AA, shade 100", 0, 3, 1, 0, 100},
  };
  const int defaultZones = toon->GetZoneCount();
  std::printf("default zones: %d\n", defaultZones);
  std::printf("%-48s %7s %12s %12s %7s\n", "case", "lights", "standard ns", "toon ns", "ratio");
  int index = -1;
  for (const Case& c : cases) {
    ++index;
    if (only >= 0 && index != only) continue;
    toon->GetParamBlock(0)->SetValue(kMtlHiLevel, 0, c.hiLevel);
    toon->GetParamBlock(0)->SetValue(kMtlShade, 0, c.shade);
    static_cast<Zvr3MtlEx*>(toon->GetSubMtl(1))->GetParamBlock(0)->SetValue(kExZoneAntiEnable, 0, c.antialias);
    if (c.zones == 1) {
      Zvr3Zone* z = toon->CreateZone();
      toon->SetZones({z});
      z->SetPosMin(0);
      z->SetPosMax(100);
    }
    valid = FOREVER;
    toon->Update(0, valid);
    standard->Update(0, valid);
    SweepContext sc;
    LightDesc* all[3] = {&key, &fill, &rim};
    sc.lights.assign(all, all + c.lights);
    sc.nLights = c.lights;
    const double s = PerSample(standard, sc, samples);
    const double t = PerSample(toon, sc, samples);
    std::printf("%-48s %7d %12.1f %12.1f %7.2f\n", c.name, c.lights, s, t, t / s);
  }
  return 0;
}
