/*
 * Registers the toon material (its class descriptor, three parameter blocks and script interface)
 * and implements the material itself: building defaults, cloning, saving, loading, and the
 * reference layout behind its sub-materials, maps and zones. References 0 to 2 are the blocks, 3
 * to 5 the basic, ext and line sub-materials, 6 to 10 the five own maps, and zones follow, so
 * every lookup offsets into one of those ranges. Sub-texmap numbers run the same way: the five own
 * maps, then each present zone's maps in list order. Doubt methods turn zone, stroke and slot
 * states into readable warnings, and the viewport colour getters forward to the basic material in
 * legacy mode.
 */
#include "materials/toon/toon_mtl.h"

#include <algorithm>

#include "coreinterface.h"
#include "frame/mem_ini_handler.h"
#include "materials/base_data_chunk.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "iparamm2.h"
#include "isave.h"
#include "lines/mtl_line.h"
#include "materials/toon/grad_ctrl.h"
#include "materials/toon/mtl_shader.h"
#include "materials/toon/toon_util.h"
#include "materials/toon/zone.h"
#include "resource.h"

namespace {

// Descriptor for the material class; Create passes the loading flag on, so a material made for
// loading skips LoadDefaults.
class CDescZvr3Mtl : public PluginClassDesc {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL loading) override {
    PluginObjectCreated = 1;
    return new Zvr3Mtl(loading);
  }
  const TCHAR* ClassName() override { return GetString(IDS_CLASS_MTL); }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return ZVR3_MTL_CLASS_ID; }
  // ClassLabel reports this internal name when a doubt names an object's class.
  const TCHAR* InternalName() override { return _T("Zevrin3_Material"); }
};
// The one descriptor instance; the constructor builds its blocks through it and LoadDefaults
// resets them through it.
CDescZvr3Mtl mtlDesc;

// Spinner builder for int parameters with step 1; flags default to animatable, and the rnd
// parameters pass 0 to turn animation off.
ParamDef IntSpin(ParamID id, const TCHAR* name, int label, int def, float lo, float hi, int edit, int spin,
                 int flags = P_ANIMATABLE) {
  return ParamDef(id, name, TYPE_INT, flags, label).Default(def).Range(lo, hi).Ui(UI_SPINNER, {edit, spin},
                                                                                     EDIT_INT, 1.0f);
}
// Float spinner builder; always animatable, with the caller's step.
ParamDef FloatSpin(ParamID id, const TCHAR* name, int label, float def, float lo, float hi, int edit,
                   int spin, float step) {
  return ParamDef(id, name, TYPE_FLOAT, P_ANIMATABLE, label)
      .Default(def)
      .Range(lo, hi)
      .Ui(UI_SPINNER, {edit, spin}, EDIT_FLOAT, step);
}
ParamDef Check(ParamID id, const TCHAR* name, int label, int def, int control, int flags = P_ANIMATABLE) {
  return ParamDef(id, name, TYPE_BOOL, flags, label).Default(def).Ui(UI_CHECKBOX, {control});
}
// Texmap parameter stored as the owner's reference ref and exposed as sub-texmap slot sub, with a
// map button.
ParamDef Map(ParamID id, const TCHAR* name, int label, int ref, int sub, int control) {
  return ParamDef(id, name, TYPE_TEXMAP, P_OWNERS_REF | P_SUBTEX, label)
      .RefNo(ref)
      .SubTexNo(sub)
      .Ui(UI_TEXMAPBUTTON, {control});
}
// Same map parameter without a UI control, for slots whose buttons the rollout procedure drives.
ParamDef MapNoUi(ParamID id, const TCHAR* name, int label, int ref, int sub) {
  return ParamDef(id, name, TYPE_TEXMAP, P_OWNERS_REF | P_SUBTEX, label).RefNo(ref).SubTexNo(sub);
}
// Sub-material parameter held as the owner's reference ref, with a material button.
ParamDef SubMtl(ParamID id, const TCHAR* name, int label, int ref, int control) {
  return ParamDef(id, name, TYPE_MTL, P_OWNERS_REF, label).RefNo(ref).Ui(UI_MTLBUTTON, {control});
}

// A script may put only zones into the zone table, as into the zone list.
class ZoneTableAccessor : public PBAccessor {
 public:
  // A null value passes, so the table may hold empty entries; anything that is not a zone is
  // refused with a reason.
  bool TrySet(PB2Value& v, ReferenceMaker*, ParamID, int, TimeValue, MSTR& reason) override {
    if (!v.r || IsZvr3Zone(v.r)) return true;
    reason = _T("the table takes zones only");
    return false;
  }
} zoneTableAccessor;

