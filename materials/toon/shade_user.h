// One output channel of the toon material's shading: the material itself, a material
// render element, or an element of the outside class with fixed answers. Every answer
// has a default here; a channel overrides only what differs.
#pragma once

#include "hmath.h"

constexpr Class_ID ZVR3_MTL_REND_ELEM_CLASS_ID(0x0bff63fd, 0x76f52825);
// Render elements of a separate module that take one fixed-answer channel while active.
constexpr Class_ID OUTSIDE_MTL_ELEM_CLASS_ID(0x54022254, 0x03200704);

class Zvr3MtlShadeUser {
 public:
  virtual ~Zvr3MtlShadeUser() = default;
  virtual BOOL AcceptSample(int mtlChannel, int objChannel) { return TRUE; }
  virtual float GetZoneColorWeight(int mtlChannel, int objChannel, int zone, int count, const float* weights,
                                   const int* ids) {
    return weights[zone];
  }
  virtual float GetZoneAlphaWeight(int mtlChannel, int objChannel, int zone, int count, const float* weights,
                                   const int* ids) {
    return weights[zone];
  }
  virtual BOOL UseZoneColor() { return TRUE; }
  virtual BOOL UseZoneAlpha() { return TRUE; }
  virtual BOOL UseZoneMapColor() { return TRUE; }
  virtual BOOL UseZoneMapAlpha() { return TRUE; }
  virtual BOOL UseReflectionColor() { return TRUE; }
  virtual BOOL UseStrokeColor() { return TRUE; }
  virtual BOOL UseStrokeAlpha() { return TRUE; }
  virtual BOOL UseHighlightColor() { return TRUE; }
  virtual BOOL UseHighlightAlpha() { return TRUE; }
  virtual BOOL UseBackground() { return FALSE; }
  virtual Color GetBackgroundColor() { return Color(0, 0, 0); }
};

// The channel of every active element of the outside class: colour only, alpha from the
// strokes. One stateless instance serves them all.
class Zvr3MtlShadeUserForVantor : public Zvr3MtlShadeUser {
 public:
  BOOL UseZoneAlpha() override { return FALSE; }
  BOOL UseZoneMapAlpha() override { return FALSE; }
  BOOL UseHighlightAlpha() override { return FALSE; }
  BOOL UseBackground() override { return FALSE; }
};

Zvr3MtlShadeUser* GetOutsideElementShadeUser();
