// The host's log: plug-ins report what they did (timings, counts) as lines of text, shown
// only while the host runs verbose, and what they could not do (an output lost, a stage
// that ran out of memory) as error lines, always shown and counted so that the host
// program can end a render that lost output as a failure.
#pragma once

#include "hostapi.h"

HOSTAPI bool GetHostVerbose();
HOSTAPI void SetHostVerbose(bool on);
// Writes one line (UTF-8, without its newline) to the log when verbose.
HOSTAPI void HostLogLine(const char* text);
// Writes one error line (UTF-8, without its newline) to the log and counts it.
HOSTAPI void HostLogError(const char* text);
// Error lines written since the host started.
HOSTAPI int GetHostErrorCount();
