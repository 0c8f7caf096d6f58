/*
 * Implements the line render effect: a parameter block of render settings, an ordered table of
 * line-set references and a line engine that links and draws the edges of each frame. Reference 0
 * is the block and references 1 to n are the line sets, so the table index i always pairs with
 * reference i + 1. Changes to the table go through SetLinesets, which builds a LinesetRestore
 * whose Redo and Restore both end in ApplyLinesetState, so scripting, undo and redo share one
 * path. Pre-render notifications reset and advance per-line-set seed offsets that GetStrokeSeed
 * reads. The rollout refreshes here go through GetLineDlgProc and are skipped when it returns
 * null.
 */
#include "lines/line_effect.h"

#include <algorithm>

#include "coreinterface.h"
#include "engine/line_engine.h"
#include "engine/line_pass.h"
#include "engine/lineset_assignment.h"
#include "frame/render_move_detector.h"
#include "frame/script_tables.h"
#include "frame/strings.h"
#include "frame/text.h"
#include "frame/tree_helpers.h"
#include "frame/utilities.h"
#include "isave.h"
#include "lines/brush.h"
#include "lines/line_effect_rollout.h"
#include "resource.h"

namespace {

CDescZvr3Line lineDesc({.isPublic = true, .superClass = RENDER_EFFECT_CLASS_ID, .id = ZVR3_LINE_CLASS_ID,
                        .name = IDS_CLASS_LINE, .internalName = _T("Zevrin3_Line")});

// Bound to the descriptor by registration.
ParamBlockDesc2 mainBlock(
    0, _T("main"), 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    {
        ParamDef(kLineSeed, _T("Seed"), TYPE_INT, P_ANIMATABLE, IDS_LINE_SEED)
            .Default(0).Range(0, 65535)
            .Ui(UI_SPINNER, {IDC_LINE_SEED_EDIT, IDC_LINE_SEED_SPIN}, EDIT_INT, 1.0f),
        ParamDef(kLineOutsideLength, _T("OutsideLength"), TYPE_FLOAT, P_ANIMATABLE,
                 IDS_LINE_OUTSIDE_LENGTH)
            .Default(150.0f).Range(0.0f, kMaxOutsideLength)
            .Ui(UI_SPINNER, {IDC_LINE_OUTSIDE_LENGTH_EDIT, IDC_LINE_OUTSIDE_LENGTH_SPIN}, EDIT_FLOAT, 1.0f),
        ParamDef(kLineRenderElementOnly, _T("RenderElementOnly"), TYPE_BOOL, 0,
                 IDS_LINE_RENDER_ELEMENT_ONLY)
            .Default(0).Ui(UI_CHECKBOX, {IDC_LINE_RENDER_ELEMENT_ONLY}),
        ParamDef(kLineOverSampling, _T("overSampling"), TYPE_INT, 0, IDS_LINE_OVERSAMPLING)
            .Default(2).Range(1, 4)
            .Ui(UI_SPINNER, {IDC_LINE_OVERSAMPLING_EDIT, IDC_LINE_OVERSAMPLING_SPIN}, EDIT_INT, 0.1f),
        ParamDef(kLineAntiAliasSize, _T("antiAliasSize"), TYPE_FLOAT, 0, IDS_LINE_ANTIALIAS_SIZE)
            .Default(1.0f).Range(0.0f, 2.0f)
            .Ui(UI_SPINNER, {IDC_LINE_ANTIALIAS_SIZE_EDIT, IDC_LINE_ANTIALIAS_SIZE_SPIN}, EDIT_FLOAT,
                0.001f),
        ParamDef(kLineRndAuto, _T("rndAuto"), TYPE_BOOL, 0, IDS_LINE_RND_AUTO)
            .Default(0).Ui(UI_CHECKBOX, {IDC_LINE_RND_AUTO}),
        ParamDef(kLineRndInterval, _T("rndInterval"), TYPE_INT, 0, IDS_LINE_RND_INTERVAL)
            .Default(1).Range(1, 999)
            .Ui(UI_SPINNER, {IDC_LINE_RND_INTERVAL_EDIT, IDC_LINE_RND_INTERVAL_SPIN}, EDIT_INT, 1.0f),
        ParamDef(kLineRndMoveDetect, _T("rndMoveDetect"), TYPE_BOOL, 0, IDS_LINE_RND_MOVE_DETECT)
            .Default(0).Ui(UI_CHECKBOX, {IDC_LINE_RND_MOVE_DETECT}),
        // Its radio buttons are kept by the rollout itself.
        ParamDef(kLineSizeType, _T("lineSizeType"), TYPE_INT, 0, IDS_LINE_SIZE_TYPE)
            .Default(1).Range(0, 1),
    });

// Rollout is applied once, on the first call, because the static reference is initialised only
// then; the registrar below makes that first call during static initialisation.
ParamBlockDesc2& MainBlockWithRollout() {
  static ParamBlockDesc2& block = mainBlock.Rollout(IDD_LINE_MAIN, IDS_LINE_ROLLOUT);
  return block;
}

FPInterfaceDesc lineInterfaceDesc(
    ZVR3_LINE_INTERFACE, _T("Zvr3Line"), 0, FP_MIXIN,
    {
        {kFnSetLineset, _T("setLineset"), TYPE_VOID, {{_T("linesets"), TYPE_REFTARG_TAB_BR}}},
        {kFnGetLinesetNum, _T("getLinesetNum"), TYPE_INT, {}},
        {kFnGetLineset, _T("getLineset"), TYPE_REFTARG, {{_T("index"), TYPE_INT}}},
        {kFnCreateLineset, _T("createLineset"), TYPE_REFTARG, {}},
    });

PluginClassRegistrar registrar({6, &lineDesc, {&MainBlockWithRollout()}, {&lineInterfaceDesc}, 12});

// Set when the effect's dialog opens and cleared again by CloseLinesetRollouts, so it is null
// whenever no line-effect dialog is up.
IRendParams* rollupHost = nullptr;

}  // namespace

