// The curve rollout base: the curve fitted into frame 1006, switched on and off with the
// enable parameter and covered by the picture while off, Copy and Paste through the curve
// clipboard with one undo step, and the Paste record on its own.
#include "frame/curve_clipboard.h"
#include "frame/ini_handler.h"
#include "frame_ui_fixture.h"

namespace {

constexpr int kSizeKind = 4, kAlphaKind = 5, kOtherKind = 6;

class CurveRolloutTest : public RolloutTest {
 protected:
  void TearDown() override {
    RolloutTest::TearDown();
    for (CurveBox* b : boxes) b->DeleteMe();
  }
  CurveBox* NewBox() {
    boxes.push_back(new CurveBox());
    return boxes.back();
  }
  IParamMap2* OpenCurve(CurveBox* box, int kind, std::vector<int> accepted,
                        IniHandler* defaults = nullptr) {
    auto* proc = new CurveRollout(box, kind, std::move(accepted), defaults);
    return Open(box->block, IDD_TEST_CURVE_ROLLOUT, proc);
  }
  static CurveRollout* ProcOf(IParamMap2* map) {
    return static_cast<CurveRollout*>(map->GetUserDlgProc());
  }
  static std::vector<CurvePoint> Points(ICurveCtl* control) {
    std::vector<CurvePoint> points;
    ICurve* c = control->GetControlCurve(0);
    for (int i = 0; i < c->GetNumPts(); ++i) points.push_back(c->GetPoint(0, i));
    return points;
  }
  static void Bend(ICurveCtl* control, float y) {
    CurvePoint p;
    p.p = CurveXY(0.5f, y);
    control->GetControlCurve(0)->InsertPoint(1, p);
  }

