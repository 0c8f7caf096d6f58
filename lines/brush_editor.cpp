/*
 * Keeps one modeless brush-editor window per owner in a registry that is never destroyed, each
 * window showing the pages of one object: the owner itself or another editor user such as a
 * detail. Open reuses or creates the owner's window and posts a rebuild message, so the pages are
 * built after the current call has returned. RebuildPages clears the rollup, adds the lead pages,
 * appends placeholder panels and lets the shown object fill them. Deletions and reference changes
 * arrive through the brush window hooks installed at load: ObjectDeleting destroys an object's own
 * windows and turns windows showing it back to their owners, while CloseForBrush posts a later
 * check that closes a window only if no line render effect still reaches its brush. Each window's
 * user data points to its entry, and WM_DESTROY takes the entry out of the registry and deletes
 * it.
 */
#include "lines/brush_editor.h"

#include <algorithm>
#include <unordered_set>

#include "coreinterface.h"
#include "custcont.h"
#include "frame/module.h"
#include "iparamm2.h"
#include "lines/brush.h"
#include "lines/line_effect.h"
#include "lines/lineset.h"
#include "renderelements.h"
#include "resource.h"

namespace {

// Never destroyed: windows may close while the module's other statics go away.
std::vector<BrushModelessDlg*>& Registry() {
  static auto* windows = new std::vector<BrushModelessDlg*>;
  return *windows;
}

// Starts far off the desktop, so the first window fails the placement test in Create and keeps its
// default place: with x = -9999, x + width > 48 would need a width above 10047.
POINT rememberedPosition{-9999, -999};

// Names longer than this are cut in titles, so a title never outgrows its buffer.
constexpr size_t kTitleNameMax = 127;

// At most max characters of text, never cutting a double-byte character in two.
MSTR Bounded(const MSTR& text, size_t max) {
  if (text.size() <= max) return text;
#ifdef UNICODE
  // Cuts one unit fewer when the last kept unit is a high surrogate, so with max 127 and a high
  // surrogate at index 126 the result has 126 units.
  size_t n = max;
  // A surrogate pair stays whole.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return text.substr(0, n);
#else
  size_t n = 0;
  while (n < text.size()) {
    // A lead byte counts as two only if its trail byte exists; a lead byte at the very end counts
    // as one.
    const size_t step = IsDBCSLeadByte(BYTE(text[n])) && n + 1 < text.size() ? 2 : 1;
    // Stops before a character that would pass max: with max 5 and a lead byte at index 4, four
    // bytes are kept.
    if (n + step > max) break;
    n += step;
  }
  return text.substr(0, n);
#endif
}

// Null for objects that are not editor users; every caller checks or passes the result to a
// function that checks.
BrushModelessDlgUser* AsEditorUser(Animatable* object) {
  return dynamic_cast<BrushModelessDlgUser*>(object);
}

ReferenceTarget* AsTarget(BrushModelessDlgUser* user) { return dynamic_cast<ReferenceTarget*>(user); }

// Handles nothing; the panels appended with it get their content from the shown object's
// CreatePages.
INT_PTR CALLBACK PlaceholderProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Each turn must remove the entry it found, either through WM_DESTROY or by the erase below;
// otherwise Find would return the same entry forever. An unchanged registry size shows that
// WM_DESTROY did not run.
void DestroyWindowsOf(BrushModelessDlgUser* owner) {
  if (!owner) return;
  while (BrushModelessDlg* entry = BrushModelessDlg::Find(owner)) {
    HWND window = entry->GetWindow();
    const size_t before = Registry().size();
    if (IsWindow(window)) DestroyWindow(window);
    if (Registry().size() == before) {
      // The window died without telling us; the entry must not outlive it.
      auto& list = Registry();
      list.erase(std::find(list.begin(), list.end(), entry));
      delete entry;
    }
  }
}

// Whether target is reached from the start through references; each object is visited
// once, so shared objects and reference cycles cost nothing extra.
bool Reaches(ReferenceTarget* start, ReferenceTarget* target) {
  // Depth-first over references; null and already seen makers are skipped, and start equal to
  // target counts as reached.
  std::vector<ReferenceMaker*> stack{start};
  std::unordered_set<ReferenceMaker*> seen;
  while (!stack.empty()) {
    ReferenceMaker* m = stack.back();
    stack.pop_back();
    if (!m || !seen.insert(m).second) continue;
    if (m == target) return true;
    for (int i = 0, n = m->NumRefs(); i < n; ++i)
      if (ReferenceTarget* r = m->GetReference(i)) stack.push_back(r);
  }
  return false;
}

// The editor windows are what the brush's window hooks do.
struct BrushWindowHookInstaller {
  // Runs at module load; the destructor resets the hooks to their defaults, so they stop calling
  // into these windows once this object is destroyed.
  BrushWindowHookInstaller() {
    BrushWindowHooks& hooks = GetBrushWindowHooks();
    hooks.refreshForObject = [](ReferenceTarget* object) {
      if (BrushModelessDlgUser* user = AsEditorUser(object)) BrushModelessDlg::RefreshFor(user);
    };
    hooks.closeForOwner = [](ReferenceTarget* owner) { BrushModelessDlg::CloseForBrush(owner); };
    hooks.destroyForOwner = [](ReferenceTarget* owner) {
      if (BrushModelessDlgUser* user = AsEditorUser(owner)) BrushModelessDlg::ObjectDeleting(user);
    };
  }
  ~BrushWindowHookInstaller() { GetBrushWindowHooks() = BrushWindowHooks(); }
};
BrushWindowHookInstaller hookInstaller;

}  // namespace

