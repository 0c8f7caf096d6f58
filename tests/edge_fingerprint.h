// An edge record's fingerprint: each field in order, without the padding between them.
#pragma once

#include "engine/edges/edge_point.h"
#include "fingerprint.h"

inline void AddEdgePoint(Fingerprint& f, const EdgePoint& e) {
  f.Add(e.flags);
  f.Add(e.mtlLineIndex);
  const float at[6] = {e.p0.x, e.p0.y, e.p1.x, e.p1.y, e.z0, e.z1};
  f.Add(at);
  f.Add(e.uvwIndex);
  f.Add(e.instance);
  f.Add(e.otherInstance);
}
