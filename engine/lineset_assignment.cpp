/*
 * Works out, for every render instance of a frame, which line set draws the instance and each
 * sub-material index of its material, and which edge kinds those line sets have brushes for. Build
 * indexes the effect's listed nodes once, then SetupInstance takes the node's line set, lets
 * FindMtlLineset lower it per sub-material, and scans the brushes. PartialRenderParamInstance
 * holds the line-functions material found for each sub-material index; Evaluate must run after
 * Initialize to fill the colour replacements that FindOverride and ApplyOverride read.
 */
#include "engine/lineset_assignment.h"

#include <algorithm>
#include <new>
#include <unordered_set>
#include <vector>

#include "frame/tree_helpers.h"
#include "hold.h"
#include "lines/line_effect.h"
#include "lines/mtl_line.h"
#include "render.h"

// ---------------------------------------------------------------------------------------
// line-set assignment

int LinesetAssignment::Instance::LinesetOf(int subIndex) const {
  const int n = int(subMtlLinesets.size());
  if (n == 0) return nodeLineset;
  // Wraps indices in both directions: with 3 entries, 4 gives 1 and -1 gives 2.
  int i = subIndex % n;
  if (i < 0) i += n;
  return subMtlLinesets[i];
}

void LinesetAssignment::Instance::Reset() {
  nodeLineset = -1;
  subMtlLinesets.clear();
  std::fill(std::begin(edgeKindUse), std::end(edgeKindUse), false);
  needsObjectEdges = false;
  needsIsectEdges = false;
}

int LinesetAssignment::Build(Zvr3Line* effect, RenderGlobalContext* gc, TimeValue t) {
  Clear();
  // A negative instance count is clamped to 0 before it reaches resize.
  const int n = gc ? std::max(gc->NumRenderInstances(), 0) : 0;
  try {
    records_.resize(n);
    // Built once per frame so that each instance's node is a hash lookup rather than a search
    // through every line set's lists.
    std::unordered_map<INode*, int> listed;
    if (effect) effect->IndexListedNodes(listed);
    for (int i = 0; i < n; ++i) SetupInstance(records_[i], effect, gc, i, t, &listed);
  } catch (const std::bad_alloc&) {
    Clear();
    return 0;
  }
  return 1;
}

int LinesetAssignment::SetupInstance(Instance& record, Zvr3Line* effect, RenderGlobalContext* gc,
                                     int i, TimeValue t,
                                     const std::unordered_map<INode*, int>* listed) {
  record.Reset();
  if (!effect) return 0;
  RenderInstance* inst = gc ? gc->GetRenderInstance(i) : nullptr;
  // The record stays reset (no line set, no edges), but 1 lets Build go on to the next instance.
  if (!inst || !inst->node) return 1;

  if (listed) {
    const auto found = listed->find(Zvr3Line::ListedNode(inst->node));
    record.nodeLineset = found == listed->end() ? -1 : found->second;
  } else {
    record.nodeLineset = effect->IndexOfLineset(effect->FindLinesetOfNode(inst));
  }
  Mtl* mtl = inst->mtl;
  const int entries = GetMaxSubMtlCount(mtl);
  record.subMtlLinesets.assign(entries, -1);
  for (int k = 0; k < entries; ++k)
    record.subMtlLinesets[k] = FindMtlLineset(mtl, k, effect, record.nodeLineset);

  // At least one pass, so an instance without sub-material entries still scans the node's line set
  // through LinesetOf.
  for (int k = 0, n = std::max(entries, 1); k < n; ++k) {
    Zvr3Lineset* lineset = effect->getLineset(record.LinesetOf(k));
    if (!lineset) continue;
    for (int j = 0; j < kEdgeKindSlots; ++j) {
      if (record.edgeKindUse[j]) continue;
      if (lineset->GetBrush(LINE_VISIBLE, j, t) || lineset->GetBrush(LINE_HIDDEN, j, t))
        record.edgeKindUse[j] = true;
    }
  }
  // Intersection edges are tracked apart; object edges are needed when any other kind has a brush.
  record.needsIsectEdges = record.edgeKindUse[EDGE_ISECT];
  for (int j = 0; j < kEdgeKindSlots; ++j)
    if (j != EDGE_ISECT && record.edgeKindUse[j]) record.needsObjectEdges = true;
  return 1;
}

void LinesetAssignment::Clear() {
  records_.clear();
  // shrink_to_fit gives back the memory, not just the size.
  records_.shrink_to_fit();
}

const LinesetAssignment::Instance* LinesetAssignment::Get(int i) const {
  return i >= 0 && i < Count() ? &records_[i] : nullptr;
}

int LinesetAssignment::NeedsIntersectionEdges(int i) const {
  const Instance* record = Get(i);
  return record && record->needsIsectEdges ? 1 : 0;
}

