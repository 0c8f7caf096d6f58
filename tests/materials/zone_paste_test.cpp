// Copy and paste of zone positions: the paste dialog's choices and what each does.
#include <gtest/gtest.h>

#include <memory>

#include "coreinterface.h"
#include "frame/mem_ini_handler.h"
#include "frame/reference_holder.h"
#include "frame/strings.h"
#include "hold.h"
#include "hostui.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "materials/toon/zone_paste.h"
#include "resource.h"
#include "toon_fixture.h"

namespace {

using Ranges = ZoneRanges;

struct ZonePasteTest : testing::Test {
  // The remembered paste choice and the zone clipboard are shared state between tests, so both are
  // reset here. The parent window gives the paste dialog an owner on screen.
  void SetUp() override {
    GetGradationDefaults().Clear();
    theHold.ClearUndoStack();
    ZonePasteChoice() = 0;
    ZoneClipboard().clear();
    parent = CreateWindowEx(0, _T("STATIC"), _T("rollout"), WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr,
                            nullptr, GetModuleHandle(nullptr), nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent);
    holders.clear();
    theHold.ClearUndoStack();
  }
  // Each material is made with ZonedMaterial and kept alive by one of the holders; TearDown
  // releases all of them at once.
  Zvr3Mtl* Material(const Ranges& ranges, const std::vector<float>& greys) {
    return ZonedMaterial(holders, ranges, greys);
  }
  static std::vector<int> Ids(Zvr3Mtl* m) {
    std::vector<int> out;
    for (int i = 0; i < m->GetZoneCount(); ++i) out.push_back(m->GetZone(i)->GetZoneID());
    return out;
  }
  static std::vector<float> Greys(Zvr3Mtl* m) {
    std::vector<float> out;
    for (int i = 0; i < m->GetZoneCount(); ++i) out.push_back(m->GetZone(i)->GetColor(0).r);
    return out;
  }
  // Answers the paste dialog: records what it shows and which option is checked, picks
  // option (1042 or 1043), or cancels when option is 0.
  void Answer(int option) {
    seen = {};
    AnswerNextModalDialog([this, option](HWND dlg) {
      TCHAR text[512] = {};
      GetWindowText(dlg, text, 512);
      seen.caption = text;
      GetDlgItemText(dlg, IDC_PASTE_MESSAGE, text, 512);
      seen.message = text;
      GetDlgItemText(dlg, IDC_PASTE_OPTION1, text, 512);
      seen.option1 = text;
      GetDlgItemText(dlg, IDC_PASTE_OPTION2, text, 512);
      seen.option2 = text;
      // checked is 0 when the first option was preselected and 1 otherwise, which is the form
      // ZonePasteChoice uses.
      seen.checked = IsDlgButtonChecked(dlg, IDC_PASTE_OPTION1) == BST_CHECKED ? 0 : 1;
      seen.shown = true;
      if (option) {
        CheckRadioButton(dlg, IDC_PASTE_OPTION1, IDC_PASTE_OPTION2, option);
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
      } else {
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
      }
    });
  }

