// Builds the edges of generated scenes of about 10k, 100k and 1M triangles at 1920 × 1080
// (a grid of smooth spheres and tori, half of the tori passing through a sphere, on a ground
// plane, three materials, a 35 mm camera framing all) with outlines, object, material and
// intersection lines, visible and hidden, and prints each stage's time, the records made
// and the memory the pass takes. Run by hand; the line pass runs on one thread.
// Then, in a line set of their own (visible lines, one brush of size 2) seen from (0, -100, 40)
// towards (0, 0, 5) with a 45 degree lens: 1,000, 5,000, 10,000 and 20,000 unit boxes in rows of
// 100, neighbours touching, and a flat grid of 2M triangles with a box and a sphere on it, each
// at a small and a large frame, so that the growth with the number of objects is printed.
// usage: edges_bench [10k|100k|1M|boxes1k|boxes5k|boxes10k|boxes20k|flat|nest3k|stack2500|
//                     stack5000|stack10000|stack20000 ...] [--build-only] [--draws N] [--dialog]
//        | --crowd N
//   names pick the scenes (all but nest3k and the stacks when none is given; nest3k is 3,000
//   boxes each inside the next, whose camera boxes all meet: 4.5M instance pairs to walk, for
//   the memory the intersection stage takes; stackN is one mesh of N faces on the same three
//   vertices, as an OBJ file of N groups repeating one triangle gives, at 640x480 with the
//   first effect, whose times grow with N and not with its square); --build-only stops each
//   scene after build and link, for timing those stages alone; --draws N draws each over-sampling N times
//   and prints the least and the median time. --dialog builds and links each scene twice
//   more, with the abort callback a pass has without a display and then with the progress
//   dialog shown as the post-render-frame pass shows it (run it under a display), and prints
//   both times, the dialog's whole life with the stages (open = making the callback, the
//   window opening later within the stages once the pass has taken a moment; close = closing
//   it; shown = whether it had opened by the end). --crowd N links one unit of N short pieces strewn over the frame with a
//   combine length of 100, where most pieces' boxes meet.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bitmap.h"
#include "engine/edges/render_context.h"
#include "engine/line_draw_options.h"
#include "engine/line_engine.h"
#include "engine/progress_dialog.h"
#include "engine/output/ai_eps_writer.h"
#include "engine/output/eps_writer.h"
#include "engine/output/file_output.h"
#include "engine/strokes/draw_brush.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "host/bench/bench_meters.h"
#include "lines/brush.h"
#include "lines/line_effect.h"
#include "lines/lineset.h"
#include "tests/edge_fingerprint.h"
#include "tests/engine/traced_edges.h"
#include "tests/linked_module.h"

namespace {

struct Scene {
  std::deque<Mesh> meshes;
  std::vector<RenderInstance> instances;
  RenderGlobalContext gc;
  long long faces = 0;

