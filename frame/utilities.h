// Small helpers shared by every subsystem.
#pragma once

#include <windows.h>
#include <tchar.h>

#include "classid.h"
#include "htime.h"

class ICurveCtl;
class IParamBlock2;
class ReferenceMaker;
class ReferenceTarget;
class RemapDir;

// Edits made for the user are not written out as script while one lives.
class MacroRecorderOff {
 public:
  MacroRecorderOff();
  ~MacroRecorderOff();
  MacroRecorderOff(const MacroRecorderOff&) = delete;
  MacroRecorderOff& operator=(const MacroRecorderOff&) = delete;
};

// Sends the change message to every dependent of target, for all time and all parts,
// travelling on to their dependents. Nothing for null.
void NotifyChanged(ReferenceTarget* target);

// Gives copy a clone of each of source's references 0 to count - 1 that is set, through
// remap, with the hold suspended: a clone is built, not edited.
void CloneReferencesInto(ReferenceMaker* source, ReferenceMaker* copy, int count,
                         RemapDir& remap);

// The parameter block with the given id among slots[0] to slots[count - 1]; null when none.
IParamBlock2* FindBlockByID(ReferenceTarget* const* slots, int count, short id);

// The block in slots[id] when it carries that id: classes that keep each block at the slot
// of its id. Null for an id outside 0 to count - 1, an empty slot or a stray object.
IParamBlock2* BlockAtOwnSlot(ReferenceTarget* const* slots, int count, int id);

// Reads of a block that may be missing: a missing block reads as zeros.
float GetF(IParamBlock2* b, short id, TimeValue t, Interval& valid);
int GetI(IParamBlock2* b, short id, TimeValue t, Interval& valid);

// target when it is one of the host's curve controls; null for anything else.
ICurveCtl* AsCurveControl(ReferenceTarget* target);

// The curve control in owner's reference slot. A slot holding anything else gets a new one
// first, made through the class registry under superclass sclass or else by the host; null
// when none can be put there.
ICurveCtl* CurveControlInSlot(ReferenceMaker* owner, int slot, SClass_ID sclass);
// maker among the control's resource makers, once.
void RegisterCurveMaker(ICurveCtl* control, ReferenceMaker* maker);
// One curve over 0..1 in x and y, curve 0 shown, with the control's flags.
void ShapeUnitCurve(ICurveCtl* control, DWORD flags);

// Formats into a buffer of 128 characters. A longer result is cut to 127 characters; the
// buffer is always terminated. Returns the length written.
int FormatString128(TCHAR* buffer, const TCHAR* format, ...);

// Enters a critical section for the guard's lifetime.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CRITICAL_SECTION* section) : section_(section) {
    EnterCriticalSection(section_);
  }
  ~CriticalSectionGuard() { LeaveCriticalSection(section_); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

// A critical section that lives and dies with its owner.
class CriticalSectionHolder {
 public:
  CriticalSectionHolder() { InitializeCriticalSection(&section_); }
  ~CriticalSectionHolder() { DeleteCriticalSection(&section_); }
  CriticalSectionHolder(const CriticalSectionHolder&) = delete;
  CriticalSectionHolder& operator=(const CriticalSectionHolder&) = delete;
  CRITICAL_SECTION* Get() { return &section_; }

 private:
  CRITICAL_SECTION section_;
};

// Passes a mouse message of a child window on to its parent, the point translated into
// the parent's outer rectangle. Nothing without a parent.
void ForwardMouseToParent(HWND child, UINT message, WPARAM wParam, LPARAM lParam);

// Removes every page of the host's command panel (from index 0): a modifier told to end an
// edit it never began leaves no rollout behind.
void RemoveCommandPanelPages();
