/*
 * One module-wide MtlPickMemory holds the list mode, sort mode, filter bits and window rectangle.
 * Every callback takes its initial values from it, and OnDestroy writes the dialog's last values
 * back, so the settings pass from one dialog run to the next. The callbacks also skip children of
 * toon materials, refuse materials for which IsZvr3MtlEx holds, and apply the toon-only filter.
 */
#include "lines/mtl_pick_callbacks.h"

#include <algorithm>

#include "frame/strings.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/toon_mtl.h"
#include "resource.h"

namespace {
MtlPickMemory memory;
}  // namespace

MtlPickMemory& GetMtlPickMemory() { return memory; }
void SetMtlPickListMode(int mode) { memory.listMode = mode; }

int Zvr3MtlSelectDlgCB::GetInitialListMode() { return memory.listMode; }
int Zvr3MtlSelectDlgCB::GetInitialSortMode() { return memory.sortMode; }
BitArray Zvr3MtlSelectDlgCB::GetInitialFilter() { return memory.filter; }
const RECT* Zvr3MtlSelectDlgCB::GetInitialRect() { return memory.hasRect ? &memory.rect : nullptr; }

// Children of a toon material get SELMTL_SKIP; every other material is judged by list membership.
int Zvr3MtlSelectDlgCB::GetSubMtlState(Mtl* parent, Mtl* mtl, int) {
  // The toon material's basic, advanced and line sub-materials are its own inner parts.
  if (IsZvr3Mtl(parent)) return SELMTL_SKIP;
  return ListState(mtl);
}

const TCHAR* Zvr3MtlSelectDlgCB::GetFilterLabel(int i) {
  // Only filter 0 has a label. The string is kept in label_ so the returned pointer stays valid
  // after the call, and a missing string becomes empty text.
  if (i != 0) return nullptr;
  const TCHAR* s = GetString(IDS_MTLPICK_TOON_ONLY);
  label_ = s ? s : _T("");
  return label_.c_str();
}

bool Zvr3MtlSelectDlgCB::AcceptMaterial(Mtl*, Mtl* mtl, const BitArray& filter) {
  // When filter bit 0 is set, only toon materials pass; the bit is read only if the filter has any
  // bits.
  if (filter.GetSize() > 0 && filter[0] && !IsZvr3Mtl(mtl)) return false;
  if (IsZvr3MtlEx(mtl)) return false;
  return true;
}

void Zvr3MtlSelectDlgCB::OnDestroy(SelectMaterialDialog* dialog) {
  if (!dialog) return;
  memory.filter = dialog->GetFilterBits();
  memory.listMode = dialog->GetListMode();
  memory.sortMode = dialog->GetSortMode();
  // hasRect is set only after GetWindowRect succeeds, so a failed read keeps the previous
  // rectangle.
  if (HWND window = dialog->GetHWnd(); window && GetWindowRect(window, &memory.rect))
    memory.hasRect = true;
}

bool Zvr3MtlSelectDlgCB::InList(Mtl* mtl) const {
  // With no list set, nothing counts as listed, so Add offers everything and Delete offers
  // nothing.
  return list_ && std::find(list_->begin(), list_->end(), mtl) != list_->end();
}

const TCHAR* Zvr3MtlAddDlgCB::GetTitle() {
  const TCHAR* s = GetString(IDS_MTLPICK_ADD_TITLE);
  title_ = s ? s : _T("");
  return title_.c_str();
}

const TCHAR* Zvr3MtlDeleteDlgCB::GetTitle() {
  const TCHAR* s = GetString(IDS_MTLPICK_DELETE_TITLE);
  title_ = s ? s : _T("");
  return title_.c_str();
}
