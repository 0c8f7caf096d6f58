#include <algorithm>
#include <atomic>

#include "classdesc.h"
#include "host_classdesc.h"
#include "hold.h"
#include "isave.h"
#include "refkeeper.h"
#include "render.h"

IRenderElementMgr::~IRenderElementMgr() = default;

namespace {
enum : unsigned short { kEffectListChunk = 0x0600, kElementMgrChunk = 0x0610 };
}

// ---------------------------------------------------------------------------------------
// effect list

RenderEffectList::RenderEffectList() = default;
RenderEffectList::~RenderEffectList() = default;

Effect* RenderEffectList::Get(int i) const {
  return i >= 0 && i < int(effects_.size()) ? effects_[i] : nullptr;
}

int RenderEffectList::Find(Effect* effect) const {
  auto it = std::find(effects_.begin(), effects_.end(), effect);
  return it == effects_.end() ? -1 : int(it - effects_.begin());
}

int RenderEffectList::Add(Effect* effect) {
  if (!effect || Find(effect) >= 0) return -1;
  effects_.push_back(nullptr);
  if (ReplaceReference(int(effects_.size()) - 1, effect) != REF_SUCCEED) {
    effects_.pop_back();
    return -1;
  }
  return int(effects_.size()) - 1;
}

bool RenderEffectList::Remove(int i) {
  if (i < 0 || i >= int(effects_.size())) return false;
  // Later effects move down a slot: release them all, then take them back.
  std::vector<Effect*> rest(effects_.begin() + i + 1, effects_.end());
  RefKeeper keep(int(rest.size()));
  {
    HoldSuspend suspend;
    for (int k = 0; k < int(rest.size()); ++k) keep.Keep(k, rest[k]);
  }
  for (int k = int(effects_.size()) - 1; k >= i; --k) DeleteReference(k);
  effects_.resize(i);
  for (Effect* e : rest) {
    effects_.push_back(nullptr);
    ReplaceReference(int(effects_.size()) - 1, e);
  }
  return true;
}

void RenderEffectList::SetActive(int i, bool on) {
  if (Effect* e = Get(i)) e->SetActive(on);
}

bool RenderEffectList::GetActive(int i, TimeValue t) const {
  Effect* e = Get(i);
  return e && e->GetActive(t);
}

void RenderEffectList::Clear() {
  while (!effects_.empty()) Remove(int(effects_.size()) - 1);
}

RefTargetHandle RenderEffectList::GetReference(int i) { return Get(i); }

void RenderEffectList::SetReference(int i, RefTargetHandle target) {
  auto* effect = dynamic_cast<Effect*>(target);
  if (i < 0 || (target && (!effect || target->SuperClassID() != RENDER_EFFECT_CLASS_ID))) return;
  if (i >= int(effects_.size())) effects_.resize(i + 1, nullptr);
  effects_[i] = effect;
  if (effects_[i] && i < int(loadedActive_.size())) effects_[i]->SetActive(loadedActive_[i] != 0);
}

RefResult RenderEffectList::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                             RefMessage message, bool) {
  // A deleted effect leaves the list.
  if (message == REFMSG_TARGET_DELETED)
    for (int i = 0; i < int(effects_.size()); ++i)
      if (effects_[i] == target) {
        effects_[i] = nullptr;
        effects_.erase(effects_.begin() + i);
        break;
      }
  return REF_SUCCEED;
}

ReferenceTarget* RenderEffectList::Clone(RemapDir& remap) {
  auto* l = new RenderEffectList();
  for (Effect* e : effects_)
    if (auto* c = dynamic_cast<Effect*>(remap.CloneRef(e))) {
      int i = l->Add(c);
      l->SetActive(i, e->GetActive(0));
    }
  BaseClone(this, l, remap);
  return l;
}

IOResult RenderEffectList::Save(ISave* isave) {
  isave->BeginChunk(kEffectListChunk);
  isave->WriteValue(int(effects_.size()));
  for (Effect* e : effects_) isave->WriteValue(uint8_t(e && e->GetActive(0)));
  isave->EndChunk();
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
        effects_.assign(n, nullptr);
        loadedActive_.assign(n, 1);
        for (int i = 0; r == IO_OK && i < n; ++i) {
          uint8_t on = 1;
          r = iload->ReadValue(on);
          loadedActive_[i] = char(on);
        }
      }
    }
    return r;
  });
}

// ---------------------------------------------------------------------------------------
// element manager

RenderElementMgr::RenderElementMgr() = default;
RenderElementMgr::~RenderElementMgr() {
  // Elements outliving the manager must not keep pointers to its bitmaps.
  for (IRenderElement* e : elements_)
    if (e && bitmaps_.count(e) && e->GetRenderBitmap() == bitmaps_[e].get())
      e->SetRenderBitmap(nullptr);
}