  std::vector<CurveBox*> boxes;
};

TEST_F(CurveRolloutTest, FitCurvePutsTheCurveIntoTheFrame) {
  CurveBox* box = NewBox();
  IParamMap2* map = OpenCurve(box, kSizeKind, {});
  ASSERT_NE(map, nullptr);
  HWND frame = Item(map, IDC_CURVE_FRAME);
  EXPECT_EQ(box->curve->GetCustomParentWnd(), frame);
  EXPECT_EQ(box->curve->GetMessageSink(), map->GetHWnd());

  struct Case { int w, h; float zoomH, zoomV; int scrollV; };
  for (const Case& c : {Case{200, 150, 144, 86, -47}, Case{57, 65, 1, 1, -4},
                        Case{100, 61, 44, -3, -3}}) {
    SetWindowPos(frame, nullptr, 0, 0, c.w, c.h, SWP_NOMOVE | SWP_NOZORDER);
    ProcOf(map)->FitCurve();
    float zh = 0, zv = 0;
    int sh = 0, sv = 0;
    box->curve->GetZoomValues(&zh, &zv);
    box->curve->GetScrollValues(&sh, &sv);
    EXPECT_EQ(zh, c.zoomH) << c.w << "x" << c.h;
    EXPECT_EQ(zv, c.zoomV) << c.w << "x" << c.h;
    EXPECT_EQ(sh, -16);
    EXPECT_EQ(sv, c.scrollV) << c.w << "x" << c.h;
  }
}

TEST_F(CurveRolloutTest, TheEnableSwitchShowsTheCurveOrThePicture) {
  CurveBox* box = NewBox();
  IParamMap2* map = OpenCurve(box, kSizeKind, {});
  ASSERT_NE(map, nullptr);
  HWND frame = Item(map, IDC_CURVE_FRAME);
  EXPECT_TRUE(box->curve->IsActive());
  EXPECT_NE(GetCurveEditorWindow(box->curve), nullptr);
  EXPECT_FALSE(ProcOf(map)->IsCurveDisabled());

  // Off: the picture covers the frame and clicks on it go to the rollout.
  Click(map, IDC_TEST_ENABLE);
  EXPECT_EQ(box->block->GetInt(kEnable), 0);
  EXPECT_FALSE(box->curve->IsActive());
  EXPECT_EQ(GetCurveEditorWindow(box->curve), nullptr);
  EXPECT_TRUE(ProcOf(map)->IsCurveDisabled());
  PumpHostMessages();
  // The picture's grey panel with its darker top border.
  EXPECT_EQ(ShownPixel(frame, 6, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(ShownPixel(frame, 3, 2), RGB(0xC8, 0xC8, 0xC8));
  ProcOf(map)->mouse.clear();
  SendMouse(frame, MouseAction::RightDown, {10, 12});
  SendMouse(frame, MouseAction::RightUp, {10, 12});
  ASSERT_EQ(ProcOf(map)->mouse.size(), 1u);
  RECT fr, dr;
  GetWindowRect(frame, &fr);
  GetWindowRect(map->GetHWnd(), &dr);
  EXPECT_EQ(ProcOf(map)->mouse[0].first, UINT(WM_RBUTTONDOWN));
  EXPECT_EQ(ProcOf(map)->mouse[0].second.x, fr.left - dr.left + 10);
  EXPECT_EQ(ProcOf(map)->mouse[0].second.y, fr.top - dr.top + 12);

  // On again: the curve's editor, and the frame keeps its clicks.
  Click(map, IDC_TEST_ENABLE);
  EXPECT_TRUE(box->curve->IsActive());
  EXPECT_NE(GetCurveEditorWindow(box->curve), nullptr);
  ProcOf(map)->mouse.clear();
  SendMouse(frame, MouseAction::RightDown, {10, 12});
  EXPECT_TRUE(ProcOf(map)->mouse.empty());
  SendMouse(frame, MouseAction::RightUp, {10, 12});
}

TEST_F(CurveRolloutTest, ThePictureIsLoadedOnceAndFreedAtShutdown) {
  HBITMAP first = DisabledCurvePicture();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(DisabledCurvePicture(), first);
  BITMAP info{};
  ASSERT_TRUE(GetObject(first, sizeof(info), &info));
  EXPECT_GE(info.bmWidth, 300);
  BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN2);
  EXPECT_EQ(GetObjectType(first), 0u);
  // A later drawing loads it again.
  EXPECT_NE(DisabledCurvePicture(), nullptr);
}

TEST_F(CurveRolloutTest, ReplacingTheOwnerMovesTheCurve) {
  CurveBox* a = NewBox();
  CurveBox* b = NewBox();
  b->block->SetValue(kEnable, 0, 0);
  IParamMap2* map = OpenCurve(a, kSizeKind, {});
  ASSERT_NE(map, nullptr);
  map->SetThing(b);
  EXPECT_EQ(ProcOf(map)->Owner(), b);
  EXPECT_FALSE(a->curve->IsActive());
  EXPECT_FALSE(b->curve->IsActive());
  EXPECT_EQ(b->curve->GetCustomParentWnd(), Item(map, IDC_CURVE_FRAME));
  EXPECT_TRUE(ProcOf(map)->IsCurveDisabled());
  // The rollout's opening and the switch put no step on the undo stack.
  EXPECT_EQ(theHold.UndoDepth(), 0);
}

TEST_F(CurveRolloutTest, PasteOfTheSameKindBringsBlockAndCurveInOneStep) {
  CurveBox* a = NewBox();
  CurveBox* b = NewBox();
  a->block->SetValue(kLow, 0, 42.0f);
  IParamMap2* mapA = OpenCurve(a, kSizeKind, {});
  IParamMap2* mapB = OpenCurve(b, kSizeKind, {});
  ASSERT_NE(mapA, nullptr);
  ASSERT_NE(mapB, nullptr);
  Click(mapA, IDC_PRESET_COPY);
  EXPECT_EQ(CurveClipboardKind(), kSizeKind);
  // Edited after the copy: the paste brings the edited curve.
  Bend(a->curve, 0.25f);
  IParamBlock2* oldBlock = b->block;
  ICurveCtl* oldCurve = b->curve;
  const std::vector<CurvePoint> oldPoints = Points(oldCurve);

  Click(mapB, IDC_PRESET_PASTE);
  ASSERT_NE(b->block, oldBlock);
  ASSERT_NE(b->block, a->block);
  ASSERT_NE(b->curve, a->curve);
  EXPECT_EQ(b->block->GetFloat(kLow), 42.0f);
  EXPECT_EQ(Points(b->curve), Points(a->curve));
  // The rollout shows the new block and the new curve at once.
  EXPECT_EQ(mapB->GetParamBlock(), b->block);
  EXPECT_EQ(Text(Item(mapB, IDC_TEST_LOW_EDIT)).substr(0, 2), _T("42"));
  EXPECT_EQ(b->curve->GetCustomParentWnd(), Item(mapB, IDC_CURVE_FRAME));
  EXPECT_TRUE(b->curve->IsActive());
  EXPECT_FALSE(oldCurve->IsActive());
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), _T("パラメータ"));

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(b->block, oldBlock);
  EXPECT_EQ(b->curve, oldCurve);
  EXPECT_EQ(Points(b->curve), oldPoints);
  EXPECT_EQ(mapB->GetParamBlock(), oldBlock);
  EXPECT_TRUE(b->curve->IsActive());
  EXPECT_EQ(b->curve->GetCustomParentWnd(), Item(mapB, IDC_CURVE_FRAME));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(b->block->GetFloat(kLow), 42.0f);
  EXPECT_EQ(Points(b->curve), Points(a->curve));
}

