// The line engine when memory runs out: every allocation the stages make, failed one at a
// time, must leave a usable engine, report what was lost in the host's log, and never throw
// out of a stage. The failures are injected by this program's own operator new, which
// serves the module code linked into it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "bitmap.h"
#include "engine/line_draw_options.h"
#include "engine/line_pass.h"
#include "engine/output/ai_eps_writer.h"
#include "engine/output/file_output.h"
#include "engine_fixture.h"
#include "eps_files.h"
#include "frame/mem_ini_handler.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/render_move_detector.h"
#include "hostlog.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/lineset.h"
#include "lines/lineset_files.h"
#include "primitives.h"
#include "traced_edges.h"

namespace {

// Which allocations a fault counts: operator new, or the C runtime's malloc as called by
// the code linked into this program (the link wraps it): the blocks of the edge record
// and fragment stores, the noise lattice's tables, the render context's arrays.
enum AllocationKind { kNew, kMalloc };

// The allocation seam: while armed, the allocation of the armed kind numbered failAt (from
// 0) of the arming thread fails once, as an exhausted heap would (or, lasting, every one
// from there on); other threads are never failed.
DWORD armedThread = 0;
AllocationKind armedKind = kNew;
long long failAt = -1;
bool lasting = false;
long long counted = 0;
bool fired = false;
std::size_t largest = 0;  // the largest allocation of the arming thread while armed

}  // namespace

extern "C" void* __real_malloc(std::size_t size);

namespace {

// The overrun guard: while on, every block operator new hands out on any thread has
// kGuardBytes more behind it, filled with a pattern that is checked when the block is freed
// or the guard ends; a block written past its end is counted.
constexpr std::size_t kGuardBytes = 256;
constexpr unsigned char kGuardByte = 0xA7;
constexpr int kMaxGuarded = 32768;
struct GuardedBlock {
  unsigned char* p;
  std::size_t size;
};
SRWLOCK guardLock = SRWLOCK_INIT;
bool guarding = false;
GuardedBlock guarded[kMaxGuarded];
int guardedCount = 0;
int overruns = 0;

bool Overrun(const GuardedBlock& b) {
  for (std::size_t i = 0; i < kGuardBytes; ++i)
    if (b.p[b.size + i] != kGuardByte) return true;
  return false;
}

[[gnu::noinline]] void* Allocate(std::size_t size, AllocationKind kind) {
  if (armedThread && kind == armedKind && GetCurrentThreadId() == armedThread) {
    largest = std::max(largest, size);
    if (lasting ? counted++ >= failAt : counted++ == failAt) {
      fired = true;
      return nullptr;
    }
  }
  if (kind == kNew && guarding) {
    AcquireSRWLockExclusive(&guardLock);
    void* p = nullptr;
    if (guarding && guardedCount < kMaxGuarded) {
      p = __real_malloc(size + kGuardBytes);
      if (p) {
        std::memset(static_cast<unsigned char*>(p) + size, kGuardByte, kGuardBytes);
        guarded[guardedCount++] = {static_cast<unsigned char*>(p), size};
      }
    }
    ReleaseSRWLockExclusive(&guardLock);
    if (p) return p;
  }
  return __real_malloc(size ? size : 1);
}

// Out of line, so that the compiler does not take the replaced operators' frees for
// mismatched ones.
[[gnu::noinline]] void Release(void* p) noexcept {
  if (guardedCount > 0 && p) {
    AcquireSRWLockExclusive(&guardLock);
    for (int i = 0; i < guardedCount; ++i) {
      if (guarded[i].p != p) continue;
      overruns += Overrun(guarded[i]);
      guarded[i] = guarded[--guardedCount];
      break;
    }
    ReleaseSRWLockExclusive(&guardLock);
  }
  std::free(p);
}

// Guards the blocks allocated until destroyed; Overruns() counts those written past their
// end, freed by then or not.
class OverrunGuard {
 public:
  OverrunGuard() {
    AcquireSRWLockExclusive(&guardLock);
    overruns = 0;
    guardedCount = 0;
    guarding = true;
    ReleaseSRWLockExclusive(&guardLock);
  }
  ~OverrunGuard() { End(); }
  OverrunGuard(const OverrunGuard&) = delete;
  OverrunGuard& operator=(const OverrunGuard&) = delete;
  int Overruns() {
    End();
    return overruns;
  }

 private:
  void End() {
    AcquireSRWLockExclusive(&guardLock);
    guarding = false;
    for (int i = 0; i < guardedCount; ++i) overruns += Overrun(guarded[i]);
    guardedCount = 0;  // freed later without a check
    ReleaseSRWLockExclusive(&guardLock);
  }
};

// Fails the n-th allocation of this thread from now on, once (or, lasting, with every
// following one), until destroyed.
class AllocationFault {
 public:
  explicit AllocationFault(long long n, AllocationKind kind = kNew, bool last = false) {
    armedKind = kind;
    lasting = last;
    counted = 0;
    failAt = n;
    fired = false;
    largest = 0;
    armedThread = GetCurrentThreadId();
  }
  ~AllocationFault() { armedThread = 0; }
  AllocationFault(const AllocationFault&) = delete;
  AllocationFault& operator=(const AllocationFault&) = delete;
  bool Fired() const { return fired; }
  std::size_t Largest() const { return largest; }
};

}  // namespace

