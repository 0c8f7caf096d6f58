// Undo: a hold collects restore records between Begin and Accept; each accepted hold is one
// labelled step on the host's undo stack.
#pragma once

#include "hostapi.h"
#include <memory>
#include <vector>

// One undoable change. Restore puts back the state before it, Redo the state after it.
class HOSTAPI RestoreObj {
 public:
  virtual ~RestoreObj();
  // isUndo is nonzero for a real undo and zero when a cancelled hold drops the record.
  virtual void Restore(int isUndo) = 0;
  virtual void Redo() = 0;
  virtual int Size() { return 1; }
  // The hold has been accepted or cancelled: snapshots taken for redo can be made now.
  virtual void EndHold() {}
  virtual MSTR Description() { return _T("restore"); }
};

class HOSTAPI Hold {
 public:
  // Starts collecting (nests: only the outermost Accept or Cancel ends the hold).
  void Begin();
  // Ends the hold and makes what it collected one undo step with this label.
  void Accept(const TCHAR* label);
  // Ends the hold and restores everything it collected, newest first.
  void Cancel();
  // Adds a record to the open hold; without an open hold the record is deleted.
  void Put(RestoreObj* record);

  // True while a hold is open and not suspended.
  int Holding() const;
  // True while an undo or redo runs the records.
  int RestoreOrRedoing() const { return restoring_; }

  void Suspend() { ++suspend_; }
  void Resume() { if (suspend_ > 0) --suspend_; }
  int IsSuspended() const { return suspend_ > 0 || suspendAll_ > 0; }
  // Suspends every hold, including holds begun while suspended.
  void SuspendAll() { ++suspendAll_; }
  void ResumeAll() { if (suspendAll_ > 0) --suspendAll_; }

  // Counts every record ever put: tells whether an operation recorded anything.
  int GetGlobalPutCount() const { return putCount_; }

  // Host-level undo and redo of whole steps. False when there is nothing to do.
  bool Undo();
  bool Redo();
  int UndoDepth() const { return int(undo_.size()); }
  int RedoDepth() const { return int(redo_.size()); }
  // Label of the step the next Undo (Redo) would take back; empty when there is none.
  MSTR UndoLabel() const;
  MSTR RedoLabel() const;
  // Forgets every step, releasing what the records keep alive.
  void ClearUndoStack();

 private:
  struct Step {
    MSTR label;
    std::vector<std::unique_ptr<RestoreObj>> records;
  };
  friend HOSTAPI Hold& GetTheHold();
  Hold() = default;

  int level_ = 0;
  int suspend_ = 0;
  int suspendAll_ = 0;
  int restoring_ = 0;
  int putCount_ = 0;
  std::vector<std::unique_ptr<RestoreObj>> open_;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
};

// The host's one hold, made on first use.
HOSTAPI Hold& GetTheHold();
#define theHold (GetTheHold())

// Suspends the hold for the lifetime of the guard.
class HoldSuspend {
 public:
  HoldSuspend() { theHold.Suspend(); }
  ~HoldSuspend() { theHold.Resume(); }
  HoldSuspend(const HoldSuspend&) = delete;
  HoldSuspend& operator=(const HoldSuspend&) = delete;
};