// Block 0, kept at reference kMtlRefBasicBlock; its rollout is attached only through
// BasicWithRollout.
ParamBlockDesc2 basicBlock(
    0, _T("basic"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, kMtlRefBasicBlock,
    {
        SubMtl(kMtlBasicMaterial, _T("basicMaterial"), IDS_MTL_BASIC_MTL, kMtlRefBasicMtl, 1000),
        FloatSpin(kMtlShade, _T("shade"), IDS_MTL_SHADE, 0.0f, 0, 100, 1043, 1045, 0.1f),
        ParamDef(kMtlHiColor, _T("hiColor"), TYPE_RGBA, P_ANIMATABLE, IDS_MTL_HI_COLOR)
            .Default(Color(1, 1, 1)).Ui(UI_COLORSWATCH, {1017}),
        // Combo box 1018 is filled and driven by the rollout procedure.
        ParamDef(kMtlHiBlend, _T("hiBlend"), TYPE_INT, 0, IDS_MTL_HI_BLEND).Default(0).Range(0, 15),
        FloatSpin(kMtlHiAlpha, _T("hiAlpha"), IDS_MTL_HI_ALPHA, 100.0f, 0, 100, 1135, 1136, 0.1f),
        IntSpin(kMtlHiLevel, _T("hiLevel"), IDS_MTL_HI_LEVEL, 0, 0, 999, 1019, 1020),
        IntSpin(kMtlHiGross, _T("hiGross"), IDS_MTL_HI_GROSS, 10, 0, 100, 1021, 2),
        IntSpin(kMtlHiSquash, _T("hiSquash"), IDS_MTL_HI_SQUASH, 0, 0, 100, 1054, 11),
        IntSpin(kMtlHiAniso, _T("hiAniso"), IDS_MTL_HI_ANISO, 0, 0, 100, 1028, 1029),
        IntSpin(kMtlHiOrient, _T("hiOrient"), IDS_MTL_HI_ORIENT, 0, -36000, 36000, 1030, 4),
        IntSpin(kMtlHiSharp, _T("hiSharp"), IDS_MTL_HI_SHARP, 0, 0, 100, 1044, 8),
        IntSpin(kMtlHiDiff, _T("hiDiff"), IDS_MTL_HI_DIFF, 0, 0, 100, 1046, 1047),
        IntSpin(kMtlHiDiffRange, _T("hiDiffRange"), IDS_MTL_HI_DIFF_RANGE, 0, -100, 100, 1048, 9),
        FloatSpin(kMtlHiMapOpacity, _T("hiMapOpacity"), IDS_MTL_HI_MAP_OPACITY, 100.0f, 0, 100, 1032, 1033,
                  0.1f),
        Check(kMtlHiMapEnable, _T("hiMapEnable"), IDS_MTL_HI_MAP_ENABLE, 1, 1034),
        Map(kMtlHiMap, _T("hiMap"), IDS_MTL_HI_MAP, kMtlRefHiMap, 0, 1035),
        // Buttons 1038 and 1039 are labelled and pressed through the rollout procedure.
        MapNoUi(kMtlHiLevelMap, _T("hiLevelMap"), IDS_MTL_HI_LEVEL_MAP, kMtlRefHiLevelMap, 1),
        MapNoUi(kMtlHiGrossMap, _T("hiGrossMap"), IDS_MTL_HI_GROSS_MAP, kMtlRefHiGrossMap, 2),
        Check(kMtlHiMapchEnable, _T("hiMapchEnable"), IDS_MTL_HI_MAPCH_ENABLE, 0, 1049),
        IntSpin(kMtlHiMapchChannel, _T("hiMapchChannel"), IDS_MTL_HI_MAPCH_CHANNEL, 99, 1, 99, 1050, 10),
        Check(kMtlBumpEnable, _T("bumpEnable"), IDS_MTL_BUMP_ENABLE, 0, 1037),
        IntSpin(kMtlBumpAmount, _T("bumpAmount"), IDS_MTL_BUMP_AMOUNT, 30, -999, 999, 1031, 6),
        Map(kMtlBumpMap, _T("bumpMap"), IDS_MTL_BUMP_MAP, kMtlRefBumpMap, 3, 1036),
        Check(kMtlBumpHiDisable, _T("bumpHiDisable"), IDS_MTL_BUMP_HI_DISABLE, 0, 1051),
        Check(kMtlReflecEnable, _T("reflecEnable"), IDS_MTL_REFLEC_ENABLE, 0, 1042),
        IntSpin(kMtlReflecAmount, _T("reflecAmount"), IDS_MTL_REFLEC_AMOUNT, 100, 0, 100, 1041, 7),
        Map(kMtlReflecMap, _T("reflecMap"), IDS_MTL_REFLEC_MAP, kMtlRefReflecMap, 4, 1040),
        Check(kMtlRndAuto, _T("rndAuto"), IDS_MTL_RND_AUTO, 0, 1023, 0),
        IntSpin(kMtlRndInterval, _T("rndInterval"), IDS_MTL_RND_INTERVAL, 1, 1, 999, 1024, 3, 0),
        Check(kMtlRndMoveDetect, _T("rndMoveDetect"), IDS_MTL_RND_MOVE_DETECT, 0, 1025, 0),
        Check(kMtlStrokeOnly, _T("strokeOnly"), IDS_MTL_STROKE_ONLY, 0, 1022),
        FloatSpin(kMtlStrokeScale, _T("strokeScale"), IDS_MTL_STROKE_SCALE, 100.0f, 1, 999, 1027, 5, 1.0f),
        Check(kMtlStrokeHiddenFace, _T("strokeHiddenFace"), IDS_MTL_STROKE_HFACE, 0, 1026),
        // Buttons 1052 and 1053 name their slots, not the material: the procedure labels them.
        SubMtl(kMtlExtMaterial, _T("extMaterial"), IDS_MTL_EXT_MTL, kMtlRefExtMtl, 1052).NoAutoLabel(),
        SubMtl(kMtlLineMaterial, _T("lineMaterial"), IDS_MTL_LINE_MTL, kMtlRefLineMtl, 1053).NoAutoLabel(),
        // The zones are references 11 on; the table only counts them for the host.
        ParamDef(kMtlZone, _T("zone"), TYPE_REFTARG_TAB, P_NO_REF, IDS_MTL_ZONES)
            .TabSize(0)
            .Accessor(&zoneTableAccessor),
    });

// Block 1 has no parameters; it exists to carry the gradation rollout.
ParamBlockDesc2 gradBlock(1, _T("grad"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, kMtlRefGradBlock, {});
// Keeps references 0 to 2 three blocks, so the layout from reference 3 on never moves.
ParamBlockDesc2 versionBlock(2, _T("version"), 0, nullptr, P_AUTO_CONSTRUCT, kMtlRefVersionBlock, {});

// The function-local static attaches the rollout exactly once, however often the registrar or
// others ask for the block.
ParamBlockDesc2& BasicWithRollout() {
  static ParamBlockDesc2& block = basicBlock.Rollout(IDD_MTL_BASIC, IDS_MTL_BASIC_ROLLOUT);
  return block;
}
ParamBlockDesc2& GradWithRollout() {
  static ParamBlockDesc2& block = gradBlock.Rollout(IDD_MTL_GRAD, IDS_MTL_GRAD_ROLLOUT);
  return block;
}

// Script interface of the material: zone list access plus creation and release of gradation
// controls, whose window handles and callbacks travel as INTPTR values.
FPInterfaceDesc mtlInterfaceDesc(
    ZVR3_MTL_INTERFACE, _T("Zvr3Mtl"), 0, FP_MIXIN,
    {
        {kFnSetZone, _T("setZone"), TYPE_VOID, {{_T("zones"), TYPE_REFTARG_TAB_BR}}},
        {kFnGetZoneNum, _T("getZoneNum"), TYPE_INT, {}},
        {kFnGetZone, _T("getZone"), TYPE_REFTARG, {{_T("index"), TYPE_INT}}},
        {kFnGetZoneSelected, _T("getZoneSelected"), TYPE_INT, {}},
        {kFnCreateZone, _T("createZone"), TYPE_REFTARG, {}},
        {kFnSetupGradCtrlWnd,
         _T("setupGradCtrlWnd"),
         TYPE_INTPTR,
         {{_T("hwnd"), TYPE_HWND}, {_T("callback"), TYPE_INTPTR}, {_T("callbackUserData"), TYPE_INTPTR}}},
        {kFnSetupMultiGradCtrlWnd,
         _T("setupMultiGradCtrlWnd"),
         TYPE_INTPTR,
         {{_T("otherMaterials"), TYPE_MTL_TAB_BR},
          {_T("hwnd"), TYPE_HWND},
          {_T("callback"), TYPE_INTPTR},
          {_T("callbackUserData"), TYPE_INTPTR}}},
        {kFnReleaseGradCtrlWnd, _T("releaseGradCtrlWnd"), TYPE_VOID, {{_T("instance"), TYPE_INTPTR}}},
        {kFnGetGradColorData,
         _T("getGradColorData"),
         TYPE_VOID,
         {{_T("pDwordBuff"), TYPE_INTPTR},
          {_T("width"), TYPE_INT},
          {_T("height"), TYPE_INT},
          {_T("time"), TYPE_TIMEVALUE}}},
    });

// Ties the descriptor to its blocks in order 0, 1, 2 and to the script interface.
PluginClassRegistrar registrar({0, &mtlDesc,
                                {&BasicWithRollout(), &GradWithRollout(), &versionBlock},
                                {&mtlInterfaceDesc},
                                0});

// GetString may give null; this turns that into an empty string so results can be concatenated
// directly.
MSTR StringOrEmpty(int id) {
  const TCHAR* s = GetString(id);
  return s ? s : _T("");
}

}  // namespace

ClassDesc2* GetZvr3MtlDesc() { return &mtlDesc; }
FPInterfaceDesc* GetZvr3MtlInterfaceDesc() { return &mtlInterfaceDesc; }

bool IsZvr3Mtl(Animatable* object) { return IsInstanceOf(object, MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID); }

// ---------------------------------------------------------------------------------------
// construction

Zvr3Mtl::Zvr3Mtl(BOOL loading) {
  // Building a material is kept out of the undo record.
  HoldSuspend suspend;
  // An empty validity interval forces a full update on first use.
  ivalid_.SetEmpty();
  // Creates the three blocks, which arrive through SetReference at indices 0 to 2.
  mtlDesc.MakeAutoParamBlocks(this);
  shader_ = new Zvr3MtlShader();
  shader_->SetSpecularClr(Color(1, 1, 1), 0);
  // Unnamed, unowned mutex; the destructor closes it.
  updateMutex_ = CreateMutex(nullptr, FALSE, nullptr);
  // A loading material takes its state from Load and its restored references, so defaults would
  // only be overwritten.
  if (!loading) LoadDefaults();
}

Zvr3Mtl::~Zvr3Mtl() {
  if (updateMutex_) CloseHandle(updateMutex_);
  if (shader_) shader_->DeleteMe();
  shader_ = nullptr;
  // Controls outside the material editor may outlive the material: they stop showing it.
  const std::vector<GradCtrl*> ctrls = gradCtrls_;
  // The loop runs over a copy, so a control whose detach removes itself from gradCtrls_ cannot
  // disturb the iteration.
  gradCtrls_.clear();
  for (GradCtrl* ctrl : ctrls)
    if (ctrl) ctrl->DetachMaterial(this);
  // The rollout's control is held apart from the list and gets the same detach.
  if (rolloutGradCtrl_) rolloutGradCtrl_->DetachMaterial(this);
  rolloutGradCtrl_ = nullptr;
  // Zones outlive a material in undo records and clipboards: they must not keep pointing
  // at it.
  for (Zvr3Zone* zone : zones_)
    if (zone && zone->GetOwner() == this) zone->SetOwner(nullptr);
  // Owners are cleared above; dropping the pointers here leaves no zone reachable from the dead
  // material.
  zones_.clear();
}

// Rebuilds the whole default state; Reset and the non-loading constructor both come here.
void Zvr3Mtl::LoadDefaults() {
  HoldSuspend suspend;
  ivalid_.SetEmpty();
  // Blocks first: resetting a block empties the owner's references its parameters name.
  mtlDesc.Reset(this);
  // Makes a standard material through the class registry; if that yields no Mtl, it is deleted and
  // a StdMtl is built directly, so the basic slot always ends up holding a material.
  Animatable* basic = GetClassRegistry().Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID);
  auto* basicMtl = dynamic_cast<Mtl*>(basic);
  if (!basicMtl) {
    if (basic) basic->DeleteThis();
    basicMtl = new StdMtl();
  }
  ReplaceReference(kMtlRefBasicMtl, basicMtl);
  // Fresh ext and line materials of the expected classes, so SetReference empties their last-valid
  // holders.
  ReplaceReference(kMtlRefExtMtl, static_cast<Zvr3MtlEx*>(GetZvr3MtlExDesc()->Create(FALSE)));
  ReplaceReference(kMtlRefLineMtl, static_cast<Zvr3MtlLine*>(GetZvr3MtlLineDesc()->Create(FALSE)));
  // The old zones leave before the gradation defaults are loaded into the list.
  ReleaseZones();
  // Tries the gradation defaults entry first; on failure it builds four zones: for j = 0 to 3,
  // bounds j*25 to (j+1)*25 (0-25, 25-50, 50-75, 75-100), IDs 1 to 4 and grey j/4 (0, 0.25, 0.5,
  // 0.75).
  if (!LoadGradationZones(&GetGradationDefaults(), this, L"Default", false)) {
    // Creating the fallback zones is kept out of the macro recorder.
    MacroRecorderOff off;
    std::vector<Zvr3Zone*> made;
    for (int j = 0; j < 4; ++j) {
      Zvr3Zone* zone = CreateZone();
      zone->SetPosMin(float(j) * 25.0f);
      zone->SetPosMax(float(j + 1) * 25.0f);
      zone->SetZoneID(j + 1);
      const float grey = float(j) / 4.0f;
      zone->SetColor(Color(grey, grey, grey), 0);
      made.push_back(zone);
    }
    // The list is sized with nulls first because SetReference ignores zone indices at or past the
    // current count.
    zones_.assign(made.size(), nullptr);
    for (int j = 0; j < int(made.size()); ++j) ReplaceReference(kMtlRefFirstZone + j, made[j]);
    selectedZone_ = 0;
  }
  // Keeps the block's zone table as long as the list, so the host sees the right count.
  if (blocks_[0]) blocks_[0]->SetCount(kMtlZone, GetZoneCount());
  SetGBufID(1);
}

