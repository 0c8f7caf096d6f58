// The line engine of one line effect: builds a frame's edges, links them into strokes and
// draws the strokes onto a bitmap. Its stages run under the engine's own lock.
#pragma once

#include "frame/utilities.h"
#include "htime.h"
#include "notify.h"

class Bitmap;
class CheckAbortCallback;
class RenderGlobalContext;
class Zvr3Line;
struct LineDrawOptions;

class LineEngine {
 public:
  // Follows the host's pre-render-frame notification, which empties the engine.
  LineEngine();
  ~LineEngine();
  LineEngine(const LineEngine&) = delete;
  LineEngine& operator=(const LineEngine&) = delete;

  // Forgets the frame: owner, line-set work, map records and material line data.
  void Clear();
  static void OnPreRenderFrame(void* param, NotifyInfo* info);

  // stages, in frame order: build once, then link, then draw any number of times
  int BuildEdges(Zvr3Line* effect, TimeValue t, RenderGlobalContext* gc, CheckAbortCallback* cb,
                 const LineDrawOptions* options);
  int LinkEdges(TimeValue t, CheckAbortCallback* cb);
  int DrawLines(TimeValue t, Bitmap* bm, CheckAbortCallback* cb, const LineDrawOptions* options);

  // The effect whose edges the engine holds; null while empty.
  Zvr3Line* GetOwner() const { return owner_; }

 private:
  CriticalSectionHolder lock_;
  Zvr3Line* owner_ = nullptr;
};
