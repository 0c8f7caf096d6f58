/*
 * Defines the stroke map's five parameter blocks, their rollout pages and registration, and
 * implements the map's host-facing methods. Nine reference slots hold the blocks (each at its
 * block id), the UV generator, two curve controls and the sub-map. The accessors check what kind
 * of object each slot holds and answer null otherwise. Update reads every block at one time into
 * cache_, derives the cell size, soft-edge and reach values, and narrows valid_. Evaluation goes
 * through the UV generator to one of two samplers, which call back into SampleStrokes.
 * Construction makes the random tables and the blocks before ApplyDefaults sets up the UV
 * generator and the curves.
 */
#include "materials/maps/stroke_map.h"

#include <algorithm>
#include <cmath>

#include "classdesc.h"
#include "coreinterface.h"
#include "frame/ini_handler.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "isave.h"
#include "materials/base_data_chunk.h"
#include "materials/maps/map_plugin.h"
#include "resource.h"

namespace {

// The one chunk of a stroke map: the host's texture-map base data.
enum StrokeChunk : unsigned short { kStrokeChunkBase = 0x1000 };

// Radians per degree, that is pi / 180, kept in float.
constexpr float kDegToRad = 0.017453292f;

// Trigonometry through double and one rounding, so that x64 and x86 libraries agree.
inline float CosF(float a) { return float(std::cos(double(a))); }
// Used only for the derived angle values in Update, so cosAngle, sinAngle and reachY come out the
// same on every build.
inline float SinF(float a) { return float(std::sin(double(a))); }

using CDescZvr3Stroke = PluginObjectClassDesc<Zvr3Stroke>;
// Registers the map publicly as a texture map under the class id that ClassID() and IsZvr3Stroke
// test.
CDescZvr3Stroke strokeDesc({.isPublic = true, .superClass = TEXMAP_CLASS_ID,
                            .id = ZVR3_STROKE_CLASS_ID, .name = IDS_CLASS_STROKE,
                            .internalName = _T("Zevrin3_Stroke")});

constexpr int kAnim = P_ANIMATABLE;
constexpr int kBlockFlags = P_AUTO_CONSTRUCT | P_AUTO_UI;

// The block id passed first must equal the reference number passed after the flags and the block's
// place in kPages. GetStrokeBlockDesc, GetParamBlock and SubAnimName all index by that one number.
ParamBlockDesc2 coordExtBlock(
    0, _T("coord_ext"), 0, nullptr, kBlockFlags, kStrokeRefCoordExt,
    {
        ParamDef(kStrokeRandomU, _T("strokeRandomU"), TYPE_FLOAT, kAnim, IDS_STROKE_RANDOM_U)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1013, 1014}, EDIT_FLOAT, 0.01f),
        ParamDef(kStrokeRandomV, _T("strokeRandomV"), TYPE_FLOAT, kAnim, IDS_STROKE_RANDOM_V)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1015, 1016}, EDIT_FLOAT, 0.01f),
        // The origin's radio buttons are run by the rollout itself.
        ParamDef(kStrokeOrigin, _T("strokeOrigin"), TYPE_INT, 0, IDS_STROKE_ORIGIN)
            .Default(kStrokeOriginScreen).Range(0, 1),
        ParamDef(kStrokeZScaleStart, _T("strokeZScaleStart"), TYPE_FLOAT, kAnim, IDS_STROKE_ZSCALE_START)
            .Default(100.0f).Range(1, 1000000).Ui(UI_SPINNER, {1017, 1018}, EDIT_UNIVERSE, 0.1f),
        ParamDef(kStrokeZScaleEnd, _T("strokeZScaleEnd"), TYPE_FLOAT, kAnim, IDS_STROKE_ZSCALE_END)
            .Default(100.0f).Range(1, 1000000).Ui(UI_SPINNER, {1020, 1021}, EDIT_UNIVERSE, 0.1f),
    });

