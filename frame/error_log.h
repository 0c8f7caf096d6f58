// What the module could not do, reported to the host's log: an output it lost, a stage that
// ran out of memory. Texts are put together on the stack, so a report still goes out when
// the heap is exhausted.
#pragma once

#include <cstddef>

#include "hostapi.h"

// One error line of the host's log: "Zevrin 3: " and the printf-style text (UTF-8).
void LogModuleError(const char* format, ...);

// The text as UTF-8 in buffer (size bytes with the zero); a text too long for it is cut
// and ends in "...".
const char* TextToUtf8(const TCHAR* text, char* buffer, size_t size);
const char* WideToUtf8(const wchar_t* text, char* buffer, size_t size);
