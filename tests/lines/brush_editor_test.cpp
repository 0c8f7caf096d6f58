// Brush editor windows: one window per owner, switching between a brush and its detail,
// titles and the name box, placement and sizing, and what closes or switches them when
// brushes and details leave the scene.
#include <gtest/gtest.h>

#include <tchar.h>
#include <vector>

#include "custcont.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "host.h"
#include "hostui.h"
#include "lines/brush.h"
#include "lines/brush_editor.h"
#include "lines/line_effect.h"
#include "lines/lineset.h"
#include "module_text.h"
#include "renderelements.h"
#include "resource.h"

namespace {

// A map that offers no editor window.
class PlainMap : public Texmap {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x83); }
};

void DispatchPendingMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

MSTR Title(HWND window) {
  TCHAR text[1024] = {};
  GetWindowText(window, text, 1024);
  return text;
}

MSTR NameBox(HWND window) {
  ICustEdit* edit = GetICustEdit(GetDlgItem(window, IDC_BRUSH_EDITOR_NAME));
  MSTR text = edit ? edit->GetText() : MSTR(_T("<no box>"));
  if (edit) ReleaseICustEdit(edit);
  return text;
}

std::vector<MSTR> PageTitles(HWND window) {
  std::vector<MSTR> titles;
  IRollupWindow* rollup = GetIRollup(GetDlgItem(window, IDC_BRUSH_EDITOR_ROLLUP));
  if (!rollup) return titles;
  for (int i = 0; i < rollup->GetNumPanels(); ++i) titles.push_back(rollup->GetPageTitle(i));
  ReleaseIRollup(rollup);
  return titles;
}

void CloseAll() {
  while (!BrushModelessDlg::Windows().empty()) DestroyWindow(BrushModelessDlg::Windows().front()->GetWindow());
}

struct BrushEditors : testing::Test {
  void SetUp() override {
    InitCustomControls();
    a = new Zvr3Brush();
    b = new Zvr3Brush();
    a->MtlBase::SetName(_T("A"));
    b->MtlBase::SetName(_T("B"));
    a->GetDetail()->MtlBase::SetName(_T("DA"));
    b->GetDetail()->MtlBase::SetName(_T("DB"));
    holder.SetRef(a);
    holderB.SetRef(b);
    SetBrushEditorPosition(POINT{-9999, -999});
  }
  void TearDown() override {
    CloseAll();
    holder.SetNumRefs(0);
    holderB.SetNumRefs(0);
    theHold.ClearUndoStack();
    GetRenderEffectList()->Clear();
    DispatchPendingMessages();
  }
  HWND Open(Zvr3Brush* owner, ReferenceTarget* shown) {
    BrushModelessDlg::Open(owner, shown);
    DispatchPendingMessages();
    BrushModelessDlg* entry = BrushModelessDlg::Find(owner);
    return entry ? entry->GetWindow() : nullptr;
  }

  ReferenceHolder holder;
  ReferenceHolder holderB;
  Zvr3Brush* a = nullptr;
  Zvr3Brush* b = nullptr;
};

