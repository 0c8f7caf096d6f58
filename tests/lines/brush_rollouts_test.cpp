// The brush's rollouts on real dialogs: the editor page (as the brush editor window makes
// it) and the line-set child inside a parent rollout; blend combo, map buttons, detail
// spinners, the brush button's object, placement and the brush's refreshes.
#include <gtest/gtest.h>

#include <vector>

#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "host.h"
#include "hostdlgids.h"
#include "hostmaps.h"
#include "hostui.h"
#include "lines/brush.h"
#include "lines/brush_editor.h"
#include "lines/brush_rollouts.h"
#include "lines/lineset.h"
#include "lines/lineset_rollouts.h"
#include "module_text.h"
#include "resource.h"

namespace {

MSTR ButtonTextOrMark(HWND button) {
  ICustButton* b = GetICustButton(button);
  if (!b) return _T("<no button>");
  MSTR t = b->GetText();
  ReleaseICustButton(b);
  return t;
}

MSTR ButtonTooltip(HWND button) {
  ICustButton* b = GetICustButton(button);
  if (!b) return _T("<no button>");
  MSTR t = b->GetTooltip();
  ReleaseICustButton(b);
  return t;
}

void Pump() { PumpHostMessages(); }

// A popup standing in for a window that holds rollouts; it records the mouse messages
// its children send up.
struct Holder {
  Holder() {
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc{};
      wc.lpfnWndProc = &Proc;
      wc.hInstance = GetModuleHandle(nullptr);
      wc.lpszClassName = _T("BrushRolloutHolder");
      RegisterClass(&wc);
      registered = true;
    }
    window = CreateWindowEx(0, _T("BrushRolloutHolder"), _T(""), WS_POPUP | WS_VISIBLE, 20, 20,
                            400, 400, nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    SetWindowLongPtr(window, GWLP_USERDATA, LONG_PTR(this));
  }
  ~Holder() { DestroyWindow(window); }
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<Holder*>(GetWindowLongPtr(h, GWLP_USERDATA));
    if (self && (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MOUSEMOVE)) {
      self->mouse.push_back({m, POINT{short(LOWORD(l)), short(HIWORD(l))}});
      return 0;
    }
    return DefWindowProc(h, m, w, l);
  }
  struct Mouse {
    UINT message;
    POINT p;
  };
  HWND window = nullptr;
  std::vector<Mouse> mouse;
};

struct BrushRollouts : testing::Test {
  void SetUp() override {
    InitCustomControls();
    brush = new Zvr3Brush();
    brush->SetNumberedNames(3);
    keep.SetRef(brush);
    theHold.ClearUndoStack();
  }
  void TearDown() override {
    if (IParamMap2* m = brush ? brush->GetEditorMap() : nullptr) DestroyParamMap2(m);
    keep.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  // The brush's editor page, as the editor window asks for it.
  HWND OpenPage() {
    BrushEditorPage page;
    page.parent = holder.window;
    brush->CreatePages(&page);
    EXPECT_NE(page.map, nullptr);
    EXPECT_EQ(page.title, Str(IDS_CLASS_BRUSH));
    EXPECT_EQ(brush->GetEditorMap(), page.map);
    return page.map ? page.map->GetHWnd() : nullptr;
  }
  IParamBlock2* Block() { return brush->GetBlock(); }
  IParamBlock2* DetailBlock() { return brush->GetDetail()->GetBlock(kDetailRefBasic); }
  static float SpinnerValue(HWND dlg, int id) {
    ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, id));
    if (!s) return -12345.0f;
    const float v = s->GetFVal();
    ReleaseISpinner(s);
    return v;
  }
  static void Select(HWND dlg, int row) {
    HWND combo = GetDlgItem(dlg, IDC_BRUSH_BLEND);
    SendMessage(combo, CB_SETCURSEL, WPARAM(row), 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_BRUSH_BLEND, CBN_SELCHANGE), LPARAM(combo));
  }
  static void Click(HWND dlg, int id) {
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id)));
  }

  Holder holder;
  Zvr3Brush* brush = nullptr;
  ReferenceHolder keep;
};

