/*
 * Implements the brush as a texture map that never shades. Its block "basic" is bound by two
 * parameter maps at once: the editor page (map 0) and the line-set child rollout (map 1). The
 * brush keeps both map pointers and sends reference and parameter changes to their dialog
 * procedures. It keeps four references: the block, the detail, the colour map and the size map;
 * sub-maps 0 to 2 are references 1 to 3. FillBrushParams lets the detail fill the drawing
 * parameters first, then writes the brush's own values over them, with percentages scaled to 0..1.
 */
#include "lines/brush.h"

#include "coreinterface.h"
#include "frame/module.h"
#include "hold.h"
#include "frame/strings.h"
#include "frame/tree_helpers.h"
#include "frame/utilities.h"
#include "lines/brush_detail.h"
#include "lines/brush_params.h"
#include "lines/brush_rollouts.h"
#include "lines/line_effect.h"
#include "resource.h"

namespace {

using CDescZvr3Brush = PluginObjectClassDesc<Zvr3Brush>;
// The descriptor both builds the auto-constructed block (constructor) and resets its values to the
// defaults (MakeSubObjects, Reset).
CDescZvr3Brush brushDesc({.isPublic = false, .superClass = TEXMAP_CLASS_ID, .id = BRUSH_CLASS_ID,
                          .name = IDS_CLASS_BRUSH, .internalName = _T("Zevrin3_Brush")});

// The detail slot takes a brush detail only: the drawing reads it as one.
class BrushDetailAccessor : public PBAccessor {
 public:
  // Null values and every parameter other than the detail pass; a value that is not a brush detail
  // is refused, with the text placed in reason.
  bool TrySet(PB2Value& v, ReferenceMaker*, ParamID id, int, TimeValue, MSTR& reason) override {
    if (id != kBrushDetail || !v.r || IsZvr3BrushDetail(v.r)) return true;
    reason = _T("a brush's detail is a Zevrin3_BrushDetail");
    return false;
  }
};
// One shared instance serves every brush, since the accessor keeps no state.
BrushDetailAccessor brushDetailAccessor;

// A map id of -1 binds the control in every map of the block.
constexpr int kBothMaps = -1;

// Both maps (the editor page and the line-set child rollout) bind the same controls. The
// rollout itself fills the blend combo and runs the two map buttons (1112, 1122): one
// browser, one undo step under its own label, and captions that fit the small buttons.
ParamBlockDesc2 brushBlock(
    0, _T("basic"), 0, nullptr, P_AUTO_CONSTRUCT, kBrushRefBasic,
    {
        ParamDef(kBrushDetail, _T("detail"), TYPE_TEXMAP, P_OWNERS_REF | P_SUBTEX, IDS_BRUSH_COLOR_MAP)
            .RefNo(kBrushRefDetail).SubTexNo(0).Accessor(&brushDetailAccessor),
        ParamDef(kBrushColor, _T("color"), TYPE_RGBA, P_ANIMATABLE, IDS_BRUSH_COLOR)
            .Default(Color(0, 0, 0)).Ui(UI_COLORSWATCH, {1108}).Map(kBothMaps),
        ParamDef(kBrushColorMapOpacity, _T("colorMapOpacity"), TYPE_FLOAT, P_ANIMATABLE,
                 IDS_BRUSH_COLOR_MAP_OPACITY)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1105, 1110}, EDIT_FLOAT, 0.1f).Map(kBothMaps),
        ParamDef(kBrushColorMapEnable, _T("colorMapEnable"), TYPE_BOOL, P_ANIMATABLE,
                 IDS_BRUSH_COLOR_MAP_ENABLE)
            .Default(1).Ui(UI_CHECKBOX, {1111}).Map(kBothMaps),
        ParamDef(kBrushColorMap, _T("colorMap"), TYPE_TEXMAP, P_OWNERS_REF | P_SUBTEX, IDS_BRUSH_COLOR_MAP)
            .RefNo(kBrushRefColorMap).SubTexNo(1),
        // The blend combo is filled and read by the brush rollout itself.
        ParamDef(kBrushBlend, _T("blend"), TYPE_INT, 0, IDS_BRUSH_BLEND).Default(0).Range(0, 15),
        ParamDef(kBrushAlpha, _T("alpha"), TYPE_FLOAT, P_ANIMATABLE, IDS_BRUSH_ALPHA)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1106, 1107}, EDIT_FLOAT, 0.1f).Map(kBothMaps),
        ParamDef(kBrushSize, _T("size"), TYPE_FLOAT, P_ANIMATABLE, IDS_BRUSH_SIZE)
            .Default(1.0f).Range(0.1f, 100).Ui(UI_SPINNER, {1113, 1114}, EDIT_FLOAT, 0.1f).Map(kBothMaps),
        ParamDef(kBrushSizeMapAmount, _T("sizeMapAmount"), TYPE_FLOAT, P_ANIMATABLE,
                 IDS_BRUSH_SIZE_MAP_AMOUNT)
            .Default(100.0f).Range(0, 100).Ui(UI_SPINNER, {1119, 1120}, EDIT_FLOAT, 0.1f).Map(kBothMaps),
        ParamDef(kBrushSizeMapEnable, _T("sizeMapEnable"), TYPE_BOOL, P_ANIMATABLE,
                 IDS_BRUSH_SIZE_MAP_ENABLE)
            .Default(1).Ui(UI_CHECKBOX, {1121}).Map(kBothMaps),
        ParamDef(kBrushSizeMap, _T("sizeMap"), TYPE_TEXMAP, P_OWNERS_REF | P_SUBTEX, IDS_BRUSH_SIZE_MAP)
            .RefNo(kBrushRefSizeMap).SubTexNo(2),
    });

