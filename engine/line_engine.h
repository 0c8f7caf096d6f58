// The line engine of one line effect: builds a frame's edges into drawing units, links
// them into strokes and draws the strokes onto a bitmap. Its stages run under the engine's
// own lock; the edge stages also take the shared render context's lock, always after it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/edges/map_channels.h"
#include "engine/lineset_assignment.h"
#include "engine/strokes/draw_brush.h"
#include "frame/utilities.h"
#include "htime.h"
#include "notify.h"

class Bitmap;
class CheckAbortCallback;
class LineEngine;
class RenderGlobalContext;
class Zvr3Line;
class Zvr3Lineset;
struct LineDrawOptions;

// One line set's share of the engine: its drawing units and the values the edge stages read.
// How logs and error lines name a line effect: the host's label for it where the host gives
// one (two effects of one class told apart), else its name in quotes; UTF-8.
std::string EffectLogName(Zvr3Line* effect);

struct LinesetWork {
  LineEngine* engine = nullptr;
  Zvr3Lineset* lineset = nullptr;
  std::vector<std::unique_ptr<Zvr3DrawBrush>> units;
  // [visibility][edge-kind slot]: the unit drawing that slot's edges, or null.
  EdgeUnit* unitTable[2][kEdgeKindSlots] = {};
  int normalWire[2] = {0, 0};
  float normalMaxCos[2] = {1, 1};
  float normalMinCos[2] = {-1, -1};
  int maskOtherHiddenLine = 0;

  // 1 when ready (possibly without units); 0 on failure, the record left cleared.
  int Setup(LineEngine* engine, int index, TimeValue t);
  void Clear();
};

// An entry of the unit lists the link and draw stages walk.
struct UnitRef {
  Zvr3DrawBrush* unit;
  int linesetIndex;
  int visibility;
};

// What the last build stage did, for the host's verbose line and the benchmark.
struct LineBuildStats {
  double setupMs = 0;     // line-set work, assignment, map records, material line data
  double maskMs = 0;      // hidden-mask scan
  double objectMs = 0;    // object edges
  double isectMs = 0;     // intersection edges
  double totalMs = 0;
  int units = 0;
  long long records[2] = {0, 0};  // per visibility
  long long kindRecords[kEdgeKindSlots] = {};
  // the same per line set, in the effect's order
  struct LinesetCounts {
    long long records[2] = {0, 0};
    long long kindRecords[kEdgeKindSlots] = {};
  };
  std::vector<LinesetCounts> linesets;
  // the last link stage
  double linkMs = 0;
  long long strokes = 0;
  long long closedStrokes = 0;
  // the last draw stage
  double drawMs = 0;
};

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

  // stages, in frame order: build once, then link, then draw any number of times. A stage
  // that runs out of memory empties the engine and returns 0; a canvas that cannot be set up
  // ends a draw with 0 and keeps the engine. Both are reported in the host's log.
  int BuildEdges(Zvr3Line* effect, TimeValue t, RenderGlobalContext* gc, CheckAbortCallback* cb,
                 const LineDrawOptions* options);
  int LinkEdges(TimeValue t, CheckAbortCallback* cb);
  int DrawLines(TimeValue t, Bitmap* bm, CheckAbortCallback* cb, const LineDrawOptions* options);
  // Gathers the units with records of the enabled line sets; with reverse both lists run
  // backwards. The number of entries added.
  int CollectUnits(TimeValue t, std::vector<UnitRef>& visible, std::vector<UnitRef>& hidden,
                   bool reverse);
  // min(width / 640, height / 480) of the shared render context, at least 0.0001.
  static float GetLineSizeFactor();
  // The draw stage's seed of line set index: index × 1000 + its stroke seed, mod 65536.
  static int DrawSeed(int index, int strokeSeed);

  // The effect whose edges the engine holds; null while empty.
  Zvr3Line* GetOwner() const { return owner_; }
  int GetWorkCount() const { return int(work_.size()); }
  // Null outside the line-set work.
  LinesetWork* GetWork(int i) { return i >= 0 && i < GetWorkCount() ? work_[i].get() : nullptr; }
  UVWInstance* GetMapRecords() { return uvw_.empty() ? nullptr : uvw_.data(); }
  PartialRenderParamInstance* GetMtlLineData() { return mtlLine_.empty() ? nullptr : mtlLine_.data(); }
  int GetInstanceCount() const { return instanceCount_; }
  const LineBuildStats& GetBuildStats() const { return stats_; }

 private:
  // The stages' work under the lock; an exhausted heap throws out of them.
  int BuildLocked(Zvr3Line* effect, TimeValue t, RenderGlobalContext* gc, CheckAbortCallback* cb,
                  const LineDrawOptions* options);
  int LinkLocked(TimeValue t, CheckAbortCallback* cb);
  int DrawLocked(TimeValue t, Bitmap* bm, CheckAbortCallback* cb, const LineDrawOptions* options);
  void ClearLocked();
  void CountRecords();

  CriticalSectionHolder lock_;
  Zvr3Line* owner_ = nullptr;
  std::vector<std::unique_ptr<LinesetWork>> work_;
  std::vector<UVWInstance> uvw_;
  std::vector<PartialRenderParamInstance> mtlLine_;
  int instanceCount_ = 0;
  LineBuildStats stats_;
};
