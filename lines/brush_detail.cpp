/*
 * Defines the brush detail texture map. Its six parameter blocks, two curve controls and two
 * sub-maps sit in one reference array indexed by the kDetailRef constants. Every change message
 * empties the tip cache, and NotifyRefChanged then refreshes whichever open pages and owner
 * brushes show the changed block. Update rebuilds the cache from the basic block whenever the time
 * falls outside its validity. EvalTip, EvalBristles and EvalBristleDot read only that cache and
 * two constant pseudo-random tables, so Update must run for a time before the tip is sampled.
 * FillLinkParams and FillBrushParams copy block values into render-time structures;
 * FillBrushParams updates the cache first.
 */
#include "lines/brush_detail.h"

#include <algorithm>
#include <cmath>

#include "colorutil.h"
#include "coreinterface.h"
#include "engine/line_shade_context.h"
#include "frame/ini_handler.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "frame/tree_helpers.h"
#include "frame/utilities.h"
#include "hostui.h"
#include "iparamm2.h"
#include "lines/brush.h"
#include "lines/brush_detail_pages.h"
#include "lines/brush_params.h"
#include "resource.h"
#include "shadectx.h"

namespace {

// π/180 in float: 90 degrees becomes about 1.5708 radians.
constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.1415927f;

// step(x) = (x * 2061 + 7) mod 65536; each entry is one more step from the seed.
constexpr std::array<int, 65536> MakeTipTable(int seed) {
  // Every entry is overwritten, and entry 0 is already one step past the seed. For seed 1024: 1024
  // * 2061 + 7 = 2110471, and 2110471 mod 65536 = 13319.
  std::array<int, 65536> table{};
  unsigned x = unsigned(seed);
  for (int& e : table) {
    // The mask keeps x below 65536, so the product stays far below the unsigned range and the
    // result is a 16-bit value.
    x = (x * 2061u + 7u) & 0xFFFFu;
    e = int(x);
  }
  return table;
}

// Repeats one table step from any value. Step(TipRandomTableA[n]) therefore equals
// TipRandomTableA[n + 1] for n below 65535.
inline int Step(int x) { return int((unsigned(x) * 2061u + 7u) & 0xFFFFu); }
// Maps 0..65535 onto [0, 1): 32768 gives 0.5.
inline float Unit(int x) { return float(x) / 65536.0f; }

// The smooth step of the tip's fades: S(0) = 0, S(1) = 1.
inline float SmoothStep(float q) {
  // Expands to -4/3 q³ + 2 q² + q/3. S(0.5) is exactly 0.5, and the slope at both ends is 1/3, not
  // zero.
  return (0.375f - (q - 0.5f) * (q + 0.5f) * (q - 1.5f)) * 1.3333334f;
}

// Trigonometry through double and one rounding, so that x64 and x86 libraries agree.
inline float CosF(float a) { return float(std::cos(double(a))); }
inline float SinF(float a) { return float(std::sin(double(a))); }
inline float Atan2F(float y, float x) { return float(std::atan2(double(y), double(x))); }

// Page dialogs and titles of the six blocks, by block id.
struct BlockPage {
  // Dialog resource id of the block's page.
  int dialog;
  // String id of the page title, which is also the sub-anim name.
  int title;
};
// Indexed by block id 0 to 5 in the same order as kBlocks; SubAnimName and CreatePages read it by
// that id.
constexpr BlockPage kPages[kDetailNumBlocks] = {
    {IDD_BRUSH_DETAIL_BASIC, IDS_BD_BASIC},         {IDD_BRUSH_DETAIL_STROKE, IDS_BD_STROKE},
    {IDD_BRUSH_DETAIL_NOISE, IDS_BD_NOISE},         {IDD_BRUSH_DETAIL_DAMP_SIZE, IDS_BD_DAMP_SIZE},
    {IDD_BRUSH_DETAIL_DAMP_ALPHA, IDS_BD_DAMP_ALPHA}, {IDD_BRUSH_DETAIL_COLOR_MOD, IDS_BD_COLOR_MOD},
};

using CDescZvr3BrushDetail = PluginObjectClassDesc<Zvr3BrushDetail>;
// A non-public texture-map class: it appears only as a part of a brush.
CDescZvr3BrushDetail brushDetailDesc({.isPublic = false, .superClass = TEXMAP_CLASS_ID,
                                      .id = BRUSH_DETAIL_CLASS_ID, .name = IDS_CLASS_BRUSH_DETAIL,
                                      .internalName = _T("Zevrin3_BrushDetail")});

// Marks a parameter as animatable, so its value depends on time and narrows a validity interval.
constexpr int kAnim = P_ANIMATABLE;
// Map parameters are references owned by the block and listed as sub-textures: tip map as 0, noise
// map as 1.
constexpr int kMapRef = P_OWNERS_REF | P_SUBTEX;

// The map buttons and the radio groups of the pages are not bound here: the pages handle
// their clicks and show their values, so each click is one undo step under the module's
// own label.
ParamBlockDesc2 basicBlock(
    0, _T("basic"), IDS_BD_BASIC, nullptr, P_AUTO_CONSTRUCT, kDetailRefBasic,
    {
        ParamDef(kTipMapOpacity, _T("mapOpacity"), TYPE_FLOAT, kAnim, IDS_BD_MAP_OPACITY)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1091, 1092}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipMapEnable, _T("mapEnable"), TYPE_BOOL, kAnim, IDS_BD_MAP_ENABLE)
            .Default(1).Ui(UI_CHECKBOX, {1093}),
        ParamDef(kTipMap, _T("map"), TYPE_TEXMAP, kMapRef, IDS_BD_MAP)
            .RefNo(kDetailRefTipMap).SubTexNo(0),
        ParamDef(kTipType, _T("type"), TYPE_INT, 0, IDS_BD_TYPE).Default(kTipSimple).Range(0, 3),
        ParamDef(kTipStretch, _T("stretch"), TYPE_FLOAT, kAnim, IDS_BD_STRETCH)
            .Default(0.0f).Range(-100, 100).Ui(UI_SPINNER, {1115, 1116}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipStretchRnd, _T("stretchRnd"), TYPE_FLOAT, kAnim, IDS_BD_STRETCH_RND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1097, 1098}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipAngle, _T("angle"), TYPE_FLOAT, kAnim, IDS_BD_ANGLE)
            .Default(0.0f).Range(-3600, 3600).Ui(UI_SPINNER, {1117, 1118}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipAngleRnd, _T("angleRnd"), TYPE_FLOAT, kAnim, IDS_BD_ANGLE_RND)
            .Default(0.0f).Range(0, 360).Ui(UI_SPINNER, {1101, 1102}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipGroove, _T("groove"), TYPE_FLOAT, kAnim, IDS_BD_GROOVE)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1103, 1104}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipGrooveNum, _T("grooveNum"), TYPE_INT, kAnim, IDS_BD_GROOVE_NUM)
            .Default(5).Range(3, 20).Ui(UI_SPINNER, {1105, 1106}, EDIT_INT, 0.1f),
        ParamDef(kTipSize, _T("size"), TYPE_FLOAT, kAnim, IDS_BD_SIZE)
            .Default(16.0f).Range(0.1f, 100).Ui(UI_SPINNER, {1113, 1114}, EDIT_FLOAT, 0.01f),
        ParamDef(kTipSizeRnd, _T("sizeRnd"), TYPE_FLOAT, kAnim, IDS_BD_SIZE_RND)
            .Default(80.0f).Range(0, 100).Ui(UI_SPINNER, {1109, 1110}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipAnti, _T("anti"), TYPE_FLOAT, kAnim, IDS_BD_ANTI)
            .Default(50.0f).Range(0, 1000).Ui(UI_SPINNER, {1111, 1112}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipHSpace, _T("hSpace"), TYPE_FLOAT, kAnim, IDS_BD_HSPACE)
            .Default(10.0f).Range(0, 100).Ui(UI_SPINNER, {1126, 1127}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipHSpaceRnd, _T("hSpaceRnd"), TYPE_FLOAT, kAnim, IDS_BD_HSPACE_RND)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1130, 1131}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipVSpace, _T("vSpace"), TYPE_FLOAT, kAnim, IDS_BD_VSPACE)
            .Default(10.0f).Range(0, 100).Ui(UI_SPINNER, {1128, 1129}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipVSpaceRnd, _T("vSpaceRnd"), TYPE_FLOAT, kAnim, IDS_BD_VSPACE_RND)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1119, 1120}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipDampStart, _T("dampStart"), TYPE_FLOAT, kAnim, IDS_BD_DAMP_START)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1121, 1122}, EDIT_FLOAT, 0.1f),
        ParamDef(kTipDampEnd, _T("dampEnd"), TYPE_FLOAT, kAnim, IDS_BD_DAMP_END)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1123, 1124}, EDIT_FLOAT, 0.1f),
    });

