/*
 * Implements a material that holds a parameter block of line switches and per-kind replace
 * settings, plus four reference-container lists: objects and materials for visible lines, and
 * objects and materials for mask-hidden lines. Script calls come through Invoke on the published
 * mixin interface and reach the public get/set methods, which read lists through ItemCount and
 * Item and rewrite them through SetItems. Every list edit runs with macro recording off and then
 * calls OnListChanged, which refreshes the material's rollout only if one is open. Any change
 * message empties the validity cache, and Update refills it.
 */
#include "lines/mtl_line.h"

#include "coreinterface.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "inode.h"
#include "lines/mtl_line_rollout.h"
#include "refcontainer.h"
#include "resource.h"

namespace {

CDescZvr3MtlLine mtlLineDesc({.isPublic = false, .superClass = MATERIAL_CLASS_ID,
                              .id = ZVR3_MTLLINE_CLASS_ID, .name = IDS_CLASS_MTLLINE,
                              .internalName = _T("Zevrin3_MaterialLine")});

// Only the replace amounts use this flag constant; the other parameters spell out P_ANIMATABLE
// themselves.
constexpr int kAmountFlags = P_ANIMATABLE;

// Kinds 1 to 6 map onto consecutive parameter IDs from the outline ID, so the six IDs of each
// group must stay adjacent and in kind order. For example, kind 3 gives kMlReplaceEnableOutline +
// 2.
ParamDef ReplaceEnable(int kind, const TCHAR* name, int nameId, int control) {
  return ParamDef(ParamID(kMlReplaceEnableOutline + kind - 1), name, TYPE_BOOL, P_ANIMATABLE, nameId)
      .Default(0)
      .Ui(UI_CHECKBOX, {control});
}
// Uses the same kind-to-ID rule as ReplaceEnable, based on kMlReplaceColorOutline; the default is
// black.
ParamDef ReplaceColor(int kind, const TCHAR* name, int nameId, int control) {
  return ParamDef(ParamID(kMlReplaceColorOutline + kind - 1), name, TYPE_RGBA, P_ANIMATABLE, nameId)
      .Default(Color(0, 0, 0))
      .Ui(UI_COLORSWATCH, {control});
}
// Amounts run from 0 to 100, default to 100 and step the spinner by 0.1; the ID is
// kMlReplaceAmountOutline + kind - 1.
ParamDef ReplaceAmount(int kind, const TCHAR* name, int nameId, int edit, int spin) {
  return ParamDef(ParamID(kMlReplaceAmountOutline + kind - 1), name, TYPE_FLOAT, kAmountFlags, nameId)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Ui(UI_SPINNER, {edit, spin}, EDIT_FLOAT, 0.1f);
}

// Bound to the descriptor by registration.
ParamBlockDesc2 mtlLineBlock(
    0, _T("basic"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, kMlRefBlock,
    {
        ParamDef(kMlIsectDisable, _T("isectDisable"), TYPE_BOOL, P_ANIMATABLE, IDS_MTLLINE_ISECT_DISABLE)
            .Default(0).Ui(UI_CHECKBOX, {IDC_MTLLINE_ISECT_DISABLE}),
        ParamDef(kMlMaskingDisable, _T("maskingDisable"), TYPE_BOOL, P_ANIMATABLE,
                 IDS_MTLLINE_MASKING_DISABLE)
            .Default(0).Ui(UI_CHECKBOX, {IDC_MTLLINE_MASKING_DISABLE}),
        ParamDef(kMlNoneMaskTargetEnable, _T("noneMaskTargetEnable"), TYPE_BOOL, P_ANIMATABLE,
                 IDS_MTLLINE_NONE_MASK_TARGET)
            .Default(0).Ui(UI_CHECKBOX, {IDC_MTLLINE_NONE_MASK_TARGET}),
        ParamDef(kMlHiddenMaskTargetEnable, _T("hiddenMaskTargetEnable"), TYPE_BOOL, P_ANIMATABLE,
                 IDS_MTLLINE_HIDDEN_MASK_TARGET)
            .Default(0).Ui(UI_CHECKBOX, {IDC_MTLLINE_HIDDEN_MASK_TARGET}),
        ReplaceEnable(1, _T("replaceEnableOutline"), IDS_MTLLINE_REPLACE_ENABLE_OUTLINE,
                      IDC_MTLLINE_REPLACE_ENABLE_OUTLINE),
        ReplaceEnable(2, _T("replaceEnableObject"), IDS_MTLLINE_REPLACE_ENABLE_OBJECT,
                      IDC_MTLLINE_REPLACE_ENABLE_OBJECT),
        ReplaceEnable(3, _T("replaceEnableIsect"), IDS_MTLLINE_REPLACE_ENABLE_ISECT,
                      IDC_MTLLINE_REPLACE_ENABLE_ISECT),
        ReplaceEnable(4, _T("replaceEnableSmooth"), IDS_MTLLINE_REPLACE_ENABLE_SMOOTH,
                      IDC_MTLLINE_REPLACE_ENABLE_SMOOTH),
        ReplaceEnable(5, _T("replaceEnableMatid"), IDS_MTLLINE_REPLACE_ENABLE_MATID,
                      IDC_MTLLINE_REPLACE_ENABLE_MATID),
        ReplaceEnable(6, _T("replaceEnableNormal"), IDS_MTLLINE_REPLACE_ENABLE_NORMAL,
                      IDC_MTLLINE_REPLACE_ENABLE_NORMAL),
        ReplaceColor(1, _T("replaceColorOutline"), IDS_MTLLINE_REPLACE_COLOR_OUTLINE,
                     IDC_MTLLINE_REPLACE_COLOR_OUTLINE),
        ReplaceColor(2, _T("replaceColorObject"), IDS_MTLLINE_REPLACE_COLOR_OBJECT,
                     IDC_MTLLINE_REPLACE_COLOR_OBJECT),
        ReplaceColor(3, _T("replaceColorISect"), IDS_MTLLINE_REPLACE_COLOR_ISECT,
                     IDC_MTLLINE_REPLACE_COLOR_ISECT),
        ReplaceColor(4, _T("replaceColorSmooth"), IDS_MTLLINE_REPLACE_COLOR_SMOOTH,
                     IDC_MTLLINE_REPLACE_COLOR_SMOOTH),
        ReplaceColor(5, _T("replaceColorMatid"), IDS_MTLLINE_REPLACE_COLOR_MATID,
                     IDC_MTLLINE_REPLACE_COLOR_MATID),
        ReplaceColor(6, _T("replaceColorNormal"), IDS_MTLLINE_REPLACE_COLOR_NORMAL,
                     IDC_MTLLINE_REPLACE_COLOR_NORMAL),
        ReplaceAmount(1, _T("replaceAmountOutline"), IDS_MTLLINE_REPLACE_AMOUNT_OUTLINE,
                      IDC_MTLLINE_REPLACE_AMOUNT_OUTLINE_EDIT, IDC_MTLLINE_REPLACE_AMOUNT_OUTLINE_SPIN),
        ReplaceAmount(2, _T("replaceAmountObject"), IDS_MTLLINE_REPLACE_AMOUNT_OBJECT,
                      IDC_MTLLINE_REPLACE_AMOUNT_OBJECT_EDIT, IDC_MTLLINE_REPLACE_AMOUNT_OBJECT_SPIN),
        ReplaceAmount(3, _T("replaceAmountISect"), IDS_MTLLINE_REPLACE_AMOUNT_ISECT,
                      IDC_MTLLINE_REPLACE_AMOUNT_ISECT_EDIT, IDC_MTLLINE_REPLACE_AMOUNT_ISECT_SPIN),
        ReplaceAmount(4, _T("replaceAmountSmooth"), IDS_MTLLINE_REPLACE_AMOUNT_SMOOTH,
                      IDC_MTLLINE_REPLACE_AMOUNT_SMOOTH_EDIT, IDC_MTLLINE_REPLACE_AMOUNT_SMOOTH_SPIN),
        ReplaceAmount(5, _T("replaceAmountMatid"), IDS_MTLLINE_REPLACE_AMOUNT_MATID,
                      IDC_MTLLINE_REPLACE_AMOUNT_MATID_EDIT, IDC_MTLLINE_REPLACE_AMOUNT_MATID_SPIN),
        ReplaceAmount(6, _T("replaceAmountNormal"), IDS_MTLLINE_REPLACE_AMOUNT_NORMAL,
                      IDC_MTLLINE_REPLACE_AMOUNT_NORMAL_EDIT, IDC_MTLLINE_REPLACE_AMOUNT_NORMAL_SPIN),
    });

// The function-local static runs Rollout only once, on the first call, and every later caller gets
// the same block. The registrar makes that first call during static initialisation, after
// mtlLineBlock has been constructed above it in this file.
ParamBlockDesc2& BlockWithRollout() {
  static ParamBlockDesc2& block = mtlLineBlock.Rollout(IDD_MTLLINE, IDS_MTLLINE_ROLLOUT);
  return block;
}

// The function IDs listed here must match the cases in Zvr3MtlLineInterface::Invoke. A fid that is
// published here but has no case there returns FPS_NO_SUCH_FUNCTION.
FPInterfaceDesc mtlLineInterfaceDesc(
    ZVR3_MTLLINE_INTERFACE, _T("Zvr3MtlLine"), 0, FP_MIXIN,
    {
        {kFnSetObjectsForVisibleLines, _T("setObjectsForVisibleLines"), TYPE_VOID,
         {{_T("objects"), TYPE_INODE_TAB_BR}}},
        {kFnGetObjectsNumForVisibleLines, _T("getObjectsNumForVisibleLines"), TYPE_INT, {}},
        {kFnGetObjectForVisibleLines, _T("getObjectForVisibleLines"), TYPE_INODE,
         {{_T("index"), TYPE_INT}}},
        {kFnSetMtlsForVisibleLines, _T("setMtlsForVisibleLines"), TYPE_VOID,
         {{_T("mtls"), TYPE_MTL_TAB_BR}}},
        {kFnGetMtlsNumForVisibleLines, _T("getMtlsNumForVisibleLines"), TYPE_INT, {}},
        {kFnGetMtlForVisibleLines, _T("getMtlForVisibleLines"), TYPE_MTL, {{_T("index"), TYPE_INT}}},
        {kFnSetObjectsForMaskHiddenLines, _T("setObjectsForMaskHiddenLines"), TYPE_VOID,
         {{_T("objects"), TYPE_INODE_TAB_BR}}},
        {kFnGetObjectsNumForMaskHiddenLines, _T("getObjectsNumForMaskHiddenLines"), TYPE_INT, {}},
        {kFnGetObjectForMaskHiddenLines, _T("getObjectForMaskHiddenLines"), TYPE_INODE,
         {{_T("index"), TYPE_INT}}},
        {kFnSetMtlsForMaskHiddenLines, _T("setMtlsForMaskHiddenLines"), TYPE_VOID,
         {{_T("mtls"), TYPE_MTL_TAB_BR}}},
        {kFnGetMtlsNumForMaskHiddenLines, _T("getMtlsNumForMaskHiddenLines"), TYPE_INT, {}},
        {kFnGetMtlForMaskHiddenLines, _T("getMtlForMaskHiddenLines"), TYPE_MTL,
         {{_T("index"), TYPE_INT}}},
    });

PluginClassRegistrar registrar({2, &mtlLineDesc, {&BlockWithRollout()}, {&mtlLineInterfaceDesc}, 2});

// The list references of each MtlLineListKind.
int ObjectsRef(int which) { return which == kMlForMaskHiddenLines ? kMlRefMaskObjects : kMlRefVisibleObjects; }
// Any value other than kMlForMaskHiddenLines selects the visible-lines list, here and in
// ObjectsRef.
int MtlsRef(int which) { return which == kMlForMaskHiddenLines ? kMlRefMaskMtls : kMlRefVisibleMtls; }

// Converts the pointers element by element through an implicit upcast, so T must derive from
// ReferenceTarget. Order and null entries are kept.
template <class T>
std::vector<ReferenceTarget*> AsTargets(const std::vector<T*>& items) {
  return std::vector<ReferenceTarget*>(items.begin(), items.end());
}

// Guards the engine accessors: a kind outside 1..6 would compute a parameter ID outside its group.
bool InKindRange(int kind) { return kind >= 1 && kind <= 6; }

}  // namespace

FPInterfaceDesc* GetZvr3MtlLineInterfaceDesc() { return &mtlLineInterfaceDesc; }
CDescZvr3MtlLine* GetZvr3MtlLineDesc() { return &mtlLineDesc; }

// Checks both the superclass and the class ID, so another material class with the same class ID
// does not match.
bool IsZvr3MtlLine(Animatable* object) {
  return IsInstanceOf(object, MATERIAL_CLASS_ID, ZVR3_MTLLINE_CLASS_ID);
}

// ---------------------------------------------------------------------------------------
// function publishing

FPStatus Zvr3MtlLineInterface::Invoke(FunctionID fid, FPValue& result, FPParams* p) {
  // A null parameter list is replaced by an empty one so that the argument-free count getters
  // still work. Setters and indexed getters called without arguments then fail through Failed() or
  // a null table.
  FPParams none;
  if (!p) p = &none;
  // Each helper reads argument 0, returns FPS_FAIL if reading it failed, and only then calls the
  // member pointer it was given. The switch below chooses the helper that matches the function's
  // signature.
  auto nodes = [&](void (Zvr3MtlLineInterface::*set)(std::vector<INode*>&)) {
    std::vector<INode*>* table = p->NodeTab(0);
    if (p->Failed() || !table) return FPS_FAIL;
    (this->*set)(*table);
    return FPS_OK;
  };
  auto mtls = [&](void (Zvr3MtlLineInterface::*set)(std::vector<Mtl*>&)) {
    std::vector<Mtl*>* table = p->MtlTab(0);
    if (p->Failed() || !table) return FPS_FAIL;
    (this->*set)(*table);
    return FPS_OK;
  };
  auto count = [&](int (Zvr3MtlLineInterface::*get)()) {
    result = FPValue::OfInt((this->*get)());
    return FPS_OK;
  };
  auto node = [&](INode* (Zvr3MtlLineInterface::*get)(int)) {
    const int index = p->Int(0);
    if (p->Failed()) return FPS_FAIL;
    result = FPValue::OfNode((this->*get)(index));
    return FPS_OK;
  };
  auto mtl = [&](Mtl* (Zvr3MtlLineInterface::*get)(int)) {
    const int index = p->Int(0);
    if (p->Failed()) return FPS_FAIL;
    result = FPValue::OfMtl((this->*get)(index));
    return FPS_OK;
  };
  // Every published function maps to exactly one helper. Unknown IDs are reported as
  // FPS_NO_SUCH_FUNCTION rather than as a failure.
  switch (fid) {
    case kFnSetObjectsForVisibleLines: return nodes(&Zvr3MtlLineInterface::setObjectsForVisibleLines);
    case kFnGetObjectsNumForVisibleLines: return count(&Zvr3MtlLineInterface::getObjectsNumForVisibleLines);
    case kFnGetObjectForVisibleLines: return node(&Zvr3MtlLineInterface::getObjectForVisibleLines);
    case kFnSetMtlsForVisibleLines: return mtls(&Zvr3MtlLineInterface::setMtlsForVisibleLines);
    case kFnGetMtlsNumForVisibleLines: return count(&Zvr3MtlLineInterface::getMtlsNumForVisibleLines);
    case kFnGetMtlForVisibleLines: return mtl(&Zvr3MtlLineInterface::getMtlForVisibleLines);
    case kFnSetObjectsForMaskHiddenLines:
      return nodes(&Zvr3MtlLineInterface::setObjectsForMaskHiddenLines);
    case kFnGetObjectsNumForMaskHiddenLines:
      return count(&Zvr3MtlLineInterface::getObjectsNumForMaskHiddenLines);
    case kFnGetObjectForMaskHiddenLines: return node(&Zvr3MtlLineInterface::getObjectForMaskHiddenLines);
    case kFnSetMtlsForMaskHiddenLines: return mtls(&Zvr3MtlLineInterface::setMtlsForMaskHiddenLines);
    case kFnGetMtlsNumForMaskHiddenLines:
      return count(&Zvr3MtlLineInterface::getMtlsNumForMaskHiddenLines);
    case kFnGetMtlForMaskHiddenLines: return mtl(&Zvr3MtlLineInterface::getMtlForMaskHiddenLines);
    default: return FPS_NO_SUCH_FUNCTION;
  }
}

// Replaces the whole visible-object list through SetItems, so the new list holds only the given
// nodes, minus nulls.
void Zvr3MtlLine::setObjectsForVisibleLines(std::vector<INode*>& objects) {
  SetObjects(objects, kMlForVisibleLines);
}
int Zvr3MtlLine::getObjectsNumForVisibleLines() { return ItemCount(kMlRefVisibleObjects); }
INode* Zvr3MtlLine::getObjectForVisibleLines(int index) {
  // Yields null when no list exists, or when the stored item is not an INode.
  return dynamic_cast<INode*>(Item(kMlRefVisibleObjects, index));
}
void Zvr3MtlLine::setMtlsForVisibleLines(std::vector<Mtl*>& mtls) { SetMtls(mtls, kMlForVisibleLines); }
int Zvr3MtlLine::getMtlsNumForVisibleLines() { return ItemCount(kMlRefVisibleMtls); }
Mtl* Zvr3MtlLine::getMtlForVisibleLines(int index) {
  return dynamic_cast<Mtl*>(Item(kMlRefVisibleMtls, index));
}
void Zvr3MtlLine::setObjectsForMaskHiddenLines(std::vector<INode*>& objects) {
  SetObjects(objects, kMlForMaskHiddenLines);
}
int Zvr3MtlLine::getObjectsNumForMaskHiddenLines() { return ItemCount(kMlRefMaskObjects); }
INode* Zvr3MtlLine::getObjectForMaskHiddenLines(int index) {
  return dynamic_cast<INode*>(Item(kMlRefMaskObjects, index));
}
void Zvr3MtlLine::setMtlsForMaskHiddenLines(std::vector<Mtl*>& mtls) {
  SetMtls(mtls, kMlForMaskHiddenLines);
}
int Zvr3MtlLine::getMtlsNumForMaskHiddenLines() { return ItemCount(kMlRefMaskMtls); }
Mtl* Zvr3MtlLine::getMtlForMaskHiddenLines(int index) {
  return dynamic_cast<Mtl*>(Item(kMlRefMaskMtls, index));
}

// ---------------------------------------------------------------------------------------

Zvr3MtlLine::Zvr3MtlLine() {
  // P_AUTO_CONSTRUCT makes the block here; SetDefaults then resets it and builds the four lists.
  mtlLineDesc.MakeAutoParamBlocks(this);
  SetDefaults();
}

Zvr3MtlLine::~Zvr3MtlLine() = default;

// Resetting the block and replacing all four lists gives a freshly reset material empty lists. The
// reset also drops whatever the lists held before.
void Zvr3MtlLine::SetDefaults() {
  valid_.SetEmpty();
  mtlLineDesc.Reset(this);
  for (int i = 0; i < 4; ++i) {
    // Each pass fills one slot, from kMlRefVisibleObjects to kMlRefVisibleObjects + 3. If the
    // registry returns something that is not a ReferenceTarget, that object is deleted and the
    // slot is set to null, so ItemCount and Item treat the list as empty.
    Animatable* made = GetClassRegistry().Create(REF_TARGET_CLASS_ID, REFTARGET_CONTAINER_CLASS_ID);
    auto* list = dynamic_cast<ReferenceTarget*>(made);
    if (!list && made) made->DeleteThis();
    ReplaceReference(kMlRefVisibleObjects + i, list);
  }
}

// animatable

void Zvr3MtlLine::GetClassName(MSTR& s) {
  const TCHAR* name = GetString(IDS_CLASS_MTLLINE);
  // Falls back to an empty name when the string resource is missing.
  s = name ? name : _T("");
}

BaseInterface* Zvr3MtlLine::GetInterface(Interface_ID id) {
  // Both the material's own interface ID and the generic mixin ID resolve to the same
  // Zvr3MtlLineInterface base, which is how function publishing finds Invoke.
  if (id == ZVR3_MTLLINE_INTERFACE || id == FP_MIXIN_INTERFACE_ID)
    return static_cast<Zvr3MtlLineInterface*>(this);
  return Mtl::GetInterface(id);
}

// The block is the only sub-animatable; the lists are references but are not exposed as sub-anims.
Animatable* Zvr3MtlLine::SubAnim(int i) { return i == 0 ? block_ : nullptr; }

MSTR Zvr3MtlLine::SubAnimName(int i) {
  if (i != 0) return MSTR();
  const TCHAR* title = GetString(IDS_MTLLINE_ROLLOUT);
  return title ? title : _T("");
}

IParamBlock2* Zvr3MtlLine::GetParamBlockByID(short id) {
  // Returns null both when no block exists and when the ID asked for is not the block's.
  return block_ && block_->ID() == id ? block_ : nullptr;
}

// reference maker

RefTargetHandle Zvr3MtlLine::GetReference(int i) {
  if (i == kMlRefBlock) return block_;
  // Reference slot i is stored in lists_[i - 1]; indices outside the known slots read as null.
  if (i >= kMlRefVisibleObjects && i < kMlNumRefs) return lists_[i - 1];
  return nullptr;
}

void Zvr3MtlLine::SetReference(int i, RefTargetHandle target) {
  // Each slot takes only its own kind; a damaged file may offer anything.
  if (i == kMlRefBlock) {
    // A non-null target that is not a block of mtlLineBlock is ignored, which leaves the old
    // pointer in place. A null target clears the slot.
    IParamBlock2* block = AsParamBlock(target, &mtlLineBlock);
    if (target && !block) return;
    block_ = block;
  } else if (i >= kMlRefVisibleObjects && i < kMlNumRefs) {
    // A list slot accepts only a reference-target container, checked by class ID and by dynamic
    // type. GetList can then use a static_cast. Slot numbers out of range are ignored.
    if (target && !(target->ClassID() == REFTARGET_CONTAINER_CLASS_ID &&
                    dynamic_cast<RefTargetContainer*>(target)))
      return;
    lists_[i - 1] = target;
  }
}

RefResult Zvr3MtlLine::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                        RefMessage message, bool) {
  switch (message) {
    case REFMSG_CHANGE:
      // A change from any reference, block or list, invalidates the cache. Only block changes also
      // refresh the open rollout.
      valid_.SetEmpty();
      if (target && target == block_)
        if (Zvr3MtlLineDlgProc* proc = FindMtlLineRollout(this)) {
          // Invalidates just the map entry for the parameter that changed last, then lets the
          // rollout update its other controls for the current time.
          if (IParamMap2* map = block_->GetMap(0)) map->Invalidate(block_->LastNotifyParamID());
          proc->UpdateControls(GetCOREInterface()->GetTime());
        }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A structure change below is passed up as a plain change, so dependents re-evaluate.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
  }
  // Every message, handled or not, reports success.
  return REF_SUCCEED;
}

