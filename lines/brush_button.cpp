/*
 * Runs the brush buttons of rollouts. Each rollout enters a registry when its dialog opens and
 * leaves it when the dialog is destroyed or the object goes away. FindByButton maps a button
 * window back to its rollout and button index; the drag manager and the click handling both rely
 * on it. A click opens the brush editor window, a right click shows a copy/paste menu backed by
 * the brush clipboard, and a drag between buttons of the same accepted class asks whether to
 * instance or copy. Each change is one undo step in theHold.
 */
#include "lines/brush_button.h"

#include <algorithm>
#include <vector>

#include "custcont.h"
#include "frame/instance_or_copy_dialog.h"
#include "frame/strings.h"
#include "hold.h"
#include "lines/brush_clipboard.h"
#include "lines/brush_editor.h"
#include "resource.h"

namespace {

// Rollouts with brush buttons whose window is open, in registration order.
// Never destroyed: users may leave it while the module's other statics go away.
std::vector<BrushButtonUser*>& Registry() {
  // Allocated on the heap and never freed, so destructors that run late can still reach it.
  static auto* users = new std::vector<BrushButtonUser*>;
  return *users;
}

// When null, the real popup menu is tracked at the cursor.
BrushButtonMenuChooser menuChooser = nullptr;

// Class ID and superclass must both match; a null object never matches.
bool SameClass(ReferenceTarget* object, const Class_ID& id, SClass_ID sclass) {
  return object && object->ClassID() == id && object->SuperClassID() == sclass;
}

// Both objects must be non-null; the class of b is the one required.
bool SameClass(ReferenceTarget* a, ReferenceTarget* b) {
  return a && b && SameClass(a, b->ClassID(), b->SuperClassID());
}

// Drags between brush buttons; the buttons handle them themselves as local drags.
class BrushButtonDADMgr : public DADMgr {
 public:
  SClass_ID GetDragType(HWND window, POINT p) override { return kDragType; }
  BOOL IsNew(HWND window, POINT p, SClass_ID type) override { return FALSE; }
  ReferenceTarget* GetInstance(HWND window, POINT p, SClass_ID type) override {
    int i = 0;
    BrushButtonUser* user = BrushButtonUser::FindByButton(window, &i);
    return user ? user->GetButtonObject(i) : nullptr;
  }
  BOOL OkToDrop(ReferenceTarget* dropThis, HWND from, HWND to, POINT p, SClass_ID type,
                BOOL isNew) override {
    // Dropping a button on itself, or dropping nothing, is refused; otherwise the target button
    // must accept the object's exact class.
    if (!dropThis || from == to) return FALSE;
    int i = 0;
    BrushButtonUser* target = BrushButtonUser::FindByButton(to, &i);
    return target && SameClass(dropThis, target->GetAcceptedClassID(i),
                               target->GetAcceptedSuperClassID(i));
  }
  HCURSOR DropCursor(ReferenceTarget* dropThis, HWND to, POINT p, SClass_ID type) override {
    return nullptr;
  }
  int SlotOwner() override { return kOwnerScene; }
  void Drop(ReferenceTarget* dropThis, HWND to, POINT p, SClass_ID type) override {}
  // TRUE sends drops between these buttons to LocalDragAndDrop instead of Drop.
  BOOL LetMeHandleLocalDAD() override { return TRUE; }
  BOOL CopyOnly(HWND window, POINT p, SClass_ID type) override { return TRUE; }
  BOOL AutoTooltip() override { return FALSE; }

  void LocalDragAndDrop(HWND from, HWND to, POINT p) override {
    ReferenceTarget* object = GetInstance(from, p, kDragType);
    int i = 0;
    BrushButtonUser* target = BrushButtonUser::FindByButton(to, &i);
    if (!object || !target) return;
    // The class is checked again, since the drop is performed here and not through OkToDrop.
    if (!SameClass(object, target->GetAcceptedClassID(i), target->GetAcceptedSuperClassID(i)))
      return;
    // Made on first use; remembers the user's last answer for the module's lifetime.
    static InstanceOrCopyChoice choice;
    const INT_PTR answer = ShowInstanceOrCopyDialog(&choice, GetParent(to), GetString(IDS_BRUSH_DROP_TITLE));
    // A negative answer cancels. An answer of 1 sets a deep clone; any other answer sets the same
    // object as an instance.
    if (answer < 0) return;
    // Begin/Accept around the change makes the whole drop one undo step.
    theHold.Begin();
    if (answer == 1) object = CloneRefHierarchy(object);
    target->SetButtonObject(i, object);
    theHold.Accept(GetString(IDS_UNDO_PARAMETER));
  }

