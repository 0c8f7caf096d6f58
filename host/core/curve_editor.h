// Host-internal: the curve control's editor window (host/ui/curve_editor.cpp), which the
// control shows while it is active: inside its custom parent window, or, without one, in a
// window of its own that making the control active opens.
#pragma once

class ICurveCtl;

// Shows, hides or refreshes the editor of control as its state asks.
void UpdateCurveEditor(ICurveCtl* control);
// The control was made active: without a custom parent its own window opens (or comes up).
void OpenCurveEditor(ICurveCtl* control);
// The size in pixels of the control's editor view; false (and the size an own window's view
// opens with) while none exists.
bool CurveEditorViewSize(ICurveCtl* control, int& w, int& h);
// The control is going away: its editor goes with it.
void CloseCurveEditor(ICurveCtl* control);
