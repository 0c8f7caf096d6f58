// Stroke linking of a drawing unit: pieces (runs of chained records) are joined by a cost
// that grows with the gap, the sideways offset and the turn, in a tight first search and two
// widening ones, then walked into strokes and oriented.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "engine/edges/cell_lists.h"
#include "engine/line_engine.h"
#include "engine/strokes/draw_brush.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/lineset.h"
#include "renderelements.h"

namespace {

constexpr float kNoCost = FLT_MAX;
constexpr int kGroup = 16;

inline float Cross(const Point2& a, const Point2& b) { return a.x * b.y - a.y * b.x; }
inline float Dot(const Point2& a, const Point2& b) { return a.x * b.x + a.y * b.y; }

FBox2 GrownBox(const Point2& p, float r) {
  FBox2 b;
  b.pmin = Point2(p.x - r, p.y - r);
  b.pmax = Point2(p.x + r, p.y + r);
  return b;
}

struct Piece {
  int first, last;   // record indices
  Point2 end[2];
  float z[2];
  int32_t idA, idB;
  Point2 dir;
  float length;
};

class Linker {
 public:
  Linker(const RecordPool& pool, CheckAbortCallback* abort) : pool_(pool), abort_(abort) {}

  // Steps up to the strokes; false on abort.
  bool Link(float cosLimit, float V, int combine, float sizeFactor) {
    BuildPieces();
    const int m = int(pieces_.size());
    cost_.assign(2 * size_t(m), kNoCost);
    partner_.assign(2 * size_t(m), -1);
    partnerEnd_.assign(2 * size_t(m), 0);
    endBox_.assign(2 * size_t(m), FBox2());
    box_.assign(m, FBox2());
    marks_.assign(m, 0);
    barred_.assign(m, -1);
    combine_ = combine;
    const float r0 = sizeFactor * 0.0001f;
    for (int p = 0; p < m; ++p) {
      for (int e = 0; e < 2; ++e) endBox_[2 * p + e] = GrownBox(pieces_[p].end[e], r0);
      box_[p] = endBox_[2 * p];
      box_[p] += endBox_[2 * p + 1];
    }
    a_ = 1.0f / std::max(1.0f - cosLimit, 1e-10f);
    b_ = std::max(r0, V);
    const int W = (m + kGroup - 1) / kGroup;
    total_ = 3 * (((W + 1) / 256) * (W / 256) / 2);
    if (!Search(0.01f)) return false;
    for (int pass = 0; pass < 2; ++pass) {
      BarSelfClosing();
      for (int p = 0; p < m; ++p) {
        for (int e = 0; e < 2; ++e) {
          const int i = 2 * p + e;
          if (cost_[i] < 1.0f && Linked(p, e)) {
            endBox_[i] = FBox2();
            continue;
          }
          const float L = cost_[i] == kNoCost || pass == 1 ? V : std::min(std::sqrt(cost_[i]), V);
          if (L > 0) {
            cost_[i] = kNoCost;
            endBox_[i] = GrownBox(pieces_[p].end[e], L);
          } else {
            endBox_[i] = FBox2();
          }
        }
        box_[p] = endBox_[2 * p];
        box_[p] += endBox_[2 * p + 1];
      }
      FixShortDirections();
      if (!Search(kNoCost)) return false;
      if (abort_ && abort_->Check()) return false;
    }
    return !(abort_ && abort_->Check());
  }

  // Counts, allocates and fills the strokes; false when memory runs out or on abort.
  bool MakeStrokes(std::vector<LinkedStroke>& strokes, std::vector<uint32_t>& next) {
    const int m = int(pieces_.size());
    int count = 0;
    for (int p = 0; p < m; ++p) {
      if (marks_[p] & 1) continue;
      Walk(p, 1);
      ++count;
    }
    if (abort_ && abort_->Check()) return false;
    try {
      next.assign(size_t(pool_.Count()), kEndOfStroke);
      strokes.clear();
      strokes.reserve(count);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int p = 0; p < m; ++p) {
      if (marks_[p] & 2) continue;
      const WalkResult w = Walk(p, 2);
      LinkedStroke s{};
      s.closed = w.closed ? 1 : 0;
      s.first = RecordAt(w.t1, w.f1, true);
      s.last = RecordAt(w.t0, w.f0, false);
      Fill(s, w, next);
      strokes.push_back(s);
    }
    return true;
  }

