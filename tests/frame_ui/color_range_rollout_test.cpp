// The colour-range rollout base: the preview drawn pixel by pixel from the 16-bit generator,
// the RGB/HSV radios with their labels and undo steps, repainting when the host's time moves,
// a bitmap remade when the preview changes size, and Set as default.
#include "frame/ini_handler.h"
#include "frame/mem_ini_handler.h"
#include "frame_ui_fixture.h"

namespace {

COLORREF At(const std::vector<DWORD>& pixels, int w, int x, int y) {
  const DWORD p = pixels[size_t(y) * size_t(w) + size_t(x)];
  return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}

TEST(ColorRangePreview, PixelsFollowTheGeneratorWithBlackEdges) {
  std::vector<DWORD> px;
  // A 9 × 7 bitmap: the control's 8 × 6 client area and one more pixel each way.
  ColorModDlgProc::RenderPreview(9, 7, Color(0.5f, 0.5f, 0.5f), Point3(0.1f, 0.1f, 0.1f), 0, px);
  EXPECT_EQ(At(px, 9, 1, 1), RGB(149, 113, 102));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(At(px, 9, i, 0), RGB(0, 0, 0)) << i;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(At(px, 9, 0, i), RGB(0, 0, 0)) << i;
  // The state carries on from pixel to pixel: the next pixel differs.
  EXPECT_NE(At(px, 9, 2, 1), At(px, 9, 1, 1));
  std::vector<DWORD> again;
  ColorModDlgProc::RenderPreview(9, 7, Color(0.5f, 0.5f, 0.5f), Point3(0.1f, 0.1f, 0.1f), 0, again);
  EXPECT_EQ(px, again);

  // Without amounts: the plain base colour inside the black edges, in both modes.
  for (int type : {0, 1}) {
    ColorModDlgProc::RenderPreview(9, 7, Color(1, 0.5f, 0), Point3(0, 0, 0), type, px);
    for (int y = 1; y < 6; ++y)
      for (int x = 1; x < 8; ++x) EXPECT_EQ(At(px, 9, x, y), RGB(255, 128, 0)) << type;
  }

  // RGB amounts spread each channel over ± the amount, clamped.
  ColorModDlgProc::RenderPreview(42, 42, Color(0.5f, 0.5f, 0.5f), Point3(0.2f, 0, 1), 0, px);
  int lo = 255, hi = 0, blackBlue = 0, whiteBlue = 0;
  for (int y = 1; y < 41; ++y)
    for (int x = 1; x < 41; ++x) {
      const COLORREF c = At(px, 42, x, y);
      lo = std::min(lo, int(GetRValue(c)));
      hi = std::max(hi, int(GetRValue(c)));
      EXPECT_EQ(GetGValue(c), 128);
      blackBlue += GetBValue(c) == 0;
      whiteBlue += GetBValue(c) == 255;
    }
  EXPECT_GE(lo, 76);   // 0.3
  EXPECT_LE(hi, 179);  // 0.7
  EXPECT_LT(lo, 82);
  EXPECT_GT(hi, 173);
  EXPECT_GT(blackBlue, 100);
  EXPECT_GT(whiteBlue, 100);

  // HSV: a hue amount of 1 spreads hues ± 0.5 around red, across the wrap at 0 and 1.
  ColorModDlgProc::RenderPreview(42, 42, Color(1, 0, 0), Point3(1, 0, 0), 1, px);
  int towardsBlue = 0, towardsGreen = 0;
  for (int y = 1; y < 41; ++y)
    for (int x = 1; x < 41; ++x) {
      const COLORREF c = At(px, 42, x, y);
      towardsBlue += GetBValue(c) > GetGValue(c);
      towardsGreen += GetGValue(c) > GetBValue(c);
    }
  EXPECT_GT(towardsBlue, 500);
  EXPECT_GT(towardsGreen, 500);

  // A 1 × 1 control: only black.
  ColorModDlgProc::RenderPreview(2, 2, Color(1, 1, 1), Point3(0, 0, 0), 0, px);
  EXPECT_EQ(px, std::vector<DWORD>(4, 0));
}

class ColorRangeRolloutTest : public RolloutTest {
 protected:
  void SetUp() override {
    RolloutTest::SetUp();
    owner = new RangeMap();
  }
  void TearDown() override {
    RolloutTest::TearDown();
    owner->DeleteMe();
  }
  IParamMap2* OpenRange(IniHandler* defaults = nullptr) {
    proc = new RangeRollout(owner, nullptr, defaults);
    return Open(owner->block, IDD_TEST_RANGE_ROLLOUT, proc);
  }
  RangeMap* owner = nullptr;
  RangeRollout* proc = nullptr;
};

TEST_F(ColorRangeRolloutTest, RadiosSetTheTypeWithOneUndoStepAndRelabel) {
  IParamMap2* map = OpenRange();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_COLORMOD_RGB), BST_CHECKED);
  auto labels = [&] {
    return Text(Item(map, IDC_COLORMOD_LABEL0)) + Text(Item(map, IDC_COLORMOD_LABEL1)) +
           Text(Item(map, IDC_COLORMOD_LABEL2));
  };
  EXPECT_EQ(labels(), _T("RGB"));

  // The radio already set: no step.
  Click(map, IDC_COLORMOD_RGB);
  EXPECT_EQ(theHold.UndoDepth(), 0);
  Click(map, IDC_COLORMOD_HSV);
  EXPECT_EQ(owner->block->GetInt(kType), 1);
  EXPECT_EQ(labels(), _T("HSV"));
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), _T("パラメータ"));
  Click(map, IDC_COLORMOD_HSV);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(owner->block->GetInt(kType), 0);
  // The rollout follows when the host updates it.
  map->Invalidate();
  EXPECT_EQ(labels(), _T("RGB"));
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_COLORMOD_RGB), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(map->GetHWnd(), IDC_COLORMOD_HSV), BST_UNCHECKED);
}

