// The resizable dialog that lists the scene's materials, flat or as a tree of materials and
// their sub-materials, sorted by name or type, filtered by up to five check boxes, and lets
// the user pick several of them.
#pragma once

#include <windows.h>

#include <vector>

#include "bitarray.h"
#include "coreinterface.h"
#include "frame/subtree_item.h"
#include "inode.h"
#include "mtl.h"

class SelectMaterialDialog;

// Item states answered by the callback's state questions.
enum SelectMaterialState {
  SELMTL_OFFER = 1,     // listed and offered
  SELMTL_NO_OFFER = 2,  // kept in the tree (its sub-materials may be offered) but not offered
  SELMTL_SKIP = 3,      // neither the material nor anything below it
};

// Everything about the dialog that depends on its caller.
class SelectMaterialDialogCallback {
 public:
  virtual ~SelectMaterialDialogCallback() = default;
  virtual const TCHAR* GetTitle() { return _T("Select some material"); }
  virtual const TCHAR* GetOkLabel() { return _T("OK"); }
  // 1 flat list, 0 tree.
  virtual int GetInitialListMode() { return 1; }
  // 0 by name, 1 by type.
  virtual int GetInitialSortMode() { return 0; }
  virtual BitArray GetInitialFilter() {
    BitArray bits(5);
    bits.SetAll();
    return bits;
  }
  // The window's rectangle in screen coordinates, or null to centre it on the host's main
  // window.
  virtual const RECT* GetInitialRect() { return nullptr; }
  virtual int GetSubMtlState(Mtl* parent, Mtl* mtl, int subIndex) { return SELMTL_OFFER; }
  virtual int GetMtlState(Mtl* mtl) { return SELMTL_OFFER; }
  virtual int GetNodeMtlState(INode* node, Mtl* mtl) { return SELMTL_OFFER; }
  // The number of filter boxes shown (at most five are).
  virtual int GetFilterCount() { return 0; }
  virtual const TCHAR* GetFilterLabel(int i) { return _T(""); }
  // Whether mtl (under parent, null at the top level) passes the filter boxes' bits.
  virtual bool AcceptMaterial(Mtl* parent, Mtl* mtl, const BitArray& filter) { return true; }
  virtual void OnResult(const std::vector<Mtl*>& result) {}
  // The window still exists: the callback may keep modes, filter and rectangle.
  virtual void OnDestroy(SelectMaterialDialog* dialog) {}
};

class SelectMaterialDialog {
 public:
  // What a list row or tree node stands for.
  class ItemDataTmpl {
   public:
    virtual ~ItemDataTmpl() = default;
    virtual Mtl* GetMtl() const = 0;
    virtual void SetMtl(Mtl* mtl) = 0;
  };

  class SubtreeItemData;

  // One per distinct material.
  class ListItemData : public ItemDataTmpl {
   public:
    enum { OFFERED = 0, SELECTED = 2 };
    explicit ListItemData(Mtl* mtl) : mtl(mtl), flags(5) {}
    Mtl* GetMtl() const override { return mtl; }
    void SetMtl(Mtl* m) override { mtl = m; }

    Mtl* mtl;
    BitArray flags;
    SubtreeItemData* first = nullptr;  // chain of the tree nodes showing this material
  };

  // One per tree node.
  class SubtreeItemData : public ItemDataTmpl {
   public:
    enum { VISIBLE = 1 };
    explicit SubtreeItemData(ListItemData* item) : flags(5), item(item) {}
    Mtl* GetMtl() const override { return item->GetMtl(); }
    void SetMtl(Mtl* m) override { item->SetMtl(m); }

    BitArray flags;
    ListItemData* item;
    SubtreeItemData* next = nullptr;
  };

  using Node = SubtreeItem<SubtreeItemData>;

  explicit SelectMaterialDialog(SelectMaterialDialogCallback* callback);
  SelectMaterialDialog(const SelectMaterialDialog&) = delete;
  SelectMaterialDialog& operator=(const SelectMaterialDialog&) = delete;
  virtual ~SelectMaterialDialog();

  // Collects the materials of node and its descendants (call with the scene's root).
  void AddNodeMaterials(INode* node);
  // A top-level, offered item of mtl alone, without asking the callback.
  void AddExtraMaterial(Mtl* mtl);
  ListItemData* FindItem(Mtl* mtl) const;
  BitArray GetFilterBits() const { return filter_; }
  // Filled by OK; valid until the dialog is destroyed.
  const std::vector<Mtl*>& GetResult() const { return result_; }

  int GetListMode() const { return listMode_; }
  int GetSortMode() const { return sortMode_; }
  HWND GetHWnd() const { return window_; }
  // The tree node being filtered and its parent, while AcceptMaterial is asked.
  Node* GetFilterNode() const { return filterNode_; }
  Node* GetFilterParent() const { return filterParent_; }
  // The root of the material tree (without data) and the items, for whoever reads them.
  const Node& GetRoot() const { return root_; }
  const std::vector<ListItemData*>& GetItems() const { return items_; }

  // 1 after OK, 2 after Cancel or closing (-1 when the window cannot be made).
  virtual INT_PTR DoModal();
  virtual INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual BOOL OnInitDialog(HWND window);
  virtual void OnCommand(int id, int code);
  virtual void OnSize();
  virtual void OnGetMinMaxInfo(MINMAXINFO* info);
  virtual void OnClose();
  virtual void OnDestroy();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnShowSubtree();
  virtual void OnSortByName();
  virtual void OnSortByType();
  virtual void SelectAll();
  virtual void SelectNone();
  virtual void InvertSelection();
  virtual void OnFilterCheck(int box);
  virtual void OnListNotify(int code);
  virtual void SetupLayout();
  virtual void RefreshView();
  virtual void UpdateFilterCheck(int box);
  virtual void FillFlatList();
  virtual void FillTreeList();
  virtual void SyncSelection(bool refresh);

 private:
  // One laid-out control, measured when the entry is made.
  struct LayoutEntry {
    HWND control;
    int anchors;  // 1 left fixed, 2 top fixed, 4 width stretches, 8 height stretches
    int x, y, w, h;
    int clientW, clientH;
  };
  enum { ANCHOR_LEFT = 1, ANCHOR_TOP = 2, STRETCH_W = 4, STRETCH_H = 8 };

  Node* MakeNode(Node* parent, Mtl* mtl, int state);
  void AddMaterialTree(Node* parent, Mtl* mtl, int state);
  void FilterPass();
  void AddLayout(HWND control, int anchors);
  void ApplyLayout(const LayoutEntry& entry);
  ListItemData* RowItem(int row) const;

  int listMode_ = 1;
  int sortMode_ = 0;
  HWND window_ = nullptr;
  BitArray filter_;
  std::vector<Mtl*> result_;
  SelectMaterialDialogCallback* callback_;
  Interface* ip_;
  std::vector<ListItemData*> items_;
  Node* filterNode_ = nullptr;
  Node* filterParent_ = nullptr;
  Node root_;
  HWND list_ = nullptr;
  int minWidth_ = 0, minHeight_ = 0;
  std::vector<LayoutEntry> layout_;
};