// reference target

ReferenceTarget* Zvr3MtlLine::Clone(RemapDir& remap) {
  // The constructor already gives the copy its own block and four lists. CloneReferencesInto then
  // sets all kMlNumRefs references of the copy from this material's through the remap.
  auto* copy = new Zvr3MtlLine();
  copy->SetName(GetName());
  CloneReferencesInto(this, copy, kMlNumRefs, remap);
  BaseClone(this, copy, remap);
  return copy;
}

// material base

ParamDlg* Zvr3MtlLine::CreateParamDlg(HWND editor, IMtlParams* imp) {
  // The auto UI is built first; the user procedure is attached only if map 0 exists, so a missing
  // block leaves the rollout without it.
  ParamDlg* dlg = Mtl::CreateParamDlg(editor, imp);
  if (IParamMap2* map = block_ ? block_->GetMap(0) : nullptr) map->SetUserDlgProc(new Zvr3MtlLineDlgProc(this));
  RestoreRolloutState(&mtlLineDesc);
  return dlg;
}

void Zvr3MtlLine::Update(TimeValue t, Interval& valid) {
  // In this file valid_ is only ever empty or FOREVER, so after any change the next Update sets it
  // back to FOREVER. The caller's interval is therefore left unchanged.
  if (!valid_.InInterval(t)) valid_ = FOREVER;
  valid &= valid_;
}

