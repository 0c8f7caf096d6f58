/*
 * Keeps the scene's render effects and render elements in packed lists that hold references, and
 * keeps process-wide render state alongside them. SpecialFXList stores item pointers in a vector
 * whose indices are also the reference slots. SetReference fills a slot through the subclass's
 * AsItem filter and Placed hook, and a deletion notice closes the gap and calls Deleted.
 * RenderEffectList saves each effect's switch and label; on load it makes empty slots, and the
 * saved switches are applied as the references are restored. RenderElementMgr also owns one bitmap
 * per element. A RefKeeper holds one list and one manager, both made lazily by the getters, and
 * atomics carry the abort and effects-on flags.
 */
#include <algorithm>
#include <atomic>

#include "classdesc.h"
#include "host_classdesc.h"
#include "hold.h"
#include "isave.h"
#include "refkeeper.h"
#include "render.h"
#include "wide_text.h"

IRenderElementMgr::~IRenderElementMgr() = default;

namespace {
// The effect list always writes the first chunk and writes the second only when some effect has a
// label; the element manager writes the third.
enum : unsigned short { kEffectListChunk = 0x0600, kEffectLabelChunk = 0x0601, kElementMgrChunk = 0x0610 };
// A loaded effect's switch once given to the effect placed in its slot.
constexpr char kSwitchHandedOver = 2;
}  // namespace

// ---------------------------------------------------------------------------------------
// packed lists of effects and elements

SpecialFX* SpecialFXList::Item(int i) const {
  // Any index out of range, negative ones included, yields nullptr; a slot in range can also hold
  // nullptr between Load and the restoring of references.
  return i >= 0 && i < int(items_.size()) ? items_[i] : nullptr;
}

int SpecialFXList::IndexOf(SpecialFX* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

// Null and already-present items get -1, so each item appears at most once. The empty slot is
// pushed first so ReplaceReference has an index to fill, and it is popped on failure so the list
// stays packed. A list of 3 returns 3.
int SpecialFXList::Append(SpecialFX* item) {
  if (!item || IndexOf(item) >= 0) return -1;
  items_.push_back(nullptr);
  if (ReplaceReference(int(items_.size()) - 1, item) != REF_SUCCEED) {
    items_.pop_back();
    return -1;
  }
  return int(items_.size()) - 1;
}

// Keeps indices packed. Removing 1 from [A,B,C,D] keeps C and D, drops references 3 down to 1,
// cuts the vector to [A], then re-references C and D into slots 1 and 2.
bool SpecialFXList::RemoveAt(int i) {
  if (i < 0 || i >= int(items_.size())) return false;
  // Later items move down a slot: release them all, then take them back.
  std::vector<SpecialFX*> rest(items_.begin() + i + 1, items_.end());
  // The RefKeeper holds the later items, so they stay referenced while the list lets go of them.
  RefKeeper keep(int(rest.size()));
  {
    HoldSuspend suspend;
    for (int k = 0; k < int(rest.size()); ++k) keep.Keep(k, rest[k]);
  }
  for (int k = int(items_.size()) - 1; k >= i; --k) DeleteReference(k);
  items_.resize(i);
  for (SpecialFX* e : rest) {
    items_.push_back(nullptr);
    ReplaceReference(int(items_.size()) - 1, e);
  }
  return true;
}

// A null target empties the slot; a target AsItem rejects, or a negative index, is ignored. Slots
// grow on demand, so a restore can fill any index, and Placed then lets the subclass react.
void SpecialFXList::SetReference(int i, RefTargetHandle target) {
  SpecialFX* item = target ? AsItem(target) : nullptr;
  if (i < 0 || (target && !item)) return;
  if (i >= int(items_.size())) items_.resize(i + 1, nullptr);
  items_[i] = item;
  Placed(i);
}

RefResult SpecialFXList::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                          RefMessage message, bool) {
  // Only deletion matters here. The slot is erased, not nulled, so later items shift down one. The
  // loop stops at the first match, which is enough because Append refuses duplicates.
  if (message == REFMSG_TARGET_DELETED)
    for (int i = 0; i < int(items_.size()); ++i)
      if (items_[i] == target) {
        SpecialFX* item = items_[i];
        items_[i] = nullptr;
        items_.erase(items_.begin() + i);
        Deleted(item);
        break;
      }
  return REF_SUCCEED;
}

