// A gradient editor on a real window, driven by mouse and key messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "frame/reference_holder.h"
#include "hold.h"
#include "hostui.h"
#include "materials/toon/grad_ctrl.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/zone.h"
#include "frame/mem_ini_handler.h"
#include "toon_fixture.h"

struct GradCall {
  int code;
  Mtl* material;
  INT_PTR user;
};
std::vector<GradCall>& GradCalls();
void RecordGradCall(int code, Mtl* material, INT_PTR user);

class GradCtrlTest : public testing::Test {
 protected:
  // A client width of 128 makes U + 2 = 100: pointer x is position x - 15.
  static constexpr int kW = 128;
  static constexpr int kH = 90;

  void SetUp() override;
  void TearDown() override;

  Zvr3Mtl* NewMaterial(std::initializer_list<std::pair<float, float>> ranges,
                       std::initializer_list<float> greys = {});
  // A child window of kW x kH client pixels (or w x h) in a shown top-level window.
  HWND NewWindow(int w = kW, int h = kH);
  // An outside control showing material alone (others empty) or with others.
  GradCtrl* Setup(Zvr3Mtl* material, std::vector<Mtl*> others = {}, HWND window = nullptr);

  Zvr3Zone* Zone(int i) { return mtl->GetZone(i); }
  std::vector<std::pair<float, float>> Ranges(Zvr3Mtl* m = nullptr);
  std::vector<int> Selection() { return ctrl->GetModel().selection; }

  // Pointer input on the control's window; x is a position when the width is kW.
  POINT HandlePoint(float pos) { return POINT{ctrl->HandleX(pos), kH - 20}; }
  POINT StripPoint(float pos) { return POINT{int(pos) + 15, 45}; }
  void Press(POINT p, UINT mods = 0) { SendMouse(ctrl->GetWindow(), MouseAction::LeftDown, p, mods); }
  void Move(POINT p, UINT mods = 0) { SendMouse(ctrl->GetWindow(), MouseAction::Move, p, mods); }
  void Release(POINT p, UINT mods = 0) { SendMouse(ctrl->GetWindow(), MouseAction::LeftUp, p, mods); }
  void Click(POINT p, UINT mods = 0) { SendMouse(ctrl->GetWindow(), MouseAction::LeftClick, p, mods); }
  // Press at from, move in steps of one pixel to to, release there.
  void Drag(POINT from, POINT to, UINT mods = 0);
  void DoubleClick(POINT p);
  // A key pressed (down) or released (up) while mods are held.
  void Key(UINT vk, bool down, UINT mods);

  std::vector<std::unique_ptr<ReferenceHolder>> holders;  // one per material
  Zvr3Mtl* mtl = nullptr;
  GradCtrl* ctrl = nullptr;
  std::vector<HWND> frames;
  std::vector<GradCtrl*> ctrls;
  LRESULT lastKeyResult = 0;
};
