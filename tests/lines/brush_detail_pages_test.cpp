// The brush detail's six pages on real modeless parameter maps, driven by messages: enable
// rules, radios and combo with their undo steps, the page clipboard and its clip kinds,
// presets, set as default with the brush defaults file, the lead page and the page lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "coreinterface.h"
#include "curve.h"
#include "custcont.h"
#include "frame/curve_clipboard.h"
#include "frame/ini_handler.h"
#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "host.h"
#include "hostdlgids.h"
#include "hostmaps.h"
#include "hostui.h"
#include "iparamm2.h"
#include "lines/brush.h"
#include "lines/brush_detail.h"
#include "lines/brush_detail_pages.h"
#include "lines/brush_editor.h"
#include "module_text.h"
#include "resource.h"
#include "shown_pixel.h"
#include "ui_output.h"

namespace {

// Section names indexed by block id. SetUp writes block i under entry i and TearDown reads it back
// from the same entry. Their order (basic, stroke, noise, size reduction, alpha reduction, colour
// range) matches the page titles checked in PagesAreFoundWhileOpenOnly.
const wchar_t* const kSections[] = {L"BrushDetailBasic",    L"BrushDetailStroke",
                                    L"BrushDetailNoise",    L"BrushDetailDampSize",
                                    L"BrushDetailDampAlpha", L"BrushDetailColorRange"};

float F(IParamBlock2* b, ParamID id) { return b->GetFloat(id, 0); }
int I(IParamBlock2* b, ParamID id) { return b->GetInt(id, 0); }

// Stands in for an editor panel: remembers the last mouse press it was handed.
struct PanelPress {
  UINT message = 0;
  POINT at{};
};
// A plain window procedure has no object to write to, so the last press lives in this global. Each
// case that checks a press resets it first.
PanelPress lastPress;
// Only left press, right press and mouse move are recorded. LOWORD and HIWORD are cast to short so
// that a point left of or above the panel keeps its negative sign. Every other message goes to
// DefWindowProc.
LRESULT CALLBACK PanelProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MOUSEMOVE) {
    lastPress.message = message;
    lastPress.at = POINT{short(LOWORD(lp)), short(HIWORD(lp))};
    return 0;
  }
  return DefWindowProc(w, message, wp, lp);
}
// The function-local static runs the lambda once, so the class is registered on the first call
// only. Later calls just return the same name.
const TCHAR* PanelClass() {
  static const TCHAR* name = [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = GetModuleHandle(nullptr);
    // Adding 1 to a system colour index is the Win32 convention for passing a system colour as the
    // class background brush.
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.lpszClassName = _T("DetailPagesTestPanel");
    RegisterClassEx(&wc);
    return _T("DetailPagesTestPanel");
  }();
  return name;
}

// SetUp starts every case from an empty scene and undo stack and snapshots the current block
// defaults into compiled. It then makes the two brushes a and b. TearDown undoes what cases leave
// behind. It closes open pages, drops held references and clears undo. It removes the sections
// that set-as-default writes and restores the block defaults from the snapshot. It deletes the
// "soft" preset from both preset files and empties the clipboard.
struct DetailPages : testing::Test {
  void SetUp() override {
    GetCOREInterface()->ResetScene();
    theHold.ClearUndoStack();
    // The descriptors' defaults as they are, put back after cases that save defaults.
    {
      // The holder keeps the fresh detail alive only while its blocks are copied out; the
      // reference is released when the scope ends.
      ReferenceHolder h;
      auto* fresh = new Zvr3BrushDetail();
      h.SetRef(fresh);
      // Each of the six blocks is written under its own section. TearDown reads them back with
      // ReadParamDefaults, so defaults saved by one case never reach the next.
      for (int id = 0; id < kDetailNumBlocks; ++id)
        compiled.WriteParamBlock(kSections[id], fresh->GetBlock(id), nullptr, nullptr);
    }
    a = MakeBrush();
    b = MakeBrush();
  }
  // The pages are closed first, while the details they show are still held through keep.
  void TearDown() override {
    for (auto& open : opened) Close(open);
    opened.clear();
    keep.clear();
    theHold.ClearUndoStack();
    // A null key and value are written for each section that set-as-default can fill. These are
    // the six block sections and the two reduction curve sections.
    IniHandler& file = BrushDefaultsFile();
    for (const wchar_t* s : kSections) file.WriteString(s, nullptr, nullptr);
    file.WriteString(kBrushDetailDampSizeCurveSection, nullptr, nullptr);
    file.WriteString(kBrushDetailDampAlphaCurveSection, nullptr, nullptr);
    for (int id = 0; id < kDetailNumBlocks; ++id)
      compiled.ReadParamDefaults(kSections[id], GetBrushDetailBlockDesc(id));
    // The emptied preset files are saved back to their paths, because the preset cases check the
    // file on disk, not only the loaded copy.
    for (MemIniHandler* presets : {&BrushPresetFile(), &StrokePresetFile()}) {
      presets->DeleteSection(L"soft");
      presets->Save(presets->GetPath());
    }
    // Kind 0 is what a case sees with nothing copied (CopyAndPaste asserts it before any copy), so
    // this leaves the clipboard empty for the next case.
    CurveClipboardCopy(0, nullptr, nullptr);
    GetCOREInterface()->ResetScene();
  }

  // The new brush is held in keep until TearDown, so the raw pointer returned here stays valid for
  // the whole case.
  Zvr3Brush* MakeBrush() {
    auto* brush = new Zvr3Brush();
    Keep(brush);
    return brush;
  }

  struct Open {
    Zvr3BrushDetail* detail = nullptr;
    HWND parents[kDetailNumBlocks] = {};
    BrushEditorPage pages[kDetailNumBlocks];
    HWND Page(int i) const { return pages[i].map ? pages[i].map->GetHWnd() : nullptr; }
    HWND Item(int page, int id) const { return GetDlgItem(Page(page), id); }
  };