TEST_F(CurveRolloutTest, PasteOfAnAcceptedKindBringsOnlyTheCurve) {
  CurveBox* size = NewBox();
  CurveBox* alpha = NewBox();
  Bend(size->curve, 0.8f);
  size->block->SetValue(kLow, 0, 42.0f);
  // The alpha curve is off; the copied one is on.
  alpha->block->SetValue(kEnable, 0, 0);
  IParamMap2* sizeMap = OpenCurve(size, kSizeKind, {kAlphaKind});
  IParamMap2* alphaMap = OpenCurve(alpha, kAlphaKind, {kSizeKind});
  ASSERT_NE(sizeMap, nullptr);
  ASSERT_NE(alphaMap, nullptr);
  IParamBlock2* alphaBlock = alpha->block;
  ICurveCtl* alphaCurve = alpha->curve;
  EXPECT_FALSE(alphaCurve->IsActive());

  Click(sizeMap, IDC_PRESET_COPY);
  Click(alphaMap, IDC_PRESET_PASTE);
  EXPECT_EQ(alpha->block, alphaBlock);
  EXPECT_EQ(alpha->block->GetFloat(kLow), 5.0f);
  ASSERT_NE(alpha->curve, alphaCurve);
  EXPECT_EQ(Points(alpha->curve), Points(size->curve));
  // The open rollout sets the new curve from its own switch.
  EXPECT_FALSE(alpha->curve->IsActive());
  EXPECT_EQ(theHold.UndoDepth(), 1);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(alpha->curve, alphaCurve);
  EXPECT_FALSE(alpha->curve->IsActive());
  EXPECT_EQ(alpha->curve->GetNumCurves(), 1);
  EXPECT_EQ(alpha->curve->GetControlCurve(0)->GetNumPts(), 2);
}

TEST_F(CurveRolloutTest, PasteDoesNothingWithoutAFittingClip) {
  CurveBox* a = NewBox();
  CurveBox* b = NewBox();
  IParamMap2* mapA = OpenCurve(a, kSizeKind, {});
  IParamMap2* mapB = OpenCurve(b, kAlphaKind, {kOtherKind});
  ASSERT_NE(mapA, nullptr);
  ASSERT_NE(mapB, nullptr);
  IParamBlock2* blockB = b->block;
  ICurveCtl* curveB = b->curve;
  auto unchanged = [&] {
    EXPECT_EQ(b->block, blockB);
    EXPECT_EQ(b->curve, curveB);
    EXPECT_EQ(theHold.UndoDepth(), 0);
  };
  // Before any copy.
  Click(mapB, IDC_PRESET_PASTE);
  unchanged();
  // A kind the rollout neither has nor accepts.
  Click(mapA, IDC_PRESET_COPY);
  Click(mapB, IDC_PRESET_PASTE);
  unchanged();
  // The clipboard keeps what it copied alive when its owner goes.
  CurveBox* source = new CurveBox();
  CurveClipboardCopy(kOtherKind, source->block, source->curve);
  source->DeleteMe();
  ASSERT_NE(CurveClipboard().GetReference(1), nullptr);
  // A copied curve that was itself deleted: nothing to paste.
  CurveClipboard().GetReference(1)->DeleteMe();
  EXPECT_EQ(CurveClipboard().GetReference(1), nullptr);
  EXPECT_EQ(CurveClipboardKind(), kOtherKind);
  Click(mapB, IDC_PRESET_PASTE);
  unchanged();
  // Of the same kind, a deleted block stops the paste too.
  CurveBox* other = NewBox();
  CurveClipboardCopy(kAlphaKind, other->block, other->curve);
  other->block->DeleteMe();
  Click(mapB, IDC_PRESET_PASTE);
  unchanged();
}

