// The link and draw stages over two line sets: cancelling part-way, the line-set ID that
// chooses a skip entry, the order of the units, and the plain file of a tiny scene.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bitmap.h"
#include "engine/line_draw_options.h"
#include "engine/output/file_output.h"
#include "engine/strokes/vector_receiver.h"
#include "engine_fixture.h"
#include "eps_files.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "primitives.h"
#include "read_file.h"

namespace {

// Answers yes from the moment a stage's title names the given unit on.
struct AbortAtTitle : CheckAbortCallback {
  explicit AbortAtTitle(const TCHAR* end) : end(end) {}
  BOOL Check() override { return stop; }
  BOOL Progress(int, int) override { return TRUE; }
  void SetTitle(const TCHAR* title) override {
    const std::basic_string<TCHAR> t(title);
    if (t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0) stop = true;
  }
  std::basic_string<TCHAR> end;
  bool stop = false;
};

// Segments per line set, as a vector receiver gets them.
struct SegmentsPerSet : VectorReceiver {
  void BeginStyledPath(float, float, float, float, int, float, float) override {}
  void AddSegment(float, float, float, float) override { ++segments[current]; }
  void StrokePath() override {}
  void DropOpenPath() override {}
  void BeginLinesetLayer(Zvr3Lineset* lineset, int) override { current = lineset; }
  Zvr3Lineset* current = nullptr;
  std::map<Zvr3Lineset*, int> segments;
};

// Two squares side by side facing the camera, each claimed by a line set of its own: set 0
// draws the left one red, set 1 the right one blue. They share the edge down the middle.
struct TwoSets : EngineScene {
  void SetUp() override {
    EngineScene::SetUp();
    const Color colors[2] = {Color(1, 0, 0), Color(0, 0, 1)};
    for (int i = 0; i < 2; ++i) {
      Zvr3Lineset* ls = AddLineset();
      Zvr3Brush* brush = ls->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN);
      brush->GetBlock()->SetValue(kBrushSize, 0, 2.0f);
      brush->GetBlock()->SetValue(kBrushColor, 0, colors[i]);
      const float x0 = i == 0 ? -2.0f : 0.0f;
      Mesh m;
      for (const Point3& p : {Point3(x0, -1, 0), Point3(x0 + 2, -1, 0), Point3(x0 + 2, 1, 0), Point3(x0, 1, 0)})
        m.addVert(p);
      m.addFace(0, 1, 2, 1, 0);
      m.addFace(0, 2, 3, 1, 0);
      AddObject(m, Matrix3::Translation(Point3(0, 0, -10)), i);
    }
    ASSERT_EQ(Build(), 1);
    frame.Create(kWidth, kHeight);
    frame.Fill(kWhite);
  }
  Zvr3DrawBrush* Unit(int lineset) {
    return static_cast<Zvr3DrawBrush*>(
        Engine()->GetWork(lineset)->unitTable[LINE_VISIBLE][EDGE_OUTLINE]);
  }
  PixelRGBA16 At(int x, int y) const {
    PixelRGBA16 p;
    frame.GetPixels(x, y, 1, &p);
    return p;
  }
  // Pixels of the frame's left (x < 300) or right (x > 340) part that differ from white.
  int Changed(bool left) const {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = left ? 0 : 341; x < (left ? 300 : kWidth); ++x) n += !(At(x, y) == kWhite);
    return n;
  }

  static constexpr PixelRGBA16 kWhite{65535, 65535, 65535, 65535};
  Bitmap frame;
};

TEST_F(TwoSets, CancelWhileLinkingLeavesTheUnitsNotYetLinkedWithoutStrokes) {
  AbortAtTitle abort(_T("(2/2)"));
  ASSERT_EQ(Engine()->LinkEdges(0, &abort), 1);
  ASSERT_TRUE(abort.stop);
  EXPECT_EQ(Unit(0)->Strokes().size(), 1u);
  EXPECT_TRUE(Unit(1)->Strokes().empty());
  ASSERT_EQ(Engine()->DrawLines(0, &frame, nullptr, nullptr), 1);
  EXPECT_GT(Changed(true), 0);
  EXPECT_EQ(Changed(false), 0);
  // Cancelled before the first unit: nothing more is linked; linked again, all of it.
  AbortAtTitle now(_T(""));
  now.stop = true;
  ASSERT_EQ(Engine()->LinkEdges(0, &now), 1);
  EXPECT_TRUE(Unit(1)->Strokes().empty());
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
  EXPECT_EQ(Unit(1)->Strokes().size(), 1u);
  // A unit asked again while cancelled drops the strokes it had; the units after it are
  // not asked and keep theirs.
  AbortAtTitle again(_T("(1/2)"));
  ASSERT_EQ(Engine()->LinkEdges(0, &again), 1);
  EXPECT_TRUE(Unit(0)->Strokes().empty());
  EXPECT_EQ(Unit(1)->Strokes().size(), 1u);
}

