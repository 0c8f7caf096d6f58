// Map drag and drop between a material editor dialog's map buttons.
#include "hold.h"
#include "hostui.h"
#include "mtl.h"

// Null when there is no dialog or when the thing it edits is not a MtlBase.
MtlBase* TexDADMgr::Owner() {
  return dialog_ ? dynamic_cast<MtlBase*>(dialog_->GetThing()) : nullptr;
}

// A drag can only start from a map button whose slot currently holds a texmap, because GetInstance
// returns null for an empty slot.
SClass_ID TexDADMgr::GetDragType(HWND window, POINT p) {
  return GetInstance(window, p, TEXMAP_CLASS_ID) ? TEXMAP_CLASS_ID : 0;
}

ReferenceTarget* TexDADMgr::GetInstance(HWND window, POINT, SClass_ID type) {
  MtlBase* owner = Owner();
  if (!owner || type != TEXMAP_CLASS_ID) return nullptr;
  const int slot = dialog_->FindSubTexFromHWND(window);
  return slot >= 0 && slot < owner->NumSubTexmaps() ? owner->GetSubTexmap(slot) : nullptr;
}

// A null dropThis passes the type check, which lets an empty slot be dropped onto another slot.
// Dropping onto the same button is refused.
BOOL TexDADMgr::OkToDrop(ReferenceTarget* dropThis, HWND from, HWND to, POINT, SClass_ID type,
                         BOOL) {
  MtlBase* owner = Owner();
  if (!owner || type != TEXMAP_CLASS_ID || from == to) return FALSE;
  if (dropThis && dropThis->SuperClassID() != TEXMAP_CLASS_ID) return FALSE;
  const int slot = dialog_->FindSubTexFromHWND(to);
  return slot >= 0 && slot < owner->NumSubTexmaps();
}

void TexDADMgr::Drop(ReferenceTarget* dropThis, HWND to, POINT p, SClass_ID type) {
  // From is passed as null here, so the same-window check in OkToDrop does not apply. The
  // assignment is wrapped in a hold so that it can be undone.
  if (!OkToDrop(dropThis, nullptr, to, p, type)) return;
  MtlBase* owner = Owner();
  const int slot = dialog_->FindSubTexFromHWND(to);
  theHold.Begin();
  owner->SetSubTexmap(slot, static_cast<Texmap*>(dropThis));
  theHold.Accept(_T("Drag and Drop"));
}
