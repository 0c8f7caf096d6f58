// Parameter maps: a dialog made from a module's template whose controls show and edit the
// parameters of a block, as each parameter's UI data (ParamDef::Ui) says. The host windows
// that hold rollouts (material editor, render-effects dialog, command panel) hand their
// interfaces to the objects they show.
#pragma once

#include "custcont.h"
#include "iparamb2.h"

class IParamMap2;
class MtlBase;
class SpecialFX;

using MapID = int;

// The module's part of a parameter map: sees every message of the map's dialog first.
// Answering non-zero says the message was handled.
class HOSTAPI ParamMap2UserDlgProc {
 public:
  virtual ~ParamMap2UserDlgProc();
  virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message,
                          WPARAM wParam, LPARAM lParam) = 0;
  // The map owns its procedure and calls this when it is destroyed or replaced.
  virtual void DeleteThis() = 0;
  // The map shows another object.
  virtual void SetThing(ReferenceTarget* thing) {}
  // The map's controls were refreshed for t.
  virtual void Update(TimeValue t, Interval& valid, IParamMap2* map) { Update(t); }
  virtual void Update(TimeValue t) {}
  // The map was given another block.
  virtual void SetParamBlock(IParamBlock2* block) {}
};

class HOSTAPI IParamMap2 {
 public:
  virtual IParamBlock2* GetParamBlock() = 0;
  // Shows another block of the same descriptor (a null block is refused).
  virtual void SetParamBlock(IParamBlock2* block) = 0;
  virtual MapID GetMapID() = 0;
  // Takes ownership of proc; a previous procedure is deleted.
  virtual void SetUserDlgProc(ParamMap2UserDlgProc* proc) = 0;
  virtual ParamMap2UserDlgProc* GetUserDlgProc() = 0;
  virtual HWND GetHWnd() = 0;
  // Controls of every (or one) parameter show the block's values at the map's time; done
  // now for all, later (on the next idle moment) when only marked.
  virtual void Invalidate() = 0;
  virtual void Invalidate(ParamID id, int tabIndex = -1) = 0;
  virtual void UpdateUI(TimeValue t) = 0;
  virtual void Enable(ParamID id, BOOL on, int tabIndex = -1) = 0;
  // Tells the user procedure that the map shows another object.
  virtual void SetThing(ReferenceTarget* thing) = 0;
  virtual ReferenceTarget* GetThing() = 0;
  virtual TimeValue GetTime() = 0;
  // The rollup holding the map's page, null for modeless and child maps.
  virtual IRollupWindow* GetIRollup() = 0;

 protected:
  ~IParamMap2() = default;
};

// ---------------------------------------------------------------------------------------
// Host windows as the objects they show see them.

// The rollup part every rollout host offers.
class HOSTAPI IRolloutHost {
 public:
  virtual ~IRolloutHost();
  virtual HWND AddRollupPage(HINSTANCE inst, const TCHAR* dialogTemplate, DLGPROC proc,
                             const TCHAR* title, LPARAM param = 0, DWORD flags = 0,
                             int category = ROLLUP_CAT_STANDARD) = 0;
  virtual void DeleteRollupPage(HWND page) = 0;
  virtual void RollupMouseMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual IRollupWindow* GetIRollup() = 0;
  virtual TimeValue GetTime() = 0;
};

// The material editor.
class HOSTAPI IMtlParams : public IRolloutHost {
 public:
  // The shown material or map was edited: the editor redraws what shows it.
  virtual void MtlChanged() = 0;
  virtual HWND GetEditorHWnd() = 0;
};

// The render-effects dialog (effects and render elements).
class HOSTAPI IRendParams : public IRolloutHost {};

// The command panel.
class HOSTAPI IObjParam : public IRolloutHost {};

// What a material or map answers the material editor: its rollouts as one dialog object.
class HOSTAPI ParamDlg {
 public:
  virtual ~ParamDlg();
  virtual Class_ID ClassID() = 0;
  // Shows another object of the class.
  virtual void SetThing(ReferenceTarget* thing) = 0;
  virtual ReferenceTarget* GetThing() = 0;
  virtual void SetTime(TimeValue t) = 0;
  virtual void ReloadDialog() = 0;
  virtual void DeleteThis() = 0;
  virtual void ActivateDlg(BOOL on) {}
  // The sub-map slot whose button is this window, -1 when none.
  virtual int FindSubTexFromHWND(HWND window) { return -1; }
};

// What a render effect or render element answers the render-effects dialog.
class HOSTAPI EffectParamDlg {
 public:
  virtual ~EffectParamDlg();
  virtual Class_ID ClassID() = 0;
  virtual void SetThing(ReferenceTarget* thing) = 0;
  virtual ReferenceTarget* GetThing() = 0;
  virtual void SetTime(TimeValue t) = 0;
  virtual void DeleteThis() = 0;
};

// The host's own dialog object for automatic rollouts (both kinds above): the maps it made
// for the object's blocks; SetThing rebinds every map to the new object's blocks.
class HOSTAPI IAutoParamDlg : public ParamDlg {
 public:
  virtual int NumMaps() = 0;
  virtual IParamMap2* GetMap(int i) = 0;
  // Another map of the same object to show and destroy with this dialog.
  virtual void AddMap(IParamMap2* map) = 0;
  // Another dialog object (a sub-part's rollout) shown, rebound and deleted with this one.
  virtual void AddDlg(ParamDlg* dlg) = 0;
};
class HOSTAPI IAutoEParamDlg : public EffectParamDlg {
 public:
  virtual int NumMaps() = 0;
  virtual IParamMap2* GetMap(int i) = 0;
  virtual void AddMap(IParamMap2* map) = 0;
};