// Block id 1. strokeType, strokeStyle and strokeLoopDirection carry no Ui binding and no animation
// flag. NotifyRefChanged updates their radios by the id of the last changed parameter.
ParamBlockDesc2 strokeBlock(
    1, _T("stroke"), IDS_BD_STROKE, nullptr, P_AUTO_CONSTRUCT, kDetailRefStroke,
    {
        ParamDef(kStrokeType, _T("strokeType"), TYPE_INT, 0, IDS_BD_STROKE_TYPE)
            .Default(0).Range(0, 3),
        ParamDef(kStrokeStyle, _T("strokeStyle"), TYPE_INT, 0, IDS_BD_STROKE_STYLE)
            .Default(0).Range(0, 2),
        ParamDef(kStrokeLength, _T("strokeLength"), TYPE_FLOAT, kAnim, IDS_BD_STROKE_LENGTH)
            .Default(5.0f).Range(1, 10000).Ui(UI_SPINNER, {1030, 1031}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeLengthRnd, _T("strokeLengthRnd"), TYPE_FLOAT, kAnim, IDS_BD_STROKE_LENGTH_RND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1032, 1033}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeSizeRnd, _T("strokeSizeRnd"), TYPE_FLOAT, kAnim, IDS_BD_STROKE_SIZE_RND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1034, 1035}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeSpacing, _T("strokeSpacing"), TYPE_FLOAT, kAnim, IDS_BD_STROKE_SPACING)
            .Default(5.0f).Range(1, 100).Ui(UI_SPINNER, {1088, 1089}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeSpaceingRnd, _T("strokeSpaceingRnd"), TYPE_FLOAT, kAnim,
                 IDS_BD_STROKE_SPACING_RND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1090, 1091}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeOvershoot, _T("strokeOvershoot"), TYPE_FLOAT, kAnim, IDS_BD_STROKE_OVERSHOOT)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1046, 1047}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeOvershootRnd, _T("strokeOvershootRnd"), TYPE_FLOAT, kAnim,
                 IDS_BD_STROKE_OVERSHOOT_RND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1048, 1049}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeMultiple, _T("strokeMultiple"), TYPE_INT, kAnim, IDS_BD_STROKE_MULTIPLE)
            .Default(1).Range(1, 10).Ui(UI_SPINNER, {1050, 1051}, EDIT_INT, 0.1f),
        ParamDef(kStrokeMultipleRnd, _T("strokeMultipleRnd"), TYPE_INT, kAnim,
                 IDS_BD_STROKE_MULTIPLE_RND)
            .Default(0).Range(0, 10).Ui(UI_SPINNER, {1052, 1053}, EDIT_INT, 0.1f),
        ParamDef(kStrokeNormalOffset, _T("strokeNormalOffset"), TYPE_FLOAT, kAnim,
                 IDS_BD_STROKE_NORMAL_OFFSET)
            .Default(0.0f).Range(-1000, 1000).Ui(UI_SPINNER, {1054, 1055}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeNormalOffsetRnd, _T("strokeNormalOffsetRnd"), TYPE_FLOAT, kAnim,
                 IDS_BD_STROKE_NORMAL_OFFSET_RND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1056, 1057}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeOffsetX, _T("strokeOffsetX"), TYPE_FLOAT, kAnim, IDS_BD_STROKE_OFFSET_X)
            .Default(0.0f).Range(-100, 100).Ui(UI_SPINNER, {1058, 1059}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeOffsetXRnd, _T("strokeOffsetXRnd"), TYPE_FLOAT, kAnim,
                 IDS_BD_STROKE_OFFSET_X_RND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1060, 1061}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeOffsetY, _T("strokeOffsetY"), TYPE_FLOAT, kAnim, IDS_BD_STROKE_OFFSET_Y)
            .Default(0.0f).Range(-100, 100).Ui(UI_SPINNER, {1062, 1063}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeOffsetYRnd, _T("strokeOffsetYRnd"), TYPE_FLOAT, kAnim,
                 IDS_BD_STROKE_OFFSET_Y_RND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1064, 1065}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeLimitAngle, _T("strokeLimitAngle"), TYPE_FLOAT, kAnim,
                 IDS_BD_STROKE_LIMIT_ANGLE)
            .Default(90.0f).Range(0, 180).Ui(UI_SPINNER, {1100, 1101}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeMinimumLength, _T("strokeMinimumLength"), TYPE_FLOAT, kAnim,
                 IDS_BD_STROKE_MINIMUM_LENGTH)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1103, 1102}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeCombineLength, _T("strokeCombineLength"), TYPE_FLOAT, kAnim,
                 IDS_BD_STROKE_COMBINE_LENGTH)
            .Default(2.0f).Range(0, 100).Ui(UI_SPINNER, {1105, 1104}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeDirectionAngle, _T("strokeDirectionAngle"), TYPE_FLOAT, kAnim,
                 IDS_BD_STROKE_DIRECTION_ANGLE)
            .Default(-30.0f).Range(-180, 180).Ui(UI_SPINNER, {1107, 1106}, EDIT_FLOAT, 0.5f),
        ParamDef(kStrokeLoopDirection, _T("strokeLoopDirection"), TYPE_INT, 0,
                 IDS_BD_STROKE_LOOP_DIRECTION)
            .Default(1).Range(0, 1),
    });