FPInterfaceDesc* GetZvr3LineInterfaceDesc() { return &lineInterfaceDesc; }
CDescZvr3Line* GetZvr3LineDesc() { return &lineDesc; }
IRendParams* GetLineRollupHost() { return rollupHost; }
void SetLineRollupHost(IRendParams* ip) { rollupHost = ip; }

bool IsZvr3Line(Animatable* object) {
  return IsInstanceOf(object, RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID);
}

// ---------------------------------------------------------------------------------------
// function publishing

FPStatus Zvr3LineInterface::Invoke(FunctionID fid, FPValue& result, FPParams* p) {
  // A call with no parameters gets an empty set, so the cases below can read from p and rely on
  // Failed() instead of checking for null.
  FPParams none;
  if (!p) p = &none;
  switch (fid) {
    case kFnSetLineset: {
      std::vector<ReferenceTarget*>* linesets = p->RefTargTab(0);
      if (p->Failed() || !linesets) return FPS_FAIL;
      // A script's nonsense is refused whole rather than kept as empty slots.
      if (!TableEntriesAre(p, 0, _T("linesets"), *linesets, IsZvr3Lineset, _T("line set"))) return FPS_FAIL;
      // Entries passed here are already known to be line sets; SetLinesets still filters them,
      // because it also serves callers without this check.
      setLineset(*linesets);
      return FPS_OK;
    }
    case kFnGetLinesetNum:
      result = FPValue::OfInt(getLinesetNum());
      return FPS_OK;
    case kFnGetLineset: {
      const int index = p->Int(0);
      if (p->Failed()) return FPS_FAIL;
      // An index outside the table yields a null reference rather than a failure; see getLineset.
      result = FPValue::OfRefTarg(getLineset(index));
      return FPS_OK;
    }
    case kFnCreateLineset:
      result = FPValue::OfRefTarg(createLineset());
      return FPS_OK;
    default:
      return FPS_NO_SUCH_FUNCTION;
  }
}

void Zvr3Line::setLineset(std::vector<ReferenceTarget*>& linesets) {
  // The new table starts with the first line set selected and nothing chosen in the list box.
  SetLinesets(linesets, 0, LinesetSelection(linesets.size(), false));
}

Zvr3Lineset* Zvr3Line::getLineset(int index) {
  // Out-of-range indices, including negative ones, give null, so callers can pass selected_ even
  // when it is -1.
  return index >= 0 && index < int(linesets_.size()) ? linesets_[index] : nullptr;
}

ReferenceTarget* Zvr3Line::createLineset() {
  auto* lineset = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
  // A failed Create returns null and the null is passed on to the script unchanged.
  if (lineset) lineset->SetDefaultName(0);
  return lineset;
}