extern "C" void* __wrap_malloc(std::size_t size) { return Allocate(size, kMalloc); }

void* operator new(std::size_t size) {
  if (void* p = Allocate(size, kNew)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size, kNew)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kNew); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kNew); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

// Two interpenetrating boxes, one behind the other's corner, under one line set with
// hidden lines and intersections on: every edge stage, the hidden-line tests, linking and
// drawing have work. The file output writes the layered flavour from the same engine.
struct OutOfMemory : EngineScene {
  void SetUp() override {
    EngineScene::SetUp();
    GetRenderEffectList()->Clear();
    Zvr3Lineset* ls = AddLineset();
    SetKind(ls, LINE_VISIBLE, EDGE_ISECT, true);
    SetKind(ls, LINE_HIDDEN, EDGE_OUTLINE, true);
    SetKind(ls, LINE_HIDDEN, EDGE_ISECT, true);
    ls->SetSlotBrush(LINE_HIDDEN, EDGE_MAIN, ls->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN));
    Mesh box;
    BuildBoxMesh(box, 2, 2, 2);
    AddObject(box, Place(20, -50, Point3(0, 0, -12)));
    AddObject(box, Place(35, -20, Point3(1.0f, 0.6f, -13.0f)));
    GetRenderEffectList()->Add(effect);
    // The frame is the whole view: the lines lost show in it.
    Perspective(60.0f, 160, 120);
    frame.Create(160, 120);
    out = static_cast<Zvr3Fileout*>(
        GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_FILEOUT_CLASS_ID));
    keepOut.SetRef(out);
    path = TempEpsPath(L"zvr_oom_");
    SetOutputFile(out, path, kFileTypeIllustrator);
    gc.SetRenderInstances(instances.data(), int(instances.size()));
  }
  void TearDown() override {
    GetRenderEffectList()->Clear();
    keepOut.SetNumRefs(0);
    _wremove(path.c_str());
    EngineScene::TearDown();
  }

  std::vector<PixelRGBA16> Pixels() const {
    const PixelRGBA16* px = frame.Storage();
    return std::vector<PixelRGBA16>(px, px + size_t(frame.Width()) * size_t(frame.Height()));
  }
  static bool Same(const std::vector<PixelRGBA16>& a, const std::vector<PixelRGBA16>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PixelRGBA16)) == 0;
  }

  Bitmap frame;
  Zvr3Fileout* out = nullptr;
  ReferenceHolder keepOut;
  std::wstring path;
};

TEST_F(OutOfMemory, EachStageEmptiesTheEngineAndReportsWithoutThrowing) {
  enum { kBuild, kLink, kDraw, kFile, kSteps };
  int failedAt[kSteps] = {};
  int absorbed = 0;
  // The frame as drawn with memory to spare: a failure that no report tells of loses no line.
  GetLineEngineGlobals().Setup(&gc, 0, 0);
  frame.Fill(PixelRGBA16{65535, 65535, 65535, 65535});
  ASSERT_EQ(Engine()->BuildEdges(effect, 0, &gc, nullptr, nullptr), 1);
  GetLineEngineGlobals().FreeObjects();
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
  ASSERT_EQ(Engine()->DrawLines(0, &frame, nullptr, nullptr), 1);
  const std::vector<PixelRGBA16> whole = Pixels();
  Engine()->Clear();
  long long n = 0;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    GetLineEngineGlobals().Setup(&gc, 0, 0);
    frame.Fill(PixelRGBA16{65535, 65535, 65535, 65535});
    const int errors = GetHostErrorCount();
    int result[kSteps] = {-1, -1, -1, -1};
    bool escaped = false, done = false, kept = false;
    {
      AllocationFault fault(n);
      try {
        result[kBuild] = Engine()->BuildEdges(effect, 0, &gc, nullptr, nullptr);
        GetLineEngineGlobals().FreeObjects();
        result[kLink] = Engine()->LinkEdges(0, nullptr);
        result[kDraw] = Engine()->DrawLines(0, &frame, nullptr, nullptr);
        kept = Engine()->GetOwner() != nullptr;
        // The file output keeps its own failures: it reports and writes what it has.
        out->Apply(0, nullptr, &gc, nullptr);
      } catch (const std::bad_alloc&) {
        escaped = true;
      }
      done = !fault.Fired();
    }
    ASSERT_FALSE(escaped) << "out of memory left a stage";
    const int reported = GetHostErrorCount() - errors;
    if (done) {
      ASSERT_EQ(result[kDraw], 1);
      EXPECT_EQ(reported, 0);
      break;
    }
    int failed = -1;
    for (int s = kBuild; s <= kDraw && failed < 0; ++s)
      if (result[s] == 0) failed = s;
    if (failed >= 0) {
      ++failedAt[failed];
      EXPECT_GE(reported, 1) << "stage " << failed << " failed without a report";
      // Only a canvas that cannot be set up keeps the engine, whole: it draws again.
      if (kept) {
        EXPECT_EQ(failed, kDraw) << "the engine keeps a half-built frame";
        EXPECT_EQ(Engine()->DrawLines(0, &frame, nullptr, nullptr), 1);
      }
    } else if (reported > 0) {
      ++failedAt[kFile];
    } else {
      // Failures the stages get round: the frame is the one drawn with memory to spare.
      EXPECT_TRUE(Same(Pixels(), whole)) << "lines lost without a report";
      ++absorbed;
    }
    Engine()->Clear();
  }
  EXPECT_GT(n, 100) << "the stages allocate";
  EXPECT_GT(failedAt[kBuild], 0);
  EXPECT_GT(failedAt[kLink], 0);
  EXPECT_GT(failedAt[kDraw], 0);
  EXPECT_GT(failedAt[kFile], 0);
  RecordProperty("allocations", int(n));
  RecordProperty("absorbed", absorbed);
}

