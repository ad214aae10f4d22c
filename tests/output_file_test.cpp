// Outputs behave as with every Unix tool: files are replaced whole with their
// mode kept, links followed, devices and FIFOs written in place with their
// errors counted; inputs are read only up to their format's largest size.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

#include "shell/file_io.h"
#include "shell/wav_stream.h"

namespace {

struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/output_file_test.XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string& leaf) const { return path + "/" + leaf; }
    // Everything in the folder but . and .. (a leftover temporary shows here).
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        DIR* d = ::opendir(path.c_str());
        while (dirent* e = d ? ::readdir(d) : nullptr)
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        if (d) ::closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string Slurp(const std::string& path) {
    std::string text, error;
    ReadWholeFile(path, 1 << 24, &text, &error);
    return text;
}

void Put(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
    ::chmod(path.c_str(), mode);
}

mode_t ModeOf(const std::string& path, bool follow = true) {
    struct stat st = {};
    (follow ? ::stat : ::lstat)(path.c_str(), &st);
    return st.st_mode;
}

// Reads a FIFO to its end on a thread, as a consumer process would.
struct FifoReader {
    std::string got;
    std::thread thread;
    explicit FifoReader(const std::string& path) {
        thread = std::thread([this, path] {
            const int fd = ::open(path.c_str(), O_RDONLY);
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, size_t(n));
            ::close(fd);
        });
    }
    std::string Finish() {
        thread.join();
        return got;
    }
};

TEST(OutputFile, EachKindOfTargetIsReplacedOrWrittenInPlace) {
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
             EXPECT_EQ(::symlink("real/file.bin", (f / "link.bin").c_str()), 0);
             return f / "link.bin";
         },
         true,
         [&](const TempFolder& f, const std::string& path) {
             EXPECT_TRUE(S_ISLNK(ModeOf(path, false)));
             EXPECT_EQ(Slurp(f / "real/file.bin"), payload);
             EXPECT_EQ(ModeOf(f / "real/file.bin") & 0777, 0640u);
             EXPECT_EQ(f.Names(), (std::vector<std::string>{"link.bin", "real"}));
         }},
        {"a dangling link names the file to create",
         [](const TempFolder& f) {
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
        EXPECT_EQ(WriteWholeFile(path, payload.data(), payload.size(), &error), c.succeeds) << error;
        EXPECT_EQ(error.empty(), c.succeeds) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        c.check(folder, path);
    }
    ::umask(mask);
}

TEST(OutputFile, AFifoIsWrittenInPlaceToItsReader) {
    TempFolder folder;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    std::string error;
    ASSERT_TRUE(WriteWholeFile(fifo, "through the pipe", 16, &error)) << error;
    EXPECT_EQ(reader.Finish(), "through the pipe");
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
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
    OutputInterruptFlag = &stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.store(SIGTERM);
    });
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
