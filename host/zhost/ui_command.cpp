#include "ui_command.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

#include "hostui.h"
#include "inode.h"
#include "modifier.h"
#include "mtl.h"
#include "render_output.h"
#include "renderelements.h"
#include "scene_loader.h"
#include "text.h"

// after the host headers, which bring windows.h
#include <commctrl.h>

namespace {

// The first material or map of that name in the material trees of the node and its
// descendants, depth first. Each material and map is looked at once: trees may share
// sub-materials and sub-maps, and damaged files may even loop.
MtlBase* FindInScene(INode* root, const MSTR& name) {
  std::unordered_set<MtlBase*> seen;
  std::vector<INode*> nodes{root};
  while (!nodes.empty()) {
    INode* node = nodes.back();
    nodes.pop_back();
    if (!node) continue;
    std::vector<MtlBase*> stack{node->GetMtl()};
    while (!stack.empty()) {
      MtlBase* m = stack.back();
      stack.pop_back();
      if (!m || !seen.insert(m).second) continue;
      if (m->GetName() == name) return m;
      // Reversed, so that the first slot is looked at next: sub-materials, then sub-maps.
      for (int i = m->NumSubTexmaps() - 1; i >= 0; --i) stack.push_back(m->GetSubTexmap(i));
      if (auto* mtl = dynamic_cast<Mtl*>(m))
        for (int i = mtl->NumSubMtls() - 1; i >= 0; --i) stack.push_back(mtl->GetSubMtl(i));
    }
    for (int i = node->NumberOfChildren() - 1; i >= 0; --i) nodes.push_back(node->GetChildNode(i));
  }
  return nullptr;
}

// The names effects are opened by: the one the render-effects dialog lists, or the effect's
// place in the scene ("/effects/1") where two share that name.
std::vector<std::string> EffectNames() {
  std::vector<std::string> names;
  RenderEffectList* list = GetRenderEffectList();
  for (int i = 0; list && i < list->Count(); ++i) {
    Effect* e = list->Get(i);
    if (!e) continue;
    names.push_back(EffectNameShared(i) ? "/effects/" + std::to_string(i) : Utf8FromText(e->GetName()));
  }
  return names;
}

// By its place in the scene ("/effects/1"), by the name the render-effects dialog lists
// (when one effect has it), else by the name the scene gives it. A dialog name several
// effects share opens none: ambiguous then says which places there are.
ReferenceTarget* FindEffectOrElement(const MSTR& name, ReferenceTarget* named, std::string& ambiguous) {
  RenderEffectList* list = GetRenderEffectList();
  RenderElementMgr* mgr = GetRenderElementMgr();
  const std::string utf8 = Utf8FromText(name);
  if (list && utf8.rfind("/effects/", 0) == 0 && utf8.size() > 9 &&
      utf8.find_first_not_of("0123456789", 9) == std::string::npos && utf8.size() < 15) {
    if (Effect* e = list->Get(std::stoi(utf8.substr(9)))) return e;
  }
  std::vector<int> same;
  for (int i = 0; list && i < list->Count(); ++i)
    if (Effect* e = list->Get(i); e && e->GetName() == name) same.push_back(i);
  if (same.size() == 1) return list->Get(same[0]);
  if (same.size() > 1) {
    for (int i : same)
      if (list->Get(i) == named) return named;
    std::vector<std::string> places;
    for (int i : same) places.push_back("/effects/" + std::to_string(i));
    ambiguous = "\"" + utf8 + "\" names " + std::to_string(same.size()) +
                " render effects: give one by its place in the scene, " + NameList(places);
    return nullptr;
  }
  if (mgr)
    for (int i = 0; i < mgr->NumRenderElements(); ++i)
      if (IRenderElement* e = mgr->GetRenderElement(i); e && name == e->ElementName()) return e;
  if (!named) return nullptr;
  if (list)
    for (int i = 0; i < list->Count(); ++i)
      if (list->Get(i) == named) return named;
  if (mgr)
    for (int i = 0; i < mgr->NumRenderElements(); ++i)
      if (mgr->GetRenderElement(i) == named) return named;
  return nullptr;
}

BOOL CALLBACK FindVisibleControl(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<std::pair<int, HWND>*>(param);
  if (GetDlgCtrlID(child) != search->first || !IsWindowVisible(child)) return TRUE;
  search->second = child;
  return FALSE;
}

BOOL CALLBACK ListVisibleWindow(HWND window, LPARAM param) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

std::vector<HWND> VisibleThreadWindows() {
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), ListVisibleWindow, LPARAM(&windows));
  return windows;
}