TEST_F(BrushRollouts, EditorPageShowsTheBrushItsDetailAndTheTipPreview) {
  HWND dlg = OpenPage();
  ASSERT_NE(dlg, nullptr);
  Zvr3BrushDlgProc* proc = brush->GetBrushDlgProc(0);
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(brush->GetBrushDlgProc(1), nullptr);
  EXPECT_EQ(proc->GetHWnd(), dlg);

  // The block's controls, the blend list and the detail's stretch and angle.
  EXPECT_FLOAT_EQ(SpinnerValue(dlg, IDC_BRUSH_ALPHA_SPIN), 100.0f);
  EXPECT_FLOAT_EQ(SpinnerValue(dlg, IDC_BRUSH_SIZE_SPIN), 1.0f);
  HWND combo = GetDlgItem(dlg, IDC_BRUSH_BLEND);
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 16);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
  DetailBlock()->SetValue(kTipStretch, 0, 40.0f);
  DetailBlock()->SetValue(kTipAngle, 0, -30.0f);
  EXPECT_FLOAT_EQ(SpinnerValue(dlg, IDC_BRUSH_STRETCH_SPIN), 40.0f);
  EXPECT_FLOAT_EQ(SpinnerValue(dlg, IDC_BRUSH_ANGLE_SPIN), -30.0f);
  ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, IDC_BRUSH_STRETCH_SPIN));
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->GetMin(), -100.0f);  // the detail descriptor's range
  EXPECT_FLOAT_EQ(s->GetMax(), 100.0f);
  EXPECT_TRUE(s->IsEnabled());
  ReleaseISpinner(s);

  // The brush button is the detail.
  EXPECT_EQ(ButtonTextOrMark(GetDlgItem(dlg, IDC_BRUSH_BUTTON)), brush->GetDetail()->GetName());
  EXPECT_EQ(proc->GetButtonObject(0), brush->GetDetail());
  EXPECT_EQ(proc->GetOwner(0), brush);
  EXPECT_EQ(proc->GetAcceptedClassID(0), BRUSH_DETAIL_CLASS_ID);
  EXPECT_EQ(proc->GetAcceptedSuperClassID(0), TEXMAP_CLASS_ID);

  // The preview control paints the tip.
  UpdateWindow(GetDlgItem(dlg, IDC_BRUSH_PREVIEW));
  EXPECT_GE(proc->DrawCount(), 1);
  EXPECT_NE(proc->CachedBitmap(), nullptr);
  // A tip change reaches the preview's timer.
  KillTimer(dlg, BrushPreviewDlgProc::kTimerId);
  DetailBlock()->SetValue(kTipStretch, 0, 80.0f);
  EXPECT_TRUE(KillTimer(dlg, BrushPreviewDlgProc::kTimerId));

  // Closing the page: the brush forgets it.
  DestroyParamMap2(brush->GetEditorMap());
  EXPECT_EQ(brush->GetEditorMap(), nullptr);
  EXPECT_EQ(brush->GetBrushDlgProc(0), nullptr);
}

TEST_F(BrushRollouts, BlendComboStoresOneUndoStepPerRealChange) {
  HWND dlg = OpenPage();
  ASSERT_NE(dlg, nullptr);
  HWND combo = GetDlgItem(dlg, IDC_BRUSH_BLEND);

  Select(dlg, 3);
  EXPECT_EQ(Block()->GetInt(kBrushBlend, 0), 3);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));

  // The entry already stored: no step.
  Select(dlg, 3);
  EXPECT_EQ(theHold.UndoDepth(), 1);

  // No selection (-1) never becomes a mode.
  Select(dlg, -1);
  EXPECT_EQ(Block()->GetInt(kBrushBlend, 0), 3);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3) << "the combo shows the stored mode again";

  // Undo and edits elsewhere move the combo.
  theHold.Undo();
  EXPECT_EQ(Block()->GetInt(kBrushBlend, 0), 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
  Block()->SetValue(kBrushBlend, 0, 7);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 7);
}

