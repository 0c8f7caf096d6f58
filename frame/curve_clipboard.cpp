/*
 * Implements undoable reference replacement and the module-wide curve clipboard. PasteWith builds
 * a Paste record, which keeps the owner's current target as reference 0 and the new one as
 * reference 1, applies it through Redo, and puts it into theHold; Restore and Redo both call
 * Apply, with the pair swapped. The clipboard is one function-local CaPDataHolder that references
 * the copied sources and clones them only when pasting.
 */
#include "frame/curve_clipboard.h"

#include "curve.h"
#include "iparamb2.h"
#include "iparamm2.h"

Paste::Paste(ReferenceMaker* owner, int refIndex, int mode, ReferenceTarget* added,
             PasteCallback callback, void* data)
    : owner_(owner ? owner->WeakSelf() : nullptr),
      refIndex_(refIndex),
      mode_(mode),
      callback_(callback),
      data_(data) {
  // The record takes its references with the hold suspended, so taking them adds no undo records.
  HoldSuspend suspend;
  // Reference 0 holds the target being replaced, so undo can put it back.
  ReplaceReference(0, owner ? owner->GetReference(refIndex) : nullptr);
  ReplaceReference(1, added);
}

Paste::~Paste() {
  HoldSuspend suspend;
  DeleteAllRefsFromMe();
}

void Paste::Apply(ReferenceTarget* in, ReferenceTarget* out) {
  ReferenceMaker* owner = owner_ ? *owner_ : nullptr;
  if (!owner) return;
  HoldSuspend suspend;
  IParamMap2* map = nullptr;
  if (mode_ == 0 && out)
    if (auto* block = dynamic_cast<IParamBlock2*>(out)) map = block->GetMap(0);
  BOOL wasActive = FALSE;
  // The replaced curve is switched off before the owner's reference changes, and its state is kept
  // for the new curve.
  auto* outCurve = mode_ == 1 ? dynamic_cast<ICurveCtl*>(out) : nullptr;
  if (outCurve) {
    wasActive = outCurve->IsActive();
    outCurve->SetActive(FALSE);
  }
  // In mode 0 the map was looked up from the outgoing block before this replacement, so it can be
  // pointed at the incoming one.
  owner->ReplaceReference(refIndex_, in);
  if (map)
    if (auto* block = dynamic_cast<IParamBlock2*>(in)) {
      map->SetParamBlock(block);
      map->Invalidate();
    }
  // The callback gets the owner, the outgoing target and the incoming one, after the replacement.
  if (mode_ != 2 && callback_) callback_(owner, out, in, data_);
  if (outCurve)
    if (auto* inCurve = dynamic_cast<ICurveCtl*>(in)) {
      // The pasted curve takes the place's title too: a clone carries its source's, which
      // would name another line set or curve in the window it opens.
      inCurve->SetTitle(outCurve->GetTitle().c_str());
      inCurve->SetActive(wasActive);
    }
}

namespace {

void PasteWith(ReferenceMaker* owner, int refIndex, int mode, ReferenceTarget* added,
               PasteCallback callback, void* data) {
  if (!owner) return;
  auto* record = new Paste(owner, refIndex, mode, added, callback, data);
  // Applied before it is put: without an open hold, putting deletes the record.
  record->Redo();
  theHold.Put(record);
}

}  // namespace

void PasteReference(ReferenceMaker* owner, int refIndex, ReferenceTarget* added) {
  PasteWith(owner, refIndex, 0, added, nullptr, nullptr);
}

void PasteReferenceWithCallback(ReferenceMaker* owner, int refIndex, ReferenceTarget* added,
                                PasteCallback callback, void* data) {
  PasteWith(owner, refIndex, 1, added, callback, data);
}

void PasteReferencePlain(ReferenceMaker* owner, int refIndex, ReferenceTarget* added) {
  PasteWith(owner, refIndex, 2, added, nullptr, nullptr);
}

CaPDataHolder::~CaPDataHolder() {
  HoldSuspend suspend;
  DeleteAllRefsFromMe();
}

void CaPDataHolder::Copy(int kind, ReferenceTarget* block, ReferenceTarget* curve) {
  HoldSuspend suspend;
  // The old references are released before the new kind and targets are stored.
  DeleteAllRefsFromMe();
  kind_ = kind;
  ReplaceReference(0, block);
  ReplaceReference(1, curve);
}

ReferenceTarget* CaPDataHolder::Clone(int index) {
  ReferenceTarget* source = GetReference(index);
  if (!source) return nullptr;
  HoldSuspend suspend;
  return CloneRefHierarchy(source);
}

CaPDataHolder& CurveClipboard() {
  // A function-local static, made on the first call and kept until the module's statics are
  // destroyed.
  static CaPDataHolder clipboard;
  return clipboard;
}

void CurveClipboardCopy(int kind, ReferenceTarget* block, ReferenceTarget* curve) {
  CurveClipboard().Copy(kind, block, curve);
}

ReferenceTarget* CurveClipboardClone(int index) { return CurveClipboard().Clone(index); }

int CurveClipboardKind() { return CurveClipboard().Kind(); }