// Registers the descriptor together with its block and LoadBrushIniDefaults.
PluginClassRegistrar registrar({8, &brushDesc, {&brushBlock}, {}, 14, &LoadBrushIniDefaults, 2});

}  // namespace

ClassDesc2* GetBrushDesc() { return &brushDesc; }
ParamBlockDesc2* GetBrushBlockDesc() { return &brushBlock; }

// A function-local static, so it exists on first call; every hook stays null until the editor
// windows set it, and each caller checks its hook before calling it.
BrushWindowHooks& GetBrushWindowHooks() {
  static BrushWindowHooks hooks;
  return hooks;
}

// ---------------------------------------------------------------------------------------
// construction

Zvr3Brush::Zvr3Brush() {
  // The block must exist in reference 0 before MakeSubObjects, because the reset there writes
  // defaults into it.
  brushDesc.MakeAutoParamBlocks(this);
  MakeSubObjects();
}

Zvr3Brush::~Zvr3Brush() = default;

void Zvr3Brush::MakeSubObjects() {
  // An empty validity makes the next Update start again from FOREVER.
  valid_.SetEmpty();
  brushDesc.Reset(this);
  // Goes through SetReference, so any open rollout refreshes its buttons and detail spinners for
  // the new detail.
  ReplaceReference(kBrushRefDetail, new Zvr3BrushDetail());
}

// The editor windows drop the brush first; then its own rollouts are destroyed, so no dialog
// procedure keeps a pointer to freed memory.
void Zvr3Brush::DeleteThis() {
  if (auto destroy = GetBrushWindowHooks().destroyForOwner) destroy(this);
  // A rollout still showing the brush must not outlive it.
  for (IParamMap2* map : {editorMap_, linesetMap_})
    if (map) DestroyParamMap2(map);
  editorMap_ = linesetMap_ = nullptr;
  delete this;
}

// ---------------------------------------------------------------------------------------
// animatable

void Zvr3Brush::GetClassName(MSTR& s) {
  // GetString may give null; the name is then empty.
  const TCHAR* name = GetString(IDS_CLASS_BRUSH);
  s = name ? name : _T("");
}

// Index 0 is the block, so it gets an empty name. Indexes 1 to 3 take the sub-map slot names: for
// example, 2 gives slot 1, the colour map.
MSTR Zvr3Brush::SubAnimName(int i) {
  // The basic block has no title of its own.
  if (i >= 1 && i < kBrushNumRefs) return GetSubTexmapSlotName(i - 1);
  return MSTR();
}

IParamBlock2* Zvr3Brush::GetParamBlock(int i) { return i == 0 ? GetParamBlockByID(0) : nullptr; }

IParamBlock2* Zvr3Brush::GetParamBlockByID(short id) {
  // The block is returned only when reference 0 really is a block and both its ID and the
  // requested id are 0, so GetBlock can be null.
  auto* b = dynamic_cast<IParamBlock2*>(refs[kBrushRefBasic]);
  return b && b->ID() == id && id == 0 ? b : nullptr;
}

// ---------------------------------------------------------------------------------------
// reference maker

RefTargetHandle Zvr3Brush::GetReference(int i) {
  // Out-of-range indexes give null instead of reading past refs.
  return i >= 0 && i < kBrushNumRefs ? refs[i] : nullptr;
}

