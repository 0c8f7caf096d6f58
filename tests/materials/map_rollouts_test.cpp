// The stroke map's and the reflection map's rollouts in the host's material editor: which
// rollouts open with which procedures, the coordinates rollout and its module-wide pointer,
// enable rules, the combo boxes and radios as undo steps, presets, curve pages and colour
// ranges with their saved defaults.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "coreinterface.h"
#include "custcont.h"
#include "curve.h"
#include "frame/curve_clipboard.h"
#include "frame/ini_handler.h"
#include "frame/mem_ini_handler.h"
#include "frame/strings.h"
#include "hold.h"
#include "host.h"
#include "hostdlgids.h"
#include "hostui.h"
#include "materials/maps/reflection_map_rollouts.h"
#include "materials/maps/stroke_map_rollouts.h"
#include "materials/stroke_map_presets.h"
#include "resource.h"
#include "uvgen.h"

namespace {

// Looks up the map's parameter block by id (narrowed to short) and returns the block's first
// parameter map, the rollout itself. A null map or a missing block gives nullptr, so callers can
// chain without checking each step.
IParamMap2* RolloutOf(MtlBase* map, int blockId) {
  IParamBlock2* b = map ? map->GetParamBlockByID(short(blockId)) : nullptr;
  return b ? b->GetMap(0) : nullptr;
}

// Casts the rollout's user dialog procedure to Proc. Both a missing rollout and a procedure of
// another type give nullptr, which is what the EXPECT_NE checks rely on to tell which procedure a
// rollout opened with.
template <class Proc>
Proc* ProcOf(MtlBase* map, int blockId) {
  IParamMap2* m = RolloutOf(map, blockId);
  return m ? dynamic_cast<Proc*>(m->GetUserDlgProc()) : nullptr;
}

// Finds a control of the rollout's window by its dialog id, or gives nullptr when the rollout is
// not open. Several tests pass block id 0 here rather than a named block constant.
HWND Item(MtlBase* map, int blockId, int id) {
  IParamMap2* m = RolloutOf(map, blockId);
  return m ? GetDlgItem(m->GetHWnd(), id) : nullptr;
}

// Sends a real left click at the centre of the client area, so the control runs its own mouse
// handling instead of receiving a ready-made command. For example, a 80 by 20 client rectangle is
// clicked at (40, 10).
void Click(HWND control) {
  RECT r;
  GetClientRect(control, &r);
  SendMouse(control, MouseAction::LeftClick, POINT{r.right / 2, r.bottom / 2});
}

// Chooses a combo entry as a user would: the selection, then the notification.
void Choose(HWND combo, int index) {
  // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE command is sent by hand
  // afterwards. Without it the rollout would never see the change.
  SendMessage(combo, CB_SETCURSEL, WPARAM(index), 0);
  SendMessage(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), LPARAM(combo));
}

// Gives CB_ERR (-1) when the combo box has nothing selected.
int Selection(HWND combo) { return int(SendMessage(combo, CB_GETCURSEL, 0, 0)); }

// A window with no spinner behind it counts as disabled. The spinner interface is released after
// its state is read.
bool SpinnerEnabled(HWND spinner) {
  ISpinnerControl* s = GetISpinner(spinner);
  if (!s) return false;
  const bool on = s->IsEnabled() != FALSE;
  ReleaseISpinner(s);
  return on;
}

// The undo label that every parameter edit in these tests is expected to record.
MSTR UndoText() { return GetString(IDS_UNDO_PARAMETER); }

// The descriptor's defaults of one parameter, put back as they were when it goes.
class KeptDefaults {
 public:
  // Copies the whole parameter definition when constructed, while def_ keeps pointing into the
  // descriptor. The descriptor must therefore outlive this object.
  KeptDefaults(ParamBlockDesc2* desc, ParamID id) : def_(desc->GetParamDef(id)), kept_(*def_) {}
  // Puts back only the three default fields, which are the ones "set as default" rewrites. Later
  // tests and new maps then start from the descriptor's original defaults again.
  ~KeptDefaults() {
    def_->def = kept_.def;
    def_->scriptDef = kept_.scriptDef;
    def_->createDef = kept_.createDef;
  }

 private:
  ParamDef* def_;
  ParamDef kept_;
};

// SetUp empties the undo stack so that UndoDepth counts only the steps a test makes, and sets time
// 0 because all values are read at time 0. TearDown closes the editor before deleting the maps, so
// no open rollout is left pointing at a deleted map.
class MapRolloutTest : public testing::Test {
 protected:
  void SetUp() override {
    theHold.ClearUndoStack();
    GetCOREInterface()->SetTime(0);
  }
  void TearDown() override {
    EditInMaterialEditor(nullptr);
    // Every map made through Make is deleted here, including the ones made only to read new-map
    // defaults.
    for (MtlBase* m : made) m->DeleteMe();
    theHold.ClearUndoStack();
  }
  template <class Map>
  Map* Make() {
    // Created with plain new; ownership passes to made, which TearDown empties by deleting each
    // entry.
    auto* m = new Map();
    made.push_back(m);
    return m;
  }
  std::vector<MtlBase*> made;
};

