/*
 * Drives the advanced-settings rollout beyond its automatic controls: the two blend-mode combo
 * boxes, the highlight-design polygon editor and the shape presets. Each step asks GetMaterial
 * first and does nothing once the material is gone or the window is closed. The window handle is
 * set only from WM_INITDIALOG to WM_DESTROY, and the editor lives inside its frame control during
 * that time.
 */
#include "materials/toon/mtl_ex_rollout.h"

#include "frame/blend_modes.h"
#include "frame/mem_ini_handler.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "iparamm2.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/polygon_editor.h"
#include "materials/toon/toon_util.h"
#include "resource.h"

Zvr3MtlExDlgProc::Zvr3MtlExDlgProc(Zvr3MtlEx* material) {
  presets_ = &GetHiDesignPresets();
  SetMaterial(material);
}

void Zvr3MtlExDlgProc::SetMaterial(Zvr3MtlEx* material) {
  material_ = material;
  // With a null material the handle is dropped as well, so GetMaterial reads null.
  alive_ = material ? material->WeakSelf() : nullptr;
}

Zvr3MtlExDlgProc::~Zvr3MtlExDlgProc() = default;

KvPolygonCtrl* Zvr3MtlExDlgProc::Polygon() const {
  Zvr3MtlEx* m = GetMaterial();
  return m ? m->GetPolygon() : nullptr;
}

void Zvr3MtlExDlgProc::OpenEditor() {
  KvPolygonCtrl* polygon = Polygon();
  // The editor is built inside the frame control, so nothing opens before WM_INITDIALOG sets hwnd_
  // or while there is no polygon.
  HWND frame = hwnd_ ? GetDlgItem(hwnd_, IDC_POLY_FRAME) : nullptr;
  if (polygon && frame) polygon->CreateEditor(frame);
}

void Zvr3MtlExDlgProc::CloseEditor() {
  if (KvPolygonCtrl* polygon = Polygon()) polygon->CreateEditor(nullptr);
}

INT_PTR Zvr3MtlExDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) {
  if (PresetDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  switch (message) {
    case WM_INITDIALOG:
      hwnd_ = window;
      // The boxes are filled before UpdateBlendControls selects the stored indices, which would
      // find no items otherwise.
      FillBlendModeCombo(GetDlgItem(window, IDC_MTLEX_SBLEND_BLEND));
      FillBlendModeCombo(GetDlgItem(window, IDC_MTLEX_LIGHTCOL_BLEND));
      UpdateBlendControls();
      OpenEditor();
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_MTLEX_SBLEND_BLEND:
          if (HIWORD(wParam) == CBN_SELCHANGE) OnBlendCombo(IDC_MTLEX_SBLEND_BLEND, kExSblendBlend);
          return 1;
        case IDC_MTLEX_LIGHTCOL_BLEND:
          if (HIWORD(wParam) == CBN_SELCHANGE) OnBlendCombo(IDC_MTLEX_LIGHTCOL_BLEND, kExLightcolBlend);
          return 1;
      }
      return 0;
    case WM_DESTROY:
      // The editor is a child of the frame: it goes with the rollout and tells its control.
      hwnd_ = nullptr;
      return 0;
  }
  return 0;
}

void Zvr3MtlExDlgProc::OnBlendCombo(int combo, short param) {
  HWND box = hwnd_ ? GetDlgItem(hwnd_, combo) : nullptr;
  Zvr3MtlEx* m = GetMaterial();
  IParamBlock2* block = m ? m->GetParamBlock(0) : nullptr;
  if (!box || !block) return;
  const LRESULT index = SendMessage(box, CB_GETCURSEL, 0, 0);
  // An unchanged selection returns before the hold, so no empty undo entry is made; the index is
  // written at time 0, the same time UpdateBlendControls reads.
  if (index == CB_ERR || int(index) == block->GetInt(param, 0)) return;
  theHold.Begin();
  block->SetValue(param, 0, int(index));
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3MtlExDlgProc::UpdateBlendControls() {
  Zvr3MtlEx* m = GetMaterial();
  IParamBlock2* block = m ? m->GetParamBlock(0) : nullptr;
  if (!hwnd_ || !block) return;
  const struct {
    int combo;
    short param;
  } pairs[] = {{IDC_MTLEX_SBLEND_BLEND, kExSblendBlend}, {IDC_MTLEX_LIGHTCOL_BLEND, kExLightcolBlend}};
  for (const auto& p : pairs)
    if (HWND box = GetDlgItem(hwnd_, p.combo)) SendMessage(box, CB_SETCURSEL, WPARAM(block->GetInt(p.param, 0)), 0);
}

void Zvr3MtlExDlgProc::SetThing(ReferenceTarget* thing) {
  // The editor is detached from the old material's polygon before the switch; a thing of another
  // class leaves no material, and both later calls then do nothing.
  CloseEditor();
  SetMaterial(IsZvr3MtlEx(thing) ? static_cast<Zvr3MtlEx*>(thing) : nullptr);
  OpenEditor();
  UpdateBlendControls();
}

void Zvr3MtlExDlgProc::LoadPreset(const wchar_t* name) {
  KvPolygonCtrl* polygon = Polygon();
  if (!polygon) return;
  // Reading the shape inside one hold makes the whole preset a single undo step.
  MacroRecorderOff off;
  theHold.Begin();
  ReadPolygonShape(name, polygon, presets_);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

void Zvr3MtlExDlgProc::SavePreset(const wchar_t* name) {
  if (KvPolygonCtrl* polygon = Polygon()) WritePolygonShape(name, polygon, presets_);
}