  // The six pages of a detail, each in a window of its own standing in for an editor panel.
  Open& OpenPages(Zvr3BrushDetail* detail) {
    // Each parent is placed 40 pixels right of the one before, and its handle is stored in the
    // page record before CreatePages runs, since CreatePages reads the parent from the record.
    opened.emplace_back();
    Open& o = opened.back();
    o.detail = detail;
    for (int i = 0; i < kDetailNumBlocks; ++i)
      o.parents[i] = CreateWindowEx(0, PanelClass(), _T(""), WS_POPUP | WS_VISIBLE, 20 + 40 * i, 20, 360,
                                    600, nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    for (int i = 0; i < kDetailNumBlocks; ++i) o.pages[i].parent = o.parents[i];
    detail->CreatePages(o.pages);
    return o;
  }
  // The holder is made in place inside the deque and only then takes its reference, so a holder
  // that holds a reference is never copied or moved.
  void Keep(ReferenceTarget* target) { keep.emplace_back().SetRef(target); }
  // Only maps that were made are destroyed, then all six parents. The records are not cleared, so
  // a caller that closes early must also remove the entry from opened, as
  // PagesAreFoundWhileOpenOnly does.
  void Close(Open& o) {
    for (auto& page : o.pages)
      if (page.map) DestroyParamMap2(page.map);
    for (HWND parent : o.parents) DestroyWindow(parent);
  }

  // This builds the WM_COMMAND a control would send: id and notification code in wParam, control
  // handle in lParam. SendMessage is synchronous, so the page has handled it by the time this
  // returns.
  static void Command(HWND page, int id, int code = BN_CLICKED) {
    SendMessage(page, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(page, id)));
  }
  static bool Enabled(HWND item) { return IsWindowEnabled(item) != FALSE; }
  static bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
  // CB_SETCURSEL raises no notification by itself, so the CBN_SELCHANGE a user's choice would
  // bring is sent after it. A row of -1 clears the selection.
  static void SelectType(HWND page, int row) {
    SendDlgItemMessage(page, IDC_BD_TIP_TYPE, CB_SETCURSEL, WPARAM(row), 0);
    Command(page, IDC_BD_TIP_TYPE, CBN_SELCHANGE);
  }
  // Returns an empty string when the window has no custom-button interface, and releases the
  // interface once the text is read.
  static MSTR ButtonText(HWND button) {
    ICustButton* b = GetICustButton(button);
    if (!b) return MSTR();
    MSTR text = b->GetText();
    ReleaseICustButton(b);
    return text;
  }

  std::deque<ReferenceHolder> keep;
  // Snapshot of the block defaults as SetUp found them, used by TearDown to undo any
  // set-as-default.
  MemIniHandler compiled;
  std::deque<Open> opened;  // stable addresses: cases keep references to them
  Zvr3Brush* a = nullptr;
  Zvr3Brush* b = nullptr;
};

// A map that counts its living instances, clones included.
class CountedMap : public Checker {
 public:
  CountedMap() { ++alive; }
  ~CountedMap() override { --alive; }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new CountedMap();
    BaseClone(this, copy, remap);
    return copy;
  }
  static int alive;
};
int CountedMap::alive = 0;

// Spinner edit of each tip parameter whose enable follows the tip type.
struct TipControl {
  ParamID id;
  int edit;
};
// Per the cases below, these are on only for the multiple tip type and off for simple, normal and
// type 3.
const TipControl kMultipleOnly[] = {{kTipSize, 1113},   {kTipSizeRnd, 1109},   {kTipAnti, 1111},
                                    {kTipHSpace, 1126}, {kTipHSpaceRnd, 1130}, {kTipVSpace, 1128},
                                    {kTipVSpaceRnd, 1119}};
// On for the multiple and normal types and for type 3, and off only for simple.
const TipControl kShaped[] = {{kTipGroove, 1103},    {kTipGrooveNum, 1105}, {kTipDampStart, 1121},
                              {kTipDampEnd, 1123},   {kTipMapOpacity, 1091}, {kTipMapEnable, 1093},
                              {kTipMap, IDC_BD_TIP_MAP}};

TEST_F(DetailPages, TipTypeDecidesWhichTipAndStrokeControlsAreOn) {
  Zvr3BrushDetail* detail = a->GetDetail();
  Open& o = OpenPages(detail);
  HWND basic = o.Page(kDetailRefBasic), stroke = o.Page(kDetailRefStroke);
  ASSERT_NE(basic, nullptr);
  ASSERT_NE(stroke, nullptr);
  HWND combo = GetDlgItem(basic, IDC_BD_TIP_TYPE);
  // The combo has three rows, and each row index is also the tip type it stores: the case rows
  // kTipMultiple, kTipSimple and kTipNormal are both chosen and expected back.
  ASSERT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);

  struct Case {
    int row;        // chosen in the combo
    bool multiple;  // the bristle controls
    bool shaped;    // groove, fade and map controls
    bool radios;    // the stroke-type radios
  };
  // The first case adds a step, so the default type cannot be kTipMultiple. Each later row differs
  // from the one before it, so all four choices are real edits of one step each. The loop ends on
  // Normal to Multiple.
  for (const Case c : {Case{kTipMultiple, true, true, true}, Case{kTipSimple, false, false, false},
                       Case{kTipNormal, false, true, true}, Case{kTipMultiple, true, true, true}}) {
    SCOPED_TRACE(c.row);
    const int depth = theHold.UndoDepth();
    SelectType(basic, c.row);
    EXPECT_EQ(I(detail->GetBlock(0), kTipType), c.row);
    EXPECT_EQ(theHold.UndoDepth(), depth + 1);
    EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
    for (const TipControl& t : kMultipleOnly) EXPECT_EQ(Enabled(GetDlgItem(basic, t.edit)), c.multiple) << t.id;
    for (const TipControl& t : kShaped) EXPECT_EQ(Enabled(GetDlgItem(basic, t.edit)), c.shaped) << t.id;
    for (int id : {IDC_BD_STROKE_NORMAL, IDC_BD_STROKE_RAKE, IDC_BD_STROKE_RANDOM})
      EXPECT_EQ(Enabled(GetDlgItem(stroke, id)), c.radios) << id;
    // Always on.
    EXPECT_TRUE(Enabled(GetDlgItem(basic, 1115)));
  }

  // The same type again, or no selection at all, stores nothing and adds no step.
  const int depth = theHold.UndoDepth();
  // Multiple is already stored, and row -1 is no choice, so neither call edits the block.
  SelectType(basic, kTipMultiple);
  SelectType(basic, -1);
  EXPECT_EQ(I(detail->GetBlock(0), kTipType), kTipMultiple);
  EXPECT_EQ(theHold.UndoDepth(), depth);

  // A type set elsewhere shows at once; type 3 has no entry and draws like a normal tip.
  detail->GetBlock(0)->SetValue(kTipType, 0, kTipSimple);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), kTipSimple);
  EXPECT_FALSE(Enabled(GetDlgItem(stroke, IDC_BD_STROKE_RAKE)));
  // Type 3 leaves the combo with no selection (CB_ERR). Its enables match the normal row: bristle
  // edits off, shaped controls and stroke radios on.
  detail->GetBlock(0)->SetValue(kTipType, 0, 3);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_FALSE(Enabled(GetDlgItem(basic, 1113)));
  EXPECT_TRUE(Enabled(GetDlgItem(basic, 1103)));
  EXPECT_TRUE(Enabled(GetDlgItem(stroke, IDC_BD_STROKE_RAKE)));

  // Undo puts the type before the last choice back (the sets above were no steps), and
  // the page follows.
  ASSERT_TRUE(theHold.Undo());
  // The last step was the loop's final case, Normal to Multiple, so Undo gives Normal even though
  // the block held 3 just before.
  EXPECT_EQ(I(detail->GetBlock(0), kTipType), kTipNormal);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), kTipNormal);
  EXPECT_TRUE(Enabled(GetDlgItem(stroke, IDC_BD_STROKE_RAKE)));
}

