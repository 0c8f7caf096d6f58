// Host-internal: the curve control's editor window (host/ui/curve_editor.cpp), which the
// control shows while it is active and has a custom parent window.
#pragma once

class ICurveCtl;

// Shows, hides or refreshes the editor of control as its state asks.
void UpdateCurveEditor(ICurveCtl* control);
// The control is going away: its editor goes with it.
void CloseCurveEditor(ICurveCtl* control);
