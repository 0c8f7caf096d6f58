/*
 * Implements what the module's render elements share. The block is made through the subclass's
 * descriptor, and the host's element queries read and write its first four parameters at time 0.
 * WithLineSwitches and LineSwitchDoubts give every line output the same switch layout and the same
 * checks. Reference 0 accepts only a block of the subclass's own descriptor, and CreateParamDialog
 * attaches the subclass's dialog procedure to the map the host makes.
 */
#include "engine/output/render_element_base.h"

#include "classdesc.h"
#include "engine/line_draw_options.h"
#include "frame/strings.h"
#include "hold.h"
#include "iparamm2.h"
#include "resource.h"

void BaseRenderElement::DeleteThis() {
  {
    // Suspending the hold keeps the dropped references out of the undo record; the inner scope
    // ends the suspension before delete this runs.
    HoldSuspend suspend;
    DeleteAllRefsFromMe();
  }
  delete this;
}

ParamDef ElementSwitch(ParamID id, const TCHAR* name, int nameId, int control) {
  return ParamDef(id, name, TYPE_BOOL, 0, nameId).Default(1).Ui(UI_CHECKBOX, {control});
}

std::vector<ParamDef> WithLineSwitches(std::initializer_list<ParamDef> head, ParamID first) {
  // The head comes first and the switches follow with ids counting up from first: for the line
  // element, first 6 gives visibleLineEnable 6 through normalEnable 14, and linesetID 15.
  std::vector<ParamDef> params(head);
  const struct {
    const TCHAR* name;
    int nameId;
    int control;
  } switches[] = {
      {_T("visibleLineEnable"), IDS_OUT_VISIBLE_LINE, IDC_OUT_VISIBLE_LINE},
      {_T("hiddenLineEnable"), IDS_OUT_HIDDEN_LINE, IDC_OUT_HIDDEN_LINE},
      // The dialogs have no such control: scripts and presets set it.
      {_T("exLineEnable"), IDS_OUT_EX_LINE, IDC_OUT_EX_LINE},
      {_T("outlineEnable"), IDS_OUT_OUTLINE, IDC_OUT_OUTLINE},
      {_T("objectEnable"), IDS_OUT_OBJECT, IDC_OUT_OBJECT},
      {_T("isectEnable"), IDS_OUT_ISECT, IDC_OUT_ISECT},
      {_T("smoothEnable"), IDS_OUT_SMOOTH, IDC_OUT_SMOOTH},
      {_T("matidEnable"), IDS_OUT_MATID, IDC_OUT_MATID},
      {_T("normalEnable"), IDS_OUT_NORMAL, IDC_OUT_NORMAL},
  };
  ParamID id = first;
  // Nine switches take ids first to first + 8, leaving id at first + 9 for the table.
  for (const auto& s : switches) params.push_back(ElementSwitch(id++, s.name, s.nameId, s.control));
  // The eight check boxes of the table are the eight consecutive control ids starting at
  // IDC_OUT_LINESET_ID1, and every entry is on by default.
  constexpr int c = IDC_OUT_LINESET_ID1;
  params.push_back(ParamDef(id, _T("linesetID"), TYPE_BOOL_TAB, 0, IDS_OUT_LINESET_ID)
                       .TabSize(8)
                       .Default(1)
                       .Ui(UI_CHECKBOX, {c, c + 1, c + 2, c + 3, c + 4, c + 5, c + 6, c + 7}));
  return params;
}

void LineSwitchDoubts(const LineDrawOptions& o, const MSTR& outcome, std::vector<MSTR>& doubts) {
  if (o.skipVisible && o.skipHidden)
    doubts.push_back(_T("visibleLineEnable and hiddenLineEnable are both off, so ") + outcome +
                     _T(": switch on the lines to output"));
  bool anyKind = false;
  // Only entries 1 to 6, the kinds with switches, count here; entry 0 and entries 7 to 10 are
  // ignored.
  for (int k = 1; k <= 6; ++k) anyKind |= !o.skipKind[k];
  if (!anyKind)
    doubts.push_back(_T("every kind of line is off (outlineEnable, objectEnable, isectEnable, smoothEnable, ")
                     _T("matidEnable, normalEnable), so ") + outcome + _T(": switch on the kinds to output"));
  bool anyID = false;
  for (int n = 0; n < 8; ++n) anyID |= !o.skipLinesetID[n];
  if (!anyID)
    doubts.push_back(_T("every entry of linesetID is off, so ") + outcome +
                     _T(": switch on the IDs of the line sets to output"));
}

