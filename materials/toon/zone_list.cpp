// The toon material's zone list: replacement under undo, insertion, selection, the
// neighbour push, the gradient for outside callers and the "Zvr3Mtl" interface.
#include <algorithm>
#include <cstdint>

#include "coreinterface.h"
#include "frame/reference_holder.h"
#include "frame/script_tables.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "hold.h"
#include "iparamm2.h"
#include "materials/toon/grad_ctrl.h"
#include "materials/toon/toon_mtl.h"
#include "materials/toon/toon_util.h"
#include "materials/toon/zone.h"
#include "resource.h"

// The undo record of one replacement of the list. Both lists are held, so the zones of
// an undone list live on while the step can be redone.
class ZoneRestore : public RestoreObj {
 public:
  explicit ZoneRestore(Zvr3Mtl* material) : material_(material) {}

  // Fills the record with undo suspended; toUndo: the record goes to the undo system.
  void Fill(bool toUndo, const std::vector<ReferenceTarget*>& zones) {
    HoldSuspend suspend;
    // The material is held only when the record goes to the undo system.
    if (toUndo) self_.SetRef(material_);
    const int n = int(zones.size());
    // More than kMaxZones entries brings up a warning, and the list is then cut to its first
    // kMaxZones zones.
    if (n > kMaxZones)
      ToonMessageBox(GetCOREInterface()->GetMAXHWnd(), GetString(IDS_MTL_ZONE_LIMIT), _T("Zevrin 3"),
                     MB_OK | MB_ICONWARNING);
    const int used = std::min(n, kMaxZones);
    after_.SetRefs(std::vector<ReferenceTarget*>(zones.begin(), zones.begin() + used));
    // The current selection, clamped to the new list's last index; for an empty list it is -1.
    selectedAfter_ = std::min(material_->selectedZone_, used - 1);
    // The ends are read from the new list's first and last zones before Redo moves them; an entry
    // that is not a zone falls back to 0 or 100.
    if (used > 0) {
      auto* first = IsZvr3Zone(zones[0]) ? static_cast<Zvr3Zone*>(zones[0]) : nullptr;
      auto* last = IsZvr3Zone(zones[used - 1]) ? static_cast<Zvr3Zone*>(zones[used - 1]) : nullptr;
      firstMin_ = first ? first->GetPosMin() : 0.0f;
      lastMax_ = last ? last->GetPosMax() : 100.0f;
    }
    // The list in place now is captured here, before Redo replaces it.
    before_.SetRefs(std::vector<ReferenceTarget*>(material_->zones_.begin(), material_->zones_.end()));
    selectedBefore_ = material_->selectedZone_;
  }

  // Restore reinstalls the old list and writes the saved ends back into the new list's zones,
  // which are no longer in place.
  void Restore(int) override {
    // The after zones get their own ends back.
    Apply(before_, selectedBefore_, firstMin_, lastMax_);
  }
  // Redo, and the first application in SetZones, stretch the new list's first zone to 0 and its
  // last to 100.
  void Redo() override { Apply(after_, selectedAfter_, 0.0f, 100.0f); }
  MSTR Description() override { return _T("ZoneRestore"); }

 private:
  void Apply(ReferenceHolder& list, int selected, float firstMin, float lastMax) {
    // SetEnds runs inside ApplyZones, before the selection, as the callback there explains.
    material_->ApplyZones(HeldTargets(list), selected, [&] { SetEnds(firstMin, lastMax); });
  }
  // Ends go into the after list's zones, whichever list is in place.
  void SetEnds(float firstMin, float lastMax) {
    const int n = after_.NumRefs();
    if (n == 0) return;
    // The end writes belong to this record, so they are neither held again nor recorded as script.
    HoldSuspend suspend;
    MacroRecorderOff off;
    if (IsZvr3Zone(after_.GetReference(0))) static_cast<Zvr3Zone*>(after_.GetReference(0))->SetPosMin(firstMin);
    if (IsZvr3Zone(after_.GetReference(n - 1)))
      static_cast<Zvr3Zone*>(after_.GetReference(n - 1))->SetPosMax(lastMax);
  }

