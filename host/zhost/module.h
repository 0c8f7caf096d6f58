// The plug-in module as the host loads it.
#pragma once

#include <string>
#include <vector>

#include "host.h"

// Loads the module the way the host does: the library, its version check, LibInitialize,
// then every class descriptor into the host's class registry. Null, with the reason on
// stderr, when any step fails.
HMODULE LoadModule(const std::wstring& path);

// Prints the module's description, version and classes.
int PrintModuleInfo(HMODULE module);

// Prints the reference of each class named (by internal name) as Markdown: its parameter
// blocks (each parameter's internal name, type, default, range, whether it animates and
// whether it is a table, its label), the lists it offers and its published functions.
// Every class of the module with an internal name when names is empty. Answers the exit
// code; an unknown name fails with a message on stderr.
int PrintClassReference(HMODULE module, const std::vector<std::wstring>& names);

// The internal names of the classes the host knows (its own and the module's), for
// suggestions when a name matches none.
std::vector<std::string> ClassInternalNames();

// The folder of the running program, with a trailing separator.
std::wstring ExeFolder();