TEST_F(BrushEditors, OneWindowPerOwnerShowingTheBrushOrItsDetail) {
  HWND w = Open(a, a);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(Title(w), MSTR(_T("A")));
  EXPECT_EQ(NameBox(w), MSTR(_T("A")));
  EXPECT_EQ(PageTitles(w), (std::vector<MSTR>{Str(IDS_CLASS_BRUSH)}));
  EXPECT_NE(HANDLE(SendMessage(w, WM_GETICON, ICON_SMALL, 0)), nullptr);

  // The detail in the same window, after whatever lead pages it adds.
  EXPECT_EQ(Open(a, a->GetDetail()), w);
  EXPECT_EQ(BrushModelessDlg::Windows().size(), 1u);
  EXPECT_EQ(Title(w), MSTR(_T("A / DA")));
  EXPECT_EQ(NameBox(w), MSTR(_T("DA")));
  const std::vector<MSTR> pages = PageTitles(w);
  const std::vector<MSTR> detailPages{Str(IDS_BD_BASIC), Str(IDS_BD_STROKE), Str(IDS_BD_NOISE),
                                      Str(IDS_BD_DAMP_SIZE), Str(IDS_BD_DAMP_ALPHA), Str(IDS_BD_COLOR_MOD)};
  ASSERT_GE(pages.size(), detailPages.size());
  EXPECT_EQ(std::vector<MSTR>(pages.end() - 6, pages.end()), detailPages);

  // Another owner has a window of its own; nothing opens without a shown object or
  // for objects that are not editable.
  HWND other = Open(b, b);
  EXPECT_NE(other, w);
  EXPECT_EQ(BrushModelessDlg::Windows().size(), 2u);
  BrushModelessDlg::Open(a, static_cast<ReferenceTarget*>(nullptr));
  auto* plain = new PlainMap();
  ReferenceHolder keep;
  keep.SetRef(plain);
  BrushModelessDlg::Open(static_cast<ReferenceTarget*>(plain), static_cast<ReferenceTarget*>(a));
  DispatchPendingMessages();
  EXPECT_EQ(BrushModelessDlg::Windows().size(), 2u);
  EXPECT_EQ(BrushModelessDlg::Find(a)->GetShown(), static_cast<BrushModelessDlgUser*>(a->GetDetail()));
}

TEST_F(BrushEditors, ASharedDetailIsEditedInOneWindowOnly) {
  b->SetDetail(a->GetDetail());
  HWND wa = Open(a, a->GetDetail());
  ASSERT_NE(wa, nullptr);
  HWND wb = Open(b, b->GetDetail());
  ASSERT_NE(wb, nullptr);
  EXPECT_EQ(BrushModelessDlg::Find(a)->GetShown(), static_cast<BrushModelessDlgUser*>(a));
  EXPECT_EQ(Title(wa), MSTR(_T("A")));
  EXPECT_TRUE(IsWindowEnabled(wa));
  EXPECT_EQ(Title(wb), MSTR(_T("B / DA")));
}

TEST_F(BrushEditors, NameBoxRenamesTheShownObject) {
  HWND w = Open(a, a->GetDetail());
  ICustEdit* edit = GetICustEdit(GetDlgItem(w, IDC_BRUSH_EDITOR_NAME));
  ASSERT_NE(edit, nullptr);
  edit->SetText(_T("tip"));
  ReleaseICustEdit(edit);
  SendMessage(w, WM_CUSTEDIT_ENTER, MAKEWPARAM(IDC_BRUSH_EDITOR_NAME, 0),
              LPARAM(GetDlgItem(w, IDC_BRUSH_EDITOR_NAME)));
  EXPECT_EQ(a->GetDetail()->GetName(), MSTR(_T("tip")));
  EXPECT_EQ(Title(w), MSTR(_T("A / tip")));

  // A rename of the owner, by whatever path, refreshes the title; the box keeps showing
  // the detail.
  a->MtlBase::SetName(_T("A2"));
  EXPECT_EQ(Title(w), MSTR(_T("A2 / tip")));
  EXPECT_EQ(NameBox(w), MSTR(_T("tip")));
  Open(a, a);
  a->SetName(_T("A3"));
  EXPECT_EQ(Title(w), MSTR(_T("A3")));
  EXPECT_EQ(NameBox(w), MSTR(_T("A3")));
}