// A detail being deleted passes by the editor windows first, as a brush does.
void Zvr3BrushDetail::DeleteThis() {
  // The windows let go of the detail and close its pages while it still exists.
  BrushModelessDlg::ObjectDeleting(this);
  delete this;
}

POINT GetBrushEditorPosition() { return rememberedPosition; }
void SetBrushEditorPosition(POINT p) { rememberedPosition = p; }

const std::vector<BrushModelessDlg*>& BrushModelessDlg::Windows() { return Registry(); }

BrushModelessDlg* BrushModelessDlg::Find(BrushModelessDlgUser* owner) {
  for (BrushModelessDlg* entry : Registry())
    if (entry->owner_ == owner) return entry;
  return nullptr;
}

// Does nothing when either object is not an editor user.
void BrushModelessDlg::Open(ReferenceTarget* owner, ReferenceTarget* shown) {
  BrushModelessDlgUser* o = AsEditorUser(owner);
  BrushModelessDlgUser* s = AsEditorUser(shown);
  if (o && s) Open(o, s);
}

void BrushModelessDlg::Open(BrushModelessDlgUser* owner, BrushModelessDlgUser* shown) {
  if (!owner || !shown) return;
  // Another owner's window on the same object goes back to its own owner.
  const std::vector<BrushModelessDlg*> entries = Registry();
  for (BrushModelessDlg* entry : entries) {
    const auto& now = Registry();
    if (std::find(now.begin(), now.end(), entry) == now.end()) continue;
    if (entry->owner_ != owner && entry->shown_ == shown) {
      // The window stays disabled until its rebuild, which enables it again.
      EnableWindow(entry->window_, FALSE);
      Open(entry->owner_, entry->owner_);
    }
  }
  // An existing window is focused; showing the same object again changes nothing, otherwise the
  // old object is told its pages closed before the switch.
  if (BrushModelessDlg* entry = Find(owner)) {
    SetFocus(entry->window_);
    if (entry->shown_ == shown) return;
    if (entry->shown_) entry->shown_->PagesClosed();
    entry->shown_ = shown;
    PostMessage(entry->window_, WM_BRUSH_EDITOR_REBUILD, 0, 0);
    return;
  }
  if (BrushModelessDlg* entry = Create(owner, shown))
    PostMessage(entry->window_, WM_BRUSH_EDITOR_REBUILD, 0, 0);
}

