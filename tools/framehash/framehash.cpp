// framehash: draws every 2D effect and 3D scene at its check times and the
// whole timeline frame by frame, and prints one line per picture: its name and
// a 64-bit hash of its bytes. The pictures are pure functions of the program's
// arithmetic, so two builds of the same source (-O2 and -O0, or g++ and clang)
// must print the same lines; scripts/checks/crossbuild.sh compares them.
//   framehash [--sections LIST] [--every K] [--dump NAME OUT.bin]
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "display/display.h"
#include "effects2d/bump_map.h"
#include "effects2d/content2d.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/filters.h"
#include "effects2d/image_store.h"
#include "effects2d/line_figures.h"
#include "effects2d/overlays.h"
#include "effects2d/text_overlay.h"
#include "effects2d/tile_grid.h"
#include "effects2d/twinkle.h"
#include "files/file_io.h"
#include "render3d/fixed_math.h"
#include "render3d/scene3d_state.h"
#include "render3d/scenes3d.h"
#include "render3d/sprites.h"
#include "shell/show.h"
#include "timeline/scene_director.h"

namespace {

constexpr int32_t kTimelineEnd = kCaptureEnd + 1000;  // SceneTime of the last timeline frame (195000): past the fade to black

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: framehash [--sections LIST] [--every K] [--dump NAME OUT.bin]\n"
                 "  Draws the 2D effects and 3D scenes at their check times and the timeline at\n"
                 "  60 frames per second, and prints \"NAME HASH\" for every picture (64-bit hex).\n"
                 "  --sections LIST  comma-separated subset of effects,scenes,timeline (default: all)\n"
                 "  --every K        draw only every K-th timeline frame of the 60 fps sequence (default 1)\n"
                 "  --dump NAME OUT  also write the bytes of picture NAME to OUT and stop there\n");
}

// 64-bit FNV-1a over little-endian 8-byte words, then the byte tail.
uint64_t Hash(const uint8_t* bytes, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
    }
    for (; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h ^ (h >> 29);
}

struct Output {
    std::string dumpName, dumpPath;
    bool dumped = false;
    long count = 0;

    // Prints one picture's line; returns false once the picture to dump is written.
    bool Emit(const std::string& name, const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        std::printf("%s %016" PRIx64 "\n", name.c_str(), Hash(bytes, size));
        ++count;
        if (name != dumpName) return true;
        std::fflush(stdout);
        std::string error;
        if (!WriteWholeFile(dumpPath, bytes, size, &error)) {
            std::fprintf(stderr, "framehash: %s\n", error.c_str());
            std::exit(1);
        }
        dumped = true;
        return false;
    }
};

std::string At(const char* what, int32_t t) { return std::string(what) + "@" + std::to_string(t); }

// ---- 2D effects ---------------------------------------------------------------

