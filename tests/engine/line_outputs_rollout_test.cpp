// The rollouts of the line render element and the file output on a real render-effects
// dialog: bound switches, the element's presets (what they carry, one undo step, damaged
// files), and the file output's type list, file name text, save dialog and clear button.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "bitmap.h"
#include "engine/output/file_output.h"
#include "engine/output/file_output_rollout.h"
#include "engine/output/line_render_element.h"
#include "engine/output/line_render_element_rollout.h"
#include "frame/mem_ini_handler.h"
#include "frame/strings.h"
#include "frame/text.h"
#include "host.h"
#include "hostui.h"
#include "module_text.h"
#include "renderelements.h"
#include "resource.h"

namespace {

MSTR TextOf(HWND w) {
  MSTR text(size_t(GetWindowTextLength(w)) + 1, _T('\0'));
  GetWindowText(w, text.data(), int(text.size()));
  text.resize(_tcslen(text.c_str()));
  return text;
}

std::wstring FreshFile(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring path = std::wstring(temp) + name;
  DeleteFileW(path.c_str());
  return path;
}

// A rollout of the render-effects dialog: its window and the user's input.
struct RolloutDriver {
  HWND window = nullptr;
  HWND Item(int id) const { return GetDlgItem(window, id); }
  // A real click: the button's own state changes before its parent hears of it.
  void Click(int id) const { SendMessage(Item(id), BM_CLICK, 0, 0); }
  bool Checked(int id) const { return IsDlgButtonChecked(window, id) == BST_CHECKED; }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  void Select(int comboId, int row) const {
    SendMessage(Item(comboId), CB_SETCURSEL, WPARAM(row), 0);
    SendMessage(window, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE), LPARAM(Item(comboId)));
  }
  // Types a preset name into the combo's edit field and presses Add.
  void AddPreset(const MSTR& name) const {
    SetWindowText(Item(IDC_PRESET_COMBO), name.c_str());
    Click(IDC_PRESET_ADD);
  }
  void LoadPreset(const MSTR& name) const {
    const LRESULT row = SendMessage(Item(IDC_PRESET_COMBO), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name.c_str()));
    ASSERT_NE(row, CB_ERR);
    Select(IDC_PRESET_COMBO, int(row));
  }
};

// ---------------------------------------------------------------------------------------
// line render element

struct LineElementRollout : testing::Test, RolloutDriver {
  void SetUp() override {
    GetCOREInterface()->ResetScene();
    GetRenderElementMgr()->Clear();
    // The module-wide preset list, on a file of the test's own.
    savedPath = LineElemPresetFile().GetPath();
    presetPath = FreshFile(L"zevrin-lineelem-presets.txt");
    LineElemPresetFile().SetPath(presetPath.c_str());
    LineElemPresetFile().Clear();
    for (auto*& e : elements) {
      e = static_cast<Zvr3LineRendElem*>(
          GetClassRegistry().Create(RENDER_ELEMENT_CLASS_ID, ZVR3_LINE_REND_ELEM_CLASS_ID));
      GetRenderElementMgr()->AddRenderElement(e);
    }
    Show(elements[0]);
  }
  void TearDown() override {
    EditInRenderEffectsDialog(nullptr);
    GetRenderElementMgr()->Clear();
    theHold.ClearUndoStack();
    LineElemPresetFile().SetPath(savedPath.c_str());
    LineElemPresetFile().Load(LineElemPresetFile().GetPath());
    GetCOREInterface()->ResetScene();
  }
  void Show(Zvr3LineRendElem* e) {
    ASSERT_TRUE(EditInRenderEffectsDialog(e));
    IParamMap2* map = e->GetParamBlock(0)->GetMap();
    ASSERT_NE(map, nullptr);
    window = map->GetHWnd();
    ASSERT_NE(dynamic_cast<Zvr3LineRendElemDlgProc*>(map->GetUserDlgProc()), nullptr);
  }
  IParamBlock2* Block(int i) { return elements[i]->GetParamBlock(0); }

