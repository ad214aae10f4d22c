/*
 * Gives the platform layer four Windows services: the caller's thread id, a raised thread
 * priority, a guard that points the standard error at NUL for its lifetime, and a terminal check.
 */
#include "platform/os.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

uint64_t OsCurrentThreadId() { return uint64_t(GetCurrentThreadId()); }

void OsRaiseThreadPriority(uint64_t thread_id) {
    // Opening the thread fails without the set-information right or once the thread is gone. In
    // that case the priority stays as it was.
    HANDLE thread = OpenThread(THREAD_SET_INFORMATION, FALSE, DWORD(thread_id));
    if (!thread) return;
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    CloseHandle(thread);
}

OsQuietStderr::OsQuietStderr() {
    std::fflush(stderr);
    const int null_fd = _open("NUL", _O_WRONLY);
    if (null_fd < 0) return;
    // Redirects only once a copy of fd 2 exists, so the destructor can restore it.
    saved = _dup(2);
    if (saved >= 0) _dup2(null_fd, 2);
    _close(null_fd);
}

OsQuietStderr::~OsQuietStderr() {
    if (saved < 0) return;
    // Flushes so text buffered while quiet is written to NUL, before fd 2 goes back.
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(saved);
}

bool OsStderrIsTerminal() { return _isatty(2) != 0; }
