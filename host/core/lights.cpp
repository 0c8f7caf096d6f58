/*
 * GenLight holds the parameters that omni, spot and directional lights share. CopyTo copies them
 * field by field, Save writes them into one chunk in a fixed order, and Load reads them back in
 * that same order. Each light kind's Clone makes a fresh object of its own class, copies the
 * parameters into it and then passes both lights and the remap to BaseClone. During static
 * initialisation the three kinds are registered with the class registry under LIGHT_CLASS_ID.
 */
#include "lights.h"

#include "classdesc.h"
#include "host_classdesc.h"
#include "isave.h"

LightDesc::~LightDesc() = default;

namespace {
// The only chunk Save writes; Load skips the body of chunks with any other id and returns IO_OK
// for them.
enum : unsigned short { kLightChunk = 0x0540 };
}

void GenLight::CopyTo(GenLight* to) const {
  to->on = on;
  to->color = color;
  to->intensity = intensity;
  to->castShadows = castShadows;
  to->shadowBias = shadowBias;
  to->affectDiffuse = affectDiffuse;
  to->affectSpecular = affectSpecular;
  to->ambientOnly = ambientOnly;
  to->hotspot = hotspot;
  to->falloff = falloff;
}

// Flags go out as single bytes, and the field order must match Load exactly, since nothing in the
// chunk names its fields.
IOResult GenLight::Save(ISave* isave) {
  isave->BeginChunk(kLightChunk);
  isave->WriteValue(uint8_t(on));
  isave->WriteValue(color);
  isave->WriteValue(intensity);
  isave->WriteValue(uint8_t(castShadows));
  isave->WriteValue(shadowBias);
  isave->WriteValue(uint8_t(affectDiffuse));
  isave->WriteValue(uint8_t(affectSpecular));
  isave->WriteValue(uint8_t(ambientOnly));
  isave->WriteValue(hotspot);
  isave->WriteValue(falloff);
  isave->EndChunk();
  return IO_OK;
}

IOResult GenLight::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    IOResult r = IO_OK;
    if (id == kLightChunk) {
      // The five flags, in the order on, castShadows, affectDiffuse, affectSpecular, ambientOnly,
      // default to 1, 1, 1, 1, 0. A read that fails stops all later reads, so the flags not yet
      // read keep these defaults, the other fields keep their previous values, and the first
      // failing result is what ReadChunks gets back.
      uint8_t b[5] = {1, 1, 1, 1, 0};
      r = iload->ReadValue(b[0]);
      if (r == IO_OK) r = iload->ReadValue(color);
      if (r == IO_OK) r = iload->ReadValue(intensity);
      if (r == IO_OK) r = iload->ReadValue(b[1]);
      if (r == IO_OK) r = iload->ReadValue(shadowBias);
      if (r == IO_OK) r = iload->ReadValue(b[2]);
      if (r == IO_OK) r = iload->ReadValue(b[3]);
      if (r == IO_OK) r = iload->ReadValue(b[4]);
      if (r == IO_OK) r = iload->ReadValue(hotspot);
      if (r == IO_OK) r = iload->ReadValue(falloff);
      // The flags are assigned even after a failed read, from the bytes that were read or from the
      // defaults.
      on = b[0] != 0;
      castShadows = b[1] != 0;
      affectDiffuse = b[2] != 0;
      affectSpecular = b[3] != 0;
      ambientOnly = b[4] != 0;
    }
    return r;
  });
}

// The same three steps repeat for every light kind: construct, copy the parameters, then
// BaseClone.
ReferenceTarget* OmniLight::Clone(RemapDir& remap) {
  auto* l = new OmniLight();
  CopyTo(l);
  BaseClone(this, l, remap);
  return l;
}

ReferenceTarget* SpotLight::Clone(RemapDir& remap) {
  auto* l = new SpotLight();
  CopyTo(l);
  BaseClone(this, l, remap);
  return l;
}

ReferenceTarget* DirectLight::Clone(RemapDir& remap) {
  auto* l = new DirectLight();
  CopyTo(l);
  BaseClone(this, l, remap);
  return l;
}

namespace {
// The lambda runs once, during static initialisation. The descriptors are function-local statics,
// so the pointers handed to the registry stay valid for the whole run.
const bool kRegistered = [] {
  static HostClassDesc omni(LIGHT_CLASS_ID, OMNI_LIGHT_CLASS_ID, _T("Omni"), _T("OmniLight"),
                            MakeHostObject<OmniLight>);
  static HostClassDesc spot(LIGHT_CLASS_ID, SPOT_LIGHT_CLASS_ID, _T("Spot"), _T("SpotLight"),
                            MakeHostObject<SpotLight>);
  static HostClassDesc direct(LIGHT_CLASS_ID, DIR_LIGHT_CLASS_ID, _T("Directional"),
                              _T("DirectionalLight"), MakeHostObject<DirectLight>);
  GetClassRegistry().Add(&omni);
  GetClassRegistry().Add(&spot);
  GetClassRegistry().Add(&direct);
  return true;
}();
}  // namespace