void Zvr3Line::SettingDoubts(std::vector<MSTR>& doubts) {
  // A table with no entries, even before any overlap check, means nothing is drawn at all.
  if (linesets_.empty())
    doubts.push_back(_T("the line effect has no line sets, so it draws no lines: give them through ")
                     _T("Zvr3Line.setLineset"));
  // An object's lines come from the first line set that lists it (IndexListedNodes): a later
  // set listing it again draws none of them.
  auto label = [&](size_t i) {
    // Only called with indices whose entry the loops below have already found non-null.
    const TCHAR* name = linesets_[i]->GetName();
    MSTR s = _T("line set ") + FromWide(std::to_wstring(i + 1).c_str());
    return name && *name ? s + _T(" (\"") + name + _T("\")") : s;
  };
  std::vector<INode*> earlier, nodes;
  // For each set i, its objects are compared with every earlier set j; the first earlier set
  // sharing an object is named in the message, e.g. set 1 lists X and Y, set 2 lists Y and Z, so
  // set 2 is reported for "Y".
  for (size_t i = 0; i < linesets_.size(); ++i) {
    if (!linesets_[i]) continue;
    linesets_[i]->GetObjects(nodes);
    for (size_t j = 0; j < i; ++j) {
      // A line set that appears twice in the table is not compared with itself.
      if (!linesets_[j] || linesets_[j] == linesets_[i]) continue;
      linesets_[j]->GetObjects(earlier);
      std::vector<INode*> both;
      for (INode* n : nodes)
        if (n && std::find(earlier.begin(), earlier.end(), n) != earlier.end() &&
            std::find(both.begin(), both.end(), n) == both.end())
          both.push_back(n);
      if (both.empty()) continue;
      MSTR names;
      // Joins the names as "A", "A" and "B", or "A", "B" and "C": the last pair gets " and ", the
      // others ", ".
      for (size_t k = 0; k < both.size(); ++k)
        names += MSTR(k == 0 ? _T("") : k + 1 == both.size() ? _T(" and ") : _T(", ")) + _T("\"") +
                 both[k]->GetName() + _T("\"");
      doubts.push_back(label(i) + _T(" lists ") + names + _T(", which ") + label(j) +
                       _T(" lists already: an object's lines are drawn by the first line set that lists it, so ") +
                       label(i) + _T(" draws none of them (for lines of one kind in a brush of their own, switch ") +
                       _T("that kind's respective... on in ") + label(j) +
                       _T(" and put the brush at the kind's place in its brush list)"));
      // Said once, of the first set that holds them.
      for (INode* n : both) nodes.erase(std::remove(nodes.begin(), nodes.end(), n), nodes.end());
    }
  }
  // The element-only check runs whatever the overlap checks found.
  DoubtElementOnly(doubts);
}

void Zvr3Line::DoubtElementOnly(std::vector<MSTR>& doubts) {
  // The frame is left as rendered; the lines reach line render elements and file outputs.
  if (!GetActive(0) || !GetRenderElementOnly(0) || LinesHaveOutputBesidesFrame(0)) return;
  doubts.push_back(_T("RenderElementOnly is on, so the lines are drawn only into line render elements (and file ")
                   _T("outputs), not into the picture, but the scene has neither an enabled ")
                   _T("Zevrin3_LineRenderElement nor a Zevrin3_Fileout: no lines are drawn anywhere: add a line ")
                   _T("render element, or switch RenderElementOnly off"));
}

// ---------------------------------------------------------------------------------------
// undo

void LinesetRestore::Restore(int) {
  // Undo and redo both reuse ApplyLinesetState, with the state captured before or after the
  // change; a record without an effect does nothing.
  if (effect_) effect_->ApplyLinesetState(before_);
}

void LinesetRestore::Redo() {
  if (effect_) effect_->ApplyLinesetState(after_);
}

void Zvr3Line::ApplyLinesetState(LinesetRestore::State& state) {
  // Suspended so that the reference swaps below add no records of their own while an undo or redo
  // is being applied.
  HoldSuspend suspend;
  const int n = int(linesets_.size());
  // The target table is read out of the state's reference list before any reference of this effect
  // is changed.
  const int m = state.list.NumRefs();
  std::vector<ReferenceTarget*> target(m);
  for (int j = 0; j < m; ++j) target[j] = state.list.GetReference(j);

  // Each current entry backs one target position at most: a line set named twice gets a
  // second reference of its own, so dropping one entry never leaves another dangling.
  std::vector<bool> matched(n, false);
  // Example: current [A, B, A] and target [B, A]: B matches entry 1 and the first A matches entry
  // 0, so entry 2 is unmatched and its reference to A is released.
  std::vector<Zvr3Lineset*> kept(m, nullptr);
  for (int j = 0; j < m; ++j) {
    if (!target[j]) continue;
    for (int i = 0; i < n; ++i) {
      if (!matched[i] && linesets_[i] && linesets_[i] == target[j]) {
        matched[i] = true;
        kept[j] = linesets_[i];
        break;
      }
    }
  }
  // Kept line sets move without letting go of their reference; the rest are released.
  for (int i = 0; i < n; ++i) {
    // A matched entry is only cleared, not released, so its reference survives the reassignment
    // below without being dropped and taken again.
    if (matched[i])
      linesets_[i] = nullptr;
    else if (linesets_[i])
      ReplaceReference(i + 1, nullptr);
  }
  // Resizes the table to the target length before new references are set, so ReplaceReference and
  // SetReference find the slot j + 1 in range.
  linesets_.assign(m, nullptr);
  for (int j = 0; j < m; ++j) {
    if (kept[j])
      linesets_[j] = kept[j];
    else if (target[j])
      ReplaceReference(j + 1, target[j]);
  }
  // Selection is set after the table is in place, since SelectLineset falls back to -1 when its
  // index points at an empty slot.
  SelectLineset(state.selected);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  // The open rollout refills its list and shows this selection.
  listSelection_ = state.bits;
  if (Zvr3LineDlgProc* proc = GetLineDlgProc()) {
    proc->FillLinesetList(true);
    proc->SetLinesetSelection(state.bits);
  }
}

