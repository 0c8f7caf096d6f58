// What the tests of the rollouts that keep lists of scene objects and materials share: the
// rows of their list boxes, the pick dialogs answered by row names, and a scene of named
// nodes and materials to fill the lists from.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <tchar.h>
#include <vector>

#include "frame/strings.h"
#include "host.h"
#include "hostdlgids.h"
#include "hostui.h"
#include "module_text.h"
#include "primitives.h"
#include "resource.h"

using Texts = std::vector<MSTR>;

// Not drawn by the renderer and not convertible to anything.
class HelperObject : public Object {
 public:
  Class_ID ClassID() override { return Class_ID(0x7e57a001, 1); }
  SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Helper"); }
};

// The list's rows (only the selected ones when asked), tree indents dropped.
inline Texts Rows(HWND list, bool selectedOnly = false) {
  Texts rows;
  const int n = int(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    if (selectedOnly && SendMessage(list, LB_GETSEL, i, 0) <= 0) continue;
    MSTR text(size_t(SendMessage(list, LB_GETTEXTLEN, i, 0)), _T('\0'));
    SendMessage(list, LB_GETTEXT, i, LPARAM(text.data()));
    text.erase(0, text.find_first_not_of(_T(' ')));
    rows.push_back(text);
  }
  return rows;
}

inline Texts Sorted(Texts t) {
  std::sort(t.begin(), t.end());
  return t;
}

inline MSTR WindowText(HWND window) {
  TCHAR text[256] = {};
  GetWindowText(window, text, 256);
  return text;
}

// Selects the rows of those names in the node pick dialog's list.
inline void PickNodeRows(HWND dialog, const Texts& names) {
  HWND list = GetDlgItem(dialog, IDC_HOST_NODE_LIST);
  for (const MSTR& name : names) {
    const int row = int(SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name.c_str())));
    SendMessage(list, LB_SETSEL, TRUE, row);
  }
}

// Selects the rows of those names in the material selection dialog's tree the way a click
// does, so that the dialog hears of each.
inline void PickMtlRows(HWND dialog, const Texts& names) {
  HWND list = GetDlgItem(dialog, IDC_SELMTL_LIST);
  const Texts rows = Rows(list);
  for (const MSTR& name : names)
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == name) {
        SendMessage(list, LB_SETSEL, TRUE, LPARAM(i));
        SendMessage(list, LB_SETCARETINDEX, i, 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDC_SELMTL_LIST, LBN_SELCHANGE), LPARAM(list));
      }
}

// A rollout open in window: its controls by id, and nodes and materials made by name.
struct ListRolloutFixture : testing::Test {
  HWND Item(int id) { return GetDlgItem(window, id); }
  bool Enabled(int id) { return IsWindowEnabled(Item(id)) != FALSE; }
  void Click(int id) { SendMessage(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Item(id))); }
  INode* Node(const TCHAR* name, Object* object = nullptr, INode* parent = nullptr) {
    if (!object) object = new MeshObject();
    return GetCOREInterface()->CreateObjectNode(object, name, parent);
  }
  Mtl* Material(const TCHAR* name) {
    Mtl* m = new StdMtl();
    m->SetName(name);
    return m;
  }
  // "Box", the group head "Group" with its member "Member", and the empty group head
  // "EmptyGroup": object lists show only the box and the head with members.
  struct GroupedNodes {
    INode* box;
    INode* group;
    INode* member;
    INode* emptyGroup;
  };
  GroupedNodes GroupedScene() {
    GroupedNodes n{};
    n.box = Node(_T("Box"));
    n.group = Node(_T("Group"), new HelperObject());
    n.group->SetGroupHead(true);
    n.member = Node(_T("Member"), nullptr, n.group);
    n.member->SetGroupMember(true);
    n.emptyGroup = Node(_T("EmptyGroup"), new HelperObject());
    n.emptyGroup->SetGroupHead(true);
    return n;
  }

  HWND window = nullptr;
};