bool Effects(Output& out) {
    std::vector<uint8_t> canvas(kCanvasBytes), work(kCanvasBytes);
    auto fill = [&](uint8_t value) { std::fill(canvas.begin(), canvas.end(), value); };
    auto emit = [&](const char* what, int32_t t) { return out.Emit(At(what, t), canvas.data(), canvas.size()); };

    for (int32_t t = -1000; t <= 200000; t += 250) {
        SceneTime = t;
        fill(0);
        DrawSpinningRays(canvas.data());
        if (!emit("rays", t)) return false;
    }
    // The figure at the times where a float corner lies on a half (so that an
    // unrounded corner gives another pixel), every millisecond of its scene and
    // a sweep over the rest of the show.
    std::vector<int32_t> figureTimes = {2238,   79754,  97811,  101330, 105796, 119832, 133486, 134344,
                                        136726, 143204, 143440, 144350, 165984, 170100, 176917, 199848};
    for (int32_t t = SceneStart(6); t <= SceneStart(7); ++t) figureTimes.push_back(t);
    for (int32_t t = kFirstSceneTime; t <= 200000; t += 37) figureTimes.push_back(t);
    for (int32_t t : figureTimes) {
        SceneTime = t;
        fill(0);
        DrawRotatingFigure(canvas.data());
        if (!emit("figure", t)) return false;
    }
    // The tile grid from the start of each of its scenes, as the frame loop runs it.
    const int32_t tileStart[3] = {kFirstSceneTime, SceneStart(4), SceneStart(5)};
    for (int32_t mode = 0; mode < 3; ++mode) {
        SceneTime = tileStart[mode];
        ResetTileGrid();
        const char* name[3] = {"tiles0", "tiles1", "tiles2"};
        for (int32_t t = tileStart[mode]; t <= tileStart[mode] + 16000; t += 20) {
            SceneTime = t;
            fill(mode == 1 ? 0 : 255);
            DrawTileGrid(canvas.data(), mode);
            if (!emit(name[mode], t)) return false;
        }
    }
    SceneTime = SceneStart(5);
    SeedTwinkleField();
    for (int32_t t = SceneStart(5); t <= SceneStart(6); t += 250) {
        SceneTime = t;
        std::fill(work.begin(), work.end(), 0);
        DrawTwinkleField(work.data());
        if (!out.Emit(At("twinkle", t), work.data(), work.size())) return false;
        const int32_t lx = (t / 250) % 81 - 40, ly = (t / 350) % 41 - 20;
        fill(0);
        BumpMap(lx, ly, work.data(), canvas.data());
        if (!emit("bump", t)) return false;
        fill(0);
        BumpMapNegative(lx, ly, work.data(), canvas.data());
        if (!emit("bumpneg", t)) return false;
    }
    SeedShadowBars();
    for (int32_t t = kFirstSceneTime; t <= SceneStart(2); t += 50) {
        SceneTime = t;
        fill(220);
        DrawShadowBars(canvas.data());
        if (!emit("bars", t)) return false;
    }
    Effects2D.StampIndex = 0;
    Effects2D.BannerCount = 0;
    for (int32_t t = 17000; t <= SceneStart(6); t += 20) {
        SceneTime = t;
        fill(60);
        DrawBannerFlashes(canvas.data());
        DrawCornerStamps(canvas.data());
        if (t % 100 == 0 && !emit("cues", t)) return false;
    }
    for (int32_t t = kFirstSceneTime; t <= kTimelineEnd; t += 100) {
        fill(128);
        DrawTextOverlay(static_cast<float>(t), canvas.data());
        if (!emit("text", t)) return false;
    }
    for (int32_t t = SceneStart(7); t <= SceneStart(8); t += 250) {
        fill(0);
        BumpMap(NearestInt32(40.0 * std::sin(t * 0.001)), NearestInt32(20.0 * std::cos(t * 0.001)),
                Content2D.GreetingsImage, canvas.data());
        if (!emit("greetings", t)) return false;
    }
    for (int32_t radius = 0; radius <= 320; radius += 5) {
        BoxBlurRows(radius, Content2D.TitleImage, work.data());
        BoxBlurColumns(radius, work.data(), canvas.data());
        if (!emit("blur", radius)) return false;
    }
    for (int32_t t = kFirstSceneTime; t <= 18000; t += 100) {
        WaveBlur((18000 - t) / 300, Content2D.TitleImage, canvas.data());
        if (!emit("wave", t)) return false;
    }
    for (int32_t factor = 0; factor <= 256; factor += 16) {
        BlendImages(factor, Content2D.TitleImage, Content2D.BackdropImage, canvas.data());
        if (!emit("blend", factor)) return false;
    }
    return true;
}

// ---- 3D scenes ----------------------------------------------------------------