// Block 1 owns the sub-map: kStrokeMap lives in reference kStrokeRefMap and is sub-texmap 0. The
// same object is therefore reached through the block and through refs, and SetSubTexmap goes
// through the block.
ParamBlockDesc2 basicBlock(
    1, _T("basic"), 0, nullptr, kBlockFlags, kStrokeRefBasic,
    {
        ParamDef(kStrokeColor, _T("strokeColor"), TYPE_RGBA, kAnim, IDS_STROKE_COLOR)
            .Default(Color(0, 0, 0)).Ui(UI_COLORSWATCH, {1016}),
        ParamDef(kStrokeMapOpacity, _T("strokeMapOpacity"), TYPE_FLOAT, kAnim, IDS_STROKE_MAP_OPACITY)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1017, 1018}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeMapEnable, _T("strokeMapEnable"), TYPE_BOOL, kAnim, IDS_STROKE_MAP_ENABLE)
            .Default(1).Ui(UI_CHECKBOX, {1019}),
        ParamDef(kStrokeMap, _T("strokeMap"), TYPE_TEXMAP, P_OWNERS_REF | P_SUBTEX, IDS_STROKE_MAP)
            .RefNo(kStrokeRefMap).SubTexNo(0).Ui(UI_TEXMAPBUTTON, {1020}),
        // The blend combo box is filled and read by the rollout itself.
        ParamDef(kStrokeBlend, _T("strokeBlend"), TYPE_INT, 0, IDS_STROKE_BLEND).Default(0).Range(0, 15),
        ParamDef(kStrokeAlpha, _T("strokeAlpha"), TYPE_FLOAT, kAnim, IDS_STROKE_ALPHA)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1022, 1023}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeWidth, _T("strokeWidth"), TYPE_FLOAT, kAnim, IDS_STROKE_WIDTH)
            .Default(5.0f).Range(0.1f, 100).Ui(UI_SPINNER, {1024, 1025}, EDIT_FLOAT, 0.01f),
        ParamDef(kStrokeWidthRnd, _T("strokeWidthRnd"), TYPE_FLOAT, kAnim, IDS_STROKE_WIDTH_RND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1026, 1029}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeAnti, _T("strokeAnti"), TYPE_FLOAT, kAnim, IDS_STROKE_ANTI)
            .Default(0.0f).Range(0, 1000).Ui(UI_SPINNER, {1038, 1039}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeLength, _T("strokeLength"), TYPE_FLOAT, kAnim, IDS_STROKE_LENGTH)
            .Default(0.0f).Range(0, 1000).Ui(UI_SPINNER, {1030, 1031}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeLengthRnd, _T("strokeLengthRnd"), TYPE_FLOAT, kAnim, IDS_STROKE_LENGTH_RND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1032, 1033}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeHspase, _T("strokeHspase"), TYPE_FLOAT, kAnim, IDS_STROKE_HSPACE)
            .Default(10.0f).Range(0, 100).Ui(UI_SPINNER, {1041, 1042}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeHrnd, _T("strokeHrnd"), TYPE_FLOAT, kAnim, IDS_STROKE_HRND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1045, 1046}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeVspase, _T("strokeVspase"), TYPE_FLOAT, kAnim, IDS_STROKE_VSPACE)
            .Default(10.0f).Range(0, 100).Ui(UI_SPINNER, {1043, 1044}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeVrnd, _T("strokeVrnd"), TYPE_FLOAT, kAnim, IDS_STROKE_VRND)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1047, 1048}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeAngle, _T("strokeAngle"), TYPE_FLOAT, kAnim, IDS_STROKE_ANGLE)
            .Default(0.0f).Range(-3600, 3600).Ui(UI_SPINNER, {1034, 1035}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeAngleRnd, _T("strokeAngleRnd"), TYPE_FLOAT, kAnim, IDS_STROKE_ANGLE_RND)
            .Default(0.0f).Range(0, 180).Ui(UI_SPINNER, {1036, 1037}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeBend, _T("strokeBend"), TYPE_FLOAT, kAnim, IDS_STROKE_BEND)
            .Default(0.0f).Range(-100, 100).Ui(UI_SPINNER, {1040, 1049}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeSurface, _T("strokeSurface"), TYPE_FLOAT, kAnim, IDS_STROKE_SURFACE)
            .Default(0.0f).Range(-200, 200).Ui(UI_SPINNER, {1050, 1051}, EDIT_FLOAT, 0.1f),
    });