void Zvr3Brush::SetReference(int i, RefTargetHandle target) {
  if (i < 0 || i >= kBrushNumRefs) return;
  refs[i] = target;
  // The map buttons are recaptioned through a posted message, so this happens after the current
  // change has finished, not in the middle of it.
  if (i == kBrushRefSizeMap || i == kBrushRefColorMap) {
    // The rollouts caption their map buttons themselves, after the block settled.
    for (int k = 0; k < 2; ++k)
      if (Zvr3BrushDlgProc* proc = GetBrushDlgProc(k))
        if (proc->GetHWnd()) PostMessage(proc->GetHWnd(), WM_BRUSH_ROLLOUT_REFRESH, 0, 0);
  } else if (i == kBrushRefDetail) {
    // k indexes the maps in the same order as GetBrushDlgProc: 0 is the editor page and 1 the
    // line-set child.
    for (int k = 0; k < 2; ++k) {
      Zvr3BrushDlgProc* proc = GetBrushDlgProc(k);
      if (!proc) continue;
      proc->UpdateButtons();
      proc->SetupDetailSpinners(GetCOREInterface()->GetTime());
      proc->RequestRedraw(true, false);
      if (IParamMap2* map = k == 0 ? editorMap_ : linesetMap_) map->Invalidate();
    }
  }
}

// Any change empties the cached validity. Only a change of the block is sent on to the rollouts.
RefResult Zvr3Brush::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                      RefMessage message, bool) {
  if (message == REFMSG_CHANGE) {
    valid_.SetEmpty();
    if (target && target == refs[kBrushRefBasic]) {
      IParamBlock2* b = GetBlock();
      // LastNotifyParamID names the one parameter that changed, so only its control is redrawn;
      // with no block, -1 skips this.
      const ParamID id = b ? b->LastNotifyParamID() : -1;
      for (int k = 0; k < 2; ++k) {
        IParamMap2* map = k == 0 ? editorMap_ : linesetMap_;
        if (!map) continue;
        if (id >= 0) map->Invalidate(id);
        // The blend combo is not bound by the map, so its procedure must reload it by hand.
        if (id == kBrushBlend)
          if (Zvr3BrushDlgProc* proc = GetBrushDlgProc(k)) proc->UpdateBlendCombo();
      }
      // The detail's colour-range preview shows the brush colour.
      if (id == kBrushColor)
        if (Zvr3BrushDetail* detail = GetDetail()) detail->RefreshColorModPage();
    }
  } else if (message == REFMSG_SUBANIM_STRUCTURE_CHANGED) {
    // Dependents hear of a change in the sub-anim structure as an ordinary change.
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }
  return REF_SUCCEED;
}

// The new brush first makes its own block and detail; CloneReferencesInto then replaces all four
// references with remapped clones. The copy's name gets "_" added: "Brush#3" becomes "Brush#3_".
ReferenceTarget* Zvr3Brush::Clone(RemapDir& remap) {
  auto* copy = new Zvr3Brush();
  CloneReferencesInto(this, copy, kBrushNumRefs, remap);
  copy->InitSlotType(GetSlotType());
  BaseClone(this, copy, remap);
  copy->MtlBase::SetName(GetName() + _T("_"));
  return copy;
}

void Zvr3Brush::RefDeleted() {
  // Deletion and its undo/redo both ask the editor windows to close those owned by this brush.
  if (auto close = GetBrushWindowHooks().closeForOwner) close(this);
}

void Zvr3Brush::RefDeletedUndoRedo() {
  if (auto close = GetBrushWindowHooks().closeForOwner) close(this);
}

RefResult Zvr3Brush::NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                                      SClass_ID sclass, bool propagate, RefTargetHandle target) {
  if (message == REFMSG_NODE_NAMECHANGE) {
    if (auto refresh = GetBrushWindowHooks().refreshForObject) refresh(this);
    // Only the line-set child (index 1) recaptions its buttons here; the editor windows refresh
    // through the hook.
    if (Zvr3BrushDlgProc* child = GetBrushDlgProc(1)) child->UpdateButtons();
  }
  return Texmap::NotifyDependents(changeInt, partID, message, sclass, propagate, target);
}

// ---------------------------------------------------------------------------------------
// sub-maps

Texmap* Zvr3Brush::GetSubTexmap(int i) {
  // Sub-map i is reference i+1: 0 is the detail, 1 the colour map, 2 the size map. A non-texmap
  // gives null.
  return i >= 0 && i < 3 ? dynamic_cast<Texmap*>(refs[i + 1]) : nullptr;
}