TEST_F(DetailPages, StrokeRadiosStoreTheirPlaceAndDashedStyleEnablesTheDashValues) {
  Zvr3BrushDetail* detail = a->GetDetail();
  IParamBlock2* block = detail->GetBlock(kDetailRefStroke);
  Open& o = OpenPages(detail);
  HWND page = o.Page(kDetailRefStroke);
  // The four controls the dashed style turns on; the ids are used as they stand.
  const int dash[] = {1030, 1032, 1088, 1090};

  // Defaults: normal, solid, counter-clockwise; the dash values are greyed.
  EXPECT_TRUE(Checked(page, IDC_BD_STROKE_NORMAL));
  EXPECT_TRUE(Checked(page, IDC_BD_STYLE_SOLID));
  EXPECT_TRUE(Checked(page, IDC_BD_LOOP_CCW));
  for (int id : dash) EXPECT_FALSE(Enabled(GetDlgItem(page, id))) << id;
  // Stays enabled whichever style is stored.
  EXPECT_TRUE(Enabled(GetDlgItem(page, 1046)));

  struct Case {
    int radio;
    ParamID param;
    int value;
  };
  // Order matters for the checks after the loop. Random then Rake leaves Rake checked and Random
  // not. Dashed leaves Solid unchecked, and CW leaves CCW unchecked.
  for (const Case c : {Case{IDC_BD_STYLE_DASHED, kStrokeStyle, 1}, Case{IDC_BD_STROKE_RANDOM, kStrokeType, 2},
                       Case{IDC_BD_STROKE_RAKE, kStrokeType, 1}, Case{IDC_BD_LOOP_CW, kStrokeLoopDirection, 0}}) {
    SCOPED_TRACE(c.radio);
    const int depth = theHold.UndoDepth();
    Command(page, c.radio);
    // Each radio stores its own value into its parameter: dashed gives style 1, random type 2,
    // rake type 1, clockwise loop direction 0.
    EXPECT_EQ(I(block, c.param), c.value);
    EXPECT_TRUE(Checked(page, c.radio));
    EXPECT_EQ(theHold.UndoDepth(), depth + 1);
    EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
    // The same radio again is no edit.
    Command(page, c.radio);
    EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  }
  EXPECT_FALSE(Checked(page, IDC_BD_STROKE_NORMAL));
  EXPECT_FALSE(Checked(page, IDC_BD_STROKE_RANDOM));
  EXPECT_FALSE(Checked(page, IDC_BD_STYLE_SOLID));
  for (int id : dash) EXPECT_TRUE(Enabled(GetDlgItem(page, id))) << id;

  // Values from elsewhere: a stroke type without a radio checks none; solid greys again.
  block->SetValue(kStrokeType, 0, 3);
  for (int id : {IDC_BD_STROKE_NORMAL, IDC_BD_STROKE_RAKE, IDC_BD_STROKE_RANDOM}) EXPECT_FALSE(Checked(page, id));
  // Setting solid from outside re-checks Solid and greys the dash values, with no message from the
  // test.
  block->SetValue(kStrokeStyle, 0, 0);
  EXPECT_TRUE(Checked(page, IDC_BD_STYLE_SOLID));
  for (int id : dash) EXPECT_FALSE(Enabled(GetDlgItem(page, id))) << id;
}

TEST_F(DetailPages, NoiseSwitchEnablesEveryOtherNoiseControl) {
  Zvr3BrushDetail* detail = a->GetDetail();
  Open& o = OpenPages(detail);
  HWND page = o.Page(kDetailRefNoise);
  // Every noise control the switch governs; all start greyed because the switch starts off.
  const int others[] = {IDC_BD_NOISE_MAP, 1086, 1084, 1032, 1034, 1092, 1094, 1096, 1098};
  for (int id : others) EXPECT_FALSE(Enabled(GetDlgItem(page, id))) << id;
  EXPECT_TRUE(Enabled(GetDlgItem(page, 1102)));
  // A sent WM_COMMAND does not change a check box's state, so the box is checked first, as a real
  // click would do, before the page reads it. The click then stores 1 in kNoiseEnable.
  CheckDlgButton(page, 1102, BST_CHECKED);
  Command(page, 1102);
  EXPECT_EQ(I(detail->GetBlock(kDetailRefNoise), kNoiseEnable), 1);
  for (int id : others) EXPECT_TRUE(Enabled(GetDlgItem(page, id))) << id;
  // Turning the switch off from outside greys the others again.
  detail->GetBlock(kDetailRefNoise)->SetValue(kNoiseEnable, 0, 0);
  for (int id : others) EXPECT_FALSE(Enabled(GetDlgItem(page, id))) << id;
}

TEST_F(DetailPages, MapButtonsBrowseAsOneStepAndFollowTheirSlot) {
  Zvr3BrushDetail* detail = a->GetDetail();
  Open& o = OpenPages(detail);
  HWND basic = o.Page(kDetailRefBasic), noise = o.Page(kDetailRefNoise);
  EXPECT_EQ(ButtonText(GetDlgItem(basic, IDC_BD_TIP_MAP)), _T("None"));

  // Cancelled: nothing changes, no step.
  ModalAnswer cancel;
  // The answer is arranged before the click, because the click's Command only returns once the
  // modal browser it opens has ended.
  cancel.end = IDCANCEL;
  ASSERT_TRUE(AnswerNextModalDialog(cancel));
  Command(basic, IDC_BD_TIP_MAP);
  EXPECT_EQ(detail->GetTipMap(), nullptr);
  // SetUp cleared the undo stack, so a depth of 0 shows the cancelled browse left no step.
  EXPECT_EQ(theHold.UndoDepth(), 0);

  ModalAnswer checker;
  checker.listSelectionsByText = {{IDC_HOST_CLASS_LIST, _T("Checker")}};
  ASSERT_TRUE(AnswerNextModalDialog(checker));
  Command(basic, IDC_BD_TIP_MAP);
  Texmap* tip = detail->GetTipMap();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->ClassID(), CHECKER_CLASS_ID);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  EXPECT_EQ(ButtonText(GetDlgItem(basic, IDC_BD_TIP_MAP)), tip->GetName());
  // A map put in by any path shows on its button.
  tip = new Checker();
  tip->SetName(_T("grain"));
  detail->SetSubTexmap(0, tip);
  EXPECT_EQ(ButtonText(GetDlgItem(basic, IDC_BD_TIP_MAP)), _T("grain"));

  ASSERT_TRUE(AnswerNextModalDialog(checker));
  Command(noise, IDC_BD_NOISE_MAP);
  ASSERT_NE(detail->GetNoiseMap(), nullptr);
  auto* wobble = new Checker();
  wobble->SetName(_T("wobble"));
  detail->SetSubTexmap(1, wobble);
  EXPECT_EQ(ButtonText(GetDlgItem(noise, IDC_BD_NOISE_MAP)), _T("wobble"));

  // The "None" entry empties the slot.
  ModalAnswer none;
  none.listSelectionsByText = {{IDC_HOST_CLASS_LIST, _T("None")}};
  ASSERT_TRUE(AnswerNextModalDialog(none));
  Command(basic, IDC_BD_TIP_MAP);
  EXPECT_EQ(detail->GetTipMap(), nullptr);
  EXPECT_EQ(ButtonText(GetDlgItem(basic, IDC_BD_TIP_MAP)), _T("None"));
  // Undo takes back only the None choice, so the slot returns to the "grain" map set before it and
  // the button shows that name again.
  theHold.Undo();
  EXPECT_EQ(detail->GetTipMap(), tip);
  EXPECT_EQ(ButtonText(GetDlgItem(basic, IDC_BD_TIP_MAP)), _T("grain"));
}