void Zvr3Line::SetLinesets(const std::vector<ReferenceTarget*>& linesets, int selected,
                           const LinesetSelection& bits) {
  // Only line sets can enter the table; holding anything else in the record would delete
  // an unreferenced object of the caller's when the record goes.
  std::vector<ReferenceTarget*> list;
  list.reserve(linesets.size());
  // Non-line-set inputs keep their position as empty slots, so indices still match the caller's
  // list.
  for (ReferenceTarget* t : linesets) list.push_back(IsZvr3Lineset(t) ? t : nullptr);

  auto* record = new LinesetRestore(this);
  // A record goes into the hold only when one is being built and this call is not itself part of
  // an undo or redo.
  const bool recording = theHold.Holding() && !theHold.RestoreOrRedoing();
  {
    HoldSuspend suspend;
    // The record keeps its own reference to the effect only when it is going into the hold.
    if (recording) record->effectHolder_.SetRef(this);
    const int count = int(list.size());
    record->after_.list.SetRefs(list);
    // Clamped to the new table: with 3 entries a selection of 5 becomes 2 and -1 becomes 0; an
    // empty table gives -1.
    record->after_.selected = count ? std::clamp(selected, 0, count - 1) : -1;
    record->after_.bits = bits;
    record->before_.list.SetRefs(std::vector<ReferenceTarget*>(linesets_.begin(), linesets_.end()));
    record->before_.selected = selected_;
    // The list-box selection is read from the open rollout; with no rollout the before state holds
    // an empty selection.
    record->before_.bits = ReadListSelection();
  }
  // Redo applies the after state, so the change is made once by the same code that will later redo
  // it.
  record->Redo();
  if (recording)
    theHold.Put(record);
  else
    delete record;
  // Tells dependants that the set of sub-animatables changed, since the line-set count and order
  // may differ now.
  NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
}

// ---------------------------------------------------------------------------------------

Zvr3Line::Zvr3Line() {
  // Creates the main block through the descriptor, which sets reference 0 and so pblock_.
  lineDesc.MakeAutoParamBlocks(this);
  engine_ = std::make_unique<LineEngine>();
  // Both notifications are registered with this object as the parameter; OnRenderNotify casts it
  // back.
  RegisterNotification(OnRenderNotify, this, NOTIFY_PRE_RENDER);
  RegisterNotification(OnRenderNotify, this, NOTIFY_PRE_RENDERFRAME);
}

Zvr3Line::~Zvr3Line() {
  // Unregistered before the engine is destroyed, so a later render notification cannot reach this
  // object.
  UnRegisterNotification(OnRenderNotify, this, NOTIFY_PRE_RENDER);
  UnRegisterNotification(OnRenderNotify, this, NOTIFY_PRE_RENDERFRAME);
  engine_.reset();
}

// animatable

BaseInterface* Zvr3Line::GetInterface(Interface_ID id) {
  // The function-publishing mixin is found under either identifier; everything else goes to the
  // effect base.
  if (id == ZVR3_LINE_INTERFACE || id == FP_MIXIN_INTERFACE_ID)
    return static_cast<Zvr3LineInterface*>(this);
  return Effect::GetInterface(id);
}

void Zvr3Line::DeleteThis() {
  {
    HoldSuspend suspend;
    // Dropping references while suspended adds no undo records for an object that is about to be
    // deleted.
    DeleteAllRefsFromMe();
  }
  delete this;
}

void Zvr3Line::GetClassName(MSTR& s) {
  const TCHAR* name = GetString(IDS_CLASS_LINE);
  // A missing string resource leaves the name empty rather than null.
  s = name ? name : _T("");
}

