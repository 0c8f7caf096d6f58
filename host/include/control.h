// Keyframe controllers: a value that changes over time, interpolated linearly between keys.
#pragma once

#include "hmath.h"
#include "ref.h"

#include <vector>

constexpr SClass_ID CTRL_CLASS_ID = 0x9000;
constexpr Class_ID LINEAR_CONTROL_CLASS_ID(0x5A480020, 0);

// One controller animates one float, int, point or colour value. Every value is kept as
// a point; floats and ints use x.
class HOSTAPI Control : public ReferenceTarget {
 public:
  enum Kind { kFloat, kInt, kPoint3, kColor };

  explicit Control(Kind kind = kFloat) : kind_(kind) {}
  SClass_ID SuperClassID() override { return CTRL_CLASS_ID; }
  Class_ID ClassID() override { return LINEAR_CONTROL_CLASS_ID; }
  void GetClassName(MSTR& s) override { s = _T("Linear"); }

  Kind GetKind() const { return kind_; }
  // The value at t; valid narrows to the time around t over which it stays the same.
  Point3 GetValue(TimeValue t, Interval& valid) const;
  // Sets a key at t (replacing one there). Undoable. Tells the dependents.
  void SetValue(TimeValue t, const Point3& value);

  int NumKeys() const { return int(keys_.size()); }
  TimeValue GetKeyTime(int i) const { return keys_[i].t; }
  Point3 GetKeyValue(int i) const { return keys_[i].v; }
  bool IsKeyAtTime(TimeValue t) const;
  void DeleteKeyAtTime(TimeValue t);

  // reference target
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 private:
  friend class KeysRestore;
  struct Key {
    TimeValue t;
    Point3 v;
  };
  Kind kind_;
  std::vector<Key> keys_;  // ordered by time
};

class ISave;
class ILoad;

// Keys of a point over time that a host object keeps inside itself (a node's placement, a
// camera's lens) rather than through a controller reference: linear between keys, the first
// and last values held before and after them. Saved with the object that holds them.
class HOSTAPI PointKeys {
 public:
  bool Empty() const { return keys_.empty(); }
  int Count() const { return int(keys_.size()); }
  TimeValue KeyTime(int i) const { return keys_[i].first; }
  // Sets the key at t, replacing one there.
  void Set(TimeValue t, const Point3& v);
  // The value at t; zero without keys.
  Point3 At(TimeValue t) const;

  IOResult Save(ISave* isave) const;
  IOResult Load(ILoad* iload);

 private:
  std::vector<std::pair<TimeValue, Point3>> keys_;  // ordered by time
};
