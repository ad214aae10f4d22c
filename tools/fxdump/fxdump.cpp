// Renders one of the 2D effects at a given SceneTime into a PNG with a blue
// ramp palette, for looking at the effects without the rest of the program.
#include <png.h>

#include <cerrno>
#include <climits>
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
#include "effects2d/filters.h"
#include "effects2d/greetings.h"
#include "effects2d/image_store.h"
#include "effects2d/line_figures.h"
#include "effects2d/overlays.h"
#include "effects2d/text_overlay.h"
#include "effects2d/tile_grid.h"
#include "effects2d/twinkle.h"
#include "files/file_io.h"
#include "render3d/content3d.h"
#include "render3d/sprites.h"
#include "timeline/timeline.h"

namespace {

// Every picture buffer here holds one byte per pixel, kW * kH bytes in all, and the PNG writer
// below reads exactly that many.
constexpr int kW = kCanvasWidth;
constexpr int kH = kCanvasHeight;

// Main sends this text to stdout for --help, with exit status 0, and to stderr for any bad
// argument, with exit status 2.
void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: fxdump EFFECT TIME_MS OUTPUT.png\n"
                 "  EFFECT: rays, figure, tiles0, tiles1, tiles2, twinkle, bump, bumpneg, bars, stamps, banner,\n"
                 "          text, greetings, blur, wave\n"
                 "  Renders the effect at that SceneTime over synthetic pictures (blue ramp palette).\n"
                 "  text: the timed text overlay over grey; greetings: the greetings relief lit at\n"
                 "  that time; blur: the title picture box-blurred with radius TIME_MS (rows, then\n"
                 "  columns); wave: the title picture through the rippling blur of the first scene.\n");
}

// Through a blue ramp: dark indigo to near white.
bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, std::string* error) {
    // The blue channel keeps the value, red grows with its square and green lies between them. For
    // v = 128 the pixel is red 128*128/255 = 64, green 128*383/510 = 96 and blue 128; 0 and 255
    // stay black and white.
    std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        const int v = pixels[i];
        rgb[i * 3] = static_cast<uint8_t>(v * v / 255);
        rgb[i * 3 + 1] = static_cast<uint8_t>(v * (v + 255) / 510);
        rgb[i * 3 + 2] = static_cast<uint8_t>(v);
    }
    // The :: is needed because the name WritePng inside this namespace finds only the local
    // three-argument overload, which hides the global writer.
    return ::WritePng(path, kW, kH, 3, rgb.data(), error);
}