MSTR Zvr3Line::SubAnimName(int i) {
  // Sub-animatable indices are one-based like the line-set references; index 0 and anything past
  // the table give an empty name.
  if (i < 1 || i > int(linesets_.size())) return MSTR();
  Zvr3Lineset* lineset = linesets_[i - 1];
  // An empty slot is named none so it still shows in a tree view.
  if (!lineset) return _T("none");
  const TCHAR* name = lineset->GetName();
  return name ? name : _T("");
}

IParamBlock2* Zvr3Line::GetParamBlockByID(short id) {
  // Only the main block is known here; any other ID gives null.
  return pblock_ && pblock_->ID() == id ? pblock_ : nullptr;
}

// reference maker

RefTargetHandle Zvr3Line::GetReference(int i) {
  if (i == 0) return pblock_;
  // Index 0 is the block, 1 to n the line sets; anything else is null.
  if (i >= 1 && i <= int(linesets_.size())) return linesets_[i - 1];
  return nullptr;
}

void Zvr3Line::SetReference(int i, RefTargetHandle target) {
  if (i == 0) {
    // Only the effect's own block; a damaged file may offer anything.
    IParamBlock2* block = AsParamBlock(target, &mainBlock);
    // A target that is not this effect's block is refused and pblock_ keeps its old value; a null
    // target clears it.
    if (target && !block) return;
    pblock_ = block;
    return;
  }
  // Indices past the table are ignored, so references can only land in slots that the table, Load
  // or ApplyLinesetState already sized.
  if (i - 1 < 0 || i - 1 >= int(linesets_.size())) return;
  // A non-line-set target is refused and the slot is left unchanged; null clears it.
  if (target && !IsZvr3Lineset(target)) return;
  linesets_[i - 1] = static_cast<Zvr3Lineset*>(target);
  // Each accepted change refreshes the open rollout's line-set list.
  RefillLinesetList();
}

IOResult Zvr3Line::Save(ISave* isave) {
  // The line-set count is written in its own chunk ahead of the base effect's data.
  isave->BeginChunk(kLineChunkLinesetCount);
  const int count = int(linesets_.size());
  IOResult r = isave->WriteValue(count);
  isave->EndChunk();
  if (r != IO_OK) return r;
  isave->BeginChunk(kLineChunkEffectBase);
  r = Effect::Save(isave);
  isave->EndChunk();
  return r;
}

IOResult Zvr3Line::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    switch (id) {
      case kLineChunkLinesetCount: {
        int count = 0;
        IOResult r = iload->ReadValue(count);
        if (r != IO_OK) return r;
        // A negative count or one above kMaxLinesetCount fails the load instead of sizing the
        // table from a damaged file.
        if (count < 0 || count > kMaxLinesetCount) return IO_ERROR;
        {
          HoldSuspend suspend;
          // Existing references are released from last to first, while suspended so the load
          // records no undo steps.
          for (int i = int(linesets_.size()) - 1; i >= 0; --i)
            if (linesets_[i]) ReplaceReference(i + 1, nullptr);
        }
        // The host restores references 1 to count into these empty entries.
        linesets_.assign(count, nullptr);
        return IO_OK;
      }
      case kLineChunkEffectBase:
        return Effect::Load(iload);
      default:
        // Unknown chunks are skipped rather than failing the load.
        return IO_OK;
    }
  });
}

RefResult Zvr3Line::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                     RefMessage message, bool) {
  switch (message) {
    case REFMSG_CHANGE:
      // Only changes to the main block matter here, and only while the rollout is open.
      if (pblock_ && target == pblock_) {
        if (Zvr3LineDlgProc* proc = GetLineDlgProc()) {
          const ParamID id = pblock_->LastNotifyParamID();
          // Turning automatic reseeding on or off refreshes the controls, since the others depend
          // on it; the size-type radios are kept by hand, so they are refreshed too.
          if (id == kLineRndAuto) proc->UpdateControls(GetCOREInterface()->GetTime());
          if (id == kLineSizeType) proc->UpdateLineSizeRadios();
        }
      }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A change of structure below is passed on to this effect's dependants as an ordinary
      // change.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
  }
  return REF_SUCCEED;
}

// reference target

void Zvr3Line::CloseBrushEditors() {
  // Without a registered close hook no brush editor is closed.
  auto close = GetBrushWindowHooks().closeForOwner;
  if (!close) return;
  for (Zvr3Lineset* lineset : linesets_) {
    if (!lineset) continue;
    // Every visibility and every edge slot of every line set is checked, so any open editor of any
    // brush this effect can reach is closed.
    for (int v = 0; v < LINE_VISIBILITY_COUNT; ++v)
      for (int kind = 0; kind < EDGE_SLOT_COUNT; ++kind)
        if (ReferenceTarget* brush = lineset->GetSlotBrush(v, kind)) close(brush);
  }
}

