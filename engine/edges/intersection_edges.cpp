#include "engine/edges/intersection_edges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "engine/edges/bucket_grid.h"
#include "engine/edges/edge_runs.h"
#include "engine/edges/hidden_lines.h"
#include "engine/edges/object_edges.h"
#include "engine/edges/render_context.h"
#include "engine/line_engine.h"
#include "engine/progress_dialog.h"
#include "lines/lineset.h"
#include "resource.h"

int IntersectSegmentTriangle(const Point3 tri[3], const Point3& n, const Point3& p,
                             const Point3& q, Point3& out) {
  for (int i = 0; i < 3; ++i) {
    if (p == tri[i] || q == tri[i]) {
      out = tri[i];
      return 1;
    }
  }
  const float dp = DotProd(n, p - tri[0]), dq = DotProd(n, q - tri[0]);
  if (!((dp < 0 && 0 < dq) || (dq < 0 && 0 < dp))) return 0;
  const Point3 x = p + (q - p) * (dp / (dp - dq));
  out = x;
  // The corners pushed out a little, so that a point on a shared edge is found by both faces.
  const Point3 g = (tri[0] + tri[1] + tri[2]) * 0.33333334f;
  Point3 t[3];
  for (int i = 0; i < 3; ++i) t[i] = g + (tri[i] - g) * 1.001f;
  return DotProd(CrossProd(t[0] - x, t[1] - x), n) >= 0 &&
         DotProd(CrossProd(t[1] - x, t[2] - x), n) >= 0 &&
         DotProd(CrossProd(t[2] - x, t[0] - x), n) >= 0;
}

namespace {

inline bool BoxesMeet(const Box3& a, const Box3& b) {
  return !(a.pmax.x < b.pmin.x || a.pmin.x > b.pmax.x || a.pmax.y < b.pmin.y ||
           a.pmin.y > b.pmax.y || a.pmax.z < b.pmin.z || a.pmin.z > b.pmax.z);
}

bool FiniteBox(const Box3& b) {
  for (int a = 0; a < 3; ++a)
    if (!(b.pmin[a] <= b.pmax[a] && std::isfinite(b.pmin[a]) && std::isfinite(b.pmax[a]))) return false;
  return true;
}

// A regular grid over camera boxes, in cells about as large as the median box (at most 2^20
// along the span), telling the cells a box covers. Clamped in float before the conversion:
// monotone, so boxes that meet cover cells that meet.
class BoxCells {
 public:
  // all: the boxes' union; extents: each box's largest side (reordered).
  void Fit(const Box3& all, std::vector<float>& extents) {
    all_ = all;
    if (extents.empty()) return;
    std::nth_element(extents.begin(), extents.begin() + extents.size() / 2, extents.end());
    const float span = std::max({all.pmax.x - all.pmin.x, all.pmax.y - all.pmin.y, all.pmax.z - all.pmin.z});
    inv_ = 1.0f / std::max({extents[extents.size() / 2], span * 0x1p-20f, 1e-30f});
  }
  uint64_t Cell(float v, int a) const {
    return uint64_t(std::clamp(std::floor((v - all_.pmin[a]) * inv_), 0.0f, float(1 << 20)));
  }
  // The cells box covers along each axis, and how many they are.
  uint64_t Range(const Box3& b, uint64_t lo[3], uint64_t hi[3]) const {
    uint64_t cells = 1;
    for (int a = 0; a < 3; ++a) {
      lo[a] = Cell(b.pmin[a], a);
      hi[a] = Cell(b.pmax[a], a);
      cells *= hi[a] - lo[a] + 1;
    }
    return cells;
  }
  static uint64_t Key(uint64_t x, uint64_t y, uint64_t z) { return x | y << 21 | z << 42; }

 private:
  Box3 all_;
  float inv_ = 1.0f;
};

int SharedVertices(const Face& l, const Face& m) {
  int n = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) n += l.v[i] == m.v[j];
  return n;
}

// Camera-space face normals as the segment tests take them, made on first use.
class PairNormals {
 public:
  // For o's faces; the memory of the instance before is kept when large enough.
  void Reset(const ObjectLineData& o) {
    inst_ = o.instance;
    mirrored_ = o.mirrored != 0;
    n_ = size_t(std::max(o.NumFaces(), 0));
    if (n_ > capacity_ || !normals_ || !done_) {
      normals_.reset();
      done_.reset();
      capacity_ = 0;
      normals_.reset(new (std::nothrow) Point3[n_]);
      done_.reset(new (std::nothrow) uint8_t[n_]);
      if (normals_ && done_) capacity_ = n_;
    }
    if (done_) std::memset(done_.get(), 0, n_);
  }
  Point3 operator()(int f) {
    if (normals_ && done_) {
      if (!done_[f]) {
        normals_[f] = Make(f);
        done_[f] = 1;
      }
      return normals_[f];
    }
    return Make(f);
  }

