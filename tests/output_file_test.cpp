// Outputs behave as with every Unix tool: files are replaced whole with their
// mode kept, links followed, devices and FIFOs written in place with their
// errors counted; inputs are read only up to their format's largest size.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/file_io.h"
#include "files/wav_stream.h"

namespace {

// Each test case gets a fresh directory from mkdtemp, so Names() sees only what that case made;
// the destructor removes the directory and everything in it.
struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/output_file_test.XXXXXX";
        // mkdtemp replaces the six X's of the writable array in place and returns it; the result
        // is copied into path before the array goes out of scope.
        path = ::mkdtemp(name);
    }
    // Removal goes through the shell with the path in single quotes; the generated name keeps the
    // path a single argument.
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    // Joins with one slash, so f / "x" gives "<path>/x" and nested leaves such as "real/file.bin"
    // pass through as written.
    std::string operator/(const std::string& leaf) const { return path + "/" + leaf; }
    // Everything in the folder but . and .. (a leftover temporary shows here).
    std::vector<std::string> Names() const {
        // Only the folder's own entries are listed, not those of subfolders; if opendir fails, d
        // is null, the loop never runs and the list is empty.
        std::vector<std::string> names;
        DIR* d = ::opendir(path.c_str());
        while (dirent* e = d ? ::readdir(d) : nullptr)
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        if (d) ::closedir(d);
        // Sorted so that expectations can be written as alphabetical vectors, for example
        // {"link.bin", "real"}.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Reads at most 16 MiB (1 << 24) and drops the error, so a failed read shows up as different text;
// ReadsStopAtTheLimit expects the text to be empty on error.
std::string Slurp(const std::string& path) {
    std::string text, error;
    ReadWholeFile(path, 1 << 24, &text, &error);
    return text;
}

// An ASSERT failing here returns only from Put, not from the calling test.
void Put(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
    ::chmod(path.c_str(), mode);
}

// follow picks stat, which reports the link's target, or lstat, which reports the link itself; on
// failure st stays zeroed, so the mode is 0 and every S_IS check on it is false.
mode_t ModeOf(const std::string& path, bool follow = true) {
    struct stat st = {};
    (follow ? ::stat : ::lstat)(path.c_str(), &st);
    return st.st_mode;
}

// Reads a FIFO to its end on a thread, as a consumer process would.
struct FifoReader {
    std::string got;
    std::thread thread;
    // Opening a FIFO for reading blocks until a writer opens it, so the open and the reads happen
    // on this thread; the loop ends at end of file, once the writer closes.
    explicit FifoReader(const std::string& path) {
        thread = std::thread([this, path] {
            const int fd = ::open(path.c_str(), O_RDONLY);
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, size_t(n));
            ::close(fd);
        });
    }
    // got is read only after join, so the thread has finished appending before the caller sees the
    // text.
    std::string Finish() {
        thread.join();
        return got;
    }
};