void Zvr3MtlLine::Reset() { SetDefaults(); }

// Starts from FOREVER, so the result is whatever Update narrows it to.
Interval Zvr3MtlLine::Validity(TimeValue t) {
  Interval v = FOREVER;
  Update(t, v);
  return v;
}

// engine accessors

int Zvr3MtlLine::GetReplaceEnable(TimeValue t, int kind) {
  // A bad kind or a missing block yields 0 (off) instead of reading a parameter.
  if (!InKindRange(kind) || !block_) return 0;
  return block_->GetInt(ParamID(kMlReplaceEnableOutline + kind - 1), t);
}

Color Zvr3MtlLine::GetReplaceColor(TimeValue t, int kind) {
  // A bad kind or a missing block yields black.
  if (!InKindRange(kind) || !block_) return Color(0, 0, 0);
  return block_->GetColor(ParamID(kMlReplaceColorOutline + kind - 1), t);
}

float Zvr3MtlLine::GetReplaceAmount(TimeValue t, int kind) {
  // A bad kind or a missing block yields 0. This is not the parameter default of 100.
  if (!InKindRange(kind) || !block_) return 0.0f;
  return block_->GetFloat(ParamID(kMlReplaceAmountOutline + kind - 1), t);
}

void Zvr3MtlLine::GetObjectList(std::vector<INode*>& list, int which) {
  const int ref = ObjectsRef(which);
  // The output is cleared first and gets one entry per stored item. Items that are not INodes
  // appear as null entries, so indices still line up with getObjectForVisibleLines.
  list.clear();
  for (int i = 0, n = ItemCount(ref); i < n; ++i) list.push_back(dynamic_cast<INode*>(Item(ref, i)));
}

