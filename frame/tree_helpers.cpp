#include "frame/tree_helpers.h"

#include <algorithm>
#include <unordered_set>

namespace {

Mtl* AsMtl(Animatable* object) {
  return object && object->SuperClassID() == MATERIAL_CLASS_ID ? static_cast<Mtl*>(object)
                                                              : nullptr;
}

// Depth first, pre-order, each material once. Trees may share sub-materials (and damaged
// files may even loop), so a walk that followed every slot could take exponential time.
// The walks keep their own stack: a chain of nested materials must not exhaust the
// thread's.
template <class Visit>
void WalkMtlsOnce(Mtl* root, std::unordered_set<Mtl*>& seen, Visit visit) {
  std::vector<Mtl*> stack;
  if (root) stack.push_back(root);
  std::vector<Mtl*> subs;
  while (!stack.empty()) {
    Mtl* mtl = stack.back();
    stack.pop_back();
    if (!seen.insert(mtl).second) continue;
    subs.clear();
    if (!visit(mtl, subs)) continue;
    // Reversed, so that the first sub-material is taken next.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
      if (*it) stack.push_back(*it);
  }
}

void AllSubMtls(Mtl* mtl, std::vector<Mtl*>& subs) {
  for (int i = 0, n = mtl->NumSubMtls(); i < n; ++i) subs.push_back(AsMtl(mtl->GetSubMtl(i)));
}

void CollectInto(Mtl* mtl, MtlList& list, std::unordered_set<Mtl*>& seen) {
  WalkMtlsOnce(mtl, seen, [&](Mtl* m, std::vector<Mtl*>& subs) {
    list.AddMtl(m);
    AllSubMtls(m, subs);
    return true;
  });
}

}  // namespace

void CollectMtlTree(Mtl* mtl, MtlList& list) {
  std::unordered_set<Mtl*> seen;
  CollectInto(mtl, list, seen);
}

void CollectNodeMtls(INode* node, MtlList& list) {
  if (!node) return;
  std::unordered_set<Mtl*> seen;  // shared by the nodes: a material's tree is walked once
  // Nodes in pre-order, children in index order, without recursion: hierarchies from
  // files can be thousands of levels deep.
  std::vector<INode*> stack{node};
  while (!stack.empty()) {
    INode* n = stack.back();
    stack.pop_back();
    CollectInto(n->GetMtl(), list, seen);
    for (int i = n->NumberOfChildren() - 1; i >= 0; --i)
      if (INode* child = n->GetChildNode(i)) stack.push_back(child);
  }
}

void EnumMtlTree(Animatable* object, ForAllMtlsCallback& callback, int subIndex) {
  std::unordered_set<Mtl*> seen;
  WalkMtlsOnce(AsMtl(object), seen, [&](Mtl* mtl, std::vector<Mtl*>& subs) {
    if (!callback.Proc(mtl)) return false;
    const int n = mtl->NumSubMtls();
    if (mtl->IsMultiMtl() && subIndex >= 0) {
      // No wrap-around: an index past the end visits nothing.
      if (subIndex < n) subs.push_back(AsMtl(mtl->GetSubMtl(subIndex)));
    } else {
      AllSubMtls(mtl, subs);
    }
    return true;
  });
}

int GetMaxSubMtlCount(Animatable* object) {
  Mtl* root = AsMtl(object);
  if (!root) return 0;
  // The deepest index any material of the tree takes: its own slots for a multi-material.
  int count = 1;
  std::unordered_set<Mtl*> seen;
  WalkMtlsOnce(root, seen, [&](Mtl* mtl, std::vector<Mtl*>& subs) {
    if (mtl->IsMultiMtl()) count = std::max(count, mtl->NumSubMtls());
    AllSubMtls(mtl, subs);
    return true;
  });
  return count;
}

int CallRecursive(Texmap* map, TimeValue t) {
  if (!map) return 1;
  // Pre-order, each map once: maps may share sub-maps (see WalkMtlsOnce).
  std::vector<Texmap*> stack{map};
  std::unordered_set<Texmap*> seen;
  while (!stack.empty()) {
    Texmap* m = stack.back();
    stack.pop_back();
    if (!seen.insert(m).second) continue;
    if (!m->LoadMapFiles(t)) return 0;
    for (int i = m->NumSubTexmaps() - 1; i >= 0; --i)
      if (Texmap* sub = m->GetSubTexmap(i); sub && m->SubTexmapOn(i)) stack.push_back(sub);
  }
  return 1;
}

void AppendNodeDescendants(INodeList& list, INode* node) {
  if (!node) return;
  // Pre-order without recursion, as above.
  std::vector<INode*> stack;
  for (int i = node->NumberOfChildren() - 1; i >= 0; --i) stack.push_back(node->GetChildNode(i));
  while (!stack.empty()) {
    INode* child = stack.back();
    stack.pop_back();
    if (!child) continue;
    list.push_back(child);
    for (int i = child->NumberOfChildren() - 1; i >= 0; --i)
      stack.push_back(child->GetChildNode(i));
  }
}

void ExpandGroupHeads(INodeList& list) {
  // The bound is re-read every round: appended entries are visited too, so members of a
  // nested group are appended once more when the loop reaches the nested head.
  for (size_t i = 0; i < list.size(); ++i) {
    INode* node = list[i];
    if (node && node->IsGroupHead()) AppendNodeDescendants(list, node);
  }
}
