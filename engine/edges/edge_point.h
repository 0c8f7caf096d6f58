// The record the edge stages produce: one screen segment of one line, kept in the record
// pool of the drawing unit that draws it.
#pragma once

#include <cstdint>

#include "engine/edges/point2.h"

// Kind bits are 1 << EdgeKind; two more bits chain the records of one traced edge.
constexpr uint16_t EDGEPT_OUTLINE = 0x02;
constexpr uint16_t EDGEPT_OBJECT = 0x04;
constexpr uint16_t EDGEPT_ISECT = 0x08;
constexpr uint16_t EDGEPT_SMOOTH = 0x10;
constexpr uint16_t EDGEPT_MATID = 0x20;
constexpr uint16_t EDGEPT_NORMAL = 0x40;
constexpr uint16_t EDGEPT_CONTINUES_PREV = 0x4000;  // continues the unit's previous record
constexpr uint16_t EDGEPT_CONTINUED = 0x8000;       // the unit's next record continues it

struct EdgePoint {
  uint16_t flags;
  int16_t mtlLineIndex;  // sub-material index of the line-functions replacements, -1 none
  Point2 p0, p1;         // output pixels
  float z0, z1;          // camera-space depth at p0 and p1 (negative in front)
  int32_t uvwIndex;      // map-channel record, -1 none
  int32_t instance;      // owning render instance
  int32_t otherInstance; // the second instance of an intersection; the owner otherwise
};