TEST_F(BrushRollouts, MapButtonsBrowseUnderUndoAndCaptionTheirMaps) {
  HWND dlg = OpenPage();
  ASSERT_NE(dlg, nullptr);
  HWND sizeButton = GetDlgItem(dlg, IDC_BRUSH_SIZE_MAP);
  HWND colorButton = GetDlgItem(dlg, IDC_BRUSH_COLOR_MAP);
  EXPECT_EQ(ButtonTextOrMark(sizeButton), _T(""));
  EXPECT_EQ(ButtonTextOrMark(colorButton), _T("None"));

  struct Case {
    int button;
    int ref;
  };
  for (const Case& c : {Case{IDC_BRUSH_SIZE_MAP, kBrushRefSizeMap}, Case{IDC_BRUSH_COLOR_MAP, kBrushRefColorMap}}) {
    SCOPED_TRACE(c.button);
    theHold.ClearUndoStack();
    // Cancelled: nothing changes.
    ModalAnswer cancelled;
    cancelled.end = IDCANCEL;
    ASSERT_TRUE(AnswerNextModalDialog(cancelled));
    Click(dlg, c.button);
    EXPECT_EQ(brush->GetReference(c.ref), nullptr);
    EXPECT_EQ(theHold.UndoDepth(), 0);

    ModalAnswer checker;
    checker.listSelectionsByText = {{IDC_HOST_CLASS_LIST, _T("Checker")}};
    ASSERT_TRUE(AnswerNextModalDialog(checker));
    Click(dlg, c.button);
    auto* map = dynamic_cast<Texmap*>(brush->GetReference(c.ref));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->ClassID(), CHECKER_CLASS_ID);
    EXPECT_EQ(theHold.UndoDepth(), 1) << "one browser, one step";
    EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
    Pump();
    HWND button = GetDlgItem(dlg, c.button);
    const bool size = c.button == IDC_BRUSH_SIZE_MAP;
    // Only the size map's button is captioned "M"; the colour map's reads as a parameter map
    // labels it: the map's kind while it has no name.
    EXPECT_EQ(ButtonTextOrMark(button), size ? MSTR(_T("M")) : MSTR(_T("Checker")));
    EXPECT_NE(ButtonTooltip(button).find(_T("Checker")), MSTR::npos);
    theHold.Undo();
    Pump();
    EXPECT_EQ(brush->GetReference(c.ref), nullptr);
    EXPECT_EQ(ButtonTextOrMark(button), size ? MSTR(_T("")) : MSTR(_T("None")));
    EXPECT_EQ(ButtonTooltip(button), size ? MSTR(_T("")) : MSTR(_T("None")));
  }

  // A size map set by any path (a script, a paste) re-captions the open page; whatever the
  // map is called, the caption stays "M" and the tooltip names it.
  auto* named = new Checker();
  named->SetName(_T("a rather long size map name"));
  brush->SetSubTexmap(2, named);
  Pump();
  EXPECT_EQ(ButtonTextOrMark(sizeButton), _T("M"));
  EXPECT_NE(ButtonTooltip(sizeButton).find(_T("a rather long size map name")), MSTR::npos);
  EXPECT_EQ(ButtonTextOrMark(colorButton), _T("None"));
  auto* colour = new Checker();
  colour->SetName(_T("tint"));
  brush->SetSubTexmap(1, colour);
  Pump();
  EXPECT_EQ(ButtonTextOrMark(colorButton), _T("tint"));
}

