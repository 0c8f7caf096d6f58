// Whether each render instance moved since the previous frame of the same render, and for
// how many evaluations it has stood still: what keeps line and stroke randomness steady
// where nothing moves.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "hmath.h"
#include "notify.h"

class RenderGlobalContext;
class RenderInstance;

class RenderMoveDetector {
 public:
  // Follows the host's render notifications (20, 22, 23, 21) for its lifetime.
  RenderMoveDetector();
  ~RenderMoveDetector();
  RenderMoveDetector(const RenderMoveDetector&) = delete;
  RenderMoveDetector& operator=(const RenderMoveDetector&) = delete;

  // Adopts the frame's context once per frame and sizes and clears the per-instance state.
  void BeginFrame(RenderGlobalContext* context);
  // Render instance i moved in world space since the previous frame; false out of range.
  bool IsMoved(int i);
  // Evaluations in a row that found instance i (a render-instance index, which is the
  // node's render ID) not moving; 0 out of range. Safe from several render threads.
  int GetStillCount(int i);
  // Forgets every instance and the frame.
  void Clear();

  // notification handlers
  void OnPreRender();
  void OnPreRenderFrame(RenderGlobalContext* context);
  void OnPostRenderFrame();
  void OnPostRender();

 private:
  struct Record {
    unsigned long long count = 0;
    std::unique_ptr<Point3[]> points;
  };
  // Evaluates instance i once per frame; 0 when there is no frame to evaluate it in.
  int Evaluate(int i);
  bool CompareInstance(int i, RenderInstance* inst);
  void ClearLocked();

  std::vector<Record> records_;
  std::vector<int> still_;
  int count_ = 0;
  RenderGlobalContext* context_ = nullptr;
  bool firstFrame_ = true;
  std::vector<bool> moved_;
  std::vector<bool> evaluated_;
  CRITICAL_SECTION evalLock_;
  CRITICAL_SECTION frameLock_;
};

// The module's one detector.
RenderMoveDetector& TheRenderMoveDetector();
