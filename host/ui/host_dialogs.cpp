// Host dialogs the modules call: select-by-name and the map browser.
#include <windows.h>

#include <vector>

#include "classdesc.h"
#include "hostdlgids.h"
#include "hostui.h"
#include "inode.h"
#include "mtl.h"
#include "ui_internal.h"

namespace {

// Walks the tree depth-first and adds each parent before its children. The root itself gets no
// entry, so a scene with only the root gives an empty list.
void CollectNodes(INode* node, std::vector<INode*>& out) {
  if (!node) return;
  if (!node->IsRootNode()) out.push_back(node);
  for (int i = 0; i < node->NumberOfChildren(); ++i) CollectNodes(node->GetChildNode(i), out);
}

// State of one select-by-name run. It lives on the caller's stack for the whole modal dialog. Row
// i of the list box stands for nodes[i], because rows are added in the same order as nodes.
struct HitByName {
  HitByNameDlgCallback* callback;
  std::vector<INode*> nodes;   // rows
  std::vector<INode*> chosen;  // filled on OK
};

INT_PTR CALLBACK HitByNameProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Until WM_INITDIALOG stores the state pointer, the user slot reads back zero. So self is null
  // for earlier messages, and WM_COMMAND checks for that.
  auto* self = reinterpret_cast<HitByName*>(GetWindowLongPtr(dlg, DWLP_USER));
  HWND list = GetDlgItem(dlg, IDC_HOST_NODE_LIST);
  switch (msg) {
    case WM_INITDIALOG: {
      self = reinterpret_cast<HitByName*>(lp);
      SetWindowLongPtr(dlg, DWLP_USER, LONG_PTR(self));
      HitByNameDlgCallback* cb = self->callback;
      if (const TCHAR* title = cb->dialogTitle(); title && *title) SetWindowText(dlg, title);
      if (const TCHAR* text = cb->buttonText(); text && *text) SetDlgItemText(dlg, IDOK, text);
      // In single-select mode the all, none and invert buttons are disabled. The selection-change
      // handler below then keeps at most one row selected.
      if (cb->singleSelect()) {
        for (int id : {IDC_HOST_ALL, IDC_HOST_NONE, IDC_HOST_INVERT})
          EnableWindow(GetDlgItem(dlg, id), FALSE);
      }
      std::vector<INode*> all;
      CollectNodes(GetCOREInterface()->GetRootNode(), all);
      for (INode* n : all) {
        // Nodes the callback filters out get no row and no entry in nodes, so the two stay
        // index-aligned.
        if (cb->useFilter() && !cb->filter(n)) continue;
        self->nodes.push_back(n);
        SendMessage(list, LB_ADDSTRING, 0, LPARAM(n->GetName()));
      }
      CenterWindow(dlg, GetParent(dlg));
      return TRUE;
    }
    case WM_COMMAND: {
      if (!self) return FALSE;
      const int n = int(self->nodes.size());
      switch (LOWORD(wp)) {
        case IDC_HOST_NODE_LIST:
          if (HIWORD(wp) == LBN_SELCHANGE && self->callback->singleSelect()) {
            // One row at most: the caret's.
            const int caret = int(SendMessage(list, LB_GETCARETINDEX, 0, 0));
            for (int i = 0; i < n; ++i)
              if (i != caret) SendMessage(list, LB_SETSEL, FALSE, i);
          } else if (HIWORD(wp) == LBN_DBLCLK) {
            // A double click acts as OK, so the rows selected at that moment become the result.
            SendMessage(dlg, WM_COMMAND, IDOK, 0);
          }
          return TRUE;
        // An index of -1 makes LB_SETSEL apply to every row at once.
        case IDC_HOST_ALL: SendMessage(list, LB_SETSEL, TRUE, -1); return TRUE;
        case IDC_HOST_NONE: SendMessage(list, LB_SETSEL, FALSE, -1); return TRUE;
        case IDC_HOST_INVERT:
          for (int i = 0; i < n; ++i)
            SendMessage(list, LB_SETSEL, SendMessage(list, LB_GETSEL, i, 0) > 0 ? FALSE : TRUE, i);
          return TRUE;
        case IDOK:
          for (int i = 0; i < n; ++i)
            if (SendMessage(list, LB_GETSEL, i, 0) > 0) self->chosen.push_back(self->nodes[size_t(i)]);
          EndDialog(dlg, IDOK);
          return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// Browse state: chosen stays -2 unless OK ends the dialog with a row selected.
struct Browse {
  DWORD flags;
  std::vector<ClassDesc*> classes;  // rows after the "none" row
  bool hasNone;
  int chosen = -2;  // -1 none, else a class row
};

INT_PTR CALLBACK BrowseProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Browse*>(GetWindowLongPtr(dlg, DWLP_USER));
  HWND list = GetDlgItem(dlg, IDC_HOST_CLASS_LIST);
  switch (msg) {
    case WM_INITDIALOG: {
      self = reinterpret_cast<Browse*>(lp);
      SetWindowLongPtr(dlg, DWLP_USER, LONG_PTR(self));
      if (self->hasNone) SendMessage(list, LB_ADDSTRING, 0, LPARAM(_T("None")));
      for (ClassDesc* cd : self->classes) SendMessage(list, LB_ADDSTRING, 0, LPARAM(cd->ClassName()));
      // The first row, None when it is present, starts selected, so OK works at once.
      SendMessage(list, LB_SETCURSEL, 0, 0);
      CenterWindow(dlg, GetParent(dlg));
      return TRUE;
    }
    case WM_COMMAND:
      if (!self) return FALSE;
      switch (LOWORD(wp)) {
        case IDC_HOST_CLASS_LIST:
          if (HIWORD(wp) == LBN_DBLCLK) SendMessage(dlg, WM_COMMAND, IDOK, 0);
          return TRUE;
        case IDOK: {
          const int row = int(SendMessage(list, LB_GETCURSEL, 0, 0));
          if (row < 0) return TRUE;  // nothing chosen yet
          // Example: with the None row, row 0 gives -1 and row 3 gives classes[2]. Without it, row
          // 3 gives classes[3].
          self->chosen = row - (self->hasNone ? 1 : 0);
          EndDialog(dlg, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

// The two dialogs belong to the extended interface (host_windows.cpp); they are made here.
bool RunHitByNameDialog(HitByNameDlgCallback* callback) {
  // A null callback returns false without showing anything.
  if (!callback) return false;
  HitByName state{callback, {}, {}};
  const INT_PTR r = DialogBoxParam(HostUiInstance(), MAKEINTRESOURCE(IDD_HOST_SELECT_BY_NAME),
                                   GetCOREInterface()->GetMAXHWnd(), HitByNameProc, LPARAM(&state));
  if (r != IDOK) return false;
  // The dialog is modal, so state outlives every message it handles. proc runs only after OK and
  // only when useProc says so; an empty selection still reaches it.
  if (callback->useProc()) callback->proc(state.chosen);
  return true;
}

MtlBase* RunMaterialBrowseDialog(HWND owner, DWORD flags, BOOL& newMtl, BOOL& cancel) {
  newMtl = FALSE;
  // cancel starts TRUE, so every early return reads as cancelled. It becomes FALSE only after OK.
  cancel = TRUE;
  Browse state{flags, {}, (flags & BROWSE_INCNONE) != 0};
  // BROWSE_MATSONLY drops maps and BROWSE_MAPSONLY drops materials. With both set, neither kind is
  // listed.
  const bool maps = !(flags & BROWSE_MATSONLY), mtls = !(flags & BROWSE_MAPSONLY);
  ClassRegistry& reg = GetClassRegistry();
  for (int i = 0; i < reg.Count(); ++i) {
    ClassDesc* cd = reg.Get(i);
    // Only public classes whose superclass is texmap or material become rows, in registry order.
    if (!cd || !cd->IsPublic()) continue;
    const SClass_ID sc = cd->SuperClassID();
    if ((sc == TEXMAP_CLASS_ID && maps) || (sc == MATERIAL_CLASS_ID && mtls))
      state.classes.push_back(cd);
  }
  const INT_PTR r = DialogBoxParam(HostUiInstance(), MAKEINTRESOURCE(IDD_HOST_MAP_BROWSER),
                                   owner ? owner : GetCOREInterface()->GetMAXHWnd(), BrowseProc,
                                   LPARAM(&state));
  if (r != IDOK) return nullptr;
  cancel = FALSE;
  // OK on the None row leaves cancel FALSE but returns null, with newMtl still FALSE.
  if (state.chosen < 0 || state.chosen >= int(state.classes.size())) return nullptr;
  ClassDesc* cd = state.classes[size_t(state.chosen)];
  auto* made = static_cast<MtlBase*>(reg.Create(cd->SuperClassID(), cd->ClassID()));
  // newMtl is TRUE only when the registry actually created an object.
  newMtl = made != nullptr;
  return made;
}