// The random percentage is scaled by 0.02 in Update, so its 0..100 range becomes 0..2 in the
// cache.
ParamBlockDesc2 dampSizeBlock(
    2, _T("damp_size"), 0, nullptr, kBlockFlags, kStrokeRefDampSize,
    {
        ParamDef(kStrokeDampSizeEnable, _T("dampSizeEnable"), TYPE_BOOL, kAnim, IDS_STROKE_DAMP_SIZE_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1002}),
        ParamDef(kStrokeDampSizeRandom, _T("dampSizeRandom"), TYPE_FLOAT, kAnim, IDS_STROKE_DAMP_SIZE_RANDOM)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1020, 1021}, EDIT_FLOAT, 0.1f),
    });

ParamBlockDesc2 dampAlphaBlock(
    3, _T("damp_alpha"), 0, nullptr, kBlockFlags, kStrokeRefDampAlpha,
    {
        ParamDef(kStrokeDampAlphaEnable, _T("dampAlphaEnable"), TYPE_BOOL, kAnim, IDS_STROKE_DAMP_ALPHA_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1002}),
        ParamDef(kStrokeDampAlphaRandom, _T("dampAlphaRandom"), TYPE_FLOAT, kAnim, IDS_STROKE_DAMP_ALPHA_RANDOM)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1020, 1021}, EDIT_FLOAT, 0.1f),
    });

// R, G and B are percentages that Update turns into fractions. Colour modification counts as on
// only when at least one of them is non-zero.
ParamBlockDesc2 colorModBlock(
    4, _T("color_mod"), 0, nullptr, kBlockFlags, kStrokeRefColorMod,
    {
        // The type's radio buttons are run by the rollout itself.
        ParamDef(kStrokeColorModType, _T("colorModType"), TYPE_INT, 0, IDS_STROKE_COLOR_MOD_TYPE)
            .Default(0).Range(0, 1),
        ParamDef(kStrokeColorModR, _T("colorModR"), TYPE_FLOAT, kAnim, IDS_STROKE_COLOR_MOD_R)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1050, 1051}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeColorModG, _T("colorModG"), TYPE_FLOAT, kAnim, IDS_STROKE_COLOR_MOD_G)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1052, 1053}, EDIT_FLOAT, 0.1f),
        ParamDef(kStrokeColorModB, _T("colorModB"), TYPE_FLOAT, kAnim, IDS_STROKE_COLOR_MOD_B)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1054, 1055}, EDIT_FLOAT, 0.1f),
    });

// Indexed by block id, which is also the reference number. The registrar below turns each entry
// into one rollout.
const MapBlockPage kPages[kStrokeNumBlocks] = {
    {&coordExtBlock, IDD_STROKE_COORD_EXT, IDS_STROKE_COORD_EXT},
    {&basicBlock, IDD_STROKE_BASIC, IDS_STROKE_BASIC},
    {&dampSizeBlock, IDD_STROKE_DAMP_SIZE, IDS_STROKE_DAMP_SIZE},
    {&dampAlphaBlock, IDD_STROKE_DAMP_ALPHA, IDS_STROKE_DAMP_ALPHA},
    {&colorModBlock, IDD_STROKE_COLOR_MOD, IDS_STROKE_COLOR_MOD},
};

// The saved defaults are read first among the module's defaults loaders.
PluginClassRegistrar registrar({4, &strokeDesc,
                                {WithRollout(kPages[0]), WithRollout(kPages[1]), WithRollout(kPages[2]),
                                 WithRollout(kPages[3]), WithRollout(kPages[4])},
                                {},
                                4,
                                &LoadStrokeIniDefaults,
                                1});

}  // namespace

// The first three sections are read into block descriptors by LoadStrokeIniDefaults. The two curve
// sections are read per curve by NewCurveCreatedCallback.
const wchar_t* const kStrokeColorRangeSection = L"StrokeColorRange";
const wchar_t* const kStrokeDampSizeSection = L"StrokeDampSize";
const wchar_t* const kStrokeDampAlphaSection = L"StrokeDampAlpha";
const wchar_t* const kStrokeDampSizeCurveSection = L"StrokeDampSizeCurve";
const wchar_t* const kStrokeDampAlphaCurveSection = L"StrokeDampAlphaCureve";