using StrokeRollouts = MapRolloutTest;
using RefMapRollouts = MapRolloutTest;

TEST_F(StrokeRollouts, OpenWithTheirProceduresAndTheCoordinatesRolloutFirst) {
  auto* map = Make<Zvr3Stroke>();
  ASSERT_TRUE(EditInMaterialEditor(map));
  // Each of the five parameter blocks must open with its own procedure type, since a block with
  // the wrong procedure makes ProcOf return nullptr.
  EXPECT_NE(ProcOf<Zvr3StrokeExcdDlgProc>(map, kStrokeRefCoordExt), nullptr);
  EXPECT_NE(ProcOf<Zvr3StrokeBasicDlgProc>(map, kStrokeRefBasic), nullptr);
  EXPECT_NE(ProcOf<Zvr3StrokeDampSizeDlgProc>(map, kStrokeRefDampSize), nullptr);
  EXPECT_NE(ProcOf<Zvr3StrokeDampAlphaDlgProc>(map, kStrokeRefDampAlpha), nullptr);
  EXPECT_NE(ProcOf<Zvr3StrokeColorModDlgProc>(map, kStrokeRefColorMod), nullptr);

  // The module-wide coordinates rollout must be bound to this map's own UV generator.
  ParamDlg* uv = StrokeUVGenRollout();
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->GetThing(), map->GetTheUVGen());
  IRollupWindow* rollup = GetMaterialEditor()->GetIRollup();
  ASSERT_NE(rollup, nullptr);
  // Six panels in all: the coordinates rollout plus the five block rollouts. The coordinates
  // rollout comes first and the coordinate-extension rollout second.
  EXPECT_EQ(rollup->GetNumPanels(), 6);
  EXPECT_EQ(MSTR(rollup->GetPageTitle(0)), MSTR(_T("Coordinates")));
  EXPECT_EQ(MSTR(rollup->GetPageTitle(1)), MSTR(GetString(IDS_STROKE_COORD_EXT)));
}

TEST_F(StrokeRollouts, TheCoordinatesRolloutPointerLivesExactlyAsLongAsItsRollout) {
  auto* first = Make<Zvr3Stroke>();
  auto* second = Make<Zvr3Stroke>();
  // No stroke map has been edited yet, so the module-wide pointer starts out null.
  EXPECT_EQ(StrokeUVGenRollout(), nullptr);
  ASSERT_TRUE(EditInMaterialEditor(first));
  ParamDlg* uv = StrokeUVGenRollout();
  ASSERT_NE(uv, nullptr);

  // Another map of the class keeps the rollouts: the coordinates show its generator.
  ASSERT_TRUE(EditInMaterialEditor(second));
  // Editing a second map of the same class reuses the same dialog object and rebinds it to the
  // second map's generator.
  EXPECT_EQ(StrokeUVGenRollout(), uv);
  EXPECT_EQ(uv->GetThing(), second->GetTheUVGen());
  // SetDlgThing accepts the open coordinates dialog and refuses null.
  EXPECT_TRUE(second->SetDlgThing(uv));
  EXPECT_FALSE(second->SetDlgThing(nullptr));

  // A map of another class closes them, and the pointer with them.
  auto* other = Make<Zvr3RefMap>();
  ASSERT_TRUE(EditInMaterialEditor(other));
  EXPECT_EQ(StrokeUVGenRollout(), nullptr);
  // Once the rollouts have closed, the old dialog pointer is no longer accepted.
  EXPECT_FALSE(second->SetDlgThing(uv));

  ASSERT_TRUE(EditInMaterialEditor(first));
  ASSERT_NE(StrokeUVGenRollout(), nullptr);
  // Closing the editor altogether clears the pointer in the same way as switching to another class
  // does.
  EditInMaterialEditor(nullptr);
  EXPECT_EQ(StrokeUVGenRollout(), nullptr);

  // Loading a preset with no coordinates rollout open reloads nothing.
  MemIniHandler presets(L"", L"");
  presets.WriteString(L"p", L"strokeWidth", L"7.0");
  // A procedure built outside any open rollout, over the map and an in-memory preset store.
  // Loading still writes the block value, even though there is no coordinates rollout to reload.
  Zvr3StrokeBasicDlgProc loose(first, &presets);
  loose.LoadPreset(L"p");
  EXPECT_EQ(first->GetBlock(kStrokeRefBasic)->GetFloat(kStrokeWidth, 0), 7.0f);
}

