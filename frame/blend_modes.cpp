/*
 * Turns a stored blend index into a mode code and blends colours under that code. Callers get a
 * code from BlendModeCode and pass it to BlendColor or BlendColorAmount. BlendColor sends hue,
 * saturation, colour and luminosity through HSV, and every other mode channel by channel through
 * BlendComponent. FillBlendModeCombo lists the names in the same table order.
 */
#include "frame/blend_modes.h"

#include <algorithm>
#include <cmath>

#include "colorutil.h"
#include "frame/strings.h"
#include "resource.h"

static_assert(IDS_BLEND_NORMAL == BLENDCODE_NORMAL && IDS_BLEND_LUMINOSITY == BLENDCODE_LUMINOSITY,
              "a mode's code is the string id of its name");

namespace {

// Indexed by BlendMode, so entry 6 (hard light) holds 57 and entry 7 (soft light) holds 56.
constexpr int kCodes[BLENDMODE_COUNT] = {
    BLENDCODE_NORMAL,    BLENDCODE_ADD,        BLENDCODE_SUBTRACT, BLENDCODE_MULTIPLY,
    BLENDCODE_SCREEN,    BLENDCODE_OVERLAY,    BLENDCODE_HARDLIGHT, BLENDCODE_SOFTLIGHT,
    BLENDCODE_DARKEN,    BLENDCODE_LIGHTEN,    BLENDCODE_DIFFERENCE, BLENDCODE_EXCLUSION,
    BLENDCODE_HUE,       BLENDCODE_SATURATION, BLENDCODE_COLOR,     BLENDCODE_LUMINOSITY};

// a is the base channel and b the blend channel; an unknown code returns a unchanged.
float BlendComponent(float a, float b, int code) {
  switch (code) {
    case BLENDCODE_NORMAL: return b;
    case BLENDCODE_ADD: return a + b;
    case BLENDCODE_SUBTRACT: return a - b;
    case BLENDCODE_MULTIPLY: return a * b;
    case BLENDCODE_SCREEN: return 1 - (1 - a) * (1 - b);
    // Overlay tests the base and hard light tests the blend, with the same formula: a=0.25, b=0.8
    // gives 0.4 here.
    case BLENDCODE_OVERLAY: return a >= 0.5f ? 1 - 2 * (1 - a) * (1 - b) : 2 * a * b;
    case BLENDCODE_SOFTLIGHT: {
      const float k = 2 * b - 1;
      if (b < 0.5f) return a + k * (a - a * a);
      // 32/255: below it the square root's steep start is replaced by a cubic.
      if (a > 0.1254902f) return a + k * (std::sqrt(a) - a);
      return a + k * (a - a * a) * (3 - 8 * a);
    }
    case BLENDCODE_HARDLIGHT: return b >= 0.5f ? 1 - 2 * (1 - a) * (1 - b) : 2 * a * b;
    case BLENDCODE_DARKEN: return std::min(a, b);
    case BLENDCODE_LIGHTEN: return std::max(a, b);
    case BLENDCODE_DIFFERENCE: return std::fabs(a - b);
    case BLENDCODE_EXCLUSION: return (1 - a) * b + (1 - b) * a;
    default: return a;
  }
}

}  // namespace

int BlendModeCode(int index) {
  return index >= 0 && index < BLENDMODE_COUNT ? kCodes[index] : 0;
}

void FillBlendModeCombo(HWND combo) {
  if (!combo) return;
  for (int code : kCodes) {
    const TCHAR* name = GetString(code);
    // An entry for every mode even without its text, so list index and stored index agree.
    SendMessage(combo, CB_ADDSTRING, 0, LPARAM(name ? name : _T("")));
  }
}

void BlendColor(Color& base, const Color& blend, int code) {
  // These four codes convert both colours to HSV and rebuild from channels taken from each.
  if (code >= BLENDCODE_HUE && code <= BLENDCODE_LUMINOSITY) {
    const Color a = RGBtoHSV(base), b = RGBtoHSV(blend);
    switch (code) {
      case BLENDCODE_HUE: base = HSVtoRGB(Color(a.r, b.g, b.b)); break;
      case BLENDCODE_SATURATION: base = HSVtoRGB(Color(b.r, a.g, b.b)); break;
      case BLENDCODE_COLOR: base = HSVtoRGB(Color(a.r, a.g, b.b)); break;
      default: base = HSVtoRGB(Color(b.r, b.g, a.b)); break;
    }
    return;
  }
  // Codes outside 50..65, including the 0 that BlendModeCode gives for a bad index, leave base as
  // it is.
  if (code < BLENDCODE_NORMAL || code > BLENDCODE_LUMINOSITY) return;
  base = Color(BlendComponent(base.r, blend.r, code), BlendComponent(base.g, blend.g, code),
               BlendComponent(base.b, blend.b, code));
}

void BlendColorAmount(Color& base, const Color& blend, float amount, int code) {
  Color mixed = base;
  BlendColor(mixed, blend, code);
  // Linear mix: base 0.2, blended 0.6 and amount 0.5 give 0.4; amounts outside 0..1 extrapolate.
  base = base + (mixed - base) * amount;
}
