// A frame put together by hand for the engine's stages: render instances with camera-space
// geometry, a camera, and a line effect whose line sets claim the instances' nodes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "engine/edges/render_context.h"
#include "engine/line_engine.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "lines/line_effect.h"
#include "lines/lineset.h"

struct EngineScene : testing::Test {
  static constexpr int kWidth = 640, kHeight = 480;

  void SetUp() override {
    effect = static_cast<Zvr3Line*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID));
    ASSERT_NE(effect, nullptr);
    holder.SetRef(effect);
    Perspective(60.0f);
  }
  void TearDown() override {
    GetLineEngineGlobals().FreeObjects();
    if (effect && effect->GetEngine()) effect->GetEngine()->Clear();
    holder.SetNumRefs(0);
    keep.SetNumRefs(0);
    theHold.ClearUndoStack();
    GetCOREInterface()->ResetScene();
  }

  // camera: looks along -Z from the origin
  void Perspective(float fovDeg, int width = kWidth, int height = kHeight) {
    gc.projType = PROJ_PERSPECTIVE;
    gc.devWidth = width;
    gc.devHeight = height;
    gc.xscale = -(1.0f / std::tan(fovDeg * 3.14159265f / 360.0f)) * width * 0.5f;
    gc.yscale = -gc.xscale;
    gc.xc = width * 0.5f;
    gc.yc = height * 0.5f;
  }
  void Parallel(float width) {
    gc.projType = PROJ_PARALLEL;
    gc.devWidth = kWidth;
    gc.devHeight = kHeight;
    gc.xscale = kWidth / width;
    gc.yscale = -gc.xscale;
    gc.xc = kWidth * 0.5f;
    gc.yc = kHeight * 0.5f;
  }

  // A new line set at the end of the effect's list, all kinds of visible lines on.
  Zvr3Lineset* AddLineset() {
    ReferenceTarget* ls = effect->createLineset();
    sets.push_back(ls);
    keep.SetRefs(sets);
    effect->setLineset(sets);
    return effect->getLineset(int(sets.size()) - 1);
  }
  // The edge switch of a kind (1 to 6) of a visibility.
  static void SetKind(Zvr3Lineset* ls, int v, int kind, bool on) {
    ls->GetEdgeBlock(v)->SetValue(ParamID(kind - 1), 0, on ? 1 : 0);
  }

  // An instance of mesh placed by objToCam; its node joins line set `lineset` (-1 none).
  // A strip 12 wide and 0.4 high across the view, 30 in front of the camera.
  int AddStrip(int lineset = 0) {
    Mesh strip;
    const int i = strip.addVert(Point3(-6, -0.2f, 0));
    strip.addVert(Point3(6, -0.2f, 0));
    strip.addVert(Point3(6, 0.2f, 0));
    strip.addVert(Point3(-6, 0.2f, 0));
    strip.addFace(i, i + 1, i + 2, 1, 0);
    strip.addFace(i, i + 2, i + 3, 1, 0);
    return AddObject(strip, Matrix3::Translation(Point3(0, 0, -30)), lineset);
  }
  int AddObject(const Mesh& source, const Matrix3& objToCam, int lineset = 0, Mtl* mtl = nullptr) {
    meshes.push_back(source);
    Mesh& mesh = meshes.back();
    mesh.buildNormals();
    INode* node = GetCOREInterface()->CreateObjectNode(nullptr, _T("object"));
    node->SetMtl(mtl);
    if (lineset >= 0) effect->getLineset(lineset)->AppendObjects({node});
    RenderInstance ri;
    ri.index = int(instances.size());
    ri.node = node;
    ri.mesh = &mesh;
    ri.mtl = mtl;
    ri.objToCam = objToCam;
    ri.camToObj = Inverse(objToCam);
    for (int r = 0; r < 3; ++r)
      ri.normalObjToCam.SetRow(r, Point3(ri.camToObj[0][r], ri.camToObj[1][r], ri.camToObj[2][r]));
    ri.normalObjToCam.SetTrans(Point3(0, 0, 0));
    if (DotProd(CrossProd(objToCam[0], objToCam[1]), objToCam[2]) < 0) ri.flags |= RINST_NEG_PARITY;
    ri.obBox = mesh.getBoundingBox();
    const int nv = mesh.numVerts(), nf = mesh.numFaces();
    for (int v = 0; v < nv; ++v) ri.camVerts.push_back(objToCam.PointTransform(mesh.getVert(v)));
    const float flip = ri.TestFlag(RINST_NEG_PARITY) ? -1.0f : 1.0f;
    for (int f = 0; f < nf; ++f) {
      const Face& fc = mesh.face(f);
      const Point3 c0 = ri.camVerts[fc.v[0]];
      ri.camFaceNormals.push_back(
          Normalize(CrossProd(ri.camVerts[fc.v[1]] - c0, ri.camVerts[fc.v[2]] - c0)) * flip);
      for (int k = 0; k < 3; ++k)
        ri.camCornerNormals.push_back(Normalize(ri.normalObjToCam.VectorTransform(mesh.getCornerNormal(f, k))));
    }
    instances.push_back(std::move(ri));
    return int(instances.size()) - 1;
  }

  // The build stage of the effect for the frame, through the shared render context.
  int Build(const LineDrawOptions* options = nullptr) {
    gc.SetRenderInstances(instances.empty() ? nullptr : instances.data(), int(instances.size()));
    GetLineEngineGlobals().Setup(&gc, 0, 0);
    return effect->GetEngine()->BuildEdges(effect, 0, &gc, nullptr, options);
  }

  LineEngine* Engine() { return effect->GetEngine(); }
  // The records of the unit drawing (visibility, kind slot) of line set i.
  std::vector<EdgePoint> Records(int v, int kind, int lineset = 0) {
    std::vector<EdgePoint> out;
    LinesetWork* w = Engine()->GetWork(lineset);
    const EdgeUnit* unit = w ? w->unitTable[v][kind] : nullptr;
    for (int i = 0; unit && i < unit->RecordCount(); ++i)
      out.push_back(*unit->Records().GetEdgePoint(uint32_t(i)));
    return out;
  }
  // The records of one kind bit among a unit's records.
  static std::vector<EdgePoint> OfKind(const std::vector<EdgePoint>& all, uint16_t bit) {
    std::vector<EdgePoint> out;
    for (const EdgePoint& e : all)
      if (e.flags & bit) out.push_back(e);
    return out;
  }
  static float TotalLength(const std::vector<EdgePoint>& list) {
    float sum = 0;
    for (const EdgePoint& e : list) sum += (e.p1 - e.p0).Length();
    return sum;
  }

  ReferenceHolder holder, keep;
  std::vector<ReferenceTarget*> sets;
  Zvr3Line* effect = nullptr;
  std::deque<Mesh> meshes;
  std::vector<RenderInstance> instances;
  RenderGlobalContext gc;
};