void Zvr3Brush::SetSubTexmap(int i, Texmap* map) {
  if (i < 0 || i >= 3) return;
  // ReplaceReference passes through SetReference, which refreshes the rollouts.
  ReplaceReference(i + 1, map);
  valid_.SetEmpty();
}

MSTR Zvr3Brush::GetSubTexmapSlotName(int i) {
  static const int kSlotNames[] = {IDS_BRUSH_SLOT_DETAIL, IDS_BRUSH_SLOT_COLOR, IDS_BRUSH_SLOT_SIZE};
  if (i < 0 || i >= 3) return MSTR();
  const TCHAR* s = GetString(kSlotNames[i]);
  return s ? s : _T("");
}

// In this file valid_ is only ever emptied or set to FOREVER, so after this step it is FOREVER,
// and the caller's interval is left unnarrowed.
void Zvr3Brush::Update(TimeValue t, Interval& valid) {
  // Nothing is cached: the values are read from the block when they are needed.
  if (!valid_.InInterval(t)) valid_ = FOREVER;
  valid &= valid_;
}

void Zvr3Brush::Reset() {
  brushDesc.Reset(this);
  MakeSubObjects();
}

Interval Zvr3Brush::Validity(TimeValue t) {
  // v is only scratch; the result is valid_ after Update.
  Interval v;
  Update(t, v);
  return valid_;
}

// ---------------------------------------------------------------------------------------
// brush editor window

void Zvr3Brush::CreatePages(BrushEditorPage* pages) {
  // A null page array is ignored and makes no map.
  if (!pages) return;
  const TCHAR* title = GetString(IDS_CLASS_BRUSH);
  pages[0].title = title ? title : _T("");
  // Modeless map 0 over the block at the current time. Its procedure keeps this brush, and
  // PagesClosed later clears editorMap_.
  pages[0].map = CreateModelessParamMap2(0, GetBlock(), GetCOREInterface()->GetTime(),
                                         GetModuleInstance(), MAKEINTRESOURCE(IDD_BRUSH_PAGE),
                                         pages[0].parent, new Zvr3BrushDlgProc(this));
  editorMap_ = pages[0].map;
}

IParamMap2* Zvr3Brush::CreateLinesetRollout(IParamMap2* parentMap, Zvr3Lineset* owner,
                                            POINT offset) {
  // Child map 1 sits inside the line-set rollout's map, in the line rollup host; its procedure
  // knows the owning line set and its offset.
  IParamMap2* map = CreateChildRParamMap2(1, GetBlock(), GetLineRollupHost(), GetModuleInstance(),
                                          parentMap, MAKEINTRESOURCE(IDD_BRUSH_LINESET), _T(""),
                                          new Zvr3BrushDlgProcForLineset(this, owner, offset));
  // Stored even when null, so a failed creation also clears any older child.
  linesetMap_ = map;
  if (map && map->GetHWnd()) ShowWindow(map->GetHWnd(), SW_SHOW);
  return map;
}

Zvr3Lineset* Zvr3Brush::GetLinesetRolloutOwner(IParamMap2* map) {
  // Only the map this brush currently keeps as its line-set child has an owner; any other map
  // gives null.
  if (!map || map != linesetMap_) return nullptr;
  auto* proc = dynamic_cast<Zvr3BrushDlgProcForLineset*>(map->GetUserDlgProc());
  return proc ? proc->GetOwnerLineset() : nullptr;
}

Zvr3BrushDlgProc* Zvr3Brush::GetBrushDlgProc(int i) {
  // Indexes other than 0 and 1 give null, as do closed maps and procedures of another type.
  IParamMap2* map = i == 0 ? editorMap_ : i == 1 ? linesetMap_ : nullptr;
  return map ? dynamic_cast<Zvr3BrushDlgProc*>(map->GetUserDlgProc()) : nullptr;
}

void Zvr3Brush::ForgetMap(IParamMap2* map) {
  // Both pointers are checked, so a map kept in both slots is cleared from both.
  if (map && map == editorMap_) editorMap_ = nullptr;
  if (map && map == linesetMap_) linesetMap_ = nullptr;
}

void Zvr3Brush::RefreshPreviews(int clear) {
  for (int k = 0; k < 2; ++k)
    if (Zvr3BrushDlgProc* proc = GetBrushDlgProc(k)) proc->RequestRedraw(clear != 0, false);
}

void Zvr3Brush::RedrawRollouts() {
  for (IParamMap2* map : {editorMap_, linesetMap_})
    if (map) map->Invalidate();
}

