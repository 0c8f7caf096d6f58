// The camera modifier's rollout (dialog 146): the objects it deforms and its switch points,
// each switch-point list change one undo step.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "frame/delay_callback.h"
#include "frame/reference_holder.h"
#include "host.h"
#include "hostui.h"
#include "iparamm2.h"

class Zvr3PerspectiveCamMod;
class Zvr3PerspectiveObjMod;

class Zvr3PerspectiveCamModDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Zvr3PerspectiveCamModDlgProc(Zvr3PerspectiveCamMod* mod) : mod_(mod) {}
  ~Zvr3PerspectiveCamModDlgProc() override;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue t) override { UpdateControls(t); }

  void UpdateControls(TimeValue t);
  void FillSwitchPointList();
  void FillObjectList();

  // switch-point list operations, each one undo step
  void MoveSwitchPoint(bool down);
  void DeleteSwitchPoint();
  void DuplicateSwitchPoint();

  Zvr3PerspectiveCamMod* GetCamMod() const { return mod_; }
  HWND GetHWnd() const { return hwnd_; }

 private:
  void MakeImage(int button, int image, int mask, HIMAGELIST& list);

  Zvr3PerspectiveCamMod* mod_;
  HWND hwnd_ = nullptr;
  HIMAGELIST upImages_ = nullptr;
  HIMAGELIST downImages_ = nullptr;
};

// The open rollout of the camera modifier, none while none is open.
Zvr3PerspectiveCamModDlgProc* GetCamModDlgProc(Zvr3PerspectiveCamMod* mod);

// The object modifier on node bound to mod and cameraNode, none without one.
Zvr3PerspectiveObjMod* FindPerspectiveObjMod(INode* node, Zvr3PerspectiveCamMod* mod, INode* cameraNode);
// Whether node is bound; for a group head, whether every member (or the first member only)
// is, member groups checked the same way.
bool AllGroupMembersBound(INode* node, Zvr3PerspectiveCamMod* mod, INode* cameraNode, bool everyMember);
// The nodes the object list shows, depth first from node: bound nodes, and closed groups
// all of whose members are bound in place of their members.
void CollectBoundNodes(std::vector<INode*>& list, INode* node, Zvr3PerspectiveCamMod* mod, INode* cameraNode);

// The select-by-name filters of the rollout's add and remove buttons: nonzero shows the
// node. Without a camera modifier every node is hidden.
int FilterAddableNode(INode* node, Zvr3PerspectiveCamMod* mod, INode* cameraNode);
int FilterRemovableNode(INode* node, Zvr3PerspectiveCamMod* mod, INode* cameraNode);
// What the add and remove buttons do with the chosen nodes once their dialog has closed:
// bind every node (a group head's members in its place) not yet bound, or take every bound
// object modifier off them; one undo step each.
void AddBoundObjects(Zvr3PerspectiveCamMod* mod, INode* cameraNode, std::vector<INode*> nodes);
void RemoveBoundObjects(Zvr3PerspectiveCamMod* mod, INode* cameraNode, std::vector<INode*> nodes);

// The add and remove buttons' select-by-name dialogs: they offer the nodes the filters show
// and post the chosen nodes to the hidden window, since binding edits other nodes' stacks
// while the dialog and the rollout are still in their message handling.
class PersCamObjectPickCallback : public HitByNameDlgCallback {
 public:
  // remove: the remove button's dialog.
  PersCamObjectPickCallback(Zvr3PerspectiveCamModDlgProc* dlg, bool remove)
      : dlg_(dlg), remove_(remove) {}
  const TCHAR* dialogTitle() override;
  const TCHAR* buttonText() override;
  BOOL useFilter() override { return TRUE; }
  int filter(INode* node) override;
  BOOL useProc() override { return TRUE; }
  void proc(std::vector<INode*>& nodes) override;
  BOOL showHiddenAndFrozen() override { return TRUE; }

 private:
  Zvr3PerspectiveCamModDlgProc* dlg_;
  bool remove_;
};

// Binds (add) or unbinds (delete) the chosen nodes once the dialog has returned, then makes
// the camera modifier the edited object again. The modifier, its camera node and the chosen
// nodes are held through references: what was deleted meanwhile is skipped, and without
// the modifier nothing happens.
class ObjectAddDelayCallback : public DelayCallback {
 public:
  ObjectAddDelayCallback(Zvr3PerspectiveCamMod* mod, const std::vector<INode*>& nodes);
  void Run() override;

 protected:
  // Whether the modifier is still there; mod, camera node and the nodes still there.
  bool Take(Zvr3PerspectiveCamMod*& mod, INode*& cameraNode, std::vector<INode*>& nodes);
  void Finish(Zvr3PerspectiveCamMod* mod, INode* cameraNode);
  ReferenceHolder refs_;  // 0 the modifier, 1 the camera node, then the chosen nodes
  bool hadCamera_ = false;
};

class ObjectDeleteDelayCallback : public ObjectAddDelayCallback {
 public:
  using ObjectAddDelayCallback::ObjectAddDelayCallback;
  void Run() override;
};