int Main(int argc, char** argv) {
    // --help counts only when it is the sole argument; anything else with the wrong count prints
    // usage to stderr.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        Usage(stdout);
        return 0;
    }
    if (argc != 4) {
        Usage(stderr);
        return 2;
    }
    const std::string effect = argv[1];
    char* end = nullptr;
    errno = 0;
    // A time fails when it has no digits, has trailing characters, overflows long long, or lies
    // outside int32.
    const long long t = std::strtoll(argv[2], &end, 10);
    // SceneTime is a signed 32-bit count of milliseconds.
    if (end == argv[2] || *end != '\0' || errno == ERANGE || t < INT32_MIN || t > INT32_MAX) {
        Usage(stderr);
        return 2;
    }

    // The buffers are static, so the texture pointers stored in Content3D stay valid after Main
    // returns. They are set before GenerateTextures runs.
    static std::vector<uint8_t> bank[5];
    for (int e = 0; e < 5; ++e) {
        bank[e].assign(65536, 0);
        Content3D.TextureBank[e] = bank[e].data();
    }
    GenerateTextures();
    std::vector<uint8_t> canvas(kW * kH, 0), work(kW * kH, 0);
    std::vector<uint8_t> banner(kCanvasBytes, 0), stamps(4 * 4096, 0);
    // This fills a synthetic banner: 230 where (column / 20 + row / 10) % 3 is 0, else 0. Column 0
    // of row 0 is lit, column 20 is dark.
    for (int i = 0; i < 51200; ++i) banner[i] = ((i % kW) / 20 + (i / kW) / 10) % 3 == 0 ? 230 : 0;
    Content2D.BannerImage = banner.data();
    for (int k = 0; k < 4; ++k) {
        // This fills four 64 by 64 stamps with (x ^ y) * (k + 1), kept to 8 bits. For k = 1, x = 3
        // and y = 5 the pixel is 6 * 2 = 12.
        for (int i = 0; i < 4096; ++i) stamps[k * 4096 + i] = static_cast<uint8_t>(((i % 64) ^ (i / 64)) * (k + 1));
        Content2D.StampImages[k] = stamps.data() + k * 4096;
    }

    SceneTime = static_cast<int32_t>(t);
    if (effect == "rays") {
        DrawSpinningRays(canvas.data());
    } else if (effect == "figure") {
        canvas.assign(kW * kH, 40);
        DrawRotatingFigure(canvas.data());
    } else if (effect == "tiles0" || effect == "tiles1" || effect == "tiles2") {
        // The digit in the name picks the mode: "tiles2"[5] - '0' is 2.
        const int mode = effect[5] - '0';
        // Run the grid from the start of its scene so the picture has history.
        const int32_t start = mode == 0 ? kFirstSceneTime : mode == 1 ? SceneStart(4) : SceneStart(5);
        SceneTime = start;
        ResetTileGrid();
        // The loop runs in int64 so s += 20 cannot overflow near INT32_MAX. If t is before start,
        // no frame is drawn and the canvas stays all zero. Each frame clears the canvas, so only
        // the last one shows.
        for (int64_t s = start; s <= t; s += 20) {
            SceneTime = static_cast<int32_t>(s);
            canvas.assign(kW * kH, mode == 1 ? 0 : 255);
            DrawTileGrid(canvas.data(), mode);
        }
    } else if (effect == "twinkle") {
        // The field is seeded with SceneTime at the start of its scene, and then drawn at the
        // requested time.
        SceneTime = SceneStart(5);
        SeedTwinkleField();
        SceneTime = static_cast<int32_t>(t);
        DrawTwinkleField(canvas.data());
    } else if (effect == "bump" || effect == "bumpneg") {
        SceneTime = SceneStart(5);
        SeedTwinkleField();
        SceneTime = static_cast<int32_t>(t);
        DrawTwinkleField(work.data());
        if (effect == "bump") {
            BumpMap(0, 0, work.data(), canvas.data());
        } else {
            BumpMapNegative(0, 0, work.data(), canvas.data());
        }
    } else if (effect == "bars") {
        canvas.assign(kW * kH, 220);
        SeedShadowBars();
        DrawShadowBars(canvas.data());
    } else if (effect == "stamps") {
        canvas.assign(kW * kH, 60);
        for (int i = 0; i < 4; ++i) DrawCornerStamps(canvas.data());
    } else if (effect == "banner") {
        canvas.assign(kW * kH, 60);
        for (int i = 0; i < 45; ++i) DrawBannerFlashes(canvas.data());
    } else if (effect == "text" || effect == "greetings" || effect == "blur" || effect == "wave") {
        // These read the built-in pictures and the font.
        AllocateImageBuffers();
        // The buffers must be allocated before the pictures and font are loaded into them.
        LoadImagesAndFont();
        if (effect == "text") {
            canvas.assign(kW * kH, 128);
            BuildTextTable();
            DrawTextOverlay(static_cast<float>(SceneTime), canvas.data());
        } else if (effect == "greetings") {
            BuildGreetingsImage();
            // The light circles once every 2π seconds. At SceneTime 0 the offsets are (0, 20).
            const double a = SceneTime * 0.001;
            BumpMap(static_cast<int32_t>(std::lround(40.0 * std::sin(a))), static_cast<int32_t>(std::lround(20.0 * std::cos(a))),
                    Content2D.GreetingsImage, canvas.data());
        } else if (effect == "blur") {
            // Here TIME_MS serves as the blur radius, not as a time.
            BoxBlurRows(SceneTime, Content2D.TitleImage, work.data());
            BoxBlurColumns(SceneTime, work.data(), canvas.data());
        } else {
            // The subtraction is done in int64, so a SceneTime near INT32_MIN cannot overflow. The
            // division truncates toward zero: t = 3000 gives 50, and t = 18100 gives 0.
            WaveBlur(static_cast<int32_t>((int64_t{18000} - SceneTime) / 300), Content2D.TitleImage, canvas.data());
        }
    } else {
        // An unknown effect name is reported only here, after the textures and synthetic pictures
        // have been built.
        Usage(stderr);
        return 2;
    }
    std::string error;
    if (!WritePng(argv[3], canvas, &error)) {
        std::fprintf(stderr, "fxdump: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return RunTool("fxdump", Main, argc, argv); }