 private:
  struct WalkResult {
    bool closed;
    int t0, f0, t1, f1;
  };

  void BuildPieces() {
    pieces_.clear();
    const int n = pool_.Count();
    pieces_.reserve(size_t(n));  // a piece per record at most
    for (int i = 0; i < n;) {
      int j = i;
      while (j + 1 < n && (pool_.GetEdgePoint(uint32_t(j))->flags & EDGEPT_CONTINUED)) ++j;
      const EdgePoint* a = pool_.GetEdgePoint(uint32_t(i));
      const EdgePoint* b = pool_.GetEdgePoint(uint32_t(j));
      Piece p;
      p.first = i;
      p.last = j;
      p.end[0] = a->p0;
      p.end[1] = b->p1;
      p.z[0] = a->z0;
      p.z[1] = b->z1;
      p.idA = b->instance;
      p.idB = b->otherInstance;
      const Point2 d = p.end[1] - p.end[0];
      p.length = d.Length();
      p.dir = p.length > 0 ? d * (1.0f / p.length) : Point2();
      // A piece of length 0 joins no stroke.
      if (p.length > 0) pieces_.push_back(p);
      i = j + 1;
    }
  }

  bool Linked(int p, int e) const {
    const int i = 2 * p + e;
    const int q = partner_[i];
    if (!(cost_[i] <= 1.0f) || q < 0) return false;
    const int k = 2 * q + partnerEnd_[i];
    return partner_[k] == p && partnerEnd_[k] == e;
  }

  static bool Meets(const FBox2& a, const FBox2& b) { return a.Meets(b); }

  // Offers every pair of pieces whose boxes meet, in the order of a scan over pairs of groups
  // of 16 pieces: the order decides between partners of equal cost. The pairs of one group
  // row at a time are found through a grid and sorted, so that memory stays a few words a
  // piece however many pairs meet; without a grid, or memory for one, the scan takes the
  // rows left. False on abort.
  bool Search(float c) {
    const int W = (int(pieces_.size()) + kGroup - 1) / kGroup;
    bool grid;
    try {
      grid = BuildGrid();
    } catch (const std::bad_alloc&) {
      grid = false;
    }
    if (!grid) return ScanGroups(c, 0);
    // The scan's progress, a step per 65536 pairs of groups, row by row.
    int visited = 0;
    for (int A = 0; A < W; ++A) {
      try {
        RowPairs(A);
      } catch (const std::bad_alloc&) {
        return ScanGroups(c, A);
      }
      for (const uint64_t key : row_)
        Consider(A * kGroup + int((key >> 4) & 15), int(key >> 8) * kGroup + int(key & 15), c);
      for (visited += W - A; visited >= 65536; visited -= 65536)
        if (!Step()) return false;
    }
    return true;
  }

  bool Step() {
    ++progress_;
    if (abort_) {
      if (abort_->Check()) return false;
      abort_->Progress(progress_, total_);
    }
    return true;
  }

  void Consider(int g, int v, float c) {
    if (barred_[g] == v || barred_[v] == g) return;
    const Piece& pg = pieces_[g];
    const Piece& pv = pieces_[v];
    if (!combine_ && pg.idA != pv.idA && pg.idA != pv.idB && pg.idB != pv.idA && pg.idB != pv.idB) return;
    Pair(g, v, c);
  }

