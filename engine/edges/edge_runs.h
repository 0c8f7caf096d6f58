// Turns the samples of one clipped segment into EdgePoint records: one record per run of
// equal samples, appended to the unit its visibility and kind choose.
#pragma once

#include "engine/edges/edge_unit.h"
#include "engine/edges/hidden_lines.h"
#include "engine/edges/map_channels.h"
#include "engine/lineset_assignment.h"

class EdgeRunWriter {
 public:
  EdgeRunWriter(int instance, int otherInstance, UVWInstance* uvw,
                PartialRenderParamInstance* mtlLine, RenderInstance* inst)
      : instance_(instance), other_(otherInstance), uvw_(uvw), mtlLine_(mtlLine), inst_(inst) {}

  // pickUnit(hidden, outline, kind&) names the unit and kind of a valid run, or null.
  // chain: consecutive records of one unit carry the continuation bits.
  template <typename PickUnit>
  void WriteRuns(const Point2& a, const Point2& b, const Point3& p0, const Point3& p1,
                 const SampleBits& bits, bool bitsVisible, bool bitsHidden, int ownerFace,
                 int ownerMatID, bool chain, PickUnit&& pickUnit) {
    const LineCamera& cam = GetLineEngineGlobals().camera;
    const int t = bits.count;
    if (t <= 0) return;
    const bool probe = !bits.outline.empty();
    auto state = [&](int i) {
      const int h = bits.hidden[i];
      const int v = bits.valid[i] && (h ? bitsHidden : bitsVisible) ? 1 : 0;
      const int o = probe ? bits.outline[i] : 0;
      return h | v << 1 | o << 2;
    };
    int mtlIndex = mtlLine_ ? mtlLine_->GetLineMtlSubIndex(ownerMatID) : 0xFFFF;
    EdgePoint rec;
    rec.flags = 0;
    rec.mtlLineIndex = int16_t(mtlIndex);
    rec.instance = instance_;
    rec.otherInstance = other_;
    Point2 start = a;
    float z0 = p0.z;
    EdgeUnit* prevUnit = nullptr;
    int current = state(0);
    for (int i = 1; i <= t; ++i) {
      int next = 0;
      if (i < t) {
        next = state(i);
        if (next == current) continue;
      }
      Point2 end;
      float z1;
      if (i == t) {
        end = b;
        z1 = p1.z;
      } else {
        const float s = float(i) / float(t);
        end = a + (b - a) * s;
        z1 = DepthAtFraction(cam, p0.z, p1.z, s);
      }
      EdgeUnit* unit = nullptr;
      uint16_t kind = 0;
      if (current & 2) unit = pickUnit(current & 1, (current >> 2) & 1, kind);
      if (unit) {
        rec.flags = kind;
        RecordPool& pool = unit->Records();
        EdgePoint* last = nullptr;
        if (chain && unit == prevUnit) {
          rec.flags |= EDGEPT_CONTINUES_PREV;
          last = static_cast<EdgePoint*>(pool.LastRecord());
        }
        rec.p0 = start;
        rec.p1 = end;
        rec.z0 = z0;
        rec.z1 = z1;
        rec.uvwIndex = -1;
        if (uvw_ && uvw_->NeedsChannels())
          rec.uvwIndex = uvw_->AddSegment(inst_, UnprojectFromScreen(cam, start, z0),
                                          UnprojectFromScreen(cam, end, z1), ownerFace);
        // The previous record is marked only once its continuation is stored.
        if (pool.Append(rec)) {
          if (last) last->flags |= EDGEPT_CONTINUED;
          prevUnit = unit;
        } else {
          prevUnit = nullptr;
        }
      } else {
        prevUnit = nullptr;
      }
      start = end;
      z0 = z1;
      current = next;
    }
  }

 private:
  int instance_, other_;
  UVWInstance* uvw_;
  PartialRenderParamInstance* mtlLine_;
  RenderInstance* inst_;
};