 private:
  Point3 Make(int f) const {
    const Point3 n = inst_->normalObjToCam.VectorTransform(inst_->mesh->getFaceNormal(f));
    return mirrored_ ? -n : n;
  }
  const RenderInstance* inst_ = nullptr;
  bool mirrored_ = false;
  size_t n_ = 0, capacity_ = 0;
  std::unique_ptr<Point3[]> normals_;
  std::unique_ptr<uint8_t[]> done_;
};

// The box of a face from its corners.
inline Box3 FaceBox(const Face& fc, const Point3* cv) {
  Box3 b;
  for (int k = 0; k < 3; ++k) AddToBox(b, cv[fc.v[k]]);
  return b;
}

// The face boxes of one instance by coordinate, made for one pair (no other stage reads
// them), so that one face's box meets a whole bucket's in a few vector steps; each bucket's
// mask of faces that may intersect at all. Without memory for them each box is made from
// the corners where it is needed.
class BucketBoxes {
 public:
  void Build(const ObjectLineData& o, const FaceBucket* buckets, uint32_t count) {
    faces_ = o.instance->mesh->faces();
    cv_ = o.instance->camVerts.data();
    cls_ = o.faceClass;
    const size_t n = size_t(o.NumFaces()) + 32;  // loads run up to 32 past a bucket's start
    // The memory of the instance before serves when large enough.
    if (6 * n > dataCapacity_ || count > usableCapacity_ || !usable_) {
      data_.reset();
      usable_.reset();
      dataCapacity_ = usableCapacity_ = 0;
      data_.reset(new (std::nothrow) float[6 * n]);
      usable_.reset(new (std::nothrow) uint32_t[count]);
      if (!data_ || !usable_) {
        data_.reset();
        return;
      }
      dataCapacity_ = 6 * n;
      usableCapacity_ = count;
    }
    for (int k = 0; k < 6; ++k) axis_[k] = data_.get() + k * n;
    const size_t nf = n - 32;
    for (size_t f = 0; f < n; ++f) {
      // Culled faces have no box; they and the padding are masked out below.
      Box3 b;
      if (f < nf && !IsCulled(cls_[f])) b = FaceBox(faces_[f], cv_);
      const float v[6] = {b.pmin.x, b.pmin.y, b.pmin.z, b.pmax.x, b.pmax.y, b.pmax.z};
      for (int k = 0; k < 6; ++k) axis_[k][f] = v[k];
    }
    for (uint32_t K = 0; K < count; ++K) {
      uint32_t m = 0;
      for (int i = 0; i < buckets[K].faceCount; ++i) {
        const uint8_t cl = cls_[buckets[K].firstFace + i];
        if (!IsCulled(cl) && !(cl & FACE_NO_ISECT)) m |= 1u << i;
      }
      usable_[K] = m;
    }
  }
  // The box of face f, which is not culled.
  Box3 Of(int f) const {
    if (!data_) return FaceBox(faces_[f], cv_);
    Box3 b;
    b.pmin = Point3(axis_[0][f], axis_[1][f], axis_[2][f]);
    b.pmax = Point3(axis_[3][f], axis_[4][f], axis_[5][f]);
    return b;
  }
  // Bit i: face first + i of bucket K may intersect and its box meets box.
  uint32_t Meeting(const Box3& box, uint32_t K, int first, int count) const {
    if (!data_) {
      uint32_t m = 0;
      for (int i = 0; i < count; ++i) {
        const uint8_t cl = cls_[first + i];
        if (!IsCulled(cl) && !(cl & FACE_NO_ISECT) && BoxesMeet(box, FaceBox(faces_[first + i], cv_)))
          m |= 1u << i;
      }
      return m;
    }
    const __m128 lo[3] = {_mm_set1_ps(box.pmin.x), _mm_set1_ps(box.pmin.y), _mm_set1_ps(box.pmin.z)};
    const __m128 hi[3] = {_mm_set1_ps(box.pmax.x), _mm_set1_ps(box.pmax.y), _mm_set1_ps(box.pmax.z)};
    uint32_t apart = 0;
    for (int i = 0; i < count; i += 4) {
      __m128 miss = _mm_setzero_ps();
      for (int k = 0; k < 3; ++k) {
        miss = _mm_or_ps(miss, _mm_cmplt_ps(hi[k], _mm_loadu_ps(axis_[k] + first + i)));
        miss = _mm_or_ps(miss, _mm_cmpgt_ps(lo[k], _mm_loadu_ps(axis_[k + 3] + first + i)));
      }
      apart |= uint32_t(_mm_movemask_ps(miss)) << i;
    }
    return ~apart & usable_[K];
  }

 private:
  const Face* faces_ = nullptr;
  const Point3* cv_ = nullptr;
  const uint8_t* cls_ = nullptr;
  size_t dataCapacity_ = 0, usableCapacity_ = 0;
  std::unique_ptr<float[]> data_;
  std::unique_ptr<uint32_t[]> usable_;
  float* axis_[6] = {};
};

inline bool Beyond(float a, float b) { return (a < 0 && b < 0) || (a > 0 && b > 0); }
inline bool Crosses(float a, float b) { return (a < 0 && 0 < b) || (b < 0 && 0 < a); }