// Block id 2. Its map is sub-texture 1, matching GetSubTexmap, and FillBrushParams hands the map
// on only when noise and the map are both enabled.
ParamBlockDesc2 noiseBlock(
    2, _T("noise"), IDS_BD_NOISE, nullptr, P_AUTO_CONSTRUCT, kDetailRefNoise,
    {
        ParamDef(kNoiseEnable, _T("noiseEnable"), TYPE_BOOL, kAnim, IDS_BD_NOISE_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1102}),
        ParamDef(kNoiseMap, _T("noiseMap"), TYPE_TEXMAP, kMapRef, IDS_BD_NOISE_MAP)
            .RefNo(kDetailRefNoiseMap).SubTexNo(1),
        ParamDef(kNoiseMapOpacity, _T("noiseMapOpacity"), TYPE_FLOAT, kAnim, IDS_BD_NOISE_MAP_OPACITY)
            .Default(5.0f).Range(0, 100).Ui(UI_SPINNER, {1084, 1085}, EDIT_FLOAT, 0.1f),
        ParamDef(kNoiseMapEnable, _T("noiseMapEnable"), TYPE_BOOL, kAnim, IDS_BD_NOISE_MAP_ENABLE)
            .Default(1).Ui(UI_CHECKBOX, {1086}),
        ParamDef(kNoiseAmp, _T("noiseAmp"), TYPE_FLOAT, kAnim, IDS_BD_NOISE_AMP)
            .Default(5.0f).Range(0, 100).Ui(UI_SPINNER, {1032, 1033}, EDIT_FLOAT, 0.1f),
        ParamDef(kNoiseAmpRandom, _T("noiseAmpRandom"), TYPE_FLOAT, kAnim, IDS_BD_NOISE_AMP_RANDOM)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1034, 1035}, EDIT_FLOAT, 0.1f),
        ParamDef(kNoisePeriod, _T("noisePeriod"), TYPE_FLOAT, kAnim, IDS_BD_NOISE_PERIOD)
            .Default(100.0f).Range(5, 1000).Ui(UI_SPINNER, {1092, 1093}, EDIT_FLOAT, 0.1f),
        ParamDef(kNoisePeriodRandom, _T("noisePeriodRandom"), TYPE_FLOAT, kAnim,
                 IDS_BD_NOISE_PERIOD_RANDOM)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1094, 1095}, EDIT_FLOAT, 0.1f),
        ParamDef(kNoisePhase, _T("noisePhase"), TYPE_FLOAT, kAnim, IDS_BD_NOISE_PHASE)
            .Default(0.0f).Range(-9999.9f, 9999.9f).Ui(UI_SPINNER, {1096, 1097}, EDIT_FLOAT, 0.1f),
        ParamDef(kNoisePhaseRandom, _T("noisePhaseRandom"), TYPE_FLOAT, kAnim,
                 IDS_BD_NOISE_PHASE_RANDOM)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1098, 1099}, EDIT_FLOAT, 0.1f),
    });

// Only the enable switch lives here. The curve itself sits in the kDetailRefSizeCurve slot, and
// FillBrushParams passes it on only when this switch is on.
ParamBlockDesc2 dampSizeBlock(
    3, _T("dampSize"), IDS_BD_DAMP_SIZE, nullptr, P_AUTO_CONSTRUCT, kDetailRefDampSize,
    {
        ParamDef(kDampSizeEnable, _T("dampSizeEnable"), TYPE_BOOL, kAnim, IDS_BD_DAMP_SIZE_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1002}),
    });

// Same shape as the size block, gating the curve in the kDetailRefAlphaCurve slot.
ParamBlockDesc2 dampAlphaBlock(
    4, _T("dampAlpha"), IDS_BD_DAMP_ALPHA, nullptr, P_AUTO_CONSTRUCT, kDetailRefDampAlpha,
    {
        ParamDef(kDampAlphaEnable, _T("dampAlphaEnable"), TYPE_BOOL, kAnim, IDS_BD_DAMP_ALPHA_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1002}),
    });

// Amounts are percentages that GetColorModAmounts and FillBrushParams turn into fractions: 50
// becomes 0.5.
ParamBlockDesc2 colorModBlock(
    5, _T("colorMod"), IDS_BD_COLOR_MOD, nullptr, P_AUTO_CONSTRUCT, kDetailRefColorMod,
    {
        ParamDef(kColorModType, _T("colorModType"), TYPE_INT, 0, IDS_BD_COLOR_MOD_TYPE)
            .Default(0).Range(0, 1),
        ParamDef(kColorModR, _T("colorModR"), TYPE_FLOAT, kAnim, IDS_BD_COLOR_MOD_R)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1050, 1051}, EDIT_FLOAT, 0.1f),
        ParamDef(kColorModG, _T("colorModG"), TYPE_FLOAT, kAnim, IDS_BD_COLOR_MOD_G)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1052, 1053}, EDIT_FLOAT, 0.1f),
        ParamDef(kColorModB, _T("colorModB"), TYPE_FLOAT, kAnim, IDS_BD_COLOR_MOD_B)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1054, 1055}, EDIT_FLOAT, 0.1f),
    });

// Must follow the block ids 0 to 5, because GetBrushDetailBlockDesc and the defaults loader index
// it by id.
ParamBlockDesc2* const kBlocks[kDetailNumBlocks] = {&basicBlock,    &strokeBlock,    &noiseBlock,
                                                    &dampSizeBlock, &dampAlphaBlock, &colorModBlock};

// Registers the class descriptor together with its six block descriptors.
PluginClassRegistrar registrar({9, &brushDetailDesc,
                                {&basicBlock, &strokeBlock, &noiseBlock, &dampSizeBlock,
                                 &dampAlphaBlock, &colorModBlock},
                                {},
                                15});

}  // namespace

// Two sequences from different seeds. EvalBristleDot multiplies and adds entries of both, so a
// bristle's numbers depend on its cell and on the variant.
const std::array<int, 65536> TipRandomTableA = MakeTipTable(1024);
const std::array<int, 65536> TipRandomTableB = MakeTipTable(55535);

// Sections of the defaults file where InitCurve looks for saved curve points.
const wchar_t* const kBrushDetailDampSizeCurveSection = L"BrushDetailDampSizeCurve";
const wchar_t* const kBrushDetailDampAlphaCurveSection = L"BrushDetailDampAlphaCureve";

ClassDesc2* GetBrushDetailDesc() { return &brushDetailDesc; }
ParamBlockDesc2* GetBrushDetailBlockDesc(int id) {
  // An id outside 0 to 5 gives null, which the defaults loader skips.
  return id >= 0 && id < kDetailNumBlocks ? kBlocks[id] : nullptr;
}

// ---------------------------------------------------------------------------------------
// construction

Zvr3BrushDetail::Zvr3BrushDetail() {
  // The blocks must exist before MakeSubObjects, which resets them and fills the curve slots.
  brushDetailDesc.MakeAutoParamBlocks(this);
  MakeSubObjects();
}

Zvr3BrushDetail::~Zvr3BrushDetail() = default;

// Adds at most one message. It appears only when strokeType is 1 or 2 and the tip type is not
// multiple; a missing block adds nothing.
void Zvr3BrushDetail::SettingDoubts(std::vector<MSTR>& doubts) {
  IParamBlock2* basic = GetBlock(kDetailRefBasic);
  IParamBlock2* stroke = GetBlock(kDetailRefStroke);
  if (!basic || !stroke) return;
  Interval valid = FOREVER;
  // Both values are read at time 0, not at the current time.
  const int strokeType = GetI(stroke, kStrokeType, 0, valid), tip = GetI(basic, kTipType, 0, valid);
  // Rake turns the multiple tip's lattice along the line and random picks a lattice per
  // stamp: the other tips are the same however turned or picked.
  if ((strokeType != 1 && strokeType != 2) || tip == kTipMultiple) return;
  const MSTR kind = strokeType == 1 ? _T("1 (rake)") : _T("2 (random)");
  const MSTR tipName = tip == kTipSimple ? _T("2 (simple)") : tip == kTipNormal ? _T("0 (normal)") : _T("3 (normal)");
  doubts.push_back(_T("strokeType ") + kind + _T(" acts only with the multiple tip, but type is ") + tipName +
                   _T(", so the strokes draw as with strokeType 0: set type to 1 (multiple), or strokeType to 0"));
}

void Zvr3BrushDetail::MakeSubObjects() {
  // Emptying the validity makes the next Update rebuild the tip cache.
  tipValid_.SetEmpty();
  // Shared by construction and Reset, so both start from the descriptor's block defaults.
  brushDetailDesc.Reset(this);
  for (int slot : {kDetailRefSizeCurve, kDetailRefAlphaCurve}) {
    // A slot holding anything but a curve control gets one too: the fills need curves.
    ICurveCtl* control = CurveControlInSlot(this, slot, REF_TARGET_CLASS_ID);
    if (!control) continue;
    // The control learns this detail as its owner, as SetReference also does for loaded and cloned
    // controls.
    RegisterCurveMaker(control, this);
    ShapeUnitCurve(control, 0x1FA07);
    // Saved points from the defaults file win over the built-in hump.
    InitCurve(control);
  }
}

