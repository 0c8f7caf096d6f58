/*
 * Drives the dialog procedures of a line set's rollouts. The basic rollout holds a visible/hidden
 * tab and hosts two child maps: the edge child and the brush child. The reduction rollout hosts
 * the reduction child, and the edge child's buttons put brushes into the line set's slots. The
 * Find* functions reach an open procedure through map 0 of the matching block. The shared
 * visibilityOnShow picks the bank the tab opens on and the bank the reduction child acts on.
 * Children are kept, rebound or rebuilt when a bank is shown, and their pointers are cleared when
 * their windows are destroyed.
 */
#include "lines/lineset_rollouts.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "coreinterface.h"
#include "curve.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "frame/text.h"
#include "hold.h"
#include "hostui.h"
#include "frame/curve_clipboard.h"
#include "lines/brush_params.h"
#include "modifier.h"
#include "lines/line_effect.h"
#include "resource.h"

namespace {

// Bank index, 0 visible or 1 hidden. The tab selects it on init, and the reduction child's
// enables, curves, copy and paste use its damp block and curves rather than a bank of their own.
int visibilityOnShow = 0;

// Brush buttons of the edge rollout, by edge kind 1 to 6.
constexpr int kBrushButtons[7] = {0,
                                  IDC_EDGE_BRUSH_OUTLINE,
                                  IDC_EDGE_BRUSH_OBJECT,
                                  IDC_EDGE_BRUSH_ISECT,
                                  IDC_EDGE_BRUSH_SMOOTH,
                                  IDC_EDGE_BRUSH_MATID,
                                  IDC_EDGE_BRUSH_NORMAL};

// Edit and spinner controls of the normal angle range. UpdateWireControls enables them only when a
// brush draws normal edges and wire mode is off.
constexpr int kAngleControls[] = {IDC_EDGE_NORMAL_MIN_EDIT, IDC_EDGE_NORMAL_MIN_SPIN,
                                  IDC_EDGE_NORMAL_MAX_EDIT, IDC_EDGE_NORMAL_MAX_SPIN};

// Calls EnableWindow only when the state differs, so repeated updates leave the control alone. An
// id with no control is passed over.
void EnableControl(HWND window, int id, bool on) {
  HWND control = GetDlgItem(window, id);
  if (control && bool(IsWindowEnabled(control)) != on) EnableWindow(control, on ? TRUE : FALSE);
}

// Like EnableControl, this changes the check state only when it differs from the wanted one.
void CheckControl(HWND window, int id, bool on) {
  const UINT state = on ? BST_CHECKED : BST_UNCHECKED;
  if (IsDlgButtonChecked(window, id) != state) CheckDlgButton(window, id, state);
}

// The procedure of a block's open map 0, when it is of type P.
template <class P>
P* ProcOf(IParamBlock2* block) {
  // Null when there is no block, no map 0, or the map has no window (rollout closed). The
  // dynamic_cast gives null for a procedure of another type.
  IParamMap2* map = block ? block->GetMap(0) : nullptr;
  return map && map->GetHWnd() ? dynamic_cast<P*>(map->GetUserDlgProc()) : nullptr;
}

// The top of a control of the rollout, as an offset from the rollout window's top.
POINT OffsetOf(HWND rollout, int frame) {
  // Only the vertical offset is measured, and x is always 0. For example, a rollout top at screen
  // y 300 and a frame top at 340 give (0, 40).
  RECT r{}, f{};
  GetWindowRect(rollout, &r);
  GetWindowRect(GetDlgItem(rollout, frame), &f);
  return POINT{0, f.top - r.top};
}

// True while the map is still map 0 of its block, which is how the children tell that a stored
// child pointer still belongs to a shown map.
bool IsLiveMap(IParamMap2* map, IParamBlock2* block) {
  return map && block && block->GetMap(0) == map;
}

// The brush's own rollout for line sets.
IParamMap2* MakeBrushChild(Zvr3Brush* brush, IParamMap2* parent, Zvr3Lineset* owner, POINT offset) {
  return brush->CreateLinesetRollout(parent, owner, offset);
}

// The line set a brush's line-set rollout was made for, null for another map.
ReferenceTarget* BrushChildOwner(Zvr3Brush* brush, IParamMap2* map) {
  return brush->GetLinesetRolloutOwner(map);
}

// Checks superclass and class ID before the cast, so another texmap class is never treated as a
// brush; null in gives null.
Zvr3Brush* AsBrush(ReferenceTarget* target) {
  if (!target || target->SuperClassID() != TEXMAP_CLASS_ID || target->ClassID() != BRUSH_CLASS_ID)
    return nullptr;
  return dynamic_cast<Zvr3Brush*>(target);
}

// Reduction parameters by group (0 size, 1 alpha); the k-th ids of the groups correspond.
constexpr ParamID kReductionGroups[2][5] = {
    {kZScaleEnable, kZScaleMin, kZScaleMax, kZScaleObjectEnable, kZScaleObjectNode},
    {kZAlphaEnable, kZAlphaMin, kZAlphaMax, kZAlphaObjectEnable, kZAlphaObjectNode},
};
// Clipboard kinds for the size and alpha groups. Copy stores one of them, and paste uses the
// stored kind to pick which group's ids to read from the copied block.
constexpr int kClipSize = 8;
constexpr int kClipAlpha = 9;

// The block's reference that holds a parameter's controller, -1 when it has none.
int ControllerRef(IParamBlock2* block, ParamID id) {
  // Linear search of the block's references for the parameter's controller object.
  Control* c = block->GetController(id);
  if (!c) return -1;
  for (int i = 0; i < block->NumRefs(); ++i)
    if (block->GetReference(i) == c) return i;
  return -1;
}

// Gives to's parameter the value and animation of from's parameter (not undoable: to is a
// fresh copy nobody references yet).
void AssignParam(IParamBlock2* to, ParamID toId, IParamBlock2* from, ParamID fromId, TimeValue t) {
  // Nothing happens when the parameter types differ or the value cannot be read at t. An animated
  // source gets a controller made in to if needed, found again, and replaced by a clone of the
  // source's controller hierarchy; the return skips SetValue because the controller carries the
  // animation. An unanimated source clears any controller in to, so the plain value set at t
  // holds.
  PB2Value value;
  Interval valid = FOREVER;
  if (from->GetParameterType(fromId) != to->GetParameterType(toId)) return;
  if (!from->GetValue(fromId, t, value, valid)) return;
  Control* animation = from->GetController(fromId);
  const int ref = ControllerRef(to, toId);
  if (animation) {
    if (ref < 0) to->AssignController(toId);
    const int slot = ControllerRef(to, toId);
    if (slot >= 0) {
      to->ReplaceReference(slot, CloneRefHierarchy(animation));
      return;
    }
  } else if (ref >= 0) {
    to->ReplaceReference(ref, nullptr);
  }
  to->SetValue(toId, t, value);
}

}  // namespace