// Two faces as the segment tests of their edges see them: a test finds a corner its edge
// shares with the other face as it is, and otherwise a point only where the edge's ends lie
// strictly on either side of the other face's plane (the sums here are the tests' own).
class FacePair {
 public:
  FacePair(const Point3 tl[3], const Point3& nl, const Point3 tm[3], const Point3& nm)
      : tl_(tl), tm_(tm), nl_(nl), nm_(nm) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        if (!(tm[i] == tl[j])) continue;
        if (shared_ && !(*shared_ == tl[j])) {  // two corners met: a shared edge
          twoShared_ = true;
          return;
        }
        shared_ = &tl[j];
        onM_[i] = onL_[j] = true;
      }
    }
    for (int i = 0; i < 3; ++i) {
      dM_[i] = DotProd(nl, tm[i] - tl[0]);
      dL_[i] = DotProd(nm, tl[i] - tm[0]);
    }
  }

  // True when the tests can find no line. Points all at one shared corner make no line. A
  // face lying on one side of the other's plane with its slightly grown copy clear of that
  // plane by a margin far above rounding is rejected too.
  bool Apart() const {
    if (twoShared_) return false;
    bool apartM = true, apartL = true;
    for (int i = 0; i < 3; ++i) {
      const int k = (i + 1) % 3;
      if (!onM_[i] && !onM_[k] && !Beyond(dM_[i], dM_[k])) apartM = false;
      if (!onL_[i] && !onL_[k] && !Beyond(dL_[i], dL_[k])) apartL = false;
    }
    if (apartM && apartL) return true;
    if (shared_) return false;
    // One face wholly on one side of the other's plane: the other's edges could only meet it
    // if its grown copy reached across that plane. The plane is taken through u's first corner
    // with u's stored normal, which leaves u's other corners (and so the points its edges
    // give) off it by as much as a sliver's normal is off: the margin takes that in.
    auto clear = [](const Point3 t[3], const Point3& n, const Point3 u[3]) {
      float m = 0;
      for (int i = 0; i < 3; ++i)
        m = std::max({m, std::fabs(t[i].x), std::fabs(t[i].y), std::fabs(t[i].z), std::fabs(u[i].x),
                      std::fabs(u[i].y), std::fabs(u[i].z)});
      const float onU = std::max(std::fabs(DotProd(n, u[1] - u[0])), std::fabs(DotProd(n, u[2] - u[0])));
      const float margin = onU + (std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z)) * m * (1.0f / 262144.0f);
      const Point3 g = (t[0] + t[1] + t[2]) * 0.33333334f;
      float lo = INFINITY, hi = -INFINITY;
      for (int i = 0; i < 3; ++i) {
        const float d = DotProd(n, g + (t[i] - g) * 1.001f - u[0]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
      return lo > margin || hi < -margin;
    };
    return (apartM && clear(tm_, nl_, tl_)) || (apartL && clear(tl_, nm_, tm_));
  }

  // The points of the tests of M's edges against L, then of L's against M, in that order; the
  // tests that can only fail are not run. 0 when the points all lie at one shared corner.
  int Points(Point3 pts[6]) const {
    int np = 0;
    if (twoShared_) {
      for (int i = 0; i < 3; ++i)
        if (IntersectSegmentTriangle(tl_, nl_, tm_[i], tm_[(i + 1) % 3], pts[np])) ++np;
      for (int i = 0; i < 3; ++i)
        if (IntersectSegmentTriangle(tm_, nm_, tl_[i], tl_[(i + 1) % 3], pts[np])) ++np;
      return np;
    }
    int crossings = 0;
    EdgePoints(tm_, onM_, dM_, tl_, nl_, pts, np, crossings);
    EdgePoints(tl_, onL_, dL_, tm_, nm_, pts, np, crossings);
    return shared_ && crossings == 0 ? 0 : np;
  }

 private:
  // The points of the edges of face e (their ends' sides d of face f's plane, on: the ends at
  // the shared corner) against face f, appended at pts[np].
  void EdgePoints(const Point3 e[3], const bool on[3], const float d[3], const Point3 f[3], const Point3& n,
                  Point3 pts[6], int& np, int& crossings) const {
    for (int i = 0; i < 3; ++i) {
      const int k = (i + 1) % 3;
      if (on[i] || on[k]) {
        pts[np++] = *shared_;
      } else if (Crosses(d[i], d[k]) && IntersectSegmentTriangle(f, n, e[i], e[k], pts[np])) {
        ++np;
        ++crossings;
      }
    }
  }

  const Point3* tl_;
  const Point3* tm_;
  Point3 nl_, nm_;
  const Point3* shared_ = nullptr;
  bool twoShared_ = false;
  bool onL_[3] = {false, false, false}, onM_[3] = {false, false, false};
  float dM_[3] = {}, dL_[3] = {};
};

