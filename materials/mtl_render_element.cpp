/*
 * Defines a render element that selects samples by material or object channel and decides how much
 * of each zone's colour and alpha weight it keeps. Registration binds the descriptor to the
 * parameter block and its rollout. Construction makes the block and subscribes to pre-render-frame
 * notices, through which UpdateCache copies the block into plain fields. AcceptSample and the two
 * zone-weight methods read only those fields, so they depend on UpdateCache having run for the
 * frame. NotifyRefChanged empties the validity interval on each block change, forcing the next
 * frame to reload.
 */
#include "materials/mtl_render_element.h"

#include "frame/strings.h"
#include "materials/mtl_render_element_rollout.h"
#include "frame/utilities.h"
#include "hold.h"
#include "iparamm2.h"
#include "notify.h"
#include "render.h"
#include "resource.h"

namespace {

CDescZvr3MtlRendElem mtlRendElemDesc({.isPublic = true, .superClass = RENDER_ELEMENT_CLASS_ID,
                                      .id = ZVR3_MTL_REND_ELEM_CLASS_ID,
                                      .name = IDS_CLASS_MTL_RENDER_ELEMENT,
                                      .internalName = _T("Zevrin3_MtlRenderElement")});

// Bound to the descriptor by registration. The selection radio buttons belong to the
// rollout's procedure.
ParamBlockDesc2 mtlRendElemBlock(
    0, _T("Zevrin3 Material render element parameters"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    {
        ParamDef(kElemEnabled, _T("enabled"), TYPE_BOOL, 0, IDS_ELEM_ENABLED).Default(1),
        ParamDef(kElemFilterOn, _T("filterOn"), TYPE_BOOL, 0, IDS_ELEM_FILTER_ON).Default(1),
        ParamDef(kElemElementName, _T("elementName"), TYPE_STRING, 0, IDS_ELEM_NAME).Default(_T("")),
        ParamDef(kElemBitmap, _T("bitmap"), TYPE_BITMAP, 0, IDS_ELEM_BITMAP),
        ParamDef(kMreSelectType, _T("selectType"), TYPE_INT, 0, IDS_MRE_SELECT_TYPE)
            .Default(0).Range(0, 1),
        ParamDef(kMreMatID, _T("matID"), TYPE_INT, 0, IDS_MRE_MATID)
            .Default(1).Range(0, 15).Ui(UI_SPINNER, {IDC_MRE_MATID_EDIT, IDC_MRE_MATID_SPIN}, EDIT_INT, 1.0f),
        ParamDef(kMreObjID, _T("objID"), TYPE_INT, 0, IDS_MRE_OBJID)
            .Default(0).Range(0, 65535).Ui(UI_SPINNER, {IDC_MRE_OBJID_EDIT, IDC_MRE_OBJID_SPIN}, EDIT_INT, 1.0f),
        ParamDef(kMreBackgroundColorEnable, _T("backgroundColorEnable"), TYPE_BOOL, 0,
                 IDS_MRE_BG_COLOR_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {IDC_MRE_BACKGROUND_ENABLE}),
        ParamDef(kMreBackgroundColor, _T("backgroundColor"), TYPE_RGBA, 0, IDS_MRE_BG_COLOR)
            .Default(Color(1, 1, 1)).Ui(UI_COLORSWATCH, {IDC_MRE_BACKGROUND_COLOR}),
        ElementSwitch(kMreColorHi, _T("colorHi"), IDS_MRE_COLOR_HI, IDC_MRE_COLOR_HI),
        ElementSwitch(kMreColorStroke, _T("colorStroke"), IDS_MRE_COLOR_STROKE, IDC_MRE_COLOR_STROKE),
        ElementSwitch(kMreColorReflec, _T("colorReflec"), IDS_MRE_COLOR_REFLEC, IDC_MRE_COLOR_REFLEC),
        ElementSwitch(kMreColorZoneMap, _T("colorZoneMap"), IDS_MRE_COLOR_ZONEMAP, IDC_MRE_COLOR_ZONEMAP),
        ParamDef(kMreColorZoneID, _T("colorZoneID"), TYPE_BOOL_TAB, 0, IDS_MRE_COLOR_ZONE)
            .TabSize(kMreZoneIDs).Default(1)
            .Ui(UI_CHECKBOX, {IDC_MRE_COLOR_ZONE1, IDC_MRE_COLOR_ZONE2, IDC_MRE_COLOR_ZONE3, IDC_MRE_COLOR_ZONE4,
                           IDC_MRE_COLOR_ZONE5, IDC_MRE_COLOR_ZONE6, IDC_MRE_COLOR_ZONE7, IDC_MRE_COLOR_ZONE8}),
        ElementSwitch(kMreColorZoneBG, _T("colorZoneBG"), IDS_MRE_COLOR_ZONE_BG, IDC_MRE_COLOR_ZONE_BG),
        ElementSwitch(kMreAlphaHi, _T("alphaHi"), IDS_MRE_ALPHA_HI, IDC_MRE_ALPHA_HI),
        ElementSwitch(kMreAlphaStroke, _T("alphaStroke"), IDS_MRE_ALPHA_STROKE, IDC_MRE_ALPHA_STROKE),
        ElementSwitch(kMreAlphaZoneMap, _T("alphaZoneMap"), IDS_MRE_ALPHA_ZONEMAP, IDC_MRE_ALPHA_ZONEMAP),
        ParamDef(kMreAlphaZoneID, _T("alphaZoneID"), TYPE_BOOL_TAB, 0, IDS_MRE_ALPHA_ZONE)
            .TabSize(kMreZoneIDs).Default(1)
            .Ui(UI_CHECKBOX, {IDC_MRE_ALPHA_ZONE1, IDC_MRE_ALPHA_ZONE2, IDC_MRE_ALPHA_ZONE3, IDC_MRE_ALPHA_ZONE4,
                           IDC_MRE_ALPHA_ZONE5, IDC_MRE_ALPHA_ZONE6, IDC_MRE_ALPHA_ZONE7, IDC_MRE_ALPHA_ZONE8}),
        ParamDef(kMreExaMatidEnable, _T("exaMatidEnable"), TYPE_BOOL, 0, IDS_MRE_EXA_MATID_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {IDC_MRE_EXA_MATID_ENABLE}),
        ParamDef(kMreExaMatid, _T("exaMatid"), TYPE_INT, 0, IDS_MRE_EXA_MATID)
            .Default(0).Range(0, 15).Ui(UI_SPINNER, {IDC_MRE_EXA_MATID_EDIT, IDC_MRE_EXA_MATID_SPIN}, EDIT_INT, 1.0f),
        ParamDef(kMreExaObjidEnable, _T("exaObjidEnable"), TYPE_BOOL, 0, IDS_MRE_EXA_OBJID_ENABLE)
            .Default(0).Ui(UI_CHECKBOX, {IDC_MRE_EXA_OBJID_ENABLE}),
        ParamDef(kMreExaObjid, _T("exaObjid"), TYPE_INT, 0, IDS_MRE_EXA_OBJID)
            .Default(0).Range(0, 65535).Ui(UI_SPINNER, {IDC_MRE_EXA_OBJID_EDIT, IDC_MRE_EXA_OBJID_SPIN}, EDIT_INT, 1.0f),
    });

// The rollout is attached once, on the first call, through a function-local static; the registrar
// below makes that first call.
ParamBlockDesc2& BlockWithRollout() {
  static ParamBlockDesc2& block = mtlRendElemBlock.Rollout(IDD_MTL_REND_ELEM, IDS_MRE_ROLLOUT);
  return block;
}

// Runs at static initialisation. It depends on the descriptor and block defined earlier in this
// file, which are initialised first because they come first.
PluginClassRegistrar registrar({16, &mtlRendElemDesc, {&BlockWithRollout()}, {}, 16});

}  // namespace

CDescZvr3MtlRendElem* GetZvr3MtlRendElemDesc() { return &mtlRendElemDesc; }

bool IsZvr3MtlRendElem(Animatable* object) {
  return IsInstanceOf(object, RENDER_ELEMENT_CLASS_ID, ZVR3_MTL_REND_ELEM_CLASS_ID);
}

// The block exists before the notice is registered. The same function and pointer pair is removed
// in the destructor, so no notice reaches a deleted element.
Zvr3MtlRendElem::Zvr3MtlRendElem() {
  MakeBlock();
  RegisterNotification(OnPreRenderFrame, this, NOTIFY_PRE_RENDERFRAME);
}

Zvr3MtlRendElem::~Zvr3MtlRendElem() {
  UnRegisterNotification(OnPreRenderFrame, this, NOTIFY_PRE_RENDERFRAME);
}

ParamBlockDesc2* Zvr3MtlRendElem::BlockDesc() { return &mtlRendElemBlock; }

ParamMap2UserDlgProc* Zvr3MtlRendElem::NewDlgProc() { return new Zvr3MtlRendElemDlgProc(this); }

// reference target

RefResult Zvr3MtlRendElem::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                            RefMessage message, bool) {
  // Only changes from this element's own block are handled; every other message still returns
  // REF_SUCCEED.
  if (message == REFMSG_CHANGE && target && target == pblock_) {
    // Forces UpdateCache to reload at the next frame whatever time it renders.
    valid_.SetEmpty();
    IParamMap2* map = pblock_->GetMap();
    const ParamID id = pblock_->LastNotifyParamID();
    // Redraws only the control bound to the changed parameter.
    if (map) map->Invalidate(id);
    // The selection and the alpha zone switches decide what the rollout enables.
    auto* proc = map ? dynamic_cast<Zvr3MtlRendElemDlgProc*>(map->GetUserDlgProc()) : nullptr;
    // Enables change only with the selection type or the alpha zone switches, and only while the
    // rollout window exists.
    if (proc && proc->Window() && (id == kMreSelectType || id == kMreAlphaZoneID))
      proc->UpdateEnables();
  }
  return REF_SUCCEED;
}

