// The polygon editor: a modeless dialog over the advanced-settings rollout that draws the
// highlight-design outline inside the unit circle and edits its nodes and bezier handles
// with the mouse; and the "hi_" ini keys that store a shape as a named preset.
#pragma once

#include <windows.h>

#include <vector>

#include "iparamm2.h"
#include "materials/toon/polygon_ctrl.h"

class IniHandler;
class MemIniHandler;

// A point of the shape plane: x right, y down; the centre is the origin.
struct PolyVec {
  float x = 0.0f, y = 0.0f;
};

class KvPolygonCtrlDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit KvPolygonCtrlDlgProc(KvPolygonCtrl* ctrl);
  ~KvPolygonCtrlDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hwnd, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;
  void Update(TimeValue) override {}

  // The block changed: rebuild the screen points and redraw (not while tables differ).
  void Refresh();

  // geometry; false when there is no usable square (too small an area draws nothing)
  struct Square {
    int left, top, right, bottom;  // inclusive corners
    int sx, sy;                    // integer midpoints
    float e;                       // pixels per plane unit
  };
  bool GetDrawSquare(Square& sq) const;
  bool UpdateScreenPoints();
  POINT PlaneToClient(const Square& sq, PolyVec v) const;
  PolyVec ClientToPlane(const Square& sq, POINT p) const;
  int HitTestNode(POINT p);
  // The handle code: N + i the in-handle of node i, 2N + i its out-handle; -1 for none.
  int HitTestHandle(POINT p);

  // selection
  void SelectAtPoint(POINT p, int phase, bool ctrl);
  void SelectInRect(POINT a, POINT b, bool ctrl);

  // edit operations (block written at time 0; the caller holds undo)
  void DragNodes();
  bool CommitNodeDrag();
  void DragHandle();
  bool CommitHandleDrag();
  void AddNodeAt(POINT p, int type);
  // Points as (angle, radius).
  void InsertNodes(const std::vector<PolyVec>& polar, int type);
  void DeleteNodes(const std::vector<int>& indices);
  void DeleteSelected();
  void SetNodeType(const std::vector<bool>& selection, int type);
  void ClampHandles();
  void ResetShape();

  // inspection
  HWND GetHWnd() const { return hwnd_; }
  const RECT& DrawArea() const { return area_; }
  const std::vector<bool>& Selection() const { return selection_; }
  void SetSelection(const std::vector<bool>& s) { selection_ = s; }
  const std::vector<POINT>& ScreenPoints() const { return screen_; }
  int GetNewNodeType() const { return newNodeType_; }
  bool Dragging() const { return nodeDrag_ || handleDrag_ || rubberBand_; }

 private:
  int NodeCount() const { return ctrl_ ? ctrl_->GetNodeCount() : 0; }
  bool TablesConsistent() const;
  PolyVec BlockPos(int i) const;
  PolyVec DisplayPos(int i) const;
  PolyVec DisplayIn(int i) const;
  PolyVec DisplayOut(int i) const;
  bool Selected(int i) const { return i >= 0 && i < int(selection_.size()) && selection_[i]; }
  void EnsureSelectionSize();
  void Invalidate();
  void Paint();
  void PlacePanel();
  void OnCommand(int id);
  void OnMouse(UINT message, WPARAM wParam, POINT p);
  void DropDrag();

  HWND hwnd_ = nullptr;
  KvPolygonCtrl* ctrl_;
  std::vector<POINT> screen_;
  bool stale_ = true;
  int screenCount_ = 0;
  std::vector<PolyVec> dragCopy_;  // (angle, radius) per node
  std::vector<PolyVec> work_;      // start, target, trial, in, out: N each
  std::vector<bool> selection_;
  bool clickHandled_ = false;
  int hitIndex_ = -1;
  POINT press_{0, 0};
  POINT current_{0, 0};
  bool rubberBand_ = false;
  bool handleDrag_ = false;
  bool nodeDrag_ = false;
  bool reload_ = false;
  int dragCode_ = -1;
  PolyVec dragVec_;
  bool handleMoved_ = false;  // a handle drag step ran since the press
  HDC memDC_ = nullptr;
  HBITMAP memBitmap_ = nullptr;
  int memW_ = 0, memH_ = 0;
  RECT area_{0, 0, 0, 0};
  int newNodeType_ = kPolyCorner;
};

// The in-memory highlight-design presets "\zevrin3_preset_hidesign.txt", read with the module.
MemIniHandler& GetHiDesignPresets();
// A shape as "hi_" keys: hi_num, then per node angle, radius, type and both handles.
void WritePolygonShape(const wchar_t* section, KvPolygonCtrl* ctrl, IniHandler* handler = nullptr);
// Reads a shape; false without hi_num, with a count outside 3..1024 (shape unchanged), or
// when a node key is missing (nodes read so far kept, the rest corners of the reset).
bool ReadPolygonShape(const wchar_t* section, KvPolygonCtrl* ctrl, IniHandler* handler = nullptr);
