// The zone rollout of the toon material's editor: one rollout for the selected zone, with
// zone tabs, the blend combo, five scrolling stroke rows, the stroke count and the copy and
// paste of whole stroke sets through one module-wide clipboard.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "frame/instance_or_copy_dialog.h"
#include "frame/reference_holder.h"
#include "hostui.h"
#include "iparamm2.h"

class Zvr3Mtl;
class Zvr3Zone;
class Zvr3ZoneDlgProc;

// The map's name and class, as map buttons and lists show a map; "None" without one.
MSTR MapFullName(ReferenceTarget* map);

// Resolves maps dropped on the zone's map buttons to the material's sub-map slots and
// forwards everything else to the material's own dialog.
class ZoneParamDlg : public ParamDlg {
 public:
  ZoneParamDlg(ParamDlg* master, Zvr3ZoneDlgProc* proc) : master_(master), proc_(proc) {}
  Class_ID ClassID() override;
  void SetThing(ReferenceTarget* thing) override;
  ReferenceTarget* GetThing() override;
  void SetTime(TimeValue t) override;
  void ReloadDialog() override;
  void ActivateDlg(BOOL on) override;
  void DeleteThis() override {}  // part of its procedure
  int FindSubTexFromHWND(HWND window) override;
  int FindSubMtlFromHWND(HWND) { return -1; }
  // The master forwards to nothing once it has gone.
  void SetMaster(ParamDlg* master) { master_ = master; }

 private:
  ParamDlg* master_;
  Zvr3ZoneDlgProc* proc_;
};

class Zvr3ZoneDlgProc : public ParamMap2UserDlgProc {
 public:
  static constexpr int kRows = 5;

  Zvr3ZoneDlgProc(HWND mtlEditor, IMtlParams* mtlParams, ParamDlg* master, Zvr3Zone* zone);
  ~Zvr3ZoneDlgProc() override;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                  LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* thing) override;

  // The zone shown, null once it has gone.
  Zvr3Zone* GetZone() const;
  HWND GetHWnd() const { return window_; }
  IParamMap2* GetMap() const { return map_; }
  ParamDlg* GetZoneParamDlg() { return &zoneDlg_; }

  void RefreshStrokeRows();
  void RefreshMapButtons();
  void UpdateBlendCombo();
  void UpdateRowChecks();
  void UpdateCopyPaste();
  void UpdateRangeSwitches();
  // Refills the tabs when their count differs from the material's zones (or always), and
  // selects the selected zone's tab.
  void RefreshZoneTabs(bool refill);
  int FindSubTexFromHWND(HWND window);

  // commands
  void CopyStrokes();
  void PasteStrokes();
  void SetStrokeCount();
  void AddStroke();
  void DeleteStrokes();

 private:
  void InitDialog(HWND window, IParamMap2* map);
  void OnCommand(TimeValue t, int id, int code);
  void OnScroll(int code, int position);
  Zvr3Mtl* Owner() const;
  // The material whose zoneRollout is this map: the previous one forgets it first.
  void Register(Zvr3Mtl* material);

  HWND mtlEditor_;
  HWND window_ = nullptr;
  HWND rowChecks_[kRows] = {};
  HWND rowLabels_[kRows] = {};
  ICustButton* rowButtons_[kRows] = {};
  ICustButton* colorMapButton_ = nullptr;
  IParamMap2* map_ = nullptr;
  ZoneParamDlg zoneDlg_;
  TexDADMgr dad_;
  Zvr3Zone* zone_ = nullptr;
  std::shared_ptr<ReferenceMaker*> zoneLink_;  // reads null once the zone has gone
  IMtlParams* mtlParams_;
  Zvr3Mtl* registered_ = nullptr;
  std::shared_ptr<ReferenceMaker*> registeredLink_;
};

// The copied stroke set: the strokes (null entries allowed) and their on/off switches.
// Emptied on reset, new scene and file open.
struct StrokeSetClipboard {
  ReferenceHolder strokes;
  std::vector<int> switches;
  void Clear();
  bool HasStrokes() { return strokes.NumRefs() > 0; }
};
StrokeSetClipboard& GetStrokeSetClipboard();
// Remembered between pastes: instance the first time.
InstanceOrCopyChoice& StrokePasteChoice();

// Dialog 109: a count between a minimum and a maximum.
struct StrokeCountRecord {
  MSTR title;
  MSTR label;
  int value = 0;
  int minimum = 0;
  int maximum = 100;
};
INT_PTR CALLBACK SetStrokeCountDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog 132: which of the zone's strokes to delete.
struct DeleteStrokesRecord {
  Zvr3Zone* zone = nullptr;
  std::vector<bool> selected;
};
INT_PTR CALLBACK DeleteStrokesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