// ---------------------------------------------------------------------------------------
// effect list

RenderEffectList::RenderEffectList() = default;
RenderEffectList::~RenderEffectList() = default;

Effect* RenderEffectList::Get(int i) const { return static_cast<Effect*>(Item(i)); }
int RenderEffectList::Find(Effect* effect) const { return IndexOf(effect); }
int RenderEffectList::Add(Effect* effect) { return Append(effect); }
bool RenderEffectList::Remove(int i) { return RemoveAt(i); }

void RenderEffectList::SetActive(int i, bool on) {
  if (Effect* e = Get(i)) e->SetActive(on);
}

bool RenderEffectList::GetActive(int i, TimeValue t) const {
  Effect* e = Get(i);
  return e && e->GetActive(t);
}

// Removes from the back, so RemoveAt never has later items to move.
void RenderEffectList::Clear() {
  while (!items_.empty()) Remove(int(items_.size()) - 1);
}

// Accepts only an Effect whose superclass is RENDER_EFFECT_CLASS_ID; anything else yields nullptr,
// which makes SetReference drop it.
SpecialFX* RenderEffectList::AsItem(RefTargetHandle target) {
  auto* effect = dynamic_cast<Effect*>(target);
  return effect && target->SuperClassID() == RENDER_EFFECT_CLASS_ID ? effect : nullptr;
}

void RenderEffectList::Placed(int i) {
  // A loaded switch goes to the first effect placed in its slot only: effects that move
  // down a slot later (a removal) or are added keep their own.
  if (!items_[i] || i >= int(loadedActive_.size()) || loadedActive_[i] == kSwitchHandedOver) return;
  // Example: Load read switches [1,0]. The effect restored into slot 1 is switched off and slot 1
  // is marked handed over, so a later ReplaceReference into slot 1 keeps that effect's own switch.
  items_[i]->SetActive(loadedActive_[i] != 0);
  loadedActive_[i] = kSwitchHandedOver;
  if (i < int(loadedLabels_.size()) && !loadedLabels_[i].empty()) items_[i]->SetHostLabel(loadedLabels_[i]);
}

// The clone has no loaded switches, so its Placed does nothing; each copy gets the source's switch
// at time 0. Items the remap does not turn into an Effect are left out, which can shift indices.
ReferenceTarget* RenderEffectList::Clone(RemapDir& remap) {
  auto* l = new RenderEffectList();
  for (SpecialFX* item : items_) {
    auto* e = static_cast<Effect*>(item);
    if (auto* c = dynamic_cast<Effect*>(remap.CloneRef(e))) {
      int i = l->Add(c);
      l->SetActive(i, e->GetActive(0));
    }
  }
  BaseClone(this, l, remap);
  return l;
}

// Saves only the count and each switch as read at time 0; a null slot is saved as off.
IOResult RenderEffectList::Save(ISave* isave) {
  isave->BeginChunk(kEffectListChunk);
  isave->WriteValue(int(items_.size()));
  for (SpecialFX* e : items_) isave->WriteValue(uint8_t(e && e->GetActive(0)));
  isave->EndChunk();
  // The name the scene gave each effect, in a chunk of its own: files without it load as before.
  const bool labelled = std::any_of(items_.begin(), items_.end(), [](SpecialFX* e) { return e && !e->HostLabel().empty(); });
  if (labelled) {
    isave->BeginChunk(kEffectLabelChunk);
    isave->WriteValue(int(items_.size()));
    // A null slot writes an empty label, so label i still matches slot i.
    for (SpecialFX* e : items_) isave->WriteWString(WideOfText(e ? e->HostLabel() : MSTR()).c_str());
    isave->EndChunk();
  }
  return IO_OK;
}