void Zvr3Mtl::Reset() { LoadDefaults(); }

// Builds a fresh material and replaces its fixed references and zones with clones of the source's.
ReferenceTarget* Zvr3Mtl::Clone(RemapDir& remap) {
  auto* copy = new Zvr3Mtl(FALSE);
  copy->SetName(GetName());
  copy->SetGBufID(GetGBufID());
  HoldSuspend suspend;
  for (int i = 0; i < kMtlNumFixedRefs; ++i)
    if (ReferenceTarget* r = GetReference(i)) copy->ReplaceReference(i, remap.CloneRef(r));
  std::vector<ReferenceTarget*> zones;
  // Null zone entries stay null, so clone indices match the source's.
  for (Zvr3Zone* zone : zones_) zones.push_back(zone ? remap.CloneRef(zone) : nullptr);
  // The clone keeps the source's ends: the list goes in as it is, not as a user's edit.
  copy->ApplyZones(zones, selectedZone_);
  // Selects in the copy the same zone index the source has selected.
  copy->SelectZone(selectedZone_);
  // Copies the base-class data the host keeps for every clone.
  BaseClone(this, copy, remap);
  return copy;
}

// ---------------------------------------------------------------------------------------
// animatable

BaseInterface* Zvr3Mtl::GetInterface(Interface_ID id) {
  // Both the material interface ID and the mixin ID lead to the same interface on this object.
  if (id == ZVR3_MTL_INTERFACE || id == FP_MIXIN_INTERFACE_ID) return static_cast<Zvr3MtlInterface*>(this);
  return Mtl::GetInterface(id);
}