ReferenceTarget* Zvr3MtlRendElem::Clone(RemapDir& remap) {
  auto* copy = new Zvr3MtlRendElem();
  // Copies the single reference, the block, into the new element before BaseClone finishes the
  // copy.
  CloneReferencesInto(this, copy, 1, remap);
  BaseClone(this, copy, remap);
  return copy;
}

// render element

void Zvr3MtlRendElem::PostIllum(ShadeContext& sc, IllumParams&) {
  // An output index outside the context's element array writes nothing.
  const int slot = ShadeOutputIndex();
  if (slot < 0 || slot >= sc.out.nElements) return;
  AColor value(0, 0, 0, 0);
  const TimeValue t = sc.CurTime();
  // With the background switch off the sample gets transparent black; with it on, the chosen
  // colour with alpha 0.
  if (pblock_ && pblock_->GetInt(kMreBackgroundColorEnable, t)) {
    const Color c = pblock_->GetColor(kMreBackgroundColor, t);
    value = AColor(c.r, c.g, c.b, 0.0f);
  }
  sc.out.elementVals[slot] = value;
}

// the cache

void Zvr3MtlRendElem::OnPreRenderFrame(void* param, NotifyInfo* info) {
  // The notice carries the render's global context; the registered pointer is this element.
  auto* gc = info ? static_cast<RenderGlobalContext*>(info->callParam) : nullptr;
  if (!gc || !param) return;
  static_cast<Zvr3MtlRendElem*>(param)->UpdateCache(gc->time);
}

