// The module-wide curve clipboard and the undo record of pastes that replace a reference.
#pragma once

#include <memory>

#include "hold.h"
#include "ref.h"

// Called by a paste with (owner, replaced target, new target, data) after the reference was
// replaced, on undo and redo too.
using PasteCallback = void (*)(ReferenceMaker* owner, ReferenceTarget* replaced,
                               ReferenceTarget* added, void* data);

// Keeps two targets alive as its references 0 and 1.
class TargetPairHolder : public ReferenceMaker {
 public:
  // reference maker
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return i == 0 || i == 1 ? refs_[i] : nullptr; }

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0 || i == 1) refs_[i] = target;
  }

  ReferenceTarget* refs_[2] = {nullptr, nullptr};
};

// Replaces the owner's reference at an index, undoably. Mode 0 points the parameter map
// that showed the replaced block at the new one; mode 1 hands the replaced curve control's
// active state to the new one and calls the callback; mode 2 only replaces. References 0
// (the replaced target) and 1 (the new one) keep both alive while the record is kept.
class Paste : public RestoreObj, public TargetPairHolder {
 public:
  Paste(ReferenceMaker* owner, int refIndex, int mode, ReferenceTarget* added,
        PasteCallback callback = nullptr, void* data = nullptr);
  ~Paste() override;

  // restore object
  void Restore(int isUndo) override { Apply(refs_[0], refs_[1]); }
  void Redo() override { Apply(refs_[1], refs_[0]); }
  int Size() override { return 8; }
  MSTR Description() override { return _T("Paste"); }

 private:
  void Apply(ReferenceTarget* in, ReferenceTarget* out);

  // The owner is not held: an owner deleted meanwhile makes the record do nothing.
  std::shared_ptr<ReferenceMaker*> owner_;
  int refIndex_;
  int mode_;
  PasteCallback callback_;
  void* data_;
};

// Each paste function makes a Paste record, applies it and puts it into the hold; the
// caller begins the hold before and accepts it after. Nothing happens without an owner.
void PasteReference(ReferenceMaker* owner, int refIndex, ReferenceTarget* added);
void PasteReferenceWithCallback(ReferenceMaker* owner, int refIndex, ReferenceTarget* added,
                                PasteCallback callback, void* data);
void PasteReferencePlain(ReferenceMaker* owner, int refIndex, ReferenceTarget* added);

// The curve clipboard: the copied parameter block (reference 0) and curve control
// (reference 1) themselves, with their clip kind (0 while nothing was copied). Copies are
// made when pasting, so a paste gives the sources' state at that time.
class CaPDataHolder : public TargetPairHolder {
 public:
  CaPDataHolder() = default;
  ~CaPDataHolder() override;

  void Copy(int kind, ReferenceTarget* block, ReferenceTarget* curve);
  // A deep copy of reference index (0 or 1), made with the hold suspended; null when
  // there is none.
  ReferenceTarget* Clone(int index);
  int Kind() const { return kind_; }

 private:
  int kind_ = 0;
};

CaPDataHolder& CurveClipboard();
// Releases what the clipboard held and stores the kind, the block and the curve.
void CurveClipboardCopy(int kind, ReferenceTarget* block, ReferenceTarget* curve);
ReferenceTarget* CurveClipboardClone(int index);
int CurveClipboardKind();