  Zvr3Mtl* material_;
  ReferenceHolder self_;
  ReferenceHolder before_;
  int selectedBefore_ = 0;
  ReferenceHolder after_;
  int selectedAfter_ = 0;
  float firstMin_ = 0.0f;
  float lastMax_ = 100.0f;
};

// A record is always built and applied; it is kept only when a hold is open and no undo or redo is
// running, and deleted otherwise.
void Zvr3Mtl::SetZones(const std::vector<ReferenceTarget*>& zones) {
  const std::vector<ReferenceTarget*> list = zones;  // the caller's table may change under us
  const bool toUndo = theHold.Holding() && !theHold.RestoreOrRedoing();
  auto* record = new ZoneRestore(this);
  record->Fill(toUndo, list);
  record->Redo();
  if (toUndo)
    theHold.Put(record);
  else
    delete record;
  // The list changed shape, so dependents are told once more after the notification inside
  // ApplyZones.
  NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
}

// The old zones are released and zones_ is sized to the list with null slots; ReplaceReference
// then fills each zone slot from kMtlRefFirstZone on.
void Zvr3Mtl::ApplyZones(const std::vector<ReferenceTarget*>& list, int selected,
                         const std::function<void()>& forceEnds) {
  HoldSuspend suspend;
  MacroRecorderOff off;
  // Run first, while the list still holds the positions as the caller gave them.
  NoteMisorderedZones(list);
  ReleaseZones();
  zones_.assign(list.size(), nullptr);
  for (int j = 0; j < int(list.size()); ++j) {
    ReplaceReference(kMtlRefFirstZone + j, list[j]);
    // Each zone sends a change so that whatever depends on it refreshes.
    if (list[j]) list[j]->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }
  // Before the selection, so the zone rollout takes its limits from the final ends.
  if (forceEnds) forceEnds();
  // Keeps the parameter block's zone count equal to the list length.
  if (blocks_[0]) blocks_[0]->SetCount(kMtlZone, GetZoneCount());
  // Emptying the validity makes the next Update recompute everything.
  ivalid_.SetEmpty();
  SelectZone(selected);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  RefreshGradCtrls(nullptr);
}

// Records each adjacent pair whose second zone starts below the first; pairs with a non-zone entry
// are skipped. Example: mins 10 then 5 give one entry with k = 1.
void Zvr3Mtl::NoteMisorderedZones(const std::vector<ReferenceTarget*>& list) {
  // Taken as given, before the neighbour push lays the zones out in list order.
  misordered_.clear();
  for (size_t k = 1; k < list.size(); ++k) {
    if (!IsZvr3Zone(list[k - 1]) || !IsZvr3Zone(list[k])) continue;
    auto* prev = static_cast<Zvr3Zone*>(list[k - 1]);
    auto* zone = static_cast<Zvr3Zone*>(list[k]);
    if (zone->GetPosMin() < prev->GetPosMin())
      misordered_.push_back({int(k), zone->GetPosMin(), zone->GetPosMax(), prev->GetPosMin(), prev->GetPosMax()});
  }
}

Zvr3Zone* Zvr3Mtl::CreateZone() { return static_cast<Zvr3Zone*>(GetZvr3ZoneDesc()->Create(FALSE)); }

// Returns 1 only when the zone rollout was pointed at the zone. An empty list or a null slot
// changes nothing. Out-of-range indices clamp, so 7 with three zones selects 2.
int Zvr3Mtl::SelectZone(int index, const int* selectionFlags, int flagCount) {
  const int count = GetZoneCount();
  if (count == 0) return 0;
  index = std::clamp(index, 0, count - 1);
  if (!zones_[index]) return 0;
  selectedZone_ = index;
  // Grad controls refresh even when no rollout is open.
  RefreshGradCtrls(selectionFlags, flagCount);
  if (!zoneRollout_) return 0;
  IParamMap2* rollout = zoneRollout_;
  zones_[index]->AttachToParamMap(rollout);
  zones_[index]->SetPositionLimits(rollout, GetZone(index - 1), GetZone(index + 1));
  return 1;
}