// Fills curve 0 of the control: saved points from the defaults file if that section holds any,
// otherwise a three-point hump.
void Zvr3BrushDetail::InitCurve(ICurveCtl* control) {
  if (!control) return;
  ICurve* curve = control->GetControlCurve(0);
  if (!curve) return;
  // Any control that is not the alpha one reads the size section.
  const wchar_t* section = control == GetAlphaCurveControl() ? kBrushDetailDampAlphaCurveSection
                                                            : kBrushDetailDampSizeCurveSection;
  std::vector<CurvePoint> saved;
  // Saved points replace the whole curve; the lookup table size is left as the control had it.
  if (BrushDefaultCurve(section, saved)) {
    curve->SetPoints(0, saved, FALSE);
    return;
  }
  // Rises from 0 at the stroke's start to 1 in its middle and falls to 0 at its end.
  CurvePoint start, middle, end;
  start.p = CurveXY(0.0f, 0.0f);
  // X-locked ends keep the curve spanning 0 to 1 when a point is dragged.
  start.flags = CURVE_POINT_LOCK_X;
  middle.p = CurveXY(0.5f, 1.0f);
  // Horizontal handles a quarter of the width on each side give a flat top at x = 0.5.
  middle.in = CurveXY(-0.25f, 0.0f);
  middle.out = CurveXY(0.25f, 0.0f);
  middle.flags = CURVE_POINT_BEZIER;
  end.p = CurveXY(1.0f, 0.0f);
  end.flags = CURVE_POINT_LOCK_X;
  curve->SetNumPts(3);
  curve->SetPoint(0, 0, start, FALSE, FALSE);
  curve->SetPoint(0, 1, middle, FALSE, FALSE);
  curve->SetPoint(0, 2, end, FALSE, FALSE);
  // Samples the curve at 128 points when it is evaluated.
  curve->SetLookupTableSize(128);
}

// ---------------------------------------------------------------------------------------
// animatable

void Zvr3BrushDetail::GetClassName(MSTR& s) {
  const TCHAR* name = GetString(IDS_CLASS_BRUSH_DETAIL);
  // GetString may give null; the name is then empty.
  s = name ? name : _T("");
}

// Sub-anim index equals reference index: blocks 0 to 5, then the two curve slots and two map
// slots.
MSTR Zvr3BrushDetail::SubAnimName(int i) {
  if (i >= 0 && i < kDetailNumBlocks) {
    const TCHAR* s = GetString(kPages[i].title);
    return s ? s : _T("");
  }
  if (i == kDetailRefSizeCurve || i == kDetailRefAlphaCurve) return _T("cctl");
  // Relies on the noise map slot following the tip map slot directly; SetSubTexmap makes the same
  // assumption.
  if (i == kDetailRefTipMap || i == kDetailRefNoiseMap) return GetSubTexmapSlotName(i - kDetailRefTipMap);
  return MSTR();
}

IParamBlock2* Zvr3BrushDetail::GetParamBlock(int i) {
  // Out-of-range indices give null rather than reaching the reference array.
  return i >= 0 && i < kDetailNumBlocks ? GetBlock(i) : nullptr;
}

IParamBlock2* Zvr3BrushDetail::GetParamBlockByID(short id) { return GetBlock(id); }

IParamBlock2* Zvr3BrushDetail::GetBlock(int id) { return BlockAtOwnSlot(refs, kDetailNumBlocks, id); }

// No bounds check: callers pass only the two curve slots.
ICurveCtl* Zvr3BrushDetail::CurveControlAt(int ref) { return AsCurveControl(refs[ref]); }

// dynamic_cast gives null both for an empty slot and for a target that is not a Texmap.
Texmap* Zvr3BrushDetail::GetTipMap() { return dynamic_cast<Texmap*>(refs[kDetailRefTipMap]); }
Texmap* Zvr3BrushDetail::GetNoiseMap() { return dynamic_cast<Texmap*>(refs[kDetailRefNoiseMap]); }

// ---------------------------------------------------------------------------------------
// reference maker

RefTargetHandle Zvr3BrushDetail::GetReference(int i) {
  // Any index outside the reference array reads as null.
  return i >= 0 && i < kDetailNumRefs ? refs[i] : nullptr;
}

void Zvr3BrushDetail::SetReference(int i, RefTargetHandle target) {
  if (i < 0 || i >= kDetailNumRefs) return;
  // Stored before the refreshes below, so the page and the previews already see the new target.
  refs[i] = target;
  if (i == kDetailRefSizeCurve || i == kDetailRefAlphaCurve) {
    // Loaded and cloned controls learn their owner here.
    if (ICurveCtl* control = CurveControlAt(i)) RegisterCurveMaker(control, this);
  } else if (i == kDetailRefTipMap) {
    // Only open pages show the map; a detail being built or loaded has none.
    if (Zvr3BrushDetailBasicDlgProc* page = GetBasicPage()) {
      page->UpdateMapButton();
      // Clear flag 0: the previews redraw without being emptied first.
      RefreshPreviews(0);
      RefreshStrokePreview(0);
    }
  } else if (i == kDetailRefNoiseMap) {
    if (Zvr3BrushDetailNoiseDlgProc* page = GetNoisePage()) page->UpdateMapButton();
  }
}

RefResult Zvr3BrushDetail::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                            RefMessage message, bool) {
  // A change in sub-anim structure is passed to dependents as a plain change.
  if (message == REFMSG_SUBANIM_STRUCTURE_CHANGED) {
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    return REF_SUCCEED;
  }
  // Every message other than a change is accepted and ignored.
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  // The cache is emptied for any change, even with no target, before the per-block dispatch.
  tipValid_.SetEmpty();
  if (!target) return REF_SUCCEED;
  // Pages show values at the current scene time.
  const TimeValue now = GetCOREInterface()->GetTime();
  // A missing block gives -1, which matches none of the parameter ids tested below.
  auto lastChanged = [&](int blockId) {
    IParamBlock2* b = GetBlock(blockId);
    return b ? b->LastNotifyParamID() : ParamID(-1);
  };
  // The target is matched against each slot in turn; a target in none of them only empties the
  // cache.
  if (target == refs[kDetailRefBasic]) {
    const ParamID id = lastChanged(kDetailRefBasic);
    // Stretch and angle show on the brush rollouts.
    if (id == kTipStretch || id == kTipAngle) {
      // Returning true keeps the enumeration going, so every dependent brush redraws.
      EnumDependents([](ReferenceMaker* m) {
        if (auto* brush = dynamic_cast<Zvr3Brush*>(m)) brush->RedrawRollouts();
        return true;
      });
    }
    // A tip type change also updates the stroke page's enables, since that page's controls depend
    // on the tip type.
    if (id == kTipType) {
      if (Zvr3BrushDetailBasicDlgProc* page = GetBasicPage()) {
        page->UpdateTypeCombo();
        page->UpdateEnables(now);
      }
      if (Zvr3BrushDetailStrokeDlgProc* page = GetStrokePage()) page->UpdateEnables(now);
    }
    // Every basic change redraws both previews, whichever parameter moved.
    RefreshPreviews(0);
    if (Zvr3BrushDetailStrokeDlgProc* page = GetStrokePage()) page->RefreshPreview();
  } else if (target == refs[kDetailRefStroke]) {
    if (Zvr3BrushDetailStrokeDlgProc* page = GetStrokePage()) {
      switch (lastChanged(kDetailRefStroke)) {
        // Only the three unbound radio groups need a manual refresh; bound spinners follow on
        // their own.
        case kStrokeType: page->UpdateTypeRadios(now); break;
        case kStrokeStyle:
          page->UpdateStyleRadios(now);
          page->UpdateEnables(now);
          break;
        case kStrokeLoopDirection: page->UpdateLoopRadios(now); break;
      }
    }
    RefreshStrokePreview(0);
  } else if (target == refs[kDetailRefNoise]) {
    if (Zvr3BrushDetailNoiseDlgProc* page = GetNoisePage())
      if (lastChanged(kDetailRefNoise) == kNoiseEnable) page->UpdateEnables(now);
    RefreshStrokePreview(0);
  } else if (target == refs[kDetailRefDampSize] || target == refs[kDetailRefDampAlpha]) {
    // Both damping pages share the CurveCapDlgProc base; the slot that matched picks which page is
    // asked.
    CurveCapDlgProc* page = target == refs[kDetailRefDampSize]
                                ? static_cast<CurveCapDlgProc*>(GetDampSizePage())
                                : static_cast<CurveCapDlgProc*>(GetDampAlphaPage());
    if (page) page->Update(now);
    RefreshStrokePreview(0);
  } else if (target == refs[kDetailRefColorMod]) {
    // Colour changes touch no preview, only the colour page.
    RefreshColorModPage();
  } else if (target == refs[kDetailRefTipMap]) {
    // Clear flag 1 here, against 0 for parameter changes: the previews are emptied before they
    // redraw.
    RefreshPreviews(1);
    RefreshStrokePreview(1);
  } else if (target == refs[kDetailRefSizeCurve] || target == refs[kDetailRefAlphaCurve]) {
    // Curve edits change only the stroke's damping, so only the stroke preview is emptied and
    // redrawn.
    RefreshStrokePreview(1);
  }
  return REF_SUCCEED;
}

