// The toon highlight's less common settings pinned bit for bit: view angle, highlight
// design, a glossiness map, orientation without squash, bump and a highlight normal of its
// own. The light loop shares work between lights and between its two normals; these
// sweeps keep that sharing honest where the plain settings never go.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "fingerprint.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "hostmaps.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/toon_mtl.h"
#include "toon_fixture.h"
#include "toon_samples.h"

namespace {

// The sweep's context with an object frame turned against the camera and a view that moves
// with the sample, so the lobe's tangent, view and highlight normal channel vary.
struct TurnedSweepContext : SweepContext {
  Point3 VectorFrom(const Point3& v, RefFrame from) override {
    return from == REF_OBJECT ? Point3(v.x * 0.8f - v.z * 0.6f, v.y, v.x * 0.6f + v.z * 0.8f) : v;
  }
  Point3 UVW(int channel) override {
    return channel == 3 ? Point3(normal.y, -normal.x, 0.7f) : SweepContext::UVW(channel);
  }
  Point3 V() override { return view; }
  Point3 view{0, 0, -1};
};

struct ToonHighlightPinned : ToonOverStandardTest {
  void SetUp() override {
    MakeOver([](StdMtl& b) {
      b.specularLevel = 0.3f;
      b.diffuse = Color(0.7f, 0.5f, 0.6f);
    });
    ASSERT_TRUE(mtl->GetParamBlock(0)->SetValue(kMtlHiLevel, 0, 90));
  }
  uint64_t Sweep(int lights) {
    TurnedSweepContext sc;
    return SweepFingerprint(mtl, sc, lights, [&sc](float a, float) {
      sc.view = Normalize(Point3(a * 0.1f, -0.2f, -1.0f));
    });
  }
};

TEST_F(ToonHighlightPinned, SweepsMatchTheirFingerprints) {
  struct Case {
    const char* name;
    std::function<void(ToonHighlightPinned&)> set;
    uint64_t oneLight, threeLights;
  };
  const Case cases[] = {
      {"plain", [](ToonHighlightPinned&) {}, 0x5aeccf2a7e374261ull, 0xccde47bf285f5ac7ull},
      {"view angle",
       [](ToonHighlightPinned& t) {
         t.Block()->SetValue(kMtlHiDiff, 0, 70);
         t.Block()->SetValue(kMtlHiDiffRange, 0, 20);
       },
       0xadb7f072d8a6e32cull, 0xba056b3f664b8965ull},
      {"design polygon",
       [](ToonHighlightPinned& t) {
         t.Ex()->SetValue(kExHiDesignEnable, 0, 1);
         t.Ex()->SetValue(kExHiDesignAmount, 0, 80.0f);
         t.Ex()->SetValue(kExHiDesignAngle, 0, 25.0f);
       },
       0x25dd1ab2aad308f8ull, 0xb26b026167611eull},
      {"glossiness and level maps",
       [](ToonHighlightPinned& t) {
         auto* gloss = new Checker();
         gloss->SetColor(0, Color(0.2f, 0.2f, 0.2f));
         gloss->SetColor(1, Color(0.9f, 0.9f, 0.9f));
         t.Block()->SetValue(kMtlHiGrossMap, 0, static_cast<Texmap*>(gloss));
         auto* level = new Checker();
         level->SetColor(0, Color(0.7f, 0.7f, 0.7f));
         level->SetColor(1, Color(0.4f, 0.4f, 0.4f));
         t.Block()->SetValue(kMtlHiLevelMap, 0, static_cast<Texmap*>(level));
       },
       0x6ada2f35a2020a7full, 0x266a96de3a63bd72ull},
      {"orientation and anisotropy, no squash",
       [](ToonHighlightPinned& t) {
         t.Block()->SetValue(kMtlHiOrient, 0, -45);
         t.Block()->SetValue(kMtlHiAniso, 0, 70);
       },
       0x92c1aef4d087601ull, 0xd15aeeb186b233c1ull},
      {"squash with view angle",
       [](ToonHighlightPinned& t) {
         t.Block()->SetValue(kMtlHiSquash, 0, 50);
         t.Block()->SetValue(kMtlHiDiff, 0, 40);
       },
       0xd099dcfad8e82371ull, 0x116cc62d3361d42cull},
      {"highlight normal from map channel 3",
       [](ToonHighlightPinned& t) {
         t.Block()->SetValue(kMtlHiMapchEnable, 0, 1);
         t.Block()->SetValue(kMtlHiMapchChannel, 0, 3);
       },
       0x1d83cde6a27b5dcull, 0xaba15d2862f32a69ull},
  };
  for (const Case& c : cases) {
    SetUp();
    c.set(*this);
    const uint64_t one = Sweep(1), three = Sweep(3);
    EXPECT_EQ(one, c.oneLight) << c.name << ", one light: 0x" << std::hex << one;
    EXPECT_EQ(three, c.threeLights) << c.name << ", three lights: 0x" << std::hex << three;
  }
}

}  // namespace
