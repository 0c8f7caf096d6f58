/*
 * The editor pages of a brush detail, as dialog procedures: tip, stroke, noise, the two reduction
 * curves, colour range and a lead page. Each page reaches its detail through a DetailHandle, which
 * yields null once the detail's weak self-reference is gone, so every method checks Detail()
 * before use. The tip, stroke and noise pages share DetailBlockPage for copy, paste and
 * set-as-default over one block and an optional sub-map. A page's DlgProc offers each message to
 * its base first, then handles its own controls, and passes leftover mouse messages to the rollup.
 * Edits run inside theHold as one undo step, and Update re-reads the blocks to redraw combo,
 * radios, enables and map buttons.
 */
#include "lines/brush_detail_pages.h"

#include "coreinterface.h"
#include "curve.h"
#include "custcont.h"
#include "frame/curve_clipboard.h"
#include "frame/ini_handler.h"
#include "frame/mem_ini_handler.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hostui.h"
#include "iparamb2.h"
#include "iparamm2.h"
#include "lines/brush_detail.h"
#include "lines/brush_editor.h"
#include "modifier.h"
#include "resource.h"

namespace {

// Sections of the brush defaults file written by the pages' Set-as-default buttons.
const wchar_t* const kBasicSection = L"BrushDetailBasic";
const wchar_t* const kStrokeSection = L"BrushDetailStroke";
const wchar_t* const kNoiseSection = L"BrushDetailNoise";
const wchar_t* const kDampSizeSection = L"BrushDetailDampSize";
const wchar_t* const kDampAlphaSection = L"BrushDetailDampAlpha";
// The section of the colour-mod block; GetIniSection hands it to the colour-range base page.
const wchar_t* const kColorModSection = L"BrushDetailColorRange";

// Key prefixes of the two curves inside a stroke preset.
const wchar_t* const kSizeCurvePrefix = L"size_curve_";
// The curves share the preset's section with the blocks, so these prefixes keep their keys apart
// from the parameters'.
const wchar_t* const kAlphaCurvePrefix = L"alpha_curve_";

// The radio groups of the stroke page; a radio's value is its place in its group.
constexpr int kStrokeTypeRadios[] = {IDC_BD_STROKE_NORMAL, IDC_BD_STROKE_RAKE, IDC_BD_STROKE_RANDOM};
// Index 1 is dashed, which UpdateEnables reads as any style other than 0.
constexpr int kStyleRadios[] = {IDC_BD_STYLE_SOLID, IDC_BD_STYLE_DASHED};
constexpr int kLoopRadios[] = {IDC_BD_LOOP_CW, IDC_BD_LOOP_CCW};

// Tip parameters that only some tip types use.
constexpr ParamID kMultipleOnly[] = {kTipSize,      kTipSizeRnd, kTipAnti,     kTipHSpace,
                                     kTipHSpaceRnd, kTipVSpace,  kTipVSpaceRnd};
// Parameters of every tip type but simple; the tip map button follows the same switch through
// EnableItem.
constexpr ParamID kShaped[] = {kTipGroove, kTipGrooveNum, kTipDampStart, kTipDampEnd,
                               kTipMapOpacity, kTipMapEnable};
// Dash parameters, used only by dashed strokes.
constexpr ParamID kDashParams[] = {kStrokeLength, kStrokeLengthRnd, kStrokeSpacing,
                                   kStrokeSpaceingRnd};

// A null block gives 0, which reads as tip type normal, solid style and every switch off. The
// validity interval is discarded.
int GetInt(IParamBlock2* block, ParamID id, TimeValue t) {
  if (!block) return 0;
  int v = 0;
  Interval valid = FOREVER;
  block->GetValue(id, t, v, valid);
  return v;
}

// Mouse moves and presses that no control took drag the editor's rollup; they still
// count as not handled.
void ForwardPageMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only these three are forwarded; a button release, for example, is not.
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)
    ForwardMouseToParent(window, message, wParam, lParam);
}

