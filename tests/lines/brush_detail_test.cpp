#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "frame/file_write.h"
#include "frame/ini_handler.h"
#include "frame/mem_ini_handler.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "lines/brush.h"
#include "lines/brush_params.h"
#include "message_listener.h"

namespace {

// A tip map of one constant value.
class ConstMap : public Texmap {
 public:
  explicit ConstMap(float value) : value_(value) {}
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x81); }
  float EvalMono(ShadeContext&) override { return value_; }

 private:
  float value_;
};

// A tip map that reads the context the way screen- and environment-mapped maps do.
class ContextMap : public Texmap {
 public:
  enum Kind { kScreenU, kScreenV, kEnvironAlpha, kEnvironRed };
  explicit ContextMap(Kind kind) : kind_(kind) {}
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x82); }
  float EvalMono(ShadeContext& sc) override {
    Point3 uv, duv;
    sc.ScreenUV(uv, duv);
    const AColor env = sc.EvalEnvironMap(this, sc.V());
    switch (kind_) {
      case kScreenU: return uv.x;
      case kScreenV: return uv.y;
      case kEnvironAlpha: return env.a;
      default: return env.r;
    }
  }

 private:
  Kind kind_;
};

struct BrushDetails : testing::Test {
  void SetUp() override {
    detail = new Zvr3BrushDetail();
    holder.SetRef(detail);
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  IParamBlock2* basic() { return detail->GetBlock(0); }
  void Set(ParamID id, float v) { basic()->SetValue(id, 0, v); }
  void SetInt(ParamID id, int v) { basic()->SetValue(id, 0, v); }
  float Tip(float u, float v, int variant = 0) {
    Interval valid = FOREVER;
    detail->Update(0, valid);
    return detail->EvalTip(u, v, variant);
  }

  ReferenceHolder holder;
  Zvr3BrushDetail* detail = nullptr;
};

TEST_F(BrushDetails, RandomTablesFollowTheirGenerator) {
  EXPECT_EQ(TipRandomTableA[0], 13319);  // (1024 * 2061 + 7) mod 65536
  EXPECT_EQ(TipRandomTableA[1], 56418);
  EXPECT_EQ(TipRandomTableA[2], 16641);
  EXPECT_EQ(TipRandomTableA[65535], 1024);  // the generator's full period returns to the seed
  EXPECT_EQ(TipRandomTableB[0], 31786);
  EXPECT_EQ(TipRandomTableB[1], 40489);
  EXPECT_EQ(TipRandomTableB[2], 20508);
  EXPECT_EQ(TipRandomTableB[65535], 55535);
  for (int i = 1; i < 65536; ++i)
    ASSERT_EQ(TipRandomTableA[i], (TipRandomTableA[i - 1] * 2061 + 7) % 65536) << i;
}

TEST_F(BrushDetails, StructureAndNames) {
  EXPECT_EQ(detail->NumRefs(), 10);
  EXPECT_EQ(detail->NumSubs(), 10);
  EXPECT_EQ(detail->NumParamBlocks(), 6);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(detail->GetParamBlock(i), nullptr) << i;
    EXPECT_EQ(detail->GetParamBlockByID(short(i)), detail->GetParamBlock(i));
    EXPECT_EQ(detail->GetParamBlock(i)->GetOwner(), detail);
  }
  EXPECT_EQ(detail->GetParamBlock(6), nullptr);
  EXPECT_EQ(detail->SubAnimName(6), MSTR(_T("cctl")));
  EXPECT_EQ(detail->SubAnimName(7), MSTR(_T("cctl")));
  EXPECT_EQ(detail->SubAnimName(8), detail->GetSubTexmapSlotName(0));
  EXPECT_TRUE(detail->SubAnimName(10).empty());
  EXPECT_TRUE(detail->GetSubTexmapSlotName(2).empty());
  EXPECT_EQ(detail->GetPageCount(), 6);
  BrushEditorPage pages[6];
  detail->CreatePages(pages);
  EXPECT_EQ(pages[1].title, detail->SubAnimName(1));
  EXPECT_EQ(detail->ClassID(), Class_ID(0x20101757, 0x081401ff));
  EXPECT_EQ(detail->SuperClassID(), SClass_ID(0xC10));
  EXPECT_EQ(detail->GetTextureTiling(), 3);
}