ReferenceTarget* Zvr3BrushDetail::Clone(RemapDir& remap) {
  // The copy builds its own blocks and curves first; the source's references are then cloned into
  // its slots through remap.
  auto* copy = new Zvr3BrushDetail();
  CloneReferencesInto(this, copy, kDetailNumRefs, remap);
  copy->InitSlotType(GetSlotType());
  BaseClone(this, copy, remap);
  // The name is copied after BaseClone.
  copy->MtlBase::SetName(GetName());
  return copy;
}

// ---------------------------------------------------------------------------------------
// sub-maps

Texmap* Zvr3BrushDetail::GetSubTexmap(int i) {
  // Sub-texture 0 is the tip map and 1 the noise map; any other index has none.
  return i == 0 ? GetTipMap() : i == 1 ? GetNoiseMap() : nullptr;
}

void Zvr3BrushDetail::SetSubTexmap(int i, Texmap* map) {
  if (i < 0 || i > 1) return;
  ReplaceReference(kDetailRefTipMap + i, map);
  // The tip reads the tip map, so the cache must be rebuilt.
  tipValid_.SetEmpty();
}

MSTR Zvr3BrushDetail::GetSubTexmapSlotName(int i) {
  if (i < 0 || i > 1) return MSTR();
  const TCHAR* s = GetString(i == 0 ? IDS_BRUSH_SLOT_DETAIL : IDS_BRUSH_SLOT_COLOR);
  return s ? s : _T("");
}

// Rebuilds the cache only when t lies outside its validity. The validity restarts at FOREVER, and
// each animated read and each map update narrows it.
void Zvr3BrushDetail::Update(TimeValue t, Interval& valid) {
  if (!tipValid_.InInterval(t)) {
    tipValid_ = FOREVER;
    IParamBlock2* b = GetBlock(kDetailRefBasic);
    TipCache& c = tip_;
    Interval& v = tipValid_;
    c.mapOpacity = GetF(b, kTipMapOpacity, t, v);
    c.mapEnable = GetI(b, kTipMapEnable, t, v);
    c.type = GetI(b, kTipType, t, v);
    c.stretch = GetF(b, kTipStretch, t, v);
    c.stretchRnd = GetF(b, kTipStretchRnd, t, v);
    c.angle = GetF(b, kTipAngle, t, v);
    c.angleRnd = GetF(b, kTipAngleRnd, t, v);
    c.groove = GetF(b, kTipGroove, t, v);
    c.grooveNum = GetI(b, kTipGrooveNum, t, v);
    // Keeps pitchX and pitchY at least 0.002, because EvalBristles divides by them.
    c.size = std::max(GetF(b, kTipSize, t, v), 0.001f);
    c.sizeRnd = GetF(b, kTipSizeRnd, t, v);
    c.anti = GetF(b, kTipAnti, t, v);
    // Negative spacing is clamped, so neighbouring bristles never come closer than two sizes.
    c.hSpace = std::max(GetF(b, kTipHSpace, t, v), 0.0f);
    c.hSpaceRnd = GetF(b, kTipHSpaceRnd, t, v);
    c.vSpace = std::max(GetF(b, kTipVSpace, t, v), 0.0f);
    c.vSpaceRnd = GetF(b, kTipVSpaceRnd, t, v);
    c.dampStart = GetF(b, kTipDampStart, t, v);
    c.dampEnd = GetF(b, kTipDampEnd, t, v);

    // Distance between the centres of neighbouring bristles: two sizes plus the gap. Size 16 and
    // hSpace 10 give 42.
    c.pitchX = 2.0f * c.size + c.hSpace;
    c.pitchY = 2.0f * c.size + c.vSpace;
    // Anti-aliasing widens each bristle: anti 50 gives 1.375, anti 0 gives 1.
    c.grow = 1.0f + 0.75f * c.anti / 100.0f;
    // Upper bound on any bristle radius in EvalBristleDot, which is below (sizeRnd/100 + grow) *
    // size. With size 16, sizeRnd 80 and anti 50 the bound is 39.6, while the largest radius stays
    // under 34.8.
    c.reach = c.size * (1.0f + c.sizeRnd / 100.0f) * c.grow;
    // Share of a bristle drawn at full coverage: anti 0 gives 0.9 and anti 50 gives 0.45.
    float k = (1.0f - c.anti / 100.0f) * 0.9f;
    // Anti above 100 makes k negative. The remap keeps it above -2: anti 300 gives -1.8 / 1.9 =
    // -0.947.
    if (k < 0.0f) k = k / (1.0f - 0.5f * k);
    c.rim = k;
    // Squared fractions of the radius, because EvalTip compares them with R2. dampStart 50 gives
    // 0.25 and dampStart 100 gives 1.
    c.fadeInner = c.dampStart * c.dampStart * 0.0001f;
    c.fadeOuter = c.dampEnd * c.dampEnd * 0.0001f;
    // When the two fades are equal this is infinite. No R2 then lies strictly between them, so
    // EvalTip never uses it.
    c.fadeScale = 1.0f / std::fabs(c.fadeInner - c.fadeOuter);

    // The maps update into the cache's own interval, so an animated map shortens how long the
    // cache holds.
    for (Texmap* map : {GetTipMap(), GetNoiseMap()}) {
      if (!map) continue;
      map->Update(t, v);
      CallRecursive(map, t);
    }
  }
  // The caller's interval is narrowed by the cache's validity, whether or not a rebuild happened.
  valid &= tipValid_;
}

void Zvr3BrushDetail::Reset() {
  brushDetailDesc.Reset(this);
  MakeSubObjects();
}

Interval Zvr3BrushDetail::Validity(TimeValue t) {
  // The interval filled by Update is discarded; the answer is the cache's own validity.
  Interval v;
  Update(t, v);
  return tipValid_;
}

// ---------------------------------------------------------------------------------------
// brush editor window

