/*
 * Builds and drives the toon material's editor rollouts. CreateParamDlg makes the automatic
 * rollouts of the blocks, puts a Zvr3MtlDlgProc on the basic rollout, opens the gradation rollout
 * and the selected zone's rollout, and wraps them all in a Zvr3MtlParamDlg that passes on thing,
 * time, reload and activation calls. The basic procedure reaches its material only through a weak
 * link, so its handlers return quietly once the material is gone or the window has closed. The
 * material-side helpers find the open basic rollout through FindBasicRollout before they touch any
 * control.
 */
#include "materials/toon/toon_mtl_rollouts.h"

#include "coreinterface.h"
#include "frame/blend_modes.h"
#include "frame/strings.h"
#include "hold.h"
#include "materials/toon/grad_rollout.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "materials/toon/zone_rollout.h"
#include "modifier.h"
#include "resource.h"

namespace {

// Does nothing when the control is missing or is not a custom button, and releases the interface
// it took.
void SetButtonText(HWND window, int id, const TCHAR* text, const TCHAR* tooltip) {
  if (ICustButton* b = GetICustButton(GetDlgItem(window, id))) {
    b->SetText(text);
    b->SetTooltip(TRUE, tooltip);
    ReleaseICustButton(b);
  }
}

// A missing string resource becomes an empty text, so button captions and tooltips never receive
// null.
const TCHAR* TextOrEmpty(int id) {
  const TCHAR* s = GetString(id);
  return s ? s : _T("");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// basic rollout

Zvr3MtlDlgProc::Zvr3MtlDlgProc(Zvr3Mtl* material, HWND mtlEditor)
    : material_(material), materialLink_(material ? material->WeakSelf() : nullptr), mtlEditor_(mtlEditor) {}

// material_ is handed out only while the weak link still points at a live maker; once the material
// is deleted, every caller gets null.
Zvr3Mtl* Zvr3MtlDlgProc::GetMaterial() const { return materialLink_ && *materialLink_ ? material_ : nullptr; }

// Goes from block 0 to its first map and then to that map's procedure. The last check turns down a
// procedure that now shows another material, for example after SetThing moved the editor to a
// second toon material.
Zvr3MtlDlgProc* FindBasicRollout(Zvr3Mtl* material) {
  IParamBlock2* block = material ? material->GetParamBlock(0) : nullptr;
  IParamMap2* map = block ? block->GetMap(0) : nullptr;
  auto* proc = map ? dynamic_cast<Zvr3MtlDlgProc*>(map->GetUserDlgProc()) : nullptr;
  return proc && proc->GetMaterial() == material ? proc : nullptr;
}

// Only the blend combo and the two map buttons are handled here; any other command returns 0 and
// is left to the parameter map. window_ is set on init and cleared on destroy, and GetHWnd and the
// Update helpers test it.
INT_PTR Zvr3MtlDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      window_ = window;
      // The combo is filled before UpdateHiBlendCombo selects an index, because that index has to
      // exist among the entries.
      FillBlendModeCombo(GetDlgItem(window, IDC_MTLB_HI_BLEND));
      UpdateHiBlendCombo();
      UpdateEnables(t);
      UpdateSubMtlLabels();
      return 1;
    case WM_DESTROY:
      window_ = nullptr;
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id != IDC_MTLB_HI_BLEND && id != IDC_MTLB_HI_LEVEL_MAP && id != IDC_MTLB_HI_GROSS_MAP) return 0;
      OnCommand(t, id, HIWORD(wParam));
      return 1;
    }
  }
  return 0;
}

