// The worst far jump: from the first second of a fresh run to the start of the
// fade to black, the farthest a jump goes, timed from the seek until the first
// frame at the new time. Reports the wall time and the thread's CPU time of
// each landing; run with --benchmark_repetitions=5 for the median:
//   taskset -c 1 build/benchmarks --benchmark_filter=FarJump --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>

#include "music/sound_output.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "timeline/scene_director.h"

namespace {

double ThreadMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// Plays `ms` of the run at 60 frames a second on the virtual clock.
void Play(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 16) {
        PlatHeadlessAdvanceClock(16);
        DemoMix();
        DemoFrame();
    }
}

// played_ms: how long the run plays before the jump (idle time the program may use).
void FarJump(benchmark::State& state, uint32_t played_ms) {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    ShowStart start;
    start.mixing_thread = false;
    double cpu_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlatHeadlessReset();
        if (!DemoStart(start)) {
            state.SkipWithError("no headless display");
            return;
        }
        Play(played_ms);
        state.ResumeTiming();
        const double cpu = ThreadMs();
        DemoSeek(kFadeFrom);
        while (DemoCatchingUp()) DemoFrame();
        DemoFrame();
        cpu_ms = ThreadMs() - cpu;
        state.PauseTiming();
        DemoFinish();
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu_ms;
}

void BM_FarJumpAfter1s(benchmark::State& state) { FarJump(state, 1000); }
void BM_FarJumpAfter60s(benchmark::State& state) { FarJump(state, 60000); }

}  // namespace

BENCHMARK(BM_FarJumpAfter1s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FarJumpAfter60s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The song's share of that work: rendering it from the start to the fade.
namespace {
void BM_SongTo190s(benchmark::State& state) {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    ShowStart start;
    start.mixing_thread = false;
    DemoStart(start);
    for (auto _ : state) {
        PlayerStop();
        ModuleLoad(&Output->player, ModuleImage);
        PlayerPlay(0);
        const uint32_t n = SongFramesMixedBy(190300);
        for (uint32_t done = 0; done < n; done += 8192) PlayerRender(8192, Output->mix_buffer);
    }
    DemoFinish();
}
}  // namespace
BENCHMARK(BM_SongTo190s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