TEST_F(BrushRollouts, DetailSpinnersEditTheDetailAndFollowIt) {
  HWND dlg = OpenPage();
  ASSERT_NE(dlg, nullptr);
  HWND spin = GetDlgItem(dlg, IDC_BRUSH_STRETCH_SPIN);

  // A typed value: one step.
  ISpinnerControl* s = GetISpinner(spin);
  ASSERT_NE(s, nullptr);
  s->SetValue(25.0f, FALSE);
  SendMessage(dlg, CC_SPINNER_CHANGE, MAKEWPARAM(IDC_BRUSH_STRETCH_SPIN, 0), LPARAM(spin));
  EXPECT_FLOAT_EQ(DetailBlock()->GetFloat(kTipStretch, 0), 25.0f);
  EXPECT_EQ(theHold.UndoDepth(), 1);

  // A drag: many changes, one step when the button comes up.
  SendMessage(dlg, CC_SPINNER_BUTTONDOWN, MAKEWPARAM(IDC_BRUSH_ANGLE_SPIN, 0), 0);
  HWND angle = GetDlgItem(dlg, IDC_BRUSH_ANGLE_SPIN);
  ISpinnerControl* a = GetISpinner(angle);
  ASSERT_NE(a, nullptr);
  for (float v : {5.0f, 10.0f, 15.0f}) {
    a->SetValue(v, FALSE);
    SendMessage(dlg, CC_SPINNER_CHANGE, MAKEWPARAM(IDC_BRUSH_ANGLE_SPIN, 1), LPARAM(angle));
  }
  SendMessage(dlg, CC_SPINNER_BUTTONUP, MAKEWPARAM(IDC_BRUSH_ANGLE_SPIN, 1), 0);
  EXPECT_FLOAT_EQ(DetailBlock()->GetFloat(kTipAngle, 0), 15.0f);
  EXPECT_EQ(theHold.UndoDepth(), 2);
  theHold.Undo();
  EXPECT_FLOAT_EQ(DetailBlock()->GetFloat(kTipAngle, 0), 0.0f);
  EXPECT_FLOAT_EQ(a->GetFVal(), 0.0f) << "the spinner follows the undo";
  ReleaseISpinner(a);
  ReleaseISpinner(s);

  // Key brackets where the detail parameter has a key.
  ASSERT_TRUE(DetailBlock()->AssignController(kTipStretch));
  DetailBlock()->SetValue(kTipStretch, 0, 30.0f);
  s = GetISpinner(spin);
  EXPECT_TRUE(s->GetKeyBrackets());
  ReleaseISpinner(s);
}

TEST_F(BrushRollouts, ABrushWithoutDetailShowsNoCaptionAndNoDetailSpinners) {
  // A foreign map in the detail slot: the brush has no detail.
  brush->ReplaceReference(kBrushRefDetail, new Checker());
  ASSERT_EQ(brush->GetDetail(), nullptr);
  HWND dlg = OpenPage();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(ButtonTextOrMark(GetDlgItem(dlg, IDC_BRUSH_BUTTON)), _T(""));
  for (int id : {IDC_BRUSH_STRETCH_SPIN, IDC_BRUSH_ANGLE_SPIN}) {
    ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, id));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsEnabled());
    ReleaseISpinner(s);
  }
  // A spinner message changes nothing and does not fail.
  SendMessage(dlg, CC_SPINNER_CHANGE, MAKEWPARAM(IDC_BRUSH_STRETCH_SPIN, 0),
              LPARAM(GetDlgItem(dlg, IDC_BRUSH_STRETCH_SPIN)));
  EXPECT_EQ(theHold.UndoDepth(), 0);

  // Dropping a detail on the button gives the brush one again: caption and spinners follow.
  Zvr3BrushDlgProc* proc = brush->GetBrushDlgProc(0);
  auto* detail = new Zvr3BrushDetail();
  detail->SetName(_T("tip"));
  proc->SetButtonObject(0, detail);
  EXPECT_EQ(brush->GetDetail(), detail);
  EXPECT_EQ(ButtonTextOrMark(GetDlgItem(dlg, IDC_BRUSH_BUTTON)), _T("tip"));
  ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, IDC_BRUSH_STRETCH_SPIN));
  EXPECT_TRUE(s->IsEnabled());
  ReleaseISpinner(s);

  // Anything but a detail on the editor page's button changes nothing.
  Checker* other = new Checker();
  ReferenceHolder hold;
  hold.SetRef(other);
  proc->SetButtonObject(0, other);
  EXPECT_EQ(brush->GetDetail(), detail);
  proc->SetButtonObject(0, nullptr);
  EXPECT_EQ(brush->GetDetail(), detail);
  hold.SetNumRefs(0);
}

