// The file output over a drawn frame: which line sets and visibilities reach the file, in
// which order, as layers of the layered flavour.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/output/file_output.h"
#include "engine_fixture.h"
#include "eps_files.h"
#include "lines/brush.h"
#include "primitives.h"
#include "read_file.h"

namespace {

// A wide strip behind a box, each claimed by a line set of its own: "Left" (the strip, ID
// 1, hidden outlines on, so the strip's outline behind the box is a hidden line) and
// "Right" (the box, ID 3).
struct FileOutputLines : EngineScene {
  void SetUp() override {
    EngineScene::SetUp();
    GetRenderEffectList()->Clear();
    Zvr3Lineset* left = AddLineset();
    Zvr3Lineset* right = AddLineset();
    left->GetParamBlock(0)->SetValue(kLsName, 0, _T("Left"));
    right->GetParamBlock(0)->SetValue(kLsName, 0, _T("Right"));
    right->GetParamBlock(0)->SetValue(kLsID, 0, 3);
    SetKind(left, LINE_HIDDEN, EDGE_OUTLINE, true);
    AddStrip(0);
    Mesh box;
    BuildBoxMesh(box, 2, 2, 2);
    AddObject(box, Matrix3::Translation(Point3(0, 0, -20)), 1);
    GetRenderEffectList()->Add(effect);
    ASSERT_EQ(Build(), 1);
    ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
    ASSERT_FALSE(Records(LINE_HIDDEN, EDGE_OUTLINE, 0).empty()) << "the strip has hidden lines";
    out = static_cast<Zvr3Fileout*>(
        GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_FILEOUT_CLASS_ID));
    keepOut.SetRef(out);
    path = TempEpsPath(L"zvr_fo_lines_");
    SetOutputFile(out, path, kFileTypeIllustrator);
  }
  void TearDown() override {
    GetRenderEffectList()->Clear();
    keepOut.SetNumRefs(0);
    _wremove(path.c_str());
    EngineScene::TearDown();
  }
  // Applies the file output and answers the file's text.
  std::string Written() {
    _wremove(path.c_str());
    out->Apply(0, nullptr, &gc, nullptr);
    return ReadFileBytes(path);
  }
  // The layer names of the file, in order.
  static std::vector<std::string> Layers(const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = text.find(") Ln\r\n"); at != std::string::npos; at = text.find(") Ln\r\n", at + 1)) {
      const size_t open = text.rfind("\n(", at);
      names.push_back(text.substr(open + 2, at - open - 2));
    }
    return names;
  }
  static int Strokes(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("\nS\r\n"); at != std::string::npos; at = text.find("\nS\r\n", at + 1)) ++n;
    return n;
  }

  Zvr3Fileout* out = nullptr;
  ReferenceHolder keepOut;
  std::wstring path;
};

TEST_F(FileOutputLines, SwitchesChooseTheLayersWritten) {
  const std::string all = Written();
  EXPECT_EQ(Layers(all), (std::vector<std::string>{"Lefthidden", "Right", "Left"}))
      << "hidden lines first, each list in reverse unit order";
  EXPECT_GT(Strokes(all), 3);

  IParamBlock2* lines = out->GetParamBlock(1);
  lines->SetValue(kFoHiddenLineEnable, 0, 0);
  EXPECT_EQ(Layers(Written()), (std::vector<std::string>{"Right", "Left"}));
  lines->SetValue(kFoLinesetID, 0, 0, 2);
  EXPECT_EQ(Layers(Written()), (std::vector<std::string>{"Left"}));
  lines->SetValue(kFoVisibleLineEnable, 0, 0);
  const std::string none = Written();
  EXPECT_TRUE(Layers(none).empty());
  EXPECT_EQ(Strokes(none), 0);
  EXPECT_NE(none.find("%%EOF"), std::string::npos) << "an image without lines is still written";

  // Without any edge kind nothing is drawn either.
  lines->SetValue(kFoVisibleLineEnable, 0, 1);
  lines->SetValue(kFoLinesetID, 0, 1, 2);
  for (ParamID k = kFoOutlineEnable; k <= kFoNormalEnable; ++k) lines->SetValue(k, 0, 0);
  EXPECT_EQ(Strokes(Written()), 0);
}