  // Every pair of groups from group row `first` on; for boxes a grid cannot hold.
  bool ScanGroups(float c, int first) {
    const int m = int(pieces_.size());
    const int W = (m + kGroup - 1) / kGroup;
    std::vector<FBox2> groups(W);
    for (int p = 0; p < m; ++p) groups[p / kGroup] += box_[p];
    int visited = 0;
    for (int A = first; A < W; ++A) {
      for (int B = A; B < W; ++B) {
        if (++visited == 65536) {
          visited = 0;
          if (!Step()) return false;
        }
        if (!Meets(groups[A], groups[B])) continue;
        const int gEnd = std::min(m, (A + 1) * kGroup), vEnd = std::min(m, (B + 1) * kGroup);
        for (int g = A * kGroup; g < gEnd; ++g) {
          if (box_[g].IsEmpty()) continue;
          for (int v = std::max(B * kGroup, g + 1); v < vEnd; ++v)
            if (Meets(box_[g], box_[v])) Consider(g, v, c);
        }
      }
    }
    return true;
  }

  // The pieces whose pairs are offered, in bins: all of them in one when combining between
  // objects, otherwise one bin per instance holding its pieces (a piece of two instances in
  // both), so that a crowd of small instances on screen is not paired with each other only
  // to be refused. A bin of many pieces gets a grid of cells over their boxes, a piece over
  // many cells ("wide") listed apart. False, with no grid, when a box is not a plain finite
  // one: NaN and boxes reaching +-1e30 meet otherwise than rectangles do (an empty box lies at
  // +-1e30), and the scan takes them. Throws when memory runs out.
  bool BuildGrid() {
    const int m = int(pieces_.size());
    if (m >= (1 << 30)) return false;
    for (int p = 0; p < m; ++p) {
      const FBox2& b = box_[p];
      if (!b.IsEmpty() && !(b.pmin.x > -1e30f && b.pmax.x < 1e30f && b.pmin.y > -1e30f && b.pmax.y < 1e30f &&
                            b.pmin.y <= b.pmax.y))
        return false;
    }
    if (!binsReady_) BuildBins();
    int used = 0;
    for (Bin& bin : bins_) {
      bin.grid = -1;
      const int count = bin.end - bin.begin;
      if (count <= kSmallBin) continue;
      const int* items = binPieces_.data() + bin.begin;
      FBox2 all;
      int n = 0;
      double extent = 0;
      for (int k = 0; k < count; ++k) {
        const FBox2& b = box_[items[k]];
        if (b.IsEmpty()) continue;
        all += b;
        extent += std::max(b.pmax.x - b.pmin.x, b.pmax.y - b.pmin.y);
        ++n;
      }
      if (n < 2) continue;
      // About one cell a piece over the boxes' extent, and no smaller than half a box.
      const float w = all.pmax.x - all.pmin.x, h = all.pmax.y - all.pmin.y;
      const float side = std::max({std::sqrt(std::max(w * h, 1e-12f) / float(n)), float(extent / n) * 0.5f,
                                   std::max(w, h) / 1024.0f});
      if (!(side > 0) || !std::isfinite(side)) return false;
      // The grids keep their memory from one search to the next.
      if (int(grids_.size()) == used) grids_.emplace_back();
      bin.grid = used;
      Grid& gr = grids_[used++];
      gr.nx = std::min(1024, int(w / side) + 1), gr.ny = std::min(1024, int(h / side) + 1);
      gr.inv = 1.0f / side;
      gr.origin = all.pmin;
      // Pieces by cell (counted, then placed); a piece over many cells pairs with every piece.
      constexpr int kWideCells = 64;
      gr.wide.clear();
      gr.isWide.assign(count, 0);
      for (int k = 0; k < count; ++k) {
        int r[4];
        if (Cover(gr, items[k], r) && (r[2] - r[0] + 1) * (r[3] - r[1] + 1) > kWideCells) {
          gr.wide.push_back(k);
          gr.isWide[k] = 1;
        }
      }
      gr.cells.Build(gr.nx, gr.ny, count, [&](int k, int r[4]) { return !gr.isWide[k] && Cover(gr, items[k], r); });
    }
    return true;
  }