// Sub-anim numbering matches the reference layout: 0 and 1 are the two rollouts, 2 the unnamed
// version block, 3 to 5 the sub-material slots, 6 to 10 the map slots, then zones; with zones from
// 11, sub-anim 12 is zone index 1.
MSTR Zvr3Mtl::SubAnimName(int i) {
  switch (i) {
    case 0: return StringOrEmpty(IDS_MTL_BASIC_ROLLOUT);
    case 1: return StringOrEmpty(IDS_MTL_GRAD_ROLLOUT);
    case 2: return MSTR();
    default: break;
  }
  if (i >= 3 && i <= 5) return GetSubMtlSlotName(i - 3);
  if (i >= 6 && i <= 10) return GetSubTexmapSlotName(i - 6);
  if (i >= kMtlRefFirstZone && i < NumSubs()) return GetZoneName(i - kMtlRefFirstZone);
  return MSTR();
}

IParamBlock2* Zvr3Mtl::GetParamBlock(int i) { return i >= 0 && i < 3 ? blocks_[i] : nullptr; }

// Matches on the block IDs 0, 1 and 2 given in the block descriptions.
IParamBlock2* Zvr3Mtl::GetParamBlockByID(short id) {
  for (IParamBlock2* b : blocks_)
    if (b && b->ID() == id) return b;
  return nullptr;
}

