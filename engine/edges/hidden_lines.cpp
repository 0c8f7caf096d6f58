/*
 * Holds the screen and ray tests that decide, sample by sample, whether a segment is hidden,
 * masked or on an outline, together with the per-record material tables those tests consult.
 * CollectSegmentBuckets gathers the face buckets whose screen boxes meet a segment, through the
 * grid's candidates or a scan of every record. SampleSegmentVisibility then casts one ray per
 * sample against those buckets and fills the SampleBits that EdgeRunWriter turns into records.
 * IsOccluded, IsMasked, FindNearestHit and IsCovered walk a bucket's faces through ForBucketFaces,
 * skipping face groups whose box misses the point. ScanLineTargets sets nSub and the none/hidden
 * tables; ScanHiddenMaskTargets refuses a record whose sub-material count has changed since then.
 */
#include "engine/edges/hidden_lines.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "coreinterface.h"
#include "engine/edges/bucket_grid.h"
#include "engine/line_engine.h"
#include "engine/lineset_assignment.h"
#include "frame/tree_helpers.h"
#include "iparamb2.h"
#include "lines/line_effect.h"
#include "lines/mtl_line.h"

// ---------------------------------------------------------------------------------------
// small tests

bool PointInTriangle(const Point2& p, const Point2& p0, const Point2& p1, const Point2& p2) {
  // Each vertex is taken relative to p, so the three cross products give the side of p for each
  // edge. All strictly positive, or all at most zero, means inside. For example, p=(0,0) with
  // (1,-1),(0,1),(-1,-1) gives 1, 1 and 2: inside.
  const float ax = p0.x - p.x, ay = p0.y - p.y;
  const float bx = p1.x - p.x, by = p1.y - p.y;
  const float cx = p2.x - p.x, cy = p2.y - p.y;
  // Most tested points lie outside: decide on the first two signs before the third product.
  const float c0 = ax * by - ay * bx;
  const float c1 = bx * cy - by * cx;
  if (c0 > 0) {
    if (!(c1 > 0)) return false;
    return cx * ay - cy * ax > 0;
  }
  // Written as negations so that a NaN product rejects the point instead of passing it; a zero
  // product counts as inside only on this branch.
  if (!(c0 <= 0) || !(c1 <= 0)) return false;
  return cx * ay - cy * ax <= 0;
}

bool PassesClipPlanes(const LineEngineGlobals& g, const Point3& p) {
  const LineDrawOptions& o = g.drawOptions;
  if (!o.clipPlanes) return true;
  for (int i = 0; i < o.clipPlaneCount; ++i) {
    const float* c = o.clipPlanes[i];
    // A point on the plane passes; a NaN point fails every plane.
    if (!(c[0] * p.x + c[1] * p.y + c[2] * p.z + c[3] >= 0.0f)) return false;
  }
  return true;
}