void Zvr3BrushDetail::AddLeadPages(HWND rollupWindow, ReferenceTarget* owner) {
  IRollupWindow* rollup = rollupWindow ? GetIRollup(rollupWindow) : nullptr;
  // No window or no rollup interface means no page is added.
  if (!rollup) return;
  // The page keeps the owner in its user data: its button leads back to the owner's page.
  rollup->AppendRollup(GetModuleInstance(), MAKEINTRESOURCE(IDD_BRUSH_DETAIL_LEAD), BrushDetailLeadPageProc,
                       GetString(IDS_BD_LEAD_PAGE), LPARAM(owner));
  // Every rollup interface obtained here is released again.
  ReleaseIRollup(rollup);
}

// pages must hold one entry per block with its parent window set; each block gets its own dialog
// procedure.
void Zvr3BrushDetail::CreatePages(BrushEditorPage* pages) {
  if (!pages) return;
  ParamMap2UserDlgProc* procs[kDetailNumBlocks] = {
      new Zvr3BrushDetailBasicDlgProc(this),    new Zvr3BrushDetailStrokeDlgProc(this),
      new Zvr3BrushDetailNoiseDlgProc(this),    new Zvr3BrushDetailDampSizeDlgProc(this),
      new Zvr3BrushDetailDampAlphaDlgProc(this), new Zvr3BrushDetailColorModDlgProc(this),
  };
  const TimeValue t = GetCOREInterface()->GetTime();
  for (int i = 0; i < kDetailNumBlocks; ++i) {
    // A map that cannot be made deletes its procedure.
    pages[i].map = CreateModelessParamMap2(0, GetBlock(i), t, GetModuleInstance(),
                                           MAKEINTRESOURCE(kPages[i].dialog), pages[i].parent, procs[i]);
    const TCHAR* title = GetString(kPages[i].title);
    // A missing string leaves an empty title.
    pages[i].title = title ? title : _T("");
  }
}

// ---------------------------------------------------------------------------------------
// open pages

namespace {
// Finds the open page of a block through its first parameter map's dialog procedure. It gives null
// when the page is closed or the procedure is of another type, so callers skip refreshes quietly.
template <typename Page>
Page* OpenPage(Zvr3BrushDetail* detail, int blockId) {
  IParamBlock2* block = detail->GetBlock(blockId);
  IParamMap2* map = block ? block->GetMap(0) : nullptr;
  return map ? dynamic_cast<Page*>(map->GetUserDlgProc()) : nullptr;
}
}  // namespace

Zvr3BrushDetailBasicDlgProc* Zvr3BrushDetail::GetBasicPage() {
  return OpenPage<Zvr3BrushDetailBasicDlgProc>(this, kDetailRefBasic);
}
Zvr3BrushDetailStrokeDlgProc* Zvr3BrushDetail::GetStrokePage() {
  return OpenPage<Zvr3BrushDetailStrokeDlgProc>(this, kDetailRefStroke);
}
Zvr3BrushDetailNoiseDlgProc* Zvr3BrushDetail::GetNoisePage() {
  return OpenPage<Zvr3BrushDetailNoiseDlgProc>(this, kDetailRefNoise);
}
Zvr3BrushDetailDampSizeDlgProc* Zvr3BrushDetail::GetDampSizePage() {
  return OpenPage<Zvr3BrushDetailDampSizeDlgProc>(this, kDetailRefDampSize);
}
Zvr3BrushDetailDampAlphaDlgProc* Zvr3BrushDetail::GetDampAlphaPage() {
  return OpenPage<Zvr3BrushDetailDampAlphaDlgProc>(this, kDetailRefDampAlpha);
}
Zvr3BrushDetailColorModDlgProc* Zvr3BrushDetail::GetColorModPage() {
  return OpenPage<Zvr3BrushDetailColorModDlgProc>(this, kDetailRefColorMod);
}

void Zvr3BrushDetail::RefreshColorModPage() {
  // Shows the colour page at the current scene time.
  if (Zvr3BrushDetailColorModDlgProc* page = GetColorModPage()) page->Update(GetCOREInterface()->GetTime());
}

void Zvr3BrushDetail::RefreshStrokePreview(int clear) {
  // Converts the int clear flag to the page's bool.
  if (Zvr3BrushDetailStrokeDlgProc* page = GetStrokePage()) page->RequestRedraw(clear != 0, false);
}

// ---------------------------------------------------------------------------------------
// owner brush and previews

Color Zvr3BrushDetail::GetOwnerBrushColor(TimeValue t) {
  // Stays black when no owner brush is found.
  Color color(0, 0, 0);
  EnumDependents([&](ReferenceMaker* m) {
    auto* brush = dynamic_cast<Zvr3Brush*>(m);
    // Returning true skips dependents that are not this brush class and keeps looking.
    if (!brush || brush->SuperClassID() != TEXMAP_CLASS_ID || brush->ClassID() != BRUSH_CLASS_ID)
      return true;
    if (IParamBlock2* b = brush->GetBlock()) {
      Interval v = FOREVER;
      b->GetValue(kBrushColor, t, color, v);
    }
    // Returning false stops at the first matching brush, so only that brush's colour is read.
    return false;
  });
  return color;
}

Point3 Zvr3BrushDetail::GetColorModAmounts(TimeValue t) {
  IParamBlock2* b = GetBlock(kDetailRefColorMod);
  Interval v = FOREVER;
  // Percentages become fractions: 25 gives 0.25.
  return Point3(GetF(b, kColorModR, t, v) / 100.0f, GetF(b, kColorModG, t, v) / 100.0f,
                GetF(b, kColorModB, t, v) / 100.0f);
}

void Zvr3BrushDetail::RefreshPreviews(int clear) {
  // The basic page's preview and each dependent brush's previews redraw with the same clear flag.
  if (Zvr3BrushDetailBasicDlgProc* page = GetBasicPage()) page->RequestRedraw(clear != 0, false);
  EnumDependents([&](ReferenceMaker* m) {
    if (auto* brush = dynamic_cast<Zvr3Brush*>(m)) brush->RefreshPreviews(clear);
    return true;
  });
}

// ---------------------------------------------------------------------------------------
// tip evaluation

