// What the host offers windows that draw themselves: its interface colours, its fixed font,
// its sunken frame and cursors, and the receiver of the Delete key.
#pragma once

#include "hostapi.h"

// Told by the host about one event (the Delete key, while registered as its receiver).
class HOSTAPI EventUser {
 public:
  virtual ~EventUser();
  virtual void Notify() = 0;
};

// The host's interface colours by id. Changing one broadcasts NOTIFY_COLOR_CHANGE.
constexpr int HOSTCOLOR_BACKGROUND = 0;
constexpr int HOSTCOLOR_TEXT = 1;
class HOSTAPI IColorManager {
 public:
  virtual ~IColorManager();
  virtual COLORREF GetColor(int id) = 0;
  virtual void SetColor(int id, COLORREF color) = 0;
  // Back to the host's own colours (broadcasts when anything changed).
  virtual void ResetColors() = 0;
};
HOSTAPI IColorManager* ColorMan();

// A frame one pixel wide, sunken (in) or raised, around r.
HOSTAPI void WhiteRect3D(HDC hdc, RECT r, BOOL in);
// The host's small font for hints and labels; owned by the host.
HOSTAPI HFONT GetFixedFont();

// Host cursors by number; 6 is the horizontal move cursor. Unknown numbers give the arrow.
constexpr int SYSCUR_MOVE_HORIZONTAL = 6;
HOSTAPI HCURSOR GetSysCursor(int id);
