// The output helper on POSIX systems: descriptors, links, renames and locks.
#include "files/file_io.h"
#include "files/file_io_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on a path's links

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string CannotWrite(const std::string& path, int error) {
    return "cannot write " + Quoted(path) + ": " + std::strerror(error);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where an output goes, worked out before anything is opened.
struct Plan {
    bool in_place = false;
    bool existed = false;  // a regular file is replaced: its mode and owner are kept
    int own_fd = -1;       // the program's own descriptor it names (-, /dev/fd/N), written through
    std::string target;
    struct stat old = {};
};

// The descriptor N when `path` is one of the program's own, /dev/fd/N or
// /proc/self/fd/N (its folder leads to /proc/PID/fd of this process); else -1.
int OwnDescriptorOf(const std::string& path) {
    const std::string leaf = LeafOf(path);
    if (leaf.empty() || leaf.size() > 9 || leaf.find_first_not_of("0123456789") != std::string::npos) return -1;
    char folder[4096];
    if (!::realpath(FolderOf(path).c_str(), folder)) return -1;
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
    const std::string at = folder;
    const bool ours = at == own + "fd" ||
                      (at.rfind(own + "task/", 0) == 0 && at.size() > 3 && at.compare(at.size() - 3, 3, "/fd") == 0);
    return ours ? std::atoi(leaf.c_str()) : -1;
}

// Follows symbolic links one by one, so that a dangling link names the file to
// create. A name of one of the program's own descriptors (/dev/stdout and
// /dev/fd/N lead to /proc/self/fd/N) sets *own_fd and stops the walk; another
// link into /proc leads to a file already open elsewhere: *proc_link is set.
bool FollowLinks(const std::string& path, std::string* resolved, int* own_fd, bool* proc_link, int* error) {
    std::string at = path;
    for (int hops = 0; hops < kMostLinks; ++hops) {
        *own_fd = OwnDescriptorOf(at);
        if (*own_fd >= 0) {
            *resolved = at;
            return true;
        }
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *error = errno;
                return false;
            }
            *resolved = at;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *resolved = at;
            return true;
        }
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size()) {
            *error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        link.resize(size_t(n));
        if (at.rfind("/proc/", 0) == 0 || link.rfind("/proc/", 0) == 0) {
            *proc_link = true;
            *resolved = at;
            return true;
        }
        at = link[0] == '/' ? link : FolderOf(at) + "/" + link;
    }
    *error = ELOOP;
    return false;
}

bool MakePlan(const std::string& path, Plan* plan, std::string* error) {
    if (path.empty()) {
        *error = "the output needs a file name";
        return false;
    }
    bool proc_link = false;
    int failure = 0;
    if (path == "-") {
        plan->own_fd = STDOUT_FILENO;
    } else if (!FollowLinks(path, &plan->target, &plan->own_fd, &proc_link, &failure)) {
        *error = CannotWrite(path, failure);
        return false;
    }
    if (plan->own_fd >= 0) {
        // Written through the descriptor, at its offset, whatever it leads to
        // (a file of the caller's, a deleted one, a pipe); it must be open for writing.
        plan->in_place = true;
        const int flags = ::fcntl(plan->own_fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(plan->own_fd, &plan->old) != 0) {
            *error = CannotWrite(path, EBADF);
            return false;
        }
        if (S_ISDIR(plan->old.st_mode)) {
            *error = Quoted(path) + " is a folder";
            return false;
        }
        return true;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = Quoted(path) + " is a folder";
            return false;
        }
        plan->in_place = proc_link || !S_ISREG(st.st_mode);
        plan->existed = true;
        plan->old = st;
        // A file we may not write is not replaced behind its back: refused as
        // the shell's > refuses it (root may, as there).
        if (!plan->in_place && ::access(path.c_str(), W_OK) != 0 && errno != ENOENT) {
            *error = CannotWrite(path, errno);
            return false;
        }
        return true;
    }
    if (errno == ENOENT && !proc_link) return true;
    *error = CannotWrite(path, errno);
    return false;
}

bool Seekable(int fd) {
    if (::lseek(fd, 0, SEEK_CUR) < 0) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && !(flags & O_APPEND);  // an appending file ignores positions
}

