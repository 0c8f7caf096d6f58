// Warnings of the scene as a whole and of the host's own classes: settings that load and
// render, yet show nothing of what they were likely meant for.
#include <algorithm>
#include <cmath>

#include "geomobject.h"
#include "mtl.h"
#include "scene_loader.h"
#include "text.h"

namespace {

// Frames a moving scene is looked at, at most: past that the doubts stay quiet rather than
// guess from a part of the animation.
constexpr int kMostFramesLooked = 1000;

// An object transform that maps the object onto a point or a line: its faces cover nothing.
bool Collapsed(const Matrix3& tm) {
  const Point3 a = tm.GetRow(0), b = tm.GetRow(1), c = tm.GetRow(2);
  return CrossProd(a, b).LengthSquared() == 0.0f && CrossProd(b, c).LengthSquared() == 0.0f &&
         CrossProd(c, a).LengthSquared() == 0.0f;
}

// The view of a camera at one frame, in camera space (the camera looks along -z).
struct View {
  bool ortho = false;
  float halfX = 0.0f, halfY = 0.0f;  // tangents of the half angles, or half sizes when parallel
  float hither = 0.0f, yon = 0.0f;
};

// Whether the box, its corners given in camera space, lies wholly past one side of the view.
bool OutsideView(const Point3 (&corners)[8], const View& v) {
  auto allPast = [&](auto past) { return std::all_of(std::begin(corners), std::end(corners), past); };
  if (allPast([&](const Point3& p) { return p.z > -v.hither; })) return true;
  if (allPast([&](const Point3& p) { return p.z < -v.yon; })) return true;
  // A little wider than the frame: a box that grazes an edge is not doubted.
  const float hx = v.halfX * 1.01f, hy = v.halfY * 1.01f;
  if (v.ortho) {
    return allPast([&](const Point3& p) { return p.x > hx; }) || allPast([&](const Point3& p) { return p.x < -hx; }) ||
           allPast([&](const Point3& p) { return p.y > hy; }) || allPast([&](const Point3& p) { return p.y < -hy; });
  }
  return allPast([&](const Point3& p) { return p.x > -p.z * hx; }) ||
         allPast([&](const Point3& p) { return p.x < p.z * hx; }) ||
         allPast([&](const Point3& p) { return p.y > -p.z * hy; }) ||
         allPast([&](const Point3& p) { return p.y < p.z * hy; });
}

}  // namespace

void SceneLoader::SceneDoubts() {
  // A multi-material with no material in any slot shades every face with the host's plain
  // material instead.
  for (const auto& [object, where] : configured_) {
    auto* multi = dynamic_cast<MultiMtl*>(object);
    if (!multi) continue;
    bool any = false;
    for (int i = 0; i < multi->NumSubMtls() && !any; ++i) any = multi->GetSubMtl(i) != nullptr;
    if (!any)
      warnings_.push_back(where + ": the Multimaterial holds no materials, so its faces shade in plain grey: "
                                  "list them in its \"materials\"");
  }

  // The frames to look at: the scene's own, each of them while anything moves.
  bool moving = !motions_.empty();
  for (INode* c : cameras_)
    if (auto* cam = dynamic_cast<CameraObject*>(c->GetObjectRef()); cam && !cam->fovKeys.Empty()) moving = true;
  const int frames = moving ? settings_.lastFrame - settings_.firstFrame + 1 : 1;
  if (frames > kMostFramesLooked) return;
  const int ticks = GetCOREInterface()->GetTicksPerFrame();

  // Every geometry node that has faces to show.
  std::vector<INode*> shapes;
  for (const auto& [name, node] : nodes_) {
    auto* geom = dynamic_cast<GeomObject*>(node->EvalWorldState(settings_.firstFrame * ticks).obj);
    Mesh* mesh = geom ? geom->GetRenderMesh(settings_.firstFrame * ticks) : nullptr;
    if (mesh && mesh->numFaces() > 0 && std::find(cameras_.begin(), cameras_.end(), node) == cameras_.end())
      shapes.push_back(node);
  }
  if (shapes.empty()) return;

  bool anyShown = false, anyInView = false;
  const float aspect = float(settings_.height) / float(settings_.width);
  for (int f = 0; f < frames && !anyInView; ++f) {
    const TimeValue t = (settings_.firstFrame + f) * ticks;
    View view;
    Matrix3 toCamera;
    auto* cam = camera_ ? dynamic_cast<CameraObject*>(camera_->EvalWorldState(t).obj) : nullptr;
    if (cam) {
      view.ortho = cam->orthographic;
      view.halfX = view.ortho ? cam->orthoWidth * 0.5f : std::tan(cam->FovAt(t) * 0.5f);
      view.halfY = view.halfX * aspect;
      view.hither = cam->hither;
      view.yon = cam->yon;
      toCamera = Inverse(camera_->GetNodeTM(t));
    }
    for (INode* node : shapes) {
      const ObjectState os = node->EvalWorldState(t);
      auto* geom = dynamic_cast<GeomObject*>(os.obj);
      Mesh* mesh = geom ? geom->GetRenderMesh(t) : nullptr;
      if (!mesh || mesh->numFaces() == 0) continue;
      const Matrix3 tm = os.worldSpace ? Matrix3() : node->GetObjectTM(t);
      if (Collapsed(tm)) continue;
      anyShown = true;
      if (!cam) {
        anyInView = true;
        break;
      }
      const Box3 box = mesh->getBoundingBox(&tm);
      Point3 corners[8];
      for (int k = 0; k < 8; ++k)
        corners[k] = toCamera.PointTransform(Point3(k & 1 ? box.pmax.x : box.pmin.x, k & 2 ? box.pmax.y : box.pmin.y,
                                                    k & 4 ? box.pmax.z : box.pmin.z));
      if (!OutsideView(corners, view)) {
        anyInView = true;
        break;
      }
    }
  }
  const std::string when = frames > 1 ? " at every frame rendered" : "";
  if (!anyShown) {
    warnings_.push_back("/objects: every object is scaled to 0" + when +
                        ", so the render shows none of them (a scale of 0 hides an object and what hangs from it)");
  } else if (!anyInView) {
    auto path = cameraPaths_.find(camera_);
    warnings_.push_back((path == cameraPaths_.end() ? std::string("/camera") : path->second) + ": the camera " +
                        Quoted(Utf8FromText(camera_->GetName())) + " looks away from every object" + when +
                        " (each lies behind it or outside its view), so the render shows none of them: "
                        "turn it toward them");
  }
}