TEST_F(BrushDetails, ParameterTablesKeepTheirNames) {
  struct Case {
    int block;
    ParamID id;
    const TCHAR* name;
    float def;
  };
  const Case cases[] = {
      {0, kTipType, _T("type"), 2},           {0, kTipSize, _T("size"), 16},
      {0, kTipSizeRnd, _T("sizeRnd"), 80},    {0, kTipAnti, _T("anti"), 50},
      {0, kTipGrooveNum, _T("grooveNum"), 5}, {0, kTipDampEnd, _T("dampEnd"), 100},
      {1, kStrokeSpaceingRnd, _T("strokeSpaceingRnd"), 0},
      {1, kStrokeSizeRnd, _T("strokeSizeRnd"), 0},
      {1, kStrokeDirectionAngle, _T("strokeDirectionAngle"), -30},
      {1, kStrokeLoopDirection, _T("strokeLoopDirection"), 1},
      {1, kStrokeLimitAngle, _T("strokeLimitAngle"), 90},
      {2, kNoisePeriod, _T("noisePeriod"), 100}, {2, kNoiseMapOpacity, _T("noiseMapOpacity"), 5},
      {3, kDampSizeEnable, _T("dampSizeEnable"), 0}, {4, kDampAlphaEnable, _T("dampAlphaEnable"), 0},
      {5, kColorModType, _T("colorModType"), 0},
  };
  for (const Case& c : cases) {
    ParamBlockDesc2* desc = GetBrushDetailBlockDesc(c.block);
    ParamDef* d = desc->GetParamDef(c.id);
    ASSERT_NE(d, nullptr) << c.block << ":" << c.id;
    EXPECT_EQ(d->internalName, MSTR(c.name));
    IParamBlock2* b = detail->GetBlock(c.block);
    if (d->type == TYPE_FLOAT)
      EXPECT_FLOAT_EQ(b->GetFloat(c.id), c.def);
    else
      EXPECT_EQ(b->GetInt(c.id), int(c.def));
  }
  // Declaration order of the stroke block: id 22 between 3 and 4.
  EXPECT_EQ(GetBrushDetailBlockDesc(1)->IndexToId(4), kStrokeSizeRnd);
  EXPECT_EQ(GetBrushDetailBlockDesc(1)->Count(), 22);
  EXPECT_EQ(GetBrushDetailBlockDesc(0)->Count(), 19);
  EXPECT_EQ(GetBrushDetailBlockDesc(2)->Count(), 10);
}

TEST_F(BrushDetails, DefaultTipIsTheInscribedCircle) {
  EXPECT_EQ(Tip(0.5f, 0.5f), 1.0f);
  EXPECT_EQ(Tip(1.0f, 0.5f), 0.0f);
  EXPECT_EQ(Tip(0.5f, 0.95f), 1.0f);
  EXPECT_EQ(Tip(0.05f, 0.05f), 0.0f);  // a corner of the square lies outside
  EXPECT_EQ(Tip(0.8f, 0.8f), 1.0f);    // r = 0.42
  EXPECT_EQ(Tip(0.86f, 0.86f), 0.0f);  // r = 0.51
}

TEST_F(BrushDetails, FadesOfTheNormalTip) {
  SetInt(kTipType, kTipNormal);
  for (float u : {0.5f, 0.7f, 0.9f, 0.99f}) EXPECT_EQ(Tip(u, 0.5f), 1.0f) << u;

  Set(kTipDampStart, 50);  // full inside half the radius, falling to the rim
  EXPECT_EQ(Tip(0.5f, 0.5f), 1.0f);
  EXPECT_EQ(Tip(0.74f, 0.5f), 1.0f);
  float last = 1.0f;
  for (float u : {0.78f, 0.85f, 0.92f, 0.99f}) {
    const float c = Tip(u, 0.5f);
    EXPECT_GT(c, 0.0f) << u;
    EXPECT_LT(c, last) << u;
    last = c;
  }
  EXPECT_LT(last, 0.05f);

  Set(kTipDampStart, 100);
  Set(kTipDampEnd, 50);  // a ring
  EXPECT_EQ(Tip(0.5f, 0.5f), 0.0f);
  EXPECT_EQ(Tip(0.74f, 0.5f), 0.0f);
  last = 0.0f;
  for (float u : {0.78f, 0.85f, 0.92f, 0.99f}) {
    const float c = Tip(u, 0.5f);
    EXPECT_GT(c, last) << u;
    last = c;
  }
  EXPECT_GT(last, 0.95f);
}

TEST_F(BrushDetails, StretchNarrowsOneAxisSixTimes) {
  Set(kTipStretch, 100);
  EXPECT_EQ(Tip(0.5f + 0.5f / 6 * 0.9f, 0.5f), 1.0f);
  EXPECT_EQ(Tip(0.5f + 0.5f / 6 * 1.1f, 0.5f), 0.0f);
  EXPECT_EQ(Tip(0.5f, 0.95f), 1.0f);
  Set(kTipStretch, -100);
  EXPECT_EQ(Tip(0.5f, 0.5f + 0.5f / 6 * 0.9f), 1.0f);
  EXPECT_EQ(Tip(0.5f, 0.5f + 0.5f / 6 * 1.1f), 0.0f);
  EXPECT_EQ(Tip(0.95f, 0.5f), 1.0f);
}

// The low 16 bits index the tables; whether a tip varies follows the variant itself:
// 0 never, any other variant in angle, only positive ones in stretch.
TEST_F(BrushDetails, VariantsIndexByTheLow16BitsAndVaryBySign) {
  Set(kTipStretch, 60);
  auto grid = [&](int variant) {
    std::vector<float> g;
    for (int a = 0; a <= 16; ++a)
      for (int b = 0; b <= 16; ++b) g.push_back(Tip(a / 16.0f, b / 16.0f, variant));
    return g;
  };
  const std::vector<float> plain = grid(0);
  Set(kTipAngleRnd, 360);
  const std::vector<float> turnedOnly = grid(1);  // variant 1 turned, its stretch not varied
  Set(kTipStretchRnd, 100);
  EXPECT_EQ(grid(0), plain);
  EXPECT_EQ(grid(1), grid(65537));
  // -65535 has the low bits of 1: the same turn, but negative, so no stretch variation.
  EXPECT_EQ(grid(-65535), turnedOnly);
  EXPECT_NE(turnedOnly, plain);
  EXPECT_NE(grid(1), turnedOnly);
  EXPECT_NE(grid(65536), plain);  // table row 0, yet a variation
}

