/*
 * Gathers, per render instance, the map channels its line sets' brush maps require, plus a
 * vertex-normal channel, and stores their interpolated values at both ends of each edge segment.
 * Setup must run first: it sets count_ and the channel-to-slot table. AddSegment then appends one
 * record of 2 × count_ × 3 floats per segment, end A before end B, each end holding its channels
 * in ascending channel order. Value and GetSegmentData read records back by index.
 */
#include "engine/edges/map_channels.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/line_engine.h"
#include "engine/line_shade_context.h"
#include "engine/lineset_assignment.h"
#include "lines/brush.h"
#include "lines/line_effect.h"
#include "render.h"

// -1 in every slot means no channel is stored until Setup assigns slots.
UVWInstance::UVWInstance() { std::fill(std::begin(slots_), std::end(slots_), -1); }

UVWInstance::~UVWInstance() { Clear(); }

void UVWInstance::Clear() {
  // Assigning a fresh vector gives the memory back, which clear() alone would keep.
  values_ = std::vector<float>();
  records_ = 0;
  needsNormals_ = 0;
  count_ = 0;
  set_.reset();
  std::fill(std::begin(slots_), std::end(slots_), -1);
  channels_.clear();
}

int UVWInstance::Setup(RenderInstance* inst, int index, LineEngine* engine,
                       const LinesetAssignment& assignment) {
  // Returns before any reset, so a call without a mesh leaves the earlier box, matrices and
  // records in place.
  if (!inst || !inst->mesh) return 1;
  obBox_ = inst->obBox;
  camToObj_ = inst->camToObj;
  objToCam_ = inst->objToCam;
  values_.clear();
  records_ = 0;
  needsNormals_ = 0;
  count_ = 0;
  set_.reset();

  // The node's line set comes first, then those of its sub-materials; repeated line sets only
  // repeat the lookup, since brushes are deduplicated below.
  std::vector<int> linesets;
  if (const LinesetAssignment::Instance* rec = assignment.Get(index)) {
    linesets.push_back(rec->nodeLineset);
    linesets.insert(linesets.end(), rec->subMtlLinesets.begin(), rec->subMtlLinesets.end());
  }
  std::vector<Zvr3Brush*> brushes;
  for (int ls : linesets) {
    const LinesetWork* work = engine ? engine->GetWork(ls) : nullptr;
    if (!work || !work->lineset) continue;
    // Only reference slots from kRefFirstBrush on are scanned, and a brush shared by two line sets
    // is kept once.
    for (int r = kRefFirstBrush; r < kLinesetNumRefs; ++r) {
      ReferenceTarget* target = work->lineset->GetReference(r);
      if (!IsZvr3Brush(target)) continue;
      auto* brush = static_cast<Zvr3Brush*>(target);
      if (std::find(brushes.begin(), brushes.end(), brush) == brushes.end())
        brushes.push_back(brush);
    }
  }
  for (Zvr3Brush* brush : brushes) {
    for (int i = 0, n = brush->NumSubTexmaps(); i < n; ++i) {
      Texmap* map = brush->GetSubTexmap(i);
      if (!map) continue;
      // Any brush map at all makes normals needed, even one that requires no map channel.
      needsNormals_ = 1;
      MapChannelSet mapReq, bumpReq;
      map->MappingsRequired(0, mapReq, bumpReq);
      for (int c = 0; c < MAX_MESHMAPS; ++c)
        if (mapReq[c]) set_[c] = true;
    }
  }
  // Requested channels the mesh does not support are dropped, so count_ counts only channels that
  // can be filled.
  for (int c = 0; c < MAX_MESHMAPS; ++c) {
    if (!set_[c]) continue;
    if (inst->mesh->mapSupport(c))
      ++count_;
    else
      set_[c] = false;
  }
  if (needsNormals_) {
    set_[kUVWNormalChannel] = true;
    ++count_;
  }
  // Slots follow ascending channel number, with the normal channel (100) last; e.g. channels 1 and
  // 3 plus normals give slots 0, 1 and 2 and count_ 3.
  if (count_ > 0) {
    std::fill(std::begin(slots_), std::end(slots_), -1);
    channels_.clear();
    for (int c = 0; c < kUVWChannelBits; ++c) {
      if (!set_[c]) continue;
      slots_[c] = int(channels_.size());
      channels_.push_back(c);
    }
  }
  return 1;
}

