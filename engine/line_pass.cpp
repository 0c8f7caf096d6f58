#include "engine/line_pass.h"

#include <cstdio>
#include <string>

#include "engine/edges/render_context.h"
#include "engine/line_draw_options.h"
#include "engine/line_engine.h"
#include "engine/progress_dialog.h"
#include "frame/module.h"
#include "frame/text.h"
#include "hostlog.h"
#include "lines/line_effect.h"
#include "render.h"

namespace {

// Follows the post-render-frame notification from module load to unload.
struct LinePassRegistrar {
  LinePassRegistrar() { RegisterNotification(PostRenderFrameLines, nullptr, NOTIFY_POST_RENDERFRAME); }
  ~LinePassRegistrar() { UnRegisterNotification(PostRenderFrameLines, nullptr, NOTIFY_POST_RENDERFRAME); }
} linePassRegistrar;

std::string Utf8(const TCHAR* text) {
  const std::wstring w = ToWide(text);
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// One line per effect and frame for the host's verbose log.
void LogBuild(Zvr3Line* effect, TimeValue t, LineEngine* engine) {
  if (!GetHostVerbose()) return;
  const LineBuildStats& s = engine->GetBuildStats();
  const MSTR name = effect->GetName();
  static const char* const kKinds[] = {"", "outline", "object", "isect", "smooth", "matid", "normal"};
  std::string kinds;
  for (int k = 1; k <= 6; ++k) {
    char part[48];
    std::snprintf(part, sizeof(part), "%s%s %lld", kinds.empty() ? "" : ", ", kKinds[k],
                  s.kindRecords[k]);
    kinds += part;
  }
  char line[512];
  std::snprintf(line, sizeof(line),
                "lines: t=%d \"%s\": build %.1f ms (setup %.1f, masks %.1f, object edges %.1f, "
                "intersections %.1f), %d units, records %lld visible + %lld hidden (%s); "
                "link %.1f ms, %lld strokes (%lld closed)",
                int(t), Utf8(name.c_str()).c_str(), s.totalMs, s.setupMs, s.maskMs,
                s.objectMs, s.isectMs, s.units, s.records[0], s.records[1], kinds.c_str(), s.linkMs,
                s.strokes, s.closedStrokes);
  HostLogLine(line);
}

}  // namespace

std::vector<Zvr3Line*> CollectActiveLineEffects(TimeValue t) {
  std::vector<Zvr3Line*> effects;
  RenderEffectList* list = GetRenderEffectList();
  for (int i = 0; list && i < list->Count(); ++i) {
    Effect* e = list->Get(i);
    if (e && e->GetActive(t) && IsZvr3Line(e)) effects.push_back(static_cast<Zvr3Line*>(e));
  }
  return effects;
}

void PostRenderFrameLines(void*, NotifyInfo* info) {
  auto* gc = info ? static_cast<RenderGlobalContext*>(info->callParam) : nullptr;
  if (!PluginObjectCreated || !gc) return;
  const TimeValue t = gc->time;
  if (gc->inMtlEdit || GetRenderAbort()) return;
  // Line render elements join the pass with the line outputs.
  if (!GetRenderEffectsOn()) return;
  const std::vector<Zvr3Line*> effects = CollectActiveLineEffects(t);
  if (effects.empty()) return;

  LineEngineGlobals& globals = GetLineEngineGlobals();
  globals.Setup(gc, t, 0);
  LineCheckAbortCallback progress;
  for (Zvr3Line* effect : effects) {
    if (LineEngine* engine = effect->GetEngine()) {
      engine->BuildEdges(effect, t, gc, &progress, nullptr);
    }
  }
  // Linking and drawing need no geometry: free it before them.
  globals.FreeObjects();
  for (Zvr3Line* effect : effects) {
    if (LineEngine* engine = effect->GetEngine()) {
      engine->LinkEdges(t, &progress);
      LogBuild(effect, t, engine);
    }
  }
  progress.Close();
}

void RenderLinesToBitmap(Bitmap* bm, RenderGlobalContext* gc, const LineDrawOptions* options) {
  if (!gc || gc->inMtlEdit || GetRenderAbort() || !GetRenderEffectsOn()) return;
  const TimeValue t = gc->time;
  const std::vector<Zvr3Line*> effects = CollectActiveLineEffects(t);
  LineEngineGlobals& globals = GetLineEngineGlobals();
  globals.Setup(gc, t, 1);
  DummyCheckAbort dummy;
  for (Zvr3Line* effect : effects)
    if (LineEngine* engine = effect->GetEngine()) engine->BuildEdges(effect, t, gc, &dummy, options);
  globals.FreeObjects();
  for (Zvr3Line* effect : effects)
    if (LineEngine* engine = effect->GetEngine()) engine->LinkEdges(t, &dummy);
  for (Zvr3Line* effect : effects)
    if (LineEngine* engine = effect->GetEngine()) engine->DrawLines(t, bm, &dummy, options);
}