  void Add(const Mesh& source, const Matrix3& objToWorld, const Matrix3& worldToCam, INode* node, Mtl* mtl) {
    meshes.push_back(source);
    Mesh& mesh = meshes.back();
    mesh.buildNormals();
    RenderInstance ri;
    ri.index = int(instances.size());
    ri.node = node;
    ri.mesh = &mesh;
    ri.mtl = mtl;
    ri.objToCam = objToWorld * worldToCam;
    ri.camToObj = Inverse(ri.objToCam);
    for (int r = 0; r < 3; ++r)
      ri.normalObjToCam.SetRow(r, Point3(ri.camToObj[0][r], ri.camToObj[1][r], ri.camToObj[2][r]));
    ri.normalObjToCam.SetTrans(Point3(0, 0, 0));
    ri.obBox = mesh.getBoundingBox();
    const int nv = mesh.numVerts(), nf = mesh.numFaces();
    ri.camVerts.resize(nv);
    for (int v = 0; v < nv; ++v) ri.camVerts[v] = ri.objToCam.PointTransform(mesh.getVert(v));
    ri.camFaceNormals.resize(nf);
    ri.camCornerNormals.resize(3 * size_t(nf));
    for (int f = 0; f < nf; ++f) {
      const Face& fc = mesh.face(f);
      const Point3 c0 = ri.camVerts[fc.v[0]];
      ri.camFaceNormals[f] = Normalize(CrossProd(ri.camVerts[fc.v[1]] - c0, ri.camVerts[fc.v[2]] - c0));
      for (int k = 0; k < 3; ++k)
        ri.camCornerNormals[3 * f + k] = Normalize(ri.normalObjToCam.VectorTransform(mesh.getCornerNormal(f, k)));
    }
    faces += nf;
    instances.push_back(std::move(ri));
  }
};

// World to camera for a camera at eye looking at target, z up.
Matrix3 LookAt(const Point3& eye, const Point3& target) {
  const Point3 back = Normalize(eye - target);  // camera +z
  const Point3 right = Normalize(CrossProd(Point3(0, 0, 1), back));
  const Point3 up = CrossProd(back, right);
  const Matrix3 camToWorld(right, up, back, eye);
  return Inverse(camToWorld);
}

struct Row {
  const char* name;
  long long faces;
  int instances;
  double setupMs, mapMs, maskMs, objectMs, isectMs, buildMs, totalMs, linkMs;
  double drawMs[3];  // draw stage (canvas, resolve, composite) at overSampling 1, 2, 4
  double drawMinMs[3];
  uint64_t frameDigest[3];  // of the drawn frame's pixels: a speed-up of the draw keeps them
  double drawPeakMB;
  long long strokes;
  long long visible, hidden, kinds[7];
  double growthMB, peakMB;
  // the vector path, per flavour (0 plain EPS, 1 layered): draw into the image, optimise,
  // write; commands after the optimiser, file size
  double vecDrawMs[2], vecOptMs[2], vecWriteMs[2];
  long long vecCommands[2], vecBytes[2];
  uint64_t digest;  // of every record and stroke: a speed-up must leave it unchanged
  // build and link without a display's dialog (0) and with it (1), and their digests
  double passOpenMs[2], passBuildMs[2], passLinkMs[2], passCloseMs[2];
  uint64_t passDigest[2];
  bool dialogShown;
  int dialogServices;  // how often the dialog's windows were touched, and for how long
  double dialogServiceMs;
};

// With --dialog: the build and link stages once more with each abort callback.
bool withDialog = false;

// FNV-1a over every unit's records (each field, no padding), strokes and stroke order.
uint64_t DigestOfLines(LineEngine* engine) {
  Fingerprint f;
  for (int w = 0; w < engine->GetWorkCount(); ++w) {
    for (const auto& unit : engine->GetWork(w)->units) {
      const RecordPool& pool = unit->Records();
      for (int32_t i = 0; i < pool.Count(); ++i) AddEdgePoint(f, *pool.GetEdgePoint(uint32_t(i)));
      for (const LinkedStroke& st : unit->Strokes()) {
        const int32_t v[4] = {st.count, st.closed, int32_t(st.first), int32_t(st.last)};
        f.Add(st.length);
        f.Add(v);
      }
      const std::vector<uint32_t>& next = unit->NextRecords();
      if (!next.empty()) f.Add(next.data(), next.size() * sizeof(uint32_t));
    }
  }
  return f.h;
}

// The file output's path for one frame: the strokes of the linked engine into an image of
// the flavour, the optimiser, the file.
void RunVector(Row& r, int flavour, LineEngine* engine, Zvr3Fileout* out, int w, int h) {
  std::unique_ptr<VectorImage> image;
  if (flavour == 0) image = std::make_unique<EPSImage>();
  else image = std::make_unique<AIEPSImage>();
  BeginFrameImage(*image, float(w), float(h));
  LineDrawOptions options;
  out->GetLineDrawOptions(0, options);
  out->Open(image.get(), w, h);
  const double t0 = NowMs();
  engine->DrawLines(0, nullptr, nullptr, &options);
  const double t1 = NowMs();
  out->Close();
  image->Optimize();
  const double t2 = NowMs();
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"zevrin3_bench.eps";
  image->Write(path.c_str());
  const double t3 = NowMs();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  DeleteFileW(path.c_str());
  r.vecDrawMs[flavour] = t1 - t0;
  r.vecOptMs[flavour] = t2 - t1;
  r.vecWriteMs[flavour] = t3 - t2;
  r.vecCommands[flavour] = image->CommandCount();
  r.vecBytes[flavour] = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The draw stage onto a frame, with the default brush, at each canvas over-sampling (draws
// times each: the median and the least); then the vector path.
void RunDraws(Row& r, LineEngine* engine, Zvr3Line* effect, Zvr3Fileout* out, int w, int h, int draws) {
  Bitmap frame(w, h);
  static const int kOverSampling[3] = {1, 2, 4};
  for (int k = 0; k < 3; ++k) {
    effect->GetParamBlock(0)->SetValue(kLineOverSampling, 0, kOverSampling[k]);
    std::vector<double> ms;
    for (int d = 0; d < draws; ++d) {
      frame.Fill(AColor(1, 1, 1, 1));
      const double d0 = NowMs();
      engine->DrawLines(0, &frame, nullptr, nullptr);
      ms.push_back(NowMs() - d0);
    }
    std::sort(ms.begin(), ms.end());
    r.drawMs[k] = ms[ms.size() / 2];
    r.drawMinMs[k] = ms[0];
    Fingerprint f;
    f.Add(frame.Storage(), size_t(w) * size_t(h) * sizeof(PixelRGBA16));
    r.frameDigest[k] = f.h;
  }
  effect->GetParamBlock(0)->SetValue(kLineOverSampling, 0, 2);
  r.drawPeakMB = PeakMB();
  for (int flavour = 0; flavour < 2; ++flavour) RunVector(r, flavour, engine, out, w, h);
}

// A perspective camera of horizontal field of view fov (radians) on a w × h frame.
void SetCamera(RenderGlobalContext& gc, int w, int h, float fov) {
  gc.devWidth = w;
  gc.devHeight = h;
  gc.projType = PROJ_PERSPECTIVE;
  gc.xscale = -(1.0f / std::tan(fov * 0.5f)) * w * 0.5f;
  gc.yscale = -gc.xscale;
  gc.xc = w * 0.5f;
  gc.yc = h * 0.5f;
}

// Build and link of the scene's instances in the effect's first line set, which is given the
// nodes for the pass; the draws unless buildOnly.
Row Measure(const char* name, Scene& s, std::vector<INode*>& nodes, Zvr3Line* effect, Zvr3Fileout* out,
            bool buildOnly, int draws) {
  Zvr3Lineset* ls = effect->getLineset(0);
  ls->AppendObjects(nodes);
  s.gc.SetRenderInstances(s.instances.data(), int(s.instances.size()));

  Row r{};
  r.name = name;
  r.faces = s.faces;
  r.instances = int(s.instances.size());
  LineEngineGlobals& g = GetLineEngineGlobals();
  const double mem0 = CurrentMB();
  const double t0 = NowMs();
  g.Setup(&s.gc, 0, 0);
  const double t1 = NowMs();
  LineEngine* engine = effect->GetEngine();
  engine->BuildEdges(effect, 0, &s.gc, nullptr, nullptr);
  const double t2 = NowMs();
  g.FreeObjects();
  engine->LinkEdges(0, nullptr);
  const double t3 = NowMs();
  r.peakMB = PeakMB();
  // The scenes grow from row to row, so the process peak is this pass's peak.
  r.growthMB = r.peakMB - mem0;
  const LineBuildStats& st = engine->GetBuildStats();
  r.setupMs = t1 - t0;
  r.mapMs = st.setupMs;
  r.maskMs = st.maskMs;
  r.objectMs = st.objectMs;
  r.isectMs = st.isectMs;
  r.buildMs = t2 - t1;
  r.totalMs = t2 - t0;
  r.linkMs = t3 - t2;
  r.strokes = st.strokes;
  r.visible = st.records[0];
  r.hidden = st.records[1];
  for (int k = 1; k <= 6; ++k) r.kinds[k] = st.kindRecords[k];
  r.digest = DigestOfLines(engine);
  if (!buildOnly) RunDraws(r, engine, effect, out, s.gc.devWidth, s.gc.devHeight, draws);
  engine->Clear();
  for (int pass = 0; withDialog && pass < 2; ++pass) {
    // Without a display the pass's dialog has no window and answers only the abort flag.
    // The dialog's whole life is timed, its opening and closing with the stages, as the
    // post-render-frame pass pays it every frame.
    DummyCheckAbort windowless;
    std::unique_ptr<LineCheckAbortCallback> dialog;
    // The dialog opens once the pass has taken a moment: the host is not quiet all the pass.
    Interface* ip = GetCOREInterface();
    const bool quiet = ip->GetQuietMode();
    if (pass == 1) ip->SetQuietMode(false);
    const double p0 = NowMs();
    if (pass == 1) dialog = std::make_unique<LineCheckAbortCallback>();
    CheckAbortCallback* cb = pass == 1 ? static_cast<CheckAbortCallback*>(dialog.get()) : &windowless;
    const double p1 = NowMs();
    g.Setup(&s.gc, 0, 0);
    engine->BuildEdges(effect, 0, &s.gc, cb, nullptr);
    const double p2 = NowMs();
    g.FreeObjects();
    engine->LinkEdges(0, cb);
    const double p3 = NowMs();
    if (dialog) {
      r.dialogShown = dialog->Window() && IsWindowVisible(dialog->Window());
      r.dialogServices = dialog->Services();
      r.dialogServiceMs = double(dialog->ServiceMs());
      dialog->Close();
    }
    const double p4 = NowMs();
    ip->SetQuietMode(quiet);
    r.passOpenMs[pass] = p1 - p0;
    r.passBuildMs[pass] = p2 - p1;
    r.passLinkMs[pass] = p3 - p2;
    r.passCloseMs[pass] = p4 - p3;
    r.passDigest[pass] = DigestOfLines(engine);
    engine->Clear();
  }
  // The pass's nodes are the list's last entries: one deletion, where removing them one by
  // one would redo the whole list each time.
  IParamBlock2* basic = ls->GetBlock(kRefBasic);
  const int listed = basic->Count(kLsObjects);
  basic->Delete(kLsObjects, listed - int(nodes.size()), int(nodes.size()));
  for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) GetCOREInterface()->DeleteNode(*n);
  nodes.clear();
  return r;
}

INode* NewNode(std::vector<INode*>& nodes) {
  INode* n = GetCOREInterface()->CreateObjectNode(nullptr, _T("bench"));
  nodes.push_back(n);
  return n;
}

Row RunScene(const char* name, int grid, int segments, Zvr3Line* effect, Mtl* mtls[3], Mtl* multi,
             Zvr3Fileout* out, bool buildOnly, int draws) {
  Scene s;
  const int w = 1920, h = 1080;
  const float spacing = 3.0f;
  const float extent = grid * spacing;
  const Point3 centre(extent * 0.5f - spacing * 0.5f, extent * 0.5f - spacing * 0.5f, 0);
  const Point3 eye = centre + Point3(0, -extent * 1.05f, extent * 0.75f);
  const Matrix3 w2c = LookAt(eye, centre);
  SetCamera(s.gc, w, h, 2.0f * std::atan(18.0f / 35.0f));  // 35 mm lens on 36 mm film

  std::vector<INode*> nodes;
  Mesh sphere, torus, ground;
  BuildSphereMesh(sphere, 1.0f, segments);
  BuildTorusMesh(torus, 0.9f, 0.25f, segments, std::max(6, segments / 3));
  // Two material IDs on each torus: material lines along the seam.
  for (int f = 0; f < torus.numFaces(); ++f) torus.face(f).setMatID(MtlID(f * 2 / torus.numFaces()));
  BuildPlaneMesh(ground, extent + spacing, extent + spacing, 4);
  auto node = [&]() { return NewNode(nodes); };
  s.Add(ground, Matrix3::Translation(centre + Point3(0, 0, -1.0f)), w2c, node(), mtls[2]);
  for (int y = 0; y < grid; ++y) {
    for (int x = 0; x < grid; ++x) {
      const Point3 at(x * spacing, y * spacing, 0);
      if ((x + y) % 2 == 0) {
        s.Add(sphere, Matrix3::Translation(at), w2c, node(), mtls[(x + y) % 3 == 0 ? 0 : 1]);
      } else if (y % 2 == 0) {
        // Standing up and pushed into the sphere beside it.
        s.Add(torus, Matrix3::RotateX(1.5707964f) * Matrix3::Translation(at - Point3(spacing * 0.55f, 0, 0)),
              w2c, node(), multi);
      } else {
        s.Add(torus, Matrix3::RotateX(0.4f) * Matrix3::Translation(at), w2c, node(), multi);
      }
    }
  }
  return Measure(name, s, nodes, effect, out, buildOnly, draws);
}

// The camera of the many-object scenes.
Matrix3 SmallSceneCamera(RenderGlobalContext& gc, int w, int h) {
  SetCamera(gc, w, h, 45.0f * 3.14159265f / 180.0f);
  return LookAt(Point3(0, -100, 40), Point3(0, 0, 5));
}

// count unit boxes standing on z = 0 in rows of 100 along x, the rows going away along +y.
Row RunBoxes(const char* name, int count, int w, int h, Zvr3Line* effect, Mtl* mtl, Zvr3Fileout* out,
             bool buildOnly, int draws) {
  Scene s;
  const Matrix3 w2c = SmallSceneCamera(s.gc, w, h);
  std::vector<INode*> nodes;
  Mesh box;
  BuildBoxMesh(box, 1.0f, 1.0f, 1.0f);
  for (int i = 0; i < count; ++i)
    s.Add(box, Matrix3::Translation(Point3(float(i % 100) - 49.5f, float(i / 100), 0)), w2c, NewNode(nodes), mtl);
  return Measure(name, s, nodes, effect, out, buildOnly, draws);
}

// count boxes each inside the next, centred on (0, 0, 5), sides from 2 to 10.
Row RunNest(const char* name, int count, Zvr3Line* effect, Mtl* mtl, Zvr3Fileout* out, bool buildOnly,
            int draws) {
  Scene s;
  const Matrix3 w2c = SmallSceneCamera(s.gc, 640, 480);
  std::vector<INode*> nodes;
  Mesh box;
  BuildBoxMesh(box, 1.0f, 1.0f, 1.0f);
  for (int i = 0; i < count; ++i) {
    const float side = 2.0f + 8.0f * float(i) / float(count);
    s.Add(box, Matrix3::Scale(Point3(side, side, side)) * Matrix3::Translation(Point3(0, 0, 5.0f - 0.5f * side)), w2c,
          NewNode(nodes), mtl);
  }
  return Measure(name, s, nodes, effect, out, buildOnly, draws);
}

// A flat grid of 1,000 × 1,000 vertices from -500 to 500 in x and y (2M triangles), with a box
// standing on it and a sphere passing through it.
Row RunFlat(const char* name, int w, int h, Zvr3Line* effect, Mtl* mtl, Zvr3Fileout* out, bool buildOnly,
            int draws) {
  Scene s;
  const Matrix3 w2c = SmallSceneCamera(s.gc, w, h);
  std::vector<INode*> nodes;
  {
    constexpr int n = 1000;
    Mesh flat;
    flat.setNumVerts(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        flat.setVert(y * n + x, Point3(-500.0f + 1000.0f * x / (n - 1), -500.0f + 1000.0f * y / (n - 1), 0));
    flat.setNumFaces(2 * (n - 1) * (n - 1));
    int f = 0;
    for (int y = 0; y + 1 < n; ++y) {
      for (int x = 0; x + 1 < n; ++x) {
        const DWORD v00 = DWORD(y * n + x), v10 = v00 + 1, v01 = v00 + n, v11 = v01 + 1;
        Face& a = flat.face(f++);
        a.setVerts(v00, v10, v11);
        a.setEdgeVisFlags(true, true, false);
        a.setSmGroup(1);
        Face& b = flat.face(f++);
        b.setVerts(v11, v01, v00);
        b.setEdgeVisFlags(true, true, false);
        b.setSmGroup(1);
      }
    }
    s.Add(flat, Matrix3(), w2c, NewNode(nodes), mtl);
  }
  Mesh box, sphere;
  BuildBoxMesh(box, 8.0f, 8.0f, 8.0f);
  BuildSphereMesh(sphere, 5.0f, 32);
  s.Add(box, Matrix3::Translation(Point3(-10, 0, 0)), w2c, NewNode(nodes), mtl);
  s.Add(sphere, Matrix3::Translation(Point3(10, 0, 4)), w2c, NewNode(nodes), mtl);
  return Measure(name, s, nodes, effect, out, buildOnly, draws);
}

// count faces on the same three vertices in one mesh (an OBJ file of that many groups, each
// the one triangle), standing 20 wide before the camera: every sample of every edge lies on
// every face, and every piece's ends meet every other's.
Row RunStack(const char* name, int count, Zvr3Line* effect, Mtl* mtl, Zvr3Fileout* out, bool buildOnly,
             int draws) {
  Scene s;
  const Matrix3 w2c = SmallSceneCamera(s.gc, 640, 480);
  std::vector<INode*> nodes;
  Mesh stack;
  stack.setNumVerts(3);
  stack.setVert(0, Point3(-10, 0, 0));
  stack.setVert(1, Point3(10, 0, 0));
  stack.setVert(2, Point3(0, 0, 15));
  stack.setNumFaces(count);
  for (int f = 0; f < count; ++f) {
    Face& face = stack.face(f);
    face.setVerts(0, 1, 2);
    face.setEdgeVisFlags(true, true, true);
    face.setSmGroup(0);
  }
  s.Add(stack, Matrix3(), w2c, NewNode(nodes), mtl);
  return Measure(name, s, nodes, effect, out, buildOnly, draws);
}

void PrintRow(const Row& r) {
  std::printf("%-9s %9lld %5d %7.1f %7.1f %7.1f %8.1f %8.1f %8.1f %8.1f %8.1f %9lld %9lld %9lld %9lld %9lld %8lld %7.1f %7.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n",
              r.name, r.faces, r.instances, r.setupMs, r.mapMs, r.maskMs, r.objectMs, r.isectMs,
              r.totalMs, r.linkMs, r.totalMs + r.linkMs, r.visible, r.hidden, r.kinds[1], r.kinds[2],
              r.kinds[3], r.strokes, r.growthMB, r.peakMB, r.drawMs[0], r.drawMs[1], r.drawMs[2],
              r.totalMs + r.linkMs + r.drawMs[1], r.drawPeakMB);
  std::fflush(stdout);
}

// Links one unit of n short pieces strewn over the frame, each end's search box 100 wide.
int RunCrowd(int n) {
  ReferenceHolder keep;
  auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
  keep.SetRef(ls);
  LinesetWork work;
  work.lineset = ls;
  Zvr3DrawBrush unit;
  if (!unit.Setup(&work, LINE_VISIBLE, EDGE_OUTLINE, 0)) return 1;
  unit.GetBrush()->GetDetail()->GetBlock(kDetailRefStroke)->SetValue(kStrokeCombineLength, 0, 100.0f);
  uint32_t seed = 2024;
  auto unitRand = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < n; ++i) {
    const Point2 a(unitRand() * 1920.0f, unitRand() * 1080.0f);
    const float angle = unitRand() * 6.2831853f, length = 2.0f + 8.0f * unitRand();
    if (!AppendTracedEdge(unit.Records(), {a, a + Point2(std::cos(angle), std::sin(angle)) * length})) return 1;
  }
  const double mem0 = CurrentMB();
  const double t0 = NowMs();
  const int ok = unit.LinkStrokes(0, nullptr, 1.0f);
  const double ms = NowMs() - t0;
  Fingerprint fp;
  for (const LinkedStroke& st : unit.Strokes()) {
    fp.Add(st.length);
    fp.Add(uint64_t(st.count) << 32 | uint32_t(st.closed));
    fp.Add(uint64_t(st.first) << 32 | st.last);
  }
  for (const uint32_t next : unit.NextRecords()) fp.Add(uint64_t(next));
  std::printf("crowd of %d pieces, combine length 100: link %s %.1f ms, growth %.1f MB, %zu strokes, digest %016llx\n",
              n, ok ? "ok" : "FAILED", ms, PeakMB() - mem0, unit.Strokes().size(),
              static_cast<unsigned long long>(fp.h));
  unit.Reset();
  return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool buildOnly = false;
  int crowd = 0, draws = 1;
  std::vector<std::wstring> picked;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--build-only") buildOnly = true;
    else if (a == L"--crowd" && i + 1 < argc) crowd = _wtoi(argv[++i]);
    else if (a == L"--draws" && i + 1 < argc) draws = std::max(1, _wtoi(argv[++i]));
    else if (a == L"--dialog") withDialog = true;
    else picked.push_back(L"~" + a);
  }
  StartLinkedModule();
  if (crowd > 0) return RunCrowd(crowd);

  ReferenceHolder keep;
  auto* effect = static_cast<Zvr3Line*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID));
  std::vector<ReferenceTarget*> sets{effect->createLineset()};
  effect->setLineset(sets);
  Zvr3Lineset* ls = effect->getLineset(0);
  for (int kind : {EDGE_OUTLINE, EDGE_OBJECT, EDGE_ISECT, EDGE_MATID})
    ls->GetEdgeBlock(LINE_HIDDEN)->SetValue(ParamID(kind - 1), 0, 1);
  Mtl* mtls[3];
  for (Mtl*& m : mtls) m = static_cast<Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID));
  auto* multi = static_cast<MultiMtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID));
  multi->SetNumSubMtls(2);
  multi->SetSubMtl(0, mtls[0]);
  multi->SetSubMtl(1, mtls[1]);
  auto* out = static_cast<Zvr3Fileout*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_FILEOUT_CLASS_ID));

  // The many-object scenes' effect: one line set of visible lines, one brush of size 2.
  auto* small = static_cast<Zvr3Line*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID));
  std::vector<ReferenceTarget*> smallSets{small->createLineset()};
  small->setLineset(smallSets);
  keep.SetRefs({effect, mtls[0], mtls[1], mtls[2], multi, out, small});
  if (Zvr3Brush* brush = small->getLineset(0)->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN))
    brush->GetParamBlock(0)->SetValue(kBrushSize, 0, 2.0f);

  auto wanted = [&](const char* name) {
    const std::wstring wname = L"~" + std::wstring(name, name + std::strlen(name));
    return picked.empty() || std::find(picked.begin(), picked.end(), wname) != picked.end();
  };
  struct Size {
    const char* name;
    int grid, segments;
  } sizes[] = {{"~10k", 5, 20}, {"~100k", 10, 32}, {"~1M", 22, 48}};
  std::vector<Row> rows;
  std::printf("Line pass, one thread (times in ms, memory in MB); the first three scenes at 1920x1080\n");
  std::printf("%-9s %9s %5s %7s %7s %7s %8s %8s %8s %8s %8s %9s %9s %9s %9s %9s %8s %7s %7s %8s %8s %8s %8s %8s\n",
              "scene", "faces", "inst", "context", "setup", "masks", "objects", "isects", "build",
              "link", "b+link", "visible", "hidden", "outline", "object", "isect", "strokes", "growth",
              "peak", "draw os1", "draw os2", "draw os4", "pass os2", "drawpeak");
  for (const Size& z : sizes) {
    if (!wanted(z.name + 1)) continue;
    rows.push_back(RunScene(z.name, z.grid, z.segments, effect, mtls, multi, out, buildOnly, draws));
    PrintRow(rows.back());
  }
  struct Boxes {
    const char* pick;
    const char* name[2];
    int count;
  } boxes[] = {{"boxes1k", {"b1k/16", "b1k/1080"}, 1000},
               {"boxes5k", {"b5k/16", "b5k/1080"}, 5000},
               {"boxes10k", {"b10k/16", "b10k/1080"}, 10000},
               {"boxes20k", {"b20k/16", "b20k/1080"}, 20000}};
  for (const Boxes& b : boxes) {
    if (!wanted(b.pick)) continue;
    rows.push_back(RunBoxes(b.name[0], b.count, 16, 12, small, mtls[0], out, buildOnly, draws));
    PrintRow(rows.back());
    rows.push_back(RunBoxes(b.name[1], b.count, 1920, 1080, small, mtls[0], out, buildOnly, draws));
    PrintRow(rows.back());
  }
  if (wanted("flat")) {
    rows.push_back(RunFlat("flat/16", 16, 12, small, mtls[0], out, buildOnly, draws));
    PrintRow(rows.back());
    rows.push_back(RunFlat("flat/480", 640, 480, small, mtls[0], out, buildOnly, draws));
    PrintRow(rows.back());
  }
  struct Stack {
    const char* pick;
    int count;
  } stacks[] = {{"stack2500", 2500}, {"stack5000", 5000}, {"stack10000", 10000}, {"stack20000", 20000}};
  for (const Stack& k : stacks) {
    if (std::find(picked.begin(), picked.end(), L"~" + std::wstring(k.pick, k.pick + std::strlen(k.pick))) ==
        picked.end())
      continue;
    rows.push_back(RunStack(k.pick, k.count, effect, mtls[0], out, buildOnly, draws));
    PrintRow(rows.back());
  }
  if (std::find(picked.begin(), picked.end(), L"~nest3k") != picked.end()) {
    rows.push_back(RunNest("nest3k", 3000, small, mtls[0], out, buildOnly, draws));
    PrintRow(rows.back());
  }
  if (withDialog) {
    std::printf("\nBuild and link without a display (no dialog) and with the progress dialog shown (ms), "
                "the dialog's opening and closing included; ratio = with / without\n");
    std::printf("%-9s %9s %9s %9s %9s %8s %8s %9s %9s %7s %7s %8s %8s %s\n", "scene", "build", "build+dlg", "link",
                "link+dlg", "open", "close", "b+l", "b+l+dlg", "ratio", "shown", "touches", "touch ms", "digests");
    for (const Row& r : rows) {
      double whole[2];
      for (int k = 0; k < 2; ++k) whole[k] = r.passOpenMs[k] + r.passBuildMs[k] + r.passLinkMs[k] + r.passCloseMs[k];
      std::printf("%-9s %9.1f %9.1f %9.1f %9.1f %8.1f %8.1f %9.1f %9.1f %7.3f %7s %8d %8.0f %s\n", r.name,
                  r.passBuildMs[0], r.passBuildMs[1], r.passLinkMs[0], r.passLinkMs[1], r.passOpenMs[1],
                  r.passCloseMs[1], whole[0], whole[1], whole[1] / whole[0], r.dialogShown ? "yes" : "NO",
                  r.dialogServices, r.dialogServiceMs,
                  r.passDigest[0] == r.digest && r.passDigest[1] == r.digest ? "same" : "DIFFER");
    }
  }
  std::printf("\nDigest of the records and strokes (a speed-up leaves it unchanged)\n");
  for (const Row& r : rows) std::printf("%-9s %016llx\n", r.name, static_cast<unsigned long long>(r.digest));
  if (!buildOnly) {
    std::printf("\nDraws: least and median of %d (ms), and the digest of the drawn frame's pixels\n", draws);
    std::printf("%-9s %-4s %8s %8s %18s\n", "scene", "os", "least", "median", "frame");
    for (const Row& r : rows)
      for (int k = 0; k < 3; ++k)
        std::printf("%-9s %-4d %8.1f %8.1f   %016llx\n", r.name, 1 << k, r.drawMinMs[k], r.drawMs[k],
                    static_cast<unsigned long long>(r.frameDigest[k]));
    std::printf("\nVector output of the same lines, one thread (times in ms): draw = the draw stage into the "
                "image, opt = optimiser, write = the file; total = all three\n");
    std::printf("%-9s %-7s %8s %8s %8s %8s %10s %12s\n", "scene", "flavour", "draw", "opt", "write", "total",
                "commands", "bytes");
    for (const Row& r : rows)
      for (int flavour = 0; flavour < 2; ++flavour)
        std::printf("%-9s %-7s %8.1f %8.1f %8.1f %8.1f %10lld %12lld\n", r.name, flavour ? "AI EPS" : "EPS",
                    r.vecDrawMs[flavour], r.vecOptMs[flavour], r.vecWriteMs[flavour],
                    r.vecDrawMs[flavour] + r.vecOptMs[flavour] + r.vecWriteMs[flavour], r.vecCommands[flavour],
                    r.vecBytes[flavour]);
  }
  std::printf("context = shared render context set-up; build = context + the build stage; "
              "link = link stage; b1k/16 = 1,000 boxes at 16x12, flat/480 = the flat grid at 640x480; draw = draw stage with the default brush (canvas, resolve, composite); "
              "pass os2 = build + link + draw at overSampling 2; drawpeak = process peak after the draws; growth = peak committed memory of the pass minus the committed memory before it.\n");
  keep.SetNumRefs(0);
  return 0;
}
