// What the select-by-name dialogs of the object lists' Add and Delete buttons share, in the
// line effect's rollout and in the line-functions sub-material's: several nodes at a time,
// hidden and frozen ones offered too, the chosen nodes handed to proc, and the object-list
// titles.
#pragma once

#include "hostui.h"

class ObjectListPickCallback : public HitByNameDlgCallback {
 public:
  // remove: the Delete button's title and button text.
  explicit ObjectListPickCallback(bool remove) : remove_(remove) {}
  const TCHAR* dialogTitle() override;
  const TCHAR* buttonText() override;
  BOOL singleSelect() override { return FALSE; }
  BOOL useFilter() override { return TRUE; }
  int filter(INode* node) override { return FilterNode(node); }
  BOOL useProc() override { return TRUE; }
  BOOL doCustomHilite() override { return FALSE; }
  BOOL showHiddenAndFrozen() override { return TRUE; }

  // Non-zero offers the node.
  virtual int FilterNode(INode* node) = 0;

 private:
  bool remove_;
  MSTR title_, button_;
};

// A node an object list can take at all: no group member; a group head, or an object that
// renders or turns into patches.
bool IsListableObjectNode(INode* node);