TEST_F(DetailPages, PagesAreFoundWhileOpenOnly) {
  Zvr3BrushDetail* detail = a->GetDetail();
  // The count is 6 whether or not pages are open, while each page getter gives null until
  // CreatePages has run.
  EXPECT_EQ(detail->GetPageCount(), 6);
  EXPECT_EQ(detail->GetBasicPage(), nullptr);
  EXPECT_EQ(detail->GetColorModPage(), nullptr);
  // Replacing the tip map with the pages closed touches no page.
  auto* map = new Checker();
  detail->SetSubTexmap(0, map);
  {
    Open& o = OpenPages(detail);
    const int titles[] = {IDS_BD_BASIC, IDS_BD_STROKE, IDS_BD_NOISE, IDS_BD_DAMP_SIZE, IDS_BD_DAMP_ALPHA,
                          IDS_BD_COLOR_MOD};
    for (int i = 0; i < kDetailNumBlocks; ++i) {
      ASSERT_NE(o.pages[i].map, nullptr) << i;
      EXPECT_EQ(o.pages[i].title, Str(titles[i])) << i;
      EXPECT_EQ(GetParent(o.Page(i)), o.parents[i]) << i;
    }
    EXPECT_NE(detail->GetBasicPage(), nullptr);
    EXPECT_NE(detail->GetStrokePage(), nullptr);
    EXPECT_NE(detail->GetNoisePage(), nullptr);
    EXPECT_NE(detail->GetDampSizePage(), nullptr);
    EXPECT_NE(detail->GetDampAlphaPage(), nullptr);
    EXPECT_NE(detail->GetColorModPage(), nullptr);
    // The two reduction pages are the objects installed as their maps' user dialog procs; both
    // sides are compared as void*.
    EXPECT_EQ(static_cast<void*>(detail->GetDampSizePage()), o.pages[3].map->GetUserDlgProc());
    EXPECT_EQ(static_cast<void*>(detail->GetDampAlphaPage()), o.pages[4].map->GetUserDlgProc());
    // The other detail's pages are not this one's.
    EXPECT_EQ(b->GetDetail()->GetBasicPage(), nullptr);
    // A press on a page's bare background drags the editor: the panel gets it, moved into
    // its own coordinates.
    for (int i = 0; i < kDetailNumBlocks; ++i) {
      // origin is the page's top-left corner in panel client coordinates. A press at page point
      // (3,2) must reach the panel at origin plus (3,2). For a page placed at (0,0), the panel
      // gets exactly (3,2).
      lastPress = PanelPress();
      RECT r{};
      GetWindowRect(o.Page(i), &r);
      POINT origin{r.left, r.top};
      ScreenToClient(o.parents[i], &origin);
      SendMessage(o.Page(i), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 2));
      EXPECT_EQ(lastPress.message, UINT(WM_LBUTTONDOWN)) << i;
      EXPECT_EQ(lastPress.at.x, origin.x + 3) << i;
      EXPECT_EQ(lastPress.at.y, origin.y + 2) << i;
    }
  }
  // Closed here and removed from opened, so TearDown does not destroy the same maps and windows a
  // second time. The getters then give null again.
  Close(opened.back());
  opened.pop_back();
  EXPECT_EQ(detail->GetBasicPage(), nullptr);
  EXPECT_EQ(detail->GetDampAlphaPage(), nullptr);
  detail->SetSubTexmap(0, nullptr);
  detail->SetSubTexmap(1, map);
}

TEST_F(DetailPages, CopyAndPasteMoveOnlyTheirOwnClipKind) {
  Zvr3BrushDetail* from = a->GetDetail();
  Zvr3BrushDetail* to = b->GetDetail();
  // The source values are set before the pages open. toNoise is kept so the case can show that
  // pastes of other kinds leave the target's noise block the same object.
  from->GetBlock(kDetailRefBasic)->SetValue(kTipStretch, 0, 40.0f);
  from->GetBlock(kDetailRefStroke)->SetValue(kStrokeOvershoot, 0, 12.0f);
  from->GetBlock(kDetailRefNoise)->SetValue(kNoiseAmp, 0, 33.0f);
  auto* noiseMap = new Checker();
  from->SetSubTexmap(1, noiseMap);
  // The target has a tip map that a copy without one takes away.
  to->SetSubTexmap(0, new Checker());
  IParamBlock2* toNoise = to->GetBlock(kDetailRefNoise);
  // Cleared after the setup edits, so every depth below counts only page actions from 0.
  theHold.ClearUndoStack();

  Open& src = OpenPages(from);
  Open& dst = OpenPages(to);
  ASSERT_EQ(CurveClipboardKind(), 0);
  // Nothing copied yet: nothing pasted.
  Command(dst.Page(kDetailRefBasic), IDC_PRESET_PASTE);
  EXPECT_EQ(theHold.UndoDepth(), 0);

  // The stroke page's clip goes nowhere but onto a stroke page.
  Command(src.Page(kDetailRefStroke), IDC_PRESET_COPY);
  EXPECT_EQ(CurveClipboardKind(), kClipDetailStroke);
  // The colour range page is not tried here. On each of these four pages the stroke clip is
  // refused without a step.
  for (int page : {kDetailRefBasic, kDetailRefNoise, kDetailRefDampSize, kDetailRefDampAlpha})
    Command(dst.Page(page), IDC_PRESET_PASTE);
  EXPECT_EQ(theHold.UndoDepth(), 0);
  EXPECT_EQ(to->GetBlock(kDetailRefNoise), toNoise);
  // The paste puts a new block into the target, neither the source's block nor the old one,
  // holding the copied overshoot of 12. The noise block stays the same object.
  Command(dst.Page(kDetailRefStroke), IDC_PRESET_PASTE);
  IParamBlock2* pasted = to->GetBlock(kDetailRefStroke);
  EXPECT_NE(pasted, from->GetBlock(kDetailRefStroke));
  EXPECT_EQ(F(pasted, kStrokeOvershoot), 12.0f);
  EXPECT_EQ(to->GetBlock(kDetailRefNoise), toNoise);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  // The open page shows the pasted block.
  EXPECT_EQ(dst.pages[kDetailRefStroke].map->GetParamBlock(), pasted);

  // A tip copied without a map removes the target's map, in one step.
  Command(src.Page(kDetailRefBasic), IDC_PRESET_COPY);
  EXPECT_EQ(CurveClipboardKind(), kClipDetailBasic);
  Texmap* oldTip = to->GetTipMap();
  Command(dst.Page(kDetailRefBasic), IDC_PRESET_PASTE);
  EXPECT_EQ(F(to->GetBlock(kDetailRefBasic), kTipStretch), 40.0f);
  EXPECT_EQ(to->GetTipMap(), nullptr);
  EXPECT_EQ(theHold.UndoDepth(), 2);
  theHold.Undo();
  EXPECT_EQ(to->GetTipMap(), oldTip);
  // The undone block is back at the target's untouched stretch of 0, and the old tip map is back
  // in its slot.
  EXPECT_EQ(F(to->GetBlock(kDetailRefBasic), kTipStretch), 0.0f);

  // The noise map comes as a copy of its own.
  Command(src.Page(kDetailRefNoise), IDC_PRESET_COPY);
  Command(dst.Page(kDetailRefNoise), IDC_PRESET_PASTE);
  ASSERT_NE(to->GetNoiseMap(), nullptr);
  // The target gets its own Checker, not the source's object, so the two details never share the
  // noise map.
  EXPECT_NE(to->GetNoiseMap(), noiseMap);
  EXPECT_EQ(to->GetNoiseMap()->ClassID(), CHECKER_CLASS_ID);
  EXPECT_EQ(F(to->GetBlock(kDetailRefNoise), kNoiseAmp), 33.0f);
}

