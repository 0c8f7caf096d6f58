// Stroke linking: the records of a drawing unit joined end to end into strokes.
#pragma once

#include <cstdint>

// Record references with direction: bits 0-30 the record, bit 31 walked from P1 to P0.
constexpr uint32_t kRecordBackwards = 0x80000000u;
constexpr uint32_t kRecordIndexMask = 0x7FFFFFFFu;
constexpr uint32_t kEndOfStroke = 0xFFFFFFFFu;

struct LinkedStroke {
  float length;    // sum of its records' lengths
  int32_t count;   // records
  int32_t closed;  // a closed loop
  uint32_t first;  // where it begins; bit 31: at P1 of that record, walked P1 to P0
  uint32_t last;   // where it ends; bit 31: at P1 of that record, walked P0 to P1
};

// The settings a unit's strokes were linked and oriented with.
struct StrokeLinkCache {
  float cosLimit = 3.4028235e38f;  // the largest float: nothing valid
  float combineLength = 0;
  int combine = 0;
  float dirCos = 0, dirSin = 0;
  float dirNormalX = 0, dirNormalY = 0;
  int loopDirection = 0;
  void Invalidate() { *this = StrokeLinkCache(); }
};