// A mesh of the one face a, b, c.
inline Mesh Triangle(const Point3& a, const Point3& b, const Point3& c) {
  Mesh m;
  m.addVert(a);
  m.addVert(b);
  m.addVert(c);
  m.addFace(0, 1, 2, 1, 0);
  return m;
}

// Object placement: rotate about z, then about x, then move along -z.
inline Matrix3 Place(float rotZDeg, float rotXDeg, const Point3& at) {
  const float d = 3.14159265f / 180.0f;
  return Matrix3::RotateZ(rotZDeg * d) * Matrix3::RotateX(rotXDeg * d) * Matrix3::Translation(at);
}

// A 2 × 2 × 2 box seen from a corner: top, front and left sides face the camera.
inline Matrix3 CornerView() { return Place(45, -60, Point3(0, 0, -10)); }

// Quads as two triangles each, counter-clockwise seen from +z.
inline Mesh Quads(const std::vector<std::array<Point3, 4>>& quads, DWORD smGroup = 1) {
  Mesh m;
  for (const auto& q : quads) {
    const int b = m.numVerts();
    for (const Point3& p : q) m.addVert(p);
    m.addFace(b, b + 1, b + 2, smGroup, 0);
    m.addFace(b, b + 2, b + 3, smGroup, 0);
  }
  return m;
}

// A standard material that shades both sides of its faces.
inline StdMtl* TwoSided() {
  auto* m = static_cast<StdMtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID));
  m->twoSided = true;
  return m;
}
