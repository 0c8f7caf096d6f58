// A reference target that holds a list of other targets, each as one of its references,
// so that lists of nodes or materials keep their items alive and follow them.
#pragma once

#include "ref.h"
#include <vector>

constexpr Class_ID REFTARGET_CONTAINER_CLASS_ID(0x28de7aca, 0x78236a6f);

class HOSTAPI RefTargetContainer : public ReferenceTarget {
 public:
  RefTargetContainer();
  ~RefTargetContainer() override;
  Class_ID ClassID() override { return REFTARGET_CONTAINER_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Reference Container"); }

  // list; every change is undoable while the hold is holding
  int GetNumItems() { return int(items_.size()); }
  // Null outside the list.
  ReferenceTarget* GetItem(int i);
  // Answers the new item's index; -1 when the target cannot be referenced (a loop).
  int AppendItem(ReferenceTarget* target);
  // Releases the item's reference; a target left without dependents is deleted.
  bool RemoveItem(int i);
  // Index of the first entry holding target, -1 when none does.
  int FindItem(ReferenceTarget* target);
  bool SetItem(int i, ReferenceTarget* target);

  // reference maker
  int NumRefs() override { return int(items_.size()); }
  RefTargetHandle GetReference(int i) override { return GetItem(i); }
  // An item that is deleted leaves the list.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  // The references are saved by the host; the count comes first so that they have slots.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // reference target: the copy holds the same items
  ReferenceTarget* Clone(RemapDir& remap) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class ContainerSizeRestore;
  // Changes the list's length; dropped slots must be empty.
  void Resize(int n);

  std::vector<ReferenceTarget*> items_;
};