// Values worked out by hand from the tip formulas, so that a changed constant shows.
TEST_F(BrushDetails, HandWorkedTipVariantBristlesAndFade) {
  // A simple tip six times narrower across its X, turned by a random angle of up to 180
  // degrees either way. Variant 1: TableA[1] = 56418, r = 65535 - 56418 = 9117,
  // step(9117) = 46848, angle = (46848 / 65536 - 0.5) * 360 = 77.34375 degrees. The tip's
  // long axis then runs along (-sin, cos) of that angle, through (0.12, 0.59), 0.39 from
  // the centre (R2 = 0.61). Taking the table value itself, step(56418) = 16641 gives
  // -88.6 degrees, and the point lies outside, as it does for the unturned tip.
  Set(kTipStretch, 100);
  Set(kTipAngleRnd, 360);
  EXPECT_EQ(Tip(0.12f, 0.59f, 1), 1.0f);
  EXPECT_EQ(Tip(0.12f, 0.59f, 0), 0.0f);

  // Bristles of radius 5 every 30 lattice units (size 5, spacing 20, no randomness, hard
  // dots). Variant 1 moves the lattice by r1 = step(TableA[1]) = 16641 and
  // r2 = step(16641) = 21780: (16641 / 65536 - 0.5) * 256 = -62.99609375 and
  // (21780 / 65536 - 0.5) * 256 = -42.921875, times 50 lattice units. At (0.5, 0.66),
  // X = 0 and Y = 0.32: px = -3149.8 and py = 16 - 2146.1 = -2130.1, 0.2 and 0.1 units from
  // the dot at (-3150, -2130): full cover. Unmoved (variant 0) the point is 14 units from
  // the nearest dot, and moved by half as much it is 15 units away: no cover.
  Set(kTipStretch, 0);
  Set(kTipAngleRnd, 0);
  SetInt(kTipType, 1);
  Set(kTipSize, 5);
  Set(kTipSizeRnd, 0);
  Set(kTipAnti, 0);
  Set(kTipHSpace, 20);
  Set(kTipVSpace, 20);
  Set(kTipHSpaceRnd, 0);
  Set(kTipVSpaceRnd, 0);
  Set(kTipDampStart, 100);
  Set(kTipDampEnd, 100);
  EXPECT_EQ(Tip(0.5f, 0.66f, 1), 1.0f);
  EXPECT_EQ(Tip(0.5f, 0.66f, 65537), 1.0f);
  EXPECT_EQ(Tip(0.5f, 0.66f, 0), 0.0f);
  EXPECT_EQ(Tip(0.5f, 0.66f, -65535), 0.0f);  // same low bits as 1, but a negative never moves

  // The smooth fade of a normal tip from half its radius to the rim: at u = 0.875,
  // R2 = 0.75^2 = 0.5625, A = 0.25, B = 1, q = 1 - (0.5625 - 0.25) / 0.75 = 0.583333, and
  // S(q) = (0.375 - (q - 0.5)(q + 0.5)(q - 1.5)) * 1.3333334 = 0.6103395.
  SetInt(kTipType, 0);
  Set(kTipDampStart, 50);
  EXPECT_NEAR(Tip(0.875f, 0.5f), 0.6103395f, 2e-6f);
}

// A random variation spreads either way of its setting: over many variants the tip's turn
// averages to the set angle and reaches about half the range on both sides. The turn is
// read from the coverage's second moments, a tip six times narrower across its Y lying along
// X when unturned.
TEST_F(BrushDetails, AngleVariationIsCentredOnTheSetAngle) {
  Set(kTipStretch, -100);
  struct Case {
    float angle, range;
  } cases[] = {{0, 60}, {20, 40}, {-10, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " range " << c.range);
    Set(kTipAngle, c.angle);
    Set(kTipAngleRnd, c.range);
    Interval valid = FOREVER;
    detail->Update(0, valid);
    float sum = 0, lo = 1e9f, hi = -1e9f;
    const int n = 200;
    for (int variant = 1; variant <= n; ++variant) {
      double sxx = 0, syy = 0, sxy = 0;
      for (int a = 0; a <= 40; ++a)
        for (int b = 0; b <= 40; ++b) {
          const double x = a / 40.0 - 0.5, y = b / 40.0 - 0.5;
          const double w = detail->EvalTip(float(a / 40.0), float(b / 40.0), variant);
          sxx += w * x * x;
          syy += w * y * y;
          sxy += w * x * y;
        }
      // The long axis runs along (cos, sin) of the tip's angle in (u, v).
      const float turned = float(0.5 * std::atan2(2 * sxy, sxx - syy) * 57.29577951308232);
      sum += turned;
      lo = std::min(lo, turned);
      hi = std::max(hi, turned);
    }
    EXPECT_NEAR(sum / n, c.angle, 0.1f * c.range);
    EXPECT_LT(lo, c.angle - 0.4f * c.range);
    EXPECT_GT(hi, c.angle + 0.4f * c.range);
  }
}

