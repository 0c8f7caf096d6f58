/*
 * Dialog procedures for the brush rollout. Zvr3BrushDlgProc runs the blend combo, the two map
 * buttons, the button that holds the brush's detail, and the two spinners that edit the detail's
 * basic-block parameters. Each edit is wrapped in an undo hold, and a spinner drag is kept open as
 * one hold from button-down to button-up. The line-set variant shifts the rollout by offset_,
 * turns the button into a link to an editor window, and assigns the dropped brush to the line
 * set's main slot. Both also drive the preview inherited from BrushPreviewDlgProc through
 * RequestRedraw.
 */
#include "lines/brush_rollouts.h"

#include <algorithm>
#include <cstdlib>

#include "control.h"
#include "coreinterface.h"
#include "custcont.h"
#include "frame/blend_modes.h"
#include "frame/strings.h"
#include "hold.h"
#include "hostui.h"
#include "lines/brush_editor.h"
#include "lines/lineset.h"
#include "lines/lineset_rollouts.h"
#include "modifier.h"
#include "resource.h"

// The order matters: row k of kControls in SetupDetailSpinners holds the edit and spinner of entry
// k.
const ParamID BrushRolloutDetailParams[2] = {kTipStretch, kTipAngle};

namespace {

const TCHAR* UndoLabel() {
  const TCHAR* s = GetString(IDS_UNDO_PARAMETER);
  // An empty label stands in when the string resource is missing, so the hold always gets a valid
  // string.
  return s ? s : _T("");
}

bool IsDetailParam(ParamID id) {
  for (ParamID p : BrushRolloutDetailParams)
    if (p == id) return true;
  return false;
}

// The detail parameter's definition when it has a spinner, else null.
ParamDef* DetailSpinnerDef(Zvr3BrushDetail* detail, ParamID id) {
  IParamBlock2* block = detail ? detail->GetBlock(kDetailRefBasic) : nullptr;
  ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
  ParamDef* d = desc ? desc->GetParamDef(id) : nullptr;
  // At least two ui ids are required, because callers read ids[0] as the edit and ids[1] as the
  // spinner.
  return d && d->ui.type == UI_SPINNER && d->ui.ids.size() >= 2 ? d : nullptr;
}

// The map's name with its class, as the host's browsers show a map.
MSTR FullName(Texmap* map) {
  if (!map) return MSTR();
  MSTR cls;
  map->GetClassName(cls);
  // A map named N of class C yields "N (C)"; no map yields an empty string.
  return map->GetName() + _T(" (") + cls + _T(")");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Zvr3BrushDlgProc

Zvr3BrushDlgProc::Zvr3BrushDlgProc(Zvr3Brush* brush) : BrushPreviewDlgProc(IDC_BRUSH_PREVIEW), brush_(brush) {}

Zvr3BrushDlgProc::~Zvr3BrushDlgProc() {
  // A drag that never ended keeps no hold open.
  if (dragHold_) theHold.Accept(UndoLabel());
}

Zvr3BrushDetail* Zvr3BrushDlgProc::GetPreviewDetail() { return brush_ ? brush_->GetDetail() : nullptr; }

INT_PTR Zvr3BrushDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                  WPARAM wParam, LPARAM lParam) {
  // Each handler that claims a message ends the processing here, so the button and preview
  // handlers see every message before the switch does.
  if (HandleButtonMessage(window, message, wParam, lParam)) return 1;
  if (HandleMessage(window, message, wParam)) return 1;

  switch (message) {
    case WM_INITDIALOG:
      // The combo is filled before UpdateBlendCombo selects the stored index, which would
      // otherwise select nothing.
      FillBlendModeCombo(GetDlgItem(window, IDC_BRUSH_BLEND));
      UpdateBlendCombo();
      UpdateButtons();
      SetupDetailSpinners(t);
      return 1;

    case WM_DESTROY:
      if (brush_) brush_->ForgetMap(map);
      return 0;

    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (code == BN_CLICKED) {
        if (id == IDC_BRUSH_COLOR_MAP || id == IDC_BRUSH_SIZE_MAP) {
          // Returning 1 marks the click as handled; clicks on other buttons return 0 so the
          // parameter map can process them.
          OpenMapBrowser(id == IDC_BRUSH_COLOR_MAP ? kBrushColorMap : kBrushSizeMap, t);
          return 1;
        }
        return 0;
      }
      if (code == CBN_SELCHANGE && id == IDC_BRUSH_BLEND) {
        IParamBlock2* block = brush_ ? brush_->GetBlock() : nullptr;
        // For WM_COMMAND the lParam is the combo's handle; the dialog lookup covers a message sent
        // without one.
        const int sel = int(SendMessage(HWND(lParam) ? HWND(lParam) : GetDlgItem(window, id), CB_GETCURSEL, 0, 0));
        // No selection (-1) is no mode: the stored mode stays and the combo shows it again.
        if (!block || sel < 0 || sel > 15) {
          UpdateBlendCombo();
          return 0;
        }
        // Picking the mode that is already stored writes nothing and adds no undo entry.
        if (sel != block->GetInt(kBrushBlend, 0)) {
          theHold.Begin();
          block->SetValue(kBrushBlend, 0, sel);
          theHold.Accept(UndoLabel());
        }
        return 0;
      }
      return 0;
    }

    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (HWND parent = GetParent(window)) SendMessage(parent, message, wParam, lParam);
      return 0;

    case WM_BRUSH_ROLLOUT_REFRESH:
      UpdateButtons();
      return 1;

    case CC_SPINNER_BUTTONDOWN:
      // Only the two detail spinners open a drag hold; the other spinners are left to the
      // parameter map.
      if (DetailParamOfControl(LOWORD(wParam)) >= 0) {
        // The flag keeps a second button-down from nesting another hold inside the one that is
        // open.
        if (!dragHold_) theHold.Begin();
        dragHold_ = true;
        return 1;
      }
      return 0;

    case CC_SPINNER_BUTTONUP: {
      const ParamID id = DetailParamOfControl(LOWORD(wParam));
      if (id < 0) return 0;
      if (dragHold_) {
        dragHold_ = false;
        // A nonzero high word keeps the drag's changes as one undo step; zero rolls them all back.
        if (HIWORD(wParam))
          theHold.Accept(UndoLabel());
        else
          theHold.Cancel();
      }
      // Refreshes the value and key brackets after the drag, including a value restored by the
      // cancel.
      UpdateDetailSpinner(id, t);
      return 1;
    }

    case CC_SPINNER_CHANGE: {
      const ParamID id = DetailParamOfControl(LOWORD(wParam));
      if (id < 0) return 0;
      ISpinnerControl* s = GetISpinner(HWND(lParam) ? HWND(lParam) : GetDlgItem(window, LOWORD(wParam)));
      // Without the spinner interface the message is still claimed, so the parameter map does not
      // handle it.
      if (!s) return 1;
      const float v = s->GetFVal();
      ReleaseISpinner(s);
      SetDetailParam(id, t, v);
      return 1;
    }
  }
  return 0;
}