IRenderElement* RenderElementMgr::GetRenderElement(int i) {
  return i >= 0 && i < int(elements_.size()) ? elements_[i] : nullptr;
}

int RenderElementMgr::AddRenderElement(IRenderElement* element) {
  if (!element || std::find(elements_.begin(), elements_.end(), element) != elements_.end())
    return -1;
  elements_.push_back(nullptr);
  if (ReplaceReference(int(elements_.size()) - 1, element) != REF_SUCCEED) {
    elements_.pop_back();
    return -1;
  }
  return int(elements_.size()) - 1;
}

bool RenderElementMgr::RemoveRenderElement(IRenderElement* element) {
  auto it = std::find(elements_.begin(), elements_.end(), element);
  if (!element || it == elements_.end()) return false;
  const int i = int(it - elements_.begin());
  if (auto b = bitmaps_.find(element); b != bitmaps_.end()) {
    if (element->GetRenderBitmap() == b->second.get()) element->SetRenderBitmap(nullptr);
    bitmaps_.erase(b);
  }
  std::vector<IRenderElement*> rest(elements_.begin() + i + 1, elements_.end());
  RefKeeper keep(int(rest.size()));
  {
    HoldSuspend suspend;
    for (int k = 0; k < int(rest.size()); ++k) keep.Keep(k, rest[k]);
  }
  for (int k = int(elements_.size()) - 1; k >= i; --k) DeleteReference(k);
  elements_.resize(i);
  for (IRenderElement* e : rest) {
    elements_.push_back(nullptr);
    ReplaceReference(int(elements_.size()) - 1, e);
  }
  return true;
}

void RenderElementMgr::Clear() {
  while (!elements_.empty()) RemoveRenderElement(elements_.back());
}

std::vector<IRenderElement*> RenderElementMgr::EnabledElements() {
  std::vector<IRenderElement*> out;
  if (!active_) return out;
  for (IRenderElement* e : elements_)
    if (e && e->IsEnabled()) out.push_back(e);
  return out;
}

Bitmap* RenderElementMgr::ElementBitmap(IRenderElement* element, int width, int height) {
  if (!element) return nullptr;
  auto& slot = bitmaps_[element];
  if (!slot) slot = std::make_unique<Bitmap>();
  if (slot->Width() != width || slot->Height() != height) slot->Create(width, height);
  return slot.get();
}

RefTargetHandle RenderElementMgr::GetReference(int i) { return GetRenderElement(i); }

void RenderElementMgr::SetReference(int i, RefTargetHandle target) {
  auto* element = dynamic_cast<IRenderElement*>(target);
  if (i < 0 || (target && (!element || target->SuperClassID() != RENDER_ELEMENT_CLASS_ID))) return;
  if (i >= int(elements_.size())) elements_.resize(i + 1, nullptr);
  elements_[i] = element;
}

RefResult RenderElementMgr::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&,
                                             RefMessage message, bool) {
  if (message == REFMSG_TARGET_DELETED)
    for (int i = 0; i < int(elements_.size()); ++i)
      if (elements_[i] == target) {
        bitmaps_.erase(elements_[i]);
        elements_[i] = nullptr;
        elements_.erase(elements_.begin() + i);
        break;
      }
  return REF_SUCCEED;
}

ReferenceTarget* RenderElementMgr::Clone(RemapDir& remap) {
  auto* m = new RenderElementMgr();
  m->active_ = active_;
  for (IRenderElement* e : elements_)
    if (auto* c = dynamic_cast<IRenderElement*>(remap.CloneRef(e))) m->AddRenderElement(c);
  BaseClone(this, m, remap);
  return m;
}

IOResult RenderElementMgr::Save(ISave* isave) {
  isave->BeginChunk(kElementMgrChunk);
  isave->WriteValue(int(elements_.size()));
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
        elements_.assign(n, nullptr);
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
  static RefKeeper* keeper = new RefKeeper(2);  // lives until the process ends
  return *keeper;
}

std::atomic<bool> g_abort{false};
std::atomic<bool> g_effectsOn{true};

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

RenderEffectList* GetRenderEffectList() {
  RefKeeper& k = RenderKeeper();
  if (!k.Get(0)) {
    HoldSuspend suspend;
    k.Keep(0, new RenderEffectList());
  }
  return static_cast<RenderEffectList*>(k.Get(0));
}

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

bool GetRenderAbort() { return g_abort.load(); }
void SetRenderAbort(bool abort) { g_abort.store(abort); }
bool GetRenderEffectsOn() { return g_effectsOn.load(); }
void SetRenderEffectsOn(bool on) { g_effectsOn.store(on); }
