// Deferred callbacks: run from the message loop after the poster returns, in posting order,
// once; stray messages run nothing; callbacks still waiting at unload are dropped.
#include "frame/delay_callback.h"

#include <vector>

#include "frame_ui_fixture.h"

namespace {

struct Recorder : DelayCallback {
  Recorder(std::vector<int>* log, int id, int* deletions)
      : log_(log), id_(id), deletions_(deletions) {}
  ~Recorder() override { ++*deletions_; }
  void Run() override { log_->push_back(id_); }
  std::vector<int>* log_;
  int id_;
  int* deletions_;
};

// Posts two callbacks when its rollout's Copy button is pressed.
struct PostingProc : ParamMap2UserDlgProc {
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM wp, LPARAM) override {
    if (msg == WM_COMMAND && LOWORD(wp) == IDC_PRESET_COPY && HIWORD(wp) == BN_CLICKED) {
      posted += PostDelayCallback(new Recorder(log, 1, deletions));
      posted += PostDelayCallback(new Recorder(log, 2, deletions));
      ranBeforeReturn = !log->empty();
    }
    return 0;
  }
  void DeleteThis() override { delete this; }
  std::vector<int>* log = nullptr;
  int* deletions = nullptr;
  int posted = 0;
  bool ranBeforeReturn = true;
};

class DelayCallbackTest : public RolloutTest {};

TEST_F(DelayCallbackTest, CallbacksRunAfterTheDialogProcedureReturnsInOrderOnce) {
  ASSERT_NE(DummyWindow::Handle(), nullptr);
  std::vector<int> log;
  int deletions = 0;
  RangeMap* owner = new RangeMap();
  auto* proc = new PostingProc();
  proc->log = &log;
  proc->deletions = &deletions;
  IParamMap2* map = Open(owner->block, IDD_TEST_RANGE_ROLLOUT, proc);
  ASSERT_NE(map, nullptr);
  Click(map, IDC_PRESET_COPY);
  EXPECT_EQ(proc->posted, 2);
  EXPECT_FALSE(proc->ranBeforeReturn);
  EXPECT_EQ(PendingDelayCallbacks(), 2);
  PumpHostMessages();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(PendingDelayCallbacks(), 0);

  // A message naming no waiting callback (a stray one, or one already run) runs nothing.
  Recorder stray(&log, 3, &deletions);
  SendMessage(DummyWindow::Handle(), WM_USER, 0, LPARAM(&stray));
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(PostDelayCallback(nullptr), 0);
  owner->DeleteMe();
}

TEST_F(DelayCallbackTest, CallbacksStillWaitingAtUnloadAreDroppedUnrun) {
  std::vector<int> log;
  int deletions = 0;
  ASSERT_EQ(PostDelayCallback(new Recorder(&log, 1, &deletions)), 1);
  ASSERT_EQ(PostDelayCallback(new Recorder(&log, 2, &deletions)), 1);
  DummyWindow::Destroy();
  EXPECT_EQ(DummyWindow::Handle(), nullptr);
  EXPECT_EQ(deletions, 2);
  // Without the window a post is refused and the callback deleted.
  EXPECT_EQ(PostDelayCallback(new Recorder(&log, 3, &deletions)), 0);
  EXPECT_EQ(deletions, 3);
  PumpHostMessages();
  EXPECT_TRUE(log.empty());
  DummyWindow::Create();
  ASSERT_NE(DummyWindow::Handle(), nullptr);
  ASSERT_EQ(PostDelayCallback(new Recorder(&log, 4, &deletions)), 1);
  PumpHostMessages();
  EXPECT_EQ(log, (std::vector<int>{4}));
}

