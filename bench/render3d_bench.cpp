// Cost of the 3D scenes per call at representative times, and of the sprite
// and triangle primitives.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/clock.h"
#include "core/memory.h"
#include "display/display.h"
#include "render3d/content3d.h"
#include "render3d/mesh.h"
#include "render3d/scene3d_state.h"
#include "render3d/scenes3d.h"
#include "render3d/sprites.h"
#include "render3d/triangle.h"

namespace {

// Gives every benchmark the same starting point: the renderer is initialised, then texture bank 0
// is filled with 255 over kBitmapBytes, and the beat and spin state are set to fixed values. The
// beat start is 10000 ms before time 0, and the spin rates are 40, 25 and 10 about x, y and z.
void Prepare() {
    InitRenderer3D();
    FillBytes(Content3D.TextureBank[0], 255, kBitmapBytes);
    Scene3D.NextBeatTime = kBeatFirst;
    Scene3D.BeatStartTime = -10000;
    Scene3D.SpinLastTime = 0;
    Scene3D.SpinRateX = 40;
    Scene3D.SpinRateY = 25;
    Scene3D.SpinRateZ = 10;
}

// Runs Prepare, then draws repeatedly into one canvas that starts all zero, with SceneTime fixed;
// ClobberMemory keeps the compiler from dropping the canvas writes.
template <typename Draw>
void RunScene(benchmark::State& state, int32_t time, Draw draw) {
    Prepare();
    std::vector<uint8_t> canvas(kCanvasBytes, 0);
    SceneTime = time;
    for (auto _ : state) {
        draw(canvas.data());
        benchmark::ClobberMemory();
    }
}

void BM_SceneDotCloud(benchmark::State& state) {
    RunScene(state, 1000, [](uint8_t* c) { SceneDotCloud(4, c); });
}
void BM_SceneInsideMesh(benchmark::State& state) {
    RunScene(state, 45000, [](uint8_t* c) { SceneInsideMesh(c); });
}
void BM_SceneEnvMesh(benchmark::State& state) {
    // The time comes from the benchmark argument: 50000, 70000 or 81500 ms.
    RunScene(state, int32_t(state.range(0)), [](uint8_t* c) { SceneEnvMesh(c); });
}
void BM_SceneBouncingMesh(benchmark::State& state) {
    RunScene(state, 119500, [](uint8_t* c) { SceneBouncingMesh(c); });
}
void BM_SceneTwistedMesh(benchmark::State& state) {
    RunScene(state, 150000, [](uint8_t* c) { SceneTwistedMesh(-100, c); });
}

void BM_DrawSpriteAdd(benchmark::State& state) {
    Prepare();
    std::vector<uint8_t> canvas(kCanvasBytes, 0);
    const int32_t size = int32_t(state.range(0));
    for (auto _ : state) {
        DrawSpriteAdd(320, 140, size, 127, Content3D.TextureBank[4], canvas.data());
        benchmark::ClobberMemory();
    }
    // The side counted is capped at 278, so size 256 counts 65536 pixels per call and size 40
    // counts 1600.
    const int64_t side = size > 278 ? 278 : size;
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_FillTriangle(benchmark::State& state) {
    Prepare();
    std::vector<uint8_t> canvas(kCanvasBytes, 0);
    const int32_t mode = int32_t(state.range(0));
    for (auto _ : state) {
        // The vertices span x 20 to 620 and y 10 to 270, the 600 x 260 box used for the item
        // count; mode 0 and mode 1 are timed separately.
        FillTriangle(TriangleVertex{20, 10, 0, 0}, TriangleVertex{620, 60, 255, 40}, TriangleVertex{200, 270, 30, 255},
                     Content3D.TextureBank[2], canvas.data(), mode);
        benchmark::ClobberMemory();
    }
    // The triangle covers about half its 600 x 260 box.
    state.SetItemsProcessed(state.iterations() * 600 * 260 / 2);
}

}  // namespace

BENCHMARK(BM_SceneDotCloud)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneInsideMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneEnvMesh)->Arg(50000)->Arg(70000)->Arg(81500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneBouncingMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneTwistedMesh)->Unit(benchmark::kMillisecond);
// Sprite sizes 40 and 256, timed in microseconds.
BENCHMARK(BM_DrawSpriteAdd)->Arg(40)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillTriangle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
