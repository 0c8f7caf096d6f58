/*
 * A texture map that wraps a base map and draws the scene's illustration lines into every view
 * that base map renders. Update reads the "basic" and "color_mod" blocks at a time into the cached
 * lines_ settings and narrows valid_ as it goes. BuildMaps runs Update first, then hands the base
 * map a LineRefContext that points at lines_. In that context each view is rendered by the host,
 * then the lines are drawn over it through the replaceable ReflectionLineDrawer. Shading and
 * mapping queries go straight to the base map, with zero or empty answers when reference 2 holds
 * none.
 */
#include "materials/maps/reflection_map.h"

#include <cmath>

#include "classdesc.h"
#include "engine/line_draw_options.h"
#include "engine/line_pass.h"
#include "frame/ini_handler.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "hostmaps.h"
#include "materials/maps/map_plugin.h"
#include "resource.h"

namespace {

// Base maps whose reflections follow the line effect's relative line size.
constexpr Class_ID kRelativeSizeBaseA(0x260, 0);
constexpr Class_ID kRelativeSizeBaseB(0xd1f5a804, 0);

using CDescZvr3RefMap = PluginObjectClassDesc<Zvr3RefMap>;
// The descriptor that builds and resets this map's blocks (constructor, Reset, ApplyDefaults) and
// that CreateParamDlg builds the rollouts from.
CDescZvr3RefMap refMapDesc({.isPublic = true, .superClass = TEXMAP_CLASS_ID,
                            .id = ZVR3_REFMAP_CLASS_ID, .name = IDS_CLASS_REFMAP,
                            .internalName = _T("Zevrin3_RefMap")});

// Animatable parameters narrow the validity interval when Update reads them, so the cache is
// rebuilt on frames where they change.
constexpr int kAnim = P_ANIMATABLE;
constexpr int kBlockFlags = P_AUTO_CONSTRUCT | P_AUTO_UI;

// Block id 0 is kept in reference kRefMapRefBasic. Its baseMap parameter is the owner's reference
// kRefMapRefBase, so the button, sub-texmap 0 and GetBaseMap all see one map. The percentage
// spinners are divided by 100 in Update.
ParamBlockDesc2 basicBlock(
    0, _T("basic"), 0, nullptr, kBlockFlags, kRefMapRefBasic,
    {
        ParamDef(kRefMapBaseMap, _T("baseMap"), TYPE_TEXMAP, P_OWNERS_REF | P_SUBTEX, IDS_REFMAP_BASE_MAP)
            .RefNo(kRefMapRefBase).SubTexNo(0).Ui(UI_TEXMAPBUTTON, {1006}),
        ParamDef(kRefMapSizeScaling, _T("sizeScaling"), TYPE_FLOAT, kAnim, IDS_REFMAP_SIZE_SCALE)
            .Default(100.0f).Range(0, 1000).Ui(UI_SPINNER, {1062, 1063}, EDIT_FLOAT, 0.1f),
        ParamDef(kRefMapBlendEnable, _T("blendEnable"), TYPE_BOOL, kAnim, IDS_REFMAP_BLEND_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1055}),
        // The blend combo box is filled and read by the rollout itself.
        ParamDef(kRefMapBlendType, _T("blendType"), TYPE_INT, 0, IDS_REFMAP_BLEND_TYPE).Default(0).Range(0, 15),
        ParamDef(kRefMapBlendAlpha, _T("blendAlpha"), TYPE_FLOAT, kAnim, IDS_REFMAP_BLEND_ALPHA)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1152, 1153}, EDIT_FLOAT, 0.1f),
        ParamDef(kRefMapColorReplaceColor, _T("colorReplaceColor"), TYPE_RGBA, kAnim,
                 IDS_REFMAP_COLOR_REPLACE_COLOR)
            .Default(Color(0, 0, 0)).Ui(UI_COLORSWATCH, {1160}),
        ParamDef(kRefMapColorReplaceEnable, _T("colorReplaceEnable"), TYPE_BOOL, kAnim,
                 IDS_REFMAP_COLOR_REPLACE_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1161}),
        ParamDef(kRefMapColorReplaceAmount, _T("colorReplaceAmount"), TYPE_FLOAT, kAnim,
                 IDS_REFMAP_COLOR_REPLACE_AMOUNT)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1158, 1159}, EDIT_FLOAT, 0.1f),
        ParamDef(kRefMapEdgeOutlineEnable, _T("edgeOutlineEnable"), TYPE_BOOL, kAnim, IDS_REFMAP_EDGE_OUTLINE)
            .Default(1).Ui(UI_CHECKBOX, {1053}),
        ParamDef(kRefMapEdgeObjectEnable, _T("edgeObjectEnable"), TYPE_BOOL, kAnim, IDS_REFMAP_EDGE_OBJECT)
            .Default(1).Ui(UI_CHECKBOX, {1048}),
        ParamDef(kRefMapEdgeNormalEnable, _T("edgeNormalEnable"), TYPE_BOOL, kAnim, IDS_REFMAP_EDGE_NORMAL)
            .Default(1).Ui(UI_CHECKBOX, {1050}),
        ParamDef(kRefMapEdgeMatidEnable, _T("edgeMatidEnable"), TYPE_BOOL, kAnim, IDS_REFMAP_EDGE_MATID)
            .Default(1).Ui(UI_CHECKBOX, {1051}),
        ParamDef(kRefMapEdgeSmoothEnable, _T("edgeSmoothEnable"), TYPE_BOOL, kAnim, IDS_REFMAP_EDGE_SMOOTH)
            .Default(1).Ui(UI_CHECKBOX, {1049}),
        ParamDef(kRefMapEdgeISectEnable, _T("edgeISectEnable"), TYPE_BOOL, kAnim, IDS_REFMAP_EDGE_ISECT)
            .Default(1).Ui(UI_CHECKBOX, {1052}),
    });