void Zvr3MtlLine::GetMtlList(std::vector<Mtl*>& list, int which) {
  const int ref = MtlsRef(which);
  list.clear();
  // The list is rebuilt in the same way as GetObjectList; items that are not Mtls appear as null
  // entries.
  for (int i = 0, n = ItemCount(ref); i < n; ++i) list.push_back(dynamic_cast<Mtl*>(Item(ref, i)));
}

// list edits

RefTargetContainer* Zvr3MtlLine::GetList(int ref) {
  if (ref < kMlRefVisibleObjects || ref >= kMlNumRefs) return nullptr;
  ReferenceTarget* t = lists_[ref - 1];
  // SetReference has already checked the dynamic type; this class ID test keeps the static_cast
  // sound for any slot contents.
  if (!t || t->ClassID() != REFTARGET_CONTAINER_CLASS_ID) return nullptr;
  return static_cast<RefTargetContainer*>(t);
}

int Zvr3MtlLine::ItemCount(int ref) {
  RefTargetContainer* list = GetList(ref);
  return list ? list->GetNumItems() : 0;
}

ReferenceTarget* Zvr3MtlLine::Item(int ref, int index) {
  RefTargetContainer* list = GetList(ref);
  return list ? list->GetItem(index) : nullptr;
}

void Zvr3MtlLine::OnListChanged(int ref) {
  // Nothing is refreshed while the rollout is closed; the list is then read fresh when the rollout
  // next opens.
  if (Zvr3MtlLineDlgProc* proc = FindMtlLineRollout(this)) {
    proc->FillList(ref);
    proc->UpdateControls(GetCOREInterface()->GetTime());
  }
}