  Zvr3LineRendElem* elements[2] = {};
  std::wstring savedPath, presetPath;
};

// A press on the rollout's free space drags the panel it sits in, as on every rollout: the
// procedure leaves the mouse to the host, which holds it from the press to the release.
TEST_F(LineElementRollout, APressOnTheRolloutDragsItsPanel) {
  SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 6));
  EXPECT_EQ(GetCapture(), window);
  SendMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(4, 6));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(LineElementRollout, EachSwitchHasItsCheckBoxAndEachClickIsOneStep) {
  struct Case {
    int control;
    ParamID id;
    int tab;
    int before;  // the default the box shows at opening
  };
  const Case cases[] = {
      {IDC_LRE_BACKGROUND_ENABLE, kLreBackgroundColorEnable, 0, 0},
      {IDC_OUT_VISIBLE_LINE, kLreVisibleLineEnable, 0, 1},
      {IDC_OUT_HIDDEN_LINE, kLreHiddenLineEnable, 0, 1},
      {IDC_OUT_OUTLINE, kLreOutlineEnable, 0, 1},
      {IDC_OUT_OBJECT, kLreObjectEnable, 0, 1},
      {IDC_OUT_ISECT, kLreIsectEnable, 0, 1},
      {IDC_OUT_SMOOTH, kLreSmoothEnable, 0, 1},
      {IDC_OUT_MATID, kLreMatidEnable, 0, 1},
      {IDC_OUT_NORMAL, kLreNormalEnable, 0, 1},
      {IDC_OUT_LINESET_ID1, kLreLinesetID, 0, 1},
      {IDC_OUT_LINESET_ID1 + 2, kLreLinesetID, 2, 1},
      {IDC_OUT_LINESET_ID1 + 7, kLreLinesetID, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_NE(Item(c.control), nullptr);
    EXPECT_EQ(Checked(c.control), c.before != 0);
    const int depth = theHold.UndoDepth();
    Click(c.control);
    EXPECT_EQ(Block(0)->GetInt(c.id, 0, c.tab), 1 - c.before);
    EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  }
  // Only the entries clicked changed.
  EXPECT_EQ(Block(0)->GetInt(kLreLinesetID, 0, 1), 1);
  // The switch for extended lines has no box: scripts and presets set it.
  EXPECT_EQ(Item(IDC_OUT_EX_LINE), nullptr);
  EXPECT_NE(Item(IDC_LRE_BACKGROUND_COLOR), nullptr);
}

TEST_F(LineElementRollout, PresetsCarryEverySettingButTheHostsFour) {
  IParamBlock2* a = Block(0);
  a->SetValue(kLreBackgroundColorEnable, 0, 1);
  a->SetValue(kLreBackgroundColor, 0, Color(0.25f, 0.5f, 0.75f));
  a->SetValue(kLreHiddenLineEnable, 0, 0);
  a->SetValue(kLreExLineEnable, 0, 0);
  a->SetValue(kLreMatidEnable, 0, 0);
  a->SetValue(kLreLinesetID, 0, 0, 2);
  a->SetValue(kElemEnabled, 0, 0);
  a->SetValue(kElemFilterOn, 0, 0);
  elements[0]->SetElementName(_T("Source"));
  AddPreset(_T("輪郭だけ"));

  // The file holds the section with the element's settings and nothing of the host's four.
  MemIniHandler file;
  ASSERT_TRUE(file.Load(presetPath.c_str()));
  ASSERT_NE(file.FindSection(L"輪郭だけ", false), nullptr);
  for (const wchar_t* key : {L"lineBackgroundColorEnable", L"lineBackgroundColor", L"hiddenLineEnable",
                             L"exLineEnable", L"linesetID_tabnum", L"linesetID_tab2"})
    EXPECT_NE(file.FindKey(L"輪郭だけ", key, false), nullptr) << key;
  for (const wchar_t* key : {L"enabled", L"filterOn", L"elementName", L"bitmap"})
    EXPECT_EQ(file.FindKey(L"輪郭だけ", key, false), nullptr) << key;

  // Loaded into the other element: one undo step with the parameter label.
  Show(elements[1]);
  IParamBlock2* b = Block(1);
  b->SetValue(kElemFilterOn, 0, 1);
  elements[1]->SetElementName(_T("Target"));
  Bitmap image(2, 2);
  elements[1]->SetRenderBitmap(&image);
  theHold.ClearUndoStack();
  LoadPreset(_T("輪郭だけ"));
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  EXPECT_EQ(b->GetInt(kLreBackgroundColorEnable, 0), 1);
  EXPECT_EQ(b->GetColor(kLreBackgroundColor, 0), Color(0.25f, 0.5f, 0.75f));
  EXPECT_EQ(b->GetInt(kLreHiddenLineEnable, 0), 0);
  EXPECT_EQ(b->GetInt(kLreExLineEnable, 0), 0);
  EXPECT_EQ(b->GetInt(kLreMatidEnable, 0), 0);
  EXPECT_EQ(b->GetInt(kLreLinesetID, 0, 2), 0);
  EXPECT_EQ(b->GetInt(kLreLinesetID, 0, 3), 1);
  // The rollout shows what was loaded.
  EXPECT_TRUE(Checked(IDC_LRE_BACKGROUND_ENABLE));
  EXPECT_FALSE(Checked(IDC_OUT_HIDDEN_LINE));
  EXPECT_FALSE(Checked(IDC_OUT_LINESET_ID1 + 2));
  // Name, enable, filter and bitmap are the element's own.
  EXPECT_STREQ(elements[1]->ElementName(), _T("Target"));
  EXPECT_TRUE(elements[1]->IsEnabled());
  EXPECT_TRUE(elements[1]->IsFilterEnabled());
  EXPECT_EQ(elements[1]->GetRenderBitmap(), &image);
  elements[1]->SetRenderBitmap(nullptr);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(b->GetInt(kLreBackgroundColorEnable, 0), 0);
  EXPECT_EQ(b->GetInt(kLreExLineEnable, 0), 1);
  EXPECT_EQ(b->GetInt(kLreLinesetID, 0, 2), 1);
  EXPECT_FALSE(Checked(IDC_LRE_BACKGROUND_ENABLE));
}

TEST_F(LineElementRollout, DamagedPresetsKeepEightLinesetSwitches) {
  // Written by hand: a table count of 3 and 100000, and a section missing keys.
  MemIniHandler& list = LineElemPresetFile();
  list.WriteString(L"short", L"linesetID_tabnum", L"3");
  for (const wchar_t* k : {L"linesetID_tab0", L"linesetID_tab1", L"linesetID_tab2"})
    list.WriteString(L"short", k, L"0");
  list.WriteString(L"long", L"linesetID_tabnum", L"100000");
  list.WriteString(L"long", L"outlineEnable", L"0");
  list.WriteString(L"sparse", L"objectEnable", L"0");
  ASSERT_TRUE(list.Save(list.GetPath()));
  SendMessage(window, WM_COMMAND, MAKEWPARAM(IDC_PRESET_COMBO, CBN_DROPDOWN), LPARAM(Item(IDC_PRESET_COMBO)));

  IParamBlock2* b = Block(0);
  LoadPreset(_T("short"));
  ASSERT_EQ(b->Count(kLreLinesetID), 8);
  EXPECT_EQ(b->GetInt(kLreLinesetID, 0, 0), 0);
  EXPECT_EQ(b->GetInt(kLreLinesetID, 0, 2), 0);
  EXPECT_EQ(b->GetInt(kLreLinesetID, 0, 7), 1);
  EXPECT_EQ(theHold.UndoDepth(), 1);

  LoadPreset(_T("long"));
  EXPECT_EQ(b->Count(kLreLinesetID), 8);
  EXPECT_EQ(b->GetInt(kLreOutlineEnable, 0), 0);

  // Missing keys leave their settings alone.
  LoadPreset(_T("sparse"));
  EXPECT_EQ(b->GetInt(kLreObjectEnable, 0), 0);
  EXPECT_EQ(b->GetInt(kLreOutlineEnable, 0), 0);
  EXPECT_EQ(b->GetInt(kLreVisibleLineEnable, 0), 1);
  EXPECT_EQ(b->Count(kLreLinesetID), 8);

  // Undone one by one back to the defaults.
  while (theHold.Undo()) {}
  EXPECT_EQ(b->Count(kLreLinesetID), 8);
  EXPECT_EQ(b->GetInt(kLreLinesetID, 0, 0), 1);
  EXPECT_EQ(b->GetInt(kLreOutlineEnable, 0), 1);
}

// ---------------------------------------------------------------------------------------
// file output

struct FileOutputRollout : testing::Test, RolloutDriver {
  void SetUp() override {
    GetCOREInterface()->ResetScene();
    GetRenderEffectList()->Clear();
    effect = static_cast<Zvr3Fileout*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_FILEOUT_CLASS_ID));
    GetRenderEffectList()->Add(effect);
    main = effect->GetParamBlock(kFileoutRefMain);
    lines = effect->GetParamBlock(kFileoutRefLine);
    main->SetValue(kFoFileName, 0, _T("C:\\out\\lines.eps"));
    ASSERT_TRUE(EditInRenderEffectsDialog(effect));
    IParamMap2* map = main->GetMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetUserDlgProc(), GetFileOutDlgProc());
    window = map->GetHWnd();
    ASSERT_NE(lines->GetMap(), nullptr);
    lineWindow = lines->GetMap()->GetHWnd();
    theHold.ClearUndoStack();
  }
  void TearDown() override {
    EditInRenderEffectsDialog(nullptr);
    GetRenderEffectList()->Clear();
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }
  MSTR Shown() { return TextOf(Item(IDC_FO_FILE_NAME)); }
  MSTR FileName() { return main->GetStr(kFoFileName, 0); }
  int TypeRow() { return int(SendMessage(Item(IDC_FO_FILE_TYPE), CB_GETCURSEL, 0, 0)); }

  Zvr3Fileout* effect = nullptr;
  IParamBlock2* main = nullptr;
  IParamBlock2* lines = nullptr;
  HWND lineWindow = nullptr;
};

