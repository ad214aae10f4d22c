// The encoder process on POSIX systems: a pipe, posix_spawn and waitpid.
#include "shell/encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "files/file_io.h"

extern char** environ;

namespace {

void SleepMs(long ms) {
    timespec t = {0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

}  // namespace

const char* EncoderInstallHint() { return "Debian package ffmpeg"; }

bool FindEncoderProgram(std::string* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start);
        candidate = (candidate.empty() ? "." : candidate) + "/ffmpeg";
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            *program = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool EncoderStart(const std::string& program, const EncoderJob& job, EncoderProcess* e, std::string* error) {
    std::vector<std::string> args = EncoderArguments(program, job);

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // Our end does not block, so that the frame writes can give up on a signal.
    fcntl(pipe_fds[1], F_SETFL, fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);
    // A frame is up to 9.7 MB: a pipe of 1 MB (the most Linux grants without
    // privileges) rather than 64 KB wakes each side a sixteenth as often.
    // Where the system says no, the default pipe does the same work, slower.
    fcntl(pipe_fds[1], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);  // the copy on 0 stays open in ffmpeg
    // Its messages go to a file of its own, to be passed on when it has ended:
    // so the program knows whether it gave a reason.
    FILE* messages = std::tmpfile();
    if (messages) {
        e->messages = fcntl(fileno(messages), F_DUPFD_CLOEXEC, 3);
        std::fclose(messages);
    }
    if (e->messages >= 0) posix_spawn_file_actions_adddup2(&actions, int(e->messages), 2);
    // ffmpeg gets SIGPIPE back at its default and no blocked signals; the stop
    // signals keep what they had when the program started (caught ones are reset
    // by the exec, ignored ones stay ignored).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    if (r != 0) {
        close(pipe_fds[1]);
        if (e->messages >= 0) close(int(e->messages));
        e->messages = -1;
        *error = "cannot start '" + program + "': " + std::strerror(r);
        return false;
    }
    e->process = pid;
    e->input = pipe_fds[1];
    return true;
}

bool EncoderFinish(EncoderProcess* e, const std::atomic<int>& stop) {
    if (e->input >= 0) close(int(e->input));
    e->input = -1;
    if (e->process <= 0) return false;
    const pid_t pid = pid_t(e->process);
    int status = 0;
    bool ended = false;
    int since_term_ms = -1;  // -1: not sent yet
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        ended = r == pid;
        if (ended || (r < 0 && errno != EINTR)) break;
        if (stop.load() != 0 && since_term_ms < 0) {
            kill(pid, SIGTERM);
            since_term_ms = 0;
        } else if (since_term_ms >= 1000) {
            kill(pid, SIGKILL);
        }
        SleepMs(10);
        if (since_term_ms >= 0) since_term_ms += 10;
    }
    e->process = -1;
    if (ended) e->status = status;
    return ended && stop.load() == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string EncoderMessages(EncoderProcess* e) {
    constexpr off_t kMostBytes = 65536;
    std::string text;
    if (e->messages < 0) return text;
    const int fd = int(e->messages);
    const off_t size = lseek(fd, 0, SEEK_END);
    const off_t from = size > kMostBytes ? size - kMostBytes : 0;
    if (size > 0) {
        text.resize(size_t(size - from));
        const ssize_t n = pread(fd, text.data(), text.size(), from);
        text.resize(n > 0 ? size_t(n) : 0);
    }
    close(fd);
    e->messages = -1;
    return text;
}

std::string EncoderEnding(const EncoderProcess& e) {
    if (e.status >= 0 && WIFEXITED(e.status)) return "status " + std::to_string(WEXITSTATUS(e.status));
    if (e.status >= 0 && WIFSIGNALED(e.status)) return "signal " + std::to_string(WTERMSIG(e.status));
    return "an unknown way";
}
