// The highlight-design polygon: a closed outline of corner and bezier nodes around a
// centre, evaluated once into 360 radii (one per degree) that render code reads in
// constant time.
#pragma once

#include "frame/module.h"
#include "iparamb2.h"

class IParamMap2;

constexpr Class_ID KV_POLYGON_CTRL_CLASS_ID(0x54022257, 0x081402be);

// Parameters of block "main" (block id 0); all tables hold one entry per node.
enum PolygonParam {
  kPolyNodeAngle = 0,     // radians, -pi..pi, increasing around the circle
  kPolyNodeRadius = 1,
  kPolyNodeResetNum = 2,  // node count of the editor's reset
  kPolyNodeType = 3,      // PolygonNodeType
  kPolyHandle0 = 4,       // in-handle (bezier nodes)
  kPolyHandle1 = 5,       // out-handle (bezier corner nodes)
};

enum PolygonNodeType { kPolyCorner = 0, kPolyBezierSmooth = 1, kPolyBezierCorner = 2 };

// One node as the editor and the serialisers exchange it. Handles are vectors from the
// node in the shape plane (x right, y down).
struct PolygonNode {
  float angle = 0.0f;
  float radius = 1.0f;
  int type = kPolyCorner;
  float inX = 0.0f, inY = 0.0f;
  float outX = 0.0f, outY = 0.0f;
};

class KvPolygonCtrl : public ReferenceTarget {
 public:
  static constexpr int kTableSize = 360;

  KvPolygonCtrl();
  ~KvPolygonCtrl() override;

  // shape
  int GetNodeCount();
  void GetNodePolar(int i, float& angle, float& radius);
  void GetInHandle(int i, float& x, float& y);
  void GetOutHandle(int i, float& x, float& y);
  PolygonNode GetNode(int i);
  // Entry i must exist; a smooth node stores only its in-handle.
  void SetNode(int i, const PolygonNode& node);
  // n corner nodes of radius 1, the first pointing up.
  void ResetNodes(int n);

  // radius table
  void Update(TimeValue t, Interval& valid);
  void BuildRadiusTable();
  // Radius in the direction of angle (radians, 0 up, clockwise), interpolated between
  // the two neighbouring degrees. Safe on many threads once the table is built.
  float GetRadiusAtAngle(float angle) const;
  const float* RadiusTable() const { return table_; }
  // The table is stale from now on.
  void Invalidate() { valid_.SetEmpty(); }

  // Closes the open editor and, with a window, opens a new one filling it.
  void CreateEditor(HWND parent);
  IParamMap2* EditorMap() const { return editorMap_; }
  // The editor's window went away.
  void ForgetEditor() { editorMap_ = nullptr; }
  void RefreshEditor();

  // animatable
  void GetClassName(MSTR& s) override { s = _T("KvPolygonCtrl"); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return KV_POLYGON_CTRL_CLASS_ID; }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int) override { return block_; }
  MSTR SubAnimName(int) override { return _T("KvPolygonCtrl"); }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int) override { return block_; }
  IParamBlock2* GetParamBlockByID(short) override { return block_; }

  // reference maker
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return block_; }
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;

 protected:
  void SetReference(int, RefTargetHandle target) override;

 private:
  struct Vec2 {
    float x, y;
  };
  Vec2 NodePosition(int i);
  // Bisects the cubic (p0, c1, c2, p3) for its crossing with the ray of direction d.
  static Vec2 FindCrossing(const Vec2* curve, Vec2 d, float low, float high, float t, int depth);

  IParamBlock2* block_ = nullptr;
  IParamMap2* editorMap_ = nullptr;
  Interval valid_;
  float* table_ = nullptr;
};

ClassDesc2* GetKvPolygonCtrlDesc();
ParamBlockDesc2* GetKvPolygonBlockDesc();

bool IsKvPolygonCtrl(Animatable* object);