// The bristles' random spacing and size spread either way of the lattice: over many dots a
// dot's centre averages to its lattice point and its radius to the set size. Dots of radius 2
// every 20 units, read cell by cell over the tip's middle (the lattice runs 50 units to the
// tip's radius, unmoved for negative variants).
TEST_F(BrushDetails, BristleVariationsAreCentredOnTheLattice) {
  SetInt(kTipType, kTipMultiple);
  Set(kTipAngleRnd, 0);
  Set(kTipSize, 2);
  Set(kTipAnti, 0);
  Set(kTipHSpace, 16);
  Set(kTipVSpace, 16);
  Set(kTipDampStart, 100);
  Set(kTipDampEnd, 100);
  struct Case {
    float hRnd, vRnd, sizeRnd;
  } cases[] = {{40, 0, 0}, {0, 40, 0}, {0, 0, 40}, {40, 40, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "random " << c.hRnd << " " << c.vRnd << " " << c.sizeRnd);
    Set(kTipHSpaceRnd, c.hRnd);
    Set(kTipVSpaceRnd, c.vRnd);
    Set(kTipSizeRnd, c.sizeRnd);
    Interval valid = FOREVER;
    detail->Update(0, valid);
    const float step = 0.5f;
    double sumX = 0, sumY = 0, sumR = 0;
    float loX = 1e9f, hiX = -1e9f, loY = 1e9f, hiY = -1e9f, loR = 1e9f, hiR = -1e9f;
    int dots = 0;
    for (int variant = 0; variant > -30; --variant)
      for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
          double w = 0, wx = 0, wy = 0;
          for (float dx = -10 + step / 2; dx < 10; dx += step)
            for (float dy = -10 + step / 2; dy < 10; dy += step) {
              const float cover = detail->EvalTip(0.5f + (20 * i + dx) / 100, 0.5f + (20 * j + dy) / 100, variant);
              w += cover;
              wx += cover * dx;
              wy += cover * dy;
            }
          ASSERT_GT(w, 0.0);
          const float x = float(wx / w), y = float(wy / w);
          const float r = float(std::sqrt(w * step * step / 3.14159265358979));
          sumX += x;
          sumY += y;
          sumR += r;
          loX = std::min(loX, x), hiX = std::max(hiX, x);
          loY = std::min(loY, y), hiY = std::max(hiY, y);
          loR = std::min(loR, r), hiR = std::max(hiR, r);
          ++dots;
        }
    // A random of 40 % moves a dot up to 4 units either way and scales its radius R by 0.6 to
    // 1.4. Without anti-aliasing a dot fades out from the rim's share m = 0.81 (1 + g) of R^2,
    // hard when m >= 1: its coverage weighs as a hard dot of R sqrt(m + 0.3111 (1 - m)), 1.8645
    // for R = 2, and 1.8788 on average over g from -0.4 to 0.4 (2.7788 over 0 to 0.8).
    EXPECT_NEAR(sumX / dots, 0.0, 1.0);
    EXPECT_NEAR(sumY / dots, 0.0, 1.0);
    EXPECT_NEAR(sumR / dots, c.sizeRnd > 0 ? 1.8788 : 1.8645, 0.1);
    EXPECT_EQ(loX < -3 && hiX > 3, c.hRnd > 0) << loX << " " << hiX;
    EXPECT_EQ(loY < -3 && hiY > 3, c.vRnd > 0) << loY << " " << hiY;
    EXPECT_EQ(loR < 1.5f && hiR > 2.3f, c.sizeRnd > 0) << loR << " " << hiR;
  }
}

TEST_F(BrushDetails, TypeThreeDrawsAsNormal) {
  Set(kTipDampStart, 40);
  Set(kTipGroove, 50);
  SetInt(kTipType, 0);
  std::vector<float> normal;
  for (int k = 0; k <= 10; ++k) normal.push_back(Tip(k / 10.0f, 0.6f, 7));
  SetInt(kTipType, 3);
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(Tip(k / 10.0f, 0.6f, 7), normal[k]);
}

TEST_F(BrushDetails, TipMapScalesTheCoverage) {
  SetInt(kTipType, kTipNormal);
  detail->SetSubTexmap(0, new ConstMap(0.25f));
  EXPECT_FLOAT_EQ(Tip(0.5f, 0.5f), 0.25f);
  Set(kTipMapOpacity, 50);
  EXPECT_FLOAT_EQ(Tip(0.5f, 0.5f), 0.625f);
  SetInt(kTipMapEnable, 0);
  EXPECT_EQ(Tip(0.5f, 0.5f), 1.0f);
  SetInt(kTipMapEnable, 1);
  SetInt(kTipType, kTipSimple);  // a simple tip ignores its map
  EXPECT_EQ(Tip(0.5f, 0.5f), 1.0f);
}