  // The bins, and each piece's places in them (-1 for none).
  void BuildBins() {
    const int m = int(pieces_.size());
    bins_.clear();
    binPieces_.clear();
    pieceBin_.assign(2 * size_t(m), -1);
    piecePos_.assign(2 * size_t(m), -1);
    if (combine_) {
      binPieces_.resize(m);
      for (int p = 0; p < m; ++p) {
        binPieces_[p] = p;
        pieceBin_[2 * p] = 0;
        piecePos_[2 * p] = p;
      }
      bins_.push_back({0, m, -1});
      binsReady_ = true;
      return;
    }
    // (instance, piece) for each instance a piece belongs to, by instance.
    std::vector<std::pair<int32_t, int>> byInstance;
    byInstance.reserve(2 * size_t(m));
    for (int p = 0; p < m; ++p) {
      byInstance.emplace_back(pieces_[p].idA, p);
      if (pieces_[p].idB != pieces_[p].idA) byInstance.emplace_back(pieces_[p].idB, p);
    }
    std::sort(byInstance.begin(), byInstance.end());
    binPieces_.resize(byInstance.size());
    for (size_t k = 0; k < byInstance.size(); ++k) {
      if (k == 0 || byInstance[k].first != byInstance[k - 1].first) bins_.push_back({int(k), int(k), -1});
      Bin& bin = bins_.back();
      const int p = byInstance[k].second;
      const int slot = pieceBin_[2 * p] < 0 ? 0 : 1;
      pieceBin_[2 * p + slot] = int(bins_.size()) - 1;
      piecePos_[2 * p + slot] = int(k);
      binPieces_[k] = p;
      bin.end = int(k) + 1;
    }
    binsReady_ = true;
  }

  struct Grid {
    CellLists cells;  // positions in the bin
    std::vector<int> wide;
    std::vector<uint8_t> isWide;
    int nx = 0, ny = 0;
    float inv = 1;
    Point2 origin;
  };
  struct Bin {
    int begin, end;  // in binPieces_, pieces ascending
    int grid;        // in grids_, or -1 for a bin of few pieces, paired through every pair
  };
  static constexpr int kSmallBin = 32;

  static int CellX(const Grid& gr, float x) { return std::clamp(int((x - gr.origin.x) * gr.inv), 0, gr.nx - 1); }
  static int CellY(const Grid& gr, float y) { return std::clamp(int((y - gr.origin.y) * gr.inv), 0, gr.ny - 1); }
  bool Cover(const Grid& gr, int p, int r[4]) const {
    const FBox2& b = box_[p];
    if (b.IsEmpty()) return false;
    r[0] = CellX(gr, b.pmin.x), r[2] = CellX(gr, b.pmax.x), r[1] = CellY(gr, b.pmin.y), r[3] = CellY(gr, b.pmax.y);
    return true;
  }