TEST_F(BrushRollouts, MouseMessagesGoUpToThePage) {
  HWND dlg = OpenPage();
  ASSERT_NE(dlg, nullptr);
  SendMessage(dlg, WM_RBUTTONDOWN, 0, MAKELPARAM(7, 9));
  ASSERT_EQ(holder.mouse.size(), 1u);
  EXPECT_EQ(holder.mouse[0].message, UINT(WM_RBUTTONDOWN));
  EXPECT_EQ(holder.mouse[0].p.x, 7);
  EXPECT_EQ(holder.mouse[0].p.y, 9);
}

// The line-set child inside a parent rollout (here a page of another brush).
struct LinesetChild : BrushRollouts {
  void SetUp() override {
    BrushRollouts::SetUp();
    lineset = new Zvr3Lineset();
    keepLineset.SetRef(lineset);
    visible = lineset->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN);
    hidden = lineset->GetSlotBrush(LINE_HIDDEN, EDGE_MAIN);
    ASSERT_NE(visible, nullptr);
    ASSERT_NE(hidden, nullptr);
    parent = CreateModelessParamMap2(0, brush->GetBlock(), 0, GetModuleInstance(),
                                     MAKEINTRESOURCE(IDD_BRUSH_PAGE), holder.window,
                                     new Zvr3BrushDlgProc(brush));
    ASSERT_NE(parent, nullptr);
    theHold.ClearUndoStack();
  }
  void TearDown() override {
    SetVisibilityOnShow(0);
    if (parent) DestroyParamMap2(parent);
    keepLineset.SetNumRefs(0);
    BrushRollouts::TearDown();
  }
  Zvr3Lineset* lineset = nullptr;
  Zvr3Brush* visible = nullptr;
  Zvr3Brush* hidden = nullptr;
  IParamMap2* parent = nullptr;
  ReferenceHolder keepLineset;
};

TEST_F(LinesetChild, SitsAtTheOffsetAndItsButtonIsTheBrush) {
  IParamMap2* child = hidden->CreateLinesetRollout(parent, lineset, POINT{0, 30});
  ASSERT_NE(child, nullptr);
  HWND dlg = child->GetHWnd();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetParent(dlg), parent->GetHWnd());
  EXPECT_EQ(hidden->GetLinesetMap(), child);
  EXPECT_EQ(hidden->GetLinesetRolloutOwner(child), lineset);
  EXPECT_EQ(hidden->GetLinesetRolloutOwner(parent), nullptr);
  EXPECT_EQ(visible->GetLinesetRolloutOwner(child), nullptr);
  ASSERT_NE(hidden->GetBrushDlgProc(1), nullptr);

  // Placed below the parent's frame, one pixel larger than its client area.
  RECT r{};
  GetWindowRect(dlg, &r);
  MapWindowPoints(nullptr, parent->GetHWnd(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 30);
  RECT templ{0, 0, 162, 106};
  MapDialogRect(dlg, &templ);
  EXPECT_EQ(r.right - r.left, templ.right + 1);
  EXPECT_EQ(r.bottom - r.top, templ.bottom + 1);

  // The same controls, bound in this map too.
  EXPECT_FLOAT_EQ(SpinnerValue(dlg, IDC_BRUSH_ALPHA_SPIN), 100.0f);
  hidden->GetBlock()->SetValue(kBrushSize, 0, 4.0f);
  EXPECT_FLOAT_EQ(SpinnerValue(dlg, IDC_BRUSH_SIZE_SPIN), 4.0f);

  // The button is the brush itself, captioned with its name, renamed by any path.
  HWND button = GetDlgItem(dlg, IDC_BRUSH_BUTTON);
  EXPECT_EQ(ButtonTextOrMark(button), hidden->GetName());
  hidden->SetName(_T("outline ink"));
  EXPECT_EQ(ButtonTextOrMark(button), _T("outline ink"));
  Zvr3BrushDlgProc* proc = hidden->GetBrushDlgProc(1);
  EXPECT_EQ(proc->GetButtonObject(0), hidden);
  EXPECT_EQ(proc->GetAcceptedClassID(0), BRUSH_CLASS_ID);

  // Mouse messages reach the parent rollout at the moved point.
  holder.mouse.clear();
  SendMessage(dlg, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  // The parent page hands it on to its holder unchanged.
  ASSERT_EQ(holder.mouse.size(), 1u);
  EXPECT_EQ(holder.mouse[0].p.x, 5);
  EXPECT_EQ(holder.mouse[0].p.y, 36);

  // The button leads straight to the detail's pages, in the brush's editor window.
  Click(dlg, IDC_BRUSH_BUTTON);
  Pump();
  BrushModelessDlg* editor = BrushModelessDlg::Find(static_cast<BrushModelessDlgUser*>(hidden));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetShown(), static_cast<BrushModelessDlgUser*>(hidden->GetDetail()));
  DestroyWindow(editor->GetWindow());

  // The parent going takes the child with it; the brush forgets it.
  DestroyParamMap2(parent);
  parent = nullptr;
  EXPECT_EQ(hidden->GetLinesetMap(), nullptr);
  EXPECT_EQ(hidden->GetBrushDlgProc(1), nullptr);
}

