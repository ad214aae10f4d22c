/*
 * Writes program outputs so that a named file is replaced only once its new contents are complete:
 * data goes to a temporary file in the target's folder, which is synced, closed and renamed over
 * the target. MakePlan first decides whether the path is instead written in place: "-", a device
 * or pipe, or a link into /proc. The calls on one OutputFile run in order: OutputOpen, then
 * OutputWrite or OutputWriteAt, then OutputCommit (OutputFinish followed by OutputPlace); a
 * failure in any of them calls OutputAbandon, which closes the descriptor and removes the
 * temporary. The same plan is reused to check an output ahead of time, to move an already finished
 * file into place, and to commit several outputs with no rename until all are written. Bounded
 * reads, PNG encoding into memory, and a wrapper that turns a tool's exceptions into exit status 1
 * complete the file.
 */
#include "shell/file_io.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

// Hop limit for FollowLinks; reaching it makes the walk fail with ELOOP, so a cycle of links ends
// there.
constexpr int kMostLinks = 40;  // as the kernel's own limit on a path's links

// Quotes inside the path are left as they are.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// error is an errno value, turned into text by strerror.
std::string CannotWrite(const std::string& path, int error) {
    return "cannot write " + Quoted(path) + ": " + std::strerror(error);
}

// Examples: "a/b/c" gives "a/b", "/c" gives "/", "c" gives ".", and "a/" gives "a".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where an output goes, worked out before anything is opened.
struct Plan {
    // Set for "-", for an existing file that is not regular, and for a link into /proc: the bytes
    // go through the named path itself, not through a temporary renamed over it.
    bool in_place = false;
    bool existed = false;  // a regular file is replaced: its mode and owner are kept
    // The path after following links; the temporary is made in its folder and renamed to it. It
    // stays empty for "-".
    std::string target;
    // Filled by stat of the named path, following links; it is meaningful only when existed is
    // true.
    struct stat old = {};
};

// Follows symbolic links one by one, so that a dangling link names the file to
// create. A link into /proc (as /dev/stdout and /dev/fd/N are) leads to a file
// the process already has open: *own_descriptor is set and the walk stops.
bool FollowLinks(const std::string& path, std::string* resolved, bool* own_descriptor, int* error) {
    std::string at = path;
    for (int hops = 0; hops < kMostLinks; ++hops) {
        struct stat st;
        // lstat does not follow the link, so each hop is seen; ENOENT means this name does not
        // exist yet and is the file to create.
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
        // A result that fills the whole buffer may be cut short, so it is treated as ENAMETOOLONG.
        if (n < 0 || size_t(n) >= link.size()) {
            *error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        link.resize(size_t(n));
        // Both the name being looked at and the link's text are checked, so /dev/fd/1 pointing at
        // /proc/self/fd/1 stops here.
        if (at.rfind("/proc/", 0) == 0 || link.rfind("/proc/", 0) == 0) {
            *own_descriptor = true;
            *resolved = at;
            return true;
        }
        // A relative link is read from the link's own folder: "/a/b" holding "c" leads to "/a/c".
        at = link[0] == '/' ? link : FolderOf(at) + "/" + link;
    }
    *error = ELOOP;
    return false;
}

// Returns false with a message for "", for a folder, or for a name that cannot be looked up;
// otherwise fills *plan without opening or creating anything.
bool MakePlan(const std::string& path, Plan* plan, std::string* error) {
    if (path == "-") {
        plan->in_place = true;
        return true;
    }
    if (path.empty()) {
        *error = "the output needs a file name";
        return false;
    }
    bool own_descriptor = false;
    int failure = 0;
    if (!FollowLinks(path, &plan->target, &own_descriptor, &failure)) {
        *error = CannotWrite(path, failure);
        return false;
    }
    struct stat st;
    // stat follows links; a dangling link fails here with ENOENT, and the file is then created at
    // the resolved target.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = Quoted(path) + " is a folder";
            return false;
        }
        plan->in_place = own_descriptor || !S_ISREG(st.st_mode);
        plan->existed = true;
        plan->old = st;
        return true;
    }
    // A /proc name that does not exist cannot be created, so it is an error, not a new file.
    if (errno == ENOENT && !own_descriptor) return true;
    *error = CannotWrite(path, errno);
    return false;
}

// lseek fails on pipes, sockets and terminals, so those are not seekable.
bool Seekable(int fd) {
    if (::lseek(fd, 0, SEEK_CUR) < 0) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && !(flags & O_APPEND);  // an appending file ignores positions
}

// A new name in the folder: ".tmp" and six letters or digits, short enough that
// a target name at the file system's limit still has room beside it.
int CreateTemporary(const std::string& folder, std::string* name) {
    // The counter makes two calls in the same nanosecond differ; it is atomic so threads do not
    // share a value.
    static std::atomic<uint32_t> counter{0};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        uint32_t x = uint32_t(now.tv_nsec) ^ (uint32_t(::getpid()) * 2654435761u) ^
                     (counter.fetch_add(1) * 0x9E3779B9u);
        std::string leaf = ".tmp";
        for (int i = 0; i < 6; ++i) {
            // One linear congruential step per letter; the higher bits, taken modulo 62, pick one
            // of the 62 characters in kLetters.
            x = x * 1664525u + 1013904223u;
            leaf += kLetters[(x >> 16) % 62];
        }
        *name = (folder == "/" ? "" : folder) + "/" + leaf;
        // 0666 through the umask: the mode a new file gets.
        const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes an existing name fail with EEXIST instead of being opened, which leads to
        // another attempt; any other failure returns -1 with errno left for the caller.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // All 100 names were taken.
    errno = EEXIST;
    return -1;
}

