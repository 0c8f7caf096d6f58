// A drawing unit: one brush of one line set and one visibility. It collects the edge
// records the edge stages assign to its brush; linking and drawing follow in later stages.
#pragma once

#include <vector>

#include "engine/edges/record_pool.h"
#include "engine/strokes/stroke_linking.h"
#include "htime.h"

class Zvr3Brush;
class Zvr3BrushDetail;
class CheckAbortCallback;
struct LinesetWork;

class Zvr3DrawBrush {
 public:
  Zvr3DrawBrush() = default;
  virtual ~Zvr3DrawBrush();
  Zvr3DrawBrush(const Zvr3DrawBrush&) = delete;
  Zvr3DrawBrush& operator=(const Zvr3DrawBrush&) = delete;

  // Forgets work record and brush and frees every record.
  virtual void Reset();
  // 1 when the line set answers a brush for (visibility, slot) and the pool is ready;
  // otherwise Reset and 0.
  int Setup(LinesetWork* work, int visibility, int slot, TimeValue t);
  // Links the records into strokes (kept while the link settings stay); 1 when the unit
  // holds valid strokes, 0 after an abort or a failed allocation (no strokes then).
  int LinkStrokes(TimeValue t, CheckAbortCallback* abort, float sizeFactor);
  const std::vector<LinkedStroke>& Strokes() const { return strokes_; }
  // Per record: the next record of its stroke with bit 31 for a backwards walk.
  const std::vector<uint32_t>& NextRecords() const { return next_; }
  const StrokeLinkCache& LinkCache() const { return cache_; }

  LinesetWork* GetWork() const { return work_; }
  Zvr3Brush* GetBrush() const { return brush_; }
  int GetVisibility() const { return visibility_; }
  int GetFirstSlot() const { return firstSlot_; }
  RecordPool& Records() { return records_; }
  const RecordPool& Records() const { return records_; }
  int RecordCount() const { return records_.Count(); }

 protected:
  LinesetWork* work_ = nullptr;
  Zvr3Brush* brush_ = nullptr;
  Zvr3BrushDetail* detail_ = nullptr;
  int visibility_ = 0;
  int firstSlot_ = 0;
  RecordPool records_;
  std::vector<LinkedStroke> strokes_;
  std::vector<uint32_t> next_;
  bool linked_ = false;
  StrokeLinkCache cache_;
  int blend_ = 0;

 private:
  void DropStrokes();
};