void Zvr3MtlDlgProc::OnCommand(TimeValue t, int id, int code) {
  Zvr3Mtl* material = GetMaterial();
  IParamBlock2* block = material ? material->GetParamBlock(0) : nullptr;
  if (!block || !window_) return;
  switch (id) {
    case IDC_MTLB_HI_BLEND: {
      if (code != CBN_SELCHANGE) return;
      // The combo index is stored as the blend value itself. No selection (-1), or picking the
      // value already set, makes no undo record.
      const int sel = int(SendDlgItemMessage(window_, IDC_MTLB_HI_BLEND, CB_GETCURSEL, 0, 0));
      if (sel < 0 || sel == block->GetInt(kMtlHiBlend, 0)) return;
      theHold.Begin();
      block->SetValue(kMtlHiBlend, 0, sel);
      theHold.Accept(GetString(IDS_UNDO_PARAMETER));
      return;
    }
    case IDC_MTLB_HI_LEVEL_MAP:
    case IDC_MTLB_HI_GROSS_MAP: {
      // The editor goes to the map (or browses for one) once this press is over.
      if (code != BN_CLICKED) return;
      // Without an editor window given at construction, the rollout's top-level window receives
      // the message.
      HWND editor = mtlEditor_ ? mtlEditor_ : GetAncestor(window_, GA_ROOT);
      // Slots 1 and 2 are maps_[1] and maps_[2], the level and glossiness maps at references 7 and
      // 8, the same ones UpdateMapButtons labels.
      const int slot = id == IDC_MTLB_HI_LEVEL_MAP ? 1 : 2;
      PostMessage(editor, WM_TEXMAP_BUTTON, WPARAM(slot), LPARAM(static_cast<MtlBase*>(material)));
      return;
    }
  }
}

// Things that are not toon materials are ignored. The zone rollout is moved over before the window
// check, so it follows the new material even while the basic rollout is closed.
void Zvr3MtlDlgProc::SetThing(ReferenceTarget* thing) {
  auto* next = dynamic_cast<Zvr3Mtl*>(thing);
  if (!next) return;
  Zvr3Mtl* previous = GetMaterial();
  material_ = next;
  materialLink_ = next->WeakSelf();
  next->AttachSelectedZoneRollout(previous);
  if (!window_) return;
  UpdateHiBlendCombo();
  UpdateEnables(GetCOREInterface()->GetTime());
  UpdateSubMtlLabels();
  next->UpdateMapButtons();
}

void Zvr3MtlDlgProc::Update(TimeValue t) {
  UpdateEnables(t);
  UpdateSubMtlLabels();
  if (Zvr3Mtl* material = GetMaterial()) material->UpdateMapButtons();
}

void Zvr3MtlDlgProc::UpdateEnables(TimeValue t) {
  Zvr3Mtl* material = GetMaterial();
  IParamBlock2* block = material ? material->GetParamBlock(0) : nullptr;
  IParamMap2* map = block ? block->GetMap(0) : nullptr;
  if (!window_ || !map) return;
  // Each dependent control follows its switch: the channel follows the map-channel enable, the
  // bump highlight switch follows bump, the interval and move detection follow automatic
  // randomness, and hidden-face strokes follow stroke-only.
  map->Enable(kMtlHiMapchChannel, block->GetInt(kMtlHiMapchEnable, t) != 0);
  map->Enable(kMtlBumpHiDisable, block->GetInt(kMtlBumpEnable, t) != 0);
  const BOOL rnd = block->GetInt(kMtlRndAuto, t) != 0;
  map->Enable(kMtlRndInterval, rnd);
  map->Enable(kMtlRndMoveDetect, rnd);
  map->Enable(kMtlStrokeHiddenFace, block->GetInt(kMtlStrokeOnly, t) != 0);
}

void Zvr3MtlDlgProc::UpdateHiBlendCombo() {
  Zvr3Mtl* material = GetMaterial();
  IParamBlock2* block = material ? material->GetParamBlock(0) : nullptr;
  if (!window_ || !block) return;
  SendDlgItemMessage(window_, IDC_MTLB_HI_BLEND, CB_SETCURSEL, WPARAM(block->GetInt(kMtlHiBlend, 0)), 0);
}

void Zvr3MtlDlgProc::UpdateSubMtlLabels() {
  if (!window_) return;
  // These two buttons name their slot, whatever material they hold.
  SetButtonText(window_, IDC_MTLB_EXT_MTL, TextOrEmpty(IDS_MTL_SLOT_EXT), TextOrEmpty(IDS_MTL_SLOT_EXT));
  SetButtonText(window_, IDC_MTLB_LINE_MTL, TextOrEmpty(IDS_MTL_SLOT_LINE), TextOrEmpty(IDS_MTL_SLOT_LINE));
}

// ---------------------------------------------------------------------------------------
// the editor's dialog object

Class_ID Zvr3MtlParamDlg::ClassID() { return ZVR3_MTL_CLASS_ID; }

// Only passes the call on. The basic procedure's SetThing is what then moves the zone rollout to
// the new material.
void Zvr3MtlParamDlg::SetThing(ReferenceTarget* thing) {
  if (blocks_) blocks_->SetThing(thing);
}

