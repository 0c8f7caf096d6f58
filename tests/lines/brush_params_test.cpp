/*
 * Tests how a brush and its detail turn their parameter blocks into the BrushParams and
 * StrokeLinkParams a drawing reads, and how FillReductionParams turns a reduction block and two
 * curve controls into ranges and curves. BrushFills makes one brush per test and reaches the
 * detail's blocks by index. Its helpers change a setting and then run a fill at time 0 into a
 * value-initialized struct, so any field the fill leaves alone reads as zero or null.
 * ReductionFill builds a block from the descriptor declared above and two curve controls, then
 * calls FillReductionParams directly.
 */
#include <gtest/gtest.h>

#include "frame/module.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "lines/brush.h"
#include "lines/brush_params.h"

namespace {

// A texmap that only reports a class id; assigning it to a map slot gives the fill a non-null map
// to pass on or drop.
class PlainTexmap : public Texmap {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x83); }
};

struct BrushFills : testing::Test {
  void SetUp() override {
    brush = new Zvr3Brush();
    // The holder keeps the reference to the brush for the whole test; TearDown drops it with
    // SetNumRefs(0).
    holder.SetRef(brush);
    detail = brush->GetDetail();
  }
  void TearDown() override { holder.SetNumRefs(0); }
  // The tests use the detail's blocks as 0 basic tip, 1 stroke, 2 noise, 3 size reduction, 4 alpha
  // reduction and 5 colour modification.
  IParamBlock2* block(int id) { return detail->GetBlock(id); }
  BrushParams Fill() {
    BrushParams p{};
    brush->FillBrushParams(0, p);
    return p;
  }
  // Sets the stroke block's limit and direction angles in degrees before filling. For Link(90,
  // -30) the direction gives cos 0.866 and sin -0.5, the normal is (sin, -cos) = (-0.5, -0.866),
  // and the limit gives cos 90° ≈ 0.
  StrokeLinkParams Link(float limit, float direction) {
    block(1)->SetValue(kStrokeLimitAngle, 0, limit);
    block(1)->SetValue(kStrokeDirectionAngle, 0, direction);
    StrokeLinkParams l{};
    // A marker value for a field the brush must not write, checked right after the fill.
    l.combineBetweenObjects = 7;
    brush->FillLinkParams(0, l);
    EXPECT_EQ(l.combineBetweenObjects, 7);  // the linking's own field stays
    return l;
  }

  ReferenceHolder holder;
  Zvr3Brush* brush = nullptr;
  Zvr3BrushDetail* detail = nullptr;
};

TEST_F(BrushFills, LinkDirectionAndLimit) {
  StrokeLinkParams l = Link(90, -30);
  EXPECT_FLOAT_EQ(l.dirCos, 0.8660254f);
  EXPECT_FLOAT_EQ(l.dirSin, -0.5f);
  EXPECT_FLOAT_EQ(l.dirNormalX, -0.5f);
  EXPECT_FLOAT_EQ(l.dirNormalY, -0.8660254f);
  // cos(90°) in float is not exactly zero, so the check only requires it to be within 1e-7.
  EXPECT_NEAR(l.cosLimit, 0.0f, 1e-7f);
  // These two values come from stroke settings this test never changes.
  EXPECT_FLOAT_EQ(l.strokeCombineLength, 2.0f);
  EXPECT_EQ(l.strokeLoopDirection, 1);
  // Normal cosines at 0, 90 and 180 degrees.
  struct Case {
    float degrees, cosine;
  };
  for (Case c : {Case{0, 1.0f}, Case{90, 0.0f}, Case{180, -1.0f}}) {
    l = Link(c.degrees, 0);
    EXPECT_NEAR(l.cosLimit, c.cosine, 1e-7f) << c.degrees;
  }
  // At 0 and 180 degrees the cosine must be exactly 1 and -1, not just close to them.
  EXPECT_EQ(Link(0, 0).cosLimit, 1.0f);
  EXPECT_EQ(Link(180, 0).cosLimit, -1.0f);
}

