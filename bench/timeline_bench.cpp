// The whole timeline as a capture renders it: every frame at 60 fps from
// SceneTime -300 to 200000 through the scene director (no presentation, no
// encoding). Reports the mean and the worst ms of CPU time per frame, overall and per scene,
// as counters. Run on one core: taskset -c 1 build/benchmarks --benchmark_filter=Timeline
#include <benchmark/benchmark.h>

#include <time.h>

#include <string>

#include "music/sound_output.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "timeline/scene_director.h"

namespace {

// CPU time of this thread: a frame's cost without the time other programs took the core.
double ThreadMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

void BM_Timeline60Fps(benchmark::State& state) {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    ShowStart start;
    start.mixing_thread = false;
    if (!DemoStart(start)) {
        state.SkipWithError("no headless display");
        return;
    }
    double sum[kSceneCount + 1] = {}, worst[kSceneCount + 1] = {};
    int64_t count[kSceneCount + 1] = {};
    for (auto _ : state) {
        Director.SceneState = Director.TileGridState = Director.SceneLevel = 0;
        for (int64_t k = 0; FrameClock(k, 60) < 200300; ++k) {
            DemoClock = FrameClock(k, 60);
            SceneTime = DemoClock - 300;
            const int scene = SceneAt(SceneTime);
            const double start = ThreadMs();
            SceneDirector(StagingPointer);
            const double ms = ThreadMs() - start;
            for (int s : {0, scene}) {
                sum[s] += ms;
                count[s]++;
                if (ms > worst[s]) worst[s] = ms;
            }
        }
    }
    state.counters["mean_ms"] = sum[0] / double(count[0]);
    state.counters["worst_ms"] = worst[0];
    for (int s = 1; s <= kSceneCount; ++s) {
        if (count[s] == 0) continue;
        state.counters["scene" + std::to_string(s) + "_mean_ms"] = sum[s] / double(count[s]);
        state.counters["scene" + std::to_string(s) + "_worst_ms"] = worst[s];
    }
    DemoFinish();
}
BENCHMARK(BM_Timeline60Fps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
