// Time per call of the full-image 2D effects: bump maps, tile grid, twinkle
// field, overlays and line figures, at representative arguments.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/clock.h"
#include "display/display.h"
#include "effects2d/bump_map.h"
#include "effects2d/content2d.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/image_store.h"
#include "effects2d/line_figures.h"
#include "effects2d/overlays.h"
#include "effects2d/tile_grid.h"
#include "effects2d/twinkle.h"
#include "render3d/content3d.h"
#include "render3d/sprites.h"
#include "timeline/timeline.h"

namespace {


// Generated textures, a twinkle field as height source, synthetic pictures.
struct Fixture {
    // The five 64 KiB banks are owned here and their pointers stored in Content3D before
    // GenerateTextures, so the textures are written into this memory. The banner fills its first
    // 51200 bytes with a pattern that is 0 at every fifth byte; the logo holds 69102 bytes and the
    // four 4096-byte stamps share one buffer. The twinkle field is seeded at the start of scene 5,
    // then drawn at 90000 ms into heights, which becomes the height map for the bump maps.
    Fixture() {
        for (int e = 0; e < 5; ++e) {
            bank[e].assign(65536, 0);
            Content3D.TextureBank[e] = bank[e].data();
        }
        GenerateTextures();
        canvas.assign(kCanvasBytes, 128);
        heights.assign(kCanvasBytes, 0);
        banner.assign(kCanvasBytes, 0);
        for (int i = 0; i < 51200; ++i) banner[i] = (i % 5) ? static_cast<uint8_t>(i * 7) : 0;
        Content2D.BannerImage = banner.data();
        logo.assign(69102, 0);
        for (int i = 0; i < 69102; ++i) logo[i] = static_cast<uint8_t>(i * 3);
        Content2D.LogoImage = logo.data();
        stamps.assign(4 * 4096, 200);
        for (int k = 0; k < 4; ++k) Content2D.StampImages[k] = stamps.data() + 4096 * k;
        SceneTime = SceneStart(5);
        SeedTwinkleField();
        SceneTime = 90000;
        DrawTwinkleField(heights.data());
        SeedShadowBars();
    }
    // These vectors own the memory that the global Content2D and Content3D pointers refer to, so
    // they must live as long as those pointers are used; the static in Fx keeps them alive to the
    // end of the program.
    std::vector<uint8_t> bank[5], canvas, heights, banner, logo, stamps;
};

// A function-local static: built on first use and then shared by every benchmark in this file, so
// the canvas is never reset and each benchmark draws over what the ones before left.
Fixture& Fx() {
    static Fixture fixture;
    return fixture;
}

void BM_BumpMap(benchmark::State& state) {
    Fixture& f = Fx();
    for (auto _ : state) {
        BumpMap(13, -7, f.heights.data(), f.canvas.data());
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_BumpMap)->Unit(benchmark::kMillisecond);

void BM_BumpMapNegative(benchmark::State& state) {
    Fixture& f = Fx();
    for (auto _ : state) {
        BumpMapNegative(40, 20, f.heights.data(), f.canvas.data());
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_BumpMapNegative)->Unit(benchmark::kMillisecond);

// A full grid (all 720 drawn cells hold sprites), no steps due: arg 0 = mode 0 at
// its steady size 19 (30000 ms), arg 1 = mode 1, arg 2 = mode 2 (size 25).
void BM_DrawTileGridFull(benchmark::State& state) {
    Fixture& f = Fx();
    const int32_t mode = static_cast<int32_t>(state.range(0));
    // Mode 0 runs at 35000 ms, mode 1 at 70000 ms and mode 2 at 90000 ms.
    const int32_t t = mode == 0 ? 35000 : mode == 1 ? 70000 : 90000;
    // Cells cycle through 0, 1 and 2, so the whole grid is filled, and the reset flag is set by
    // hand in place of ResetTileGrid.
    for (int i = 0; i < kGridCells; ++i) Effects2D.TileGrid[i] = static_cast<uint8_t>(i % 3);
    Effects2D.TileGridWasReset = true;
    SceneTime = t;
    for (auto _ : state) {
        // Reset every iteration to SceneTime, so each call starts from the same step clock.
        Effects2D.TileStepClock = static_cast<float>(t);
        DrawTileGrid(f.canvas.data(), mode);
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_DrawTileGridFull)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One frame of scrolling (2 steps of 10 ms) plus drawing a random grid in mode 1.
void BM_DrawTileGridFrame(benchmark::State& state) {
    Fixture& f = Fx();
    // The grid is reset at the start of scene 4, then drawn once at 80000 ms outside the timed
    // loop, so the timed calls start from a scrolled grid.
    SceneTime = SceneStart(4);
    ResetTileGrid();
    SceneTime = 80000;
    DrawTileGrid(f.canvas.data(), 1);
    for (auto _ : state) {
        // 80000 - 79980 = 20 ms behind SceneTime, which is the two 10 ms steps.
        Effects2D.TileStepClock = 79980.0f;
        DrawTileGrid(f.canvas.data(), 1);
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_DrawTileGridFrame)->Unit(benchmark::kMillisecond);

// Catching up about 2500 steps at once (scene 4 after scene 2), drawing included.
void BM_DrawTileGridCatchUp(benchmark::State& state) {
    Fixture& f = Fx();
    for (auto _ : state) {
        // The step clock is put back to the start of scene 3 and the time to the start of scene 4
        // on every iteration; the grid contents themselves carry over from one iteration to the
        // next.
        Effects2D.TileStepClock = float(SceneStart(3));
        SceneTime = SceneStart(4);
        DrawTileGrid(f.canvas.data(), 1);
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_DrawTileGridCatchUp)->Unit(benchmark::kMillisecond);

// Representative frames of the fifth scene: about 1 in 16 cells bursting.
void BM_DrawTwinkleField(benchmark::State& state) {
    Fixture& f = Fx();
    // The time walks from 90000 to 112000 ms in 20 ms steps and wraps, so the iterations sample
    // many frames of the scene rather than one.
    int32_t t = 90000;
    for (auto _ : state) {
        SceneTime = t;
        t += 20;
        if (t > 112000) t = 90000;
        DrawTwinkleField(f.canvas.data());
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_DrawTwinkleField)->Unit(benchmark::kMillisecond);

void BM_DrawSpinningRays(benchmark::State& state) {
    Fixture& f = Fx();
    SceneTime = 70000;
    for (auto _ : state) {
        DrawSpinningRays(f.canvas.data());
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_DrawSpinningRays)->Unit(benchmark::kMillisecond);

void BM_DrawRotatingFigure(benchmark::State& state) {
    Fixture& f = Fx();
    SceneTime = 115000;
    for (auto _ : state) {
        DrawRotatingFigure(f.canvas.data());
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_DrawRotatingFigure)->Unit(benchmark::kMillisecond);

void BM_DrawShadowBars(benchmark::State& state) {
    Fixture& f = Fx();
    SceneTime = 5000;
    for (auto _ : state) {
        DrawShadowBars(f.canvas.data());
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_DrawShadowBars)->Unit(benchmark::kMillisecond);

void BM_DrawBannerFlashes(benchmark::State& state) {
    Fixture& f = Fx();
    // A fixed banner count and time, set once, so every call draws the same flashes.
    Effects2D.BannerCount = 29;
    SceneTime = 34950;  // both halves mid-fade
    for (auto _ : state) {
        DrawBannerFlashes(f.canvas.data());
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_DrawBannerFlashes)->Unit(benchmark::kMillisecond);

void BM_DrawCornerStamps(benchmark::State& state) {
    Fixture& f = Fx();
    Effects2D.StampIndex = 5;
    SceneTime = 85000;
    for (auto _ : state) {
        DrawCornerStamps(f.canvas.data());
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_DrawCornerStamps)->Unit(benchmark::kMillisecond);

void BM_StampLogo(benchmark::State& state) {
    Fixture& f = Fx();
    for (auto _ : state) {
        StampLogo(f.canvas.data());
        benchmark::DoNotOptimize(f.canvas.data());
    }
}
BENCHMARK(BM_StampLogo)->Unit(benchmark::kMillisecond);

}  // namespace