TEST_F(BrushFills, DefaultsConverted) {
  block(0)->SetValue(kTipAngle, 0, 90.0f);
  block(0)->SetValue(kTipAngleRnd, 0, 180.0f);
  block(2)->SetValue(kNoisePeriodRandom, 0, 50.0f);
  block(5)->SetValue(kColorModR, 0, 25.0f);
  brush->GetBlock()->SetValue(kBrushAlpha, 0, 40.0f);
  brush->GetBlock()->SetValue(kBrushBlend, 0, 3);
  brush->GetBlock()->SetValue(kBrushColor, 0, Color(0.25f, 0.5f, 0.75f));
  const BrushParams p = Fill();
  // Degrees become radians: 90 × 0.017453292 ≈ 1.5708.
  EXPECT_FLOAT_EQ(p.angle, 90.0f * 0.017453292f);
  // The random angle is halved because it swings either way: a setting of 180 becomes 90° on each
  // side, about 1.5708 radians.
  EXPECT_FLOAT_EQ(p.angleRnd, 180.0f * 0.017453292f * 0.5f);
  // The period random is a percent of π: 50 gives 0.5 × 3.1415927 ≈ 1.5708.
  EXPECT_FLOAT_EQ(p.noisePeriodRandom, 0.5f * 3.1415927f);
  EXPECT_FLOAT_EQ(p.colorModR, 0.25f);
  EXPECT_FLOAT_EQ(p.alpha, 0.4f);
  EXPECT_EQ(p.blend, 3);
  EXPECT_EQ(p.color[2], 0.75f);
  // The fields from here on come from settings the test leaves alone, so they show what a fresh
  // brush fills in.
  EXPECT_FLOAT_EQ(p.size, 1.0f);
  EXPECT_FLOAT_EQ(p.colorMapOpacity, 1.0f);
  EXPECT_EQ(p.type, kTipSimple);
  EXPECT_EQ(p.strokeType, 0);
  EXPECT_FLOAT_EQ(p.strokeLength, 5.0f);
  EXPECT_FLOAT_EQ(p.strokeSpacing, 5.0f);
  EXPECT_EQ(p.strokeMultiple, 1);
  EXPECT_FLOAT_EQ(p.noisePeriod, 100.0f);
  EXPECT_EQ(p.sizeDampCurve, nullptr);
  EXPECT_EQ(p.alphaDampCurve, nullptr);
  EXPECT_EQ(p.sizeMap, nullptr);  // none assigned
  EXPECT_FLOAT_EQ(p.sizeMapAmount, 1.0f);
  EXPECT_EQ(p.detail, nullptr);  // the drawing's own field
}

