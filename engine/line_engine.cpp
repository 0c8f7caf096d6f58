#include "engine/line_engine.h"

#include "render.h"

LineEngine::LineEngine() { RegisterNotification(OnPreRenderFrame, this, NOTIFY_PRE_RENDERFRAME); }

LineEngine::~LineEngine() {
  UnRegisterNotification(OnPreRenderFrame, this, NOTIFY_PRE_RENDERFRAME);
  Clear();
}

void LineEngine::Clear() {
  CriticalSectionGuard guard(lock_.Get());
  owner_ = nullptr;
}

void LineEngine::OnPreRenderFrame(void* param, NotifyInfo* info) {
  auto* engine = static_cast<LineEngine*>(param);
  auto* gc = info ? static_cast<RenderGlobalContext*>(info->callParam) : nullptr;
  // Material-editor renders must not drop the frame the main render is drawing.
  if (engine && gc && !gc->inMtlEdit) engine->Clear();
}

int LineEngine::BuildEdges(Zvr3Line* effect, TimeValue t, RenderGlobalContext* gc,
                           CheckAbortCallback* cb, const LineDrawOptions* options) {
  if (!effect || !gc) return 0;
  if (gc->NumRenderInstances() <= 0 || (cb && cb->Check())) return 1;
  CriticalSectionGuard guard(lock_.Get());
  owner_ = nullptr;
  // Edge detection arrives with the engine's stages; until then a frame has nothing to draw.
  return 1;
}

int LineEngine::LinkEdges(TimeValue t, CheckAbortCallback* cb) {
  if (!owner_) return 0;
  if (cb && cb->Check()) return 1;
  CriticalSectionGuard guard(lock_.Get());
  return 1;
}

int LineEngine::DrawLines(TimeValue t, Bitmap* bm, CheckAbortCallback* cb,
                          const LineDrawOptions* options) {
  if (!owner_) return 0;
  if (cb && cb->Check()) return 1;
  CriticalSectionGuard guard(lock_.Get());
  return 1;
}