void EnableItem(HWND window, int id, bool on) {
  // A null window or an id the dialog lacks is ignored.
  if (HWND item = window ? GetDlgItem(window, id) : nullptr) EnableWindow(item, on ? TRUE : FALSE);
}

// Map 0 of the block; the Update helpers compare its window with the page's own to tell whether
// the map belongs to this page.
IParamMap2* PageMap(Zvr3BrushDetail* detail, int blockId) {
  IParamBlock2* block = detail ? detail->GetBlock(blockId) : nullptr;
  return block ? block->GetMap(0) : nullptr;
}

// A map button shows its map's name, or "None" without one.
void CaptionMapButton(HWND window, int id, Texmap* map) {
  ICustButton* button = window ? GetICustButton(GetDlgItem(window, id)) : nullptr;
  // A window without such a custom button leaves nothing to caption.
  if (!button) return;
  const MSTR text = map ? map->GetName() : MSTR(_T("None"));
  button->SetText(text.c_str());
  button->SetTooltip(TRUE, text.c_str());
  // The button handle taken above is released after each caption.
  ReleaseICustButton(button);
}

// The host's map browser (maps only, with an entry for none); a choice other than cancel
// becomes the detail's sub-map, one undo step.
void BrowseSubMap(HWND window, Zvr3BrushDetail* detail, int subMap) {
  if (!detail) return;
  BOOL isNew = FALSE, cancel = FALSE;
  MtlBase* chosen =
      GetCOREInterface7()->DoMaterialBrowseDlg(window, BROWSE_MAPSONLY | BROWSE_INCNONE, isNew, cancel);
  if (cancel) return;
  // For the "none" entry chosen is null, the cast gives null, and the check below passes, so
  // SetSubTexmap gets null and clears the slot.
  Texmap* map = dynamic_cast<Texmap*>(chosen);
  if (chosen && !map) {
    // Not a map after all: nothing to put into a map slot.
    if (isNew) chosen->DeleteThis();
    return;
  }
  // The hold is opened before the slot changes so the reference swap is recorded as one undoable
  // step.
  theHold.Begin();
  detail->SetSubTexmap(subMap, map);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

// Copy of the tip, stroke and noise pages: the page's block and its map (or none).
void CopyPage(int kind, Zvr3BrushDetail* detail, int blockId, ReferenceTarget* map) {
  if (!detail) return;
  CurveClipboardCopy(kind, detail->GetBlock(blockId), map);
}

// Paste of the tip, stroke and noise pages: only a clip of the page's own kind, whose block
// replaces the detail's block (the page follows it) and, with a map slot, whose map (or
// none) replaces the detail's map. One undo step.
void PastePage(int kind, Zvr3BrushDetail* detail, int blockRef, int mapRef) {
  // A clip copied from another kind of page, say noise pasted onto tip, is ignored.
  if (!detail || CurveClipboardKind() != kind) return;
  CaPDataHolder& clip = CurveClipboard();
  // A clipboard whose block was deleted since the copy has nothing to paste; nothing is
  // cloned then, so nothing is left over.
  if (!clip.GetReference(0)) return;
  // Clone 0 is the copied block; if it fails, no hold has been opened and nothing changes.
  ReferenceTarget* block = CurveClipboardClone(0);
  if (!block) return;
  // The stroke page passes mapRef -1, so no map is cloned and its map slot stays as it is.
  ReferenceTarget* map = mapRef >= 0 ? CurveClipboardClone(1) : nullptr;
  theHold.Begin();
  // The block goes in before the map, both inside the same hold, so one undo restores both.
  PasteReference(detail, blockRef, block);
  if (mapRef >= 0) PasteReferencePlain(detail, mapRef, map);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

// Set as default: the block into its section of the brush defaults file, then that section
// back into the descriptor's defaults, so new details start from it at once.
void SaveBlockAsDefault(IParamBlock2* block, const wchar_t* section) {
  if (!block) return;
  IniHandler& file = BrushDefaultsFile();
  // The write comes first so the defaults read back below match the file exactly.
  file.WriteParamBlock(section, block, nullptr, nullptr);
  file.ReadParamDefaults(section, block->GetDesc());
}

// Loads run as one undo step, unrecorded by the script recorder.
template <typename Load>
void LoadAsOneStep(Load load) {
  // The recorder is switched off before the hold opens and back on after it is accepted, so
  // neither the load nor its undo step is recorded.
  macroRecorder->Disable();
  theHold.Begin();
  load();
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
  macroRecorder->Enable();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// detail handle

void DetailHandle::Set(Zvr3BrushDetail* detail) {
  // detail_ and self_ are kept as a pair, so a null detail also clears the weak reference.
  detail_ = detail;
  self_ = detail ? detail->WeakSelf() : nullptr;
}

Zvr3BrushDetail* DetailHandle::Get() const {
  // detail_ is handed out only while self_ is set and what it points to tests true; otherwise the
  // result is null.
  return self_ && *self_ ? detail_ : nullptr;
}

// ---------------------------------------------------------------------------------------
// pages of one block

DetailBlockPage::DetailBlockPage(Zvr3BrushDetail* detail, int clipKind, int blockRef,
                                 int mapRef, MapOf map, const wchar_t* section)
    : clipKind_(clipKind), blockRef_(blockRef), mapRef_(mapRef), map_(map), section_(section) {
  // The handle is set in the body, after the base fields are initialised.
  detail_.Set(detail);
}

void DetailBlockPage::SetThing(ReferenceTarget* thing) {
  // Anything that is not a brush detail is ignored; the page keeps its previous detail.
  if (!IsZvr3BrushDetail(thing)) return;
  detail_.Set(static_cast<Zvr3BrushDetail*>(thing));
  // DetailChanged runs after the handle is re-pointed, so it already sees the new detail.
  DetailChanged();
}

void DetailBlockPage::CopySettings() {
  Zvr3BrushDetail* detail = Detail();
  // map_ is a member pointer such as GetTipMap; the stroke page has none and copies its block with
  // a null map.
  if (detail) CopyPage(clipKind_, detail, blockRef_, map_ ? (detail->*map_)() : nullptr);
}

void DetailBlockPage::PasteSettings(TimeValue, IParamMap2*) {
  // Time and map are unused; the clip carries everything the paste needs.
  PastePage(clipKind_, Detail(), blockRef_, mapRef_);
}

void DetailBlockPage::SaveAsDefault() {
  // The block ref doubles as the block id, since each block sits in the reference of its id.
  if (Zvr3BrushDetail* detail = Detail()) SaveBlockAsDefault(detail->GetBlock(blockRef_), section_);
}

// ---------------------------------------------------------------------------------------
// tip page

Zvr3BrushDetailBasicDlgProc::Zvr3BrushDetailBasicDlgProc(Zvr3BrushDetail* detail)
    : DetailBlockPage(detail, kClipDetailBasic, kDetailRefBasic, kDetailRefTipMap,
                      &Zvr3BrushDetail::GetTipMap, kBasicSection),
      BrushPreviewDlgProc(IDC_BD_TIP_PREVIEW) {
  // The tip page's presets live in the brush preset file, not in the brush defaults file.
  presets_ = &BrushPresetFile();
}

INT_PTR Zvr3BrushDetailBasicDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                            WPARAM wParam, LPARAM lParam) {
  // The preset base sees each message first, then HandleMessage; once either handles it the
  // message ends here with 1.
  if (PresetDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  if (HandleMessage(window, message, wParam)) return 1;
  switch (message) {
    case WM_INITDIALOG: {
      window_ = window;
      HWND combo = GetDlgItem(window, IDC_BD_TIP_TYPE);
      // The list is emptied first, so a second WM_INITDIALOG does not double the entries.
      SendMessage(combo, CB_RESETCONTENT, 0, 0);
      // Entries are added in TipType order, so a list index equals a tip type, 0 to 2.
      for (int id : {IDS_BD_TIP_NORMAL, IDS_BD_TIP_MULTIPLE, IDS_BD_TIP_SIMPLE}) {
        const TCHAR* s = GetString(id);
        // A missing string still gets an empty entry so the indices stay aligned with the types.
        SendMessage(combo, CB_ADDSTRING, 0, LPARAM(s ? s : _T("")));
      }
      UpdateTypeCombo();
      UpdateEnables(t);
      UpdateMapButton();
      return 0;
    }
    case WM_DESTROY:
      // With window_ cleared, the Update helpers called after the page closes leave the controls
      // alone.
      window_ = nullptr;
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      Zvr3BrushDetail* detail = Detail();
      if (id == IDC_BD_TIP_TYPE && code == CBN_SELCHANGE && detail) {
        const LRESULT sel = SendMessage(GetDlgItem(window, IDC_BD_TIP_TYPE), CB_GETCURSEL, 0, 0);
        // No selection (-1) is no tip type.
        if (sel < 0 || sel > kTipSimple) return 1;
        IParamBlock2* block = detail->GetBlock(kDetailRefBasic);
        // The value is written only when it differs, so choosing the current type again adds no
        // undo step.
        if (block && GetInt(block, kTipType, t) != int(sel)) {
          theHold.Begin();
          block->SetValue(kTipType, t, int(sel));
          theHold.Accept(GetString(IDS_UNDO_PARAMETER));
        }
        return 1;
      }
      if (id == IDC_BD_TIP_MAP && code == BN_CLICKED) {
        // Sub-map 0 is the tip map; the noise page browses slot 1.
        BrowseSubMap(window, detail, 0);
        return 1;
      }
      break;
    }
  }
  // Unhandled messages reach this point; the mouse messages among them are forwarded, and the
  // result stays 0.
  ForwardPageMouse(window, message, wParam, lParam);
  return 0;
}

void Zvr3BrushDetailBasicDlgProc::Update(TimeValue t) {
  RefreshPreview();
  UpdateTypeCombo();
  UpdateEnables(t);
  UpdateMapButton();
}

void Zvr3BrushDetailBasicDlgProc::UpdateTypeCombo() {
  Zvr3BrushDetail* detail = Detail();
  if (!window_ || !detail) return;
  const int type = GetInt(detail->GetBlock(kDetailRefBasic), kTipType, 0);
  // A type without an entry (3) shows no selection.
  const bool listed = type >= kTipNormal && type <= kTipSimple;
  SendMessage(GetDlgItem(window_, IDC_BD_TIP_TYPE), CB_SETCURSEL, WPARAM(listed ? type : -1), 0);
}

void Zvr3BrushDetailBasicDlgProc::UpdateEnables(TimeValue t) {
  Zvr3BrushDetail* detail = Detail();
  IParamMap2* map = PageMap(detail, kDetailRefBasic);
  // Enables apply only when the basic block's map 0 is this very page.
  if (!window_ || !detail || !map || map->GetHWnd() != window_) return;
  int type = GetInt(detail->GetBlock(kDetailRefBasic), kTipType, t);
  // Type 3 is treated as normal, as it draws.
  if (type == 3) type = kTipNormal;
  // Normal (0) enables only the shaped group, multiple (1) enables both groups, and simple (2)
  // disables both.
  const bool multiple = type == kTipMultiple;
  const bool shaped = type != kTipSimple;
  for (ParamID id : kMultipleOnly) map->Enable(id, multiple);
  for (ParamID id : kShaped) map->Enable(id, shaped);
  // The tip map button is not a parameter of the map, so it is enabled by hand with the shaped
  // group.
  EnableItem(window_, IDC_BD_TIP_MAP, shaped);
}

void Zvr3BrushDetailBasicDlgProc::UpdateMapButton() {
  Zvr3BrushDetail* detail = Detail();
  if (detail) CaptionMapButton(window_, IDC_BD_TIP_MAP, detail->GetTipMap());
}

void Zvr3BrushDetailBasicDlgProc::SavePreset(const wchar_t* name) {
  Zvr3BrushDetail* detail = Detail();
  // The preset name doubles as the section, and the block's keys are written into it.
  if (detail && name) presets_->WriteParamBlock(name, detail->GetBlock(kDetailRefBasic), nullptr, nullptr);
}

void Zvr3BrushDetailBasicDlgProc::LoadPreset(const wchar_t* name) {
  Zvr3BrushDetail* detail = Detail();
  if (!detail || !name) return;
  // The lambda captures name and detail by reference; LoadAsOneStep runs it at once, inside the
  // hold.
  LoadAsOneStep([&] { presets_->ReadParamBlock(name, detail->GetBlock(kDetailRefBasic), nullptr, nullptr); });
}

// ---------------------------------------------------------------------------------------
// stroke page

Zvr3BrushDetailStrokeDlgProc::Zvr3BrushDetailStrokeDlgProc(Zvr3BrushDetail* detail)
    : DetailBlockPage(detail, kClipDetailStroke, kDetailRefStroke, -1, nullptr, kStrokeSection) {
  // Stroke presets live in their own file, separate from the tip presets.
  presets_ = &StrokePresetFile();
}

INT_PTR Zvr3BrushDetailStrokeDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                             WPARAM wParam, LPARAM lParam) {
  if (PresetDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  if (HandleMessage(window, message, wParam)) return 1;
  switch (message) {
    case WM_INITDIALOG:
      window_ = window;
      UpdateEnables(t);
      UpdateTypeRadios(t);
      UpdateStyleRadios(t);
      UpdateLoopRadios(t);
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Each group ties a stroke parameter to its radios; count must match the length of the radio
      // array.
      struct Group {
        ParamID param;
        const int* radios;
        int count;
      };
      const Group groups[] = {{kStrokeType, kStrokeTypeRadios, 3},
                              {kStrokeStyle, kStyleRadios, 2},
                              {kStrokeLoopDirection, kLoopRadios, 2}};
      for (const Group& g : groups)
        for (int k = 0; k < g.count; ++k) {
          // The command id is looked up across every group; the first radio that matches decides.
          if (g.radios[k] != id) continue;
          Zvr3BrushDetail* detail = Detail();
          IParamBlock2* block = detail ? detail->GetBlock(kDetailRefStroke) : nullptr;
          // Only a click writes, storing the radio's index k; any other notification from a radio
          // still redraws the radios and ends with 1.
          if (block && HIWORD(wParam) == BN_CLICKED && GetInt(block, g.param, t) != k) {
            theHold.Begin();
            block->SetValue(g.param, t, k);
            theHold.Accept(GetString(IDS_UNDO_PARAMETER));
          }
          // The radios do not check themselves: they show the parameter.
          UpdateTypeRadios(t);
          UpdateStyleRadios(t);
          UpdateLoopRadios(t);
          return 1;
        }
      // Commands from other controls return 0 without being forwarded, since WM_COMMAND is not a
      // mouse message.
      return 0;
    }
  }
  ForwardPageMouse(window, message, wParam, lParam);
  return 0;
}

void Zvr3BrushDetailStrokeDlgProc::Update(TimeValue t) {
  RefreshPreview();
  UpdateEnables(t);
  UpdateTypeRadios(t);
  UpdateStyleRadios(t);
  UpdateLoopRadios(t);
}

void Zvr3BrushDetailStrokeDlgProc::UpdateEnables(TimeValue t) {
  Zvr3BrushDetail* detail = Detail();
  IParamMap2* map = PageMap(detail, kDetailRefStroke);
  if (!window_ || !detail) return;
  // A simple tip does not take a stroke type, so its radios are greyed. They are plain windows, so
  // this runs before the map check below.
  const bool typed = GetInt(detail->GetBlock(kDetailRefBasic), kTipType, t) != kTipSimple;
  for (int id : kStrokeTypeRadios) EnableItem(window_, id, typed);
  if (!map || map->GetHWnd() != window_) return;
  // Dash parameters are enabled only for style 1, dashed.
  const bool dashed = GetInt(detail->GetBlock(kDetailRefStroke), kStrokeStyle, t) != 0;
  for (ParamID id : kDashParams) map->Enable(id, dashed);
}

namespace {
void CheckRadios(HWND window, const int* radios, int count, int value) {
  if (!window) return;
  // A value outside 0..count-1, such as -1, leaves every radio in the group unchecked.
  for (int k = 0; k < count; ++k)
    CheckDlgButton(window, radios[k], k == value ? BST_CHECKED : BST_UNCHECKED);
}
}  // namespace

void Zvr3BrushDetailStrokeDlgProc::UpdateTypeRadios(TimeValue t) {
  if (Zvr3BrushDetail* detail = Detail())
    CheckRadios(window_, kStrokeTypeRadios, 3, GetInt(detail->GetBlock(kDetailRefStroke), kStrokeType, t));
}

void Zvr3BrushDetailStrokeDlgProc::UpdateStyleRadios(TimeValue t) {
  if (Zvr3BrushDetail* detail = Detail())
    CheckRadios(window_, kStyleRadios, 2, GetInt(detail->GetBlock(kDetailRefStroke), kStrokeStyle, t));
}

void Zvr3BrushDetailStrokeDlgProc::UpdateLoopRadios(TimeValue t) {
  if (Zvr3BrushDetail* detail = Detail())
    CheckRadios(window_, kLoopRadios, 2,
                GetInt(detail->GetBlock(kDetailRefStroke), kStrokeLoopDirection, t));
}

void Zvr3BrushDetailStrokeDlgProc::SavePreset(const wchar_t* name) {
  Zvr3BrushDetail* detail = Detail();
  if (!detail || !name) return;
  // Block ids 1 to 5 hold distinct internal names, so they share the preset's section.
  for (int id = kDetailRefStroke; id <= kDetailRefColorMod; ++id)
    if (IParamBlock2* block = detail->GetBlock(id)) presets_->WriteParamBlock(name, block, nullptr, nullptr);
  // Curve 0 of each control is saved under its prefix, in the same section as the five blocks.
  if (ICurveCtl* size = detail->GetSizeCurveControl())
    if (ICurve* curve = size->GetControlCurve(0)) presets_->WriteCurve(name, curve, kSizeCurvePrefix);
  if (ICurveCtl* alpha = detail->GetAlphaCurveControl())
    if (ICurve* curve = alpha->GetControlCurve(0)) presets_->WriteCurve(name, curve, kAlphaCurvePrefix);
}

void Zvr3BrushDetailStrokeDlgProc::LoadPreset(const wchar_t* name) {
  Zvr3BrushDetail* detail = Detail();
  if (!detail || !name) return;
  LoadAsOneStep([&] {
    for (int id = kDetailRefStroke; id <= kDetailRefColorMod; ++id)
      if (IParamBlock2* block = detail->GetBlock(id)) presets_->ReadParamBlock(name, block, nullptr, nullptr);
    if (ICurveCtl* size = detail->GetSizeCurveControl())
      if (ICurve* curve = size->GetControlCurve(0)) presets_->ReadCurve(name, curve, kSizeCurvePrefix);
    if (ICurveCtl* alpha = detail->GetAlphaCurveControl())
      if (ICurve* curve = alpha->GetControlCurve(0)) presets_->ReadCurve(name, curve, kAlphaCurvePrefix);
  });
  // The open reduction pages show the loaded curves.
  if (auto* page = detail->GetDampSizePage()) page->SetOwner(detail);
  if (auto* page = detail->GetDampAlphaPage()) page->SetOwner(detail);
}

// ---------------------------------------------------------------------------------------
// noise page

Zvr3BrushDetailNoiseDlgProc::Zvr3BrushDetailNoiseDlgProc(Zvr3BrushDetail* detail)
    : DetailBlockPage(detail, kClipDetailNoise, kDetailRefNoise, kDetailRefNoiseMap,
                      &Zvr3BrushDetail::GetNoiseMap, kNoiseSection) {}

INT_PTR Zvr3BrushDetailNoiseDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                            WPARAM wParam, LPARAM lParam) {
  if (PresetDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  switch (message) {
    case WM_INITDIALOG:
      window_ = window;
      UpdateEnables(t);
      UpdateMapButton();
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_BD_NOISE_MAP && HIWORD(wParam) == BN_CLICKED) {
        BrowseSubMap(window, Detail(), 1);
        return 1;
      }
      break;
  }
  ForwardPageMouse(window, message, wParam, lParam);
  return 0;
}