// Class string followed by the 1-based index; the buffer is terminated by hand because _sntprintf
// leaves no terminator when it truncates.
MSTR Zvr3Mtl::GetZoneName(int n) {
  if (n < 0 || n >= GetZoneCount()) return MSTR();
  TCHAR text[300];
  _sntprintf(text, 299, _T("%s%d"), StringOrEmpty(IDS_CLASS_ZONE).c_str(), n + 1);
  text[299] = 0;
  return text;
}

// ---------------------------------------------------------------------------------------
// references

RefTargetHandle Zvr3Mtl::GetReference(int i) {
  // Indices past the map range go to the zone list, offset by kMtlRefFirstZone.
  if (i >= 0 && i < 3) return blocks_[i];
  if (i >= kMtlRefBasicMtl && i <= kMtlRefLineMtl) return subMtls_[i - kMtlRefBasicMtl];
  if (i >= kMtlRefHiMap && i <= kMtlRefReflecMap) return maps_[i - kMtlRefHiMap];
  return GetZone(i - kMtlRefFirstZone);
}

// Zone indices past the list are ignored and non-zone targets are refused, so callers must size
// zones_ before setting a zone.
void Zvr3Mtl::SetReference(int i, RefTargetHandle target) {
  if (i >= kMtlRefFirstZone) {
    const int k = i - kMtlRefFirstZone;
    if (k >= GetZoneCount()) return;
    if (target && !IsZvr3Zone(target)) return;
    auto* zone = static_cast<Zvr3Zone*>(target);
    Zvr3Zone* old = zones_[k];
    // A zone leaving this list must not go on pointing at this material.
    if (old && old != zone && old->GetOwner() == this && FindZone(old) == k) old->SetOwner(nullptr);
    zones_[k] = zone;
    if (!zone) return;
    // A zone owned by another material stays in the slot but keeps its owner; a message box tells
    // the user.
    if (zone->GetOwner() && zone->GetOwner() != this) {
      ToonMessageBox(GetCOREInterface()->GetMAXHWnd(), _T("Zvr3Mtl::SetReference() failed"), _T("Zevrin 3"),
                     MB_OK);
      return;
    }
    zone->SetOwner(this);
    ClampNeighbourZones(zone);
    return;
  }
  switch (i) {
    case kMtlRefBasicBlock:
    case kMtlRefGradBlock:
    // Block indices equal their reference numbers, so blocks_[i] is addressed directly.
    case kMtlRefVersionBlock: blocks_[i] = dynamic_cast<IParamBlock2*>(target); break;
    case kMtlRefBasicMtl: subMtls_[0] = dynamic_cast<Mtl*>(target); break;
    case kMtlRefExtMtl:
    case kMtlRefLineMtl: {
      // For ext and line, a valid new target empties the last-valid holder; an invalid one saves
      // the previous occupant there if that was valid. For example, dropping a Standard material
      // onto a valid ext material keeps the ext material held for SubMaterialSlotDoubts.
      const bool ext = i == kMtlRefExtMtl;
      ReferenceHolder& saved = ext ? lastValidExt_ : lastValidLine_;
      auto valid = [ext](Animatable* a) { return ext ? IsZvr3MtlEx(a) : IsZvr3MtlLine(a); };
      Mtl*& slot = subMtls_[i - kMtlRefBasicMtl];
      // Store first: emptying the holder may release the last other hold on the object.
      Mtl* previous = slot;
      slot = dynamic_cast<Mtl*>(target);
      if (valid(target))
        saved.SetNumRefs(0);
      else if (valid(previous))
        saved.SetRef(previous);
      break;
    }
    case kMtlRefHiMap:
    case kMtlRefHiLevelMap:
    case kMtlRefHiGrossMap:
    case kMtlRefBumpMap:
    case kMtlRefReflecMap:
      // The five map references map in order onto maps_ 0 to 4.
      maps_[i - kMtlRefHiMap] = dynamic_cast<Texmap*>(target);
      // Level and gross maps have no block button, so their buttons are refreshed by hand.
      if (i == kMtlRefHiLevelMap || i == kMtlRefHiGrossMap) UpdateMapButtons();
      break;
    default: break;
  }
}

// The top bound is the largest of every zone's minimum and every maximum except the last zone's,
// which the list pulls to 100. Zones 0-0.5 and 0.5-1 give a top of 0.5, so the fraction warning
// fires; a single zone never triggers it.
void Zvr3Mtl::SettingDoubts(std::vector<MSTR>& doubts) {
  // Bounds are percentages of the lighting level: bounds of 0 to 1 read as fractions leave
  // all but the darkest sliver of the object to the last zone, whose end the list pulls to 100.
  float top = 0.0f;
  for (size_t k = 0; k < zones_.size(); ++k)
    if (Zvr3Zone* z = zones_[k]) top = std::max({top, z->GetPosMin(), k + 1 < zones_.size() ? z->GetPosMax() : 0.0f});
  if (zones_.size() >= 2 && top > 0.0f && top <= 1.0f)
    doubts.push_back(_T("every zone bound is at most 1, but zones are percentages of the lighting level ")
                     _T("(0 to 100): nearly the whole object lies past them, in the last zone's colour ")
                     _T("(for halves write 0 to 50 and 50 to 100)"));
  ZoneListDoubts(doubts);
  StrokeOnlyDoubts(doubts);
  SubMaterialSlotDoubts(doubts);
}

