#pragma once

// zhost runs in a session of its own, out of reach of whatever ends the run that started it
// (a kill of the script or of its process group, a job cancelled): the script holds a pipe
// open for writing, named by ZHOST_RUN_PIPE, for as long as it lasts, and its end closes the
// pipe.

// From now on each byte the script writes down that pipe is the run's interruption handed on,
// and its end too, both taken as zhost's own Ctrl-C (see CatchInterrupts); at the end the run's
// status file goes, since no one will read it. Nothing when ZHOST_RUN_PIPE is unset. Called
// once Ctrl-C is taken.
void WatchRun();

// Held by whoever writes the status file: once the run has gone, the file is not written
// again (it was removed as the run's end was seen).
class RunStatusTurn {
 public:
  RunStatusTurn();
  ~RunStatusTurn();
  RunStatusTurn(const RunStatusTurn&) = delete;
  RunStatusTurn& operator=(const RunStatusTurn&) = delete;
  bool RunGone() const;
};
