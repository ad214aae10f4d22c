// Small modules built in code for the player's tests, and a recorder of the
// per-tick values of a channel.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "music/module_builder.h"
#include "music/player.h"

namespace music_test {

// A looped 8-bit sample of `length` values: value n is n & 127 (easy to follow).
inline BuilderSample RampSample(uint32_t length = 1000, uint32_t loop_start = 0, uint8_t loop_flags = 0x08) {
    BuilderSample s;
    for (uint32_t n = 0; n < length; ++n) s.values.push_back(int16_t(n & 127));
    s.loop_start = loop_start;
    s.loop_flags = loop_flags;
    return s;
}

// One instrument with one sample, one pattern of `rows` rows, linear pitch.
inline ModuleDescription OneInstrumentSong(uint8_t speed = 3, uint32_t rows = 16, uint32_t channels = 2) {
    ModuleDescription d;
    d.channels = channels;
    d.speed = speed;
    d.orders = {0};
    d.patterns.push_back(BuilderPattern(rows));
    BuilderInstrument inst;
    inst.samples.push_back(RampSample());
    d.instruments.push_back(inst);
    return d;
}

// A module image that the player plays; keeps the bytes alive.
struct LoadedSong {
    std::vector<uint8_t> image;
    std::unique_ptr<PlayerState> state = std::make_unique<PlayerState>();
    explicit LoadedSong(const ModuleDescription& d, bool play = true) {
        image = BuildModule(d);
        ModuleLoad(state.get(), image.data());
        if (play) PlayerPlay(0);
    }
    ChannelRecord& Channel(int c) { return state->channels[c]; }
};

struct TickValues {
    int volume;      // channel volume V
    int mix_volume;  // what the mixer gets (tick volume after the instrument)
    int pitch;       // tick pitch
    int panning;     // mixing panning
    bool operator==(const TickValues&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TickValues& v) {
    return os << "{" << v.volume << ", " << v.mix_volume << ", " << v.pitch << ", " << v.panning << "}";
}

// Runs n ticks and records channel c after each.
inline std::vector<TickValues> RunTicks(int n, int c = 0) {
    std::vector<TickValues> out;
    for (int i = 0; i < n; ++i) {
        PlayerTick();
        const ChannelRecord& ch = Player->channels[c];
        out.push_back({ch.volume, ch.mix_volume, ch.tick_pitch, ch.mix_panning});
    }
    return out;
}

}  // namespace music_test
