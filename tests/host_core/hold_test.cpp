/*
 * Tests the global undo hold. Records put while a hold is open form one undo step at the outermost
 * Accept, are restored newest first on undo or cancel, and are redone oldest first. IntRestore
 * logs what it restores, and Set plays a well-behaved change that puts a record only while
 * Holding() is true. Other cases cover suspension, holds begun while restoring, cleared stacks,
 * stray calls and the undo and redo notifications. theHold is shared by all tests, so the fixture
 * clears its stacks after each one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host.h"

namespace {

// Records into a log what happens to it; the value it restores is an int.
class IntRestore : public RestoreObj {
 public:
  // When order is given, each restore appends tag to it, which lets a test read the order in which
  // restores ran.
  IntRestore(int* target, int before, int after, std::vector<int>* order = nullptr, int tag = 0)
      : target_(target), before_(before), after_(after), order_(order), tag_(tag) {}
  void Restore(int) override {
    // The value is captured during the restore because the test checks it only after Undo returns.
    sawRestoring = theHold.RestoreOrRedoing();
    *target_ = before_;
    if (order_) order_->push_back(tag_);
  }
  void Redo() override { *target_ = after_; }
  // Shared by every instance and never reset, so it holds whatever the last restore saw.
  static inline bool sawRestoring = false;

 private:
  int* target_;
  int before_, after_;
  std::vector<int>* order_;
  int tag_;
};

void Set(int* v, int value, std::vector<int>* order = nullptr, int tag = 0) {
  // The record is made before the write, so it captures the old value. It is made only while
  // Holding(), so a suspended or closed hold gets no record at all.
  if (theHold.Holding()) theHold.Put(new IntRestore(v, *v, value, order, tag));
  *v = value;
}

struct HoldTest : testing::Test {
  void TearDown() override { theHold.ClearUndoStack(); }
};

TEST_F(HoldTest, OneUndoStepRestoresEveryRecordNewestFirst) {
  int a = 1, b = 2;
  std::vector<int> order;
  theHold.Begin();
  Set(&a, 10, &order, 1);
  theHold.Begin();  // nested holds join the outer step
  Set(&b, 20, &order, 2);
  theHold.Accept(_T("inner"));
  EXPECT_TRUE(theHold.Holding());
  theHold.Accept(_T("Edit"));
  EXPECT_FALSE(theHold.Holding());
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(_T("Edit")));

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  // Tag 2 was put last and is restored first.
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_TRUE(IntRestore::sawRestoring);
  EXPECT_FALSE(theHold.RestoreOrRedoing());
  EXPECT_EQ(theHold.RedoLabel(), MSTR(_T("Edit")));

  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 20);
  // The one redo step has been used, so the redo stack is empty.
  EXPECT_FALSE(theHold.Redo());
}

TEST_F(HoldTest, CancelRestoresAndLeavesNoStep) {
  int a = 1;
  theHold.Begin();
  Set(&a, 5);
  theHold.Cancel();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(theHold.UndoDepth(), 0);
  EXPECT_FALSE(theHold.Holding());
}

TEST_F(HoldTest, CancelPutsBackTheValueFromBeforeTheHold) {
  // Two changes of one value: only newest first brings back 1 (oldest first leaves 5).
  int a = 1;
  theHold.Begin();
  Set(&a, 5);
  Set(&a, 7);
  theHold.Cancel();
  EXPECT_EQ(a, 1);
}

// Restoring, it changes another value inside a hold of its own, as a dependent that follows
// an undone change does; a careless one puts its record without asking Holding() first.
class FollowingRestore : public IntRestore {
 public:
  FollowingRestore(int* target, int before, int after, int* follower, bool asks = true)
      : IntRestore(target, before, after), follower_(follower), asks_(asks) {}
  // The own value is restored first; the follower is then changed inside a hold that the tests
  // expect to record nothing, because the hold is restoring.
  void Restore(int isUndo) override {
    IntRestore::Restore(isUndo);
    theHold.Begin();
    if (asks_) {
      Set(follower_, *follower_ + 1);
    } else {
      // The careless path: it puts without asking Holding(), and the test expects that record to
      // be dropped.
      theHold.Put(new IntRestore(follower_, *follower_, *follower_ + 1));
      ++*follower_;
    }
    theHold.Accept(_T("follow"));
  }

 private:
  int* follower_;
  bool asks_;
};

TEST_F(HoldTest, HoldsBegunWhileRestoringRecordNothing) {
  int a = 0, b = 0;
  theHold.Begin();
  theHold.Put(new FollowingRestore(&a, 0, 1, &b));
  a = 1;
  theHold.Accept(_T("Edit"));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  // The undone step waits for redo; the follower's change is no step of its own.
  EXPECT_EQ(theHold.UndoDepth(), 0);
  EXPECT_EQ(theHold.RedoDepth(), 1);
  EXPECT_EQ(theHold.RedoLabel(), MSTR(_T("Edit")));

  // A cancelled hold's records restore without recording either.
  theHold.Begin();
  // Cancel also runs each record's Restore, so the follower rises again, from 1 to 2.
  theHold.Put(new FollowingRestore(&a, 0, 2, &b));
  a = 2;
  theHold.Cancel();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(theHold.UndoDepth(), 0);
}

TEST_F(HoldTest, NewStepDropsTheRedoSteps) {
  int a = 0;
  theHold.Begin();
  Set(&a, 1);
  theHold.Accept(_T("one"));
  theHold.Undo();
  theHold.Begin();
  Set(&a, 2);
  theHold.Accept(_T("two"));
  EXPECT_EQ(theHold.RedoDepth(), 0);
  EXPECT_EQ(theHold.UndoDepth(), 1);
}

TEST_F(HoldTest, SuspendedOrClosedHoldRecordsNothingButCountsPuts) {
  int a = 0;
  // The global put count carries over from earlier tests, so only the difference is checked.
  const int puts = theHold.GetGlobalPutCount();
  // Dropped but still counted. It is the one put the final check expects, since Set below finds
  // Holding() false and puts nothing.
  theHold.Put(new IntRestore(&a, 0, 1));  // no hold open: dropped
  theHold.Begin();
  theHold.Suspend();
  EXPECT_FALSE(theHold.Holding());
  Set(&a, 1);
  theHold.Resume();
  // SuspendAll also covers holds begun afterwards, and ResumeAll makes the outer hold record
  // again.
  theHold.SuspendAll();
  theHold.Begin();
  EXPECT_FALSE(theHold.Holding());
  theHold.Accept(_T("nested"));
  theHold.ResumeAll();
  EXPECT_TRUE(theHold.Holding());
  theHold.Accept(_T("empty"));
  EXPECT_EQ(theHold.UndoDepth(), 0) << "a hold that collected nothing makes no step";
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts + 1);
  EXPECT_FALSE(theHold.Undo());
}

TEST_F(HoldTest, CancelOfNestedHoldsClosesThemAll) {
  int a = 0;
  theHold.Begin();
  theHold.Begin();
  Set(&a, 1);
  theHold.Cancel();
  EXPECT_FALSE(theHold.Holding());
  EXPECT_EQ(a, 0);
  // The next change is a step of its own, not held open by the cancelled nesting.
  theHold.Begin();
  Set(&a, 2);
  theHold.Accept(_T("after"));
  EXPECT_FALSE(theHold.Holding());
  EXPECT_EQ(theHold.UndoDepth(), 1);
}

TEST_F(HoldTest, UndoAndRedoWaitForAnOpenHold) {
  int a = 0;
  theHold.Begin();
  Set(&a, 1);
  theHold.Accept(_T("one"));
  theHold.Begin();
  Set(&a, 2);
  // An undo is refused while a hold is open, and the value keeps its latest change.
  EXPECT_FALSE(theHold.Undo());
  EXPECT_EQ(a, 2);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  theHold.Accept(_T("two"));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(a, 1);
  theHold.Begin();
  EXPECT_FALSE(theHold.Redo());
  EXPECT_EQ(a, 1);
  theHold.Cancel();
}

TEST_F(HoldTest, RecordsPutWhileSuspendedOrRestoringAreDropped) {
  int a = 0, b = 0;
  theHold.Begin();
  theHold.Suspend();
  // The before value of 5 would show up if this record were kept, since undoing it would write 5
  // into a.
  theHold.Put(new IntRestore(&a, 5, 1));
  a = 1;
  theHold.Resume();
  theHold.Accept(_T("suspended"));
  EXPECT_EQ(theHold.UndoDepth(), 0);
  EXPECT_FALSE(theHold.Undo());
  EXPECT_EQ(a, 1);

  theHold.Begin();
  theHold.Put(new FollowingRestore(&a, 0, 1, &b, false));
  a = 1;
  theHold.Accept(_T("edit"));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(theHold.UndoDepth(), 0) << "the undo's own put made a step";
  EXPECT_EQ(theHold.RedoDepth(), 1);
}

TEST_F(HoldTest, ClearedStacksOfferNothingToUndoOrRedo) {
  // Undone and still to undo, each stack in turn: a cleared stack gives nothing back.
  for (bool undone : {true, false}) {
    int a = 0;
    theHold.Begin();
    Set(&a, 1);
    theHold.Accept(_T("old scene"));
    if (undone) {
      ASSERT_TRUE(theHold.Undo());
    }
    const int before = a;
    theHold.ClearUndoStack();
    EXPECT_EQ(theHold.UndoDepth(), 0) << undone;
    EXPECT_EQ(theHold.RedoDepth(), 0) << undone;
    // Clearing also drops the label of the step that was waiting for redo.
    EXPECT_EQ(theHold.RedoLabel(), MSTR()) << undone;
    EXPECT_FALSE(theHold.Redo()) << undone;
    EXPECT_FALSE(theHold.Undo()) << undone;
    EXPECT_EQ(a, before) << undone;
  }
}

TEST_F(HoldTest, RedoReplaysOldestFirstAndIsUndoneAgain) {
  int a = 0;
  theHold.Begin();
  Set(&a, 5);
  Set(&a, 7);
  theHold.Accept(_T("twice"));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(a, 0);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(a, 7) << "newest first would leave 5";
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.RedoDepth(), 0);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(_T("twice")));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(a, 0);
}

TEST_F(HoldTest, StrayAcceptCancelAndNullRecordsLeaveTheHoldWorking) {
  int a = 0;
  const int puts = theHold.GetGlobalPutCount();
  theHold.Accept(_T("stray"));  // no hold open
  EXPECT_FALSE(theHold.Holding());
  theHold.Begin();
  EXPECT_TRUE(theHold.Holding());
  // A null record is ignored and not counted as a put.
  theHold.Put(nullptr);
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts) << "nothing put is no put";
  Set(&a, 1);
  theHold.Accept(_T("one"));
  EXPECT_FALSE(theHold.Holding());
  EXPECT_EQ(theHold.UndoDepth(), 1);
  theHold.Cancel();  // no hold open
  EXPECT_EQ(a, 1);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(a, 0);
}

// param is the vector given at registration, and intcode says which notification arrived.
void CountUndoRedo(void* param, NotifyInfo* info) {
  static_cast<std::vector<int>*>(param)->push_back(info->intcode);
}

TEST_F(HoldTest, UndoAndRedoTellTheirOwnNotification) {
  int a = 0;
  std::vector<int> told;
  RegisterNotification(CountUndoRedo, &told, NOTIFY_SCENE_UNDO);
  RegisterNotification(CountUndoRedo, &told, NOTIFY_SCENE_REDO);
  theHold.Begin();
  Set(&a, 1);
  theHold.Accept(_T("one"));
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(told, (std::vector<int>{NOTIFY_SCENE_UNDO, NOTIFY_SCENE_REDO}));
  // Unregistering matters because told goes out of scope here, and later undos would otherwise
  // write into it.
  UnRegisterNotification(CountUndoRedo, &told);
}

}  // namespace
