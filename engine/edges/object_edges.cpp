/*
 * Finds the edges of one render instance that its line sets draw (outline, object border,
 * smoothing, material ID and normal-angle edges) and writes their visible and hidden runs as line
 * records. DetectObjectEdges counts the usable records needing object edges, builds one shared
 * bucket grid and calls DetectInstanceEdges for each with one reused ObjectEdgeScratch. Per
 * instance, EdgeTable pairs the faces' edges; each edge gets an owner face and line set, its kinds
 * come from that line set's units, and it is clipped in depth and to the screen, sampled for
 * visibility and handed to EdgeRunWriter.
 */
#include "engine/edges/object_edges.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/edges/bucket_grid.h"
#include "engine/edges/edge_runs.h"
#include "engine/edges/hidden_lines.h"
#include "engine/edges/map_channels.h"
#include "engine/edges/render_context.h"
#include "engine/line_engine.h"
#include "engine/lineset_assignment.h"
#include "engine/progress_dialog.h"
#include "lines/lineset.h"
#include "resource.h"

// Parametric clip of the screen segment a-b to g.screenRect that keeps the camera-space ends p0
// and p1 in step; 0 when no part lies inside.
int ClipSegmentToScreen(Point2& a, Point2& b, Point3& p0, Point3& p1) {
  const LineEngineGlobals& g = GetLineEngineGlobals();
  const float xmin = g.screenRect[0], ymin = g.screenRect[1];
  const float xmax = g.screenRect[2], ymax = g.screenRect[3];
  // Both ends beyond the same border: wholly outside.
  if ((a.x < xmin && b.x < xmin) || (a.y < ymin && b.y < ymin) || (a.x > xmax && b.x > xmax) ||
      (a.y > ymax && b.y > ymax))
    return 0;
  float tin = 0.0f, tout = 1.0f;
  const float lo[2] = {xmin, ymin}, hi[2] = {xmax, ymax};
  const float av[2] = {a.x, a.y}, bv[2] = {b.x, b.y};
  // Each end outside an axis range narrows [tin, tout]; e.g. a.x = -10, b.x = 90 and xmin 0 give
  // tin = 10 / 100 = 0.1.
  for (int axis = 0; axis < 2; ++axis) {
    if (av[axis] < lo[axis] || av[axis] > hi[axis]) {
      const float border = av[axis] < lo[axis] ? lo[axis] : hi[axis];
      tin = std::max(tin, (border - av[axis]) / (bv[axis] - av[axis]));
    }
    if (bv[axis] < lo[axis] || bv[axis] > hi[axis]) {
      const float border = bv[axis] < lo[axis] ? lo[axis] : hi[axis];
      tout = std::min(tout, (av[axis] - border) / (av[axis] - bv[axis]));
    }
  }
  // An empty range means the segment passes outside a corner of the rectangle.
  if (tin > tout) return 0;
  if (tin == 0.0f && tout == 1.0f) return 1;
  // The copies let both clipped ends be computed from the unclipped ones, whichever is moved
  // first.
  const Point2 a0 = a, b0 = b;
  const Point3 q0 = p0, q1 = p1;
  const LineCamera& cam = g.camera;
  if (tout != 1.0f) {
    b = a0 + (b0 - a0) * tout;
    // The screen parameter is turned by PerspectiveParam into the parameter along the camera-space
    // segment.
    p1 = q0 + (q1 - q0) * PerspectiveParam(cam, q0.z, q1.z, tout);
  }
  if (tin != 0.0f) {
    a = a0 + (b0 - a0) * tin;
    p0 = q0 + (q1 - q0) * PerspectiveParam(cam, q0.z, q1.z, tin);
  }
  return 1;
}