// A page that takes the focus as it opens makes the name box hand over its text: that is
// no rename, whatever the box held.
HWND gEditorUnderTest = nullptr;
LRESULT CALLBACK EnterOnPageInit(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && msg->message == WM_INITDIALOG && gEditorUnderTest &&
      IsChild(gEditorUnderTest, msg->hwnd))
    SendMessage(gEditorUnderTest, WM_CUSTEDIT_ENTER, MAKEWPARAM(IDC_BRUSH_EDITOR_NAME, 0),
                LPARAM(GetDlgItem(gEditorUnderTest, IDC_BRUSH_EDITOR_NAME)));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(BrushEditors, NameBoxLosingTheFocusToANewPageRenamesNothing) {
  HWND w = Open(a, a);
  ASSERT_NE(w, nullptr);
  gEditorUnderTest = w;
  HHOOK hook = SetWindowsHookEx(WH_CALLWNDPROC, EnterOnPageInit, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  Open(a, a->GetDetail());  // the box held "A" as the detail's pages opened
  Open(a, a);               // and "DA" as the brush's did
  UnhookWindowsHookEx(hook);
  gEditorUnderTest = nullptr;
  EXPECT_EQ(a->GetName(), MSTR(_T("A")));
  EXPECT_EQ(a->GetDetail()->GetName(), MSTR(_T("DA")));
  EXPECT_EQ(NameBox(w), MSTR(_T("A")));
}

TEST_F(BrushEditors, TitlesFromLongNamesAreBounded) {
  const MSTR longName(600, _T('x'));
  a->MtlBase::SetName(longName);
  a->GetDetail()->MtlBase::SetName(longName);
  HWND w = Open(a, a);
  EXPECT_EQ(Title(w), MSTR(127, _T('x')));
  Open(a, a->GetDetail());
  EXPECT_EQ(Title(w), MSTR(127, _T('x')) + _T(" / ") + MSTR(127, _T('x')));
  EXPECT_EQ(NameBox(w), longName);
}

TEST_F(BrushEditors, ReopensWhereTheLastWindowClosed) {
  HWND w = Open(a, a);
  SetWindowPos(w, nullptr, 123, 87, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT before{};
  GetWindowRect(w, &before);
  SendMessage(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(BrushModelessDlg::Windows().empty());
  EXPECT_EQ(GetBrushEditorPosition().x, 123);
  EXPECT_EQ(GetBrushEditorPosition().y, 87);

  HWND again = Open(b, b);
  RECT r{};
  GetWindowRect(again, &r);
  EXPECT_EQ(r.left, 123);
  EXPECT_EQ(r.top, 87);
  EXPECT_EQ(r.right - r.left, before.right - before.left);
  EXPECT_EQ(r.bottom - r.top, before.bottom - before.top);
  DestroyWindow(again);

  // A position off the desktop is not used.
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  SetBrushEditorPosition(POINT{desktop.right - 20, 50});
  HWND off = Open(a, a);
  GetWindowRect(off, &r);
  EXPECT_LT(r.left, desktop.right - 48);
}

TEST_F(BrushEditors, OnlyTheHeightFollowsTheUser) {
  HWND w = Open(a, a);
  RECT r{};
  GetWindowRect(w, &r);
  const int width = r.right - r.left;
  RECT dragged{r.left, r.top, r.right + 80, r.bottom + 100};
  SendMessage(w, WM_SIZING, WMSZ_BOTTOMRIGHT, LPARAM(&dragged));
  EXPECT_EQ(dragged.right - dragged.left, width);
  EXPECT_EQ(dragged.bottom, r.bottom + 100);

  MoveWindow(w, r.left, r.top, width, 400, TRUE);
  RECT client{};
  GetClientRect(w, &client);
  HWND rollup = GetDlgItem(w, IDC_BRUSH_EDITOR_ROLLUP);
  RECT rr{};
  GetWindowRect(rollup, &rr);
  MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&rr), 2);
  EXPECT_EQ(rr.left, 5);
  EXPECT_EQ(rr.top, 35);
  EXPECT_EQ(rr.right - rr.left, client.right - 10);
  EXPECT_EQ(rr.bottom - rr.top, client.bottom - 40);
}

TEST_F(BrushEditors, ADeletedDetailSendsItsWindowBackToTheOwner) {
  HWND w = Open(a, a->GetDetail());
  // Without a hold the old detail goes at once.
  auto* fresh = static_cast<Zvr3BrushDetail*>(GetBrushDetailDesc()->Create(FALSE));
  a->SetDetail(fresh);
  BrushModelessDlg* entry = BrushModelessDlg::Find(a);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetShown(), static_cast<BrushModelessDlgUser*>(a));
  EXPECT_EQ(Title(w), MSTR(_T("A")));
  DispatchPendingMessages();
  EXPECT_EQ(PageTitles(w), (std::vector<MSTR>{Str(IDS_CLASS_BRUSH)}));

  // A detail replaced under undo lives on in the redo step; the window that shows it
  // switches back when the step is forgotten and the detail deleted.
  Zvr3BrushDetail* before = a->GetDetail();
  auto* next = static_cast<Zvr3BrushDetail*>(GetBrushDetailDesc()->Create(FALSE));
  theHold.Begin();
  a->SetDetail(next);
  theHold.Accept(_T("detail"));
  Open(a, next);
  ASSERT_EQ(Title(w), MSTR(_T("A / ")) + next->GetName());
  theHold.Undo();
  EXPECT_EQ(a->GetDetail(), before);
  EXPECT_EQ(BrushModelessDlg::Find(a)->GetShown(), static_cast<BrushModelessDlgUser*>(next));
  theHold.ClearUndoStack();  // next goes
  EXPECT_EQ(BrushModelessDlg::Find(a)->GetShown(), static_cast<BrushModelessDlgUser*>(a));
  DispatchPendingMessages();
  EXPECT_EQ(PageTitles(w), (std::vector<MSTR>{Str(IDS_CLASS_BRUSH)}));

  // An owner deleted closes its windows.
  Open(b, b->GetDetail());
  HWND wb = BrushModelessDlg::Find(b)->GetWindow();
  holderB.SetNumRefs(0);
  EXPECT_FALSE(IsWindow(wb));
  EXPECT_EQ(BrushModelessDlg::Find(b), nullptr);
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(BrushEditors, WindowsOfBrushesStillInALineEffectStayOpen) {
  auto make = [](Zvr3Lineset*& lineset) {
    auto* effect = static_cast<Zvr3Line*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID));
    lineset = static_cast<Zvr3Lineset*>(effect->createLineset());
    std::vector<ReferenceTarget*> list{lineset};
    effect->setLineset(list);
    GetRenderEffectList()->Add(effect);
    return effect;
  };
  Zvr3Lineset* ls1 = nullptr;
  Zvr3Lineset* ls2 = nullptr;
  Zvr3Line* first = make(ls1);
  Zvr3Line* second = make(ls2);
  Zvr3Brush* shared = ls1->GetSlotBrush(0, 0);
  Zvr3Brush* own = ls1->GetSlotBrush(0, 1);
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(own, nullptr);
  ls2->ReplaceReference(ls2->NumRefs() - 1, shared);  // the second effect reaches it too
  Open(shared, shared);
  Open(own, own->GetDetail());
  ASSERT_EQ(BrushModelessDlg::Windows().size(), 2u);

  BrushModelessDlg::CloseForLine(first);  // still in the scene: nothing closes
  DispatchPendingMessages();
  EXPECT_EQ(BrushModelessDlg::Windows().size(), 2u);

  ReferenceHolder keep;
  keep.SetRef(first);
  // The second effect moves down a slot as the first goes: its brushes stay reachable.
  GetRenderEffectList()->Remove(GetRenderEffectList()->Find(first));
  DispatchPendingMessages();
  EXPECT_EQ(BrushModelessDlg::Find(own), nullptr);
  EXPECT_NE(BrushModelessDlg::Find(shared), nullptr);

  // Reading brushes anew closes their windows whatever still reaches them.
  BrushModelessDlg::CloseForMtl(ls2);
  EXPECT_EQ(BrushModelessDlg::Find(shared), nullptr);
  EXPECT_EQ(GetRenderEffectList()->Get(0), second);
}

}  // namespace
