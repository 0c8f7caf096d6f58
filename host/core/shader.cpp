/*
 * Shader hooks: reflection adds the map colour to the reflected light; transmission replaces the
 * transmitted light with the scaled map colour.
 */
#include "shader.h"

void Shader::ShadeReflection(ShadeContext&, IllumParams& ip, Color& mapClr) { ip.reflIllumOut += mapClr; }

void Shader::ShadeTransmission(ShadeContext&, IllumParams& ip, Color& mapClr, float amount) {
  ip.transIllumOut = mapClr * amount;
  ip.finalAttenuation = ip.finalOpac;
}
