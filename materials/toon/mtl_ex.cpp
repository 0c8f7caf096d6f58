/*
 * Defines an extended toon material as a plugin class that stays out of the user's class lists.
 * One parameter block holds gradation offset, screen blend, light colour, highlight design and
 * zone anti-alias settings, and two texture slots and a polygon control are held as references.
 * Update reads the block at a given time into a cache, turning percents into fractions and degrees
 * into radians. It narrows valid_ by every value, the polygon and both maps, and any reference
 * change empties valid_ so the next Update rereads. The rollout comes from the block's auto UI,
 * with a user procedure added for the blend combo boxes.
 */
#include "materials/toon/mtl_ex.h"

#include "frame/strings.h"
#include "materials/base_data_chunk.h"
#include "frame/utilities.h"
#include "hold.h"
#include "iparamm2.h"
#include "isave.h"
#include "materials/toon/mtl_ex_rollout.h"
#include "materials/toon/polygon_ctrl.h"
#include "resource.h"

namespace {

// IsPublic returns 0, so the class is not offered in the user's class lists; instances come from
// Create or Clone.
class CDescZvr3MtlEx : public PluginClassDesc {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override {
    PluginObjectCreated = 1;
    return new Zvr3MtlEx();
  }
  const TCHAR* ClassName() override { return GetString(IDS_CLASS_MTLEX); }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return ZVR3_MTLEX_CLASS_ID; }
  const TCHAR* InternalName() override { return _T("Zevrin3_MaterialEx"); }
};
CDescZvr3MtlEx mtlExDesc;

// Animatable float spinner with default, range and step; it serves percents and also the highlight
// angle, whose range is -3600 to 3600.
ParamDef Percent(ParamID id, const TCHAR* name, int label, float def, float lo, float hi, int edit,
                 int spin, float step) {
  return ParamDef(id, name, TYPE_FLOAT, P_ANIMATABLE, label)
      .Default(def)
      .Range(lo, hi)
      .Ui(UI_SPINNER, {edit, spin}, EDIT_FLOAT, step);
}

// Animatable checkbox parameter with an integer default.
ParamDef Switch(ParamID id, const TCHAR* name, int label, int def, int control) {
  return ParamDef(id, name, TYPE_BOOL, P_ANIMATABLE, label).Default(def).Ui(UI_CHECKBOX, {control});
}