  struct Seen {
    bool shown = false;
    MSTR caption, message, option1, option2;
    int checked = -1;
  } seen;
  std::vector<std::unique_ptr<ReferenceHolder>> holders;
  HWND parent = nullptr;
};

TEST_F(ZonePasteTest, DroppingZonesOnEitherSide) {
  // Three source zones against a target of five, so the dialog offers which side to drop.
  Zvr3Mtl* from = Material({{0, 10}, {10, 60}, {60, 100}}, {});
  {
    // HoldSuspend keeps these ID changes out of the undo stack.
    HoldSuspend suspend;
    for (int i = 0; i < 3; ++i) from->GetZone(i)->SetZoneID(6 + i);
  }
  CopyZonePositions(from);
  ASSERT_EQ(ZoneClipboard().size(), 3u);
  struct Case {
    int option;
    std::vector<float> greys;  // the kept zones keep their colours
  } cases[] = {{IDC_PASTE_OPTION2, {0.3f, 0.4f, 0.5f}}, {IDC_PASTE_OPTION1, {0.1f, 0.2f, 0.3f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Zvr3Mtl* to = Material({{0, 20}, {20, 40}, {40, 60}, {60, 80}, {80, 100}}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    Answer(c.option);
    EXPECT_TRUE(PasteZonePositions(to, parent, 0));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, MSTR(GetString(IDS_PASTE_ZONES_TITLE)));
    // The message must contain both counts, 5 and 3.
    EXPECT_NE(seen.message.find(_T("5 から 3")), MSTR::npos);
    EXPECT_EQ(seen.option1, MSTR(GetString(IDS_PASTE_ZONES_DROP_RIGHT)));
    EXPECT_EQ(seen.option2, MSTR(GetString(IDS_PASTE_ZONES_DROP_LEFT)));
    EXPECT_EQ(ZoneRangesOf(to), (Ranges{{0, 10}, {10, 60}, {60, 100}}));
    EXPECT_EQ(Ids(to), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(Greys(to), c.greys);
  }
}

TEST_F(ZonePasteTest, AddingZonesRampsTheirColours) {
  Zvr3Mtl* from = Material({{0, 30}, {30, 60}, {60, 100}}, {});
  CopyZonePositions(from);
  const float c0 = 0.6f;
  struct Case {
    int option;
    std::vector<float> greys;
  } cases[] = {
      {IDC_PASTE_OPTION2, {c0 / 3, 2 * c0 / 3, c0}},                         // on the left
      {IDC_PASTE_OPTION1, {c0, c0 + (1 - c0) / 3, c0 + 2 * (1 - c0) / 3}},  // on the right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Zvr3Mtl* to = Material({{0, 100}}, {c0});
    Zvr3Zone* kept = to->GetZone(0);
    Answer(c.option);
    EXPECT_TRUE(PasteZonePositions(to, parent, 0));
    EXPECT_EQ(seen.option1, MSTR(GetString(IDS_PASTE_ZONES_ADD_RIGHT)));
    EXPECT_EQ(seen.option2, MSTR(GetString(IDS_PASTE_ZONES_ADD_LEFT)));
    ASSERT_EQ(to->GetZoneCount(), 3);
    EXPECT_EQ(ZoneRangesOf(to), (Ranges{{0, 30}, {30, 60}, {60, 100}}));
    // The zone object that was there before survives. It ends up last when zones are added on the
    // left and first when they are added on the right.
    EXPECT_EQ(to->GetZone(c.option == IDC_PASTE_OPTION2 ? 2 : 0), kept);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Greys(to)[i], c.greys[i], 1e-6f) << i;
    EXPECT_EQ(theHold.UndoLabel(), MSTR(GetString(IDS_UNDO_ZONES)));
    // A single undo removes both added zones and leaves the original zone in place.
    theHold.Undo();
    EXPECT_EQ(to->GetZoneCount(), 1);
    EXPECT_EQ(to->GetZone(0), kept);
  }
}

TEST_F(ZonePasteTest, TheDialogOffersTheLastChoice) {
  CopyZonePositions(Material({{0, 50}, {50, 100}}, {}));
  Zvr3Mtl* to = Material({{0, 100}}, {0.5f});
  // The choice starts at 0, so option 1 is preselected. Picking option 2 stores 1.
  Answer(IDC_PASTE_OPTION2);
  PasteZonePositions(to, parent, 0);
  EXPECT_EQ(seen.checked, 0);
  EXPECT_EQ(ZonePasteChoice(), 1);
  // The dropping variant offers the same remembered side.
  Zvr3Mtl* bigger = Material({{0, 30}, {30, 60}, {60, 100}}, {});
  Answer(IDC_PASTE_OPTION1);
  // Two clipboard zones against three target zones gives the dropping dialog, which now preselects
  // option 2 because of the stored choice. Picking option 1 stores 0 again.
  PasteZonePositions(bigger, parent, 0);
  EXPECT_EQ(seen.checked, 1);
  EXPECT_EQ(ZonePasteChoice(), 0);
}

TEST_F(ZonePasteTest, NothingToPasteOrCancelledChangesNothing) {
  Zvr3Mtl* to = Material({{0, 40}, {40, 100}}, {});
  const int depth = theHold.UndoDepth();
  // An empty clipboard returns false without showing a dialog.
  EXPECT_FALSE(PasteZonePositions(to, parent, 0)) << "empty clipboard";
  CopyZonePositions(Material({{0, 10}, {10, 20}, {20, 100}}, {}));
  Answer(0);
  // Cancelling returns false, changes no ranges, adds no undo step and leaves no hold open.
  EXPECT_FALSE(PasteZonePositions(to, parent, 0));
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(ZoneRangesOf(to), (Ranges{{0, 40}, {40, 100}}));
  EXPECT_EQ(theHold.UndoDepth(), depth);
  EXPECT_FALSE(theHold.Holding());

  // A copy from a list with an empty place empties the clipboard.
  Zvr3Mtl* holed = Material({}, {});
  Zvr3Zone* z = holed->CreateZone();
  // The null entry leaves an empty slot in the source list.
  holed->SetZones({z, nullptr});
  CopyZonePositions(holed);
  EXPECT_TRUE(ZoneClipboard().empty());
}

TEST_F(ZonePasteTest, PastingIntoAMaterialWithoutZones) {
  CopyZonePositions(Material({{0, 20}, {20, 70}, {70, 100}}, {}));
  Zvr3Mtl* to = Material({}, {});
  ASSERT_EQ(to->GetZoneCount(), 0);
  seen = {};
  // seen is reset without calling Answer, so a dialog popping up would show as seen.shown.
  EXPECT_TRUE(PasteZonePositions(to, parent, 0));
  EXPECT_FALSE(seen.shown) << "nothing to keep, nothing to ask";
  EXPECT_EQ(ZoneRangesOf(to), (Ranges{{0, 20}, {20, 70}, {70, 100}}));
  EXPECT_EQ(Ids(to), (std::vector<int>{1, 2, 3}));
  // New zones get IDs 1 to n and greys spaced evenly between black and white: (i + 1) / (n + 1)
  // gives 0.25, 0.5 and 0.75 for n = 3.
  EXPECT_EQ(Greys(to), (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

TEST_F(ZonePasteTest, SameCountKeepsEveryZone) {
  Zvr3Mtl* from = Material({{0, 70}, {70, 100}}, {});
  CopyZonePositions(from);
  Zvr3Mtl* to = Material({{0, 50}, {50, 100}}, {0.2f, 0.8f});
  Zvr3Zone* first = to->GetZone(0);
  seen = {};
  // Equal counts need no dialog. The same zone objects and their colours stay, only the positions
  // change, and the paste is one undo step.
  EXPECT_TRUE(PasteZonePositions(to, parent, 0));
  EXPECT_FALSE(seen.shown);
  EXPECT_EQ(to->GetZone(0), first);
  EXPECT_EQ(first->GetOwner(), to);
  EXPECT_EQ(ZoneRangesOf(to), (Ranges{{0, 70}, {70, 100}}));
  EXPECT_EQ(Greys(to), (std::vector<float>{0.2f, 0.8f}));
  EXPECT_EQ(theHold.UndoDepth(), 1);
}

}  // namespace
