// The toon material's output pinned bit for bit under lights the plain sweeps never use:
// an ambient-only light, lights that light only the diffuse or only the highlight, a light
// that answers "not lit" for part of the hemisphere, and shadows the lights answer from
// the context's shadow switch, with and without the shadow blend. The basic material and
// the toon's own light pass ask the same lights; these sweeps keep any sharing of their
// answers honest.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "fingerprint.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "toon_fixture.h"
#include "toon_samples.h"

namespace {

// A directional light that shadows the samples whose normal leans to +x while the
// context asks for shadows, and may be limited to part of what lights do.
struct KindLight : SweepLight {
  KindLight(const Point3& towards, const Color& c) : SweepLight(towards, c) {}
  BOOL Illuminate(ShadeContext& sc, Point3& n, Color& c, Point3& L, float& nl, float& d) override {
    const BOOL lit = SweepLight::Illuminate(sc, n, c, L, nl, d);
    if (sc.shadow && n.x > 0.2f) c *= 0.25f;
    // The light dies away on one side even where it faces the surface.
    if (n.y < -0.6f) return FALSE;
    return ambientOnly || lit;
  }
};

struct ToonLightsPinned : ToonOverStandardTest {
  void Fresh() {
    MakeOver([](StdMtl& b) {
      b.specularLevel = 0.4f;
      b.diffuse = Color(0.6f, 0.7f, 0.5f);
    });
  }
  // Zones half over the basic material, so that its colour shows.
  void SeeThroughZones() {
    for (int i = 0; i < mtl->GetZoneCount(); ++i) mtl->GetZone(i)->GetParamBlock(0)->SetValue(kZoneAlpha, 0, 50.0f);
  }

  // The sweep of the plain pins, with four lights of different kinds and the shadow switch.
  uint64_t Sweep(BOOL shadows) {
    Interval valid = FOREVER;
    mtl->Update(0, valid);
    KindLight key(Point3(0.3f, 0.5f, 1), Color(0.8f, 0.8f, 0.8f)), fill(Point3(-1, 0.2f, 0.5f), Color(0.3f, 0.4f, 0.5f)),
        rim(Point3(0, -1, 0.2f), Color(1.0f, 0.7f, 0.2f)), ambient(Point3(0, 0, 1), Color(0.1f, 0.05f, 0.0f));
    fill.affectSpecular = FALSE;
    rim.affectDiffuse = FALSE;
    ambient.ambientOnly = TRUE;
    LightDesc* all[4] = {&key, &fill, &rim, &ambient};
    SweepContext sc;
    sc.lights.assign(all, all + 4);
    sc.nLights = 4;
    sc.ambientLight = Color(0.05f, 0.05f, 0.05f);
    Fingerprint f;
    for (int i = 0; i < 2048; ++i) {
      const float a = float(i % 64) / 64.0f * 3.4f - 1.7f, b = float(i / 64) / 32.0f * 2.4f - 1.2f;
      sc.normal = Normalize(Point3(a, b, 0.6f));
      sc.shadow = shadows;
      sc.ResetOutput(0);
      mtl->Shade(sc);
      f.Add(sc.out.c);
      f.Add(sc.out.t);
    }
    return f.h;
  }
};

TEST_F(ToonLightsPinned, SweepsMatchTheirFingerprints) {
  struct Case {
    const char* name;
    std::function<void(ToonLightsPinned&)> set;
    uint64_t unshadowed, shadowed;
  };
  const Case cases[] = {
      {"defaults", [](ToonLightsPinned&) {}, 0x386ff8ee679f13a5ull, 0xa3a5b0bcc86074a3ull},
      {"highlight 80, shade 50",
       [](ToonLightsPinned& t) {
         t.Block()->SetValue(kMtlHiLevel, 0, 80);
         t.Block()->SetValue(kMtlShade, 0, 50.0f);
         t.SeeThroughZones();
       },
       0xdc5c877144039627ull, 0x906cf5ad0f0e4a21ull},
      {"highlight 80, shade 100",
       [](ToonLightsPinned& t) {
         t.Block()->SetValue(kMtlHiLevel, 0, 80);
         t.Block()->SetValue(kMtlShade, 0, 100.0f);
         t.SeeThroughZones();
       },
       0x81d80605e97c6ed9ull, 0x2c2b6679aea90244ull},
      {"shadow blend, highlight 60",
       [](ToonLightsPinned& t) {
         t.Block()->SetValue(kMtlHiLevel, 0, 60);
         t.Ex()->SetValue(kExSblendEnable, 0, 1);
         t.Ex()->SetValue(kExSblendColor, 0, Color(0.1f, 0.2f, 0.6f));
         t.Ex()->SetValue(kExSblendAlpha, 0, 70.0f);
         t.SeeThroughZones();
       },
       0x4d4a5ec4731f6febull, 0xc317a2d5b061a7d3ull},
      {"shadow blend, light colour, shade 100",
       [](ToonLightsPinned& t) {
         t.Block()->SetValue(kMtlShade, 0, 100.0f);
         t.Ex()->SetValue(kExSblendEnable, 0, 1);
         t.Ex()->SetValue(kExLightcolEnable, 0, 1);
         t.Ex()->SetValue(kExLightcolAlpha, 0, 80.0f);
         for (int k = 0; k < 8; ++k) t.Ex()->SetValue(kExLightcolZoneID, 0, 1, k);
       },
       0x6468189f1dae973ull, 0x6f4c8f7a7b9315full},
  };
  for (const Case& c : cases) {
    Fresh();
    c.set(*this);
    const uint64_t plain = Sweep(FALSE), shadowed = Sweep(TRUE);
    EXPECT_EQ(plain, c.unshadowed) << c.name << ", without shadows: 0x" << std::hex << plain;
    EXPECT_EQ(shadowed, c.shadowed) << c.name << ", with shadows: 0x" << std::hex << shadowed;
  }
}

}  // namespace