// The start of the temporaries of an output named `leaf`: ".LEAF.tmp", the
// name cut so that six more letters fit in a file system's 255 bytes.
std::string TemporaryPrefix(const std::string& leaf) {
    constexpr size_t kMostLeafBytes = 255 - 11;
    return "." + leaf.substr(0, kMostLeafBytes) + ".tmp";
}

// Removes the temporaries that runs for the same output left when they were
// killed: a temporary in use is locked by its run, and the lock goes with the
// process. Only regular files of ours, with exactly the name such a run makes.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = (folder == "/" ? "" : folder) + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// A new temporary in the folder for an output named `leaf`: ".LEAF.tmp" and six
// letters or digits, locked for as long as its descriptor is open. Stale ones of
// the same output go first.
int CreateTemporary(const std::string& folder, const std::string& leaf, std::string* name) {
    static std::atomic<uint32_t> counter{0};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string prefix = TemporaryPrefix(leaf);
    RemoveStaleTemporaries(folder, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        uint32_t x = uint32_t(now.tv_nsec) ^ (uint32_t(::getpid()) * 2654435761u) ^
                     (counter.fetch_add(1) * 0x9E3779B9u);
        std::string candidate = prefix;
        for (int i = 0; i < 6; ++i) {
            x = x * 1664525u + 1013904223u;
            candidate += kLetters[(x >> 16) % 62];
        }
        *name = (folder == "/" ? "" : folder) + "/" + candidate;
        // 0666 through the umask: the mode a new file gets.
        const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return fd;
        // Another run's clean-up may have taken it between the creation and the
        // lock: then the name no longer leads to it, and another name is tried.
        struct stat held, named;
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(name->c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The scratch files handed out, each with the descriptor that holds its lock.
std::vector<std::pair<std::string, int>> g_scratch_locks;

bool HeldScratch(const std::string& path) {
    for (const auto& [scratch, fd] : g_scratch_locks)
        if (scratch == path) return true;
    return false;
}

void ReleaseScratch(const std::string& scratch) {
    for (auto it = g_scratch_locks.begin(); it != g_scratch_locks.end(); ++it)
        if (it->first == scratch) {
            ::close(it->second);
            g_scratch_locks.erase(it);
            return;
        }
}

}  // namespace

std::string OutputProblem(const std::string& path) {
    Plan plan;
    std::string error;
    if (!MakePlan(path, &plan, &error)) return error;
    if (plan.in_place) {
        if (plan.own_fd < 0 && ::access(path.c_str(), W_OK) != 0) return CannotWrite(path, errno);
        return std::string();
    }
    const std::string folder = FolderOf(plan.target);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "no such folder for " + Quoted(path);
    if (::access(folder.c_str(), W_OK) != 0) return "cannot write into the folder of " + Quoted(path);
    return std::string();
}

FileIdentity IdentityOf(const std::string& path, bool output) {
    FileIdentity id;
    struct stat st;
    int own_fd = path == "-" ? (output ? STDOUT_FILENO : STDIN_FILENO) : -1;
    bool proc_link = false;
    int failure = 0;
    std::string target = path;
    if (own_fd < 0 && output && !FollowLinks(path, &target, &own_fd, &proc_link, &failure)) return id;
    if (own_fd < 0 && !output) own_fd = OwnDescriptorOf(path);
    const bool found = own_fd >= 0 ? ::fstat(own_fd, &st) == 0 : ::stat(path.c_str(), &st) == 0;
    if (found) {
        id.comparable = S_ISREG(st.st_mode);
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    if (errno != ENOENT || !output || own_fd >= 0 || proc_link) return id;
    char folder[4096];
    id.comparable = true;
    id.place = (::realpath(FolderOf(target).c_str(), folder) ? std::string(folder) : FolderOf(target)) + "/" +
               LeafOf(target);
    return id;
}

bool OutputOpen(OutputFile* out, const std::string& path, std::string* error) {
    *out = OutputFile{};
    out->path = path;
    if (HeldScratch(path)) {
        // One of our scratch files (a sound track for the encoder): written in
        // place, so that the file our lock holds stays the one at the name.
        out->fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (out->fd < 0) {
            *error = CannotWrite(path, errno);
            return false;
        }
        out->in_place = out->seekable = true;
        return true;
    }
    Plan plan;
    if (!MakePlan(path, &plan, error)) return false;
    out->in_place = plan.in_place;
    out->reader_may_go = plan.in_place;
    if (plan.own_fd >= 0) {
        // A copy of the descriptor: closing it leaves the caller's open, and
        // positioned writes count from where the descriptor stood.
        out->fd = ::fcntl(plan.own_fd, F_DUPFD_CLOEXEC, 3);
        if (out->fd < 0) {
            *error = CannotWrite(path, errno);
            return false;
        }
        out->seekable = Seekable(out->fd);
        if (out->seekable) out->base = uint64_t(::lseek(out->fd, 0, SEEK_CUR));
        return true;
    }
    if (plan.in_place) {
        // A regular file here is one the process already holds (/dev/stdout):
        // it starts again from empty, as a shell's redirection would make it.
        const int truncate = S_ISREG(plan.old.st_mode) ? O_TRUNC : 0;
        out->fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | truncate);
        if (out->fd < 0) {
            *error = CannotWrite(path, errno);
            return false;
        }
        out->seekable = Seekable(out->fd);
        return true;
    }
    out->target = plan.target;
    out->fd = CreateTemporary(FolderOf(plan.target), LeafOf(plan.target), &out->temp_path);
    if (out->fd < 0) {
        *error = CannotWrite(path, errno);
        out->temp_path.clear();
        return false;
    }
    out->seekable = true;
    if (plan.existed) {
        // The replacement takes the old file's owner (when allowed) and mode.
        if (plan.old.st_uid != ::geteuid() || plan.old.st_gid != ::getegid())
            (void)!::fchown(out->fd, plan.old.st_uid, plan.old.st_gid);
        if (::fchmod(out->fd, plan.old.st_mode & 07777) != 0) return AbandonWith(out, CannotWrite(path, errno), error);
    }
    return true;
}

const std::atomic<int>* OutputInterruptFlag = nullptr;
std::atomic<bool> OutputEndsOnClosedPipe{false};

namespace {

// The reader of an output has gone: the program ends as a Unix tool does, by
// SIGPIPE, once the scratch files it holds are gone.
[[noreturn]] void EndByClosedPipe() {
    for (const auto& [scratch, fd] : g_scratch_locks) ::unlink(scratch.c_str());
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGPIPE, &fallback, nullptr);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);
}

}  // namespace

