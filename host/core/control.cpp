/*
 * Stores an animation controller's keys as a time-sorted list with one Point3 per time, and
 * interpolates linearly between them. Undo works by taking snapshots of the whole list. Edits go
 * through SetValue and DeleteKeyAtTime, which push a KeysRestore when a hold is open and then
 * notify dependents. Save writes a kind chunk and a keys chunk. Load reads each chunk into locals
 * and commits only values that pass the range, order and number checks. PointKeys is a lighter
 * list with the same ordering and load checks, but with no undo, notification or chunks.
 */
#include "control.h"

#include <algorithm>
#include <cmath>

#include "hold.h"
#include "isave.h"

// Undo record of a controller's keys: the whole key list before and after.
class KeysRestore : public RestoreObj {
 public:
  // The controller is held through its weak self slot. Get yields null once that slot is empty,
  // and Restore and Redo then do nothing.
  KeysRestore(Control* c) : ctrl_(c->WeakSelf()), before_(c->keys_) {}
  void Restore(int) override {
    if (auto* c = Get()) {
      // The current keys are captured before rolling back, so that Redo can apply them again.
      after_ = c->keys_;
      c->keys_ = before_;
      c->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
  }
  void Redo() override {
    if (auto* c = Get()) {
      c->keys_ = after_;
      c->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
  }

 private:
  Control* Get() { return static_cast<Control*>(*ctrl_); }
  std::shared_ptr<ReferenceMaker*> ctrl_;
  std::vector<Control::Key> before_, after_;
};

Point3 Control::GetValue(TimeValue t, Interval& valid) const {
  if (keys_.empty()) return Point3();
  // A single key gives a constant value and leaves valid unchanged.
  if (keys_.size() == 1) return keys_[0].v;
  if (t <= keys_.front().t) {
    valid &= Interval(TIME_NEG_INFINITY, keys_.front().t);
    return keys_.front().v;
  }
  if (t >= keys_.back().t) {
    valid &= Interval(keys_.back().t, TIME_POS_INFINITY);
    return keys_.back().v;
  }
  // Here t lies strictly between the first and last key, so next is the first key after t and next
  // - 1 exists.
  auto next = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](TimeValue tt, const Key& k) { return tt < k.t; });
  const Key& b = *next;
  const Key& a = *(next - 1);
  if (a.t == t) {
    valid.SetInstant(t);
    return a.v;
  }
  valid.SetInstant(t);
  // Example: with keys at 0 (x = 0) and at 100 (x = 10), t = 25 gives u = 0.25 and x = 2.5, which
  // is rounded to 3 for kInt.
  const float u = float(t - a.t) / float(b.t - a.t);
  Point3 v = a.v + (b.v - a.v) * u;
  if (kind_ == kInt) v.x = std::round(v.x);
  return v;
}

