// Which line set draws each render instance (and each sub-material index of its material),
// and the line-functions sub-materials whose colour replacements apply to its lines.
#pragma once

#include <unordered_map>
#include <vector>

#include "frame/reference_holder.h"
#include "hmath.h"
#include "htime.h"

class Animatable;
class INode;
class RenderGlobalContext;
class RenderInstance;
class Zvr3Line;

constexpr int kEdgeKindSlots = 11;  // EdgeKind slots 0 to 10

// The line-set assignment of every render instance of a frame, in instance order.
class LinesetAssignment {
 public:
  struct Instance {
    int nodeLineset = -1;               // index of the line set holding the node, -1 none
    std::vector<int> subMtlLinesets;    // per sub-material index: line-set index or -1
    bool edgeKindUse[kEdgeKindSlots] = {};
    bool needsObjectEdges = false;
    bool needsIsectEdges = false;

    // The line set of sub-material index i: the node's without entries, else entry i
    // modulo the entry count.
    int LinesetOf(int subIndex) const;
    void Reset();
  };

  LinesetAssignment() = default;
  LinesetAssignment(const LinesetAssignment&) = delete;
  LinesetAssignment& operator=(const LinesetAssignment&) = delete;

  // One record per render instance; 1 when done (also without instances), 0 when the
  // table cannot be allocated (the table is then empty).
  int Build(Zvr3Line* effect, RenderGlobalContext* gc, TimeValue t);
  // 0 without an effect, else 1; a missing instance or node leaves the record empty.
  // listed, when given, is the effect's IndexListedNodes: the node's line set is looked up in
  // it instead of searched for in the lists.
  static int SetupInstance(Instance& record, Zvr3Line* effect, RenderGlobalContext* gc, int i,
                           TimeValue t, const std::unordered_map<INode*, int>* listed = nullptr);
  void Clear();

  int Count() const { return int(records_.size()); }
  // Null outside the table.
  const Instance* Get(int i) const;
  // The instance needs intersection edges; 0 outside the table.
  int NeedsIntersectionEdges(int i) const;

 private:
  std::vector<Instance> records_;
};

// The line-set index that draws sub-material index k of mtl, given the best index b so far
// (-1 none): the lowest index among b and every line set whose materials hold a material
// on the walked path. -1 without an effect or for an object that is not a material.
int FindMtlLineset(Animatable* mtl, int k, Zvr3Line* effect, int b);

// One sub-material index's colour replacements, per edge-kind slot 0 to 10.
struct MtlLineEdgeParams {
  struct Kind {
    int enable = 0;
    float color[3] = {0, 0, 0};
    float amount = 0.0f;  // 0 to 1
  };
  Kind kinds[kEdgeKindSlots];
};

// Per render instance: the line-functions sub-material of each sub-material index, kept
// referenced while the engine holds the frame, and its replacements at the drawing time.
class PartialRenderParamInstance {
 public:
  PartialRenderParamInstance() = default;
  PartialRenderParamInstance(const PartialRenderParamInstance&) = delete;
  PartialRenderParamInstance& operator=(const PartialRenderParamInstance&) = delete;

  // Finds the line-functions sub-material of every sub-material index. Always 1.
  int Initialize(RenderInstance* inst);
  // Refreshes every record from its sub-material at t.
  void Evaluate(TimeValue t);
  void Clear();
  // Moves colour towards the replacement of (sub-material index, edge kind).
  void ApplyOverride(Color& color, int subIndex, int kind) const;
  // The replacement ApplyOverride would apply, or null when it would leave the colour.
  const MtlLineEdgeParams::Kind* FindOverride(int subIndex, int kind) const;
  // subIndex modulo the record count when a sub-material was found for it, else 0xFFFF.
  int GetLineMtlSubIndex(int subIndex) const;

  int Count() const { return int(params_.size()); }
  const MtlLineEdgeParams* Params(int i) const;
  ReferenceTarget* LineMtl(int i) { return lineMtls_.GetReference(i); }

 private:
  std::vector<MtlLineEdgeParams> params_;
  ReferenceHolder lineMtls_;
};