namespace {

// Shortest %g form: 25 prints as "25" and 0.5 as "0.5".
MSTR Number(float v) {
  TCHAR text[32];
  _sntprintf(text, 32, _T("%g"), double(v));
  text[31] = 0;
  return text;
}

MSTR Range(float lo, float hi) { return Number(lo) + _T(" to ") + Number(hi); }

// Labels are 1-based: index 2 reads "zone 3".
MSTR ZoneLabel(int index) { return _T("zone ") + Number(float(index + 1)); }

// How the scene names an object's class: its internal name where it has one.
MSTR ClassLabel(Animatable* object) {
  // The registry may return a plain ClassDesc; only a ClassDesc2 with an internal name supplies
  // it, otherwise the object's own class name is used.
  ClassDesc* desc = GetClassRegistry().Find(object->SuperClassID(), object->ClassID());
  auto* named = dynamic_cast<ClassDesc2*>(desc);
  if (named && named->InternalName()) return named->InternalName();
  MSTR name;
  object->GetClassName(name);
  return name;
}

}  // namespace

// Each misordered_ entry becomes "zone N (range) starts below zone N-1 (range)"; entries are
// joined with commas and " and " before the last, as in "A, B and C". The current bounds of every
// present zone follow.
void Zvr3Mtl::ZoneListDoubts(std::vector<MSTR>& doubts) {
  // Without a zone no channel gets alpha: the shading leaves the object fully transparent.
  if (zones_.empty()) {
    doubts.push_back(_T("the material has no zones, so its objects come out fully transparent (nothing of ")
                     _T("them shows): give it zones through Zvr3Mtl.setZone"));
    return;
  }
  if (misordered_.empty()) return;
  MSTR pairs;
  for (size_t i = 0; i < misordered_.size(); ++i) {
    const MisorderedZone& m = misordered_[i];
    pairs += MSTR(i == 0 ? _T("") : i + 1 == misordered_.size() ? _T(" and ") : _T(", ")) + ZoneLabel(m.index) +
             _T(" (") + Range(m.posMin, m.posMax) + _T(") starts below ") + ZoneLabel(m.index - 1) + _T(" (") +
             Range(m.prevMin, m.prevMax) + _T(")");
  }
  MSTR now;
  for (size_t k = 0; k < zones_.size(); ++k)
    if (Zvr3Zone* z = zones_[k]) now += MSTR(k == 0 ? _T("") : _T(", ")) + Range(z->GetPosMin(), z->GetPosMax());
  doubts.push_back(pairs + _T(", but zones lie in list order from the unlit end (0) to the lit end (100): ") +
                   _T("the list pushed them apart, so in list order they shade ") + now +
                   _T(" (list the zones from the lowest bound up)"));
}

// Warns only when stroke-only is on and no zone has a stroke that is both present and enabled at
// time 0.
void Zvr3Mtl::StrokeOnlyDoubts(std::vector<MSTR>& doubts) {
  if (zones_.empty() || !blocks_[0] || !blocks_[0]->GetInt(kMtlStrokeOnly, 0)) return;
  // In stroke-only mode only strokes give the material alpha.
  for (Zvr3Zone* z : zones_) {
    if (!z) continue;
    for (int i = 0; i < z->GetStrokeCount(); ++i)
      if (z->GetStrokeRef(i) && z->GetStrokeEnable(i, 0)) return;
  }
  doubts.push_back(_T("strokeOnly is on, but no zone has a stroke switched on, so the material draws nothing: ")
                   _T("its objects come out fully transparent (give a zone strokes through Zvr3Zone.setStroke, ")
                   _T("or switch strokeOnly off)"));
}

// One row per checked slot: its index into subMtls_, parameter name, accepted class, class test
// and last-valid holder.
void Zvr3Mtl::SubMaterialSlotDoubts(std::vector<MSTR>& doubts) {
  const struct {
    int slot;
    const TCHAR* param;
    const TCHAR* takes;
    bool (*valid)(Animatable*);
    ReferenceHolder& saved;
    const TCHAR* former;
    const TCHAR* without;
  } slots[] = {
      {1, _T("extMaterial"), _T("Zevrin3_MaterialEx"), IsZvr3MtlEx, lastValidExt_, _T("advanced settings"),
       _T("the material renders without advanced settings")},
      {2, _T("lineMaterial"), _T("Zevrin3_MaterialLine"), IsZvr3MtlLine, lastValidLine_, _T("line functions"),
       _T("its objects' lines get no line functions")},
  };
  for (const auto& s : slots) {
    Mtl* held = subMtls_[s.slot];
    // An empty slot holds no class to doubt: the update puts back what it held, if anything.
    if (!held || s.valid(held)) continue;
    const MSTR name = held->GetName();
    // An unnamed material reads "a Class"; a named one reads "\"Name\", a Class".
    const MSTR what = name.empty() ? MSTR(_T("a ")) + ClassLabel(held) : _T("\"") + name + _T("\", a ") + ClassLabel(held);
    // The outcome depends on whether the holder still has a former valid material to restore.
    const MSTR outcome = s.saved.GetReference(0)
                             ? MSTR(_T("the material puts its former ")) + s.former +
                                   _T(" back when it is next updated (as a render does)")
                             : MSTR(s.without);
    doubts.push_back(MSTR(s.param) + _T(" holds ") + what + _T(", but takes only a ") + s.takes + _T(": ") + outcome +
                     _T(", so it does nothing there"));
  }
}

// Returns the first index holding the zone, or -1 for null or absent.
int Zvr3Mtl::FindZone(Zvr3Zone* zone) const {
  if (!zone) return -1;
  for (int k = 0; k < GetZoneCount(); ++k)
    if (zones_[k] == zone) return k;
  return -1;
}

