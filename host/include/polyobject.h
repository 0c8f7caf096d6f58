// A geometry object holding a poly mesh; it renders through its triangulation.
#pragma once

#include "geomobject.h"
#include "mnmesh.h"

class HOSTAPI PolyObject : public GeomObject {
 public:
  PolyObject();
  explicit PolyObject(const MNMesh& mesh);
  ~PolyObject() override;
  Class_ID ClassID() override { return polyObjectClassID; }
  void GetClassName(MSTR& s) override { s = _T("PolyMesh"); }

  MNMesh& GetMesh() { return mm_; }

  // geometry: the triangulation, made again after each change of the poly mesh through
  // this object (GetMesh callers that change it call InvalidateRenderMesh)
  Mesh* GetRenderMesh(TimeValue t) override;
  void InvalidateRenderMesh() { triValid_ = false; }

  // object
  int CanConvertToType(const Class_ID& id) override;
  Object* ConvertToType(TimeValue t, const Class_ID& id) override;
  Object* CopyForPipeline() override;
  void TransformPoints(const Matrix3& tm) override;

  // reference maker
  ReferenceTarget* Clone(RemapDir& remap) override;

 private:
  MNMesh mm_;
  Mesh tri_;
  bool triValid_ = false;
};