void Zvr3MtlRendElem::UpdateCache(TimeValue t) {
  // A cache still valid at t is kept as it is.
  if (valid_.InInterval(t)) return;
  // Starts at FOREVER, and each GetValue below narrows valid_ to that parameter's validity. An
  // animated parameter therefore limits how long the cache lasts.
  valid_ = FOREVER;
  enabled_ = IsEnabled();
  // Without a block the element stays disabled, and the FOREVER interval holds until a change
  // empties it.
  if (!pblock_) {
    enabled_ = FALSE;
    return;
  }
  IParamBlock2* b = pblock_;
  // Reads an int, from a table entry when tab is given, and reduces it to TRUE or FALSE.
  auto flag = [&](ParamID id, int tab = 0) {
    int v = 0;
    b->GetValue(id, t, v, valid_, tab);
    return v ? TRUE : FALSE;
  };
  auto number = [&](ParamID id) {
    int v = 0;
    b->GetValue(id, t, v, valid_);
    return v;
  };
  selectType_ = number(kMreSelectType);
  // Only one ID kind is live and the other is -1. For example, type 0 with matID 3 gives mtlID_ 3
  // and objID_ -1.
  if (selectType_ != 0) {
    mtlID_ = -1;
    objID_ = number(kMreObjID);
  } else {
    mtlID_ = number(kMreMatID);
    objID_ = -1;
  }
  backgroundEnable_ = flag(kMreBackgroundColorEnable);
  // The colour is read only when the switch is on, so a disabled colour does not narrow valid_.
  if (backgroundEnable_) b->GetValue(kMreBackgroundColor, t, background_, valid_);
  colorHi_ = flag(kMreColorHi);
  colorStroke_ = flag(kMreColorStroke);
  colorReflec_ = flag(kMreColorReflec);
  colorZoneMap_ = flag(kMreColorZoneMap);
  // The tables stay at 8 entries whatever size the block's table was given.
  anyColorZone_ = FALSE;
  for (int i = 0; i < kMreZoneIDs; ++i) {
    colorZoneID_[i] = flag(kMreColorZoneID, i);
    anyColorZone_ |= colorZoneID_[i];
  }
  colorZoneBG_ = flag(kMreColorZoneBG);
  alphaHi_ = flag(kMreAlphaHi);
  alphaStroke_ = flag(kMreAlphaStroke);
  alphaZoneMap_ = flag(kMreAlphaZoneMap);
  anyAlphaZone_ = FALSE;
  for (int i = 0; i < kMreZoneIDs; ++i) {
    alphaZoneID_[i] = flag(kMreAlphaZoneID, i);
    anyAlphaZone_ |= alphaZoneID_[i];
  }
  // An exclusion exists only for the kind of ID the element does not select by.
  exMtlID_ = -1;
  exObjID_ = -1;
  // For example, type 0 with the object exclusion on and exaObjid 7 gives exObjID_ 7 and exMtlID_
  // -1.
  if (selectType_ == 0 && flag(kMreExaObjidEnable)) exObjID_ = number(kMreExaObjid);
  if (selectType_ != 0 && flag(kMreExaMatidEnable)) exMtlID_ = number(kMreExaMatid);
}