ClassDesc2* GetStrokeDesc() { return &strokeDesc; }
// Any id outside 0..4 gives null, which LoadStrokeIniDefaults skips.
ParamBlockDesc2* GetStrokeBlockDesc(int id) {
  return id >= 0 && id < kStrokeNumBlocks ? kPages[id].block : nullptr;
}

// ---------------------------------------------------------------------------------------
// construction

Zvr3Stroke::Zvr3Stroke() {
  // An empty interval makes the first Update recompute the whole cache.
  valid_.SetEmpty();
  // The tables are made here at the latest, on the user-interface thread, before any
  // evaluation reads them.
  StrokeRandomTableA();
  StrokeRandomTableB();
  // The blocks are made before ApplyDefaults, so the descriptor reset and the curve setup find
  // filled reference slots.
  strokeDesc.MakeAutoParamBlocks(this);
  ApplyDefaults();
}

Zvr3Stroke::~Zvr3Stroke() = default;

// Called from the constructor and from Reset.
void Zvr3Stroke::ApplyDefaults() {
  valid_.SetEmpty();
  strokeDesc.Reset(this);

  // An existing UV generator is reset in place. Only an empty or wrong-kind slot gets a new
  // default generator.
  if (UVGen* uv = GetTheUVGen())
    uv->Reset();
  else
    ReplaceReference(kStrokeRefUVGen, GetNewDefaultUVGen());
  // The screen-space settings apply only when the generator is a StdUVGen; other generators keep
  // their reset state.
  if (auto* uv = dynamic_cast<StdUVGen*>(GetTheUVGen())) {
    // Screen space by default: the hatching stays fixed to the image.
    MacroRecorderOff recorder;
    uv->SetClipFlag(0);
    // The environment slot type is what Update checks before it allows the object origin.
    uv->SetSlotType(MAPSLOT_ENVIRON);
    uv->SetCoordMapping(COORDMAP_SCREEN);
    uv->SetBlur(0.0f, 0);
    uv->SetBlurOffs(0.0f, 0);
  }

  // Each curve control is registered with this map, given its unit shape, and then has curve 0
  // reshaped. Saved defaults in the stroke file override the built-in falling ramp.
  for (int slot : {kStrokeRefSizeCurve, kStrokeRefAlphaCurve}) {
    // A slot holding anything but a curve control counts as empty.
    ICurveCtl* control = CurveControlInSlot(this, slot, REF_MAKER_CLASS_ID);
    if (!control) continue;
    RegisterCurveMaker(control, this);
    ShapeUnitCurve(control, 0x20F);
    NewCurveCreatedCallback(0, control);
  }
  // Emptied again at the end, so that whatever the steps in between did to the interval, the next
  // Update recomputes from the final values.
  valid_.SetEmpty();
}

// ---------------------------------------------------------------------------------------
// animatable

void Zvr3Stroke::GetClassName(MSTR& s) { s = ModuleText(IDS_CLASS_STROKE); }

// A block's name is its rollout title, given only while the block exists and has a descriptor. Any
// unknown index, or a missing block, gives an empty string.
MSTR Zvr3Stroke::SubAnimName(int i) {
  const TCHAR* s = nullptr;
  if (i >= 0 && i < kStrokeNumBlocks) {
    IParamBlock2* b = GetBlock(i);
    if (b && b->GetDesc()) s = GetString(kPages[i].title);
  } else if (i == kStrokeRefUVGen) {
    s = GetString(IDS_STROKE_SUB_COORDS);
  } else if (i == kStrokeRefSizeCurve) {
    s = GetString(IDS_STROKE_SUB_SIZE_CURVE);
  } else if (i == kStrokeRefAlphaCurve) {
    s = GetString(IDS_STROKE_SUB_ALPHA_CURVE);
  } else if (i == kStrokeRefMap) {
    // The sub-map is named by its slot name rather than by a string of its own.
    return GetSubTexmapSlotName(0);
  }
  return s ? s : _T("");
}