int GetVisibilityOnShow() { return visibilityOnShow; }
// Clamps to a bank index; for example 5 gives 1, and 0 or -3 give 0.
void SetVisibilityOnShow(int v) { visibilityOnShow = v >= 1 ? 1 : 0; }

Zvr3LinesetBasicDlgProc* FindBasicRollout(Zvr3Lineset* lineset) {
  // A procedure reached through this line set's block but holding another line set gives null.
  auto* proc = lineset ? ProcOf<Zvr3LinesetBasicDlgProc>(lineset->GetBlock(kRefBasic)) : nullptr;
  return proc && proc->GetLineset() == lineset ? proc : nullptr;
}

Zvr3LinesetDamprollDlgProc* FindDamprollRollout(Zvr3Lineset* lineset) {
  auto* proc = lineset ? ProcOf<Zvr3LinesetDamprollDlgProc>(lineset->GetBlock(kRefDampRoll)) : nullptr;
  return proc && proc->GetLineset() == lineset ? proc : nullptr;
}

// No line-set check here; the edge and reduction procedures are matched by their block alone.
Zvr3LinesetEdgeDlgProc* FindEdgeRollout(Zvr3Lineset* lineset, int visibility) {
  return lineset ? ProcOf<Zvr3LinesetEdgeDlgProc>(lineset->GetEdgeBlock(visibility)) : nullptr;
}

