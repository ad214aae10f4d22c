// Writes modules in the player's format from a plain description: the tiny
// modules of the tests and the song of the program are made with it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct BuilderEnvelope {
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (ticks to the next point, value)
    uint8_t sustain = 0xFF;
    uint8_t loop_start = 0;
    uint8_t loop_end = 0xFF;
};

struct BuilderSample {
    std::vector<int16_t> values;  // 8-bit samples use -128..127
    bool wide = false;            // 16-bit values
    uint32_t loop_start = 0;
    uint32_t end = 0;  // 0: the number of values
    uint8_t loop_flags = 0;  // 0x08 looped, 0x18 ping-pong
    uint8_t volume = 64;
    uint8_t panning = 128;
    int16_t relative_pitch = 0;
};

struct BuilderInstrument {
    std::vector<BuilderSample> samples;
    uint8_t key_map[96] = {};
    uint16_t fade_out = 0;
    uint8_t vibrato_waveform = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
    BuilderEnvelope volume_envelope{{{0, 64}}};
    BuilderEnvelope panning_envelope{{{0, 32}}};
};

struct BuilderEntry {
    uint8_t channel = 0;
    bool has_note = false;
    uint8_t note = 0, instrument = 0;
    bool has_volume = false;
    uint8_t volume = 0;
    bool has_effect = false;
    uint8_t effect = 0, parameter = 0;
};

struct BuilderPattern {
    std::vector<std::vector<BuilderEntry>> rows;  // entries of each row, any channel order
    explicit BuilderPattern(uint32_t row_count = 64) : rows(row_count) {}
    // Adds or extends the entry of a channel in a row.
    BuilderEntry& At(uint32_t row, uint8_t channel);
    void Note(uint32_t row, uint8_t channel, uint8_t note, uint8_t instrument);
    void Volume(uint32_t row, uint8_t channel, uint8_t volume_byte);
    void Effect(uint32_t row, uint8_t channel, uint8_t effect, uint8_t parameter);
};

struct ModuleDescription {
    uint32_t channels = 4;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint16_t flags = 1;  // linear pitch
    uint32_t restart_order = 0;
    int32_t pitch_min = -18432, pitch_max = 24576;
    uint8_t panning[32];
    std::vector<uint8_t> orders;
    std::vector<BuilderPattern> patterns;
    std::vector<BuilderInstrument> instruments;
    bool delta_coded = false;
    ModuleDescription() {
        for (uint8_t& p : panning) p = 128;
    }
};

// The module's bytes. With samples_in_place the sample data area ends the file;
// without, the file ends where the area begins and the 8-bit sample values that
// belong there are returned in external_samples (16-bit samples are not allowed then).
std::vector<uint8_t> BuildModule(const ModuleDescription& description, bool samples_in_place = true,
                                 std::vector<int8_t>* external_samples = nullptr);