// Both a deletion and its undo or redo close the brush editors of the line sets.
void Zvr3Line::RefDeleted() { CloseBrushEditors(); }
void Zvr3Line::RefDeletedUndoRedo() { CloseBrushEditors(); }

// effect

MSTR Zvr3Line::GetName() {
  const TCHAR* name = GetString(IDS_CLASS_LINE);
  return name ? name : _T("");
}

void Zvr3Line::Apply(TimeValue t, Bitmap* bm, RenderGlobalContext*, CheckAbortCallback* cb) {
  // An abort requested before drawing leaves the bitmap untouched.
  if (cb && cb->Check()) return;
  // With RenderElementOnly on, the frame is left as rendered and nothing is drawn here.
  if (!engine_ || GetRenderElementOnly(t)) return;
  // The edges of this frame were built by the post-render-frame pass.
  engine_->LinkEdges(t, cb);
  engine_->DrawLines(t, bm, cb, nullptr);
}

EffectParamDlg* Zvr3Line::CreateParamDialog(IRendParams* ip) {
  EffectParamDlg* dlg = Effect::CreateParamDialog(ip);
  // The host is recorded before the line-set rollouts are built by SelectLineset, which adds them
  // to it.
  SetLineRollupHost(ip);
  if (IParamMap2* map = pblock_ ? pblock_->GetMap(0) : nullptr)
    map->SetUserDlgProc(new Zvr3LineDlgProc(this));
  // Reselecting the stored index builds the rollouts of the selected line set in the new dialog.
  SelectLineset(selected_);
  RestoreRolloutState(&lineDesc);
  return dlg;
}

Zvr3LineDlgProc* Zvr3Line::GetLineDlgProc() {
  IParamMap2* map = pblock_ ? pblock_->GetMap(0) : nullptr;
  auto* proc = map ? dynamic_cast<Zvr3LineDlgProc*>(map->GetUserDlgProc()) : nullptr;
  // Returns a procedure only when it belongs to this effect and its window exists, so callers can
  // skip UI work when the rollout is closed or shows another effect.
  return proc && proc->GetEffect() == this && proc->GetHWnd() ? proc : nullptr;
}

void Zvr3Line::RefillLinesetList() {
  // The argument false marks this refill as one not coming from an undo or redo, unlike
  // ApplyLinesetState's call.
  if (Zvr3LineDlgProc* proc = GetLineDlgProc()) proc->FillLinesetList(false);
}

void Zvr3Line::OnLinesetObjectsChanged(Zvr3Lineset* lineset) {
  Zvr3LineDlgProc* proc = GetLineDlgProc();
  // A line set's object list is refilled only when that set is the one shown.
  if (proc && lineset && lineset == getLineset(selected_)) proc->FillObjectList();
}

void Zvr3Line::OnLinesetMtlsChanged(Zvr3Lineset* lineset) {
  Zvr3LineDlgProc* proc = GetLineDlgProc();
  // Materials are refilled only for the selected line set, as with objects.
  if (proc && lineset && lineset == getLineset(selected_)) proc->FillMaterialList();
}

LinesetSelection Zvr3Line::ReadListSelection() {
  LinesetSelection bits;
  // Without an open rollout the selection comes back empty.
  if (Zvr3LineDlgProc* proc = GetLineDlgProc())
    GetListBoxSelection(bits, GetDlgItem(proc->GetHWnd(), IDC_LINE_LINESET_LIST));
  return bits;
}

// ---------------------------------------------------------------------------------------
// line sets

int Zvr3Line::IndexOfLineset(Zvr3Lineset* lineset) {
  if (!lineset) return -1;
  // The first matching position is returned, so a line set listed twice always reports its earlier
  // index.
  for (int i = 0; i < int(linesets_.size()); ++i)
    if (linesets_[i] == lineset) return i;
  return -1;
}

INode* Zvr3Line::ListedNode(INode* node) {
  if (node && node->IsGroupMember()) {
    // A group member is listed through its outermost group head.
    while (!(node->IsGroupHead() && !node->IsGroupMember())) {
      INode* parent = node->GetParentNode();
      // Stops at the root or a missing parent, returning the highest node reached.
      if (!parent || parent->IsRootNode()) break;
      node = parent;
    }
  }
  return node;
}

Zvr3Lineset* Zvr3Line::FindLinesetOfNode(RenderInstance* inst) {
  if (!inst || !inst->node) return nullptr;
  INode* node = ListedNode(inst->node);
  // The first line set that lists the node wins, the same rule that SettingDoubts warns about.
  for (Zvr3Lineset* lineset : linesets_) {
    if (!lineset) continue;
    for (int i = 0, n = lineset->GetObjectCount(); i < n; ++i)
      if (lineset->GetObject(i) == node) return lineset;
  }
  return nullptr;
}