// Block 0 is built and shown automatically and is stored at reference kExRefBlock. The two texmap
// entries are owned as references kExRefGradOffsetMap and kExRefSblendMap and listed as
// sub-texmaps 0 and 1.
ParamBlockDesc2 mtlExBlock(
    0, _T("basic"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, kExRefBlock,
    {
        Switch(kExGradOffsetEnable, _T("gradOffsetEnable"), IDS_MTLEX_GRAD_OFFSET_ENABLE, 0,
               IDC_MTLEX_GRAD_OFFSET_ENABLE),
        ParamDef(kExGradOffsetAmount, _T("gradOffsetAmount"), TYPE_INT, P_ANIMATABLE,
                 IDS_MTLEX_GRAD_OFFSET_AMOUNT)
            .Default(100)
            .Range(-999, 999)
            .Ui(UI_SPINNER, {IDC_MTLEX_GRAD_OFFSET_AMOUNT_EDIT, IDC_MTLEX_GRAD_OFFSET_AMOUNT_SPIN}, EDIT_INT, 1.0f),
        ParamDef(kExGradOffsetMap, _T("gradOffsetMap"), TYPE_TEXMAP, P_OWNERS_REF | P_SUBTEX,
                 IDS_MTLEX_GRAD_OFFSET_MAP)
            .RefNo(kExRefGradOffsetMap).SubTexNo(0).Ui(UI_TEXMAPBUTTON, {IDC_MTLEX_GRAD_OFFSET_MAP}),
        ParamDef(kExGradOffsetMapOfs, _T("gradOffsetMapOfs"), TYPE_FLOAT, P_ANIMATABLE,
                 IDS_MTLEX_GRAD_OFFSET_MAPOFS)
            .Default(-0.5f)
            .Range(-9999, 9999)
            .Ui(UI_SPINNER, {IDC_MTLEX_GRAD_OFFSET_MAPOFS_EDIT, IDC_MTLEX_GRAD_OFFSET_MAPOFS_SPIN}, EDIT_FLOAT, 0.01f),
        Switch(kExSblendEnable, _T("sblendEnable"), IDS_MTLEX_SBLEND_ENABLE, 0, IDC_MTLEX_SBLEND_ENABLE),
        ParamDef(kExSblendColor, _T("sblendColor"), TYPE_RGBA, P_ANIMATABLE, IDS_MTLEX_SBLEND_COLOR)
            .Default(Color(0, 0, 0)).Ui(UI_COLORSWATCH, {IDC_MTLEX_SBLEND_COLOR}),
        Percent(kExSblendMapOpacity, _T("sblendMapOpacity"), IDS_MTLEX_SBLEND_MAP_OPACITY, 100, 0, 100,
                IDC_MTLEX_SBLEND_MAP_OPACITY_EDIT, IDC_MTLEX_SBLEND_MAP_OPACITY_SPIN, 0.1f),
        Switch(kExSblendMapEnable, _T("sblendMapEnable"), IDS_MTLEX_SBLEND_MAP_ENABLE, 0, IDC_MTLEX_SBLEND_MAP_ENABLE),
        ParamDef(kExSblendMap, _T("sblendMap"), TYPE_TEXMAP, P_OWNERS_REF | P_SUBTEX,
                 IDS_MTLEX_SBLEND_MAP)
            .RefNo(kExRefSblendMap).SubTexNo(1).Ui(UI_TEXMAPBUTTON, {IDC_MTLEX_SBLEND_MAP}),
        // Combo box IDC_MTLEX_SBLEND_BLEND (and IDC_MTLEX_LIGHTCOL_BLEND below) is kept by the rollout.
        ParamDef(kExSblendBlend, _T("sblendBlend"), TYPE_INT, 0, IDS_MTLEX_SBLEND_BLEND)
            .Default(0).Range(0, 15),
        Percent(kExSblendAlpha, _T("sblendAlpha"), IDS_MTLEX_SBLEND_ALPHA, 100, 0, 100,
                IDC_MTLEX_SBLEND_ALPHA_EDIT, IDC_MTLEX_SBLEND_ALPHA_SPIN, 0.1f),
        Switch(kExLightcolEnable, _T("lightcolEnable"), IDS_MTLEX_LIGHTCOL_ENABLE, 0, IDC_MTLEX_LIGHTCOL_ENABLE),
        ParamDef(kExLightcolBlend, _T("lightcolBlend"), TYPE_INT, 0, IDS_MTLEX_LIGHTCOL_BLEND)
            .Default(0).Range(0, 15),
        Percent(kExLightcolAlpha, _T("lightcolAlpha"), IDS_MTLEX_LIGHTCOL_ALPHA, 100, 0, 100,
                IDC_MTLEX_LIGHTCOL_ALPHA_EDIT, IDC_MTLEX_LIGHTCOL_ALPHA_SPIN, 0.1f),
        ParamDef(kExLightcolZoneID, _T("lightcolZoneID"), TYPE_BOOL_TAB, P_ANIMATABLE,
                 IDS_MTLEX_LIGHTCOL_ZONE_ID)
            .TabSize(8)
            .Default(1)
            .Ui(UI_CHECKBOX, {IDC_MTLEX_ZONE_ID1, IDC_MTLEX_ZONE_ID2, IDC_MTLEX_ZONE_ID3, IDC_MTLEX_ZONE_ID4,
                              IDC_MTLEX_ZONE_ID5, IDC_MTLEX_ZONE_ID6, IDC_MTLEX_ZONE_ID7, IDC_MTLEX_ZONE_ID8}),
        Switch(kExLightcolRelpaceEnable, _T("lightcolRelpaceEnable"), IDS_MTLEX_LIGHTCOL_REPLACE_ENABLE,
               0, IDC_MTLEX_LIGHTCOL_REPLACE_ENABLE),
        ParamDef(kExLightcolRelpaceColor, _T("lightcolRelpaceColor"), TYPE_RGBA, P_ANIMATABLE,
                 IDS_MTLEX_LIGHTCOL_REPLACE_COLOR)
            .Default(Color(0, 0, 0)).Ui(UI_COLORSWATCH, {IDC_MTLEX_LIGHTCOL_REPLACE_COLOR}),
        Percent(kExLightcolReplaceAmount, _T("lightcolReplaceAmount"), IDS_MTLEX_LIGHTCOL_REPLACE_AMOUNT,
                100, 0, 100,
                IDC_MTLEX_LIGHTCOL_REPLACE_AMOUNT_EDIT, IDC_MTLEX_LIGHTCOL_REPLACE_AMOUNT_SPIN, 0.1f),
        Switch(kExHiDesignEnable, _T("hiDesignEnable"), IDS_MTLEX_DESIGN_HI_ENABLE, 0, IDC_MTLEX_HI_DESIGN_ENABLE),
        Percent(kExHiDesignAmount, _T("hiDesignAmount"), IDS_MTLEX_DESIGN_HI_AMOUNT, 100, 0, 999,
                IDC_MTLEX_HI_DESIGN_AMOUNT_EDIT, IDC_MTLEX_HI_DESIGN_AMOUNT_SPIN, 1.0f),
        Percent(kExHiDesignAngle, _T("hiDesignAngle"), IDS_MTLEX_DESIGN_HI_ANGLE, 0, -3600, 3600,
                IDC_MTLEX_HI_DESIGN_ANGLE_EDIT, IDC_MTLEX_HI_DESIGN_ANGLE_SPIN, 1.0f),
        Percent(kExZoneAnti, _T("zoneAnti"), IDS_MTLEX_ZONEANTI, 100, 0, 999, IDC_MTLEX_ZONEANTI_EDIT,
                IDC_MTLEX_ZONEANTI_SPIN, 1.0f),
        Switch(kExZoneAntiEnable, _T("zoneAntiEnable"), IDS_MTLEX_ZONEANTI_ENABLE, 1, IDC_MTLEX_ZONEANTI_ENABLE),
    });

// The static reference attaches the rollout dialog on the first call only; later calls return the
// same block without adding it again.
ParamBlockDesc2& BlockWithRollout() {
  static ParamBlockDesc2& block = mtlExBlock.Rollout(IDD_MTLEX, IDS_MTLEX_ROLLOUT);
  return block;
}

// Registration goes through BlockWithRollout, so the block already carries its rollout when the
// class is registered.
PluginClassRegistrar registrar({1, &mtlExDesc, {&BlockWithRollout()}, {}, 1});

}  // namespace