IParamBlock2* Zvr3Stroke::GetParamBlock(int i) {
  // Looks up by position among the five block slots. A slot holding anything but a block gives
  // null.
  return i >= 0 && i < kStrokeNumBlocks ? dynamic_cast<IParamBlock2*>(refs[i]) : nullptr;
}

IParamBlock2* Zvr3Stroke::GetParamBlockByID(short id) {
  // Looks up by block id, searching only the five block slots.
  return FindBlockByID(refs, kStrokeNumBlocks, id);
}

IParamBlock2* Zvr3Stroke::GetBlock(int id) { return BlockAtOwnSlot(refs, kStrokeNumBlocks, id); }

ICurveCtl* Zvr3Stroke::CurveControlAt(int ref) { return AsCurveControl(refs[ref]); }

UVGen* Zvr3Stroke::GetTheUVGen() {
  // The superclass check rejects an object that casts to UVGen but is not registered as one. The
  // Eval methods then answer zero.
  auto* g = dynamic_cast<UVGen*>(refs[kStrokeRefUVGen]);
  return g && g->SuperClassID() == UVGEN_CLASS_ID ? g : nullptr;
}

Texmap* Zvr3Stroke::GetStrokeMap() { return dynamic_cast<Texmap*>(refs[kStrokeRefMap]); }

// ---------------------------------------------------------------------------------------
// reference maker

RefTargetHandle Zvr3Stroke::GetReference(int i) {
  // Out-of-range indices answer null instead of reading past refs.
  return i >= 0 && i < kStrokeNumRefs ? refs[i] : nullptr;
}

void Zvr3Stroke::SetReference(int i, RefTargetHandle target) {
  // Out-of-range indices are ignored.
  if (i < 0 || i >= kStrokeNumRefs) return;
  refs[i] = target;
  // Loaded and cloned controls learn their owner here.
  if (i == kStrokeRefSizeCurve || i == kStrokeRefAlphaCurve)
    if (ICurveCtl* control = CurveControlAt(i)) RegisterCurveMaker(control, this);
}

// Only the base data goes in the one chunk. The blocks, generator, curves and sub-map are saved as
// references.
IOResult Zvr3Stroke::Save(ISave* isave) { return SaveBaseDataChunk(this, isave, kStrokeChunkBase); }

IOResult Zvr3Stroke::Load(ILoad* iload) { return LoadBaseDataChunk(this, iload, kStrokeChunkBase); }

RefResult Zvr3Stroke::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                       RefMessage message, bool) {
  // The refresh callback gets the sender, so only rollouts affected by that target are refreshed.
  return AnswerRefChange(this, valid_, message, [&] { RefreshRollouts(target); });
}

ReferenceTarget* Zvr3Stroke::Clone(RemapDir& remap) {
  // The copy also takes the G-buffer id, which the references do not carry.
  return CloneMap(this, kStrokeNumRefs, remap,
                  [&](Zvr3Stroke* copy) { copy->SetGBufID(GetGBufID()); });
}

// ---------------------------------------------------------------------------------------
// sub-maps

Texmap* Zvr3Stroke::GetSubTexmap(int i) { return i == 0 ? GetStrokeMap() : nullptr; }

void Zvr3Stroke::SetSubTexmap(int i, Texmap* map) {
  if (i != 0) return;
  // Only slot 0 exists. The map is set through the basic block's kStrokeMap parameter, because
  // that block owns reference kStrokeRefMap.
  SetSubMapSlot(this, kStrokeRefMap, map, GetBlock(kStrokeRefBasic), kStrokeMap, valid_);
}

MSTR Zvr3Stroke::GetSubTexmapSlotName(int i) {
  return i == 0 ? ModuleText(IDS_STROKE_SLOT_COLOR) : MSTR();
}

// ---------------------------------------------------------------------------------------
// material base

