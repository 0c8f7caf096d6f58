// The plug-in module as the host loads it.
#pragma once

#include <string>

#include "host.h"

// Loads the module the way the host does: the library, its version check, LibInitialize,
// then every class descriptor into the host's class registry. Null, with the reason on
// stderr, when any step fails.
HMODULE LoadModule(const std::wstring& path);

// Prints the module's description, version and classes.
int PrintModuleInfo(HMODULE module);

// The folder of the running program, with a trailing separator.
std::wstring ExeFolder();