TEST_F(StrokeRollouts, OriginAndDepthScaleFollowTheSlotAndTheOrigin) {
  auto* map = Make<Zvr3Stroke>();
  ASSERT_TRUE(EditInMaterialEditor(map));
  auto* uv = dynamic_cast<StdUVGen*>(map->GetTheUVGen());
  ASSERT_NE(uv, nullptr);
  IParamBlock2* block = map->GetBlock(kStrokeRefCoordExt);
  // Each case pairs a slot and an origin with the expected state. The radios are enabled only for
  // the environment slot; controls 1018 and 1021 are enabled only for the environment slot with
  // object origin.
  const struct {
    int slot, origin;
    bool radios, depth;
  } cases[] = {
      {MAPSLOT_TEXTURE, kStrokeOriginScreen, false, false},
      {MAPSLOT_TEXTURE, kStrokeOriginObject, false, false},
      {MAPSLOT_ENVIRON, kStrokeOriginScreen, true, false},
      {MAPSLOT_ENVIRON, kStrokeOriginObject, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " origin " << c.origin);
    // Both changes arrive from outside the rollout: a script and the coordinates rollout.
    block->SetValue(kStrokeOrigin, 0, c.origin);
    uv->SetSlotType(c.slot);
    EXPECT_EQ(IsWindowEnabled(Item(map, 0, IDC_STROKE_ORIGIN_SCREEN)) != FALSE, c.radios);
    EXPECT_EQ(IsWindowEnabled(Item(map, 0, IDC_STROKE_ORIGIN_OBJECT)) != FALSE, c.radios);
    EXPECT_EQ(SpinnerEnabled(Item(map, 0, 1018)), c.depth);
    EXPECT_EQ(SpinnerEnabled(Item(map, 0, 1021)), c.depth);
    // The radio's checked state follows the block value even while the radios are disabled.
    EXPECT_EQ(IsDlgButtonChecked(RolloutOf(map, 0)->GetHWnd(), IDC_STROKE_ORIGIN_OBJECT) == BST_CHECKED,
              c.origin == kStrokeOriginObject);
  }
}

TEST_F(StrokeRollouts, TheCoordinatesRolloutEditsTheGeneratorAndTheExtensionFollows) {
  auto* map = Make<Zvr3Stroke>();
  // The origin is set before the map is opened, so the rollout opens with the object origin
  // already in place.
  map->GetBlock(kStrokeRefCoordExt)->SetValue(kStrokeOrigin, 0, kStrokeOriginObject);
  ASSERT_TRUE(EditInMaterialEditor(map));
  auto* uv = dynamic_cast<StdUVGen*>(map->GetTheUVGen());
  // Panel 0 is the coordinates rollout, as the first test checks by its title.
  HWND coords = GetMaterialEditor()->GetIRollup()->GetPanelDlg(0);
  ASSERT_TRUE(uv && coords);
  // The stack is cleared after opening, so only the click below is counted.
  theHold.ClearUndoStack();
  EXPECT_TRUE(SpinnerEnabled(Item(map, 0, 1018)));

  // Switching to the texture slot must be a single undo step. It also updates the extension
  // rollout, disabling its object radio and control 1018.
  Click(GetDlgItem(coords, IDC_HOST_UV_TEXTURE));
  EXPECT_EQ(uv->GetSlotType(), MAPSLOT_TEXTURE);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_FALSE(IsWindowEnabled(Item(map, 0, IDC_STROKE_ORIGIN_OBJECT)));
  EXPECT_FALSE(SpinnerEnabled(Item(map, 0, 1018)));
  // A texture slot maps through the channel only.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(coords, IDC_HOST_UV_MAPPING)));
  // Undoing the step brings back the environment slot, which is the slot the map started with.
  // Both rollouts follow the change: control 1018 and the mapping list are enabled again.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(uv->GetSlotType(), MAPSLOT_ENVIRON);
  EXPECT_TRUE(SpinnerEnabled(Item(map, 0, 1018)));
  EXPECT_EQ(IsDlgButtonChecked(coords, IDC_HOST_UV_ENVIRON), BST_CHECKED);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(coords, IDC_HOST_UV_MAPPING)));
}

// Typed into a spinner's edit and entered, as a user does.
void Type(HWND dialog, int edit, const TCHAR* text) {
  // ASSERT_NE in a void helper returns from the helper early when the edit has no custom-edit
  // interface.
  ICustEdit* e = GetICustEdit(GetDlgItem(dialog, edit));
  ASSERT_NE(e, nullptr);
  e->SetText(text);
  // The Return key goes to the edit's child window, which commits the typed value as a user's
  // Enter would. Setting the text alone does not commit it.
  SendKey(GetWindow(GetDlgItem(dialog, edit), GW_CHILD), VK_RETURN);
  ReleaseICustEdit(e);
}

