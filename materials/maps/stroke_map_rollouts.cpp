#include "materials/maps/stroke_map_rollouts.h"

#include "frame/blend_modes.h"
#include "frame/ini_handler.h"
#include "frame/mem_ini_handler.h"
#include "materials/maps/map_plugin.h"
#include "materials/stroke_map_presets.h"
#include "resource.h"

namespace {

// The UV generator's rollout, wrapped so that the module-wide pointer to it lives exactly as
// long as the rollout: it is cleared when the rollout closes, never left pointing at a
// deleted dialog.
class StrokeUVRollout : public ParamDlg {
 public:
  // Every forwarding member dereferences inner_ without a check, so inner must not be null;
  // CreateParamDlg only builds the wrapper around a dialog it actually got.
  explicit StrokeUVRollout(ParamDlg* inner) : inner_(inner) {}
  ~StrokeUVRollout() override;
  Class_ID ClassID() override { return inner_->ClassID(); }
  void SetThing(ReferenceTarget* thing) override { inner_->SetThing(thing); }
  ReferenceTarget* GetThing() override { return inner_->GetThing(); }
  void SetTime(TimeValue t) override { inner_->SetTime(t); }
  void ReloadDialog() override { inner_->ReloadDialog(); }
  // Deleting runs the destructor, which also releases the wrapped dialog, so callers release both
  // through this one call.
  void DeleteThis() override { delete this; }
  void ActivateDlg(BOOL on) override { inner_->ActivateDlg(on); }
  int FindSubTexFromHWND(HWND window) override { return inner_->FindSubTexFromHWND(window); }

 private:
  ParamDlg* inner_;
};

// The one wrapper the module exposes: set by CreateParamDlg and read by StrokeUVGenRollout,
// SetDlgThing, RefreshRollouts and LoadPreset. It is null while no wrapper exists.
StrokeUVRollout* uvRollout = nullptr;

// The pointer is cleared only if it still names this wrapper. A newer rollout that already
// replaced it therefore survives the closing of an older one. The wrapped dialog is then released
// through its own DeleteThis.
StrokeUVRollout::~StrokeUVRollout() {
  if (uvRollout == this) uvRollout = nullptr;
  inner_->DeleteThis();
}

// Wraps a single SetValue at time 0 in a hold, so one undo restores the previous value with the
// undo label IDS_UNDO_PARAMETER.
void SetInUndo(IParamBlock2* block, ParamID id, int value) {
  theHold.Begin();
  block->SetValue(id, 0, value);
  theHold.Accept(GetString(IDS_UNDO_PARAMETER));
}

}  // namespace

// Returns the current wrapper, or null when none is open or creation failed.
ParamDlg* StrokeUVGenRollout() { return uvRollout; }

// ---------------------------------------------------------------------------------------
// the map's side

ParamDlg* Zvr3Stroke::CreateParamDlg(HWND editor, IMtlParams* imp) {
  // The coordinates rollout comes first, then one rollout per block.
  StrokeUVRollout* uv = nullptr;
  // Without a UV generator, or if it yields no dialog, the map's rollouts open with no coordinates
  // rollout and uvRollout keeps its old value.
  if (UVGen* gen = GetTheUVGen())
    if (ParamDlg* inner = gen->CreateParamDlg(editor, imp)) uv = uvRollout = new StrokeUVRollout(inner);
  // If the rollout set cannot be created, the wrapper made above is deleted. Its destructor also
  // clears uvRollout, so no pointer to a dead dialog remains.
  IAutoParamDlg* set = CreateAutoParamDlgs(GetStrokeDesc(), imp, this);
  if (!set) {
    if (uv) uv->DeleteThis();
    return nullptr;
  }
  if (uv) set->AddDlg(uv);
  // Each block ID gets a newly allocated procedure; IDs not listed get null and keep only the
  // automatic UI. Only the stroke page receives the preset file.
  InstallRolloutProcs(set, [this](BlockID id) -> ParamMap2UserDlgProc* {
    switch (id) {
      case kStrokeRefCoordExt: return new Zvr3StrokeExcdDlgProc(this);
      case kStrokeRefBasic: return new Zvr3StrokeBasicDlgProc(this, &StrokeMapPresetFile());
      case kStrokeRefDampSize: return new Zvr3StrokeDampSizeDlgProc(this);
      case kStrokeRefDampAlpha: return new Zvr3StrokeDampAlphaDlgProc(this);
      case kStrokeRefColorMod: return new Zvr3StrokeColorModDlgProc(this);
    }
    return nullptr;
  });
  RestoreRolloutState(GetStrokeDesc());
  return set;
}

