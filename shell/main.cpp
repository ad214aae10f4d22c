// demo: plays the presentation full-screen or in a window, or captures it
// offline to a video, a picture or a sound file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "shell/capture.h"
#include "shell/file_io.h"
#include "shell/shell.h"

static const char kUsage[] =
    "usage: demo [--window] [--depth BITS] [--from MS]\n"
    "       demo --capture OUT.mp4 [--fps N] [--size WxH] [--from MS] [--to MS]\n"
    "       demo --shot MS OUT.png [--fps N]\n"
    "       demo --wav OUT.wav [--fps N] [--from MS] [--to MS]\n"
    "  Plays nightglow by emberline full-screen; Esc or closing the window ends it.\n"
    "  --window        play in a resizable window (640x480 to start) instead of full screen\n"
    "  --depth BITS    offer the display only this depth (32, 24, 16 or 15), to see each conversion\n"
    "  --from MS       start at this SceneTime in ms (the presentation runs from -300 to about 193000)\n"
    "  --capture OUT   render offline to a video (.mp4, .mkv, .mov or .webm) with the ffmpeg program;\n"
    "                  picture and sound as a live run shows them, frame for frame\n"
    "  --fps N         frames per second of a capture (default 60)\n"
    "  --size WxH      video frame size (default 1920x1080; the picture is scaled to fit, pixels sharp)\n"
    "  --to MS         SceneTime a capture ends before (default 194000, just after the fade to black)\n"
    "  --shot MS OUT   the frame at SceneTime MS as a 640x480 PNG, the same frame a capture shows\n"
    "  --wav OUT       the sound track of a capture's range alone, 44100 Hz 16-bit stereo\n"
    "  --help          show this text\n";

static int BadOption(const std::string& message) {
    std::fprintf(stderr, "demo: %s\n(demo --help lists the options)\n", message.c_str());
    return 2;
}

// A whole decimal number in int32 range, nothing else.
static bool ParseInt(const char* text, int32_t* value) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *value = int32_t(v);
    return true;
}

static int Run(int argc, char** argv) {
    PlatOptions options;
    CaptureOptions capture;
    bool capturing = false, windowed_or_depth = false;
    int32_t from = -300;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        auto number = [&](int32_t* out) {
            if (!has_value || !ParseInt(argv[i + 1], out)) return false;
            ++i;
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--window") {
            options.windowed = true;
            windowed_or_depth = true;
        } else if (arg == "--depth") {
            const char* bits = has_value ? argv[++i] : "";
            if (std::strcmp(bits, "32") && std::strcmp(bits, "24") && std::strcmp(bits, "16") && std::strcmp(bits, "15"))
                return BadOption(std::string("--depth takes 32, 24, 16 or 15, not '") + bits + "'");
            options.only_depth = std::atoi(bits);
            windowed_or_depth = true;
        } else if (arg == "--from") {
            if (!number(&from)) return BadOption("--from takes a SceneTime in whole ms");
        } else if (arg == "--to") {
            if (!number(&capture.to)) return BadOption("--to takes a SceneTime in whole ms");
        } else if (arg == "--fps") {
            if (!number(&capture.fps)) return BadOption("--fps takes a whole number of frames per second");
        } else if (arg == "--size") {
            int w = 0, h = 0;
            char extra = 0;
            if (!has_value || std::sscanf(argv[i + 1], "%dx%d%c", &w, &h, &extra) != 2)
                return BadOption("--size takes WIDTHxHEIGHT, e.g. 1920x1080");
            capture.width = w;
            capture.height = h;
            ++i;
        } else if (arg == "--capture" || arg == "--wav") {
            if (!has_value) return BadOption(arg + " needs an output file");
            if (capturing) return BadOption("choose one of --capture, --shot and --wav");
            capture.mode = arg == "--capture" ? CaptureMode::Video : CaptureMode::Wav;
            capture.output = argv[++i];
            capturing = true;
        } else if (arg == "--shot") {
            if (capturing) return BadOption("choose one of --capture, --shot and --wav");
            if (!number(&capture.shot_time)) return BadOption("--shot takes a SceneTime in whole ms and a file");
            if (i + 1 >= argc) return BadOption("--shot needs an output file after the time");
            capture.mode = CaptureMode::Shot;
            capture.output = argv[++i];
            capturing = true;
        } else {
            return BadOption("unknown option '" + arg + "'");
        }
    }

    if (capturing) {
        if (windowed_or_depth) return BadOption("--window and --depth are for live playback, not for a capture");
        capture.from = from;
        return RunCapture(capture);
    }
    if (from < -300) return BadOption("--from takes a SceneTime of -300 ms or later");

    PlatUseDriver(PlatDriverKind::Sdl, options);
    if (DemoStart(from)) {
        if (!DemoHadSound()) std::fputs("demo: no sound device is available, so the presentation plays silently.\n", stderr);
        while (QuitFlag == 0) DemoFrame();
        DemoFinish();
    } else {
        std::fputs("demo: no display is available, so there is nothing to show.\n", stderr);
    }
    PlatShutdown();
    return 0;
}

// An exception that reaches here (memory exhausted) ends with one line, status 1.
int main(int argc, char** argv) { return RunTool("demo", Run, argc, argv); }
