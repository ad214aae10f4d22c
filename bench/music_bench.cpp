// PlayerRender throughput: 20 looped channels (8- and 16-bit, varied steps)
// mixed in 882-frame passes. Reported as frames per second and as a multiple of
// real time (44100 frames per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "music/module_builder.h"
#include "music/player.h"

namespace {

struct BenchSong {
    std::vector<uint8_t> image;
    std::unique_ptr<PlayerState> state = std::make_unique<PlayerState>();
    BenchSong() {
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
        for (uint8_t c = 0; c < 20; ++c) p.Note(0, c, uint8_t(30 + 3 * c), uint8_t(1 + c % 2));  // steps vary
        d.patterns.push_back(p);
        image = BuildModule(d);
        ModuleLoad(state.get(), image.data());
        PlayerPlay(0);
    }
};

void BM_PlayerRender20Channels(benchmark::State& st) {
    BenchSong song;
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
BENCHMARK(BM_PlayerRender20Channels)->Unit(benchmark::kMicrosecond);

}  // namespace
