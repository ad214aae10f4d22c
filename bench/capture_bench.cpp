// The capture's frame conversion, per frame at the sizes the formats use: the
// default 1920x1080 (the picture three times on black), the upload copy's
// 1280x560 share (ffmpeg repeats it three times) and the full 3840x1680.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "display/display.h"
#include "shell/capture_picture.h"

namespace {

void BM_MakeYuvFrame(benchmark::State& state) {
    std::vector<uint8_t> canvas(kCanvasBytes);
    std::vector<uint32_t> palette(256);
    uint32_t seed = 12345;
    for (uint8_t& p : canvas) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t(seed >> 23);
    }
    for (uint32_t& c : palette) {
        seed = seed * 1103515245u + 12345u;
        c = seed >> 8;
    }
    const FrameLayout layout = MakeLayout(int(state.range(0)), int(state.range(1)));
    std::vector<uint8_t> frame;
    for (auto _ : state) {
        MakeYuvFrame(layout, canvas.data(), palette.data(), frame);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_MakeYuvFrame)->Args({1920, 1080})->Args({1280, 560})->Args({3840, 1680})->Unit(benchmark::kMillisecond);

}  // namespace