// The frame's line pass (its edges drawn after) and the lines a reflection map draws into its
// view: whatever allocation fails, nothing escapes, and lines lost are said to be lost.
TEST_F(OutOfMemory, APassThatLosesLinesSaysSo) {
  struct Created {
    int was = PluginObjectCreated;
    ~Created() { PluginObjectCreated = was; }
  } created;
  PluginObjectCreated = 1;
  NotifyInfo info{};
  info.callParam = &gc;
  struct Pass {
    const char* name;
    std::function<void()> faulted, after;
  };
  const Pass passes[] = {
      {"the frame's line pass", [&] { PostRenderFrameLines(nullptr, &info); },
       [&] { Engine()->DrawLines(0, &frame, nullptr, nullptr); }},
      {"a reflection view", [&] { RenderLinesToBitmap(&frame, &gc, nullptr); }, [] {}},
  };
  const PixelRGBA16 white{65535, 65535, 65535, 65535};
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.name);
    frame.Fill(white);
    pass.faulted();
    pass.after();
    const std::vector<PixelRGBA16> whole = Pixels();
    frame.Fill(white);
    ASSERT_FALSE(Same(Pixels(), whole)) << "the pass has lines to lose";
    long long n = 0;
    for (;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      Engine()->Clear();
      frame.Fill(white);
      const int errors = GetHostErrorCount();
      bool escaped = false, done = false;
      {
        AllocationFault fault(n);
        try {
          pass.faulted();
        } catch (const std::bad_alloc&) {
          escaped = true;
        }
        done = !fault.Fired();
      }
      ASSERT_FALSE(escaped);
      if (done) break;
      pass.after();
      if (!Same(Pixels(), whole)) {
        ASSERT_GE(GetHostErrorCount() - errors, 1) << "lines lost without a report";
      }
    }
    EXPECT_GT(n, 10) << "the pass allocates";
  }
}

