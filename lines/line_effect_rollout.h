// The line effect's rollout in the render-effects dialog: its line sets with add, delete
// and move, the selected line set's objects and materials, the relink command, the
// line-size radios and the effect-wide settings (bound by the map).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "hostui.h"
#include "iparamm2.h"
#include "lines/line_effect.h"
#include "lines/object_pick_callbacks.h"
#include "notify.h"

class Zvr3LineDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Zvr3LineDlgProc(Zvr3Line* effect) : effect_(effect) {}
  ~Zvr3LineDlgProc() override;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The dialog shows another line effect.
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override { Update(t); }
  void Update(TimeValue t) override;
  void SetParamBlock(IParamBlock2* block) override {}

  Zvr3Line* GetEffect() const { return effect_; }
  HWND GetHWnd() const { return window_; }

  void UpdateControls(TimeValue t);
  void UpdateLineSizeRadios();
  // With reset false the selection and scroll position stay when the count is unchanged.
  void FillLinesetList(bool reset);
  void FillObjectList();
  void FillMaterialList();
  void SetLinesetSelection(const LinesetSelection& bits);

  void AddLineset();
  void DeleteLinesets();
  void MoveLinesets(bool down);
  void AddObjects(const std::vector<INode*>& nodes);
  void RemoveObjects(const std::vector<INode*>& nodes);
  void AddMaterials();
  void RemoveMaterials();
  void Relink();

  static void OnNodeNotify(void* param, NotifyInfo* info);
  static INT_PTR CALLBACK RelinkDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void InitDialog(TimeValue t);
  void Destroy();
  void SetSizeType(TimeValue t, int type);
  Zvr3Lineset* SelectedLineset();
  TimeValue Now();

  Zvr3Line* effect_;
  HWND window_ = nullptr;
  HIMAGELIST upImages_ = nullptr;
  HIMAGELIST downImages_ = nullptr;
};

// Select-by-name callbacks of the object list's add and remove buttons.
class ObjectAddCallback : public ObjectListPickCallback {
 public:
  explicit ObjectAddCallback(Zvr3LineDlgProc* proc) : ObjectAddCallback(proc, false) {}
  void proc(std::vector<INode*>& nodes) override { AddNodes(nodes); }

  int FilterNode(INode* node) override;
  virtual void AddNodes(std::vector<INode*>& nodes);

 protected:
  ObjectAddCallback(Zvr3LineDlgProc* proc, bool remove) : ObjectListPickCallback(remove), proc_(proc) {}

  Zvr3LineDlgProc* proc_;
};

class ObjectDeleteCallback : public ObjectAddCallback {
 public:
  explicit ObjectDeleteCallback(Zvr3LineDlgProc* proc) : ObjectAddCallback(proc, true) {}
  void proc(std::vector<INode*>& nodes) override { RemoveNodes(nodes); }
  int FilterNode(INode* node) override;
  virtual void RemoveNodes(std::vector<INode*>& nodes);
};

// Sizes bits to the list's row count and sets exactly the selected rows' bits.
void GetListBoxSelection(LinesetSelection& bits, HWND list);

// The relink dialog's remembered choice: 0 this effect, 1 every line effect.
int GetRelinkChoice();
void SetRelinkChoice(int choice);
