/*
 * Checks the material, node and map tree helpers against small scenes built in the host. Each
 * Trees test makes its nodes and materials in the scene, and the fixture resets the scene
 * afterwards. TestMap objects log every LoadMapFiles call to a shared vector, so the log shows
 * which maps a walk reached and in what order. Recorder captures the materials an enumeration
 * reaches and can end it early. The walks are expected to reach each shared material or map once,
 * depth first, even when the tree loops back on itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frame/tree_helpers.h"
#include "host.h"

namespace {

// A map whose file loading can fail and whose sub-maps can be switched off.
class TestMap : public Texmap {
 public:
  // Every map of a test shares one log, so the log's order is the walk's order; loads is the value
  // LoadMapFiles gives back.
  TestMap(std::vector<TestMap*>* log, bool loads = true) : log_(log), loads_(loads) {}
  int NumSubTexmaps() override { return int(subs.size()); }
  Texmap* GetSubTexmap(int i) override { return subs[i]; }
  // on must have one entry per sub-map, because neither this nor GetSubTexmap checks the index.
  int SubTexmapOn(int i) override { return on[i]; }
  int LoadMapFiles(TimeValue) override {
    log_->push_back(this);
    return loads_;
  }
  std::vector<TestMap*> subs;
  std::vector<int> on;

 private:
  std::vector<TestMap*>* log_;
  bool loads_;
};

struct Recorder : ForAllMtlsCallback {
  std::vector<Mtl*> seen;
  Mtl* stopAt = nullptr;
  // Returns 0 at stopAt, which the tests expect to end the whole enumeration, not just that
  // branch.
  int Proc(Mtl* m) override {
    seen.push_back(m);
    return m != stopAt;
  }
};

struct Trees : testing::Test {
  Interface* ip = GetCOREInterface();
  // Resetting the scene drops the nodes and the materials they hold, so each test starts from an
  // empty scene.
  void TearDown() override { ip->ResetScene(); }
  // Materials are kept alive by a node.
  template <class M>
  M* Keep(M* m) {
    // Each call adds one more node named keeper.
    ip->CreateObjectNode(nullptr, _T("keeper"))->SetMtl(m);
    return m;
  }
};

TEST_F(Trees, CollectListsEachMaterialOnceDepthFirst) {
  auto* outer = Keep(new MultiMtl(3));
  auto* inner = new MultiMtl(2);
  auto* a = new StdMtl();
  auto* b = new StdMtl();
  outer->SetSubMtl(0, inner);
  outer->SetSubMtl(1, a);
  outer->SetSubMtl(2, a);  // the same material in two slots
  inner->SetSubMtl(0, b);

  MtlList list;
  // Depth first, pre-order: outer, then inner from slot 0, then inner's b, then a from slot 1; a
  // in slot 2 is already listed. The null call adds nothing, so the count stays 4.
  CollectMtlTree(outer, list);
  CollectMtlTree(nullptr, list);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], outer);
  EXPECT_EQ(list[1], inner);
  EXPECT_EQ(list[2], b);
  EXPECT_EQ(list[3], a);

  INode* parent = ip->CreateObjectNode(nullptr, _T("P"));
  INode* child = ip->CreateObjectNode(nullptr, _T("C"), parent);
  auto* c = new StdMtl();
  child->SetMtl(c);
  parent->SetMtl(a);
  MtlList nodeList;
  // The parent's material comes before its child's, and the null call adds nothing.
  CollectNodeMtls(parent, nodeList);
  CollectNodeMtls(nullptr, nodeList);
  ASSERT_EQ(nodeList.Count(), 2);
  EXPECT_EQ(nodeList[0], a);
  EXPECT_EQ(nodeList[1], c);
}

TEST_F(Trees, EnumVisitsOneSubMaterialOfAMultiMaterial) {
  auto* multi = Keep(new MultiMtl(4));
  std::vector<StdMtl*> subs;
  for (int i = 0; i < 4; ++i) {
    subs.push_back(new StdMtl());
    multi->SetSubMtl(i, subs.back());
  }
  Recorder two;
  // Index 2 picks one slot of the multi-material, so only the root and subs[2] are reached.
  EnumMtlTree(multi, two, 2);
  EXPECT_EQ(two.seen, (std::vector<Mtl*>{multi, subs[2]}));

  Recorder all;
  // With -1 every slot is walked: the root and its four sub-materials make 5.
  EnumMtlTree(multi, all, -1);
  EXPECT_EQ(all.seen.size(), 5u);

  Recorder past;
  // Index 7 is past the four slots, so only the root is reached.
  EnumMtlTree(multi, past, 7);
  EXPECT_EQ(past.seen, (std::vector<Mtl*>{multi})) << "no wrap-around";

  Recorder stop;
  stop.stopAt = multi;
  // Proc returns 0 at the root, so nothing below it is reached.
  EnumMtlTree(multi, stop, -1);
  EXPECT_EQ(stop.seen.size(), 1u);

  std::vector<TestMap*> log;
  TestMap map(&log);
  Recorder none;
  // TestMap is a texture map, so no material is reported for it.
  EnumMtlTree(&map, none, -1);
  EnumMtlTree(nullptr, none, -1);
  EXPECT_TRUE(none.seen.empty()) << "texture maps are not materials";
}

TEST_F(Trees, MaxSubMaterialCount) {
  EXPECT_EQ(GetMaxSubMtlCount(nullptr), 0);
  auto* plain = Keep(new StdMtl());
  // A material without slots still counts as one material ID.
  EXPECT_EQ(GetMaxSubMtlCount(plain), 1);
  auto* ten = Keep(new MultiMtl(10));
  EXPECT_EQ(GetMaxSubMtlCount(ten), 10);
  auto* outer = Keep(new MultiMtl(2));
  outer->SetSubMtl(0, new MultiMtl(5));
  outer->SetSubMtl(1, new StdMtl());
  // The largest count anywhere below wins: 5 from the nested multi-material beats the outer one's
  // 2.
  EXPECT_EQ(GetMaxSubMtlCount(outer), 5);
  std::vector<TestMap*> log;
  TestMap map(&log);
  EXPECT_EQ(GetMaxSubMtlCount(&map), 0);
}

// A material with sub-materials of its own that is no multi-material (as the toon material
// holds three): its material IDs do not pick among them.
class LayeredMtl : public StdMtl {
 public:
  int NumSubMtls() override { return int(subs.size()); }
  // Out-of-range indexes give null instead of reading past subs.
  Mtl* GetSubMtl(int i) override { return i >= 0 && i < int(subs.size()) ? subs[i] : nullptr; }
  std::vector<Mtl*> subs;
};

TEST_F(Trees, AMaterialThatIsNoMultiMaterialKeepsAllItsSubMaterials) {
  auto* layered = Keep(new LayeredMtl());
  for (int i = 0; i < 3; ++i) layered->subs.push_back(new StdMtl());
  // The sub-index only chooses among a multi-material's slots, so every index, even 5 past the
  // three, reaches the layered material and all three below it: 4.
  for (int subIndex : {-1, 0, 1, 5}) {
    Recorder all;
    EnumMtlTree(layered, all, subIndex);
    EXPECT_EQ(all.seen.size(), 4u) << "sub-index " << subIndex;
  }
  EXPECT_EQ(GetMaxSubMtlCount(layered), 1) << "only a multi-material's slots are material IDs";
  auto* multi = Keep(new MultiMtl(2));
  multi->SetSubMtl(1, layered);
  // The multi-material's own 2 slots beat the layered material's count of 1.
  EXPECT_EQ(GetMaxSubMtlCount(multi), 2);
  Recorder picked;
  EnumMtlTree(multi, picked, 1);
  EXPECT_EQ(picked.seen.size(), 5u) << "the multi-material, its slot 1 and all three below it";
}

TEST_F(Trees, CallRecursiveSkipsSwitchedOffMapsAndStopsAtAFailure) {
  std::vector<TestMap*> log;
  TestMap root(&log), off(&log), failing(&log, false), after(&log), leaf(&log);
  root.subs = {&off, &failing, &after};
  // off is switched off, so neither it nor its leaf loads; failing gives 0, which stops the walk
  // before after, so the result is 0 and the log holds root and failing.
  root.on = {0, 1, 1};
  off.subs = {&leaf};
  off.on = {1};
  EXPECT_EQ(CallRecursive(&root, 0), 0);
  EXPECT_EQ(log, (std::vector<TestMap*>{&root, &failing}));

  log.clear();
  root.subs = {&off, &after};
  root.on = {1, 1};
  // With every sub-map on, loads go root, off, its leaf, then after, and every one succeeds, so
  // the result is 1.
  EXPECT_EQ(CallRecursive(&root, 0), 1);
  EXPECT_EQ(log, (std::vector<TestMap*>{&root, &off, &leaf, &after}));
}

TEST_F(Trees, GroupHeadsExpandToTheirMembers) {
  INode* g = ip->CreateObjectNode(nullptr, _T("G"));
  INode* a = ip->CreateObjectNode(nullptr, _T("A"), g);
  INode* b = ip->CreateObjectNode(nullptr, _T("B"), g);
  g->SetGroupHead(true);
  // The null entry stays where it is; members are added after the existing entries, in the order
  // they were created.
  INodeList list{g, nullptr};
  ExpandGroupHeads(list);
  EXPECT_EQ(list, (INodeList{g, nullptr, a, b}));

  INode* g1 = ip->CreateObjectNode(nullptr, _T("G1"));
  INode* g2 = ip->CreateObjectNode(nullptr, _T("G2"), g1);
  INode* c = ip->CreateObjectNode(nullptr, _T("C"), g2);
  g1->SetGroupHead(true);
  g2->SetGroupHead(true);
  INodeList nested{g1};
  ExpandGroupHeads(nested);
  // g1 adds g2 and c; g2, now in the list, adds c again.
  EXPECT_EQ(nested, (INodeList{g1, g2, c, c})) << "nested members come twice";
}

}  // namespace

namespace {

TEST_F(Trees, SharedSubMaterialsAreWalkedOnce) {
  // 32 multi-materials, each naming the next in both slots: every path through the chain
  // would be 2^32 visits.
  std::vector<MultiMtl*> chain;
  for (int i = 0; i < 32; ++i) chain.push_back(new MultiMtl(2));
  Keep(chain[0]);
  auto* leaf = new MultiMtl(5);
  for (int i = 0; i < 32; ++i) {
    // The last chain material points to leaf, whose 5 slots are the largest count in the tree.
    Mtl* next = i + 1 < 32 ? static_cast<Mtl*>(chain[i + 1]) : leaf;
    chain[i]->SetSubMtl(0, next);
    chain[i]->SetSubMtl(1, next);
  }

  EXPECT_EQ(GetMaxSubMtlCount(chain[0]), 5);
  MtlList list;
  CollectMtlTree(chain[0], list);
  // 32 chain materials plus leaf, each listed once.
  EXPECT_EQ(list.Count(), 33);
  EXPECT_EQ(list[32], leaf);
  Recorder all;
  EnumMtlTree(chain[0], all, -1);
  EXPECT_EQ(all.seen.size(), 33u);
  Recorder first;
  EnumMtlTree(chain[0], first, 0);
  // Slot 0 holds the same next material as slot 1, so picking index 0 still reaches all 33.
  EXPECT_EQ(first.seen.size(), 33u);

  // A node hierarchy holding the chain under many nodes, and a loop a damaged scene could
  // make: still each material once.
  INode* top = ip->CreateObjectNode(nullptr, _T("top"));
  INode* parent = top;
  for (int i = 0; i < 2000; ++i) {
    parent = ip->CreateObjectNode(nullptr, _T("n"), parent);
    // i % 32 puts each chain material on many nodes; the walk must still list each one once.
    parent->SetMtl(chain[i % 32]);
  }
  // Points leaf back to the top of the chain, making a loop that the walks must still leave.
  leaf->SetSubMtl(0, chain[0]);
  MtlList nodeList;
  CollectNodeMtls(top, nodeList);
  EXPECT_EQ(nodeList.Count(), 33);
  // Starting at chain[5], the walk goes through leaf and round the loop; leaf's 5 is still the
  // largest.
  EXPECT_EQ(GetMaxSubMtlCount(chain[5]), 5);
  leaf->SetSubMtl(0, nullptr);

  // Maps the same way, and a loop back to the top: each map loads its files once.
  std::vector<TestMap*> log;
  std::vector<std::unique_ptr<TestMap>> maps;
  for (int i = 0; i < 32; ++i) maps.push_back(std::make_unique<TestMap>(&log));
  for (int i = 0; i < 32; ++i) {
    // (i + 1) % 32 points map 31 back to map 0, closing a loop.
    TestMap* next = maps[(i + 1) % 32].get();
    maps[i]->subs = {next, next};
    maps[i]->on = {1, 1};
  }
  // Every load succeeds, so the result is 1, and a log of 32 means each map loaded once despite
  // its two slots and the loop.
  EXPECT_EQ(CallRecursive(maps[0].get(), 0), 1);
  ASSERT_EQ(log.size(), 32u);
  // The second load is maps[0]'s first sub-map, so the walk went depth first.
  EXPECT_EQ(log[1], maps[1].get()) << "depth first";
}

}  // namespace
