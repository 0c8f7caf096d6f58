// Class identities: every plug-in class is named by a superclass and a two-part class ID.
#pragma once

#include "hostapi.h"

using SClass_ID = unsigned long;

// A class identity in two parts. Equality and ordering compare both parts.
class Class_ID {
 public:
  // Without arguments, both parts are all ones.
  constexpr Class_ID() : a_(0xFFFFFFFF), b_(0xFFFFFFFF) {}
  constexpr Class_ID(unsigned long a, unsigned long b) : a_(a), b_(b) {}
  constexpr unsigned long PartA() const { return a_; }
  constexpr unsigned long PartB() const { return b_; }
  constexpr bool operator==(const Class_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
  constexpr bool operator!=(const Class_ID& o) const { return !(*this == o); }
  // Ordered by part A, then part B: (1, 5) < (2, 0) and (1, 2) < (1, 3). This gives a strict weak
  // ordering, so Class_ID can serve as a key in ordered containers.
  constexpr bool operator<(const Class_ID& o) const {
    return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_);
  }

 private:
  unsigned long a_, b_;
};

// Superclasses the host knows.
constexpr SClass_ID BASENODE_CLASS_ID = 0x1;
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
constexpr SClass_ID CAMERA_CLASS_ID = 0x20;
constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
constexpr SClass_ID HELPER_CLASS_ID = 0x50;
constexpr SClass_ID REF_MAKER_CLASS_ID = 0x100;
constexpr SClass_ID REF_TARGET_CLASS_ID = 0x200;
constexpr SClass_ID OSM_CLASS_ID = 0x810;
constexpr SClass_ID WSM_CLASS_ID = 0x820;
constexpr SClass_ID MATERIAL_CLASS_ID = 0xC00;
constexpr SClass_ID TEXMAP_CLASS_ID = 0xC10;
constexpr SClass_ID RENDER_EFFECT_CLASS_ID = 0x1090;
constexpr SClass_ID RENDER_ELEMENT_CLASS_ID = 0x1150;
