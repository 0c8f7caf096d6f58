/*
 * Tests how TestTarget makers hold targets in numbered slots and what the reference system does
 * around them: a target is deleted once its last slot lets go, loops and out-of-range slots are
 * refused, undo steps keep replaced targets alive, change notices climb through dependents until
 * one stops them, and cloning copies each shared target once. Targets built with the fixture's
 * deleted counter report their deletion there. TearDown clears the undo stack so that a step left
 * by one test holds no targets into the next.
 */
#include <gtest/gtest.h>

#include "test_objects.h"

namespace {

struct References : testing::Test {
  void TearDown() override { theHold.ClearUndoStack(); }
  int deleted = 0;
};

TEST_F(References, TargetIsDeletedWhenItsLastReferenceGoes) {
  auto* owner = new TestTarget(2);
  auto* t = new TestTarget(0, &deleted);
  ASSERT_EQ(owner->ReplaceReference(0, t), REF_SUCCEED);
  ASSERT_EQ(owner->ReplaceReference(1, t), REF_SUCCEED);
  EXPECT_EQ(t->NumDependents(), 2);

  // Dropping slot 0 takes away one of t's two dependents; slot 1 still references it, so it must
  // stay.
  owner->DeleteReference(0);
  EXPECT_EQ(deleted, 0) << "the second slot still holds it";
  owner->DeleteReference(1);
  EXPECT_EQ(deleted, 1);
  delete owner;
}

TEST_F(References, NeverReferencedTargetIsLeftAlone) {
  auto* owner = new TestTarget(1);
  auto* t = new TestTarget(0, &deleted);
  // The empty slot must not touch t, which nothing ever referenced, so the test deletes t itself.
  owner->DeleteReference(0);  // nothing there
  EXPECT_EQ(deleted, 0);
  delete t;
  delete owner;
}

TEST_F(References, DestroyedMakerReleasesWhatItHeld) {
  auto* owner = new TestTarget(1);
  auto* t = new TestTarget(0, &deleted);
  owner->ReplaceReference(0, t);
  // Destroying the maker drops its only reference to t, which then goes too.
  delete owner;
  EXPECT_EQ(deleted, 1);
}

// A maker that deletes its target itself when told the target goes.
class DeletesWhatGoes : public TestTarget {
 public:
  DeletesWhatGoes() : TestTarget(1) {}
  RefResult NotifyRefChanged(const Interval& iv, RefTargetHandle target, PartID& part, RefMessage message,
                             bool propagate) override {
    // Deletes the target again while being told of its own deletion; the test below checks that it
    // still goes just once.
    if (message == REFMSG_TARGET_DELETED && target) target->DeleteMe();
    return TestTarget::NotifyRefChanged(iv, target, part, message, propagate);
  }
};

// Also when a dependent, told the target goes, deletes it again itself: it goes once.
TEST_F(References, DeletedTargetLeavesNoDanglingSlot) {
  // Runs once with a plain owner and once with a DeletesWhatGoes owner that tries to delete t a
  // second time.
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again);
    deleted = 0;
    TestTarget* owner = again ? new DeletesWhatGoes() : new TestTarget(1);
    auto* other = new TestTarget(1);
    auto* t = new TestTarget(0, &deleted);
    owner->ReplaceReference(0, t);
    other->ReplaceReference(0, t);
    // t goes while two makers still hold it; both slots must be cleared and the owner must hear
    // REFMSG_TARGET_DELETED.
    t->DeleteMe();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(owner->GetReference(0), nullptr);
    EXPECT_EQ(other->GetReference(0), nullptr);
    ASSERT_FALSE(owner->messages.empty());
    EXPECT_EQ(owner->messages.back().message, REFMSG_TARGET_DELETED);
    delete owner;
    delete other;
  }
}

TEST_F(References, LoopsAndBadIndicesAreRefused) {
  auto* a = new TestTarget(1);
  auto* b = new TestTarget(1);
  ASSERT_EQ(a->ReplaceReference(0, b), REF_SUCCEED);
  // b to a would close the loop a to b to a, a to a is the shortest loop, and slot 5 lies past a's
  // one slot; each refusal leaves slot 0 on b.
  EXPECT_EQ(b->ReplaceReference(0, a), REF_FAIL);
  EXPECT_EQ(a->ReplaceReference(0, a), REF_FAIL);
  EXPECT_EQ(a->ReplaceReference(5, b), REF_FAIL);
  EXPECT_EQ(a->GetReference(0), b);
  delete a;
}

