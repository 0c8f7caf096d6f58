// Shared pieces of the toon-material tests.
#pragma once

#include "host.h"
#include "isave.h"
#include "render.h"
#include "scenefile.h"
#include "materials/maps/stroke_map_id.h"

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

// A camera or light transform at eye, looking at target with z up.
inline Matrix3 LookAt(const Point3& eye, const Point3& target) {
  const Point3 z = Normalize(eye - target);
  const Point3 x = Normalize(CrossProd(Point3(0, 1, 0), z));
  const Point3 y = CrossProd(z, x);
  return Matrix3(x, y, z, eye);
}

// Keeps a rendered frame and the render context it was made with (without the per-frame
// instance and element lists, which end with the render).
struct Capture : RenderCallbacks {
  void FrameDone(int, TimeValue, Bitmap& bm, RenderGlobalContext& gc) override {
    image = bm;
    context = gc;
    context.SetRenderInstances(nullptr, 0);
    context.SetRenderElementMgr(nullptr);
  }
  Bitmap image;
  RenderGlobalContext context;
};
