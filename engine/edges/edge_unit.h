// A drawing unit as the edge stages see it: which line set, visibility and brush it draws
// for, and the pool its edge records go to. Linking and drawing the records is the strokes
// stage's (Zvr3DrawBrush), which the edge stages never see.
#pragma once

#include "engine/edges/record_pool.h"

class Zvr3Brush;
struct LinesetWork;

class EdgeUnit {
 public:
  EdgeUnit(const EdgeUnit&) = delete;
  EdgeUnit& operator=(const EdgeUnit&) = delete;

  LinesetWork* GetWork() const { return work_; }
  Zvr3Brush* GetBrush() const { return brush_; }
  int GetVisibility() const { return visibility_; }
  int GetFirstSlot() const { return firstSlot_; }
  RecordPool& Records() { return records_; }
  const RecordPool& Records() const { return records_; }
  int RecordCount() const { return records_.Count(); }

 protected:
  EdgeUnit() = default;
  // Units are owned and deleted as drawing units.
  ~EdgeUnit() = default;

  LinesetWork* work_ = nullptr;
  Zvr3Brush* brush_ = nullptr;
  int visibility_ = 0;
  int firstSlot_ = 0;
  RecordPool records_;
};
