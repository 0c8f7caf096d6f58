// Brush buttons on a real window of custom buttons: registration, captions, the right-click
// menu with the brush clipboard, drag and drop between buttons, one undo step per paste.
#include <gtest/gtest.h>

#include <tchar.h>
#include <vector>

#include "custcont.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "host.h"
#include "hostui.h"
#include "lines/brush.h"
#include "lines/brush_button.h"
#include "lines/brush_clipboard.h"
#include "module_text.h"
#include "notify.h"
#include "resource.h"

namespace {

// A rollout with brush buttons: its slots hold brushes (or details, by the accepted class).
class SlotHolder : public ReferenceMaker {
 public:
  // All n slots start empty.
  explicit SlotHolder(int n) : slots_(size_t(n), nullptr) {}
  // Drops every reference before the slot vector goes away.
  ~SlotHolder() override { DeleteAllRefsFromMe(); }
  int NumRefs() override { return int(slots_.size()); }
  RefTargetHandle GetReference(int i) override {
    // Out-of-range indices give nullptr, and SetReference ignores them.
    return i >= 0 && i < NumRefs() ? slots_[size_t(i)] : nullptr;
  }

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i >= 0 && i < NumRefs()) slots_[size_t(i)] = t;
  }

 private:
  std::vector<ReferenceTarget*> slots_;
};

class TestButtonUser : public BrushButtonUserDlgProc {
 public:
  // buttons_ is sized to n here and filled in by MakeHost.
  TestButtonUser(int n, Class_ID accepted) : slots(n), accepted_(accepted), buttons_(size_t(n)) {}
  int GetButtonCount() override { return slots.NumRefs(); }
  HWND GetButton(int i) override {
    return i >= 0 && i < GetButtonCount() ? buttons_[size_t(i)] : nullptr;
  }
  ReferenceTarget* GetOwner(int i) override { return slots.GetReference(i); }
  ReferenceTarget* GetButtonObject(int i) override { return slots.GetReference(i); }
  void SetButtonObject(int i, ReferenceTarget* object) override { slots.ReplaceReference(i, object); }
  const TCHAR* GetButtonCaption(int i) override {
    auto* map = dynamic_cast<MtlBase*>(slots.GetReference(i));
    // The caption is the held map's name, or "None"; it is kept in caption_ so the returned
    // pointer stays valid until the next call.
    caption_ = map ? map->GetName() : MSTR(_T("None"));
    return caption_.c_str();
  }
  Class_ID GetAcceptedClassID(int) override { return accepted_; }
  SClass_ID GetAcceptedSuperClassID(int) override { return TEXMAP_CLASS_ID; }

  SlotHolder slots;
  Class_ID accepted_;
  std::vector<HWND> buttons_;
  MSTR caption_;
};

constexpr int kFirstButton = 2000;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages go to the user's HandleButtonMessage through the window's user data, returning 1 when
  // handled; until the data is set, user is null and DefWindowProc answers.
  auto* user = reinterpret_cast<TestButtonUser*>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (user && user->HandleButtonMessage(window, message, wParam, lParam)) return 1;
  return DefWindowProc(window, message, wParam, lParam);
}

// A popup holding the user's buttons; WM_INITDIALOG is sent by hand as a dialog would get it.
HWND MakeHost(TestButtonUser* user, int x = 10) {
  // Custom controls and the window class are set up on the first call only.
  static bool registered = false;
  if (!registered) {
    InitCustomControls();
    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = _T("BrushButtonTestHost");
    RegisterClass(&wc);
    registered = true;
  }
  // The height grows by 30 pixels per button, matching the buttons' spacing; button i gets id
  // kFirstButton + i.
  HWND host = CreateWindowEx(0, _T("BrushButtonTestHost"), _T("buttons"), WS_POPUP | WS_VISIBLE, x, 10,
                             300, 60 + 30 * user->GetButtonCount(), nullptr, nullptr,
                             GetModuleHandle(nullptr), nullptr);
  for (int i = 0; i < user->GetButtonCount(); ++i)
    user->buttons_[size_t(i)] =
        CreateWindow(_T("ZHostCustButton"), _T(""), WS_CHILD | WS_VISIBLE, 10, 10 + 30 * i, 200, 24,
                     host, HMENU(INT_PTR(kFirstButton + i)), GetModuleHandle(nullptr), nullptr);
  // The user is stored before WM_INITDIALOG, so HostProc can forward it.
  SetWindowLongPtr(host, GWLP_USERDATA, LONG_PTR(user));
  SendMessage(host, WM_INITDIALOG, 0, 0);
  return host;
}

MSTR ButtonText(HWND button) {
  ICustButton* b = GetICustButton(button);
  MSTR text = b ? b->GetText() : MSTR();
  if (b) ReleaseICustButton(b);
  return text;
}

// The right-click menu answered by the test: the items offered, and the one to choose.
std::vector<int> offered;
int choose = 0;
// Records every item id of the menu and returns choose; in these tests 1 copies, 2 pastes a copy
// and 3 pastes an instance.
int Chooser(HMENU menu) {
  offered.clear();
  for (int k = 0, n = GetMenuItemCount(menu); k < n; ++k) offered.push_back(int(GetMenuItemID(menu, k)));
  return choose;
}

