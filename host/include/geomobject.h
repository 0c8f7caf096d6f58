// Scene objects a node can hold for rendering: triangle-mesh geometry and cameras.
#pragma once

#include "control.h"
#include "mesh.h"
#include "object.h"
#include "ref.h"

constexpr Class_ID MESH_OBJECT_CLASS_ID(0x5A480201, 0);
constexpr Class_ID CAMERA_OBJECT_CLASS_ID(0x5A480202, 0);

// Geometry the renderer can turn into triangles.
class HOSTAPI GeomObject : public Object {
 public:
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  // The object's mesh in object space at time t; null when it has none.
  virtual Mesh* GetRenderMesh(TimeValue t) = 0;
  int IsRenderable() override { return 1; }
};

// A geometry object holding one mesh; the mesh is saved with it.
class HOSTAPI MeshObject : public GeomObject {
 public:
  MeshObject();
  explicit MeshObject(const Mesh& mesh);
  ~MeshObject() override;
  Class_ID ClassID() override { return MESH_OBJECT_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Mesh"); }

  Mesh& GetMesh() { return mesh_; }
  // Replaces the mesh and tells the dependents.
  void SetMesh(const Mesh& mesh);

  // geometry
  Mesh* GetRenderMesh(TimeValue t) override { return &mesh_; }

  // object: the triangle object of the pipeline; it converts to a poly object
  int CanConvertToType(const Class_ID& id) override;
  Object* ConvertToType(TimeValue t, const Class_ID& id) override;
  Object* CopyForPipeline() override;
  void TransformPoints(const Matrix3& tm) override;

  // reference maker
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 private:
  Mesh mesh_;
};

// A camera. It looks along its node's local -Z with +Y up; camera space is the inverse of
// the node's transform, so points in front of it have negative z.
class HOSTAPI CameraObject : public Object {
 public:
  CameraObject();
  ~CameraObject() override;
  SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }
  Class_ID ClassID() override { return CAMERA_OBJECT_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Camera"); }

  // reference maker
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // The lens at t; narrows valid. REF_SUCCEED.
  RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState* cs);
  Object* CopyForPipeline() override;

  // The widest lens the render takes, in radians (about 177.6 degrees): toward 180 the
  // projection's scale falls to nothing.
  static constexpr float kMaxFov = 3.1f;
  // Horizontal field of view in radians (perspective), and its keys when it animates.
  float fov = 0.7853982f;
  PointKeys fovKeys;  // radians in x
  float FovAt(TimeValue t) const { return fovKeys.Empty() ? fov : fovKeys.At(t).x; }
  // Clipping distances in front of the camera.
  float hither = 0.1f;
  float yon = 1e6f;
  bool orthographic = false;
  // Width of the view in world units (orthographic).
  float orthoWidth = 100.0f;
  // Distance to the target, for tools that need a focal point.
  float targetDistance = 100.0f;
};

// The triangle object of the pipeline is the host's mesh object.
using TriObject = MeshObject;
