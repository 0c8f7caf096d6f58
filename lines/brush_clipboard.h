// The brush clipboard: one module-wide holder of the copied brush or brush detail itself
// (not a copy), emptied before a reset, an open and a new scene.
#pragma once

#include "ref.h"

// Holds object (or nothing for null); holding is never an undoable edit.
void BrushClipboardSet(ReferenceTarget* object);
// The held object, or null.
ReferenceTarget* BrushClipboardGet();
// A copy of the held object with everything it references, or null.
ReferenceTarget* BrushClipboardClone();
void BrushClipboardClear();