namespace {

// A mesh edge from va to vb as walked by face0; face1 is the face walking it the other way, -1
// while none is found.
struct EdgeEntry {
  int32_t va, vb, face0, face1;
};

// The edge table: entries with two faces in positions 0 .. k - 1, those with one face from
// k on. A face's edge matches the first entry from k on that walks it the other way; a hash
// of the one-face entries finds it without scanning them.
class EdgeTable {
 public:
  void Build(const Face* faces, const uint8_t* cls, int nf) {
    entries_.clear();
    ids_.clear();
    pos_.clear();
    next_.clear();
    // The hash capacity is a power of two, at least 16 and at least 3 × nf; e.g. nf 100 gives 512.
    // A power of two is never a multiple of three, so it always exceeds 3 × nf and a free slot
    // remains to end every probe.
    size_t cap = 16;
    while (cap < size_t(nf) * 3) cap <<= 1;
    // Memory that runs out fails the build (std::bad_alloc): the object's lines are not
    // dropped alone.
    entries_.reserve(size_t(nf) * 3);
    ids_.reserve(size_t(nf) * 3);
    pos_.reserve(size_t(nf) * 3);
    next_.reserve(size_t(nf) * 3);
    keys_.assign(cap, kEmpty);
    heads_.assign(cap, -1);
    mask_ = cap - 1;
    int k = 0;
    for (int f = 0; f < nf; ++f) {
      // Culled faces add no edges.
      if (IsCulled(cls[f])) continue;
      const Face& fc = faces[f];
      // Each face edge u→w looks for an open entry w→u; a match is swapped to position k and
      // closed, so positions below k always hold two-face entries, while an unmatched edge becomes
      // a new open entry.
      for (int c = 0; c < 3; ++c) {
        const int32_t u = int32_t(fc.v[c]), w = int32_t(fc.v[(c + 1) % 3]);
        const int i = FindOpen(w, u, k);
        if (i >= 0) {
          Swap(i, k);
          entries_[k].face1 = f;
          ++k;
        } else {
          Append(u, w, f);
        }
      }
    }
  }
  int Count() const { return int(entries_.size()); }
  const EdgeEntry& operator[](int i) const { return entries_[i]; }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t(0);
  static uint64_t Key(int32_t a, int32_t b) { return uint64_t(uint32_t(a)) << 32 | uint32_t(b); }
  size_t Slot(uint64_t key) const {
    // Multiplicative hashing of the 64-bit key, then linear probing until the key or a free slot
    // is met.
    size_t h = size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
    while (keys_[h] != kEmpty && keys_[h] != key) h = (h + 1) & mask_;
    return h;
  }
  // Position of the first one-face entry (va = a, vb = b), or -1.
  int FindOpen(int32_t a, int32_t b, int k) {
    const size_t h = Slot(Key(a, b));
    if (keys_[h] == kEmpty) return -1;
    int best = -1;
    // Drop matched entries from the chain's head as they are met.
    while (heads_[h] >= 0 && pos_[heads_[h]] < k) heads_[h] = next_[heads_[h]];
    // Trimming stops at the first open id; matched ids further down the chain are skipped by the p
    // >= k test.
    for (int id = heads_[h]; id >= 0; id = next_[id]) {
      const int p = pos_[id];
      if (p >= k && (best < 0 || p < best)) best = p;
    }
    return best;
  }
  void Append(int32_t u, int32_t w, int f) {
    // Ids follow creation order, and each new id becomes its key chain's head, so chains run
    // newest first.
    const int id = int(entries_.size());
    entries_.push_back({u, w, f, -1});
    ids_.push_back(id);
    pos_.push_back(id);
    const size_t h = Slot(Key(u, w));
    keys_[h] = Key(u, w);
    next_.push_back(heads_[h]);
    heads_[h] = id;
  }
  void Swap(int i, int k) {
    // Keeps ids_ and pos_ inverse to each other, so hash chains, which hold ids, still find moved
    // entries.
    if (i == k) return;
    std::swap(entries_[i], entries_[k]);
    std::swap(ids_[i], ids_[k]);
    pos_[ids_[i]] = i;
    pos_[ids_[k]] = k;
  }

  std::vector<EdgeEntry> entries_;
  std::vector<int> ids_;   // per position: the entry's id (its creation order)
  std::vector<int> pos_;   // per id: its position
  std::vector<int> next_;  // per id: the next id of the same key
  std::vector<uint64_t> keys_;
  std::vector<int> heads_;
  size_t mask_ = 0;
};

// The units and cached values of the owner's line set for the running entries.
struct LinesetContext {
  const LinesetWork* work = nullptr;
  // First index 0 for visible and 1 for hidden units, as read into bitsVisible and bitsHidden;
  // second the edge kind.
  EdgeUnit* units[2][kEdgeKindSlots] = {};
  bool exists[kEdgeKindSlots] = {};
  int wire[2] = {0, 0};
  float maxCos[2] = {1, 1};
  float minCos[2] = {-1, -1};
  float A = 1, B = -1;
  bool anyWire = false;
  int hasBorderUnit[2] = {0, 0};
  bool anyBorderUnit = false;