TEST_F(BrushDetails, TipMapsSeeTheTipCoordinateAsTheScreen) {
  SetInt(kTipType, kTipNormal);
  struct Case {
    ContextMap::Kind kind;
    float u, v, factor;  // the map's value at (u, v)
  } cases[] = {
      {ContextMap::kScreenU, 0.5f, 0.5f, 0.5f}, {ContextMap::kScreenU, 0.4f, 0.55f, 0.4f},
      {ContextMap::kScreenV, 0.45f, 0.6f, 0.6f}, {ContextMap::kEnvironAlpha, 0.4f, 0.5f, 1.0f},
      {ContextMap::kEnvironRed, 0.4f, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    detail->SetSubTexmap(0, nullptr);
    const float plain = Tip(c.u, c.v);
    ASSERT_GT(plain, 0.0f);
    detail->SetSubTexmap(0, new ContextMap(c.kind));
    EXPECT_NEAR(Tip(c.u, c.v), plain * c.factor, 1e-6f) << c.kind << " " << c.u << " " << c.v;
  }
}

TEST_F(BrushDetails, CoverageStaysWithinZeroAndOne) {
  SetInt(kTipType, kTipNormal);
  detail->SetSubTexmap(0, new ConstMap(5.0f));
  EXPECT_EQ(Tip(0.5f, 0.5f), 1.0f);
  detail->SetSubTexmap(0, new ConstMap(-3.0f));
  EXPECT_EQ(Tip(0.5f, 0.5f), 0.0f);
}

TEST_F(BrushDetails, BristlesAreReproducibleCoverages) {
  SetInt(kTipType, kTipMultiple);
  Set(kTipGroove, 30);
  int positive = 0;
  for (int variant : {0, 1, 2, 77}) {
    for (int a = 0; a <= 16; ++a)
      for (int b = 0; b <= 16; ++b) {
        const float c = Tip(a / 16.0f, b / 16.0f, variant);
        ASSERT_GE(c, 0.0f);
        ASSERT_LE(c, 1.0f);
        EXPECT_EQ(c, Tip(a / 16.0f, b / 16.0f, variant));
        if (c > 0) ++positive;
      }
  }
  EXPECT_GT(positive, 0);
}

TEST_F(BrushDetails, TipCacheDerivedValues) {
  Set(kTipAnti, 200);
  Set(kTipSize, 10);
  Set(kTipHSpace, 4);
  Set(kTipDampStart, 50);
  Interval v = FOREVER;
  detail->Update(0, v);
  const TipCache& c = detail->GetTipCache();
  EXPECT_FLOAT_EQ(c.grow, 2.5f);
  EXPECT_FLOAT_EQ(c.pitchX, 24.0f);
  EXPECT_FLOAT_EQ(c.pitchY, 30.0f);
  EXPECT_FLOAT_EQ(c.reach, 10.0f * 1.8f * 2.5f);
  EXPECT_FLOAT_EQ(c.rim, -0.9f / 1.45f);  // k = -0.9 bent towards 0
  EXPECT_FLOAT_EQ(c.fadeInner, 0.25f);
  EXPECT_FLOAT_EQ(c.fadeOuter, 1.0f);
  EXPECT_FLOAT_EQ(c.fadeScale, 1.0f / 0.75f);
}

TEST_F(BrushDetails, DefaultCurvesRiseAndFall) {
  for (ICurveCtl* control : {detail->GetSizeCurveControl(), detail->GetAlphaCurveControl()}) {
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetNumCurves(), 1);
    EXPECT_EQ(control->GetCCFlags(), DWORD(0x1FA07));
    EXPECT_EQ(control->GetXRange(), CurveXY(0, 1));
    EXPECT_EQ(control->GetYRange(), CurveXY(0, 1));
    EXPECT_EQ(control->GetDisplayMode(), DWORD(1));
    ASSERT_EQ(control->NumResourceMakers(), 1);
    EXPECT_EQ(control->GetResourceMaker(0), detail);
    ICurve* curve = control->GetControlCurve(0);
    ASSERT_EQ(curve->GetNumPts(), 3);
    EXPECT_EQ(curve->GetLookupTableSize(), 128);
    CurvePoint p0 = curve->GetPoint(0, 0), p1 = curve->GetPoint(0, 1), p2 = curve->GetPoint(0, 2);
    EXPECT_EQ(p0.p, CurveXY(0, 0));
    EXPECT_EQ(p0.flags, CURVE_POINT_LOCK_X);
    EXPECT_EQ(p1.p, CurveXY(0.5f, 1));
    EXPECT_EQ(p1.in, CurveXY(-0.25f, 0));
    EXPECT_EQ(p1.out, CurveXY(0.25f, 0));
    EXPECT_EQ(p1.flags, CURVE_POINT_BEZIER);
    EXPECT_EQ(p2.p, CurveXY(1, 0));
    EXPECT_EQ(p2.flags, CURVE_POINT_LOCK_X);
    EXPECT_NEAR(curve->GetValue(0, 0.5f), 1.0f, 1e-3f);
  }
  EXPECT_NE(detail->GetSizeCurveControl(), detail->GetAlphaCurveControl());
}

TEST_F(BrushDetails, SavedCurveReplacesTheBuiltInOne) {
  ICurveCtl* source = NewCurveControl();
  ReferenceHolder keep;
  keep.SetRef(source);
  ICurve* curve = source->GetControlCurve(0);
  curve->SetNumPts(2);
  CurvePoint a, b;
  a.p = CurveXY(0, 0.25f);
  b.p = CurveXY(1, 0.75f);
  curve->SetPoint(0, 0, a, FALSE, FALSE);
  curve->SetPoint(0, 1, b, FALSE, FALSE);
  IniHandler& file = BrushDefaultsFile();
  file.WriteCurve(kBrushDetailDampSizeCurveSection, curve, L"");

  ReferenceHolder h;
  auto* fresh = new Zvr3BrushDetail();
  h.SetRef(fresh);
  ICurve* size = fresh->GetSizeCurveControl()->GetControlCurve(0);
  ASSERT_EQ(size->GetNumPts(), 2);
  EXPECT_EQ(size->GetPoint(0, 1).p, CurveXY(1, 0.75f));
  EXPECT_EQ(fresh->GetAlphaCurveControl()->GetControlCurve(0)->GetNumPts(), 3);

  file.WriteString(kBrushDetailDampSizeCurveSection, nullptr, nullptr);
}

