// The line pass of a frame (after the renderer, before the effects) and the whole pipeline
// into a bitmap for reflection views.
#pragma once

#include <vector>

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
