// The brush: colour, colour map, blend, opacity, size and size map of one kind of line,
// with the brush detail it owns. A texture map in the host's sense that never shades.
#pragma once

#include "lines/brush_texmap.h"

#include "lines/brush_detail.h"

class IParamMap2;
class Zvr3BrushDlgProc;
class Zvr3Lineset;

constexpr Class_ID BRUSH_CLASS_ID(0x20101757, 0x081401fd);
inline bool IsZvr3Brush(Animatable* a) { return IsInstanceOf(a, TEXMAP_CLASS_ID, BRUSH_CLASS_ID); }

enum BrushRef {
  kBrushRefBasic = 0,
  kBrushRefDetail = 1,
  kBrushRefColorMap = 2,
  kBrushRefSizeMap = 3,
  kBrushNumRefs = 4,
};

// Parameter ids of block "basic" (declaration order differs).
enum BrushBasicParam {
  kBrushColor = 0,
  kBrushColorMapOpacity = 1,
  kBrushColorMap = 2,
  kBrushColorMapEnable = 3,
  kBrushBlend = 4,
  kBrushAlpha = 5,
  kBrushSize = 6,
  kBrushSizeMapEnable = 7,
  kBrushSizeMapAmount = 8,
  kBrushSizeMap = 9,
  kBrushDetail = 10,
};

// The reference slots of a brush.
struct Zvr3BrushRefsDef {
  ReferenceTarget* refs[kBrushNumRefs] = {};
};

class Zvr3Brush : public BrushTexmap, public Zvr3BrushRefsDef, public BrushModelessDlgUser {
 public:
  Zvr3Brush();
  ~Zvr3Brush() override;

  // animatable
  Class_ID ClassID() override { return BRUSH_CLASS_ID; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  void GetClassName(MSTR& s) override;
  void DeleteThis() override;
  int NumSubs() override { return kBrushNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;

  // reference maker
  int NumRefs() override { return kBrushNumRefs; }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;
  void RefDeleted() override;
  void RefDeletedUndoRedo() override;
  // A name change, by whatever path, refreshes the editor windows before the dependents hear it.
  RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                             SClass_ID sclass = 0, bool propagate = true,
                             RefTargetHandle target = nullptr) override;

  // material base: sub-maps
  int NumSubTexmaps() override { return 3; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* map) override;
  MSTR GetSubTexmapSlotName(int i) override;
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;


  // brush editor window
  int GetPageCount() override { return 1; }
  void AddLeadPages(HWND rollupWindow, ReferenceTarget* owner) override {}
  void CreatePages(BrushEditorPage* pages) override;
  void PagesClosed() override { editorMap_ = nullptr; }
  const MSTR& GetName() const override { return MtlBase::GetName(); }
  void SetName(const MSTR& name) override { MtlBase::SetName(name); }

  // The detail in reference 1 when it is a brush detail, else null.
  Zvr3BrushDetail* GetDetail();
  // Replaces reference 1 when target is a brush detail; anything else is ignored.
  void SetDetail(ReferenceTarget* target);
  IParamBlock2* GetBlock() { return GetParamBlockByID(0); }

  void FillBrushParams(TimeValue t, BrushParams& params);
  void FillLinkParams(TimeValue t, StrokeLinkParams& params);

  // "<brush class name>#n", and the detail "<detail slot name>#n".
  void SetNumberedNames(int n);

  // Fresh block values and a fresh detail.
  void MakeSubObjects();

  // rollouts: the editor page (map 0) and the line-set child (map 1)
  IParamMap2* GetEditorMap() const { return editorMap_; }
  IParamMap2* GetLinesetMap() const { return linesetMap_; }
  // The child rollout inside the line-set rollout parentMap, placed at offset; null when
  // it cannot be made.
  IParamMap2* CreateLinesetRollout(IParamMap2* parentMap, Zvr3Lineset* owner, POINT offset);
  // The line set that shows map as this brush's line-set child, else null.
  Zvr3Lineset* GetLinesetRolloutOwner(IParamMap2* map);
  // The procedure of the editor page (0) or the line-set child (1), null when not open.
  Zvr3BrushDlgProc* GetBrushDlgProc(int i);
  // The line-set rollouts rebind their child to another brush: it keeps the map.
  void SetLinesetMap(IParamMap2* map) { linesetMap_ = map; }
  // A closing rollout: the brush stops keeping its map.
  void ForgetMap(IParamMap2* map);
  void RefreshPreviews(int clear);
  void RedrawRollouts();

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  Interval valid_;
  IParamMap2* editorMap_ = nullptr;
  IParamMap2* linesetMap_ = nullptr;
};

// What the brush editor windows do for a brush; null until the editor windows
// register themselves.
struct BrushWindowHooks {
  void (*refreshForObject)(ReferenceTarget* object) = nullptr;  // name changed
  void (*closeForOwner)(ReferenceTarget* owner) = nullptr;      // owner lost a dependent
  void (*destroyForOwner)(ReferenceTarget* owner) = nullptr;    // owner is deleted
};
BrushWindowHooks& GetBrushWindowHooks();

ClassDesc2* GetBrushDesc();
ParamBlockDesc2* GetBrushBlockDesc();