  // The pairs g < v of pieces whose boxes meet with g in group A and v in a bin of g, as keys
  // sorted in the scan's order (group of v, g, v), each once. A pair of pieces in a grid is
  // taken in the cell holding the low corner of its overlap only; a wide piece meets every
  // piece after it. A piece's box lies in its group's box, so the groups of pieces that meet
  // meet too: the scan's test of the groups lets every such pair through; and the scan's
  // pairs of pieces sharing no instance are refused when not combining. Throws when memory
  // runs out.
  void RowPairs(int A) {
    row_.clear();
    const int m = int(pieces_.size());
    auto add = [&](int g, int v) {
      row_.push_back(uint64_t(v / kGroup) << 8 | uint64_t(g % kGroup) << 4 | uint64_t(v % kGroup));
    };
    bool twice = false;
    for (int g = A * kGroup, end = std::min(m, g + kGroup); g < end; ++g) {
      const FBox2& a = box_[g];
      if (a.IsEmpty()) continue;
      for (int slot = 0; slot < 2; ++slot) {
        const int b = pieceBin_[2 * g + slot];
        if (b < 0) continue;
        twice |= slot == 1;
        const Bin& bin = bins_[b];
        const int* items = binPieces_.data() + bin.begin;
        const int count = bin.end - bin.begin, k = piecePos_[2 * g + slot] - bin.begin;
        if (bin.grid < 0 || grids_[bin.grid].isWide[k]) {
          for (int j = k + 1; j < count; ++j)
            if (!box_[items[j]].IsEmpty() && Meets(a, box_[items[j]])) add(g, items[j]);
          continue;
        }
        const Grid& gr = grids_[bin.grid];
        int r[4];
        if (!Cover(gr, g, r)) continue;
        for (int y = r[1]; y <= r[3]; ++y) {
          for (int x = r[0]; x <= r[2]; ++x) {
            const size_t cell = size_t(y) * gr.nx + x;
            const int32_t* last = gr.cells.End(cell);
            for (const int32_t* j = std::upper_bound(gr.cells.Begin(cell), last, k); j < last; ++j) {
              const FBox2& o = box_[items[*j]];
              if (!Meets(a, o)) continue;
              if (CellX(gr, std::max(a.pmin.x, o.pmin.x)) != x || CellY(gr, std::max(a.pmin.y, o.pmin.y)) != y)
                continue;
              add(g, items[*j]);
            }
          }
        }
        for (const int j : gr.wide)
          if (j > k && Meets(a, box_[items[j]])) add(g, items[j]);
      }
    }
    std::sort(row_.begin(), row_.end());
    // Pieces sharing two instances met in both bins.
    if (twice) row_.erase(std::unique(row_.begin(), row_.end()), row_.end());
  }

  void Pair(int g, int v, float c) {
    const Piece& pg = pieces_[g];
    const Piece& pv = pieces_[v];
    float best = kNoCost;
    int bestV = -1, bestG = -1;
    static const int kPairings[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& pr : kPairings) {
      const int eV = pr[0], eG = pr[1];
      if (!Meets(endBox_[2 * v + eV], endBox_[2 * g + eG])) continue;
      if (std::fabs(pv.z[eV] - pg.z[eG]) > c) continue;
      float Q = (pv.end[eV] - pg.end[eG]).Length() / b_;
      const Point2 N = pg.end[1 - eG] - pv.end[1 - eV];
      const float p = N.Length();
      if (p > 0)
        Q *= 1 + 8 * (std::fabs(Cross(N, pg.dir)) * pg.length + std::fabs(Cross(N, pv.dir)) * pv.length) /
                     ((pg.length + pv.length) * p);
      if (Q < 1) {
        const float d = Dot(pg.dir, pv.dir);
        const float s = eV != eG ? d : -d;
        Q = Q + (1 - s) * a_ * (1 - Q);
      }
      if (bestV < 0 || Q < best) {
        best = Q;
        bestV = eV;
        bestG = eG;
      }
    }
    if (bestV < 0) return;
    Offer(v, bestV, best, g, bestG);
    Offer(g, bestG, best, v, bestV);
  }

  // The end takes the partner when it costs less, or as much while its partner's end
  // names another piece.
  void Offer(int p, int e, float Q, int q, int qe) {
    const int i = 2 * p + e;
    bool take = Q < cost_[i];
    if (!take && Q == cost_[i]) {
      const int cur = partner_[i];
      take = cur < 0 || partner_[2 * cur + partnerEnd_[i]] != p;
    }
    if (!take) return;
    cost_[i] = Q;
    partner_[i] = q;
    partnerEnd_[i] = qe;
  }

  WalkResult Walk(int start, uint8_t bit) {
    WalkResult w{false, start, 0, start, 1};
    marks_[start] |= bit;
    for (int side = 0; side < 2; ++side) {
      int cur = start, e = side;
      while (Linked(cur, e)) {
        const int p = partner_[2 * cur + e];
        const int pe = partnerEnd_[2 * cur + e];
        if (marks_[p] & bit) {
          w.closed = true;
          break;
        }
        marks_[p] |= bit;
        cur = p;
        e = 1 - pe;
      }
      if (side == 0) {
        w.t0 = cur;
        w.f0 = e;
      } else {
        w.t1 = cur;
        w.f1 = e;
      }
    }
    return w;
  }