void Zvr3Line::IndexListedNodes(std::unordered_map<INode*, int>& index) {
  index.clear();
  std::vector<INode*> nodes;
  for (int i = 0; i < int(linesets_.size()); ++i) {
    if (!linesets_[i]) continue;
    linesets_[i]->GetObjects(nodes);
    // A line set listed twice keeps its first index, as IndexOfLineset gives it.
    const int at = IndexOfLineset(linesets_[i]);
    for (INode* node : nodes)
      if (node) index.emplace(node, at);
  }
}

void Zvr3Line::SelectLineset(int index) {
  // An index out of range or pointing at an empty slot gives -1.
  selected_ = getLineset(index) ? index : -1;
  Zvr3LineDlgProc* proc = GetLineDlgProc();
  if (!proc) return;
  {
    // Building or removing rollouts is suspended so that selecting a line set adds nothing to
    // undo.
    HoldSuspend suspend;
    if (selected_ >= 0)
      linesets_[selected_]->CreateLinesetRollouts(linesetMaps_);
    else
      DestroyLinesetMaps();
  }
  // Controls and both lists are refreshed after the rollouts change, for the selected line set or
  // for none.
  proc->UpdateControls(GetCOREInterface()->GetTime());
  proc->FillObjectList();
  proc->FillMaterialList();
}

void Zvr3Line::DestroyLinesetMaps() {
  for (IParamMap2*& map : linesetMaps_) {
    // Each map is set to null after it is destroyed, so a second call is harmless.
    if (map) DestroyParamMap2(map);
    map = nullptr;
  }
}

void Zvr3Line::CloseLinesetRollouts() {
  {
    HoldSuspend suspend;
    DestroyLinesetMaps();
  }
  // Cleared after the maps are gone, since they were added to this host.
  SetLineRollupHost(nullptr);
}

// The line-set index i maps to reference i + 1.
void Zvr3Line::ReplaceLineset(int i, ReferenceTarget* lineset) { ReplaceReference(i + 1, lineset); }

int Zvr3Line::RelinkMaterials() {
  MtlList scene;
  // Gathers every material assigned to nodes in the scene, starting from the root.
  CollectNodeMtls(GetCOREInterface()->GetRootNode(), scene);
  int added = 0;
  for (int s = 0; s < int(linesets_.size()); ++s) {
    Zvr3Lineset* lineset = linesets_[s];
    if (!lineset) continue;
    std::vector<Mtl*> removal, replacement;
    auto addOnce = [](std::vector<Mtl*>& list, Mtl* m) {
      if (std::find(list.begin(), list.end(), m) == list.end()) list.push_back(m);
    };
    for (int i = 0, n = lineset->GetMtlCount(); i < n; ++i) {
      Mtl* m = lineset->GetMtl(i);
      // Materials that are still in the scene, and empty entries, are left alone.
      if (!m || scene.FindMtl(m) >= 0) continue;
      addOnce(removal, m);
      for (int k = 0; k < scene.Count(); ++k) {
        Mtl* b = scene[k];
        // Example: a line set lists a material named Steel that no node uses, and the scene has
        // another material named Steel: both go to removal and the scene one to replacement, so
        // the count grows by 1.
        if (b && b->GetName() == m->GetName()) {
          addOnce(removal, b);
          addOnce(replacement, b);
        }
      }
    }
    // The same-named materials leave every line set first, so none ends up in two.
    for (Zvr3Lineset* other : linesets_)
      if (other && !removal.empty()) other->RemoveMtls(removal);
    if (!replacement.empty()) {
      // The append is kept out of the macro recorder.
      MacroRecorderOff off;
      lineset->AppendMtls(replacement);
    }
    // The return value is the total number of materials appended across all line sets.
    added += int(replacement.size());
  }
  return added;
}

// ---------------------------------------------------------------------------------------
// stroke seed

int Zvr3Line::GetStrokeSeed(int i, TimeValue t) {
  // Without a block the seed is 0.
  if (!pblock_) return 0;
  const int seed = pblock_->GetInt(kLineSeed, t);
  const int count = int(linesets_.size());
  // An index out of range, or automatic reseeding off, gives the plain seed.
  if (i < 0 || i >= count || !pblock_->GetInt(kLineRndAuto, t)) return seed;
  const int interval = pblock_->GetInt(kLineRndInterval, t);
  if (interval <= 0) return seed;
  int offset = 0;
  // Offsets apply only with move detection on and only when the table still has the size they were
  // made for.
  if (pblock_->GetInt(kLineRndMoveDetect, t) && int(seedOffsets_.size()) == count)
    offset = seedOffsets_[i];
  // Single precision, in exactly this order, so every build steps the seed on the same frame.
  const float fps = float(GetCOREInterface()->GetFrameRate());
  float v = fps * float(t);
  // Example with a frame rate of 30, t = 160 and no offset: 30 × 160 = 4800, times the factor
  // gives 1.0, plus 0.5 is 1.5; with interval 2 this is 0.75, so int() gives 0 and the seed is
  // unchanged.
  v = v * 0.00020833334f;
  v = v + 0.5f;
  v = v - float(offset);
  v = v / float(interval);
  // int() truncates toward zero, so a negative v from a large offset also gives a step of 0 or
  // above -1.
  return seed + int(v);
}