namespace {

inline bool HasClipPlanes(const LineEngineGlobals& g) {
  return g.drawOptions.clipPlanes && g.drawOptions.clipPlaneCount > 0;
}

// ForFaces advances the polygon pointer by this count, so it must match how many points each
// face's polygon was stored with.
inline int PolyPointCount(uint8_t cls) { return (cls & FACE_NEARCLIP_MASK) == 1 ? 4 : 3; }

// A four-point polygon is tested as the two triangles (0,1,2) and (0,2,3).
inline bool InsidePoly(const Point2& q, const Point2* poly, int n) {
  if (PointInTriangle(q, poly[0], poly[1], poly[2])) return true;
  return n == 4 && PointInTriangle(q, poly[0], poly[2], poly[3]);
}

// The ends may come in either order; IsOccluded passes them far end first.
inline bool ZRangeMeets(const Box3& box, float za, float zb) {
  const float lo = std::min(za, zb), hi = std::max(za, zb);
  return !(box.pmax.z < lo || box.pmin.z > hi);
}

// The faces first .. end - 1 of a bucket that are not culled, with their screen polygons.
template <typename Visit>
inline bool ForFaces(const uint8_t* cls, const Point2* poly, int first, int end, Visit& visit) {
  // Culled faces have no stored polygon, so the pointer moves only past faces that are visited.
  // The walk stops at the first visit that returns true.
  for (int f = first; f < end; ++f) {
    const uint8_t c = cls[f];
    if (IsCulled(c)) continue;
    const int n = PolyPointCount(c);
    if (visit(f, c, poly, n)) return true;
    poly += n;
  }
  return false;
}

// The faces of a bucket that are not culled; with groups, only those of the groups whose box
// holds q: the others fail every point test at q.
template <typename Visit>
inline bool ForBucketFaces(const FaceBucket& b, const FaceGroups* groups, const Point2& q,
                           Visit&& visit) {
  const ObjectLineData* rec = b.owner;
  const uint8_t* cls = rec->faceClass;
  const Point2* polys = rec->facePolys + b.firstPolyPoint;
  const int end = b.firstFace + b.faceCount;
  if (!groups) return ForFaces(cls, polys, b.firstFace, end, visit);
  // Group g covers faces first..first+7, with the last group shorter. A 20-face bucket has groups
  // of 8, 8 and 4 faces, starting at polygon points polyAt[0..2] from the bucket's first.
  for (int g = 0, first = b.firstFace; first < end; ++g, first += kFaceGroupSize) {
    if (groups->Misses(g, q)) continue;
    if (ForFaces(cls, polys + groups->polyAt[g], first, std::min(first + kFaceGroupSize, end), visit))
      return true;
  }
  return false;
}

// The faces the segment itself lies on never count as hiding or covering it.
inline bool IsSegmentFace(const ObjectLineData* rec, int f, const SegmentFaces& s) {
  return (rec == s.owner0 && f == s.face0) || (rec == s.owner1 && f == s.face1);
}

inline int MatIndex(const ObjectLineData* rec, int f) { return rec->instance->mesh->faces()[f].matID; }

// A segment face whose lines this face does not hide.
inline bool NoneMaskTarget(const ObjectLineData* rec, int sub, const ObjectLineData* other, int face) {
  return rec->IsNoneMaskTarget(sub, other->instanceIndex, MatIndex(other, face)) != 0;
}

// The plane of face f crosses the ray strictly between P(tb) and P(ta); the crossing point.
inline bool PlaneCrossing(const ObjectLineData* rec, int f, const LineRay& ray, const Point3& pa,
                          const Point3& pb, Point3& x) {
  // sa, sb and sv are the distances of both ends and of the face's first vertex along the normal.
  // The plane must lie strictly between the ends. The crossing lies at fraction (sb-sv)/(sb-sa)
  // from pb toward pa: with sb=0, sa=4 and sv=1 that is a quarter of the way.
  const Point3 n = rec->faceNormals[f];
  const Point3 v = rec->instance->camVerts[rec->instance->mesh->faces()[f].v[0]];
  const float sa = DotProd(n, pa), sb = DotProd(n, pb), sv = DotProd(n, v);
  if (!((sb < sv && sv < sa) || (sa < sv && sv < sb))) return false;
  x = pb + (pa - pb) * std::fabs((sb - sv) / (sb - sa));
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// bucket tests

bool IsOccluded(const FaceBucket& b, const LineRay& ray, float ta, float tb, const Point2& q,
                const SegmentFaces& s, const FaceGroups* groups) {
  // A face hides q when q lies in its polygon, its plane crosses the ray between the two
  // parameters, the crossing passes the clip planes, and it is neither a segment face nor marked
  // to leave the segment's lines unhidden.
  const Point3 pa = ray.At(ta), pb = ray.At(tb);
  // The bucket's camera-space depth range must meet the tested stretch of the ray, or none of its
  // faces can cross it.
  if (!ZRangeMeets(b.camBox, pa.z, pb.z)) return false;
  const ObjectLineData* rec = b.owner;
  const LineEngineGlobals& g = GetLineEngineGlobals();
  return ForBucketFaces(b, groups, q, [&](int f, uint8_t c, const Point2* poly, int n) {
    if (c & FACE_NO_MASK) return false;
    if (!InsidePoly(q, poly, n)) return false;
    Point3 x;
    if (!PlaneCrossing(rec, f, ray, pa, pb, x)) return false;
    if (!PassesClipPlanes(g, x)) return false;
    if (IsSegmentFace(rec, f, s)) return false;
    if (c & FACE_NONEMASK_TARGETS) {
      const int sub = MatIndex(rec, f);
      if (s.owner0 && NoneMaskTarget(rec, sub, s.owner0, s.face0)) return false;
      if (s.SecondUsable() && NoneMaskTarget(rec, sub, s.owner1, s.face1)) return false;
    }
    return true;
  });
}

// Unlike IsOccluded there is no depth-range early out. A face masks only when its sub-material
// lists a segment face's instance and material as a hidden-mask target, and it is considered only
// if its class carries the target bit or its bucket was flagged maskOther.
bool IsMasked(const FaceBucket& b, const LineRay& ray, float ta, float tb, const Point2& q,
              const SegmentFaces& s, const FaceGroups* groups) {
  const Point3 pa = ray.At(ta), pb = ray.At(tb);
  const ObjectLineData* rec = b.owner;
  const LineEngineGlobals& g = GetLineEngineGlobals();
  return ForBucketFaces(b, groups, q, [&](int f, uint8_t c, const Point2* poly, int n) {
    if (c & FACE_NO_MASK) return false;
    if (!(c & FACE_HIDDENMASK_TARGETS) && !b.maskOther) return false;
    if (!InsidePoly(q, poly, n)) return false;
    Point3 x;
    if (!PlaneCrossing(rec, f, ray, pa, pb, x)) return false;
    if (!PassesClipPlanes(g, x)) return false;
    const int sub = MatIndex(rec, f);
    if (s.owner0 &&
        rec->IsHiddenMaskTarget(sub, s.owner0->instanceIndex, MatIndex(s.owner0, s.face0)))
      return true;
    return s.SecondUsable() &&
           rec->IsHiddenMaskTarget(sub, s.owner1->instanceIndex, MatIndex(s.owner1, s.face1));
  });
}

// The plane parameter is th = (v-o)·n / (d·n); faces parallel to the ray are skipped. Every face
// is visited, because the visitor never returns true, and each hit inside [tmin, nearest] shrinks
// nearest. A shared nearest therefore leaves the closest hit over all the buckets it is passed
// through.
bool FindNearestHit(const FaceBucket& b, const LineRay& ray, float& nearest, float tmin,
                    const Point2& q, const SegmentFaces& s, const FaceGroups* groups) {
  if (!ZRangeMeets(b.camBox, ray.At(tmin).z, ray.At(nearest).z)) return false;
  const ObjectLineData* rec = b.owner;
  const LineEngineGlobals& g = GetLineEngineGlobals();
  bool hit = false;
  ForBucketFaces(b, groups, q, [&](int f, uint8_t c, const Point2* poly, int n) {
    if (c & FACE_NO_MASK) return false;
    if (!InsidePoly(q, poly, n)) return false;
    const Point3 nrm = rec->faceNormals[f];
    const float m = DotProd(ray.direction, nrm);
    if (m == 0.0f) return false;
    const Point3 v = rec->instance->camVerts[rec->instance->mesh->faces()[f].v[0]];
    const float th = DotProd(v - ray.origin, nrm) / m;
    if (!(tmin <= th && th <= nearest)) return false;
    if (!PassesClipPlanes(g, ray.At(th))) return false;
    if (IsSegmentFace(rec, f, s)) return false;
    if (c & FACE_NONEMASK_TARGETS) {
      const int sub = MatIndex(rec, f);
      if (s.owner0 && NoneMaskTarget(rec, sub, s.owner0, s.face0)) return false;
      if (s.SecondUsable() && NoneMaskTarget(rec, sub, s.owner1, s.face1)) return false;
    }
    nearest = th;
    hit = true;
    return false;
  });
  return hit;
}

// Depth is not compared: any non-segment face whose polygon holds q covers it. With clip planes,
// the face's ray crossing must also pass them.
bool IsCovered(const FaceBucket& b, const LineRay& ray, const Point2& q, const SegmentFaces& s,
               const FaceGroups* groups) {
  const ObjectLineData* rec = b.owner;
  const LineEngineGlobals& g = GetLineEngineGlobals();
  const bool clip = HasClipPlanes(g);
  return ForBucketFaces(b, groups, q, [&](int f, uint8_t c, const Point2* poly, int n) {
    if (c & FACE_NO_MASK) return false;
    if (!InsidePoly(q, poly, n)) return false;
    if (clip) {
      const Point3 nrm = rec->faceNormals[f];
      const float m = DotProd(ray.direction, nrm);
      if (m == 0.0f) return false;
      const Point3 v = rec->instance->camVerts[rec->instance->mesh->faces()[f].v[0]];
      if (!PassesClipPlanes(g, ray.At(DotProd(v - ray.origin, nrm) / m))) return false;
    }
    return !IsSegmentFace(rec, f, s);
  });
}

// ---------------------------------------------------------------------------------------
// segments

void CollectSegmentBuckets(const Point2& a, const Point2& b, BucketList& all, BucketList* own,
                           const ObjectLineData* owner, const Point2* offset, BucketGrid* grid) {
  // The box takes both ends and, with an offset, both shifted ends, so the buckets under the
  // outline probe points are gathered too.
  all.clear();
  if (own) own->clear();
  FBox2 box;
  box += a;
  box += b;
  if (offset) {
    box += a + *offset;
    box += b + *offset;
  }
  std::vector<ObjectLineData>& objects = GetLineEngineGlobals().objects;
  auto visit = [&](ObjectLineData& rec) {
    if (!rec.Usable() || !rec.screenBox.Meets(box)) return;
    uint32_t n = 0;
    FaceBucket* buckets = rec.GetBuckets(&n);
    // The plane tests read the face normals of every bucket's owner.
    if (!buckets || !rec.GetFaceNormals()) return;
    // The groups are made before the buckets are listed, so that GroupsOf finds them when the
    // samples are tested.
    if (grid) grid->MakeGroups(rec);
    const bool isOwner = own && &rec == owner;
    for (uint32_t i = 0; i < n; ++i) {
      if (!buckets[i].screenBox.Meets(box)) continue;
      all.push_back(&buckets[i]);
      if (isOwner) own->push_back(&buckets[i]);
    }
  };
  const int32_t* first = nullptr;
  size_t count = 0;
  // Candidates lists record indices in ascending order, like the scan, so `all` comes out in the
  // same order either way; visit still checks each record's box against the segment box.
  if (grid && grid->Candidates(box, first, count)) {
    for (size_t k = 0; k < count; ++k) visit(objects[size_t(first[k])]);
  } else {
    for (ObjectLineData& rec : objects) visit(rec);
  }
}

void SampleSegmentVisibility(const Point2& a, const Point2& b, const Point3& p0, const Point3& p1,
                             const BucketList& all, const SegmentFaces& faces,
                             const int* hasBorderUnit, const BucketList* own,
                             const Point2* offset, SampleBits& bits, const BucketGrid* grid) {
  const LineEngineGlobals& g = GetLineEngineGlobals();
  auto groupsOf = [grid](const FaceBucket* bk) { return grid ? grid->GroupsOf(*bk) : nullptr; };
  const LineCamera& cam = g.camera;
  // The ends lie in the grown rectangle, whose growth is bounded, so the count is too; it is
  // taken in 64 bits and capped all the same, so that no frame size can wrap it.
  const float want = 1.5f * (b - a).Length();
  // A length of 10 pixels gives want 15 and 16 samples. A negative or NaN length gives one sample.
  const int64_t wanted = want >= 0.0f ? 1 + static_cast<int64_t>(std::min(want, 1e18f)) : 1;
  const int t = static_cast<int>(std::min<int64_t>(wanted, kMaxSegmentSamples));
  const bool probe = hasBorderUnit && own && offset;
  bits.count = t;
  // Every sample starts visible and valid, with its outline bit set when probing.
  bits.hidden.assign(t, 0);
  bits.valid.assign(t, 1);
  bits.outline.assign(probe ? t : 0, 1);

  // If no bucket can mask, the masking pass below is skipped for every sample.
  bool maskAny = false;
  for (const FaceBucket* bk : all)
    if (bk->maskOther || (bk->classOr & FACE_HIDDENMASK_TARGETS)) maskAny = true;
  const float zr = g.viewParamsValid ? 400.0f - g.viewParams.distance : 0.0f;
  // When cam.nearZ holds 1e30f the search reaches back to -1e30f along the ray; otherwise it
  // starts at the ray's origin.
  const float tmin = cam.nearZ == 1e30f ? -1e30f : 0.0f;
  const bool parallel = cam.Parallel();
  const float pixelArea = cam.xscale * cam.yscale;
  const size_t n = all.size();
  size_t last = 0;

  for (int i = 0; i < t; ++i) {
    // Samples sit at the centres of t equal parts: with t=4, u is 0.125, 0.375, 0.625 and 0.875.
    const float u = (float(i) + 0.5f) / float(t);
    const Point2 q = a + (b - a) * u;
    // The screen fraction u is mapped through PerspectiveParam, so S is the camera-space point
    // that actually projects to q.
    const Point3 S = p0 + (p1 - p0) * PerspectiveParam(cam, p0.z, p1.z, u);
    LineRay ray;
    float D, beta;
    if (parallel) {
      ray.origin = Point3(S.x, S.y, zr);
      ray.direction = Point3(0, 0, -1);
      // In a parallel view the ray runs from zr toward -z, and D is the distance from the origin
      // to the sample.
      D = zr - S.z;
      beta = std::sqrt(std::fabs(1e-4f / pixelArea));
    } else {
      D = S.Length();
      // A sample at the eye gives no ray direction, so it is left invalid.
      if (D == 0.0f) {
        bits.valid[i] = 0;
        continue;
      }
      ray.origin = Point3(0, 0, 0);
      ray.direction = S / D;
      // A hundredth of the pixel footprint at the sample's depth.
      beta = S.z < 0.0f ? std::sqrt(std::fabs(1e-4f * S.z * S.z / pixelArea)) : 0.0f;
    }
    if (!PassesClipPlanes(g, S)) {
      bits.valid[i] = 0;
      continue;
    }
    // Stopping beta short of the sample keeps faces lying at the sample's own depth from hiding
    // it.
    const float tmax = D - beta;

    // The search starts at the bucket that hid the previous sample.
    bool hidden = false;
    // The buckets are searched as a ring starting at the one that hid the previous sample, since
    // neighbouring samples are often hidden by the same bucket. Here k counts the n visits.
    for (size_t k = 0, at = last; k < n; ++k, at = at + 1 == n ? 0 : at + 1) {
      const FaceBucket* bk = all[at];
      if (!bk->screenBox.Contains(q)) continue;
      if (IsOccluded(*bk, ray, tmax, tmin, q, faces, groupsOf(bk))) {
        hidden = true;
        last = at;
        break;
      }
    }
    if (!hidden) last = 0;
    bits.hidden[i] = hidden ? 1 : 0;

    // hasBorderUnit is indexed by visibility, so probing happens only when that side has an
    // outline unit.
    if (probe && hasBorderUnit[hidden ? 1 : 0] == 1) {
      const Point2 qq = q + *offset;
      if (hidden) {
        // A hidden sample loses its outline bit if any face of its own record covers the offset
        // point.
        for (const FaceBucket* bk : *own) {
          if (bk->screenBox.Contains(qq) && IsCovered(*bk, ray, qq, faces, groupsOf(bk))) {
            bits.outline[i] = 0;
            break;
          }
        }
      } else {
        // The largest float marks "no hit yet".
        float nearest = 3.4028235e38f;
        for (const FaceBucket* bk : *own)
          if (bk->screenBox.Contains(qq))
            FindNearestHit(*bk, ray, nearest, tmin, qq, faces, groupsOf(bk));
        // A visible sample whose offset point hits its own record loses the outline bit. It gets
        // the bit back if a bucket of another owner has a hit at or nearer than that.
        if (nearest != 3.4028235e38f) {
          bits.outline[i] = 0;
          for (const FaceBucket* bk : all) {
            if (bk->owner == faces.owner0 || !bk->screenBox.Contains(qq)) continue;
            if (FindNearestHit(*bk, ray, nearest, tmin, qq, faces, groupsOf(bk))) {
              bits.outline[i] = 1;
              break;
            }
          }
        }
      }
    }

    // Only hidden, valid samples are masked. Clearing valid makes EdgeRunWriter write no record
    // for that run.
    if (maskAny && hidden && bits.valid[i]) {
      for (const FaceBucket* bk : all) {
        if (!bk->maskOther && !(bk->classOr & FACE_HIDDENMASK_TARGETS)) continue;
        if (!bk->screenBox.Contains(q)) continue;
        if (IsMasked(*bk, ray, tmax, tmin, q, faces, groupsOf(bk))) {
          bits.valid[i] = 0;
          break;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// material target tables

namespace {

// Finds a material of a list in a walked tree.
class CompareMtlCallback : public ForAllMtlsCallback {
 public:
  explicit CompareMtlCallback(const std::vector<Mtl*>& list) : list_(list) {}
  // Once a listed material is met, found stays set and every later call returns 0.
  int Proc(Mtl* mtl) override {
    if (found) return 0;
    if (std::find(list_.begin(), list_.end(), mtl) != list_.end()) {
      found = true;
      return 0;
    }
    return 1;
  }
  bool found = false;

 private:
  const std::vector<Mtl*>& list_;
};

// Fills one sub-material's none-mask and hidden-mask tables from the line-functions
// sub-materials of its tree.
class CheckMtlLineTargetCallback : public ForAllMtlsCallback {
 public:
  CheckMtlLineTargetCallback(TimeValue t, std::vector<ObjectLineData>& objects, TargetTable& none,
                             TargetTable& hidden)
      : t_(t), objects_(objects), tables_{&none, &hidden} {}
  // Each line-functions material in the tree fills the none table (L=0) and the hidden table
  // (L=1), when that kind of target is switched on. A record whose node is listed is marked whole;
  // otherwise bit k is set for each sub-material k whose tree holds a listed material.
  int Proc(Mtl* mtl) override {
    if (!IsZvr3MtlLine(mtl)) return 1;
    auto* line = static_cast<Zvr3MtlLine*>(mtl);
    IParamBlock2* pb = line->GetParamBlock(0);
    const int records = int(objects_.size());
    for (int L = 0; L < 2; ++L) {
      if (!pb || !pb->GetInt(L == 0 ? kMlNoneMaskTargetEnable : kMlHiddenMaskTargetEnable, t_))
        continue;
      INodeList nodes;
      std::vector<Mtl*> mtls;
      line->GetObjectList(nodes, L);
      line->GetMtlList(mtls, L);
      ExpandGroupHeads(nodes);
      TargetTable& table = *tables_[L];
      for (int j = 0; j < records; ++j) {
        ObjectLineData& rec = objects_[j];
        if (!rec.Usable()) continue;
        if (rec.instance->node &&
            std::find(nodes.begin(), nodes.end(), rec.instance->node) != nodes.end())
          table.At(j, records).all = 1;
        if (table.AllSet(j)) continue;
        Mtl* jm = rec.instance->mtl;
        const int c = GetMaxSubMtlCount(jm);
        for (int k = 0; k < c; ++k) {
          CompareMtlCallback compare(mtls);
          EnumMtlTree(jm, compare, k);
          if (!compare.found) continue;
          TargetEntry& e = table.At(j, records);
          // The bit list is sized to the record's sub-material count when first needed; after that
          // only single bits are set.
          if (int(e.subMtls.size()) != c) e.subMtls.assign(c, false);
          e.subMtls[k] = true;
        }
      }
    }
    return 1;
  }

 private:
  TimeValue t_;
  std::vector<ObjectLineData>& objects_;
  TargetTable* tables_[2];
};

// Reports whether a sub-material's tree holds a line-functions sub-material with
// hidden-line masking targets switched on.
class CheckMtlHiddenMaskTargetEnableCallback : public ForAllMtlsCallback {
 public:
  explicit CheckMtlHiddenMaskTargetEnableCallback(TimeValue t) : t_(t) {}
  int Proc(Mtl* mtl) override {
    if (found) return 0;
    if (IsZvr3MtlLine(mtl)) {
      IParamBlock2* pb = mtl->GetParamBlock(0);
      if (pb && pb->GetInt(kMlHiddenMaskTargetEnable, t_)) {
        found = true;
        return 0;
      }
    }
    return 1;
  }
  bool found = false;

 private:
  TimeValue t_;
};

}  // namespace

// sub is wrapped into [0, nSub): with nSub=3, -1 becomes 2 and 7 becomes 1. Tables not sized to
// nSub, as after a failed ScanLineTargets, answer 0.
int ObjectLineData::IsNoneMaskTarget(int sub, int j, int m) const {
  if (nSub <= 0 || noneMaskTargets.size() != size_t(nSub)) return 0;
  int s = sub % nSub;
  if (s < 0) s += nSub;
  return noneMaskTargets[s].Contains(j, m);
}

int ObjectLineData::IsHiddenMaskTarget(int sub, int j, int m) const {
  if (nSub <= 0) return 0;
  int s = sub % nSub;
  if (s < 0) s += nSub;
  // A sub-material flagged by ScanHiddenMaskTargets answers from its other-line-set table instead
  // of its own hidden table.
  if (otherSetMaskFlags.size() == size_t(nSub) && otherSetMaskFlags[s] == 1)
    return otherSetMaskTargets.size() == size_t(nSub) ? otherSetMaskTargets[s].Contains(j, m) : 0;
  return hiddenMaskTargets.size() == size_t(nSub) ? hiddenMaskTargets[s].Contains(j, m) : 0;
}

bool ObjectLineData::HasNoneMaskTargets(int sub) const {
  // Unlike the lookups above, sub is not wrapped: an index out of range answers false.
  return sub >= 0 && sub < int(noneMaskTargets.size()) && !noneMaskTargets[sub].Empty();
}

bool ObjectLineData::HasHiddenMaskTargets(int sub) const {
  return sub >= 0 && sub < int(hiddenMaskTargets.size()) && !hiddenMaskTargets[sub].Empty();
}

int ObjectLineData::ScanLineTargets(std::vector<ObjectLineData>& objects) {
  if (!Usable()) return 1;
  noneMaskTargets.clear();
  hiddenMaskTargets.clear();
  nSub = GetMaxSubMtlCount(instance->mtl);
  // With no sub-materials, the tables stay empty and every lookup answers 0.
  if (nSub == 0) return 1;
  try {
    noneMaskTargets.resize(nSub);
    hiddenMaskTargets.resize(nSub);
    const TimeValue now = GetCOREInterface()->GetTime();
    for (int s = 0; s < nSub; ++s) {
      CheckMtlLineTargetCallback callback(now, objects, noneMaskTargets[s], hiddenMaskTargets[s]);
      EnumMtlTree(instance->mtl, callback, s);
    }
  } catch (const std::bad_alloc&) {
    noneMaskTargets.clear();
    hiddenMaskTargets.clear();
    return 0;
  }
  return 1;
}

int ObjectLineData::ScanHiddenMaskTargets(std::vector<ObjectLineData>& objects, LineEngine* engine,
                                          const LinesetAssignment& assignment) {
  if (!Usable()) return 1;
  // The maskOther flags are reset first, so a record whose scan adds no bits keeps none from an
  // earlier scan.
  for (uint32_t i = 0; buckets && i < bucketCount; ++i) buckets[i].maskOther = 0;
  // nSub comes from ScanLineTargets. A sub-material count that has changed since then would
  // misalign every table, so the record is refused.
  if (GetMaxSubMtlCount(instance->mtl) != nSub) return 0;
  const int records = int(objects.size());
  bool anyBit = false;
  try {
    otherSetMaskTargets.clear();
    otherSetMaskTargets.resize(nSub);
    otherSetMaskFlags.assign(nSub, 0);
    const LinesetAssignment::Instance* mine = assignment.Get(instanceIndex);
    Zvr3Line* effect = engine ? engine->GetOwner() : nullptr;
    const TimeValue now = GetCOREInterface()->GetTime();
    // A sub-material is flagged only when its line set asks to mask other sets' hidden lines and
    // its own tree switches on no hidden-mask targets. Every sub-material of any usable record
    // drawn by a different, existing line set then becomes its target.
    for (int s = 0; s < nSub && mine && effect; ++s) {
      const int L = mine->LinesetOf(s);
      const LinesetWork* work = engine->GetWork(L);
      if (!work || !work->maskOtherHiddenLine) continue;
      CheckMtlHiddenMaskTargetEnableCallback callback(now);
      EnumMtlTree(instance->mtl, callback, s);
      if (callback.found) continue;
      otherSetMaskFlags[s] = 1;
      for (int j = 0; j < records; ++j) {
        ObjectLineData& rec = objects[j];
        const LinesetAssignment::Instance* theirs = assignment.Get(j);
        if (!rec.Usable() || !theirs) continue;
        const int c = GetMaxSubMtlCount(rec.instance->mtl);
        for (int k = 0; k < c; ++k) {
          const int theirSet = theirs->LinesetOf(k);
          if (theirSet < 0 || !effect->getLineset(theirSet) || theirSet == L) continue;
          TargetEntry& e = otherSetMaskTargets[s].At(j, records);
          if (int(e.subMtls.size()) != c) e.subMtls.assign(c, false);
          e.subMtls[k] = true;
          anyBit = true;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!anyBit) return 1;
  // The buckets are made here if need be: made later they would miss their flags.
  uint32_t n = 0;
  FaceBucket* bk = GetBuckets(&n);
  const Face* faces = instance->mesh->faces();
  for (uint32_t i = 0; bk && i < n; ++i) {
    for (int f = bk[i].firstFace, end = f + bk[i].faceCount; f < end; ++f) {
      // A bucket is flagged when any of its faces' wrapped sub-material has other-set targets.
      // IsMasked then tests that bucket's faces even without the class bit. nSub is nonzero here,
      // since otherwise no bit could have been set.
      if (!otherSetMaskTargets[faces[f].matID % nSub].Empty()) {
        bk[i].maskOther = 1;
        break;
      }
    }
  }
  return 1;
}

int ScanHiddenMaskTargets(LineEngine* engine, const LinesetAssignment& assignment) {
  LineEngineGlobals& g = GetLineEngineGlobals();
  // The lock is held across every record, and the first record that fails ends the scan with 0.
  CriticalSectionGuard guard(g.lock.Get());
  for (ObjectLineData& rec : g.objects)
    if (!rec.ScanHiddenMaskTargets(g.objects, engine, assignment)) return 0;
  return 1;
}
