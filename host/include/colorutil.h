// Colour-space conversion and smooth noise shared by maps and shaders.
#pragma once

#include "hmath.h"

// Smooth one-dimensional gradient noise: 0 at every integer, about -1..1 in between,
// continuous in value and slope, and the same on every run and thread.
HOSTAPI float noise1(float x);
// The same kind of noise over three dimensions.
HOSTAPI float noise3(const Point3& p);

// RGB to hue, saturation and value, each 0..1, returned as Color(h, s, v). Greys have
// hue 0 and saturation 0; hue runs red 0, green 1/3, blue 2/3.
HOSTAPI Color RGBtoHSV(const Color& rgb);
// The inverse: hsv is Color(h, s, v). Hue wraps (1.25 is 0.25); saturation and value are
// used as given, so the caller clamps them when it wants 0..1 results.
HOSTAPI Color HSVtoRGB(const Color& hsv);
