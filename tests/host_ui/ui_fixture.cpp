/*
 * Defines the widget test plug-in and the UiTest fixture. The class descriptor and the parameter
 * block descriptor are function statics, built on first call; the block descriptor gets its
 * rollout attached exactly once, and the class is added to the class registry the first time any
 * test sets up. Each Widget construction makes sure the block descriptor exists before its
 * automatic blocks are made. Each test gets a fresh named widget and an empty undo stack. Teardown
 * first leaves the material editor and destroys any map, then deletes the widget and resets the
 * scene. The helpers open a rollout of a widget and drive its controls by id through the fixture's
 * map.
 */
#include "ui_fixture.h"

// A function static, so the descriptor exists whenever it is first asked for.
WidgetDesc& TheWidgetDesc() {
  static WidgetDesc desc;
  return desc;
}

ParamBlockDesc2& WidgetBlockDesc() {
  // Built on the first call; P_AUTO_CONSTRUCT and P_AUTO_UI let blocks and their maps be made by
  // the system.
  static ParamBlockDesc2 desc(
      0, _T("widget"), 0, &TheWidgetDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
      {
          ParamDef(kSize, _T("size"), TYPE_FLOAT, P_ANIMATABLE)
              .Default(10.0f).Range(0, 100).Ui(UI_SPINNER, {IDC_SIZE_EDIT, IDC_SIZE_SPIN}, EDIT_FLOAT, 0.5f),
          ParamDef(kCount, _T("count"), TYPE_INT, P_ANIMATABLE)
              .Default(3).Range(0, 10).Ui(UI_SPINNER, {IDC_COUNT_EDIT, IDC_COUNT_SPIN}, EDIT_INT, 1.0f),
          ParamDef(kOn, _T("on"), TYPE_BOOL).Default(1).Ui(UI_CHECKBOX, {IDC_ON}),
          ParamDef(kFlags, _T("flags"), TYPE_BOOL_TAB).Default(0).TabSize(3)
              .Ui(UI_CHECKBOX, {IDC_FLAG0, IDC_FLAG1, IDC_FLAG2}),
          ParamDef(kMode, _T("mode"), TYPE_INT).Default(5)
              .Ui(UI_RADIO, {IDC_MODE_A, IDC_MODE_B}).RadioValues({5, 7}),
          ParamDef(kColor, _T("color"), TYPE_RGBA, P_ANIMATABLE).Default(Color(1, 0, 0))
              .Ui(UI_COLORSWATCH, {IDC_COLOR}),
          ParamDef(kMap, _T("map"), TYPE_TEXMAP).Ui(UI_TEXMAPBUTTON, {IDC_MAP}),
          ParamDef(kNode, _T("node"), TYPE_INODE).Ui(UI_NODEBUTTON, {IDC_NODE}),
          ParamDef(kFile, _T("file"), TYPE_STRING).Default(_T(""))
              .Ui(UI_FILEOPENBUTTON, {IDC_FILE}).FileFilter(IDS_TEST_FILTER),
          ParamDef(kKind, _T("kind"), TYPE_INT).Default(1).Ui(UI_COMBOBOX, {IDC_KIND}),
          ParamDef(kName, _T("name"), TYPE_STRING).Default(_T("線画")).Ui(UI_EDITBOX, {IDC_NAME}),
          // The template has no such controls: the map must cope.
          ParamDef(kMissing, _T("missing"), TYPE_FLOAT).Default(2.0f)
              .Ui(UI_SPINNER, {IDC_MISSING_EDIT, IDC_MISSING_SPIN}),
          // One edit and spinner per entry.
          ParamDef(kWeights, _T("weights"), TYPE_FLOAT_TAB, P_ANIMATABLE).Default(1.0f).TabSize(2).Range(0, 10)
              .Ui(UI_SPINNER, {IDC_WEIGHT0_EDIT, IDC_WEIGHT0_SPIN, IDC_WEIGHT1_EDIT, IDC_WEIGHT1_SPIN},
                  EDIT_FLOAT, 0.5f),
      });
  // Attaches the dialog template and title string once, after desc is constructed.
  static bool once = [] {
    desc.Rollout(IDD_TEST_ROLLOUT, IDS_TEST_TITLE);
    return true;
  }();
  (void)once;
  return desc;
}

void* WidgetDesc::Create(BOOL) { return new Widget(); }

Widget::Widget() {
  // Builds the block descriptor first, so it exists before the automatic blocks are made.
  WidgetBlockDesc();
  TheWidgetDesc().MakeAutoParamBlocks(this);
}

void UiTest::SetUp() {
  // Runs once per process; the block descriptor is built before the class is registered.
  static bool registered = [] {
    WidgetBlockDesc();
    GetClassRegistry().Add(&TheWidgetDesc());
    return true;
  }();
  (void)registered;
  InitCustomControls();
  theHold.ClearUndoStack();
  widget = new Widget();
  widget->SetName(_T("ウィジェット"));
}

void UiTest::TearDown() {
  // Leaving the material editor first drops any automatic map of the widget before it is deleted.
  EditInMaterialEditor(nullptr);
  // A test may have destroyed the map itself and set it to null.
  if (map) DestroyParamMap2(map);
  map = nullptr;
  GetCOREInterface7()->ClearPickMode();
  theHold.ClearUndoStack();
  if (widget) widget->DeleteMe();
  GetCOREInterface()->ResetScene();
  PumpHostMessages();
}

IParamMap2* UiTest::OpenRollout(Widget* w, ParamMap2UserDlgProc* proc) {
  IMtlParams* editor = GetMaterialEditor();
  HWND window = GetRolloutHostWindow(editor);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  IParamMap2* m = CreateMParamMap2(0, w->block, editor, GetModuleHandle(nullptr),
                                   MAKEINTRESOURCE(IDD_TEST_ROLLOUT), _T("テスト"), 0, proc);
  // Lets pending host messages be handled before the test inspects the new dialog.
  PumpHostMessages();
  return m;
}

MSTR UiTest::Text(int id) {
  TCHAR buf[512] = {};
  // Text longer than 511 characters is cut off.
  GetWindowText(Item(id), buf, 512);
  return buf;
}

void UiTest::Click(int id, UINT modifiers) {
  RECT r;
  GetClientRect(Item(id), &r);
  // Clicks at half the client width and height.
  SendMouse(Item(id), MouseAction::LeftClick, {r.right / 2, r.bottom / 2}, modifiers);
}