// For each case: build the target in a fresh folder, write the payload, then require that success
// matches, that the error is empty exactly when it succeeds, that the error is one line, and
// finally run the case's own check.
TEST(OutputFile, EachKindOfTargetIsReplacedOrWrittenInPlace) {
    // With umask 022 a created file gets 0666 & ~022 = 0644, which the first case expects; the old
    // mask is restored after the loop.
    const mode_t mask = ::umask(022);
    const std::string payload = "new contents\n";
    struct Case {
        const char* what;
        // Makes the target in the folder; returns the name to write to.
        std::function<std::string(const TempFolder&)> make;
        bool succeeds;
        // Checks afterwards; the folder's names other than those made must not grow.
        std::function<void(const TempFolder&, const std::string&)> check;
    };
    const std::vector<Case> cases = {
        {"a new name gets the umask's mode",
         [](const TempFolder& f) { return f / "new.bin"; }, true,
         [&](const TempFolder& f, const std::string& path) {
             EXPECT_EQ(Slurp(path), payload);
             EXPECT_EQ(ModeOf(path) & 0777, 0644u);
             EXPECT_EQ(f.Names(), std::vector<std::string>{"new.bin"});
         }},
        {"an existing file keeps its mode 600",
         [](const TempFolder& f) {
             // The old text is longer than the payload, so if the file were overwritten without
             // being truncated, its tail would remain and the Slurp comparison would fail.
             Put(f / "old.bin", "old contents, longer than the new ones\n", 0600);
             return f / "old.bin";
         },
         true,
         [&](const TempFolder& f, const std::string& path) {
             EXPECT_EQ(Slurp(path), payload);
             EXPECT_EQ(ModeOf(path) & 0777, 0600u);
             EXPECT_EQ(f.Names(), std::vector<std::string>{"old.bin"});
         }},
        {"a symbolic link stays a link and its file is replaced",
         [](const TempFolder& f) {
             ::mkdir((f / "real").c_str(), 0755);
             Put(f / "real/file.bin", "old\n", 0640);
             // The relative target resolves against the link's own folder, so link.bin leads to
             // real/file.bin.
             EXPECT_EQ(::symlink("real/file.bin", (f / "link.bin").c_str()), 0);
             return f / "link.bin";
         },
         true,
         [&](const TempFolder& f, const std::string& path) {
             // lstat shows the name is still a link, so the write went through it rather than
             // replacing the link with a regular file.
             EXPECT_TRUE(S_ISLNK(ModeOf(path, false)));
             EXPECT_EQ(Slurp(f / "real/file.bin"), payload);
             EXPECT_EQ(ModeOf(f / "real/file.bin") & 0777, 0640u);
             EXPECT_EQ(f.Names(), (std::vector<std::string>{"link.bin", "real"}));
         }},
        {"a dangling link names the file to create",
         [](const TempFolder& f) {
             // made.bin does not exist yet, so the write has to create the link's target through
             // the link.
             EXPECT_EQ(::symlink("made.bin", (f / "dangling.bin").c_str()), 0);
             return f / "dangling.bin";
         },
         true,
         [&](const TempFolder& f, const std::string& path) {
             EXPECT_TRUE(S_ISLNK(ModeOf(path, false)));
             EXPECT_EQ(Slurp(f / "made.bin"), payload);
         }},
        {"/dev/null is written in place", [](const TempFolder&) { return std::string("/dev/null"); }, true,
         [](const TempFolder&, const std::string& path) { EXPECT_TRUE(S_ISCHR(ModeOf(path))); }},
        {"/dev/full fails", [](const TempFolder&) { return std::string("/dev/full"); }, false,
         [](const TempFolder&, const std::string& path) { EXPECT_TRUE(S_ISCHR(ModeOf(path))); }},
        {"a folder is refused", [](const TempFolder& f) { return f.path; }, false,
         [](const TempFolder& f, const std::string&) { EXPECT_TRUE(f.Names().empty()); }},
        {"a missing folder is refused", [](const TempFolder& f) { return f / "no/such.bin"; }, false,
         [](const TempFolder& f, const std::string&) { EXPECT_TRUE(f.Names().empty()); }},
        {"a name at the file system's limit has room for the temporary",
         [](const TempFolder& f) { return f / std::string(252, 'n'); }, true,
         [&](const TempFolder& f, const std::string& path) {
             EXPECT_EQ(Slurp(path), payload);
             EXPECT_EQ(f.Names().size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = c.make(folder);
        std::string error;
        // The error text is streamed so that a failed expectation shows why the write failed.
        EXPECT_EQ(WriteWholeFile(path, payload.data(), payload.size(), &error), c.succeeds) << error;
        EXPECT_EQ(error.empty(), c.succeeds) << error;
        // Every error, on success or failure, must fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        c.check(folder, path);
    }
    ::umask(mask);
}

// The program's own descriptors (/dev/fd/N, /proc/self/fd/N) are written
// through, at their offset, whatever they lead to: the caller's later writes
// follow on in the same file, a deleted file gets the bytes, and a descriptor
// that cannot take them fails. Positioned writes (a WAV header) count from where
// the descriptor stood.
TEST(OutputFile, OwnDescriptorsAreWrittenThroughAtTheirOffset) {
    const std::string payload = "PAYLOAD";
    struct Case {
        const char* what;
        const char* name;  // with %d for the descriptor
        bool deleted;
        int open_flags;
        bool succeeds;
    };
    // Only a descriptor opened without write access is expected to fail, with the system's "Bad
    // file descriptor" reason.
    const Case cases[] = {
        {"/dev/fd/N on a file", "/dev/fd/%d", false, O_RDWR, true},
        {"/proc/self/fd/N on a file", "/proc/self/fd/%d", false, O_RDWR, true},
        {"/dev/fd/N on a deleted file", "/dev/fd/%d", true, O_RDWR, true},
        {"/dev/fd/N open for reading only", "/dev/fd/%d", false, O_RDONLY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        Put(folder / "group.bin", "HEAD", 0644);
        // The inode before the write is compared with the one after, to tell a write in place from
        // a replacement.
        struct stat before;
        ::stat((folder / "group.bin").c_str(), &before);
        const int fd = ::open((folder / "group.bin").c_str(), c.open_flags);
        ASSERT_GE(fd, 0);
        ::lseek(fd, 0, SEEK_END);
        // Unlinked after opening: the file lives on only through fd, so the folder must end up
        // empty.
        if (c.deleted) ::unlink((folder / "group.bin").c_str());
        char name[64];
        std::snprintf(name, sizeof name, c.name, fd);
        std::string error;
        OutputFile out;
        const bool ok = OutputOpen(&out, name, &error) && OutputWrite(&out, payload.data(), payload.size(), &error) &&
                        OutputWriteAt(&out, 0, "p", 1, &error) && OutputCommit(&out, &error);
        EXPECT_EQ(ok, c.succeeds) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        if (c.succeeds) {
            // This write succeeding shows the descriptor is still open; its offset has moved past
            // the payload, so TAIL lands after it.
            ASSERT_EQ(::write(fd, "TAIL", 4), 4) << "the caller's descriptor is still open";
            std::string all(64, '\0');
            // pread from 0 does not move the descriptor's offset; a negative result is clamped to
            // 0 before resizing.
            all.resize(size_t(std::max<ssize_t>(0, ::pread(fd, all.data(), all.size(), 0))));
            EXPECT_EQ(all, "HEADpAYLOADTAIL");
        } else {
            EXPECT_NE(error.find("Bad file descriptor"), std::string::npos) << error;
        }
        if (!c.deleted) {
            struct stat after;
            ::stat((folder / "group.bin").c_str(), &after);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a replacement";
        }
        EXPECT_EQ(folder.Names(), c.deleted ? std::vector<std::string>{} : std::vector<std::string>{"group.bin"});
        ::close(fd);
    }
    std::string error;
    // Descriptor 987 is expected not to be open, so the write fails with the same reason as the
    // read-only case.
    EXPECT_FALSE(WriteWholeFile("/dev/fd/987", "x", 1, &error)) << "a descriptor that is not open";
    EXPECT_NE(error.find("Bad file descriptor"), std::string::npos) << error;
}

// An output may not be an input, nor two outputs one file: by device and inode
// for what exists (through links and descriptors), by place for what does not.
TEST(OutputFile, AnOutputThatIsAnInputOrAnotherOutputClashes) {
    TempFolder folder;
    Put(folder / "in.txt", "input", 0644);
    Put(folder / "other.txt", "other", 0644);
    ASSERT_EQ(::symlink("in.txt", (folder / "link.txt").c_str()), 0);
    ASSERT_EQ(::link((folder / "in.txt").c_str(), (folder / "hard.txt").c_str()), 0);
    // Kept open so that the input can also be named as /dev/fd/N.
    const int in_fd = ::open((folder / "in.txt").c_str(), O_RDWR);
    ASSERT_GE(in_fd, 0);
    const std::string in_by_fd = "/dev/fd/" + std::to_string(in_fd);
    const std::string in = folder / "in.txt", out = folder / "out.bin";
    struct Case {
        const char* what;
        std::vector<std::string> inputs, outputs;
        const char* clash;  // part of the reason, or null
    };
    // In "a new output by two names", substr(5) drops "/tmp/", so folder/../<folder name>/out.bin
    // is the same place; out.bin does not exist, so only places can be compared.
    const Case cases[] = {
        {"distinct files", {in}, {out, folder / "out2.bin"}, nullptr},
        {"the input named again", {in}, {in}, "is both an input and an output"},
        {"a link to the input", {in}, {folder / "link.txt"}, "is the input"},
        {"a hard link to the input", {in}, {folder / "hard.txt"}, "is the input"},
        {"the input through a descriptor", {in}, {in_by_fd}, "is the input"},
        {"the input named another way", {in}, {folder.path + "/./in.txt"}, "is the input"},
        {"one output named twice", {}, {out, out}, "is named as two outputs"},
        {"a new output by two names", {}, {out, folder / "../" + folder.path.substr(5) + "/out.bin"},
         "are the same file"},
        {"an existing output twice", {in}, {folder / "other.txt", folder / "other.txt"}, "named as two outputs"},
        {"devices may repeat", {"/dev/null"}, {"/dev/null", "/dev/null"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        const bool fine = OutputClash(c.inputs, c.outputs, &reason);
        EXPECT_EQ(fine, c.clash == nullptr) << reason;
        if (c.clash)
            EXPECT_NE(reason.find(c.clash), std::string::npos) << reason;
        else
            EXPECT_EQ(reason, "");
    }
    ::close(in_fd);
    // The check only inspects names and files, so the input's text is unchanged.
    EXPECT_EQ(Slurp(in), "input");
}

// Runs `body` in a child process (as user nobody when we are root) and returns
// its wait status: what only an ordinary user or a process-wide setting shows.
int InChild(bool as_ordinary_user, const std::function<int()>& body) {
    // _exit in the child skips the atexit handlers and stdio buffers it inherited from the test
    // process by fork.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (as_ordinary_user && ::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(99);
        }
        ::_exit(body());
    }
    // The raw wait status is returned; callers decode it with WIFEXITED or WIFSIGNALED.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A file its owner made read-only is refused as the shell's > refuses it; the
// folder's other files and the file stay as they were.
TEST(OutputFile, AReadOnlyFileIsRefusedToAnOrdinaryUser) {
    TempFolder folder;
    ::chmod(folder.path.c_str(), 01777);  // an ordinary user may make files here
    const std::string kept = folder / "ro444.png";
    Put(kept, "keep me", 0444);
    // When the tests run as root, the file is handed to the account the child switches to, so the
    // child is its owner and still refused.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(kept.c_str(), 65534, 65534), 0);  // nobody's own file
    }
    const int status = InChild(true, [&] {
        std::string error, check;
        // Refusal must come from both paths with one reason: WriteWholeFile fails with "Permission
        // denied", and OutputCheck fails with exactly the same text. The folder is writable, so a
        // replacement by rename would otherwise be possible.
        const bool refused = !WriteWholeFile(kept, "new", 3, &error) && error.find("Permission denied") != std::string::npos &&
                             !OutputCheck(kept, &check) && check == error;
        return refused ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    // 99 is the child's own exit code for failing to switch user.
    ASSERT_NE(WEXITSTATUS(status), 99) << "could not become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was not refused with one reason";
    EXPECT_EQ(Slurp(kept), "keep me");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"ro444.png"});
}

// Temporaries are named after their output; one that a killed run left (no
// longer locked) is removed by the next run of the same output, while one in
// use and those of other outputs stay.
TEST(OutputFile, TemporariesAreNamedAfterTheirOutputAndStaleOnesGo) {
    // The KILLED temporary has no lock, so it is stale; INUSE1 is locked below with flock, and the
    // other output's temporary must be left alone.
    TempFolder folder;
    Put(folder / ".out.bin.tmpKILLED", "left by a killed run", 0644);
    Put(folder / ".out.bin.tmpINUSE1", "another run's", 0644);
    Put(folder / ".other.bin.tmpKILLED", "another output's", 0644);
    const int in_use = ::open((folder / ".out.bin.tmpINUSE1").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(in_use, LOCK_EX), 0);
    OutputFile out;
    std::string error;
    ASSERT_TRUE(OutputOpen(&out, folder / "out.bin", &error)) << error;
    // The folder and its slash are stripped, leaving only the temporary's own name.
    const std::string temp = out.temp_path.substr(folder.path.size() + 1);
    // rfind with position 0 matches only at the start, so this is a starts-with test.
    EXPECT_EQ(temp.rfind(".out.bin.tmp", 0), 0u) << temp;
    // Exactly six characters follow ".tmp" in the name.
    EXPECT_EQ(temp.size(), std::string(".out.bin.tmp").size() + 6);
    ASSERT_TRUE(OutputCommit(&out, &error)) << error;
    // After the commit only the stale temporary of out.bin is gone, and the output's own temporary
    // has become out.bin.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{".other.bin.tmpKILLED", ".out.bin.tmpINUSE1", "out.bin"}));
    ::close(in_use);

    // Scratch files stay locked until placed or removed.
    std::string scratch;
    ASSERT_TRUE(OutputScratchFile(folder / "video.mp4", &scratch, &error)) << error;
    const int probe = ::open(scratch.c_str(), O_RDONLY);
    // flock locks belong to an open file description, so this separate open conflicts with the
    // scratch file's lock even within one process.
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "a scratch file in use is locked";
    ::close(probe);
    OutputScratchRemove(scratch);
    // Removing the scratch file leaves the names as they were before it was made.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{".other.bin.tmpKILLED", ".out.bin.tmpINUSE1", "out.bin"}));
}

// A tool's process: a closed pipe ends it by SIGPIPE, silently, unless SIGPIPE
// was ignored when it started (then one line and status 1); a file size limit
// fails the write with one line and leaves nothing; --help into a full device
// is an error.
TEST(OutputFile, ToolsEndAsUnixToolsOnClosedPipesFileLimitsAndFullOutputs) {
    TempFolder folder;
    // Static so that captureless lambdas, turned into function pointers with unary +, can reach
    // them; the forked child works on its own copy.
    static std::string g_target;
    static int (*g_body)(int, char**);
    struct Case {
        const char* what;
        bool ignore_pipe;
        std::function<void()> setup;  // in the child, before RunTool
        int (*body)(int, char**);
        int signal;                   // the signal it ends by, or 0
        int status;                   // else its status
        const char* message;          // part of what it says on stderr ("" for nothing)
    };
    // With the read end closed, any write to the write end gets EPIPE, or SIGPIPE where that
    // signal is not ignored; 98 marks a pipe that could not be made.
    auto closed_pipe = [] {
        int fds[2];
        if (::pipe(fds) != 0) ::_exit(98);
        ::close(fds[0]);
        g_target = "/dev/fd/" + std::to_string(fds[1]);
    };
    auto write_big = +[](int, char**) {
        // 256 KiB is well over the 64 KiB file size limit of the third case.
        const std::vector<uint8_t> big(256 * 1024, 1);
        std::string error;
        if (WriteWholeFile(g_target, big, &error)) return 0;
        std::fprintf(stderr, "tool: %s\n", error.c_str());
        return 1;
    };
    auto help_out = +[](int, char**) {
        std::printf("Usage: tool\n");
        return 0;
    };
    const Case cases[] = {
        {"a closed pipe", false, closed_pipe, write_big, SIGPIPE, 0, ""},
        {"a closed pipe, SIGPIPE ignored by the caller", true, closed_pipe, write_big, 0, 1, "Broken pipe"},
        {"a file size limit",
         false,
         [&] {
             // Soft and hard limits of 64 KiB; the case expects exit status 1 with "File too
             // large" rather than death by SIGXFSZ.
             rlimit small = {64 * 1024, 64 * 1024};
             ::setrlimit(RLIMIT_FSIZE, &small);
             g_target = folder / "big.bin";
         },
         write_big, 0, 1, "File too large"},
        {"--help into /dev/full", false,
         [] {
             // stdout is buffered, so a write to /dev/full can fail only when the output is
             // flushed; the expected message names the standard output.
             const int full = ::open("/dev/full", O_WRONLY);
             ::dup2(full, STDOUT_FILENO);
         },
         help_out, 0, 1, "cannot write to the standard output: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int err_pipe[2];
        // Captures the child's stderr so that what the tool said can be counted line by line.
        ASSERT_EQ(::pipe(err_pipe), 0);
        g_body = c.body;
        const int status = InChild(false, [&] {
            ::signal(SIGPIPE, c.ignore_pipe ? SIG_IGN : SIG_DFL);
            ::dup2(err_pipe[1], STDERR_FILENO);
            c.setup();
            char name[] = "tool";
            char* argv[] = {name, nullptr};
            return RunTool("tool", g_body, 1, argv);
        });
        ::close(err_pipe[1]);
        std::string said;
        char buffer[4096];
        for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
        ::close(err_pipe[0]);
        if (c.signal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
            EXPECT_EQ(said, "");
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
            // Exactly one line on stderr, not one line per failing write.
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
    }
    // The file size limit case must leave neither big.bin nor a temporary.
    EXPECT_TRUE(folder.Names().empty()) << "nothing left beside the output";
}

TEST(OutputFile, AFifoIsWrittenInPlaceToItsReader) {
    TempFolder folder;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is started first; its open blocks until WriteWholeFile opens the FIFO for
    // writing.
    FifoReader reader(fifo);
    std::string error;
    ASSERT_TRUE(WriteWholeFile(fifo, "through the pipe", 16, &error)) << error;
    EXPECT_EQ(reader.Finish(), "through the pipe");
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    // The FIFO must remain a FIFO, with no temporary beside it.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"fifo"});
}

// A write that fails halfway leaves the old file whole and nothing beside it:
// a file size limit (EFBIG) always, a small full file system where mounting one
// is allowed.
TEST(OutputFile, AFullDiskLeavesTheOldFileAndNoTemporary) {
    const std::vector<uint8_t> big(256 * 1024, 0x5A);
    {
        TempFolder folder;
        Put(folder / "kept.bin", "old\n", 0644);
        rlimit old_limit;
        ::getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit small = old_limit;
        small.rlim_cur = 64 * 1024;
        // SIGXFSZ is ignored so that going over the limit fails the write with EFBIG instead of
        // ending the test process; the limit and the handler are restored before the expectations.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string error;
        const bool written = WriteWholeFile(folder / "kept.bin", big, &error);
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_FALSE(written);
        EXPECT_NE(error.find("File too large"), std::string::npos) << error;
        EXPECT_EQ(Slurp(folder / "kept.bin"), "old\n");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"kept.bin"});
    }
    TempFolder mount_point;
    // Mounting needs privileges; without them the rest of the test is skipped, but the file size
    // limit checks above still count.
    if (::mount("tmpfs", mount_point.path.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here (" << std::strerror(errno) << ")";
    Put(mount_point / "kept.bin", "old\n", 0644);
    std::string error;
    EXPECT_FALSE(WriteWholeFile(mount_point / "kept.bin", big, &error));
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    EXPECT_EQ(Slurp(mount_point / "kept.bin"), "old\n");
    EXPECT_EQ(mount_point.Names(), std::vector<std::string>{"kept.bin"});
    ::umount(mount_point.path.c_str());
}

// /dev/full fails as the third output, so neither a.bin nor b.bin may be replaced and no
// temporaries may remain; then a set that fully succeeds replaces both.
TEST(OutputFile, ASetIsReplacedOnlyWhenEveryFileWasWritten) {
    TempFolder folder;
    Put(folder / "a.bin", "old a\n", 0644);
    Put(folder / "b.bin", "old b\n", 0644);
    OutputSet failing;
    failing.Add(folder / "a.bin", {'n', 'e', 'w'});
    failing.Add(folder / "b.bin", {'n', 'e', 'w'});
    failing.Add("/dev/full", {'x'});
    std::string error;
    EXPECT_FALSE(OutputSetCommit(failing, &error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
    EXPECT_EQ(Slurp(folder / "a.bin"), "old a\n");
    EXPECT_EQ(Slurp(folder / "b.bin"), "old b\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.bin", "b.bin"}));

    OutputSet good;
    good.Add(folder / "a.bin", {'A'});
    good.Add(folder / "b.bin", {'B'});
    ASSERT_TRUE(OutputSetCommit(good, &error)) << error;
    EXPECT_EQ(Slurp(folder / "a.bin"), "A");
    EXPECT_EQ(Slurp(folder / "b.bin"), "B");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST(OutputFile, AFinishedFileIsPutInPlaceLikeAnyOutput) {
    TempFolder folder;
    Put(folder / "video.mp4", "old video\n", 0600);
    Put(folder / ".made.mp4", "new video\n", 0644);
    std::string error;
    // The finished file had mode 0644, but the output keeps its existing 0600, as when any output
    // is replaced.
    ASSERT_TRUE(OutputPlaceFinished(folder / ".made.mp4", folder / "video.mp4", &error)) << error;
    EXPECT_EQ(Slurp(folder / "video.mp4"), "new video\n");
    EXPECT_EQ(ModeOf(folder / "video.mp4") & 0777, 0600u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"video.mp4"});
    // Into a FIFO the bytes are copied, and the finished file goes.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    Put(folder / ".made.mp4", "streamed\n", 0644);
    FifoReader reader(folder / "fifo");
    ASSERT_TRUE(OutputPlaceFinished(folder / ".made.mp4", folder / "fifo", &error)) << error;
    EXPECT_EQ(reader.Finish(), "streamed\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"fifo", "video.mp4"}));
}

// A pipe whose write end does not block (as the encoder's input): a full pipe
// is waited on until its reader makes room, and the interrupt flag ends the wait
// when nobody reads.
TEST(OutputFile, AFullPipeThatDoesNotBlockIsWaitedOnUntilReadOrInterrupted) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
    const std::vector<uint8_t> bytes(1 << 20, 0x5A);  // far more than the pipe holds
    size_t read_total = 0;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<uint8_t> buffer(65536);
        for (ssize_t n; (n = ::read(fds[0], buffer.data(), buffer.size())) > 0;) read_total += size_t(n);
    });
    OutputFile pipe;
    pipe.path = "pipe";
    pipe.fd = fds[1];
    pipe.in_place = true;
    std::string error;
    EXPECT_TRUE(OutputWrite(&pipe, bytes.data(), bytes.size(), &error)) << error;
    ::close(fds[1]);
    reader.join();
    EXPECT_EQ(read_total, bytes.size());
    ::close(fds[0]);

    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
    std::atomic<int> stop{0};
    // Nobody reads this pipe, so only the flag, set to SIGTERM after 50 ms, can end the write; the
    // 2 s bound shows the wait noticed it.
    OutputInterruptFlag = &stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.store(SIGTERM);
    });
    // Reset to a default OutputFile so nothing from the first write carries over.
    pipe = OutputFile{};
    pipe.path = "pipe";
    pipe.fd = fds[1];
    pipe.in_place = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(OutputWrite(&pipe, bytes.data(), bytes.size(), &error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(pipe.fd, -1);  // abandoned: our end is closed
    stopper.join();
    OutputInterruptFlag = nullptr;
    ::close(fds[0]);
}

// Little-endian, with each byte cast to uint8_t before widening so values of 0x80 and above do not
// sign-extend; bytes A0 0F 00 00 give 4000.
uint32_t Le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// A WAV header gets its sizes at the end in a file; through a FIFO, which cannot
// be rewound, the header written first must already be right.
TEST(OutputFile, AWavStreamCarriesItsLengthInPlaceAndInAFile) {
    struct Case {
        const char* what;
        bool fifo;
        uint64_t expected;
        uint32_t data_bytes;  // what the header must say
    };
    const uint32_t frames = 1000;
    const Case cases[] = {
        {"file, length known", false, frames, frames * 4},
        {"file, length unknown", false, kWavUnknownFrames, frames * 4},
        {"fifo, length known", true, frames, frames * 4},
        {"fifo, length unknown", true, kWavUnknownFrames, uint32_t(kWavMaxFrames * 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder / (c.fifo ? "fifo" : "out.wav");
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        std::unique_ptr<FifoReader> reader(c.fifo ? new FifoReader(path) : nullptr);
        WavStream wav;
        std::string error;
        ASSERT_TRUE(WavOpen(&wav, path, c.expected, &error)) << error;
        uint8_t* room = WavReserve(&wav, frames, &error);
        ASSERT_NE(room, nullptr) << error;
        // Fills the 4000 reserved bytes, 4 per frame; WavCommit then counts the frames as written.
        std::memset(room, 7, frames * 4);
        WavCommit(&wav, frames);
        ASSERT_TRUE(WavFinish(&wav, &error)) << error;
        const std::string bytes = reader ? reader->Finish() : Slurp(path);
        ASSERT_EQ(bytes.size(), 44u + frames * 4);
        EXPECT_EQ(Le32(bytes, 40), c.data_bytes);
        EXPECT_EQ(Le32(bytes, 4), c.data_bytes + 36);
    }
}

TEST(OutputFile, ReadsStopAtTheLimit) {
    TempFolder folder;
    Put(folder / "small.txt", "12345678", 0644);
    struct Case {
        const char* what;
        std::string path;
        size_t limit;
        const char* error_part;  // null: the read succeeds
    };
    const Case cases[] = {
        {"a file within the limit", folder / "small.txt", 8, nullptr},
        {"a file above the limit", folder / "small.txt", 7, "is larger than the limit"},
        {"an endless device", "/dev/zero", 1 << 20, "is larger than the limit"},
        {"a folder", folder.path, 1 << 20, "Is a directory"},
        {"a missing file", folder / "missing", 1 << 20, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text, error;
        // The fifth argument names the limit in the message. The 8-byte file fits a limit of 8 but
        // not 7, and /dev/zero never ends, so the read must stop at the limit.
        const bool ok = ReadWholeFile(c.path, c.limit, &text, &error, "the limit");
        EXPECT_EQ(ok, c.error_part == nullptr) << error;
        if (c.error_part) {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
            EXPECT_TRUE(text.empty());
        } else {
            EXPECT_EQ(text, "12345678");
        }
    }
}

}  // namespace
