// The curve control: a reference target holding editable curves of points with tangent
// handles, evaluated through lookup tables. Created through the class registry (superclass
// REF_MAKER_CLASS_ID or REF_TARGET_CLASS_ID with CURVE_CONTROL_CLASS_ID). Its editor window
// is not part of the host core: window-related settings are only stored here.
#pragma once

#include "ref.h"
#include <vector>

class ICurveCtl;

constexpr Class_ID CURVE_CONTROL_CLASS_ID(0x14585773, 0x483a7dcf);

// Point flags; other bits are stored and handed back unchanged.
constexpr int CURVE_POINT_BEZIER = 1;  // the point's handles shape its segments
constexpr int CURVE_POINT_LOCK_X = 8;  // checked edits keep the point's x

struct CurveXY {
  float x = 0, y = 0;
  constexpr CurveXY() = default;
  constexpr CurveXY(float x_, float y_) : x(x_), y(y_) {}
  constexpr bool operator==(const CurveXY& o) const { return x == o.x && y == o.y; }
};

struct CurvePoint {
  CurveXY p;    // position
  CurveXY in;   // handle towards the previous point, relative to p
  CurveXY out;  // handle towards the next point, relative to p
  int flags = 0;
  constexpr bool operator==(const CurvePoint& o) const {
    return p == o.p && in == o.in && out == o.out && flags == o.flags;
  }
};

// One curve of a control. Points are kept in x order by checked edits; unchecked edits
// store what they are given and evaluation copes with any order.
class HOSTAPI ICurve {
 public:
  virtual ~ICurve();

  virtual int GetNumPts() = 0;
  // Keeps the first points; new points are spread from the last one to the range's end.
  virtual void SetNumPts(int n) = 0;
  // A point out of range reads as a default point.
  virtual CurvePoint GetPoint(TimeValue t, int i, Interval* valid = nullptr) = 0;
  // checkRange clamps the point into the control's ranges and between its neighbours'
  // x; notify tells the control's dependents.
  virtual void SetPoint(TimeValue t, int i, const CurvePoint& point, BOOL checkRange = TRUE,
                        BOOL notify = TRUE) = 0;
  // Replaces every point at once, unchecked: one change, one undo record inside a hold.
  virtual void SetPoints(TimeValue t, const std::vector<CurvePoint>& points,
                         BOOL notify = TRUE);
  // Inserts before index where (clamped to the ends); answers the new point's index.
  virtual int InsertPoint(int where, const CurvePoint& point) = 0;
  virtual void Delete(int i) = 0;

  // The curve's y at x: straight between corner points, cubic Bezier where a point's
  // handles apply; the end values beyond the first and last point.
  virtual float GetValue(TimeValue t, float x, Interval* valid = nullptr,
                         BOOL useLookupTable = TRUE) = 0;
  // Entries of the lookup table spanning the points' x; below 2 the curve is evaluated
  // directly.
  virtual void SetLookupTableSize(int n) = 0;
  virtual int GetLookupTableSize() = 0;

  virtual void SetEnabled(BOOL on) = 0;
  virtual BOOL IsEnabled() = 0;
  virtual void SetPenColor(COLORREF color) = 0;
  virtual COLORREF GetPenColor() = 0;
};

// Owners that shape a control's curves implement this; the control calls it for each
// owner registered with RegisterResourceMaker that derives from it.
class HOSTAPI ResourceMakerCallback {
 public:
  virtual ~ResourceMakerCallback();
  // The user reset curve curveNum to its default.
  virtual void ResetCallback(int curveNum, ICurveCtl* control) {}
  // The control grew a new curve curveNum.
  virtual void NewCurveCreatedCallback(int curveNum, ICurveCtl* control) {}
};

class HOSTAPI ICurveCtl : public ReferenceTarget {
 public:
  ~ICurveCtl() override;
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return CURVE_CONTROL_CLASS_ID; }

  // Editor flags; their meaning is the editor's, the control stores them.
  virtual void SetCCFlags(DWORD flags) = 0;
  virtual DWORD GetCCFlags() = 0;
  // rescaleKeys maps every point's x (and its handles) from the old range to the new.
  virtual void SetXRange(float min, float max, BOOL rescaleKeys = TRUE) = 0;
  virtual CurveXY GetXRange() = 0;  // (min, max)
  virtual void SetYRange(float min, float max) = 0;
  virtual CurveXY GetYRange() = 0;
  // Bit i shows curve i in the editor.
  virtual void SetDisplayMode(DWORD mask) = 0;
  virtual DWORD GetDisplayMode() = 0;

  // Never recorded for undo. New curves start as a straight line across the ranges.
  virtual void SetNumCurves(int n) = 0;
  virtual int GetNumCurves() = 0;
  virtual ICurve* GetControlCurve(int i) = 0;

  // Active: the editor is open and the curve is in use.
  virtual void SetActive(BOOL active) = 0;
  virtual BOOL IsActive() = 0;

  // editor view, stored for the editor
  virtual void SetZoomValues(float h, float v) = 0;
  virtual void GetZoomValues(float* h, float* v) = 0;
  virtual void SetScrollValues(int h, int v) = 0;
  virtual void GetScrollValues(int* h, int* v) = 0;
  // Fits the ranges into the view.
  virtual void ZoomExtents() = 0;
  virtual void SetTitle(const TCHAR* title) = 0;
  virtual MSTR GetTitle() = 0;
  // Window that receives the editor's change messages, and window the editor lives in.
  virtual void SetMessageSink(HWND sink) = 0;
  virtual HWND GetMessageSink() = 0;
  virtual void SetCustomParentWnd(HWND parent) = 0;
  virtual HWND GetCustomParentWnd() = 0;
  virtual void Redraw() = 0;

  // Owners told about new and reset curves. The control does not keep them alive: an
  // owner that is destroyed drops out of the list.
  virtual void RegisterResourceMaker(ReferenceMaker* maker) = 0;
  virtual int NumResourceMakers() = 0;
  virtual ReferenceMaker* GetResourceMaker(int i) = 0;

  // Brings every lookup table up to date for t; narrows valid (curves are not animated).
  virtual void Update(TimeValue t, Interval& valid) = 0;
};

// Curves an object lets the host shape by name: scene files set them without knowing the
// object's class. Name i stands for the first curve of control i.
class INamedCurves {
 public:
  virtual ~INamedCurves() = default;
  virtual int NumNamedCurves() = 0;
  virtual const TCHAR* NamedCurveName(int i) = 0;
  // Null while the object holds no control there.
  virtual ICurveCtl* NamedCurveControl(int i) = 0;
};

// A new control with two curves over 0..1 in x and y.
HOSTAPI ICurveCtl* NewCurveControl();
