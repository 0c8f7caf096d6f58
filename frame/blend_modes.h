// The sixteen colour blend modes of brushes, zones, maps and the toon material.
#pragma once

#include <windows.h>

#include "hmath.h"

// The index that parameter blocks store and blend combo boxes show, in this order.
enum BlendMode {
  BLENDMODE_NORMAL,
  BLENDMODE_ADD,
  BLENDMODE_SUBTRACT,
  BLENDMODE_MULTIPLY,
  BLENDMODE_SCREEN,
  BLENDMODE_OVERLAY,
  BLENDMODE_HARDLIGHT,
  BLENDMODE_SOFTLIGHT,
  BLENDMODE_DARKEN,
  BLENDMODE_LIGHTEN,
  BLENDMODE_DIFFERENCE,
  BLENDMODE_EXCLUSION,
  BLENDMODE_HUE,
  BLENDMODE_SATURATION,
  BLENDMODE_COLOR,
  BLENDMODE_LUMINOSITY,
  BLENDMODE_COUNT
};

// The code the blend functions take; each is also the string id of the mode's name. Soft
// and hard light are coded in the other order than they are listed.
enum BlendModeCode {
  BLENDCODE_NORMAL = 50,
  BLENDCODE_ADD = 51,
  BLENDCODE_SUBTRACT = 52,
  BLENDCODE_MULTIPLY = 53,
  BLENDCODE_SCREEN = 54,
  BLENDCODE_OVERLAY = 55,
  BLENDCODE_SOFTLIGHT = 56,
  BLENDCODE_HARDLIGHT = 57,
  BLENDCODE_DARKEN = 58,
  BLENDCODE_LIGHTEN = 59,
  BLENDCODE_DIFFERENCE = 60,
  BLENDCODE_EXCLUSION = 61,
  BLENDCODE_HUE = 62,
  BLENDCODE_SATURATION = 63,
  BLENDCODE_COLOR = 64,
  BLENDCODE_LUMINOSITY = 65
};

// The code of a stored index; 0 for an index outside the table, which every blend function
// treats as no blend.
int BlendModeCode(int index);

// Adds the 16 mode names in index order, so a list index is the stored index.
void FillBlendModeCombo(HWND combo);

// Replaces base by its blend with blend under the mode code; other codes leave it. Nothing
// is clamped.
void BlendColor(Color& base, const Color& blend, int code);
// base + (BlendColor(base, blend, code) - base) * amount, per component.
void BlendColorAmount(Color& base, const Color& blend, float amount, int code);