TEST_F(FileOutputRollout, OpensWithTheTypesTheNameAndBothRollouts) {
  HWND combo = Item(IDC_FO_FILE_TYPE);
  ASSERT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 2);
  TCHAR row[128] = {};
  SendMessage(combo, CB_GETLBTEXT, 0, LPARAM(row));
  EXPECT_EQ(MSTR(row), Str(IDS_FILEOUT_TYPE_AI));
  SendMessage(combo, CB_GETLBTEXT, 1, LPARAM(row));
  EXPECT_EQ(MSTR(row), Str(IDS_FILEOUT_TYPE_EPS));
  EXPECT_EQ(TypeRow(), 0);
  EXPECT_EQ(Shown(), _T("C:\\out\\lines.eps"));
  EXPECT_NE(Item(IDC_FO_DESTINATION), nullptr);

  // Changes made elsewhere (a script, an undo) show at once.
  main->SetValue(kFoFileType, 0, 1);
  main->SetValue(kFoFileName, 0, _T(""));
  EXPECT_EQ(TypeRow(), 1);
  EXPECT_EQ(Shown(), Str(IDS_FILEOUT_NO_FILE));

  // The second rollout's boxes are the parameter map's.
  RolloutDriver second{lineWindow};
  EXPECT_EQ(second.Item(IDC_OUT_EX_LINE), nullptr);
  second.Click(IDC_OUT_HIDDEN_LINE);
  second.Click(IDC_OUT_LINESET_ID1 + 2);
  EXPECT_EQ(lines->GetInt(kFoHiddenLineEnable, 0), 0);
  EXPECT_EQ(lines->GetInt(kFoLinesetID, 0, 2), 0);
  EXPECT_EQ(lines->GetInt(kFoLinesetID, 0, 1), 1);
}