// The coordinates rollout's U and V angles, noise and tiling flags reach the generator, one
// undo step each, and the rollout shows the generator again after an undo.
TEST_F(StrokeRollouts, TheCoordinatesRolloutEditsAnglesNoiseAndTiling) {
  auto* map = Make<Zvr3Stroke>();
  ASSERT_TRUE(EditInMaterialEditor(map));
  auto* uv = dynamic_cast<StdUVGen*>(map->GetTheUVGen());
  HWND coords = GetMaterialEditor()->GetIRollup()->GetPanelDlg(0);
  ASSERT_TRUE(uv && coords);
  theHold.ClearUndoStack();

  // The noise's own controls wait for the noise to be on.
  EXPECT_FALSE(uv->GetFlag(UVGEN_FLAG_NOISE));
  // The four noise spinners stay disabled while the noise flag is off.
  for (int id : {IDC_HOST_UV_NOISE_AMT_SPIN, IDC_HOST_UV_NOISE_SIZE_SPIN, IDC_HOST_UV_NOISE_LEV_SPIN,
                 IDC_HOST_UV_NOISE_PHS_SPIN})
    EXPECT_FALSE(SpinnerEnabled(GetDlgItem(coords, id))) << id;
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(coords, IDC_HOST_UV_NOISE_ANIMATE)));

  // A getter together with a mask lets the loop treat the 0/1 noise flags (mask 1) and the
  // separate tiling bits the same way.
  struct Flag {
    int id;
    int (*get)(StdUVGen&);
    int mask;
  };
  const Flag flags[] = {
      {IDC_HOST_UV_NOISE_ON, [](StdUVGen& g) { return g.GetFlag(UVGEN_FLAG_NOISE) ? 1 : 0; }, 1},
      {IDC_HOST_UV_NOISE_ANIMATE, [](StdUVGen& g) { return g.GetFlag(UVGEN_FLAG_NOISE_ANIMATED) ? 1 : 0; }, 1},
      {IDC_HOST_UV_UTILE, [](StdUVGen& g) { return g.GetTextureTiling(); }, TILING_U_WRAP},
      {IDC_HOST_UV_VTILE, [](StdUVGen& g) { return g.GetTextureTiling(); }, TILING_V_WRAP},
      {IDC_HOST_UV_UMIRROR, [](StdUVGen& g) { return g.GetTextureTiling(); }, TILING_U_MIRROR},
      {IDC_HOST_UV_VMIRROR, [](StdUVGen& g) { return g.GetTextureTiling(); }, TILING_V_MIRROR},
  };
  // Counts the undo steps expected so far. Each click and each typed value must add exactly one,
  // so after the six flags the count is 6 and after the values it is 12.
  int steps = 0;
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.id);
    // The state before the click is read first. The check box must match it, and the click must
    // flip it.
    const bool was = (f.get(*uv) & f.mask) != 0;
    EXPECT_EQ(IsDlgButtonChecked(coords, f.id) == BST_CHECKED, was);
    Click(GetDlgItem(coords, f.id));
    EXPECT_EQ((f.get(*uv) & f.mask) != 0, !was);
    EXPECT_EQ(theHold.UndoDepth(), ++steps);
  }
  // With the noise now on, its amount and level spinners are enabled.
  for (int id : {IDC_HOST_UV_NOISE_AMT_SPIN, IDC_HOST_UV_NOISE_LEV_SPIN})
    EXPECT_TRUE(SpinnerEnabled(GetDlgItem(coords, id))) << id;

  struct Value {
    int edit;
    const TCHAR* text;
    float (*get)(StdUVGen&);
    float want;
  };
  // Angles are typed in degrees but stored in radians. For example, 30 times pi/180 (0.017453292)
  // is about 0.5236.
  const Value values[] = {
      {IDC_HOST_UV_UANG_EDIT, _T("30"), [](StdUVGen& g) { return g.GetUAng(0); }, 30.0f * 0.017453292f},
      {IDC_HOST_UV_VANG_EDIT, _T("-45"), [](StdUVGen& g) { return g.GetVAng(0); }, -45.0f * 0.017453292f},
      {IDC_HOST_UV_NOISE_AMT_EDIT, _T("2.5"), [](StdUVGen& g) { return g.GetNoiseAmt(0); }, 2.5f},
      {IDC_HOST_UV_NOISE_SIZE_EDIT, _T("3"), [](StdUVGen& g) { return g.GetNoiseSize(0); }, 3.0f},
      {IDC_HOST_UV_NOISE_PHS_EDIT, _T("1.5"), [](StdUVGen& g) { return g.GetNoisePhs(0); }, 1.5f},
      {IDC_HOST_UV_NOISE_LEV_EDIT, _T("4"), [](StdUVGen& g) { return float(g.GetNoiseLev(0)); }, 4.0f},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.edit);
    Type(coords, v.edit, v.text);
    EXPECT_NEAR(v.get(*uv), v.want, 1e-5f);
    EXPECT_EQ(theHold.UndoDepth(), ++steps);
  }

  // Undoing the levels and then the last flag: the rollout shows the generator again.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(uv->GetNoiseLev(0), 1);
  ISpinnerControl* levels = GetISpinner(GetDlgItem(coords, IDC_HOST_UV_NOISE_LEV_SPIN));
  EXPECT_EQ(levels->GetIVal(), 1);
  ReleaseISpinner(levels);
  // Undoes the other five typed values (the table's size minus one). The undo on the next line
  // then reverts the last flag click, the V mirror, and the check box must agree with the
  // generator.
  for (int i = 0; i < int(std::size(values)) - 1; ++i) ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(IsDlgButtonChecked(coords, IDC_HOST_UV_VMIRROR) == BST_CHECKED,
            (uv->GetTextureTiling() & TILING_V_MIRROR) != 0);
}