TEST_F(DetailPages, PasteWhoseBlockWasDeletedClonesNothingAndLeavesNothing) {
  Zvr3BrushDetail* from = a->GetDetail();
  Zvr3BrushDetail* to = b->GetDetail();
  from->SetSubTexmap(0, new CountedMap());
  theHold.ClearUndoStack();
  Open& src = OpenPages(from);
  Open& dst = OpenPages(to);
  Command(src.Page(kDetailRefBasic), IDC_PRESET_COPY);
  // Copying makes no clone: only the source's map is alive.
  ASSERT_EQ(CountedMap::alive, 1);

  // A paste that takes place clones the map once.
  Command(dst.Page(kDetailRefBasic), IDC_PRESET_PASTE);
  EXPECT_EQ(CountedMap::alive, 2);
  // Cleared so the following paste's depth reads from 0.
  theHold.ClearUndoStack();

  // The copied block goes away: the paste makes no step and leaves no stray copy behind.
  const int alive = CountedMap::alive;
  // Reference 0 of the clipboard is the copied block. It is deleted before pasting, so the paste
  // finds nothing to clone and the count stays where it was.
  CurveClipboard().GetReference(0)->DeleteMe();
  Command(dst.Page(kDetailRefBasic), IDC_PRESET_PASTE);
  EXPECT_EQ(theHold.UndoDepth(), 0);
  EXPECT_EQ(CountedMap::alive, alive);

  // Reduction pages likewise: a deleted block or curve pastes nothing.
  Command(src.Page(kDetailRefDampSize), IDC_PRESET_COPY);
  // Reference 1 of a reduction copy is its curve. The curve-control pointer is compared because a
  // paste that took place would replace the control.
  CurveClipboard().GetReference(1)->DeleteMe();
  ICurveCtl* curve = to->GetSizeCurveControl();
  Command(dst.Page(kDetailRefDampSize), IDC_PRESET_PASTE);
  Command(dst.Page(kDetailRefDampAlpha), IDC_PRESET_PASTE);
  EXPECT_EQ(to->GetSizeCurveControl(), curve);
  EXPECT_EQ(theHold.UndoDepth(), 0);
}

TEST_F(DetailPages, ReductionPagesTakeTheirOwnKindWholeAndTheOtherCurvesAlone) {
  Zvr3BrushDetail* from = a->GetDetail();
  Zvr3BrushDetail* to = b->GetDetail();
  from->GetBlock(kDetailRefDampAlpha)->SetValue(kDampAlphaEnable, 0, 1);
  from->GetBlock(kDetailRefDampSize)->SetValue(kDampSizeEnable, 0, 1);
  // The source curves get 2 and 4 points, different from each other and from the default of 3.
  // That way each paste below shows which curve arrived.
  from->GetAlphaCurveControl()->GetControlCurve(0)->SetNumPts(2);
  from->GetSizeCurveControl()->GetControlCurve(0)->SetNumPts(4);
  theHold.ClearUndoStack();
  Open& src = OpenPages(from);
  Open& dst = OpenPages(to);

  auto* sizePage = to->GetDampSizePage();
  auto* alphaPage = to->GetDampAlphaPage();
  ASSERT_NE(sizePage, nullptr);
  ASSERT_NE(alphaPage, nullptr);
  EXPECT_EQ(sizePage->GetClipKind(), kClipDetailDampSize);
  EXPECT_EQ(alphaPage->GetClipKind(), kClipDetailDampAlpha);
  // The accepted kinds are used as they stand. The cases below show which clips each reduction
  // page takes and whether it takes the whole clip or only the curve.
  EXPECT_EQ(sizePage->GetAcceptedClipKinds(), (std::vector<int>{7, 6, 5}));
  EXPECT_EQ(alphaPage->GetAcceptedClipKinds(), (std::vector<int>{7, 6, 4}));
  EXPECT_EQ(sizePage->GetCurveRefIndex(), kDetailRefSizeCurve);
  EXPECT_EQ(alphaPage->GetParamBlockRefIndex(), kDetailRefDampAlpha);
  EXPECT_STREQ(alphaPage->GetCurveIniKey(), L"BrushDetailDampAlphaCureve");
  EXPECT_STREQ(sizePage->GetIniSection(), L"BrushDetailDampSize");
  EXPECT_EQ(sizePage->GetIniHandler(), &BrushDefaultsFile());

  // The alpha page's clip on the size page: the curve only.
  IParamBlock2* sizeBlock = to->GetBlock(kDetailRefDampSize);
  Command(src.Page(kDetailRefDampAlpha), IDC_PRESET_COPY);
  EXPECT_EQ(CurveClipboardKind(), kClipDetailDampAlpha);
  Command(dst.Page(kDetailRefDampSize), IDC_PRESET_PASTE);
  EXPECT_EQ(to->GetBlock(kDetailRefDampSize), sizeBlock);
  // The alpha curve's 2 points replace the size curve, in one step, while the block stays as it
  // was.
  EXPECT_EQ(to->GetSizeCurveControl()->GetControlCurve(0)->GetNumPts(), 2);
  EXPECT_EQ(theHold.UndoDepth(), 1);

  // The size page's own kind on the size page: block and curve.
  Command(src.Page(kDetailRefDampSize), IDC_PRESET_COPY);
  Command(dst.Page(kDetailRefDampSize), IDC_PRESET_PASTE);
  // The own kind brings a new block with the switch on and the size curve's 4 points.
  EXPECT_NE(to->GetBlock(kDetailRefDampSize), sizeBlock);
  EXPECT_EQ(I(to->GetBlock(kDetailRefDampSize), kDampSizeEnable), 1);
  EXPECT_EQ(to->GetSizeCurveControl()->GetControlCurve(0)->GetNumPts(), 4);
  // The pasted switch is on: the page shows the curve.
  EXPECT_TRUE(to->GetSizeCurveControl()->IsActive());

  // A stroke-page clip is no curve: nothing.
  Command(src.Page(kDetailRefStroke), IDC_PRESET_COPY);
  const int depth = theHold.UndoDepth();
  Command(dst.Page(kDetailRefDampAlpha), IDC_PRESET_PASTE);
  EXPECT_EQ(theHold.UndoDepth(), depth);
  // Nor do a line set's reduction settings (kinds 8 and 9) reach a detail's curve pages.
  ICurveCtl* shownSize = to->GetSizeCurveControl();
  ICurveCtl* shownAlpha = to->GetAlphaCurveControl();
  for (int lineSetKind : {8, 9}) {
    // Each copy holds a real block and curve, so only the kind decides the refusal. Unchanged
    // control pointers and depth show nothing was pasted on either page.
    CurveClipboardCopy(lineSetKind, from->GetBlock(kDetailRefDampSize), from->GetAlphaCurveControl());
    Command(dst.Page(kDetailRefDampSize), IDC_PRESET_PASTE);
    Command(dst.Page(kDetailRefDampAlpha), IDC_PRESET_PASTE);
    EXPECT_EQ(to->GetSizeCurveControl(), shownSize) << lineSetKind;
    EXPECT_EQ(to->GetAlphaCurveControl(), shownAlpha) << lineSetKind;
    EXPECT_EQ(theHold.UndoDepth(), depth) << lineSetKind;
  }

  // The switch shows and hides the curve.
  HWND page = dst.Page(kDetailRefDampAlpha);
  // The target's alpha switch was never pasted over and starts off, so its curve is inactive until
  // the switch is checked and clicked.
  EXPECT_FALSE(to->GetAlphaCurveControl()->IsActive());
  CheckDlgButton(page, 1002, BST_CHECKED);
  Command(page, 1002);
  EXPECT_TRUE(to->GetAlphaCurveControl()->IsActive());
}