bool OutputWrite(OutputFile* out, const void* data, size_t size, std::string* error) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // A signal ends a blocked write early: with EINTR, or with a part written.
        if (OutputInterruptFlag && OutputInterruptFlag->load(std::memory_order_relaxed) != 0)
            return AbandonWith(out, "interrupted while writing " + Quoted(out->path), error);
        const ssize_t n = ::write(out->fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor that does not block (a pipe to a program) is full:
            // wait for room, looking at the interrupt flag every 100 ms.
            pollfd room = {out->fd, POLLOUT, 0};
            ::poll(&room, 1, 100);
            continue;
        }
        if (n < 0 && errno == EPIPE && out->reader_may_go && OutputEndsOnClosedPipe.load()) EndByClosedPipe();
        if (n <= 0) return AbandonWith(out, CannotWrite(out->path, n == 0 ? EIO : errno), error);
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool OutputWriteAt(OutputFile* out, uint64_t offset, const void* data, size_t size, std::string* error) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(out->fd, bytes, size, off_t(out->base + offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AbandonWith(out, CannotWrite(out->path, n == 0 ? EIO : errno), error);
        bytes += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool OutputFinish(OutputFile* out, std::string* error) {
    if (out->fd < 0) return true;
    const int fd = out->fd;
    out->fd = -1;
    // A file system may report a full disk only when the data reaches it.
    if (!out->in_place && ::fsync(fd) != 0) {
        const int failure = errno;
        ::close(fd);
        return AbandonWith(out, CannotWrite(out->path, failure), error);
    }
    if (::close(fd) != 0 && errno != EINTR) return AbandonWith(out, CannotWrite(out->path, errno), error);
    return true;
}

bool OutputPlace(OutputFile* out, std::string* error) {
    if (out->temp_path.empty()) return true;
    if (::rename(out->temp_path.c_str(), out->target.c_str()) != 0)
        return AbandonWith(out, CannotWrite(out->path, errno), error);
    out->temp_path.clear();
    return true;
}

void OutputAbandon(OutputFile* out) {
    if (out->fd >= 0) ::close(out->fd);
    out->fd = -1;
    if (!out->temp_path.empty()) ::unlink(out->temp_path.c_str());
    out->temp_path.clear();
}

bool OutputScratchFile(const std::string& path, std::string* scratch, std::string* error) {
    Plan plan;
    if (!MakePlan(path, &plan, error)) return false;
    // Beside the file the output replaces, so that it can be renamed into place;
    // beside the name itself for an output written in place.
    const std::string& named = plan.in_place ? path : plan.target;
    const int fd = CreateTemporary(FolderOf(named), LeafOf(named), scratch);
    if (fd < 0) {
        *error = "cannot make a temporary file in the folder of " + Quoted(path) + ": " + std::strerror(errno);
        scratch->clear();
        return false;
    }
    g_scratch_locks.emplace_back(*scratch, fd);  // the lock is held until it is placed or removed
    return true;
}

void OutputScratchRemove(const std::string& scratch) {
    ::unlink(scratch.c_str());
    ReleaseScratch(scratch);
}

bool OutputPlaceFinished(const std::string& finished, const std::string& path, std::string* error) {
    Plan plan;
    if (!MakePlan(path, &plan, error)) return false;
    struct stat made, folder;
    const bool same_folder = !plan.in_place && ::stat(FolderOf(finished).c_str(), &made) == 0 &&
                             ::stat(FolderOf(plan.target).c_str(), &folder) == 0 && made.st_dev == folder.st_dev &&
                             made.st_ino == folder.st_ino;
    if (same_folder) {
        if (plan.existed) {
            if (plan.old.st_uid != ::geteuid() || plan.old.st_gid != ::getegid())
                (void)!::chown(finished.c_str(), plan.old.st_uid, plan.old.st_gid);
            if (::chmod(finished.c_str(), plan.old.st_mode & 07777) != 0) {
                *error = CannotWrite(path, errno);
                return false;
            }
        }
        if (::rename(finished.c_str(), plan.target.c_str()) != 0) {
            *error = CannotWrite(path, errno);
            return false;
        }
        ReleaseScratch(finished);
        return true;
    }
    const int in = ::open(finished.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = std::string("cannot read ") + Quoted(finished) + ": " + std::strerror(errno);
        return false;
    }
    OutputFile out;
    bool ok = OutputOpen(&out, path, error);
    std::vector<uint8_t> buffer(size_t(1) << 20);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::string("cannot read ") + Quoted(finished) + ": " + std::strerror(errno);
            OutputAbandon(&out);
            ok = false;
        }
        if (n <= 0) break;
        ok = OutputWrite(&out, buffer.data(), size_t(n), error);
    }
    ::close(in);
    if (!ok || !OutputCommit(&out, error)) return false;
    OutputScratchRemove(finished);
    return true;
}