ClassDesc2* GetZvr3MtlExDesc() { return &mtlExDesc; }
ParamBlockDesc2* GetZvr3MtlExBlockDesc() { return &mtlExBlock; }

bool IsZvr3MtlEx(Animatable* object) {
  return IsInstanceOf(object, MATERIAL_CLASS_ID, ZVR3_MTLEX_CLASS_ID);
}

// ---------------------------------------------------------------------------------------
// construction

Zvr3MtlEx::Zvr3MtlEx() {
  // Undo recording is suspended so building the blocks and setting defaults leave nothing on the
  // undo stack.
  HoldSuspend suspend;
  valid_.SetEmpty();
  mtlExDesc.MakeAutoParamBlocks(this);
  ResetToDefaults();
}

Zvr3MtlEx::~Zvr3MtlEx() = default;

// Resets the block, creates the polygon control if it is missing, then resets it to six nodes. The
// second check covers a create that failed or a target that SetReference rejected.
void Zvr3MtlEx::ResetToDefaults() {
  valid_.SetEmpty();
  mtlExDesc.Reset(this);
  if (!polygon_)
    ReplaceReference(kExRefPolygon, static_cast<KvPolygonCtrl*>(GetKvPolygonCtrlDesc()->Create(FALSE)));
  if (polygon_) {
    GetKvPolygonCtrlDesc()->Reset(polygon_);
    polygon_->ResetNodes(6);
    polygon_->Invalidate();
  }
}

KvPolygonCtrl* Zvr3MtlEx::GetPolygon() { return polygon_; }

// ---------------------------------------------------------------------------------------
// animatable

void Zvr3MtlEx::GetClassName(MSTR& s) {
  const TCHAR* name = GetString(IDS_CLASS_MTLEX);
  s = name ? name : _T("");
}

// Sub-anim 0 is the rollout title, 1 and 2 are texmap slots 0 and 1, and any other index gets an
// empty name.
MSTR Zvr3MtlEx::SubAnimName(int i) {
  if (i == 0) {
    const TCHAR* title = GetString(IDS_MTLEX_ROLLOUT);
    return title ? title : _T("");
  }
  if (i == 1 || i == 2) return GetSubTexmapSlotName(i - 1);
  return MSTR();
}

// Only the one block answers; any other ID gives null.
IParamBlock2* Zvr3MtlEx::GetParamBlockByID(short id) {
  return block_ && block_->ID() == id ? block_ : nullptr;
}

// ---------------------------------------------------------------------------------------
// references

RefTargetHandle Zvr3MtlEx::GetReference(int i) {
  switch (i) {
    case kExRefBlock: return block_;
    case kExRefGradOffsetMap: return gradOffsetMap_;
    case kExRefSblendMap: return sblendMap_;
    case kExRefPolygon: return polygon_;
    default: return nullptr;
  }
}