TEST_F(DetailPages, SetAsDefaultGivesNewBrushesTheSavedValuesButNoMap) {
  Zvr3BrushDetail* detail = a->GetDetail();
  IParamBlock2* basic = detail->GetBlock(kDetailRefBasic);
  basic->SetValue(kTipType, 0, kTipMultiple);
  basic->SetValue(kTipAngle, 0, 30.0f);
  detail->SetSubTexmap(0, new Checker());
  detail->GetBlock(kDetailRefStroke)->SetValue(kStrokeLength, 0, 44.0f);
  detail->GetBlock(kDetailRefNoise)->SetValue(kNoiseAmp, 0, 7.5f);
  detail->GetBlock(kDetailRefColorMod)->SetValue(kColorModR, 0, 25.0f);
  detail->GetBlock(kDetailRefDampAlpha)->SetValue(kDampAlphaEnable, 0, 1);
  detail->GetAlphaCurveControl()->GetControlCurve(0)->SetNumPts(5);
  Open& o = OpenPages(detail);
  // Every page's set-as-default button is clicked, so all six block sections and the curve are
  // written to the brush defaults file.
  for (int page = 0; page < kDetailNumBlocks; ++page) Command(o.Page(page), IDC_PRESET_SET_DEFAULT);

  IniHandler& file = BrushDefaultsFile();
  float angle = 0;
  EXPECT_TRUE(file.ReadFloat(L"BrushDetailBasic", L"angle", angle));
  EXPECT_EQ(angle, 30.0f);
  wchar_t text[64] = {};
  // A tip map was set, yet no map entry is written: defaults carry values only.
  EXPECT_FALSE(file.ReadString(L"BrushDetailBasic", L"map", text, 64));
  int points = 0;
  EXPECT_TRUE(file.ReadInt(L"BrushDetailDampAlphaCureve", L"num", points));
  EXPECT_EQ(points, 5);

  // Made after the save, so its detail's blocks and curves start from the saved defaults rather
  // than the ones SetUp snapshotted.
  Zvr3Brush* fresh = MakeBrush();
  Zvr3BrushDetail* made = fresh->GetDetail();
  EXPECT_EQ(I(made->GetBlock(kDetailRefBasic), kTipType), kTipMultiple);
  EXPECT_EQ(F(made->GetBlock(kDetailRefBasic), kTipAngle), 30.0f);
  EXPECT_EQ(made->GetTipMap(), nullptr);
  EXPECT_EQ(F(made->GetBlock(kDetailRefStroke), kStrokeLength), 44.0f);
  EXPECT_EQ(F(made->GetBlock(kDetailRefNoise), kNoiseAmp), 7.5f);
  EXPECT_EQ(F(made->GetBlock(kDetailRefColorMod), kColorModR), 25.0f);
  EXPECT_EQ(I(made->GetBlock(kDetailRefDampAlpha), kDampAlphaEnable), 1);
  EXPECT_EQ(made->GetAlphaCurveControl()->GetControlCurve(0)->GetNumPts(), 5);
  // The size curve was never changed, so the new brush keeps the default of 3 points.
  EXPECT_EQ(made->GetSizeCurveControl()->GetControlCurve(0)->GetNumPts(), 3);
}