int UVWInstance::AddSegment(RenderInstance* inst, const Point3& pointA, const Point3& pointB,
                            int face) {
  // Records stop at INT32_MAX so the index still fits an int; a failed grow leaves values_ and
  // records_ unchanged.
  if (!inst || !inst->mesh || count_ <= 0 || records_ == INT32_MAX) return -1;
  // Six floats per channel: three at each of the two ends.
  const size_t size = size_t(count_) * 6;
  try {
    values_.resize(values_.size() + size);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const int index = records_++;
  float* values = values_.data() + size_t(index) * size;
  const Mesh& mesh = *inst->mesh;
  const Point3 ends[2] = {pointA, pointB};
  for (int e = 0; e < 2; ++e) {
    // Barycentric weights are taken in object space, so the camera-space end is first moved there
    // with the camToObj_ saved by Setup.
    Point3 b = mesh.BaryCoords(face, camToObj_.PointTransform(ends[e]));
    // A point on a corner takes that corner's values exactly.
    if (b.x > 0.999999f)
      b = Point3(1, 0, 0);
    else if (b.y > 0.999999f)
      b = Point3(0, 1, 0);
    else if (b.z > 0.999999f)
      b = Point3(0, 0, 1);
    // End B starts after end A's count_ × 3 floats.
    float* out = values + size_t(e) * count_ * 3;
    for (int s = 0; s < count_; ++s) {
      const int c = channels_[s];
      Point3 v(0, 0, 0);
      if (c < kUVWNormalChannel) {
        const MapFace* mf = mesh.mapFaces(c);
        const Point3* mv = mesh.mapVerts(c);
        const int nmv = mesh.getNumMapVerts(c);
        // A face or map vertex out of range leaves the value at zero instead of reading past the
        // arrays.
        if (mf && mv && face >= 0 && face < mesh.getNumMapFaces(c)) {
          const MapFace& m = mf[face];
          if (int(m.v[0]) < nmv && int(m.v[1]) < nmv && int(m.v[2]) < nmv)
            v = mv[m.v[0]] * b.x + mv[m.v[1]] * b.y + mv[m.v[2]] * b.z;
        }
      } else {
        // Normal channel: the face's three vertex normals blended with the same weights.
        v = inst->GetFaceVertNormal(face, 0) * b.x + inst->GetFaceVertNormal(face, 1) * b.y +
            inst->GetFaceVertNormal(face, 2) * b.z;
      }
      out[3 * s] = v.x;
      out[3 * s + 1] = v.y;
      out[3 * s + 2] = v.z;
    }
  }
  return index;
}

const float* UVWInstance::Value(int record, int end, int channel) const {
  const int slot = Slot(channel);
  if (record < 0 || record >= records_ || slot < 0 || end < 0 || end > 1) return nullptr;
  // E.g. count_ 2, record 3, end 1, slot 1: (3 × 2 + 1) × 2 × 3 + 1 × 3 = 45.
  return values_.data() + (size_t(record) * 2 + size_t(end)) * count_ * 3 + size_t(slot) * 3;
}

void UVWInstance::GetSegmentData(SCLine3D* context, int recordIndex, bool walkBackwards) const {
  if (!context) return;
  // The record stride is count_ × 6, as in AddSegment.
  const float* values =
      count_ > 0 && recordIndex >= 0 && recordIndex < records_
          ? values_.data() + size_t(recordIndex) * count_ * 6
          : nullptr;
  if (!values) {
    context->DetachSegment();
    return;
  }
  const float* endA = values;
  const float* endB = values + size_t(count_) * 3;
  // Swapping the ends lets a line walked from B to A read its start values first.
  if (walkBackwards)
    context->AttachSegment(this, endB, endA);
  else
    context->AttachSegment(this, endA, endB);
}