// Nothing happens during undo or redo, so restored positions are not pushed again.
void Zvr3Mtl::ClampNeighbourZones(Zvr3Zone* zone) {
  if (theHold.RestoreOrRedoing()) return;
  const int k = FindZone(zone);
  if (k < 0) return;
  MacroRecorderOff off;
  // The zone first rises to the predecessor's start, then the predecessor ends where the zone
  // starts. Example: previous 20..50, zone 10..60 give zone 20..60 and previous 20..20.
  if (Zvr3Zone* prev = GetZone(k - 1)) {
    if (zone->GetPosMin() < prev->GetPosMin()) zone->SetPosMin(prev->GetPosMin());
    if (zone->GetPosMin() < prev->GetPosMax()) prev->SetPosMax(zone->GetPosMin());
  }
  // Mirrors the previous side: with next at 55..90 and the zone ending at 60, next starts at 60.
  if (Zvr3Zone* next = GetZone(k + 1)) {
    if (next->GetPosMax() < zone->GetPosMax()) zone->SetPosMax(next->GetPosMax());
    if (next->GetPosMin() < zone->GetPosMax()) next->SetPosMin(zone->GetPosMax());
  }
  // The spinner ranges follow the new neighbours only while this zone is the one shown.
  if (k == selectedZone_ && zoneRollout_) zone->SetPositionLimits(zoneRollout_, GetZone(k - 1), GetZone(k + 1));
}

// Returns the new zone's index, or -1. The negated range test also turns away NaN.
int Zvr3Mtl::InsertZoneAt(float p) {
  if (!(p >= 0.0f && p <= 100.0f)) return -1;
  const int count = GetZoneCount();
  if (count >= kMaxZones) {
    ToonMessageBox(GetCOREInterface()->GetMAXHWnd(), GetString(IDS_MTL_ZONE_LIMIT), _T("Zevrin 3"),
                   MB_OK | MB_ICONWARNING);
    return -1;
  }
  // An empty slot anywhere stops the insertion: the zone found may have it as a neighbour.
  for (int i = 0; i < count; ++i)
    if (!zones_[i]) return -1;
  // With no zones the loop never runs, and the first zone spans 0..100 at index 0.
  float lo = 0.0f, hi = 100.0f;
  int index = count, id = 1;
  Zvr3Zone* shorten = nullptr;
  bool shortenMin = false;
  for (int i = 0; i < count; ++i) {
    Zvr3Zone* z = zones_[i];
    const float zMin = z->GetPosMin(), zMax = z->GetPosMax();
    // p lies in the gap before zone i, and the new zone takes the half of the gap on p's side.
    // Example: gap 20..40 gives 20..25 for p = 25, or 35..40 for p = 35.
    if (p <= zMin) {
      const float g = i > 0 ? zones_[i - 1]->GetPosMax() : 0.0f;
      index = i;
      if (p < (g + zMin) * 0.5f)
        lo = g, hi = p;
      else
        lo = p, hi = zMin;
      break;
    }
    // p lies inside zone i, which is split. Example: for 20..60 and p = 30, the new zone 20..30
    // goes before it and the old zone starts at 30. For p = 50, 50..60 goes after it and the old
    // zone ends at 50. The new zone takes the split zone's ID.
    if (p <= zMax) {
      shorten = z;
      id = z->GetZoneID();
      if (p < (zMin + zMax) * 0.5f) {
        lo = zMin, hi = p, index = i, shortenMin = true;
      } else {
        lo = p, hi = zMax, index = i + 1, shortenMin = false;
      }
      break;
    }
    // Past the last zone, the new zone runs from p to 100 at the end.
    if (i == count - 1) lo = p, hi = 100.0f, index = count;
  }

  // The colour, between the zones that will be its neighbours.
  const TimeValue now = GetCOREInterface()->GetTime();
  Color color(0.5f, 0.5f, 0.5f);  // the first zone of an empty list
  if (count > 0) {
    // At the front the colour is half of the first zone's colour. At the end it lies midway
    // between the last colour and white.
    if (index == 0) {
      color = zones_[0]->GetColor(now) * 0.5f;
    } else if (index >= count) {
      const Color last = zones_[count - 1]->GetColor(now);
      color = (last + Color(1, 1, 1)) * 0.5f;
    } else {
      // With zone i split, the zone before the new one is the old zone's predecessor or
      // the old zone itself, whichever will sit there.
      const Color before = zones_[index - 1]->GetColor(now);
      const Color after = zones_[index]->GetColor(now);
      color = (before + after) * 0.5f;
    }
  }

  // Created before any hold opens. Its values are set below with undo suspended.
  Zvr3Zone* zone = CreateZone();
  // The shortening and the new list are one undo step, whoever holds.
  const bool ownHold = !theHold.Holding() && !theHold.IsSuspended() && !theHold.RestoreOrRedoing();
  if (ownHold) theHold.Begin();
  {
    MacroRecorderOff off;
    // The shortening stays undoable because the suspension below is declared after it.
    if (shorten) {
      if (shortenMin)
        shorten->SetPosMin(p);
      else
        shorten->SetPosMax(p);
    }
    HoldSuspend suspend;  // the new zone's own values need no undo: it goes with the list
    zone->SetPosMin(lo);
    zone->SetPosMax(hi);
    zone->SetZoneID(id);
    // The colour is set at time 0.
    zone->SetColor(color, 0);
  }
  std::vector<ReferenceTarget*> list(zones_.begin(), zones_.end());
  list.insert(list.begin() + index, zone);
  // SetZones puts its record into the same hold. Its Redo stretches the new first and last zones
  // to 0 and 100, even a split first zone that started at 20.
  SetZones(list);
  // ApplyZones kept the old selection, clamped; this moves it to the new zone.
  SelectZone(index);
  if (ownHold) theHold.Accept(GetString(IDS_UNDO_ZONES));
  return index;
}