// A modal window a press opened, met from inside its own message loop.
struct ModalWatch {
  std::vector<HWND> before;     // the thread's visible windows before the press
  std::wstring screenshot;      // drawn here when set, and the window cancelled
  HWND found = nullptr;
  bool written = false;
  std::string error;
};
ModalWatch* activeWatch = nullptr;

// The topmost enabled window that was not there before the press (its owner is disabled
// while it runs).
HWND NewTopWindow(const std::vector<HWND>& before) {
  for (HWND w : VisibleThreadWindows())
    if (std::find(before.begin(), before.end(), w) == before.end() && IsWindowEnabled(w)) return w;
  return nullptr;
}

// Runs from the timer inside the modal loop: the press's own dispatch does not return
// until the modal window is gone.
void CALLBACK WatchModal(HWND, UINT, UINT_PTR timer, DWORD) {
  ModalWatch* watch = activeWatch;
  if (!watch || watch->found) return;
  HWND modal = NewTopWindow(watch->before);
  if (!modal) return;
  watch->found = modal;
  KillTimer(nullptr, timer);
  if (watch->screenshot.empty()) return;  // a person answers it
  RedrawWindow(modal, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  watch->written = WriteWindowPNG(modal, watch->screenshot.c_str(), &watch->error);
  PostMessage(modal, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  PostMessage(modal, WM_CLOSE, 0, 0);
}

// Clicks the first visible control with that id inside the window (its parent hears the
// click as from the user); answers the window the click opened, else the same window, or
// null when there is no such control. The click is posted: a control that opens a modal
// dialog runs the dialog's loop inside the click, and a watch set up here meets it there.
HWND Press(HWND window, int id, ModalWatch& watch) {
  std::pair<int, HWND> search{id, nullptr};
  EnumChildWindows(window, FindVisibleControl, LPARAM(&search));
  if (!search.second) return nullptr;
  watch.before = VisibleThreadWindows();
  activeWatch = &watch;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, WatchModal);
  PostMessage(GetParent(search.second), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(search.second));
  PumpHostMessages();
  if (!watch.found) KillTimer(nullptr, timer);
  activeWatch = nullptr;
  if (watch.found) return IsWindow(watch.found) ? watch.found : window;
  for (HWND w : VisibleThreadWindows())
    if (std::find(watch.before.begin(), watch.before.end(), w) == watch.before.end()) return w;
  return window;
}

BOOL CALLBACK FindRollupChild(HWND child, LPARAM param) {
  auto* out = reinterpret_cast<IRollupWindow**>(param);
  *out = GetIRollup(child);
  return *out ? FALSE : TRUE;
}

// The rollup inside a host window (released by the caller).
IRollupWindow* FindRollup(HWND window) {
  IRollupWindow* found = nullptr;
  EnumChildWindows(window, FindRollupChild, LPARAM(&found));
  return found;
}

struct ChildSearch {
  const wchar_t* cls;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectShownChild(HWND child, LPARAM param) {
  auto* s = reinterpret_cast<ChildSearch*>(param);
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  // Its own visibility: the host window itself may not be shown yet.
  if ((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) && _wcsicmp(cls, s->cls) == 0) s->found.push_back(child);
  return TRUE;
}

// The shown child windows of a window class, in window order.
std::vector<HWND> VisibleChildren(HWND window, const wchar_t* windowClass) {
  ChildSearch search{windowClass, {}};
  EnumChildWindows(window, CollectShownChild, LPARAM(&search));
  return search.found;
}

// Picks the row of that text in a list of the window, as a click on it would (a list of
// line sets shows the picked one's pages); false when no list shows the row.
bool PickListRow(HWND window, const std::wstring& text) {
  for (HWND list : VisibleChildren(window, L"ListBox")) {
    const LRESULT row = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
    if (row == LB_ERR) continue;
    const LONG style = GetWindowLongW(list, GWL_STYLE);
    if (style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) {
      SendMessageW(list, LB_SETSEL, FALSE, -1);
      SendMessageW(list, LB_SETSEL, TRUE, row);
      SendMessageW(list, LB_SETCARETINDEX, WPARAM(row), FALSE);
    } else {
      SendMessageW(list, LB_SETCURSEL, WPARAM(row), 0);
    }
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), LPARAM(list));
    PumpHostMessages();
    return true;
  }
  return false;
}