// Each scene through its window in 20 ms frames, as the frame loop would run it
// (the scenes keep clocks and angles from frame to frame).
bool Scenes(Output& out) {
    std::vector<uint8_t> canvas(kCanvasBytes);
    struct Window {
        const char* name;
        int32_t first, last;
    } windows[] = {
        {"dotcloud", kFirstSceneTime, SceneStart(2)}, {"inside", SceneStart(2), SceneStart(3)},
        {"env", SceneStart(3), SceneStart(5)},        {"bouncing", SceneStart(6), SceneStart(7)},
        {"twisted", SceneStart(6), kBlackFrom},
    };
    for (const Window& w : windows) {
        Scene3D.SpinLastTime = w.first;
        Scene3D.SpinRateX = 45;
        Scene3D.SpinRateY = 50;
        Scene3D.SpinRateZ = -60;
        for (int32_t t = w.first; t <= w.last; t += 20) {
            SceneTime = t;
            std::fill(canvas.begin(), canvas.end(), 0);
            const std::string scene = w.name;
            if (scene == "dotcloud") SceneDotCloud(t < SceneStart(2) ? 4 : 3, canvas.data());
            else if (scene == "inside") SceneInsideMesh(canvas.data());
            else if (scene == "env") SceneEnvMesh(canvas.data());
            else if (scene == "bouncing") SceneBouncingMesh(canvas.data());
            else SceneTwistedMesh(-200, canvas.data());
            if (!out.Emit(At(w.name, t), canvas.data(), canvas.size())) return false;
        }
    }
    return true;
}

// ---- the timeline ---------------------------------------------------------------

// The frame loop's sequence at 60 frames per second: DemoClock = floor(k * 1000 / 60),
// SceneTime = DemoClock - 300; every K-th frame of it when sampling.
bool Timeline(Output& out, int32_t every) {
    std::vector<uint32_t> staging(kScreenPixels, 0);
    const size_t canvasRows = size_t(kCanvasTopRow) * kScreenWidth;
    for (int64_t k = 0;; k += every) {
        const int32_t clock = static_cast<int32_t>(k * 1000 / 60);
        SceneTime = clock - kSceneTimeLag;
        if (SceneTime > kTimelineEnd) break;
        SceneDirector(staging.data());
        if (!out.Emit("frame" + std::to_string(k) + "@" + std::to_string(SceneTime), staging.data() + canvasRows,
                      size_t(kCanvasBytes) * 4))
            return false;
        if (k % 3000 < every) std::fprintf(stderr, "framehash: timeline at %d ms\n", SceneTime);
    }
    return true;
}

int Main(int argc, char** argv) {
    Output out;
    std::string sections = "effects,scenes,timeline";
    long every = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--sections" && i + 1 < argc) {
            sections = argv[++i];
        } else if (arg == "--every" && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            every = std::strtol(argv[++i], &end, 10);
            if (errno || *end || every < 1 || every > 100000) {
                std::fprintf(stderr, "framehash: --every needs a whole number from 1 to 100000\n");
                return 2;
            }
        } else if (arg == "--dump" && i + 2 < argc) {
            out.dumpName = argv[++i];
            out.dumpPath = argv[++i];
        } else {
            std::fprintf(stderr, "framehash: unknown option or missing value: %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    const std::string list = "," + sections + ",";
    auto wanted = [&](const char* s) { return list.find("," + std::string(s) + ",") != std::string::npos; };
    for (size_t start = 1; start < list.size();) {
        const size_t end = list.find(',', start);
        const std::string s = list.substr(start, end - start);
        if (s != "effects" && s != "scenes" && s != "timeline") {
            std::fprintf(stderr, "framehash: unknown section '%s' (effects, scenes, timeline)\n", s.c_str());
            return 2;
        }
        start = end + 1;
    }

    // Everything the scenes draw with, built as the program builds it. The
    // timeline goes first, so it starts from the state the program starts from;
    // the effects and scenes then reset what they depend on.
    InitContent();
    bool more = true;
    if (more && wanted("timeline")) {
        more = Timeline(out, int32_t(every));
        std::fprintf(stderr, "framehash: timeline done, %ld pictures\n", out.count);
    }
    if (more && wanted("effects")) {
        more = Effects(out);
        std::fprintf(stderr, "framehash: effects done, %ld pictures\n", out.count);
    }
    if (more && wanted("scenes")) {
        more = Scenes(out);
        std::fprintf(stderr, "framehash: scenes done, %ld pictures\n", out.count);
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "framehash: cannot write the hashes\n");
        return 1;
    }
    if (!out.dumpName.empty() && !out.dumped) {
        std::fprintf(stderr, "framehash: no picture named %s\n", out.dumpName.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return RunTool("framehash", Main, argc, argv); }