void Zvr3Stroke::Update(TimeValue t, Interval& valid) {
  // Recomputes only when t lies outside the cached interval. The caller's interval is narrowed at
  // the end either way.
  if (!valid_.InInterval(t)) {
    // Starts at forever, and each value read narrows it to the span over which that value holds.
    valid_ = FOREVER;
    Interval& v = valid_;
    StrokeCache& c = cache_;
    UVGen* uv = GetTheUVGen();
    if (uv) uv->Update(t, v);

    IParamBlock2* b = GetBlock(kStrokeRefCoordExt);
    c.randomU = GetF(b, kStrokeRandomU, t, v);
    c.randomV = GetF(b, kStrokeRandomV, t, v);
    c.zScaleStart = GetF(b, kStrokeZScaleStart, t, v);
    c.zScaleEnd = GetF(b, kStrokeZScaleEnd, t, v);
    c.origin = GetI(b, kStrokeOrigin, t, v);
    // Only screen-space coordinates can be centred on the object.
    if (!uv || uv->GetSlotType() != MAPSLOT_ENVIRON) c.origin = kStrokeOriginScreen;

    b = GetBlock(kStrokeRefBasic);
    // Stays black when the basic block is missing.
    c.baseColor = Color(0, 0, 0);
    if (b) b->GetValue(kStrokeColor, t, c.baseColor, v);
    c.mapOpacity = GetF(b, kStrokeMapOpacity, t, v);
    c.mapEnable = GetI(b, kStrokeMapEnable, t, v);
    c.blend = GetI(b, kStrokeBlend, t, v);
    c.alpha = GetF(b, kStrokeAlpha, t, v);
    c.width = GetF(b, kStrokeWidth, t, v);
    c.widthRnd = GetF(b, kStrokeWidthRnd, t, v);
    c.anti = GetF(b, kStrokeAnti, t, v);
    c.length = GetF(b, kStrokeLength, t, v);
    c.lengthRnd = GetF(b, kStrokeLengthRnd, t, v);
    c.hGap = GetF(b, kStrokeHspase, t, v);
    c.hRnd = GetF(b, kStrokeHrnd, t, v);
    c.vGap = GetF(b, kStrokeVspase, t, v);
    c.vRnd = GetF(b, kStrokeVrnd, t, v);
    c.angle = GetF(b, kStrokeAngle, t, v);
    c.angleRnd = GetF(b, kStrokeAngleRnd, t, v);
    c.bend = GetF(b, kStrokeBend, t, v);
    c.surface = GetF(b, kStrokeSurface, t, v);

    b = GetBlock(kStrokeRefDampSize);
    c.dampSizeOn = GetI(b, kStrokeDampSizeEnable, t, v);
    // For example, 50 % becomes 1.0.
    c.dampSizeRnd = GetF(b, kStrokeDampSizeRandom, t, v) * 0.02f;
    b = GetBlock(kStrokeRefDampAlpha);
    c.dampAlphaOn = GetI(b, kStrokeDampAlphaEnable, t, v);
    c.dampAlphaRnd = GetF(b, kStrokeDampAlphaRandom, t, v) * 0.02f;
    b = GetBlock(kStrokeRefColorMod);
    c.colorModType = GetI(b, kStrokeColorModType, t, v);
    c.colorModR = GetF(b, kStrokeColorModR, t, v);
    c.colorModG = GetF(b, kStrokeColorModG, t, v);
    c.colorModB = GetF(b, kStrokeColorModB, t, v);

    // The lower bound keeps width above zero for the division by width below and wherever the
    // cache is read.
    c.width = std::max(c.width, 0.001f);
    c.hGap = std::max(c.hGap, 0.0f);
    c.vGap = std::max(c.vGap, 0.0f);
    // For example, the default 100 % becomes 1.0.
    c.alpha = c.alpha * 0.01f;
    // Example: length 20, width 5 and gap 10 give 20 + 10 + 10 = 40, minus (1 - 5/20) * 5 = 3.75,
    // so 36.25. With the default length 0 there is no reduction, and the result is 20.
    c.cellWidth = c.length + 2.0f * c.width + c.hGap;
    // A stroke longer than it is wide packs closer along its length.
    if (c.width < c.length) c.cellWidth = c.cellWidth - (1.0f - c.width / c.length) * c.width;
    // With the defaults (width 5, gap 10), 5 * 2 + 10 = 20.
    c.cellHeight = 2.0f * c.width + c.vGap;
    // anti 0 gives 0.9 and anti 100 gives 0. Above 100 the negative value is compressed toward -2:
    // anti 200 gives -0.9 / 1.45, about -0.62, and anti 1000 gives -8.1 / 5.05, about -1.60.
    float s = (1.0f - c.anti * 0.01f) * 0.9f;
    if (s < 0.0f) s = s / (1.0f - s * 0.5f);
    c.solid = s;
    // anti 0 leaves the half width unchanged. anti 100 grows it by a factor of 1.75.
    c.edge = c.anti * 0.0075f + 1.0f;
    // R is the widest half width, including width randomness and the soft edge. H is the longest
    // half length: with length 20 and no randomness, H is 10.
    const float R = (c.widthRnd * 0.01f + 1.0f) * c.width * c.edge;
    const float H = (c.lengthRnd * 0.005f + 0.5f) * c.length;
    c.reachX = R + H;
    // The angle randomness tilts H into Y by up to sin(angleRnd / 2). With angleRnd 180, reachY is
    // R + H; with 0, it is just R.
    c.reachY = SinF(c.angleRnd * 0.5f * kDegToRad) * H + R;
    c.cosAngle = CosF(c.angle * kDegToRad);
    c.sinAngle = SinF(c.angle * kDegToRad);
    // Decided before scaling, though scaling by 0.01 cannot change whether a value is zero.
    c.colorModOn = c.colorModR != 0.0f || c.colorModG != 0.0f || c.colorModB != 0.0f;
    c.colorModR *= 0.01f;
    c.colorModG *= 0.01f;
    c.colorModB *= 0.01f;

    // The sub-map and both curves narrow the same interval, so a change in any of them ends the
    // cache's validity.
    if (Texmap* map = GetStrokeMap()) map->Update(t, v);
    for (ICurveCtl* control : {GetSizeCurveControl(), GetAlphaCurveControl()})
      if (control) control->Update(t, v);
  }
  valid &= valid_;
}