BOOL Zvr3Stroke::SetDlgThing(ParamDlg* dlg) {
  // Only the wrapper this module created is claimed. Any other dialog, or null, returns FALSE.
  if (!dlg || dlg != uvRollout) return FALSE;
  // Points the wrapper at this map's generator. TRUE is still returned when the map has none, and
  // the wrapper is then left as it was.
  if (UVGen* uv = GetTheUVGen()) dlg->SetThing(uv);
  return TRUE;
}

// Refreshes the open rollout that shows whatever changed in sender, at the editor's current time.
void Zvr3Stroke::RefreshRollouts(ReferenceTarget* sender) {
  const TimeValue t = EditorTime();
  auto* block = dynamic_cast<IParamBlock2*>(sender);
  // The generator is tested first because it is not a parameter block; its slot type drives the
  // coordinate extension's enables.
  if (sender && sender == GetTheUVGen()) {
    // The slot type decides what the coordinate extension may offer; the coordinates
    // rollout shows changes made elsewhere (undo, scripts).
    if (auto* p = OpenRolloutProc<Zvr3StrokeExcdDlgProc>(GetBlock(kStrokeRefCoordExt))) p->Refresh();
    // The reload happens only when the wrapper currently shows this generator, so another map's
    // rollout is left alone.
    if (uvRollout && uvRollout->GetThing() == sender) uvRollout->ReloadDialog();
    return;
  }
  if (!block) return;
  // Identifies the parameter whose change produced this notice; each branch reacts only to the
  // parameters its page draws by hand.
  const ParamID changed = block->LastNotifyParamID();
  if (block == GetBlock(kStrokeRefCoordExt)) {
    if (changed == kStrokeOrigin)
      if (auto* p = OpenRolloutProc<Zvr3StrokeExcdDlgProc>(block)) p->Refresh();
  } else if (block == GetBlock(kStrokeRefBasic)) {
    // The blend combo box is not bound to the block, so its selection must be pushed. A stroke
    // colour change moves the colour-range page's base colour, which GetBaseColor reads from
    // kStrokeColor.
    if (changed == kStrokeBlend) {
      if (auto* p = OpenRolloutProc<Zvr3StrokeBasicDlgProc>(block)) p->SelectBlend();
    } else if (changed == kStrokeColor) {
      if (auto* p = OpenRolloutProc<Zvr3StrokeColorModDlgProc>(GetBlock(kStrokeRefColorMod))) p->Update(t);
    }
  } else if (block == GetBlock(kStrokeRefDampSize) || block == GetBlock(kStrokeRefDampAlpha)) {
    // Parameter 0 is the one IsCurveEnabled reads as the curve's on switch, so only that change
    // refreshes a damping page.
    if (changed == 0)
      if (auto* p = OpenRolloutProc<Zvr3StrokeDampDlgProc>(block)) p->Update(t);
  } else if (block == GetBlock(kStrokeRefColorMod)) {
    // Any colour-range parameter can change the preview, so every change updates it.
    if (auto* p = OpenRolloutProc<Zvr3StrokeColorModDlgProc>(block)) p->Update(t);
  }
}

// ---------------------------------------------------------------------------------------
// coordinate extension

