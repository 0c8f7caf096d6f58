// The renderer: the per-frame render context and instances that shading and effects read,
// and the render sequence (notifications, shading on worker threads, effects, elements).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "geomobject.h"
#include "inode.h"
#include "lights.h"
#include "mesh.h"
#include "mtl.h"
#include "renderelements.h"
#include "shadectx.h"

// Projection types.
constexpr int PROJ_PERSPECTIVE = 0;
constexpr int PROJ_PARALLEL = 1;

// Render-instance flags.
constexpr ULONG RINST_HIDDEN = 0x1;
constexpr ULONG RINST_CLIP_ONLY = 0x2;
constexpr ULONG RINST_NEG_PARITY = 0x10;  // object-to-camera turns the faces inside out

constexpr SClass_ID ATMOSPHERIC_CLASS_ID = 0x1080;

// An atmosphere: changes colour and transparency along a camera-space segment.
class HOSTAPI Atmospheric : public ReferenceTarget {
 public:
  SClass_ID SuperClassID() override { return ATMOSPHERIC_CLASS_ID; }
  virtual void Shade(ShadeContext& sc, const Point3& p0, const Point3& p1, Color& color,
                     Color& trans, BOOL isBG = FALSE) {}
};

// The view of a frame.
struct ViewParams {
  Matrix3 prevAffineTM;  // world to camera at the previous frame
  Matrix3 affineTM;      // world to camera
  int projType = PROJ_PERSPECTIVE;
  float hither = 0.1f, yon = 1e6f;  // clipping distances, positive in front
  float distance = 100.0f;  // to the focal point
  float zoom = 1.0f;        // parallel: the view is zoom × 400 units wide
  float fov = 0.7853982f;   // horizontal, radians
  float nearRange = 0.0f, farRange = 1e6f;
};

// One object of the frame, prepared for rendering. Camera space: the camera looks along -Z.
class HOSTAPI RenderInstance {
 public:
  ULONG flags = 0;
  INode* node = nullptr;
  Mesh* mesh = nullptr;  // object space; owned by the node's object
  Mtl* mtl = nullptr;
  Matrix3 objToWorld;
  Matrix3 objToCam;
  Matrix3 normalObjToCam;  // for directions and normals (no translation)
  Matrix3 camToObj;
  Box3 obBox;             // object space
  Point3 center;          // camera-space centre of the bounding sphere
  float radsq = 0.0f;     // bounding-sphere radius squared
  int index = -1;         // this instance's index in the frame (= the node's render ID)

  bool TestFlag(ULONG f) const { return (flags & f) != 0; }
  int NumVerts() const { return mesh ? mesh->numVerts() : 0; }
  int NumFaces() const { return mesh ? mesh->numFaces() : 0; }
  // Camera-space vertex; (0, 0, 0) out of range.
  Point3 GetCamVert(int v) const;
  // Camera-space unit face normal, facing the camera for counter-clockwise corners.
  Point3 GetFaceNormal(int f) const;
  // Camera-space unit normal at corner 0..2 of the face, from the smoothing groups.
  Point3 GetFaceVertNormal(int f, int corner) const;
  // The material shading face f (its material ID picks sub-materials of a multi-material).
  Mtl* GetMtl(int f) const;

  // Filled by the renderer.
  std::vector<Point3> camVerts;
  std::vector<Point3> camFaceNormals;
  std::vector<Point3> camCornerNormals;  // three per face
};

// Everything about the frame being rendered. Copies are shallow for the instances, the view
// and the element manager: a copy describing another view of the same frame shares them.
class HOSTAPI RenderGlobalContext {
 public:
  virtual ~RenderGlobalContext();

  virtual int NumRenderInstances() { return numInstances_; }
  // Null outside 0 .. count - 1.
  virtual RenderInstance* GetRenderInstance(int i) {
    return i >= 0 && i < numInstances_ ? instances_ + i : nullptr;
  }
  // Null when the frame has no view record.
  virtual ViewParams* GetViewParams() { return hasView_ ? &view_ : nullptr; }
  virtual IRenderElementMgr* GetRenderElementMgr() { return elements_; }