void Zvr3BrushDlgProc::SetThing(ReferenceTarget* thing) {
  // Anything other than a brush is ignored and the rollout keeps its old brush.
  auto* brush = dynamic_cast<Zvr3Brush*>(thing);
  if (!brush) return;
  brush_ = brush;
  UpdateBlendCombo();
  UpdateButtons();
  const TimeValue t = GetCOREInterface()->GetTime();
  SetupDetailSpinners(t);
  // The drawn snapshot is cleared, so the timer comparison is sure to repaint the preview for the
  // new brush.
  RequestRedraw(true, false);
}

void Zvr3BrushDlgProc::Update(TimeValue t, Interval& valid, IParamMap2* map) {
  // Each rollout update restarts the preview timer and refreshes both detail spinners, since the
  // parameter map does not know about them.
  RequestRedraw(false, false);
  for (ParamID id : BrushRolloutDetailParams) UpdateDetailSpinner(id, t);
}

// --- brush buttons

HWND Zvr3BrushDlgProc::GetButton(int i) {
  HWND w = GetHWnd();
  // Only index 0 has a button; any other index yields null.
  return i == 0 && w ? GetDlgItem(w, IDC_BRUSH_BUTTON) : nullptr;
}

// Every index reports the brush as the owner.
ReferenceTarget* Zvr3BrushDlgProc::GetOwner(int i) { return brush_; }