int FindMtlLineset(Animatable* object, int k, Zvr3Line* effect, int b) {
  if (!effect || !object || object->SuperClassID() != MATERIAL_CLASS_ID) return -1;
  const int count = effect->getLinesetNum();
  // Each material of the walked tree once: trees may share sub-materials, and the lowest
  // claiming index does not depend on the order or the number of visits.
  std::vector<Mtl*> stack{static_cast<Mtl*>(object)};
  std::unordered_set<Mtl*> seen;
  while (!stack.empty()) {
    Mtl* mtl = stack.back();
    stack.pop_back();
    // seen stops a sub-material shared by several branches, or reached again through a cycle, from
    // being walked twice.
    if (!seen.insert(mtl).second) continue;
    // Downwards from just below the best so far, so the lowest claiming index wins.
    const int top = b < 0 ? count - 1 : std::min(b, count) - 1;
    for (int i = top; i >= 0; --i) {
      Zvr3Lineset* lineset = effect->getLineset(i);
      if (!lineset) continue;
      for (int j = 0, n = lineset->GetMtlCount(); j < n; ++j) {
        if (lineset->GetMtl(j) == mtl) {
          b = i;
          break;
        }
      }
    }
    const int subs = mtl->NumSubMtls();
    // A multi-material follows only sub-material k modulo its count (k = 5 with 3 subs gives 2);
    // other materials push all of their children.
    if (mtl->IsMultiMtl()) {
      if (subs <= 0) continue;
      int index = k % subs;
      if (index < 0) index += subs;
      if (Mtl* sub = mtl->GetSubMtl(index)) stack.push_back(sub);
      continue;
    }
    for (int i = 0; i < subs; ++i)
      if (Mtl* sub = mtl->GetSubMtl(i)) stack.push_back(sub);
  }
  return b;
}

// ---------------------------------------------------------------------------------------
// material line data

namespace {

// Puts the line-functions sub-material met for one sub-material index into the holder;
// the walk does not go below it.
class EnumMtlLineCallback : public ForAllMtlsCallback {
 public:
  EnumMtlLineCallback(ReferenceHolder& holder, int index) : holder_(holder), index_(index) {}
  int Proc(Mtl* mtl) override {
    if (!IsZvr3MtlLine(mtl)) return 1;
    // The reference change is made while the hold is suspended.
    HoldSuspend suspend;
    holder_.ReplaceReference(index_, mtl);
    return 0;
  }

 private:
  ReferenceHolder& holder_;
  int index_;
};

}  // namespace

int PartialRenderParamInstance::Initialize(RenderInstance* inst) {
  Clear();
  if (!inst || !inst->mtl) return 1;
  // One reference slot and one record per sub-material index keep the indices aligned; Evaluate
  // relies on the two counts agreeing.
  const int n = GetMaxSubMtlCount(inst->mtl);
  lineMtls_.SetNumRefs(n);
  params_.reserve(n);
  for (int i = 0; i < n; ++i) {
    params_.emplace_back();
    EnumMtlLineCallback callback(lineMtls_, i);
    EnumMtlTree(inst->mtl, callback, i);
  }
  return 1;
}

void PartialRenderParamInstance::Evaluate(TimeValue t) {
  // Counts that disagree mean the holder and records are out of step, so nothing is refreshed.
  if (Count() != lineMtls_.NumRefs()) return;
  for (int i = 0; i < Count(); ++i) {
    MtlLineEdgeParams& record = params_[i];
    // Reset first, so an index without a line-functions material ends disabled with amount 0.
    record = MtlLineEdgeParams();
    ReferenceTarget* target = lineMtls_.GetReference(i);
    if (!IsZvr3MtlLine(target)) continue;
    auto* lineMtl = static_cast<Zvr3MtlLine*>(target);
    for (int kind = 0; kind < kEdgeKindSlots; ++kind) {
      MtlLineEdgeParams::Kind& k = record.kinds[kind];
      k.enable = lineMtl->GetReplaceEnable(t, kind);
      const Color c = lineMtl->GetReplaceColor(t, kind);
      k.color[0] = c.r;
      k.color[1] = c.g;
      k.color[2] = c.b;
      // The material's amount is a percentage: 50 becomes 0.5.
      k.amount = lineMtl->GetReplaceAmount(t, kind) * 0.01f;
    }
  }
}

void PartialRenderParamInstance::Clear() {
  params_.clear();
  lineMtls_.SetNumRefs(0);
}

const MtlLineEdgeParams::Kind* PartialRenderParamInstance::FindOverride(int subIndex,
                                                                        int kind) const {
  // Only the low 16 bits are used, so -1 and 0xFFFF both become 65535, which is out of range for
  // any table with fewer entries.
  const unsigned index = unsigned(subIndex) & 0xFFFF;
  if (index >= unsigned(Count()) || kind < 0 || kind >= kEdgeKindSlots) return nullptr;
  const MtlLineEdgeParams::Kind& k = params_[index].kinds[kind];
  // A disabled or zero-amount replacement would not change the colour, so it is reported as none.
  return k.enable && k.amount != 0.0f ? &k : nullptr;
}

void PartialRenderParamInstance::ApplyOverride(Color& color, int subIndex, int kind) const {
  const MtlLineEdgeParams::Kind* o = FindOverride(subIndex, kind);
  if (!o) return;
  const MtlLineEdgeParams::Kind& k = *o;
  // Linear blend per channel: r = 0.2 moving towards 1.0 with amount 0.5 gives 0.6.
  color.r = color.r + (k.color[0] - color.r) * k.amount;
  color.g = color.g + (k.color[1] - color.g) * k.amount;
  color.b = color.b + (k.color[2] - color.b) * k.amount;
}

int PartialRenderParamInstance::GetLineMtlSubIndex(int subIndex) const {
  // The Count check comes before the modulo, so an empty table never divides by zero.
  if (subIndex < 0 || Count() == 0) return 0xFFFF;
  const int index = subIndex % Count();
  return const_cast<ReferenceHolder&>(lineMtls_).GetReference(index) ? index : 0xFFFF;
}

const MtlLineEdgeParams* PartialRenderParamInstance::Params(int i) const {
  return i >= 0 && i < Count() ? &params_[i] : nullptr;
}
