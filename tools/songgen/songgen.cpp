// songgen: builds the program's module and its compressed sample stream from the
// readable song description next to this file.
//   songgen [--help] SONG.txt OUTDIR   -> OUTDIR/module.mxm, OUTDIR/samples.sbs
// Instruments are synthesised from their parameters (looped harmonic tones, a
// falling sine for the kick, filtered noise for the hats), the samples are
// encoded into the subband stream, and the module is written without them: the
// sample table points behind the module, where the decoded samples are appended.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "music/module_builder.h"
#include "music/sample_decoder.h"
#include "music/subband_encoder.h"
#include "tools/common/tool_io.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: songgen [--help] SONG.txt OUTDIR\n"
                 "  writes OUTDIR/module.mxm (the module without samples) and OUTDIR/samples.sbs\n");
}

std::map<std::string, std::string> Params(std::istringstream& in) {
    std::map<std::string, std::string> p;
    std::string word;
    while (in >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) throw std::runtime_error("expected key=value, got '" + word + "'");
        p[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return p;
}

double Num(const std::map<std::string, std::string>& p, const std::string& key, double fallback) {
    auto it = p.find(key);
    return it == p.end() ? fallback : std::stod(it->second);
}

std::vector<double> List(const std::map<std::string, std::string>& p, const std::string& key) {
    std::vector<double> v;
    auto it = p.find(key);
    if (it == p.end()) return v;
    std::stringstream ss(it->second);
    std::string item;
    while (std::getline(ss, item, ',')) v.push_back(std::stod(item));
    return v;
}

BuilderEnvelope Envelope(const std::map<std::string, std::string>& p, const std::string& key, uint16_t flat) {
    BuilderEnvelope env;
    auto it = p.find(key);
    if (it == p.end()) {
        env.points = {{0, flat}};
        return env;
    }
    // ticks:value,ticks:value,... ; ticks is the time to the next point
    std::stringstream ss(it->second);
    std::string item;
    while (std::getline(ss, item, ',')) {
        const size_t colon = item.find(':');
        env.points.push_back({uint16_t(std::stoi(item.substr(0, colon))), uint16_t(std::stoi(item.substr(colon + 1)))});
    }
    env.sustain = uint8_t(Num(p, key + "-sustain", 255));
    return env;
}

int8_t Clip8(double v) {
    const double r = std::nearbyint(v);
    return int8_t(r < -127 ? -127 : r > 127 ? 127 : r);
}

// Deterministic noise.
uint32_t g_seed = 12345;
double Noise() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return double(int32_t(g_seed) >> 8) / double(1 << 23);
}

// The cycle length of each looped tone, by its order among the samples.
std::vector<int> g_periods;

BuilderSample Synthesise(const std::string& kind, const std::map<std::string, std::string>& p) {
    BuilderSample s;
    const double amp = Num(p, "amp", 90);
    if (kind == "tone") {
        // A harmonic tone: `period` values per cycle, `cycles` cycles, the last
        // `loop` of them looped.
        const int period = int(Num(p, "period", 32));
        const int cycles = int(Num(p, "cycles", 16)), loop = int(Num(p, "loop", 8));
        std::vector<double> harmonics = List(p, "harmonics");
        if (harmonics.empty()) harmonics = {1.0};
        const double detune = Num(p, "chorus", 0);  // a second voice, whole cycles apart
        double peak = 0;
        std::vector<double> v(size_t(period) * cycles);
        for (size_t n = 0; n < v.size(); ++n) {
            double x = 0;
            for (size_t h = 0; h < harmonics.size(); ++h) {
                const double phase = 2 * M_PI * double(h + 1) * double(n) / period;
                x += harmonics[h] * std::sin(phase);
                if (detune > 0) {
                    // the chorus voice makes `detune` more cycles over the looped part
                    const double f2 = double(h + 1) * (1.0 / period + detune / (double(loop) * period));
                    x += 0.5 * harmonics[h] * std::sin(2 * M_PI * f2 * double(n));
                }
            }
            v[n] = x;
            peak = std::fmax(peak, std::fabs(x));
        }
        for (double x : v) s.values.push_back(Clip8(x / peak * amp));
        s.loop_start = uint32_t(period * (cycles - loop));
        s.loop_flags = 0x08;
    } else if (kind == "kick") {
        const int length = int(Num(p, "length", 2400));
        const double from = Num(p, "from", 150), to = Num(p, "to", 45), rate = 8355.0;
        double phase = 0;
        for (int n = 0; n < length; ++n) {
            const double t = double(n) / length;
            const double f = to + (from - to) * std::exp(-t * 12);
            phase += 2 * M_PI * f / rate;
            s.values.push_back(Clip8(amp * std::sin(phase) * std::exp(-t * Num(p, "decay", 4))));
        }
    } else if (kind == "noise") {
        const int length = int(Num(p, "length", 1200));
        double last = 0;
        for (int n = 0; n < length; ++n) {
            const double white = Noise();
            const double high = white - last;  // a gentle high-pass
            last = white;
            const double t = double(n) / length;
            s.values.push_back(Clip8(amp * 0.6 * high * std::exp(-t * Num(p, "decay", 6))));
        }
    } else {
        throw std::runtime_error("unknown instrument kind '" + kind + "'");
    }
    g_periods.push_back(kind == "tone" ? int(Num(p, "period", 32)) : 0);
    s.volume = uint8_t(Num(p, "volume", 64));
    s.panning = uint8_t(Num(p, "pan", 128));
    s.relative_pitch = int16_t(Num(p, "relpitch", 0));
    return s;
}