// The window's parent is the main window when the core interface is available; the width measured
// here is the one WM_SIZING keeps.
BrushModelessDlg* BrushModelessDlg::Create(BrushModelessDlgUser* owner, BrushModelessDlgUser* shown) {
  Interface* ip = GetCOREInterface();
  HWND parent = ip ? ip->GetMAXHWnd() : nullptr;
  HWND window = CreateDialogParam(GetModuleInstance(), MAKEINTRESOURCE(IDD_BRUSH_EDITOR), parent,
                                  WindowProc, 0);
  if (!window) return nullptr;
  auto* entry = new BrushModelessDlg(owner, shown);
  entry->window_ = window;
  Registry().push_back(entry);
  RECT r{};
  GetWindowRect(window, &r);
  entry->width_ = r.right - r.left;
  const int height = r.bottom - r.top;

  const POINT at = rememberedPosition;
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  // The remembered place is used only if more than 48 pixels of the window lie right of the
  // desktop's left edge, the top is not above -32, and the top-left corner is more than 48 pixels
  // inside the right and bottom edges.
  if (at.x + entry->width_ > 48 && at.y >= -32 && at.x < desktop.right - 48 &&
      at.y < desktop.bottom - 48) {
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOW);
    SetWindowPos(window, nullptr, at.x, at.y, entry->width_, height, SWP_NOZORDER);
  } else {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }

  if (HANDLE icon = LoadImage(GetModuleInstance(), MAKEINTRESOURCE(IDI_ZEVRIN3), IMAGE_ICON,
                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0))
    SendMessage(window, WM_SETICON, ICON_SMALL, LPARAM(icon));
  // Set last, so WindowProc ignores every message sent while the dialog was being created.
  SetWindowLongPtr(window, GWLP_USERDATA, LONG_PTR(entry));
  entry->Layout();
  return entry;
}

INT_PTR CALLBACK BrushModelessDlg::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* entry = reinterpret_cast<BrushModelessDlg*>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (!entry) return FALSE;  // not attached yet, or gone
  return entry->HandleMessage(message, wParam, lParam);
}

