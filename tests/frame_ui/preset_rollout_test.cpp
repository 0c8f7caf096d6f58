// The preset rollout base on a colour-range rollout: Add, select, Delete with the preset file
// rewritten, refused names, the buttons, and the host's shortcuts while typing a name.
#include "frame/mem_ini_handler.h"
#include "frame/text.h"
#include "frame_ui_fixture.h"

namespace {

// Opens a RangeRollout on a new RangeMap whose presets live in a MemIniHandler bound to
// presets.txt in a folder emptied for each test, so every test starts with no preset file; the
// helpers read the combo and the file back so the tests can compare what is shown with what is
// stored on disk.
class PresetRolloutTest : public RolloutTest {
 protected:
  void SetUp() override {
    RolloutTest::SetUp();
    folder = FreshFolder(L"zevrin-preset-test");
    // The fixture owns the handler through unique_ptr and passes the rollout only a raw pointer,
    // so the handler lives for the whole test.
    list = std::make_unique<MemIniHandler>(folder.c_str(), L"\\presets.txt");
    owner = new RangeMap();
    proc = new RangeRollout(owner, list.get());
    map = Open(owner->block, IDD_TEST_RANGE_ROLLOUT, proc);
    ASSERT_NE(map, nullptr);
    combo = Item(map, IDC_PRESET_COMBO);
    // The combo's edit field is its first child window; typing and focus checks go to it, not to
    // the combo.
    edit = GetWindow(combo, GW_CHILD);
    ASSERT_NE(edit, nullptr);
  }
  void TearDown() override {
    // The base TearDown runs first, while the owner and its block still exist; the owner is
    // deleted last.
    RolloutTest::TearDown();
    owner->DeleteMe();
  }
  // Types a name into the combo's edit field as a user would.
  void Type(const MSTR& name) {
    // Focus goes to the field first, as a user's typing would, and the field is cleared so the new
    // name replaces the old text instead of adding to it.
    SetFocus(edit);
    SendMessage(edit, WM_SETTEXT, 0, LPARAM(_T("")));
    SendText(edit, name.c_str());
  }
  MSTR Selected() {
    const LRESULT i = SendMessage(combo, CB_GETCURSEL, 0, 0);
    // CB_ERR means no item is chosen; the placeholder keeps a failed comparison readable.
    if (i == CB_ERR) return _T("<none>");
    // 300 characters hold the longest name the tests use, 259 characters plus the terminator.
    TCHAR buf[300] = {};
    SendMessage(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
    return buf;
  }
  std::vector<MSTR> Items() {
    std::vector<MSTR> items;
    const int n = int(SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      TCHAR buf[300] = {};
      SendMessage(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
      items.push_back(buf);
    }
    return items;
  }
  std::vector<std::wstring> SectionsInFile() {
    // A second handler loads the file from disk, so the check sees what was written rather than
    // the state kept in list.
    MemIniHandler file(folder.c_str(), L"\\presets.txt");
    file.Load(file.GetPath());
    std::vector<std::wstring> names;
    for (int i = 0; i < file.NumSections(); ++i) names.push_back(file.GetSection(i)->name);
    return names;
  }
  std::wstring Path() { return folder + L"\\presets.txt"; }

  std::wstring folder;
  std::unique_ptr<MemIniHandler> list;
  RangeMap* owner = nullptr;
  RangeRollout* proc = nullptr;
  IParamMap2* map = nullptr;
  HWND combo = nullptr, edit = nullptr;
};

TEST_F(PresetRolloutTest, AddWritesTheFileSelectsTheNameAndKeepsPresetsAddedElsewhere) {
  owner->block->SetValue(kAmountA, 0, 25.0f);
  Type(_T("細線"));
  Click(map, IDC_PRESET_ADD);
  EXPECT_EQ(Selected(), _T("細線"));
  EXPECT_EQ(SectionsInFile(), (std::vector<std::wstring>{L"細線"}));
  float written = 0;
  // Read through the rollout's own handler, which holds the value Add stored: 25.
  ASSERT_TRUE(list->ReadFloat(L"細線", L"amountA", written));
  EXPECT_EQ(written, 25.0f);

  // Another running host adds a preset to the file meanwhile: the next Add keeps it.
  {
    MemIniHandler other(folder.c_str(), L"\\presets.txt");
    other.Load(other.GetPath());
    other.WriteString(L"他の", L"amountA", L"1.000000");
    ASSERT_TRUE(other.Save(other.GetPath()));
  }
  owner->block->SetValue(kAmountA, 0, 50.0f);
  Type(_T("太線"));
  Click(map, IDC_PRESET_ADD);
  // The section written by the other handler stays between the two added here, so Add reads the
  // file again before it writes; otherwise that section would be lost.
  EXPECT_EQ(SectionsInFile(), (std::vector<std::wstring>{L"細線", L"他の", L"太線"}));
  EXPECT_EQ(Items(), (std::vector<MSTR>{_T("細線"), _T("他の"), _T("太線")}));
  EXPECT_EQ(Selected(), _T("太線"));

  // Adding under an existing name replaces its values in place.
  owner->block->SetValue(kAmountA, 0, 75.0f);
  Type(_T("細線"));
  Click(map, IDC_PRESET_ADD);
  // Replacing keeps the section in its place instead of moving it to the end.
  EXPECT_EQ(SectionsInFile(), (std::vector<std::wstring>{L"細線", L"他の", L"太線"}));
  EXPECT_EQ(Selected(), _T("細線"));
  // A fresh handler checks that 75 reached the file itself.
  MemIniHandler file(folder.c_str(), L"\\presets.txt");
  file.Load(file.GetPath());
  ASSERT_TRUE(file.ReadFloat(L"細線", L"amountA", written));
  EXPECT_EQ(written, 75.0f);
}

TEST_F(PresetRolloutTest, ChoosingAnItemLoadsItAtOnce) {
  for (auto [name, amount] : {std::pair{_T("一"), 20.0f}, std::pair{_T("二"), 40.0f}}) {
    owner->block->SetValue(kAmountA, 0, amount);
    Type(name);
    Click(map, IDC_PRESET_ADD);
  }
  // A value unlike either preset, so a load can be told apart from the current state.
  owner->block->SetValue(kAmountA, 0, 3.0f);
  // The arrow key in the edit field moves the choice: no button needed.
  SetFocus(edit);
  // Item 0 is chosen first so that the Down key moves to item 1, the second preset; loaded must
  // then name it exactly once.
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  SendKey(edit, VK_DOWN);
  ASSERT_EQ(proc->loaded, (std::vector<std::wstring>{L"二"}));
  EXPECT_EQ(owner->block->GetFloat(kAmountA), 40.0f);
  // The spinner shows the loaded value.
  EXPECT_EQ(Text(Item(map, IDC_TEST_AMOUNT_A_EDIT)).substr(0, 2), _T("40"));
}

TEST_F(PresetRolloutTest, DeleteRereadsTheFileAndMatchesCase) {
  for (const TCHAR* name : {_T("Line"), _T("Other")}) {
    Type(name);
    Click(map, IDC_PRESET_ADD);
  }
  // Another host adds one; deleting here keeps it.
  {
    MemIniHandler other(folder.c_str(), L"\\presets.txt");
    other.Load(other.GetPath());
    other.WriteString(L"Third", L"amountA", L"1.000000");
    other.Save(other.GetPath());
  }
  // The lower-case name does not match: the file keeps all three sections.
  Type(_T("line"));
  Click(map, IDC_PRESET_DELETE);
  EXPECT_EQ(SectionsInFile(), (std::vector<std::wstring>{L"Line", L"Other", L"Third"}));
  Type(_T("Line"));
  Click(map, IDC_PRESET_DELETE);
  EXPECT_EQ(SectionsInFile(), (std::vector<std::wstring>{L"Other", L"Third"}));
  EXPECT_EQ(Items(), (std::vector<MSTR>{_T("Other"), _T("Third")}));
  // Searching the raw text shows the header is gone from the file, not only from the parsed
  // sections.
  EXPECT_EQ(ReadFileText(Path()).find("[Line]"), std::string::npos);
}

TEST_F(PresetRolloutTest, NamesThatCannotBeASectionAreRefused) {
  // 260 characters are refused while 259 are accepted, which sets where the length limit lies.
  const MSTR tooLong(260, _T('x'));
  for (const MSTR& bad : {MSTR(), MSTR(_T("a[b")), MSTR(_T("a]b")), tooLong}) {
    Type(bad);
    Click(map, IDC_PRESET_ADD);
  }
  // A line break cannot be typed into the field; a program can put one there.
  SetWindowText(edit, _T("a\r\nb"));
  Click(map, IDC_PRESET_ADD);
  // Nothing was stored and no file was made for any refused name.
  EXPECT_EQ(list->NumSections(), 0);
  EXPECT_EQ(GetFileAttributesW(Path().c_str()), INVALID_FILE_ATTRIBUTES);
  // 259 characters is still a name, read whole.
  Type(MSTR(259, _T('y')));
  Click(map, IDC_PRESET_ADD);
  EXPECT_EQ(SectionsInFile(), (std::vector<std::wstring>{std::wstring(259, L'y')}));
}

TEST_F(PresetRolloutTest, ShortcutsAreOffWhileTheNameHasTheFocus) {
  Interface* ip = GetCOREInterface();
  // Shortcuts must be on before the field takes the focus, or the next check proves nothing.
  ASSERT_TRUE(ip->GetAcceleratorsEnabled());
  SetFocus(edit);
  EXPECT_FALSE(ip->GetAcceleratorsEnabled());
  SetFocus(Item(map, IDC_TEST_AMOUNT_A_SPIN));
  // Moving the focus to another control turns them on again.
  EXPECT_TRUE(ip->GetAcceleratorsEnabled());
}

// Copy, Paste and Set as default reach the subclass; without a preset list Add and Delete
// do nothing but still count as handled.
struct CountingProc : PresetDlgProc {
  void DeleteThis() override { delete this; }
  void CopySettings() override { ++copies; }
  void PasteSettings(TimeValue, IParamMap2* m) override {
    ++pastes;
    pasteMap = m;
  }
  void SaveAsDefault() override { ++defaults; }
  void SavePreset(const wchar_t*) override { ++saves; }
  int copies = 0, pastes = 0, defaults = 0, saves = 0;
  IParamMap2* pasteMap = nullptr;
};

TEST_F(PresetRolloutTest, ButtonsReachTheSubclass) {
  // This proc has no preset list, so only the routing of the buttons is checked.
  auto* counting = new CountingProc();
  RangeMap* second = new RangeMap();
  // A second owner and map keep the fixture's rollout untouched.
  IParamMap2* other = Open(second->block, IDD_TEST_RANGE_ROLLOUT, counting);
  ASSERT_NE(other, nullptr);
  Click(other, IDC_PRESET_COPY);
  Click(other, IDC_PRESET_PASTE);
  Click(other, IDC_PRESET_SET_DEFAULT);
  EXPECT_EQ(counting->copies, 1);
  EXPECT_EQ(counting->pastes, 1);
  // Paste gets the map whose button was clicked.
  EXPECT_EQ(counting->pasteMap, other);
  EXPECT_EQ(counting->defaults, 1);
  SetWindowText(GetWindow(Item(other, IDC_PRESET_COMBO), GW_CHILD), _T("name"));
  Click(other, IDC_PRESET_ADD);
  EXPECT_EQ(counting->saves, 0);
  // DlgProc answers 1 for Add and Delete even with nothing to do, and 0 for a control it does not
  // know.
  EXPECT_EQ(counting->DlgProc(0, other, other->GetHWnd(), WM_COMMAND,
                              MAKEWPARAM(IDC_PRESET_ADD, BN_CLICKED), 0), 1);
  EXPECT_EQ(counting->DlgProc(0, other, other->GetHWnd(), WM_COMMAND,
                              MAKEWPARAM(IDC_PRESET_DELETE, BN_CLICKED), 0), 1);
  EXPECT_EQ(counting->DlgProc(0, other, other->GetHWnd(), WM_COMMAND,
                              MAKEWPARAM(IDC_TEST_ENABLE, BN_CLICKED), 0), 0);
  DestroyParamMap2(other);
  // The map is destroyed here before its owner, and taken out of maps so that list holds only live
  // maps.
  maps.erase(std::remove(maps.begin(), maps.end(), other), maps.end());
  second->DeleteMe();
}

}  // namespace