namespace {

template <typename Bytes>
bool ReadBounded(const std::string& path, size_t limit, Bytes* contents, std::string* error, const char* limit_name) {
    contents->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto cannot = [&](int failure) {
        *error = "cannot read " + Quoted(path) + ": " + std::strerror(failure);
        return false;
    };
    if (fd < 0) return cannot(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int failure = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return cannot(failure);
    }
    bool too_large = S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit;
    uint8_t buffer[65536];
    while (!too_large) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int failure = errno;
            ::close(fd);
            return cannot(failure);
        }
        if (n == 0) break;
        if (size_t(n) > limit - contents->size()) too_large = true;
        else contents->insert(contents->end(), buffer, buffer + n);
    }
    ::close(fd);
    if (too_large) {
        contents->clear();
        *error = Quoted(path) + " is larger than " +
                 (limit_name ? std::string(limit_name) : std::to_string(limit) + " bytes");
        return false;
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, size_t limit, std::string* contents, std::string* error,
                   const char* limit_name) {
    return ReadBounded(path, limit, contents, error, limit_name);
}

bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>* contents, std::string* error,
                   const char* limit_name) {
    return ReadBounded(path, limit, contents, error, limit_name);
}

void ToolProcessStart(int*, char***) {
    // A file size limit fails the write that meets it (EFBIG), reported as any
    // other write error, instead of ending the program with a temporary left.
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction pipe_action = {};
    ::sigaction(SIGPIPE, nullptr, &pipe_action);
    OutputEndsOnClosedPipe.store(pipe_action.sa_handler != SIG_IGN);
}
