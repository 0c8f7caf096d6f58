// A helper object that carries the scene's line effects through a scene file: bound to
// every line effect just before a save, so they are saved as its references, and released
// again after the save and after an open.
#pragma once

#include "object.h"

#include <vector>

constexpr Class_ID ZVR3_HELPER_LINE_MERGE_CLASS_ID(0x452e0449, 0x68e236ca);

class ClassDesc2;
class GraphicsWindow;

class Zvr3HelperLineMerge : public Object {
 public:
  Zvr3HelperLineMerge();
  ~Zvr3HelperLineMerge() override;
  void DeleteThis() override { delete this; }

  void GetClassName(MSTR& s) override;
  SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
  Class_ID ClassID() override { return ZVR3_HELPER_LINE_MERGE_CLASS_ID; }

  // reference maker: one entry per effect bound
  int NumRefs() override { return int(refs_.size()); }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override {
    return REF_SUCCEED;
  }
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // viewport: three axis lines of +-size through the origin
  void Display(GraphicsWindow* gw, const Matrix3& objectTM, const Point3& color);
  Box3 GetLocalBoundBox() const;
  Box3 GetWorldBoundBox(const Matrix3& objectTM) const;
  // Hit when the axis lines, drawn for node at t, pass within 4 pixels of p.
  int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p,
              ViewExp* vpt) override;
  // One click places the helper at the snapped point.
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  const TCHAR* GetDefaultNodeName() { return _T("Zevrin 3 Line Merge Helper"); }

  // Drops every reference, then references entry j as effects[j] where that is a line
  // effect (other entries stay empty).
  void BindEffects(const std::vector<ReferenceTarget*>& effects);
  // Drops every reference and empties the table.
  void ReleaseEffects();

  // Cleared before a merge; set at construction, so a helper that a merge brings in is
  // known as merged.
  bool merged = true;

  // Every helper in existence, in creation order; destroyed helpers leave empty entries
  // that new helpers fill first.
  static const std::vector<Zvr3HelperLineMerge*>& Helpers();
  // Set by the skip notification; the next merge then only deletes the merged helpers.
  static bool SkipNextMerge();

  // After a merge that brought this helper: asks, merged line effect by merged line
  // effect, whether to add it to the scene, add its line sets to a line effect of the
  // scene or drop it, and does so.
  void ProcessMerge();

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  std::vector<ReferenceTarget*> refs_;
  float size_ = 3.0f;
};

ClassDesc2* GetHelperLineMergeDesc();

// The line effects of the host's render-effects list, in list order.
std::vector<ReferenceTarget*> SceneLineEffects();

class INode;
class Mtl;
class Zvr3Lineset;
// Appends node and every node below it (parents first, children in order) to nodes, each
// once, and their materials with their sub-material trees to mtls, each once.
void CollectSceneNodes(INode* node, std::vector<INode*>& nodes, std::vector<Mtl*>& mtls);
// With the object option, merged objects of source that share their name with an object
// the scene had before the merge give way to it: they leave every line set of the line
// effects holding target and are deleted, and the scene's objects join target. With the
// material option the same for materials, which are not deleted.
void ResolveMergeDuplicates(Zvr3Lineset* source, Zvr3Lineset* target, bool objects, bool mtls);