// Block id 1 is kept in reference kRefMapRefColorMod. LoadRefMapIniDefaults may replace this
// descriptor's defaults from the ini file.
ParamBlockDesc2 colorModBlock(
    1, _T("color_mod"), 0, nullptr, kBlockFlags, kRefMapRefColorMod,
    {
        // The type's radio buttons are run by the rollout itself.
        ParamDef(kRefMapColorModType, _T("colorModType"), TYPE_INT, 0, IDS_REFMAP_COLOR_MOD_TYPE)
            .Default(0).Range(0, 1),
        ParamDef(kRefMapColorModR, _T("colorModR"), TYPE_FLOAT, kAnim, IDS_REFMAP_COLOR_MOD_R)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1050, 1051}, EDIT_FLOAT, 0.1f),
        ParamDef(kRefMapColorModG, _T("colorModG"), TYPE_FLOAT, kAnim, IDS_REFMAP_COLOR_MOD_G)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1052, 1053}, EDIT_FLOAT, 0.1f),
        ParamDef(kRefMapColorModB, _T("colorModB"), TYPE_FLOAT, kAnim, IDS_REFMAP_COLOR_MOD_B)
            .Default(0.0f).Range(0, 100).Ui(UI_SPINNER, {1054, 1055}, EDIT_FLOAT, 0.1f),
        ParamDef(kRefMapColorModEnable, _T("colorModEnable"), TYPE_BOOL, kAnim, IDS_REFMAP_COLOR_MOD_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {1002}),
    });

// Indexed by block id, which equals the block's reference number. GetRefMapBlockDesc and
// SubAnimName index it directly, so the order must follow the ids.
const MapBlockPage kPages[kRefMapNumBlocks] = {
    {&basicBlock, IDD_REFMAP_BASIC, IDS_REFMAP_BASIC},
    {&colorModBlock, IDD_REFMAP_COLOR_MOD, IDS_REFMAP_COLOR_MOD},
};

// The saved defaults are read last among the module's defaults loaders.
PluginClassRegistrar registrar({5, &refMapDesc, {WithRollout(kPages[0]), WithRollout(kPages[1])}, {}, 5,
                                &LoadRefMapIniDefaults, 3});

