// Edge records laid by hand for the link and draw stages.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/edges/record_pool.h"

// One traced edge through the points, a record a step, consecutive records chained; false
// when a record cannot be stored.
inline bool AppendTracedEdge(RecordPool& pool, const std::vector<Point2>& pts,
                             uint16_t kind = EDGEPT_OUTLINE, float z = -10.0f, int instance = 0,
                             int otherInstance = 0) {
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    EdgePoint e{};
    e.flags = kind;
    if (i > 0) e.flags |= EDGEPT_CONTINUES_PREV;
    if (i + 2 < pts.size()) e.flags |= EDGEPT_CONTINUED;
    e.mtlLineIndex = -1;
    e.p0 = pts[i];
    e.p1 = pts[i + 1];
    e.z0 = e.z1 = z;
    e.uvwIndex = -1;
    e.instance = instance;
    e.otherInstance = otherInstance;
    if (!pool.Append(e)) return false;
  }
  return true;
}
