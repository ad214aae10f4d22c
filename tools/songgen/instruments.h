// The song's instrument kit: each instrument is one synthesised 8-bit sample,
// made from a few named parameters in the song text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using Params = std::map<std::string, std::string>;

// A parameter as a number, or the fallback when it is absent; a value that is not
// a number throws with the key in the message.
double Num(const Params& p, const std::string& key, double fallback);

// The coding SNR every pitched sample keeps (decoded against synthesised).
constexpr double kTonalSnrDb = 25.0;

struct KitSample {
    std::vector<int8_t> values;  // everything synthesised, including material behind the end
    uint32_t end = 0;            // played length (unlooped) or loop end (looped)
    bool looped = false;
    uint32_t loop_start = 0;
    // Looped samples: from periodic_from on the source repeats every loop length
    // values, so the loop may start anywhere in [periodic_from, values - loop - 2].
    uint32_t periodic_from = 0;
    bool tonal = false;  // pitched: its coding must keep kTonalSnrDb or better
    int16_t relative_pitch = 0;
};

// kind: kick, snare, hat, bass, pad, stab, lead, pluck, sweep. Throws on an
// unknown kind or parameter.
KitSample SynthesiseInstrument(const std::string& kind, const Params& p);