  // Screen position (x right, y down, pixels) and depth of a camera-space point.
  Point3 MapCamToScreen(const Point3& p) const;

  // setup, by the renderer and by code that renders sub-views
  void SetRenderInstances(RenderInstance* first, int count) {
    instances_ = first;
    numInstances_ = first ? count : 0;
  }
  void SetViewParams(const ViewParams* vp) {
    hasView_ = vp != nullptr;
    if (vp) view_ = *vp;
  }
  void SetRenderElementMgr(IRenderElementMgr* mgr) { elements_ = mgr; }

  TimeValue time = 0;
  BOOL inMtlEdit = FALSE;
  int devWidth = 640, devHeight = 480;
  float devAspect = 1.0f;  // pixel aspect
  int projType = PROJ_PERSPECTIVE;
  // Screen mapping: perspective sx = xscale · x / z + xc, parallel sx = xscale · x + xc;
  // the same with y. Screen y grows downwards.
  float xscale = 1.0f, yscale = 1.0f, xc = 320.0f, yc = 240.0f;
  Matrix3 camToWorld, worldToCam;
  float nearRange = 0.0f, farRange = 1e6f;
  Color bgColor{0, 0, 0};
  Color globalAmbient{0, 0, 0};
  Texmap* envMap = nullptr;
  Atmospheric* atmos = nullptr;
  // Supersampling of the frame (n × n samples per pixel).
  int supersample = 1;

 private:
  RenderInstance* instances_ = nullptr;
  int numInstances_ = 0;
  ViewParams view_;
  bool hasView_ = false;
  IRenderElementMgr* elements_ = nullptr;
};

// How a map's own view of the scene (a reflection or refraction) is laid out.
struct SubRendParams {
  int devWidth = 0, devHeight = 0;
  float devAspect = 1.0f;        // pixel aspect
  int xorg = 0, yorg = 0;        // the view's image origin on the device
  BOOL doingMirror = FALSE;      // the view is seen in a mirror
  BOOL doEnvMap = TRUE;          // the environment shows behind the scene
};

// What the renderer offers a map that renders views of the scene before a frame is shaded
// (MtlBase::BuildMaps). One context serves one node of the frame.
class HOSTAPI RenderMapsContext {
 public:
  virtual ~RenderMapsContext();
  // The node whose material holds the map, and its render ID in the frame.
  virtual INode* GetNode() = 0;
  virtual int NodeRenderID() = 0;
  virtual void GetCurrentViewParams(ViewParams& vp) = 0;
  // The frame's own layout: its device size and pixel aspect, origin 0.
  virtual void GetSubRendParams(SubRendParams& srp) = 0;
  // The sub-material whose maps are being built (-1: the whole material).
  virtual int SubMtlIndex() = 0;
  virtual void SetSubMtlIndex(int index) = 0;
  // Camera-space plane (a, b, c, d: a x + b y + c z + d = 0) of the node's faces of the
  // current sub-material; (0, 0, 1, 0) when it has none.
  virtual void FindMtlPlane(float plane[4]) = 0;
  // Screen box (x0, y0, x1, y1, pixels) of those faces; empty (x0 > x1) when none shows.
  virtual void FindMtlScreenBox(int box[4], Matrix3* viewTM = nullptr, int mtlIndex = -1) = 0;
  virtual Box3 CameraSpaceBoundingBox() = 0;
  virtual Box3 ObjectSpaceBoundingBox() = 0;
  virtual Matrix3 ObjectToWorldTM() = 0;
  virtual RenderGlobalContext* GetGlobalContext() = 0;
  // Renders the frame's scene seen from vp (world to camera affineTM, projection, field of
  // view or zoom, hither and yon) into bm, laid out as srp says, without the node itself.
  // Clip planes are in the view's camera space; samples where a x + b y + c z + d < 0 are
  // cut away. The environment shows behind only with srp.doEnvMap. Nonzero on success.
  virtual int Render(Bitmap* bm, ViewParams& vp, SubRendParams& srp,
                     const float (*clipPlanes)[4] = nullptr, int clipPlaneCount = 0) = 0;
  virtual INT_PTR Execute(int cmd, ULONG_PTR a1 = 0, ULONG_PTR a2 = 0, ULONG_PTR a3 = 0) {
    return 0;
  }
};