// True when every face in the box is apart from face t with normal n as FacePair finds it:
// the box lies on one side of t's plane beyond t's own corners (so that no corner of the
// box's faces is one of t's), by more than FacePair's margin for a face's grown copy plus
// the grown part (a thousandth of the face, inside the box) and rounding. A mesh whose
// stored normal is off its face only makes the test fail more often.
bool BoxApartFromFace(const Box3& box, const Point3 t[3], const Point3& n, const Box3& faceBox) {
  double lo = 0, hi = 0, big = 0, extent = 0, onT = 0;
  for (int a = 0; a < 3; ++a) {
    const double na = n[a];
    const double l = (double(box.pmin[a]) - t[0][a]) * na, h = (double(box.pmax[a]) - t[0][a]) * na;
    lo += std::min(l, h);
    hi += std::max(l, h);
    big = std::max({big, std::fabs(double(box.pmin[a])), std::fabs(double(box.pmax[a])),
                    std::fabs(double(faceBox.pmin[a])), std::fabs(double(faceBox.pmax[a]))});
    extent += double(box.pmax[a]) - box.pmin[a];
  }
  for (int j = 1; j < 3; ++j) {
    double d = 0;
    for (int a = 0; a < 3; ++a) d += (double(t[j][a]) - t[0][a]) * n[a];
    onT = std::max(onT, std::fabs(d));
  }
  const double n1 = std::fabs(double(n.x)) + std::fabs(double(n.y)) + std::fabs(double(n.z));
  const double reach = onT + n1 * (4.0 * big / 262144.0 + 0.002 * extent);
  return lo > reach || hi < -reach;
}

// The parallel-face test of the pair loop: faces this near to parallel make no line.
inline bool NearlyParallel(const Point3& nl, const Point3& nm) {
  return std::fabs(DotProd(nl, nm)) >= nl.Length() * nm.Length() * 0.99999f;
}

// Per bucket, the normal all its faces that may intersect share, when they share one exactly
// (a flat part of a mesh): two such buckets whose normals are nearly parallel hold no pair of
// faces that makes a line. Made on first use.
class BucketNormals {
 public:
  // For the buckets of one instance; the memory of the one before is kept.
  void Reset(const FaceBucket* buckets, uint32_t count, const uint8_t* cls, PairNormals& normals) {
    buckets_ = buckets;
    cls_ = cls;
    normals_ = &normals;
    state_.assign(count, 0);
    normal_.resize(count);
  }
  // The shared normal of bucket K, or null.
  const Point3* Of(uint32_t K) {
    if (state_[K] == 0) {
      state_[K] = 2;
      bool any = false;
      for (int f = buckets_[K].firstFace, end = f + buckets_[K].faceCount; f < end; ++f) {
        if (IsCulled(cls_[f]) || (cls_[f] & FACE_NO_ISECT)) continue;
        const Point3 n = (*normals_)(f);
        if (any && !(n.x == normal_[K].x && n.y == normal_[K].y && n.z == normal_[K].z)) return nullptr;
        normal_[K] = n;
        any = true;
      }
      if (any) state_[K] = 1;
    }
    return state_[K] == 1 ? &normal_[K] : nullptr;
  }

 private:
  const FaceBucket* buckets_ = nullptr;
  const uint8_t* cls_ = nullptr;
  PairNormals* normals_ = nullptr;
  std::vector<uint8_t> state_;  // 0 not made, 1 shared, 2 not shared
  std::vector<Point3> normal_;
};

