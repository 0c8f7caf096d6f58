// Map channels along lines: per render instance, the map channels that its line sets'
// brush maps need and the vertex normal, stored at both ends of every edge segment.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "hmath.h"

class LineEngine;
class LinesetAssignment;
class RenderInstance;
class SCLine3D;

constexpr int kUVWNormalChannel = 100;  // after the 100 map channels
constexpr int kUVWChannelBits = 101;

class UVWInstance {
 public:
  UVWInstance();
  virtual ~UVWInstance();
  UVWInstance(const UVWInstance&) = delete;
  UVWInstance& operator=(const UVWInstance&) = delete;

  // 1 when done (also without a mesh).
  int Setup(RenderInstance* inst, int index, LineEngine* engine,
            const LinesetAssignment& assignment);
  void Clear();
  // The new record's index, -1 when the segment carries no map data. pointA and pointB are
  // the camera-space ends; face the mesh face the segment lies on.
  int AddSegment(RenderInstance* inst, const Point3& pointA, const Point3& pointB, int face);

  // Attaches this instance and record recordIndex to the line shade context, its end A as
  // the walk start (end B when walkBackwards); without a pool or a record the context is
  // detached.
  void GetSegmentData(SCLine3D* context, int recordIndex, bool walkBackwards) const;

  bool NeedsChannels() const { return count_ > 0; }
  bool NeedsNormals() const { return needsNormals_ != 0; }
  int ChannelCount() const { return count_; }
  const std::vector<int>& Channels() const { return channels_; }
  // Position of a channel within a record end, -1 when not stored.
  int Slot(int channel) const {
    return channel >= 0 && channel < kUVWChannelBits ? slots_[channel] : -1;
  }
  // The three floats of a channel at one end (0 = A, 1 = B) of record i; null when absent.
  const float* Value(int record, int end, int channel) const;
  const Box3& ObjectBox() const { return obBox_; }
  const Matrix3& CamToObj() const { return camToObj_; }
  const Matrix3& ObjToCam() const { return objToCam_; }

 private:
  int needsNormals_ = 0;
  // The records, 2 × count_ × 3 floats each: grown as segments come, so that the many
  // instances of a frame with few segments each take little memory and no set-up.
  std::vector<float> values_;
  int32_t records_ = 0;
  std::bitset<kUVWChannelBits> set_;
  int slots_[kUVWChannelBits] = {};
  std::vector<int> channels_;
  int count_ = 0;
  Box3 obBox_;
  Matrix3 camToObj_, objToCam_;
};