// Over-sampling past its range (a script's value: the host does not clamp it) asks for a
// canvas no machine holds. The draw reports it and keeps the strokes for a vector draw.
TEST_F(OutOfMemory, ACanvasThatCannotBeAllocatedIsReportedAndTheStrokesStay) {
  ASSERT_EQ(Build(), 1);
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
  effect->GetParamBlock(0)->SetValue(kLineOverSampling, 0, 1000000);
  const int errors = GetHostErrorCount();
  frame.Fill(PixelRGBA16{65535, 65535, 65535, 65535});
  EXPECT_EQ(Engine()->DrawLines(0, &frame, nullptr, nullptr), 0);
  EXPECT_EQ(GetHostErrorCount(), errors + 1);
  ASSERT_EQ(Engine()->GetOwner(), effect);
  _wremove(path.c_str());
  out->Apply(0, nullptr, &gc, nullptr);
  EXPECT_EQ(GetHostErrorCount(), errors + 1);
  FILE* f = _wfopen(path.c_str(), L"rb");
  ASSERT_NE(f, nullptr) << "the file output draws without a canvas";
  std::string text(1 << 16, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  EXPECT_NE(text.find("\nS\r\n"), std::string::npos) << "the file holds strokes";
}

// Two line sets side by side in a 200 x 150 frame: "Torus" draws the visible lines of a
// torus on the left, every face edge of it, so many records that its store needs a second
// block; "Box" draws only the hidden lines of a box on the right, where a square in no
// line set hides its middle. What a refused allocation loses shows in its line set's half.
struct LostLines : EngineScene {
  static constexpr int kW = 200, kH = 150;

  void SetUp() override {
    EngineScene::SetUp();
    Perspective(60.0f, kW, kH);
    GetRenderEffectList()->Clear();
    Zvr3Lineset* torusSet = AddLineset();
    Zvr3Lineset* boxSet = AddLineset();
    torusSet->GetParamBlock(0)->SetValue(kLsName, 0, _T("Torus"));
    boxSet->GetParamBlock(0)->SetValue(kLsName, 0, _T("Box"));
    SetKind(torusSet, LINE_VISIBLE, EDGE_NORMAL, true);
    torusSet->GetEdgeBlock(LINE_VISIBLE)->SetValue(kEdgeNormalMin, 0, 5.0f);
    for (int kind = EDGE_OUTLINE; kind <= EDGE_NORMAL; ++kind) SetKind(boxSet, LINE_VISIBLE, kind, false);
    SetKind(boxSet, LINE_HIDDEN, EDGE_OUTLINE, true);
    SetKind(boxSet, LINE_HIDDEN, EDGE_SMOOTH, true);
    boxSet->SetSlotBrush(LINE_HIDDEN, EDGE_MAIN, boxSet->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN));
    Mesh torus, box;
    BuildTorusMesh(torus, 2.4f, 0.8f, 96, 28);
    BuildBoxMesh(box, 2, 2, 2);
    AddObject(torus, Place(0, -60, Point3(-3.8f, 0, -14)), 0);
    AddObject(box, Place(20, -50, Point3(3.5f, 0, -14)), 1);
    // In no line set: it only hides the box's middle.
    Mesh screen;
    BuildPlaneMesh(screen, 1.2f, 1.2f);
    AddObject(screen, Matrix3::Translation(Point3(2.6f, 0, -10)), -1);
    GetRenderEffectList()->Add(effect);
    frame.Create(kW, kH);
    gc.SetRenderInstances(instances.data(), int(instances.size()));
  }
  void TearDown() override {
    GetRenderEffectList()->Clear();
    EngineScene::TearDown();
  }
  // Build, link and draw onto a white frame: the first stage that failed, or -1.
  int Render() {
    GetLineEngineGlobals().Setup(&gc, 0, 0);
    frame.Fill(PixelRGBA16{65535, 65535, 65535, 65535});
    int failed = -1;
    if (Engine()->BuildEdges(effect, 0, &gc, nullptr, nullptr) != 1) failed = 0;
    GetLineEngineGlobals().FreeObjects();
    if (failed < 0 && Engine()->LinkEdges(0, nullptr) != 1) failed = 1;
    if (failed < 0 && Engine()->DrawLines(0, &frame, nullptr, nullptr) != 1) failed = 2;
    return failed;
  }
  std::vector<PixelRGBA16> Pixels() const {
    const PixelRGBA16* px = frame.Storage();
    return std::vector<PixelRGBA16>(px, px + size_t(kW) * kH);
  }
  // Pixels of columns [x0, x1) that differ between a and b, or that are not white in a
  // when b is empty.
  static int Count(const std::vector<PixelRGBA16>& a, const std::vector<PixelRGBA16>& b, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = x0; x < x1; ++x) {
        const PixelRGBA16& p = a[size_t(y) * kW + x];
        const PixelRGBA16 q = b.empty() ? PixelRGBA16{65535, 65535, 65535, 65535} : b[size_t(y) * kW + x];
        n += std::memcmp(&p, &q, sizeof p) != 0;
      }
    return n;
  }

  Bitmap frame;
};

