// The perspective object modifier: a world-space modifier on each object a perspective
// camera modifier deforms. It holds that camera modifier and its camera node and hands the
// object to it; after clones and merges it re-binds by the camera modifier's identifier.
#pragma once

#include "host.h"
#include "iparamm2.h"
#include "iparamb2.h"

class Zvr3PerspectiveCamMod;

constexpr Class_ID PERSPECTIVE_OBJ_CLASS_ID(0x7d1805b3, 0x648d51ea);

enum PerspectiveObjParam : ParamID { kPoCameraNode = 0 };
enum PerspectiveObjRef { kPoRefBlock = 0, kPoRefCamMod = 1, kPoNumRefs = 2 };

class Zvr3PerspectiveObjMod : public WSModifier {
 public:
  Zvr3PerspectiveObjMod();
  ~Zvr3PerspectiveObjMod() override;

  // animatable
  void DeleteThis() override { delete this; }
  void GetClassName(MSTR& s) override;
  SClass_ID SuperClassID() override { return WSM_CLASS_ID; }
  Class_ID ClassID() override { return PERSPECTIVE_OBJ_CLASS_ID; }
  int NumSubs() override { return kPoNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  MSTR SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override {
    return block_ && block_->ID() == id ? block_ : nullptr;
  }

  // reference maker
  int NumRefs() override { return kPoNumRefs; }
  RefTargetHandle GetReference(int i) override;
  ReferenceTarget* Clone(RemapDir& remap) override;

  // modifier
  Interval LocalValidity(TimeValue t) override;
  ChannelMask ChannelsUsed() override { return CHANNEL_MASK_TOPOLOGY | CHANNEL_MASK_GEOMETRY; }
  ChannelMask ChannelsChanged() override { return CHANNEL_MASK_TOPOLOGY | CHANNEL_MASK_GEOMETRY; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  Class_ID InputType() override { return defObjectClassID; }
  void BeginEditParams(Interface* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(Interface* ip, ULONG flags, Animatable* next) override;
  const TCHAR* GetObjectName() override;

  // own operations
  INode* GetCameraNode();
  Zvr3PerspectiveCamMod* GetCamMod() const { return camMod_; }
  void BindCameraModifier(Zvr3PerspectiveCamMod* camMod, INode* cameraNode);
  void RebindCameraModifier();

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  IParamBlock2* block_ = nullptr;
  Zvr3PerspectiveCamMod* camMod_ = nullptr;
};

// The interface while an object modifier is being edited (one for all of them).
Interface*& ObjModEditInterface();

// The object modifier's rollout (dialog 148): the bound camera's name and a button that
// opens the bound camera modifier.
class Zvr3PerspectiveObjModDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Zvr3PerspectiveObjModDlgProc(Zvr3PerspectiveObjMod* mod) : mod_(mod) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  void UpdateCameraName();

 private:
  Zvr3PerspectiveObjMod* mod_;
  HWND hwnd_ = nullptr;
};

ClassDesc2* GetPerspectiveObjModDesc();