// The buckets of one instance by their camera boxes, in a grid of cells about a bucket
// large, so that a bucket of the other instance finds those its box meets without a pass
// over all of them; buckets over many cells are tried every time.
class BucketSpace {
 public:
  void Build(const FaceBucket* buckets, uint32_t count) {
    buckets_ = buckets;
    entries_.clear();
    wide_.clear();
    std::vector<float> extents;
    Box3 all;
    for (uint32_t K = 0; K < count; ++K) {
      const Box3& b = buckets[K].camBox;
      if (!FiniteBox(b)) continue;
      AddToBox(all, b.pmin);
      AddToBox(all, b.pmax);
      extents.push_back(std::max({b.pmax.x - b.pmin.x, b.pmax.y - b.pmin.y, b.pmax.z - b.pmin.z}));
    }
    cells_.Fit(all, extents);
    for (uint32_t K = 0; K < count; ++K) {
      const Box3& b = buckets[K].camBox;
      uint64_t lo[3], hi[3];
      if (!FiniteBox(b) || cells_.Range(b, lo, hi) > kMaxCells) {
        wide_.push_back(K);
        continue;
      }
      for (uint64_t z = lo[2]; z <= hi[2]; ++z)
        for (uint64_t y = lo[1]; y <= hi[1]; ++y)
          for (uint64_t x = lo[0]; x <= hi[0]; ++x) entries_.push_back({BoxCells::Key(x, y, z), K});
    }
    std::sort(entries_.begin(), entries_.end());
  }
  // The buckets from `from` on whose boxes meet box, ascending.
  void Meeting(const Box3& box, uint32_t from, std::vector<uint32_t>& out) const {
    out.clear();
    for (uint32_t K : wide_)
      if (K >= from && BoxesMeet(box, buckets_[K].camBox)) out.push_back(K);
    uint64_t lo[3], hi[3];
    if (FiniteBox(box)) {
      cells_.Range(box, lo, hi);
    } else {
      // A box that is not a plain one is tried against every cell it may reach.
      for (int a = 0; a < 3; ++a) lo[a] = 0, hi[a] = 1 << 20;
    }
    if (!FiniteBox(box) || (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1) > 4096) {
      for (const Entry& e : entries_)
        if (e.bucket >= from && BoxesMeet(box, buckets_[e.bucket].camBox)) out.push_back(e.bucket);
    } else {
      for (uint64_t z = lo[2]; z <= hi[2]; ++z) {
        for (uint64_t y = lo[1]; y <= hi[1]; ++y) {
          for (uint64_t x = lo[0]; x <= hi[0]; ++x) {
            const Entry key{BoxCells::Key(x, y, z), 0};
            for (auto e = std::lower_bound(entries_.begin(), entries_.end(), key);
                 e != entries_.end() && e->cell == key.cell; ++e)
              if (e->bucket >= from && BoxesMeet(box, buckets_[e->bucket].camBox)) out.push_back(e->bucket);
          }
        }
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

 private:
  struct Entry {
    uint64_t cell;
    uint32_t bucket;
    bool operator<(const Entry& o) const { return cell < o.cell || (cell == o.cell && bucket < o.bucket); }
  };
  static constexpr uint64_t kMaxCells = 64;

  const FaceBucket* buckets_ = nullptr;
  BoxCells cells_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> wide_;
};

}  // namespace

// What a stage keeps from pair to pair: the normals and face boxes of the first instance of
// the last pair.
class IntersectionScratch {
 public:
  int owner = -1;
  PairNormals normals, normalsB;
  BucketBoxes boxes, boxesB;
  BucketNormals flat, flatB;
  // Work space of every pair.
  BucketSpace space;
  std::vector<uint32_t> meetingK;
  BucketList all;
  SampleBits bits;
};

int IntersectInstancePair(int a, int b, LineEngine* engine, const LinesetAssignment& assignment,
                          UVWInstance* uvwInstances, PartialRenderParamInstance* mtlLineData,
                          CheckAbortCallback* abort, BucketGrid* grid, IntersectionScratch* scratch) {
  LineEngineGlobals& g = GetLineEngineGlobals();
  ObjectLineData* A = &g.objects[a];
  ObjectLineData* B = &g.objects[b];
  uint32_t nA = 0, nB = 0;
  FaceBucket* bA = A->GetBuckets(&nA);
  FaceBucket* bB = B->GetBuckets(&nB);
  if (!bA || !bB || nA == 0 || nB == 0) return 1;
  const uint8_t* clsA = A->faceClass;
  const uint8_t* clsB = B->faceClass;
  if (!A->GetFaceNormals() || !B->GetFaceNormals()) return 1;
  const bool self = a == b;
  const LineCamera& cam = g.camera;
  RenderInstance* instA = A->instance;
  RenderInstance* instB = B->instance;
  const Mesh& meshA = *instA->mesh;
  const Mesh& meshB = *instB->mesh;
  const Face* facesA = meshA.faces();
  const Face* facesB = meshB.faces();
  const Point3* cvA = instA->camVerts.data();
  const Point3* cvB = instB->camVerts.data();
  const LinesetAssignment::Instance* arecA = assignment.Get(a);
  const LinesetAssignment::Instance* arecB = assignment.Get(b);

  // The first instance's normals and boxes serve all its pairs, which come one after another.
  IntersectionScratch local;
  IntersectionScratch& own = scratch ? *scratch : local;
  if (own.owner != a) {
    own.owner = -1;
    own.normals.Reset(*A);
    own.boxes.Build(*A, bA, nA);
    own.flat.Reset(bA, nA, clsA, own.normals);
    own.owner = a;
  }
  if (!self) {
    own.normalsB.Reset(*B);
    own.boxesB.Build(*B, bB, nB);
    own.flatB.Reset(bB, nB, clsB, own.normalsB);
  }
  PairNormals& normalsL = own.normals;
  PairNormals& normalsM = self ? normalsL : own.normalsB;
  const BucketBoxes& boxesA = own.boxes;
  const BucketBoxes& boxesB = self ? own.boxes : own.boxesB;
  BucketNormals& flatA = own.flat;
  BucketNormals& flatB = self ? flatA : own.flatB;
  // Many buckets are found through their space; a few are tried one by one.
  BucketSpace& space = own.space;
  const bool spaced = nB > 64;
  if (spaced) space.Build(bB, nB);
  std::vector<uint32_t>& meetingK = own.meetingK;
  BucketList& all = own.all;
  SampleBits& bits = own.bits;

  // Abort and progress every 16384 bucket pairs the plain loop over J and K would visit,
  // against an estimate of their count; the pairs the space leaves out count as visited, and
  // a check that falls among them is made at the next pair tried.
  constexpr uint64_t kPairsPerCheck = 16384;
  const uint64_t estimate =
      self ? (uint64_t(nA >> 7) * (nA + 1)) >> 8 : uint64_t(nA >> 7) * uint64_t(nB >> 7);
  const int progressTotal = int(std::min<uint64_t>(estimate, INT32_MAX));
  uint64_t visited = 0, nextCheck = 0;
  for (uint32_t J = 0; J < nA; ++J) {
    const FaceBucket& bj = bA[J];
    const uint32_t from = self ? J : 0;
    const uint64_t start = visited;
    visited += nB - from;
    if (!BoxesMeet(bj.camBox, B->camBox)) continue;
    if (spaced) {
      space.Meeting(bj.camBox, from, meetingK);
    } else {
      meetingK.clear();
      for (uint32_t K = from; K < nB; ++K)
        if (BoxesMeet(bj.camBox, bB[K].camBox)) meetingK.push_back(K);
    }
    for (const uint32_t K : meetingK) {
      if (abort && start + (K - from) >= nextCheck) {
        const uint64_t done = (start + (K - from)) / kPairsPerCheck;
        if (abort->Check()) return 1;
        abort->Progress(int(std::min<uint64_t>(done, INT32_MAX)), progressTotal);
        nextCheck = (done + 1) * kPairsPerCheck;
      }
      const FaceBucket& bk = bB[K];
      // Two flat parts facing (nearly) alike: every face pair would end at the parallel test.
      if (const Point3* nJ = flatA.Of(J))
        if (const Point3* nK = flatB.Of(K))
          if (NearlyParallel(*nJ, *nK)) continue;
      for (int L = bj.firstFace, endL = L + bj.faceCount; L < endL; ++L) {
        const uint8_t cl = clsA[L];
        if (IsCulled(cl) || (cl & FACE_NO_ISECT)) continue;
        const Box3 boxL = boxesA.Of(L);
        // K's box holds every face box of K: a face of J missing it meets none of them.
        if (!BoxesMeet(boxL, bk.camBox)) continue;
        const Face& fl = facesA[L];
        // Faces of K that may intersect and whose boxes meet L's, in face order.
        uint32_t meeting = boxesB.Meeting(boxL, K, bk.firstFace, bk.faceCount);
        if (self && J == K) meeting &= uint32_t(~uint64_t(0) << (L + 1 - bk.firstFace));
        if (!meeting) continue;
        const Point3 tl[3] = {cvA[fl.v[0]], cvA[fl.v[1]], cvA[fl.v[2]]};
        const Point3 nl = normalsL(L);
        if (!self && BoxApartFromFace(bk.camBox, tl, nl, boxL)) continue;
        for (; meeting; meeting &= meeting - 1) {
          const int M = bk.firstFace + __builtin_ctz(meeting);
          const uint8_t cm = clsB[M];
          const Face& fm = facesB[M];
          if (self && SharedVertices(fl, fm) > 1) continue;

          const Point3 tm[3] = {cvB[fm.v[0]], cvB[fm.v[1]], cvB[fm.v[2]]};
          const Point3 nm = normalsM(M);
          // Nearly parallel faces make no line; nothing before the pair's points has an effect,
          // so they end here, before the pair tests.
          if (NearlyParallel(nl, nm)) continue;
          const FacePair pair(tl, nl, tm, nm);
          if (pair.Apart()) continue;

          const int f = arecA ? arecA->LinesetOf(fl.matID) : -1;
          const int gs = arecB ? arecB->LinesetOf(fm.matID) : -1;
          const LinesetWork* wf = engine->GetWork(f);
          const LinesetWork* wg = engine->GetWork(gs);
          EdgeUnit* visL = wf ? wf->unitTable[0][EDGE_ISECT] : nullptr;
          EdgeUnit* hidL = wf ? wf->unitTable[1][EDGE_ISECT] : nullptr;
          EdgeUnit* visM = wg ? wg->unitTable[0][EDGE_ISECT] : nullptr;
          EdgeUnit* hidM = wg ? wg->unitTable[1][EDGE_ISECT] : nullptr;
          if (!visL && !hidL && !visM && !hidM) continue;

          Point3 pts[6];
          const int np = pair.Points(pts);
          if (np < 2) continue;

          Point3 s = pts[0], e = pts[1];
          if (np > 2) {
            const Point3 d = Normalize(CrossProd(nl, nm));
            int lo = 0, hi = 0;
            float dlo = DotProd(d, pts[0]), dhi = dlo;
            for (int i = 1; i < np; ++i) {
              const float v = DotProd(d, pts[i]);
              if (v < dlo) {
                dlo = v;
                lo = i;
              }
              if (v > dhi) {
                dhi = v;
                hi = i;
              }
            }
            s = pts[lo];
            e = pts[hi];
          }
          if ((s.z > cam.nearZ && e.z > cam.nearZ) || (s.z < cam.farZ && e.z < cam.farZ)) continue;
          if (s == e) continue;
          Point2 sa, sb;
          auto clipEnd = [&](Point3& p, const Point3& other, Point2& screen) {
            if (p.z > cam.nearZ || p.z < cam.farZ) {
              const float z = p.z > cam.nearZ ? cam.nearZ : cam.farZ;
              screen = ProjectAtDepth(cam, p, other, z);
              p = UnprojectFromScreen(cam, screen, z);
            } else {
              screen = ProjectToScreen(cam, p);
            }
          };
          const Point3 s0 = s, e0 = e;
          clipEnd(s, e0, sa);
          clipEnd(e, s0, sb);

          // Orientation from the face seen more edge-on.
          const Point3 ul = Normalize(nl), um = Normalize(nm);
          bool refL;
          if (cam.Parallel()) {
            refL = std::fabs(ul.z) < std::fabs(um.z);
          } else {
            const Point3 se = CrossProd(s, e);
            refL = std::fabs(DotProd(se, ul)) > std::fabs(DotProd(se, um));
          }
          const Point3& R = s.z < e.z ? s : e;
          const Point2 Rs = s.z < e.z ? sa : sb;
          const Point2 Q = ProjectToScreen(cam, R + (refL ? ul : um) * 0.001f);
          const Point2 d = sb - sa;
          const Point2 qr = Q - Rs;
          int w = d.x * qr.y - d.y * qr.x > 0 ? 1 : 0;
          if ((refL ? cl : cm) & FACE_BACK) w ^= 1;
          if (((refL ? instA : instB)->flags & RINST_NEG_PARITY) != 0) w ^= 1;
          if (w) {
            std::swap(sa, sb);
            std::swap(s, e);
          }
          const float len = (sb - sa).Length();
          if (len == 0.0f) continue;
          if (len < 0.05f) {
            // A tiny piece sitting on a shared corner is no line.
            bool onCorner = false;
            const float area = std::fabs(cam.xscale * cam.yscale);
            for (const Point3* corner : {&tl[0], &tl[1], &tl[2], &tm[0], &tm[1], &tm[2]}) {
              float tau;
              if (cam.Parallel()) {
                tau = std::fabs(0.0025f / area);
              } else {
                const float z = corner->z < 0.0f ? corner->z : 0.0f;
                tau = std::fabs(0.0025f * z * z / area);
              }
              if ((s - *corner).LengthSquared() <= tau && (e - *corner).LengthSquared() <= tau) {
                onCorner = true;
                break;
              }
            }
            if (onCorner) continue;
          }
          if (!ClipSegmentToScreen(sa, sb, s, e)) continue;

          const bool lFirst = f < gs;
          EdgeUnit* vis = visL && visM ? (lFirst ? visL : visM) : visL ? visL : visM;
          EdgeUnit* hid = hidL && hidM ? (lFirst ? hidL : hidM) : hidL ? hidL : hidM;
          bool ownerL;
          if (wf && wg)
            ownerL = f == gs ? refL : f < gs;
          else
            ownerL = wf != nullptr;

          CollectSegmentBuckets(sa, sb, all, nullptr, nullptr, nullptr, grid);
          const SegmentFaces segFaces{A, L, B, M};
          SampleSegmentVisibility(sa, sb, s, e, all, segFaces, nullptr, nullptr, nullptr, bits, grid);
          const int ownerIndex = ownerL ? a : b;
          const int otherIndex = ownerL ? b : a;
          EdgeRunWriter writer(ownerIndex, otherIndex,
                               uvwInstances ? &uvwInstances[ownerIndex] : nullptr,
                               mtlLineData ? &mtlLineData[ownerIndex] : nullptr,
                               ownerL ? instA : instB);
          writer.WriteRuns(sa, sb, s, e, bits, vis != nullptr, hid != nullptr, ownerL ? L : M,
                           ownerL ? fl.matID : fm.matID, false,
                           [&](int h, int, uint16_t& kind) {
                             kind = EDGEPT_ISECT;
                             return h ? hid : vis;
                           });
        }
      }
    }
  }
  return 1;
}

bool InstancePairWanted(const LineEngineGlobals& g, const LinesetAssignment& assignment, int a, int b) {
  const ObjectLineData& A = g.objects[a];
  const ObjectLineData& B = g.objects[b];
  if (!A.Usable() || !B.Usable()) return false;
  if (!assignment.NeedsIntersectionEdges(a) && !assignment.NeedsIntersectionEdges(b)) return false;
  return BoxesMeet(A.camBox, B.camBox);
}

// The records' boxes in a grid of cells about as large as a typical box, each box listed in
// the cells it covers; boxes over many cells, or not plain finite ones, are tried against
// every record instead.
struct InstancePairWalk::Index {
  // A box covering more cells is wide.
  static constexpr uint64_t kMaxCells = 64;
  BoxCells grid;
  // (cell, record), sorted: the records a cell lists, in record order.
  std::vector<std::pair<uint64_t, int>> entries;
  std::vector<uint8_t> wide;
  std::vector<int> wideList;
};

InstancePairWalk::InstancePairWalk(const LineEngineGlobals& g, const LinesetAssignment& assignment)
    : g_(g), assignment_(assignment), records_(int(g.objects.size())), index_(std::make_unique<Index>()) {
  Index& x = *index_;
  x.wide.assign(size_t(records_), 0);
  std::vector<int> listed;
  std::vector<float> extents;
  Box3 all;
  for (int i = 0; i < records_; ++i) {
    const ObjectLineData& rec = g.objects[i];
    if (!rec.Usable()) continue;
    if (!FiniteBox(rec.camBox)) {
      x.wide[size_t(i)] = 1;
      continue;
    }
    listed.push_back(i);
    const Box3& b = rec.camBox;
    extents.push_back(std::max({b.pmax.x - b.pmin.x, b.pmax.y - b.pmin.y, b.pmax.z - b.pmin.z}));
    AddToBox(all, b.pmin);
    AddToBox(all, b.pmax);
  }
  if (!listed.empty()) {
    x.grid.Fit(all, extents);
    for (int i : listed) {
      uint64_t lo[3], hi[3];
      if (x.grid.Range(g.objects[i].camBox, lo, hi) > Index::kMaxCells) {
        x.wide[size_t(i)] = 1;
        continue;
      }
      for (uint64_t z = lo[2]; z <= hi[2]; ++z)
        for (uint64_t y = lo[1]; y <= hi[1]; ++y)
          for (uint64_t c = lo[0]; c <= hi[0]; ++c) x.entries.emplace_back(BoxCells::Key(c, y, z), i);
    }
    std::sort(x.entries.begin(), x.entries.end());
  }
  for (int i = 0; i < records_; ++i)
    if (x.wide[size_t(i)]) x.wideList.push_back(i);
}

InstancePairWalk::~InstancePairWalk() = default;

void InstancePairWalk::PartnersOf(int a, std::vector<int>& partners) const {
  partners.clear();
  if (a < 0 || a >= records_ || !g_.objects[a].Usable()) return;
  const Index& x = *index_;
  auto wanted = [&](int b) { return InstancePairWanted(g_, assignment_, a, b); };
  if (wanted(a)) partners.push_back(a);
  if (x.wide[size_t(a)]) {
    for (int b = a + 1; b < records_; ++b)
      if (wanted(b)) partners.push_back(b);
    return;
  }
  for (auto w = std::upper_bound(x.wideList.begin(), x.wideList.end(), a); w != x.wideList.end(); ++w)
    if (wanted(*w)) partners.push_back(*w);
  // A pair is taken in the cell holding the low corner of the boxes' overlap only.
  const Box3& A = g_.objects[a].camBox;
  uint64_t lo[3], hi[3];
  x.grid.Range(A, lo, hi);
  for (uint64_t z = lo[2]; z <= hi[2]; ++z) {
    for (uint64_t y = lo[1]; y <= hi[1]; ++y) {
      for (uint64_t c = lo[0]; c <= hi[0]; ++c) {
        const uint64_t cell = BoxCells::Key(c, y, z);
        for (auto e = std::upper_bound(x.entries.begin(), x.entries.end(), std::make_pair(cell, a));
             e != x.entries.end() && e->first == cell; ++e) {
          const int b = e->second;
          if (!wanted(b)) continue;
          const Box3& B = g_.objects[b].camBox;
          const uint64_t low = BoxCells::Key(x.grid.Cell(std::max(A.pmin.x, B.pmin.x), 0),
                                             x.grid.Cell(std::max(A.pmin.y, B.pmin.y), 1),
                                             x.grid.Cell(std::max(A.pmin.z, B.pmin.z), 2));
          if (low == cell) partners.push_back(b);
        }
      }
    }
  }
  std::sort(partners.begin(), partners.end());
}

void FindInstancePairs(const LineEngineGlobals& g, const LinesetAssignment& assignment,
                       std::vector<std::pair<int, int>>& pairs) {
  pairs.clear();
  InstancePairWalk walk(g, assignment);
  std::vector<int> partners;
  for (int a = 0; a < walk.Records(); ++a) {
    walk.PartnersOf(a, partners);
    for (int b : partners) pairs.emplace_back(a, b);
  }
}

int DetectIntersectionEdges(LineEngine* engine, const LinesetAssignment& assignment,
                            UVWInstance* uvwInstances, PartialRenderParamInstance* mtlLineData,
                            float outsideLength, CheckAbortCallback* abort,
                            const LineDrawOptions* options) {
  return RunDetection(uvwInstances, outsideLength, options, [&](LineEngineGlobals& g) {
    if (g.drawOptions.noBuildKind[EDGE_ISECT]) return 1;
    g.ExcludeForDetection();
    // The pairs are walked twice, counted and then tried, rather than stored: with many
    // boxes meeting they grow with the square of the records.
    InstancePairWalk walk(g, assignment);
    std::vector<int> partners;
    size_t count = 0;
    for (int a = 0; a < walk.Records(); ++a) {
      walk.PartnersOf(a, partners);
      count += partners.size();
    }
    BucketGrid grid;
    BucketGrid* ready = grid.Build(g) ? &grid : nullptr;
    IntersectionScratch scratch;
    const int total = int(std::min<size_t>(count, INT32_MAX));
    int e = 1;
    for (int a = 0; a < walk.Records(); ++a) {
      walk.PartnersOf(a, partners);
      for (int b : partners) {
        if (abort && abort->Check()) return 1;
        ShowStageTitle(abort, false, IDS_ENGINE_DETECT_ISECT, e, total);
        IntersectInstancePair(a, b, engine, assignment, uvwInstances, mtlLineData, abort, ready, &scratch);
        if (e < INT32_MAX) ++e;
      }
    }
    return 1;
  });
}
