// Callbacks that fit the material selection dialog to the material lists of line sets and
// of the line-functions sub-material: one filter box (toon materials only), the toon
// material's internal sub-materials hidden, and only materials not yet in the list offered
// for adding, only listed ones for removing. Sort order, filter and window rectangle carry
// over from one dialog to the next, whichever list opened it.
#pragma once

#include <vector>

#include "frame/select_material_dialog.h"

class Zvr3MtlSelectDlgCB : public SelectMaterialDialogCallback {
 public:
  int GetInitialListMode() override;
  int GetInitialSortMode() override;
  BitArray GetInitialFilter() override;
  const RECT* GetInitialRect() override;
  int GetSubMtlState(Mtl* parent, Mtl* mtl, int subIndex) override;
  int GetMtlState(Mtl* mtl) override { return ListState(mtl); }
  int GetNodeMtlState(INode* node, Mtl* mtl) override { return ListState(mtl); }
  int GetFilterCount() override { return 1; }
  const TCHAR* GetFilterLabel(int i) override;
  bool AcceptMaterial(Mtl* parent, Mtl* mtl, const BitArray& filter) override;
  void OnDestroy(SelectMaterialDialog* dialog) override;

  // SELMTL_OFFER or SELMTL_NO_OFFER for a material by its place in the list.
  virtual int ListState(Mtl* mtl) = 0;

  void SetDialog(SelectMaterialDialog* dialog) { dialog_ = dialog; }
  // The materials already in the target list (may hold empty entries); not owned.
  void SetList(const std::vector<Mtl*>* list) { list_ = list; }

 protected:
  bool InList(Mtl* mtl) const;

  SelectMaterialDialog* dialog_ = nullptr;
  const std::vector<Mtl*>* list_ = nullptr;

 private:
  MSTR label_;
};

// Adding: offers what the list does not hold yet.
class Zvr3MtlAddDlgCB : public Zvr3MtlSelectDlgCB {
 public:
  const TCHAR* GetTitle() override;
  int ListState(Mtl* mtl) override { return InList(mtl) ? SELMTL_NO_OFFER : SELMTL_OFFER; }

 private:
  MSTR title_;
};

// Removing: offers only what the list holds.
class Zvr3MtlDeleteDlgCB : public Zvr3MtlAddDlgCB {
 public:
  const TCHAR* GetTitle() override;
  int ListState(Mtl* mtl) override { return InList(mtl) ? SELMTL_OFFER : SELMTL_NO_OFFER; }

 private:
  MSTR title_;
};

// What the pick dialogs remember between runs, for the module's lifetime.
struct MtlPickMemory {
  BitArray filter{5};
  int listMode = 1;
  int sortMode = 0;
  RECT rect{};
  bool hasRect = false;
};
MtlPickMemory& GetMtlPickMemory();
// Callers open their dialogs as a tree: list mode 0 before each run.
void SetMtlPickListMode(int mode);
