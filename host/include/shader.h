// Shaders: the lighting models materials delegate to. The host offers the defaults every
// shader may keep for reflection and transmission.
#pragma once

#include "renderelements.h"

constexpr SClass_ID SHADER_CLASS_ID = 0x10B0;

class HOSTAPI Shader : public SpecialFX {
 public:
  SClass_ID SuperClassID() override { return SHADER_CLASS_ID; }

  // Reflection of mapClr (already weighted by the caller): added to the reflected light.
  virtual void ShadeReflection(ShadeContext& sc, IllumParams& ip, Color& mapClr);
  // Transmission of mapClr by amount; the lit part of the sample is attenuated by its
  // opacity, which leaves finalAttenuation at the record's opacity (1 for an opaque one).
  virtual void ShadeTransmission(ShadeContext& sc, IllumParams& ip, Color& mapClr, float amount);
};
