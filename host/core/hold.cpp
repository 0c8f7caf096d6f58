/*
 * Keeps undo and redo stacks of steps, each a label plus the records gathered between Begin and
 * the outermost Accept. Put keeps a record only while Holding, which is false when no level is
 * open, while suspended, or while a restore runs; otherwise it deletes the record. Undo restores a
 * step's records newest first and Redo replays them oldest first. Each moves the step to the other
 * stack and broadcasts a notification, and both refuse while a level is open.
 */
#include "hold.h"

#include "notify.h"

RestoreObj::~RestoreObj() = default;

Hold& GetTheHold() {
  static Hold* hold = new Hold();  // never destroyed: records may outlive static teardown
  return *hold;
}

void Hold::Begin() { ++level_; }

int Hold::Holding() const {
  return level_ > 0 && suspend_ == 0 && suspendAll_ == 0 && !restoring_;
}

void Hold::Put(RestoreObj* record) {
  if (!record) return;
  ++putCount_;
  if (!Holding()) {
    delete record;
    return;
  }
  open_.emplace_back(record);
}

void Hold::Accept(const TCHAR* label) {
  if (level_ == 0) return;
  // Nested levels only count down; the step is closed by the Accept that brings the level to zero.
  if (--level_ > 0) return;
  std::vector<std::unique_ptr<RestoreObj>> records;
  records.swap(open_);
  for (auto& r : records) r->EndHold();
  // An empty step changes neither stack, so the redo steps survive it.
  if (records.empty()) return;
  // A new step makes the steps that were undone unreachable.
  std::vector<Step> dropped;
  dropped.swap(redo_);
  undo_.push_back(Step{label ? MSTR(label) : MSTR(), std::move(records)});
}

void Hold::Cancel() {
  if (level_ == 0) return;
  // Cancel closes every nested level at once, unlike Accept, then restores the open records newest
  // first with FALSE and drops them.
  level_ = 0;
  std::vector<std::unique_ptr<RestoreObj>> records;
  records.swap(open_);
  ++restoring_;
  for (auto it = records.rbegin(); it != records.rend(); ++it) (*it)->Restore(FALSE);
  --restoring_;
  for (auto& r : records) r->EndHold();
}

bool Hold::Undo() {
  if (level_ > 0 || undo_.empty()) return false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  ++restoring_;
  for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) (*it)->Restore(TRUE);
  --restoring_;
  redo_.push_back(std::move(step));
  BroadcastNotification(NOTIFY_SCENE_UNDO);
  return true;
}

bool Hold::Redo() {
  if (level_ > 0 || redo_.empty()) return false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  ++restoring_;
  for (auto& r : step.records) r->Redo();
  --restoring_;
  undo_.push_back(std::move(step));
  BroadcastNotification(NOTIFY_SCENE_REDO);
  return true;
}

MSTR Hold::UndoLabel() const { return undo_.empty() ? MSTR() : undo_.back().label; }
MSTR Hold::RedoLabel() const { return redo_.empty() ? MSTR() : redo_.back().label; }

void Hold::ClearUndoStack() {
  // Records release what they keep alive as they go, which can delete objects whose
  // destruction looks at the hold again: move the stacks out first.
  std::vector<Step> undo, redo;
  undo.swap(undo_);
  redo.swap(redo_);
  while (!redo.empty()) redo.pop_back();
  while (!undo.empty()) undo.pop_back();
}
