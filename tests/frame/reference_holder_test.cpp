/*
 * Tests ReferenceHolder as an owner of references. A node deleted inside a hold stays whole once
 * that undo step is cleared, and it stays whole through a later delete and undo. It is freed only
 * when the holder leaves scope. Setting, reading and resizing the holder's list inside an open
 * hold records nothing on the undo stack. Counted targets raise the fixture's `deleted` counter
 * when destroyed, so each check shows exactly when the reference system freed them. TearDown
 * resets the scene and clears the undo stack so no test inherits another's nodes or steps.
 */
#include <gtest/gtest.h>

#include "frame/reference_holder.h"
#include "host.h"

namespace {

// Raises the caller's counter in its destructor, so a test sees the moment the reference system
// deletes it; the counter must outlive the object.
class Counted : public ReferenceTarget {
 public:
  explicit Counted(int* deletions) : deletions_(deletions) {}
  ~Counted() override { ++*deletions_; }

 private:
  int* deletions_;
};

struct Holder : testing::Test {
  Interface* ip = GetCOREInterface();
  void TearDown() override {
    ip->ResetScene();
    theHold.ClearUndoStack();
  }
  int deleted = 0;
};

TEST_F(Holder, KeepsADeletedObjectAliveAcrossDeleteAndUndo) {
  INode* node = ip->CreateObjectNode(new Counted(&deleted), _T("Held"));
  ReferenceTarget* object = node->GetObjectRef();
  {
    ReferenceHolder holder;
    holder.SetRef(node);

    theHold.Begin();
    ip->DeleteNode(node);
    theHold.Accept(_T("Delete"));
    theHold.ClearUndoStack();  // the step is gone: only the holder keeps the node
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(node->GetObjectRef(), object);

    // The user deletes it again later, undoes that, and finds it alive.
    ip->GetRootNode()->AttachChild(node);
    theHold.Begin();
    ip->DeleteNode(node);
    theHold.Accept(_T("Delete"));
    // The undo must succeed and restore the node under its name; the plain delete and cleared
    // stack that follow leave the holder as sole owner again.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(ip->GetINodeByName(_T("Held")), node);
    ip->DeleteNode(node);  // without undo
    theHold.ClearUndoStack();
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1) << "the holder was the last reference";
}

TEST_F(Holder, ResizingAndSettingIsNeverAnUndoStep) {
  auto* a = new Counted(&deleted);
  auto* b = new Counted(&deleted);
  ReferenceHolder holder;
  // Snapshot taken before Begin: SetRefs and SetNumRefs inside an open hold must add no put, so
  // Accept leaves an undo depth of zero.
  const int puts = theHold.GetGlobalPutCount();
  theHold.Begin();
  holder.SetRefs({a, nullptr, b});
  EXPECT_EQ(holder.NumRefs(), 3);
  EXPECT_EQ(holder.GetReference(0), a);
  EXPECT_EQ(holder.GetReference(1), nullptr);
  EXPECT_EQ(holder.GetReference(2), b);
  // An index past the end answers null rather than failing.
  EXPECT_EQ(holder.GetReference(3), nullptr);
  // Shrinking to zero releases a and b; nothing else references them, so both are deleted and the
  // count reaches 2.
  holder.SetNumRefs(0);
  theHold.Accept(_T("nothing"));
  EXPECT_EQ(theHold.GetGlobalPutCount(), puts);
  EXPECT_EQ(theHold.UndoDepth(), 0);
  EXPECT_EQ(holder.NumRefs(), 0);
  EXPECT_EQ(deleted, 2) << "released targets without other references are deleted";
}

}  // namespace
