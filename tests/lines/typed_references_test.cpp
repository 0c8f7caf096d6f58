// The line classes' slots that hold typed pointers take only their own kind of object:
// anything else is refused, the slot keeps what it had, and a scene file that offers it
// fails to load. (Line sets, brushes and brush details keep any target and check each read.)
#include <gtest/gtest.h>

#include "frame/reference_holder.h"
#include "host.h"
#include "iparamb2.h"
#include "lines/brush.h"
#include "lines/line_effect.h"
#include "lines/lineset.h"
#include "lines/mtl_line.h"
#include "scene_file_bytes.h"
#include "scenefile.h"

namespace {

struct TypedReferences : testing::Test {
  void SetUp() override { holder.SetNumRefs(16); }
  void TearDown() override {
    holder.SetNumRefs(0);
    theHold.ClearUndoStack();
  }
  // An object of the class, kept alive by the fixture.
  ReferenceTarget* Make(SClass_ID sclass, const Class_ID& id) {
    auto* made = dynamic_cast<ReferenceTarget*>(GetClassRegistry().Create(sclass, id));
    EXPECT_NE(made, nullptr);
    holder.ReplaceReference(held++, made);
    return made;
  }
  ReferenceHolder holder;
  int held = 0;
};

TEST_F(TypedReferences, SlotsRefuseOtherClassesAndKeepTheirTargets) {
  ReferenceTarget* line = Make(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID);
  ReferenceTarget* mtlLine = Make(MATERIAL_CLASS_ID, ZVR3_MTLLINE_CLASS_ID);
  ReferenceTarget* lineset = Make(REF_TARGET_CLASS_ID, ZVR3_LINESET_CLASS_ID);
  ReferenceTarget* brush = Make(TEXMAP_CLASS_ID, BRUSH_CLASS_ID);
  ReferenceTarget* material = Make(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID);
  ReferenceTarget* checker = Make(TEXMAP_CLASS_ID, CHECKER_CLASS_ID);
  ReferenceTarget* brushBlock = brush->GetReference(kBrushRefBasic);
  ASSERT_TRUE(material && checker && brushBlock);
  // The block of a second effect is of the right kind.
  ReferenceTarget* other = Make(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID);
  auto AnotherEffectBlock = [&] { return other->GetReference(0); };

  struct Case {
    const char* slot;
    ReferenceTarget* maker;
    int ref;
    ReferenceTarget* offered;
    bool taken;
  } cases[] = {
      {"effect block <- material", line, 0, material, false},
      {"effect block <- brush block", line, 0, brushBlock, false},
      {"effect line set <- map", line, 1, checker, false},
      {"effect block <- its own kind", line, 0, AnotherEffectBlock(), true},
      {"sub-material block <- brush block", mtlLine, kMlRefBlock, brushBlock, false},
      {"sub-material list <- material", mtlLine, kMlRefVisibleMtls, material, false},
      {"sub-material list <- line set", mtlLine, kMlRefMaskObjects, lineset, false},
  };
  for (const Case& c : cases) {
    ReferenceTarget* before = c.maker->GetReference(c.ref);
    const RefResult r = c.maker->ReplaceReference(c.ref, c.offered);
    if (c.taken) {
      EXPECT_EQ(r, REF_SUCCEED) << c.slot;
      EXPECT_EQ(c.maker->GetReference(c.ref), c.offered) << c.slot;
    } else {
      EXPECT_EQ(r, REF_FAIL) << c.slot;
      EXPECT_EQ(c.maker->GetReference(c.ref), before) << c.slot;
    }
  }
}

TEST_F(TypedReferences, AFileOfferingAnotherClassFailsToLoad) {
  // A line effect whose block slot names a standard material.
  const std::string bytes = SceneFileBytes(
      {{RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID, {1}, ""},
       {MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID, {-1}, ""}},
      {0});
  std::vector<ReferenceTarget*> roots;
  std::wstring error;
  EXPECT_FALSE(LoadReferenceGraph(bytes, roots, &error));
  EXPECT_NE(error.find(L"object 0 (class 0x1090, 0x20101757, 0x0814032e) refused object 1 "
                       L"(class 0xc00, 0x5a480001, 0x00000000) as its reference 0"),
            std::wstring::npos)
      << std::string(error.begin(), error.end());
  EXPECT_TRUE(roots.empty());
}

}  // namespace