void BaseRenderElement::MakeBlock() {
  ClassDesc2* desc = BlockDesc()->GetClassDesc();
  if (!desc) return;
  // MakeAutoParamBlocks sets pblock_ through SetReference; if no block results, the element is not
  // named.
  desc->MakeAutoParamBlocks(this);
  if (!pblock_) return;
  // Suspending the hold keeps the initial name out of the undo record.
  HoldSuspend suspend;
  SetElementName(desc->ClassName());
}

void BaseRenderElement::GetClassName(MSTR& s) {
  ClassDesc2* desc = BlockDesc()->GetClassDesc();
  const TCHAR* name = desc ? desc->ClassName() : nullptr;
  s = name ? name : _T("");
}

EffectParamDlg* BaseRenderElement::CreateParamDialog(IRendParams* ip) {
  // The host's dialog is made first, since it creates the map; the subclass's procedure is set
  // only when the block has a map and NewDlgProc returns one.
  EffectParamDlg* dlg = MaxRenderElement::CreateParamDialog(ip);
  if (IParamMap2* map = pblock_ ? pblock_->GetMap() : nullptr)
    if (ParamMap2UserDlgProc* proc = NewDlgProc()) map->SetUserDlgProc(proc);
  return dlg;
}

MSTR BaseRenderElement::SubAnimName(int i) {
  // Only sub-anim 0, the block, has a name.
  if (i != 0) return MSTR();
  const TCHAR* name = GetString(IDS_PARAMETER);
  return name ? name : _T("");
}

IParamBlock2* BaseRenderElement::GetParamBlockByID(short id) {
  // The requested id is compared with the block's own ID.
  return pblock_ && pblock_->ID() == id ? pblock_ : nullptr;
}

void BaseRenderElement::SetReference(int i, RefTargetHandle target) {
  if (i != 0) return;
  // Only the element's own block; a damaged file may offer anything.
  IParamBlock2* block = AsParamBlock(target, BlockDesc());
  if (target && !block) return;
  pblock_ = block;
}

void BaseRenderElement::SetEnabled(BOOL on) {
  // Any nonzero BOOL is stored as 1.
  if (pblock_) pblock_->SetValue(kElemEnabled, 0, on ? 1 : 0);
}

BOOL BaseRenderElement::IsEnabled() { return pblock_ ? pblock_->GetInt(kElemEnabled, 0) : FALSE; }

void BaseRenderElement::SetFilterEnabled(BOOL on) {
  if (pblock_) pblock_->SetValue(kElemFilterOn, 0, on ? 1 : 0);
}

BOOL BaseRenderElement::IsFilterEnabled() {
  return pblock_ ? pblock_->GetInt(kElemFilterOn, 0) : FALSE;
}

void BaseRenderElement::SetElementName(const TCHAR* name) {
  // A null name is stored as empty text.
  if (pblock_) pblock_->SetValue(kElemElementName, 0, name ? name : _T(""));
}

const TCHAR* BaseRenderElement::ElementName() {
  const TCHAR* name = pblock_ ? pblock_->GetStr(kElemElementName, 0) : nullptr;
  // Never returns null, even with no block or no stored name.
  return name ? name : _T("");
}

void BaseRenderElement::SetRenderBitmap(Bitmap* bm) {
  if (pblock_) pblock_->SetValue(kElemBitmap, 0, bm);
}

Bitmap* BaseRenderElement::GetRenderBitmap() {
  return pblock_ ? pblock_->GetBitmap(kElemBitmap, 0) : nullptr;
}

void BaseRenderElement::PostIllum(ShadeContext& sc, IllumParams&) {
  // The sample's output is written only when the element's slot lies inside it; otherwise it is
  // left alone.
  const int slot = ShadeOutputIndex();
  if (slot >= 0 && slot < sc.out.nElements) sc.out.elementVals[slot] = AColor(0, 0, 0, 0);
}