Zvr3LinesetDampDlgProc* FindDampRollout(Zvr3Lineset* lineset, int visibility) {
  return lineset ? ProcOf<Zvr3LinesetDampDlgProc>(lineset->GetDampBlock(visibility)) : nullptr;
}

// ---------------------------------------------------------------------------------------
// basic rollout

INT_PTR Zvr3LinesetBasicDlgProc::DlgProc(TimeValue, IParamMap2*, HWND window, UINT message,
                                         WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      window_ = window;
      HWND tab = GetDlgItem(window, IDC_LS_TAB);
      // Inserts the visible tab, then the hidden tab; a missing string gives an empty label. The
      // tab index is the bank index passed on to ShowVisibility.
      for (int i = 0; i < 2; ++i) {
        MSTR text = GetString(i == 0 ? IDS_LS_TAB_VISIBLE : IDS_LS_TAB_HIDDEN)
                        ? GetString(i == 0 ? IDS_LS_TAB_VISIBLE : IDS_LS_TAB_HIDDEN)
                        : _T("");
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        TabCtrl_InsertItem(tab, i, &item);
      }
      TabCtrl_SetCurSel(tab, visibilityOnShow);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header && header->idFrom == IDC_LS_TAB && header->code == TCN_SELCHANGE) {
        const int v = TabCtrl_GetCurSel(header->hwndFrom);
        // TabCtrl_GetCurSel gives -1 when nothing is selected; that case changes nothing.
        if (lineset_ && v >= 0) lineset_->ShowVisibility(v);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      // Commands from the tab control are claimed as handled; all others are left to the map.
      return LOWORD(wParam) == IDC_LS_TAB;
    case WM_DESTROY:
      // The children go with this window.
      window_ = nullptr;
      brushChild_ = edgeChild_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void LinesetRolloutProc::SetThing(ReferenceTarget* thing) {
  // A thing that is not a line set is ignored, and the previous line set stays.
  if (IsZvr3Lineset(thing)) lineset_ = static_cast<Zvr3Lineset*>(thing);
}

void Zvr3LinesetBasicDlgProc::ShowEdgeChild(IParamBlock2* block, IParamMap2* map) {
  // A live child already showing this block is kept; any other live child is destroyed and a new
  // one built.
  const bool live = edgeChild_ && edgeChild_->GetHWnd() && IsLiveMap(edgeChild_, edgeChild_->GetParamBlock());
  if (live && edgeChild_->GetParamBlock() == block) return;
  if (live) DestroyChildRParamMap2(edgeChild_);
  edgeChild_ = nullptr;
  if (!block || !map || !window_ || !lineset_) return;
  // The bank is found by matching the block against both edge blocks. A block of neither bank
  // gives no child, and the child is placed at the edge frame's offset.
  int v = -1;
  for (int i = 0; i < LINE_VISIBILITY_COUNT; ++i)
    if (lineset_->GetEdgeBlock(i) == block) v = i;
  if (v < 0) return;
  const POINT offset = OffsetOf(window_, IDC_LS_EDGE_FRAME);
  edgeChild_ = CreateChildRParamMap2(0, block, GetLineRollupHost(), GetModuleInstance(), map,
                                     MAKEINTRESOURCE(IDD_LINESET_EDGE), _T(""),
                                     new Zvr3LinesetEdgeDlgProc(lineset_, v, offset));
  if (edgeChild_) ShowWindow(edgeChild_->GetHWnd(), SW_SHOW);
}

void Zvr3LinesetBasicDlgProc::ShowBrushChild(Zvr3Brush* brush, IParamMap2* map) {
  IParamBlock2* block = brush ? brush->GetParamBlock(0) : nullptr;
  IParamBlock2* shown = brushChild_ ? brushChild_->GetParamBlock() : nullptr;
  const bool live = brushChild_ && brushChild_->GetHWnd();
  // Kept only when the same brush block is shown and the brush reports this child as its rollout
  // for this line set.
  if (live && block && shown == block) {
    auto* owner = dynamic_cast<Zvr3Brush*>(block->GetOwner());
    if (owner && BrushChildOwner(owner, brushChild_) == lineset_) return;
  }
  // Before destroying the child, the brush that owns the shown block forgets it as its line-set
  // map, so the brush keeps no pointer to a destroyed map.
  if (live) {
    if (auto* owner = shown ? AsBrush(dynamic_cast<ReferenceTarget*>(shown->GetOwner())) : nullptr)
      if (owner->GetLinesetMap() == brushChild_) owner->SetLinesetMap(nullptr);
    DestroyChildRParamMap2(brushChild_);
  }
  brushChild_ = nullptr;
  if (!block || !map || !window_ || !lineset_) return;
  brushChild_ = MakeBrushChild(brush, map, lineset_, OffsetOf(window_, IDC_LS_BRUSH_FRAME));
}

// Rebinds the open brush child to another brush without rebuilding it: the old brush gives up the
// map, the new brush takes it, and the map's block and thing switch over. A child with no window
// is just forgotten.
void Zvr3LinesetBasicDlgProc::ReplaceBrushChild(ReferenceTarget* target) {
  if (!brushChild_ || !brushChild_->GetHWnd()) {
    brushChild_ = nullptr;
    return;
  }
  IParamBlock2* shown = brushChild_->GetParamBlock();
  Zvr3Brush* old = shown ? AsBrush(dynamic_cast<ReferenceTarget*>(shown->GetOwner())) : nullptr;
  if (old && old->GetLinesetMap() == brushChild_) old->SetLinesetMap(nullptr);
  Zvr3Brush* brush = AsBrush(target);
  IParamBlock2* block = brush ? brush->GetParamBlock(0) : nullptr;
  // Without a brush the child stays as it is until the bank is shown again.
  if (!block) return;
  brush->SetLinesetMap(brushChild_);
  brushChild_->SetParamBlock(block);
  brushChild_->SetThing(brush);
}

// ---------------------------------------------------------------------------------------
// reduction rollout

INT_PTR Zvr3LinesetDamprollDlgProc::DlgProc(TimeValue, IParamMap2*, HWND window, UINT message,
                                            WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    window_ = window;
    return TRUE;
  }
  if (message == WM_DESTROY) {
    window_ = nullptr;
    dampChild_ = nullptr;
  }
  return FALSE;
}

