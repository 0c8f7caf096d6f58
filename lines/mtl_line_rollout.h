// The line-functions sub-material's rollout: the block binds the switches, colours and
// amounts; this procedure adds the four object and material lists with their Add and
// Delete buttons and the enable rules between the switches and the lists.
#pragma once

#include <windows.h>

#include <vector>

#include "hostui.h"
#include "iparamm2.h"
#include "lines/mtl_line.h"
#include "lines/object_pick_callbacks.h"
#include "notify.h"

class Zvr3MtlLineDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Zvr3MtlLineDlgProc(Zvr3MtlLine* mtl) : mtl_(mtl) {}
  ~Zvr3MtlLineDlgProc() override;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The rollout shows another material.
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override { Update(t); }
  void Update(TimeValue t) override { UpdateControls(t); }
  void SetParamBlock(IParamBlock2* block) override {}

  Zvr3MtlLine* GetMtl() const { return mtl_; }
  HWND GetHWnd() const { return window_; }
  void UpdateControls(TimeValue t);
  // Refills the list box that shows reference ref (1 to 4).
  void FillList(int ref);
  void FillObjectLists();

  void AddObjects(const std::vector<INode*>& nodes, int which);
  void RemoveObjects(const std::vector<INode*>& nodes, int which);
  void PickMaterials(bool add, int which);

  static void OnSceneNotify(void* param, NotifyInfo* info);

 private:
  void Subscribe(bool on);

  Zvr3MtlLine* mtl_;
  HWND window_ = nullptr;
  bool subscribed_ = false;
};

// Select-by-name callbacks of the object lists' Add and Delete buttons; which is a
// MtlLineListKind, listed the nodes the list held when the dialog opened.
class LineMtlObjectAddCallback : public ObjectListPickCallback {
 public:
  LineMtlObjectAddCallback(Zvr3MtlLineDlgProc* proc, int which)
      : LineMtlObjectAddCallback(proc, which, false) {}
  void proc(std::vector<INode*>& nodes) override;

  int FilterNode(INode* node) override;
  std::vector<INode*>& Listed() { return listed_; }

 protected:
  LineMtlObjectAddCallback(Zvr3MtlLineDlgProc* proc, int which, bool remove)
      : ObjectListPickCallback(remove), proc_(proc), which_(which) {}
  bool IsListed(INode* node) const;

  Zvr3MtlLineDlgProc* proc_;
  int which_;
  std::vector<INode*> listed_;
};

class LineMtlObjectDeleteCallback : public LineMtlObjectAddCallback {
 public:
  LineMtlObjectDeleteCallback(Zvr3MtlLineDlgProc* proc, int which)
      : LineMtlObjectAddCallback(proc, which, true) {}
  void proc(std::vector<INode*>& nodes) override;
  int FilterNode(INode* node) override;
};

// The open rollout of a material, null when none is open for it.
Zvr3MtlLineDlgProc* FindMtlLineRollout(Zvr3MtlLine* mtl);