  void BarSelfClosing() {
    const int m = int(pieces_.size());
    for (int p = 0; p < m; ++p) {
      marks_[p] &= uint8_t(~4);
      barred_[p] = -1;
    }
    for (int p = 0; p < m; ++p) {
      if (marks_[p] & 4) continue;
      const WalkResult w = Walk(p, 4);
      if (w.closed || w.t0 == w.t1) continue;
      const Point2 free1 = pieces_[w.t1].end[w.f1];
      const Point2 gap = pieces_[w.t0].end[w.f0] - free1;
      const float gapLen = gap.Length();
      if (gapLen == 0) continue;
      const Point2 u = gap * (1.0f / gapLen);
      float lo = 0, hi = 0;
      int cur = w.t1, exit = 1 - w.f1;
      for (int steps = 0; steps <= m; ++steps) {
        for (const Point2& pt : pieces_[cur].end) {
          const float proj = Dot(pt - free1, u);
          lo = std::min(lo, proj);
          hi = std::max(hi, proj);
        }
        if (hi - lo > 2 * gapLen) break;  // wide enough: the stroke may close
        if (!Linked(cur, exit)) break;
        const int next = partner_[2 * cur + exit];
        const int nextEnd = partnerEnd_[2 * cur + exit];
        if (next == w.t0) {
          barred_[w.t1] = w.t0;
          barred_[w.t0] = w.t1;
          break;
        }
        cur = next;
        exit = 1 - nextEnd;
      }
    }
  }

  void FixShortDirections() {
    const int m = int(pieces_.size());
    for (int q0 = 0; q0 < m; ++q0) {
      Piece& piece = pieces_[q0];
      const bool empty0 = endBox_[2 * q0].IsEmpty(), empty1 = endBox_[2 * q0 + 1].IsEmpty();
      if (!(piece.length < 5) || empty0 == empty1) continue;
      const int out = empty0 ? 0 : 1;
      const int freeEnd = 1 - out;
      float M = piece.length;
      int cur = q0, exit = out;
      Point2 ref = piece.end[out];
      for (int steps = 0; steps <= m; ++steps) {
        if (!Linked(cur, exit)) break;
        const int p = partner_[2 * cur + exit];
        const int pe = partnerEnd_[2 * cur + exit];
        if (p == q0) break;
        const Piece& next = pieces_[p];
        M += next.length;
        if (M > 5) {
          const Point2 e = next.end[pe], f = next.end[1 - pe];
          ref = f + (e - f) * ((M - 5) / next.length);
          break;
        }
        cur = p;
        exit = 1 - pe;
        ref = next.end[exit];
      }
      const Point2 vec = freeEnd == 0 ? ref - piece.end[0] : piece.end[1] - ref;
      piece.length = vec.Length();
      piece.dir = piece.length != 0 ? vec * (1.0f / piece.length) : vec;
    }
  }

  uint32_t RecordAt(int p, int end, bool) const {
    return end == 1 ? uint32_t(pieces_[p].last) | kRecordBackwards : uint32_t(pieces_[p].first);
  }

  void Fill(LinkedStroke& s, const WalkResult& w, std::vector<uint32_t>& next) {
    int cur = w.t1, enter = w.f1;
    int32_t prev = -1;
    const int n = pool_.Count();
    for (int guard = 0; guard <= n; ++guard) {
      const Piece& p = pieces_[cur];
      const bool back = enter == 1;
      for (int k = 0, count = p.last - p.first + 1; k < count; ++k) {
        const int r = back ? p.last - k : p.first + k;
        const EdgePoint* e = pool_.GetEdgePoint(uint32_t(r));
        s.length += (e->p1 - e->p0).Length();
        s.count += 1;
        if (prev >= 0) next[prev] = uint32_t(r) | (back ? kRecordBackwards : 0);
        prev = r;
      }
      const int exit = 1 - enter;
      if (cur == w.t0 && exit == w.f0) break;
      if (!Linked(cur, exit)) break;
      const int q = partner_[2 * cur + exit];
      enter = partnerEnd_[2 * cur + exit];
      cur = q;
    }
    if (prev >= 0) next[prev] = kEndOfStroke;
  }

