/*
 * Keeps the normal-copy rollout in step with the edited modifier. One module-wide procedure grabs
 * the dialog window on WM_INITDIALOG, turns controls on and off from the switch parameters, and
 * writes a status line from the LocalDisplayData that each modifier context carries.
 * UpdateStatusText and UpdateControls read the modifier from the shared edit state, so they do
 * nothing until a modifier is open for editing.
 */
#include "modifiers/normal_copy_rollout.h"

#include <tchar.h>

#include <vector>

#include "frame/strings.h"
#include "modifiers/normal_copy.h"
#include "resource.h"

// A function-local static, so every map gets the same instance; DeleteThis is empty for this
// reason.
Zvr3NormcpyModDlgProc& GetNormcpyDlgProc() {
  static Zvr3NormcpyModDlgProc proc;
  return proc;
}

INT_PTR Zvr3NormcpyModDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND window, UINT message, WPARAM, LPARAM) {
  // Only dialog creation is handled: the window is stored and the enable states are set once.
  // Every other message goes back to the map as unhandled.
  if (message != WM_INITDIALOG) return FALSE;
  hwnd_ = window;
  UpdateControls(t);
  return TRUE;
}

void Zvr3NormcpyModDlgProc::UpdateControls(TimeValue t) {
  Zvr3NormcpyMod* mod = GetNormcpyEditState().edited;
  IParamBlock2* b = mod ? mod->GetParamBlock(0) : nullptr;
  IParamMap2* map = b ? b->GetMap(0) : nullptr;
  // Without a rollout window or a parameter map there is nothing to enable.
  if (!hwnd_ || !map) return;
  const bool g = b->GetInt(kNcGeomEnable, t) != 0, m = b->GetInt(kNcMapchEnable, t) != 0;
  const bool dg = b->GetInt(kNcDispGeomEnable, t) != 0, dm = b->GetInt(kNcDispMapchEnable, t) != 0;
  map->Enable(kNcGeomBlend, g);
  map->Enable(kNcDispGeomEnable, g);
  map->Enable(kNcMapchBlend, m);
  map->Enable(kNcMapchChannel, m);
  map->Enable(kNcDispMapchEnable, m);
  // The length spinner is needed only while at least one copy is on together with its display
  // switch. For example, geometry on with its display off, and map channel off, leaves it
  // disabled.
  map->Enable(kNcDispLength, (g && dg) || (m && dm));
}

void Zvr3NormcpyModDlgProc::UpdateStatusText(Zvr3NormcpyMod* mod) {
  NormcpyEditState& es = GetNormcpyEditState();
  if (!es.ip || !mod || es.edited != mod) return;
  Interface7* ip = GetCOREInterface7();
  std::vector<ModContext*> contexts;
  std::vector<INode*> nodes;
  ip->GetModContexts(mod, contexts, nodes);
  // Both vectors are indexed together below, so a size mismatch shows nothing.
  if (contexts.size() != nodes.size()) return;
  auto data = [&](size_t i) {
    return contexts[i] ? dynamic_cast<LocalDisplayData*>(contexts[i]->localData) : nullptr;
  };
  // With one node its own status is shown as text; with several, a count is shown instead.
  if (nodes.size() == 1) {
    if (LocalDisplayData* ld = data(0); ld && ip->IsNodeSelected(nodes[0])) ShowStatus(ld->status);
    return;
  }
  int copied = 0;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (LocalDisplayData* ld = data(i); ld && ip->IsNodeSelected(nodes[i]) && ld->status == kNcCopied) ++copied;
  ShowStatusCounts(copied, int(nodes.size()));
}

void Zvr3NormcpyModDlgProc::ShowStatus(int status) {
  if (!hwnd_) return;
  // Maps NormcpyStatus values to strings; kNcNotEvaluated and any unknown value give an empty
  // line.
  const int id = status == 1 ? IDS_NORMCPY_PICK_SOURCE : status == 2 ? IDS_NORMCPY_MISMATCH
               : status == 3 ? IDS_NORMCPY_COPIED : 0;
  const TCHAR* text = id ? GetString(id) : nullptr;
  SetDlgItemText(hwnd_, IDC_NORMCPY_STATUS, text ? text : _T(""));
}

void Zvr3NormcpyModDlgProc::ShowStatusCounts(int copied, int total) {
  if (!hwnd_) return;
  const TCHAR* format = GetString(IDS_NORMCPY_COUNTS);
  TCHAR text[256] = {};
  // At most 255 characters are written and the last slot is forced to zero, so an overlong result
  // is cut off rather than left unterminated. A missing format leaves the text empty.
  if (format) _sntprintf(text, 255, format, copied, total);
  text[255] = 0;
  SetDlgItemText(hwnd_, IDC_NORMCPY_STATUS, text);
}