TEST_F(StrokeRollouts, OriginRadiosAndBlendComboAreOneUndoStepEachAndFollowTheBlock) {
  auto* map = Make<Zvr3Stroke>();
  ASSERT_TRUE(EditInMaterialEditor(map));
  IParamBlock2* coord = map->GetBlock(kStrokeRefCoordExt);
  IParamBlock2* basic = map->GetBlock(kStrokeRefBasic);

  // A click on the object radio is one parameter undo step.
  Click(Item(map, 0, IDC_STROKE_ORIGIN_OBJECT));
  EXPECT_EQ(coord->GetInt(kStrokeOrigin, 0), kStrokeOriginObject);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), UndoText());
  // Clicking the checked one again changes nothing.
  Click(Item(map, 0, IDC_STROKE_ORIGIN_OBJECT));
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_TRUE(SpinnerEnabled(Item(map, 0, 1018)));
  // Undoing the step restores the screen origin, re-checks its radio and disables control 1018
  // again.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(coord->GetInt(kStrokeOrigin, 0), kStrokeOriginScreen);
  EXPECT_EQ(IsDlgButtonChecked(RolloutOf(map, 0)->GetHWnd(), IDC_STROKE_ORIGIN_SCREEN), BST_CHECKED);
  EXPECT_FALSE(SpinnerEnabled(Item(map, 0, 1018)));

  HWND combo = Item(map, kStrokeRefBasic, IDC_STROKE_BLEND);
  ASSERT_NE(combo, nullptr);
  // Sixteen blend entries, with entry 0 selected on a new map.
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 16);
  EXPECT_EQ(Selection(combo), 0);
  // The stack is cleared so that the radio steps above do not count towards the combo's steps.
  theHold.ClearUndoStack();
  Choose(combo, 3);
  EXPECT_EQ(basic->GetInt(kStrokeBlend, 0), 3);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), UndoText());
  // Choosing the entry that is already selected records nothing.
  Choose(combo, 3);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  // A value written straight into the block, as a script would write it, must show in the combo
  // box.
  basic->SetValue(kStrokeBlend, 0, 9);
  EXPECT_EQ(Selection(combo), 9);
  // Undoing the combo step brings the selection back to 0, the value before that step.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Selection(combo), 0);
}

class StrokePresets : public MapRolloutTest {
 protected:
  // Clears the test section in the module's own preset list before each test, so that earlier runs
  // leave nothing behind.
  void SetUp() override {
    MapRolloutTest::SetUp();
    presets = &StrokeMapPresetFile();
    presets->DeleteSection(L"mapui-test");
    map = Make<Zvr3Stroke>();
    ASSERT_TRUE(EditInMaterialEditor(map));
    proc = ProcOf<Zvr3StrokeBasicDlgProc>(map, kStrokeRefBasic);
    ASSERT_NE(proc, nullptr);
    uv = dynamic_cast<StdUVGen*>(map->GetTheUVGen());
    ASSERT_NE(uv, nullptr);
  }
  void TearDown() override {
    // The preset list is the module's: leave it and its file as they were.
    presets->Load(presets->GetPath());
    presets->DeleteSection(L"mapui-test");
    presets->Save(presets->GetPath());
    MapRolloutTest::TearDown();
  }
  ICurve* SizeCurve() { return map->GetSizeCurveControl()->GetControlCurve(0); }
  // Any key in the test section that reads as text of length greater than zero counts as present.
  // The buffer holds 64 wide characters.
  bool Has(const wchar_t* key) {
    wchar_t buf[64];
    return presets->ReadString(L"mapui-test", key, buf, 64) != 0;
  }

  MemIniHandler* presets = nullptr;
  Zvr3Stroke* map = nullptr;
  Zvr3StrokeBasicDlgProc* proc = nullptr;
  StdUVGen* uv = nullptr;
};

TEST_F(StrokePresets, AddSavesEveryBlockBothCurvesAndTheCoordinatesButNotTheColourMap) {
  IParamBlock2* basic = map->GetBlock(kStrokeRefBasic);
  basic->SetValue(kStrokeWidth, 0, 7.5f);
  basic->SetValue(kStrokeBlend, 0, 2);
  map->GetBlock(kStrokeRefColorMod)->SetValue(kStrokeColorModR, 0, 30.0f);
  uv->SetUOffs(0.25f, 0);
  HWND combo = Item(map, kStrokeRefBasic, IDC_PRESET_COMBO);
  // The preset's name is typed into the preset combo; the Add button then saves under that name.
  SetWindowText(combo, _T("mapui-test"));
  Click(Item(map, kStrokeRefBasic, IDC_PRESET_ADD));

  // Keys from each parameter block, both curves and the UV generator must all be saved. The map
  // slot itself must not be.
  for (const wchar_t* key : {L"strokeRandomU", L"strokeOrigin", L"strokeWidth", L"strokeBlend",
                             L"dampSizeEnable", L"dampAlphaRandom", L"colorModR", L"size_curve_num",
                             L"size_curve_1py", L"alpha_curve_num", L"StdUV_UOffs", L"StdUV_SlotType"})
    EXPECT_TRUE(Has(key)) << key;
  EXPECT_FALSE(Has(L"strokeMap"));
  // Written to the file as well, where a later session finds it.
  MemIniHandler file(L"", L"");
  ASSERT_TRUE(file.Load(presets->GetPath()));
  float width = 0;
  EXPECT_TRUE(file.ReadFloat(L"mapui-test", L"strokeWidth", width));
  EXPECT_EQ(width, 7.5f);
}