TEST_F(ColorRangeRolloutTest, PreviewShowsTheVariedColourAndRepaintsWhenTimeMoves) {
  // Red keyed to blue at time 100; amounts 10 %.
  owner->block->AssignController(kBase);
  owner->block->SetValue(kBase, 0, Color(0.5f, 0.5f, 0.5f));
  owner->block->SetValue(kBase, 100, Color(0.1f, 0.1f, 0.9f));
  IParamMap2* map = OpenRange();
  ASSERT_NE(map, nullptr);
  HWND preview = Item(map, IDC_COLORMOD_PREVIEW);
  EXPECT_EQ(ShownPixel(preview, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(ShownPixel(preview, 1, 1), RGB(149, 113, 102));

  GetCOREInterface()->SetTime(100);
  PumpHostMessages();
  const COLORREF moved = ShownPixel(preview, 5, 5);
  EXPECT_GT(GetBValue(moved), 200);
  EXPECT_LT(GetRValue(moved), 60);
  GetCOREInterface()->SetTime(0);
  PumpHostMessages();
  EXPECT_EQ(ShownPixel(preview, 1, 1), RGB(149, 113, 102));

  // An edited amount shows once the rollout is updated; the preview needs no other call.
  owner->block->SetValue(kAmountA, 0, 0.0f);
  owner->block->SetValue(kAmountB, 0, 0.0f);
  owner->block->SetValue(kAmountC, 0, 0.0f);
  map->Invalidate();
  PumpHostMessages();
  EXPECT_EQ(ShownPixel(preview, 1, 1), RGB(128, 128, 128));
}

TEST_F(ColorRangeRolloutTest, AResizedPreviewGetsABitmapOfItsNewSize) {
  IParamMap2* map = OpenRange();
  ASSERT_NE(map, nullptr);
  HWND preview = Item(map, IDC_COLORMOD_PREVIEW);
  RECT r;
  GetClientRect(preview, &r);
  PumpHostMessages();
  SetWindowPos(preview, nullptr, 0, 0, r.right + 40, r.bottom + 20, SWP_NOMOVE | SWP_NOZORDER);
  InvalidateRect(preview, nullptr, FALSE);
  PumpHostMessages();
  // Inside the grown area the variation shows, not the old bitmap's black outside.
  const COLORREF grown = ShownPixel(preview, r.right + 20, r.bottom + 10);
  EXPECT_GT(GetRValue(grown), 90);
  EXPECT_GT(GetGValue(grown), 90);

  // Shrunk to 1 × 1: only black.
  SetWindowPos(preview, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER);
  InvalidateRect(preview, nullptr, FALSE);
  PumpHostMessages();
  EXPECT_EQ(ShownPixel(preview, 0, 0), RGB(0, 0, 0));
}

TEST_F(ColorRangeRolloutTest, PreviewPassesMouseMessagesToTheRollout) {
  struct Recording : RangeRollout {
    using RangeRollout::RangeRollout;
    INT_PTR DlgProc(TimeValue t, IParamMap2* m, HWND w, UINT msg, WPARAM wp, LPARAM lp) override {
      if (msg == WM_LBUTTONDOWN) downs.push_back({short(LOWORD(lp)), short(HIWORD(lp))});
      return RangeRollout::DlgProc(t, m, w, msg, wp, lp);
    }
    std::vector<POINT> downs;
  };
  auto* recording = new Recording(owner, nullptr);
  IParamMap2* map = Open(owner->block, IDD_TEST_RANGE_ROLLOUT, recording);
  ASSERT_NE(map, nullptr);
  HWND preview = Item(map, IDC_COLORMOD_PREVIEW);
  SendMouse(preview, MouseAction::LeftDown, {3, 4});
  SendMouse(preview, MouseAction::LeftUp, {3, 4});
  ASSERT_EQ(recording->downs.size(), 1u);
  RECT pr, dr;
  GetWindowRect(preview, &pr);
  GetWindowRect(map->GetHWnd(), &dr);
  EXPECT_EQ(recording->downs[0].x, pr.left - dr.left + 3);
  EXPECT_EQ(recording->downs[0].y, pr.top - dr.top + 4);
}

TEST_F(ColorRangeRolloutTest, SetAsDefaultWritesTheBlockAndMakesItTheDefault) {
  const std::wstring folder = FreshFolder(L"zevrin-colormod-test");
  IniHandler defaults(folder.c_str(), L"\\range.ini");
  IParamMap2* map = OpenRange(&defaults);
  ASSERT_NE(map, nullptr);
  owner->block->SetValue(kAmountB, 0, 33.0f);
  Click(map, IDC_PRESET_SET_DEFAULT);
  float saved = 0;
  ASSERT_TRUE(defaults.ReadFloat(L"Range", L"amountB", saved));
  EXPECT_EQ(saved, 33.0f);
  RangeMap* fresh = new RangeMap();
  EXPECT_EQ(fresh->block->GetFloat(kAmountB), 33.0f);
  fresh->DeleteMe();
  RangeBlockDesc().SetDefault(kAmountB, 10.0f);
  RangeBlockDesc().SetCreationDefault(kAmountB, 10.0f);
  RangeBlockDesc().SetScriptDefault(kAmountB, 10.0f);

  // Without a defaults file the button does nothing.
  DestroyParamMap2(map);
  maps.clear();
  IParamMap2* plain = OpenRange();
  owner->block->SetValue(kAmountB, 0, 44.0f);
  Click(plain, IDC_PRESET_SET_DEFAULT);
  RangeMap* other = new RangeMap();
  EXPECT_EQ(other->block->GetFloat(kAmountB), 10.0f);
  other->DeleteMe();
}

}  // namespace

// Each amount varies its channel by as much either way: a grey of value 0.5 with a value amount
// of 0.1 (in HSV) spans 0.4 to 0.6, and no more.
TEST(ColorRangePreview, AnAmountVariesItsChannelByAsMuchEitherWay) {
  for (const int type : {0, 1}) {
    SCOPED_TRACE(type == 0 ? "RGB" : "HSV");
    std::vector<DWORD> pixels;
    ColorModDlgProc::RenderPreview(40, 30, Color(0.5f, 0.5f, 0.5f), Point3(0.0f, 0.0f, 0.1f), type, pixels);
    int lo = 255, hi = 0;
    for (int y = 1; y < 29; ++y)
      for (int x = 1; x < 39; ++x) {
        const int b = int(pixels[size_t(y) * 40 + x] & 0xFF);
        lo = std::min(lo, b);
        hi = std::max(hi, b);
      }
    EXPECT_GE(lo, 102);
    EXPECT_LE(hi, 153);
    EXPECT_LT(lo, 108) << "the variation reaches its bounds";
    EXPECT_GT(hi, 147) << "the variation reaches its bounds";
  }
}