// Picks the tab of that title in a tab control of the window, as a click on it would; the
// tab control, or null when no tab has that title (their titles are added to titles).
HWND PickTab(HWND window, const MSTR& title, std::vector<MSTR>& titles) {
  const std::wstring wanted = WideFromUtf8(Utf8FromText(title));
  for (HWND tab : VisibleChildren(window, L"SysTabControl32")) {
    for (int i = 0, n = int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)); i < n; ++i) {
      wchar_t text[128] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 127;
      if (!SendMessageW(tab, TCM_GETITEMW, WPARAM(i), LPARAM(&item))) continue;
      titles.push_back(TextFromUtf8(Utf8(text)));
      if (wanted != text) continue;
      NMHDR header{tab, UINT_PTR(GetDlgCtrlID(tab)), UINT(TCN_SELCHANGING)};
      if (SendMessageW(GetParent(tab), WM_NOTIFY, header.idFrom, LPARAM(&header))) return tab;  // refused
      SendMessageW(tab, TCM_SETCURSEL, WPARAM(i), 0);
      header.code = UINT(TCN_SELCHANGE);
      SendMessageW(GetParent(tab), WM_NOTIFY, header.idFrom, LPARAM(&header));
      PumpHostMessages();
      return tab;
    }
  }
  return nullptr;
}

// Opens the page with that title, or the page holding the tab of that title with the tab
// picked, and scrolls it to the top; false when there is none, with the titles there are.
bool ShowPage(HWND window, const MSTR& title, std::vector<MSTR>& titles) {
  IRollupWindow* rollup = FindRollup(window);
  if (!rollup) return false;
  struct Release {
    IRollupWindow* r;
    ~Release() { ReleaseIRollup(r); }
  } release{rollup};
  int found = -1;
  for (int i = 0; i < rollup->GetNumPanels(); ++i) {
    titles.push_back(rollup->GetPageTitle(i));
    if (found < 0 && rollup->GetPageTitle(i) == title) found = i;
  }
  if (found < 0) {
    // A tab inside a page (a line set's visible and hidden lines) is a page of its own to
    // the user.
    for (int i = 0; i < rollup->GetNumPanels() && found < 0; ++i) {
      rollup->SetPanelOpen(i, TRUE);
      if (PickTab(rollup->GetPanelDlg(i), title, titles)) found = i;
    }
    if (found < 0) return false;
  }
  rollup->SetPanelOpen(found, TRUE);
  rollup->UpdateLayout();
  RECT top{}, page{};
  GetWindowRect(rollup->GetHwnd(), &top);
  GetWindowRect(rollup->GetPanelDlg(found), &page);
  // The page's title bar stays in sight above it.
  rollup->SetScrollPos(rollup->GetScrollPos() + page.top - top.top - 24);
  return true;
}

// Makes the window taller by what its rollout column hides, as far as the screen's bottom.
void FitRolloutColumn(HWND window) {
  IRollupWindow* rollup = FindRollup(window);
  if (!rollup) return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE;
  const bool scrolls = GetScrollInfo(rollup->GetHwnd(), SB_VERT, &si) && si.nMax > int(si.nPage);
  ReleaseIRollup(rollup);
  if (!scrolls) return;
  RECT r{};
  GetWindowRect(window, &r);
  const int height = std::min(int(r.bottom - r.top) + si.nMax - int(si.nPage),
                              GetSystemMetrics(SM_CYSCREEN) - int(r.top) - 8);
  if (height > r.bottom - r.top)
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, height, SWP_NOMOVE | SWP_NOZORDER);
}