void Control::SetValue(TimeValue t, const Point3& value) {
  // The snapshot must be taken before the list changes.
  if (theHold.Holding()) theHold.Put(new KeysRestore(this));
  // lower_bound keeps the list sorted, and a key at an existing time is overwritten, so each time
  // appears only once.
  auto it = std::lower_bound(keys_.begin(), keys_.end(), t,
                             [](const Key& k, TimeValue tt) { return k.t < tt; });
  if (it != keys_.end() && it->t == t)
    it->v = value;
  else
    keys_.insert(it, Key{t, value});
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

bool Control::IsKeyAtTime(TimeValue t) const {
  return std::any_of(keys_.begin(), keys_.end(), [t](const Key& k) { return k.t == t; });
}

void Control::DeleteKeyAtTime(TimeValue t) {
  // When there is nothing to delete, return before recording undo or notifying.
  if (!IsKeyAtTime(t)) return;
  if (theHold.Holding()) theHold.Put(new KeysRestore(this));
  std::erase_if(keys_, [t](const Key& k) { return k.t == t; });
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

ReferenceTarget* Control::Clone(RemapDir& remap) {
  auto* c = new Control(kind_);
  c->keys_ = keys_;
  BaseClone(this, c, remap);
  return c;
}

namespace {
enum : unsigned short { kKindChunk = 0x0100, kKeysChunk = 0x0110 };

bool FiniteKeyValue(const Point3& v) {
  return StoredFloatFits(v.x) && StoredFloatFits(v.y) && StoredFloatFits(v.z);
}

// A key's value read as it stands, for KeyProblem to name the key that holds no number.
IOResult ReadKeyValue(ILoad* iload, Point3& v) {
  // Reads the raw bytes of the Point3 without checking them; KeyProblem judges the value
  // afterwards.
  unsigned long got = 0;
  return iload->Read(&v, sizeof v, &got);
}

// Why key i (0 first) at time t cannot be taken, for the loader's message; empty when it
// can. Keys come in time order, one per time, each a number: anything else is damage,
// which sorting or interpolating would hide.
std::wstring KeyProblem(int i, TimeValue t, const Point3& v, bool afterPrevious) {
  // Example: i = 0 and t = 160 yield "key 1 (at tick 160)". The value is checked first, so a key
  // that fails both checks is reported as not a number.
  const std::wstring key = L"key " + std::to_wstring(i + 1) + L" (at tick " + std::to_wstring(t) + L")";
  if (!FiniteKeyValue(v)) return key + L" has a value that is not a number";
  if (!afterPrevious) return key + L" is not after the key before it";
  return std::wstring();
}
}  // namespace

IOResult Control::Save(ISave* isave) {
  isave->BeginChunk(kKindChunk);
  isave->WriteValue(int(kind_));
  isave->EndChunk();
  isave->BeginChunk(kKeysChunk);
  isave->WriteValue(int(keys_.size()));
  for (const Key& k : keys_) {
    isave->WriteValue(k.t);
    isave->WriteValue(k.v);
  }
  isave->EndChunk();
  return IO_OK;
}

IOResult Control::Load(ILoad* iload) {
  return iload->ReadChunks([&](unsigned short id) {
    IOResult r = IO_OK;
    switch (id) {
      case kKindChunk: {
        int kind = 0;
        r = iload->ReadValue(kind);
        // A kind outside kFloat..kColor fails the load instead of being stored.
        if (r == IO_OK && (kind < kFloat || kind > kColor)) r = IO_ERROR;
        if (r == IO_OK) kind_ = Kind(kind);
        break;
      }
      case kKeysChunk: {
        int n = 0;
        r = iload->ReadValue(n);
        if (r == IO_OK && !iload->CountFits(n)) r = IO_ERROR;
        // Keys are read into a local list and replace keys_ only if every check passes, so a
        // failed load leaves the old keys in place.
        std::vector<Key> keys(r == IO_OK ? n : 0);
        for (size_t i = 0; i < keys.size() && r == IO_OK; ++i) {
          r = iload->ReadValue(keys[i].t);
          if (r == IO_OK) r = ReadKeyValue(iload, keys[i].v);
          if (r != IO_OK) break;
          const std::wstring why = KeyProblem(int(i), keys[i].t, keys[i].v, i == 0 || keys[i].t > keys[i - 1].t);
          if (!why.empty()) {
            iload->SetLoadProblem(why);
            r = IO_ERROR;
          }
        }
        // Bytes left in the chunk after n keys mean the count and the data disagree.
        if (r == IO_OK && !iload->AllRead()) {
          iload->SetLoadProblem(L"its keys chunk holds more than its " + std::to_wstring(n) + L" keys");
          r = IO_ERROR;
        }
        if (r == IO_OK) keys_ = std::move(keys);
        break;
      }
    }
    return r;
  });
}

// ---------------------------------------------------------------------------------------
// keys kept inside an object

void PointKeys::Set(TimeValue t, const Point3& v) {
  auto at = std::lower_bound(keys_.begin(), keys_.end(), t,
                             [](const std::pair<TimeValue, Point3>& k, TimeValue tt) { return k.first < tt; });
  if (at != keys_.end() && at->first == t) at->second = v;
  else keys_.insert(at, {t, v});
}

Point3 PointKeys::At(TimeValue t) const {
  if (keys_.empty()) return Point3();
  if (t <= keys_.front().first) return keys_.front().second;
  if (t >= keys_.back().first) return keys_.back().second;
  auto next = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](TimeValue tt, const std::pair<TimeValue, Point3>& k) { return tt < k.first; });
  const auto& [ta, a] = *(next - 1);
  const auto& [tb, b] = *next;
  // The same linear interpolation as Control::GetValue, but without a validity interval or
  // rounding.
  return a + (b - a) * (float(t - ta) / float(tb - ta));
}

IOResult PointKeys::Save(ISave* isave) const {
  isave->WriteValue(int(keys_.size()));
  for (const auto& [t, v] : keys_) {
    isave->WriteValue(t);
    isave->WriteValue(v);
  }
  return IO_OK;
}

IOResult PointKeys::Load(ILoad* iload) {
  int n = 0;
  IOResult r = iload->ReadValue(n);
  if (r != IO_OK) return r;
  if (n < 0 || !iload->CountFits(n, sizeof(TimeValue) + sizeof(Point3))) return IO_ERROR;
  // keys_ is cleared before reading, so after a failure it holds the keys accepted before that
  // point.
  keys_.clear();
  for (int i = 0; i < n && r == IO_OK; ++i) {
    TimeValue t = 0;
    Point3 v;
    r = iload->ReadValue(t);
    if (r == IO_OK) r = ReadKeyValue(iload, v);
    if (r != IO_OK) break;
    // Keys out of order would make a file that reads back differently: refuse it, and a
    // value that is no number.
    const std::wstring why = KeyProblem(i, t, v, keys_.empty() || t > keys_.back().first);
    if (!why.empty()) {
      iload->SetLoadProblem(why);
      r = IO_ERROR;
    }
    if (r == IO_OK) keys_.push_back({t, v});
  }
  return r;
}