// output channel

BOOL Zvr3MtlRendElem::AcceptSample(int mtlChannel, int objChannel) {
  // In object mode a channel of -1 never matches, because objID_ is read from the range 0 to
  // 65535.
  if (!enabled_) return FALSE;
  return selectType_ != 0 ? objChannel == objID_ : mtlChannel == mtlID_;
}

float Zvr3MtlRendElem::GetZoneColorWeight(int, int, int zone, int count, const float* weights,
                                          const int* ids) {
  // With no colour zone ID switched on, no filter applies and every zone keeps its own weight.
  if (!anyColorZone_) return weights[zone];
  // A zone whose ID ZoneOn reports off contributes nothing itself; its weight is gathered by a
  // zone that is on.
  if (!ZoneOn(colorZoneID_, ids[zone])) return 0.0f;
  if (colorZoneBG_) return weights[zone];
  // Zones whose ID is off count for the nearest zone before them whose ID is on; those
  // before the first such zone count for that first zone.
  float w = weights[zone];
  // Example with zones 0 to 3 whose IDs are off, on, off, on and whose weights are 0.1, 0.2, 0.3,
  // 0.4. Zone 1 takes 0.2 + 0.3 = 0.5, then zone 0's 0.1, giving 0.6. Zone 3 stops at zone 1 and
  // returns 0.4. The total stays 1.0.
  for (int j = zone + 1; j < count && !ZoneOn(colorZoneID_, ids[j]); ++j) w += weights[j];
  float before = 0.0f;
  for (int j = 0; j < zone; ++j) {
    if (ZoneOn(colorZoneID_, ids[j])) return w;
    before += weights[j];
  }
  return w + before;
}

// The exclusion is tested before the zone switches, so an excluded sample loses every zone's
// alpha.
float Zvr3MtlRendElem::GetZoneAlphaWeight(int mtlChannel, int objChannel, int zone, int,
                                          const float* weights, const int* ids) {
  // Only excluded IDs in use (0 or more) exclude: a sample without a node has object -1.
  if ((exMtlID_ >= 0 && mtlChannel == exMtlID_) || (exObjID_ >= 0 && objChannel == exObjID_))
    return 0.0f;
  // With no alpha zone ID on, every zone keeps its weight. Otherwise each zone keeps its own
  // weight only when its ID is on, with no gathering as for colour.
  if (!anyAlphaZone_) return weights[zone];
  return ZoneOn(alphaZoneID_, ids[zone]) ? weights[zone] : 0.0f;
}