TEST_F(References, UndoAndRedoOfReplacementsKeepTheOldTargetAlive) {
  auto* owner = new TestTarget(1);
  auto* first = new TestTarget(0, &deleted);
  auto* second = new TestTarget(0, &deleted);
  owner->ReplaceReference(0, first);

  theHold.Begin();
  owner->ReplaceReference(0, second);
  theHold.Accept(_T("Swap"));
  EXPECT_EQ(deleted, 0) << "the undo step keeps the first target";
  EXPECT_EQ(theHold.UndoLabel(), MSTR(_T("Swap")));
  // first is told its reference went, though the undo step keeps it alive.
  EXPECT_EQ(first->refDeleted, 1);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(owner->GetReference(0), first);
  // Undo puts first back and tells second through the undo and redo count; Redo then does the same
  // to first.
  EXPECT_EQ(second->refDeletedUndoRedo, 1);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(owner->GetReference(0), second);
  EXPECT_EQ(first->refDeletedUndoRedo, 1);

  theHold.ClearUndoStack();
  // Only clearing the stack frees first; second goes with owner.
  EXPECT_EQ(deleted, 1) << "with the step gone nothing holds the first target";
  delete owner;
  EXPECT_EQ(deleted, 2);
}

TEST_F(References, CancelledHoldPutsReferencesBack) {
  auto* owner = new TestTarget(1);
  auto* first = new TestTarget(0, &deleted);
  owner->ReplaceReference(0, first);
  theHold.Begin();
  owner->ReplaceReference(0, nullptr);
  // Cancelling puts the cleared slot back and leaves no undo step behind.
  theHold.Cancel();
  EXPECT_EQ(owner->GetReference(0), first);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(theHold.UndoDepth(), 0);
  delete owner;
}

TEST_F(References, NotificationsTravelUpUntilStopped) {
  // top -> middle -> leaf, and side -> leaf
  auto* top = new TestTarget(1);
  auto* middle = new TestTarget(1);
  auto* side = new TestTarget(1);
  auto* leaf = new TestTarget(0);
  top->ReplaceReference(0, middle);
  middle->ReplaceReference(0, leaf);
  side->ReplaceReference(0, leaf);

  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  ASSERT_EQ(middle->messages.size(), 1u);
  EXPECT_EQ(middle->messages[0].from, leaf);
  ASSERT_EQ(top->messages.size(), 1u);
  EXPECT_EQ(top->messages[0].from, middle) << "each level names the target below it";
  EXPECT_EQ(side->messages.size(), 1u);

  // middle still records the notice but returns REF_STOP, so top above it hears nothing.
  middle->stopMessages = true;
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(middle->messages.size(), 2u);
  EXPECT_EQ(top->messages.size(), 1u) << "REF_STOP ends that branch";

  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, 0, false);
  EXPECT_EQ(middle->messages.size(), 3u);
  EXPECT_EQ(top->messages.size(), 1u);

  std::vector<ReferenceMaker*> seen;
  // Only direct dependents are listed, in the order they took their references: top is not among
  // them.
  leaf->EnumDependents([&](ReferenceMaker* m) { seen.push_back(m); return true; });
  EXPECT_EQ(seen, (std::vector<ReferenceMaker*>{middle, side}));
  delete top;
  delete side;
}

TEST_F(References, CloneKeepsSharedTargetsShared) {
  // root references a and b, which both reference shared; a also references own.
  auto* root = new TestTarget(2);
  auto* a = new TestTarget(2);
  auto* b = new TestTarget(1);
  auto* shared = new TestTarget(0);
  auto* own = new TestTarget(0);
  shared->value = 7;
  root->ReplaceReference(0, a);
  root->ReplaceReference(1, b);
  a->ReplaceReference(0, shared);
  a->ReplaceReference(1, own);
  b->ReplaceReference(0, shared);

  // shared is held by both a and b; the clone must copy it once, with its value, and point both
  // copies at that one copy.
  auto* copy = static_cast<TestTarget*>(CloneRefHierarchy(root));
  ASSERT_NE(copy, nullptr);
  auto* a2 = static_cast<TestTarget*>(copy->GetReference(0));
  auto* b2 = static_cast<TestTarget*>(copy->GetReference(1));
  ASSERT_TRUE(a2 && b2);
  EXPECT_NE(a2, a);
  EXPECT_NE(a2->GetReference(0), shared);
  EXPECT_EQ(a2->GetReference(0), b2->GetReference(0));
  EXPECT_EQ(static_cast<TestTarget*>(a2->GetReference(0))->value, 7);
  EXPECT_EQ(a2->GetReference(0)->NumDependents(), 2);

  // A RemapDir maps null to null and each original to a single clone, which FindMapping returns
  // later.
  RemapDir remap;
  EXPECT_EQ(remap.CloneRef(nullptr), nullptr);
  ReferenceTarget* once = remap.CloneRef(shared);
  EXPECT_EQ(remap.CloneRef(shared), once);
  EXPECT_EQ(remap.FindMapping(shared), once);
  // once is referenced by nothing, so the test deletes it itself.
  delete once;
  delete root;
  delete copy;
}

}  // namespace