TEST_F(StrokePresets, LoadingIsOneUndoStepThatRefreshesTheRolloutsAndTheCoordinates) {
  IParamBlock2* basic = map->GetBlock(kStrokeRefBasic);
  basic->SetValue(kStrokeWidth, 0, 7.5f);
  basic->SetValue(kStrokeBlend, 0, 2);
  map->GetBlock(kStrokeRefDampSize)->SetValue(kStrokeDampSizeEnable, 0, 1);
  CurvePoint p = SizeCurve()->GetPoint(0, 1);
  p.p.y = 0.5f;
  SizeCurve()->SetPoint(0, 1, p);
  uv->SetUOffs(0.25f, 0);
  // Saves the state set above; the lines below then change every part of it before loading it
  // back.
  proc->SavePreset(L"mapui-test");

  basic->SetValue(kStrokeWidth, 0, 3.0f);
  basic->SetValue(kStrokeBlend, 0, 0);
  map->GetBlock(kStrokeRefDampSize)->SetValue(kStrokeDampSizeEnable, 0, 0);
  p.p.y = 0.0f;
  SizeCurve()->SetPoint(0, 1, p);
  uv->SetUOffs(0.0f, 0);
  // Cleared so that the load below is the only step on the stack.
  theHold.ClearUndoStack();

  // Loading restores the block values, the size curve and the UV offset, and it updates the combo
  // box.
  proc->LoadPreset(L"mapui-test");
  EXPECT_EQ(basic->GetFloat(kStrokeWidth, 0), 7.5f);
  EXPECT_EQ(basic->GetInt(kStrokeBlend, 0), 2);
  EXPECT_EQ(Selection(Item(map, kStrokeRefBasic, IDC_STROKE_BLEND)), 2);
  EXPECT_FLOAT_EQ(SizeCurve()->GetPoint(0, 1).p.y, 0.5f);
  EXPECT_FLOAT_EQ(uv->GetUOffs(0), 0.25f);
  // The coordinates rollout shows the loaded offset.
  ISpinnerControl* s = GetISpinner(GetDlgItem(GetMaterialEditor()->GetIRollup()->GetPanelDlg(0), 1014));
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->GetFVal(), 0.25f);
  ReleaseISpinner(s);
  // The size page shows its curve again, now that damping is on.
  EXPECT_TRUE(map->GetSizeCurveControl()->IsActive());
  // Macro recording must be enabled again after the load.
  EXPECT_TRUE(macroRecorder->Enabled());

  // The whole load is one parameter undo step, and undoing it brings back every changed value.
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), UndoText());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(basic->GetFloat(kStrokeWidth, 0), 3.0f);
  EXPECT_FLOAT_EQ(SizeCurve()->GetPoint(0, 1).p.y, 0.0f);
  EXPECT_FLOAT_EQ(uv->GetUOffs(0), 0.0f);
}

TEST_F(StrokePresets, APresetWithoutCoordinatesKeepsTheGenerator) {
  // A preset with only the width key: the generator's offset of 0.4 and its texture slot must come
  // through the load unchanged.
  presets->WriteString(L"mapui-test", L"strokeWidth", L"9.000000");
  uv->SetUOffs(0.4f, 0);
  uv->SetSlotType(MAPSLOT_TEXTURE);
  proc->LoadPreset(L"mapui-test");
  EXPECT_EQ(map->GetBlock(kStrokeRefBasic)->GetFloat(kStrokeWidth, 0), 9.0f);
  EXPECT_FLOAT_EQ(uv->GetUOffs(0), 0.4f);
  EXPECT_EQ(uv->GetSlotType(), MAPSLOT_TEXTURE);
  // A missing preset changes nothing.
  proc->LoadPreset(L"no such preset");
  EXPECT_EQ(map->GetBlock(kStrokeRefBasic)->GetFloat(kStrokeWidth, 0), 9.0f);
}