struct BrushButtons : testing::Test {
  void SetUp() override {
    SetBrushButtonMenuChooser(&Chooser);
    BrushClipboardClear();
    // Slots 0 and 1 hold brushes A and B; slot 2 stays empty.
    user = new TestButtonUser(3, BRUSH_CLASS_ID);
    a = new Zvr3Brush();
    b = new Zvr3Brush();
    a->SetName(_T("A"));
    b->SetName(_T("B"));
    user->slots.ReplaceReference(0, a);
    user->slots.ReplaceReference(1, b);
    host = MakeHost(user);
  }
  void TearDown() override {
    // A test may have destroyed the host itself; the user is deleted only after its window is
    // gone.
    if (IsWindow(host)) DestroyWindow(host);
    delete user;
    BrushClipboardClear();
    SetBrushButtonMenuChooser(nullptr);
    theHold.ClearUndoStack();
    choose = 0;
  }
  void RightClick(int i) {
    // Sends the right-click notification straight to the host instead of a mouse click.
    SendMessage(host, WM_COMMAND, MAKEWPARAM(kFirstButton + i, BN_RIGHTCLICK),
                LPARAM(user->GetButton(i)));
  }

  TestButtonUser* user = nullptr;
  Zvr3Brush* a = nullptr;
  Zvr3Brush* b = nullptr;
  HWND host = nullptr;
};

TEST_F(BrushButtons, RegisteredWhileOpenWithCaptions) {
  EXPECT_TRUE(user->IsRegistered());
  int index = -1;
  // Maps a button window back to its user and index; windows that are not registered buttons, and
  // null, give nullptr.
  EXPECT_EQ(BrushButtonUser::FindByButton(user->GetButton(1), &index), user);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(BrushButtonUser::FindByButton(host), nullptr);
  EXPECT_EQ(BrushButtonUser::FindByButton(nullptr), nullptr);
  EXPECT_EQ(ButtonText(user->GetButton(0)), MSTR(_T("A")));
  EXPECT_EQ(ButtonText(user->GetButton(2)), MSTR(_T("None")));
  ICustButton* button = GetICustButton(user->GetButton(0));
  ASSERT_NE(button, nullptr);
  EXPECT_NE(button->GetDADMgr(), nullptr);
  ReleaseICustButton(button);

  a->SetName(_T("renamed"));
  user->UpdateButton(0);
  EXPECT_EQ(ButtonText(user->GetButton(0)), MSTR(_T("renamed")));
  // Index 7 has no button.
  user->UpdateButton(7);  // no button: nothing

  DestroyWindow(host);
  // Destroying the host unregisters the user.
  EXPECT_FALSE(user->IsRegistered());
  EXPECT_EQ(BrushButtonUser::FindByButton(user->buttons_[0]), nullptr);
}

TEST_F(BrushButtons, MenuOffersWhatTheClipboardAllows) {
  // Nothing held: copy only; an empty slot offers nothing.
  RightClick(0);
  EXPECT_EQ(offered, (std::vector<int>{1}));
  // Presetting offered shows whether Chooser was called at all.
  offered = {99};
  RightClick(2);
  EXPECT_EQ(offered, (std::vector<int>{99}));  // an empty menu is not even shown

  // Copy A: other brushes take both pastes, A itself only a copy.
  choose = 1;
  RightClick(0);
  EXPECT_EQ(BrushClipboardGet(), a);
  EXPECT_EQ(theHold.UndoDepth(), 0);
  choose = 0;
  RightClick(1);
  // With A held, B is offered copy, paste copy and paste instance, while A is offered no paste of
  // an instance of itself.
  EXPECT_EQ(offered, (std::vector<int>{1, 2, 3}));
  RightClick(0);
  EXPECT_EQ(offered, (std::vector<int>{1, 2}));

  // A held detail is not pasted onto brushes.
  BrushClipboardSet(a->GetDetail());
  RightClick(1);
  EXPECT_EQ(offered, (std::vector<int>{1}));
}

TEST_F(BrushButtons, PasteInstanceSharesAndPasteCopyDetaches) {
  // Pasting an instance makes slot 1 refer to A itself, as one undo step with the parameter label.
  BrushClipboardSet(a);
  choose = 3;
  RightClick(1);
  EXPECT_EQ(user->GetButtonObject(1), a);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  theHold.Undo();
  EXPECT_EQ(user->GetButtonObject(1), b);

  choose = 2;
  RightClick(1);
  auto* copy = dynamic_cast<Zvr3Brush*>(user->GetButtonObject(1));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, a);
  EXPECT_NE(copy->GetDetail(), a->GetDetail());
  // The copy's detail is cloned too, and its name is A's with an underscore added.
  EXPECT_EQ(copy->GetName(), MSTR(_T("A_")));
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));

  // Paste items chosen when they were not offered do nothing.
  BrushClipboardSet(a);
  // Slot 0 is offered only items 1 and 2, so choosing 3 leaves it unchanged.
  choose = 3;
  RightClick(0);
  EXPECT_EQ(user->GetButtonObject(0), a);
}