void Zvr3MtlLine::AddItems(const std::vector<ReferenceTarget*>& items, int ref) {
  RefTargetContainer* list = GetList(ref);
  if (!list) return;
  {
    // The guard is scoped so recording is restored before the rollout refresh below. Null items
    // are skipped.
    MacroRecorderOff off;
    for (ReferenceTarget* item : items)
      if (item) list->AppendItem(item);
  }
  OnListChanged(ref);
}

void Zvr3MtlLine::RemoveItems(const std::vector<ReferenceTarget*>& items, int ref) {
  RefTargetContainer* list = GetList(ref);
  if (!list) return;
  {
    MacroRecorderOff off;
    for (ReferenceTarget* item : items) {
      // Items that are null or not in the list are skipped. Each occurrence in the input removes
      // at most one found entry.
      const int index = item ? list->FindItem(item) : -1;
      if (index >= 0) list->RemoveItem(index);
    }
  }
  OnListChanged(ref);
}

void Zvr3MtlLine::SetItems(const std::vector<ReferenceTarget*>& items, int ref) {
  RefTargetContainer* list = GetList(ref);
  if (!list) return;
  {
    MacroRecorderOff off;
    // An item held by nothing but this list would be deleted while the list is emptied,
    // and then appended again as a dangling pointer: keep the new items alive meanwhile.
    const std::vector<ReferenceTarget*> wanted = items;
    ReferenceHolder keep;
    keep.SetRefs(wanted);
    // Removing from the back keeps the indices of the entries that are still to be removed valid.
    for (int i = list->GetNumItems() - 1; i >= 0; --i) list->RemoveItem(i);
    for (ReferenceTarget* item : wanted)
      if (item) list->AppendItem(item);
  }
  OnListChanged(ref);
}

// Adds without clearing, to the object list chosen by which; the same pattern holds for the other
// five wrappers below.
void Zvr3MtlLine::AddObjects(const std::vector<INode*>& nodes, int which) {
  AddItems(AsTargets(nodes), ObjectsRef(which));
}
void Zvr3MtlLine::RemoveObjects(const std::vector<INode*>& nodes, int which) {
  RemoveItems(AsTargets(nodes), ObjectsRef(which));
}
void Zvr3MtlLine::SetObjects(const std::vector<INode*>& nodes, int which) {
  SetItems(AsTargets(nodes), ObjectsRef(which));
}
void Zvr3MtlLine::AddMtls(const std::vector<Mtl*>& mtls, int which) {
  AddItems(AsTargets(mtls), MtlsRef(which));
}
void Zvr3MtlLine::RemoveMtls(const std::vector<Mtl*>& mtls, int which) {
  RemoveItems(AsTargets(mtls), MtlsRef(which));
}
void Zvr3MtlLine::SetMtls(const std::vector<Mtl*>& mtls, int which) {
  SetItems(AsTargets(mtls), MtlsRef(which));
}