void Zvr3Stroke::Reset() {
  strokeDesc.Reset(this);
  ApplyDefaults();
}

// The caller's throwaway interval is not returned. The answer is the map's own interval after
// Update.
Interval Zvr3Stroke::Validity(TimeValue t) {
  Interval v = FOREVER;
  Update(t, v);
  return valid_;
}

// ---------------------------------------------------------------------------------------
// texture map

AColor Zvr3Stroke::EvalColor(ShadeContext& sc) {
  UVGen* uv = GetTheUVGen();
  // Goes through the colour sampler, so the result is premultiplied.
  return uv ? uv->EvalUVMap(sc, &colorSampler_, true) : AColor(0, 0, 0, 0);
}

float Zvr3Stroke::EvalMono(ShadeContext& sc) {
  UVGen* uv = GetTheUVGen();
  return uv ? uv->EvalUVMapMono(sc, &colorSampler_, true) : 0.0f;
}

Point3 Zvr3Stroke::EvalNormalPerturb(ShadeContext& sc) {
  UVGen* uv = GetTheUVGen();
  if (!uv) return Point3(0, 0, 0);
  Point3 dPdu, dPdv;
  uv->GetBumpDP(sc, dPdu, dPdv);
  const Point3 d = uv->EvalDeriv(sc, &colorSampler_, true);
  // The stroke pattern's derivative in u and v, scaled by 0.02, is spread along the surface's
  // dP/du and dP/dv.
  return dPdu * (0.02f * d.x) + dPdv * (0.02f * d.y);
}

float Zvr3Stroke::EvalZoneStroke(ShadeContext& sc, AColor& out, int& blend, int frameIndex,
                                 float strokeScale) {
  // The cache is keyed by the map alone: the zone drops the entry after each sample, so
  // the frame index and scale cannot differ while it is held.
  if (!sc.GetCache(this, out)) {
    StrokeShadeContext strokeContext(sc, frameIndex, strokeScale);
    UVGen* uv = GetTheUVGen();
    out = uv ? uv->EvalUVMap(strokeContext, &zoneSampler_, true) : AColor(0, 0, 0, 0);
    // The cached colour is stored before the alpha multiplication below, so on a cache hit the
    // alpha is still applied exactly once.
    sc.PutCache(this, out);
  }
  // The blend index and alpha come from the cache that Update last filled, not from t.
  blend = cache_.blend;
  out.a = out.a * cache_.alpha;
  return out.a;
}

