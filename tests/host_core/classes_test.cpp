/*
 * Checks that the class registry makes the host's own classes by superclass and class ID and by
 * internal name, and refuses a wrong superclass, an unknown name, a duplicate and a null
 * descriptor. It also checks how time intervals intersect and contain one another, and the core
 * interface's frame timing.
 */
#include <gtest/gtest.h>

#include "host.h"
#include "iparamb2.h"

namespace {

TEST(ClassRegistryTest, CreatesHostClassesByIdAndByInternalName) {
  ClassRegistry& reg = GetClassRegistry();
  Animatable* a = reg.Create(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ClassID(), STANDARD_MTL_CLASS_ID);
  a->DeleteThis();

  // A name lookup resolves to the same kind of class as an ID lookup; here the result must report
  // itself as a multi-material.
  Animatable* m = reg.Create(_T("Multimaterial"));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(static_cast<Mtl*>(m)->IsMultiMtl());
  m->DeleteThis();

  EXPECT_EQ(reg.Create(TEXMAP_CLASS_ID, STANDARD_MTL_CLASS_ID), nullptr) << "wrong superclass";
  EXPECT_EQ(reg.Create(_T("NoSuchClass")), nullptr);
  // Re-adding the descriptor the registry already returns for this ID is refused.
  EXPECT_FALSE(reg.Add(reg.Find(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID))) << "no duplicates";
  // A module may answer no class for one of its indices.
  const int count = reg.Count();
  EXPECT_FALSE(reg.Add(nullptr));
  EXPECT_EQ(reg.Count(), count);
}

// A scene file names each object by its class: one the registry lacks fails the whole load
// ("unknown class"). Each of the host's own, made by its ID and by its internal name.
TEST(ClassRegistryTest, HoldsEveryClassOfTheHostsOwn) {
  const struct {
    SClass_ID sclass;
    Class_ID id;
    const TCHAR* name;
  } classes[] = {
      {GEOMOBJECT_CLASS_ID, MESH_OBJECT_CLASS_ID, _T("MeshObject")},
      {GEOMOBJECT_CLASS_ID, polyObjectClassID, _T("PolyMeshObject")},
      {GEN_DERIVOB_CLASS_ID, derivObjClassID, _T("DerivedObject")},
      {CAMERA_CLASS_ID, CAMERA_OBJECT_CLASS_ID, _T("Camera")},
      {LIGHT_CLASS_ID, OMNI_LIGHT_CLASS_ID, _T("OmniLight")},
      {LIGHT_CLASS_ID, SPOT_LIGHT_CLASS_ID, _T("SpotLight")},
      {LIGHT_CLASS_ID, DIR_LIGHT_CLASS_ID, _T("DirectionalLight")},
      {BASENODE_CLASS_ID, NODE_CLASS_ID, _T("Node")},
      {MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID, _T("Standardmaterial")},
      {MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID, _T("Multimaterial")},
      {TEXMAP_CLASS_ID, CHECKER_CLASS_ID, _T("Checker")},
      {TEXMAP_CLASS_ID, IMAGEMAP_CLASS_ID, _T("ImageMap")},
      {TEXMAP_CLASS_ID, STDCUBIC_CLASS_ID, _T("ReflectRefract")},
      {REF_TARGET_CLASS_ID, REFTARGET_CONTAINER_CLASS_ID, _T("RefTargetContainer")},
      {REF_TARGET_CLASS_ID, RENDER_EFFECT_LIST_CLASS_ID, _T("RenderEffectList")},
      {REF_TARGET_CLASS_ID, RENDER_ELEMENT_MGR_CLASS_ID, _T("RenderElementMgr")},
      {PARAMETER_BLOCK2_CLASS_ID, PARAMETER_BLOCK2_OBJ_CLASS_ID, _T("ParamBlock2")},
      {CTRL_CLASS_ID, LINEAR_CONTROL_CLASS_ID, _T("LinearController")},
  };
  ClassRegistry& reg = GetClassRegistry();
  for (const auto& c : classes) {
    // Each class is made twice, once by its IDs and once by its name, and each result must carry
    // the listed class ID before it is deleted.
    for (Animatable* made : {reg.Create(c.sclass, c.id, true), reg.Create(c.name, true)}) {
      ASSERT_NE(made, nullptr) << c.name;
      EXPECT_EQ(made->ClassID(), c.id) << c.name;
      made->DeleteThis();
    }
  }
}

TEST(TimeTest, IntervalsIntersectAndContain) {
  // At 4800 ticks a second and 30 frames a second, a frame is 4800 / 30 = 160 ticks, as checked
  // below.
  EXPECT_EQ(TIME_TICKSPERSEC, 4800);
  EXPECT_TRUE(FOREVER.InInterval(123456));
  EXPECT_TRUE(NEVER.Empty());
  EXPECT_FALSE(NEVER.InInterval(0));

  Interval a(0, 100), b(50, 200), c(300, 400);
  // [0, 100] & [50, 200] keeps the overlap [50, 100]; disjoint intervals give an empty one.
  EXPECT_EQ(a & b, Interval(50, 100));
  EXPECT_TRUE((a & c).Empty());
  EXPECT_EQ(FOREVER & a, a);
  EXPECT_TRUE((NEVER & a).Empty());
  EXPECT_TRUE(a.Contains(Interval(10, 20)));
  EXPECT_FALSE(a.Contains(b));
  // Narrowing FOREVER by a, then b, equals a & b; the end 100 is inside, 101 is not.
  Interval v = FOREVER;
  v &= a;
  v &= b;
  EXPECT_EQ(v, Interval(50, 100));
  EXPECT_TRUE(v.InInterval(100));
  EXPECT_FALSE(v.InInterval(101));

  Interface* ip = GetCOREInterface();
  EXPECT_EQ(ip->GetFrameRate(), 30);
  EXPECT_EQ(ip->GetTicksPerFrame(), 160);
}

}  // namespace