ReferenceTarget* Zvr3BrushDlgProc::GetButtonObject(int i) {
  return brush_ ? brush_->GetDetail() : nullptr;
}

void Zvr3BrushDlgProc::SetButtonObject(int i, ReferenceTarget* target) {
  if (brush_) brush_->SetDetail(target);
}

const TCHAR* Zvr3BrushDlgProc::GetButtonCaption(int i) {
  Zvr3BrushDetail* detail = brush_ ? brush_->GetDetail() : nullptr;
  // The caption is kept in a member so the returned pointer stays valid after the call.
  caption_ = detail ? detail->GetName() : MSTR();
  return caption_.c_str();
}

Class_ID Zvr3BrushDlgProc::GetAcceptedClassID(int i) { return BRUSH_DETAIL_CLASS_ID; }

SClass_ID Zvr3BrushDlgProc::GetAcceptedSuperClassID(int i) { return TEXMAP_CLASS_ID; }

// --- controls

void Zvr3BrushDlgProc::UpdateBlendCombo() {
  HWND w = GetHWnd();
  HWND combo = w ? GetDlgItem(w, IDC_BRUSH_BLEND) : nullptr;
  if (!combo) return;
  IParamBlock2* block = brush_ ? brush_->GetBlock() : nullptr;
  const int blend = block ? block->GetInt(kBrushBlend, 0) : 0;
  // Without a block the combo shows index 0.
  SendMessage(combo, CB_SETCURSEL, WPARAM(blend), 0);
}

void Zvr3BrushDlgProc::UpdateButtons() {
  HWND w = GetHWnd();
  if (!w) return;
  UpdateAllButtons();
  // UpdateAllButtons runs first. Sub-map 2 goes to the size map's small button and sub-map 1 to
  // the color map's labelled button.
  SetMapButton(brush_ ? brush_->GetSubTexmap(2) : nullptr, GetDlgItem(w, IDC_BRUSH_SIZE_MAP));
  SetMapButtonLabel(brush_ ? brush_->GetSubTexmap(1) : nullptr, GetDlgItem(w, IDC_BRUSH_COLOR_MAP));
}

void Zvr3BrushDlgProc::SetMapButtonLabel(Texmap* map, HWND button) {
  ICustButton* b = GetICustButton(button);
  if (!b) return;
  MSTR text = map ? map->GetName() : MSTR(_T("None"));
  // No map reads "None", and a map with an empty name shows its class name instead.
  if (map && text.empty()) map->GetClassName(text);
  b->SetText(text.c_str());
  b->SetTooltip(TRUE, text.c_str());
  ReleaseICustButton(b);
}

void Zvr3BrushDlgProc::SetMapButton(Texmap* map, HWND button) {
  ICustButton* b = GetICustButton(button);
  if (!b) return;
  // The button shows only "M" when a map is set; the full name and class go to the tooltip.
  b->SetText(map ? _T("M") : _T(""));
  const MSTR tip = FullName(map);
  b->SetTooltip(TRUE, tip.c_str());
  ReleaseICustButton(b);
}