uint8_t ParseNote(const std::string& text) {
    if (text == "off") return 97;
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (text.size() != 3) throw std::runtime_error("bad note '" + text + "'");
    for (int k = 0; k < 12; ++k)
        if (text.compare(0, 2, names[k]) == 0) return uint8_t((text[2] - '0') * 12 + k + 1);
    throw std::runtime_error("bad note '" + text + "'");
}

// Fields after the channel of an event: NOTE [INST] [vHH] [eNN:HH]
void ParseEvent(std::istringstream& in, BuilderPattern& pattern, uint32_t row, uint8_t channel) {
    std::string word;
    while (in >> word) {
        if (word[0] == 'v') {
            pattern.Volume(row, channel, uint8_t(std::stoi(word.substr(1), nullptr, 16)));
        } else if (word[0] == 'e') {
            const size_t colon = word.find(':');
            pattern.Effect(row, channel, uint8_t(std::stoi(word.substr(1, colon - 1))),
                           uint8_t(std::stoi(word.substr(colon + 1), nullptr, 16)));
        } else if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            pattern.At(row, channel).instrument = uint8_t(std::stoi(word));
        } else {
            BuilderEntry& e = pattern.At(row, channel);
            e.has_note = true;
            e.note = ParseNote(word);
        }
    }
}

