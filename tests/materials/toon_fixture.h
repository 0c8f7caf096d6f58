// Shared pieces of the toon-material tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "frame/reference_holder.h"
#include "hold.h"
#include "host.h"
#include "isave.h"
#include "render.h"
#include "render_capture.h"
#include "scenefile.h"
#include "materials/maps/stroke_map_id.h"
#include "materials/toon/mtl_ex.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"

// Makes sure stroke maps can be created: until the module brings its own stroke map, a
// stand-in of that class answers a flat colour.
inline void EnsureStrokeClass() {
  if (GetClassRegistry().Find(TEXMAP_CLASS_ID, ZVR3_STROKE_CLASS_ID)) return;
  struct StandInStroke : Texmap {
    Class_ID ClassID() override { return ZVR3_STROKE_CLASS_ID; }
    ReferenceTarget* Clone(RemapDir& remap) override {
      auto* copy = new StandInStroke();
      copy->SetName(GetName());
      BaseClone(this, copy, remap);
      return copy;
    }
  };
  struct StandInStrokeDesc : ClassDesc2 {
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return new StandInStroke(); }
    const TCHAR* ClassName() override { return _T("stroke stand-in"); }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return ZVR3_STROKE_CLASS_ID; }
    const TCHAR* Category() override { return _T(""); }
  };
  static StandInStrokeDesc desc;
  GetClassRegistry().Add(&desc);
}

inline MSTR NameOf(ReferenceTarget* t) {
  auto* m = dynamic_cast<MtlBase*>(t);
  return m ? m->GetName() : MSTR(_T("(none)"));
}

// World y up: the toon scenes look down the z axis.
inline Matrix3 LookAt(const Point3& eye, const Point3& target) {
  return LookAtWithUp(eye, target, Point3(0, 1, 0));
}

// A toon material over a white standard material without ambient.
inline Zvr3Mtl* NewToonOverWhite() {
  auto* mtl = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  auto* white = new StdMtl();
  white->diffuse = Color(1, 1, 1);
  white->SetOwnAmbient(Color(0, 0, 0));
  mtl->SetSubMtl(0, white);
  return mtl;
}

// Tests over one toon material on a standard one, held while the test runs.
struct ToonOverStandardTest : testing::Test {
  // A fresh toon material over a new standard one that `make` sets up before it joins.
  template <class Make>
  void MakeOver(Make make) {
    mtl = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
    holder.SetRef(mtl);
    basic = new StdMtl();
    make(*basic);
    mtl->SetSubMtl(0, basic);
  }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  IParamBlock2* Block() { return mtl->GetParamBlock(0); }
  IParamBlock2* Ex() { return static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1))->GetParamBlock(0); }

  Zvr3Mtl* mtl = nullptr;
  StdMtl* basic = nullptr;
  ReferenceHolder holder;
};

using ZoneRanges = std::vector<std::pair<float, float>>;

// A toon material, kept by a new holder in holders, whose zones have these ranges, zone IDs
// 1 to 8 over and over and the greys given (the first zones).
inline Zvr3Mtl* ZonedMaterial(std::vector<std::unique_ptr<ReferenceHolder>>& holders,
                              const ZoneRanges& ranges, const std::vector<float>& greys = {}) {
  auto* m = static_cast<Zvr3Mtl*>(GetClassRegistry().Create(MATERIAL_CLASS_ID, ZVR3_MTL_CLASS_ID));
  holders.push_back(std::make_unique<ReferenceHolder>());
  holders.back()->SetRef(m);
  HoldSuspend suspend;
  std::vector<ReferenceTarget*> list;
  for (size_t i = 0; i < ranges.size(); ++i) {
    Zvr3Zone* z = m->CreateZone();
    z->SetPosMin(ranges[i].first);
    z->SetPosMax(ranges[i].second);
    z->SetZoneID(int(i % 8) + 1);
    if (i < greys.size()) z->SetColor(Color(greys[i], greys[i], greys[i]), 0);
    list.push_back(z);
  }
  m->SetZones(list);
  return m;
}

inline ZoneRanges ZoneRangesOf(Zvr3Mtl* m) {
  ZoneRanges out;
  for (int i = 0; i < m->GetZoneCount(); ++i) out.push_back({m->GetZone(i)->GetPosMin(), m->GetZone(i)->GetPosMax()});
  return out;
}

// Two zones meeting at lighting level 0.5, with hard edges.
inline void SetZonesMeetingAtHalf(Zvr3Mtl* mtl, const std::vector<ReferenceTarget*>& zones) {
  mtl->SetZones(zones);
  mtl->GetZone(0)->SetPosMax(50);
  mtl->GetZone(1)->SetPosMin(50);
  static_cast<Zvr3MtlEx*>(mtl->GetSubMtl(1))->GetParamBlock(0)->SetValue(kExZoneAntiEnable, 0, 0);
}

// A sphere of radius 10 with mtl, its equator facing a camera 40 units up the z axis and lit
// from the camera by a directional light without shadows; settings render that camera's
// view at 96 x 96 on blue. Answers the camera.
inline INode* AddLitSphereHeadOn(Mtl* mtl, RenderSettings& settings) {
  Mesh sphere;
  BuildSphereMesh(sphere, 10, 64);
  INode* node = GetCOREInterface()->CreateObjectNode(new MeshObject(sphere), _T("ball"));
  node->SetMtl(mtl);
  node->SetNodeTM(0, Matrix3::RotateX(1.5707964f));  // the equator faces the camera, not a pole
  auto* light = new DirectLight();
  light->castShadows = false;
  INode* l = GetCOREInterface()->CreateObjectNode(light, _T("light"));
  l->SetNodeTM(0, LookAt(Point3(0, 0, 500), Point3(0, 0, 0)));
  INode* camera = GetCOREInterface()->CreateObjectNode(new CameraObject(), _T("camera"));
  camera->SetNodeTM(0, LookAt(Point3(0, 0, 40), Point3(0, 0, 0)));
  settings.camera = camera;
  settings.width = settings.height = 96;
  settings.background = Color(0, 0, 1);
  return camera;
}
