#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "coreinterface.h"
#include "render_internal.h"

// ---------------------------------------------------------------------------------------
// render instance and context

Point3 RenderInstance::GetCamVert(int v) const {
  return v >= 0 && v < int(camVerts.size()) ? camVerts[v] : Point3(0, 0, 0);
}

Point3 RenderInstance::GetFaceNormal(int f) const {
  return f >= 0 && f < int(camFaceNormals.size()) ? camFaceNormals[f] : Point3(0, 0, 0);
}

Point3 RenderInstance::GetFaceVertNormal(int f, int corner) const {
  if (f < 0 || corner < 0 || corner > 2 || 3 * f + corner >= int(camCornerNormals.size()))
    return Point3(0, 0, 0);
  return camCornerNormals[3 * f + corner];
}

Mtl* RenderInstance::GetMtl(int f) const {
  if (!mtl || !mesh || f < 0 || f >= mesh->numFaces()) return mtl;
  if (mtl->IsMultiMtl() && mtl->NumSubMtls() > 0)
    if (Mtl* sub = mtl->GetSubMtl(mesh->face(f).matID % mtl->NumSubMtls())) return sub;
  return mtl;
}

RenderGlobalContext::~RenderGlobalContext() = default;

Point3 RenderGlobalContext::MapCamToScreen(const Point3& p) const {
  if (projType == PROJ_PARALLEL) return Point3(xscale * p.x + xc, yscale * p.y + yc, p.z);
  const float z = p.z == 0.0f ? -1e-6f : p.z;
  return Point3(xscale * p.x / z + xc, yscale * p.y / z + yc, p.z);
}