  static constexpr SClass_ID kDragType = 0xB60;
  static constexpr int kOwnerScene = 3;
};

BrushButtonDADMgr& DragManager() {
  static BrushButtonDADMgr manager;
  return manager;
}

// Item ids start at 1 because TrackPopupMenu with TPM_RETURNCMD answers 0 when nothing is chosen.
enum MenuItem { kMenuCopy = 1, kMenuPasteCopy = 2, kMenuPasteInstance = 3 };

void RunButtonMenu(BrushButtonUser* user, int i, HWND window) {
  ReferenceTarget* shown = user->GetButtonObject(i);
  ReferenceTarget* held = BrushClipboardGet();
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  // Each text is copied into the menu before the next string-table read.
  if (shown) AppendMenu(menu, MF_STRING, kMenuCopy, GetString(IDS_BRUSH_MENU_COPY));
  // Paste needs an object on the button, since SameClass fails on null. Paste as instance is left
  // out when the clipboard already holds the object shown.
  if (held && SameClass(held, shown)) {
    AppendMenu(menu, MF_STRING, kMenuPasteCopy, GetString(IDS_BRUSH_MENU_PASTE_COPY));
    if (held != shown)
      AppendMenu(menu, MF_STRING, kMenuPasteInstance, GetString(IDS_BRUSH_MENU_PASTE_INSTANCE));
  }
  int chosen = 0;
  // An empty menu is never shown, and chosen stays 0.
  if (GetMenuItemCount(menu) > 0) {
    if (menuChooser) {
      chosen = menuChooser(menu);
    } else {
      POINT at{};
      GetCursorPos(&at);
      // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND; TPM_NONOTIFY keeps the
      // menu from sending notifications to the window.
      chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN,
                                  at.x, at.y, 0, window, nullptr));
    }
  }
  DestroyMenu(menu);
  // An item the menu did not offer (a chooser's slip) does nothing.
  switch (chosen) {
    case kMenuCopy:
      // The menu's own conditions are checked again before each action.
      if (shown) BrushClipboardSet(shown);
      break;
    case kMenuPasteCopy:
      if (held && SameClass(held, shown)) {
        // When the clipboard cannot produce a clone, no undo step is opened.
        if (ReferenceTarget* copy = BrushClipboardClone()) {
          theHold.Begin();
          user->SetButtonObject(i, copy);
          theHold.Accept(GetString(IDS_UNDO_PARAMETER));
        }
      }
      break;
    case kMenuPasteInstance:
      if (held && held != shown && SameClass(held, shown)) {
        theHold.Begin();
        user->SetButtonObject(i, held);
        theHold.Accept(GetString(IDS_UNDO_PARAMETER));
      }
      break;
    default:
      break;
  }
}

}  // namespace

void SetBrushButtonMenuChooser(BrushButtonMenuChooser chooser) { menuChooser = chooser; }

BrushButtonUser::~BrushButtonUser() {
  auto& users = Registry();
  auto it = std::find(users.begin(), users.end(), this);
  if (it != users.end()) users.erase(it);
}

bool BrushButtonUser::IsRegistered() const {
  const auto& users = Registry();
  return std::find(users.begin(), users.end(), this) != users.end();
}

// Users are searched in registration order; the first one with that window wins. *index is written
// only on a match.
BrushButtonUser* BrushButtonUser::FindByButton(HWND button, int* index) {
  if (!button) return nullptr;
  for (BrushButtonUser* user : Registry())
    for (int i = 0, n = user->GetButtonCount(); i < n; ++i)
      if (user->GetButton(i) == button) {
        if (index) *index = i;
        return user;
      }
  return nullptr;
}

void BrushButtonUser::UpdateButton(int i) {
  HWND button = GetButton(i);
  if (!button) return;
  if (ICustButton* b = GetICustButton(button)) {
    const TCHAR* caption = GetButtonCaption(i);
    // A null caption clears the text instead of passing null to the button.
    b->SetText(caption ? caption : _T(""));
    ReleaseICustButton(b);
  }
  // TRUE erases the background, so a shorter caption leaves no leftover text.
  InvalidateRect(button, nullptr, TRUE);
}

void BrushButtonUser::UpdateAllButtons() {
  for (int i = 0, n = GetButtonCount(); i < n; ++i) UpdateButton(i);
}

bool BrushButtonUser::HandleButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Answers false so the rollout still does its own WM_DESTROY work.
    case WM_DESTROY: {
      auto& users = Registry();
      auto it = std::find(users.begin(), users.end(), this);
      if (it != users.end()) users.erase(it);
      return false;
    }
    case WM_INITDIALOG: {
      // Registered once, even if WM_INITDIALOG arrives again.
      if (!IsRegistered()) Registry().push_back(this);
      for (int i = 0, n = GetButtonCount(); i < n; ++i) {
        HWND button = GetButton(i);
        if (!button) continue;
        if (ICustButton* b = GetICustButton(button)) {
          // Right-click notification is needed for BN_RIGHTCLICK to arrive. Every button shares
          // the one drag manager.
          b->SetRightClickNotify(TRUE);
          b->SetDADMgr(&DragManager());
          ReleaseICustButton(b);
        }
      }
      UpdateAllButtons();
      return false;
    }
    case WM_COMMAND: {
      const WORD code = HIWORD(wParam);
      if (code != BN_CLICKED && code != BN_RIGHTCLICK) return false;
      // A WM_COMMAND without lParam has its control found by the id in LOWORD(wParam).
      HWND control = lParam ? HWND(lParam) : GetDlgItem(window, LOWORD(wParam));
      if (!control) return false;
      int i = -1;
      for (int k = 0, n = GetButtonCount(); k < n && i < 0; ++k)
        if (GetButton(k) == control) i = k;
      // Commands from controls that are not brush buttons are left to the rollout.
      if (i < 0) return false;
      if (code == BN_CLICKED) {
        BrushModelessDlg::Open(GetOwner(i), GetButtonObject(i));
      } else {
        RunButtonMenu(this, i, window);
      }
      return true;
    }
    default:
      return false;
  }
}