TEST_F(BrushFills, RandomVariationsArePercentsOfTheirSetting) {
  // A random of r percent lets the drawn value swing by r / 100 of its setting either way:
  // an overshoot of 10 with 30 percent random lands between 7 and 13.
  struct Case {
    int block;
    ParamID id;
    // A pointer to member, so a single loop can read a different BrushParams field for each row.
    float BrushParams::*field;
  } cases[] = {
      {0, kTipStretchRnd, &BrushParams::stretchRnd},
      {1, kStrokeSizeRnd, &BrushParams::strokeSizeRnd},
      {1, kStrokeOvershootRnd, &BrushParams::strokeOvershootRnd},
      {1, kStrokeLengthRnd, &BrushParams::strokeLengthRnd},
      {1, kStrokeSpaceingRnd, &BrushParams::strokeSpaceingRnd},
      {2, kNoiseAmpRandom, &BrushParams::noiseAmpRandom},
      {2, kNoisePhaseRandom, &BrushParams::noisePhaseRandom},
      // a stroke's colour swings by the channel's own percent of the whole range
      {5, kColorModR, &BrushParams::colorModR},
      {5, kColorModG, &BrushParams::colorModG},
      {5, kColorModB, &BrushParams::colorModB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Every row uses 30 percent, which should become 0.3. The setting is put back to 0 afterwards,
    // so the next row's fill differs from the default only in its own setting.
    block(c.block)->SetValue(c.id, 0, 30.0f);
    EXPECT_FLOAT_EQ(Fill().*c.field, 0.3f);
    block(c.block)->SetValue(c.id, 0, 0.0f);
  }
}

// Each setting of the detail, changed alone, lands in its own field at its own scale and
// leaves every other field as it was: a setting read from a neighbour's slot (the other
// axis, the other channel, the random instead of the amount) changes two fields or none.
TEST_F(BrushFills, EachSettingReachesOnlyItsOwnField) {
  block(kDetailRefNoise)->SetValue(kNoiseEnable, 0, 1);  // the amplitude reaches the fill only then
  // Both noise switches are set before the baseline fill below, so the baseline already reflects
  // them and only the row's own setting changes between fills.
  block(kDetailRefNoise)->SetValue(kNoiseMapEnable, 0, 1);
  constexpr float kDeg = 0.017453292f;
  // Each row gives a block, a setting, the value to write, the field it should reach and its
  // converted value; for example an angle random of 40 degrees becomes 20 degrees either way,
  // about 0.349 radians.
  const struct {
    int block;
    ParamID id;
    float value;
    float BrushParams::*field;
    float expected;
  } floats[] = {
      {kDetailRefBasic, kTipAngle, 30, &BrushParams::angle, 30 * kDeg},
      {kDetailRefBasic, kTipAngleRnd, 40, &BrushParams::angleRnd, 20 * kDeg},  // half either way
      {kDetailRefBasic, kTipStretch, -40, &BrushParams::stretch, -40},          // percent as set
      {kDetailRefBasic, kTipStretchRnd, 70, &BrushParams::stretchRnd, 0.7f},
      {kDetailRefStroke, kStrokeSizeRnd, 35, &BrushParams::strokeSizeRnd, 0.35f},
      {kDetailRefStroke, kStrokeOffsetX, 3, &BrushParams::strokeOffsetX, 3},
      {kDetailRefStroke, kStrokeOffsetXRnd, 4, &BrushParams::strokeOffsetXRnd, 4},  // pixels
      {kDetailRefStroke, kStrokeOffsetY, -5, &BrushParams::strokeOffsetY, -5},
      {kDetailRefStroke, kStrokeOffsetYRnd, 6, &BrushParams::strokeOffsetYRnd, 6},
      {kDetailRefStroke, kStrokeNormalOffset, 7, &BrushParams::strokeNormalOffset, 7},
      {kDetailRefStroke, kStrokeNormalOffsetRnd, 8, &BrushParams::strokeNormalOffsetRnd, 8},
      {kDetailRefStroke, kStrokeOvershoot, 9, &BrushParams::strokeOvershoot, 9},
      {kDetailRefStroke, kStrokeOvershootRnd, 45, &BrushParams::strokeOvershootRnd, 0.45f},
      {kDetailRefStroke, kStrokeMinimumLength, 6, &BrushParams::strokeMinimumLength, 6},
      {kDetailRefStroke, kStrokeLength, 11, &BrushParams::strokeLength, 11},
      {kDetailRefStroke, kStrokeLengthRnd, 55, &BrushParams::strokeLengthRnd, 0.55f},
      {kDetailRefStroke, kStrokeSpacing, 13, &BrushParams::strokeSpacing, 13},
      {kDetailRefStroke, kStrokeSpaceingRnd, 65, &BrushParams::strokeSpaceingRnd, 0.65f},
      {kDetailRefNoise, kNoiseAmp, 7, &BrushParams::noiseAmp, 7},
      {kDetailRefNoise, kNoiseAmpRandom, 15, &BrushParams::noiseAmpRandom, 0.15f},
      {kDetailRefNoise, kNoisePeriod, 40, &BrushParams::noisePeriod, 40},
      {kDetailRefNoise, kNoisePeriodRandom, 25, &BrushParams::noisePeriodRandom, 0.25f * 3.1415927f},
      {kDetailRefNoise, kNoisePhase, 75, &BrushParams::noisePhase, 0.75f},  // of a period
      {kDetailRefNoise, kNoisePhaseRandom, 85, &BrushParams::noisePhaseRandom, 0.85f},
      {kDetailRefNoise, kNoiseMapOpacity, 20, &BrushParams::noiseMapOpacity, 20},
      {kDetailRefColorMod, kColorModR, 10, &BrushParams::colorModR, 0.1f},
      {kDetailRefColorMod, kColorModG, 20, &BrushParams::colorModG, 0.2f},
      {kDetailRefColorMod, kColorModB, 30, &BrushParams::colorModB, 0.3f},
  };
  const struct {
    int block;
    ParamID id;
    int value;
    int BrushParams::*field;
  } ints[] = {
      {kDetailRefBasic, kTipType, kTipMultiple, &BrushParams::type},
      {kDetailRefStroke, kStrokeType, 1, &BrushParams::strokeType},
      {kDetailRefStroke, kStrokeStyle, 1, &BrushParams::strokeStyle},
      {kDetailRefStroke, kStrokeMultiple, 3, &BrushParams::strokeMultiple},
      {kDetailRefStroke, kStrokeMultipleRnd, 2, &BrushParams::strokeMultipleRnd},
      {kDetailRefColorMod, kColorModType, 2, &BrushParams::colorModType},
  };
  // Compares every field the fill writes, but the one named.
  auto othersAsBefore = [&](const BrushParams& p, const BrushParams& before, const void* except) {
    // The fields are matched by address, so only the field the row changed is skipped. All the
    // others must equal the baseline exactly, with no float tolerance.
    for (const auto& f : floats) {
      if (&(p.*f.field) != except) {
        EXPECT_EQ(p.*f.field, before.*f.field) << f.id;
      }
    }
    for (const auto& f : ints) {
      if (&(p.*f.field) != except) {
        EXPECT_EQ(p.*f.field, before.*f.field) << f.id;
      }
    }
  };
  // A single baseline serves every row, because each row puts its setting back before the next one
  // runs.
  const BrushParams before = Fill();
  for (const auto& c : floats) {
    SCOPED_TRACE(c.id);
    // The old value is saved so that it can be restored at the end of the row.
    const float old = block(c.block)->GetFloat(c.id);
    // If the baseline already held the expected value, the test could not tell a write from no
    // write, so the row stops here.
    ASSERT_NE(before.*c.field, c.expected);
    block(c.block)->SetValue(c.id, 0, c.value);
    const BrushParams p = Fill();
    EXPECT_FLOAT_EQ(p.*c.field, c.expected);
    // A fill that reads a neighbour's slot would change a second field, or none, and one of these
    // checks would fail.
    othersAsBefore(p, before, &(p.*c.field));
    block(c.block)->SetValue(c.id, 0, old);
  }
  for (const auto& c : ints) {
    SCOPED_TRACE(c.id);
    // The integer settings follow the same steps, without a unit conversion: the field must equal
    // the value written.
    const int old = block(c.block)->GetInt(c.id);
    ASSERT_NE(before.*c.field, c.value);
    block(c.block)->SetValue(c.id, 0, c.value);
    const BrushParams p = Fill();
    EXPECT_EQ(p.*c.field, c.value);
    othersAsBefore(p, before, &(p.*c.field));
    block(c.block)->SetValue(c.id, 0, old);
  }
}

TEST_F(BrushFills, SizeMapAmountZeroDropsTheMap) {
  // Slot 2 holds the size map, and with its default settings the fill passes it on.
  brush->SetSubTexmap(2, new PlainTexmap());
  EXPECT_NE(Fill().sizeMap, nullptr);
  // An amount of 0 makes the fill drop the map while it still writes the amount, 0.
  brush->GetBlock()->SetValue(kBrushSizeMapAmount, 0, 0.0f);
  BrushParams p = Fill();
  EXPECT_EQ(p.sizeMap, nullptr);
  EXPECT_EQ(p.sizeMapAmount, 0.0f);
  brush->GetBlock()->SetValue(kBrushSizeMapAmount, 0, 50.0f);
  // With the switch off and the amount at 50, both fields stay at their zeroed start.
  brush->GetBlock()->SetValue(kBrushSizeMapEnable, 0, 0);
  p = Fill();
  EXPECT_EQ(p.sizeMap, nullptr);
  EXPECT_EQ(p.sizeMapAmount, 0.0f);  // not written while off
}

TEST_F(BrushFills, ColourMapFollowsItsSwitch) {
  // Slot 1 is the colour map. It reaches the fill as the same pointer while its switch keeps its
  // default.
  brush->SetSubTexmap(1, new PlainTexmap());
  EXPECT_EQ(Fill().colorMap, brush->GetSubTexmap(1));
  brush->GetBlock()->SetValue(kBrushColorMapEnable, 0, 0);
  EXPECT_EQ(Fill().colorMap, nullptr);
}

TEST_F(BrushFills, NoiseOffClearsAmplitudeAndMap) {
  // Noise starts switched off, so the amplitude, map opacity and map are all cleared. The random
  // and phase are still converted: 30 becomes 0.3, and 250 becomes 2.5 periods.
  detail->SetSubTexmap(1, new PlainTexmap());
  block(2)->SetValue(kNoiseAmpRandom, 0, 30.0f);
  block(2)->SetValue(kNoisePhase, 0, 250.0f);
  BrushParams p = Fill();
  EXPECT_EQ(p.noiseAmp, 0.0f);
  EXPECT_EQ(p.noiseMapOpacity, 0.0f);
  EXPECT_EQ(p.noiseMap, nullptr);
  EXPECT_FLOAT_EQ(p.noiseAmpRandom, 0.3f);
  EXPECT_FLOAT_EQ(p.noisePhase, 2.5f);
  EXPECT_FLOAT_EQ(p.noisePeriod, 100.0f);

  block(2)->SetValue(kNoiseEnable, 0, 1);
  p = Fill();
  EXPECT_FLOAT_EQ(p.noiseAmp, 5.0f);
  EXPECT_FLOAT_EQ(p.noiseMapOpacity, 5.0f);  // percent, unconverted
  EXPECT_EQ(p.noiseMap, detail->GetNoiseMap());
  // A map opacity of 0 drops the noise map even while noise is on.
  block(2)->SetValue(kNoiseMapOpacity, 0, 0.0f);
  EXPECT_EQ(Fill().noiseMap, nullptr);
}

TEST_F(BrushFills, LowerBounds) {
  // A period of 5 comes through unchanged. A minimum length of 0 is raised to 0.0001, and length
  // and spacing are checked against a floor of 0.001.
  block(2)->SetValue(kNoisePeriod, 0, 5.0f);
  block(1)->SetValue(kStrokeMinimumLength, 0, 0.0f);
  const BrushParams p = Fill();
  EXPECT_FLOAT_EQ(p.noisePeriod, 5.0f);
  EXPECT_FLOAT_EQ(p.strokeMinimumLength, 0.0001f);
  EXPECT_GE(p.strokeLength, 0.001f);
  EXPECT_GE(p.strokeSpacing, 0.001f);
}

TEST_F(BrushFills, ReductionCurvesOfTheDetail) {
  // Each reduction curve is curve 0 of the detail's own curve control, and it is passed on only
  // while that curve's switch is on.
  block(3)->SetValue(kDampSizeEnable, 0, 1);
  BrushParams p = Fill();
  EXPECT_EQ(p.sizeDampCurve, detail->GetSizeCurveControl()->GetControlCurve(0));
  EXPECT_EQ(p.alphaDampCurve, nullptr);
  block(4)->SetValue(kDampAlphaEnable, 0, 1);
  p = Fill();
  EXPECT_EQ(p.alphaDampCurve, detail->GetAlphaCurveControl()->GetControlCurve(0));
}

// A stand-in for a line set's reduction block, with the ids the line set uses.
ParamBlockDesc2 reductionBlock(4, _T("dampVisible"), 0, nullptr, 0, 0,
                               {
                                   ParamDef(kZScaleEnable, _T("zScaleEnable"), TYPE_BOOL),
                                   ParamDef(kZScaleMin, _T("zScaleMin"), TYPE_FLOAT),
                                   ParamDef(kZScaleMax, _T("zScaleMax"), TYPE_FLOAT),
                                   ParamDef(kZScaleObjectEnable, _T("zScaleObjectEnable"), TYPE_BOOL),
                                   ParamDef(kZScaleObjectNode, _T("zScaleObjectNode"), TYPE_INODE),
                                   ParamDef(kZAlphaEnable, _T("zAlphaEnable"), TYPE_BOOL),
                                   ParamDef(kZAlphaMin, _T("zAlphaMin"), TYPE_FLOAT),
                                   ParamDef(kZAlphaMax, _T("zAlphaMax"), TYPE_FLOAT),
                                   ParamDef(kZAlphaObjectEnable, _T("zAlphaObjectEnable"), TYPE_BOOL),
                                   ParamDef(kZAlphaObjectNode, _T("zAlphaObjectNode"), TYPE_INODE),
                               });

// The holder takes the block and both curve controls. TearDown drops them and resets the scene,
// which also removes any node a test created.
struct ReductionFill : testing::Test {
  void SetUp() override {
    block = CreateParameterBlock2(&reductionBlock, nullptr);
    size = NewCurveControl();
    alpha = NewCurveControl();
    holder.SetRefs({block, size, alpha});
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    GetCOREInterface()->ResetScene();
  }
  ReferenceHolder holder;
  IParamBlock2* block = nullptr;
  ICurveCtl* size = nullptr;
  ICurveCtl* alpha = nullptr;
};

// When start equals end there is no range, so the size curve is dropped and its reciprocal is 0,
// while the start is still copied. The alpha range 10 to 14 gives 1 / 4 = 0.25.
TEST_F(ReductionFill, EqualRangeGivesNoCurve) {
  block->SetValue(kZScaleEnable, 0, 1);
  block->SetValue(kZScaleMin, 0, 10.0f);
  block->SetValue(kZScaleMax, 0, 10.0f);
  block->SetValue(kZAlphaEnable, 0, 1);
  block->SetValue(kZAlphaMin, 0, 10.0f);
  block->SetValue(kZAlphaMax, 0, 14.0f);
  BrushParams p{};
  FillReductionParams(0, block, size, alpha, p);
  EXPECT_EQ(p.sizeReductionCurve, nullptr);
  EXPECT_EQ(p.zScaleInvRange, 0.0f);
  EXPECT_EQ(p.zScaleMin, 10.0f);
  EXPECT_EQ(p.alphaReductionCurve, alpha->GetControlCurve(0));
  EXPECT_EQ(p.zAlphaInvRange, 0.25f);
  EXPECT_EQ(p.zScaleObjectEnable, 0);
}

// Each group reads its own switch, start and end: four different values, one range from
// far to near.
TEST_F(ReductionFill, EachGroupTakesItsOwnRange) {
  // Rows: 5 to 15 gives 1 / 10 = 0.1, and 20 to 60 gives 1 / 40 = 0.025. A reversed range from 60
  // to 20 gives -0.025. A group that is off keeps its start and end but gets no curve and a
  // reciprocal of 0.
  struct Case {
    int sizeOn, alphaOn;
    float sizeStart, sizeEnd, alphaStart, alphaEnd;
    float sizeInv, alphaInv;  // the reciprocals of the ranges, 0 with no curve
  } cases[] = {
      {1, 1, 5, 15, 20, 60, 0.1f, 0.025f},
      {1, 1, 60, 20, 5, 15, -0.025f, 0.1f},
      {0, 1, 5, 15, 20, 60, 0, 0.025f},
      {1, 0, 5, 15, 20, 60, 0.1f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sizeOn << c.alphaOn << " " << c.sizeStart);
    block->SetValue(kZScaleEnable, 0, c.sizeOn);
    block->SetValue(kZScaleMin, 0, c.sizeStart);
    block->SetValue(kZScaleMax, 0, c.sizeEnd);
    block->SetValue(kZAlphaEnable, 0, c.alphaOn);
    block->SetValue(kZAlphaMin, 0, c.alphaStart);
    block->SetValue(kZAlphaMax, 0, c.alphaEnd);
    BrushParams p{};
    FillReductionParams(0, block, size, alpha, p);
    EXPECT_EQ(p.sizeReductionCurve, c.sizeOn ? size->GetControlCurve(0) : nullptr);
    EXPECT_EQ(p.alphaReductionCurve, c.alphaOn ? alpha->GetControlCurve(0) : nullptr);
    // The starts and ends are copied whether or not their switch is on.
    EXPECT_EQ(p.zScaleMin, c.sizeStart);
    EXPECT_EQ(p.zScaleMax, c.sizeEnd);
    EXPECT_EQ(p.zAlphaMin, c.alphaStart);
    EXPECT_EQ(p.zAlphaMax, c.alphaEnd);
    EXPECT_EQ(p.zScaleInvRange, c.sizeInv);
    EXPECT_EQ(p.zAlphaInvRange, c.alphaInv);
  }
}

// The size group has a node, so it gets its enable flag and the node's translation: a y of 2. The
// alpha group is enabled but has no node, so it stays at 0. No curve is passed because
// kZScaleEnable is never set.
TEST_F(ReductionFill, ReferenceObjectsNeedANode) {
  block->SetValue(kZScaleObjectEnable, 0, 1);
  block->SetValue(kZAlphaObjectEnable, 0, 1);
  INode* node = GetCOREInterface()->CreateObjectNode(nullptr, _T("ref"));
  node->SetNodeTM(0, Matrix3::Translation(Point3(1, 2, 3)));
  block->SetValue(kZScaleObjectNode, 0, static_cast<ReferenceTarget*>(node));
  BrushParams p{};
  FillReductionParams(0, block, size, alpha, p);
  EXPECT_EQ(p.zScaleObjectEnable, 1);
  EXPECT_EQ(p.zScaleObjectPos[1], 2.0f);
  EXPECT_EQ(p.zAlphaObjectEnable, 0);
  EXPECT_EQ(p.sizeReductionCurve, nullptr);  // switched off
}

TEST_F(ReductionFill, MissingPartsWriteNothing) {
  block->SetValue(kZScaleEnable, 0, 1);
  block->SetValue(kZScaleMax, 0, 2.0f);
  BrushParams p{}, zero{};
  // Neither a missing curve control nor a missing block may write any field. The two calls are
  // checked together by comparing the struct byte for byte against a zeroed one.
  FillReductionParams(0, block, nullptr, alpha, p);
  FillReductionParams(0, nullptr, size, alpha, p);
  EXPECT_EQ(memcmp(&p, &zero, sizeof p), 0);
}

}  // namespace
