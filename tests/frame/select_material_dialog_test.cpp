/*
 * Exercises SelectMaterialDialog. It builds an item table from scene nodes and extra materials,
 * lists it flat or as a tree sorted by name or by class, keeps every row of one material selected
 * together, filters through the callback, resizes and places the window, and reports result and
 * state back to the callback. TestCallback supplies the initial title, modes, filter and rectangle
 * plus a state for each material, and records what the dialog asks and what it hands back on OK
 * and on destroy. Each test runs the dialog modally through Run, whose body plays the user with
 * button clicks and list-box messages, then checks the captured rows and callback fields. The last
 * test checks SubtreeItem, the linked tree behind the tree rows.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "frame/select_material_dialog.h"
#include "host.h"
#include "hostui.h"
#include "resource.h"
#include "ui_output.h"

namespace {

// A leaf material of a class of its own, optionally holding sub-materials without
// referencing them (so a tree can hold itself).
class ToonLike : public Mtl {
 public:
  explicit ToonLike(const TCHAR* name) { SetName(name); }
  // Gives Toon as the class name, which ToonOnly filters on; in ordinal order it sorts after
  // Multi/Sub-Object and Standard when listing by type.
  void GetClassName(MSTR& s) override { s = _T("Toon"); }
  int NumSubMtls() override { return int(subs.size()); }
  Mtl* GetSubMtl(int i) override { return subs[size_t(i)]; }
  std::vector<Mtl*> subs;
};

// Returns the material it names so a fixture field can be named where it is created.
Mtl* Named(Mtl* m, const TCHAR* name) {
  m->SetName(name);
  return m;
}

// What the dialog asks of its caller, set per test, and what it told back.
struct TestCallback : SelectMaterialDialogCallback {
  const TCHAR* title = nullptr;
  const TCHAR* okLabel = nullptr;
  // As the tests show, list mode 1 opens flat and 0 opens as a tree; sort mode 0 is by name and 1
  // is by type.
  int listMode = 1;
  int sortMode = 0;
  // Five filter bits, all set.
  BitArray filter = [] {
    BitArray b(5);
    b.SetAll();
    return b;
  }();
  bool hasRect = false;
  RECT rect{};
  std::map<Mtl*, int> states;  // answered for nodes and sub-materials alike
  int filterCount = 0;
  std::function<bool(Mtl*, Mtl*, const BitArray&)> accept;
  std::vector<Mtl*> asked;

  bool gotResult = false;
  std::vector<Mtl*> result;
  bool destroyed = false;
  RECT closedRect{};
  int closedListMode = -1, closedSortMode = -1;
  BitArray closedFilter;

  // A null title or label falls back to the base class's default.
  const TCHAR* GetTitle() override { return title ? title : SelectMaterialDialogCallback::GetTitle(); }
  const TCHAR* GetOkLabel() override {
    return okLabel ? okLabel : SelectMaterialDialogCallback::GetOkLabel();
  }
  int GetInitialListMode() override { return listMode; }
  int GetInitialSortMode() override { return sortMode; }
  BitArray GetInitialFilter() override { return filter; }
  // Null lets the dialog place itself, which the resize test finds centred on the host's main
  // window.
  const RECT* GetInitialRect() override { return hasRect ? &rect : nullptr; }
  // Records every material asked about and answers SELMTL_OFFER unless the test set another state
  // for it.
  int State(Mtl* m) {
    asked.push_back(m);
    auto it = states.find(m);
    return it == states.end() ? SELMTL_OFFER : it->second;
  }
  int GetSubMtlState(Mtl*, Mtl* m, int) override { return State(m); }
  int GetNodeMtlState(INode*, Mtl* m) override { return State(m); }
  int GetFilterCount() override { return filterCount; }
  const TCHAR* GetFilterLabel(int i) override { return i == 0 ? _T("Toon only") : _T("other"); }
  // Without an accept function every material passes.
  bool AcceptMaterial(Mtl* parent, Mtl* m, const BitArray& bits) override {
    return accept ? accept(parent, m, bits) : true;
  }
  void OnResult(const std::vector<Mtl*>& r) override {
    gotResult = true;
    result = r;
  }
  // Reads rectangle, modes and filter while the window still exists; these are what a caller would
  // pass to the next run.
  void OnDestroy(SelectMaterialDialog* dialog) override {
    destroyed = true;
    GetWindowRect(dialog->GetHWnd(), &closedRect);
    closedListMode = dialog->GetListMode();
    closedSortMode = dialog->GetSortMode();
    closedFilter = dialog->GetFilterBits();
  }
};

// Filter box 0 keeps only the toon-like materials.
bool ToonOnly(Mtl*, Mtl* m, const BitArray& bits) {
  MSTR cls;
  m->GetClassName(cls);
  // With no bits or bit 0 clear everything passes; with bit 0 set only class Toon does.
  return !(bits.GetSize() > 0 && bits[0]) || cls == _T("Toon");
}

// Reads the list-box rows top to bottom; with selectedOnly it keeps only rows whose LB_GETSEL is
// positive, so unselected and error answers are skipped.
std::vector<MSTR> Rows(HWND dialog, bool selectedOnly = false) {
  HWND list = GetDlgItem(dialog, IDC_SELMTL_LIST);
  std::vector<MSTR> rows;
  const int n = int(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    if (selectedOnly && SendMessage(list, LB_GETSEL, i, 0) <= 0) continue;
    MSTR text(size_t(SendMessage(list, LB_GETTEXTLEN, i, 0)), _T('\0'));
    SendMessage(list, LB_GETTEXT, i, LPARAM(text.data()));
    rows.push_back(text);
  }
  return rows;
}

std::vector<MSTR> Selected(HWND dialog) { return Rows(dialog, true); }

// BM_CLICK goes through the button itself, so the dialog's command handler runs as it would for a
// real click.
void Click(HWND dialog, int id) { SendDlgItemMessage(dialog, id, BM_CLICK, 0, 0); }

// The user's Ctrl+click on a row: toggles it and makes it the caret row.
void CtrlClickRow(HWND dialog, int row) {
  HWND list = GetDlgItem(dialog, IDC_SELMTL_LIST);
  RECT r{};
  SendMessage(list, LB_GETITEMRECT, row, LPARAM(&r));
  // Clicks four pixels in from the row's left edge, halfway down, so the hit lands on that row
  // whatever its width.
  SendMouse(list, MouseAction::LeftClick, {r.left + 4, (r.top + r.bottom) / 2}, INPUT_CTRL);
}

// Maps the control's screen rectangle into the dialog's client coordinates, so positions compare
// across runs wherever the window sits.
RECT ClientRectOf(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

using Texts = std::vector<MSTR>;

// Nodes A and B share "Multi" (brick, Glass); C holds "Coat" (brick again, Zinc); A's child
// holds "Base"; D holds "apple". Class names: Multi/Sub-Object, Standard, Toon.
struct SelectMaterial : testing::Test {
  Interface* ip = GetCOREInterface();
  // Two sub-material slots each; Multi and Coat both hold brick, so brick has two parents.
  MultiMtl* multi = new MultiMtl(2);
  MultiMtl* coat = new MultiMtl(2);
  Mtl* brick = Named(new StdMtl(), _T("brick"));
  Mtl* glass = new ToonLike(_T("Glass"));
  Mtl* zinc = new ToonLike(_T("Zinc"));
  Mtl* base = Named(new StdMtl(), _T("Base"));
  Mtl* apple = new ToonLike(_T("apple"));
  TestCallback cb;

  void SetUp() override {
    multi->SetName(_T("Multi"));
    coat->SetName(_T("Coat"));
    multi->SetSubMtl(0, brick);
    multi->SetSubMtl(1, glass);
    coat->SetSubMtl(0, brick);
    coat->SetSubMtl(1, zinc);
    INode* a = ip->CreateObjectNode(nullptr, _T("A"));
    a->SetMtl(multi);
    // Created as A's child, so collecting from the root must walk children to find Base.
    ip->CreateObjectNode(nullptr, _T("A1"), a)->SetMtl(base);
    ip->CreateObjectNode(nullptr, _T("B"))->SetMtl(multi);
    ip->CreateObjectNode(nullptr, _T("C"))->SetMtl(coat);
    ip->CreateObjectNode(nullptr, _T("D"))->SetMtl(apple);
    ip->CreateObjectNode(nullptr, _T("E"));  // no material
  }
  void TearDown() override { ip->ResetScene(); }

  // Runs the dialog with body acting as the user inside it.
  INT_PTR Run(SelectMaterialDialog& dialog, std::function<void(HWND)> body) {
    // The answer must be queued before DoModal blocks; the return value is the dialog's end code,
    // 1 for OK and 2 for cancel or close in these tests.
    EXPECT_TRUE(AnswerNextModalDialog(body));
    return dialog.DoModal();
  }
};

// Seven distinct materials, ordinal by name: upper-case first, so apple and brick come last.
const Texts kFlatByName = {_T("Base"), _T("Coat"), _T("Glass"), _T("Multi"),
                           _T("Zinc"), _T("apple"), _T("brick")};
// Grouped by class name (Multi/Sub-Object, Standard, Toon), then by name within each class.
const Texts kFlatByType = {_T("Coat"), _T("Multi"), _T("Base"), _T("brick"),
                           _T("Glass"), _T("Zinc"), _T("apple")};
// Children are indented four spaces and sorted like the top level; brick appears under both of its
// parents.
const Texts kTreeByName = {_T("Base"),  _T("Coat"),      _T("    Zinc"), _T("    brick"),
                           _T("Multi"), _T("    Glass"), _T("    brick"), _T("apple")};
const Texts kTreeByType = {_T("Coat"),      _T("    brick"), _T("    Zinc"), _T("Multi"),
                           _T("    brick"), _T("    Glass"), _T("Base"),     _T("apple")};

TEST_F(SelectMaterial, ListsEachMaterialOnceFlatAndUnderEveryParentInTree) {
  SelectMaterialDialog dialog(&cb);
  dialog.AddNodeMaterials(ip->GetRootNode());
  // Seven items but four top-level ones (Base, Coat, Multi, apple): brick, Glass and Zinc appear
  // only under their parents.
  EXPECT_EQ(dialog.GetItems().size(), 7u);
  EXPECT_EQ(dialog.GetRoot().NumChildren(), 4) << "Multi on two nodes is one top-level item";

  Texts flatByName, flatByType, treeByType, treeByName;
  bool nameRadio = false, typeRadio = false, treeBox = true;
  const INT_PTR result = Run(dialog, [&](HWND dlg) {
    flatByName = Rows(dlg);
    nameRadio = IsDlgButtonChecked(dlg, IDC_SELMTL_BY_NAME) == BST_CHECKED;
    treeBox = IsDlgButtonChecked(dlg, IDC_SELMTL_SUBTREE) == BST_CHECKED;
    Click(dlg, IDC_SELMTL_BY_TYPE);
    flatByType = Rows(dlg);
    typeRadio = IsDlgButtonChecked(dlg, IDC_SELMTL_BY_TYPE) == BST_CHECKED;
    Click(dlg, IDC_SELMTL_SUBTREE);
    treeByType = Rows(dlg);
    Click(dlg, IDC_SELMTL_BY_NAME);
    treeByName = Rows(dlg);
    Click(dlg, IDCANCEL);
  });
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(nameRadio);
  EXPECT_FALSE(treeBox);
  EXPECT_TRUE(typeRadio);
  // Ordinal: upper-case names before lower-case ones; by type, class names first.
  EXPECT_EQ(flatByName, kFlatByName);
  EXPECT_EQ(flatByType, kFlatByType);
  EXPECT_EQ(treeByType, kTreeByType);
  EXPECT_EQ(treeByName, kTreeByName);
  EXPECT_FALSE(cb.gotResult) << "cancel hands no result";
  EXPECT_TRUE(cb.destroyed);
  // Both modes are read at close: tree (0) and, after the last click, by name (0).
  EXPECT_EQ(cb.closedListMode, 0);
  EXPECT_EQ(cb.closedSortMode, 0);
}

TEST_F(SelectMaterial, TreeRowsOfOneMaterialAreSelectedTogetherAndOkReturnsItOnce) {
  cb.listMode = 0;
  SelectMaterialDialog dialog(&cb);
  dialog.AddNodeMaterials(ip->GetRootNode());
  std::vector<Texts> steps;
  Texts flat;
  const INT_PTR result = Run(dialog, [&](HWND dlg) {
    // Tree by name rows: 0 Base, 1 Coat, 2 Zinc, 3 brick, 4 Multi, 5 Glass, 6 brick, 7 apple;
    // clicking row 3 selects both brick rows.
    CtrlClickRow(dlg, 3);  // Coat's brick
    steps.push_back(Selected(dlg));
    CtrlClickRow(dlg, 2);  // Zinc
    steps.push_back(Selected(dlg));
    CtrlClickRow(dlg, 6);  // Multi's brick, off again
    steps.push_back(Selected(dlg));
    CtrlClickRow(dlg, 3);
    steps.push_back(Selected(dlg));
    Click(dlg, IDC_SELMTL_SUBTREE);
    // Switching to flat keeps the selection on the single Zinc and brick rows.
    flat = Selected(dlg);
    Click(dlg, IDOK);
  });
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0], (Texts{_T("    brick"), _T("    brick")}));
  EXPECT_EQ(steps[1], (Texts{_T("    Zinc"), _T("    brick"), _T("    brick")}));
  EXPECT_EQ(steps[2], (Texts{_T("    Zinc")})) << "deselecting one row deselects all of its material";
  EXPECT_EQ(steps[3], (Texts{_T("    Zinc"), _T("    brick"), _T("    brick")}));
  EXPECT_EQ(flat, (Texts{_T("Zinc"), _T("brick")}));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(cb.gotResult);
  // brick comes back once, and the result follows the flat by-name order, Zinc before brick.
  EXPECT_EQ(cb.result, (std::vector<Mtl*>{zinc, brick}));
  EXPECT_EQ(dialog.GetResult(), cb.result);
}

TEST_F(SelectMaterial, SelectAllNoneAndInvertFollowTheRows) {
  SelectMaterialDialog dialog(&cb);
  dialog.AddNodeMaterials(ip->GetRootNode());
  Texts all, none, inverted;
  Run(dialog, [&](HWND dlg) {
    Click(dlg, IDC_SELMTL_ALL);
    all = Selected(dlg);
    Click(dlg, IDC_SELMTL_NONE);
    none = Selected(dlg);
    // Rows 0 and 6 are Base and brick, so invert leaves the other five selected.
    CtrlClickRow(dlg, 0);
    CtrlClickRow(dlg, 6);
    Click(dlg, IDC_SELMTL_INVERT);
    inverted = Selected(dlg);
    Click(dlg, IDOK);
  });
  EXPECT_EQ(all, kFlatByName);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(inverted, (Texts{_T("Coat"), _T("Glass"), _T("Multi"), _T("Zinc"), _T("apple")}));
  EXPECT_EQ(cb.result, (std::vector<Mtl*>{coat, glass, multi, zinc, apple}))
      << "the flat sort ordered the table";
}

TEST_F(SelectMaterial, HiddenMaterialsKeepTheirOfferedSubMaterialsAndExtrasStandAlone) {
  cb.listMode = 0;
  // NO_OFFER hides Multi but still offers its sub-materials; SKIP drops Zinc and Base entirely.
  cb.states[multi] = SELMTL_NO_OFFER;
  cb.states[zinc] = SELMTL_SKIP;
  cb.states[base] = SELMTL_SKIP;
  auto* orphan = new MultiMtl(1);
  orphan->SetName(_T("Orphan"));
  orphan->SetSubMtl(0, glass);
  SelectMaterialDialog dialog(&cb);
  dialog.AddNodeMaterials(ip->GetRootNode());
  ip->CreateObjectNode(nullptr, _T("keeper"))->SetMtl(orphan);  // kept alive, not collected
  const size_t askedBefore = cb.asked.size();
  // The orphan is in the table only after it is added as an extra.
  ASSERT_EQ(dialog.FindItem(orphan), nullptr);
  dialog.AddExtraMaterial(orphan);
  EXPECT_EQ(cb.asked.size(), askedBefore) << "an extra material is not asked about";
  // Skipped materials have no item at all.
  EXPECT_EQ(dialog.FindItem(zinc), nullptr);
  EXPECT_EQ(dialog.FindItem(base), nullptr);

  Texts tree, flat;
  Run(dialog, [&](HWND dlg) {
    tree = Rows(dlg);
    Click(dlg, IDC_SELMTL_SUBTREE);
    flat = Rows(dlg);
    Click(dlg, IDCANCEL);
  });
  // Hidden Multi's Glass and brick stay indented at Multi's sorted place without a parent row, and
  // Orphan stands alone without its Glass.
  EXPECT_EQ(tree, (Texts{_T("Coat"), _T("    brick"), _T("    Glass"), _T("    brick"),
                         _T("Orphan"), _T("apple")}));
  // Glass is listed once although both Multi and Orphan hold it.
  EXPECT_EQ(flat, (Texts{_T("Coat"), _T("Glass"), _T("Orphan"), _T("apple"), _T("brick")}));
}

TEST_F(SelectMaterial, FilterBoxesShowAsCountedAndDropHiddenMaterialsFromTheResult) {
  struct Case {
    int count;
    int bits;  // initial filter, 5 bits
  };
  // Cases: no boxes with all bits set; one box with no bits; five boxes with 0x0D, which checks
  // boxes 0, 2 and 3.
  for (const Case& c : {Case{0, 0x1F}, Case{1, 0x00}, Case{5, 0x0D}}) {
    TestCallback boxes;
    boxes.filterCount = c.count;
    // Shift binds tighter than &, so this takes bit i of the case's mask.
    for (int i = 0; i < 5; ++i) boxes.filter.Set(i, c.bits >> i & 1);
    SelectMaterialDialog dialog(&boxes);
    std::vector<bool> shown, checked;
    MSTR label;
    Run(dialog, [&](HWND dlg) {
      for (int i = 0; i < 5; ++i) {
        // The box's own state: the dialog itself may not show yet.
        shown.push_back(GetWindowLongPtr(GetDlgItem(dlg, IDC_SELMTL_FILTER0 + i), GWL_STYLE) & WS_VISIBLE);
        checked.push_back(IsDlgButtonChecked(dlg, IDC_SELMTL_FILTER0 + i) == BST_CHECKED);
      }
      TCHAR text[64] = {};
      GetDlgItemText(dlg, IDC_SELMTL_FILTER0, text, 64);
      label = text;
      Click(dlg, IDCANCEL);
    });
    for (int i = 0; i < 5; ++i) {
      // A box is shown only below the count, but its check follows its bit even while hidden.
      EXPECT_EQ(shown[size_t(i)], i < c.count) << "count " << c.count << " box " << i;
      EXPECT_EQ(checked[size_t(i)], bool(c.bits >> i & 1)) << "count " << c.count << " box " << i;
    }
    if (c.count > 0) {
      EXPECT_EQ(label, MSTR(_T("Toon only")));
    }
  }

  // A one-bit filter: box 0 follows its bit, the others have none to follow.
  cb.filterCount = 1;
  // A one-bit filter starting clear, so box 0 begins unchecked and every material shows.
  cb.filter = BitArray(1);
  cb.accept = ToonOnly;
  SelectMaterialDialog dialog(&cb);
  dialog.AddNodeMaterials(ip->GetRootNode());
  Texts before, after, selectedAfter;
  bool box1Checked = true;
  Run(dialog, [&](HWND dlg) {
    // Flat by-name rows 5 and 6 are apple and brick.
    CtrlClickRow(dlg, 5);  // apple
    CtrlClickRow(dlg, 6);  // brick
    before = Selected(dlg);
    // Checking box 0 turns ToonOnly on: brick leaves the list and its selection is dropped.
    Click(dlg, IDC_SELMTL_FILTER0);
    // Box 1 is checked directly and its click notification sent; the dialog has no bit for it and
    // shows it unchecked again.
    CheckDlgButton(dlg, IDC_SELMTL_FILTER1, BST_CHECKED);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_SELMTL_FILTER1, BN_CLICKED), 0);
    box1Checked = IsDlgButtonChecked(dlg, IDC_SELMTL_FILTER1) == BST_CHECKED;
    after = Rows(dlg);
    selectedAfter = Selected(dlg);
    Click(dlg, IDOK);
  });
  EXPECT_EQ(before, (Texts{_T("apple"), _T("brick")}));
  EXPECT_EQ(after, (Texts{_T("Glass"), _T("Zinc"), _T("apple")}));
  EXPECT_EQ(selectedAfter, (Texts{_T("apple")}));
  EXPECT_FALSE(box1Checked) << "a box without a bit shows unchecked";
  EXPECT_EQ(cb.result, (std::vector<Mtl*>{apple})) << "brick was filtered out of the selection";
  ASSERT_EQ(dialog.GetFilterBits().GetSize(), 1);
  EXPECT_TRUE(dialog.GetFilterBits()[0]);
  EXPECT_TRUE(cb.closedFilter[0]);
}

TEST_F(SelectMaterial, FilterAsksWithTheParentMaterial) {
  cb.listMode = 0;
  std::set<std::pair<Mtl*, Mtl*>> seen;
  cb.accept = [&](Mtl* parent, Mtl* m, const BitArray&) {
    seen.insert({parent, m});
    // Rejects brick only when asked with Coat as parent, so brick remains under Multi.
    return !(parent == coat && m == brick);  // brick only under Multi
  };
  SelectMaterialDialog dialog(&cb);
  dialog.AddNodeMaterials(ip->GetRootNode());
  Texts tree, flat, treeSelected;
  Run(dialog, [&](HWND dlg) {
    tree = Rows(dlg);
    // With Coat's brick gone, row 5 is Multi's brick.
    CtrlClickRow(dlg, 5);  // Multi's brick
    treeSelected = Selected(dlg);
    Click(dlg, IDC_SELMTL_SUBTREE);
    flat = Rows(dlg);
    Click(dlg, IDOK);
  });
  EXPECT_TRUE(seen.count({nullptr, multi}));
  EXPECT_TRUE(seen.count({multi, brick}));
  EXPECT_TRUE(seen.count({coat, brick}));
  EXPECT_EQ(tree, (Texts{_T("Base"), _T("Coat"), _T("    Zinc"), _T("Multi"), _T("    Glass"),
                         _T("    brick"), _T("apple")}));
  EXPECT_EQ(treeSelected, (Texts{_T("    brick")}));
  // The flat list still shows brick, since it passed under Multi.
  EXPECT_EQ(flat, kFlatByName) << "one visible node lists the material";
  EXPECT_EQ(cb.result, (std::vector<Mtl*>{brick}));
}

TEST_F(SelectMaterial, ControlsFollowTheirAnchorsAndTheWindowKeepsItsMinimumSize) {
  SelectMaterialDialog dialog(&cb);
  dialog.AddNodeMaterials(ip->GetRootNode());
  RECT window0{}, grown{}, shrunk{}, main{};
  GetWindowRect(ip->GetMAXHWnd(), &main);
  std::map<int, RECT> before, after;
  const int ids[] = {IDC_SELMTL_LIST, IDC_SELMTL_SUBTREE, IDC_SELMTL_SORT_GROUP,
                     IDC_SELMTL_BY_TYPE, IDC_SELMTL_INVERT, IDC_SELMTL_FILTER4, IDOK, IDCANCEL};
  MINMAXINFO mmi{};
  // Growth applied to the window: the list stretches by both amounts, other controls move right,
  // down or both.
  const int dw = 120, dh = 80;
  Run(dialog, [&](HWND dlg) {
    GetWindowRect(dlg, &window0);
    for (int id : ids) before[id] = ClientRectOf(dlg, id);
    SetWindowPos(dlg, nullptr, 0, 0, window0.right - window0.left + dw,
                 window0.bottom - window0.top + dh, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(dlg, &grown);
    for (int id : ids) after[id] = ClientRectOf(dlg, id);
    // Writes a picture of the grown dialog to the test output folder.
    WriteWindowPNG(dlg, OutputPath(L"select_material_grown.png").c_str());
    // Asks for a size smaller than the template; the window stays at its opening size, which is
    // also the minimum track size.
    SetWindowPos(dlg, nullptr, 0, 0, 100, 60, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(dlg, &shrunk);
    SendMessage(dlg, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
    // Closing the window ends the dialog like cancel: it is destroyed and hands no result.
    SendMessage(dlg, WM_CLOSE, 0, 0);
  });
  // Centred on the host's main window.
  EXPECT_NEAR((window0.left + window0.right) / 2, (main.left + main.right) / 2, 1);
  EXPECT_NEAR((window0.top + window0.bottom) / 2, (main.top + main.bottom) / 2, 1);
  ASSERT_EQ(grown.right - grown.left, window0.right - window0.left + dw);
  ASSERT_EQ(grown.bottom - grown.top, window0.bottom - window0.top + dh);

  struct Expect {
    int id, dx, dy, dw, dh;
  };
  for (const Expect& e : {Expect{IDC_SELMTL_LIST, 0, 0, dw, dh}, Expect{IDC_SELMTL_SUBTREE, 0, dh, 0, 0},
                          Expect{IDC_SELMTL_SORT_GROUP, dw, 0, 0, 0}, Expect{IDC_SELMTL_BY_TYPE, dw, 0, 0, 0},
                          Expect{IDC_SELMTL_INVERT, dw, 0, 0, 0}, Expect{IDC_SELMTL_FILTER4, dw, 0, 0, 0},
                          Expect{IDOK, dw, dh, 0, 0}, Expect{IDCANCEL, dw, dh, 0, 0}}) {
    const RECT& b = before[e.id];
    const RECT& a = after[e.id];
    EXPECT_EQ(a.left - b.left, e.dx) << "control " << e.id;
    EXPECT_EQ(a.top - b.top, e.dy) << "control " << e.id;
    EXPECT_EQ((a.right - a.left) - (b.right - b.left), e.dw) << "control " << e.id;
    EXPECT_EQ((a.bottom - a.top) - (b.bottom - b.top), e.dh) << "control " << e.id;
  }
  EXPECT_EQ(shrunk.right - shrunk.left, window0.right - window0.left);
  EXPECT_EQ(shrunk.bottom - shrunk.top, window0.bottom - window0.top);
  EXPECT_EQ(mmi.ptMinTrackSize.x, window0.right - window0.left);
  EXPECT_EQ(mmi.ptMinTrackSize.y, window0.bottom - window0.top);
  EXPECT_TRUE(cb.destroyed) << "closing the window ends the dialog";
  EXPECT_FALSE(cb.gotResult);
}

TEST_F(SelectMaterial, OpensWhereAndHowTheCallbackSays) {
  // The first run measures the template's own margins.
  RECT window0{}, list0{}, ok0{}, client0{};
  {
    TestCallback plain;
    SelectMaterialDialog dialog(&plain);
    Run(dialog, [&](HWND dlg) {
      GetWindowRect(dlg, &window0);
      GetClientRect(dlg, &client0);
      list0 = ClientRectOf(dlg, IDC_SELMTL_LIST);
      ok0 = ClientRectOf(dlg, IDOK);
      Click(dlg, IDCANCEL);
    });
  }
  cb.title = _T("Pick materials");
  cb.okLabel = _T("Add");
  cb.listMode = 0;
  cb.sortMode = 1;
  cb.filterCount = 1;
  cb.hasRect = true;
  // Opens at (40, 30), 200 wider and 100 taller than the template's own window.
  cb.rect = {40, 30, 40 + (window0.right - window0.left) + 200, 30 + (window0.bottom - window0.top) + 100};
  SelectMaterialDialog dialog(&cb);
  dialog.AddNodeMaterials(ip->GetRootNode());
  RECT window{}, client{}, list{}, ok{};
  MSTR title, okText;
  bool treeBox = false, typeRadio = false;
  HICON small = nullptr, big = nullptr;
  Texts rows;
  const INT_PTR result = Run(dialog, [&](HWND dlg) {
    GetWindowRect(dlg, &window);
    GetClientRect(dlg, &client);
    list = ClientRectOf(dlg, IDC_SELMTL_LIST);
    ok = ClientRectOf(dlg, IDOK);
    TCHAR text[128] = {};
    GetWindowText(dlg, text, 128);
    title = text;
    GetDlgItemText(dlg, IDOK, text, 128);
    okText = text;
    treeBox = IsDlgButtonChecked(dlg, IDC_SELMTL_SUBTREE) == BST_CHECKED;
    typeRadio = IsDlgButtonChecked(dlg, IDC_SELMTL_BY_TYPE) == BST_CHECKED;
    small = HICON(SendMessage(dlg, WM_GETICON, ICON_SMALL, 0));
    big = HICON(SendMessage(dlg, WM_GETICON, ICON_BIG, 0));
    rows = Rows(dlg);
    CtrlClickRow(dlg, 1);
    WriteWindowPNG(dlg, OutputPath(L"select_material_dialog.png").c_str());
    SendMessage(dlg, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(window.left, cb.rect.left);
  EXPECT_EQ(window.top, cb.rect.top);
  EXPECT_EQ(window.right, cb.rect.right);
  EXPECT_EQ(window.bottom, cb.rect.bottom);
  // Laid out for the bigger window at once: the same margins to the right and bottom edges.
  EXPECT_EQ(client.right - list.right, client0.right - list0.right);
  EXPECT_EQ(client.bottom - list.bottom, client0.bottom - list0.bottom);
  EXPECT_EQ(client.right - ok.right, client0.right - ok0.right);
  EXPECT_EQ(client.bottom - ok.bottom, client0.bottom - ok0.bottom);
  EXPECT_EQ(title, MSTR(_T("Pick materials")));
  EXPECT_EQ(okText, MSTR(_T("Add")));
  EXPECT_TRUE(treeBox);
  EXPECT_TRUE(typeRadio);
  EXPECT_EQ(rows, kTreeByType);
  // The dialog takes the main window's small class icon for both its small and big icons.
  const HICON mainIcon = HICON(GetClassLongPtr(ip->GetMAXHWnd(), GCLP_HICONSM));
  EXPECT_NE(mainIcon, nullptr);
  EXPECT_EQ(small, mainIcon);
  EXPECT_EQ(big, mainIcon);
  // What a caller keeps for the next run.
  EXPECT_EQ(cb.closedRect.left, cb.rect.left);
  EXPECT_EQ(cb.closedRect.bottom, cb.rect.bottom);
  EXPECT_EQ(cb.closedListMode, 0);
  EXPECT_EQ(cb.closedSortMode, 1);
}

TEST_F(SelectMaterial, SelfHoldingTreesAndLongNamesStaySafe) {
  // Loop holds itself and Holder, and Holder holds Loop again, so walking sub-materials would
  // never end without a guard.
  auto* loop = new ToonLike(_T("Loop"));
  auto* holder = new ToonLike(_T("Holder"));
  const MSTR longName(600, _T('x'));
  auto* wordy = new ToonLike(longName.c_str());
  loop->subs = {loop, holder};
  holder->subs = {loop, wordy};
  INode* keeper = ip->CreateObjectNode(nullptr, _T("loop"));
  keeper->SetMtl(loop);
  ip->CreateObjectNode(nullptr, _T("wordy"), keeper)->SetMtl(wordy);
  TestCallback plain;
  plain.listMode = 0;
  plain.accept = [&](Mtl*, Mtl* m, const BitArray&) { return m == loop || m == holder || m == wordy; };
  SelectMaterialDialog dialog(&plain);
  // Starts at the keeper node, so only it and its child wordy are collected.
  dialog.AddNodeMaterials(keeper);
  Texts tree;
  Run(dialog, [&](HWND dlg) {
    tree = Rows(dlg);
    Click(dlg, IDCANCEL);
  });
  ASSERT_EQ(tree.size(), 4u);
  EXPECT_EQ(tree[0], MSTR(_T("Loop")));
  EXPECT_EQ(tree[1], MSTR(_T("    Holder")));
  // A row is cut to 511 characters including its indent: eight spaces at depth two leave 503 of
  // the name; Loop is not listed again under itself or Holder.
  EXPECT_EQ(tree[2], MSTR(8, _T(' ')) + longName.substr(0, 511 - 8)) << "cut to 511 characters";
  // The same material from the child node is a top-level row, cut to 511.
  EXPECT_EQ(tree[3], longName.substr(0, 511));
}

// Rows wider than the list scroll sideways as far as the widest one, no farther.
TEST_F(SelectMaterial, ListScrollsSidewaysAsFarAsItsWidestRow) {
  auto* wordy = new ToonLike(MSTR(120, _T('w')).c_str());
  ip->CreateObjectNode(nullptr, _T("wordy"))->SetMtl(wordy);
  SelectMaterialDialog dialog(&cb);
  dialog.AddNodeMaterials(ip->GetRootNode());
  int extent = 0, narrowExtent = -1;
  RECT client{};
  Run(dialog, [&](HWND dlg) {
    HWND list = GetDlgItem(dlg, IDC_SELMTL_LIST);
    GetClientRect(list, &client);
    extent = int(SendMessage(list, LB_GETHORIZONTALEXTENT, 0, 0));
    // The accept function changes mid-run; clicking box 0 twice refilters with it while leaving
    // the box as it was.
    cb.accept = [&](Mtl*, Mtl* m, const BitArray&) { return m != wordy; };
    Click(dlg, IDC_SELMTL_FILTER0);
    Click(dlg, IDC_SELMTL_FILTER0);
    narrowExtent = int(SendMessage(list, LB_GETHORIZONTALEXTENT, 0, 0));
    Click(dlg, IDCANCEL);
  });
  EXPECT_GT(extent, client.right) << "the long row can be scrolled into view";
  EXPECT_LT(narrowExtent, extent) << "without it the extent shrinks again";
}

// A payload that counts its deletions.
struct Payload {
  Payload(int v, int* deleted) : value(v), deleted(deleted) {}
  ~Payload() { ++*deleted; }
  int value;
  int* deleted;
};

// Starts after the root, which carries no payload, and follows NextPreOrder until it returns null.
std::vector<int> PreOrder(SubtreeItem<Payload>& root) {
  std::vector<int> values;
  for (auto* n = root.NextPreOrder(); n; n = n->NextPreOrder()) values.push_back(n->data->value);
  return values;
}

TEST(SubtreeItem, WalksSortsRelinksAndFreesItsNodes) {
  int deleted = 0;
  using Item = SubtreeItem<Payload>;
  auto* root = new Item();
  auto make = [&](int v) { return new Item(new Payload(v, &deleted)); };
  // Children are added in front: 3 2 1 under the root, 12 11 under 1, 111 under 11.
  Item* one = make(1);
  root->AddChild(one);
  root->AddChild(make(2));
  root->AddChild(make(3));
  Item* eleven = make(11);
  one->AddChild(eleven);
  one->AddChild(make(12));
  eleven->AddChild(make(111));
  EXPECT_EQ(PreOrder(*root), (std::vector<int>{3, 2, 1, 12, 11, 111}));
  EXPECT_EQ(root->NumChildren(), 3);
  // 111 sits three levels below the root, which has depth 0.
  EXPECT_EQ(eleven->firstChild->Depth(), 3);
  EXPECT_EQ(root->Depth(), 0);

  // With this comparator the children end ascending, 1 2 3, and the sort reaches lower levels too:
  // 11 now comes before 12.
  root->SortChildren([](Item* a, Item* b) { return a->data->value > b->data->value; });
  EXPECT_EQ(PreOrder(*root), (std::vector<int>{1, 11, 111, 12, 2, 3}));
  // The first child has no previous sibling and the third has no next.
  EXPECT_EQ(root->firstChild->prev, nullptr);
  EXPECT_EQ(root->firstChild->next->next->next, nullptr);
  EXPECT_EQ(root->firstChild->next->next->prev, root->firstChild->next) << "links both ways";

  Item* two = root->firstChild->next;
  // Unlink takes 2 out of the root's list without deleting it.
  two->Unlink();
  EXPECT_EQ(PreOrder(*root), (std::vector<int>{1, 11, 111, 12, 3}));
  // Placed after 11 among 1's children, 2 takes 1 as its parent.
  eleven->InsertAfter(two);
  EXPECT_EQ(PreOrder(*root), (std::vector<int>{1, 11, 111, 2, 12, 3}));
  EXPECT_EQ(two->parent, one);

  delete one;  // takes its subtree and leaves the root's list whole
  // Five payloads go: 1, 11, 111, 12 and the relinked 2.
  EXPECT_EQ(deleted, 5);
  EXPECT_EQ(PreOrder(*root), (std::vector<int>{3}));
  // Only 3 remains and the root has no payload, so the count ends at 6.
  delete root;
  EXPECT_EQ(deleted, 6);
}

}  // namespace
