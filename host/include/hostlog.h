// The host's verbose log: plug-ins report what they did (timings, counts) as lines of text,
// shown only while the host runs verbose.
#pragma once

#include "hostapi.h"

HOSTAPI bool GetHostVerbose();
HOSTAPI void SetHostVerbose(bool on);
// Writes one line (UTF-8, without its newline) to the log when verbose.
HOSTAPI void HostLogLine(const char* text);
