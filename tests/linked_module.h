// Programs that link the module's code and resources in (the module's test areas and the
// benchmarks) stand in for its instance handle, run the host quiet and register the
// module's classes once, as the host does when it loads the module.
#pragma once

#include "frame/module.h"
#include "host.h"

inline void StartLinkedModule() {
  SetModuleInstance(GetModuleHandle(nullptr));
  GetCOREInterface()->SetQuietMode(true);
  LibInitialize();
  for (int i = 0; i < LibNumberClasses(); ++i) GetClassRegistry().Add(LibClassDesc(i));
}