void Zvr3BrushDlgProc::SetupDetailSpinners(TimeValue t) {
  HWND w = GetHWnd();
  if (!w) return;
  Zvr3BrushDetail* detail = brush_ ? brush_->GetDetail() : nullptr;
  static const int kControls[2][2] = {{IDC_BRUSH_STRETCH_EDIT, IDC_BRUSH_STRETCH_SPIN},
                                      {IDC_BRUSH_ANGLE_EDIT, IDC_BRUSH_ANGLE_SPIN}};
  for (int k = 0; k < kBrushRolloutDetailParamCount; ++k) {
    const ParamID id = BrushRolloutDetailParams[k];
    ParamDef* d = DetailSpinnerDef(detail, id);
    HWND edit = GetDlgItem(w, kControls[k][0]);
    HWND spin = GetDlgItem(w, kControls[k][1]);
    ISpinnerControl* s = GetISpinner(spin);
    if (!s) continue;
    if (d) {
      // A parameter without a range gets limits of ±1e30, which leaves it practically unbounded.
      s->SetLimits(d->hasRange ? d->rangeLo : -1e30f, d->hasRange ? d->rangeHi : 1e30f, FALSE);
      s->SetScale(d->ui.scale);
      s->LinkToEdit(edit, EDIT_FLOAT);
      // detail is non-null here, since DetailSpinnerDef returns a definition only when the detail
      // has a basic block.
      s->SetValue(detail->GetBlock(kDetailRefBasic)->GetFloat(id, t), FALSE);
    }
    // Without a detail there is nothing for them to edit.
    s->Enable(d != nullptr);
    ReleaseISpinner(s);
    if (ICustEdit* e = GetICustEdit(edit)) {
      e->Enable(d != nullptr);
      ReleaseICustEdit(e);
    }
  }
}

void Zvr3BrushDlgProc::UpdateDetailSpinner(ParamID id, TimeValue t) {
  if (!IsDetailParam(id) || !GetHWnd()) return;
  Zvr3BrushDetail* detail = brush_ ? brush_->GetDetail() : nullptr;
  ParamDef* d = DetailSpinnerDef(detail, id);
  if (!d) return;
  ISpinnerControl* s = GetISpinner(GetDlgItem(GetHWnd(), d->ui.ids[1]));
  if (!s) return;
  IParamBlock2* block = detail->GetBlock(kDetailRefBasic);
  s->SetValue(block->GetFloat(id, t), FALSE);
  Control* c = block->GetController(id);
  // Brackets show only when the parameter has a controller with a key at exactly t.
  s->SetKeyBrackets(c && c->IsKeyAtTime(t));
  ReleaseISpinner(s);
}

ParamID Zvr3BrushDlgProc::DetailParamOfControl(int control) {
  Zvr3BrushDetail* detail = brush_ ? brush_->GetDetail() : nullptr;
  for (ParamID id : BrushRolloutDetailParams)
    if (ParamDef* d = DetailSpinnerDef(detail, id))
      if (d->ui.ids[0] == control || d->ui.ids[1] == control) return id;
  // -1 is the no-match value that every caller tests with < 0.
  return -1;
}

void Zvr3BrushDlgProc::SetDetailParam(ParamID id, TimeValue t, float value) {
  Zvr3BrushDetail* detail = brush_ ? brush_->GetDetail() : nullptr;
  IParamBlock2* block = detail ? detail->GetBlock(kDetailRefBasic) : nullptr;
  if (!block) return;
  // Inside a drag the drag's hold collects every step; a typed value is a step of its own.
  if (dragHold_) {
    block->SetValue(id, t, value);
    return;
  }
  theHold.Begin();
  block->SetValue(id, t, value);
  theHold.Accept(UndoLabel());
}

