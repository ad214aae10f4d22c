// The song text: tracker-style rows compiled into a module description. The
// format is described at the top of tools/songgen/song.txt.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "music/module_builder.h"
#include "tools/songgen/instruments.h"

struct SongInstrument {
    int number = 0;
    std::string kind;  // "reserved" for the 16-bit instrument that no pattern plays
    Params params;
    int line = 0;
};

// A hit placed from a cue time: where it landed and how far from the time.
struct CueHit {
    std::string table;
    int32_t time_ms = 0;  // the picture's time: when the hit is to be heard
    int order = 0, row = 0, tick = 0, channel = 0;
    int32_t placed_ms = 0;  // song time of the tick it is mixed on
    int instrument = 0;     // what it strikes (0: none named)
};

struct CompiledSong {
    ModuleDescription module;  // instruments hold their envelopes; samples are filled later
    std::vector<SongInstrument> instruments;
    std::vector<CueHit> hits;
    double pass_ms = 0;  // one pass of the order list, loops included
};

// The range of a numeric instrument parameter; kind "" applies to every kind.
struct InstrumentParamRange {
    const char* kind;
    const char* key;
    double low, high;
    bool whole;  // a whole number
};
const std::vector<InstrumentParamRange>& InstrumentParamRanges();

// Cue hits are mixed heard_lag_ms before their time, so that they are heard on
// it. Throws std::runtime_error("line N: ...") on the first error. Every value
// is range-checked where it is read: what the module cannot store is refused
// here, and the work and memory of compiling and synthesising stay within the
// format's own limits.
CompiledSong CompileSong(std::istream& text, double heard_lag_ms);

// The most song text read: far more than a song of the format's largest size needs.
constexpr size_t kMostSongTextBytes = size_t(1) << 20;