IOResult RenderEffectList::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    IOResult r = IO_OK;
    if (id == kEffectListChunk) {
      int n = 0;
      r = iload->ReadValue(n);
      if (r == IO_OK && !iload->CountFits(n)) r = IO_ERROR;
      if (r == IO_OK) {
        // The slots exist now; the effects arrive when the references are restored.
        items_.assign(n, nullptr);
        // Switches default to on until they are read; a failed read leaves the rest on, and the
        // error is returned.
        loadedActive_.assign(n, 1);
        for (int i = 0; r == IO_OK && i < n; ++i) {
          uint8_t on = 1;
          r = iload->ReadValue(on);
          loadedActive_[i] = char(on);
        }
      }
    } else if (id == kEffectLabelChunk) {
      int n = 0;
      r = iload->ReadValue(n);
      // A count that CountFits rejects ends the load with IO_ERROR before any storage is sized.
      if (r == IO_OK && !iload->CountFits(n, sizeof(unsigned long))) r = IO_ERROR;
      // A later label chunk replaces the earlier labels instead of adding to them.
      loadedLabels_.clear();
      for (int i = 0; r == IO_OK && i < n; ++i) {
        std::wstring label;
        r = iload->ReadWString(label);
        loadedLabels_.push_back(TextOfWide(label));
      }
    }
    return r;
  });
}

// ---------------------------------------------------------------------------------------
// element manager

RenderElementMgr::RenderElementMgr() = default;
// Clears only a pointer still equal to the manager's own bitmap. The count check keeps operator[]
// from inserting entries.
RenderElementMgr::~RenderElementMgr() {
  // Elements outliving the manager must not keep pointers to its bitmaps.
  for (SpecialFX* item : items_) {
    auto* e = static_cast<IRenderElement*>(item);
    if (e && bitmaps_.count(e) && e->GetRenderBitmap() == bitmaps_[e].get())
      e->SetRenderBitmap(nullptr);
  }
}

IRenderElement* RenderElementMgr::GetRenderElement(int i) {
  return static_cast<IRenderElement*>(Item(i));
}

int RenderElementMgr::AddRenderElement(IRenderElement* element) { return Append(element); }

// A null or unknown element returns false. The manager's bitmap is released, and the element's
// pointer to it cleared, before the slot is removed.
bool RenderElementMgr::RemoveRenderElement(IRenderElement* element) {
  const int i = element ? IndexOf(element) : -1;
  if (i < 0) return false;
  if (auto b = bitmaps_.find(element); b != bitmaps_.end()) {
    if (element->GetRenderBitmap() == b->second.get()) element->SetRenderBitmap(nullptr);
    bitmaps_.erase(b);
  }
  return RemoveAt(i);
}

// Goes through RemoveRenderElement, so each element's bitmap is released too.
void RenderElementMgr::Clear() {
  while (!items_.empty()) RemoveRenderElement(static_cast<IRenderElement*>(items_.back()));
}

// Empty while the manager is off; otherwise the enabled elements in list order, with null slots
// skipped.
std::vector<IRenderElement*> RenderElementMgr::EnabledElements() {
  std::vector<IRenderElement*> out;
  if (!active_) return out;
  for (SpecialFX* item : items_) {
    auto* e = static_cast<IRenderElement*>(item);
    if (e && e->IsEnabled()) out.push_back(e);
  }
  return out;
}

// One bitmap per element, made on first request and reused. Two calls at 640×480 run Create once;
// a later call at 800×600 runs Create again on the same object, so the pointer stays the same.
Bitmap* RenderElementMgr::ElementBitmap(IRenderElement* element, int width, int height) {
  if (!element) return nullptr;
  auto& slot = bitmaps_[element];
  if (!slot) slot = std::make_unique<Bitmap>();
  if (slot->Width() != width || slot->Height() != height) slot->Create(width, height);
  return slot.get();
}

SpecialFX* RenderElementMgr::AsItem(RefTargetHandle target) {
  auto* element = dynamic_cast<IRenderElement*>(target);
  return element && target->SuperClassID() == RENDER_ELEMENT_CLASS_ID ? element : nullptr;
}

// The element is already being deleted, so only its bitmap entry is dropped.
void RenderElementMgr::Deleted(SpecialFX* item) {
  bitmaps_.erase(static_cast<IRenderElement*>(item));
}