// An ini handler that only knows its path.
class RefMapIniHandler : public IniHandler {
 public:
  // The file is the settings folder joined with the fixed file name.
  RefMapIniHandler() : IniHandler(GetSettingsFolder(), L"\\zevrin3_refmap.ini") {}
};

}  // namespace

// One section name shared by the defaults loader and the colour-range rollout's GetIniSection, so
// what the rollout saves is what the loader reads.
const wchar_t* const kRefMapColorRangeSection = L"RefMapColorRange";

ClassDesc2* GetRefMapDesc() { return &refMapDesc; }
// Ids outside 0..kRefMapNumBlocks-1 give null.
ParamBlockDesc2* GetRefMapBlockDesc(int id) {
  return id >= 0 && id < kRefMapNumBlocks ? kPages[id].block : nullptr;
}

// A single handler, built on first use, that lives for the rest of the program; the colour-range
// rollout gets it through GetIniHandler.
IniHandler& RefMapDefaultsFile() {
  static RefMapIniHandler file;
  return file;
}

// Uses a handler of its own rather than the shared one, and writes only into the descriptor's
// defaults, so blocks made or reset afterwards take them.
void LoadRefMapIniDefaults() {
  RefMapIniHandler file;
  file.ReadParamDefaults(kRefMapColorRangeSection, &colorModBlock);
}

// Init runs first so every option not copied here keeps the engine's default.
void FillLineDrawOptions(const RefMapLineView& view, LineDrawOptions& o) {
  o.Init();
  o.subRender = view.subRender;
  o.excludeInstance = view.excludeInstance;
  o.clipPlaneCount = view.clipPlaneCount;
  o.clipPlanes = view.clipPlanes;
  o.mirror = view.mirror;
  const RefMapLineSettings& s = view.settings;
  o.sizeScale = s.sizeScale;
  o.applyLineSizeType = s.applyLineSizeType;
  o.overrideAlphaBlend = s.overrideAlphaBlend;
  o.alpha = s.alpha;
  o.blendMode = s.blendMode;
  o.overrideColor = s.overrideColor;
  o.colorAmount = s.colorAmount;
  o.overrideColorRange = s.overrideColorRange;
  o.colorRangeType = s.colorRangeType;
  for (int i = 0; i < 3; ++i) {
    o.color[i] = s.color[i];
    o.colorRange[i] = s.colorRange[i];
  }
  // Starts at kind 1 because entry 0 is unused; o.noBuildKind[0] keeps its Init value.
  for (int k = kRefMapKindOutline; k < kRefMapKindCount; ++k) o.noBuildKind[k] = s.noBuildKind[k];
}

namespace {
// The default drawer: turns the view into engine options and renders the lines into the bitmap.
void DrawThroughLineEngine(Bitmap* bm, RenderGlobalContext* gc, const RefMapLineView& view) {
  LineDrawOptions options;
  FillLineDrawOptions(view, options);
  RenderLinesToBitmap(bm, gc, &options);
}
}  // namespace

// Returned by reference so callers can swap the drawer or set it to null; Render reads it again
// for each view.
RefMapLineDrawer& ReflectionLineDrawer() {
  static RefMapLineDrawer drawer = DrawThroughLineEngine;
  return drawer;
}

// ---------------------------------------------------------------------------------------
// line reflections

