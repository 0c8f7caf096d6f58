/*
 * Supplies the shared fixture for the rollout tests: two class descriptors and their parameter
 * block descriptions, the RangeMap and CurveBox owners built from them, the two rollout
 * procedures, and small window and file helpers. Each descriptor and block description lives in a
 * function-local static, so it is built on first use. RolloutTest::SetUp registers both classes
 * once per process and clears the undo stack and curve clipboard. Open records every map it makes,
 * so TearDown can destroy them before clearing that same state again.
 */
#include "frame_ui_fixture.h"

#include <cstdio>

#include "frame/curve_clipboard.h"
#include "frame/mem_ini_handler.h"

namespace {

// Describes a texmap class that is not public and whose Create returns nullptr, so the registry
// can name the test owners but never build one itself.
class TestDesc : public ClassDesc2 {
 public:
  TestDesc(const TCHAR* name, Class_ID id) : name_(name), id_(id) {}
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return nullptr; }
  const TCHAR* ClassName() override { return name_; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return id_; }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return name_; }
  HINSTANCE HInstance() override { return GetModuleHandle(nullptr); }

 private:
  const TCHAR* name_;
  Class_ID id_;
};

TestDesc& RangeDesc() {
  static TestDesc desc(_T("TestRangeMap"), Class_ID(0x7E57, 0x1901));
  return desc;
}
TestDesc& CurveBoxDesc() {
  static TestDesc desc(_T("TestCurveBox"), Class_ID(0x7E57, 0x1902));
  return desc;
}

}  // namespace

// The range block has an animatable colour swatch and three animatable amounts from 0 to 100 with
// default 10. Only the first amount has a spinner. An integer type has no control at all.
ParamBlockDesc2& RangeBlockDesc() {
  static ParamBlockDesc2 desc(
      0, _T("range"), 0, &RangeDesc(), P_AUTO_CONSTRUCT, 0,
      {
          ParamDef(kBase, _T("baseColor"), TYPE_RGBA, P_ANIMATABLE)
              .Default(Color(0.5f, 0.5f, 0.5f)).Ui(UI_COLORSWATCH, {IDC_TEST_COLOR}),
          ParamDef(kAmountA, _T("amountA"), TYPE_FLOAT, P_ANIMATABLE).Default(10.0f)
              .Range(0, 100).Ui(UI_SPINNER, {IDC_TEST_AMOUNT_A_EDIT, IDC_TEST_AMOUNT_A_SPIN}, EDIT_FLOAT, 0.1f),
          ParamDef(kAmountB, _T("amountB"), TYPE_FLOAT, P_ANIMATABLE).Default(10.0f).Range(0, 100),
          ParamDef(kAmountC, _T("amountC"), TYPE_FLOAT, P_ANIMATABLE).Default(10.0f).Range(0, 100),
          ParamDef(kType, _T("type"), TYPE_INT).Default(0),
      });
  return desc;
}

// The enable check box is on by default. The low spinner runs from 0 to 100 and starts at 5, the
// value the paste tests expect on a block the paste leaves alone.
ParamBlockDesc2& CurveBoxBlockDesc() {
  static ParamBlockDesc2 desc(
      0, _T("curvebox"), 0, &CurveBoxDesc(), P_AUTO_CONSTRUCT, 0,
      {
          ParamDef(kEnable, _T("enable"), TYPE_BOOL).Default(1).Ui(UI_CHECKBOX, {IDC_TEST_ENABLE}),
          ParamDef(kLow, _T("low"), TYPE_FLOAT).Default(5.0f).Range(0, 100)
              .Ui(UI_SPINNER, {IDC_TEST_LOW_EDIT, IDC_TEST_LOW_SPIN}, EDIT_FLOAT, 0.1f),
      });
  return desc;
}

RangeMap::RangeMap() {
  // Touching the static block description first means it exists when MakeAutoParamBlocks builds
  // this owner's blocks.
  RangeBlockDesc();
  RangeDesc().MakeAutoParamBlocks(this);
}
Class_ID RangeMap::ClassID() { return RangeDesc().ClassID(); }

CurveBox::CurveBox() {
  CurveBoxBlockDesc();
  CurveBoxDesc().MakeAutoParamBlocks(this);
  // Holding is suspended while the one-curve control is made and put at reference 1, so building a
  // box leaves nothing on the undo stack.
  HoldSuspend suspend;
  ICurveCtl* control = NewCurveControl();
  control->SetNumCurves(1);
  ReplaceReference(1, control);
}
Class_ID CurveBox::ClassID() { return CurveBoxDesc().ClassID(); }

RangeRollout::RangeRollout(RangeMap* owner, MemIniHandler* presets, IniHandler* defaults)
    : ColorModDlgProc(owner), defaults_(defaults) {
  presets_ = presets;
}

namespace {
// Reference 0 of the owner is taken as its parameter block; a null owner gives null.
IParamBlock2* BlockOf(Texmap* owner) {
  return owner ? static_cast<IParamBlock2*>(owner->GetReference(0)) : nullptr;
}
}  // namespace

