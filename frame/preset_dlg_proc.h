// The preset rollout base: named presets in a combo box with Add and Delete, and the Copy,
// Paste and Set-as-default buttons, handled once for every rollout that has them.
#pragma once

#include <string>

#include "iparamm2.h"
#include "resource.h"

class MemIniHandler;

class PresetDlgProc : public ParamMap2UserDlgProc {
 public:
  // Longest preset name.
  static constexpr int kMaxPresetName = 259;

  ~PresetDlgProc() override = default;
  // Non-zero when it handled the message; subclasses call it first and return at once then.
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void SetThing(ReferenceTarget* thing) override {}
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override { Update(t); }
  void Update(TimeValue t) override {}
  void SetParamBlock(IParamBlock2* block) override {}

  virtual void CopySettings() {}
  virtual void PasteSettings(TimeValue t, IParamMap2* map) {}
  virtual void SaveAsDefault() {}
  // Refills combo 11082 with the preset list's section names in list order; nothing
  // selected.
  virtual void FillPresetList(HWND window);
  // A subclass reads the section of that name into its object.
  virtual void LoadPreset(const wchar_t* name) {}
  // A subclass writes its object's current values as the section of that name.
  virtual void SavePreset(const wchar_t* name) {}

  MemIniHandler* PresetList() const { return presets_; }

  // A name a preset may have: not empty, at most kMaxPresetName characters, and nothing
  // that would break its ini section line ("[", "]", line breaks).
  static bool IsValidPresetName(const std::wstring& name);

 protected:
  MemIniHandler* presets_ = nullptr;  // not owned; null: no presets

 private:
  void Add(HWND window);
  void Delete(HWND window);
};