int LineRefContext::Render(Bitmap* bm, ViewParams& vp, SubRendParams& srp,
                           const float (*clipPlanes)[4], int clipPlaneCount) {
  // The host renders the view first and the lines go on top; the host's result is returned whether
  // or not lines are drawn.
  const int result = host_.Render(bm, vp, srp, clipPlanes, clipPlaneCount);
  RenderGlobalContext* g = host_.GetGlobalContext();
  // With no global context, inside the material editor, or with no settings, the view is left as
  // the host rendered it.
  if (!g || g->inMtlEdit || !settings_) return result;

  // The engine reads the view from the global context: describe the rendered view there
  // for the duration of the line pass.
  const RenderGlobalContext saved = *g;
  // Every field changed from here on is put back by the restore of saved after drawing.
  g->devWidth = srp.devWidth;
  g->devHeight = srp.devHeight;
  g->devAspect = srp.devAspect;
  g->projType = vp.projType;
  // Parallel example: devWidth 640 and zoom 1 give xscale 640 / 400 = 1.6. Perspective example:
  // fov pi/2 gives tan(pi/4) = 1, so xscale = -1 * 640 * 0.5 = -320.
  if (vp.projType == PROJ_PARALLEL)
    g->xscale = srp.devWidth / (vp.zoom * 400.0f);
  else
    g->xscale = -(1.0f / std::tan(vp.fov * 0.5f)) * srp.devWidth * 0.5f;
  // Follows xscale with the opposite sign, scaled by aspect: xscale -320 with aspect 1 gives
  // yscale 320.
  g->yscale = -(g->xscale * srp.devAspect);
  // The screen centre shifted by the sub-render origin: devWidth 640 with xorg 0 gives xc 320.
  g->xc = srp.devWidth * 0.5f - srp.xorg;
  g->yc = srp.devHeight * 0.5f - srp.yorg;

  // Takes a copy of the settings for this view. excludeInstance is the render ID of the node
  // carrying the map.
  RefMapLineView view;
  view.settings = *settings_;
  view.subRender = 1;
  view.excludeInstance = host_.NodeRenderID();
  view.clipPlaneCount = clipPlaneCount;
  view.clipPlanes = clipPlanes;
  view.mirror = srp.doingMirror ? 1 : 0;
  // A view without zoom or field of view has no screen mapping to draw through.
  const bool mapped = std::isfinite(g->xscale) && std::isfinite(g->yscale) && g->xscale != 0.0f &&
                      g->yscale != 0.0f;
  // Also skipped when no bitmap was given or the drawer has been set to null.
  if (bm && mapped)
    if (RefMapLineDrawer draw = ReflectionLineDrawer()) draw(bm, g, view);
  *g = saved;
  return result;
}

// ---------------------------------------------------------------------------------------
// construction

Zvr3RefMap::Zvr3RefMap() {
  // An empty interval makes the first Update read the blocks.
  valid_.SetEmpty();
  // Creates the blocks in references 0 and 1, which ApplyDefaults needs before it resets them.
  refMapDesc.MakeAutoParamBlocks(this);
  ApplyDefaults();
}

Zvr3RefMap::~Zvr3RefMap() = default;

void Zvr3RefMap::ApplyDefaults() {
  valid_.SetEmpty();
  refMapDesc.Reset(this);
  // An existing base map is reset in place; otherwise reference 2 gets a new map from
  // NewDefaultStdCubic.
  if (Texmap* base = GetBaseMap())
    base->Reset();
  else
    ReplaceReference(kRefMapRefBase, NewDefaultStdCubic());
}

// ---------------------------------------------------------------------------------------
// animatable

void Zvr3RefMap::GetClassName(MSTR& s) { s = ModuleText(IDS_CLASS_REFMAP); }

// Block indices give the page title, but only while that block exists and has a descriptor. Index
// kRefMapRefBase gives the map slot's name, and any other index gives an empty string.
MSTR Zvr3RefMap::SubAnimName(int i) {
  const TCHAR* s = nullptr;
  if (i >= 0 && i < kRefMapNumBlocks) {
    IParamBlock2* b = GetBlock(i);
    if (b && b->GetDesc()) s = GetString(kPages[i].title);
  } else if (i == kRefMapRefBase) {
    return GetSubTexmapSlotName(0);
  }
  return s ? s : _T("");
}

// The index is the reference number; a slot holding something other than a block gives null.
IParamBlock2* Zvr3RefMap::GetParamBlock(int i) {
  return i >= 0 && i < kRefMapNumBlocks ? dynamic_cast<IParamBlock2*>(refs[i]) : nullptr;
}

IParamBlock2* Zvr3RefMap::GetParamBlockByID(short id) {
  return FindBlockByID(refs, kRefMapNumBlocks, id);
}

// Callers pass kRefMapRefBasic or kRefMapRefColorMod, which are equal to the block ids.
IParamBlock2* Zvr3RefMap::GetBlock(int id) {
  return BlockAtOwnSlot(refs, kRefMapNumBlocks, id);
}

