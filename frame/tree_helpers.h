// Walks of the host's material trees, node hierarchies and texture-map trees.
#pragma once

#include "htime.h"
#include "inode.h"
#include "mtl.h"

// Callback of EnumMtlTree: nonzero goes on into the material's sub-materials.
class ForAllMtlsCallback {
 public:
  virtual ~ForAllMtlsCallback() = default;
  virtual int Proc(Mtl* mtl) = 0;
};

// Adds mtl and, depth first in index order, every sub-material to list (each once).
void CollectMtlTree(Mtl* mtl, MtlList& list);
// CollectMtlTree of the node's material, then of every descendant's, children in order.
void CollectNodeMtls(INode* node, MtlList& list);
// Calls back for object when it is a material, then for its sub-materials: of a
// multi-material only the one at subIndex (all when subIndex < 0), of others all of them.
void EnumMtlTree(Animatable* object, ForAllMtlsCallback& callback, int subIndex);
// The number of sub-material slots an index into object's material tree needs.
int GetMaxSubMtlCount(Animatable* object);
// Has map and every switched-on sub-map, depth first, load its files for t; 0 at the
// first failure.
int CallRecursive(Texmap* map, TimeValue t);
// Appends the descendants of every group head in the list, the appended entries included.
void ExpandGroupHeads(INodeList& list);
// Appends every child of node, each followed at once by its own descendants.
void AppendNodeDescendants(INodeList& list, INode* node);