  void Fill(const LinesetWork* w, const LineDrawOptions& options) {
    *this = LinesetContext();
    work = w;
    for (int k : {1, 2, 4, 5, 6}) {
      for (int v = 0; v < 2; ++v)
        units[v][k] = options.noBuildKind[k] ? nullptr : w->unitTable[v][k];
      exists[k] = units[0][k] || units[1][k];
    }
    for (int v = 0; v < 2; ++v) {
      if (!units[v][EDGE_NORMAL]) continue;
      wire[v] = w->normalWire[v];
      if (!wire[v]) {
        maxCos[v] = w->normalMaxCos[v];
        minCos[v] = w->normalMinCos[v];
      }
    }
    // A and B span both sides' ranges; e.g. side 0 with maxCos 0.2 and minCos 0.7 and side 1 at
    // the defaults give A 0.2 and B 0.7. When neither side has a non-wire normal unit, A 1 and B
    // -1 make A < B false and the cosine is never computed.
    A = std::min(maxCos[0], maxCos[1]);
    B = std::max(minCos[0], minCos[1]);
    anyWire = wire[0] || wire[1];
    for (int v = 0; v < 2; ++v)
      hasBorderUnit[v] = units[v][EDGE_OUTLINE] || units[v][EDGE_OBJECT] ? 1 : 0;
    anyBorderUnit = hasBorderUnit[0] || hasBorderUnit[1];
  }
};

}  // namespace

// What the instances of one stage reuse: the grid, and the edge table and sample lists,
// whose memory would otherwise be taken, touched afresh and given back for each instance.
class ObjectEdgeScratch {
 public:
  BucketGrid grid;
  // False when Build fails; instances then get a null grid.
  bool gridReady = false;
  EdgeTable table;
  BucketList all, own;
  SampleBits bits;
};