TEST_F(TwoSets, CancelWhileDrawingLeavesTheFrameAsItWas) {
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
  AbortAtTitle abort(_T("(2/2)"));
  ASSERT_EQ(Engine()->DrawLines(0, &frame, &abort, nullptr), 1);
  ASSERT_TRUE(abort.stop);
  EXPECT_EQ(Changed(true), 0);
  EXPECT_EQ(Changed(false), 0);
  ASSERT_EQ(Engine()->DrawLines(0, &frame, nullptr, nullptr), 1);
  EXPECT_GT(Changed(true), 0);
  EXPECT_GT(Changed(false), 0);
}

TEST_F(TwoSets, LinesetIdOneToEightChoosesSkipEntryZeroToSeven) {
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
  Zvr3Lineset* right = effect->getLineset(1);
  struct Case {
    int id, entry;
  } cases[] = {{1, 0}, {3, 2}, {8, 7}, {0, 0}, {12, 7}};  // out of range: the nearest
  for (const Case& c : cases) {
    right->GetBlock(kRefBasic)->SetValue(kLsID, 0, c.id);
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(testing::Message() << "ID " << c.id << " skip " << k);
      SegmentsPerSet receiver;
      LineDrawOptions o = DefaultLineDrawOptions();
      o.receiver = &receiver;
      o.skipLinesetID[k] = 1;
      ASSERT_EQ(Engine()->DrawLines(0, nullptr, nullptr, &o), 1);
      EXPECT_EQ(receiver.segments[right], k == c.entry ? 0 : 4);
      EXPECT_EQ(receiver.segments[effect->getLineset(0)], k == 0 ? 0 : 4);
    }
  }
}

TEST_F(TwoSets, ReverseOrderPutsTheOtherSetOnTopOfASharedEdge) {
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);
  // The shared edge runs down x = 320; the pixel right of it is covered by both lines.
  const PixelRGBA16 red{65535, 0, 0, 65535}, blue{0, 0, 65535, 65535};
  ASSERT_EQ(Engine()->DrawLines(0, &frame, nullptr, nullptr), 1);
  EXPECT_EQ(At(320, 240), red);
  frame.Fill(kWhite);
  LineDrawOptions o = DefaultLineDrawOptions();
  o.reverseOrder = 1;
  ASSERT_EQ(Engine()->DrawLines(0, &frame, nullptr, &o), 1);
  EXPECT_EQ(At(320, 240), blue);
}

// The file output of a 2 × 2 × 2 box straight ahead: only its front square, 8 units away,
// is seen: corners 320 ± 69.282 and 240 ± 69.282. One line set; its brush orange, size 3,
// dashed 6 on and 3 off.
struct TinyFile : EngineScene {};

TEST_F(TinyFile, PlainEpsOfOneDashedSquare) {
  Zvr3Lineset* ls = AddLineset();
  Zvr3Brush* brush = ls->GetSlotBrush(LINE_VISIBLE, EDGE_MAIN);
  brush->GetBlock()->SetValue(kBrushSize, 0, 3.0f);
  brush->GetBlock()->SetValue(kBrushColor, 0, Color(1, 0.5f, 0));
  IParamBlock2* stroke = brush->GetDetail()->GetBlock(kDetailRefStroke);
  stroke->SetValue(kStrokeStyle, 0, 1);
  stroke->SetValue(kStrokeLength, 0, 6.0f);
  stroke->SetValue(kStrokeSpacing, 0, 3.0f);
  Mesh box;
  BuildBoxMesh(box, 2, 2, 2);
  AddObject(box, Matrix3::Translation(Point3(0, 0, -10)));
  ASSERT_EQ(Build(), 1);
  ASSERT_EQ(Engine()->LinkEdges(0, nullptr), 1);

  auto* out = static_cast<Zvr3Fileout*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_FILEOUT_CLASS_ID));
  ReferenceHolder keepOut;
  keepOut.SetRef(out);
  const std::wstring path = TempEpsPath(L"zvr_tiny_");
  SetOutputFile(out, path, kFileTypeEPS);
  GetRenderEffectList()->Clear();
  GetRenderEffectList()->Add(effect);
  out->Apply(0, nullptr, &gc, nullptr);
  GetRenderEffectList()->Clear();
  const std::string text = ReadFileBytes(path);
  _wremove(path.c_str());
  EXPECT_EQ(text,
            "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 640 480\r\n"
            "/m {moveto} def\r\n/l {lineto} def\r\n/h {closepath} def\r\n/W {clip} def\r\n"
            "/n {newpath} def\r\n/d {setdash} def\r\n/w {setlinewidth} def\r\n"
            "/j {setlinejoin} def\r\n/J {setlinecap} def\r\n/S {stroke} def\r\n"
            "/_t {translate} def\r\n/_s {scale} def\r\n/_c {setrgbcolor} def\r\n"
            "0 480 _t\r\n1 -1 _s\r\nn\r\n0 0 m\r\n640 0 l\r\n640 480 l\r\n0 480 l\r\nh\r\nW\r\n"
            "1 j\r\n1 J\r\n"
            // The brush's style once, then one closed stroke from the top left corner,
            // down first.
            "3 w\r\n1 0.5 0 _c\r\n[6 3 ] 0 d\r\nn\r\n"
            "250.718 170.718 m\r\n250.718 309.282 l\r\n389.282 309.282 l\r\n"
            "389.282 170.718 l\r\n250.718 170.718 l\r\nS\r\n"
            "%%EOF\r\n");
}

}  // namespace