namespace render {

// ---------------------------------------------------------------------------------------
// ray structure

namespace {

inline void Grow(Point3& lo, Point3& hi, const Point3& p) {
  lo = Min(lo, p);
  hi = Max(hi, p);
}

// Slab test against a box; inv is 1 / direction, infinite along an axis the ray does not
// move along. Near and far planes are picked by the direction's sign; a ray lying in a
// plane of the box gives 0 × ∞, a NaN the comparisons pass over, so it still meets the box.
inline bool HitBox(const Point3& lo, const Point3& hi, const Point3& o, const Point3& inv,
                   float tmin, float tmax) {
  for (int a = 0; a < 3; ++a) {
    const bool neg = std::signbit(inv[a]);
    const float t0 = ((neg ? hi[a] : lo[a]) - o[a]) * inv[a];
    const float t1 = ((neg ? lo[a] : hi[a]) - o[a]) * inv[a];
    if (t0 > tmin) tmin = t0;
    if (t1 < tmax) tmax = t1;
    if (tmin > tmax) return false;
  }
  return true;
}

inline Point3 Inverse(const Point3& d) { return Point3(1.0f / d.x, 1.0f / d.y, 1.0f / d.z); }

// The value qx py - qy px of edge p-q seen from the origin, for a single-precision value of
// zero. Products of floats are exact in double, so its sign is exact. A true zero (the ray
// through the edge) takes the side the origin reaches when moved by (e, e^2), e vanishing:
// the same test for every face, flipping with the edge's direction, so exactly one of the
// faces sharing the edge or corner keeps the ray. 0 for an edge of no length.
float ExactEdge(float px, float py, float qx, float qy) {
  const double e = double(qx) * py - double(qy) * px;
  const float tiny = std::numeric_limits<float>::min();
  if (e != 0.0) {
    const float f = float(e);
    return f != 0.0f ? f : (e > 0.0 ? tiny : -tiny);
  }
  if (qy != py) return qy > py ? tiny : -tiny;
  if (px != qx) return px > qx ? tiny : -tiny;
  return 0.0f;
}

}  // namespace

bool SettleZeroEdges(float ax, float ay, float bx, float by, float cx, float cy, float& u,
                     float& v, float& w) {
  if (u == 0.0f && (u = ExactEdge(bx, by, cx, cy)) == 0.0f) return false;
  if (v == 0.0f && (v = ExactEdge(cx, cy, ax, ay)) == 0.0f) return false;
  if (w == 0.0f && (w = ExactEdge(ax, ay, bx, by)) == 0.0f) return false;
  return true;
}

// A triangle during the build: its box and the box's centre.
struct BuildPrim {
  Point3 lo, hi, c;
  int tri;
};

namespace {

constexpr int kBins = 16;
// Below this depth a split is chosen by surface area; deeper ones halve the range, which
// bounds the depth (and the traversal stack) whatever the scene.
constexpr int kSahDepth = 32;
// Subtrees of at least this many triangles near the root are built on threads of their own.
constexpr int kThreadMin = 32768;
constexpr int kThreadDepth = 3;

inline float HalfArea(const Point3& lo, const Point3& hi) {
  const Point3 e = hi - lo;
  return e.x * e.y + e.y * e.z + e.z * e.x;
}

}  // namespace

void Bvh::Build(std::vector<Tri> tris) {
  tris_ = std::move(tris);
  nodes_.clear();
  if (tris_.empty()) return;
  std::vector<BuildPrim> prims(tris_.size());
  float extent = 0;
  for (size_t i = 0; i < tris_.size(); ++i) {
    const Tri& t = tris_[i];
    BuildPrim& p = prims[i];
    p.lo = p.hi = t.p0;
    Grow(p.lo, p.hi, t.p1);
    Grow(p.lo, p.hi, t.p2);
    p.c = (p.lo + p.hi) * 0.5f;
    p.tri = int(i);
    for (const Point3* q : {&p.lo, &p.hi})
      extent = Max(extent, Max(std::fabs(q->x), Max(std::fabs(q->y), std::fabs(q->z))));
  }
  // Boxes grow by more than the rounding of the triangle test's sheared corners (a few units
  // in the last place of the largest coordinate), so a ray the test finds on a face's edge or
  // corner never misses that face's box.
  pad_ = extent * (1.0f / 131072.0f);
  nodes_.reserve(tris_.size() / 2 + 1);
  BuildRange(nodes_, prims.data(), 0, int(prims.size()), 0);
  // Leaves index ranges of the final order.
  std::vector<Tri> sorted(tris_.size());
  for (size_t i = 0; i < prims.size(); ++i) sorted[i] = tris_[prims[i].tri];
  tris_ = std::move(sorted);
}

int Bvh::BuildRange(std::vector<Node>& out, BuildPrim* prims, int begin, int end,
                    int depth) const {
  const int index = int(out.size());
  out.push_back(Node());
  Point3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  Point3 clo = lo, chi = hi;
  for (int i = begin; i < end; ++i) {
    const BuildPrim& p = prims[i];
    lo = Min(lo, p.lo);
    hi = Max(hi, p.hi);
    Grow(clo, chi, p.c);
  }
  out[index].lo = lo - Point3(pad_, pad_, pad_);
  out[index].hi = hi + Point3(pad_, pad_, pad_);
  const Point3 ext = chi - clo;
  const int n = end - begin;
  if (n <= 4 || (ext.x <= 0 && ext.y <= 0 && ext.z <= 0)) {
    out[index].first = begin;
    out[index].count = n;
    return index;
  }

  // Binned surface-area split along the longest axis of the centres (binning all three axes
  // made the build slower and tracing no faster on the bench scene).
  const int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
  const float base = clo[axis], scale = kBins / ext[axis];
  // (a NaN centre, from coordinates out of float range, goes to bin 0)
  auto binOf = [=](const BuildPrim& p) {
    const float f = (p.c[axis] - base) * scale;
    return f > 0.0f ? (f < float(kBins - 1) ? int(f) : kBins - 1) : 0;
  };
  int split = -1;
  if (depth < kSahDepth) {
    Point3 blo[kBins], bhi[kBins];
    int count[kBins] = {};
    for (int b = 0; b < kBins; ++b) {
      blo[b] = Point3(1e30f, 1e30f, 1e30f);
      bhi[b] = Point3(-1e30f, -1e30f, -1e30f);
    }
    for (int i = begin; i < end; ++i) {
      const BuildPrim& p = prims[i];
      const int b = binOf(p);
      ++count[b];
      blo[b] = Min(blo[b], p.lo);
      bhi[b] = Max(bhi[b], p.hi);
    }
    // Cost of splitting after bin b, swept from the right, then from the left.
    float rightCost[kBins];
    Point3 rlo(1e30f, 1e30f, 1e30f), rhi(-1e30f, -1e30f, -1e30f);
    int rn = 0;
    for (int b = kBins - 1; b > 0; --b) {
      rn += count[b];
      if (count[b]) {
        rlo = Min(rlo, blo[b]);
        rhi = Max(rhi, bhi[b]);
      }
      rightCost[b - 1] = rn ? HalfArea(rlo, rhi) * float(rn) : 0.0f;
    }
    Point3 llo(1e30f, 1e30f, 1e30f), lhi(-1e30f, -1e30f, -1e30f);
    int ln = 0;
    float best = 0;
    for (int b = 0; b < kBins - 1; ++b) {
      ln += count[b];
      if (count[b]) {
        llo = Min(llo, blo[b]);
        lhi = Max(lhi, bhi[b]);
      }
      if (ln == 0 || ln == n) continue;
      const float cost = HalfArea(llo, lhi) * float(ln) + rightCost[b];
      if (split < 0 || cost < best) {
        best = cost;
        split = b;
      }
    }
  }
  int mid;
  if (split >= 0) {
    mid = int(std::partition(prims + begin, prims + end,
                             [&](const BuildPrim& p) { return binOf(p) <= split; }) -
              prims);
  } else {
    mid = begin + n / 2;
    // NaN centres count as largest, which keeps the order strict.
    auto key = [=](const BuildPrim& p) {
      const float v = p.c[axis];
      return v == v ? v : std::numeric_limits<float>::infinity();
    };
    std::nth_element(prims + begin, prims + mid, prims + end,
                     [&](const BuildPrim& a, const BuildPrim& b) { return key(a) < key(b); });
  }

  int right = -1;
  if (depth < kThreadDepth && n >= kThreadMin) {
    // Both halves at once; each builds into a list of its own, joined after.
    std::vector<Node> leftNodes, rightNodes;
    std::thread worker;
    try {
      worker = std::thread([&] { BuildRange(leftNodes, prims, begin, mid, depth + 1); });
    } catch (const std::system_error&) {
      // no thread to be had: both halves are built below on this one
    }
    if (worker.joinable()) {
      struct Join {
        std::thread& t;
        ~Join() { t.join(); }
      } join{worker};
      BuildRange(rightNodes, prims, mid, end, depth + 1);
    }
    if (!leftNodes.empty()) {
      auto append = [&out](const std::vector<Node>& part) {
        const int offset = int(out.size());
        for (Node node : part) {
          if (node.count <= 0) node.first += offset;
          out.push_back(node);
        }
        return offset;
      };
      append(leftNodes);
      right = append(rightNodes);
    }
  }
  if (right < 0) {
    BuildRange(out, prims, begin, mid, depth + 1);
    right = BuildRange(out, prims, mid, end, depth + 1);
  }
  out[index].first = right;
  out[index].count = -axis;  // inner: the split axis, for near-first traversal
  return index;
}

template <class Leaf>
bool Bvh::Walk(const Point3& o, const Point3& d, float tmin, float& tmax, Leaf leaf) const {
  const Point3 inv = Inverse(d);
  int stack[64];
  int sp = 0;
  stack[sp++] = 0;
  while (sp > 0) {
    const Node& n = nodes_[stack[--sp]];
    if (!HitBox(n.lo, n.hi, o, inv, tmin, tmax)) continue;
    if (n.count > 0) {
      for (int i = n.first; i < n.first + n.count; ++i)
        if (leaf(i)) return true;
    } else if (sp < 62) {
      // The child on the side the ray comes from first.
      const int left = int(&n - nodes_.data()) + 1, right = n.first;
      const bool back = d[-n.count] < 0.0f;
      stack[sp++] = back ? left : right;
      stack[sp++] = back ? right : left;
    }
  }
  return false;
}

bool Bvh::Intersect(const Point3& o, const Point3& d, float tmin, float tmax, Hit& hit) const {
  if (nodes_.empty()) return false;
  const Ray ray(o, d);
  bool found = false;
  Walk(o, d, tmin, tmax, [&](int i) {
    float t, b1, b2;
    if (IntersectTri(tris_[i], ray, tmin, tmax, t, b1, b2)) {
      tmax = t;
      hit = {t, tris_[i].inst, tris_[i].face, b1, b2};
      found = true;
    }
    return false;
  });
  return found;
}

bool Bvh::Occluded(const Point3& o, const Point3& d, float tmin, float tmax) const {
  if (nodes_.empty()) return false;
  const Ray ray(o, d);
  return Walk(o, d, tmin, tmax, [&](int i) {
    float t, b1, b2;
    return IntersectTri(tris_[i], ray, tmin, tmax, t, b1, b2);
  });
}

// ---------------------------------------------------------------------------------------
// lights

namespace {

// Where a shadow ray leaves a sample on a smooth-shaded mesh: the point lifted from its flat
// face towards the curved surface the vertex normals describe (the sample's projections onto
// the corners' tangent planes, weighted by its barycentric coordinates). From the flat face
// itself, rays near the terminator run into the neighbouring faces of the same mesh and dark
// facets show where the smooth shading says lit.
Point3 ShadowRayOrigin(ShadeContext& sc, const Point3& p) {
  RenderGlobalContext* gc = sc.globContext;
  const RenderInstance* ri = gc ? gc->GetRenderInstance(sc.NodeID()) : nullptr;
  const int f = sc.FaceNumber();
  if (!ri || !ri->mesh || f < 0 || f >= ri->NumFaces()) return p;
  const Point3 b = sc.BarycentricCoords();
  const Face& face = ri->mesh->face(f);
  Point3 lift(0, 0, 0);
  for (int k = 0; k < 3; ++k) {
    Point3 n = ri->GetFaceVertNormal(f, k);
    // A face seen from behind is shaded with its normals turned to the viewer.
    if (sc.backFace) n = -n;
    const float below = std::min(0.0f, DotProd(p - ri->GetCamVert(face.v[k]), n));
    lift -= n * (below * b[k]);
  }
  return p + lift;
}

}  // namespace

BOOL RenderLight::Illuminate(ShadeContext& sc, Point3& normal, Color& c, Point3& dir,
                             float& dot_nl, float& diffuseCoef) {
  const Point3 p = sc.P();
  if (ambientOnly) {
    c = color;
    dir = normal;
    dot_nl = 1.0f;
    diffuseCoef = 1.0f;
    return TRUE;
  }
  float dist = 1e30f;
  float atten = 1.0f;
  if (type == LIGHT_DIRECTIONAL) {
    dir = -axis;
  } else {
    const Point3 l = pos - p;
    dist = l.Length();
    if (dist <= 0.0f) return FALSE;
    dir = l / dist;
    if (type == LIGHT_SPOT) {
      const float ca = DotProd(-dir, axis);
      if (ca <= cosFall) return FALSE;
      if (ca < cosHot) {
        const float x = (ca - cosFall) / (cosHot - cosFall);
        atten = x * x * (3.0f - 2.0f * x);
      }
    }
  }
  dot_nl = DotProd(normal, dir);
  diffuseCoef = dot_nl > 0.0f ? dot_nl : 0.0f;
  c = color * atten;
  if (sc.shadow && shadows && bvh && dot_nl > 0.0f) {
    // Leave the surface on the light's side so the ray does not find its own face; a face
    // turned from the light that the shading still lights leaves along the shading normal.
    Point3 g = sc.GNormal();
    if (DotProd(g, dir) < 0.0f) g = DotProd(normal, dir) > 0.0f ? Normalize(normal) : -g;
    const float eps = bias + 1e-5f * p.Length();
    const Point3 o = ShadowRayOrigin(sc, p) + g * eps;
    if (bvh->Occluded(o, dir, eps * 0.5f, dist == 1e30f ? 1e30f : dist - eps)) c = Color(0, 0, 0);
  }
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// building a frame

namespace {

float Det3(const Matrix3& m) { return DotProd(CrossProd(m[0], m[1]), m[2]); }

void Collect(INode* node, std::vector<INode*>& out) {
  CollectSubtree(node, out);
  std::erase_if(out, [](INode* n) { return n->IsRootNode(); });
}

}  // namespace

void Frame::Build(const RenderSettings& s, TimeValue t) {
  std::vector<INode*> nodes;
  Collect(s.root ? s.root : GetCOREInterface()->GetRootNode(), nodes);
  const Matrix3& w2c = gc.worldToCam;

  instances.clear();
  twoSided.clear();
  lights.clear();
  instances.reserve(nodes.size());
  for (INode* node : nodes) {
    node->SetRenderID(-1);
    // The object after the node's modifier stack; world-space modifiers leave it in world
    // space, so its transform is then the identity.
    const ObjectState os = node->EvalWorldState(t);
    auto* geom = dynamic_cast<GeomObject*>(os.obj);
    Mesh* mesh = geom ? geom->GetRenderMesh(t) : nullptr;
    if (!mesh || !mesh->Validate()) continue;
    RenderInstance ri;
    ri.index = int(instances.size());
    ri.node = node;
    ri.mesh = mesh;
    ri.mtl = node->GetMtl();
    ri.objToWorld = os.worldSpace ? Matrix3() : node->GetObjectTM(t);
    ri.obBox = mesh->getBoundingBox();
    if (!mesh->normalsBuilt()) mesh->buildNormals();
    PlaceInstance(ri, w2c);
    std::vector<char> sides;
    if (Mtl* m = ri.mtl) {
      const int n = std::max(1, m->IsMultiMtl() ? m->NumSubMtls() : 1);
      for (int i = 0; i < n; ++i) sides.push_back((m->Requirements(i) & MTLREQ_2SIDE) != 0);
    } else {
      sides.push_back(0);
    }
    twoSided.push_back(std::move(sides));
    node->SetRenderID(ri.index);
    instances.push_back(std::move(ri));
  }

  for (INode* node : nodes) {
    auto* gl = dynamic_cast<GenLight*>(node->GetObjectRef());
    if (!gl || !gl->on) continue;
    auto l = std::make_unique<RenderLight>();
    l->toWorld = node->GetObjectTM(t);
    l->type = gl->Type();
    l->color = gl->color * gl->intensity;
    l->Place(w2c);
    const float deg = 3.14159265f / 180.0f;
    const float fall = std::clamp(gl->falloff, 0.5f, 179.0f);
    const float hot = std::clamp(gl->hotspot, 0.0f, fall);
    l->cosFall = std::cos(fall * 0.5f * deg);
    l->cosHot = std::cos(hot * 0.5f * deg);
    if (l->cosHot <= l->cosFall) l->cosHot = l->cosFall + 1e-4f;
    l->shadows = s.shadows && gl->castShadows;
    l->bias = std::max(gl->shadowBias, 0.0f);
    l->affectDiffuse = gl->affectDiffuse;
    l->affectSpecular = gl->affectSpecular;
    l->ambientOnly = gl->ambientOnly;
    lights.push_back(std::move(l));
  }
  gc.SetRenderInstances(instances.empty() ? nullptr : instances.data(), int(instances.size()));
}

void Frame::PlaceInstance(RenderInstance& ri, const Matrix3& w2c) {
  const Mesh* mesh = ri.mesh;
  ri.flags &= ~RINST_NEG_PARITY;
  ri.objToCam = ri.objToWorld * w2c;
  ri.camToObj = ::Inverse(ri.objToCam);
  // Normals go through the inverse transpose.
  for (int r = 0; r < 3; ++r)
    ri.normalObjToCam.SetRow(r, Point3(ri.camToObj[0][r], ri.camToObj[1][r], ri.camToObj[2][r]));
  ri.normalObjToCam.SetTrans(Point3(0, 0, 0));
  if (Det3(ri.objToCam) < 0.0f) ri.flags |= RINST_NEG_PARITY;
  const int nv = mesh->numVerts(), nf = mesh->numFaces();
  ri.camVerts.resize(nv);
  for (int v = 0; v < nv; ++v) ri.camVerts[v] = ri.objToCam.PointTransform(mesh->getVert(v));
  ri.center = ri.obBox.IsEmpty() ? ri.objToCam.GetTrans()
                                 : ri.objToCam.PointTransform(ri.obBox.Center());
  ri.radsq = 0.0f;
  for (const Point3& p : ri.camVerts) ri.radsq = std::max(ri.radsq, (p - ri.center).LengthSquared());
  const float flip = ri.TestFlag(RINST_NEG_PARITY) ? -1.0f : 1.0f;
  ri.camFaceNormals.resize(nf);
  ri.camCornerNormals.resize(3 * size_t(nf));
  for (int f = 0; f < nf; ++f) {
    const Face& fc = mesh->face(f);
    const Point3 c0 = ri.camVerts[fc.v[0]], c1 = ri.camVerts[fc.v[1]], c2 = ri.camVerts[fc.v[2]];
    ri.camFaceNormals[f] = Normalize(CrossProd(c1 - c0, c2 - c0)) * flip;
    for (int k = 0; k < 3; ++k) {
      Point3 n = Normalize(ri.normalObjToCam.VectorTransform(mesh->getCornerNormal(f, k)));
      ri.camCornerNormals[3 * f + k] = n.LengthSquared() > 0 ? n : ri.camFaceNormals[f];
    }
  }
}

void RenderLight::Place(const Matrix3& w2c) {
  const Matrix3 tm = toWorld * w2c;
  pos = tm.GetTrans();
  axis = Normalize(tm.VectorTransform(Point3(0, 0, -1)));
  if (type == LIGHT_DIRECTIONAL) pos = axis * -1e6f;
}

void Frame::BuildBvh() {
  if (bvhBuilt) return;
  bvhBuilt = true;
  size_t total = 0;
  for (const RenderInstance& ri : instances) total += ri.NumFaces();
  std::vector<Tri> tris;
  tris.reserve(total);
  for (const RenderInstance& ri : instances) {
    if (ri.TestFlag(RINST_HIDDEN)) continue;
    for (int f = 0; f < ri.NumFaces(); ++f) {
      const Face& fc = ri.mesh->face(f);
      tris.push_back(
          {ri.camVerts[fc.v[0]], ri.camVerts[fc.v[1]], ri.camVerts[fc.v[2]], ri.index, f});
    }
  }
  bvh.Build(std::move(tris));
  for (auto& l : lights) l->bvh = &bvh;
}

bool Frame::FaceTwoSided(int inst, int face) const {
  const std::vector<char>& s = twoSided[inst];
  if (s.size() == 1) return s[0] != 0;
  return s[instances[inst].mesh->face(face).matID % s.size()] != 0;
}

void Frame::ClearRenderIDs() {
  for (RenderInstance& ri : instances)
    if (ri.node) ri.node->SetRenderID(-1);
}

}  // namespace render