// Copies the on/off state and the cloned elements but no bitmaps; the copy makes bitmaps on
// demand.
ReferenceTarget* RenderElementMgr::Clone(RemapDir& remap) {
  auto* m = new RenderElementMgr();
  m->active_ = active_;
  for (SpecialFX* e : items_)
    if (auto* c = dynamic_cast<IRenderElement*>(remap.CloneRef(e))) m->AddRenderElement(c);
  BaseClone(this, m, remap);
  return m;
}

// Only the count and the on/off state are saved; Load makes that many empty slots for the restored
// references to fill.
IOResult RenderElementMgr::Save(ISave* isave) {
  isave->BeginChunk(kElementMgrChunk);
  isave->WriteValue(int(items_.size()));
  isave->WriteValue(uint8_t(active_));
  isave->EndChunk();
  return IO_OK;
}

IOResult RenderElementMgr::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    IOResult r = IO_OK;
    if (id == kElementMgrChunk) {
      int n = 0;
      uint8_t on = 1;
      r = iload->ReadValue(n);
      if (r == IO_OK) r = iload->ReadValue(on);
      if (r == IO_OK && !iload->CountFits(n)) r = IO_ERROR;
      if (r == IO_OK) {
        items_.assign(n, nullptr);
        active_ = on != 0;
      }
    }
    return r;
  });
}

// ---------------------------------------------------------------------------------------
// host render state

namespace {

// Slot 0 the effect list, slot 1 the element manager; made on first use.
RefKeeper& RenderKeeper() {
  // Never freed, so no destructor of it runs at exit.
  static RefKeeper* keeper = new RefKeeper(2);  // lives until the process ends
  return *keeper;
}

// Written by SetRenderAbort and read through GetRenderAbort.
std::atomic<bool> g_abort{false};
// Whether anyone was answered "stop" since the renderer last asked: an effect told so may
// have left its work half done.
std::atomic<bool> g_abortAnswered{false};
std::atomic<bool> g_effectsOn{true};

// Runs during static initialization; the descriptors are function-local statics, so the addresses
// given to the registry stay valid.
const bool kRegistered = [] {
  static HostClassDesc list(REF_TARGET_CLASS_ID, RENDER_EFFECT_LIST_CLASS_ID, _T("Render Effects"),
                            _T("RenderEffectList"), MakeHostObject<RenderEffectList>, false);
  static HostClassDesc mgr(REF_TARGET_CLASS_ID, RENDER_ELEMENT_MGR_CLASS_ID, _T("Render Elements"),
                           _T("RenderElementMgr"), MakeHostObject<RenderElementMgr>, false);
  GetClassRegistry().Add(&list);
  GetClassRegistry().Add(&mgr);
  return true;
}();

}  // namespace

// Made with holds suspended whenever slot 0 is empty; otherwise the kept list is returned.
RenderEffectList* GetRenderEffectList() {
  RefKeeper& k = RenderKeeper();
  if (!k.Get(0)) {
    HoldSuspend suspend;
    k.Keep(0, new RenderEffectList());
  }
  return static_cast<RenderEffectList*>(k.Get(0));
}

// Replaces slot 0 with holds suspended, as the getter does when it creates the list.
void SetRenderEffectList(RenderEffectList* list) {
  HoldSuspend suspend;
  RenderKeeper().Keep(0, list);
}

RenderElementMgr* GetRenderElementMgr() {
  RefKeeper& k = RenderKeeper();
  if (!k.Get(1)) {
    HoldSuspend suspend;
    k.Keep(1, new RenderElementMgr());
  }
  return static_cast<RenderElementMgr*>(k.Get(1));
}

void SetRenderElementMgr(RenderElementMgr* mgr) {
  HoldSuspend suspend;
  RenderKeeper().Keep(1, mgr);
}

// Only a true answer is recorded, for TakeAbortAnswered to report.
bool GetRenderAbort() {
  const bool abort = g_abort.load();
  if (abort) g_abortAnswered.store(true);
  return abort;
}

namespace render {
// Reads and clears in one atomic step, so an answer given meanwhile is returned either now or by
// the next call.
bool TakeAbortAnswered() { return g_abortAnswered.exchange(false); }
}  // namespace render
void SetRenderAbort(bool abort) { g_abort.store(abort); }
bool GetRenderEffectsOn() { return g_effectsOn.load(); }
void SetRenderEffectsOn(bool on) { g_effectsOn.store(on); }
