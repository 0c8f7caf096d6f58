#include "frame/tree_helpers.h"

#include <algorithm>

void CollectMtlTree(Mtl* mtl, MtlList& list) {
  if (!mtl) return;
  list.AddMtl(mtl);
  for (int i = 0, n = mtl->NumSubMtls(); i < n; ++i) CollectMtlTree(mtl->GetSubMtl(i), list);
}

void CollectNodeMtls(INode* node, MtlList& list) {
  if (!node) return;
  CollectMtlTree(node->GetMtl(), list);
  for (int i = 0, n = node->NumberOfChildren(); i < n; ++i)
    CollectNodeMtls(node->GetChildNode(i), list);
}

void EnumMtlTree(Animatable* object, ForAllMtlsCallback& callback, int subIndex) {
  if (!object || object->SuperClassID() != MATERIAL_CLASS_ID) return;
  Mtl* mtl = static_cast<Mtl*>(object);
  if (!callback.Proc(mtl)) return;
  const int n = mtl->NumSubMtls();
  if (mtl->IsMultiMtl() && subIndex >= 0) {
    // No wrap-around: an index past the end visits nothing.
    if (subIndex < n)
      if (Mtl* sub = mtl->GetSubMtl(subIndex)) EnumMtlTree(sub, callback, subIndex);
    return;
  }
  for (int i = 0; i < n; ++i)
    if (Mtl* sub = mtl->GetSubMtl(i)) EnumMtlTree(sub, callback, subIndex);
}

int GetMaxSubMtlCount(Animatable* object) {
  if (!object || object->SuperClassID() != MATERIAL_CLASS_ID) return 0;
  Mtl* mtl = static_cast<Mtl*>(object);
  int count = 1;
  for (int i = 0, n = mtl->NumSubMtls(); i < n; ++i)
    count = std::max(count, GetMaxSubMtlCount(mtl->GetSubMtl(i)));
  if (mtl->IsMultiMtl()) count = std::max(count, mtl->NumSubMtls());
  return count;
}

int CallRecursive(Texmap* map, TimeValue t) {
  if (!map) return 1;
  if (!map->LoadMapFiles(t)) return 0;
  for (int i = 0, n = map->NumSubTexmaps(); i < n; ++i) {
    Texmap* sub = map->GetSubTexmap(i);
    if (sub && map->SubTexmapOn(i) && !CallRecursive(sub, t)) return 0;
  }
  return 1;
}

void AppendNodeDescendants(INodeList& list, INode* node) {
  if (!node) return;
  for (int i = 0, n = node->NumberOfChildren(); i < n; ++i) {
    INode* child = node->GetChildNode(i);
    if (!child) continue;
    list.push_back(child);
    AppendNodeDescendants(list, child);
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