// Edits the object in the command panel's modify page as a user gets there: with its node
// selected and evaluated, so modifiers show what they did to it.
HWND EditInModifyPanel(Animatable* edited, INode* node) {
  Interface7* ip = GetCOREInterface7();
  ip->ClearNodeSelection();
  ip->SelectNode(node);
  node->EvalWorldState(GetCOREInterface()->GetTime());
  ip->SetCommandPanelMode(COMMAND_PANEL_MODIFY);
  ip->SetCurEditObject(edited, node);
  return GetRolloutHostWindow(ip->GetCommandPanel());
}

}  // namespace

int RunUiCommand(const std::wstring& scenePath, const std::wstring& wideName,
                 const std::wstring& screenshot, const std::wstring& page, int press) {
  std::string error;
  std::unique_ptr<SceneLoader> scene = LoadSceneJson(scenePath, error);
  RunOutput shot;
  shot.path = screenshot;
  shot.what = "the screenshot";
  shot.extension = L".png";
  shot.written = "the screenshot is written as a PNG file";
  std::vector<RunOutput> outputs;
  if (scene) outputs = scene->OutputFiles();
  if (!screenshot.empty()) outputs.push_back(shot);
  if (!scene || !CheckRunFiles(SceneFiles(scenePath, *scene), outputs, 0, 0, error)) {
    std::fprintf(stderr, "zhost: %s\n", error.c_str());
    return 1;
  }
  // The files the scene writes as it is set up, now that they are known to be safe.
  std::vector<std::wstring> written;
  const bool held = scene->WriteHeldFiles(error, written);
  for (const std::wstring& path : written) std::printf("wrote %s\n", WrittenName(ShownPath(path)).c_str());
  if (!held) {
    std::fprintf(stderr, "zhost: %s: %s\n", Utf8(scenePath).c_str(), error.c_str());
    return 1;
  }
  const std::string utf8 = Utf8(wideName);
  const MSTR name = TextFromUtf8(utf8);
  // A person works the rollouts: the host's messages show.
  GetCOREInterface()->SetQuietMode(!screenshot.empty());

  auto nothingCalled = [&] {
    // The nearest names when the name looks mistyped, else every name there is to open.
    std::vector<std::string> there = scene->Names();
    for (const std::string& n : EffectNames()) there.push_back(n);
    if (RenderElementMgr* mgr = GetRenderElementMgr())
      for (int i = 0; i < mgr->NumRenderElements(); ++i)
        if (IRenderElement* e = mgr->GetRenderElement(i)) there.push_back(Utf8FromText(e->ElementName()));
    std::sort(there.begin(), there.end());
    there.erase(std::unique(there.begin(), there.end()), there.end());
    there.erase(std::remove(there.begin(), there.end(), std::string()), there.end());
    std::string hint = DidYouMean(utf8, there);
    if (hint.empty()) hint = "; the names there are " + NameList(there);
    std::fprintf(stderr, "zhost: %s: nothing called \"%s\" (an effect, render element, material, "
                 "map, modifier, object or a row of an effect's list)%s\n", Utf8(scenePath).c_str(), utf8.c_str(), hint.c_str());
    return 1;
  };
  HWND window = nullptr;
  std::string ambiguous;
  ReferenceTarget* fx = name.empty() ? nullptr : FindEffectOrElement(name, scene->FindNamed(utf8), ambiguous);
  if (!ambiguous.empty()) {
    std::fprintf(stderr, "zhost: %s: %s\n", Utf8(scenePath).c_str(), ambiguous.c_str());
    return 1;
  }
  if (name.empty()) {
    // Unnamed materials and maps are many: an empty name calls none of them.
    return nothingCalled();
  } else if (fx) {
    EditInRenderEffectsDialog(fx);
    window = GetRolloutHostWindow(GetRenderEffectsDialog());
  } else if (MtlBase* m = scene->FindMaterial(utf8) ? static_cast<MtlBase*>(scene->FindMaterial(utf8))
                          : scene->FindMap(utf8)    ? static_cast<MtlBase*>(scene->FindMap(utf8))
                                                    : FindInScene(GetCOREInterface()->GetRootNode(), name)) {
    EditInMaterialEditor(m);
    window = GetRolloutHostWindow(GetMaterialEditor());
  } else if (auto* mod = dynamic_cast<Modifier*>(scene->FindNamed(utf8));
             mod && GetCOREInterface7()->FindNodeFromModifier(mod)) {
    window = EditInModifyPanel(mod, GetCOREInterface7()->FindNodeFromModifier(mod));
  } else if (INode* node = GetCOREInterface()->GetINodeByName(name.c_str());
             node && node->GetObjectRef()) {
    // The top of the node's modifier stack, as the command panel opens it; else its object.
    DerivedObject* stack = GetCOREInterface7()->GetDerivedObject(node);
    Animatable* edited = stack && stack->NumModifiers() > 0 ? static_cast<Animatable*>(stack->GetModifier(0))
                                                             : node->GetObjectRef();
    window = EditInModifyPanel(edited, node);
  } else {
    // A row of an effect's list (a line set by its name): the effect opens with the row picked.
    RenderEffectList* list = GetRenderEffectList();
    for (int i = 0; list && i < list->Count() && !window; ++i) {
      Effect* e = list->Get(i);
      if (!e || !EditInRenderEffectsDialog(e)) continue;
      HWND dialog = GetRolloutHostWindow(GetRenderEffectsDialog());
      if (dialog && PickListRow(dialog, WideFromUtf8(utf8))) window = dialog;
    }
    if (!window) return nothingCalled();
  }
  if (!window) {
    std::fprintf(stderr, "zhost: the host window cannot be made (is there a display?)\n");
    return 1;
  }
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  std::vector<MSTR> titles;
  if (!page.empty() && !ShowPage(window, TextFromUtf8(Utf8(page)), titles)) {
    std::string there;
    for (const MSTR& t : titles) there += (there.empty() ? "\"" : ", \"") + Utf8FromText(t) + "\"";
    std::fprintf(stderr, "zhost: no rollout or tab titled \"%s\"; there are %s\n", Utf8(page).c_str(),
                 there.empty() ? "none" : there.c_str());
    return 1;
  }
  if (press) {
    PumpHostMessages();
    ModalWatch watch;
    watch.screenshot = screenshot;
    window = Press(window, press, watch);
    if (!window) {
      std::fprintf(stderr, "zhost: no control %d to press\n", press);
      return 1;
    }
    if (watch.found && !screenshot.empty()) {
      // The modal window was drawn and cancelled inside its own loop.
      if (!watch.written || !(watch.error = NotWrittenAsNamed(screenshot)).empty()) {
        std::fprintf(stderr, "zhost: %s: %s\n", Utf8(screenshot).c_str(), watch.error.c_str());
        return 1;
      }
      std::printf("wrote %s\n", WrittenName(screenshot).c_str());
      return 0;
    }
  }
  if (!screenshot.empty()) {
    // A long rollout column shows in a window as tall as the screen allows, a short one in
    // the window as it is (a chosen page keeps the window it was scrolled in).
    if (page.empty()) FitRolloutColumn(window);
    PumpHostMessages();
    // Without a chosen page the whole rollout column is drawn, however tall.
    const bool written = page.empty() ? WriteRolloutWindowPNG(window, screenshot.c_str(), &error)
                                      : WriteWindowPNG(window, screenshot.c_str(), &error);
    if (!written || !(error = NotWrittenAsNamed(screenshot)).empty()) {
      std::fprintf(stderr, "zhost: %s: %s\n", Utf8(screenshot).c_str(), error.c_str());
      return 1;
    }
    std::printf("wrote %s\n", WrittenName(screenshot).c_str());
    return 0;
  }
  return RunHostMessageLoop();
}
