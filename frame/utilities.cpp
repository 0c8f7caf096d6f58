/*
 * Small helpers for the host's references, parameter blocks, curve controls, formatted text and
 * child windows. Most stand alone, but the curve ones work as a sequence: CurveControlInSlot makes
 * sure a slot holds a control, RegisterCurveMaker records a maker with it once, and ShapeUnitCurve
 * sets its ranges. MacroRecorderOff turns recording off when built and back on when destroyed.
 */
#include "frame/utilities.h"

#include <cstdarg>
#include <cstdio>

#include "classdesc.h"
#include "coreinterface.h"
#include "curve.h"
#include "custcont.h"
#include "hold.h"
#include "iparamb2.h"
#include "iparamm2.h"
#include "modifier.h"
#include "ref.h"

MacroRecorderOff::MacroRecorderOff() { macroRecorder->Disable(); }
MacroRecorderOff::~MacroRecorderOff() { macroRecorder->Enable(); }

void NotifyChanged(ReferenceTarget* target) {
  if (target) target->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void CloneReferencesInto(ReferenceMaker* source, ReferenceMaker* copy, int count,
                         RemapDir& remap) {
  HoldSuspend suspend;
  for (int i = 0; i < count; ++i)
    if (ReferenceTarget* r = source->GetReference(i)) copy->ReplaceReference(i, remap.CloneRef(r));
}

int FormatString128(TCHAR* buffer, const TCHAR* format, ...) {
  constexpr int kSize = 128;
  va_list args;
  va_start(args, format);
  // The runtime's own formatter keeps the host's conventions for %s with TCHAR texts;
  // on overflow it neither terminates nor tells the length, so both are fixed here.
  int n = _vsntprintf(buffer, kSize - 1, format, args);
  va_end(args);
  buffer[kSize - 1] = 0;
  // n can be -1 or 127 with the text cut at 127. For example, a 200-character result leaves 127
  // characters, terminated at index 127, and returns 127.
  if (n < 0 || n >= kSize - 1) n = int(_tcslen(buffer));
  return n;
}

void ForwardMouseToParent(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND parent = GetParent(child);
  if (!parent) return;
  RECT c, p;
  GetWindowRect(child, &c);
  GetWindowRect(parent, &p);
  // The short cast keeps the sign of points left of or above the child.
  const int x = short(LOWORD(lParam));
  const int y = short(HIWORD(lParam));
  // The point is shifted by the child's outer origin relative to the parent's. For example, with
  // the child at 100, the parent at 40 and x 5, px is 65.
  const int px = c.left + x - p.left;
  const int py = c.top + y - p.top;
  // Masking packs negative values into the two 16-bit halves.
  SendMessage(parent, message, wParam, MAKELPARAM(px & 0xFFFF, py & 0xFFFF));
}

IParamBlock2* FindBlockByID(ReferenceTarget* const* slots, int count, short id) {
  for (int i = 0; i < count; ++i) {
    // Null slots and objects that are not parameter blocks cast to null. With duplicate ids, the
    // first match wins.
    auto* block = dynamic_cast<IParamBlock2*>(slots[i]);
    if (block && block->ID() == id) return block;
  }
  return nullptr;
}

IParamBlock2* BlockAtOwnSlot(ReferenceTarget* const* slots, int count, int id) {
  if (id < 0 || id >= count) return nullptr;
  auto* block = dynamic_cast<IParamBlock2*>(slots[id]);
  // The id doubles as the slot index, so slots[2] holding block 3 gives null.
  return block && block->ID() == id ? block : nullptr;
}

float GetF(IParamBlock2* b, short id, TimeValue t, Interval& valid) {
  float v = 0.0f;
  if (b) b->GetValue(id, t, v, valid);
  return v;
}

int GetI(IParamBlock2* b, short id, TimeValue t, Interval& valid) {
  int v = 0;
  if (b) b->GetValue(id, t, v, valid);
  return v;
}

ICurveCtl* AsCurveControl(ReferenceTarget* target) {
  return target && target->ClassID() == CURVE_CONTROL_CLASS_ID ? dynamic_cast<ICurveCtl*>(target)
                                                                : nullptr;
}

ICurveCtl* CurveControlInSlot(ReferenceMaker* owner, int slot, SClass_ID sclass) {
  if (ICurveCtl* control = AsCurveControl(owner->GetReference(slot))) return control;
  Animatable* made = GetClassRegistry().Create(sclass, CURVE_CONTROL_CLASS_ID);
  ICurveCtl* control = dynamic_cast<ICurveCtl*>(made);
  if (!control) {
    // An object from the registry that is not a curve control is deleted before the host makes its
    // own.
    if (made) made->DeleteThis();
    control = NewCurveControl();
  }
  owner->ReplaceReference(slot, control);
  // Read back through the slot, so this is null when the slot did not take the control.
  return AsCurveControl(owner->GetReference(slot));
}

void RegisterCurveMaker(ICurveCtl* control, ReferenceMaker* maker) {
  // The count is read again on every round, and a maker already listed returns early, so repeated
  // calls leave one entry.
  for (int i = 0; i < control->NumResourceMakers(); ++i)
    if (control->GetResourceMaker(i) == maker) return;
  control->RegisterResourceMaker(maker);
}

void ShapeUnitCurve(ICurveCtl* control, DWORD flags) {
  control->SetCCFlags(flags);
  control->SetXRange(0.0f, 1.0f, TRUE);
  control->SetYRange(0.0f, 1.0f);
  control->SetDisplayMode(1);  // curve 0 shown, curve 1 hidden
  control->SetNumCurves(1);
}

void RemoveCommandPanelPages() {
  IObjParam* panel = GetCOREInterface7()->GetCommandPanel();
  IRollupWindow* rollup = panel ? panel->GetIRollup() : nullptr;
  // Deletes all panels in one call, starting at index 0; nothing happens when there is no panel or
  // no rollup.
  if (rollup && rollup->GetNumPanels() > 0) rollup->DeleteRollup(0, rollup->GetNumPanels());
}
