/*
 * Gives the platform layer four POSIX services: the caller's thread id, a raised thread priority,
 * a guard that points the standard error at /dev/null for its lifetime, and a terminal check.
 */
#include "platform/os.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

uint64_t OsCurrentThreadId() { return uint64_t(gettid()); }

// Lowers the thread's nice value (Linux gives each thread its own).
void OsRaiseThreadPriority(uint64_t thread_id) {
    // Asks for nice −10 for that one thread. Without the right to do so, setpriority fails and its
    // result is ignored. An id of 0 is skipped because it would name the caller.
    if (thread_id != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(thread_id), -10);
}

OsQuietStderr::OsQuietStderr() {
    std::fflush(stderr);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    // Saves fd 2 at descriptor 3 or above, close-on-exec, so the saved copy never lands on the
    // standard streams.
    saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    // Redirects only once a copy is saved, so the destructor can always put the original back.
    if (saved >= 0) dup2(null_fd, 2);
    close(null_fd);
}

OsQuietStderr::~OsQuietStderr() {
    if (saved < 0) return;
    // Flushes first so text buffered while quiet goes to /dev/null, not to the restored stream.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
}

bool OsStderrIsTerminal() { return isatty(2) != 0; }
