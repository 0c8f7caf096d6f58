/*
 * Starts and clears a brush drawing unit. Setup resets first, keeps the line set's brush for
 * (visibility, slot) only when the record pool initialises, and otherwise resets again and returns
 * 0.
 */
#include "engine/strokes/draw_brush.h"

#include "engine/line_engine.h"
#include "lines/lineset.h"

Zvr3DrawBrush::~Zvr3DrawBrush() { Reset(); }

void Zvr3DrawBrush::Reset() {
  work_ = nullptr;
  brush_ = nullptr;
  detail_ = nullptr;
  records_.Release();
  DropStrokes();
}

int Zvr3DrawBrush::Setup(LinesetWork* work, int visibility, int slot, TimeValue t) {
  Reset();
  Zvr3Brush* brush = work && work->lineset ? work->lineset->GetBrush(visibility, slot, t) : nullptr;
  if (!brush || !records_.InitFixed()) {
    Reset();
    return 0;
  }
  work_ = work;
  visibility_ = visibility;
  firstSlot_ = slot;
  brush_ = brush;
  return 1;
}