// ---------------------------------------------------------------------------------------
// samplers

AColor StrokeSampler::Sample(ShadeContext& sc, float u, float v) {
  const AColor c = map_->SampleStrokes(sc, u, v, 0, 1.0f);
  // Premultiplies, so uncovered points are black with zero alpha.
  return AColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
}

float StrokeSampler::SampleMono(ShadeContext& sc, float u, float v) {
  return map_->SampleStrokesMono(sc, u, v);
}

AColor StrokeSampler2::Sample(ShadeContext& sc, float u, float v) {
  // The UV generator hands back the context it was given: the zone's StrokeShadeContext.
  if (auto* strokeContext = dynamic_cast<StrokeShadeContext*>(&sc))
    return map_->SampleStrokes(strokeContext->Inner(), u, v, strokeContext->FrameIndex(),
                               strokeContext->StrokeScale());
  // With any other context it samples at frame 0 and scale 1, like the colour sampler.
  return map_->SampleStrokes(sc, u, v, 0, 1.0f);
}

float StrokeSampler2::SampleMono(ShadeContext& sc, float u, float v) {
  // Not premultiplied, unlike SampleStrokesMono. For (1, 0.5, 0) at alpha 0.5 this gives 0.5,
  // where SampleStrokesMono gives 0.25.
  const AColor c = Sample(sc, u, v);
  const float r = std::clamp(c.r, 0.0f, 1.0f), g = std::clamp(c.g, 0.0f, 1.0f),
              b = std::clamp(c.b, 0.0f, 1.0f);
  return (r + g + b) / 3.0f;
}

float Zvr3Stroke::SampleStrokesMono(ShadeContext& sc, float u, float v) {
  const AColor c = SampleStrokes(sc, u, v, 0, 1.0f);
  const float r = std::clamp(c.r * c.a, 0.0f, 1.0f), g = std::clamp(c.g * c.a, 0.0f, 1.0f),
              b = std::clamp(c.b * c.a, 0.0f, 1.0f);
  return (r + g + b) / 3.0f;
}

// ---------------------------------------------------------------------------------------
// curve-control callbacks

void Zvr3Stroke::NewCurveCreatedCallback(int curveNum, ICurveCtl* control) {
  // Only curve controls held in the two curve slots read saved shapes. For any other control, the
  // section stays null and the built-in ramp is used.
  if (!control) return;
  ICurve* curve = control->GetControlCurve(curveNum);
  if (!curve) return;
  const wchar_t* section = nullptr;
  if (control == refs[kStrokeRefSizeCurve])
    section = kStrokeDampSizeCurveSection;
  else if (control == refs[kStrokeRefAlphaCurve])
    section = kStrokeDampAlphaCurveSection;
  // A successful read from the stroke defaults file leaves the curve as the file shaped it.
  if (section && StrokeDefaultsFile().ReadCurve(section, curve, L"")) return;
  // Falls from 1 at the stroke's start to 0 at its end.
  if (curve->GetNumPts() != 2) curve->SetNumPts(2);
  CurvePoint start = curve->GetPoint(0, 0);
  start.p.y = 1.0f;
  start.flags |= CURVE_POINT_LOCK_X;
  curve->SetPoint(0, 0, start, FALSE, TRUE);
  CurvePoint end = curve->GetPoint(0, 1);
  end.p.y = 0.0f;
  end.flags |= CURVE_POINT_LOCK_X;
  curve->SetPoint(0, 1, end, TRUE, TRUE);
  // Curve lookups resolve through a 128-entry table.
  curve->SetLookupTableSize(128);
}

void Zvr3Stroke::ResetCallback(int curveNum, ICurveCtl* control) {
  // Reset shapes the curve exactly as a new curve is shaped, then redraws the control so the
  // change shows.
  NewCurveCreatedCallback(curveNum, control);
  if (control) control->Redraw();
}
