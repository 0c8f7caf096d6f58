// The normal-copy modifier: copies a picked node's normals into the modified object's
// specified normals and/or one of its map channels, each blended with the object's own.
#pragma once

#include <functional>
#include <vector>

#include "host.h"
#include "iparamb2.h"
#include "setting_doubts.h"

constexpr Class_ID NORMCPY_CLASS_ID(0x064f0b1e, 0x4b5729ab);

enum NormcpyParam : ParamID {
  kNcNode = 0,
  kNcGeomEnable = 1,
  kNcGeomBlend = 2,
  kNcMapchEnable = 3,
  kNcMapchBlend = 4,
  kNcMapchChannel = 5,
  kNcDispGeomEnable = 6,
  kNcDispMapchEnable = 7,
  kNcDispLength = 8,
};

enum : unsigned short { kNcBaseChunk = 0x1000 };

// What one evaluation reports per modifier context.
enum NormcpyStatus { kNcNotEvaluated = 0, kNcNoSource = 1, kNcCopyFailed = 2, kNcCopied = 3 };

// The source's normals, valid over the source object's validity.
struct NormalCopyData {
  enum Kind { kNone = 0, kMesh = 1, kPoly = 2 };
  int kind = kNone;
  MeshNormalSpec meshNormals;
  MNNormalSpec polyNormals;
  Interval validity;  // empty: nothing cached

  ~NormalCopyData();
  void Reset();
  void Update(TimeValue t, const ObjectState& source);
};

class LocalDisplayData : public LocalModData {
 public:
  LocalModData* Clone() override { return new LocalDisplayData(); }
  int dispGeom = 0;
  int dispMapch = 0;
  int status = kNcNotEvaluated;
};

// The copy's steps; each member of a family differs only in how faces and corners are read.
// Target normal id -> source normal id, walking both corner sequences in parallel.
bool MatchNormalIds(const MeshNormalSpec& source, const MeshNormalSpec& target, std::vector<int>& map);
bool MatchNormalIds(const MNNormalSpec& source, const MeshNormalSpec& target, std::vector<int>& map);
bool MatchNormalIds(const MeshNormalSpec& source, const MNNormalSpec& target, std::vector<int>& map);
bool MatchNormalIds(const MNNormalSpec& source, const MNNormalSpec& target, std::vector<int>& map);
// out[t] = n + (m - n) * blend for every mapped target normal t (once each), out being the
// target's own normals when null; marks the corners specified and every normal explicit.
// Consumes the map.
bool BlendNormals(const MeshNormalSpec& source, MeshNormalSpec& target, std::vector<int>& map, float blend, Point3* out = nullptr);
bool BlendNormals(const MNNormalSpec& source, MeshNormalSpec& target, std::vector<int>& map, float blend, Point3* out = nullptr);
bool BlendNormals(const MeshNormalSpec& source, MNNormalSpec& target, std::vector<int>& map, float blend, Point3* out = nullptr);
bool BlendNormals(const MNNormalSpec& source, MNNormalSpec& target, std::vector<int>& map, float blend, Point3* out = nullptr);
// Gives the channel the target normals' topology (one map vertex per normal); answers its
// vertices, or null when the channel cannot be prepared.
Point3* PrepareMeshMapChannel(Mesh& mesh, int channel, MeshNormalSpec& normals);
Point3* PreparePolyMapChannel(MNMesh& mesh, int channel, MNNormalSpec& normals);

class Zvr3NormcpyMod : public Modifier, public ISettingDoubts {
 public:
  Zvr3NormcpyMod();
  ~Zvr3NormcpyMod() override;

  // animatable
  void DeleteThis() override { delete this; }
  void GetClassName(MSTR& s) override;
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return NORMCPY_CLASS_ID; }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? block_ : nullptr; }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override {
    return block_ && block_->ID() == id ? block_ : nullptr;
  }

  // reference maker
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block_ : nullptr; }
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                             RefMessage message, bool propagate) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // modifier
  Interval LocalValidity(TimeValue t) override;
  ChannelMask ChannelsUsed() override { return 7; }
  ChannelMask ChannelsChanged() override { return 7; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  Class_ID InputType() override { return mapObjectClassID; }
  void BeginEditParams(Interface* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(Interface* ip, ULONG flags, Animatable* next) override;
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags, ModContext* mc) override;
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box, ModContext* mc) override;
  const TCHAR* GetObjectName() override;

  NormalCopyData* GetCache() { return cache_; }

  // setting doubts: a node the copy fails on at the first frame, and why
  void SettingDoubts(std::vector<MSTR>& doubts) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0) block_ = dynamic_cast<IParamBlock2*>(target);
  }

 private:
  // The copy itself; ModifyObject shows its status afterwards, whichever way it ended.
  void CopyNormals(TimeValue t, ModContext& mc, ObjectState* os);
  // Draws (gw) or measures (box) what Display shows; false when nothing is shown.
  bool DrawCopied(TimeValue t, INode* node, ModContext* mc, GraphicsWindow* gw, Box3* box);

  IParamBlock2* block_ = nullptr;
  NormalCopyData* cache_ = nullptr;
  std::vector<int> indexMap_;
};

// The module-wide editing state the rollout shares: the interface while a normal-copy
// modifier is open for editing, the edited modifier, and the rollout's refresh hooks
// (empty until a rollout exists).
struct NormcpyEditState {
  Interface* ip = nullptr;
  Zvr3NormcpyMod* edited = nullptr;
  std::function<void()> updateStatusText;
  std::function<void(TimeValue)> updateControls;
};
NormcpyEditState& GetNormcpyEditState();

ClassDesc2* GetNormcpyModDesc();