// Same keep-or-rebuild rule as ShowEdgeChild, though the reduction procedure is given no bank.
void Zvr3LinesetDamprollDlgProc::ShowDampChild(IParamBlock2* block, IParamMap2* map) {
  const bool live = dampChild_ && dampChild_->GetHWnd() && IsLiveMap(dampChild_, dampChild_->GetParamBlock());
  if (live && dampChild_->GetParamBlock() == block) return;
  if (live) DestroyChildRParamMap2(dampChild_);
  dampChild_ = nullptr;
  if (!block || !map || !window_ || !lineset_) return;
  dampChild_ = CreateChildRParamMap2(0, block, GetLineRollupHost(), GetModuleInstance(), map,
                                     MAKEINTRESOURCE(IDD_LINESET_DAMP), _T(""),
                                     new Zvr3LinesetDampDlgProc(lineset_));
  if (!dampChild_) return;
  HWND child = dampChild_->GetHWnd();
  ShowWindow(child, SW_SHOW);
  RECT r{};
  GetWindowRect(child, &r);
  // Moves the child to the top left of its parent and grows it by one pixel each way; a 200 by 150
  // window becomes 201 by 151 at (0, 0).
  MoveWindow(child, 0, 0, r.right - r.left + 1, r.bottom - r.top + 1, TRUE);
}

// ---------------------------------------------------------------------------------------
// reduction child