INT_PTR Zvr3StrokeExcdDlgProc::DlgProc(TimeValue, IParamMap2*, HWND window, UINT message,
                                       WPARAM wParam, LPARAM) {
  // window_ is set on WM_INITDIALOG and cleared on WM_DESTROY; Refresh does nothing while it is
  // null.
  switch (message) {
    case WM_INITDIALOG:
      window_ = window;
      Refresh();
      return 1;
    case WM_DESTROY:
      window_ = nullptr;
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Commands from other controls return 0 and are left to the rest of the rollout.
      if (id != IDC_STROKE_ORIGIN_SCREEN && id != IDC_STROKE_ORIGIN_OBJECT) return 0;
      IParamBlock2* block = map_ ? map_->GetBlock(kStrokeRefCoordExt) : nullptr;
      if (!block) return 0;
      const int origin = id == IDC_STROKE_ORIGIN_SCREEN ? kStrokeOriginScreen : kStrokeOriginObject;
      // The value is written only when it differs, so clicking the radio already chosen adds no
      // undo step. Refresh runs either way and restores the radios to the block's value.
      if (origin != block->GetInt(kStrokeOrigin, 0)) SetInUndo(block, kStrokeOrigin, origin);
      Refresh();
      return 1;
    }
  }
  return 0;
}

void Zvr3StrokeExcdDlgProc::SetThing(ReferenceTarget* thing) {
  // A target that is not a stroke map yields null, and Refresh then returns at once.
  map_ = dynamic_cast<Zvr3Stroke*>(thing);
  Refresh();
}

void Zvr3StrokeExcdDlgProc::Refresh() {
  IParamBlock2* block = map_ ? map_->GetBlock(kStrokeRefCoordExt) : nullptr;
  if (!block || !window_) return;
  // Any nonzero origin checks the object radio; zero checks the screen radio. Exactly one radio is
  // always checked.
  const int origin = block->GetInt(kStrokeOrigin, 0);
  CheckDlgButton(window_, IDC_STROKE_ORIGIN_OBJECT, origin ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window_, IDC_STROKE_ORIGIN_SCREEN, origin ? BST_UNCHECKED : BST_CHECKED);
  UVGen* uv = map_->GetTheUVGen();
  // Only screen-space coordinates can be centred on the object and shrunk with depth.
  const bool screenSpace = uv && uv->GetSlotType() == MAPSLOT_ENVIRON;
  EnableWindow(GetDlgItem(window_, IDC_STROKE_ORIGIN_SCREEN), screenSpace);
  EnableWindow(GetDlgItem(window_, IDC_STROKE_ORIGIN_OBJECT), screenSpace);
  if (IParamMap2* rollout = OpenRollout(block)) {
    // The depth spinners are enabled only when both hold. For example, screen-space coordinates
    // with the screen origin disable them.
    const BOOL depth = screenSpace && origin == kStrokeOriginObject;
    rollout->Enable(kStrokeZScaleStart, depth);
    rollout->Enable(kStrokeZScaleEnd, depth);
  }
}

// ---------------------------------------------------------------------------------------
// strokes and presets