TEST_F(StrokeRollouts, CurvePagesAnswerTheirKindsAndFollowTheirSwitch) {
  auto* map = Make<Zvr3Stroke>();
  ASSERT_TRUE(EditInMaterialEditor(map));
  auto* size = ProcOf<Zvr3StrokeDampSizeDlgProc>(map, kStrokeRefDampSize);
  auto* alpha = ProcOf<Zvr3StrokeDampAlphaDlgProc>(map, kStrokeRefDampAlpha);
  ASSERT_TRUE(size && alpha);
  // The size page puts kind 6 on the curve clipboard and the alpha page kind 7. Each page accepts
  // 5, 4 and the other page's kind.
  EXPECT_EQ(size->GetClipKind(), 6);
  EXPECT_EQ(alpha->GetClipKind(), 7);
  EXPECT_EQ(size->GetAcceptedClipKinds(), (std::vector<int>{5, 4, 7}));
  EXPECT_EQ(alpha->GetAcceptedClipKinds(), (std::vector<int>{5, 4, 6}));
  EXPECT_EQ(size->CurveControl(), map->GetSizeCurveControl());
  EXPECT_EQ(alpha->CurveControl(), map->GetAlphaCurveControl());
  // Both curve pages keep their defaults under these names in the stroke defaults file. The key
  // name is checked exactly as it is spelled.
  EXPECT_EQ(std::wstring(size->GetIniSection()), L"StrokeDampSize");
  EXPECT_EQ(std::wstring(alpha->GetCurveIniKey()), L"StrokeDampAlphaCureve");
  EXPECT_EQ(size->GetIniHandler(), &StrokeDefaultsFile());

  // Damping is off on a new map, so the size curve is inactive.
  EXPECT_FALSE(size->IsCurveEnabled(0));
  EXPECT_FALSE(map->GetSizeCurveControl()->IsActive());
  // Clicking control 1002 sets the damp-size switch to 1. Only the size curve becomes active; the
  // alpha curve stays inactive.
  Click(Item(map, kStrokeRefDampSize, 1002));
  EXPECT_EQ(map->GetBlock(kStrokeRefDampSize)->GetInt(kStrokeDampSizeEnable, 0), 1);
  EXPECT_TRUE(size->IsCurveEnabled(0));
  EXPECT_TRUE(map->GetSizeCurveControl()->IsActive());
  EXPECT_FALSE(map->GetAlphaCurveControl()->IsActive());
  // Undoing the click turns the size curve off again.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_FALSE(map->GetSizeCurveControl()->IsActive());

  // The alpha curve pasted onto the size page: the size curve takes its shape.
  ICurve* alphaCurve = map->GetAlphaCurveControl()->GetControlCurve(0);
  CurvePoint p = alphaCurve->GetPoint(0, 0);
  p.p.y = 0.25f;
  alphaCurve->SetPoint(0, 0, p);
  // Copying from the alpha page puts kind 7 on the clipboard. The size page accepts kind 7, so the
  // paste gives the size curve the alpha curve's 0.25 point.
  Click(Item(map, kStrokeRefDampAlpha, IDC_PRESET_COPY));
  EXPECT_EQ(CurveClipboardKind(), 7);
  Click(Item(map, kStrokeRefDampSize, IDC_PRESET_PASTE));
  EXPECT_FLOAT_EQ(map->GetSizeCurveControl()->GetControlCurve(0)->GetPoint(0, 0).p.y, 0.25f);
}

TEST_F(StrokeRollouts, ColourRangeShowsTheStrokeColourAndSavesNewMapsDefaults) {
  auto* map = Make<Zvr3Stroke>();
  ASSERT_TRUE(EditInMaterialEditor(map));
  auto* range = ProcOf<Zvr3StrokeColorModDlgProc>(map, kStrokeRefColorMod);
  ASSERT_NE(range, nullptr);
  map->GetBlock(kStrokeRefBasic)->SetValue(kStrokeColor, 0, Color(0.2f, 0.4f, 0.6f));
  IParamBlock2* cm = map->GetBlock(kStrokeRefColorMod);
  cm->SetValue(kStrokeColorModG, 0, 40.0f);
  // The range's base colour is the stroke colour. The amounts are the block values divided by 100,
  // so 40 gives 0.4.
  const Color base = range->GetBaseColor(0);
  EXPECT_FLOAT_EQ(base.g, 0.4f);
  EXPECT_FLOAT_EQ(range->GetColorModAmounts(0).y, 0.4f);
  EXPECT_EQ(range->GetColorModParamBlock(), cm);

  // The HSV switch writes type 1 as a parameter undo step.
  Click(Item(map, kStrokeRefColorMod, IDC_COLORMOD_HSV));
  EXPECT_EQ(cm->GetInt(kStrokeColorModType, 0), 1);
  EXPECT_EQ(theHold.UndoLabel(), UndoText());

  // Set as default: new maps start from the saved range; the defaults go back afterwards.
  ParamBlockDesc2* desc = GetStrokeBlockDesc(kStrokeRefColorMod);
  // Declared before the click so that, when the test ends, the descriptor's defaults for these
  // four parameters go back to what they were.
  KeptDefaults keptG(desc, kStrokeColorModG), keptType(desc, kStrokeColorModType);
  KeptDefaults keptR(desc, kStrokeColorModR), keptB(desc, kStrokeColorModB);
  Click(Item(map, kStrokeRefColorMod, IDC_PRESET_SET_DEFAULT));
  // A map made after "set as default" starts from the saved G amount of 40 and type 1.
  auto* fresh = Make<Zvr3Stroke>();
  EXPECT_EQ(fresh->GetBlock(kStrokeRefColorMod)->GetFloat(kStrokeColorModG, 0), 40.0f);
  EXPECT_EQ(fresh->GetBlock(kStrokeRefColorMod)->GetInt(kStrokeColorModType, 0), 1);
  float saved = 0;
  EXPECT_TRUE(StrokeDefaultsFile().ReadFloat(L"StrokeColorRange", L"colorModG", saved));
  EXPECT_EQ(saved, 40.0f);
  // A null key makes the Windows profile call delete the whole section, so the saved defaults do
  // not reach later runs.
  WritePrivateProfileStringW(L"StrokeColorRange", nullptr, nullptr, StrokeDefaultsFile().GetPath());
}

