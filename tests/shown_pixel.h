// What the display shows of a window, for user-interface tests that look at pixels.
#pragma once

#include <windows.h>

#include "bitmap.h"
#include "hostui.h"

// What the display shows of a control's pixel (x, y), as 0x00BBGGRR; CLR_INVALID when its
// window cannot be captured.
inline COLORREF ShownPixel(HWND control, int x, int y) {
  HWND top = GetAncestor(control, GA_ROOT);
  Bitmap shot;
  if (!CaptureWindow(top, shot)) return CLR_INVALID;
  RECT w;
  GetWindowRect(top, &w);
  POINT origin{0, 0};
  ClientToScreen(control, &origin);
  const AColor p = shot.GetPixelColor(origin.x - w.left + x, origin.y - w.top + y);
  auto byte = [](float v) { return BYTE(int(v * 255.0f + 0.5f)); };
  return RGB(byte(p.r), byte(p.g), byte(p.b));
}
