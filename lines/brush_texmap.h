// What the brush and the brush detail share as texture maps: they live in map slots so that
// the host lists and saves them like maps, but they never shade a surface.
#pragma once

#include "mtl.h"
#include "shadectx.h"

class BrushTexmap : public Texmap {
 public:
  // material base: sub-maps are always on
  int SubTexmapOn(int i) override { return 1; }

  // texture map: nothing to shade
  AColor EvalColor(ShadeContext& sc) override { return AColor(0, 0, 0, 0); }
  float EvalMono(ShadeContext& sc) override { return 0.0f; }
  Point3 EvalNormalPerturb(ShadeContext& sc) override { return Point3(0, 0, 0); }
  void GetUVTransform(Matrix3& uvtrans) override { uvtrans.IdentityMatrix(); }
  int GetTextureTiling() override { return 3; }
  int GetSlotType() override { return slotType_; }
  void InitSlotType(int type) { slotType_ = type; }
  // Neither shows a material-editor rollout of its own.
  ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }

 private:
  int slotType_ = MAPSLOT_TEXTURE;
};
