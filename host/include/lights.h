// Lights: the scene objects a light node holds, and the per-frame light descriptions the
// renderer hands to shading through ShadeContext::Light.
#pragma once

#include "ref.h"
#include "shadectx.h"

// One light as shading sees it during a frame. Illuminate answers whether the light reaches
// the sample; with sc.shadow set, occluded samples read shadowed, so a caller can evaluate a
// light with and without shadows by switching sc.shadow.
class HOSTAPI LightDesc {
 public:
  virtual ~LightDesc();
  virtual BaseInterface* GetInterface(Interface_ID id) { return nullptr; }
  virtual void DeleteThis() {}
  virtual INT_PTR Execute(int cmd, ULONG_PTR a1 = 0, ULONG_PTR a2 = 0, ULONG_PTR a3 = 0) {
    return 0;
  }
  // normal: the camera-space surface normal to light. Outputs: colour arriving, unit
  // direction from the sample towards the light, N·L, and the diffuse coefficient.
  virtual BOOL Illuminate(ShadeContext& sc, Point3& normal, Color& color, Point3& dir,
                          float& dot_nl, float& diffuseCoef) {
    return FALSE;
  }
  // Camera-space position (directional lights: a point far back along their direction).
  virtual Point3 LightPosition() { return Point3(0, 0, 0); }

  BOOL affectDiffuse = TRUE;
  BOOL affectSpecular = TRUE;
  BOOL ambientOnly = FALSE;
  DWORD extra = 0;
};

constexpr Class_ID OMNI_LIGHT_CLASS_ID(0x5A480203, 0);
constexpr Class_ID SPOT_LIGHT_CLASS_ID(0x5A480204, 0);
constexpr Class_ID DIR_LIGHT_CLASS_ID(0x5A480205, 0);

enum LightType { LIGHT_OMNI = 0, LIGHT_SPOT = 1, LIGHT_DIRECTIONAL = 2 };

// A light object held by a node. Spots and directional lights shine along the node's local
// -Z, as cameras look.
class HOSTAPI GenLight : public ReferenceTarget {
 public:
  SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
  virtual LightType Type() const = 0;

  // reference maker
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  bool on = true;
  Color color{1, 1, 1};
  float intensity = 1.0f;
  bool castShadows = true;
  // Offset along the normal before a shadow ray leaves the surface, in world units.
  float shadowBias = 0.001f;
  bool affectDiffuse = true;
  bool affectSpecular = true;
  // The light adds its colour to the ambient light and nothing else.
  bool ambientOnly = false;
  // Spots: full light inside the hotspot cone, fading to none at the falloff cone
  // (full angles, degrees).
  float hotspot = 43.0f;
  float falloff = 45.0f;

 protected:
  void CopyTo(GenLight* to) const;
};

class HOSTAPI OmniLight : public GenLight {
 public:
  Class_ID ClassID() override { return OMNI_LIGHT_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Omni"); }
  LightType Type() const override { return LIGHT_OMNI; }
  ReferenceTarget* Clone(RemapDir& remap) override;
};

class HOSTAPI SpotLight : public GenLight {
 public:
  Class_ID ClassID() override { return SPOT_LIGHT_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Spot"); }
  LightType Type() const override { return LIGHT_SPOT; }
  ReferenceTarget* Clone(RemapDir& remap) override;
};

class HOSTAPI DirectLight : public GenLight {
 public:
  Class_ID ClassID() override { return DIR_LIGHT_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Directional"); }
  LightType Type() const override { return LIGHT_DIRECTIONAL; }
  ReferenceTarget* Clone(RemapDir& remap) override;
};
