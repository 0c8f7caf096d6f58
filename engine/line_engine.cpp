/*
 * Runs the three stages of one line effect's engine for a frame. BuildEdges makes one LinesetWork
 * per line set of the effect, each holding one drawing unit per distinct brush and visibility. It
 * then sets up per-instance map records and material line data, and runs the hidden-mask scan and
 * the object and intersection detections that fill the units' records. LinkEdges turns each unit's
 * records into strokes, hidden units first, and DrawLines draws them onto a bitmap canvas or hands
 * them to a vector receiver. Each stage takes the engine's lock; an out-of-memory exception inside
 * one empties the engine and is logged with the effect's name and frame.
 */
#include "engine/line_engine.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "coreinterface.h"
#include "engine/edges/hidden_lines.h"
#include "engine/edges/intersection_edges.h"
#include "engine/edges/object_edges.h"
#include "engine/edges/render_context.h"
#include "engine/line_draw_options.h"
#include "engine/progress_dialog.h"
#include "engine/strokes/draw_context.h"
#include "engine/strokes/vector_receiver.h"
#include "frame/error_log.h"
#include "frame/strings.h"
#include "hostlog.h"
#include "lines/line_effect.h"
#include "lines/lineset.h"
#include "render.h"
#include "resource.h"

namespace {

// Milliseconds from the performance counter; the frequency is read once, on the first call.
// Example: a count of 3,000,000 at a 10 MHz frequency gives 300 ms.
double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// An absent callback never aborts; otherwise the callback's Check decides.
bool Aborted(CheckAbortCallback* cb) { return cb && cb->Check(); }

}  // namespace

// A null effect gives an empty quoted name. The host label is returned unquoted and the effect's
// own name quoted, both converted to UTF-8 through a 1024-byte buffer.
std::string EffectLogName(Zvr3Line* effect) {
  if (!effect) return "\"\"";
  char text[1024];
  const MSTR& label = effect->HostLabel();
  if (!label.empty()) return TextToUtf8(label.c_str(), text, sizeof(text));
  const MSTR name = effect->GetName();
  return "\"" + std::string(TextToUtf8(name.c_str(), text, sizeof(text))) + "\"";
}