float Zvr3BrushDetail::EvalTip(float u, float v, int variant) const {
  // Reads only the cache, so Update must have run for the wanted time.
  const TipCache& c = tip_;
  // Only the low 16 bits index the tables, so variants 1 and 65537 share table entries.
  const int n = variant & 0xFFFF;
  // Centres the tip square on the origin.
  float x = u - 0.5f, y = v - 0.5f;
  // Random draws start from a mirrored table entry and advance by Step.
  int r = 65535 - TipRandomTableA[n];

  // The low 16 bits only index the tables; whether a tip varies follows the variant itself.
  float angle = c.angle;
  // Any non-zero variant, negative ones too, turns the tip; stretch below varies only for positive
  // variants.
  if (variant != 0) {
    r = Step(r);
    // Turns by up to half of angleRnd either way: angleRnd 90 gives ±45 degrees.
    angle = c.angle + (Unit(r) - 0.5f) * c.angleRnd;
  }
  const float a = angle * kDegToRad;
  const float co = CosF(a), si = SinF(a);

  // Rotates the point by minus the angle, which turns the tip by plus the angle. Doubling maps the
  // square onto [-1, 1], so the tip is the unit disc.
  float X = 2.0f * (x * co + y * si);
  float Y = 2.0f * (y * co - x * si);

  float s = c.stretch;
  if (variant > 0) {
    r = Step(r);
    // Cuts the stretch by up to stretchRnd percent: stretch 50, stretchRnd 100 and a draw of 0.5
    // give 25.
    s = s * (1.0f - c.stretchRnd * 0.01f * Unit(r));
  }
  // Scaling a coordinate narrows the tip along it: stretch 100 multiplies X by 6, and stretch -100
  // multiplies Y by 6.
  if (s > 0.0f) X = X * (1.0f + 0.05f * s);
  else if (s < 0.0f) Y = Y * (1.0f - 0.05f * s);

  float R2 = X * X + Y * Y;

  // Grooves apply only to non-simple tips and only with a positive depth.
  if (c.groove > 0.0f && c.type != kTipSimple) {
    // X goes in as the first argument, so the angle is measured from the Y axis. Adding π puts it
    // in [0, 2π].
    const float ga = Atan2F(X, Y) + kPi;
    // Counts grooves around the rim: angle / 2π times grooveNum, wobbled by noise. grooveNum 5
    // gives five cycles.
    float w = (noise1(4.0f * ga) * 0.5f + ga) * 0.15915494f * float(c.grooveNum);
    // A triangle wave of the fractional part: 1 at groove edges, 0 midway.
    w = std::fabs((w - std::trunc(w)) * 2.0f - 1.0f);
    // Cubing sharpens the grooves; the noise term keeps g varying from one groove to the next.
    const float g = (noise1(10.0f * ga) + 1.25f) * (w * w * w);
    // A larger R2 pulls the rim inward where g is high. The shrunk X and Y below move the map
    // lookup the same way.
    R2 = R2 * (1.0f + 0.0125f * g * c.groove);
    const float shrink = 1.0f - 0.0025f * g * c.groove;
    X *= shrink;
    Y *= shrink;
  }

  // Also refuses a position that is not a number.
  if (!(R2 < 1.0f)) return 0.0f;

  float cover;
  if (c.type == kTipSimple) {
    // A simple tip covers its whole disc fully, with no fade or map.
    cover = 1.0f;
  } else {
    const float A = c.fadeInner, B = c.fadeOuter, K = c.fadeScale;
    // Fade start inside fade end: a solid centre fading out towards the rim.
    if (B >= A) {
      if (R2 > B) {
        cover = 0.0f;
      } else if (R2 <= A) {
        cover = 1.0f;
      } else {
        // q runs from 1 at A to 0 at B. With A 0.25, B 1 and R2 0.625, q is 0.5 and the cover is
        // 0.5.
        const float q = 1.0f - (R2 - A) * K;
        cover = q >= 1.0f ? q : SmoothStep(q);
      }
    } else {
      // A ring: empty inside, full towards the rim.
      if (R2 < B) {
        cover = 0.0f;
      } else if (R2 >= A) {
        cover = 1.0f;
      } else {
        // q runs from 0 at B up to 1 at A.
        const float q = 1.0f - (A - R2) * K;
        cover = q >= 1.0f ? q : SmoothStep(q);
      }
    }
  }

  // The map is skipped for simple tips and when mapEnable is off.
  if (c.type != kTipSimple && c.mapEnable) {
    if (Texmap* map = const_cast<Zvr3BrushDetail*>(this)->GetTipMap()) {
      SCTex sc;
      // Lookup coordinates come from the turned, stretched and grooved X and Y, mapped onto 0 to
      // 1.
      sc.SetUVW(Point3((X + 1.0f) / 2.0f, (Y + 1.0f) / 2.0f, 0.0f));
      const float m = map->EvalMono(sc);
      const float o = c.mapOpacity * 0.01f;
      // Blends by opacity: 100 gives cover * m, 0 leaves cover unchanged, 5 gives cover * (0.05m +
      // 0.95).
      cover = cover * (m * o + 1.0f - o);
    }
  }

  // Bristles are sampled only for the multiple tip, and only where something is already covered.
  if (c.type == kTipMultiple && cover > 0.0f) cover = cover * EvalBristles(X, Y, variant);

  // Maps may answer anything; the coverage stays a coverage.
  if (!(cover > 0.0f)) return 0.0f;
  // Clamps to at most 1.
  return cover < 1.0f ? cover : 1.0f;
}

float Zvr3BrushDetail::EvalBristles(float x, float y, int variant) const {
  const TipCache& c = tip_;
  // Wraps the variant to a table index, as EvalTip does.
  const int n = variant & 0xFFFF;
  float px = x, py = y;
  // Positive variants shift the lattice by up to ±128 tip units, ±6400 after the scale below. Each
  // variant thus samples another part of the lattice.
  if (variant > 0) {
    const int r1 = Step(TipRandomTableA[n]);
    const int r2 = Step(r1);
    px += (Unit(r1) - 0.5f) * 256.0f;
    py += (Unit(r2) - 0.5f) * 256.0f;
  }
  // Puts the tip's [-1, 1] span into lattice units of -50 to 50. With pitch 42 about 2.4 cells lie
  // across it.
  px = 50.0f * px;
  py = 50.0f * py;

  // Bounds the cells whose dots could reach the point, with one extra pitch for jitter. For px 0,
  // pitch 42 and reach 39.6: fi0 is -1.443 and fi1 is 2.443, so cells -1, 0 and 1 are tried.
  const float fi0 = (px - c.pitchX - c.reach) / c.pitchX + 0.5f;
  const float fi1 = (px + c.pitchX + c.reach) / c.pitchX + 0.5f;
  const float fj0 = (py - c.pitchY - c.reach) / c.pitchY + 0.5f;
  const float fj1 = (py + c.pitchY + c.reach) / c.pitchY + 0.5f;
  // Cells span a few pitches at most; anything wider comes from values that are not numbers.
  constexpr float kMaxCell = 1.0e6f;
  // Also keeps the int conversions below within range.
  if (!(std::fabs(fi0) < kMaxCell && std::fabs(fi1) < kMaxCell && std::fabs(fj0) < kMaxCell &&
        std::fabs(fj1) < kMaxCell))
    return 0.0f;
  const int i0 = int(std::trunc(fi0)), i1 = int(std::trunc(fi1));
  const int j0 = int(std::trunc(fj0)), j1 = int(std::trunc(fj1));

  float sum = 0.0f;
  // Both loops stop once coverage reaches 1, since more dots could not raise it.
  for (int i = i0; i < i1 && sum < 1.0f; ++i)
    for (int j = j0; j < j1; ++j) {
      if (sum >= 1.0f) break;
      sum += EvalBristleDot(px, py, i, j, variant);
    }
  // Overlapping dots may add past 1; the result is clamped.
  return std::min(sum, 1.0f);
}

float Zvr3BrushDetail::EvalBristleDot(float px, float py, int i, int j, int variant) const {
  const TipCache& c = tip_;
  // Cell indices wrap to 16 bits, so cell -1 uses entry 65535.
  const unsigned a = unsigned(i) & 0xFFFFu, b = unsigned(j) & 0xFFFFu;
  const unsigned n = unsigned(variant) & 0xFFFFu;
  // Mixes both cell indices and the variant so every cell keeps the same dot for a variant. The
  // unsigned sum wraps modulo 2^32.
  const unsigned seed = unsigned(TipRandomTableB[a]) * unsigned(TipRandomTableA[b]) +
                        unsigned(TipRandomTableB[n]) + unsigned(TipRandomTableA[a]) +
                        unsigned(TipRandomTableB[b]);
  // The step is done on the unsigned seed, which may exceed int.
  const int r1 = int((seed * 2061u + 7u) & 0xFFFFu);
  const int r2 = Step(r1);
  const int r3 = Step(r2);

  // The dot centre moves by up to hSpaceRnd/200 of a pitch: hSpaceRnd 100 gives ±half a pitch.
  const float dx = ((Unit(r1) - 0.5f) * c.hSpaceRnd * 0.01f + float(i)) * c.pitchX - px;
  const float dy = ((Unit(r2) - 0.5f) * c.vSpaceRnd * 0.01f + float(j)) * c.pitchY - py;
  const float D2 = dx * dx + dy * dy;

  // Size jitter: sizeRnd 80 gives g within ±0.8.
  const float g = (Unit(r3) - 0.5f) * c.sizeRnd * 0.02f;
  // With g 0, grow 1.375 and size 16 the radius is 22.
  const float radius = (g + c.grow) * c.size;
  // With anti 0 (grow 1) and sizeRnd 100, g reaches -1 and the radius reaches 0; such dots draw
  // nothing.
  if (!(radius > 0.0f)) return 0.0f;
  const float radius2 = radius * radius;
  if (D2 > radius2) return 0.0f;
  // q runs from 0 at the centre to 1 at the edge.
  const float q = D2 / radius2;
  // m is the squared fraction of the radius drawn full: rim 0.45 and g 0 give 0.2025. When m
  // reaches 1, for example rim 0.9 with g above about 0.235, the whole dot is full.
  float m = c.rim * c.rim * (1.0f + g);
  // A negative rim gives a negative m, so the fade starts at the centre. With rim -0.947 the
  // centre has p 0.688 and cover about 0.26.
  if (c.rim < 0.0f) m = -m;
  if (q > m) {
    // p runs from 0 at q = m to 1 at the edge, so the cover falls from 1 to 0 there.
    const float p = std::sqrt((q - m) / (1.0f - m));
    return 1.0f - SmoothStep(p);
  }
  return 1.0f;
}