INT_PTR Zvr3StrokeBasicDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                                        WPARAM wParam, LPARAM lParam) {
  // The preset base class sees each message first; anything it handles ends here with 1.
  if (PresetDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  switch (message) {
    case WM_INITDIALOG:
      window_ = window;
      // The combo box must be filled before SelectBlend, or the index it sets would name no entry.
      FillBlendModeCombo(GetDlgItem(window, IDC_STROKE_BLEND));
      SelectBlend();
      return 1;
    case WM_DESTROY:
      window_ = nullptr;
      return 0;
    case WM_COMMAND: {
      if (LOWORD(wParam) != IDC_STROKE_BLEND) return 0;
      IParamBlock2* block = map_ ? map_->GetBlock(kStrokeRefBasic) : nullptr;
      if (HIWORD(wParam) == CBN_SELCHANGE && block) {
        // The combo index is stored directly as the blend value, so the combo's order must match
        // the blend values. CB_ERR (-1) is skipped by the index >= 0 test.
        const int index = int(SendMessage(HWND(lParam), CB_GETCURSEL, 0, 0));
        if (index >= 0 && index != block->GetInt(kStrokeBlend, 0)) SetInUndo(block, kStrokeBlend, index);
      }
      // Every command from the blend combo box is reported as handled, including notifications
      // other than CBN_SELCHANGE.
      return 1;
    }
  }
  return 0;
}

void Zvr3StrokeBasicDlgProc::SetThing(ReferenceTarget* thing) {
  map_ = dynamic_cast<Zvr3Stroke*>(thing);
  SelectBlend();
}

void Zvr3StrokeBasicDlgProc::SelectBlend() {
  IParamBlock2* block = map_ ? map_->GetBlock(kStrokeRefBasic) : nullptr;
  if (!block || !window_) return;
  // The stored blend value is used as the combo index without range checking.
  SendDlgItemMessage(window_, IDC_STROKE_BLEND, CB_SETCURSEL, block->GetInt(kStrokeBlend, 0), 0);
}

namespace {
// The prefixes keep the two curves' keys apart inside one preset name.
constexpr const wchar_t* kSizeCurvePrefix = L"size_curve_";
constexpr const wchar_t* kAlphaCurvePrefix = L"alpha_curve_";

// First curve of a curve control, or null when the control is null.
ICurve* FirstCurve(ICurveCtl* control) { return control ? control->GetControlCurve(0) : nullptr; }
}  // namespace

void Zvr3StrokeBasicDlgProc::SavePreset(const wchar_t* name) {
  if (!map_ || !presets_) return;
  // Walks the block IDs 0 to kStrokeNumBlocks - 1; an ID the map has no block for is skipped.
  for (int id = 0; id < kStrokeNumBlocks; ++id)
    if (IParamBlock2* block = map_->GetParamBlockByID(short(id))) presets_->WriteParamBlock(name, block, nullptr, L"");
  if (ICurve* c = FirstCurve(map_->GetSizeCurveControl())) presets_->WriteCurve(name, c, kSizeCurvePrefix);
  if (ICurve* c = FirstCurve(map_->GetAlphaCurveControl())) presets_->WriteCurve(name, c, kAlphaCurvePrefix);
  // A generator of another kind has no settings of the standard form.
  if (auto* uv = dynamic_cast<StdUVGen*>(map_->GetTheUVGen())) presets_->WriteUVGen(name, uv);
}

void Zvr3StrokeBasicDlgProc::LoadPreset(const wchar_t* name) {
  if (!map_ || !presets_) return;
  {
    // The macro recorder is switched off, and every read is held, only inside this scope. The
    // whole preset therefore undoes as one step.
    MacroRecorderOff recorder;
    theHold.Begin();
    for (int id = 0; id < kStrokeNumBlocks; ++id)
      if (IParamBlock2* block = map_->GetParamBlockByID(short(id))) presets_->ReadParamBlock(name, block, nullptr, L"");
    if (ICurve* c = FirstCurve(map_->GetSizeCurveControl())) presets_->ReadCurve(name, c, kSizeCurvePrefix);
    if (ICurve* c = FirstCurve(map_->GetAlphaCurveControl())) presets_->ReadCurve(name, c, kAlphaCurvePrefix);
    if (auto* uv = dynamic_cast<StdUVGen*>(map_->GetTheUVGen())) presets_->ReadUVGen(name, uv);
    theHold.Accept(GetString(IDS_UNDO_PARAMETER));
  }
  // The UI is refreshed only after the hold is accepted, from the values now in the blocks.
  const TimeValue t = EditorTime();
  SelectBlend();
  Update(t);
  // ReadUVGen may have changed the generator, so its rollout is reloaded when one is open.
  if (ParamDlg* uv = StrokeUVGenRollout()) uv->ReloadDialog();
  // After the curves were overwritten, each open damping page is handed the map again through
  // SetThing.
  for (int ref : {kStrokeRefDampSize, kStrokeRefDampAlpha})
    if (auto* page = OpenRolloutProc<Zvr3StrokeDampDlgProc>(map_->GetBlock(ref))) page->SetThing(map_);
}

// ---------------------------------------------------------------------------------------
// damping curves

BOOL Zvr3StrokeDampDlgProc::IsCurveEnabled(TimeValue t) {
  // The block comes from the owner's reference at blockRef_. The result is false when there is no
  // owner or that reference is not a parameter block.
  auto* block = Owner() ? dynamic_cast<IParamBlock2*>(Owner()->GetReference(blockRef_)) : nullptr;
  return block && block->GetInt(0, t) != 0;
}

// Both damping pages share the stroke defaults file.
IniHandler* Zvr3StrokeDampDlgProc::GetIniHandler() { return &StrokeDefaultsFile(); }

// The size page holds clip kind kClipStrokeSize and accepts the other three kinds. The alpha page
// below mirrors it.
Zvr3StrokeDampSizeDlgProc::Zvr3StrokeDampSizeDlgProc(ReferenceMaker* owner)
    : Zvr3StrokeDampDlgProc(owner, kStrokeRefSizeCurve, kStrokeRefDampSize, kStrokeDampSizeCurveSection,
                            kStrokeDampSizeSection, kClipStrokeSize,
                            {kClipBrushDetailAlpha, kClipBrushDetailSize, kClipStrokeAlpha}) {}

Zvr3StrokeDampAlphaDlgProc::Zvr3StrokeDampAlphaDlgProc(ReferenceMaker* owner)
    : Zvr3StrokeDampDlgProc(owner, kStrokeRefAlphaCurve, kStrokeRefDampAlpha, kStrokeDampAlphaCurveSection,
                            kStrokeDampAlphaSection, kClipStrokeAlpha,
                            {kClipBrushDetailAlpha, kClipBrushDetailSize, kClipStrokeSize}) {}

// ---------------------------------------------------------------------------------------
// colour range

IParamBlock2* Zvr3StrokeColorModDlgProc::Block() {
  // Null when the owner is not a stroke map.
  auto* map = dynamic_cast<Zvr3Stroke*>(Owner());
  return map ? map->GetBlock(kStrokeRefColorMod) : nullptr;
}

Color Zvr3StrokeColorModDlgProc::GetBaseColor(TimeValue t) {
  auto* map = dynamic_cast<Zvr3Stroke*>(Owner());
  IParamBlock2* basic = map ? map->GetBlock(kStrokeRefBasic) : nullptr;
  // Black when the map or its stroke block is missing.
  return basic ? basic->GetColor(kStrokeColor, t) : Color(0, 0, 0);
}

Point3 Zvr3StrokeColorModDlgProc::GetColorModAmounts(TimeValue t) {
  IParamBlock2* b = Block();
  if (!b) return Point3(0, 0, 0);
  // The block holds percentages, scaled here to fractions; for example, 50 becomes 0.5.
  return Point3(b->GetFloat(kStrokeColorModR, t), b->GetFloat(kStrokeColorModG, t),
                b->GetFloat(kStrokeColorModB, t)) * 0.01f;
}

int Zvr3StrokeColorModDlgProc::GetColorModType(TimeValue t) {
  IParamBlock2* b = Block();
  return b ? b->GetInt(kStrokeColorModType, t) : 0;
}

void Zvr3StrokeColorModDlgProc::SetColorModType(int type, TimeValue t) {
  // Writes at time t with no hold of its own; it does nothing when the block is missing.
  if (IParamBlock2* b = Block()) b->SetValue(kStrokeColorModType, t, type);
}

IParamBlock2* Zvr3StrokeColorModDlgProc::GetColorModParamBlock() { return Block(); }