void Zvr3MtlEx::SetReference(int i, RefTargetHandle target) {
  switch (i) {
    case kExRefBlock: block_ = dynamic_cast<IParamBlock2*>(target); break;
    case kExRefGradOffsetMap: gradOffsetMap_ = dynamic_cast<Texmap*>(target); break;
    case kExRefSblendMap: sblendMap_ = dynamic_cast<Texmap*>(target); break;
    case kExRefPolygon:
      // A target that is not a polygon control clears polygon_ rather than being stored.
      polygon_ = IsKvPolygonCtrl(target) ? static_cast<KvPolygonCtrl*>(target) : nullptr;
      break;
    default: break;
  }
}

RefResult Zvr3MtlEx::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage message,
                                      bool) {
  switch (message) {
    case REFMSG_CHANGE:
      // Any change empties the cache's validity, so the next Update rereads every value.
      valid_.SetEmpty();
      // A change made by a script or an undo shows in the open rollout, blend modes too.
      if (target == block_ && block_) {
        const ParamID id = block_->LastNotifyParamID();
        if (IParamMap2* map = block_->GetMap(0)) {
          map->Invalidate(id);
          // The blend combos have no auto UI entry, so Invalidate alone would leave them showing
          // the old mode.
          if (id == kExSblendBlend || id == kExLightcolBlend)
            if (auto* rollout = dynamic_cast<Zvr3MtlExDlgProc*>(map->GetUserDlgProc())) rollout->UpdateBlendControls();
        }
      }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A structural change below is passed on to dependents as an ordinary change.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
  }
  return REF_SUCCEED;
}

IOResult Zvr3MtlEx::Save(ISave* isave) { return SaveBaseDataChunk(this, isave, kExChunkBase); }

IOResult Zvr3MtlEx::Load(ILoad* iload) { return LoadBaseDataChunk(this, iload, kExChunkBase); }

// The name and G-buffer ID are copied directly. References 0 to kExNumRefs - 1 go through
// CloneReferencesInto with the remap, and then the base material data is cloned.
ReferenceTarget* Zvr3MtlEx::Clone(RemapDir& remap) {
  auto* copy = new Zvr3MtlEx();
  copy->SetName(GetName());
  copy->SetGBufID(GetGBufID());
  CloneReferencesInto(this, copy, kExNumRefs, remap);
  BaseClone(this, copy, remap);
  return copy;
}

// ---------------------------------------------------------------------------------------
// sub-texmaps

Texmap* Zvr3MtlEx::GetSubTexmap(int i) {
  return i == 0 ? gradOffsetMap_ : i == 1 ? sblendMap_ : nullptr;
}

void Zvr3MtlEx::SetSubTexmap(int i, Texmap* map) {
  // Slots other than 0 and 1 are ignored.
  if (i != 0 && i != 1) return;
  // Slot 0 becomes reference 1 and slot 1 becomes reference 2.
  ReplaceReference(i + 1, map);
  if (IParamMap2* rollout = block_ ? block_->GetMap(0) : nullptr)
    rollout->Invalidate(i == 0 ? kExGradOffsetMap : kExSblendMap);
  // Assigning a map switches its enable on, and clearing it switches it off, set at time 0.
  if (block_) block_->SetValue(i == 0 ? kExGradOffsetEnable : kExSblendMapEnable, 0, map ? 1 : 0);
  valid_.SetEmpty();
}

MSTR Zvr3MtlEx::GetSubTexmapSlotName(int i) {
  const int id = i == 0 ? IDS_MTLEX_SLOT_GRAD_OFFSET : i == 1 ? IDS_MTLEX_SLOT_SBLEND : 0;
  const TCHAR* name = id ? GetString(id) : nullptr;
  return name ? name : _T("");
}

// ---------------------------------------------------------------------------------------
// update

