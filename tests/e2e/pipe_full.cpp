// Whether a process's input pipe is full: exits 0 when the pipe open as
// descriptor FD of process PID has no room left for another page, 1 while it
// has, 2 when it cannot tell (no such process or descriptor, or no pipe). Lets
// a test wait until a writer into a reader that never reads is held up.
// Usage: pipe_full PID FD
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pipe_full PID FD\n");
        return 2;
    }
    const std::string path = std::string("/proc/") + argv[1] + "/fd/" + argv[2];
    // One more reader of the same pipe, which reads nothing. Non-blocking, so
    // that the open does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 2;
    int queued = 0;
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    const bool known = capacity > 0 && ::ioctl(fd, FIONREAD, &queued) == 0;
    ::close(fd);
    if (!known) return 2;
    return capacity - queued < ::sysconf(_SC_PAGESIZE) ? 0 : 1;
}
