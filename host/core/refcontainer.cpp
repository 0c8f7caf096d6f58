#include "refcontainer.h"

#include <algorithm>

#include "hold.h"
#include "isave.h"

namespace {

enum ContainerChunk : unsigned short {
  CHUNK_COUNT = 0x0100,
};

// Counts beyond this in a file are damage.
constexpr int kMaxItems = 1 << 24;

}  // namespace

// Undo of a change of the list's length. Items are put back by the host's own records of
// the reference replacements, which run in the right order around this one.
class ContainerSizeRestore : public RestoreObj {
 public:
  ContainerSizeRestore(RefTargetContainer* c, int before, int after)
      : container_(c->WeakSelf()), before_(before), after_(after) {}
  void Restore(int isUndo) override { Apply(before_); }
  void Redo() override { Apply(after_); }
  MSTR Description() override { return _T("container size"); }
  // The change it stands for did not happen after all.
  void Cancel() { cancelled_ = true; }

 private:
  void Apply(int n) {
    if (!cancelled_ && *container_) static_cast<RefTargetContainer*>(*container_)->Resize(n);
  }
  std::shared_ptr<ReferenceMaker*> container_;
  int before_, after_;
  bool cancelled_ = false;
};

RefTargetContainer::RefTargetContainer() = default;
RefTargetContainer::~RefTargetContainer() = default;

ReferenceTarget* RefTargetContainer::GetItem(int i) {
  return i >= 0 && i < int(items_.size()) ? items_[i] : nullptr;
}

int RefTargetContainer::FindItem(ReferenceTarget* target) {
  auto it = std::find(items_.begin(), items_.end(), target);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

void RefTargetContainer::Resize(int n) {
  n = std::max(n, 0);
  // Slots dropped while still holding something let go of it first.
  {
    HoldSuspend suspend;
    for (int i = n; i < int(items_.size()); ++i)
      if (items_[i]) ReplaceReference(i, nullptr);
  }
  items_.resize(n, nullptr);
}

int RefTargetContainer::AppendItem(ReferenceTarget* target) {
  int n = int(items_.size());
  // The size record goes first, so undo empties the slot before it shrinks the list.
  ContainerSizeRestore* record = nullptr;
  if (theHold.Holding()) theHold.Put(record = new ContainerSizeRestore(this, n, n + 1));
  items_.push_back(nullptr);
  if (target && ReplaceReference(n, target) != REF_SUCCEED) {
    items_.pop_back();
    if (record) record->Cancel();
    return -1;
  }
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return n;
}

bool RefTargetContainer::RemoveItem(int i) {
  int n = int(items_.size());
  if (i < 0 || i >= n) return false;
  // Shift the later items down through the host, so every step is an undoable reference
  // replacement; the removed item is released by the first one.
  for (int j = i; j + 1 < n; ++j) ReplaceReference(j, items_[j + 1]);
  ReplaceReference(n - 1, nullptr);
  if (theHold.Holding()) theHold.Put(new ContainerSizeRestore(this, n, n - 1));
  items_.pop_back();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return true;
}

bool RefTargetContainer::SetItem(int i, ReferenceTarget* target) {
  if (i < 0 || i >= int(items_.size())) return false;
  if (ReplaceReference(i, target) != REF_SUCCEED) return false;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return true;
}

void RefTargetContainer::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < int(items_.size())) items_[i] = target;
}

RefResult RefTargetContainer::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                               RefMessage message, bool) {
  if (message == REFMSG_TARGET_DELETED && target) {
    // The host clears our slots for the target right after this message; closing up
    // the list here keeps it free of holes. The host's books follow the references, not
    // their indices.
    std::erase(items_, target);
  }
  return REF_SUCCEED;
}

IOResult RefTargetContainer::Save(ISave* isave) {
  isave->BeginChunk(CHUNK_COUNT);
  int n = int(items_.size());
  isave->WriteValue(n);
  isave->EndChunk();
  return IO_OK;
}

IOResult RefTargetContainer::Load(ILoad* iload) {
  IOResult res = IO_OK;
  while (res == IO_OK && iload->OpenChunk() == IO_OK) {
    if (iload->CurChunkID() == CHUNK_COUNT) {
      int n = 0;
      res = iload->ReadValue(n);
      if (res == IO_OK && (n < 0 || n > kMaxItems)) res = IO_ERROR;
      if (res == IO_OK) Resize(n);
    }
    iload->CloseChunk();
  }
  return res;
}

ReferenceTarget* RefTargetContainer::Clone(RemapDir& remap) {
  auto* c = new RefTargetContainer();
  {
    HoldSuspend suspend;
    c->items_.resize(items_.size(), nullptr);
    for (int i = 0; i < int(items_.size()); ++i) c->ReplaceReference(i, items_[i]);
  }
  BaseClone(this, c, remap);
  return c;
}