INT_PTR Zvr3LinesetDampDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND window, UINT message,
                                        WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      window_ = window;
      UpdateEnable(t);
      return TRUE;
    case WM_DESTROY:
      window_ = nullptr;
      return FALSE;
    case WM_COMMAND:
      // Only button clicks act; the curve buttons open the bank's curve editor, and copy and paste
      // pass their group's clipboard kind.
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case IDC_DAMP_SIZE_CURVE:
          OpenCurve(false);
          return TRUE;
        case IDC_DAMP_ALPHA_CURVE:
          OpenCurve(true);
          return TRUE;
        case IDC_DAMP_SIZE_COPY:
          CopyReduction(kClipSize);
          return TRUE;
        case IDC_DAMP_ALPHA_COPY:
          CopyReduction(kClipAlpha);
          return TRUE;
        case IDC_DAMP_SIZE_PASTE:
          PasteReduction(kClipSize);
          return TRUE;
        case IDC_DAMP_ALPHA_PASTE:
          PasteReduction(kClipAlpha);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

void Zvr3LinesetDampDlgProc::UpdateEnable(TimeValue t) {
  if (!lineset_ || !window_) return;
  // Uses the damp block of visibilityOnShow and does nothing while that block has no open map.
  IParamBlock2* pb = lineset_->GetDampBlock(visibilityOnShow);
  IParamMap2* map = pb ? pb->GetMap(0) : nullptr;
  if (!map) return;
  struct Group {
    ParamID enable, min, max, objectEnable, node;
    int curveButton;
  };
  const Group groups[] = {
      {kZScaleEnable, kZScaleMin, kZScaleMax, kZScaleObjectEnable, kZScaleObjectNode, IDC_DAMP_SIZE_CURVE},
      {kZAlphaEnable, kZAlphaMin, kZAlphaMax, kZAlphaObjectEnable, kZAlphaObjectNode, IDC_DAMP_ALPHA_CURVE},
  };
  // In each group the enable switch gates min, max, the object switch and the curve button. The
  // node picker also needs the object switch on.
  for (const Group& g : groups) {
    const bool on = pb->GetInt(g.enable, t) != 0;
    map->Enable(g.min, on);
    map->Enable(g.max, on);
    map->Enable(g.objectEnable, on);
    EnableControl(window_, g.curveButton, on);
    map->Enable(g.node, on && pb->GetInt(g.objectEnable, t) != 0);
  }
}

// The title is the line-set name, cut to 200 characters, then " / " and the curve kind. The editor
// is activated, zoomed to its extents and focused when it has a window.
void Zvr3LinesetDampDlgProc::OpenCurve(bool alpha) {
  if (!lineset_) return;
  const int v = visibilityOnShow;
  ICurveCtl* control = alpha ? lineset_->GetAlphaCurveControl(v) : lineset_->GetSizeCurveControl(v);
  if (!control) return;
  // A long line-set name is cut; the title stays within its buffer.
  MSTR name = lineset_->GetName();
  if (name.size() > 200) name.resize(200);
  const TCHAR* kind = GetString(alpha ? IDS_LS_CURVE_ALPHA : IDS_LS_CURVE_SIZE);
  MSTR title = name + _T(" / ") + (kind ? kind : _T(""));
  control->SetTitle(title.c_str());
  control->SetActive(TRUE);
  control->ZoomExtents();
  if (HWND editor = GetCurveEditorWindow(control)) SetFocus(editor);
}

void Zvr3LinesetDampDlgProc::CopyReduction(int kind) {
  if (!lineset_ || (kind != kClipSize && kind != kClipAlpha)) return;
  const int v = visibilityOnShow;
  // Curve references of a bank are interleaved, two per bank: hidden alpha is
  // kRefAlphaCurveVisible + 2 = 9, hidden size is 6 + 2 = 8. The whole damp block goes to the
  // clipboard with the curve.
  const int curve = (kind == kClipSize ? kRefSizeCurveVisible : kRefAlphaCurveVisible) + 2 * v;
  CurveClipboardCopy(kind, lineset_->GetReference(kRefDampVisible + v), lineset_->GetReference(curve));
}