TEST_F(BrushButtons, ClipboardKeepsItsObjectUntilResetOpenOrNew) {
  // Each of the three notifications must empty the clipboard; Clone gives a new object while one
  // is held and nullptr after.
  for (int code : {NOTIFY_SYSTEM_PRE_RESET, NOTIFY_FILE_PRE_OPEN, NOTIFY_SYSTEM_PRE_NEW}) {
    auto* held = new Zvr3Brush();
    BrushClipboardSet(held);
    ASSERT_EQ(BrushClipboardGet(), held);
    ReferenceTarget* copy = BrushClipboardClone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, held);
    copy->DeleteMe();
    BroadcastNotification(code);
    EXPECT_EQ(BrushClipboardGet(), nullptr) << code;
    EXPECT_EQ(BrushClipboardClone(), nullptr);
  }
}

TEST_F(BrushButtons, DropsAskInstanceOrCopy) {
  ICustButton* button = GetICustButton(user->GetButton(0));
  ASSERT_NE(button, nullptr);
  DADMgr* dad = button->GetDADMgr();
  ReleaseICustButton(button);
  ASSERT_NE(dad, nullptr);
  HWND b0 = user->GetButton(0), b1 = user->GetButton(1), b2 = user->GetButton(2);
  const POINT p{1, 1};
  // The manager from button 0 answers for any window passed to it.
  EXPECT_EQ(dad->GetDragType(b0, p), SClass_ID(0xB60));
  EXPECT_EQ(dad->SlotOwner(), OWNER_SCENE);
  EXPECT_TRUE(dad->LetMeHandleLocalDAD());
  EXPECT_TRUE(dad->CopyOnly(b0, p, 0xB60));
  EXPECT_FALSE(dad->AutoTooltip());
  EXPECT_EQ(dad->GetInstance(b0, p, 0xB60), a);
  EXPECT_EQ(dad->GetInstance(b2, p, 0xB60), nullptr);
  EXPECT_EQ(dad->GetInstance(host, p, 0xB60), nullptr);
  // A drop is allowed only between two different registered buttons with a brush; the same button,
  // no object, the host window and a detail are all refused.
  EXPECT_TRUE(dad->OkToDrop(a, b0, b1, p, 0xB60, FALSE));
  EXPECT_FALSE(dad->OkToDrop(a, b0, b0, p, 0xB60, FALSE));
  EXPECT_FALSE(dad->OkToDrop(nullptr, b0, b1, p, 0xB60, FALSE));
  EXPECT_FALSE(dad->OkToDrop(a, b0, host, p, 0xB60, FALSE));
  EXPECT_FALSE(dad->OkToDrop(a->GetDetail(), b0, b1, p, 0xB60, FALSE));

  // Cancel: nothing.
  MSTR title;
  // The next modal dialog is ended with IDCANCEL and its title recorded, so nothing changes and no
  // undo step is made.
  ModalAnswer cancel;
  cancel.end = IDCANCEL;
  cancel.seenTitle = &title;
  AnswerNextModalDialog(cancel);
  dad->LocalDragAndDrop(b0, b1, p);
  EXPECT_EQ(title, Str(IDS_BRUSH_DROP_TITLE));
  EXPECT_EQ(user->GetButtonObject(1), b);
  EXPECT_EQ(theHold.UndoDepth(), 0);

  // Instance, then copy: one undo step each.
  ModalAnswer instance;
  // Answers the drop dialog with Instance checked, so slot 2 then holds A itself.
  instance.checks = {{IDC_INSTANCE, true}, {IDC_COPY, false}};
  AnswerNextModalDialog(instance);
  dad->LocalDragAndDrop(b0, b2, p);
  EXPECT_EQ(user->GetButtonObject(2), a);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));

  ModalAnswer copy;
  copy.checks = {{IDC_INSTANCE, false}, {IDC_COPY, true}};
  AnswerNextModalDialog(copy);
  dad->LocalDragAndDrop(b0, b1, p);
  ReferenceTarget* dropped = user->GetButtonObject(1);
  EXPECT_NE(dropped, a);
  EXPECT_NE(dropped, b);
  EXPECT_TRUE(IsZvr3Brush(dropped));
  // Undoing the copy drop puts B back.
  theHold.Undo();
  EXPECT_EQ(user->GetButtonObject(1), b);

  // A detail dragged onto a brush button is refused without asking.
  TestButtonUser details(1, BRUSH_DETAIL_CLASS_ID);
  details.slots.ReplaceReference(0, b->GetDetail());
  // A second host at x 330, holding one button that accepts details.
  HWND other = MakeHost(&details, 330);
  dad->LocalDragAndDrop(details.GetButton(0), b1, p);
  EXPECT_EQ(user->GetButtonObject(1), b);
  DestroyWindow(other);
}

}  // namespace