TEST_F(FileOutputRollout, AnotherFileOutputShownInTheSameRolloutShowsItsOwnSettings) {
  auto* other = static_cast<Zvr3Fileout*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_FILEOUT_CLASS_ID));
  GetRenderEffectList()->Add(other);
  IParamBlock2* otherMain = other->GetParamBlock(kFileoutRefMain);
  otherMain->SetValue(kFoFileType, 0, 1);
  ASSERT_TRUE(EditInRenderEffectsDialog(other));
  ASSERT_NE(otherMain->GetMap(), nullptr);
  EXPECT_EQ(otherMain->GetMap()->GetUserDlgProc(), GetFileOutDlgProc());
  window = otherMain->GetMap()->GetHWnd();
  EXPECT_EQ(Shown(), Str(IDS_FILEOUT_NO_FILE));
  EXPECT_EQ(TypeRow(), 1);
  // Edits go to the effect shown.
  Select(IDC_FO_FILE_TYPE, 0);
  EXPECT_EQ(otherMain->GetInt(kFoFileType, 0), 0);
  Click(IDC_FO_CLEAR);
  EXPECT_EQ(FileName(), _T("C:\\out\\lines.eps"));

  ASSERT_TRUE(EditInRenderEffectsDialog(effect));
  window = main->GetMap()->GetHWnd();
  EXPECT_EQ(Shown(), _T("C:\\out\\lines.eps"));
}