TEST_F(LinesetChild, PastingABrushReplacesTheMainBrushOfTheVisibilityOnShow) {
  for (int shown : {LINE_VISIBLE, LINE_HIDDEN}) {
    for (int childOf : {LINE_VISIBLE, LINE_HIDDEN}) {
      SCOPED_TRACE(testing::Message() << "shown " << shown << ", child of " << childOf);
      Zvr3Brush* main = lineset->GetSlotBrush(shown, EDGE_MAIN);
      Zvr3Brush* other = lineset->GetSlotBrush(1 - shown, EDGE_MAIN);
      Zvr3Brush* edge = lineset->GetSlotBrush(shown, EDGE_OUTLINE);
      SetVisibilityOnShow(shown);
      // Whichever brush the child shows, the paste goes to the bank on show.
      Zvr3Brush* showing = lineset->GetSlotBrush(childOf, EDGE_MAIN);
      IParamMap2* child = showing->CreateLinesetRollout(parent, lineset, POINT{0, 10});
      ASSERT_NE(child, nullptr);
      Zvr3BrushDlgProc* proc = showing->GetBrushDlgProc(1);
      ASSERT_NE(proc, nullptr);

      // A non-brush changes nothing.
      auto* map = new Checker();
      ReferenceHolder hold;
      hold.SetRef(map);
      proc->SetButtonObject(0, map);
      EXPECT_EQ(lineset->GetSlotBrush(shown, EDGE_MAIN), main);

      auto* pasted = new Zvr3Brush();
      ReferenceHolder keepPasted;
      keepPasted.SetRef(pasted);
      theHold.Begin();
      proc->SetButtonObject(0, pasted);
      theHold.Accept(_T("paste"));
      EXPECT_EQ(lineset->GetSlotBrush(shown, EDGE_MAIN), pasted);
      EXPECT_EQ(lineset->GetSlotBrush(1 - shown, EDGE_MAIN), other);
      EXPECT_EQ(lineset->GetSlotBrush(shown, EDGE_OUTLINE), edge);
      theHold.Undo();
      EXPECT_EQ(lineset->GetSlotBrush(shown, EDGE_MAIN), main);
      DestroyParamMap2(child);
      hold.SetNumRefs(0);
    }
  }
}

TEST_F(LinesetChild, ADeletedBrushTakesItsChildRolloutWithIt) {
  auto* doomed = new Zvr3Brush();
  IParamMap2* child = doomed->CreateLinesetRollout(parent, lineset, POINT{0, 0});
  ASSERT_NE(child, nullptr);
  HWND dlg = child->GetHWnd();
  doomed->DeleteThis();
  EXPECT_FALSE(IsWindow(dlg));
}

}  // namespace