ModuleDescription ParseSong(std::istream& file) {
    ModuleDescription d;
    std::map<int, BuilderInstrument> instruments;
    std::map<int, BuilderPattern> patterns;
    BuilderPattern* current = nullptr;
    std::string line;
    int line_number = 0;
    while (std::getline(file, line)) {
        ++line_number;
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || word[0] == '#') continue;  // blank or comment line
        try {
            if (word == "song") {
                auto p = Params(in);
                d.channels = uint32_t(Num(p, "channels", 4));
                d.speed = uint8_t(Num(p, "speed", 6));
                d.tempo = uint8_t(Num(p, "tempo", 125));
                d.restart_order = uint32_t(Num(p, "restart", 0));
            } else if (word == "panning") {
                int c = 0, value;
                while (in >> value && c < 32) d.panning[c++] = uint8_t(value);
            } else if (word == "order") {
                int value;
                while (in >> value) d.orders.push_back(uint8_t(value));
            } else if (word == "instrument") {
                int number;
                std::string kind;
                in >> number >> kind;
                auto p = Params(in);
                BuilderInstrument inst;
                inst.samples.push_back(Synthesise(kind, p));
                inst.fade_out = uint16_t(Num(p, "fade", 0));
                inst.volume_envelope = Envelope(p, "env", 64);
                inst.panning_envelope = Envelope(p, "panenv", 32);
                inst.vibrato_depth = uint8_t(Num(p, "vibdepth", 0));
                inst.vibrato_rate = uint8_t(Num(p, "vibrate", 0));
                inst.vibrato_sweep = uint8_t(Num(p, "vibsweep", 0));
                instruments[number] = inst;
            } else if (word == "pattern") {
                int number, rows;
                in >> number >> rows;
                patterns[number] = BuilderPattern(uint32_t(rows));
                current = &patterns[number];
            } else if (word == "every") {
                // every FIRST STEP CHANNEL event...: the event on rows FIRST, FIRST+STEP, ...
                int first, step, channel;
                in >> first >> step >> channel;
                const std::string rest = in.str().substr(size_t(in.tellg()));
                for (size_t row = size_t(first); row < current->rows.size(); row += size_t(step)) {
                    std::istringstream event(rest);
                    ParseEvent(event, *current, uint32_t(row), uint8_t(channel));
                }
            } else {
                if (!current) throw std::runtime_error("event outside a pattern");
                const int row = std::stoi(word);
                int channel;
                in >> channel;
                ParseEvent(in, *current, uint32_t(row), uint8_t(channel));
            }
        } catch (const std::exception& e) {
            throw std::runtime_error("line " + std::to_string(line_number) + ": " + e.what());
        }
    }
    for (int i = 1; i <= int(instruments.size()); ++i) {
        if (!instruments.count(i)) throw std::runtime_error("instruments must be numbered 1..n");
        BuilderInstrument inst = instruments[i];
        for (uint8_t& k : inst.key_map) k = 0;
        d.instruments.push_back(inst);
    }
    for (int i = 0; i < int(patterns.size()); ++i) {
        if (!patterns.count(i)) throw std::runtime_error("patterns must be numbered 0..n-1");
        d.patterns.push_back(patterns[i]);
    }
    return d;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    return WriteWholeFile(path.string(), bytes);
}

// The coded samples are not exactly periodic any more: move each tone's loop to
// the whole cycles whose ends match best in the decoded samples, so that the
// wrap does not click.
void FitLoops(ModuleDescription* song, const std::vector<uint8_t>& stream) {
    uint32_t kept = 0;
    SubbandStreamSize(stream.data(), stream.size(), &kept);
    std::vector<uint8_t> decoded(kept);
    SampleDecoder(stream.data(), decoded.data());
    size_t offset = 0, index = 0;
    for (BuilderInstrument& inst : song->instruments)
        for (BuilderSample& sample : inst.samples) {
            const int period = g_periods.at(index++);
            const auto* d = reinterpret_cast<const int8_t*>(decoded.data() + offset);
            offset += sample.values.size();
            if (period == 0 || !(sample.loop_flags & 0x08)) continue;
            const int cycles = int(sample.values.size()) / period;
            const int want = (int(sample.values.size()) - int(sample.loop_start)) / period;
            long best_cost = -1;
            for (int k = 2; k < cycles; ++k)
                for (int j = k + (want + 1) / 2; j <= cycles - 1; ++j) {
                    long cost = 0;
                    for (int t = 0; t < 8; ++t) cost += std::labs(long(d[j * period + t]) - d[k * period + t]);
                    if (best_cost < 0 || cost < best_cost) {
                        best_cost = cost;
                        sample.loop_start = uint32_t(k * period);
                        sample.end = uint32_t(j * period);
                    }
                }
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        Usage();
        return 0;
    }
    if (argc != 3) {
        Usage();
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "songgen: cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        ModuleDescription song = ParseSong(file);
        std::vector<int8_t> samples;
        BuildModule(song, false, &samples);
        const std::vector<uint8_t> stream = EncodeSubbandStream(samples);
        FitLoops(&song, stream);  // loop points only: the layout stays the same
        const std::vector<uint8_t> module = BuildModule(song, false, nullptr);
        const std::filesystem::path dir = argv[2];
        if (!WriteFile(dir / "module.mxm", module) || !WriteFile(dir / "samples.sbs", stream)) {
            std::fprintf(stderr, "songgen: cannot write into %s\n", argv[2]);
            return 1;
        }
        std::fprintf(stderr, "songgen: module %zu bytes, %zu sample values, stream %zu bytes\n", module.size(),
                     samples.size(), stream.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "songgen: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