ReferenceTarget* Zvr3MtlParamDlg::GetThing() { return blocks_ ? blocks_->GetThing() : nullptr; }

// The zone rollout is not one of the automatic rollouts, so it is refreshed here, and only while
// its window exists.
void Zvr3MtlParamDlg::SetTime(TimeValue t) {
  if (blocks_) blocks_->SetTime(t);
  if (zoneRollout_ && zoneRollout_->GetHWnd()) zoneRollout_->UpdateUI(t);
}

void Zvr3MtlParamDlg::ReloadDialog() {
  if (blocks_) blocks_->ReloadDialog();
  if (zoneRollout_ && zoneRollout_->GetHWnd()) zoneRollout_->Invalidate();
}

void Zvr3MtlParamDlg::ActivateDlg(BOOL on) {
  if (blocks_) blocks_->ActivateDlg(on);
}

void Zvr3MtlParamDlg::DeleteThis() {
  // The zone rollout closes first: its procedure still finds the material it registered with.
  if (zoneRollout_) DestroyParamMap2(zoneRollout_);
  // Both pointers are cleared before the object deletes itself.
  zoneRollout_ = nullptr;
  if (blocks_) blocks_->DeleteThis();
  blocks_ = nullptr;
  delete this;
}

// ---------------------------------------------------------------------------------------
// the material's side

ParamDlg* Zvr3Mtl::CreateParamDlg(HWND mtlEditor, IMtlParams* mtlParams) {
  IAutoParamDlg* blocks = CreateAutoParamDlgs(GetZvr3MtlDesc(), mtlParams, this);
  // The dialog starts without a zone rollout; one is attached below once the selected zone has
  // made it.
  auto* master = new Zvr3MtlParamDlg(blocks, nullptr);
  if (IParamMap2* basic = blocks_[0] ? blocks_[0]->GetMap(0) : nullptr)
    basic->SetUserDlgProc(new Zvr3MtlDlgProc(this, mtlEditor));
  if (IParamMap2* gradMap = blocks_[1] ? blocks_[1]->GetMap(0) : nullptr)
    CreateGradationRollout(gradMap, this, mtlParams);
  // Runs only for a valid selectedZone_. At either end of the list a neighbour is null, since
  // GetZone gives null for -1 and for the count.
  if (Zvr3Zone* zone = GetZone(selectedZone_)) {
    IParamMap2* zoneMap = zone->CreateParamDlg(mtlEditor, mtlParams, master);
    master->SetZoneRollout(zoneMap);
    // The position controls are limited by the neighbouring zones.
    if (zoneMap) zone->SetPositionLimits(zoneMap, GetZone(selectedZone_ - 1), GetZone(selectedZone_ + 1));
  }
  RestoreRolloutState(GetZvr3MtlDesc());
  UpdateMapButtons();
  return master;
}

// The level and glossiness buttons show "M" with the map's full name as tooltip when a map is set,
// and empty text otherwise.
void Zvr3Mtl::UpdateMapButtons() {
  Zvr3MtlDlgProc* rollout = FindBasicRollout(this);
  const HWND window = rollout ? rollout->GetHWnd() : nullptr;
  if (!window) return;
  const int ids[2] = {IDC_MTLB_HI_LEVEL_MAP, IDC_MTLB_HI_GROSS_MAP};
  for (int k = 0; k < 2; ++k) {
    Texmap* map = maps_[k + 1];
    const MSTR tip = map ? MapFullName(map) : MSTR();
    SetButtonText(window, ids[k], map ? _T("M") : _T(""), tip.c_str());
  }
}

void Zvr3Mtl::RefreshBasicRollout(ParamID changed) {
  Zvr3MtlDlgProc* rollout = FindBasicRollout(this);
  if (!rollout || !rollout->GetHWnd()) return;
  // The combo is selected again only after a blend change, while the enables are read again at the
  // current time after every change.
  if (changed == kMtlHiBlend) rollout->UpdateHiBlendCombo();
  rollout->UpdateEnables(GetCOREInterface()->GetTime());
}

void Zvr3Mtl::RefreshBasicControl(ParamID id) {
  IParamMap2* map = blocks_[0] ? blocks_[0]->GetMap(0) : nullptr;
  // Invalidates only while the basic rollout shows this material.
  if (map && FindBasicRollout(this)) map->Invalidate(id);
}
