// Scene-file benchmark: the time to load a parameter block whose table references many
// nodes, against the same scene without the table. Run by hand:
//   scene_file_bench.exe [entries]      (default 10000)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <tchar.h>
#include <vector>
#include <algorithm>

#include "bench_meters.h"
#include "host.h"
#include "iparamb2.h"
#include "scenefile.h"

namespace {

// listDesc and List both answer this ID, and wmain registers listDesc before any save or load.
constexpr Class_ID LIST_CLASS_ID(0x7E57, 0xBE);

class ListDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override;
  const TCHAR* ClassName() override { return _T("BenchList"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return LIST_CLASS_ID; }
  const TCHAR* Category() override { return _T(""); }
} listDesc;

// Block 0 holds one parameter, 0, a node table of variable size. P_AUTO_CONSTRUCT with reference
// index 0 matches List's single reference.
ParamBlockDesc2 listBlock(0, _T("list"), 0, &listDesc, P_AUTO_CONSTRUCT, 0,
                          {ParamDef(0, _T("nodes"), TYPE_INODE_TAB, P_VARIABLE_SIZE)});

class List : public ReferenceTarget {
 public:
  // MakeAutoParamBlocks hands the new block back through SetReference(0), so block is set before
  // the constructor returns.
  List() { listDesc.MakeAutoParamBlocks(this); }
  Class_ID ClassID() override { return LIST_CLASS_ID; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
  IParamBlock2* block = nullptr;

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    // A target that is not a parameter block leaves block null.
    if (i == 0) block = dynamic_cast<IParamBlock2*>(t);
  }
};

void* ListDesc::Create(BOOL) { return new List(); }

// Saves a scene of n nodes (and a list referencing them all when withTable), then loads it
// three times; answers the fastest load.
double LoadTime(int n, bool withTable, const std::wstring& path) {
  Interface* ip = GetCOREInterface();
  // Each call starts from an empty scene, so the file holds only this call's nodes.
  ip->ResetScene();
  std::vector<INode*> nodes;
  for (int i = 0; i < n; ++i) {
    TCHAR name[32];
    // _sntprintf writes no terminator when it fills the buffer, hence the explicit one below.
    _sntprintf(name, 31, _T("N%d"), i);
    name[31] = 0;
    // Nodes without objects, so the load cost is in the nodes and the table rather than in
    // geometry.
    nodes.push_back(ip->CreateObjectNode(nullptr, name));
  }
  if (withTable) {
    auto* list = new List();
    ip->CreateObjectNode(list, _T("List"));
    // The table is sized first; SetValue then fills entry i with node i.
    list->block->SetCount(0, n);
    for (int i = 0; i < n; ++i) list->block->SetValue(0, 0, static_cast<ReferenceTarget*>(nodes[i]), i);
  }
  std::wstring error;
  if (!SaveSceneFile(path.c_str(), &error)) {
    std::fwprintf(stderr, L"save failed: %ls\n", error.c_str());
    return -1;
  }
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    ip->ResetScene();  // the old scene's deletion is not the load's
    const double start = NowSeconds();
    if (!LoadSceneFile(path.c_str(), &error)) {
      std::fwprintf(stderr, L"load failed: %ls\n", error.c_str());
      return -1;
    }
    // Only LoadSceneFile is timed; the reset before it is not.
    best = std::min(best, NowSeconds() - start);
  }
  return best;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int n = argc > 1 ? std::max(1, _wtoi(argv[1])) : 10000;
  GetClassRegistry().Add(&listDesc);
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"scene_file_bench.zsc";
  const double plain = LoadTime(n, false, path);
  // Both calls save to the same path, so the second file replaces the first.
  const double table = LoadTime(n, true, path);
  DeleteFileW(path.c_str());
  std::printf("%d nodes: load %.3f s; with a %d-entry node table: %.3f s (the table: %.3f s)\n", n, plain, n,
              table, table - plain);
  GetCOREInterface()->ResetScene();
  // A negative time marks a failed save or load.
  return plain < 0 || table < 0 ? 1 : 0;
}
