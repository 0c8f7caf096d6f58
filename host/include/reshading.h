// Reshading: a renderer that shades a pixel again later (after a light changes, say) first
// asks each shader to keep what it cannot recompute cheaply in the pixel's fragment, then
// hands the fragment back so the shader can read its entries in the same order.
#pragma once

#include "hmath.h"

class ShadeContext;

// The values one pixel keeps between shading passes: a list of channels, written in
// pre-shading and read back in post-shading in the same order.
class ReshadeFragment {
 public:
  virtual ~ReshadeFragment() {}
  virtual int NumChannels() const = 0;
  // Appends a point and answers its index.
  virtual int AddPointChannel(const Point3& p) = 0;
  // The point at index i; the origin when i is outside the list.
  virtual Point3 GetPointChannel(int i) const = 0;
};

// The requirement bits a shader answers.
enum ReshadeNeed {
  kReshadeNone = 0,
  kReshadeNeedsPreShade = 1,
};

// A shader that takes part in reshading derives from this besides its shader class.
class IReshading {
 public:
  virtual ~IReshading() {}
  // A combination of ReshadeNeed bits.
  virtual int GetReshadeRequirements() { return kReshadeNone; }
  // First pass: appends the shader's entries to the fragment.
  virtual void PreShade(ShadeContext& sc, ReshadeFragment& fragment) {}
  // Later pass: channel is the index of the shader's first entry; on return it is the
  // index just past the shader's last entry, where the next shader's entries start.
  virtual void PostShade(ShadeContext& sc, ReshadeFragment& fragment, int& channel) {}
};
