// A material's or map's base data (name, effects channel) in a chunk of its own, for the
// classes whose own state lives in their references.
#pragma once

#include "isave.h"
#include "mtl.h"

inline IOResult SaveBaseDataChunk(MtlBase* owner, ISave* isave, unsigned short id) {
  isave->BeginChunk(id);
  const IOResult r = owner->SaveBaseData(isave);
  isave->EndChunk();
  return r;
}

// Reads the base-data chunk and passes over any other.
inline IOResult LoadBaseDataChunk(MtlBase* owner, ILoad* iload, unsigned short id) {
  return iload->ReadChunks([&](unsigned short chunk) { return chunk == id ? owner->LoadBaseData(iload) : IO_OK; });
}
