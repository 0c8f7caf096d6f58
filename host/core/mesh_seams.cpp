#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "mesh.h"

namespace {

// A place as exact bits; -0 and 0 are one place, as the lines compare them.
using Place = std::array<uint32_t, 3>;

Place PlaceOf(const Point3& p) {
  Place k;
  for (int a = 0; a < 3; ++a) {
    const float v = p[a] + 0.0f;
    std::memcpy(&k[a], &v, sizeof v);
  }
  return k;
}

struct EdgeEntry {
  uint64_t places;   // the ends' places (their first vertices), lower first
  DWORD vLow, vHigh;  // the vertices at those places
  int order;          // face * 3 + edge
};

}  // namespace

int CountSplitEdges(const Mesh& mesh, SplitEdge* first) {
  const int nf = mesh.numFaces(), nv = mesh.numVerts();
  // Each vertex's place, named by the first vertex there.
  std::vector<DWORD> place(static_cast<size_t>(nv));
  {
    std::vector<DWORD> byPlace(static_cast<size_t>(nv));
    std::iota(byPlace.begin(), byPlace.end(), DWORD(0));
    std::vector<Place> at(static_cast<size_t>(nv));
    for (int v = 0; v < nv; ++v) at[size_t(v)] = PlaceOf(mesh.getVert(v));
    std::stable_sort(byPlace.begin(), byPlace.end(), [&](DWORD x, DWORD y) { return at[x] < at[y]; });
    bool shared = false;
    for (size_t i = 0; i < byPlace.size(); ++i) {
      const bool again = i > 0 && at[byPlace[i]] == at[byPlace[i - 1]];
      place[byPlace[i]] = again ? place[byPlace[i - 1]] : byPlace[i];
      shared = shared || again;
    }
    // No two vertices at one place: nothing is written twice.
    if (!shared) return 0;
  }
  std::vector<EdgeEntry> edges;
  for (int f = 0; f < nf; ++f) {
    const Face& fc = mesh.face(f);
    if (fc.v[0] >= DWORD(nv) || fc.v[1] >= DWORD(nv) || fc.v[2] >= DWORD(nv)) continue;
    const DWORD p[3] = {place[fc.v[0]], place[fc.v[1]], place[fc.v[2]]};
    // Two corners at one place: the lines drop the face.
    if (p[0] == p[1] || p[1] == p[2] || p[2] == p[0]) continue;
    for (int k = 0; k < 3; ++k) {
      const int n = (k + 1) % 3;
      const bool up = p[k] < p[n];
      edges.push_back({uint64_t(up ? p[k] : p[n]) << 32 | (up ? p[n] : p[k]), up ? fc.v[k] : fc.v[n],
                       up ? fc.v[n] : fc.v[k], f * 3 + k});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const EdgeEntry& x, const EdgeEntry& y) {
    return x.places < y.places || (x.places == y.places && x.order < y.order);
  });
  int count = 0, firstOrder = -1;
  for (size_t i = 0; i < edges.size();) {
    size_t j = i + 1;
    while (j < edges.size() && edges[j].places == edges[i].places) ++j;
    // Faces on one place that do not all hold it by the same two vertices.
    for (size_t k = i + 1; k < j; ++k) {
      if (edges[k].vLow == edges[i].vLow && edges[k].vHigh == edges[i].vHigh) continue;
      ++count;
      if (firstOrder < 0 || edges[i].order < firstOrder) {
        firstOrder = edges[i].order;
        if (first) {
          // Ends in the first face's corner order.
          const bool turned = edges[i].vLow != mesh.face(edges[i].order / 3).v[edges[i].order % 3];
          first->a[0] = turned ? edges[i].vHigh : edges[i].vLow;
          first->a[1] = turned ? edges[i].vLow : edges[i].vHigh;
          first->b[0] = turned ? edges[k].vHigh : edges[k].vLow;
          first->b[1] = turned ? edges[k].vLow : edges[k].vHigh;
        }
      }
      break;
    }
    i = j;
  }
  return count;
}