// Always returns false, so callers can return its result directly.
bool Fail(OutputFile* out, const std::string& reason, std::string* error) {
    *error = reason;
    OutputAbandon(out);
    return false;
}

}  // namespace

// Returns an empty string when the output looks writable, or a message; nothing is created.
std::string OutputCheck(const std::string& path) {
    Plan plan;
    std::string error;
    if (!MakePlan(path, &plan, &error)) return error;
    if (plan.in_place) {
        if (path != "-" && ::access(path.c_str(), W_OK) != 0) return CannotWrite(path, errno);
        return std::string();
    }
    // The folder of the resolved target, because that is where OutputOpen will create the
    // temporary.
    const std::string folder = FolderOf(plan.target);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "no such folder for " + Quoted(path);
    if (::access(folder.c_str(), W_OK) != 0) return "cannot write into the folder of " + Quoted(path);
    return std::string();
}

// Every call starts from a fresh OutputFile, so later cleanup sees only what this call opened.
bool OutputOpen(OutputFile* out, const std::string& path, std::string* error) {
    *out = OutputFile{};
    out->path = path;
    Plan plan;
    if (!MakePlan(path, &plan, error)) return false;
    out->in_place = plan.in_place;
    if (path == "-") {
        // Standard output is used as it is and is never closed by OutputFinish or OutputAbandon.
        out->fd = STDOUT_FILENO;
        out->seekable = Seekable(out->fd);
        return true;
    }
    if (plan.in_place) {
        // A regular file here is one the process already holds (/dev/stdout):
        // it starts again from empty, as a shell's redirection would make it.
        const int truncate = S_ISREG(plan.old.st_mode) ? O_TRUNC : 0;
        // No O_CREAT: the file exists. O_NOCTTY keeps a terminal from becoming the controlling
        // terminal.
        out->fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | truncate);
        if (out->fd < 0) {
            *error = CannotWrite(path, errno);
            return false;
        }
        out->seekable = Seekable(out->fd);
        return true;
    }
    out->target = plan.target;
    // The temporary sits beside the target, so the final rename stays on one file system and
    // replaces the target in a single step.
    out->fd = CreateTemporary(FolderOf(plan.target), &out->temp_path);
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
        // Done after fchown, since a change of owner can clear the set-user-ID and set-group-ID
        // bits; 07777 keeps those, the sticky bit and the permissions.
        if (::fchmod(out->fd, plan.old.st_mode & 07777) != 0) return Fail(out, CannotWrite(path, errno), error);
    }
    return true;
}

// When not null, a nonzero value makes OutputWrite stop with an error before its next write.
const std::atomic<int>* OutputInterruptFlag = nullptr;