Color RangeRollout::GetBaseColor(TimeValue t) { return BlockOf(Owner())->GetColor(kBase, t); }

// Amounts are stored as percentages and returned as fractions: amounts 10, 20 and 50 give (0.1,
// 0.2, 0.5).
Point3 RangeRollout::GetColorModAmounts(TimeValue t) {
  IParamBlock2* b = BlockOf(Owner());
  return Point3(b->GetFloat(kAmountA, t), b->GetFloat(kAmountB, t), b->GetFloat(kAmountC, t)) *
         0.01f;
}

int RangeRollout::GetColorModType(TimeValue t) { return BlockOf(Owner())->GetInt(kType, t); }

void RangeRollout::SetColorModType(int type, TimeValue t) {
  BlockOf(Owner())->SetValue(kType, t, type);
}

IParamBlock2* RangeRollout::GetColorModParamBlock() { return BlockOf(Owner()); }

void RangeRollout::LoadPreset(const wchar_t* name) {
  // The name is logged before the read, so a test can see which preset was asked for.
  loaded.push_back(name);
  PresetList()->ReadParamBlock(name, BlockOf(Owner()), nullptr, nullptr);
}

void RangeRollout::SavePreset(const wchar_t* name) {
  PresetList()->WriteParamBlock(name, BlockOf(Owner()), nullptr, nullptr);
}

CurveRollout::CurveRollout(CurveBox* owner, int kind, std::vector<int> accepted,
                           IniHandler* defaults)
    : CurveCapDlgProc(owner), kind_(kind), accepted_(std::move(accepted)), defaults_(defaults) {}

INT_PTR CurveRollout::DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                              WPARAM wParam, LPARAM lParam) {
  // The base procedure sees each message first. When it returns nonzero, the message counts as
  // handled, and neither the enable switch nor the mouse log sees it.
  if (CurveCapDlgProc::DlgProc(t, map, window, message, wParam, lParam)) return 1;
  switch (message) {
    case WM_COMMAND:
      // The enable switch shows or hides the curve at once.
      if (LOWORD(wParam) == IDC_TEST_ENABLE) Update(t);
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // Each coordinate is cast through short, so a position left of or above the client origin
      // stays negative.
      mouse.push_back({message, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}});
      break;
  }
  return 0;
}

BOOL CurveRollout::IsCurveEnabled(TimeValue t) {
  auto* box = static_cast<CurveBox*>(Owner());
  return box->block->GetInt(kEnable, t);
}

void RolloutTest::SetUp() {
  // The lambda runs once per process, so both classes are registered only a single time however
  // many tests set up.
  static bool registered = [] {
    RangeBlockDesc();
    CurveBoxBlockDesc();
    GetClassRegistry().Add(&RangeDesc());
    GetClassRegistry().Add(&CurveBoxDesc());
    return true;
  }();
  (void)registered;
  theHold.ClearUndoStack();
  // Kind 0 with no block and no curve resets the clipboard, so a copy from one test cannot be
  // pasted in another.
  CurveClipboardCopy(0, nullptr, nullptr);
  ShowWindow(GetRolloutHostWindow(GetMaterialEditor()), SW_SHOWNOACTIVATE);
}

void RolloutTest::TearDown() {
  // The maps are destroyed before the undo stack and clipboard are cleared.
  for (IParamMap2* m : maps) DestroyParamMap2(m);
  maps.clear();
  theHold.ClearUndoStack();
  CurveClipboardCopy(0, nullptr, nullptr);
  GetCOREInterface()->SetTime(0);
  GetCOREInterface()->EnableAccelerators();
  PumpHostMessages();
}

IParamMap2* RolloutTest::Open(IParamBlock2* block, int dialogId, ParamMap2UserDlgProc* proc) {
  IParamMap2* m = CreateMParamMap2(0, block, GetMaterialEditor(), GetModuleHandle(nullptr),
                                   MAKEINTRESOURCE(dialogId), _T("テスト"), 0, proc);
  if (m) maps.push_back(m);
  // Messages are pumped so the new rollout has handled what it queued before the test reads it.
  PumpHostMessages();
  return m;
}

MSTR RolloutTest::Text(HWND window) {
  // Text longer than 511 characters comes back cut short.
  TCHAR buf[512] = {};
  GetWindowText(window, buf, 512);
  return buf;
}

void RolloutTest::Click(IParamMap2* map, int id) {
  RECT r;
  GetClientRect(Item(map, id), &r);
  // The click lands at the centre of the control's client area.
  SendMouse(Item(map, id), MouseAction::LeftClick, {r.right / 2, r.bottom / 2});
}

std::wstring FreshFolder(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring dir = std::wstring(temp) + name;
  CreateDirectoryW(dir.c_str(), nullptr);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      // Only files are deleted and subfolders stay, so the folder holds no files from an earlier
      // run.
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW((dir + L"\\" + fd.cFileName).c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  return dir;
}

std::string ReadFileText(const std::wstring& path) {
  std::string text;
  // The file is read as raw bytes; a file that cannot be opened yields an empty string.
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
  }
  return text;
}