// ---------------------------------------------------------------------------------------
// brush operations

Zvr3BrushDetail* Zvr3Brush::GetDetail() {
  // Class and superclass are checked before the cast, so a texmap of another kind in reference 1
  // gives null.
  ReferenceTarget* r = refs[kBrushRefDetail];
  if (!r || r->SuperClassID() != TEXMAP_CLASS_ID || r->ClassID() != BRUSH_DETAIL_CLASS_ID)
    return nullptr;
  return dynamic_cast<Zvr3BrushDetail*>(r);
}

void Zvr3Brush::SetDetail(ReferenceTarget* target) {
  // Null and any target that is not a brush detail leave reference 1 unchanged.
  if (!target || target->SuperClassID() != TEXMAP_CLASS_ID ||
      target->ClassID() != BRUSH_DETAIL_CLASS_ID || !dynamic_cast<Zvr3BrushDetail*>(target))
    return;
  ReplaceReference(kBrushRefDetail, target);
}

void Zvr3Brush::SetNumberedNames(int n) {
  TCHAR name[128];
  const TCHAR* base = GetString(IDS_CLASS_BRUSH);
  // With n = 3 the brush becomes "<class name>#3" and its detail "<detail slot name>#3", each held
  // in a 128-character buffer.
  FormatString128(name, _T("%s#%d"), base ? base : _T(""), n);
  SetName(name);
  if (auto* detail = dynamic_cast<MtlBase*>(refs[kBrushRefDetail])) {
    const TCHAR* slot = GetString(IDS_BRUSH_SLOT_DETAIL);
    FormatString128(name, _T("%s#%d"), slot ? slot : _T(""), n);
    detail->SetName(name);
  }
}

void Zvr3Brush::FillLinkParams(TimeValue t, StrokeLinkParams& params) {
  // Without a detail, params is left as it was.
  if (Zvr3BrushDetail* detail = GetDetail()) detail->FillLinkParams(t, params);
}

void Zvr3Brush::FillBrushParams(TimeValue t, BrushParams& p) {
  Zvr3BrushDetail* detail = GetDetail();
  // Without a detail nothing is filled, not even the brush's own values.
  if (!detail) return;
  detail->FillBrushParams(t, p);
  Interval all = FOREVER;
  // Run only to refresh the cached validity; the values are read straight from the block below.
  Update(t, all);

  IParamBlock2* b = GetBlock();
  Interval v = FOREVER;
  // With no block both readers give 0 and leave v untouched.
  auto getF = [&](ParamID id) {
    float f = 0.0f;
    if (b) b->GetValue(id, t, f, v);
    return f;
  };
  auto getI = [&](ParamID id) {
    int i = 0;
    if (b) b->GetValue(id, t, i, v);
    return i;
  };

  p.size = getF(kBrushSize);
  p.sizeMap = nullptr;
  // The size map is used only when enabled and when its amount is not zero: 50 becomes 0.5. When
  // disabled, sizeMapAmount keeps the value the detail wrote.
  if (getI(kBrushSizeMapEnable)) {
    p.sizeMapAmount = getF(kBrushSizeMapAmount) / 100.0f;
    if (p.sizeMapAmount != 0.0f) p.sizeMap = dynamic_cast<Texmap*>(refs[kBrushRefSizeMap]);
  }
  if (p.sizeMap) {
    Interval mv = FOREVER;
    // Each map in use is brought up to date at t, itself and through CallRecursive, before the
    // drawing samples it.
    p.sizeMap->Update(t, mv);
    CallRecursive(p.sizeMap, t);
  }
  Color color(0, 0, 0);
  // Without a block the colour stays black.
  if (b) b->GetValue(kBrushColor, t, color, v);
  p.color[0] = color.r;
  p.color[1] = color.g;
  p.color[2] = color.b;
  // Percentages become fractions: an alpha of 100 gives 1.0.
  p.alpha = getF(kBrushAlpha) / 100.0f;
  p.blend = getI(kBrushBlend);
  p.colorMapOpacity = getF(kBrushColorMapOpacity) / 100.0f;
  // Unlike the size map, the colour map is kept even when its opacity is 0.
  p.colorMap = getI(kBrushColorMapEnable) ? dynamic_cast<Texmap*>(refs[kBrushRefColorMap]) : nullptr;
  if (p.colorMap) {
    Interval mv = FOREVER;
    p.colorMap->Update(t, mv);
    CallRecursive(p.colorMap, t);
  }
}