// Hands the previous material's zone rollout over to this material's selected zone. It does
// nothing if either is missing, or if that material has no rollout.
void Zvr3Mtl::AttachSelectedZoneRollout(Zvr3Mtl* previousMaterial) {
  Zvr3Zone* zone = GetZone(selectedZone_);
  if (!previousMaterial || !zone) return;
  IParamMap2* rollout = previousMaterial->zoneRollout_;
  if (!rollout) return;
  zone->AttachToParamMap(rollout);
  zone->SetPositionLimits(rollout, GetZone(selectedZone_ - 1), GetZone(selectedZone_ + 1));
}

void Zvr3Mtl::OpenZoneColorPicker() {
  HWND window = zoneRollout_ ? zoneRollout_->GetHWnd() : nullptr;
  if (!window) return;
  // The swatch interface is released after its editor opens.
  if (IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(window, IDC_ZR_COLOR))) {
    swatch->EditThis();
    ReleaseIColorSwatch(swatch);
  }
}

// ---------------------------------------------------------------------------------------
// gradient controls

void Zvr3Mtl::AddGradCtrl(GradCtrl* ctrl) {
  // Null and duplicate controls are ignored.
  if (ctrl && std::find(gradCtrls_.begin(), gradCtrls_.end(), ctrl) == gradCtrls_.end())
    gradCtrls_.push_back(ctrl);
}

void Zvr3Mtl::RemoveGradCtrl(GradCtrl* ctrl) {
  // Removes every copy; a control not in the list changes nothing.
  gradCtrls_.erase(std::remove(gradCtrls_.begin(), gradCtrls_.end(), ctrl), gradCtrls_.end());
}