// Writes every byte at the descriptor's position, continuing after partial writes.
bool OutputWrite(OutputFile* out, const void* data, size_t size, std::string* error) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // A signal ends a blocked write early: with EINTR, or with a part written.
        if (OutputInterruptFlag && OutputInterruptFlag->load(std::memory_order_relaxed) != 0)
            return Fail(out, "interrupted while writing " + Quoted(out->path), error);
        const ssize_t n = ::write(out->fd, bytes, size);
        // Retried from the loop's top, so the interrupt flag is looked at again first.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor that does not block (a pipe to a program) is full:
            // wait for room, looking at the interrupt flag every 100 ms.
            pollfd room = {out->fd, POLLOUT, 0};
            ::poll(&room, 1, 100);
            continue;
        }
        // A write of zero bytes is reported as EIO rather than tried forever.
        if (n <= 0) return Fail(out, CannotWrite(out->path, n == 0 ? EIO : errno), error);
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// pwrite leaves the descriptor's position alone; after a partial write of 200 of 300 bytes at
// offset 100, the rest goes at offset 300. The interrupt flag is not checked here.
bool OutputWriteAt(OutputFile* out, uint64_t offset, const void* data, size_t size, std::string* error) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(out->fd, bytes, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(out, CannotWrite(out->path, n == 0 ? EIO : errno), error);
        bytes += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// The descriptor is marked closed before closing, so a second call or OutputAbandon does not close
// it again; temp_path is kept for OutputPlace or OutputAbandon.
bool OutputFinish(OutputFile* out, std::string* error) {
    if (out->fd < 0) return true;
    const int fd = out->fd;
    out->fd = -1;
    if (fd == STDOUT_FILENO) return true;  // the standard output stays open
    // A file system may report a full disk only when the data reaches it.
    if (!out->in_place && ::fsync(fd) != 0) {
        const int failure = errno;
        ::close(fd);
        return Fail(out, CannotWrite(out->path, failure), error);
    }
    // An EINTR from close is not counted as a failure.
    if (::close(fd) != 0 && errno != EINTR) return Fail(out, CannotWrite(out->path, errno), error);
    return true;
}

bool OutputPlace(OutputFile* out, std::string* error) {
    // No temporary means the output was written in place and is already where it belongs.
    if (out->temp_path.empty()) return true;
    if (::rename(out->temp_path.c_str(), out->target.c_str()) != 0)
        return Fail(out, CannotWrite(out->path, errno), error);
    // Cleared so that a later OutputAbandon does not unlink the file now at the target.
    out->temp_path.clear();
    return true;
}

// OutputPlace runs only when OutputFinish succeeded.
bool OutputCommit(OutputFile* out, std::string* error) { return OutputFinish(out, error) && OutputPlace(out, error); }

// Can be called at any stage and more than once: it closes what is still open and unlinks a
// temporary not yet renamed.
void OutputAbandon(OutputFile* out) {
    if (out->fd >= 0 && out->fd != STDOUT_FILENO) ::close(out->fd);
    out->fd = -1;
    if (!out->temp_path.empty()) ::unlink(out->temp_path.c_str());
    out->temp_path.clear();
}

// Creates an empty file and closes it, returning its name; a file left there can later be moved to
// path with OutputPlaceFinished, which renames it when it sits in the target's folder.
bool OutputScratchFile(const std::string& path, std::string* scratch, std::string* error) {
    Plan plan;
    if (!MakePlan(path, &plan, error)) return false;
    // Beside the file the output replaces, so that it can be renamed into place;
    // beside the name itself for an output written in place.
    const std::string folder = plan.in_place ? FolderOf(path) : FolderOf(plan.target);
    const int fd = CreateTemporary(folder, scratch);
    if (fd < 0) {
        *error = "cannot make a temporary file in the folder of " + Quoted(path) + ": " + std::strerror(errno);
        scratch->clear();
        return false;
    }
    ::close(fd);
    return true;
}

// contents is read at the same indexes as paths. Every output is written and synced before any is
// renamed; if a rename fails, the remaining temporaries are removed, while outputs already renamed
// stay in place.
bool OutputSetCommit(const OutputSet& set, std::string* error) {
    std::vector<OutputFile> outs(set.paths.size());
    auto abandon_all = [&] {
        for (OutputFile& o : outs) OutputAbandon(&o);
    };
    for (size_t i = 0; i < outs.size(); ++i) {
        const std::vector<uint8_t>& bytes = set.contents[i];
        if (!OutputOpen(&outs[i], set.paths[i], error) || !OutputWrite(&outs[i], bytes.data(), bytes.size(), error) ||
            !OutputFinish(&outs[i], error)) {
            abandon_all();
            return false;
        }
    }
    for (OutputFile& o : outs)
        if (!OutputPlace(&o, error)) {
            abandon_all();
            return false;
        }
    return true;
}

bool OutputPlaceFinished(const std::string& finished, const std::string& path, std::string* error) {
    Plan plan;
    if (!MakePlan(path, &plan, error)) return false;
    struct stat made, folder;
    // Folders are compared by device and inode, so two spellings of one folder count as the same.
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
        return true;
    }
    // Otherwise the finished file is copied through an ordinary output in chunks of 1 MiB.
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
        // Ends the copy at end of file, or after a read error has already abandoned the output.
        if (n <= 0) break;
        ok = OutputWrite(&out, buffer.data(), size_t(n), error);
    }
    ::close(in);
    if (!ok || !OutputCommit(&out, error)) return false;
    ::unlink(finished.c_str());
    return true;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error) {
    OutputFile out;
    return OutputOpen(&out, path, error) && OutputWrite(&out, data, size, error) && OutputCommit(&out, error);
}

// Rows are packed with no padding and 8 bits per channel; 1 channel is gray and any other value
// RGB. Row y starts at y times width times channels: for a width of 10 in RGB, row 2 starts at
// byte 60.
bool EncodePng(int width, int height, int channels, const uint8_t* pixels, std::vector<uint8_t>* encoded) {
    encoded->clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // libpng jumps back here on an error; *encoded may then hold part of a stream.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // The write callback appends each block to the vector; no flush function is given.
    png_set_write_fn(
        png, encoded,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * size_t(width) * size_t(channels)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
              std::string* error) {
    std::vector<uint8_t> encoded;
    if (!EncodePng(width, height, channels, pixels, &encoded)) {
        *error = "cannot encode the picture for " + Quoted(path);
        return false;
    }
    return WriteWholeFile(path, encoded, error);
}

namespace {

// limit is in bytes. A regular file whose size is over the limit is rejected before any reading;
// other files, such as pipes, are measured as they are read.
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
        // contents never exceeds limit, so the subtraction cannot wrap: with limit 100 and 90
        // bytes held, a read of 20 sets too_large.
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

// Any exception from body prints a message prefixed with name and gives exit status 1.
int RunTool(const char* name, int (*body)(int, char**), int argc, char** argv) {
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", name);
    }
    return 1;
}