// Every change empties the validity interval; only basic-block changes refresh the rollout, for
// the parameter that last notified.
RefResult Zvr3Mtl::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage message,
                                    bool) {
  switch (message) {
    case REFMSG_CHANGE:
      ivalid_.SetEmpty();
      // The map refreshes the changed control itself; the procedure keeps the rest.
      if (target == blocks_[0] && blocks_[0]) RefreshBasicRollout(blocks_[0]->LastNotifyParamID());
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A change in sub-anim structure is passed on to this material's dependents.
      NotifyChanged(this);
      break;
  }
  return REF_SUCCEED;
}

// The zone count is written in its own chunk so Load can size the list before zone references
// arrive, since SetReference drops indices past the list.
IOResult Zvr3Mtl::Save(ISave* isave) {
  isave->BeginChunk(kMtlChunkZoneCount);
  const int count = GetZoneCount();
  IOResult r = isave->WriteValue(count);
  isave->EndChunk();
  if (r != IO_OK) return r;
  return SaveBaseDataChunk(this, isave, kMtlChunkBase);
}

// Chunks other than the base data and zone count are skipped with IO_OK.
IOResult Zvr3Mtl::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) -> IOResult {
    if (id == kMtlChunkBase) return LoadBaseData(iload);
    if (id != kMtlChunkZoneCount) return IO_OK;
    int n = 0;
    // A count the list could never hold is damage: refuse it rather than size by it.
    if (iload->ReadValue(n) != IO_OK || n < 0 || n > kMaxZones) return IO_ERROR;
    // Loading replaces the list without touching undo: old zones are released, then n null slots
    // are made for the references to fill.
    HoldSuspend suspend;
    ReleaseZones();
    zones_.assign(n, nullptr);
    if (blocks_[0]) blocks_[0]->SetCount(kMtlZone, n);
    return IO_OK;
  });
}

// Each slot is first set to null through ReplaceReference, so SetReference clears the zone's
// owner, before the list is emptied.
void Zvr3Mtl::ReleaseZones() {
  for (int k = 0; k < GetZoneCount(); ++k) ReplaceReference(kMtlRefFirstZone + k, nullptr);
  zones_.clear();
}

// ---------------------------------------------------------------------------------------
// sub-materials

Mtl* Zvr3Mtl::GetSubMtl(int i) { return i >= 0 && i < 3 ? subMtls_[i] : nullptr; }

// Indices outside 0 to 2 are ignored.
void Zvr3Mtl::SetSubMtl(int i, Mtl* m) {
  if (i < 0 || i >= 3) return;
  ReplaceReference(kMtlRefBasicMtl + i, m);
  // Only the basic material has a button: its slot changes outside the block.
  if (i == 0 && blocks_[0])
    if (IParamMap2* map = blocks_[0]->GetMap(0)) map->Invalidate(kMtlBasicMaterial);
  ivalid_.SetEmpty();
}

MSTR Zvr3Mtl::GetSubMtlSlotName(int i) {
  const int ids[3] = {IDS_MTL_SLOT_BASIC, IDS_MTL_SLOT_EXT, IDS_MTL_SLOT_LINE};
  return i >= 0 && i < 3 ? StringOrEmpty(ids[i]) : MSTR();
}

// The viewport shows sub-material 0 only when the basic material is a multi-material; -1 shows
// none.
int Zvr3Mtl::VPDisplaySubMtl() { return subMtls_[0] && subMtls_[0]->IsMultiMtl() ? 0 : -1; }

// ---------------------------------------------------------------------------------------
// sub-texmaps

int Zvr3Mtl::NumSubTexmaps() {
  // Five own maps plus each present zone's maps: zones with 3 and 2 maps give 10.
  int n = 5;
  for (Zvr3Zone* zone : zones_)
    if (zone) n += zone->NumZoneSubTexmaps();
  return n;
}

// Maps a global sub-texmap number to a zone and its local slot. With zones A (3 maps), null, B (2
// maps): numbers 5 to 7 are A's slots 0 to 2 with zoneIndex 0, and 8 and 9 are B's slots 0 and 1
// with zoneIndex 2.
bool Zvr3Mtl::FindZoneSubTexmap(int i, Zvr3Zone*& zone, int& local, int& zoneIndex) {
  int first = 5;
  for (int k = 0; k < GetZoneCount(); ++k) {
    Zvr3Zone* z = zones_[k];
    if (!z) continue;  // a missing zone takes no numbers
    const int n = z->NumZoneSubTexmaps();
    if (i >= first && i < first + n) {
      zone = z;
      local = i - first;
      zoneIndex = k;
      return true;
    }
    first += n;
  }
  return false;
}

Texmap* Zvr3Mtl::GetSubTexmap(int i) {
  if (i >= 0 && i < 5) return maps_[i];
  Zvr3Zone* zone;
  int local, k;
  return FindZoneSubTexmap(i, zone, local, k) ? zone->GetZoneSubTexmap(local) : nullptr;
}

// Level and gross slots have no block control (-1); their buttons follow from SetReference.
// Assigning or clearing a bump or reflection map also switches its enable flag.
void Zvr3Mtl::SetSubTexmap(int i, Texmap* map) {
  if (i >= 0 && i < 5) {
    ReplaceReference(kMtlRefHiMap + i, map);
    const ParamID shown[5] = {kMtlHiMap, -1, -1, kMtlBumpMap, kMtlReflecMap};
    if (shown[i] >= 0) RefreshBasicControl(shown[i]);
    if (blocks_[0] && i == 3) blocks_[0]->SetValue(kMtlBumpEnable, 0, map ? 1 : 0);
    if (blocks_[0] && i == 4) blocks_[0]->SetValue(kMtlReflecEnable, 0, map ? 1 : 0);
    ivalid_.SetEmpty();
    return;
  }
  Zvr3Zone* zone;
  int local, k;
  if (FindZoneSubTexmap(i, zone, local, k)) zone->SetZoneSubTexmap(local, map);
}

