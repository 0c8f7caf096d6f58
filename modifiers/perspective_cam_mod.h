// The perspective camera modifier: put on a camera node, it holds the switch points that
// divide the camera's view depth into ranges, the global lens distortion, falloff, normal
// handling and start offsets, and an identifier by which object modifiers find it again.
// It does not change the camera; perspective object modifiers ask it to deform their objects.
#pragma once

#include <functional>
#include <vector>

#include "frame/reference_holder.h"
#include "host.h"
#include "iparamb2.h"
#include "setting_doubts.h"
#include "modifiers/perspective_mapping.h"
#include "modifiers/switch_point.h"

constexpr Class_ID PERSPECTIVE_CAM_CLASS_ID(0x16af093b, 0x114e2cdc);

enum PerspectiveCamParam : ParamID {
  kPcLensDistortion = 0,
  kPcFalloff = 1,
  kPcRecalcNormal = 2,
  kPcOffsetH = 3,
  kPcOffsetV = 4,
  kPcIdString = 5,
};

enum : unsigned short { kPcCountChunk = 0x4000, kPcBaseChunk = 0x4001 };

// Loading refuses switch-point counts beyond this: a damaged file must not size the list.
constexpr int kMaxSwitchPoints = 10000;

class Zvr3PerspectiveCamMod : public Modifier, public IObjectLists, public ISettingDoubts {
 public:
  Zvr3PerspectiveCamMod();
  ~Zvr3PerspectiveCamMod() override;

  // animatable
  void DeleteThis() override { delete this; }
  void GetClassName(MSTR& s) override;
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return PERSPECTIVE_CAM_CLASS_ID; }
  int NumSubs() override { return NumRefs(); }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override {
    return block_ && block_->ID() == id ? block_ : nullptr;
  }

  // reference maker
  int NumRefs() override { return 1 + int(points_.size()); }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // modifier
  Interval LocalValidity(TimeValue t) override;
  ChannelMask ChannelsUsed() override { return 0; }
  ChannelMask ChannelsChanged() override { return CHANNEL_MASK_DISPLAY; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  Class_ID InputType() override { return defObjectClassID; }
  void BeginEditParams(Interface* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(Interface* ip, ULONG flags, Animatable* next) override;
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags, ModContext* mc) override;
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box, ModContext* mc) override;
  const TCHAR* GetObjectName() override;

  // object lists (scene files): "switchPoints" replaces the switch points, "objects" binds
  // the nodes to this modifier as the rollout's add does
  int NumObjectLists() override { return 2; }
  const TCHAR* ObjectListName(int i) override;
  SClass_ID ObjectListTakes(int i) override;
  bool SetObjectList(int i, const std::vector<ReferenceTarget*>& items, MSTR& reason) override;
  // Puts a new bound object modifier on each node not yet bound to this modifier and
  // camera node; answers how many were added.
  int BindObjects(const std::vector<INode*>& nodes, INode* cameraNode);

  // setting doubts: a node it sits on that is no camera
  void SettingDoubts(std::vector<MSTR>& doubts) override;

  // own operations
  void GenerateIdString();
  const TCHAR* GetIdString();
  void EvaluateParameters(TimeValue t, Interval& valid);
  int GetSWPointCount() const { return int(points_.size()); }
  Zvr3PerspectiveSWPoint* GetSWPoint(int i) const {
    return i >= 0 && i < GetSWPointCount() ? points_[i] : nullptr;
  }
  int GetCurrentSWPoint() const { return current_; }
  void SetCurrentSWPoint(int index);
  // Replaces the list as one undoable step (when the host is holding).
  void SetSWPoints(const std::vector<Zvr3PerspectiveSWPoint*>& list, int current);
  void ResetSwitchPoints();
  INode* GetSingleModifiedNode();
  void CollectBoundObjMods(std::vector<Modifier*>& out, INode* cameraNode);
  void UnbindObjMods(INode* cameraNode);
  // Deforms the object of os, evaluated for node, through the mapping of cameraNode.
  void EvaluateForObject(TimeValue t, ObjectState* os, INode* node, INode* cameraNode);
  // The mapping at t for the camera node, from the cached values.
  void BuildMapping(TimeValue t, INode* cameraNode, PerspectiveMapping& mapping);
  // The open rollout's switch-point list is refilled (nothing while no rollout is open).
  void RefreshSwitchPointList();
  SwitchPointRollout* GetSwitchPointRollout() const { return swRollout_; }

  // cached values (valid at the last evaluated time)
  float LensDistortionFraction() const { return lens_; }
  float FalloffFraction() const { return falloff_; }
  int RecalcNormal() const { return recalcNormal_; }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class SWPointRestore;
  friend class CamModNotifications;
  // Draws (gw) or measures (box) the range volumes; false when the node shows none.
  bool DrawRanges(TimeValue t, INode* node, GraphicsWindow* gw, Box3* box);

  IParamBlock2* block_ = nullptr;
  std::vector<Zvr3PerspectiveSWPoint*> points_;
  SwitchPointRollout* swRollout_ = nullptr;
  int current_ = 0;
  Interval cacheValid_;
  float falloff_ = 0, lens_ = 0;
  int recalcNormal_ = 0;
  float startOffset_[2] = {0, 0};
  std::vector<SWPointEntry> values_;
};

// The undo record of one replacement of a camera modifier's switch-point list.
class SWPointRestore : public RestoreObj {
 public:
  ~SWPointRestore() override = default;
  void Fill(bool hold, Zvr3PerspectiveCamMod* mod, const std::vector<Zvr3PerspectiveSWPoint*>& list,
            int index);
  void Apply(ReferenceHolder& list, int index);
  void Restore(int isUndo) override { Apply(oldList_, oldIndex_); }
  void Redo() override { Apply(newList_, newIndex_); }
  MSTR Description() override { return _T("SWPointRestore"); }

 private:
  Zvr3PerspectiveCamMod* mod_ = nullptr;
  ReferenceHolder modHolder_;
  ReferenceHolder oldList_;
  int oldIndex_ = 0;
  ReferenceHolder newList_;
  int newIndex_ = 0;
};

// Module-wide state shared with the rollouts: the interface while a camera modifier is
// being edited, the keep-identifier flag, and the rollout's refresh hooks (empty until a
// rollout exists).
struct CamModEditState {
  Interface* ip = nullptr;
  bool keepIdString = false;
  std::function<void(Zvr3PerspectiveCamMod*)> fillSwitchPointList;
  std::function<void(Zvr3PerspectiveCamMod*, TimeValue)> updateControls;
  std::function<void(Zvr3PerspectiveCamMod*)> fillObjectList;
};
CamModEditState& GetCamModEditState();
inline Interface* GetCamModEditInterface() { return GetCamModEditState().ip; }

// The four corners of a key's cross-section in camera space, in outline order.
void KeyCorners(Point3 corners[4], const PerspectiveKey& key);

ClassDesc2* GetPerspectiveCamModDesc();