// Null when reference 2 is empty or holds something other than a texture map.
Texmap* Zvr3RefMap::GetBaseMap() { return dynamic_cast<Texmap*>(refs[kRefMapRefBase]); }

// ---------------------------------------------------------------------------------------
// reference maker

RefTargetHandle Zvr3RefMap::GetReference(int i) {
  // Out-of-range indices give null and are ignored by SetReference.
  return i >= 0 && i < kRefMapNumRefs ? refs[i] : nullptr;
}

void Zvr3RefMap::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < kRefMapNumRefs) refs[i] = target;
}

// Any change empties valid_ so the next Update reads again. RefreshRollouts then gets the sender,
// and acts only on this map's blocks.
RefResult Zvr3RefMap::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                       RefMessage message, bool) {
  return AnswerRefChange(this, valid_, message, [&] { RefreshRollouts(target); });
}

// Nothing beyond the references is copied, so the copy's line settings start empty and fill on its
// first Update.
ReferenceTarget* Zvr3RefMap::Clone(RemapDir& remap) {
  return CloneMap(this, kRefMapNumRefs, remap, [](Zvr3RefMap*) {});
}

// ---------------------------------------------------------------------------------------
// sub-maps

Texmap* Zvr3RefMap::GetSubTexmap(int i) { return i == 0 ? GetBaseMap() : nullptr; }

// Only slot 0 exists. Going through SetSubMapSlot redraws the baseMap button in an open rollout
// and empties the cache.
void Zvr3RefMap::SetSubTexmap(int i, Texmap* map) {
  if (i != 0) return;
  SetSubMapSlot(this, kRefMapRefBase, map, GetBlock(kRefMapRefBasic), kRefMapBaseMap, valid_);
}

MSTR Zvr3RefMap::GetSubTexmapSlotName(int i) {
  return i == 0 ? ModuleText(IDS_REFMAP_SLOT_BASE) : MSTR();
}

// ---------------------------------------------------------------------------------------
// material base

int Zvr3RefMap::BuildMaps(TimeValue t, RenderMapsContext& rmc) {
  // Without a base map nothing is rendered and 1 is returned.
  Texmap* base = GetBaseMap();
  if (!base) return 1;
  // A local interval, discarded afterwards: the call is only there to bring lines_ up to date for
  // time t.
  Interval valid = FOREVER;
  Update(t, valid);
  // The context points at lines_ and lives only for this call, so the base map's renders see the
  // settings just computed.
  LineRefContext lines(rmc, &lines_);
  return base->BuildMaps(t, lines);
}

