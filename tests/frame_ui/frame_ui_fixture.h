// The rollout-base tests' plug-in classes and rollouts: a texture map with a colour range
// (base colour, three amounts in percent, RGB/HSV type) and one with a curve and an enable
// switch, each shown through a real parameter map in the host's material editor.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/color_mod_dlg_proc.h"
#include "frame/curve_cap_dlg_proc.h"
#include "host.h"
#include "hostui.h"
#include "iparamb2.h"
#include "iparamm2.h"
#include "one_block_map.h"
#include "shown_pixel.h"
#include "test_frame_ui_ids.h"

class IniHandler;
class MemIniHandler;

enum RangeParam { kBase, kAmountA, kAmountB, kAmountC, kType };
enum CurveBoxParam { kEnable, kLow };

ParamBlockDesc2& RangeBlockDesc();
ParamBlockDesc2& CurveBoxBlockDesc();

// Block at reference 0.
class RangeMap : public OneBlockMap {
 public:
  RangeMap();
  Class_ID ClassID() override;
};

// Block at reference 0, curve control (one curve) at reference 1.
class CurveBox : public Texmap {
 public:
  CurveBox();
  Class_ID ClassID() override;
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override {
    return i == 0 ? static_cast<RefTargetHandle>(block) : i == 1 ? curve : nullptr;
  }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block = dynamic_cast<IParamBlock2*>(t);
    if (i == 1) curve = dynamic_cast<ICurveCtl*>(t);
  }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override { return id == 0 ? block : nullptr; }

  IParamBlock2* block = nullptr;
  ICurveCtl* curve = nullptr;
};

// Presets hold the whole block; the type radio is stored undoably in the block.
class RangeRollout : public ColorModDlgProc {
 public:
  RangeRollout(RangeMap* owner, MemIniHandler* presets, IniHandler* defaults = nullptr);
  Color GetBaseColor(TimeValue t) override;
  Point3 GetColorModAmounts(TimeValue t) override;
  int GetColorModType(TimeValue t) override;
  void SetColorModType(int type, TimeValue t) override;
  IParamBlock2* GetColorModParamBlock() override;
  const wchar_t* GetIniSection() override { return L"Range"; }
  IniHandler* GetIniHandler() override { return defaults_; }
  void LoadPreset(const wchar_t* name) override;
  void SavePreset(const wchar_t* name) override;

  std::vector<std::wstring> loaded;

 private:
  IniHandler* defaults_;
};

class CurveRollout : public CurveCapDlgProc {
 public:
  CurveRollout(CurveBox* owner, int kind, std::vector<int> accepted,
               IniHandler* defaults = nullptr);
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  BOOL IsCurveEnabled(TimeValue t) override;
  int GetClipKind() override { return kind_; }
  const std::vector<int>& GetAcceptedClipKinds() override { return accepted_; }
  int GetCurveRefIndex() override { return 1; }
  int GetParamBlockRefIndex() override { return 0; }
  const wchar_t* GetCurveIniKey() override { return defaults_ ? L"CurveBoxCurve" : nullptr; }
  const wchar_t* GetIniSection() override { return defaults_ ? L"CurveBox" : nullptr; }
  IniHandler* GetIniHandler() override { return defaults_; }

  // Mouse messages the rollout received, with their points.
  std::vector<std::pair<UINT, POINT>> mouse;

 private:
  int kind_;
  std::vector<int> accepted_;
  IniHandler* defaults_;
};

// Shows the material editor and opens rollouts in it.
class RolloutTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  IParamMap2* Open(IParamBlock2* block, int dialogId, ParamMap2UserDlgProc* proc);
  static HWND Item(IParamMap2* map, int id) { return GetDlgItem(map->GetHWnd(), id); }
  static MSTR Text(HWND window);
  // Clicks a control in its middle.
  static void Click(IParamMap2* map, int id);

  std::vector<IParamMap2*> maps;
};

// A folder of its own under the temporary folder, emptied first.
std::wstring FreshFolder(const wchar_t* name);
std::string ReadFileText(const std::wstring& path);
