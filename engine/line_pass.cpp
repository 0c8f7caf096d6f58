/*
 * Runs the line effects after each rendered frame and for reflection views. On the
 * post-render-frame notification it collects the active line effects and the enabled line render
 * elements, builds every effect's edges with the shared globals set up, frees their geometry, and
 * links the strokes. It then copies the frame output into each element, draws every effect's lines
 * over it, and swaps the output under the lines for the element's background. Out-of-memory
 * exceptions stop at the two public entry points, which free the shared objects and log one error
 * line.
 */
#include "engine/line_pass.h"

#include <cstdio>
#include <new>
#include <string>

#include "engine/edges/render_context.h"
#include "engine/line_draw_options.h"
#include "engine/line_engine.h"
#include "engine/output/file_output.h"
#include "engine/output/line_render_element.h"
#include "engine/progress_dialog.h"
#include "frame/error_log.h"
#include "frame/module.h"
#include "frame/text.h"
#include "hostlog.h"
#include "lines/line_effect.h"
#include "lines/lineset.h"
#include "render.h"

namespace {

// Follows the post-render-frame notification from module load to unload.
struct LinePassRegistrar {
  LinePassRegistrar() { RegisterNotification(PostRenderFrameLines, nullptr, NOTIFY_POST_RENDERFRAME); }
  ~LinePassRegistrar() { UnRegisterNotification(PostRenderFrameLines, nullptr, NOTIFY_POST_RENDERFRAME); }
} linePassRegistrar;

// Two passes: the first measures, the second fills; an empty or unconvertible text gives an empty
// string. The explicit length writes no terminator into the result.
std::string Utf8(const TCHAR* text) {
  const std::wstring w = ToWide(text);
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// "outline 12, object 0, ...": edge records by kind.
std::string KindCounts(const long long (&kindRecords)[kEdgeKindSlots]) {
  // Kinds 1 to 6 only; slot 0 and any slots past 6 are left out, and the separator comes from the
  // second part on.
  static const char* const kKinds[] = {"", "outline", "object", "isect", "smooth", "matid", "normal"};
  std::string kinds;
  for (int k = 1; k <= 6; ++k) {
    char part[48];
    std::snprintf(part, sizeof(part), "%s%s %lld", kinds.empty() ? "" : ", ", kKinds[k], kindRecords[k]);
    kinds += part;
  }
  return kinds;
}

// One line per effect and frame for the host's verbose log, then one per line set: an
// object drawn by an earlier set shows as no records in a later one.
void LogBuild(Zvr3Line* effect, TimeValue t, LineEngine* engine) {
  // Nothing is formatted or converted unless the host is verbose.
  if (!GetHostVerbose()) return;
  const LineBuildStats& s = engine->GetBuildStats();
  const std::string name = EffectLogName(effect);
  const std::string kinds = KindCounts(s.kindRecords);
  char line[512];
  std::snprintf(line, sizeof(line),
                "lines: t=%d %s: build %.1f ms (setup %.1f, masks %.1f, object edges %.1f, "
                "intersections %.1f), %d units, records %lld visible + %lld hidden (%s); "
                "link %.1f ms, %lld strokes (%lld closed)",
                int(t), name.c_str(), s.totalMs, s.setupMs, s.maskMs,
                s.objectMs, s.isectMs, s.units, s.records[0], s.records[1], kinds.c_str(), s.linkMs,
                s.strokes, s.closedStrokes);
  HostLogLine(line);
  // Line sets are numbered from 1 in the log; a missing work record or name logs an empty name.
  for (size_t i = 0; i < s.linesets.size(); ++i) {
    const LinesetWork* work = engine->GetWork(int(i));
    const TCHAR* setName = work && work->lineset ? work->lineset->GetName() : nullptr;
    const LineBuildStats::LinesetCounts& c = s.linesets[i];
    std::snprintf(line, sizeof(line), "lines: t=%d %s set %d \"%s\": records %lld visible + %lld hidden (%s)",
                  int(t), name.c_str(), int(i) + 1, Utf8(setName ? setName : _T("")).c_str(),
                  c.records[0], c.records[1], KindCounts(c.kindRecords).c_str());
    HostLogLine(line);
  }
}

// The enabled line render elements that hold a bitmap, in the element manager's order.
std::vector<Zvr3LineRendElem*> CollectLineElements(RenderGlobalContext* gc) {
  // A null element manager gives an empty list; an element without a render bitmap is left out,
  // since its lines would have nowhere to go.
  std::vector<Zvr3LineRendElem*> elements;
  IRenderElementMgr* mgr = gc->GetRenderElementMgr();
  for (int i = 0; mgr && i < mgr->NumRenderElements(); ++i) {
    IRenderElement* e = mgr->GetRenderElement(i);
    if (!e || !IsZvr3LineRendElem(e)) continue;
    auto* element = static_cast<Zvr3LineRendElem*>(e);
    if (element->IsEnabled() && element->GetRenderBitmap()) elements.push_back(element);
  }
  return elements;
}

// A fraction as a 16-bit channel, truncated toward zero.
WORD ToChannelTruncated(float f) {
  // The negated test also sends NaN to 0. Example: 0.5 gives 32767, since the product 32767.5 is
  // truncated.
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 65535;
  return WORD(f * 65535.0f);
}

bool SameSize(const Bitmap* a, const Bitmap* b) {
  // Both bitmaps must exist, and the first must not be empty.
  return a && b && a->Width() == b->Width() && a->Height() == b->Height() && !a->IsEmpty();
}

}  // namespace

// Copies colour and zeroes alpha, so the element starts as the frame, fully transparent; bitmaps
// of different sizes leave the element untouched.
void CopyRenderOutputToElement(const Bitmap* output, Bitmap* element) {
  if (!SameSize(output, element)) return;
  const PixelRGBA16* s = output->Storage();
  PixelRGBA16* d = element->Storage();
  const size_t n = size_t(output->Width()) * size_t(output->Height());
  for (size_t i = 0; i < n; ++i) {
    d[i] = s[i];
    d[i].a = 0;
  }
}

// Per pixel by the element's alpha a: 65535 is kept, 0 becomes the flat background, and in between
// the output's share (1 - a) of each colour is swapped for the background's, alpha kept. Example:
// a = 0.25, element red 0.6, output red 0.4, background red 0 give 0.6 + (0 - 0.4) x 0.75 = 0.3.
void CompositeElementBackground(const Bitmap* output, Bitmap* element, const AColor& bg) {
  if (!SameSize(output, element)) return;
  const PixelRGBA16 flat = {ToChannelTruncated(bg.r), ToChannelTruncated(bg.g),
                            ToChannelTruncated(bg.b), ToChannelTruncated(bg.a)};
  const PixelRGBA16* s = output->Storage();
  PixelRGBA16* e = element->Storage();
  const size_t n = size_t(output->Width()) * size_t(output->Height());
  const float kInv = 1.0f / 65535.0f;
  for (size_t i = 0; i < n; ++i) {
    if (e[i].a == 65535) continue;
    if (e[i].a == 0) {
      e[i] = flat;
      continue;
    }
    // The lines were drawn over the output: swap the output under them for the background.
    const float a = e[i].a * kInv;
    const float cover = 1.0f - a;
    e[i].r = ToChannelTruncated(e[i].r * kInv + (bg.r - s[i].r * kInv) * cover);
    e[i].g = ToChannelTruncated(e[i].g * kInv + (bg.g - s[i].g * kInv) * cover);
    e[i].b = ToChannelTruncated(e[i].b * kInv + (bg.b - s[i].b * kInv) * cover);
  }
}

// Used when no line effect is active, so each element shows only its background.
void FillElementBackground(Bitmap* element, const AColor& bg) {
  if (!element) return;
  element->Fill(PixelRGBA16{ToChannelTruncated(bg.r), ToChannelTruncated(bg.g),
                            ToChannelTruncated(bg.b), ToChannelTruncated(bg.a)});
}

// Order follows the host's render effect list; effects inactive at t are left out.
std::vector<Zvr3Line*> CollectActiveLineEffects(TimeValue t) {
  std::vector<Zvr3Line*> effects;
  RenderEffectList* list = GetRenderEffectList();
  for (int i = 0; list && i < list->Count(); ++i) {
    Effect* e = list->Get(i);
    if (e && e->GetActive(t) && IsZvr3Line(e)) effects.push_back(static_cast<Zvr3Line*>(e));
  }
  return effects;
}

// True for any enabled line render element or any active render effect of the file-output class;
// unlike CollectLineElements it does not ask for a bitmap.
bool LinesHaveOutputBesidesFrame(TimeValue t) {
  RenderElementMgr* elements = GetRenderElementMgr();
  for (int i = 0; elements && i < elements->NumRenderElements(); ++i) {
    IRenderElement* e = elements->GetRenderElement(i);
    if (e && IsZvr3LineRendElem(e) && e->IsEnabled()) return true;
  }
  RenderEffectList* effects = GetRenderEffectList();
  for (int i = 0; effects && i < effects->Count(); ++i) {
    Effect* e = effects->Get(i);
    if (e && e->GetActive(t) && IsInstanceOf(e, RENDER_EFFECT_CLASS_ID, ZVR3_FILEOUT_CLASS_ID)) return true;
  }
  return false;
}

namespace {

// The line pass of one frame (the post-render-frame notification).
void RunLinePass(RenderGlobalContext* gc) {
  const TimeValue t = gc->time;
  // Nothing for material-editor renders or after a render abort.
  if (gc->inMtlEdit || GetRenderAbort()) return;
  Bitmap* output = GetRenderOutputBitmap();
  std::vector<Zvr3LineRendElem*> elements;
  // Elements are gathered only with an output bitmap; without one the lines are still built and
  // linked but drawn nowhere.
  if (output) elements = CollectLineElements(gc);
  // With render effects off the elements keep what the renderer left in them.
  if (!GetRenderEffectsOn()) return;
  const std::vector<Zvr3Line*> effects = CollectActiveLineEffects(t);
  if (effects.empty()) {
    for (Zvr3LineRendElem* element : elements)
      FillElementBackground(element->GetRenderBitmap(), element->GetBackgroundColor(t));
    return;
  }

  LineEngineGlobals& globals = GetLineEngineGlobals();
  // Setup fails only for want of memory; without its objects every line would go unsaid.
  if (!globals.Setup(gc, t, 0)) throw std::bad_alloc();
  // One progress callback for every stage and effect of the pass.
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
  for (Zvr3LineRendElem* element : elements) {
    Bitmap* bm = element->GetRenderBitmap();
    CopyRenderOutputToElement(output, bm);
    for (Zvr3Line* effect : effects) {
      LineEngine* engine = effect->GetEngine();
      if (!engine) continue;
      // Fresh defaults per effect, filled by the element; the size factor is multiplied here, and
      // DrawLines applies it again only if the element sets applyLineSizeType.
      LineDrawOptions options = DefaultLineDrawOptions();
      element->GetLineDrawOptions(t, options);
      if (effect->GetLineSizeType(t) == 1) options.sizeScale *= LineEngine::GetLineSizeFactor();
      engine->DrawLines(t, bm, &progress, &options);
    }
    // Runs once every effect has drawn into the element.
    CompositeElementBackground(output, bm, element->GetBackgroundColor(t));
  }
  progress.Close();
}

// Every active line effect's lines of a reflection view, into its bitmap.
void DrawReflectionLines(Bitmap* bm, RenderGlobalContext* gc, const LineDrawOptions* options) {
  // Same build, free, link and draw order as the frame pass, but with the globals set up with 1 in
  // place of 0, a dummy progress callback, and the caller's options for both building and drawing.
  const TimeValue t = gc->time;
  const std::vector<Zvr3Line*> effects = CollectActiveLineEffects(t);
  LineEngineGlobals& globals = GetLineEngineGlobals();
  if (!globals.Setup(gc, t, 1)) throw std::bad_alloc();
  DummyCheckAbort dummy;
  for (Zvr3Line* effect : effects)
    if (LineEngine* engine = effect->GetEngine()) engine->BuildEdges(effect, t, gc, &dummy, options);
  globals.FreeObjects();
  for (Zvr3Line* effect : effects)
    if (LineEngine* engine = effect->GetEngine()) engine->LinkEdges(t, &dummy);
  for (Zvr3Line* effect : effects)
    if (LineEngine* engine = effect->GetEngine()) engine->DrawLines(t, bm, &dummy, options);
}

}  // namespace

void PostRenderFrameLines(void*, NotifyInfo* info) {
  auto* gc = info ? static_cast<RenderGlobalContext*>(info->callParam) : nullptr;
  // Ignored until the plug-in object exists, and without a render context.
  if (!PluginObjectCreated || !gc) return;
  // The stages report and absorb their own failures; what is left are the pass's short lists,
  // and an exception must not leave a host notification.
  try {
    RunLinePass(gc);
  } catch (const std::bad_alloc&) {
    GetLineEngineGlobals().FreeObjects();
    LogModuleError("out of memory in the line pass; lines are missing");
  }
}

void RenderLinesToBitmap(Bitmap* bm, RenderGlobalContext* gc, const LineDrawOptions* options) {
  // The frame pass's gates: no material editor, no aborted render, render effects on.
  if (!gc || gc->inMtlEdit || GetRenderAbort() || !GetRenderEffectsOn()) return;
  try {
    DrawReflectionLines(bm, gc, options);
  } catch (const std::bad_alloc&) {
    GetLineEngineGlobals().FreeObjects();
    LogModuleError("out of memory in the lines of a reflection view; lines are missing");
  }
}
