/*
 * Supplies the select-by-name dialog's title and button text, chosen by remove_, and the test of
 * which nodes an object list can take at all.
 */
#include "lines/object_pick_callbacks.h"

#include "frame/strings.h"
#include "inode.h"
#include "object.h"
#include "resource.h"

namespace {
// The dialog keeps the pointer while it is open.
const TCHAR* KeepText(MSTR& keep, int id) {
  // A missing string becomes empty text.
  const TCHAR* s = GetString(id);
  keep = s ? s : _T("");
  return keep.c_str();
}
}  // namespace

const TCHAR* ObjectListPickCallback::dialogTitle() {
  return KeepText(title_, remove_ ? IDS_OBJECT_DELETE_TITLE : IDS_OBJECT_ADD_TITLE);
}

const TCHAR* ObjectListPickCallback::buttonText() {
  return KeepText(button_, remove_ ? IDS_OBJECT_DELETE_BUTTON : IDS_OBJECT_ADD_BUTTON);
}

// Null nodes and group members fail, and group heads pass. A node whose object reference is not an
// Object also passes. Any other node needs a base object that renders or converts to a patch.
bool IsListableObjectNode(INode* node) {
  if (!node || node->IsGroupMember()) return false;
  if (auto* object = dynamic_cast<Object*>(node->GetObjectRef()); object && !node->IsGroupHead()) {
    Object* base = object->FindBaseObject();
    if (!base || !(base->IsRenderable() || base->CanConvertToType(patchObjectClassID))) return false;
  }
  return true;
}