// ---------------------------------------------------------------------------------------
// render-time fills

void Zvr3BrushDetail::FillLinkParams(TimeValue t, StrokeLinkParams& p) {
  IParamBlock2* b = GetBlock(kDetailRefStroke);
  // The validity is collected but not returned.
  Interval v = FOREVER;
  // Stored as a cosine: 90 degrees gives about 0.
  p.cosLimit = CosF(GetF(b, kStrokeLimitAngle, t, v) * kDegToRad);
  p.strokeCombineLength = GetF(b, kStrokeCombineLength, t, v);
  const float dir = GetF(b, kStrokeDirectionAngle, t, v) * kDegToRad;
  p.dirCos = CosF(dir);
  p.dirSin = SinF(dir);
  // The direction turned by -90 degrees. The default -30 degrees gives direction (0.866, -0.5) and
  // normal (-0.5, -0.866).
  p.dirNormalX = p.dirSin;
  p.dirNormalY = -p.dirCos;
  p.strokeLoopDirection = GetI(b, kStrokeLoopDirection, t, v);
}

void Zvr3BrushDetail::FillBrushParams(TimeValue t, BrushParams& p) {
  Interval all = FOREVER;
  // Brings the tip cache to time t before the tip is sampled; the resulting validity is discarded.
  Update(t, all);
  Interval v = FOREVER;
  IParamBlock2* basic = GetBlock(kDetailRefBasic);
  IParamBlock2* stroke = GetBlock(kDetailRefStroke);
  IParamBlock2* noise = GetBlock(kDetailRefNoise);

  p.strokeSizeRnd = GetF(stroke, kStrokeSizeRnd, t, v) / 100.0f;

  p.angle = GetF(basic, kTipAngle, t, v) * kDegToRad;
  // Half the random range, in radians, matching EvalTip's ±angleRnd/2.
  p.angleRnd = GetF(basic, kTipAngleRnd, t, v) * kDegToRad * 0.5f;
  p.stretch = GetF(basic, kTipStretch, t, v);
  p.stretchRnd = GetF(basic, kTipStretchRnd, t, v) / 100.0f;

  p.strokeOffsetX = GetF(stroke, kStrokeOffsetX, t, v);
  p.strokeOffsetXRnd = GetF(stroke, kStrokeOffsetXRnd, t, v);
  p.strokeOffsetY = GetF(stroke, kStrokeOffsetY, t, v);
  p.strokeOffsetYRnd = GetF(stroke, kStrokeOffsetYRnd, t, v);
  p.strokeNormalOffset = GetF(stroke, kStrokeNormalOffset, t, v);
  p.strokeNormalOffsetRnd = GetF(stroke, kStrokeNormalOffsetRnd, t, v);
  p.strokeOvershoot = GetF(stroke, kStrokeOvershoot, t, v);
  // The randomness becomes a fraction; offsets and overshoot keep their own units.
  p.strokeOvershootRnd = GetF(stroke, kStrokeOvershootRnd, t, v) / 100.0f;
  p.strokeMultiple = GetI(stroke, kStrokeMultiple, t, v);
  p.strokeMultipleRnd = GetI(stroke, kStrokeMultipleRnd, t, v);

  // A curve is handed on only when its enable is on and its slot holds a control; otherwise it
  // stays null.
  p.sizeDampCurve = nullptr;
  p.alphaDampCurve = nullptr;
  if (GetI(GetBlock(kDetailRefDampSize), kDampSizeEnable, t, v))
    if (ICurveCtl* control = GetSizeCurveControl()) p.sizeDampCurve = control->GetControlCurve(0);
  if (GetI(GetBlock(kDetailRefDampAlpha), kDampAlphaEnable, t, v))
    if (ICurveCtl* control = GetAlphaCurveControl()) p.alphaDampCurve = control->GetControlCurve(0);

  // Floored above zero.
  p.strokeMinimumLength = std::max(GetF(stroke, kStrokeMinimumLength, t, v), 0.0001f);

  const int noiseOn = GetI(noise, kNoiseEnable, t, v);
  // Noise off zeroes only the amplitude; the other noise fields are still filled.
  p.noiseAmp = noiseOn ? GetF(noise, kNoiseAmp, t, v) : 0.0f;
  p.noiseAmpRandom = GetF(noise, kNoiseAmpRandom, t, v) / 100.0f;
  const float period = GetF(noise, kNoisePeriod, t, v);
  // The period randomness becomes a fraction of π: 50 gives about 1.571.
  p.noisePeriodRandom = GetF(noise, kNoisePeriodRandom, t, v) / 100.0f * kPi;
  p.noisePhase = GetF(noise, kNoisePhase, t, v) / 100.0f;
  p.noisePhaseRandom = GetF(noise, kNoisePhaseRandom, t, v) / 100.0f;
  // The period is floored at 1.
  p.noisePeriod = std::max(period, 1.0f);

  p.noiseMapOpacity = 0.0f;
  p.noiseMap = nullptr;
  // The map needs both switches on and a non-zero opacity, and it is updated for time t here.
  if (GetI(noise, kNoiseMapEnable, t, v) && noiseOn) {
    p.noiseMapOpacity = GetF(noise, kNoiseMapOpacity, t, v);
    if (p.noiseMapOpacity != 0.0f) {
      p.noiseMap = GetNoiseMap();
      if (p.noiseMap) {
        Interval mv = FOREVER;
        p.noiseMap->Update(t, mv);
      }
    }
  }

  p.strokeStyle = GetI(stroke, kStrokeStyle, t, v);
  // Length and spacing are floored at 0.001.
  p.strokeLength = std::max(GetF(stroke, kStrokeLength, t, v), 0.001f);
  p.strokeLengthRnd = GetF(stroke, kStrokeLengthRnd, t, v) / 100.0f;
  p.strokeSpacing = std::max(GetF(stroke, kStrokeSpacing, t, v), 0.001f);
  p.strokeSpaceingRnd = GetF(stroke, kStrokeSpaceingRnd, t, v) / 100.0f;

  p.type = GetI(basic, kTipType, t, v);
  p.strokeType = GetI(stroke, kStrokeType, t, v);

  IParamBlock2* mod = GetBlock(kDetailRefColorMod);
  p.colorModType = GetI(mod, kColorModType, t, v);
  p.colorModR = GetF(mod, kColorModR, t, v) / 100.0f;
  p.colorModG = GetF(mod, kColorModG, t, v) / 100.0f;
  p.colorModB = GetF(mod, kColorModB, t, v) / 100.0f;

  CallRecursive(this, t);
}