// A record the edge store refuses, a noise lattice or fragment block the draw cannot have:
// each C allocation of the three stages is refused once. A line set loses lines exactly
// when a message names it with the visibility it lost; the rest of its lines are drawn.
TEST_F(LostLines, ARefusedBlockLosingLinesIsReportedNamingItsLineSet) {
  ASSERT_EQ(Render(), -1);
  ASSERT_GT(Records(LINE_VISIBLE, EDGE_OUTLINE, 0).size(), size_t(RecordPool::kRecordsPerBlock));
  const std::vector<PixelRGBA16> whole = Pixels();
  const int torusPixels = Count(whole, {}, 0, kW / 2), boxPixels = Count(whole, {}, kW / 2, kW);
  ASSERT_GT(torusPixels, 500);
  ASSERT_GT(boxPixels, 50);
  Engine()->Clear();
  enum { kRecords, kStrokes, kStages, kGotRound, kCases };
  int cases[kCases] = {};
  for (long long n = 0;; ++n) {
    SCOPED_TRACE("C allocation " + std::to_string(n));
    testing::internal::CaptureStderr();
    int failed;
    bool done;
    {
      AllocationFault fault(n, kMalloc);
      failed = Render();
      done = !fault.Fired();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<PixelRGBA16> drawn = Pixels();
    Engine()->Clear();
    if (done) {
      EXPECT_EQ(failed, -1);
      EXPECT_EQ(log, "");
      EXPECT_EQ(Count(drawn, whole, 0, kW), 0);
      EXPECT_GT(n, 10) << "the stages allocate";
      break;
    }
    if (failed >= 0) {
      // A stage that could not go on says so itself.
      EXPECT_NE(log.find("no lines are drawn"), std::string::npos) << log;
      ++cases[kStages];
      continue;
    }
    const int torusLost = Count(drawn, whole, 0, kW / 2), boxLost = Count(drawn, whole, kW / 2, kW);
    const bool namesTorus = log.find("line set \"Torus\" (visible lines)") != std::string::npos;
    const bool namesBox = log.find("line set \"Box\" (hidden lines)") != std::string::npos;
    EXPECT_TRUE(namesTorus || torusLost == 0) << torusLost << " pixels lost without a word";
    EXPECT_TRUE(namesBox || boxLost == 0) << boxLost << " pixels lost without a word";
    EXPECT_EQ(log.find("line set \"Torus\" (hidden"), std::string::npos) << log;
    EXPECT_EQ(log.find("line set \"Box\" (visible"), std::string::npos) << log;
    if (log.empty()) {
      ++cases[kGotRound];
    } else if (log.find("edge record") != std::string::npos) {
      // One record of the torus lost, and shown lost; the rest of it is drawn.
      ++cases[kRecords];
      EXPECT_TRUE(namesTorus && !namesBox) << log;
      EXPECT_GT(torusLost, 0);
      EXPECT_GT(Count(drawn, {}, 0, kW / 2), torusPixels * 9 / 10);
    } else {
      // A lattice refused loses a unit's pass; a fragment block one sample of a stroke, which
      // may not change a pixel.
      EXPECT_NE(log.find("drawing the strokes"), std::string::npos) << log;
      EXPECT_TRUE(namesTorus || namesBox) << log;
      ++cases[kStrokes];
    }
  }
  EXPECT_GT(cases[kRecords], 0) << "the torus's second record block is refused";
  EXPECT_GT(cases[kStrokes], 0) << "the lattice or a fragment block is refused";
  EXPECT_GT(cases[kStages], 0);
  RecordProperty("records", cases[kRecords]);
  RecordProperty("strokes", cases[kStrokes]);
  RecordProperty("stages", cases[kStages]);
  RecordProperty("gotRound", cases[kGotRound]);
}

// Memory that runs out while drawing and stays out: every C allocation of the draw from the
// n-th on is refused, so that canvas fragments go missing by the thousand. A unit alone in
// its list goes from the canvas straight onto the frame; what it loses must be told as the
// buffers' way tells it.
TEST_F(LostLines, AHeapExhaustedWhileDrawingLosesLinesOnlyWithAMessage) {
  ASSERT_EQ(Render(), -1);
  const std::vector<PixelRGBA16> whole = Pixels();
  Engine()->Clear();
  int lossy = 0;
  for (long long n = 0;; ++n) {
    SCOPED_TRACE("C allocations refused from " + std::to_string(n));
    GetLineEngineGlobals().Setup(&gc, 0, 0);
    ASSERT_EQ(Engine()->BuildEdges(effect, 0, &gc, nullptr, nullptr), 1);
    GetLineEngineGlobals().FreeObjects();
    ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
    frame.Fill(PixelRGBA16{65535, 65535, 65535, 65535});
    testing::internal::CaptureStderr();
    int result;
    bool done;
    {
      AllocationFault fault(n, kMalloc, true);
      result = Engine()->DrawLines(0, &frame, nullptr, nullptr);
      done = !fault.Fired();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<PixelRGBA16> drawn = Pixels();
    Engine()->Clear();
    if (done) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(log, "");
      EXPECT_EQ(Count(drawn, whole, 0, kW), 0);
      EXPECT_GT(n, 2) << "the draw allocates";
      break;
    }
    if (result != 1) {
      EXPECT_NE(log.find("lines"), std::string::npos) << "a failed draw says so";
      continue;
    }
    const int torusLost = Count(drawn, whole, 0, kW / 2), boxLost = Count(drawn, whole, kW / 2, kW);
    EXPECT_TRUE(log.find("line set \"Torus\" (visible lines)") != std::string::npos || torusLost == 0)
        << torusLost << " pixels lost without a word";
    EXPECT_TRUE(log.find("line set \"Box\" (hidden lines)") != std::string::npos || boxLost == 0)
        << boxLost << " pixels lost without a word";
    lossy += torusLost + boxLost > 0;
  }
  EXPECT_GT(lossy, 0) << "a refusal lost pixels";
  RecordProperty("lossy", lossy);
}

// The layered flavour groups every stroke; an end-group that cannot be inserted must not
// leave a group open nor make the optimiser pass over the command after it.
TEST(OutOfMemoryEps, GroupsStayBalancedAndNoCommandIsSkipped) {
  auto record = [](AIEPSImage& image) {
    const float colors[3][3] = {{1, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int k = 0; k < 3; ++k) {
      image.Color3(colors[k][0], colors[k][1], colors[k][2]);
      image.NewPath();
      image.Segment(float(k), 0, float(k), 5);
      image.Segment(float(k), 5, float(k) + 3, 5);
      image.Stroke();
    }
  };
  // The colour each stroke is drawn in, and the group nesting, read from the commands.
  struct Outcome {
    std::vector<std::vector<float>> strokeColors;
    int depth = 0, maxDepth = 0;
    bool balanced = true;
  };
  auto read = [](const AIEPSImage& image) {
    Outcome o;
    std::vector<float> color = {0, 0, 0};
    for (const VectorCommand* c = image.First(); c; c = c->next) {
      if (c->type == VCMD_COLOR) color.assign(c->Floats(), c->Floats() + 3);
      if (c->type == VCMD_STROKE) o.strokeColors.push_back(color);
      if (c->type == VCMD_BEGIN_GROUP) o.maxDepth = std::max(o.maxDepth, ++o.depth);
      if (c->type == VCMD_END_GROUP && --o.depth < 0) o.balanced = false;
    }
    o.balanced = o.balanced && o.depth == 0;
    return o;
  };
  const std::vector<std::vector<float>> expected = {{1, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  int failures = 0;
  for (long long n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    AIEPSImage image;
    record(image);
    bool done;
    {
      AllocationFault fault(n);
      image.Optimize();
      done = !fault.Fired();
    }
    const Outcome o = read(image);
    EXPECT_TRUE(o.balanced);
    EXPECT_LE(o.maxDepth, 1);
    EXPECT_EQ(o.strokeColors, expected);
    if (done) break;
    ++failures;
  }
  EXPECT_GE(failures, 6) << "a begin and an end per stroke";
}

// The intersection stage keeps its face boxes from one instance to the next: a first
// instance of a thousand faces in one bucket (all but two faces of no area), a second of
// fewer faces in more buckets through it, both searched against themselves and each other.
// No block is written past its end, and the second's lines against the first are drawn.
using ScratchReuse = EngineScene;

TEST_F(ScratchReuse, ALaterInstanceWithMoreBucketsGetsRoomForThem) {
  SetKind(AddLineset(), LINE_HIDDEN, EDGE_ISECT, true);
  Mesh first, sphere;
  for (int k = 0; k < 1000; ++k) {
    const int i = first.addVert(Point3(0, 0, 0));
    first.addVert(Point3(0, 0, 0));
    first.addVert(Point3(0, 0, 0));
    first.addFace(i, i + 1, i + 2, 1, 0);
  }
  const int q = first.addVert(Point3(-2, -2, 0));
  first.addVert(Point3(2, -2, 0));
  first.addVert(Point3(2, 2, 0));
  first.addVert(Point3(-2, 2, 0));
  first.addFace(q, q + 1, q + 2, 1, 0);
  first.addFace(q, q + 2, q + 3, 1, 0);
  BuildSphereMesh(sphere, 1.0f, 12);
  ASSERT_LT(sphere.numFaces(), 1000);
  AddObject(first, Place(10, -60, Point3(0, 0, -12)));
  AddObject(sphere, Place(10, -60, Point3(0, 0, -12)));
  int overruns;
  {
    OverrunGuard guard;
    ASSERT_EQ(Build(), 1);
    overruns = guard.Overruns();
  }
  EXPECT_EQ(overruns, 0);
  uint32_t buckets[2] = {};
  GetLineEngineGlobals().objects[0].GetBuckets(&buckets[0]);
  GetLineEngineGlobals().objects[1].GetBuckets(&buckets[1]);
  EXPECT_EQ(buckets[0], 1u);
  EXPECT_GE(buckets[1], 3u);
  std::vector<EdgePoint> isect = OfKind(Records(LINE_VISIBLE, EDGE_OUTLINE), EDGEPT_ISECT);
  const std::vector<EdgePoint> hidden = Records(LINE_HIDDEN, EDGE_ISECT);
  isect.insert(isect.end(), hidden.begin(), hidden.end());
  // The sphere's equator through the square: a ring about 2 pi units round, seen at 12.
  float length = 0;
  for (const EdgePoint& e : isect)
    if (e.instance != e.otherInstance) length += (e.p1 - e.p0).Length();
  EXPECT_GT(length, 2.0f * std::fabs(gc.xscale) / 12.0f);
}

// A drawing unit holding n short pieces crowded into 200 x 200 pixels, linked with a combine
// length of 100: nearly every piece's search box meets every other's.
struct CrowdedLink : testing::Test {
  void SetUp() override {
    auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
    holder.SetRef(ls);
    work.lineset = ls;
    ASSERT_EQ(unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0), 1);
    unit.GetBrush()->GetDetail()->GetBlock(kDetailRefStroke)->SetValue(kStrokeCombineLength, 0, 100.0f);
  }
  void TearDown() override {
    unit.Reset();
    holder.SetNumRefs(0);
  }
  void Crowd(int n) {
    uint32_t seed = 77;
    auto next = [&](int k) {
      seed = seed * 1664525u + 1013904223u;
      return float((seed >> 8) % uint32_t(k));
    };
    for (int i = 0; i < n; ++i) {
      const Point2 a(next(200), next(200));
      ASSERT_TRUE(AppendTracedEdge(unit.Records(), {a, a + Point2(next(9) - 4, next(9) - 4) + Point2(0.5f, 0)}));
    }
  }
  // The strokes and their chains, byte for byte.
  uint64_t Digest() const {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](const void* p, size_t n) {
      for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    for (const LinkedStroke& st : unit.Strokes()) add(&st, sizeof st);
    add(unit.NextRecords().data(), unit.NextRecords().size() * sizeof(uint32_t));
    return h;
  }
  int Link(float sizeFactor = 1.0f) { return unit.LinkStrokes(0, nullptr, sizeFactor); }
  // Links once for each allocation a link makes, that one refused, until a link makes no
  // more: each(result, refused) is told of each. (Linked otherwise between, so that each link
  // starts afresh.)
  template <typename Each>
  void LinkRefusingEachAllocation(Each each) {
    for (long long n = 0;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      ASSERT_EQ(Link(0.5f), 1);
      int r;
      bool done;
      {
        AllocationFault fault(n);
        r = Link();
        done = !fault.Fired();
      }
      each(r, !done);
      if (done) return;
    }
  }

  ReferenceHolder holder;
  LinesetWork work;
  Zvr3DrawBrush unit;
};

// The search for pieces whose boxes meet keeps a few words a piece, however many pairs meet
// (here about 300,000): never a block growing with the pairs.
TEST_F(CrowdedLink, MemoryStaysAFewWordsAPiece) {
  constexpr int kPieces = 800;
  Crowd(kPieces);
  std::size_t largest;
  {
    AllocationFault meter(-1);
    ASSERT_EQ(Link(), 1);
    largest = meter.Largest();
  }
  EXPECT_GT(unit.Strokes().size(), 0u);
  EXPECT_LE(largest, std::size_t(kPieces) * 512);
}

// Memory refused to the meeting search leaves the plain scan to find the pairs, in the same
// order: the same strokes. Only the link's own lists, refused, lose the unit's strokes (the
// link stage reports that).
TEST_F(CrowdedLink, ARefusedSearchGridLinksTheSameStrokes) {
  Crowd(60);
  ASSERT_EQ(Link(), 1);
  const uint64_t expected = Digest();
  ASSERT_GT(unit.Strokes().size(), 1u);
  int kept = 0, lost = 0;
  LinkRefusingEachAllocation([&](int r, bool refused) {
    if (r == 1) {
      EXPECT_EQ(Digest(), expected);
      kept += refused;
    } else {
      EXPECT_TRUE(unit.Strokes().empty());
      ++lost;
    }
  });
  // Each of the three searches builds its grid (its cell counts, lists and places, the
  // wide pieces' marks) and a row of pairs.
  EXPECT_GE(kept, 12);
  RecordProperty("kept", kept);
  RecordProperty("lost", lost);
}

// Memory refused in the middle of a search leaves the rows already searched as they are.
// Five pieces meet at one point: the end of the first (P, from the left) costs as much to
// join to the second (Q0, up to the right) as to the third (Q0's mirror image), and Q0
// there is taken by a fourth (R) that a fifth (S) takes in turn; plain, P joins Q0 in the
// next search. Sixteen pieces in a star far off fill the second row of pairs beyond the
// first's list, so that memory is asked there. Every refusal links the same strokes.
TEST_F(CrowdedLink, ARefusalMidSearchOffersNoRowTwice) {
  auto* stroke = unit.GetBrush()->GetDetail()->GetBlock(kDetailRefStroke);
  stroke->SetValue(kStrokeCombineLength, 0, 2.0f);
  stroke->SetValue(kStrokeLimitAngle, 0, 90.0f);
  const Point2 o(50, 50);
  const float d = 14.1421356f;
  auto ray = [](Point2 from, float degrees) {
    const float r = degrees * 3.14159265f / 180.0f;
    return from + Point2(20 * std::cos(r), 20 * std::sin(r));
  };
  RecordPool& records = unit.Records();
  ASSERT_TRUE(AppendTracedEdge(records, {o + Point2(-20, 0), o}));  // P
  ASSERT_TRUE(AppendTracedEdge(records, {o, o + Point2(d, d)}));    // Q0
  ASSERT_TRUE(AppendTracedEdge(records, {o, o + Point2(d, -d)}));   // Q1
  ASSERT_TRUE(AppendTracedEdge(records, {o, ray(o, 240)}));         // R
  ASSERT_TRUE(AppendTracedEdge(records, {ray(o, 60), o}));          // S
  for (int k = 5; k < 16; ++k)
    ASSERT_TRUE(AppendTracedEdge(records, {Point2(300.0f + 30 * k, 300), Point2(320.0f + 30 * k, 300)}));
  for (int k = 0; k < 16; ++k) ASSERT_TRUE(AppendTracedEdge(records, {Point2(200, 200), ray(Point2(200, 200), 22.5f * k)}));
  ASSERT_EQ(Link(), 1);
  const uint64_t expected = Digest();
  // P and Q0 make one stroke, Q1 one of its own.
  const std::vector<LinkedStroke>& strokes = unit.Strokes();
  auto strokeOf = [&](uint32_t record) {
    for (size_t i = 0; i < strokes.size(); ++i) {
      uint32_t ref = strokes[i].first;
      for (int k = 0; k < strokes[i].count && ref != kEndOfStroke; ++k) {
        const uint32_t index = ref & kRecordIndexMask;
        if (index == record) return int(i);
        ref = unit.NextRecords()[index];
      }
    }
    return -1;
  };
  ASSERT_NE(strokeOf(0), -1);
  EXPECT_EQ(strokeOf(0), strokeOf(1));
  EXPECT_NE(strokeOf(0), strokeOf(2));
  int refused = 0;
  LinkRefusingEachAllocation([&](int r, bool wasRefused) {
    if (r != 1) return;
    EXPECT_EQ(Digest(), expected);
    refused += wasRefused;
  });
  EXPECT_GE(refused, 3) << "the rows' lists among them";
}

// A nest of boxes, each inside the next: the camera boxes of every pair meet (about 320,000
// pairs here) while no faces cross. The intersection stage walks the pairs without holding
// them: its largest block is what one box needs, under a kilobyte a box, never a block
// growing with the pairs.
struct NestedBoxes : EngineScene {
  static constexpr int kBoxes = 800;
  void SetUp() override {
    EngineScene::SetUp();
    Zvr3Lineset* ls = AddLineset();
    for (int kind = 1; kind <= 6; ++kind) SetKind(ls, LINE_VISIBLE, kind, kind == EDGE_ISECT);
    Mesh box;
    BuildBoxMesh(box, 1, 1, 1);
    for (int i = 0; i < kBoxes; ++i) {
      const float s = 1.0f + 0.0015f * float(i);
      AddObject(box, Matrix3::Scale(Point3(s, s, s)) * Matrix3::Translation(Point3(0, 0, -20.0f - 0.5f * s)));
    }
    gc.SetRenderInstances(instances.data(), int(instances.size()));
  }
};

TEST_F(NestedBoxes, IntersectionPairsAreWalkedWithoutBeingStored) {
  GetLineEngineGlobals().Setup(&gc, 0, 0);
  std::size_t largest;
  {
    AllocationFault meter(-1);
    ASSERT_EQ(Engine()->BuildEdges(effect, 0, &gc, nullptr, nullptr), 1);
    largest = meter.Largest();
  }
  EXPECT_TRUE(Records(LINE_VISIBLE, EDGE_ISECT).empty());
  EXPECT_LE(largest, std::size_t(kBoxes) * 1024);
}

// A damaged line-set file that counts far more instances than it has sections: the load makes
// room for the sections, not for the count (ten million would ask for 80 MB in one block).
TEST(DamagedLinesetFile, ACountPastItsSectionsAsksMemoryForTheSectionsOnly) {
  ReferenceHolder keep;
  keep.SetNumRefs(1);
  auto* lineset = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
  keep.ReplaceReference(0, lineset);
  wchar_t temp[MAX_PATH + 1];
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
  const std::wstring path = std::wstring(temp) + L"zvr_counted_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
  ASSERT_TRUE(SaveLinesetFile(lineset, path.c_str()));
  MemIniHandler ini;
  ASSERT_TRUE(ini.Load(path.c_str()));
  ini.WriteString(L"Params", L"NumInstance", L"10000000");
  ASSERT_TRUE(ini.Save(path.c_str()));
  std::size_t largest;
  bool loaded;
  {
    AllocationFault meter(-1);
    loaded = LoadLinesetFile(lineset, path.c_str());
    largest = meter.Largest();
  }
  _wremove(path.c_str());
  EXPECT_TRUE(loaded);
  EXPECT_LE(largest, std::size_t(1) << 20);
  keep.SetNumRefs(0);
  theHold.ClearUndoStack();
}

// A frame whose move records cannot be made answers nothing, and the frame's next caller (the
// line effect, after the host's notification) makes them: the next frame counts on from there.
TEST(MoveRecordsOutOfMemory, TheFramesNextCallerMakesThem) {
  Mesh mesh;
  BuildBoxMesh(mesh, 2, 2, 2);
  RenderInstance instances[2];
  for (int i = 0; i < 2; ++i) {
    instances[i].mesh = &mesh;
    instances[i].index = i;
    instances[i].radsq = 3.0f;
  }
  RenderGlobalContext gc;
  gc.SetRenderInstances(instances, 2);
  RenderMoveDetector detector;
  detector.OnPreRender();
  {
    AllocationFault fault(0);
    detector.BeginFrame(&gc);
    EXPECT_TRUE(fault.Fired());
  }
  EXPECT_EQ(detector.GetStillCount(0), 0);
  detector.BeginFrame(&gc);
  EXPECT_EQ(detector.GetStillCount(0), 0) << "its first frame";
  detector.OnPostRenderFrame();
  detector.BeginFrame(&gc);
  EXPECT_EQ(detector.GetStillCount(0), 1);
  detector.OnPostRenderFrame();
  detector.OnPostRender();
}

}  // namespace