  const RecordPool& pool_;
  CheckAbortCallback* abort_;
  std::vector<Piece> pieces_;
  std::vector<float> cost_;
  std::vector<int> partner_;
  std::vector<uint8_t> partnerEnd_;
  std::vector<FBox2> endBox_;
  std::vector<FBox2> box_;
  std::vector<uint8_t> marks_;
  std::vector<int> barred_;
  // The search's bins, their grids and the meeting pairs of one group row.
  std::vector<Bin> bins_;
  std::vector<int> binPieces_;
  std::vector<int> pieceBin_, piecePos_;  // two places a piece
  std::vector<Grid> grids_;
  bool binsReady_ = false;
  std::vector<uint64_t> row_;
  int combine_ = 0;
  float a_ = 1, b_ = 1;
  int progress_ = 0;
  int total_ = 0;
};

// One step along a stroke.
struct Step {
  uint32_t record;
  bool backwards;
};

std::vector<Step> StrokeSteps(const LinkedStroke& s, const std::vector<uint32_t>& next) {
  std::vector<Step> steps;
  uint32_t ref = s.first;
  for (int k = 0; k < s.count && ref != kEndOfStroke; ++k) {
    steps.push_back({ref & kRecordIndexMask, (ref & kRecordBackwards) != 0});
    ref = next[ref & kRecordIndexMask];
  }
  return steps;
}

// Rewrites the stroke's next entries to run the other way and exchanges its ends.
void Reverse(LinkedStroke& s, const std::vector<Step>& steps, std::vector<uint32_t>& next) {
  if (steps.empty()) return;
  next[steps.front().record] = kEndOfStroke;
  for (size_t k = 1; k < steps.size(); ++k)
    next[steps[k].record] = steps[k - 1].record | (steps[k - 1].backwards ? 0 : kRecordBackwards);
  std::swap(s.first, s.last);
}

}  // namespace