namespace {

// One error line of the host's log naming the effect and the frame. Safe to call when memory
// has run out: a name that cannot be had is left out.
void ReportFailure(Zvr3Line* effect, TimeValue t, const char* what) {
  // Starts as an empty quoted name, so a name that cannot be had still gives a well-formed line;
  // snprintf cuts a name longer than 511 bytes.
  char name[512] = "\"\"";
  try {
    if (effect) {
      const std::string n = EffectLogName(effect);
      std::snprintf(name, sizeof(name), "%s", n.c_str());
    }
  } catch (const std::bad_alloc&) {
  }
  // Frame number is ticks over ticks per frame, e.g. t = 4800 at 160 ticks per frame logs frame
  // 30; a tick rate of zero or less logs the raw ticks and avoids the division.
  const int ticks = GetCOREInterface()->GetTicksPerFrame();
  LogModuleError("line effect %s, frame %lld: %s", name,
                 ticks > 0 ? static_cast<long long>(t) / ticks : static_cast<long long>(t), what);
}

// A failure that lost lines of one drawing unit, naming its line set and visibility.
void ReportUnitLoss(Zvr3Line* effect, TimeValue t, const LinesetWork& work, int visibility,
                    const char* what) {
  // The name stays empty when the work has no line set, the set gives no name, or the conversion
  // throws.
  char name[512] = "";
  try {
    const TCHAR* n = work.lineset ? work.lineset->GetName() : nullptr;
    if (n) TextToUtf8(n, name, sizeof(name));
  } catch (const std::bad_alloc&) {
  }
  // snprintf cuts a message longer than the buffer rather than writing past it.
  char line[800];
  std::snprintf(line, sizeof(line), "%s of line set \"%s\" (%s lines); those lines are missing", what, name,
                visibility == LINE_HIDDEN ? "hidden" : "visible");
  ReportFailure(effect, t, line);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// line-set work

void LinesetWork::Clear() {
  // Returns the record to the header's defaults: no units, an empty slot table, no line set,
  // normal wire off, and the cosine window open from -1 to 1.
  units.clear();
  for (auto& row : unitTable) std::fill(std::begin(row), std::end(row), nullptr);
  lineset = nullptr;
  normalWire[0] = normalWire[1] = 0;
  normalMaxCos[0] = normalMaxCos[1] = 1.0f;
  normalMinCos[0] = normalMinCos[1] = -1.0f;
  maskOtherHiddenLine = 0;
}

// Clear runs first, so a reused or failed Setup keeps no units of an earlier frame.
int LinesetWork::Setup(LineEngine* owner, int index, TimeValue t) {
  Clear();
  engine = owner;
  Zvr3Line* effect = owner ? owner->GetOwner() : nullptr;
  // 0 for a missing owner or an index outside the effect's list.
  if (!effect || index < 0 || index >= effect->getLinesetNum()) return 0;
  lineset = effect->getLineset(index);
  // An empty entry of the effect's list draws nothing, like a disabled line set.
  if (!lineset || !lineset->GetEnable(t)) return 1;

  // Distinct brushes per visibility (0 and 1) in slot order, so a brush shared by several
  // edge-kind slots gets one unit; e.g. slots 1 and 3 both using brush B under visibility 0 give
  // brushes[0] = {B}.
  std::vector<Zvr3Brush*> brushes[2];
  for (int v = 0; v < 2; ++v)
    for (int k = 0; k < kEdgeKindSlots; ++k)
      if (Zvr3Brush* b = lineset->GetBrush(v, k, t))
        if (std::find(brushes[v].begin(), brushes[v].end(), b) == brushes[v].end())
          brushes[v].push_back(b);
  // No brush in any slot: ready, with no units.
  if (brushes[0].empty() && brushes[1].empty()) return 1;

  try {
    for (int v = 0; v < 2; ++v) {
      for (Zvr3Brush* brush : brushes[v]) {
        // The unit is owned by units before its Setup runs, so Clear frees it on any failure.
        units.push_back(std::make_unique<Zvr3DrawBrush>());
        Zvr3DrawBrush* unit = units.back().get();
        // Every slot using this brush points its table entry at the unit; first is the lowest such
        // slot, handed to the unit's Setup.
        int first = -1;
        for (int k = 0; k < kEdgeKindSlots; ++k) {
          if (lineset->GetBrush(v, k, t) != brush) continue;
          unitTable[v][k] = unit;
          if (first < 0) first = k;
        }
        // One unit that cannot set up clears the whole record and fails it.
        if (!unit->Setup(this, v, first, t)) {
          Clear();
          return 0;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // A throw while growing units leaves the record cleared as well.
    Clear();
    return 0;
  }
  // The normal-edge values are copied per visibility only once every unit is ready.
  for (int v = 0; v < 2; ++v) {
    normalWire[v] = lineset->GetNormalWire(t, v);
    normalMaxCos[v] = lineset->GetNormalMaxCos(t, v);
    normalMinCos[v] = lineset->GetNormalMinCos(t, v);
  }
  maskOtherHiddenLine = lineset->GetMaskOtherHiddenLine();
  return 1;
}

// ---------------------------------------------------------------------------------------
// engine

LineEngine::LineEngine() { RegisterNotification(OnPreRenderFrame, this, NOTIFY_PRE_RENDERFRAME); }

// Unregisters before emptying, so the notification no longer reaches this engine while it is torn
// down.
LineEngine::~LineEngine() {
  UnRegisterNotification(OnPreRenderFrame, this, NOTIFY_PRE_RENDERFRAME);
  Clear();
}

// Public entry that takes the lock; the stages call ClearLocked because they already hold it.
void LineEngine::Clear() {
  CriticalSectionGuard guard(lock_.Get());
  ClearLocked();
}

// Each work record is cleared before work_ drops it; the vectors are replaced by fresh empty ones
// so their storage is given back, not just their elements.
void LineEngine::ClearLocked() {
  owner_ = nullptr;
  for (auto& w : work_) w->Clear();
  work_.clear();
  uvw_ = std::vector<UVWInstance>();
  mtlLine_ = std::vector<PartialRenderParamInstance>();
  instanceCount_ = 0;
}

// callParam is read as the frame's render context; a null engine, info or context does nothing.
void LineEngine::OnPreRenderFrame(void* param, NotifyInfo* info) {
  auto* engine = static_cast<LineEngine*>(param);
  auto* gc = info ? static_cast<RenderGlobalContext*>(info->callParam) : nullptr;
  // Material-editor renders must not drop the frame the main render is drawing.
  if (engine && gc && !gc->inMtlEdit) engine->Clear();
}

// Fills stats_ per line set and in total. A unit's records count under index 1 when its visibility
// is nonzero, else 0. Each record adds one to every kind whose bit k (1 to kEdgeKindSlots - 1) is
// set in its flags, so flags 0b0110 count under kinds 1 and 2; bit 0 is never counted.
void LineEngine::CountRecords() {
  // assign resets the per-set counts so a rebuild never adds to an earlier frame's.
  stats_.linesets.assign(work_.size(), LineBuildStats::LinesetCounts());
  for (size_t w = 0; w < work_.size(); ++w) {
    LineBuildStats::LinesetCounts& set = stats_.linesets[w];
    for (auto& unit : work_[w]->units) {
      const RecordPool& pool = unit->Records();
      set.records[unit->GetVisibility() ? 1 : 0] += pool.Count();
      for (int32_t i = 0; i < pool.Count(); ++i) {
        const uint16_t flags = pool.GetEdgePoint(uint32_t(i))->flags;
        for (int k = 1; k < kEdgeKindSlots; ++k)
          if (flags & (1u << k)) ++set.kindRecords[k];
      }
    }
    for (int v = 0; v < 2; ++v) stats_.records[v] += set.records[v];
    for (int k = 1; k < kEdgeKindSlots; ++k) stats_.kindRecords[k] += set.kindRecords[k];
  }
}

int LineEngine::BuildEdges(Zvr3Line* effect, TimeValue t, RenderGlobalContext* gc,
                           CheckAbortCallback* cb, const LineDrawOptions* options) {
  // Returns 0 without effect or context, and 1 when there are no render instances or the build is
  // aborted before it starts; both leave the engine untouched.
  if (!effect || !gc) return 0;
  if (gc->NumRenderInstances() <= 0 || Aborted(cb)) return 1;
  CriticalSectionGuard guard(lock_.Get());
  // Whatever runs out of memory on the way leaves an empty engine, never a half-built one.
  try {
    return BuildLocked(effect, t, gc, cb, options);
  } catch (const std::bad_alloc&) {
    ClearLocked();
    ReportFailure(effect, t, "out of memory while finding the edges; no lines are drawn");
    return 0;
  }
}

// Resets the stats and empties the engine before taking the new owner, so nothing of an earlier
// frame survives a rebuild.
int LineEngine::BuildLocked(Zvr3Line* effect, TimeValue t, RenderGlobalContext* gc,
                            CheckAbortCallback* cb, const LineDrawOptions* options) {
  const double start = NowMs();
  stats_ = LineBuildStats();
  ClearLocked();
  owner_ = effect;
  // Every failure path empties the engine again, logs why and returns 0.
  auto fail = [&](const char* why) {
    ClearLocked();
    ReportFailure(effect, t, why);
    return 0;
  };
  const char* const kNoMemory = "out of memory while setting up the edge search; no lines are drawn";

  const int linesets = effect->getLinesetNum();
  int units = 0;
  // All records exist before any Setup, so work_ stays indexed like the effect's line sets even
  // where a set has no units.
  for (int i = 0; i < linesets; ++i) work_.push_back(std::make_unique<LinesetWork>());
  for (int i = 0; i < linesets; ++i) {
    if (!work_[i]->Setup(this, i, t)) return fail(kNoMemory);
    units += int(work_[i]->units.size());
  }
  instanceCount_ = gc->NumRenderInstances();
  stats_.units = units;
  // No unit in any line set: there is nothing to detect, so the engine is emptied and the build
  // counts as done.
  if (units == 0) {
    ClearLocked();
    return 1;
  }

  LinesetAssignment assignment;
  if (!assignment.Build(effect, gc, t)) return fail(kNoMemory);
  // One map record and one material record per render instance, indexed by instance number; each
  // map record is cleared, then set up in instance order, and a missing instance ends the build.
  uvw_ = std::vector<UVWInstance>(instanceCount_);
  mtlLine_ = std::vector<PartialRenderParamInstance>(instanceCount_);
  for (int j = 0; j < instanceCount_; ++j) {
    RenderInstance* inst = gc->GetRenderInstance(j);
    uvw_[j].Clear();
    if (!inst) return fail("the renderer left out a render instance; no lines are drawn");
    if (!uvw_[j].Setup(inst, j, this, assignment)) return fail(kNoMemory);
  }
  for (int j = 0; j < instanceCount_; ++j)
    if (!mtlLine_[j].Initialize(gc->GetRenderInstance(j))) return fail(kNoMemory);
  // A copy of the caller's options, or the defaults, read by the detections through a pointer.
  const LineDrawOptions local = options ? *options : DefaultLineDrawOptions();
  double mark = NowMs();
  stats_.setupMs = mark - start;

  // A failed hidden-mask scan leaves the detection with what was built.
  if (!Aborted(cb)) ScanHiddenMaskTargets(this, assignment);
  // Each phase is timed from the previous mark, so the setup, mask, object and intersection times
  // add up to the total.
  double now = NowMs();
  stats_.maskMs = now - mark;
  mark = now;
  const float outside = effect->GetOutsideLength(t);
  // An abort skips the remaining detections, but the counts and refusal reports below still run on
  // whatever was built.
  if (!Aborted(cb))
    DetectObjectEdges(this, assignment, uvw_.data(), mtlLine_.data(), outside, cb, &local);
  now = NowMs();
  stats_.objectMs = now - mark;
  mark = now;
  if (!Aborted(cb))
    DetectIntersectionEdges(this, assignment, uvw_.data(), mtlLine_.data(), outside, cb, &local);
  now = NowMs();
  stats_.isectMs = now - mark;
  stats_.totalMs = now - start;
  CountRecords();
  for (auto& w : work_) {
    for (auto& unit : w->units) {
      // A pool that refused records lost edges; each such unit gets its own line, e.g. 3 refused
      // records log "out of memory for 3 edge records".
      if (unit->Records().Refused() == 0) continue;
      const long long refused = unit->Records().Refused();
      char what[96];
      std::snprintf(what, sizeof(what), "out of memory for %lld edge record%s", refused,
                    refused == 1 ? "" : "s");
      ReportUnitLoss(effect, t, *w, unit->GetVisibility(), what);
    }
  }
  return 1;
}

int LineEngine::CollectUnits(TimeValue t, std::vector<UnitRef>& visible,
                             std::vector<UnitRef>& hidden, bool reverse) {
  // Returns 0 with no owner. The lists are appended to, not cleared first. A set is skipped when
  // its work has none, the owner no longer lists it, or it is disabled at t, so a set removed or
  // switched off after the build draws nothing.
  if (!owner_) return 0;
  int added = 0;
  for (int i = 0; i < GetWorkCount(); ++i) {
    LinesetWork* w = work_[i].get();
    if (!w->lineset || owner_->IndexOfLineset(w->lineset) < 0 || !w->lineset->GetEnable(t))
      continue;
    for (auto& unit : w->units) {
      if (unit->RecordCount() == 0) continue;
      const UnitRef ref{unit.get(), i, unit->GetVisibility()};
      std::vector<UnitRef>& list = ref.visibility == LINE_HIDDEN ? hidden : visible;
      // Inserting at the front gives each list in reverse unit order.
      if (reverse)
        list.insert(list.begin(), ref);
      else
        list.push_back(ref);
      ++added;
    }
  }
  return added;
}

// Example: a 1280 x 720 frame gives min(2, 1.5) = 1.5; the floor keeps an empty frame from
// shrinking brushes to nothing.
float LineEngine::GetLineSizeFactor() {
  const LineEngineGlobals& g = GetLineEngineGlobals();
  const float f = std::min(float(g.devWidth) / 640.0f, float(g.devHeight) / 480.0f);
  return f < 0.0001f ? 0.0001f : f;
}

int LineEngine::LinkEdges(TimeValue t, CheckAbortCallback* cb) {
  // The first check spares the lock on an empty engine; only the check under the lock holds, since
  // Clear can run between the two.
  if (!owner_) return 0;
  if (Aborted(cb)) return 1;
  CriticalSectionGuard guard(lock_.Get());
  if (!owner_) return 0;
  // Kept for the report, because ClearLocked nulls owner_.
  Zvr3Line* owner = owner_;
  try {
    if (LinkLocked(t, cb)) return 1;
  } catch (const std::bad_alloc&) {
  }
  // A 0 from LinkLocked and a thrown bad_alloc both end here: the engine is emptied and the
  // failure logged.
  ClearLocked();
  ReportFailure(owner, t, "out of memory while linking the strokes; no lines are drawn");
  return 0;
}

// Links hidden units before visible ones, numbering the progress title across both lists.
int LineEngine::LinkLocked(TimeValue t, CheckAbortCallback* cb) {
  std::vector<UnitRef> visible, hidden;
  const int total = CollectUnits(t, visible, hidden, false);
  if (total == 0) return 1;
  // With line-size type 1 brush lengths follow the frame size, e.g. factor 1.5 at 1280 x 720;
  // otherwise 1.
  const float factor = owner_->GetLineSizeType(t) == 1 ? GetLineSizeFactor() : 1.0f;
  const double start = NowMs();
  int running = 0;
  for (std::vector<UnitRef>* list : {&hidden, &visible}) {
    for (const UnitRef& ref : *list) {
      // An abort breaks out of each list in turn; the stage still counts strokes and returns 1.
      if (Aborted(cb)) break;
      ++running;
      ShowStageTitle(cb, true, IDS_ENGINE_LINKING, running, total);
      // A unit that failed without an abort ran out of memory: its lines would be lost.
      if (!ref.unit->LinkStrokes(t, cb, factor) && !Aborted(cb)) return 0;
    }
  }
  stats_.linkMs = NowMs() - start;
  stats_.strokes = stats_.closedStrokes = 0;
  for (std::vector<UnitRef>* list : {&hidden, &visible}) {
    for (const UnitRef& ref : *list) {
      stats_.strokes += ref.unit->Strokes().size();
      // closed adds as a count, one per closed stroke.
      for (const LinkedStroke& s : ref.unit->Strokes()) stats_.closedStrokes += s.closed;
    }
  }
  return 1;
}

// Same guard order as LinkEdges; a 0 from DrawLocked keeps the engine, and only a throw empties
// it.
int LineEngine::DrawLines(TimeValue t, Bitmap* bm, CheckAbortCallback* cb,
                          const LineDrawOptions* options) {
  if (!owner_) return 0;
  if (Aborted(cb)) return 1;
  CriticalSectionGuard guard(lock_.Get());
  if (!owner_) return 0;
  Zvr3Line* owner = owner_;
  try {
    return DrawLocked(t, bm, cb, options);
  } catch (const std::bad_alloc&) {
    ClearLocked();
    ReportFailure(owner, t, "out of memory while drawing the lines; lines are missing");
    return 0;
  }
}

int LineEngine::DrawLocked(TimeValue t, Bitmap* bm, CheckAbortCallback* cb,
                           const LineDrawOptions* options) {
  const double start = NowMs();
  std::vector<UnitRef> visible, hidden;
  // reverseOrder flips both lists, so units draw from last to first.
  const int total = CollectUnits(t, visible, hidden, options && options->reverseOrder);
  if (total == 0) return 1;
  VectorReceiver* receiver = options ? options->receiver : nullptr;
  // Strokes reach nothing without a bitmap or a receiver.
  if (!bm && !receiver) return 1;
  const int overSampling = owner_->GetOverSampling(t);
  const float antiAliasSize = owner_->GetAntiAliasSize(t);

  // Canvas and buffers exist only with a bitmap; a receiver alone draws with both null.
  std::unique_ptr<DrawContext> canvas;
  std::unique_ptr<DrawContextBuffers> buffers;
  BrushTextureCache cache;
  NoiseLattice lattice;
  if (bm) {
    canvas = std::make_unique<DrawContext>();
    buffers = std::make_unique<DrawContextBuffers>();
    if (!canvas->Setup(bm->Width(), bm->Height(), overSampling, antiAliasSize) ||
        !buffers->Setup(bm->Width(), bm->Height())) {
      // The engine keeps its strokes: a draw to a vector file needs no canvas.
      const int n = overSampling >= 2 ? overSampling : 1;
      char what[256];
      std::snprintf(what, sizeof(what),
                    "the line canvas (%d x %d pixels at over-sampling %d, %lld x %lld samples) "
                    "cannot be allocated; no lines are drawn",
                    bm->Width(), bm->Height(), n, static_cast<long long>(bm->Width()) * n,
                    static_cast<long long>(bm->Height()) * n);
      ReportFailure(owner_, t, what);
      return 0;
    }
  }
  // The brush texture cache is set up even for a receiver; its failure returns 0 with the engine
  // kept.
  if (!cache.Setup()) {
    ReportFailure(owner_, t, "out of memory for the brush textures; no lines are drawn");
    return 0;
  }
  const LineEngineGlobals& globals = GetLineEngineGlobals();
  // The noise lattice is centred on the frame: 1920 x 1080 puts its origin at (960, 540).
  lattice.SetOrigin(float(globals.devWidth) / 2.0f, float(globals.devHeight) / 2.0f);

  // One seed per line set from its index and the effect's stroke seed, see DrawSeed.
  std::vector<int> seeds(work_.size());
  for (int i = 0; i < GetWorkCount(); ++i) seeds[i] = DrawSeed(i, owner_->GetStrokeSeed(i, t));
  // Noise cell size is the larger frame side over 24, at least one pixel: 1920 wide gives 80.
  const float cellSize =
      std::max(float(std::max(globals.devWidth, globals.devHeight)) / 24.0f, 1.0f);
  // Material line data is evaluated at t before any unit reads it.
  for (PartialRenderParamInstance& m : mtlLine_) m.Evaluate(t);

  LineDrawOptions local = options ? *options : DefaultLineDrawOptions();
  // A caller that multiplies sizeScale itself leaves applyLineSizeType at its default 0, so the
  // factor is not applied twice; without options the factor always applies.
  if (owner_->GetLineSizeType(t) == 1 && (!options || options->applyLineSizeType))
    local.sizeScale *= GetLineSizeFactor();

  int drawn = 0;
  // List 0 holds the hidden units, list 1 the visible, so hidden lines are drawn and composited
  // first and visible ones after.
  for (int list = 0; list < 2; ++list) {
    const bool hiddenList = list == 0;
    std::vector<UnitRef>& units = hiddenList ? hidden : visible;
    // A skipped or empty list leaves the bitmap untouched; the buffers are reset per list so each
    // list composites on its own.
    if ((hiddenList ? local.skipHidden : local.skipVisible) || units.empty()) continue;
    if (buffers) buffers->Reset();
    // skipLinesetID is indexed by the line set's group index; a unit whose work has no line set
    // uses entry 0.
    auto skipped = [&](const UnitRef& ref) {
      Zvr3Lineset* lineset = work_[ref.linesetIndex]->lineset;
      return local.skipLinesetID[lineset ? lineset->GetGroupIndex(t) : 0] != 0;
    };
    // A unit alone in its list that draws one pass goes from the canvas straight onto the
    // bitmap: the buffers would only hold its fragments for the composite to blend the same way.
    const bool alone = !receiver && bm && buffers &&
                       std::count_if(units.begin(), units.end(), skipped) + 1 == int(units.size());
    // Example: three units of which two are skipped give 2 + 1 == 3, so the remaining one draws
    // straight to the bitmap; a receiver, or no bitmap or buffers, never allows it.
    const UnitRef* left = nullptr;
    // left keeps the last unit that reports strokes still on the canvas; only that one is resolved
    // after the loop.
    int lastLineset = -1;
    for (const UnitRef& ref : units) {
      if (Aborted(cb)) break;
      if (skipped(ref)) continue;
      Zvr3Lineset* lineset = work_[ref.linesetIndex]->lineset;
      // A receiver gets a new layer each time the line set changes along the list, flagged 1 in
      // the hidden list; units of one set next to each other share a layer.
      if (receiver && ref.linesetIndex != lastLineset)
        receiver->BeginLinesetLayer(lineset, hiddenList ? 1 : 0);
      ++drawn;
      ShowStageTitle(cb, true, IDS_ENGINE_ALPHA, drawn, total);
      // A draw that fails without an abort is logged as that unit's loss and the loop goes on; the
      // stage still returns 1.
      if (!ref.unit->Draw(canvas.get(), buffers.get(), GetMapRecords(), GetMtlLineData(),
                          instanceCount_, seeds[ref.linesetIndex], &lattice, cellSize, &cache, t,
                          &local, cb, alone) &&
          !Aborted(cb))
        ReportUnitLoss(owner_, t, *work_[ref.linesetIndex], ref.visibility,
                       "out of memory while drawing the strokes");
      if (ref.unit->LeftOnCanvas()) left = &ref;
      lastLineset = ref.linesetIndex;
    }
    // An abort ends the whole draw, skipping the resolve and composite of the list in progress.
    if (Aborted(cb)) break;
    // The unit left on the canvas tells its losses as the buffers' path would.
    bool laid = true;
    if (left && !left->unit->ResolveLeft(*canvas, *buffers, bm, laid))
      ReportUnitLoss(owner_, t, *work_[left->linesetIndex], left->visibility,
                     "out of memory while drawing the strokes");
    // CompositeToBitmap is called before laid is tested, so a cleared laid never skips the
    // composite.
    if (!receiver && bm && buffers && (!buffers->CompositeToBitmap(bm) || !laid))
      ReportFailure(owner_, t, "out of memory while laying the lines over the frame; lines are missing");
  }
  stats_.drawMs = NowMs() - start;
  if (GetHostVerbose()) {
    char line[160];
    std::snprintf(line, sizeof(line), "lines: t=%d draw %.1f ms for %s, %d of %d units, %s, overSampling %d",
                  int(t), stats_.drawMs, EffectLogName(owner_).c_str(), drawn, total,
                  receiver ? "vector receiver" : "bitmap", overSampling);
    HostLogLine(line);
  }
  return 1;
}

// Example: index 2 with stroke seed 7 gives 2007; index 0 with seed -5 gives -5 % 65536 = -5,
// lifted to 65531. The 64-bit product keeps large indices from overflowing.
int LineEngine::DrawSeed(int index, int strokeSeed) {
  // Kept non-negative: a negative stroke seed must not give a negative seed.
  const long long s = (static_cast<long long>(index) * 1000 + strokeSeed) % 65536;
  return int(s < 0 ? s + 65536 : s);
}