TEST_F(BrushDetails, DefaultsFileIsReadOnceAndWrittenThrough) {
  // A long saved curve, as a user's file may hold: the module reads the file at
  // initialisation, every new detail takes the curve from that copy, and a write through
  // the handler reaches both new details and the file.
  ICurveCtl* source = NewCurveControl();
  ReferenceHolder keep;
  keep.SetRef(source);
  std::vector<CurvePoint> points(1000);
  for (int i = 0; i < 1000; ++i) points[i].p = CurveXY(i / 999.0f, (i % 10) / 9.0f);
  source->GetControlCurve(0)->SetPoints(0, points, FALSE);
  IniHandler& file = BrushDefaultsFile();
  const std::wstring path = file.GetPath();
  EXPECT_EQ(path.substr(path.size() - 18), L"\\zevrin3_brush.ini");
  // The section goes again however the case ends: later cases read the same file.
  struct Cleanup {
    ~Cleanup() { BrushDefaultsFile().WriteString(L"BrushDetailDampAlphaCureve", nullptr, nullptr); }
  } cleanup;
  {
    MemIniHandler onDisk;
    ASSERT_TRUE(onDisk.Load(file.GetPath()));
    onDisk.WriteCurve(L"BrushDetailDampAlphaCureve", source->GetControlCurve(0), L"");
    ASSERT_TRUE(onDisk.Save(file.GetPath()));
  }
  LoadBrushIniDefaults();

  // Changed on disk behind the handler's back: the copy in memory still holds.
  WritePrivateProfileStringW(L"BrushDetailDampAlphaCureve", L"num", L"2", file.GetPath());
  ReferenceHolder details;
  details.SetNumRefs(22);
  for (int i = 0; i < 22; ++i) {
    auto* fresh = new Zvr3BrushDetail();
    details.ReplaceReference(i, fresh);
    ICurve* alpha = fresh->GetAlphaCurveControl()->GetControlCurve(0);
    ASSERT_EQ(alpha->GetNumPts(), 1000) << i;
    EXPECT_EQ(alpha->GetPoint(0, 999), points[999]);
    EXPECT_EQ(fresh->GetSizeCurveControl()->GetControlCurve(0)->GetNumPts(), 3);
  }

  file.WriteInt(kBrushDetailDampAlphaCurveSection, L"num", 2);
  auto* after = new Zvr3BrushDetail();
  details.ReplaceReference(0, after);
  EXPECT_EQ(after->GetAlphaCurveControl()->GetControlCurve(0)->GetNumPts(), 2);

  file.WriteString(kBrushDetailDampAlphaCurveSection, nullptr, nullptr);
  auto* builtIn = new Zvr3BrushDetail();
  details.ReplaceReference(1, builtIn);
  EXPECT_EQ(builtIn->GetAlphaCurveControl()->GetControlCurve(0)->GetNumPts(), 3);
  wchar_t text[8];
  EXPECT_EQ(GetPrivateProfileStringW(L"BrushDetailDampAlphaCureve", L"num", L"", text, 8,
                                     file.GetPath()),
            0u)
      << "the section is gone from the file too";
}

// A defaults file that cannot be written (here a folder stands in its place): set as
// default reports the failure and changes nothing, neither the copy in memory nor the
// defaults new details start from.
TEST_F(BrushDetails, AFailedDefaultsWriteChangesNothing) {
  IniHandler& file = BrushDefaultsFile();
  const std::wstring path = file.GetPath();
  const std::wstring aside = path + L".aside";
  const bool had = MoveFileW(path.c_str(), aside.c_str()) != 0;
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  struct Restore {
    std::wstring path, aside;
    bool had;
    ~Restore() {
      RemoveDirectoryW(path.c_str());
      if (had) MoveFileW(aside.c_str(), path.c_str());
      LoadBrushIniDefaults();
    }
  } restore{path, aside, had};
  LoadBrushIniDefaults();

  EXPECT_EQ(file.WriteInt(L"BrushDetailNoise", L"noiseAmp", 12), 0);
  wchar_t text[16] = {};
  EXPECT_EQ(file.ReadString(L"BrushDetailNoise", L"noiseAmp", text, 16), 0);

  IParamBlock2* noise = detail->GetBlock(kDetailRefNoise);
  noise->SetValue(kNoiseAmp, 0, 12.5f);
  file.WriteParamBlock(L"BrushDetailNoise", noise, nullptr, nullptr);
  file.ReadParamDefaults(L"BrushDetailNoise", noise->GetDesc());
  ReferenceHolder h;
  auto* fresh = new Zvr3BrushDetail();
  h.SetRef(fresh);
  EXPECT_EQ(fresh->GetBlock(kDetailRefNoise)->GetFloat(kNoiseAmp, 0), 5.0f) << "the compiled default";
}