// A copy of either group may be pasted into either group. The k-th ids of kReductionGroups match,
// so a size copy pasted into alpha fills kZAlphaEnable from kZScaleEnable, and so on.
void Zvr3LinesetDampDlgProc::PasteReduction(int kind) {
  const int from = CurveClipboardKind();
  if (!lineset_ || (kind != kClipSize && kind != kClipAlpha)) return;
  if (from != kClipSize && from != kClipAlpha) return;
  const int v = visibilityOnShow;
  IParamBlock2* target = lineset_->GetDampBlock(v);
  // Clipboard item 0 is a copy of the damp block and only supplies values. Item 1 is the curve,
  // which is pasted into the line set.
  ReferenceTarget* copied = CurveClipboardClone(0);
  auto* source = dynamic_cast<IParamBlock2*>(copied);
  auto freeCopy = [&copied]() {
    // The copy only carried the values over; nothing keeps it.
    HoldSuspend suspend;
    if (copied) copied->DeleteMe();
    copied = nullptr;
  };
  // The hidden bank's blocks have a descriptor of their own with the same ids.
  if (!source || !target) {
    freeCopy();
    return;
  }
  // Values go into a clone of the bank's block, so the live block changes only through the
  // undoable PasteReference below.
  auto* edited = dynamic_cast<IParamBlock2*>(CloneRefHierarchy(target));
  if (!edited) {
    freeCopy();
    return;
  }
  const TimeValue t = GetCOREInterface()->GetTime();
  {
    // With holding and macro recording off, the assignments into the unreferenced clone make no
    // undo steps and no script lines.
    HoldSuspend suspend;
    macroRecorder->Disable();
    const ParamID* to = kReductionGroups[kind == kClipAlpha ? 1 : 0];
    const ParamID* src = kReductionGroups[from == kClipAlpha ? 1 : 0];
    for (int k = 0; k < 5; ++k) AssignParam(edited, to[k], source, src[k], t);
    macroRecorder->Enable();
  }
  freeCopy();
  ReferenceTarget* curve = CurveClipboardClone(1);
  // Example: an alpha paste into the hidden bank gives 6 + 2 + 1 = 9.
  const int curveRef = kRefSizeCurveVisible + 2 * v + (kind == kClipAlpha ? 1 : 0);
  // One hold covers both replacements, so a single undo restores the block and the curve together.
  theHold.Begin();
  PasteReference(lineset_, kRefDampVisible + v, edited);
  if (curve) PasteReferenceWithCallback(lineset_, curveRef, curve, nullptr, nullptr);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

// ---------------------------------------------------------------------------------------
// edge child

Zvr3LinesetEdgeDlgProc::Zvr3LinesetEdgeDlgProc(Zvr3Lineset* lineset, int visibility, POINT offset)
    : lineset_(lineset), visibility_(visibility), offset_(offset), timeChange_(this) {
  // The callback is registered for the whole life of the procedure and removed in the destructor.
  GetCOREInterface7()->RegisterTimeChangeCallback(&timeChange_);
}

Zvr3LinesetEdgeDlgProc::~Zvr3LinesetEdgeDlgProc() {
  GetCOREInterface7()->UnRegisterTimeChangeCallback(&timeChange_);
}

INT_PTR Zvr3LinesetEdgeDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND window, UINT message,
                                        WPARAM wParam, LPARAM lParam) {
  // window_ is set before HandleButtonMessage, because GetButton reads it while the buttons are
  // set up.
  if (message == WM_INITDIALOG) window_ = window;
  if (HandleButtonMessage(window, message, wParam, lParam)) return TRUE;
  switch (message) {
    case WM_INITDIALOG: {
      window_ = window;
      RECT r{};
      GetClientRect(window, &r);
      // Places the child inside its parent at the offset given by the basic rollout, one pixel
      // larger each way than its client area.
      const int left = std::min(r.left, r.right) + offset_.x;
      const int top = std::min(r.top, r.bottom) + offset_.y;
      MoveWindow(window, left, top, std::abs(r.right - r.left) + 1, std::abs(r.bottom - r.top) + 1, FALSE);
      UpdateWireControls(t);
      return TRUE;
    }
    case WM_DESTROY:
      window_ = nullptr;
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The wire and angle radio buttons set kEdgeNormalWire to 1 and 0. Clicking the already
      // chosen one opens no undo step.
      if (id != IDC_EDGE_WIRE && id != IDC_EDGE_ANGLE) return FALSE;
      IParamBlock2* pb = lineset_ ? lineset_->GetEdgeBlock(visibility_) : nullptr;
      const int wire = id == IDC_EDGE_WIRE ? 1 : 0;
      if (!pb || pb->GetInt(kEdgeNormalWire, t) == wire) return TRUE;
      theHold.Begin();
      pb->SetValue(kEdgeNormalWire, t, wire);
      theHold.Accept(GetString(IDS_UNDO_PARAMETER));
      return TRUE;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // Dragging over the child scrolls the rollup like dragging its parent.
      const int x = short(LOWORD(lParam)) + offset_.x;
      const int y = short(HIWORD(lParam)) + offset_.y;
      SendMessage(GetParent(window), message, wParam, MAKELPARAM(x, y));
      return FALSE;
    }
    default:
      return FALSE;
  }
}

