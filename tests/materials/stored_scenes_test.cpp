// Scenes stored by earlier builds, written byte by byte in each class's documented layout:
// the class's own chunks and its parameter blocks. Each must load with its lists sized and
// its values in the right parameters.
#include <gtest/gtest.h>

#include <functional>

#include "frame/reference_holder.h"
#include "hostmaps.h"
#include "lines/line_effect.h"
#include "lines/line_merge_helper.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "stored_scene.h"

namespace {

// Wraps a single value as a one-entry list, the form BlockObject takes for parameters that are not
// tables.
std::vector<PB2Value> One(const PB2Value& v) { return {v}; }

// The value of a named parameter of the object's block.
PB2Value Read(ReferenceTarget* object, const char* cls, BlockID block, const TCHAR* name, int index = 0) {
  // Left default-constructed and returned as is when the table has no parameter by that name or
  // the object has no block with that id; a null object is handled the same way, so a failed
  // lookup shows up as a value mismatch rather than a crash.
  PB2Value v;
  const StoredParam* p = StoredParamNamed(cls, block, name);
  IParamBlock2* b = object ? static_cast<Animatable*>(object)->GetParamBlockByID(block) : nullptr;
  if (!p || !b) return v;
  Interval valid = FOREVER;
  // Reads at time 0; index selects the entry of a table parameter and is ignored for plain ones.
  b->GetValue(p->id, 0, v, valid, index);
  return v;
}

// One stored-scene case: a label for the trace, a builder for the file's objects, and a check run
// on the loaded root object.
struct StoredCase {
  const char* what;
  // Built lazily inside RunCases, so each case constructs its objects only when it runs.
  std::function<std::vector<FileObject>()> scene;
  std::function<void(ReferenceTarget*)> check;
};

void RunCases(const std::vector<StoredCase>& cases) {
  for (const StoredCase& c : cases) {
    // Tags every failure inside this iteration with the case label, since all cases of a test
    // share one TEST body.
    SCOPED_TRACE(c.what);
    // Keeps the loaded root referenced while the check runs; LoadStoredScene is given it to attach
    // the root to.
    ReferenceHolder holder;
    std::wstring error;
    ReferenceTarget* root = LoadStoredScene(c.scene(), holder, error);
    // On failure the loader's wide error text is narrowed character by character for the message.
    ASSERT_NE(root, nullptr) << std::string(error.begin(), error.end());
    c.check(root);
    // Dropping the holder's reference releases the loaded graph before the next case.
    holder.SetNumRefs(0);
    // Undo records made while loading could keep objects of this case alive, so the stack is
    // emptied before the next scene loads.
    theHold.ClearUndoStack();
  }
}

// Each scene lists objects in file order. The numbers in a StoredObject's list pick entries of the
// same vector by position, one per reference slot, with -1 leaving a slot empty. The blocks follow
// as separate objects, and the optional chunk data is the class's own stream.
TEST(StoredScenes, ToonMaterialsAndMaps) {
  const std::vector<StoredCase> cases = {
      {"toon material with two zones",
       [] {
         // References 1, 2 and 3 are the three block objects and the last two slots are the zones
         // at positions 4 and 5. The check expects the 7 written in chunk 0x1000 back as the
         // G-buffer id, and a zone count of 2, matching the int in chunk 0x2000.
         return std::vector<FileObject>{
             StoredObject("Zvr3Mtl", {1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5},
                          Chunk(0x2000, Raw(int32_t(2))) + Chunk(0x1000, Raw(uint32_t(7)))),
             BlockObject("Zvr3Mtl", 0,
                         {{_T("hiSharp"), One(40)}, {_T("hiLevel"), One(70)}, {_T("shade"), One(25.0f)},
                          {_T("hiColor"), One(Color(0.5f, 0.25f, 1))},
                          {_T("zone"), std::vector<PB2Value>(2)}}),
             BlockObject("Zvr3Mtl", 1, {}),
             BlockObject("Zvr3Mtl", 2, {}),
             StoredObject("Zvr3Zone", {6}, Chunk(0x2000, Raw(int32_t(0))) + Chunk(0x1000)),
             StoredObject("Zvr3Zone", {7}, Chunk(0x2000, Raw(int32_t(0))) + Chunk(0x1000)),
             BlockObject("Zvr3Zone", 0, {{_T("posMin"), One(0.0f)}, {_T("posMax"), One(40.0f)}}),
             BlockObject("Zvr3Zone", 0, {{_T("posMin"), One(60.0f)}, {_T("posMax"), One(100.0f)}, {_T("ID"), One(3)}}),
         };
       },
       [](ReferenceTarget* root) {
         // The root is the first object in the vector; the cast proves the loader built the
         // material class and not just some reference target.
         auto* mtl = dynamic_cast<Zvr3Mtl*>(root);
         ASSERT_NE(mtl, nullptr);
         EXPECT_EQ(mtl->GetGBufID(), 7u);
         ASSERT_EQ(mtl->GetZoneCount(), 2);
         // The zone table was stored with two empty entries, so a count of 2 shows the table was
         // sized to match the loaded zones.
         EXPECT_EQ(mtl->GetParamBlock(0)->Count(kMtlZone), 2);
         EXPECT_EQ(Read(mtl, "Zvr3Mtl", 0, _T("hiSharp")).i, 40);
         EXPECT_EQ(Read(mtl, "Zvr3Mtl", 0, _T("hiLevel")).i, 70);
         // A float parameter stored as 25.0f must come back through the float member, not the int
         // one used by hiSharp.
         EXPECT_EQ(Read(mtl, "Zvr3Mtl", 0, _T("shade")).f, 25.0f);
         // A colour is stored as a Color and read back through the Point3 member of the value.
         EXPECT_EQ(Read(mtl, "Zvr3Mtl", 0, _T("hiColor")).p, Point3(0.5f, 0.25f, 1));
         // Asserted before the reads below, which go through the second zone.
         ASSERT_NE(mtl->GetZone(1), nullptr);
         // Each zone points at its own block object, positions 6 and 7, so distinct values per
         // zone show the blocks were not swapped or shared.
         EXPECT_EQ(Read(mtl->GetZone(0), "Zvr3Zone", 0, _T("posMax")).f, 40.0f);
         EXPECT_EQ(Read(mtl->GetZone(1), "Zvr3Zone", 0, _T("posMin")).f, 60.0f);
         EXPECT_EQ(Read(mtl->GetZone(1), "Zvr3Zone", 0, _T("ID")).i, 3);
       }},
      {"zone with two strokes",
       [] {
         // Slot 0 takes the block at position 1 and slot 2 the checker map at position 2, while
         // slots 1 and 3 stay empty. The map entry has no references and no class data.
         return std::vector<FileObject>{
             StoredObject("Zvr3Zone", {1, -1, 2, -1}, Chunk(0x2000, Raw(int32_t(2))) + Chunk(0x1000)),
             BlockObject("Zvr3Zone", 0,
                         {{_T("posMax"), One(80.0f)},
                          {_T("strokeEnable"), {PB2Value(1), PB2Value(0)}},
                          {_T("stroke"), std::vector<PB2Value>(2)}}),
             {TEXMAP_CLASS_ID, CHECKER_CLASS_ID, {}, ""},
         };
       },
       [](ReferenceTarget* root) {
         auto* zone = dynamic_cast<Zvr3Zone*>(root);
         ASSERT_NE(zone, nullptr);
         ASSERT_EQ(zone->GetStrokeCount(), 2);
         // Two empty stroke entries in the block must produce a stroke table of two to match the
         // stroke count.
         EXPECT_EQ(zone->GetParamBlock(0)->Count(kZoneStroke), 2);
         ASSERT_NE(zone->GetZoneSubTexmap(1), nullptr) << "the first stroke";
         // The checker reaches the zone through reference slot 2, which the zone reports as
         // sub-map 1.
         EXPECT_EQ(zone->GetZoneSubTexmap(1)->ClassID(), CHECKER_CLASS_ID);
         // The second stroke's slot was stored as -1, so it stays empty.
         EXPECT_EQ(zone->GetZoneSubTexmap(2), nullptr);
         // strokeEnable was stored per stroke as 1 then 0; reading both indices checks the order
         // survived.
         EXPECT_EQ(Read(zone, "Zvr3Zone", 0, _T("strokeEnable"), 0).i, 1);
         EXPECT_EQ(Read(zone, "Zvr3Zone", 0, _T("strokeEnable"), 1).i, 0);
       }},
      {"advanced settings",
       [] {
         // No chunk data is given, so this class loads only through its single block.
         return std::vector<FileObject>{
             StoredObject("Zvr3MtlEx", {1}),
             BlockObject("Zvr3MtlEx", 0,
                         {{_T("sblendAlpha"), One(40.0f)}, {_T("lightcolBlend"), One(3)},
                          {_T("lightcolZoneID"), std::vector<PB2Value>(8, PB2Value(0))}}),
         };
       },
       [](ReferenceTarget* root) {
         EXPECT_EQ(Read(root, "Zvr3MtlEx", 0, _T("sblendAlpha")).f, 40.0f);
         EXPECT_EQ(Read(root, "Zvr3MtlEx", 0, _T("lightcolBlend")).i, 3);
         EXPECT_EQ(Read(root, "Zvr3MtlEx", 0, _T("lightcolZoneID"), 7).i, 0);
       }},
      {"polygon shape",
       [] {
         // All five tables hold three entries, one per polygon node, stored in matching order.
         return std::vector<FileObject>{
             StoredObject("KvPolygonCtrl", {1}),
             BlockObject("KvPolygonCtrl", 0,
                         {{_T("polyNodeAngle"), {PB2Value(0.0f), PB2Value(2.0f), PB2Value(4.0f)}},
                          {_T("polyNodeRadius"), {PB2Value(1.0f), PB2Value(0.5f), PB2Value(1.0f)}},
                          {_T("polyNodeTYPE"), {PB2Value(0), PB2Value(0), PB2Value(0)}},
                          {_T("polyHandle0"), std::vector<PB2Value>(3, PB2Value(Point3(0, 0, 0)))},
                          {_T("polyHandle1"), std::vector<PB2Value>(3, PB2Value(Point3(0, 0, 0)))}}),
         };
       },
       [](ReferenceTarget* root) {
         // The table id comes from the stored table because the test has no named constant for it.
         EXPECT_EQ(static_cast<Animatable*>(root)->GetParamBlockByID(0)->Count(StoredParamNamed("KvPolygonCtrl", 0, _T("polyNodeRadius"))->id), 3);
         EXPECT_EQ(Read(root, "KvPolygonCtrl", 0, _T("polyNodeRadius"), 1).f, 0.5f);
         EXPECT_EQ(Read(root, "KvPolygonCtrl", 0, _T("polyNodeAngle"), 2).f, 4.0f);
       }},
      {"stroke map",
       [] {
         // Five references, one per block object at positions 1 to 5, and a 0x1000 chunk whose 4
         // the check expects back as the G-buffer id.
         return std::vector<FileObject>{
             StoredObject("Zvr3Stroke", {1, 2, 3, 4, 5}, Chunk(0x1000, Raw(uint32_t(4)))),
             BlockObject("Zvr3Stroke", 0, {{_T("strokeRandomU"), One(3.0f)}}),
             BlockObject("Zvr3Stroke", 1, {{_T("strokeWidth"), One(7.0f)}}),
             BlockObject("Zvr3Stroke", 2, {}),
             BlockObject("Zvr3Stroke", 3, {}),
             BlockObject("Zvr3Stroke", 4, {{_T("colorModType"), One(1)}}),
         };
       },
       [](ReferenceTarget* root) {
         EXPECT_EQ(static_cast<MtlBase*>(root)->GetGBufID(), 4u);
         EXPECT_EQ(Read(root, "Zvr3Stroke", 0, _T("strokeRandomU")).f, 3.0f);
         // Values spread over blocks 0, 1 and 4 show that each block object landed at the block id
         // it was stored under.
         EXPECT_EQ(Read(root, "Zvr3Stroke", 1, _T("strokeWidth")).f, 7.0f);
         EXPECT_EQ(Read(root, "Zvr3Stroke", 4, _T("colorModType")).i, 1);
       }},
      {"reflection map",
       [] {
         // Slots 0 and 1 are the two blocks, and slot 2 is the checker map at position 3.
         return std::vector<FileObject>{
             StoredObject("Zvr3RefMap", {1, 2, 3}),
             BlockObject("Zvr3RefMap", 0, {{_T("sizeScaling"), One(2.5f)}, {_T("blendType"), One(2)}}),
             BlockObject("Zvr3RefMap", 1, {}),
             {TEXMAP_CLASS_ID, CHECKER_CLASS_ID, {}, ""},
         };
       },
       [](ReferenceTarget* root) {
         EXPECT_EQ(Read(root, "Zvr3RefMap", 0, _T("sizeScaling")).f, 2.5f);
         EXPECT_EQ(Read(root, "Zvr3RefMap", 0, _T("blendType")).i, 2);
         // Slot 2 was stored pointing at the checker object, so a non-null reference of that class
         // shows the slot mapping held.
         ASSERT_NE(root->GetReference(2), nullptr) << "the base map";
         EXPECT_EQ(static_cast<Animatable*>(root->GetReference(2))->ClassID(), CHECKER_CLASS_ID);
       }},
      {"material render element",
       [] {
         // A string parameter is stored with One(_T(...)) and read back through the value's string
         // member.
         return std::vector<FileObject>{
             StoredObject("Zvr3MtlRendElem", {1}),
             BlockObject("Zvr3MtlRendElem", 0,
                         {{_T("elementName"), One(_T("toon"))}, {_T("matID"), One(5)}, {_T("selectType"), One(1)}}),
         };
       },
       [](ReferenceTarget* root) {
         EXPECT_EQ(Read(root, "Zvr3MtlRendElem", 0, _T("elementName")).s, MSTR(_T("toon")));
         EXPECT_EQ(Read(root, "Zvr3MtlRendElem", 0, _T("matID")).i, 5);
         EXPECT_EQ(Read(root, "Zvr3MtlRendElem", 0, _T("selectType")).i, 1);
       }},
  };
  RunCases(cases);
}

// Covers the line effect and its helper objects: line sets, brushes, line sub-materials, file
// output and render elements.
TEST(StoredScenes, LineSettingsAndOutputs) {
  const std::vector<StoredCase> cases = {
      {"line effect with one line set",
       [] {
         // The line effect references its block at position 1 and one line set at position 2, and
         // chunk 0x4000 carries the int 1. The line set in turn references its six blocks at
         // positions 3 to 8.
         return std::vector<FileObject>{
             StoredObject("Zvr3Line", {1, 2}, Chunk(0x4000, Raw(int32_t(1))) + Chunk(0x4001)),
             BlockObject("Zvr3Line", 0, {{_T("Seed"), One(12)}, {_T("OutsideLength"), One(3.5f)}}),
             StoredObject("Zvr3Lineset", {3, 4, 5, 6, 7, 8}),
             BlockObject("Zvr3Lineset", 0, {{_T("name"), One(_T("outer"))}, {_T("enable"), One(0)}}),
             BlockObject("Zvr3Lineset", 1, {}),
             BlockObject("Zvr3Lineset", 2, {{_T("edgeNormalMaxVisible"), One(45.0f)}}),
             BlockObject("Zvr3Lineset", 3, {{_T("edgeOutlineInvisible"), One(1)}}),
             BlockObject("Zvr3Lineset", 4, {{_T("zScaleMinVisible"), One(7.0f)}}),
             BlockObject("Zvr3Lineset", 5, {{_T("zAlphaEnableInvisible"), One(1)}}),
         };
       },
       [](ReferenceTarget* root) {
         auto* line = dynamic_cast<Zvr3Line*>(root);
         ASSERT_NE(line, nullptr);
         EXPECT_EQ(Read(line, "Zvr3Line", 0, _T("Seed")).i, 12);
         EXPECT_EQ(Read(line, "Zvr3Line", 0, _T("OutsideLength")).f, 3.5f);
         // The block takes slot 0, so one line set gives two references; the set is read from slot
         // 1.
         ASSERT_EQ(line->NumRefs(), 2) << "the block and one line set";
         ReferenceTarget* set = line->GetReference(1);
         ASSERT_NE(set, nullptr);
         EXPECT_EQ(Read(set, "Zvr3Lineset", 0, _T("name")).s, MSTR(_T("outer")));
         EXPECT_EQ(Read(set, "Zvr3Lineset", 0, _T("enable")).i, 0);
         // Blocks 2 to 5 each carry one value, so a wrong block-to-id mapping would move a value
         // to another block.
         EXPECT_EQ(Read(set, "Zvr3Lineset", 2, _T("edgeNormalMaxVisible")).f, 45.0f);
         EXPECT_EQ(Read(set, "Zvr3Lineset", 3, _T("edgeOutlineInvisible")).i, 1);
         EXPECT_EQ(Read(set, "Zvr3Lineset", 4, _T("zScaleMinVisible")).f, 7.0f);
         EXPECT_EQ(Read(set, "Zvr3Lineset", 5, _T("zAlphaEnableInvisible")).i, 1);
       }},
      {"brush with its detail",
       [] {
         // The brush's slot 1 is its detail object at position 2, whose six blocks follow at
         // positions 3 to 8.
         return std::vector<FileObject>{
             StoredObject("Zvr3Brush", {1, 2}),
             BlockObject("Zvr3Brush", 0, {{_T("color"), One(Color(0.1f, 0.2f, 0.3f))}, {_T("colorMapOpacity"), One(30.0f)}}),
             StoredObject("Zvr3BrushDetail", {3, 4, 5, 6, 7, 8}),
             BlockObject("Zvr3BrushDetail", 0, {{_T("type"), One(2)}}),
             BlockObject("Zvr3BrushDetail", 1, {}),
             BlockObject("Zvr3BrushDetail", 2, {}),
             BlockObject("Zvr3BrushDetail", 3, {{_T("dampSizeEnable"), One(1)}}),
             BlockObject("Zvr3BrushDetail", 4, {{_T("dampAlphaEnable"), One(1)}}),
             BlockObject("Zvr3BrushDetail", 5, {}),
         };
       },
       [](ReferenceTarget* root) {
         EXPECT_EQ(Read(root, "Zvr3Brush", 0, _T("color")).p, Point3(0.1f, 0.2f, 0.3f));
         EXPECT_EQ(Read(root, "Zvr3Brush", 0, _T("colorMapOpacity")).f, 30.0f);
         // The detail is reached through reference 1 of the brush, the slot stored pointing at
         // position 2.
         ReferenceTarget* detail = root->GetReference(1);
         ASSERT_NE(detail, nullptr);
         EXPECT_EQ(Read(detail, "Zvr3BrushDetail", 0, _T("type")).i, 2);
         EXPECT_EQ(Read(detail, "Zvr3BrushDetail", 3, _T("dampSizeEnable")).i, 1);
         EXPECT_EQ(Read(detail, "Zvr3BrushDetail", 4, _T("dampAlphaEnable")).i, 1);
       }},
      {"line-functions sub-material",
       [] {
         // A single-block object with no chunk data; both flags are stored as 1 against a default
         // the check does not rely on.
         return std::vector<FileObject>{
             StoredObject("Zvr3MtlLine", {1}),
             BlockObject("Zvr3MtlLine", 0, {{_T("isectDisable"), One(1)}, {_T("maskingDisable"), One(1)}}),
         };
       },
       [](ReferenceTarget* root) {
         EXPECT_EQ(Read(root, "Zvr3MtlLine", 0, _T("isectDisable")).i, 1);
         EXPECT_EQ(Read(root, "Zvr3MtlLine", 0, _T("maskingDisable")).i, 1);
       }},
      {"file output",
       [] {
         // The linesetID table is stored with eight entries in the order 1, 0, 1, 1, and so on.
         return std::vector<FileObject>{
             StoredObject("Zvr3Fileout", {1, 2}),
             BlockObject("Zvr3Fileout", 0, {{_T("fileType"), One(1)}, {_T("fileName"), One(_T("lines.eps"))}}),
             BlockObject("Zvr3Fileout", 1,
                         {{_T("hiddenLineEnable"), One(0)},
                          {_T("linesetID"), {PB2Value(1), PB2Value(0), PB2Value(1), PB2Value(1), PB2Value(1),
                                             PB2Value(1), PB2Value(1), PB2Value(1)}}}),
         };
       },
       [](ReferenceTarget* root) {
         EXPECT_EQ(Read(root, "Zvr3Fileout", 0, _T("fileType")).i, 1);
         EXPECT_EQ(Read(root, "Zvr3Fileout", 0, _T("fileName")).s, MSTR(_T("lines.eps")));
         EXPECT_EQ(Read(root, "Zvr3Fileout", 1, _T("hiddenLineEnable")).i, 0);
         // Indices 1 and 2 differ (0 and 1), so these two reads catch a table loaded out of order.
         EXPECT_EQ(Read(root, "Zvr3Fileout", 1, _T("linesetID"), 1).i, 0);
         EXPECT_EQ(Read(root, "Zvr3Fileout", 1, _T("linesetID"), 2).i, 1);
       }},
      {"line render element",
       [] {
         // The background colour is stored as pure red and read back through the Point3 member of
         // the value.
         return std::vector<FileObject>{
             StoredObject("Zvr3LineRendElem", {1}),
             BlockObject("Zvr3LineRendElem", 0,
                         {{_T("elementName"), One(_T("ink"))}, {_T("lineBackgroundColor"), One(Color(1, 0, 0))},
                          {_T("smoothEnable"), One(0)}}),
         };
       },
       [](ReferenceTarget* root) {
         EXPECT_EQ(Read(root, "Zvr3LineRendElem", 0, _T("elementName")).s, MSTR(_T("ink")));
         EXPECT_EQ(Read(root, "Zvr3LineRendElem", 0, _T("lineBackgroundColor")).p, Point3(1, 0, 0));
         EXPECT_EQ(Read(root, "Zvr3LineRendElem", 0, _T("smoothEnable")).i, 0);
       }},
      {"line-merge helper holding a line effect",
       [] {
         // The helper's single reference is the line effect at position 1. The effect's chunk
         // 0x4000 holds 0, and its only reference is its block at position 2.
         return std::vector<FileObject>{
             StoredObject("Zvr3HelperLineMerge", {1}, Chunk(0x4000, Raw(int32_t(1))) + Chunk(0x4001)),
             StoredObject("Zvr3Line", {2}, Chunk(0x4000, Raw(int32_t(0))) + Chunk(0x4001)),
             BlockObject("Zvr3Line", 0, {{_T("Seed"), One(5)}}),
         };
       },
       [](ReferenceTarget* root) {
         // With 1 in the helper's 0x4000 chunk the helper ends up with exactly one reference, the
         // effect.
         ASSERT_EQ(root->NumRefs(), 1);
         ReferenceTarget* effect = root->GetReference(0);
         ASSERT_NE(dynamic_cast<Zvr3Line*>(effect), nullptr);
         EXPECT_EQ(Read(effect, "Zvr3Line", 0, _T("Seed")).i, 5);
       }},
  };
  RunCases(cases);
}

}  // namespace
