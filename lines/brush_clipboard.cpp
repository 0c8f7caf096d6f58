/*
 * Keeps the brush clipboard's object in one reference holder made on first use. Setting replaces
 * the held reference, reading gives the first reference or null, and cloning copies the held
 * object with what it references. Three registrars empty the holder on reset, open and new-scene
 * notifications.
 */
#include "lines/brush_clipboard.h"

#include "frame/reference_holder.h"
#include "notify.h"

namespace {

ReferenceHolder& Holder() {
  static ReferenceHolder holder;
  return holder;
}

void ClearOnNotify(void*, NotifyInfo*) { BrushClipboardClear(); }

// The clipboard forgets its object before a reset, an open and a new scene, from module
// load to unload.
class BrushClipboardRegistrar {
 public:
  explicit BrushClipboardRegistrar(int code) : code_(code) {
    RegisterNotification(ClearOnNotify, nullptr, code_);
  }
  ~BrushClipboardRegistrar() { UnRegisterNotification(ClearOnNotify, nullptr, code_); }

 private:
  int code_;
};
BrushClipboardRegistrar clearBeforeReset(NOTIFY_SYSTEM_PRE_RESET);
BrushClipboardRegistrar clearBeforeOpen(NOTIFY_FILE_PRE_OPEN);
BrushClipboardRegistrar clearBeforeNew(NOTIFY_SYSTEM_PRE_NEW);

}  // namespace

void BrushClipboardSet(ReferenceTarget* object) { Holder().SetRef(object); }

ReferenceTarget* BrushClipboardGet() {
  ReferenceHolder& holder = Holder();
  // An empty holder reads as null, so Clone gives null as well.
  return holder.NumRefs() > 0 ? holder.GetReference(0) : nullptr;
}

ReferenceTarget* BrushClipboardClone() {
  ReferenceTarget* held = BrushClipboardGet();
  return held ? CloneRefHierarchy(held) : nullptr;
}

void BrushClipboardClear() { Holder().SetNumRefs(0); }
