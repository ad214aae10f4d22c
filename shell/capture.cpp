// Offline capture on the headless driver's virtual clock: a video through the
// ffmpeg program, one frame as a PNG, or the sound track as a WAV.
//
// Time: frame k of a capture at fps frames per second is drawn at DemoClock
// floor(k * 1000 / fps), so no drift builds up. The sound device starts with
// the clock at 0 and its play cursor moves 44.1 frames per ms; the mixing pass
// runs every 20 ms of the clock and renders the span the cursor has just left,
// as the live mixing thread does. The sound track is the bytes the cursor
// passes, so picture and sound keep the alignment a listener hears live.
#include "shell/capture.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "effects2d/image_store.h"
#include "music/sound_output.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/file_io.h"
#include "shell/shell.h"
#include "shell/wav_stream.h"

extern char** environ;

namespace {

constexpr uint32_t kFrameBytes = 4;  // 16-bit stereo
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// Sound frames the play cursor has passed by DemoClock ms.
uint64_t CursorFrames(int64_t ms) { return uint64_t(ms) * kWavRate / 1000; }

// Files being written, removed if the run ends early (an error or a signal).
std::vector<std::string> g_partial_files;
WavStream* g_open_wav = nullptr;

// ---- signals -----------------------------------------------------------------------
//
// The signals that end a terminal session stop a run: the handler only records
// the first of them; every loop of the run looks at it at least every 100 ms
// (also while the encoder reads nothing), the run cleans up, and the process
// then ends by that same signal, so that a calling shell sees what happened.
// A signal ignored when the program started (nohup) stays ignored. SIGPIPE is
// ignored: an encoder that dies shows as a write error.

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into it");
std::atomic<int> g_stop_signal{0};  // the first stop signal that came, 0 while none did
struct sigaction g_old_actions[3];
struct sigaction g_old_pipe_action;

bool Interrupted() { return g_stop_signal.load(std::memory_order_relaxed) != 0; }

void OnStopSignal(int signal_number) {
    int none = 0;
    g_stop_signal.compare_exchange_strong(none, signal_number);
}

void CatchStopSignals() {
    g_stop_signal.store(0);
    for (size_t i = 0; i < 3; ++i) {
        sigaction(kStopSignals[i], nullptr, &g_old_actions[i]);
        if (g_old_actions[i].sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;  // no SA_RESTART: a blocked call returns with EINTR
        sigemptyset(&action.sa_mask);
        sigaction(kStopSignals[i], &action, nullptr);
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &g_old_pipe_action);
}

void RestoreSignals() {
    for (size_t i = 0; i < 3; ++i) sigaction(kStopSignals[i], &g_old_actions[i], nullptr);
    sigaction(SIGPIPE, &g_old_pipe_action, nullptr);
}

const char* SignalName(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

void RemovePartialFiles() {
    if (g_open_wav) WavAbandon(g_open_wav);
    for (const std::string& path : g_partial_files) std::remove(path.c_str());
    g_partial_files.clear();
}

// A hidden name in the folder of `path` whose length does not grow with the
// file's own name, so that a name as long as the file system allows still works.
std::string TempPathBeside(const std::string& path, const char* tag, const std::string& extension) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return dir + ".demo-" + std::to_string(getpid()) + "-" + tag + extension;
}

std::string ExtensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string e = path.substr(dot);
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// ---- progress ----------------------------------------------------------------

struct Progress {
    const char* what;
    int64_t total;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last = start;
    bool terminal = isatty(2) != 0;

    void Show(int64_t done, double media_seconds, bool final) {
        const auto now = std::chrono::steady_clock::now();
        if (!final && now - last < std::chrono::milliseconds(terminal ? 250 : 5000)) return;
        last = now;
        const double wall = std::chrono::duration<double>(now - start).count();
        const double speed = wall > 0 ? media_seconds / wall : 0;
        std::fprintf(stderr, "%s%s: %lld/%lld frames, %3.0f%%, %.2fx real time%s", terminal ? "\r" : "", what,
                     static_cast<long long>(done), static_cast<long long>(total),
                     total > 0 ? 100.0 * double(done) / double(total) : 100.0, speed,
                     terminal && !final ? "" : "\n");
        std::fflush(stderr);
    }
};

// ---- sound track -----------------------------------------------------------------

// Runs the sound device and the mixing passes on the virtual clock from 0 to
// DemoClock `clock_to` and writes the bytes the play cursor passes from
// `clock_from` on to a WAV file at `path` (through a temporary file). The clock
// is left at clock_to.
bool WriteSoundTrack(int64_t clock_from, int64_t clock_to, const std::string& path, std::string* error) {
    const uint64_t first = CursorFrames(clock_from);
    const uint64_t last = CursorFrames(clock_to);
    if (last - first > kWavMaxFrames) {
        *error = "the sound track would be too long for a WAV file";
        return false;
    }
    WavStream wav;
    OutputInterruptFlag = &g_stop_signal;  // a stalled reader of a FIFO does not hold up an interrupt
    if (!WavOpen(&wav, path, last - first, error)) return false;
    g_open_wav = &wav;
    uint32_t ring_size = 0;
    const uint8_t* ring = PlatHeadlessSoundRing(&ring_size);
    uint64_t passed = 0;  // cursor frames so far
    bool ok = true;
    for (int64_t clock = 0; clock < clock_to && ok && !Interrupted(); clock += 20) {
        const int64_t step_end = clock + 20 < clock_to ? clock + 20 : clock_to;
        PlatHeadlessAdvanceClock(uint32_t(step_end - clock));
        const uint64_t now = CursorFrames(step_end);
        // The cursor passed frames [passed, now): what the device played in this step.
        for (uint64_t f = passed > first ? passed : first; f < (now < last ? now : last) && ok;) {
            uint64_t n = (now < last ? now : last) - f;
            if (n > kWavBufferFrames) n = kWavBufferFrames;
            const uint32_t offset = ring ? uint32_t((f * kFrameBytes) % ring_size) : 0;
            if (ring && n > (ring_size - offset) / kFrameBytes) n = (ring_size - offset) / kFrameBytes;
            uint8_t* room = WavReserve(&wav, uint32_t(n), error);
            ok = room != nullptr;
            if (!ok) break;
            if (ring)
                std::memcpy(room, ring + offset, size_t(n) * kFrameBytes);
            else
                std::memset(room, 0, size_t(n) * kFrameBytes);  // no sound device: silence
            WavCommit(&wav, uint32_t(n));
            f += n;
        }
        passed = now;
        if (step_end == clock + 20 && Output && Output->secondary) MixThreadPass(Output);
    }
    g_open_wav = nullptr;
    if (!ok || Interrupted()) {
        WavAbandon(&wav);
        return false;
    }
    return WavFinish(&wav, error);
}

// ---- pictures ------------------------------------------------------------------------

// The 640x480 0x00RRGGBB picture as an RGB PNG file.
bool WritePicturePng(const std::string& path, const uint32_t* picture, std::string* error) {
    std::vector<uint8_t> rgb(size_t(kPictureWidth) * kPictureHeight * 3);
    for (size_t i = 0; i < size_t(kPictureWidth) * kPictureHeight; ++i) {
        rgb[3 * i] = uint8_t(picture[i] >> 16);
        rgb[3 * i + 1] = uint8_t(picture[i] >> 8);
        rgb[3 * i + 2] = uint8_t(picture[i]);
    }
    return WritePng(path, kPictureWidth, kPictureHeight, 3, rgb.data(), error);
}

// Where the picture goes in a frame of the output size: the Canvas (rows
// 100..379 of the 640x480 picture; the rows around it are black in every frame)
// scaled by the largest factor that fits, nearest pixel, centred on black. At
// 1920x1080 the factor is exactly 3 and every Canvas pixel becomes a 3x3 block.
struct FrameLayout {
    int width, height;          // output frame
    int left, top, scaled_w, scaled_h;
    std::vector<int> source_x;  // per output column of the picture: Canvas column
    std::vector<int> source_y;  // per output row of the picture: Canvas row
};

FrameLayout MakeLayout(int width, int height) {
    FrameLayout l;
    l.width = width;
    l.height = height;
    // Factor = min(width / 640, height / 280), kept as the exact fraction num/den.
    int64_t num = width, den = kCanvasWidth;
    if (int64_t(height) * kCanvasWidth < int64_t(width) * kCanvasHeight) num = height, den = kCanvasHeight;
    l.scaled_w = int(int64_t(kCanvasWidth) * num / den);
    l.scaled_h = int(int64_t(kCanvasHeight) * num / den);
    l.left = (width - l.scaled_w) / 2;
    l.top = (height - l.scaled_h) / 2;
    for (int x = 0; x < l.scaled_w; ++x) l.source_x.push_back(int(int64_t(x) * den / num));
    for (int y = 0; y < l.scaled_h; ++y) l.source_y.push_back(int(int64_t(y) * den / num));
    return l;
}

// BT.709 limited-range colour of every palette entry, the chroma in quarters so
// that four of them average without a rounding on the way.
struct YuvPalette {
    uint8_t y[256];
    int32_t u4[256], v4[256];
};

YuvPalette MakeYuvPalette(const uint32_t* palette) {
    YuvPalette p;
    for (int i = 0; i < 256; ++i) {
        const double r = (palette[i] >> 16) & 255, g = (palette[i] >> 8) & 255, b = palette[i] & 255;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        p.y[i] = uint8_t(std::lround(16 + 219.0 * y / 255));
        p.u4[i] = int32_t(std::lround(4 * (128 + 224.0 * (b - y) / (1.8556 * 255))));
        p.v4[i] = int32_t(std::lround(4 * (128 + 224.0 * (r - y) / (1.5748 * 255))));
    }
    return p;
}

// One output frame in planar 4:2:0 (Y, then Cb and Cr at half width and height)
// straight from the Canvas and the ScreenPalette it was shown through.
void MakeYuvFrame(const FrameLayout& l, const uint8_t* canvas, const uint32_t* palette, std::vector<uint8_t>& frame) {
    const size_t luma = size_t(l.width) * size_t(l.height);
    const int cw = l.width / 2, ch = l.height / 2;
    if (frame.size() != luma * 3 / 2) {
        frame.assign(luma, 16);                  // black outside the picture
        frame.resize(luma * 3 / 2, uint8_t(128));
    }
    const YuvPalette p = MakeYuvPalette(palette);
    // The Canvas index under output pixel (x, y), or -1 outside the picture.
    auto index_at = [&](int x, int y) -> int {
        x -= l.left;
        y -= l.top;
        if (x < 0 || y < 0 || x >= l.scaled_w || y >= l.scaled_h) return -1;
        return canvas[l.source_y[size_t(y)] * kCanvasWidth + l.source_x[size_t(x)]];
    };
    for (int y = 0; y < l.scaled_h; ++y) {
        uint8_t* out = frame.data() + size_t(l.top + y) * size_t(l.width) + size_t(l.left);
        if (y > 0 && l.source_y[size_t(y)] == l.source_y[size_t(y) - 1]) {  // the row above again
            std::memcpy(out, out - l.width, size_t(l.scaled_w));
            continue;
        }
        const uint8_t* in = canvas + l.source_y[size_t(y)] * kCanvasWidth;
        for (int x = 0; x < l.scaled_w; ++x) out[x] = p.y[in[l.source_x[size_t(x)]]];
    }
    uint8_t* cb = frame.data() + luma;
    uint8_t* cr = cb + size_t(cw) * size_t(ch);
    const int first_row = l.top / 2, last_row = (l.top + l.scaled_h + 1) / 2;
    const int first_col = l.left / 2, last_col = (l.left + l.scaled_w + 1) / 2;
    for (int j = first_row; j < last_row && j < ch; ++j) {
        for (int i = first_col; i < last_col && i < cw; ++i) {
            int32_t su = 0, sv = 0;
            for (int k = 0; k < 4; ++k) {
                const int idx = index_at(2 * i + (k & 1), 2 * j + (k >> 1));
                su += idx < 0 ? 4 * 128 : p.u4[idx];
                sv += idx < 0 ? 4 * 128 : p.v4[idx];
            }
            cb[size_t(j) * size_t(cw) + size_t(i)] = uint8_t((su + 8) / 16);
            cr[size_t(j) * size_t(cw) + size_t(i)] = uint8_t((sv + 8) / 16);
        }
    }
}

// ---- the encoder process ---------------------------------------------------------------

bool FindProgram(const char* name, std::string* found) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start);
        candidate = (candidate.empty() ? "." : candidate) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            *found = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

struct Encoder {
    pid_t pid = -1;
    int input = -1;  // the encoder's standard input: raw frames
};

// A file name ffmpeg reads as a file whatever it contains ("take:1.mp4" would
// otherwise name a protocol "take").
std::string FileUrl(const std::string& path) { return "file:" + path; }

// Starts ffmpeg with an argument vector (no shell): raw 32-bit frames on its
// standard input, the sound track from a WAV file, one output file. Our end of
// the pipe does not block, so that the frame writes can give up on a signal.
bool StartEncoder(const std::string& program, const CaptureOptions& o, const std::string& audio,
                  const std::string& output, Encoder* e, std::string* error) {
    const std::string ext = ExtensionOf(o.output);
    std::vector<std::string> args = {
        program, "-hide_banner", "-loglevel", "error", "-nostdin",
        "-f", "rawvideo", "-pix_fmt", "yuv420p",
        "-video_size", std::to_string(o.width) + "x" + std::to_string(o.height),
        "-framerate", std::to_string(o.fps), "-i", "pipe:0",
        "-i", FileUrl(audio), "-map", "0:v:0", "-map", "1:a:0",
        // The frames are made in BT.709 limited range; say so to the players.
        "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
    if (ext == ".webm") {
        for (const char* a : {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-crf", "24", "-b:v", "0",
                              "-row-mt", "1", "-c:a", "libopus", "-b:a", "192k", "-f", "webm"})
            args.push_back(a);
    } else {
        // x264's superfast preset at crf 18: 41.7 dB PSNR on the busiest scene against
        // 42.2 for veryfast at crf 16, with 40% less encoding work.
        for (const char* a : {"-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-c:a",
                              "aac", "-b:a", "256k"})
            args.push_back(a);
        if (ext == ".mkv") {
            args.insert(args.end(), {"-f", "matroska"});
        } else {
            args.insert(args.end(), {"-movflags", "+faststart", "-f", ext == ".mov" ? "mov" : "mp4"});
        }
    }
    args.push_back("-y");
    args.push_back(FileUrl(output));

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    fcntl(pipe_fds[1], F_SETFL, fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);  // the copy on 0 stays open in ffmpeg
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
    const int r = posix_spawn(&e->pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    if (r != 0) {
        close(pipe_fds[1]);
        *error = "cannot start '" + program + "': " + std::strerror(r);
        return false;
    }
    e->input = pipe_fds[1];
    return true;
}

// Writes all bytes to the encoder's (non-blocking) input. False when the
// encoder has gone (EPIPE) or a stop signal came: the wait for room in the pipe
// looks at the signal every 100 ms, so a stalled encoder cannot hold the run.
bool WriteToEncoder(int fd, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0 && !Interrupted()) {
        const ssize_t n = write(fd, p, bytes);
        if (n > 0) {
            p += n;
            bytes -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd room = {fd, POLLOUT, 0};
            poll(&room, 1, 100);
        } else {
            return false;
        }
    }
    return bytes == 0;
}

void SleepMs(long ms) {
    timespec t = {0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

// Closes the encoder's input and waits for it; true when it ended well. A stop
// signal (before or during the wait) ends it instead: SIGTERM, and SIGKILL if it
// is still there 1 s later.
bool FinishEncoder(Encoder* e) {
    if (e->input >= 0) close(e->input);
    e->input = -1;
    if (e->pid <= 0) return false;
    int status = 0;
    bool ended = false;
    int since_term_ms = -1;  // -1: not sent yet
    while (!ended) {
        const pid_t r = waitpid(e->pid, &status, WNOHANG);
        ended = r == e->pid;
        if (ended || (r < 0 && errno != EINTR)) break;
        if (Interrupted() && since_term_ms < 0) {
            kill(e->pid, SIGTERM);
            since_term_ms = 0;
        } else if (since_term_ms >= 1000) {
            kill(e->pid, SIGKILL);
        }
        SleepMs(10);
        if (since_term_ms >= 0) since_term_ms += 10;
    }
    e->pid = -1;
    return ended && !Interrupted() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- runs -----------------------------------------------------------------------------

// First frame index at or after SceneTime t on the grid of the rate.
int64_t FirstFrameAt(int32_t t, int32_t fps) {
    const int64_t clock = int64_t(t) + 300;
    if (clock <= 0) return 0;
    int64_t k = clock * fps / 1000;
    while (FrameClock(k, fps) < clock) ++k;
    while (k > 0 && FrameClock(k - 1, fps) >= clock) --k;
    return k;
}

bool StartHeadless() {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    SoundOutputStartsThread = false;  // the passes run here, on the virtual clock
    return DemoStart(-300);
}

// Draws frame k: the clock is set (the sound is not touched) and the frame runs
// as in a live loop, presented to the headless display.
void DrawFrame(int64_t k, int32_t fps) {
    PlatHeadlessSetClock(uint32_t(FrameClock(k, fps)));
    DemoFrame();
}

int Fail(const std::string& message) {
    RemovePartialFiles();
    std::fprintf(stderr, "%sdemo: %s\n", isatty(2) ? "\n" : "", message.c_str());
    return 1;
}

// A stop signal ends the run: what was written is removed; RunCapture then ends
// the process by the signal.
int FailInterrupted() { return Fail(std::string("interrupted by ") + SignalName(g_stop_signal.load())); }

int RunShot(const CaptureOptions& o) {
    const int64_t clock = int64_t(o.shot_time) + 300;
    int64_t k = 0;
    Progress progress{"shot", FirstFrameAt(o.shot_time, o.fps)};
    for (; FrameClock(k, o.fps) < clock && !Interrupted(); ++k) {
        DrawFrame(k, o.fps);
        progress.Show(k + 1, FrameClock(k, o.fps) / 1000.0, false);
    }
    if (Interrupted()) return FailInterrupted();
    PlatHeadlessSetClock(uint32_t(clock));
    DemoFrame();
    std::string error;
    if (!WritePicturePng(o.output, StagingBuffer, &error)) return Fail(error);
    g_partial_files.clear();
    return 0;
}

int RunWav(const CaptureOptions& o) {
    const int64_t k0 = FirstFrameAt(o.from, o.fps), k1 = FirstFrameAt(o.to, o.fps);
    std::string error;
    if (!WriteSoundTrack(FrameClock(k0, o.fps), FrameClock(k1, o.fps), o.output, &error))
        return Interrupted() ? FailInterrupted() : Fail(error);
    return 0;
}

int RunVideo(const CaptureOptions& o) {
    std::string program;
    if (!FindProgram("ffmpeg", &program))
        return Fail("the ffmpeg program is needed to encode a video, but it was not found (Debian package ffmpeg)");
    const int64_t k0 = FirstFrameAt(o.from, o.fps), k1 = FirstFrameAt(o.to, o.fps);
    std::string error;
    const std::string audio = TempPathBeside(o.output, "sound", ".wav");
    if (!WriteSoundTrack(FrameClock(k0, o.fps), FrameClock(k1, o.fps), audio, &error))
        return Interrupted() ? FailInterrupted() : Fail(error);
    g_partial_files.push_back(audio);
    const std::string temp = TempPathBeside(o.output, "part", ExtensionOf(o.output));
    Encoder encoder;
    g_partial_files.push_back(temp);
    if (!StartEncoder(program, o, audio, temp, &encoder, &error)) return Fail(error);

    const FrameLayout layout = MakeLayout(o.width, o.height);
    std::vector<uint8_t> frame;
    Progress progress{"capture", k1 - k0};
    bool ok = true;
    for (int64_t k = 0; k < k1 && ok && !Interrupted(); ++k) {
        DrawFrame(k, o.fps);
        if (k < k0) continue;  // frames before the range only bring the scenes to their state
        MakeYuvFrame(layout, Canvas, ScreenPalette, frame);
        ok = WriteToEncoder(encoder.input, frame.data(), frame.size());
        progress.Show(k + 1 - k0, double(k + 1 - k0) / o.fps, false);
    }
    const bool encoded = FinishEncoder(&encoder);
    if (Interrupted()) return FailInterrupted();
    if (!ok || !encoded) return Fail("ffmpeg could not encode '" + o.output + "' (its message is above)");
    progress.Show(k1 - k0, double(k1 - k0) / o.fps, true);
    std::remove(audio.c_str());
    if (!OutputPlaceFinished(temp, o.output, &error)) return Fail(error);
    g_partial_files.clear();
    return 0;
}

}  // namespace

std::string CheckCaptureOptions(const CaptureOptions& o) {
    if (o.fps < 1 || o.fps > 240) return "--fps takes a whole number of frames per second from 1 to 240";
    if (o.width < 16 || o.height < 16 || o.width > 7680 || o.height > 4320 || o.width % 2 || o.height % 2)
        return "--size takes WIDTHxHEIGHT with even numbers from 16x16 to 7680x4320";
    for (const std::string& problem : {SceneTimeOptionProblem("--from", o.from), SceneTimeOptionProblem("--to", o.to)})
        if (!problem.empty()) return problem;
    if (o.to <= o.from) return "--to must be later than --from";
    if (o.mode != CaptureMode::Shot && FirstFrameAt(o.from, o.fps) == FirstFrameAt(o.to, o.fps))
        return "no frame at " + std::to_string(o.fps) + " fps falls from --from " + std::to_string(o.from) + " to --to " +
               std::to_string(o.to);
    if (o.mode == CaptureMode::Video) {
        const std::string ext = ExtensionOf(o.output);
        if (ext != ".mp4" && ext != ".mkv" && ext != ".mov" && ext != ".webm")
            return "the video file must end in .mp4, .mkv, .mov or .webm: '" + o.output + "'";
    }
    if (o.mode == CaptureMode::Shot && !SceneTimeOptionProblem("--shot", o.shot_time).empty())
        return SceneTimeOptionProblem("--shot", o.shot_time);
    // The output must be writable (nothing is written yet); "-" is the standard
    // output, where a shot or a sound track can stream but a video cannot.
    if (o.output.empty() || o.output.back() == '/') return "the output needs a file name";
    return OutputCheck(o.output);
}

int RunCapture(const CaptureOptions& o) {
    const std::string problem = CheckCaptureOptions(o);
    if (!problem.empty()) {
        std::fprintf(stderr, "demo: %s\n", problem.c_str());
        return 2;
    }
    CatchStopSignals();
    int status = 0;
    if (!StartHeadless()) {
        status = Fail("the headless display did not open");
    } else {
        switch (o.mode) {
            case CaptureMode::Shot: status = RunShot(o); break;
            case CaptureMode::Wav: status = RunWav(o); break;
            case CaptureMode::Video: status = RunVideo(o); break;
        }
        DemoFinish();
    }
    PlatShutdown();
    RestoreSignals();
    const int stop_signal = g_stop_signal.load();
    if (stop_signal != 0 && status != 0) {
        // The run stopped for the signal and has cleaned up: end by the signal
        // itself (its default action). One that came after the output was
        // complete changes nothing.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigaction(stop_signal, &fallback, nullptr);
        raise(stop_signal);
        return 128 + stop_signal;
    }
    return status;
}
