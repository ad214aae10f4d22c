// flashmeter: draws the presentation frame by frame, as a capture at 640x480 and
// 60 fps draws it, and measures its flashes per place (tools/flashmeter/flash_meter.h)
// on the usual screen and on a large one; prints every second over the
// general-flash or red-flash threshold.
//   flashmeter [--gentle] [--from MS] [--to MS] [--near] [--check] | --self-test
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/viewing.h"
#include "files/file_io.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/show.h"
#include "tools/flashmeter/flash_meter.h"

namespace {

// The frame rate of both the drawing loop (through FrameClock) and the two meters, which compare
// transitions within one second's worth of frames.
constexpr int kFps = 60;

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: flashmeter [--gentle] [--from MS] [--to MS] [--near] [--check]\n"
                 "       flashmeter --self-test\n"
                 "  Draws the presentation at 60 fps as a 640x480 capture draws it and prints every\n"
                 "  second over the general-flash or red-flash threshold, counted per place, on the\n"
                 "  usual screen (a 10-degree field of 213x160 pixels) and on a 55-inch screen seen\n"
                 "  from 2 m (184x138).\n"
                 "  --gentle     the reduced-flash mode\n"
                 "  --from, --to the SceneTimes reported (default %d to %d; earlier frames are\n"
                 "               still drawn, to bring the scenes to their state)\n"
                 "  --near       also list the seconds under in which some places hold more than three\n"
                 "               flashes, with the share of a field they cover\n"
                 "  --check      exit with status 1 when any second is over\n"
                 "  --self-test  measure made-up clips whose verdicts are known; status 1 on a wrong one\n",
                 int(kFirstSceneTime), int(kCaptureEnd));
}

// Measures every case on the usual field only, so the large-screen field never gets a self-test
// here; the return is the process status, 1 when any verdict differs in either kind.
int SelfTest() {
    int wrong = 0;
    const std::vector<FlashCase> cases = FlashSelfTestCases();
    for (const FlashCase& c : cases) {
        bool general = false, red = false;
        FlashMeasureCase(c, kUsualField, &general, &red);
        const bool ok = general == c.general_over && red == c.red_over;
        wrong += !ok;
        std::printf("%s %s: general %s, red %s\n", ok ? "ok " : "BAD", c.name.c_str(), general ? "over" : "under",
                    red ? "over" : "under");
    }
    std::printf("flashmeter self-test: %zu of %zu as expected\n", cases.size() - size_t(wrong), cases.size());
    return wrong ? 1 : 0;
}

// Formats a whole-second count as minutes and seconds, with the sign taken off first so it prints
// only once: -75 gives "-1:15", whereas dividing -75 directly would give -1 and -15 and print
// "-1:-15"; 125 gives "2:05".
std::string Clock(int32_t second) {
    char text[32];
    const char* sign = second < 0 ? "-" : "";
    const int32_t s = second < 0 ? -second : second;
    std::snprintf(text, sizeof text, "%s%d:%02d", sign, s / 60, s % 60);
    return text;
}

// Prints one screen's seconds over; returns how many there are.
size_t Report(const char* screen, const FlashMeter& m, bool near) {
    std::printf("%s screen (field %dx%d pixels of 640x480):\n", screen, m.field.width, m.field.height);
    size_t total = 0;
    // Kind 0 reports the general-flash lists and peak, kind 1 the red ones.
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<FlashSecond>& over = kind == 0 ? m.over_general : m.over_red;
        std::printf("  %s flash: %zu seconds over; the most concurrent change in one frame %.0f%% of a field\n",
                    kind == 0 ? "general" : "red", over.size(),
                    100.0 * (kind == 0 ? m.peak_concurrent_general : m.peak_concurrent_red));
        for (const FlashSecond& s : over)
            std::printf("    %s (SceneTime %d ms): %.0f%% of a field over three flashes, up to %d at one place\n",
                        Clock(s.second).c_str(), s.second * 1000, 100.0 * s.area, s.most_flashes);
        // A second that is both over and near is printed only once, under the over list.
        if (!near) continue;
        for (const FlashSecond& s : kind == 0 ? m.near_general : m.near_red)
            if (std::none_of(over.begin(), over.end(), [&](const FlashSecond& o) { return o.second == s.second; }))
                std::printf("    under: %s: %.0f%% of a field over three flashes, up to %d at one place\n",
                        Clock(s.second).c_str(), 100.0 * s.area, s.most_flashes);
        // Only seconds over are counted, so near seconds never affect the --check status.
        total += over.size();
    }
    return total;
}