void Zvr3RefMap::Update(TimeValue t, Interval& valid) {
  // The cache is kept while t lies inside valid_; NotifyRefChanged and ApplyDefaults empty it.
  if (!valid_.InInterval(t)) {
    valid_ = FOREVER;
    // Every read narrows the validity, so animated settings are read again each frame.
    Interval& v = valid_;
    RefMapLineSettings& o = lines_;
    auto getF = [&](IParamBlock2* b, ParamID id) {
      float f = 0.0f;
      if (b) b->GetValue(id, t, f, v);
      return f;
    };
    auto getI = [&](IParamBlock2* b, ParamID id) {
      int i = 0;
      if (b) b->GetValue(id, t, i, v);
      return i;
    };
    IParamBlock2* b = GetBlock(kRefMapRefBasic);
    // Spinner percentages become fractions: 100 gives 1.0, 50 gives 0.5.
    o.sizeScale = getF(b, kRefMapSizeScaling) * 0.01f;
    o.overrideAlphaBlend = getI(b, kRefMapBlendEnable);
    o.alpha = getF(b, kRefMapBlendAlpha) * 0.01f;
    o.blendMode = getI(b, kRefMapBlendType);
    o.overrideColor = getI(b, kRefMapColorReplaceEnable);
    Color c(0, 0, 0);
    if (b) b->GetValue(kRefMapColorReplaceColor, t, c, v);
    o.color[0] = c.r;
    o.color[1] = c.g;
    o.color[2] = c.b;
    o.colorAmount = getF(b, kRefMapColorReplaceAmount) * 0.01f;
    const struct {
      int kind;
      ParamID id;
    } kEdges[] = {
        {kRefMapKindOutline, kRefMapEdgeOutlineEnable}, {kRefMapKindObject, kRefMapEdgeObjectEnable},
        {kRefMapKindIsect, kRefMapEdgeISectEnable},     {kRefMapKindSmooth, kRefMapEdgeSmoothEnable},
        {kRefMapKindMatid, kRefMapEdgeMatidEnable},     {kRefMapKindNormal, kRefMapEdgeNormalEnable},
    };
    // A checked edge switch means build that kind (0); an unchecked one sets noBuildKind to 1.
    for (const auto& e : kEdges) o.noBuildKind[e.kind] = getI(b, e.id) ? 0 : 1;

    b = GetBlock(kRefMapRefColorMod);
    o.overrideColorRange = getI(b, kRefMapColorModEnable);
    o.colorRangeType = getI(b, kRefMapColorModType);
    o.colorRange[0] = getF(b, kRefMapColorModR) * 0.01f;
    o.colorRange[1] = getF(b, kRefMapColorModG) * 0.01f;
    o.colorRange[2] = getF(b, kRefMapColorModB) * 0.01f;

    Texmap* base = GetBaseMap();
    // Set to 1 only when the base map's class is one of the two relative-size classes above.
    o.applyLineSizeType =
        base && (base->ClassID() == kRelativeSizeBaseA || base->ClassID() == kRelativeSizeBaseB) ? 1 : 0;
    // The base map's own validity narrows v, so the cache also expires when the base map changes
    // over time.
    if (base) base->Update(t, v);
  }
  // The caller's interval is cut down to the cached one, whether or not it was just rebuilt.
  valid &= valid_;
}

// ApplyDefaults also empties the cache and resets or replaces the base map.
void Zvr3RefMap::Reset() {
  refMapDesc.Reset(this);
  ApplyDefaults();
}

Interval Zvr3RefMap::Validity(TimeValue t) {
  Interval v = FOREVER;
  // The result is the cached interval that Update has just brought up to t; the local interval
  // only satisfies the call.
  Update(t, v);
  return valid_;
}

// ---------------------------------------------------------------------------------------
// texture map

AColor Zvr3RefMap::EvalColor(ShadeContext& sc) {
  // The result is the base map's answer; without a base map it is transparent black.
  Texmap* base = GetBaseMap();
  return base ? base->EvalColor(sc) : AColor(0, 0, 0, 0);
}

float Zvr3RefMap::EvalMono(ShadeContext& sc) {
  Texmap* base = GetBaseMap();
  return base ? base->EvalMono(sc) : 0.0f;
}

Point3 Zvr3RefMap::EvalNormalPerturb(ShadeContext& sc) {
  Texmap* base = GetBaseMap();
  return base ? base->EvalNormalPerturb(sc) : Point3(0, 0, 0);
}

UVGen* Zvr3RefMap::GetTheUVGen() {
  Texmap* base = GetBaseMap();
  return base ? base->GetTheUVGen() : nullptr;
}

int Zvr3RefMap::GetMapChannel() {
  Texmap* base = GetBaseMap();
  return base ? base->GetMapChannel() : 0;
}

int Zvr3RefMap::GetUVWSource() {
  Texmap* base = GetBaseMap();
  return base ? base->GetUVWSource() : 0;
}

int Zvr3RefMap::GetTextureTiling() {
  Texmap* base = GetBaseMap();
  return base ? base->GetTextureTiling() : 0;
}

// Without a base map, uvtrans is left as the caller passed it.
void Zvr3RefMap::GetUVTransform(Matrix3& uvtrans) {
  if (Texmap* base = GetBaseMap()) base->GetUVTransform(uvtrans);
}

ULONG Zvr3RefMap::LocalRequirements(int subMtlNum) {
  Texmap* base = GetBaseMap();
  return base ? base->LocalRequirements(subMtlNum) : 0;
}

void Zvr3RefMap::LocalMappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet& bumpreq) {
  if (Texmap* base = GetBaseMap()) base->LocalMappingsRequired(subMtlNum, mapreq, bumpreq);
}