TEST_F(DelayCallbackTest, APostTheWindowRefusesLeavesNothingWaiting) {
  std::vector<int> log;
  int deletions = 0;
  // The window goes under the module (its owner closed it): the post is refused.
  ASSERT_TRUE(DestroyWindow(DummyWindow::Handle()));
  EXPECT_EQ(PostDelayCallback(new Recorder(&log, 1, &deletions)), 0);
  EXPECT_EQ(deletions, 1);
  ASSERT_EQ(PendingDelayCallbacks(), 0) << "the refused callback is gone, not waiting";
  DummyWindow::Destroy();
  EXPECT_EQ(deletions, 1) << "nothing is deleted twice";
  DummyWindow::Create();
  ASSERT_NE(DummyWindow::Handle(), nullptr);
  EXPECT_TRUE(log.empty());
}

TEST_F(DelayCallbackTest, SetCurEditObjectRunsLaterAndSkipsWhatIsGone) {
  Interface7* ip = GetCOREInterface7();
  ip->SetCurEditObject(nullptr);
  ip->SetCommandPanelMode(COMMAND_PANEL_CREATE);
  theHold.ClearUndoStack();
  // Nothing to edit: the callback does nothing and leaves no step.
  ASSERT_EQ(PostSetCurEditObject(nullptr, nullptr), 1);
  PumpHostMessages();
  EXPECT_EQ(theHold.UndoDepth(), 0);
  EXPECT_EQ(ip->GetCommandPanelMode(), COMMAND_PANEL_CREATE);

  // Something holds the object, as a node's stack holds its modifier.
  RangeMap* object = new RangeMap();
  ReferenceHolder stack;
  stack.SetRef(object);
  INode* node = GetCOREInterface()->CreateObjectNode(nullptr, _T("節点"));
  ASSERT_EQ(PostSetCurEditObject(object, node), 1);
  EXPECT_NE(ip->GetCurEditObject(), object);
  PumpHostMessages();
  EXPECT_EQ(ip->GetCurEditObject(), object);
  EXPECT_EQ(ip->GetCurEditNode(), node);
  EXPECT_EQ(ip->GetCommandPanelMode(), COMMAND_PANEL_MODIFY);
  ip->SetCurEditObject(nullptr);

  // The object is deleted before the callback runs: it skips.
  RangeMap* gone = new RangeMap();
  ASSERT_EQ(PostSetCurEditObject(gone, node), 1);
  gone->DeleteMe();
  PumpHostMessages();
  EXPECT_EQ(ip->GetCurEditObject(), nullptr);
  stack.SetNumRefs(0);
  GetCOREInterface()->ResetScene();
}

// Sets its first amount as its editing begins, as an object whose panel settles a value when
// it opens: that change belongs to the pick's own undo step.
class SettlingMap : public RangeMap {
 public:
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override {
    RangeMap::BeginEditParams(ip, flags, prev);
    block->SetValue(kAmountA, 0, 75.0f);
  }
};

TEST_F(DelayCallbackTest, SetCurEditObjectTakesWhatTheEditingChangedIntoOneUndoStep) {
  Interface7* ip = GetCOREInterface7();
  ip->SetCurEditObject(nullptr);
  theHold.ClearUndoStack();
  SettlingMap* object = new SettlingMap();
  ReferenceHolder stack;
  stack.SetRef(object);
  ASSERT_EQ(object->block->GetFloat(kAmountA), 10.0f);
  INode* node = GetCOREInterface()->CreateObjectNode(nullptr, _T("節点"));
  ASSERT_EQ(PostSetCurEditObject(object, node), 1);
  PumpHostMessages();
  ASSERT_EQ(ip->GetCurEditObject(), object);
  EXPECT_EQ(object->block->GetFloat(kAmountA), 75.0f);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_TRUE(theHold.Undo());
  EXPECT_EQ(object->block->GetFloat(kAmountA), 10.0f);
  EXPECT_EQ(theHold.UndoDepth(), 0);
  ip->SetCurEditObject(nullptr);
  stack.SetNumRefs(0);
  GetCOREInterface()->ResetScene();
}

}  // namespace
