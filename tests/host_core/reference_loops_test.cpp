// Loops closed through a monitor: a maker that watches a target hears from it as if it
// referenced it, so the host's loop check follows indirect links too.
#include <gtest/gtest.h>

#include "refmonitor.h"
#include "scene_file_bytes.h"
#include "scenefile.h"
#include "test_objects.h"

namespace {

constexpr Class_ID MONITOR_WATCHER_CLASS_ID(0x7E57, 0x1D2);

// Watches one target through a monitor and passes every change on to its dependents, as a
// switch point does with its range node.
class MonitorWatcher : public ReferenceTarget, public IRefTargMonitor, public IIndirectReferenceMaker {
 public:
  ~MonitorWatcher() override { delete monitor_; }
  Class_ID ClassID() override { return MONITOR_WATCHER_CLASS_ID; }
  RefResult ProcessRefTargMonitorMsg(const Interval&, RefTargetHandle, PartID&, RefMessage message,
                                     bool) override {
    ++heard;
    if (message == REFMSG_CHANGE) NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    return REF_SUCCEED;
  }
  int NumIndirectRefs() override { return 1; }
  RefTargetHandle GetIndirectReference(int i) override {
    return i == 0 && monitor_ ? monitor_->GetRefTarg() : nullptr;
  }
  void SetIndirectReference(int i, RefTargetHandle t) override {
    if (i != 0) return;
    if (!monitor_) monitor_ = new RefTargMonitorRefMaker(*this);
    monitor_->SetRefTarg(t);
  }
  int heard = 0;

 private:
  RefTargMonitorRefMaker* monitor_ = nullptr;
};

class MonitorWatcherDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return new MonitorWatcher(); }
  const TCHAR* ClassName() override { return _T("MonitorWatcher"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return MONITOR_WATCHER_CLASS_ID; }
  const TCHAR* Category() override { return _T(""); }
} monitorWatcherDesc;

struct MonitorLoops : testing::Test {
  Interface* ip = GetCOREInterface();
  void SetUp() override { ip->ResetScene(); }
  void TearDown() override { ip->ResetScene(); }
};

TEST_F(MonitorLoops, AMonitorRefusesATargetThatDependsOnItsOwner) {
  TestTarget keep(3);  // lets go of everything at the end
  auto* holder = new TestTarget(1);
  auto* plain = new TestTarget(1);
  auto* middle = new TestTarget(1);
  keep.ReplaceReference(0, holder);
  keep.ReplaceReference(1, plain);
  keep.ReplaceReference(2, middle);
  auto* w = new MonitorWatcher();
  holder->ReplaceReference(0, w);  // the holder hears from the watcher

  RefTargMonitorRefMaker probe(*w);
  EXPECT_EQ(probe.SetRefTarg(plain), REF_SUCCEED);
  EXPECT_EQ(probe.SetRefTarg(holder), REF_FAIL) << "the holder depends on the monitor's owner";
  EXPECT_EQ(probe.GetRefTarg(), plain) << "a refused target leaves the old one watched";
  probe.SetRefTarg(nullptr);

  w->SetIndirectReference(0, holder);
  EXPECT_EQ(w->GetIndirectReference(0), nullptr);
  w->SetIndirectReference(0, plain);
  EXPECT_EQ(w->GetIndirectReference(0), plain);

  // The other way round: what the watcher watches cannot come to depend on the watcher,
  // directly or through a target that holds it.
  // (Asserted: a loop let through would send the change below round for ever.)
  ASSERT_EQ(plain->ReplaceReference(0, w), REF_FAIL);
  EXPECT_EQ(plain->GetReference(0), nullptr);
  ASSERT_EQ(middle->ReplaceReference(0, w), REF_SUCCEED);
  ASSERT_EQ(holder->ReplaceReference(0, nullptr), REF_SUCCEED);
  ASSERT_EQ(plain->ReplaceReference(0, middle), REF_FAIL);
  EXPECT_EQ(plain->GetReference(0), nullptr);

  // A change of the watched target reaches the watcher once.
  plain->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(w->heard, 1);
}

TEST_F(MonitorLoops, AMonitorMovedOffATargetLeavesItAlive) {
  int deletions = 0;
  auto* first = new TestTarget(0, &deletions);
  auto* second = new TestTarget(0, &deletions);
  auto* w = new MonitorWatcher();
  {
    RefTargMonitorRefMaker probe(*w);
    ASSERT_EQ(probe.SetRefTarg(first), REF_SUCCEED);
    ASSERT_EQ(probe.SetRefTarg(second), REF_SUCCEED);
    // (Asserted: a target deleted here must not be deleted again below.)
    ASSERT_EQ(deletions, 0) << "watching owns nothing: the old target stays";
    probe.SetRefTarg(nullptr);
    ASSERT_EQ(deletions, 0);
  }
  first->DeleteMe();
  second->DeleteMe();
  w->DeleteMe();
  EXPECT_EQ(deletions, 2);
}

TEST_F(MonitorLoops, AFileWhoseIndirectLinkLoopsFailsToLoad) {
  GetClassRegistry().Add(&monitorWatcherDesc);
  ip->CreateObjectNode(nullptr, _T("Kept"));
  // Root (0) with child A (1), whose object is the watcher (2); the watcher watches A.
  const std::string bytes =
      SceneFileBytes({NodeObject("Root", {-1, -1, 1}, true), NodeObject("A", {2, -1}),
                      {REF_TARGET_CLASS_ID, MONITOR_WATCHER_CLASS_ID, {}, "", {1}}},
                     {0});
  std::vector<ReferenceTarget*> roots;
  std::wstring error;
  EXPECT_FALSE(LoadReferenceGraph(bytes, roots, &error));
  EXPECT_NE(error.find(L"damaged scene file: object 2 (class 0x200, 0x00007e57, 0x000001d2) refused "
                       L"object 1"),
            std::wstring::npos)
      << std::string(error.begin(), error.end());
  EXPECT_NE(error.find(L"as its indirect reference 0"), std::wstring::npos);
  EXPECT_TRUE(roots.empty());
  EXPECT_NE(ip->GetINodeByName(_T("Kept")), nullptr);

  // Watching a node outside the loop loads.
  const std::string fine =
      SceneFileBytes({NodeObject("Root", {-1, -1, 1, 3}, true), NodeObject("A", {2, -1}),
                      {REF_TARGET_CLASS_ID, MONITOR_WATCHER_CLASS_ID, {}, "", {3}}, NodeObject("B", {-1, -1})},
                     {0});
  ASSERT_TRUE(LoadReferenceGraph(fine, roots, &error)) << std::string(error.begin(), error.end());
  auto* root = dynamic_cast<INode*>(roots[0]);
  ASSERT_TRUE(root);
  auto* w = dynamic_cast<MonitorWatcher*>(root->GetChildNode(0)->GetObjectRef());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->GetIndirectReference(0), root->GetChildNode(1));
  DropLoadedRoots(roots);
  GetClassRegistry().Remove(&monitorWatcherDesc);
}

}  // namespace