// How a render is made.
struct RenderSettings {
  int width = 640, height = 480;
  float pixelAspect = 1.0f;
  // A node holding a CameraObject; null renders the default view below.
  INode* camera = nullptr;
  // Used without a camera node: world to camera, and the lens.
  Matrix3 viewTM = Matrix3::Translation(Point3(0, 0, -100));
  float fov = 0.7853982f;
  bool orthographic = false;
  float orthoWidth = 100.0f;
  float hither = 0.1f, yon = 1e6f;

  // The tree to render; null renders the host's scene.
  INode* root = nullptr;
  // n × n samples per pixel (1 .. 8).
  int supersample = 1;
  // Primary visibility by rays instead of the z-buffer.
  bool rayTracePrimary = false;
  bool shadows = true;
  // Worker threads; 0 is one per core.
  int threads = 0;
  int tileSize = 32;
  Color background{0, 0, 0};
  Texmap* envMap = nullptr;
  Color ambient{0, 0, 0};
  Atmospheric* atmos = nullptr;
  bool inMtlEdit = false;
  // Render effects and elements; effects also follow the host's render-effects option.
  bool applyEffects = true;
  bool renderElements = true;
  // Frame progress and the abort test; null uses the host's render-abort flag only.
  CheckAbortCallback* abort = nullptr;
};

// Told of each finished frame: after the effects and elements, before the next frame. The
// element bitmaps are those of GetRenderElementMgr()->EnabledElements().
class RenderCallbacks {
 public:
  virtual ~RenderCallbacks() = default;
  virtual void FrameDone(int frameIndex, TimeValue t, Bitmap& output, RenderGlobalContext& gc) {}
};

// The render sequence: NOTIFY_PRE_RENDER once; per frame build the context and instances
// (render IDs = instance indices), NOTIFY_PRE_RENDERFRAME with the context, shade the frame,
// NOTIFY_POST_RENDERFRAME with the context, each active effect's Apply in list order (when
// effects are on), the elements' bitmaps, the callback; then NOTIFY_POST_RENDER. False with
// a text for bad settings (nothing is broadcast then) or when aborted.
HOSTAPI bool RenderFrames(const RenderSettings& settings, const std::vector<TimeValue>& frames,
                          RenderCallbacks* callbacks = nullptr, std::string* error = nullptr);
// One frame into output, through the same sequence.
HOSTAPI bool RenderFrame(const RenderSettings& settings, TimeValue t, Bitmap& output,
                         std::string* error = nullptr);

// A view of the current frame's scene into bm, without notifications, effects or elements
// (reflection and sub-views). gc supplies instances, lights and screen mapping.
HOSTAPI bool RenderView(RenderGlobalContext& gc, Bitmap& bm, const RenderSettings& settings);

// Host render state.
// The output bitmap of the frame being rendered; null outside a render.
HOSTAPI Bitmap* GetRenderOutputBitmap();
// The render in progress covers more than one frame (outputs then number their files).
HOSTAPI bool GetRenderIsSequence();
// The user asked to stop; checked between tiles and by abort callbacks.
HOSTAPI bool GetRenderAbort();
HOSTAPI void SetRenderAbort(bool abort);
// The render-effects option of the render settings (on by default).
HOSTAPI bool GetRenderEffectsOn();
HOSTAPI void SetRenderEffectsOn(bool on);