MSTR Zvr3Mtl::GetSubTexmapSlotName(int i) {
  const int ids[5] = {IDS_MTL_SLOT_HI, IDS_MTL_SLOT_HI_LEVEL, IDS_MTL_SLOT_HI_GROSS, IDS_MTL_SLOT_BUMP,
                      IDS_MTL_SLOT_REFLEC};
  if (i >= 0 && i < 5) return StringOrEmpty(ids[i]);
  Zvr3Zone* zone;
  int local, k;
  if (!FindZoneSubTexmap(i, zone, local, k)) return MSTR();
  TCHAR prefix[16];
  // The prefix is the zone's 1-based list position, so B in the example above gives "3-".
  _sntprintf(prefix, 15, _T("%d-"), k + 1);
  prefix[15] = 0;
  return prefix + zone->GetZoneSubTexmapSlotName(local);
}

// Inverse of FindZoneSubTexmap: skips null zones and returns the zone's first number plus i, or -1
// when i is out of that zone's range.
int Zvr3Mtl::GetZoneSubTexmapIndex(Zvr3Zone* zone, int i) {
  if (!zone || FindZone(zone) < 0) return -1;
  int first = 5;
  for (Zvr3Zone* z : zones_) {
    if (!z) continue;
    if (z == zone) return i >= 0 && i < z->NumZoneSubTexmaps() ? first + i : -1;
    first += z->NumZoneSubTexmaps();
  }
  return -1;
}

// ---------------------------------------------------------------------------------------
// material

ULONG Zvr3Mtl::Requirements(int subMtlNum) {
  // c_ holds cached parameter values. In stroke-only mode, transparency is requested unless hidden
  // faces are stroked, in which case it is cleared.
  ULONG req = Mtl::Requirements(subMtlNum);
  if (c_.strokeOnly) {
    if (c_.strokeHiddenFace)
      req &= ~MTLREQ_TRANSP;
    else
      req |= MTLREQ_TRANSP;
  }
  return req;
}

void Zvr3Mtl::LocalMappingsRequired(int subMtlNum, MapChannelSet& mapreq, MapChannelSet& bumpreq) {
  // The map channel is requested only when it fits inside the channel set.
  if (c_.hiMapchEnable && c_.hiMapchChannel >= 0 && c_.hiMapchChannel < int(mapreq.size()))
    mapreq.set(c_.hiMapchChannel);
  // Each enabled stroke whose reference is a Texmap adds its own mapping needs.
  for (Zvr3Zone* zone : zones_) {
    if (!zone) continue;
    for (int j = 0; j < zone->GetStrokeCount(); ++j) {
      auto* map = dynamic_cast<Texmap*>(zone->GetStrokeRef(j));
      if (map && zone->GetStrokeEnable(j, 0)) map->MappingsRequired(subMtlNum, mapreq, bumpreq);
    }
  }
}

Color Zvr3Mtl::GetAmbient() {
  // In legacy viewport mode, the getters below answer with the basic material's values when it
  // exists.
  if (GetLegacyViewportMode() && subMtls_[0]) return subMtls_[0]->GetAmbient();
  return Color(0, 0, 0);
}

Color Zvr3Mtl::GetDiffuse() {
  if (GetLegacyViewportMode() && subMtls_[0]) return subMtls_[0]->GetDiffuse();
  return vpDiffuse_;
}

Color Zvr3Mtl::GetSpecular() {
  if (GetLegacyViewportMode() && subMtls_[0]) return subMtls_[0]->GetSpecular();
  return c_.hiColor;
}

float Zvr3Mtl::GetShininess() {
  if (GetLegacyViewportMode() && subMtls_[0]) return subMtls_[0]->GetShininess();
  // Shininess never drops below 0.01, even when hiGross is zero.
  return std::max(c_.hiGross, 0.01f);
}

float Zvr3Mtl::GetShinStr() {
  if (GetLegacyViewportMode() && subMtls_[0]) return subMtls_[0]->GetShinStr();
  return c_.hiLevel;
}

// Transparency and the pixel sampler always come from the basic material, whatever the viewport
// mode; with no basic material they give 0 and null.
float Zvr3Mtl::GetXParency() { return subMtls_[0] ? subMtls_[0]->GetXParency() : 0.0f; }

Sampler* Zvr3Mtl::GetPixelSampler(int mtlNum, BOOL backFace) {
  return subMtls_[0] ? subMtls_[0]->GetPixelSampler(mtlNum, backFace) : nullptr;
}

BOOL Zvr3Mtl::GetSelfIllumColorOn() {
  if (GetLegacyViewportMode() && subMtls_[0]) return subMtls_[0]->GetSelfIllumColorOn();
  return TRUE;
}

float Zvr3Mtl::GetSelfIllum() {
  if (GetLegacyViewportMode() && subMtls_[0]) return subMtls_[0]->GetSelfIllum();
  return 0.0f;
}

Color Zvr3Mtl::GetSelfIllumColor() {
  if (GetLegacyViewportMode() && subMtls_[0]) return subMtls_[0]->GetSelfIllumColor();
  Interval valid = FOREVER;
  Interface* ip = GetCOREInterface();
  const Color ambient = ip->GetAmbient(ip->GetTime(), valid);
  // The viewport self-illumination is scaled by the mean of the scene ambient at the current time:
  // ambient (0.3, 0.6, 0.9) scales it by 0.6.
  return vpSelfIllum_ * ((ambient.r + ambient.g + ambient.b) / 3.0f);
}