void Zvr3Mtl::RefreshGradCtrls(const int* selectionFlags, int flagCount) {
  // A negative flag count means one flag per zone.
  if (flagCount < 0) flagCount = GetZoneCount();
  auto refresh = [&](GradCtrl* ctrl) {
    ctrl->Refresh(true, false);
    if (selectionFlags) ctrl->SetSelection(selectionFlags, flagCount);
  };
  if (rolloutGradCtrl_) refresh(rolloutGradCtrl_);
  // A refresh may release controls (a caller's callback): walk a copy, skip what went.
  const std::vector<GradCtrl*> ctrls = gradCtrls_;
  for (GradCtrl* ctrl : ctrls)
    if (ctrl && std::find(gradCtrls_.begin(), gradCtrls_.end(), ctrl) != gradCtrls_.end()) refresh(ctrl);
}

// Fills one row and copies it to the others. Nothing is written if any zone slot is empty.
// Channels are packed red, green and blue from the low byte up, with the top byte zero.
void Zvr3Mtl::GetGradColorData(DWORD* buffer, int width, int height, TimeValue t) {
  if (!buffer || width <= 0 || height <= 0 || GetZoneCount() == 0) return;
  const int64_t pixels = int64_t(width) * int64_t(height);
  // Refuses pixel counts whose byte size would not fit in a pointer-sized integer.
  if (pixels > int64_t(INTPTR_MAX / int64_t(sizeof(DWORD)))) return;
  const int n = GetZoneCount();
  std::vector<float> a(n), b(n);
  std::vector<Color> c(n);
  for (int i = 0; i < n; ++i) {
    if (!zones_[i]) return;
    a[i] = zones_[i]->GetPosMin();
    b[i] = zones_[i]->GetPosMax();
    c[i] = zones_[i]->GetColor(t);
  }
  for (int x = 0; x < width; ++x) {
    // Positions are in percent, sampled at pixel centres: with width 200, pixel 0 reads 0.25.
    const float l = (float(x) + 0.5f) * 100.0f / float(width);
    Color sum(0, 0, 0);
    float weights = 0.0f;
    for (int i = 0; i < n; ++i) {
      float w = 0.0f;
      if (a[i] <= l && l < b[i]) {
        w = 1.0f;
      } else {
        const float g = i > 0 ? b[i - 1] : 0.0f;
        // For the last zone the ramp reaches zero just past 100, so the end of the axis keeps some
        // weight.
        const float m = i < n - 1 ? a[i + 1] : 100.01f;
        float o = 0.0f;
        // Outside the zone, a linear ramp rises from the neighbour's edge to 1 at the zone and is
        // eased twice. Example: with a gap 40..60 at 50, each side's ramp is 0.5, the eases leave
        // 0.5 and 0.5, and the weights sum to 1.
        if (g < l && l < a[i])
          o = 1.0f - (a[i] - l) / (a[i] - g);
        else if (b[i] <= l && l < m)
          o = 1.0f - (l - b[i]) / (m - b[i]);
        if (o != 0.0f) w = ZoneEase(ZoneEase(o));
      }
      sum += c[i] * w;
      weights += w;
    }
    // Only weight sums above 1 are normalised. Sums below 1 leave the colour darker.
    if (weights > 1.0f) sum = sum * (1.0f / weights);
    auto channel = [](float v) { return DWORD(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    buffer[x] = channel(sum.r) | (channel(sum.g) << 8) | (channel(sum.b) << 16);
  }
  for (int y = 1; y < height; ++y) std::copy(buffer, buffer + width, buffer + int64_t(y) * width);
}

// ---------------------------------------------------------------------------------------
// "Zvr3Mtl"

ReferenceTarget* Zvr3Mtl::getZone(int index) { return GetZone(index); }

// The zone is new and not placed in any list.
ReferenceTarget* Zvr3Mtl::createZone() { return CreateZone(); }

INT_PTR Zvr3Mtl::setupGradCtrlWnd(HWND hwnd, INT_PTR callback, INT_PTR callbackUserData) {
  // The control's pointer is returned as a number, which releaseGradCtrlWnd takes back.
  return INT_PTR(SetupGradCtrl(this, {}, hwnd, callback, callbackUserData));
}

INT_PTR Zvr3Mtl::setupMultiGradCtrlWnd(std::vector<Mtl*>& otherMaterials, HWND hwnd, INT_PTR callback,
                                       INT_PTR callbackUserData) {
  return INT_PTR(SetupGradCtrl(this, otherMaterials, hwnd, callback, callbackUserData));
}

void Zvr3Mtl::releaseGradCtrlWnd(INT_PTR instance) {
  // Only a live control registered with this material may be released: the number comes
  // from a script.
  for (GradCtrl* ctrl : gradCtrls_)
    if (INT_PTR(ctrl) == instance) {
      // Only the first matching control is released.
      ReleaseGradCtrl(ctrl);
      return;
    }
}

// The number is used as the address of at least width × height DWORDs.
void Zvr3Mtl::getGradColorData(INT_PTR buffer, int width, int height, TimeValue t) {
  GetGradColorData(reinterpret_cast<DWORD*>(buffer), width, height, t);
}

FPStatus Zvr3MtlInterface::Invoke(FunctionID fid, FPValue& result, FPParams* p) {
  FPParams none;
  // A null parameter list is replaced by an empty one, so the reads below have an object to read.
  if (!p) p = &none;
  switch (fid) {
    case kFnSetZone: {
      std::vector<ReferenceTarget*>* zones = p->RefTargTab(0);
      if (p->Failed() || !zones) return FPS_FAIL;
      // A script's nonsense is refused whole rather than kept as empty slots.
      if (!TableEntriesAre(p, 0, _T("zones"), *zones, IsZvr3Zone, _T("zone"))) return FPS_FAIL;
      setZone(*zones);
      return FPS_OK;
    }
    case kFnGetZoneNum: result = FPValue::OfInt(getZoneNum()); return FPS_OK;
    case kFnGetZone: {
      const int index = p->Int(0);
      if (p->Failed()) return FPS_FAIL;
      result = FPValue::OfRefTarg(getZone(index));
      return FPS_OK;
    }
    case kFnGetZoneSelected: result = FPValue::OfInt(getZoneSelected()); return FPS_OK;
    case kFnCreateZone: result = FPValue::OfRefTarg(createZone()); return FPS_OK;
    case kFnSetupGradCtrlWnd: {
      const HWND hwnd = p->Hwnd(0);
      // Every argument is read before the single failure check.
      const INT_PTR callback = p->IntPtr(1), user = p->IntPtr(2);
      if (p->Failed()) return FPS_FAIL;
      result = FPValue::OfIntPtr(setupGradCtrlWnd(hwnd, callback, user));
      return FPS_OK;
    }
    case kFnSetupMultiGradCtrlWnd: {
      std::vector<Mtl*>* others = p->MtlTab(0);
      const HWND hwnd = p->Hwnd(1);
      const INT_PTR callback = p->IntPtr(2), user = p->IntPtr(3);
      if (p->Failed() || !others) return FPS_FAIL;
      result = FPValue::OfIntPtr(setupMultiGradCtrlWnd(*others, hwnd, callback, user));
      return FPS_OK;
    }
    case kFnReleaseGradCtrlWnd: {
      const INT_PTR instance = p->IntPtr(0);
      if (p->Failed()) return FPS_FAIL;
      releaseGradCtrlWnd(instance);
      return FPS_OK;
    }
    case kFnGetGradColorData: {
      const INT_PTR buffer = p->IntPtr(0);
      const int width = p->Int(1), height = p->Int(2);
      const TimeValue t = p->Time(3);
      if (p->Failed()) return FPS_FAIL;
      getGradColorData(buffer, width, height, t);
      return FPS_OK;
    }
    // Unknown function IDs report no such function.
    default: return FPS_NO_SUCH_FUNCTION;
  }
}