// Accepts only a string that is entirely a base-10 integer inside the SceneTime range, bounds
// included: "12ms" fails on the trailing characters, an empty string fails because nothing was
// read, and a value too large for long fails through errno.
bool ReadTime(const char* text, int32_t* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < kFirstSceneTime || v > kLatestSceneTime) return false;
    *out = int32_t(v);
    return true;
}

// Options take effect in order, so --help or --self-test returns before any later option is read;
// a bad or missing value gives status 2, and --from or --to given last, without a value, falls to
// the unknown-option branch.
int Main(int argc, char** argv) {
    bool check = false, near = false;
    int32_t from = kFirstSceneTime, to = kCaptureEnd;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--self-test") {
            return SelfTest();
        } else if (arg == "--gentle") {
            GentleMode = true;
        } else if (arg == "--near") {
            near = true;
        } else if (arg == "--check") {
            check = true;
        } else if ((arg == "--from" || arg == "--to") && i + 1 < argc) {
            if (!ReadTime(argv[++i], arg == "--from" ? &from : &to)) {
                std::fprintf(stderr, "flashmeter: %s takes whole ms from %d to %d\n", arg.c_str(), int(kFirstSceneTime),
                             int(kLatestSceneTime));
                return 2;
            }
        } else {
            std::fprintf(stderr, "flashmeter: unknown option or missing value: %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    // An empty range is refused too: --to equal to --from measures nothing.
    if (to <= from) {
        std::fprintf(stderr, "flashmeter: --to must be later than --from\n");
        return 2;
    }

    // The frames as a capture draws them: the program started on the headless
    // driver, frame k drawn at DemoClock floor(k * 1000 / 60) by the frame loop.
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    ShowStart start;
    start.mixing_thread = false;
    start.checkpoints_ahead = false;  // no seeks: only the frames
    if (!DemoStart(start)) {
        std::fprintf(stderr, "flashmeter: the headless display did not open\n");
        return 1;
    }
    FlashMeter usual, large;
    FlashMeterStart(usual, kUsualField, kFps);
    FlashMeterStart(large, kLargeScreenField, kFps);
    int64_t frames = 0;
    // The loop ends at the first frame whose clock, less kSceneTimeLag, reaches the end time;
    // every earlier frame is drawn, because the scenes carry state from frame to frame.
    for (int64_t k = 0;; ++k) {
        const int32_t clock = FrameClock(k, kFps);
        if (clock - kSceneTimeLag >= to) break;
        PlatHeadlessSetClock(uint32_t(clock));
        DemoFrame();
        // Frames before the start time are drawn but not measured, so the meters' one-second
        // windows begin empty at the start time.
        if (SceneTime < from) continue;
        const uint32_t* screen = DemoPicture().screen;
        // Both meters read the same picture, but each keeps its own per-place state and field, so
        // their verdicts can differ.
        FlashMeterAddFrame(usual, screen, SceneTime);
        FlashMeterAddFrame(large, screen, SceneTime);
        ++frames;
        // Progress goes to stderr every 1200 loop steps (20 s at 60 fps, counting unmeasured
        // frames as well) so stdout holds only the report.
        if (k % 1200 == 0) std::fprintf(stderr, "flashmeter: at SceneTime %d ms\n", SceneTime);
    }
    DemoFinish();
    PlatShutdown();
    std::printf("%lld frames at %d fps, SceneTime %d to %d ms%s\n", static_cast<long long>(frames), kFps, from, to,
                GentleMode ? ", gentle mode" : "");
    const size_t over = Report("usual", usual, near) + Report("large", large, near);
    // A failed flush means the report may be incomplete, so it is reported as an error rather than
    // as a result.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "flashmeter: cannot write the report\n");
        return 1;
    }
    // Status 1 only when --check is given and either screen has at least one second over.
    return check && over ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return RunTool("flashmeter", Main, argc, argv); }
