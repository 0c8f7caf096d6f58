// The shared render context of the line engines (one per process) and its per-instance
// geometry cache: projected vertices, face normals, face classes and buckets of 32 faces,
// all computed on first use within a frame. Camera space looks along -Z: visible points
// have negative z and a nearer point has the larger z.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/edges/point2.h"
#include "engine/line_draw_options.h"
#include "frame/utilities.h"
#include "hmath.h"
#include "htime.h"
#include "render.h"

class ObjectLineData;
class SCLine3D;
class UVWInstance;

// Face class bits; a face is culled when all bits of FACE_CULLED are set.
constexpr uint8_t FACE_NEARCLIP_MASK = 0x03;  // corners behind the near limit
constexpr uint8_t FACE_BACK = 0x04;           // faces away (after the mirror correction)
constexpr uint8_t FACE_TWOSIDED = 0x08;
constexpr uint8_t FACE_NO_ISECT = 0x10;
constexpr uint8_t FACE_NO_MASK = 0x20;        // hides no lines
constexpr uint8_t FACE_NONEMASK_TARGETS = 0x40;
constexpr uint8_t FACE_HIDDENMASK_TARGETS = 0x80;
constexpr uint8_t FACE_CULLED = 0x33;

inline bool IsCulled(uint8_t cls) { return (cls & FACE_CULLED) == FACE_CULLED; }

// The camera fields the per-instance records read.
struct LineCamera {
  int32_t projType = PROJ_PERSPECTIVE;  // PROJ_PARALLEL or perspective
  float xscale = 1, yscale = 1, xc = 0, yc = 0;
  float nearZ = -0.1f, farZ = -1e30f;
  bool Parallel() const { return projType == PROJ_PARALLEL; }
};

// Screen position of a camera-space point.
Point2 ProjectToScreen(const LineCamera& cam, const Point3& p);
// The camera-space point of a screen position at a known depth.
Point3 UnprojectFromScreen(const LineCamera& cam, const Point2& s, float z);
// The parameter along the camera segment z0 -> z1 that projects to fraction u of the screen
// segment.
float PerspectiveParam(const LineCamera& cam, float z0, float z1, float u);
// The depth at screen fraction u of a segment with end depths z0 and z1.
float DepthAtFraction(const LineCamera& cam, float z0, float z1, float u);
// The point of c0 -> c1 at depth z, projected at that depth.
Point2 ProjectAtDepth(const LineCamera& cam, const Point3& c0, const Point3& c1, float z);

// Per sub-material of an occluding instance: which faces of which instances are targets.
struct TargetEntry {
  std::vector<bool> subMtls;  // bit m: faces with material index m (mod size)
  int32_t all = 0;            // every face of the instance
};
class TargetTable {
 public:
  int Contains(int j, int m) const;
  bool Empty() const { return entries_.empty(); }
  bool AllSet(int j) const { return j >= 0 && j < int(entries_.size()) && entries_[j].all; }
  // Entry j, the table sized to records entries first.
  TargetEntry& At(int j, int records);
  void Clear() { entries_.clear(); }

 private:
  std::vector<TargetEntry> entries_;
};

// Box3's += without a library call per coordinate: the same min and max. A box's own
// coordinates are never NaN (it starts empty), so a NaN coordinate of the point is skipped
// as there.
inline float BoxMin(float a, float b) { return b < a ? b : a; }
inline float BoxMax(float a, float b) { return b > a ? b : a; }
inline void AddToBox(Box3& box, const Point3& p) {
  box.pmin = Point3(BoxMin(box.pmin.x, p.x), BoxMin(box.pmin.y, p.y), BoxMin(box.pmin.z, p.z));
  box.pmax = Point3(BoxMax(box.pmax.x, p.x), BoxMax(box.pmax.y, p.y), BoxMax(box.pmax.z, p.z));
}

// Up to 32 consecutive faces of one instance with their boxes.
struct FaceBucket {
  ObjectLineData* owner;
  Box3 camBox;      // faces that are not culled
  FBox2 screenBox;  // their screen polygons
  int32_t firstFace;
  int32_t firstPolyPoint;
  uint16_t faceCount;
  uint8_t classAnd;
  uint8_t classOr;
  int32_t maskOther;  // a face belongs to a sub-material with other-line-set targets
};

class ObjectLineData {
 public:
  ObjectLineData() = default;
  ~ObjectLineData() { Free(); }
  ObjectLineData(const ObjectLineData&) = delete;
  ObjectLineData& operator=(const ObjectLineData&) = delete;
  ObjectLineData(ObjectLineData&& o) noexcept;
  ObjectLineData& operator=(ObjectLineData&& o) noexcept;

  // Always 1; an instance that takes no part leaves an empty record.
  int Setup(RenderInstance* inst, int index, int reflectionPass, const LineCamera* camera);
  void Free();

