// The operating system's own services beyond the drivers, for the platform's
// common half and the program's shell: one implementation per system
// (os_posix.cpp, os_windows.cpp), chosen by the build.
#pragma once

#include <cstdint>

// The calling thread, as OsRaiseThreadPriority takes it.
uint64_t OsCurrentThreadId();
// Raises a thread's priority as far as the program is allowed; without the
// right to it the thread keeps the normal priority.
void OsRaiseThreadPriority(uint64_t thread_id);

// Sends the standard error nowhere while libraries probe devices noisily, and
// back again: the program says in its own words what it found.
struct OsQuietStderr {
    OsQuietStderr();
    ~OsQuietStderr();
    OsQuietStderr(const OsQuietStderr&) = delete;
    OsQuietStderr& operator=(const OsQuietStderr&) = delete;
    int saved = -1;
};

// Whether the standard error is a terminal (progress is then redrawn in place).
bool OsStderrIsTerminal();
