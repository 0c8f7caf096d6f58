// The name a frame's vector file is written to: for a render of several frames the frame
// number goes between the base name and the extension of the chosen name.
#pragma once

#include <tchar.h>

#include <cstddef>

// Size of the name buffers, terminating zero included.
const size_t kFrameFileNameSize = 1024;

// Writes the name into out (outSize characters with the zero). False, with out empty, when
// the name is empty or cannot be held or composed whole: then no file is written.
bool ComposeFrameFileName(const TCHAR* fileName, bool sequence, long long frame, TCHAR* out,
                          size_t outSize);

// The name as wide text for the writers; false when it cannot be converted whole.
bool FrameFileNameToWide(const TCHAR* name, wchar_t* out, size_t outSize);
