// The line pass of a frame (after the renderer, before the effects) and the whole pipeline
// into a bitmap for reflection views.
#pragma once

#include <vector>

#include "hmath.h"
#include "htime.h"
#include "notify.h"

class Bitmap;
class RenderGlobalContext;
class Zvr3Line;
struct LineDrawOptions;

// Host notification 23: builds and links the edges of every active line effect.
void PostRenderFrameLines(void* param, NotifyInfo* info);
// Every active line effect's edges, strokes and drawing into bm.
void RenderLinesToBitmap(Bitmap* bm, RenderGlobalContext* gc, const LineDrawOptions* options);
// The render effects that are line effects and active at t, in list order.
std::vector<Zvr3Line*> CollectActiveLineEffects(TimeValue t);
// Whether the lines go anywhere besides the frame at t: an enabled line render element or
// an active file output.
bool LinesHaveOutputBesidesFrame(TimeValue t);

// Line render element pixels. Each does nothing when the two bitmaps differ in size.
// Every element pixel becomes the output pixel with alpha 0.
void CopyRenderOutputToElement(const Bitmap* output, Bitmap* element);
// Puts the background colour under the lines drawn over the output copy: uncovered pixels
// become the background, partly covered ones have the output replaced by it.
void CompositeElementBackground(const Bitmap* output, Bitmap* element, const AColor& background);
// Every element pixel becomes the background colour.
void FillElementBackground(Bitmap* element, const AColor& background);
