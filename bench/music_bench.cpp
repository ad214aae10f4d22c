// PlayerRender throughput: 20 looped channels (8- and/or 16-bit, varied steps)
// mixed in 882-frame passes, reported as frames per second and as a multiple of
// real time (44100 frames per second); each set of the mixer's per-frame loops
// alone, in frames per second of one voice; and the conversion of the sums to
// 16-bit samples, the vector loop against the plain one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "music/mix_kernels.h"
#include "music/module_builder.h"
#include "music/player.h"
#include "music/sound_output.h"
#include "shell/shell.h"

namespace {

struct BenchSong {
    std::vector<uint8_t> image;
    std::unique_ptr<PlayerState> state = std::make_unique<PlayerState>();
    // kinds: 0 = both (even channels 8-bit, odd 16-bit), 1 = 8-bit only, 2 = 16-bit only
    explicit BenchSong(int kinds) {
        ModuleDescription d;
        d.channels = 20;
        d.speed = 6;
        d.orders = {0};
        for (int kind = 0; kind < 2; ++kind) {
            BuilderInstrument inst;
            BuilderSample s;
            s.wide = kind == 1;
            for (int n = 0; n < 4096; ++n)
                s.values.push_back(int16_t(std::lround((s.wide ? 20000 : 100) * std::sin(n * 0.05))));
            s.loop_start = 1024;
            s.loop_flags = kind == 0 ? 0x08 : 0x18;  // forward and ping-pong loops
            inst.samples.push_back(s);
            d.instruments.push_back(inst);
        }
        BuilderPattern p(64);
        for (uint8_t c = 0; c < 20; ++c)  // steps vary
            p.Note(0, c, uint8_t(30 + 3 * c), uint8_t(kinds == 0 ? 1 + c % 2 : kinds));
        d.patterns.push_back(p);
        image = BuildModule(d);
        ModuleLoad(state.get(), image.data());
        PlayerPlay(0);
    }
};

void BM_PlayerRender20Channels(benchmark::State& st) {
    BenchSong song(int(st.range(0)));
    std::vector<int32_t> mix(2 * 882);
    PlayerRender(882, mix.data());  // the first tick starts the notes
    int active = 0;
    for (const ChannelRecord& ch : song.state->channels) active += ch.active;
    if (active != 20) st.SkipWithError("not all channels sound");
    for (auto _ : st) {
        PlayerRender(882, mix.data());
        benchmark::DoNotOptimize(mix.data());
    }
    const double frames = double(st.iterations()) * 882;
    st.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    st.counters["x_realtime"] = benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsRate);
}
// Argument: 0 = half 8-bit and half 16-bit channels, 1 = all 8-bit, 2 = all 16-bit.
BENCHMARK(BM_PlayerRender20Channels)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The song the program carries, its 20 channels mixed in 882-frame passes as
// the mixing thread renders them, one whole pass (196.56 s) per iteration.
void BM_PlayerRenderBuiltinSong(benchmark::State& st) {
    std::vector<uint8_t> image(kModuleImageBytes, 0);
    BuildModuleImage(image.data());
    auto state = std::make_unique<PlayerState>();
    std::vector<int32_t> mix(2 * 882);
    constexpr uint32_t kPassFrames = 8668296;  // 196.56 s at 44100 Hz
    for (auto _ : st) {
        ModuleLoad(state.get(), image.data());
        PlayerPlay(0);
        for (uint32_t done = 0; done < kPassFrames; done += 882) PlayerRender(882, mix.data());
        benchmark::DoNotOptimize(mix.data());
    }
    const double frames = double(st.iterations()) * kPassFrames;
    st.counters["x_realtime"] = benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayerRenderBuiltinSong)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One set of the mixer's per-frame loops alone: 882 frames of one looped voice
// (step 1742, forward), 8-bit or 16-bit values. Arguments: set (0 plain,
// 1 baseline, 2 AVX2 if present) and width (0 8-bit, 1 16-bit).
void BM_MixKernel(benchmark::State& st) {
    const MixKernels* sets[] = {&PlainMixKernels(), &BaselineMixKernels(), Avx2MixKernels()};
    const MixKernels* set = sets[st.range(0)];
    if (!set) {
        st.SkipWithError("not available on this processor");
        return;
    }
    const bool wide = st.range(1);
    std::vector<int16_t> values(40000);
    for (size_t n = 0; n < values.size(); ++n) values[n] = int16_t(std::lround(20000 * std::sin(double(n) * 0.05)));
    const auto* data = reinterpret_cast<const uint8_t*>(values.data());
    std::vector<int32_t> mix(2 * 882);
    int32_t start = 0;
    for (auto _ : st) {
        if (wide)
            set->mix16(data + 2 * start, 0, 1742, 128 * 127, 128 * 128, mix.data(), 882, start);
        else
            set->mix8(reinterpret_cast<const int8_t*>(data) + start, 0, 1742, 128 * 127, 128 * 128, mix.data(), 882,
                      start);
        start = (start + 1500) % 30000;
        benchmark::DoNotOptimize(mix.data());
    }
    st.counters["frames/s"] = benchmark::Counter(double(st.iterations()) * 882, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixKernel)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// 882 frames of sums (a pass of the sound thread) to 16-bit samples; sums spread
// over twice the output range, so that a fair share is limited. Argument: 0 the
// plain loop, 1 ConvertToPcm16.
void BM_ConvertToPcm16(benchmark::State& st) {
    std::vector<int32_t> sums(2 * 882);
    uint32_t seed = 1;
    for (int32_t& v : sums) {
        seed = seed * 1103515245u + 12345u;
        v = int32_t(seed >> 16) - 32768;
        v *= 2;
    }
    std::vector<int16_t> pcm(2 * 882);
    const auto convert = st.range(0) ? ConvertToPcm16 : PlainConvertToPcm16;
    for (auto _ : st) {
        convert(sums.data(), pcm.data(), 882 * 4);
        benchmark::DoNotOptimize(pcm.data());
        benchmark::ClobberMemory();
    }
    st.counters["frames/s"] = benchmark::Counter(double(st.iterations()) * 882, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertToPcm16)->Arg(0)->Arg(1);

}  // namespace