// ---------------------------------------------------------------------------------------
// Making and destroying maps. Every map of a block is found again by
// IParamBlock2::GetMap(mapId) while it exists.

// A rollup page in a rollout host. oldRollup: an existing page to replace (its place is
// kept). Answers null when the template cannot be made.
HOSTAPI IParamMap2* CreateRParamMap2(MapID id, IParamBlock2* block, IRolloutHost* host,
                                     HINSTANCE inst, const TCHAR* dialogTemplate,
                                     const TCHAR* title, DWORD flags,
                                     ParamMap2UserDlgProc* proc = nullptr,
                                     HWND oldRollup = nullptr,
                                     int category = ROLLUP_CAT_STANDARD);
// The same for the material editor and the command panel, as their callers name them.
HOSTAPI IParamMap2* CreateMParamMap2(MapID id, IParamBlock2* block, IMtlParams* host,
                                     HINSTANCE inst, const TCHAR* dialogTemplate,
                                     const TCHAR* title, DWORD flags,
                                     ParamMap2UserDlgProc* proc = nullptr,
                                     HWND oldRollup = nullptr,
                                     int category = ROLLUP_CAT_STANDARD);
HOSTAPI IParamMap2* CreateCPParamMap2(MapID id, IParamBlock2* block, IObjParam* host,
                                      HINSTANCE inst, const TCHAR* dialogTemplate,
                                      const TCHAR* title, DWORD flags,
                                      ParamMap2UserDlgProc* proc = nullptr,
                                      HWND oldRollup = nullptr,
                                      int category = ROLLUP_CAT_STANDARD);
// A map whose dialog is a child window inside a parent map's dialog (placed by the caller,
// shown by ShowWindow); it goes with its parent when the parent is destroyed first.
HOSTAPI IParamMap2* CreateChildRParamMap2(MapID id, IParamBlock2* block, IRolloutHost* host,
                                          HINSTANCE inst, IParamMap2* parent,
                                          const TCHAR* dialogTemplate, const TCHAR* title,
                                          ParamMap2UserDlgProc* proc = nullptr);
// A map in a modeless dialog of its own (a child of parent when the template says so).
HOSTAPI IParamMap2* CreateModelessParamMap2(MapID id, IParamBlock2* block, TimeValue t,
                                            HINSTANCE inst, const TCHAR* dialogTemplate,
                                            HWND parent,
                                            ParamMap2UserDlgProc* proc = nullptr);
// A map in a modal dialog: runs the dialog and answers how it ended (the value given to
// EndDialog; IDOK or IDCANCEL when the procedure leaves those buttons to the host), -1 when
// the dialog cannot be made. The map and its procedure go with the dialog. In quiet mode
// the dialog is accepted as it opens.
HOSTAPI INT_PTR CreateModalParamMap2(MapID id, IParamBlock2* block, TimeValue t, HINSTANCE inst,
                                     const TCHAR* dialogTemplate, HWND parent,
                                     ParamMap2UserDlgProc* proc = nullptr);
// One destruction for every kind: the dialog and the page go, the procedure is deleted.
HOSTAPI void DestroyParamMap2(IParamMap2* map);
inline void DestroyRParamMap2(IParamMap2* m) { DestroyParamMap2(m); }
inline void DestroyMParamMap2(IParamMap2* m) { DestroyParamMap2(m); }
inline void DestroyCPParamMap2(IParamMap2* m) { DestroyParamMap2(m); }
inline void DestroyChildRParamMap2(IParamMap2* m) { DestroyParamMap2(m); }
inline void DestroyModelessParamMap2(IParamMap2* m) { DestroyParamMap2(m); }

// ---------------------------------------------------------------------------------------
// Automatic rollouts from the block descriptors of a class (blocks with P_AUTO_UI, each
// rollout of ParamBlockDesc2::Rollout/AddRollout; titles from the class's module).

// The material editor's dialog object for obj (a material or map), null without rollouts.
HOSTAPI IAutoParamDlg* CreateAutoParamDlgs(ClassDesc2* cd, IMtlParams* host,
                                          ReferenceTarget* obj);
// The render-effects dialog's for an effect or render element.
HOSTAPI IAutoEParamDlg* CreateAutoEffectParamDlgs(ClassDesc2* cd, IRendParams* host,
                                                 ReferenceTarget* obj);
// The command panel's: maps for obj's blocks (or, with prev of the same class, prev's
// maps rebound to obj). EndAutoEditParams destroys them unless next is of the same class.
HOSTAPI void BeginAutoEditParams(ClassDesc2* cd, IObjParam* host, ReferenceTarget* obj,
                                 ULONG flags, Animatable* prev);
HOSTAPI void EndAutoEditParams(ClassDesc2* cd, IObjParam* host, ReferenceTarget* obj,
                               ULONG flags, Animatable* next);
// Open and closed rollouts of the class's automatic maps, as the user last left them.
HOSTAPI void RestoreRolloutState(ClassDesc2* cd);