void Zvr3LinesetEdgeDlgProc::UpdateWireControls(TimeValue t) {
  IParamBlock2* pb = lineset_ ? lineset_->GetEdgeBlock(visibility_) : nullptr;
  if (!pb || !window_) return;
  // Both radio buttons are checked to match the stored value, whether or not they are enabled.
  const bool wire = pb->GetInt(kEdgeNormalWire, t) != 0;
  CheckControl(window_, IDC_EDGE_WIRE, wire);
  CheckControl(window_, IDC_EDGE_ANGLE, !wire);
  Zvr3Brush* brush = nullptr;
  // The normal kind draws with its own slot when its respective switch is on, else with the main
  // slot. With normal edges off, or with an empty slot, every wire and angle control is disabled.
  if (pb->GetInt(kEdgeNormal, t))
    brush = lineset_->GetSlotBrush(visibility_, pb->GetInt(kRespectiveNormalEnable, t) ? EDGE_NORMAL : EDGE_MAIN);
  EnableControl(window_, IDC_EDGE_WIRE, brush != nullptr);
  EnableControl(window_, IDC_EDGE_ANGLE, brush != nullptr);
  for (int id : kAngleControls) EnableControl(window_, id, brush && !wire);
}

HWND Zvr3LinesetEdgeDlgProc::GetButton(int i) {
  // Button indexes are edge kinds 1 to 6; index 0 and any other value give null.
  return window_ && i >= 1 && i <= 6 ? GetDlgItem(window_, kBrushButtons[i]) : nullptr;
}

ReferenceTarget* Zvr3LinesetEdgeDlgProc::GetButtonObject(int i) {
  // BrushSlot gives -1 for a pair without a slot, and that reads as an empty button.
  const int ref = lineset_ ? Zvr3Lineset::BrushSlot(visibility_, i) : -1;
  return ref >= 0 ? lineset_->GetReference(ref) : nullptr;
}

void Zvr3LinesetEdgeDlgProc::SetButtonObject(int i, ReferenceTarget* object) {
  // An invalid pair names no reference.
  const int ref = Zvr3Lineset::BrushSlot(visibility_, i);
  if (lineset_ && ref >= 0) lineset_->ReplaceReference(ref, object);
}

const TCHAR* Zvr3LinesetEdgeDlgProc::GetButtonCaption(int i) {
  auto* brush = dynamic_cast<MtlBase*>(GetButtonObject(i));
  // The caption is kept in a member so the returned pointer stays valid until the next call. An
  // empty slot, or an object that is not a MtlBase, shows "None".
  caption_ = brush ? brush->GetName() : MSTR(_T("None"));
  return caption_.c_str();
}

// Every button takes brushes only, whatever its kind.
Class_ID Zvr3LinesetEdgeDlgProc::GetAcceptedClassID(int) { return BRUSH_CLASS_ID; }

SClass_ID Zvr3LinesetEdgeDlgProc::GetAcceptedSuperClassID(int) { return TEXMAP_CLASS_ID; }