// Set as default writes a block in one batch. The session's defaults take the batch only
// once the file has: reads inside it still see the defaults as they were, and a batch the
// file refuses leaves them as they were, even when the file can no longer be read back.
TEST_F(BrushDetails, BatchedDefaultsTakeEffectOnlyOnceTheFileHasThem) {
  IniHandler& file = BrushDefaultsFile();
  const std::wstring path = file.GetPath();
  const std::wstring aside = path + L".aside";
  struct Restore {
    std::wstring path, aside;
    ~Restore() {
      RemoveDirectoryW(path.c_str());
      MoveFileW(aside.c_str(), path.c_str());
      BrushDefaultsFile().WriteString(L"BrushDetailNoise", L"noiseAmp", nullptr);
      ParamBlockDesc2* desc = GetBrushDetailBlockDesc(kDetailRefNoise);
      desc->SetDefault(kNoiseAmp, 5.0f);
      desc->SetScriptDefault(kNoiseAmp, 5.0f);
      desc->SetCreationDefault(kNoiseAmp, 5.0f);
      LoadBrushIniDefaults();
    }
  } restore{path, aside};
  ASSERT_TRUE(file.WriteFloat(L"BrushDetailNoise", L"noiseAmp", 7.0f));
  IParamBlock2* noise = detail->GetBlock(kDetailRefNoise);
  auto newDefault = [&] {
    file.ReadParamDefaults(L"BrushDetailNoise", noise->GetDesc());
    ReferenceHolder h;
    auto* fresh = new Zvr3BrushDetail();
    h.SetRef(fresh);
    return fresh->GetBlock(kDetailRefNoise)->GetFloat(kNoiseAmp, 0);
  };
  float v = 0;
  {
    IniWriteBatch batch(file);
    ASSERT_TRUE(file.WriteFloat(L"BrushDetailNoise", L"noiseAmp", 9.0f));
    EXPECT_TRUE(file.ReadFloat(L"BrushDetailNoise", L"noiseAmp", v));
    EXPECT_EQ(v, 7.0f) << "inside the batch";
  }
  EXPECT_TRUE(file.ReadFloat(L"BrushDetailNoise", L"noiseAmp", v));
  EXPECT_EQ(v, 9.0f) << "after it";
  ASSERT_TRUE(file.WriteFloat(L"BrushDetailNoise", L"noiseAmp", 7.0f));
  ASSERT_EQ(newDefault(), 7.0f);

  // The file is replaced by a folder: it takes no writes and can no longer be read.
  ASSERT_TRUE(MoveFileW(path.c_str(), aside.c_str()));
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  noise->SetValue(kNoiseAmp, 0, 12.5f);
  file.WriteParamBlock(L"BrushDetailNoise", noise, nullptr, nullptr);
  EXPECT_TRUE(file.ReadFloat(L"BrushDetailNoise", L"noiseAmp", v));
  EXPECT_EQ(v, 7.0f);
  EXPECT_EQ(newDefault(), 7.0f) << "new details start from the defaults the session had";
}

// The curves new details start from are parsed from the session's copy of the file. When
// the file changes on disk behind the handler's back, they follow it once the copy is read
// again: by LoadBrushIniDefaults, or after a batch the file refused (part of it may have
// reached the file), never a curve parsed from what the copy held before.
TEST_F(BrushDetails, DefaultCurvesFollowTheFileWhenItIsReadAgain) {
  IniHandler& file = BrushDefaultsFile();
  const std::wstring path = file.GetPath();
  struct Cleanup {
    ~Cleanup() {
      LimitFileWritesForTests(-1);
      BrushDefaultsFile().WriteString(kBrushDetailDampAlphaCurveSection, nullptr, nullptr);
      LoadBrushIniDefaults();
    }
  } cleanup;
  // The file gets an alpha curve of the given number of points.
  auto onDisk = [&](int count) {
    ICurveCtl* source = NewCurveControl();
    ReferenceHolder keep;
    keep.SetRef(source);
    std::vector<CurvePoint> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) points[size_t(i)].p = CurveXY(float(i) / float(count - 1), 0.5f);
    source->GetControlCurve(0)->SetPoints(0, points, FALSE);
    MemIniHandler disk;
    disk.Load(path.c_str());
    disk.WriteCurve(kBrushDetailDampAlphaCurveSection, source->GetControlCurve(0), L"");
    EXPECT_TRUE(disk.Save(path.c_str()));
  };
  auto alphaPoints = [] {
    ReferenceHolder h;
    auto* fresh = new Zvr3BrushDetail();
    h.SetRef(fresh);
    return fresh->GetAlphaCurveControl()->GetControlCurve(0)->GetNumPts();
  };
  onDisk(4);
  LoadBrushIniDefaults();
  EXPECT_EQ(alphaPoints(), 4);
  onDisk(5);
  EXPECT_EQ(alphaPoints(), 4) << "the copy holds until it is read again";
  LoadBrushIniDefaults();
  EXPECT_EQ(alphaPoints(), 5);

  onDisk(6);
  LimitFileWritesForTests(16);
  {
    IniWriteBatch batch(file);
    file.WriteFloat(L"BrushDetailNoise", L"noiseAmp", 9.0f);
  }
  LimitFileWritesForTests(-1);
  float v = 0;
  EXPECT_FALSE(file.ReadFloat(L"BrushDetailNoise", L"noiseAmp", v) && v == 9.0f) << "the batch was refused";
  EXPECT_EQ(alphaPoints(), 6);
}