void Zvr3BrushDlgProc::OpenMapBrowser(ParamID id, TimeValue t) {
  BOOL isNew = FALSE, cancel = FALSE;
  // With BROWSE_INCNONE the user can pick none, and m comes back null; that clears the slot.
  MtlBase* m = GetCOREInterface7()->DoMaterialBrowseDlg(GetHWnd(), BROWSE_MAPSONLY | BROWSE_INCNONE,
                                                        isNew, cancel);
  if (cancel) return;
  IParamBlock2* block = brush_ ? brush_->GetBlock() : nullptr;
  BOOL set = FALSE;
  if (block) {
    theHold.Begin();
    // The browser returns a material base, which is stored through the reference-target overload
    // of SetValue.
    set = block->SetValue(id, t, static_cast<ReferenceTarget*>(m));
    theHold.Accept(UndoLabel());
  }
  // A map made for a slot that refused it belongs to nobody.
  if (m && isNew && !set) m->DeleteThis();
  // The buttons are refreshed even when no block took the map, so they show what the slot actually
  // holds.
  UpdateButtons();
}

// ---------------------------------------------------------------------------------------
// Zvr3BrushDlgProcForLineset

INT_PTR Zvr3BrushDlgProcForLineset::DlgProc(TimeValue t, IParamMap2* map, HWND window,
                                            UINT message, WPARAM wParam, LPARAM lParam) {
  // The cases that end with break still pass the message on to the base procedure; only the button
  // click and the mouse messages stop here.
  switch (message) {
    case WM_DESTROY:
      if (brush_) brush_->ForgetMap(map);
      break;
    case WM_INITDIALOG: {
      RECT r{};
      GetClientRect(window, &r);
      // The rollout is moved to offset_, and its size becomes the client size plus one. A 200 ×
      // 100 client with offset (10, 40) lands at (10, 40) with a size of 201 × 101.
      OffsetRect(&r, offset_.x, offset_.y);
      MoveWindow(window, std::min(r.left, r.right), std::min(r.top, r.bottom),
                 std::abs(r.right - r.left) + 1, std::abs(r.bottom - r.top) + 1, FALSE);
      break;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_BRUSH_BUTTON) {
        // The child's button leads straight to the detail's pages.
        if (brush_) BrushModelessDlg::Open(static_cast<ReferenceTarget*>(brush_),
                                            static_cast<ReferenceTarget*>(brush_->GetDetail()));
        // Returning 1 keeps the base procedure from seeing this click.
        return 1;
      }
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (HWND parent = GetParent(window)) {
        // The casts to short keep negative coordinates, and offset_ turns them into the parent's
        // coordinates.
        const int x = short(LOWORD(lParam)) + offset_.x;
        const int y = short(HIWORD(lParam)) + offset_.y;
        SendMessage(parent, message, wParam, MAKELPARAM(x, y));
      }
      // Returning here skips the base procedure's forwarding, which would send the message again
      // without the offset.
      return 0;
  }
  return Zvr3BrushDlgProc::DlgProc(t, map, window, message, wParam, lParam);
}

// On the line set's rollout the button holds the brush itself, not its detail.
ReferenceTarget* Zvr3BrushDlgProcForLineset::GetButtonObject(int i) { return brush_; }

void Zvr3BrushDlgProcForLineset::SetButtonObject(int i, ReferenceTarget* target) {
  // Targets that are not brushes are refused, as are drops when no line set owns the rollout.
  if (!owner_ || !IsZvr3Brush(target)) return;
  // The main brush of the bank the line-set rollouts show, not an edge kind's brush.
  owner_->SetSlotBrush(GetVisibilityOnShow() == LINE_HIDDEN ? LINE_HIDDEN : LINE_VISIBLE, EDGE_MAIN,
                       target);
}

const TCHAR* Zvr3BrushDlgProcForLineset::GetButtonCaption(int i) {
  // The caption is the brush's name, kept in caption_ for the same lifetime reason as in the base
  // class.
  caption_ = brush_ ? brush_->GetName() : MSTR();
  return caption_.c_str();
}

// The button accepts brushes, where the base class accepts brush details.
Class_ID Zvr3BrushDlgProcForLineset::GetAcceptedClassID(int i) { return BRUSH_CLASS_ID; }