// Returns 0 for a bad index or a record without face classes, screen vertices or face normals;
// otherwise 1, also on abort.
int DetectInstanceEdges(int index, LineEngine* engine, const LinesetAssignment& assignment,
                        UVWInstance* uvwInstances, PartialRenderParamInstance* mtlLineData,
                        CheckAbortCallback* abort, ObjectEdgeScratch* scratch) {
  LineEngineGlobals& g = GetLineEngineGlobals();
  if (index < 0 || index >= int(g.objects.size())) return 0;
  ObjectLineData* rec = &g.objects[index];
  const uint8_t* cls = rec->GetFaceClasses();
  const Point2* sv = rec->GetScreenVerts();
  const Point3* normals = rec->GetFaceNormals();
  if (!cls || !sv || !normals) return 0;
  RenderInstance* inst = rec->instance;
  const Face* faces = inst->mesh->faces();
  const Point3* cv = inst->camVerts.data();
  const int nf = rec->NumFaces();
  const LineCamera& cam = g.camera;
  const LineDrawOptions& options = g.drawOptions;
  const LinesetAssignment::Instance* arec = assignment.Get(index);
  const bool negParity = (inst->flags & RINST_NEG_PARITY) != 0;

  ObjectEdgeScratch local;
  // Without a caller's scratch a local one is used, which has no grid.
  ObjectEdgeScratch& work = scratch ? *scratch : local;
  BucketGrid* grid = work.gridReady ? &work.grid : nullptr;
  EdgeTable& table = work.table;
  // Build can throw std::bad_alloc, which leaves this function.
  table.Build(faces, cls, nf);

  auto linesetOf = [&](int face) { return arec ? arec->LinesetOf(faces[face].matID) : -1; };
  LinesetContext ctx;
  const LinesetWork* prevWork = nullptr;
  BucketList& all = work.all;
  BucketList& own = work.own;
  SampleBits& bits = work.bits;
  EdgeRunWriter writer(index, index, uvwInstances ? &uvwInstances[index] : nullptr,
                       mtlLineData ? &mtlLineData[index] : nullptr, inst);

  const int count = table.Count();
  // The total is count rounded down to a multiple of 1024, matching the e values at which progress
  // is reported.
  const int total = count & ~1023;
  for (int e = 0; e < count; ++e) {
    if (abort && (e & 1023) == 0) {
      if (abort->Check()) return 1;
      abort->Progress(e, total);
    }
    const EdgeEntry& entry = table[e];
    const int f0 = entry.face0, f1 = entry.face1;
    // A border edge has one face, or one front and one back face.
    const bool border = f1 == -1 || (((cls[f0] ^ cls[f1]) & FACE_BACK) != 0);
    int owner;
    bool sameSet = false;
    const LinesetWork* ownerWork;
    if (border) {
      // The owner is the front face, or face0 of an edge with one face.
      owner = f1 == -1 || !(cls[f0] & FACE_BACK) ? f0 : f1;
      ownerWork = engine->GetWork(linesetOf(owner));
      if (!ownerWork) continue;
    } else {
      const int f = linesetOf(f0), gset = linesetOf(f1);
      const LinesetWork* wf = engine->GetWork(f);
      const LinesetWork* wg = engine->GetWork(gset);
      if (wf && wg) {
        // Between two line sets the lower line set index owns the edge; within one set the owner
        // is chosen again below.
        owner = f < gset ? f0 : f1;
        sameSet = f == gset;
      } else if (wf) {
        owner = f0;
      } else if (wg) {
        owner = f1;
      } else {
        continue;
      }
      ownerWork = owner == f0 ? wf : wg;
    }
    // Refilled only when the owner's line set changes.
    if (ownerWork != prevWork) {
      ctx.Fill(ownerWork, options);
      prevWork = ownerWork;
    }
    // A back-facing owner gives no line unless it is two-sided.
    if ((cls[owner] & FACE_BACK) && !(cls[owner] & FACE_TWOSIDED)) continue;

    uint16_t K = 0;
    int wireEdge = 0;
    float R = 0.0f;
    if (border) {
      if (ctx.exists[EDGE_OUTLINE]) K = EDGEPT_OUTLINE;
      if (ctx.exists[EDGE_OBJECT]) K |= EDGEPT_OBJECT;
    } else {
      const Face& a = faces[f0];
      const Face& b = faces[f1];
      // Smoothing edge: the faces share no smoothing group, unless neither has any.
      if (ctx.exists[EDGE_SMOOTH] && !(a.smGroup == 0 && b.smGroup == 0) &&
          (a.smGroup & b.smGroup) == 0)
        K = EDGEPT_SMOOTH;
      if (ctx.exists[EDGE_MATID] && a.matID != b.matID) K |= EDGEPT_MATID;
      if (ctx.exists[EDGE_NORMAL]) {
        if (ctx.anyWire) {
          // In wire mode the edge is marked when either face flags it visible; face b is tried
          // first.
          for (const Face* fc : {&b, &a}) {
            const int ei = fc->GetEdgeIndex(DWORD(entry.va), DWORD(entry.vb));
            if (ei >= 0 && fc->getEdgeVis(ei)) {
              K |= EDGEPT_NORMAL;
              wireEdge = 1;
              break;
            }
          }
        }
        if (ctx.A < ctx.B) {
          // Cosine of the angle between the face normals, clamped to at most 1.
          R = std::min(DotProd(inst->GetFaceNormal(f0), inst->GetFaceNormal(f1)), 1.0f);
          if (ctx.A <= R && R <= ctx.B) K |= EDGEPT_NORMAL;
        }
      }
    }
    if (K == 0) continue;

    // Depth clip at the near and far limits.
    const Point3 c0 = cv[entry.va], c1 = cv[entry.vb];
    // Kept depths lie in [farZ, nearZ]; an edge with both ends past the same limit is skipped.
    if ((c0.z > cam.nearZ && c1.z > cam.nearZ) || (c0.z < cam.farZ && c1.z < cam.farZ)) continue;
    Point2 sa, sb;
    Point3 p0, p1;
    // An end past a limit is replaced by the edge's crossing of that limit, projected and then
    // unprojected at that depth so the screen and camera-space ends agree.
    auto clipEnd = [&](const Point3& c, const Point3& other, const Point2& s, Point2& so, Point3& po) {
      if (c.z > cam.nearZ || c.z < cam.farZ) {
        const float z = c.z > cam.nearZ ? cam.nearZ : cam.farZ;
        so = ProjectAtDepth(cam, c, other, z);
        po = UnprojectFromScreen(cam, so, z);
      } else {
        so = s;
        po = c;
      }
    };
    clipEnd(c0, c1, sv[entry.va], sa, p0);
    clipEnd(c1, c0, sv[entry.vb], sb, p1);

    // Direction: a front-facing owner lies on the side opposite to (dy, -dx).
    int flip = 0;
    if (sameSet) {
      // Within one set the owner is picked from the two normals against the view, along z for a
      // parallel camera, along the ray to p0 otherwise.
      const Point3 n0 = normals[f0], n1 = normals[f1];
      if (cam.Parallel())
        owner = n1.z > n0.z ? f1 : f0;
      else
        owner = DotProd(p0, n0) >= DotProd(p0, n1) ? f1 : f0;
    } else {
      flip = (cls[owner] & FACE_BACK) ? 1 : 0;
    }
    // E.g. a front-facing owner f0 from different sets on a positive-parity instance: flip goes 0
    // → 1 and the ends are swapped.
    if (owner == f0) flip ^= 1;
    if (negParity) flip ^= 1;
    if (flip) {
      std::swap(sa, sb);
      std::swap(p0, p1);
    }
    if (!ClipSegmentToScreen(sa, sb, p0, p1)) continue;
    const float len = (sb - sa).Length();
    // Drops edges with nothing left on screen, and keeps len nonzero for the offset below.
    if (len == 0.0f) continue;

    bool bitsVisible = false, bitsHidden = false;
    // Whether any marked kind has a visible or a hidden unit.
    for (int k = 1; k < kEdgeKindSlots; ++k) {
      if (!(K & (1u << k))) continue;
      bitsVisible = bitsVisible || ctx.units[0][k];
      bitsHidden = bitsHidden || ctx.units[1][k];
    }
    const bool probe = border && ctx.anyBorderUnit;
    Point2 offset;
    if (probe) {
      // A step of 0.01 perpendicular to the edge, toward (dy, -dx); e.g. sa (0, 0) and sb (10, 0)
      // give (0, -0.01).
      offset = Point2((sb.y - sa.y) * 0.01f / len, (sa.x - sb.x) * 0.01f / len);
      CollectSegmentBuckets(sa, sb, all, &own, rec, &offset, grid);
    } else {
      CollectSegmentBuckets(sa, sb, all, nullptr, nullptr, nullptr, grid);
    }
    SegmentFaces segFaces{rec, f0, rec, f1};
    SampleSegmentVisibility(sa, sb, p0, p1, all, segFaces, probe ? ctx.hasBorderUnit : nullptr,
                            probe ? &own : nullptr, probe ? &offset : nullptr, bits, grid);

    // Runs of equal samples become records.
    auto pickUnit = [&](int h, int outline, uint16_t& kind) -> EdgeUnit* {
      EdgeUnit* const* u = ctx.units[h];
      if (border) {
        kind = outline ? EDGEPT_OUTLINE : EDGEPT_OBJECT;
        return u[outline ? EDGE_OUTLINE : EDGE_OBJECT];
      }
      if ((K & EDGEPT_SMOOTH) && u[EDGE_SMOOTH]) {
        kind = EDGEPT_SMOOTH;
        return u[EDGE_SMOOTH];
      }
      if ((K & EDGEPT_MATID) && u[EDGE_MATID]) {
        kind = EDGEPT_MATID;
        return u[EDGE_MATID];
      }
      if ((K & EDGEPT_NORMAL) && u[EDGE_NORMAL] &&
          (ctx.wire[h] ? wireEdge == 1 : (ctx.maxCos[h] <= R && R <= ctx.minCos[h]))) {
        kind = EDGEPT_NORMAL;
        return u[EDGE_NORMAL];
      }
      return nullptr;
    };
    writer.WriteRuns(sa, sb, p0, p1, bits, bitsVisible, bitsHidden, owner, faces[owner].matID,
                     true, pickUnit);
  }
  return 1;
}