void Zvr3BrushDetailNoiseDlgProc::Update(TimeValue t) {
  UpdateEnables(t);
  UpdateMapButton();
}

void Zvr3BrushDetailNoiseDlgProc::UpdateEnables(TimeValue t) {
  Zvr3BrushDetail* detail = Detail();
  IParamMap2* map = PageMap(detail, kDetailRefNoise);
  if (!window_ || !detail || !map || map->GetHWnd() != window_) return;
  IParamBlock2* block = detail->GetBlock(kDetailRefNoise);
  const bool on = GetInt(block, kNoiseEnable, t) != 0;
  // The block is non-null here, since the map it came from was found above.
  ParamBlockDesc2* desc = block->GetDesc();
  // Every parameter but the switch follows the switch; a block without a descriptor changes
  // nothing.
  for (int i = 0; desc && i < desc->Count(); ++i) {
    const ParamID id = desc->GetParamDefByIndex(i)->id;
    if (id != kNoiseEnable) map->Enable(id, on);
  }
  // The noise map button is not a parameter, so it follows the switch by hand.
  EnableItem(window_, IDC_BD_NOISE_MAP, on);
}

void Zvr3BrushDetailNoiseDlgProc::UpdateMapButton() {
  Zvr3BrushDetail* detail = Detail();
  if (detail) CaptionMapButton(window_, IDC_BD_NOISE_MAP, detail->GetNoiseMap());
}