INT_PTR BrushModelessDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      return TRUE;
    case WM_SIZING: {
      // Only the height follows the user.
      auto* r = reinterpret_cast<RECT*>(lParam);
      // The right edge is forced to left plus the width measured at creation, so dragging changes
      // only the height.
      if (r) r->right = r->left + width_;
      return TRUE;
    }
    case WM_CLOSE: {
      RECT r{};
      GetWindowRect(window_, &r);
      // The next window Create makes opens at this top-left corner.
      rememberedPosition = POINT{r.left, r.top};
      DestroyWindow(window_);
      return TRUE;
    }
    case WM_DESTROY: {
      if (shown_) shown_->PagesClosed();
      // Cleared before the delete, so later messages find no entry; nothing touches members after
      // delete this.
      SetWindowLongPtr(window_, GWLP_USERDATA, 0);
      auto& list = Registry();
      auto it = std::find(list.begin(), list.end(), this);
      if (it != list.end()) list.erase(it);
      delete this;
      return TRUE;
    }
    case WM_BRUSH_EDITOR_REBUILD:
      RebuildPages();
      return TRUE;
    case WM_BRUSH_EDITOR_CLOSE_CHECK:
      if (!ReachedByLineEffect(AsTarget(owner_))) DestroyWindow(window_);  // deletes this
      return TRUE;
    case WM_CUSTEDIT_ENTER: {
      if (LOWORD(wParam) != IDC_BRUSH_EDITOR_NAME || !shown_) return FALSE;
      // An enter while RebuildPages is running is swallowed instead of renaming the object.
      if (rebuilding_) return TRUE;
      ICustEdit* edit = GetICustEdit(GetDlgItem(window_, IDC_BRUSH_EDITOR_NAME));
      if (!edit) return TRUE;
      TCHAR text[257] = {};
      edit->GetText(text, 257);
      ReleaseICustEdit(edit);
      if (shown_->GetName() != text) {
        BrushModelessDlgUser* shown = shown_;
        shown->SetName(text);
        // A detail's rename does not reach the windows by itself.
        RefreshFor(shown);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The rollup fills the client area less the margins; for a window smaller than the margins both
// sizes clamp to zero.
void BrushModelessDlg::Layout() {
  HWND rollup = GetDlgItem(window_, IDC_BRUSH_EDITOR_ROLLUP);
  if (!rollup) return;
  RECT c{};
  GetClientRect(window_, &c);
  const int w = std::max(0, int(c.right - c.left) - marginLeft_ - marginRight_);
  const int h = std::max(0, int(c.bottom - c.top) - marginTop_ - marginBottom_);
  MoveWindow(rollup, marginLeft_, marginTop_, w, h, TRUE);
}

void BrushModelessDlg::DeletePages() {
  IRollupWindow* rollup = GetIRollup(GetDlgItem(window_, IDC_BRUSH_EDITOR_ROLLUP));
  if (!rollup) return;
  rollup->DeleteRollup(0, rollup->GetNumPanels());
  ReleaseIRollup(rollup);
}

// The guard's destructor clears rebuilding_ on every return after this point.
void BrushModelessDlg::RebuildPages() {
  IRollupWindow* rollup = GetIRollup(GetDlgItem(window_, IDC_BRUSH_EDITOR_ROLLUP));
  if (!rollup) return;
  rebuilding_ = true;
  struct EndRebuilding {
    bool& flag;
    ~EndRebuilding() { flag = false; }
  } endRebuilding{rebuilding_};
  // The box shows the new object before anything can take the focus from it.
  RefreshNameBox();
  rollup->DeleteRollup(0, rollup->GetNumPanels());
  if (shown_) {
    shown_->AddLeadPages(rollup->GetHwnd(), AsTarget(owner_));
    // A negative page count is treated as none.
    const int n = std::max(0, shown_->GetPageCount());
    std::vector<BrushEditorPage> pages(static_cast<size_t>(n));
    std::vector<int> indices(static_cast<size_t>(n), -1);
    for (int k = 0; k < n; ++k) {
      // Every page gets a placeholder panel before CreatePages, so each BrushEditorPage has its
      // parent window when the shown object fills it.
      indices[size_t(k)] = rollup->AppendRollup(GetModuleInstance(), MAKEINTRESOURCE(IDD_BRUSH_EDITOR_PAGE),
                                                PlaceholderProc, _T(""), 0, 0, ROLLUP_CAT_STANDARD);
      pages[size_t(k)].parent = rollup->GetPanelDlg(indices[size_t(k)]);
      if (pages[size_t(k)].parent) ShowWindow(pages[size_t(k)].parent, SW_SHOW);
    }
    if (n > 0) shown_->CreatePages(pages.data());
    for (int k = 0; k < n; ++k) {
      const BrushEditorPage& page = pages[size_t(k)];
      // Pages may have been added ahead meanwhile: find the panel again by its window.
      const int index = rollup->GetPanelIndex(page.parent);
      if (index < 0) continue;
      if (page.map && page.map->GetHWnd()) {
        RECT client{};
        GetClientRect(page.map->GetHWnd(), &client);
        RECT panel{};
        GetWindowRect(page.parent, &panel);
        // The panel as wide as its page, so the rollup centres the page itself.
        const int width = std::max(int(panel.right - panel.left), int(client.right - client.left));
        SetWindowPos(page.parent, nullptr, 0, 0, width, int(client.bottom - client.top),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The page height follows the page dialog's client height.
        rollup->SetPageDlgHeight(index, int(client.bottom - client.top));
      }
      ShowWindow(page.parent, SW_SHOW);
      rollup->SetPageTitle(index, page.title.c_str());
    }
  }
  rollup->UpdateLayout();
  ReleaseIRollup(rollup);
  RefreshTitle();
  RefreshNameBox();
  // Undoes the disabling done when another owner's window took this object.
  EnableWindow(window_, TRUE);
}

void BrushModelessDlg::RefreshTitle() {
  MSTR title;
  // Each name is bounded to 127 characters, so a title such as "Brush / Detail" is at most 127 + 3
  // + 127 = 257 characters.
  if (owner_ == shown_ || !shown_) {
    title = Bounded(owner_ ? owner_->GetName() : MSTR(), kTitleNameMax);
  } else {
    title = Bounded(owner_->GetName(), kTitleNameMax) + _T(" / ") +
            Bounded(shown_->GetName(), kTitleNameMax);
  }
  SetWindowText(window_, title.c_str());
}

void BrushModelessDlg::RefreshNameBox() {
  ICustEdit* edit = GetICustEdit(GetDlgItem(window_, IDC_BRUSH_EDITOR_NAME));
  if (!edit) return;
  edit->SetText(shown_ ? shown_->GetName().c_str() : _T(""));
  ReleaseICustEdit(edit);
}

// Windows showing the object refresh both name box and title; windows that only belong to it need
// just the title.
void BrushModelessDlg::RefreshFor(BrushModelessDlgUser* object) {
  if (!object) return;
  for (BrushModelessDlg* entry : Registry()) {
    if (entry->shown_ == object) {
      entry->RefreshNameBox();
      entry->RefreshTitle();
    } else if (entry->owner_ == object) {
      entry->RefreshTitle();
    }
  }
}

void BrushModelessDlg::ObjectDeleting(BrushModelessDlgUser* object) {
  if (!object) return;
  // Windows owned by the object go first; the loop then turns every remaining window showing it
  // back to its owner.
  DestroyWindowsOf(object);
  for (BrushModelessDlg* entry : Registry()) {
    if (entry->shown_ != object) continue;
    // Its pages go now, while the object still exists; the owner's come with the rebuild.
    object->PagesClosed();
    entry->DeletePages();
    entry->shown_ = entry->owner_;
    entry->RefreshTitle();
    entry->RefreshNameBox();
    PostMessage(entry->window_, WM_BRUSH_EDITOR_REBUILD, 0, 0);
  }
}

// Only render effects of the line class are searched, each through all its references.
bool BrushModelessDlg::ReachedByLineEffect(ReferenceTarget* brush) {
  if (RenderEffectList* effects = GetRenderEffectList()) {
    for (int i = 0, n = effects->Count(); i < n; ++i) {
      Effect* effect = effects->Get(i);
      if (IsInstanceOf(effect, RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID) && Reaches(effect, brush))
        return true;
    }
  }
  return false;
}

// Does nothing for a non-editor object, a brush without a window, or a brush a line effect still
// reaches.
void BrushModelessDlg::CloseForBrush(ReferenceTarget* brush) {
  BrushModelessDlgUser* owner = AsEditorUser(brush);
  if (!owner || !Find(owner) || ReachedByLineEffect(brush)) return;
  // Decided once the edit that let go of the brush is over: a list that moves its entries
  // releases and takes back each one, and a brush is unreachable only for that moment.
  // A brush deleted meanwhile has closed its windows itself.
  for (BrushModelessDlg* entry : Registry())
    if (entry->owner_ == owner) PostMessage(entry->window_, WM_BRUSH_EDITOR_CLOSE_CHECK, 0, 0);
}

// Unlike CloseForBrush, this destroys the windows of each brush the object references directly, at
// once and without a reachability check.
void BrushModelessDlg::CloseForMtl(ReferenceTarget* object) {
  if (!object) return;
  for (int i = 0; i < object->NumRefs(); ++i) {
    ReferenceTarget* r = object->GetReference(i);
    if (IsInstanceOf(r, TEXMAP_CLASS_ID, BRUSH_CLASS_ID)) DestroyWindowsOf(AsEditorUser(r));
  }
}

// Each brush the lineset references directly goes through CloseForBrush, so its window stays open
// while a line effect still reaches it.
void BrushModelessDlg::CloseForLineset(ReferenceTarget* lineset) {
  if (!lineset) return;
  for (int i = 0; i < lineset->NumRefs(); ++i) {
    ReferenceTarget* r = lineset->GetReference(i);
    if (IsInstanceOf(r, TEXMAP_CLASS_ID, BRUSH_CLASS_ID)) CloseForBrush(r);
  }
}

// Only linesets the effect references directly are followed.
void BrushModelessDlg::CloseForLine(ReferenceTarget* effect) {
  if (!effect) return;
  for (int i = 0; i < effect->NumRefs(); ++i) {
    ReferenceTarget* r = effect->GetReference(i);
    if (IsInstanceOf(r, REF_TARGET_CLASS_ID, ZVR3_LINESET_CLASS_ID)) CloseForLineset(r);
  }
}