int DetectObjectEdges(LineEngine* engine, const LinesetAssignment& assignment,
                      UVWInstance* uvwInstances, PartialRenderParamInstance* mtlLineData,
                      float outsideLength, CheckAbortCallback* abort,
                      const LineDrawOptions* options) {
  // RunDetection runs the stage; the counting pass gives n for the stage titles, with d counting 1
  // to n.
  return RunDetection(uvwInstances, outsideLength, options, [&](LineEngineGlobals& g) {
    g.ExcludeForDetection();
    const int records = int(g.objects.size());
    auto counted = [&](int j) {
      const ObjectLineData& rec = g.objects[j];
      const LinesetAssignment::Instance* a = assignment.Get(j);
      return rec.Usable() && a && a->needsObjectEdges;
    };
    int n = 0;
    for (int j = 0; j < records; ++j) n += counted(j);
    ObjectEdgeScratch scratch;
    // One grid serves every instance; when Build fails, gridReady stays false.
    scratch.gridReady = scratch.grid.Build(g);
    int d = 1;
    for (int j = 0; j < records; ++j) {
      // An abort stops before the next instance, and 1 is still returned.
      if (abort && abort->Check()) break;
      if (!counted(j)) continue;
      ShowStageTitle(abort, false, IDS_ENGINE_DETECT_EDGES, d, n);
      DetectInstanceEdges(j, engine, assignment, uvwInstances, mtlLineData, abort, &scratch);
      ++d;
    }
    return 1;
  });
}
