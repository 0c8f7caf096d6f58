/*
 * Tests that save a line set to an INI-style text file and load it into another line set. The
 * fixture makes line sets through their class descriptor and holds them in a sixteen-slot
 * ReferenceHolder. After each test it drops them, resets the scene, clears the undo stack and
 * deletes the file. A test saves with SaveLinesetFile, then reads the text back with MemIniHandler
 * or rewrites single values with Edit. It then calls LoadLinesetFile and checks what was copied,
 * linked, clamped or refused. Failed calls must report a reason and leave the target and the undo
 * stack as they were, and the kLsSave and kLsLoad parameters run the same work as one undo step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "coreinterface.h"
#include "curve.h"
#include "frame/mem_ini_handler.h"
#include "frame/module.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "frame/text.h"
#include "hostmaps.h"
#include "inode.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/lineset.h"
#include "lines/lineset_files.h"
#include "../unix_command.h"

namespace {

struct LinesetFiles : testing::Test {
  // Releases the holder's references to every line set from Make before the scene reset and the
  // undo clearing, then deletes the saved file so no test finds another test's file.
  void TearDown() override {
    holder.SetNumRefs(0);
    GetCOREInterface()->ResetScene();
    theHold.ClearUndoStack();
    _wremove(path.c_str());
  }

  // Holding is suspended so that placing the new line set in the holder adds no undo record, which
  // keeps it out of the undo depths the tests compare. Each call takes the next of the sixteen
  // holder slots set in the constructor.
  Zvr3Lineset* Make() {
    auto* ls = static_cast<Zvr3Lineset*>(GetZvr3LinesetDesc()->Create());
    HoldSuspend suspend;
    holder.ReplaceReference(held++, ls);
    return ls;
  }
  // The saved file, read back.
  void Read(MemIniHandler& ini) { ASSERT_TRUE(ini.Load(path.c_str())); }
  // Keys come back in file order, which lets tests compare the exact key layout of a section; a
  // missing section gives an empty list.
  std::vector<std::wstring> Keys(MemIniHandler& ini, const wchar_t* section) {
    std::vector<std::wstring> keys;
    if (MemIniSection* s = ini.FindSection(section, false))
      for (auto& e : s->entries) keys.push_back(e->key);
    return keys;
  }
  // A missing key yields the text "<missing>", so an expectation fails with a readable value
  // instead of dereferencing null.
  std::wstring Value(MemIniHandler& ini, const wchar_t* section, const wchar_t* key) {
    MemIniEntry* e = ini.FindKey(section, key, false);
    return e ? e->value : L"<missing>";
  }
  // Rewrites the saved file with one value changed (or a key added).
  void Edit(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    // Each call loads and saves the whole file, so edits made in sequence build on one another;
    // WriteString adds the key when the section lacks it.
    MemIniHandler ini;
    Read(ini);
    ini.WriteString(section, key, value);
    ASSERT_TRUE(ini.Save(path.c_str()));
  }

  ReferenceHolder holder;
  int held = 0;
  LinesetFiles() { holder.SetNumRefs(16); }
  // The fixed name means each test overwrites the same file in the settings folder, which TearDown
  // removes.
  std::wstring path = std::wstring(GetSettingsFolder()) + L"lineset_files_test.zl3";
};

TEST_F(LinesetFiles, NewLinesetWritesFortyFiveInstances) {
  Zvr3Lineset* ls = Make();
  SaveLinesetFile(ls, path.c_str());
  MemIniHandler ini;
  Read(ini);
  // One line set plus 22 brushes, each stored with its detail as a separate instance: 1 + 22 × 2 =
  // 45.
  EXPECT_EQ(Value(ini, L"Params", L"NumInstance"), L"45");
  ASSERT_EQ(ini.GetSection(0)->name, L"Params");

  // Instance sections in walk order, each followed by its block and curve sections.
  std::vector<std::wstring> instances;
  // Block and curve sections are named "InstanceN PBk" or "InstanceN CCk", so a name with no
  // space, other than Params, is an instance section.
  for (int i = 0; i < ini.NumSections(); ++i) {
    const std::wstring& name = ini.GetSection(i)->name;
    if (name.find(L' ') == std::wstring::npos && name != L"Params") instances.push_back(name);
  }
  ASSERT_EQ(instances.size(), 45u);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(instances[i], FormatWide(L"Instance%d", i));

  // Instance 0's own sections follow it directly: parameter blocks 0 and 2 to 5, then curves 0 to
  // 3, before Instance1 begins.
  const std::vector<std::wstring> lineset = {
      L"Instance0",        L"Instance0 PB0",    L"Instance0 PB2",    L"Instance0 PB3",
      L"Instance0 PB4",    L"Instance0 PB5",    L"Instance0 CC0",    L"Instance0 CC1",
      L"Instance0 CC2",    L"Instance0 CC3",    L"Instance1"};
  for (size_t i = 0; i < lineset.size(); ++i) EXPECT_EQ(ini.GetSection(int(i) + 1)->name, lineset[i]);
  EXPECT_EQ(ini.FindSection(L"Instance0 PB1", false), nullptr);

  // Instance 0: the line set, with its brushes at 1, 3, ... 43 and their details after each.
  EXPECT_EQ(Value(ini, L"Instance0", L"SClass_ID"), L"512");
  EXPECT_EQ(Value(ini, L"Instance0", L"Class_ID"), L"537925463 135529465");
  std::vector<std::wstring> keys0 = {L"SClass_ID", L"Class_ID"};
  // References 10 to 31 are the 22 brush slots. Slot j records instance 2 × (j − 10) + 1 because
  // every brush is followed by its detail: slot 10 names Instance1, slot 11 Instance3, slot 31
  // Instance43.
  for (int j = 10; j < 32; ++j) {
    keys0.push_back(FormatWide(L"SubInstance%d", j));
    EXPECT_EQ(Value(ini, L"Instance0", keys0.back().c_str()), std::to_wstring(2 * (j - 10) + 1));
  }
  // Instance 0 holds only the class pair and the 22 brush links, in that order.
  EXPECT_EQ(Keys(ini, L"Instance0"), keys0);
  // Brush b sits at instance 2b + 1 with its detail at 2b + 2, and its SubInstance1 names that
  // detail; for b = 21 these are Instance43 and Instance44.
  for (int b = 0; b < 22; ++b) {
    const std::wstring brush = FormatWide(L"Instance%d", 2 * b + 1);
    const std::wstring detail = FormatWide(L"Instance%d", 2 * b + 2);
    EXPECT_EQ(Value(ini, brush.c_str(), L"SClass_ID"), L"3088");
    EXPECT_EQ(Value(ini, brush.c_str(), L"Class_ID"), L"537925463 135528957");
    EXPECT_EQ(Value(ini, brush.c_str(), L"SubInstance1"), std::to_wstring(2 * b + 2));
    // Default brush names number 1 to 11 within each group of eleven slots, so b = 11 gives "#1"
    // again.
    EXPECT_EQ(Value(ini, brush.c_str(), L"Name"),
              ToWide((MSTR(GetString(1200)) + _T("#") + FromWide(std::to_wstring(b % 11 + 1).c_str())).c_str()));
    EXPECT_EQ(Value(ini, detail.c_str(), L"Class_ID"), L"537925463 135528959");
  }

  EXPECT_EQ(Keys(ini, L"Instance0 PB0"),
            (std::vector<std::wstring>{L"enable", L"combineBetweemObjects", L"maskOtherHiddenLine", L"ID"}));
  EXPECT_EQ(Value(ini, L"Instance0 PB0", L"enable"), L"1");
  EXPECT_EQ(Value(ini, L"Instance0 PB0", L"ID"), L"1");
  EXPECT_EQ(Keys(ini, L"Instance0 PB3"),
            (std::vector<std::wstring>{
                L"edgeOutlineInvisible", L"edgeObjectInvisible", L"edgeIsectInvisible",
                L"edgeSmoothInvisible", L"edgeMatIDInvisible", L"edgeNormalInvisible",
                L"edgeNormalMaxInvisible", L"edgeNormalMinInvisible", L"edgeNormalWireInvisible",
                L"respectiveOutlineEnableInvisible", L"respectiveObjectEnableInvisible",
                L"respectiveIsectEnableInvisible", L"respectiveSmoothEnableInvisible",
                L"respectiveMatIDEnableInvisible", L"respectiveNormalEnableInvisible"}));
  EXPECT_EQ(Value(ini, L"Instance0 PB2", L"edgeOutlineVisible"), L"1");
  EXPECT_EQ(Value(ini, L"Instance0 PB3", L"edgeOutlineInvisible"), L"0");
  // Floats are written with six decimals, so 45 becomes "45.000000".
  EXPECT_EQ(Value(ini, L"Instance0 PB2", L"edgeNormalMinVisible"), L"45.000000");
  // No reference nodes set: eight of the ten reduction parameters.
  EXPECT_EQ(Keys(ini, L"Instance0 PB4"),
            (std::vector<std::wstring>{L"zScaleMinVisible", L"zScaleMaxVisible", L"zScaleEnableVisible",
                                       L"zScaleObjectEnableVisible", L"zAlphaMinVisible",
                                       L"zAlphaMaxVisible", L"zAlphaEnableVisible",
                                       L"zAlphaObjectEnableVisible"}));
  // A curve section gives its point count, then seven keys per point, each prefixed with the
  // point's index; a default curve has two points.
  EXPECT_EQ(Keys(ini, L"Instance0 CC0"),
            (std::vector<std::wstring>{L"num", L"0px", L"0py", L"0ix", L"0iy", L"0ox", L"0oy", L"0f",
                                       L"1px", L"1py", L"1ix", L"1iy", L"1ox", L"1oy", L"1f"}));
  EXPECT_EQ(Value(ini, L"Instance0 CC0", L"0py"), L"1.000000");
  EXPECT_EQ(Value(ini, L"Instance0 CC0", L"0ox"), L"0.050000");
  EXPECT_EQ(Value(ini, L"Instance0 CC0", L"1py"), L"0.100000");
  EXPECT_EQ(Value(ini, L"Instance0 CC1", L"1py"), L"0.000000");
  EXPECT_EQ(Value(ini, L"Instance0 CC3", L"1iy"), L"0.100000");

  // The text itself: "[name]" lines and "key = value" lines.
  std::ifstream file(path.c_str(), std::ios::binary);
  // The file is read in binary mode so the CRLF line ends reach the comparison untranslated.
  std::stringstream text;
  text << file.rdbuf();
  // rfind from position 0 matches only at the start, so this checks that the text begins with the
  // Params section and then Instance0, with " = " between key and value.
  EXPECT_EQ(text.str().rfind("[Params]\r\nNumInstance = 45\r\n[Instance0]\r\nSClass_ID = 512\r\n", 0), 0u)
      << text.str().substr(0, 80);
}

TEST_F(LinesetFiles, LoadIntoAnotherLineset) {
  Zvr3Lineset* source = Make();
  // Each change below moves a value away from its default, so the target can only show it if the
  // file carried it.
  IParamBlock2* basic = source->GetParamBlock(kLinesetBasic);
  basic->SetValue(kLsID, 0, 6);
  basic->SetValue(kLsCombineBetweemObjects, 0, 1);
  source->GetEdgeBlock(0)->SetValue(kEdgeNormal, 0, 1);
  source->GetEdgeBlock(1)->SetValue(kEdgeNormalMin, 0, 12.5f);
  source->GetDampBlock(1)->SetValue(kZScaleEnable, 0, 1);
  source->GetDampBlock(0)->SetValue(kZAlphaMax, 0, 321.0f);
  // A scene node set as the reduction's reference object must come back as the same node, not a
  // copy.
  INode* refNode = GetCOREInterface()->CreateObjectNode(nullptr, _T("far"));
  source->GetDampBlock(0)->SetValue(kZScaleObjectNode, 0, static_cast<ReferenceTarget*>(refNode));
  ICurve* curve = source->GetAlphaCurveControl(1)->GetControlCurve(0);
  // Raises the second point of bank 1's first alpha curve to y = 0.25.
  CurvePoint p = curve->GetPoint(0, 1);
  p.p.y = 0.25f;
  curve->SetPoint(0, 1, p, FALSE);
  source->GetSlotBrush(1, 4)->GetBlock()->SetValue(kBrushSize, 0, 3.5f);
  source->GetSlotBrush(0, 0)->SetName(_T("main brush"));
  SaveLinesetFile(source, path.c_str());

  // The target has its own name and one object, which the load must not overwrite.
  Zvr3Lineset* target = Make();
  target->GetParamBlock(kLinesetBasic)->SetValue(kLsName, 0, _T("mine"));
  INode* node = GetCOREInterface()->CreateObjectNode(nullptr, _T("n"));
  target->AppendObjects({node});
  // The target's own brushes, kept to prove that the load replaces every one of them.
  std::set<ReferenceTarget*> before;
  for (int i = 10; i < 32; ++i) before.insert(target->GetReference(i));
  LoadLinesetFile(target, path.c_str());

  // The name and object list stay the target's; parameters, curves and brushes come from the file.
  EXPECT_EQ(MSTR(target->GetName()), MSTR(_T("mine")));
  EXPECT_EQ(target->GetObjectCount(), 1);
  // The group index is one below the saved ID: ID 6 gives 5.
  EXPECT_EQ(target->GetGroupIndex(0), 5);
  EXPECT_EQ(target->GetCombineBetweemObjects(0), 1);
  EXPECT_EQ(target->GetEdgeBlock(0)->GetInt(kEdgeNormal), 1);
  EXPECT_EQ(target->GetEdgeBlock(1)->GetFloat(kEdgeNormalMin), 12.5f);
  EXPECT_EQ(target->GetDampBlock(1)->GetInt(kZScaleEnable), 1);
  EXPECT_EQ(target->GetDampBlock(0)->GetFloat(kZAlphaMax), 321.0f);
  EXPECT_EQ(target->GetDampBlock(0)->GetINode(kZScaleObjectNode), refNode);
  EXPECT_EQ(target->GetAlphaCurveControl(1)->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.25f);
  EXPECT_EQ(target->GetSlotBrush(1, 4)->GetBlock()->GetFloat(kBrushSize), 3.5f);
  EXPECT_EQ(target->GetSlotBrush(0, 0)->GetName(), MSTR(_T("main brush")));
  std::set<ReferenceTarget*> after;
  // Slot index i − 10 splits into bank and slot: reference 21 is bank 1, slot 0. Each slot must
  // hold a new brush with a detail of its own, and that brush can be neither the target's old one
  // nor the source's.
  for (int i = 10; i < 32; ++i) {
    ReferenceTarget* b = target->GetReference(i);
    ASSERT_NE(target->GetSlotBrush((i - 10) / 11, (i - 10) % 11), nullptr);
    EXPECT_EQ(before.count(b), 0u);
    EXPECT_NE(b, source->GetReference(i));
    EXPECT_NE(static_cast<Zvr3Brush*>(b)->GetDetail(), nullptr);
    after.insert(b);
  }
  // Twenty-two distinct pointers show that no two slots were loaded with the same brush.
  EXPECT_EQ(after.size(), 22u);
}

TEST_F(LinesetFiles, SharedBrushStaysShared) {
  Zvr3Lineset* source = Make();
  // Slot 2 of bank 0 now shares slot 0's brush, so its own brush and that brush's detail drop out
  // of the line set.
  source->SetSlotBrush(0, 2, source->GetSlotBrush(0, 0));
  SaveLinesetFile(source, path.c_str());
  MemIniHandler ini;
  Read(ini);
  // The shared brush and its detail are stored once, so the file holds 45 − 2 = 43 instances.
  EXPECT_EQ(Value(ini, L"Params", L"NumInstance"), L"43");
  // SubInstance12 is slot 2 of bank 0; it names Instance1, the same instance as slot 0.
  EXPECT_EQ(Value(ini, L"Instance0", L"SubInstance12"), L"1");

  Zvr3Lineset* target = Make();
  LoadLinesetFile(target, path.c_str());
  // Both slots link to one newly made brush, while slot 1 keeps a separate one.
  EXPECT_EQ(target->GetSlotBrush(0, 2), target->GetSlotBrush(0, 0));
  EXPECT_NE(target->GetSlotBrush(0, 1), target->GetSlotBrush(0, 0));
}

TEST_F(LinesetFiles, ColourMapIsNotStored) {
  Zvr3Lineset* source = Make();
  Zvr3Brush* brush = source->GetSlotBrush(0, 0);
  // Sub-texmap 1 gets a Checker map and the alpha a non-default value; the load must bring the
  // alpha but leave that map slot empty.
  brush->SetSubTexmap(1, new Checker());
  brush->GetBlock()->SetValue(kBrushAlpha, 0, 40.0f);
  ASSERT_NE(brush->GetSubTexmap(1), nullptr);
  SaveLinesetFile(source, path.c_str());
  Zvr3Lineset* target = Make();
  LoadLinesetFile(target, path.c_str());
  EXPECT_EQ(target->GetSlotBrush(0, 0)->GetSubTexmap(1), nullptr);
  EXPECT_EQ(target->GetSlotBrush(0, 0)->GetBlock()->GetFloat(kBrushAlpha), 40.0f);
}

TEST_F(LinesetFiles, InstanceZeroLoadsWhateverClassItRecords) {
  SaveLinesetFile(Make(), path.c_str());
  // Instance 0 is rewritten to record another class pair, yet the load still reads its parameter
  // block into the target, so ID 3 gives group index 2.
  Edit(L"Instance0", L"SClass_ID", L"3088");
  Edit(L"Instance0", L"Class_ID", L"1 2");
  Edit(L"Instance0 PB0", L"ID", L"3");
  Zvr3Lineset* target = Make();
  LoadLinesetFile(target, path.c_str());
  EXPECT_EQ(target->GetGroupIndex(0), 2);
}

TEST_F(LinesetFiles, LinksOnlyWhatFits) {
  SaveLinesetFile(Make(), path.c_str());
  Edit(L"Instance1", L"Class_ID", L"1 2");  // not creatable: slot 10 keeps its brush
  Edit(L"Instance0", L"SubInstance11", L"2");   // a detail is no brush
  Edit(L"Instance0", L"SubInstance12", L"0");   // instance 0 is never linked
  Edit(L"Instance0", L"SubInstance13", L"99");  // outside the file
  Edit(L"Instance0", L"SubInstance6", L"5");    // a curve slot takes no brush
  Edit(L"Instance5", L"SubInstance1", L"5");    // a brush is not its own detail
  Edit(L"Instance9", L"SubInstance3", L"10");   // a brush's size map slot takes no detail
  {
    MemIniHandler ini;
    Read(ini);
    // The count is read from the saved file, so SubInstance15 names the instance one past the
    // last.
    const std::wstring count = Value(ini, L"Params", L"NumInstance");
    Edit(L"Instance0", L"SubInstance15", count.c_str());  // one past the last instance
  }
  Zvr3Lineset* target = Make();
  // Slots 10 to 13 and 15 must keep these brushes, and reference 6 must keep its curve, because
  // each edit above makes its link unusable.
  ReferenceTarget* keep[4] = {target->GetReference(10), target->GetReference(11),
                              target->GetReference(12), target->GetReference(13)};
  ReferenceTarget* keep15 = target->GetReference(15);
  ReferenceTarget* curve = target->GetReference(6);
  LoadLinesetFile(target, path.c_str());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(target->GetReference(10 + i), keep[i]) << i;
  EXPECT_EQ(target->GetReference(15), keep15);
  EXPECT_EQ(target->GetReference(6), curve);
  // Slot 14 (bank 0, slot 4) links Instance9, brush 2 × 4 + 1, which loads with its bad size-map
  // link dropped and its detail kept.
  EXPECT_NE(target->GetReference(14), nullptr);
  EXPECT_NE(target->GetSlotBrush(0, 4), nullptr);
  // Reference 12 is bank 0, slot 2, whose link to instance 0 was refused.
  EXPECT_EQ(target->GetSlotBrush(0, 2), keep[2]);
  // Reference 15 is bank 0, slot 5, which kept the target's brush together with that brush's
  // detail.
  EXPECT_NE(target->GetSlotBrush(0, 5)->GetDetail(), nullptr);
  EXPECT_EQ(target->GetSlotBrush(0, 4)->GetReference(kBrushRefSizeMap), nullptr);
  EXPECT_NE(target->GetSlotBrush(0, 4)->GetDetail(), nullptr);
}

TEST_F(LinesetFiles, DamagedOrMissingFilesChangeNothing) {
  Zvr3Lineset* target = Make();
  ReferenceTarget* brush = target->GetReference(10);
  // A missing file, a null path, a null line set on load and on save, and a null save path: none
  // may touch the target.
  LoadLinesetFile(target, (path + L".missing").c_str());
  LoadLinesetFile(target, nullptr);
  LoadLinesetFile(nullptr, path.c_str());
  SaveLinesetFile(nullptr, path.c_str());
  SaveLinesetFile(target, nullptr);
  EXPECT_EQ(target->GetReference(10), brush);

  SaveLinesetFile(Make(), path.c_str());
  Edit(L"Params", L"NumInstance", L"");  // an empty value reads as absent
  Edit(L"Instance0 PB0", L"ID", L"4");
  LoadLinesetFile(target, path.c_str());
  // Without a count nothing loads, so the ID of 4 written above never reaches the target.
  EXPECT_EQ(target->GetGroupIndex(0), 0);
  EXPECT_EQ(target->GetReference(10), brush);

  // No instance is no line set; one is the line set alone, its brushes kept; two link the
  // first brush.
  struct Count {
    const wchar_t* count;
    bool loads;
    bool firstBrushNew;
  } counts[] = {{L"-1", false, false}, {L"0", false, false}, {L"1", true, false}, {L"2", true, true}};
  // Each count gets a fresh line set; the edited ID of 4 shows as group index 3 whenever instance
  // 0 loads.
  for (const Count& c : counts) {
    SCOPED_TRACE(testing::Message() << c.count);
    Zvr3Lineset* into = Make();
    ReferenceTarget* first = into->GetReference(10);
    ReferenceTarget* second = into->GetReference(11);
    Edit(L"Params", L"NumInstance", c.count);
    std::wstring why;
    // With a count of one, slot 10's Instance1 lies beyond the count and is not linked; with two
    // it is. Slot 11 names Instance3, beyond both counts, so it keeps its brush.
    EXPECT_EQ(LoadLinesetFile(into, path.c_str(), &why), c.loads) << why;
    if (!c.loads) { EXPECT_NE(why.find(L"the file holds no line set"), std::wstring::npos) << why; }
    EXPECT_EQ(into->GetGroupIndex(0), c.loads ? 3 : 0);
    EXPECT_EQ(into->GetReference(10) != first, c.firstBrushNew);
    EXPECT_EQ(into->GetReference(11), second);
  }

  // A count far beyond the sections present is bounded by them.
  Edit(L"Params", L"NumInstance", L"2000000000");
  // Loading stops at the sections the file really has, so instance 0 and the first brush load as
  // they do with a count of two.
  LoadLinesetFile(target, path.c_str());
  EXPECT_EQ(target->GetGroupIndex(0), 3);
  EXPECT_NE(target->GetReference(10), brush);
}

TEST_F(LinesetFiles, ValuesAreClampedIntoTheirRanges) {
  SaveLinesetFile(Make(), path.c_str());
  // Out-of-range values: an ID of 99, an angle of 720 and a negative reduction minimum.
  Edit(L"Instance0 PB0", L"ID", L"99");
  Edit(L"Instance0 PB2", L"edgeNormalMaxVisible", L"720.0");
  Edit(L"Instance0 PB5", L"zScaleMinInvisible", L"-5");
  Zvr3Lineset* target = Make();
  LoadLinesetFile(target, path.c_str());
  // Each value is clamped to its limit: ID 8 (group 7), an angle of 180 and a minimum of 1.
  EXPECT_EQ(target->GetGroupIndex(0), 7);
  EXPECT_EQ(target->GetParamBlock(kLinesetBasic)->GetInt(kLsID), 8);
  EXPECT_EQ(target->GetEdgeBlock(0)->GetFloat(kEdgeNormalMax), 180.0f);
  EXPECT_EQ(target->GetDampBlock(1)->GetFloat(kZScaleMin), 1.0f);
}

TEST_F(LinesetFiles, FileParametersSaveAndLoadWithOneUndoStep) {
  Zvr3Lineset* source = Make();
  source->GetParamBlock(kLinesetBasic)->SetValue(kLsID, 0, 7);
  source->GetEdgeBlock(0)->SetValue(kEdgeObject, 0, 0);
  // Setting the save path parameter writes the file at once, with no separate save call.
  source->GetParamBlock(kLinesetBasic)->SetValue(kLsSave, 0, FromWide(path.c_str()).c_str());
  std::ifstream written(path.c_str());
  ASSERT_TRUE(written.good());
  written.close();

  Zvr3Lineset* target = Make();
  ReferenceTarget* brush = target->GetReference(10);
  const int depth = theHold.UndoDepth();
  // Setting the load path parameter loads the file, and the parameter keeps the path afterwards.
  target->GetParamBlock(kLinesetBasic)->SetValue(kLsLoad, 0, FromWide(path.c_str()).c_str());
  EXPECT_EQ(target->GetGroupIndex(0), 6);
  EXPECT_EQ(target->GetEdgeBlock(0)->GetInt(kEdgeObject), 0);
  EXPECT_NE(target->GetReference(10), brush);
  EXPECT_EQ(MSTR(target->GetParamBlock(kLinesetBasic)->GetStr(kLsLoad)), FromWide(path.c_str()));
  // The whole load is one undo step labelled with string 11001, and the macro recorder is left
  // enabled.
  ASSERT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(11001)));
  EXPECT_TRUE(macroRecorder->Enabled());

  // One undo restores the ID, the edge switch and the original brush.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(target->GetGroupIndex(0), 0);
  EXPECT_EQ(target->GetEdgeBlock(0)->GetInt(kEdgeObject), 1);
  EXPECT_EQ(target->GetReference(10), brush);
}

TEST_F(LinesetFiles, WalkStoresEachObjectOnce) {
  Zvr3Lineset* ls = Make();
  // Bank 1's slot 10 now shares bank 0's first brush, and slot 9 holds a Checker, which is no file
  // object.
  ls->SetSlotBrush(1, 10, ls->GetSlotBrush(0, 0));
  ls->SetSlotBrush(1, 9, new Checker());
  std::vector<ReferenceTarget*> list;
  CollectLinesetObjects(ls, list);
  // From 45, the brush and detail replaced in slot 10 leave, and so do the brush and detail
  // replaced by the Checker, giving 41.
  EXPECT_EQ(list.size(), 41u);
  EXPECT_EQ(list[0], ls);
  // The walk starts with the line set and then its first brush slot.
  EXPECT_EQ(list[1], ls->GetReference(10));
  // Null and the line set's references at 0 and 6 are not counted as file objects.
  EXPECT_FALSE(IsLinesetFileObject(nullptr));
  EXPECT_FALSE(IsLinesetFileObject(ls->GetReference(0)));
  EXPECT_FALSE(IsLinesetFileObject(ls->GetReference(6)));
}

}  // namespace

namespace {

TEST_F(LinesetFiles, FailedLoadsAndSavesSayWhyAndChangeNothing) {
  const std::wstring folder = GetSettingsFolder();
  const std::wstring noInstances = folder + L"lineset_files_test_empty.zl3";
  const std::wstring big = folder + L"lineset_files_test_big.zl3";
  {
    // This file holds a Params section without a NumInstance key.
    MemIniHandler empty;
    empty.WriteString(L"Params", L"Other", L"1");
    ASSERT_TRUE(empty.Save(noInstances.c_str()));
    // One byte over the limit, sparse.
    HANDLE f = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = IniHandler::kMaxFileBytes + 1;
    SetFilePointerEx(f, size, nullptr, FILE_BEGIN);
    SetEndOfFile(f);
    CloseHandle(f);
  }
  // A socket, which only the machine's own shell can make.
  const std::wstring socket = L"Z:\\tmp\\zevrin_lineset_" + RunTag() + L".sock";
  const std::string unixSocket = unix_command::UnixName(socket);
  ASSERT_TRUE(unix_command::Run("rm -f '" + unixSocket + "' && python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('" +
                                unixSocket + "')\""));
  struct Case {
    std::wstring path;
    const wchar_t* why;
  };
  // Each failed load must name both the reason and the path it was given.
  const Case loads[] = {
      {path + L".missing", L"the file does not exist"},
      {socket, L"it is a socket, not a file"},
      {folder + L"no such folder\\x.zl3", L"the file does not exist"},
      {folder.substr(0, folder.size() - 1), L"the path names a folder"},
      {noInstances, L"the file holds no line set"},
      {big, L"larger than 64 MB"},
  };
  Zvr3Lineset* target = Make();
  IParamBlock2* basic = target->GetParamBlock(kLinesetBasic);
  basic->SetValue(kLsID, 0, 5);
  ReferenceTarget* brush = target->GetReference(10);
  const int depth = theHold.UndoDepth();
  // An empty name fails on load and on save with the same reason.
  for (const bool save : {false, true}) {
    std::wstring why;
    EXPECT_FALSE(save ? SaveLinesetFile(target, L"", &why) : LoadLinesetFile(target, L"", &why));
    EXPECT_NE(why.find(L"no file was named"), std::wstring::npos) << why;
  }
  for (const Case& c : loads) {
    std::wstring why;
    EXPECT_FALSE(LoadLinesetFile(target, c.path.c_str(), &why)) << c.path;
    EXPECT_NE(why.find(c.why), std::wstring::npos) << why;
    EXPECT_NE(why.find(c.path), std::wstring::npos) << why;

    // Through the file parameter: the name is refused with the reason and no undo step.
    EXPECT_FALSE(basic->SetValue(kLsLoad, 0, FromWide(c.path.c_str()).c_str()));
    EXPECT_EQ(basic->LastRefusal(), FromWide(why.c_str()));
    EXPECT_EQ(MSTR(basic->GetStr(kLsLoad)), MSTR());
    EXPECT_EQ(theHold.UndoDepth(), depth);
    EXPECT_EQ(basic->GetInt(kLsID), 5);
    EXPECT_EQ(target->GetReference(10), brush);
  }

  // A failed load inside a hold the caller has open leaves that hold and its changes alone.
  theHold.Begin();
  basic->SetValue(kLsID, 0, 6);
  EXPECT_FALSE(basic->SetValue(kLsLoad, 0, FromWide(loads[0].path.c_str()).c_str()));
  EXPECT_EQ(basic->GetInt(kLsID), 6);
  EXPECT_TRUE(theHold.Holding());
  theHold.Accept(_T("outer"));
  EXPECT_EQ(theHold.UndoLabel(), MSTR(_T("outer")));

  // Saves into a folder or a folder that does not exist.
  for (const std::wstring& bad : {folder.substr(0, folder.size() - 1),
                                  folder + L"no such folder\\x.zl3"}) {
    std::wstring why;
    EXPECT_FALSE(SaveLinesetFile(target, bad.c_str(), &why)) << bad;
    EXPECT_NE(why.find(L"cannot save the line-set file"), std::wstring::npos) << why;
    EXPECT_FALSE(basic->SetValue(kLsSave, 0, FromWide(bad.c_str()).c_str()));
    EXPECT_FALSE(basic->LastRefusal().empty());
    EXPECT_EQ(MSTR(basic->GetStr(kLsSave)), MSTR());
  }
  // A writable path is accepted and clears the last refusal.
  EXPECT_TRUE(basic->SetValue(kLsSave, 0, FromWide(path.c_str()).c_str()));
  EXPECT_TRUE(basic->LastRefusal().empty());
  // Removes the extra files and the socket, which TearDown does not cover.
  _wremove(noInstances.c_str());
  _wremove(big.c_str());
  EXPECT_TRUE(unix_command::Run("rm -f '" + unixSocket + "'"));
}

TEST_F(LinesetFiles, DamagedCurvesAndNumbersAreMissingValues) {
  Zvr3Lineset* source = Make();
  SaveLinesetFile(source, path.c_str());
  // A size of nan in a brush detail, and a curve claiming a third point it does not hold.
  Edit(L"Instance2 PB0", L"size", L"nan");
  // The curve's num claims 3 points, and a Windows-style NaN spelling replaces one y value.
  Edit(L"Instance0 CC0", L"num", L"3");
  Edit(L"Instance0 CC1", L"1py", L"1.#QNAN0");

  Zvr3Lineset* target = Make();
  ICurve* size = target->GetSizeCurveControl(0)->GetControlCurve(0);
  ICurve* alpha = target->GetAlphaCurveControl(0)->GetControlCurve(0);
  const CurvePoint sizeBefore[2] = {size->GetPoint(0, 0), size->GetPoint(0, 1)};
  const CurvePoint alphaEnd = alpha->GetPoint(0, 1);
  ASSERT_TRUE(LoadLinesetFile(target, path.c_str()));
  // The damaged curve keeps its two points exactly, flags included, rather than gaining a point or
  // shifting any.
  ASSERT_EQ(size->GetNumPts(), 2) << "no invented third point";
  EXPECT_EQ(size->GetPoint(0, 0), sizeBefore[0]) << "flags and all";
  EXPECT_EQ(size->GetPoint(0, 1), sizeBefore[1]);
  // The damaged y is read as missing, so the alpha curve's end point keeps its value.
  EXPECT_EQ(alpha->GetPoint(0, 1), alphaEnd);
  // Instance2 is the detail of Instance1, the brush in bank 0, slot 0.
  auto* detail = static_cast<Zvr3Brush*>(target->GetSlotBrush(0, 0))->GetDetail();
  ASSERT_NE(detail, nullptr);
  // The nan size is treated as missing, which leaves a finite value.
  const float loaded = detail->GetParamBlock(0)->GetFloat(kTipSize);
  EXPECT_TRUE(std::isfinite(loaded));

  // Saved again, every number is finite and reads back the same.
  SaveLinesetFile(target, path.c_str());
  MemIniHandler ini;
  Read(ini);
  float back = 0;
  // ReadFloat returns 1 when the value parses.
  EXPECT_EQ(ini.ReadFloat(L"Instance2 PB0", L"size", back), 1) << Value(ini, L"Instance2 PB0", L"size");
  EXPECT_EQ(back, loaded);
}

TEST_F(LinesetFiles, LongCurveLoadsAsOneUndoRecord) {
  Zvr3Lineset* source = Make();
  // Records a load puts into its undo step.
  auto recordsOfLoad = [&](Zvr3Lineset* target) {
    // Comparing the hold's put count before and after a load through kLsLoad gives the records
    // that load adds.
    const int puts = theHold.GetGlobalPutCount();
    target->GetParamBlock(kLinesetBasic)->SetValue(kLsLoad, 0, FromWide(path.c_str()).c_str());
    return theHold.GetGlobalPutCount() - puts;
  };
  SaveLinesetFile(source, path.c_str());
  // This is the baseline, taken with default curves.
  const int shortCurve = recordsOfLoad(Make());

  ICurve* curve = source->GetSizeCurveControl(0)->GetControlCurve(0);
  std::vector<CurvePoint> points(10000);
  // x runs evenly from 0 to 1 (i = 9999 gives 1), and y climbs from 0 to 1 once every 100 points.
  for (int i = 0; i < 10000; ++i) points[i].p = CurveXY(i / 9999.0f, (i % 100) / 99.0f);
  curve->SetPoints(0, points, FALSE);
  SaveLinesetFile(source, path.c_str());
  Zvr3Lineset* target = Make();
  // The short curve is the default one and changes nothing; the long one is one record.
  EXPECT_EQ(recordsOfLoad(target), shortCurve + 1);
  ICurve* loaded = target->GetSizeCurveControl(0)->GetControlCurve(0);
  ASSERT_EQ(loaded->GetNumPts(), 10000);
  EXPECT_EQ(loaded->GetPoint(0, 5000), points[5000]);
  // Undo puts back the two-point default curve.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(loaded->GetNumPts(), 2);
}

}  // namespace