// Each kind's switch alone leaves out that kind's lines and no other: a box seen from a
// corner adds lines of its inner edges (smoothing-group lines) to the outlines.
TEST_F(FileOutputLines, EachKindSwitchAloneLeavesOutItsOwnLines) {
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Place(45, -60, Point3(5, 0, -20)), 1);
  ASSERT_EQ(Build(), 1);
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
  IParamBlock2* lines = out->GetParamBlock(1);
  lines->SetValue(kFoHiddenLineEnable, 0, 0);
  // Whether a visible record of either line set is of the kind.
  auto present = [&](int kind) {
    for (int ls = 0; ls < 2; ++ls)
      for (int slot = 1; slot <= EDGE_NORMAL; ++slot)
        for (const EdgePoint& e : Records(LINE_VISIBLE, slot, ls))
          if (e.flags & (1u << kind)) return true;
    return false;
  };
  ASSERT_TRUE(present(EDGE_OUTLINE));
  ASSERT_TRUE(present(EDGE_SMOOTH)) << "the box has lines of its inner edges";
  // The file's lines: each point of a path is one.
  auto textLines = [](const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); };
  const int all = textLines(Written());
  const ParamID switches[] = {kFoOutlineEnable, kFoObjectEnable, kFoIsectEnable,
                              kFoSmoothEnable,  kFoMatidEnable,  kFoNormalEnable};
  for (int kind = EDGE_OUTLINE; kind <= EDGE_NORMAL; ++kind) {
    SCOPED_TRACE(kind);
    lines->SetValue(switches[kind - 1], 0, 0);
    const int fewer = textLines(Written());
    lines->SetValue(switches[kind - 1], 0, 1);
    if (present(kind))
      EXPECT_LT(fewer, all);
    else
      EXPECT_EQ(fewer, all);
  }
}

TEST_F(FileOutputLines, TwoLineEffectsShareTheFileInListOrder) {
  auto* second = static_cast<Zvr3Line*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID));
  ReferenceHolder keepSecond;
  keepSecond.SetRef(second);
  std::vector<ReferenceTarget*> sets2{second->createLineset()};
  second->setLineset(sets2);
  Zvr3Lineset* other = second->getLineset(0);
  other->GetParamBlock(0)->SetValue(kLsName, 0, _T("Other"));
  other->AppendObjects({instances[0].node});
  GetRenderEffectList()->Add(second);
  ASSERT_EQ(second->GetEngine()->BuildEdges(second, 0, &gc, nullptr, nullptr), 1);
  ASSERT_EQ(second->GetEngine()->LinkEdges(0, nullptr), 1);
  out->GetParamBlock(1)->SetValue(kFoHiddenLineEnable, 0, 0);
  EXPECT_EQ(Layers(Written()), (std::vector<std::string>{"Right", "Left", "Other"}));
  // An effect switched off in the list is left out.
  GetRenderEffectList()->SetActive(GetRenderEffectList()->Find(second), false);
  EXPECT_EQ(Layers(Written()), (std::vector<std::string>{"Right", "Left"}));
  second->GetEngine()->Clear();
}

// A render stopped while the file output draws or before it (Ctrl-C as a frame starts)
// drops the frame's file: the file there keeps its bytes, whether the stop comes before the
// first look or after some; a render that is never stopped writes it.
TEST_F(FileOutputLines, AStoppedRenderLeavesTheFileAsItWas) {
  struct StopAfter : CheckAbortCallback {
    int left;  // looks answered "go on" before the stop for good; negative: never stopped
    BOOL Check() override {
      if (left < 0) return FALSE;
      if (left == 0) return TRUE;
      --left;
      return FALSE;
    }
    BOOL Progress(int, int) override { return TRUE; }
    void SetTitle(const TCHAR*) override {}
  };
  for (int looks : {0, 1, 2, -1}) {
    SCOPED_TRACE(looks);
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fputs("the old file", f);
    std::fclose(f);
    StopAfter stop;
    stop.left = looks;
    out->Apply(0, nullptr, &gc, &stop);
    const std::string text = ReadFileBytes(path);
    if (looks < 0)
      EXPECT_GT(Strokes(text), 3);
    else
      EXPECT_EQ(text, "the old file");
  }
}

}  // namespace
