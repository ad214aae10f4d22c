// The signals that end a terminal session (SIGINT, SIGTERM, SIGHUP) stop an
// offline run: the handler only records the first of them; every loop of the
// run looks at it at least every 100 ms (also while an encoder reads nothing),
// the run cleans up, and the process then ends by that same signal, so that a
// calling shell sees what happened. A signal ignored when the program started
// (nohup) stays ignored. SIGPIPE is ignored meanwhile: a reader that goes away
// shows as a write error.
#pragma once

#include <atomic>

// The first stop signal that came, 0 while none did. Output writes look at it
// too (OutputInterruptFlag points here while the signals are caught).
extern std::atomic<int> StopSignal;

// Installs the handlers; RestoreStopSignals puts back what was there.
void CatchStopSignals();
void RestoreStopSignals();
inline bool StopRequested() { return StopSignal.load(std::memory_order_relaxed) != 0; }
// "SIGINT", "SIGTERM" or "SIGHUP".
const char* StopSignalName(int signal_number);
// After the run has cleaned up: when a stop signal came and the run failed,
// ends the process by that signal (its default action) and returns 128 + its
// number should it come back; otherwise returns status. One that came after
// the output was complete changes nothing.
int EndByStopSignal(int status);