TEST_F(BrushDetails, SavedBlockDefaultsReachNewDetails) {
  IniHandler& file = BrushDefaultsFile();
  // Section names as users' files have them, one per block.
  struct Saved {
    const wchar_t* section;
    const wchar_t* key;
    int block;
    ParamID id;
    PB2Value value, compiled;
  };
  const Saved saved[] = {
      {L"BrushDetailBasic", L"type", 0, kTipType, PB2Value(1), PB2Value(2)},
      {L"BrushDetailStroke", L"strokeLength", 1, kStrokeLength, PB2Value(7.5f), PB2Value(5.0f)},
      {L"BrushDetailNoise", L"noiseAmp", 2, kNoiseAmp, PB2Value(12.5f), PB2Value(5.0f)},
      {L"BrushDetailDampSize", L"dampSizeEnable", 3, kDampSizeEnable, PB2Value(1), PB2Value(0)},
      {L"BrushDetailDampAlpha", L"dampAlphaEnable", 4, kDampAlphaEnable, PB2Value(1), PB2Value(0)},
      {L"BrushDetailColorRange", L"colorModR", 5, kColorModR, PB2Value(22.5f), PB2Value(0.0f)},
  };
  for (const Saved& v : saved) {
    const ParamDef& d = *GetBrushDetailBlockDesc(v.block)->GetParamDef(v.id);
    if (d.type == TYPE_FLOAT)
      file.WriteFloat(v.section, v.key, v.value.f);
    else
      file.WriteInt(v.section, v.key, v.value.i);
  }
  LoadBrushIniDefaults();
  ReferenceHolder h;
  auto* fresh = new Zvr3BrushDetail();
  h.SetRef(fresh);
  for (const Saved& v : saved) {
    IParamBlock2* b = fresh->GetBlock(v.block);
    if (b->GetParameterType(v.id) == TYPE_FLOAT)
      EXPECT_FLOAT_EQ(b->GetFloat(v.id), v.value.f) << v.section;
    else
      EXPECT_EQ(b->GetInt(v.id), v.value.i) << v.section;
  }

  for (const Saved& v : saved) {
    file.WriteString(v.section, nullptr, nullptr);
    ParamBlockDesc2* desc = GetBrushDetailBlockDesc(v.block);
    desc->SetDefault(v.id, v.compiled);
    desc->SetScriptDefault(v.id, v.compiled);
    desc->SetCreationDefault(v.id, v.compiled);
  }
}

TEST_F(BrushDetails, WrongClassesInSlotsReadAsMissing) {
  detail->ReplaceReference(kDetailRefSizeCurve, new ConstMap(1));
  detail->ReplaceReference(kDetailRefStroke, detail->GetBlock(kDetailRefNoise));
  EXPECT_EQ(detail->GetSizeCurveControl(), nullptr);
  EXPECT_EQ(detail->GetBlock(1), nullptr);
  EXPECT_EQ(detail->GetParamBlockByID(1), nullptr);
  detail->GetBlock(kDetailRefDampSize)->SetValue(kDampSizeEnable, 0, 1);
  BrushParams p{};
  detail->FillBrushParams(0, p);  // reads the missing parts as zeros
  EXPECT_EQ(p.sizeDampCurve, nullptr);
  EXPECT_FLOAT_EQ(p.strokeLength, 0.001f);
  StrokeLinkParams l{};
  detail->FillLinkParams(0, l);
  EXPECT_EQ(l.cosLimit, 1.0f);
}

TEST_F(BrushDetails, StructureChangeTellsTheDependents) {
  MessageListener listener;
  listener.SetRef(detail);
  PartID part = PART_ALL;
  detail->NotifyRefChanged(FOREVER, nullptr, part, REFMSG_SUBANIM_STRUCTURE_CHANGED, true);
  ASSERT_FALSE(listener.got.empty());
  EXPECT_EQ(listener.got.back(), REFMSG_CHANGE);
}

TEST_F(BrushDetails, CloneCopiesBlocksCurvesAndName) {
  detail->SetName(_T("tip"));
  Set(kTipAngle, 33);
  detail->GetSizeCurveControl()->GetControlCurve(0)->SetNumPts(4);
  detail->SetSubTexmap(1, new Checker());  // a map the host can copy
  detail->InitSlotType(MAPSLOT_ENVIRON);
  RemapDir remap;
  auto* copy = static_cast<Zvr3BrushDetail*>(remap.CloneRef(detail));
  ReferenceHolder h;
  h.SetRef(copy);
  EXPECT_EQ(copy->GetName(), MSTR(_T("tip")));
  EXPECT_EQ(copy->GetSlotType(), MAPSLOT_ENVIRON);
  EXPECT_NE(copy->GetBlock(0), detail->GetBlock(0));
  EXPECT_EQ(copy->GetBlock(0)->GetOwner(), copy);
  EXPECT_FLOAT_EQ(copy->GetBlock(0)->GetFloat(kTipAngle), 33.0f);
  ASSERT_NE(copy->GetSizeCurveControl(), nullptr);
  EXPECT_NE(copy->GetSizeCurveControl(), detail->GetSizeCurveControl());
  EXPECT_EQ(copy->GetSizeCurveControl()->GetControlCurve(0)->GetNumPts(), 4);
  EXPECT_NE(copy->GetNoiseMap(), nullptr);
  EXPECT_NE(copy->GetNoiseMap(), detail->GetNoiseMap());
}

TEST_F(BrushDetails, OwnerBrushColour) {
  EXPECT_EQ(detail->GetOwnerBrushColor(0), Color(0, 0, 0));
  ReferenceHolder h;
  auto* brush = new Zvr3Brush();
  h.SetRef(brush);
  brush->SetDetail(detail);
  brush->GetBlock()->SetValue(kBrushColor, 0, Color(0.25f, 0.5f, 1.0f));
  EXPECT_EQ(detail->GetOwnerBrushColor(0), Color(0.25f, 0.5f, 1.0f));
  detail->GetBlock(5)->SetValue(kColorModG, 0, 40.0f);
  EXPECT_FLOAT_EQ(detail->GetColorModAmounts(0).y, 0.4f);
}

}  // namespace