int Zvr3DrawBrush::LinkStrokes(TimeValue t, CheckAbortCallback* abort, float sizeFactor) {
  const int n = records_.Count();
  if (n == 0) return 1;
  StrokeLinkParams lp{};
  Zvr3BrushDetail* detail = brush_ ? brush_->GetDetail() : detail_;
  if (detail) detail->FillLinkParams(t, lp);
  const int combine = work_ && work_->lineset ? work_->lineset->GetCombineBetweemObjects(t) : 0;
  const float V = lp.strokeCombineLength * sizeFactor;

  bool reorientLoops = lp.strokeLoopDirection != cache_.loopDirection;
  bool reorientOpen = false;
  if (lp.dirCos != cache_.dirCos || lp.dirSin != cache_.dirSin) reorientLoops = reorientOpen = true;
  if (lp.cosLimit != cache_.cosLimit || combine != cache_.combine || V != cache_.combineLength) {
    DropStrokes();
    reorientLoops = reorientOpen = true;
  }
  if (abort && abort->Check()) {
    DropStrokes();
    return 0;
  }
  if (!linked_) {
    Linker linker(records_, abort);
    bool ok;
    try {
      ok = linker.Link(lp.cosLimit, V, combine, sizeFactor) && linker.MakeStrokes(strokes_, next_);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (!ok) {
      DropStrokes();
      return 0;
    }
    linked_ = true;
  }

  if (reorientLoops || reorientOpen) {
    if (abort && abort->Check()) return 1;
    const Point2 dir(lp.dirCos, lp.dirSin);
    try {
      for (LinkedStroke& s : strokes_) {
        std::vector<Step> steps = StrokeSteps(s, next_);
        if (steps.empty()) continue;
        // Pieces in stroke order with their entry and exit points.
        struct Part {
          size_t firstStep;
          Point2 E, X;
        };
        std::vector<Part> parts;
        for (size_t k = 0; k < steps.size();) {
          const size_t start = k;
          for (;;) {
            const EdgePoint* r = records_.GetEdgePoint(steps[k].record);
            const bool goesOn = steps[k].backwards ? (r->flags & EDGEPT_CONTINUES_PREV) != 0
                                                   : (r->flags & EDGEPT_CONTINUED) != 0;
            if (!goesOn || k + 1 >= steps.size()) break;
            ++k;
          }
          const EdgePoint* a = records_.GetEdgePoint(steps[start].record);
          const EdgePoint* b = records_.GetEdgePoint(steps[k].record);
          parts.push_back({start, steps[start].backwards ? a->p1 : a->p0, steps[k].backwards ? b->p0 : b->p1});
          ++k;
        }
        if (s.closed && reorientLoops) {
          FBox2 box;
          for (const Step& st : steps) {
            const EdgePoint* r = records_.GetEdgePoint(st.record);
            box += r->p0;
            box += r->p1;
          }
          const Point2 c = (box.pmin + box.pmax) * 0.5f;
          Point2 v((box.pmax.x - box.pmin.x) * lp.dirCos, (box.pmax.y - box.pmin.y) * lp.dirSin);
          const float vl = v.Length();
          if (vl > 0) v = v * (1.0f / vl);
          float area = 0;
          int start = -1;
          float lowest = 0;
          for (size_t k = 0; k < parts.size(); ++k) {
            const Point2 E = parts[k].E, X = parts[k].X;
            area += Cross(E - c, X - c);
            const Point2 d = X - E;
            const float den = v.y * d.x - v.x * d.y;
            if (den == 0) continue;
            const float tt = (v.x * (E.y - c.y) - v.y * (E.x - c.x)) / den;
            if (tt < 0 || tt > 1) continue;
            const float proj = Dot(v, E + d * tt - c);
            if (start < 0 || proj < lowest) {
              start = int(k);
              lowest = proj;
            }
          }
          if (start < 0) {
            for (size_t k = 0; k < parts.size(); ++k) {
              const float proj = Dot(v, (parts[k].E + parts[k].X) * 0.5f - c);
              if (start < 0 || proj < lowest) {
                start = int(k);
                lowest = proj;
              }
            }
          }
          // Cut the ring before the start piece.
          const size_t cut = parts[size_t(start)].firstStep;
          if (cut != 0) {
            const Step& oldLast = steps.back();
            next_[oldLast.record] = steps.front().record | (steps.front().backwards ? kRecordBackwards : 0);
            const Step& newLast = steps[cut - 1];
            next_[newLast.record] = kEndOfStroke;
            s.first = steps[cut].record | (steps[cut].backwards ? kRecordBackwards : 0);
            s.last = newLast.record | (newLast.backwards ? 0 : kRecordBackwards);
            std::rotate(steps.begin(), steps.begin() + std::ptrdiff_t(cut), steps.end());
          }
          if ((lp.strokeLoopDirection != 0) != (area < 0)) Reverse(s, steps, next_);
        } else if (!s.closed && reorientOpen) {
          float sum = 0;
          for (const Part& p : parts) sum += Dot(p.X - p.E, dir);
          if (sum < 0) Reverse(s, steps, next_);
        }
      }
    } catch (const std::bad_alloc&) {
      DropStrokes();
      return 0;
    }
  }
  if (abort && abort->Check()) return 1;
  cache_.cosLimit = lp.cosLimit;
  cache_.combineLength = V;
  cache_.combine = combine;
  cache_.dirCos = lp.dirCos;
  cache_.dirSin = lp.dirSin;
  cache_.dirNormalX = lp.dirNormalX;
  cache_.dirNormalY = lp.dirNormalY;
  cache_.loopDirection = lp.strokeLoopDirection;
  return 1;
}

void Zvr3DrawBrush::DropStrokes() {
  strokes_.clear();
  next_.clear();
  linked_ = false;
  cache_.Invalidate();
}