TEST_F(StrokeRollouts, DampingPageDefaultsGiveNewMapsTheSavedCurve) {
  auto* map = Make<Zvr3Stroke>();
  ASSERT_TRUE(EditInMaterialEditor(map));
  ICurve* curve = map->GetAlphaCurveControl()->GetControlCurve(0);
  CurvePoint p = curve->GetPoint(0, 1);
  p.p.y = 0.75f;
  curve->SetPoint(0, 1, p);
  ParamBlockDesc2* desc = GetStrokeBlockDesc(kStrokeRefDampAlpha);
  // Both descriptor defaults are kept before the block is changed and saved as defaults.
  KeptDefaults keptRandom(desc, kStrokeDampAlphaRandom), keptEnable(desc, kStrokeDampAlphaEnable);
  map->GetBlock(kStrokeRefDampAlpha)->SetValue(kStrokeDampAlphaRandom, 0, 12.0f);
  Click(Item(map, kStrokeRefDampAlpha, IDC_PRESET_SET_DEFAULT));

  auto* fresh = Make<Zvr3Stroke>();
  // The new map takes the saved alpha curve point of 0.75 and the saved random value of 12.
  EXPECT_FLOAT_EQ(fresh->GetAlphaCurveControl()->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.75f);
  EXPECT_EQ(fresh->GetBlock(kStrokeRefDampAlpha)->GetFloat(kStrokeDampAlphaRandom, 0), 12.0f);
  // The size curve has no saved default: it falls from 1 to 0.
  EXPECT_FLOAT_EQ(fresh->GetSizeCurveControl()->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.0f);
  // Removes both of the sections that this save wrote to the defaults file.
  for (const wchar_t* s : {L"StrokeDampAlpha", L"StrokeDampAlphaCureve"})
    WritePrivateProfileStringW(s, nullptr, nullptr, StrokeDefaultsFile().GetPath());
}

TEST_F(RefMapRollouts, BlendComboAndColourRangeFollowTheMap) {
  auto* map = Make<Zvr3RefMap>();
  ASSERT_TRUE(EditInMaterialEditor(map));
  ASSERT_NE(ProcOf<Zvr3RefMapBasicDlgProc>(map, kRefMapRefBasic), nullptr);
  auto* range = ProcOf<Zvr3RefMapColorModDlgProc>(map, kRefMapRefColorMod);
  ASSERT_NE(range, nullptr);
  // A reflection map opens with two panels.
  EXPECT_EQ(GetMaterialEditor()->GetIRollup()->GetNumPanels(), 2);

  IParamBlock2* basic = map->GetBlock(kRefMapRefBasic);
  HWND combo = Item(map, kRefMapRefBasic, IDC_REFMAP_BLEND);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 16);
  // Choosing entry 5 is one parameter undo step; undoing it brings the combo box back to 0.
  Choose(combo, 5);
  EXPECT_EQ(basic->GetInt(kRefMapBlendType, 0), 5);
  EXPECT_EQ(theHold.UndoDepth(), 1);
  EXPECT_EQ(theHold.UndoLabel(), UndoText());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Selection(combo), 0);
  // A value written straight into the block, here 11, shows in the combo box.
  basic->SetValue(kRefMapBlendType, 0, 11);
  EXPECT_EQ(Selection(combo), 11);

  // The preview varies the replacement colour.
  basic->SetValue(kRefMapColorReplaceColor, 0, Color(1, 0.5f, 0));
  map->GetBlock(kRefMapRefColorMod)->SetValue(kRefMapColorModB, 0, 20.0f);
  EXPECT_FLOAT_EQ(range->GetBaseColor(0).g, 0.5f);
  EXPECT_FLOAT_EQ(range->GetColorModAmounts(0).z, 0.2f);
  EXPECT_EQ(range->GetColorModParamBlock(), map->GetBlock(kRefMapRefColorMod));
  EXPECT_EQ(std::wstring(range->GetIniSection()), L"RefMapColorRange");
  EXPECT_EQ(range->GetIniHandler(), &RefMapDefaultsFile());
  // Edge switches and the base-map button are bound by the block.
  Click(Item(map, kRefMapRefBasic, 1053));
  EXPECT_EQ(basic->GetInt(kRefMapEdgeOutlineEnable, 0), 0);
}

TEST_F(RefMapRollouts, AnotherMapOfTheClassRebindsTheRollouts) {
  auto* first = Make<Zvr3RefMap>();
  auto* second = Make<Zvr3RefMap>();
  second->GetBlock(kRefMapRefBasic)->SetValue(kRefMapBlendType, 0, 4);
  ASSERT_TRUE(EditInMaterialEditor(first));
  // The combo handle is taken while the first map is shown. After the switch it must show the
  // second map's value, 4, and write only to that map.
  HWND combo = Item(first, kRefMapRefBasic, IDC_REFMAP_BLEND);
  EXPECT_EQ(Selection(combo), 0);
  ASSERT_TRUE(EditInMaterialEditor(second));
  EXPECT_EQ(Selection(combo), 4);
  Choose(combo, 6);
  EXPECT_EQ(second->GetBlock(kRefMapRefBasic)->GetInt(kRefMapBlendType, 0), 6);
  EXPECT_EQ(first->GetBlock(kRefMapRefBasic)->GetInt(kRefMapBlendType, 0), 0);
}

}  // namespace