TEST_F(DetailPages, StrokePresetCarriesFiveBlocksAndBothCurvesInOneStep) {
  Zvr3BrushDetail* from = a->GetDetail();
  Zvr3BrushDetail* to = b->GetDetail();
  // The values span the five blocks a stroke preset carries, plus a tip angle that must not travel
  // with them.
  from->GetBlock(kDetailRefStroke)->SetValue(kStrokeSpacing, 0, 9.0f);
  from->GetBlock(kDetailRefNoise)->SetValue(kNoisePeriod, 0, 250.0f);
  from->GetBlock(kDetailRefDampSize)->SetValue(kDampSizeEnable, 0, 1);
  from->GetBlock(kDetailRefDampAlpha)->SetValue(kDampAlphaEnable, 0, 1);
  from->GetBlock(kDetailRefColorMod)->SetValue(kColorModType, 0, 1);
  from->GetBlock(kDetailRefBasic)->SetValue(kTipAngle, 0, 15.0f);
  from->GetSizeCurveControl()->GetControlCurve(0)->SetNumPts(2);
  from->GetAlphaCurveControl()->GetControlCurve(0)->SetNumPts(4);
  theHold.ClearUndoStack();
  Open& src = OpenPages(from);
  Open& dst = OpenPages(to);

  HWND page = src.Page(kDetailRefStroke);
  SetDlgItemText(page, IDC_PRESET_COMBO, _T("soft"));
  Command(page, IDC_PRESET_ADD);
  MemIniHandler onDisk;
  // The file is read from its path into a separate handler, to show the add saved to disk and not
  // only into the loaded preset file.
  ASSERT_TRUE(onDisk.Load(StrokePresetFile().GetPath()));
  float spacing = 0, period = 0;
  int sizePoints = 0, alphaPoints = 0;
  EXPECT_TRUE(onDisk.ReadFloat(L"soft", L"strokeSpacing", spacing));
  EXPECT_TRUE(onDisk.ReadFloat(L"soft", L"noisePeriod", period));
  EXPECT_TRUE(onDisk.ReadInt(L"soft", L"size_curve_num", sizePoints));
  EXPECT_TRUE(onDisk.ReadInt(L"soft", L"alpha_curve_num", alphaPoints));
  EXPECT_EQ(spacing, 9.0f);
  EXPECT_EQ(sizePoints, 2);
  EXPECT_EQ(alphaPoints, 4);
  // The tip is not part of a stroke preset.
  wchar_t text[32] = {};
  EXPECT_FALSE(onDisk.ReadString(L"soft", L"angle", text, 32));

  HWND target = dst.Page(kDetailRefStroke);
  HWND combo = GetDlgItem(target, IDC_PRESET_COMBO);
  // The dropdown notice comes first so the combo's list holds the entry just added before it is
  // searched.
  Command(target, IDC_PRESET_COMBO, CBN_DROPDOWN);
  const LRESULT row = SendMessage(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(_T("soft")));
  ASSERT_NE(row, CB_ERR);
  const int depth = theHold.UndoDepth();
  SendMessage(combo, CB_SETCURSEL, WPARAM(row), 0);
  // Choosing the row applies the whole preset as one undo step, and the macro recorder is still
  // enabled afterwards.
  Command(target, IDC_PRESET_COMBO, CBN_SELCHANGE);
  EXPECT_EQ(theHold.UndoDepth(), depth + 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  EXPECT_TRUE(GetMacroRecorder()->Enabled());
  EXPECT_EQ(F(to->GetBlock(kDetailRefStroke), kStrokeSpacing), 9.0f);
  EXPECT_EQ(F(to->GetBlock(kDetailRefNoise), kNoisePeriod), 250.0f);
  EXPECT_EQ(I(to->GetBlock(kDetailRefColorMod), kColorModType), 1);
  // The target's tip angle stays at its untouched 0, because the basic block is not part of a
  // stroke preset.
  EXPECT_EQ(F(to->GetBlock(kDetailRefBasic), kTipAngle), 0.0f);
  EXPECT_EQ(to->GetSizeCurveControl()->GetControlCurve(0)->GetNumPts(), 2);
  EXPECT_EQ(to->GetAlphaCurveControl()->GetControlCurve(0)->GetNumPts(), 4);
  // The open reduction pages show the switched-on curves.
  EXPECT_TRUE(to->GetSizeCurveControl()->IsActive());
  EXPECT_TRUE(to->GetAlphaCurveControl()->IsActive());

  theHold.Undo();
  // One Undo takes all five blocks and both curves back: spacing to 5, period to 100, both curves
  // to 3 points.
  EXPECT_EQ(F(to->GetBlock(kDetailRefStroke), kStrokeSpacing), 5.0f);
  EXPECT_EQ(F(to->GetBlock(kDetailRefNoise), kNoisePeriod), 100.0f);
  EXPECT_EQ(to->GetSizeCurveControl()->GetControlCurve(0)->GetNumPts(), 3);
  EXPECT_EQ(to->GetAlphaCurveControl()->GetControlCurve(0)->GetNumPts(), 3);
}

TEST_F(DetailPages, TipPresetHoldsTheBasicBlock) {
  Zvr3BrushDetail* from = a->GetDetail();
  Zvr3BrushDetail* to = b->GetDetail();
  from->GetBlock(kDetailRefBasic)->SetValue(kTipGroove, 0, 20.0f);
  Open& src = OpenPages(from);
  Open& dst = OpenPages(to);
  SetDlgItemText(src.Page(kDetailRefBasic), IDC_PRESET_COMBO, _T("soft"));
  Command(src.Page(kDetailRefBasic), IDC_PRESET_ADD);
  // A preset added from the basic page goes into the brush preset file only; the stroke preset
  // file gains no "soft" section.
  EXPECT_NE(BrushPresetFile().FindSection(L"soft", false), nullptr);
  EXPECT_EQ(StrokePresetFile().FindSection(L"soft", false), nullptr);

  HWND target = dst.Page(kDetailRefBasic);
  HWND combo = GetDlgItem(target, IDC_PRESET_COMBO);
  // As in the stroke case, the dropdown notice makes the new entry findable before it is selected.
  Command(target, IDC_PRESET_COMBO, CBN_DROPDOWN);
  const LRESULT row = SendMessage(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(_T("soft")));
  ASSERT_NE(row, CB_ERR);
  SendMessage(combo, CB_SETCURSEL, WPARAM(row), 0);
  Command(target, IDC_PRESET_COMBO, CBN_SELCHANGE);
  EXPECT_EQ(F(to->GetBlock(kDetailRefBasic), kTipGroove), 20.0f);
}

TEST_F(DetailPages, ColourRangePageShowsTheBrushColourAndStoresItsType) {
  Zvr3BrushDetail* detail = a->GetDetail();
  a->GetBlock()->SetValue(kBrushColor, 0, Color(0.5f, 0.25f, 1.0f));
  detail->GetBlock(kDetailRefColorMod)->SetValue(kColorModG, 0, 40.0f);
  Open& o = OpenPages(detail);
  auto* page = detail->GetColorModPage();
  ASSERT_NE(page, nullptr);
  const Color base = page->GetBaseColor(0);
  EXPECT_EQ(base.r, 0.5f);
  EXPECT_EQ(base.b, 1.0f);
  // The green amount of 40 comes back as 0.4, a hundredth of the spin value. EXPECT_FLOAT_EQ is
  // used because 40/100 has no exact float.
  EXPECT_FLOAT_EQ(page->GetColorModAmounts(0).y, 0.4f);
  EXPECT_STREQ(page->GetIniSection(), L"BrushDetailColorRange");

  HWND window = o.Page(kDetailRefColorMod);
  TCHAR label[8] = {};
  GetDlgItemText(window, IDC_COLORMOD_LABEL0, label, 8);
  EXPECT_EQ(MSTR(label), _T("R"));
  // Choosing HSV stores type 1 as an undoable edit and renames the first channel label from "R" to
  // "H".
  Command(window, IDC_COLORMOD_HSV);
  EXPECT_EQ(I(detail->GetBlock(kDetailRefColorMod), kColorModType), 1);
  EXPECT_EQ(theHold.UndoLabel(), Str(IDS_UNDO_PARAMETER));
  EXPECT_TRUE(Checked(window, IDC_COLORMOD_HSV));
  GetDlgItemText(window, IDC_COLORMOD_LABEL0, label, 8);
  EXPECT_EQ(MSTR(label), _T("H"));
  // No brush: black.
  auto* lone = new Zvr3BrushDetail();
  Keep(lone);
  // A detail with no brush gives a black base colour, and SetThing makes it the page's owner.
  page->SetThing(lone);
  EXPECT_EQ(page->GetBaseColor(0).r, 0.0f);
  EXPECT_EQ(page->Owner(), lone);
}

TEST_F(DetailPages, ColourRangePreviewFollowsTheBrushColour) {
  Zvr3BrushDetail* detail = a->GetDetail();
  // No variation: every pixel inside the preview's black edge is the brush colour itself.
  for (ParamID id : {kColorModR, kColorModG, kColorModB}) detail->GetBlock(kDetailRefColorMod)->SetValue(id, 0, 0.0f);
  a->GetBlock()->SetValue(kBrushColor, 0, Color(0.5f, 0.25f, 1.0f));
  Open& o = OpenPages(detail);
  HWND preview = o.Item(kDetailRefColorMod, IDC_COLORMOD_PREVIEW);
  ASSERT_NE(preview, nullptr);
  // 0.5, 0.25 and 1.0 of 255 are 127.5, 63.75 and 255, which show as 128, 64 and 255.
  EXPECT_EQ(ShownPixel(preview, 3, 3), RGB(128, 64, 255));
  a->GetBlock()->SetValue(kBrushColor, 0, Color(1.0f, 0.0f, 0.0f));
  // Messages are pumped before the second read so the preview has redrawn with the new colour.
  PumpHostMessages();
  EXPECT_EQ(ShownPixel(preview, 3, 3), RGB(255, 0, 0));
}

TEST_F(DetailPages, EditorStacksTheLeadPageAndTheSixPagesAndLeadsBack) {
  Zvr3BrushDetail* detail = a->GetDetail();
  BrushModelessDlg::Open(static_cast<BrushModelessDlgUser*>(a), static_cast<BrushModelessDlgUser*>(detail));
  PumpHostMessages();
  BrushModelessDlg* editor = BrushModelessDlg::Find(a);
  ASSERT_NE(editor, nullptr);
  IRollupWindow* rollup = GetIRollup(GetDlgItem(editor->GetWindow(), IDC_BRUSH_EDITOR_ROLLUP));
  ASSERT_NE(rollup, nullptr);
  // Seven panels: the lead page first, then the detail's six pages in block order.
  ASSERT_EQ(rollup->GetNumPanels(), 7);
  const int titles[] = {IDS_BD_LEAD_PAGE, IDS_BD_BASIC, IDS_BD_STROKE, IDS_BD_NOISE, IDS_BD_DAMP_SIZE,
                        IDS_BD_DAMP_ALPHA, IDS_BD_COLOR_MOD};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(rollup->GetPageTitle(i), Str(titles[i])) << i;
  HWND lead = rollup->GetPanelDlg(0);
  ReleaseIRollup(rollup);
  // The cast matters: the lead page stores the brush's ReferenceTarget pointer, which need not
  // equal the Zvr3Brush address.
  EXPECT_EQ(GetWindowLongPtr(lead, GWLP_USERDATA), LONG_PTR(static_cast<ReferenceTarget*>(a)));
  EXPECT_NE(detail->GetBasicPage(), nullptr);

  // The lead page's button turns the window back to the brush; the detail's pages close.
  SendMessage(lead, WM_COMMAND, MAKEWPARAM(IDC_BD_LEAD_BRUSH, BN_CLICKED),
              LPARAM(GetDlgItem(lead, IDC_BD_LEAD_BRUSH)));
  PumpHostMessages();
  // The editor stays the same window for the brush, now showing the brush itself, and the detail's
  // pages are gone.
  ASSERT_EQ(BrushModelessDlg::Find(a), editor);
  EXPECT_EQ(editor->GetShown(), static_cast<BrushModelessDlgUser*>(a));
  EXPECT_EQ(detail->GetBasicPage(), nullptr);
  // Destroying the window removes the editor, so Find no longer returns it.
  DestroyWindow(editor->GetWindow());
  EXPECT_EQ(BrushModelessDlg::Find(a), nullptr);
}

}  // namespace