// ---------------------------------------------------------------------------------------
// reduction pages

Zvr3BrushDetailDampSizeDlgProc::Zvr3BrushDetailDampSizeDlgProc(Zvr3BrushDetail* detail)
    : Zvr3BrushDetailDampSizeDlgProc(detail, kClipDetailDampSize,
                                     {kClipStrokeMapDampAlpha, kClipStrokeMapDampSize, kClipDetailDampAlpha},
                                     kDetailRefDampSize, kDetailRefSizeCurve, kDampSizeSection,
                                     kBrushDetailDampSizeCurveSection) {}

// One class serves both reduction pages: each constructor passes its own clip kind, the other
// three curve kinds, its block and curve refs, and its sections.
Zvr3BrushDetailDampSizeDlgProc::Zvr3BrushDetailDampSizeDlgProc(
    Zvr3BrushDetail* detail, int clipKind, std::vector<int> accepted, int blockRef, int curveRef,
    const wchar_t* section, const wchar_t* curveSection)
    : CurveCapDlgProc(detail),
      clipKind_(clipKind),
      accepted_(std::move(accepted)),
      blockRef_(blockRef),
      curveRef_(curveRef),
      section_(section),
      curveSection_(curveSection) {}

INT_PTR Zvr3BrushDetailDampSizeDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                               WPARAM wParam, LPARAM lParam) {
  // Messages the curve base handles end here; the rest only go on to mouse forwarding.
  if (CurveCapDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  ForwardPageMouse(window, message, wParam, lParam);
  return 0;
}

BOOL Zvr3BrushDetailDampSizeDlgProc::IsCurveEnabled(TimeValue t) {
  // Both reduction blocks keep their switch as parameter 0.
  IParamBlock2* block = ParamBlock();
  // For example a switch value of 1 gives TRUE; a null block or 0 gives FALSE.
  return block && GetInt(block, kDampSizeEnable, t) ? TRUE : FALSE;
}

// Both reduction pages read and write their defaults in the brush defaults file.
IniHandler* Zvr3BrushDetailDampSizeDlgProc::GetIniHandler() { return &BrushDefaultsFile(); }

// kDampAlphaEnable is also 0, so the inherited IsCurveEnabled reads the alpha block's switch
// unchanged.
Zvr3BrushDetailDampAlphaDlgProc::Zvr3BrushDetailDampAlphaDlgProc(Zvr3BrushDetail* detail)
    : Zvr3BrushDetailDampSizeDlgProc(detail, kClipDetailDampAlpha,
                                     {kClipStrokeMapDampAlpha, kClipStrokeMapDampSize, kClipDetailDampSize},
                                     kDetailRefDampAlpha, kDetailRefAlphaCurve, kDampAlphaSection,
                                     kBrushDetailDampAlphaCurveSection) {}

// ---------------------------------------------------------------------------------------
// colour-range page

Zvr3BrushDetailColorModDlgProc::Zvr3BrushDetailColorModDlgProc(Zvr3BrushDetail* detail)
    : ColorModDlgProc(detail) {
  // The page keeps its own handle besides the owner held by the colour-range base.
  detail_.Set(detail);
}

INT_PTR Zvr3BrushDetailColorModDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                               WPARAM wParam, LPARAM lParam) {
  if (ColorModDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  ForwardPageMouse(window, message, wParam, lParam);
  return 0;
}

void Zvr3BrushDetailColorModDlgProc::SetThing(ReferenceTarget* thing) {
  if (!IsZvr3BrushDetail(thing)) return;
  detail_.Set(static_cast<Zvr3BrushDetail*>(thing));
  // Both the handle and the base's owner are re-pointed, so the two stay on the same detail.
  SetOwner(static_cast<Zvr3BrushDetail*>(thing));
}

Color Zvr3BrushDetailColorModDlgProc::GetBaseColor(TimeValue t) {
  Zvr3BrushDetail* detail = Detail();
  // Without a live detail the base colour is black, as it is for a detail with no brush.
  return detail ? detail->GetOwnerBrushColor(t) : Color(0, 0, 0);
}

Point3 Zvr3BrushDetailColorModDlgProc::GetColorModAmounts(TimeValue t) {
  Zvr3BrushDetail* detail = Detail();
  return detail ? detail->GetColorModAmounts(t) : Point3(0, 0, 0);
}

int Zvr3BrushDetailColorModDlgProc::GetColorModType(TimeValue t) {
  Zvr3BrushDetail* detail = Detail();
  return detail ? GetInt(detail->GetBlock(kDetailRefColorMod), kColorModType, t) : 0;
}

void Zvr3BrushDetailColorModDlgProc::SetColorModType(int type, TimeValue t) {
  Zvr3BrushDetail* detail = Detail();
  IParamBlock2* block = detail ? detail->GetBlock(kDetailRefColorMod) : nullptr;
  // Only the two types the radios offer are stored.
  if (block && (type == 0 || type == 1)) block->SetValue(kColorModType, t, type);
}

IParamBlock2* Zvr3BrushDetailColorModDlgProc::GetColorModParamBlock() {
  Zvr3BrushDetail* detail = Detail();
  return detail ? detail->GetBlock(kDetailRefColorMod) : nullptr;
}

// The colour-range base writes its defaults into this section.
const wchar_t* Zvr3BrushDetailColorModDlgProc::GetIniSection() { return kColorModSection; }

IniHandler* Zvr3BrushDetailColorModDlgProc::GetIniHandler() { return &BrushDefaultsFile(); }

// ---------------------------------------------------------------------------------------
// lead page

INT_PTR CALLBACK BrushDetailLeadPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The init parameter is stored in the window's user data so a later click can reach the
      // owner.
      SetWindowLongPtr(window, GWLP_USERDATA, lParam);
      // The page takes no focus: the editor's name box keeps it.
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_BD_LEAD_BRUSH && HIWORD(wParam) == BN_CLICKED) {
        // The owner is read back from the user data stored at WM_INITDIALOG; while it is null the
        // click does nothing.
        auto* owner = reinterpret_cast<ReferenceTarget*>(GetWindowLongPtr(window, GWLP_USERDATA));
        // The window is rebuilt later (a posted message), not under this page's feet.
        if (owner) BrushModelessDlg::Open(owner, owner);
        // The click counts as handled even when there is no owner.
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}