void Zvr3MtlEx::Update(TimeValue t, Interval& valid) {
  // Rereads only when t falls outside the cached interval; without a block the old cache stays and
  // valid_ is applied as it is.
  if (!valid_.InInterval(t) && block_) {
    valid_ = FOREVER;
    Zvr3MtlExCache& c = cache_;
    int amount = 0;
    block_->GetValue(kExGradOffsetEnable, t, c.gradOffsetEnable, valid_);
    block_->GetValue(kExGradOffsetAmount, t, amount, valid_);
    block_->GetValue(kExGradOffsetMapOfs, t, c.gradOffsetMapOfs, valid_);
    block_->GetValue(kExSblendEnable, t, c.sblendEnable, valid_);
    block_->GetValue(kExSblendColor, t, c.sblendColor, valid_);
    block_->GetValue(kExSblendMapOpacity, t, c.sblendMapOpacity, valid_);
    block_->GetValue(kExSblendMapEnable, t, c.sblendMapEnable, valid_);
    block_->GetValue(kExSblendBlend, t, c.sblendBlend, valid_);
    block_->GetValue(kExSblendAlpha, t, c.sblendAlpha, valid_);
    block_->GetValue(kExLightcolEnable, t, c.lightcolEnable, valid_);
    block_->GetValue(kExLightcolAlpha, t, c.lightcolAlpha, valid_);
    block_->GetValue(kExLightcolBlend, t, c.lightcolBlend, valid_);
    for (int k = 0; k < 8; ++k) {
      c.lightcolZoneID[k] = 0;
      block_->GetValue(kExLightcolZoneID, t, c.lightcolZoneID[k], valid_, k);
    }
    block_->GetValue(kExLightcolRelpaceEnable, t, c.lightcolRelpaceEnable, valid_);
    block_->GetValue(kExLightcolRelpaceColor, t, c.lightcolRelpaceColor, valid_);
    block_->GetValue(kExLightcolReplaceAmount, t, c.lightcolReplaceAmount, valid_);
    block_->GetValue(kExHiDesignEnable, t, c.hiDesignEnable, valid_);
    float designAmount = 0.0f, designAngle = 0.0f;
    block_->GetValue(kExHiDesignAmount, t, designAmount, valid_);
    block_->GetValue(kExHiDesignAngle, t, designAngle, valid_);
    float anti = 0.0f;
    block_->GetValue(kExZoneAnti, t, anti, valid_);
    // The anti-alias switch is read into a throwaway interval, so animating it never narrows the
    // cache's validity.
    Interval ignored = FOREVER;
    int antiEnable = 1;
    block_->GetValue(kExZoneAntiEnable, t, antiEnable, ignored);

    // The amount is an integer percent, so 100 becomes 1.0 and -250 becomes -2.5. The offset is
    // forced off when the amount is 0 or no map is assigned, whatever the switch says.
    c.gradOffsetAmount = float(amount) * 0.01f;
    if (amount == 0 || !gradOffsetMap_) c.gradOffsetEnable = 0;
    if (designAmount == 0.0f) c.hiDesignEnable = 0;
    // Percents become fractions: 100 becomes 1.0 and 50 becomes 0.5.
    c.sblendMapOpacity *= 0.01f;
    c.sblendAlpha *= 0.01f;
    c.lightcolAlpha *= 0.01f;
    c.lightcolReplaceAmount *= 0.01f;
    // The amount is 0 whenever the design is off, which includes an amount of 0; 150 becomes 1.5.
    c.hiDesignAmount = c.hiDesignEnable ? designAmount * 0.01f : 0.0f;
    // Degrees shifted by 90 and then turned into radians (2π/360 per degree), so 0 gives π/2 and
    // 90 gives π.
    c.hiDesignAngle = (designAngle + 90.0f) * 6.2831855f * 0.0027777778f;
    // An anti-alias value of 100 gives 0.75; when it is switched off the value is 0.
    c.zoneAnti = antiEnable ? anti * 0.0075f : 0.0f;

    // The polygon and both maps are updated last, each narrowing valid_ further; the cache keeps
    // the polygon pointer.
    if (polygon_) polygon_->Update(t, valid_);
    c.polygonCtrl = polygon_;
    if (gradOffsetMap_) gradOffsetMap_->Update(t, valid_);
    if (sblendMap_) sblendMap_->Update(t, valid_);
  }
  valid &= valid_;
}

void Zvr3MtlEx::Reset() { ResetToDefaults(); }

ParamDlg* Zvr3MtlEx::CreateParamDlg(HWND, IMtlParams* imp) {
  IAutoParamDlg* dlg = CreateAutoParamDlgs(&mtlExDesc, imp, this);
  // The user procedure is attached only when the auto dialog has given the block a map.
  if (IParamMap2* map = block_ ? block_->GetMap(0) : nullptr) map->SetUserDlgProc(new Zvr3MtlExDlgProc(this));
  RestoreRolloutState(&mtlExDesc);
  return dlg;
}

Interval Zvr3MtlEx::Validity(TimeValue t) {
  Interval v = FOREVER;
  // Update narrows both v and valid_; valid_ is what is returned, so v is dropped.
  Update(t, v);
  return valid_;
}
