// The user-interface tests' plug-in class: a widget whose one block has a parameter of every
// control kind, shown by the tests' own dialog template.
#pragma once

#include <gtest/gtest.h>

#include "host.h"
#include "hostui.h"
#include "iparamb2.h"
#include "iparamm2.h"
#include "one_block_map.h"
#include "test_ui_ids.h"
#include "ui_output.h"

enum WidgetParam {
  kSize,
  kCount,
  kOn,
  kFlags,
  kMode,
  kColor,
  kMap,
  kNode,
  kFile,
  kKind,
  kName,
  kMissing,
  kWeights,
};

class WidgetDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override;
  const TCHAR* ClassName() override { return _T("Widget"); }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x51); }
  const TCHAR* Category() override { return _T(""); }
  const TCHAR* InternalName() override { return _T("TestWidget"); }
  HINSTANCE HInstance() override { return GetModuleHandle(nullptr); }
};
WidgetDesc& TheWidgetDesc();
ParamBlockDesc2& WidgetBlockDesc();

// A texture map, so that the material editor shows it; its block is reference 0.
class Widget : public OneBlockMap {
 public:
  Widget();
  Class_ID ClassID() override { return TheWidgetDesc().ClassID(); }
};

// A user procedure that records what its map tells it.
struct RecordingProc : ParamMap2UserDlgProc {
  INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND, UINT msg, WPARAM wp, LPARAM) override {
    if (msg == WM_INITDIALOG) ++inits;
    if (msg == WM_COMMAND) commands.push_back(LOWORD(wp));
    if (msg == WM_DESTROY) ++destroys;
    if (msg == CC_SPINNER_CHANGE && map && map->GetParamBlock())
      seenSizes.push_back(map->GetParamBlock()->GetFloat(kSize));
    return FALSE;
  }
  void DeleteThis() override {
    if (deleted) ++*deleted;
    delete this;
  }
  void SetThing(ReferenceTarget* t) override { thing = t; }
  void Update(TimeValue) override { ++updates; }
  void SetParamBlock(IParamBlock2* pb) override { block = pb; }

  int inits = 0, destroys = 0, updates = 0;
  std::vector<int> commands;
  std::vector<float> seenSizes;
  ReferenceTarget* thing = nullptr;
  IParamBlock2* block = nullptr;
  int* deleted = nullptr;
};

// Shows the material editor and gives tests a map of a widget in it.
class UiTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A rollout of w's block in the material editor.
  IParamMap2* OpenRollout(Widget* w, ParamMap2UserDlgProc* proc = nullptr);
  HWND Item(int id) { return GetDlgItem(map->GetHWnd(), id); }
  // Text of a control.
  MSTR Text(int id);
  // Clicks a control in its middle.
  void Click(int id, UINT modifiers = 0);

  Widget* widget = nullptr;
  IParamMap2* map = nullptr;
};