TEST_F(CurveRolloutTest, SetAsDefaultWritesBlockAndCurve) {
  const std::wstring folder = FreshFolder(L"zevrin-curve-test");
  IniHandler defaults(folder.c_str(), L"\\curves.ini");
  CurveBox* box = NewBox();
  box->block->SetValue(kLow, 0, 12.0f);
  Bend(box->curve, 0.75f);
  IParamMap2* map = OpenCurve(box, kSizeKind, {}, &defaults);
  ASSERT_NE(map, nullptr);
  Click(map, IDC_PRESET_SET_DEFAULT);
  float low = 0;
  ASSERT_TRUE(defaults.ReadFloat(L"CurveBox", L"low", low));
  EXPECT_EQ(low, 12.0f);
  std::vector<CurvePoint> points;
  ASSERT_TRUE(defaults.ReadCurvePoints(L"CurveBoxCurve", nullptr, points));
  EXPECT_EQ(points, Points(box->curve));
  CurveBox* fresh = NewBox();
  EXPECT_EQ(fresh->block->GetFloat(kLow), 12.0f);
  for (auto set : {&ParamBlockDesc2::SetDefault, &ParamBlockDesc2::SetCreationDefault,
                   &ParamBlockDesc2::SetScriptDefault})
    (CurveBoxBlockDesc().*set)(kLow, PB2Value(5.0f));
}

// The Paste record without a rollout: plain mode, a callback, and an owner gone meanwhile.
TEST_F(CurveRolloutTest, PasteRecordsReplaceAndRestore) {
  CurveBox* box = NewBox();
  ICurveCtl* before = box->curve;
  ICurveCtl* after = NewCurveControl();
  after->SetActive(FALSE);
  before->SetActive(TRUE);
  // A copy carries its source's title; pasted, it takes the title of the place it fills.
  before->SetTitle(_T("Size"));
  after->SetTitle(_T("Alpha of another line set"));

  struct Seen { ReferenceTarget* replaced; ReferenceTarget* added; void* data; };
  static std::vector<Seen> seen;
  seen.clear();
  PasteCallback record = [](ReferenceMaker*, ReferenceTarget* r, ReferenceTarget* a, void* d) {
    seen.push_back({r, a, d});
  };
  int data = 0;
  theHold.Begin();
  PasteReferenceWithCallback(box, 1, after, record, &data);
  theHold.Accept(_T("paste"));
  EXPECT_EQ(box->curve, after);
  EXPECT_TRUE(after->IsActive());
  EXPECT_FALSE(before->IsActive());
  EXPECT_EQ(after->GetTitle(), MSTR(_T("Size")));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].replaced, before);
  EXPECT_EQ(seen[0].added, after);
  EXPECT_EQ(seen[0].data, &data);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(box->curve, before);
  EXPECT_TRUE(before->IsActive());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].replaced, after);

  // Plain: only the reference, the active states stay.
  ICurveCtl* plain = NewCurveControl();
  plain->SetActive(FALSE);
  theHold.Begin();
  PasteReferencePlain(box, 1, plain);
  theHold.Accept(_T("paste"));
  EXPECT_EQ(box->curve, plain);
  EXPECT_FALSE(plain->IsActive());
  EXPECT_TRUE(before->IsActive());

  // Outside a hold the paste still applies, and nothing is kept for undo.
  ICurveCtl* loose = NewCurveControl();
  const int depth = theHold.UndoDepth();
  PasteReferencePlain(box, 1, loose);
  EXPECT_EQ(box->curve, loose);
  EXPECT_EQ(theHold.UndoDepth(), depth);

  // An owner deleted while its record waits: undo does nothing to it.
  CurveBox* doomed = new CurveBox();
  theHold.Begin();
  PasteReferencePlain(doomed, 1, NewCurveControl());
  theHold.Accept(_T("paste"));
  doomed->DeleteMe();
  EXPECT_TRUE(theHold.Undo());
}

}  // namespace
