// Full-image filters and the text overlay, per call at representative arguments.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/clock.h"
#include "display/display.h"
#include "effects2d/filters.h"
#include "effects2d/image_store.h"
#include "effects2d/text_overlay.h"

namespace {


// Fills a canvas-sized buffer from a linear congruential generator with the fixed seed 12345,
// keeping bits 23 to 30 of each state, so every benchmark and every run get the same bytes.
std::vector<uint8_t> Noise() {
    std::vector<uint8_t> v(kCanvasBytes);
    uint32_t seed = 12345;
    for (uint8_t& p : v) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t(seed >> 23);
    }
    return v;
}

// The source and destination are separate buffers, so every iteration reads the same noise and no
// result feeds the next call; the arguments 2 and 3000 time a small and a very large first
// argument.
void BM_BoxBlurRows(benchmark::State& state) {
    const std::vector<uint8_t> src = Noise();
    std::vector<uint8_t> dst(kCanvasBytes);
    for (auto _ : state) {
        BoxBlurRows(int32_t(state.range(0)), src.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_BoxBlurRows)->Arg(2)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_BoxBlurColumns(benchmark::State& state) {
    const std::vector<uint8_t> src = Noise();
    std::vector<uint8_t> dst(kCanvasBytes);
    for (auto _ : state) {
        BoxBlurColumns(int32_t(state.range(0)), src.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_BoxBlurColumns)->Arg(2)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_WaveBlur(benchmark::State& state) {
    const std::vector<uint8_t> src = Noise();
    std::vector<uint8_t> dst(kCanvasBytes);
    // Set once, outside the loop, so every call sees the same clock; -300 is kFirstSceneTime, the
    // SceneTime of the first frame.
    SceneTime = -300;
    for (auto _ : state) {
        WaveBlur(61, src.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_WaveBlur)->Unit(benchmark::kMillisecond);

void BM_BlendImages(benchmark::State& state) {
    const std::vector<uint8_t> a = Noise();
    std::vector<uint8_t> b(kCanvasBytes, 100);
    for (auto _ : state) {
        // b is both the second input and the output, so after the first iteration each call blends
        // into the previous result rather than into the constant 100s.
        BlendImages(97, a.data(), b.data(), b.data());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_BlendImages)->Unit(benchmark::kMillisecond);

void BM_DarkenByImage(benchmark::State& state) {
    const std::vector<uint8_t> picture = Noise();
    std::vector<uint8_t> canvas(kCanvasBytes, 200);
    for (auto _ : state) {
        // The canvas is changed in place and never refilled, so only the first call starts from
        // the uniform 200; later calls work on the previous output.
        DarkenByImage(canvas.data(), picture.data());
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(BM_DarkenByImage)->Unit(benchmark::kMillisecond);

void BM_BrightenByImage(benchmark::State& state) {
    const std::vector<uint8_t> picture = Noise();
    std::vector<uint8_t> canvas(kCanvasBytes, 20);
    for (auto _ : state) {
        BrightenByImage(canvas.data(), picture.data());
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(BM_BrightenByImage)->Unit(benchmark::kMillisecond);

// Two poem lines 5 s apart, inside their overlap: both visible, both blurred
// (radii 133 and 100).
void BM_DrawTextOverlayTwoLines(benchmark::State& state) {
    // The overlay needs these three steps in this order: buffers first, then the images and font
    // loaded into them, then the text table; they run once, outside the timed loop.
    AllocateImageBuffers();
    LoadImagesAndFont();
    BuildTextTable();
    std::vector<uint8_t> canvas = Noise();
    for (auto _ : state) {
        // 54600 ms is the fixed time argument that puts both poem lines inside their overlap.
        DrawTextOverlay(54600.0f, canvas.data());
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(BM_DrawTextOverlayTwoLines)->Unit(benchmark::kMillisecond);

}  // namespace
