// An object's block as a file holds it, written by hand for tests of damaged files: one chunk
// of the object's own, filled by the case, alone or followed by a good chunk (a loader must
// refuse a damaged chunk whatever comes after it).
#pragma once

#include <functional>
#include <string>

#include "isave.h"

inline std::string ObjectChunks(USHORT id, const std::function<void(MemSave&)>& fill, bool followed = false) {
  MemSave save;
  save.BeginChunk(1);
  save.BeginChunk(id);
  fill(save);
  save.EndChunk();
  if (followed) {
    save.BeginChunk(0x0400);
    save.WriteValue(3u);
    save.EndChunk();
  }
  save.EndChunk();
  return save.Bytes();
}