namespace {

// The six pages side by side, as the README shows them.
TEST_F(DetailPages, PagesDrawnTogether) {
  Zvr3BrushDetail* detail = a->GetDetail();
  // The values turn on the bristle, dash, noise and size reduction controls and give the colour
  // range a visible spread.
  a->GetBlock()->SetValue(kBrushColor, 0, Color(0.2f, 0.45f, 0.8f));
  detail->GetBlock(kDetailRefBasic)->SetValue(kTipType, 0, kTipMultiple);
  detail->GetBlock(kDetailRefBasic)->SetValue(kTipStretch, 0, 30.0f);
  detail->GetBlock(kDetailRefStroke)->SetValue(kStrokeStyle, 0, 1);
  detail->GetBlock(kDetailRefNoise)->SetValue(kNoiseEnable, 0, 1);
  detail->GetBlock(kDetailRefDampSize)->SetValue(kDampSizeEnable, 0, 1);
  detail->GetBlock(kDetailRefColorMod)->SetValue(kColorModR, 0, 30.0f);
  detail->GetBlock(kDetailRefColorMod)->SetValue(kColorModG, 0, 20.0f);

  // The panel starts at 100 by 100 and is resized once the pages are laid out.
  HWND panel = CreateWindowEx(0, PanelClass(), _T(""), WS_POPUP | WS_BORDER, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandle(nullptr), nullptr);
  // These pages are not put in opened, so this case destroys them itself at the end.
  BrushEditorPage pages[kDetailNumBlocks];
  for (auto& page : pages) page.parent = panel;
  detail->CreatePages(pages);
  // Three columns: tip and noise, stroke and colour range, the two reductions.
  const int columns[3][2] = {{kDetailRefBasic, kDetailRefNoise},
                             {kDetailRefStroke, kDetailRefColorMod},
                             {kDetailRefDampSize, kDetailRefDampAlpha}};
  int x = 0, width = 0, height = 0;
  // Each column's pages are stacked top to bottom at their own size. The next column starts right
  // of the column's widest page, and the panel height is the tallest column.
  for (const auto& column : columns) {
    int y = 0, w = 0;
    for (int i : column) {
      ASSERT_NE(pages[i].map, nullptr);
      HWND page = pages[i].map->GetHWnd();
      RECT r{};
      GetWindowRect(page, &r);
      SetWindowPos(page, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      w = std::max(w, int(r.right - r.left));
      y += r.bottom - r.top;
    }
    x += w;
    width = x;
    height = std::max(height, y);
  }
  // Two extra pixels in each direction leave room for the one-pixel WS_BORDER on each side. For
  // columns 300, 320 and 310 wide, width is 930 and the panel 932.
  SetWindowPos(panel, HWND_TOP, 0, 0, width + 2, height + 2, SWP_SHOWWINDOW);
  // Messages are pumped so every page has painted before the panel is written to the image.
  PumpHostMessages();
  std::string error;
  EXPECT_TRUE(WriteWindowPNG(panel, OutputPath(L"brush_detail_pages.png").c_str(), &error)) << error;
  // The maps are destroyed before the panel that parents them.
  for (auto& page : pages) DestroyParamMap2(page.map);
  DestroyWindow(panel);
}

}  // namespace