void Zvr3Line::OnRenderNotify(void* param, NotifyInfo* info) {
  auto* effect = static_cast<Zvr3Line*>(param);
  if (!effect || !info) return;
  if (info->intcode == NOTIFY_PRE_RENDER)
    effect->OnPreRender();
  else if (info->intcode == NOTIFY_PRE_RENDERFRAME)
    effect->OnPreRenderFrame(static_cast<RenderGlobalContext*>(info->callParam));
}

// Each render starts with one zero offset per line set, which is the size GetStrokeSeed and
// OnPreRenderFrame check for.
void Zvr3Line::OnPreRender() { seedOffsets_.assign(linesets_.size(), 0); }

void Zvr3Line::OnPreRenderFrame(RenderGlobalContext* gc) {
  if (!gc || !pblock_) return;
  const TimeValue t = gc->time;
  // Offsets advance only when the effect is active and both automatic reseeding and move detection
  // are on at this frame.
  if (!GetActive(t) || !pblock_->GetInt(kLineRndAuto, t) || !pblock_->GetInt(kLineRndMoveDetect, t))
    return;
  const int n = int(linesets_.size());
  // A table that changed size since pre-render leaves the offsets untouched.
  if (int(seedOffsets_.size()) != n) return;
  std::vector<bool> moved(n, false);
  LinesetAssignment assignment;
  // The assignment maps each render instance to the line set of its node and those of its
  // sub-materials.
  assignment.Build(this, gc, t);
  RenderMoveDetector& detector = TheRenderMoveDetector();
  detector.BeginFrame(gc);
  auto mark = [&](int index) {
    if (index >= 0 && index < n) moved[index] = true;
  };
  for (int k = 0, count = gc->NumRenderInstances(); k < count; ++k) {
    if (!detector.IsMoved(k)) continue;
    const LinesetAssignment::Instance* record = assignment.Get(k);
    if (!record) continue;
    mark(record->nodeLineset);
    // A moved instance marks its node's line set and every line set reached through its
    // sub-materials.
    for (int index : record->subMtlLinesets) mark(index);
  }
  // A line set none of whose objects moved keeps its seed: its offset holds it back a frame.
  for (int i = 0; i < n; ++i)
    if (!moved[i]) ++seedOffsets_[i];
  assignment.Clear();
}

// ---------------------------------------------------------------------------------------
// settings and engine stages

int Zvr3Line::GetRenderElementOnly(TimeValue t) { return pblock_ ? pblock_->GetInt(kLineRenderElementOnly, t) : 0; }
// Without a block, each getter returns the same default as its parameter definition.
int Zvr3Line::GetOverSampling(TimeValue t) { return pblock_ ? pblock_->GetInt(kLineOverSampling, t) : 2; }
float Zvr3Line::GetAntiAliasSize(TimeValue t) { return pblock_ ? pblock_->GetFloat(kLineAntiAliasSize, t) : 1.0f; }
float Zvr3Line::GetOutsideLength(TimeValue t) { return pblock_ ? pblock_->GetFloat(kLineOutsideLength, t) : 150.0f; }
int Zvr3Line::GetLineSizeType(TimeValue t) { return pblock_ ? pblock_->GetInt(kLineSizeType, t) : 1; }
void Zvr3Line::SetLineSizeType(TimeValue t, int type) {
  if (pblock_) pblock_->SetValue(kLineSizeType, t, type);
}

int Zvr3Line::BuildEdges(TimeValue t, RenderGlobalContext* gc, CheckAbortCallback* cb) {
  // Each engine stage returns 0 when there is no engine.
  return engine_ ? engine_->BuildEdges(this, t, gc, cb, nullptr) : 0;
}
int Zvr3Line::LinkEdges(TimeValue t, CheckAbortCallback* cb) {
  return engine_ ? engine_->LinkEdges(t, cb) : 0;
}
int Zvr3Line::DrawLines(TimeValue t, Bitmap* bm, CheckAbortCallback* cb) {
  return engine_ ? engine_->DrawLines(t, bm, cb, nullptr) : 0;
}