  // Computed on first use; null for an empty or excluded record or after a failed attempt.
  // Memory that runs out throws std::bad_alloc: the build fails whole, where an object left
  // out would lose its lines and the lines it hides would show.
  const Point2* GetScreenVerts();
  const Point3* GetFaceNormals();
  const uint8_t* GetFaceClasses();
  FaceBucket* GetBuckets(uint32_t* count);

  // masking tables (hidden_lines.cpp)
  int ScanLineTargets(std::vector<ObjectLineData>& objects);
  int ScanHiddenMaskTargets(std::vector<ObjectLineData>& objects, class LineEngine* engine,
                            const class LinesetAssignment& assignment);
  int IsNoneMaskTarget(int sub, int j, int m) const;
  int IsHiddenMaskTarget(int sub, int j, int m) const;
  bool HasNoneMaskTargets(int sub) const;
  bool HasHiddenMaskTargets(int sub) const;

  FBox2 screenBox;
  Box3 camBox;
  uint8_t* faceClass = nullptr;
  Point2* screenVerts = nullptr;
  Point3* faceNormals = nullptr;
  FaceBucket* buckets = nullptr;
  uint32_t bucketCount = 0;
  Point2* facePolys = nullptr;
  int32_t mirrored = 0;
  int32_t triedClasses = 0, triedVerts = 0, triedNormals = 0, triedBuckets = 0;
  int32_t instanceIndex = -1;
  RenderInstance* instance = nullptr;
  const LineCamera* camera = nullptr;
  int32_t excluded = 0;
  float nearZ = -0.1f, farZ = -1e30f;
  std::vector<TargetTable> noneMaskTargets;
  std::vector<TargetTable> hiddenMaskTargets;
  int32_t nSub = 0;
  std::vector<TargetTable> otherSetMaskTargets;
  std::vector<int32_t> otherSetMaskFlags;

  int NumFaces() const { return instance ? instance->NumFaces() : 0; }
  int NumVerts() const { return instance ? instance->NumVerts() : 0; }
  bool Usable() const { return instance && !excluded; }

 private:
  void MoveFrom(ObjectLineData& o);
};

// Screen box of an instance's bounding box; false when it lies wholly beyond the far or
// behind the near limit.
bool ComputeInstanceScreenBox(RenderInstance* inst, const LineCamera& cam, FBox2& box);

class LineEngineGlobals {
 public:
  LineEngineGlobals();
  ~LineEngineGlobals();
  LineEngineGlobals(const LineEngineGlobals&) = delete;
  LineEngineGlobals& operator=(const LineEngineGlobals&) = delete;

  // 1 ready; 0 failed (the records are emptied).
  int Setup(RenderGlobalContext* gc, TimeValue t, int reflectionPass);
  // Frees every instance record and empties the vector.
  void FreeObjects();
  // The grown rectangle and the options of a running detection stage; EndDetection puts
  // both back. A length past the effect's range (0 to 1000) counts as the range's nearest
  // end, so that a script's value cannot make the rectangle, and the samples of the edges
  // clipped to it, unbounded.
  void BeginDetection(float outsideLength, const LineDrawOptions* options);
  void EndDetection();
  // Marks the records a detection stage skips: the excluded instance and those whose
  // screen box lies outside the grown rectangle.
  void ExcludeForDetection();
  void ClearExcluded();

  RenderGlobalContext* context = nullptr;
  int32_t time = 0;
  LineCamera camera;
  int8_t viewParamsValid = 0;
  ViewParams viewParams;
  int32_t devWidth = 0, devHeight = 0;
  // The one line shade context, owned; prepared for the frame by Setup.
  SCLine3D* lineShadeContext = nullptr;
  std::vector<ObjectLineData> objects;
  LineDrawOptions drawOptions;
  float screenRect[4] = {0, 0, 0, 0};  // xmin, ymin, xmax, ymax
  CriticalSectionHolder lock;
};

// The one render context of the process.
LineEngineGlobals& GetLineEngineGlobals();

// One detection stage's hold on the shared rectangle and options: given back however the
// stage ends, an exhausted heap included.
class DetectionScope {
 public:
  DetectionScope(LineEngineGlobals& g, float outsideLength, const LineDrawOptions* options)
      : g_(g) {
    g_.BeginDetection(outsideLength, options);
  }
  ~DetectionScope() { g_.EndDetection(); }
  DetectionScope(const DetectionScope&) = delete;
  DetectionScope& operator=(const DetectionScope&) = delete;

 private:
  LineEngineGlobals& g_;
};

// A detection stage's frame around its body: the render context's lock; 0 without map
// records, 1 without instances; otherwise body(g) inside the stage's DetectionScope.
template <class Body>
int RunDetection(UVWInstance* uvwInstances, float outsideLength, const LineDrawOptions* options,
                 Body&& body) {
  LineEngineGlobals& g = GetLineEngineGlobals();
  CriticalSectionGuard guard(g.lock.Get());
  if (!uvwInstances) return 0;
  if (g.objects.empty()) return 1;
  DetectionScope scope(g, outsideLength, options);
  return body(g);
}