TEST_F(FileOutputRollout, TypeListAndClearAreOneStepEach) {
  Select(IDC_FO_FILE_TYPE, 1);
  EXPECT_EQ(main->GetInt(kFoFileType, 0), 1);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  // No selection stores nothing.
  Select(IDC_FO_FILE_TYPE, -1);
  EXPECT_EQ(main->GetInt(kFoFileType, 0), 1);
  EXPECT_EQ(theHold.UndoDepth(), 1);

  Click(IDC_FO_CLEAR);
  EXPECT_EQ(FileName(), _T(""));
  EXPECT_EQ(Shown(), Str(IDS_FILEOUT_NO_FILE));
  EXPECT_EQ(theHold.UndoDepth(), 2);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(FileName(), _T("C:\\out\\lines.eps"));
  EXPECT_EQ(Shown(), _T("C:\\out\\lines.eps"));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(main->GetInt(kFoFileType, 0), 0);
  EXPECT_EQ(TypeRow(), 0);
}

TEST_F(FileOutputRollout, FileButtonAsksWithTheSaveDialog) {
  // The file-name field of the system's save dialog.
  constexpr int kNameField = 0x47c;
  const std::wstring folder = FreshFile(L"");
  const MSTR chosen = FromWide((folder + L"zevrin-fileout-choice.eps").c_str());

  // Cancelled: the name stays, nothing to undo.
  MSTR startedWith;
  AnswerNextModalDialog([&](HWND dlg) {
    TCHAR text[MAX_PATH] = {};
    GetDlgItemText(dlg, kNameField, text, MAX_PATH);
    startedWith = text;
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDCANCEL)));
  });
  Click(IDC_FO_FILE);
  // The dialog opens in the name's folder with its file name filled in.
  EXPECT_EQ(startedWith, _T("lines.eps"));
  EXPECT_EQ(FileName(), _T("C:\\out\\lines.eps"));
  EXPECT_EQ(theHold.UndoDepth(), 0);

  // Chosen: stored, shown, one step.
  ModalAnswer answer;
  answer.texts = {{kNameField, chosen}};
  answer.end = IDOK;
  AnswerNextModalDialog(answer);
  Click(IDC_FO_FILE);
  EXPECT_EQ(FileName(), chosen);
  EXPECT_EQ(Shown(), chosen);
  EXPECT_EQ(theHold.UndoDepth(), 1);

  // A name typed without an extension gets the file type's.
  answer.texts = {{kNameField, FromWide((folder + L"zevrin-fileout-plain").c_str())}};
  AnswerNextModalDialog(answer);
  Click(IDC_FO_FILE);
  EXPECT_EQ(FileName(), FromWide((folder + L"zevrin-fileout-plain.eps").c_str()));
}

}  // namespace
