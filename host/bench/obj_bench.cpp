// OBJ import benchmark: the time to read OBJ texts of many groups ("g" lines), each group one
// triangle, in two layouts: every group on the same three vertices (all faces coincide), and
// every group on vertices of its own. The time per group stays flat when the import is linear
// in the groups. Run by hand:
//   obj_bench.exe [groups ...]      (default 2500 5000 10000 20000)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_meters.h"
#include "mesh.h"

namespace {

std::string GroupsText(int groups, bool ownVertices) {
  std::string text;
  if (!ownVertices) text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  for (int g = 0; g < groups; ++g) {
    if (ownVertices) {
      const std::string x = std::to_string(g % 200), y = std::to_string(g / 200);
      text += "v " + x + " " + y + " 0\nv " + x + ".5 " + y + " 0\nv " + x + " " + y + ".5 0\n";
    }
    text += "g group" + std::to_string(g) + "\n";
    text += ownVertices ? "f -3 -2 -1\n" : "f 1 2 3\n";
  }
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::max(1, int(std::wcstol(argv[i], nullptr, 10))));
  if (counts.empty()) counts = {2500, 5000, 10000, 20000};
  std::printf("%-8s %-16s %10s %12s %10s %8s\n", "groups", "layout", "bytes", "import ms", "us/group", "faces");
  for (int n : counts) {
    for (bool own : {false, true}) {
      const std::string text = GroupsText(n, own);
      double best = 1e30;
      int faces = 0;
      for (int run = 0; run < 3; ++run) {
        Mesh mesh;
        std::string error;
        const double start = NowMs();
        if (!ImportObjText(text, mesh, &error)) {
          std::printf("%d groups: %s\n", n, error.c_str());
          return 1;
        }
        best = std::min(best, NowMs() - start);
        faces = mesh.numFaces();
      }
      std::printf("%-8d %-16s %10zu %12.1f %10.2f %8d\n", n, own ? "own vertices" : "shared vertices",
                  text.size(), best, best * 1000.0 / n, faces);
    }
  }
  return 0;
}
