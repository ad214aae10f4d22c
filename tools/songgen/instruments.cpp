// Instrument synthesis. Every sample is made at the rate at which note C-4 plays
// it: 8355 Hz times 2^oct, the octave shift going into the relative pitch, so a
// tone of `period` = 32 * 2^oct values per cycle sounds C-4 on note C-4.
// Drums are decaying one-shots; tones are periodic from some point on and looped
// there, or (the bass, the stab, the pluck) one-shots that die away to nothing; all are
// scaled to a peak of `peak` (default 124) and have no DC offset.
// The coder quantises each band over 512 values with power-of-two steps, so a
// tone codes well where its level holds still for a few of those spans at a
// level that fits a step: the one-shots hold (`hold` s) before they decay, and
// `peak` (with the instrument's `gap` in the song) is chosen for the fit.
// The mixer changes volumes in steps at tick starts, so every sample starts at 0
// and rises over `rise` cycles (a raised cosine), and every one-shot ends at 0:
// a note then begins and ends without a jump. Chorus comes from a second channel,
// never from detuned copies baked into a sample (they code worse).
#include "tools/songgen/instruments.h"

#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>

#include "files/message_text.h"

namespace {

constexpr double kBaseRate = 8355.0;
constexpr double kTwoPi = 6.283185307179586;

// Deterministic noise in -1..1, seeded per instrument.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    double operator()() {
        state = state * 1664525u + 1013904223u;
        return double(int32_t(state) >> 8) / double(1 << 23);
    }
};

// One-pole filters; `hz` at sample rate `rate`.
struct LowPass {
    double a, y = 0;
    LowPass(double hz, double rate) : a(1.0 - std::exp(-kTwoPi * hz / rate)) {}
    double operator()(double x) { return y += a * (x - y); }
};
struct HighPass {
    LowPass low;
    HighPass(double hz, double rate) : low(hz, rate) {}
    double operator()(double x) { return x - low(x); }
};

// Scales to the peak and rounds; the mean of [from, to) is removed first.
std::vector<int8_t> Finish(std::vector<double> v, double peak, size_t from, size_t to) {
    double mean = 0;
    for (size_t n = from; n < to; ++n) mean += v[n];
    mean /= double(to - from);
    double top = 1e-9;
    for (double& x : v) {
        x -= mean;
        top = std::fmax(top, std::fabs(x));
    }
    std::vector<int8_t> out;
    for (double x : v) out.push_back(int8_t(std::lrint(std::fmax(-127.0, std::fmin(127.0, x / top * peak)))));
    return out;
}

// A sum of harmonics with amplitudes amp(h) (h from 1), `voices` copies detuned
// by -spread..+spread whole cycles over `cycles` cycles of `period` values; the
// sum repeats exactly every period * cycles values.
std::vector<double> Harmonic(size_t count, int period, int cycles, int voices, int spread,
                             const std::function<double(int)>& amp, int harmonics) {
    std::vector<double> v(count, 0.0);
    const double loop = double(period) * cycles;
    for (int voice = 0; voice < voices; ++voice) {
        const int offset = voices == 1 ? 0 : -spread + 2 * spread * voice / (voices - 1);
        const double f = double(cycles + offset) / loop;  // cycles per value
        for (int h = 1; h <= harmonics; ++h) {
            const double a = amp(h);
            if (a == 0.0) continue;
            const double phase = 0.37 * h * h + 1.3 * voice;  // fixed, spread phases
            for (size_t n = 0; n < count; ++n) v[n] += a * std::sin(kTwoPi * f * h * double(n) + phase);
        }
    }
    return v;
}

// Raised-cosine rise from 0 over the first `count` values.
void RiseFromZero(std::vector<double>& v, size_t count) {
    for (size_t i = 0; i < count && i < v.size(); ++i) v[i] *= 0.5 - 0.5 * std::cos(3.141592653589793 * double(i) / double(count));
}

// Raised-cosine fall to 0 over the last `count` values.
void FallToZero(std::vector<double>& v, size_t count) {
    const size_t n = v.size();
    for (size_t i = 0; i < count && i < n; ++i) v[n - 1 - i] *= 0.5 - 0.5 * std::cos(3.141592653589793 * double(i) / double(count));
}

void CheckKnown(const Params& p, std::set<std::string> known) {
    for (const char* k : {"oct", "fine", "peak", "drive", "volume", "pan", "fade", "env", "env-sustain", "env-loop", "rise",
                                 "panenv", "panenv-sustain", "panenv-loop", "vibdepth", "vibrate", "vibsweep",
                                 "vibwave", "gap"})
        known.insert(k);
    for (const auto& [key, value] : p)
        if (!known.count(key)) throw std::runtime_error("unknown instrument parameter '" + ShownWord(key) + "'");
}

}  // namespace

double Num(const Params& p, const std::string& key, double fallback) {
    auto it = p.find(key);
    if (it == p.end()) return fallback;
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(it->second, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != it->second.size() || used == 0) throw std::runtime_error(key + "=" + ShownWord(it->second) + " is not a number");
    return value;
}

KitSample SynthesiseInstrument(const std::string& kind, const Params& p) {
    KitSample s;
    const int oct = int(Num(p, "oct", 1));
    const double rate = kBaseRate * std::pow(2.0, oct);
    const int period = 32 << oct;
    s.relative_pitch = int16_t(oct * 12 * 256 + int(Num(p, "fine", 9)));  // +9/256 tunes period 32 to 261.6 Hz
    const double peak = Num(p, "peak", 124);
    // Soft saturation of tones: a lower crest factor codes with a better SNR.
    const double drive = Num(p, "drive", 1.6);
    auto saturate = [drive](std::vector<double>& v) {
        double top = 1e-9;
        for (double x : v) top = std::fmax(top, std::fabs(x));
        for (double& x : v) x = std::tanh(drive * x / top) / std::tanh(drive);
    };
    auto seconds = [&](double t) { return size_t(t * rate); };

    if (kind == "kick") {
        // A sine falling from `from` to `to` Hz, a short click, soft saturation.
        CheckKnown(p, {"from", "to", "sweep", "decay", "length", "click"});
        const double from = Num(p, "from", 170), to = Num(p, "to", 47), sweep = Num(p, "sweep", 0.035);
        const double decay = Num(p, "decay", 0.2), click = Num(p, "click", 0.25);
        const size_t n = seconds(Num(p, "length", 0.4));
        std::vector<double> v(n);
        Noise noise(1);
        LowPass soft(3000, rate);
        double phase = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / rate;
            const double f = to + (from - to) * std::exp(-t / sweep);
            const double env = std::exp(-t / decay) * std::fmin(1.0, double(n - i) / (0.02 * rate));
            const double body = std::tanh(drive * std::sin(phase)) / std::tanh(drive);
            v[i] = env * body + click * soft(noise()) * std::exp(-t / 0.004) * (i > 0);
            phase += kTwoPi * f / rate;
        }
        v[0] = 0;
        s.values = Finish(v, peak, 0, n);
        s.values[0] = 0;  // the first value of the module's first sample is the stored zero
        s.end = uint32_t(n);
    } else if (kind == "snare") {
        // A two-mode drum body under band-limited noise.
        CheckKnown(p, {"body", "noise", "tone", "decay", "length", "bright", "attack"});
        const double body = Num(p, "body", 0.6), level = Num(p, "noise", 0.9), tone = Num(p, "tone", 190);
        const double decay = Num(p, "decay", 0.075), bright = Num(p, "bright", 7000);
        const size_t n = seconds(Num(p, "length", 0.3));
        std::vector<double> v(n);
        Noise noise(2);
        HighPass hp(900, rate);
        LowPass lp(bright, rate);
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / rate;
            const double attack = std::fmin(1.0, t / Num(p, "attack", 0.001));
            const double tail = std::fmin(1.0, double(n - i) / (0.02 * rate));
            const double drum = std::sin(kTwoPi * tone * t * (1 - 0.5 * t)) * std::exp(-t / 0.045) +
                                0.5 * std::sin(kTwoPi * tone * 1.78 * t) * std::exp(-t / 0.03);
            const double hiss = lp(hp(noise())) * std::exp(-t / decay);
            v[i] = attack * tail * (body * drum + level * 2.2 * hiss);
        }
        s.values = Finish(v, peak, 0, n);
        s.end = uint32_t(n);
    } else if (kind == "hat") {
        // High-passed noise with a little metallic ring; closed hats are this
        // sample released at once (the instrument's fade-out does the rest).
        CheckKnown(p, {"decay", "length", "cut", "metal", "attack"});
        const double decay = Num(p, "decay", 0.13), cut = Num(p, "cut", 6500), metal = Num(p, "metal", 0.25);
        const double attack = Num(p, "attack", 0.0005);
        const size_t n = seconds(Num(p, "length", 0.45));
        std::vector<double> v(n);
        Noise noise(3);
        HighPass hp1(cut, rate), hp2(cut, rate);
        static const double kRing[6] = {3150, 4370, 5740, 7240, 8100, 9980};
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / rate;
            double ring = 0;
            for (double f : kRing) ring += std::sin(kTwoPi * f * t) > 0 ? 1 : -1;
            const double tail = std::fmin(1.0, double(n - i) / (0.02 * rate));
            v[i] = std::fmin(1.0, t / attack) * tail * std::exp(-t / decay) * hp2(hp1(noise() + metal * ring / 6));
        }
        s.values = Finish(v, peak, 0, n);
        s.end = uint32_t(n);
    } else if (kind == "pluck") {
        // Karplus-Strong string: one period of a pluck shape that repeats, each
        // pass smoothed by (1/4, 1/2, 1/4) around the value a period back.
        // The smoothing is symmetric, so the cycle stays exactly `period` values
        // long (the tone sits on the coder's band edges) and the tone darkens as
        // it decays.
        CheckKnown(p, {"length", "damp", "brightness", "at", "grit"});
        const size_t n = seconds(Num(p, "length", 0.5));
        const double damp = Num(p, "damp", 0.996), brightness = Num(p, "brightness", 0.5);
        const size_t len = size_t(period);
        std::vector<double> v(std::max(n, len + 1));
        Noise noise(4);
        LowPass shape(brightness * rate / 4, rate);
        // The string starts plucked at `at` of its length (a triangle) with some noise.
        const double at = Num(p, "at", 0.3), grit = Num(p, "grit", 1.0);
        for (size_t i = 0; i < len; ++i) {
            const double x = (double(i) + 0.5) / double(len);
            const double tri = x < at ? x / at : (1 - x) / (1 - at);
            v[i] = (1 - grit) * (tri - 0.5) + grit * shape(noise());
        }
        for (size_t i = len; i < v.size(); ++i) {
            const double before = i == len ? v[len - 1] : v[i - len - 1];
            v[i] = damp * (0.25 * before + 0.5 * v[i - len] + 0.25 * v[i - len + 1]);
        }
        v.resize(n);
        for (size_t i = 0; i < n; ++i) v[i] *= std::fmin(1.0, double(n - i) / (0.03 * rate));
        saturate(v);
        RiseFromZero(v, size_t(Num(p, "rise", 0.5) * period));
        s.values = Finish(v, peak, 0, n);
        s.end = uint32_t(n);
        s.tonal = true;
    } else if (kind == "sweep") {
        // Looped noise through a resonance: pitch slides move the resonance, so
        // portamento up with a volume slide makes a riser, down a falling sweep.
        CheckKnown(p, {"loop", "centre", "q"});
        const size_t loop = size_t(Num(p, "loop", 4096));
        const double centre = Num(p, "centre", 1400), q = Num(p, "q", 0.985);
        Noise noise(5);
        std::vector<double> white(loop);
        for (double& x : white) x = noise();
        // Filtering three passes of the periodic noise and keeping the last makes
        // the result periodic as well.
        const double w = kTwoPi * centre / rate;
        double y1 = 0, y2 = 0;
        std::vector<double> v(loop + 1024);
        for (size_t pass = 0; pass < 3; ++pass)
            for (size_t i = 0; i < loop; ++i) {
                const double y = white[i] * (1 - q) * 4 + 2 * q * std::cos(w) * y1 - q * q * y2;
                y2 = y1, y1 = y;
                if (pass == 2) v[i] = y;
            }
        for (size_t i = loop; i < v.size(); ++i) v[i] = v[i - loop];
        s.values = Finish(v, peak, 0, loop);
        s.looped = true;
        s.loop_start = 0;
        s.end = uint32_t(loop);
        s.periodic_from = 0;
    } else {
        // Periodic tones: `cycles` cycles form the loop, the attack precedes it.
        std::function<double(int)> amp;
        int harmonics = 1, cycles = 16, voices = 1, spread = 0, attack_cycles = 0;
        double bite = 0;  // extra brightness over the attack, fading into the loop
        if (kind == "bass") {
            CheckKnown(p, {"second", "third", "bite", "upper", "length", "decay", "bright", "hold", "release"});
            const double second = Num(p, "second", 0.3), third = Num(p, "third", 0.12);
            const double upper = Num(p, "upper", 0);
            amp = [=](int h) { return h == 1 ? 1.0 : h == 2 ? second : h == 3 ? third : upper / double(h); };
            harmonics = upper > 0 ? 12 : 3, cycles = 4, attack_cycles = 10, bite = Num(p, "bite", 0.6);
        } else if (kind == "pad") {
            CheckKnown(p, {"harmonics", "tilt", "cycles", "spread"});
            const double tilt = Num(p, "tilt", 1.25);
            amp = [=](int h) { return 1.0 / std::pow(double(h), tilt); };
            harmonics = int(Num(p, "harmonics", 14)), cycles = int(Num(p, "cycles", 96)), attack_cycles = 2;
            spread = int(Num(p, "spread", 0)), voices = spread > 0 ? 3 : 1;
        } else if (kind == "stab") {
            CheckKnown(p, {"harmonics", "hollow", "cycles", "spread", "length", "decay", "bright", "hold", "release"});
            const double hollow = Num(p, "hollow", 0.6);
            amp = [=](int h) { return (h % 2 ? 1.0 : hollow) / double(h); };
            harmonics = int(Num(p, "harmonics", 18)), cycles = int(Num(p, "cycles", 64)), attack_cycles = 2;
            spread = int(Num(p, "spread", 0)), voices = spread > 0 ? 2 : 1;
        } else if (kind == "lead") {
            CheckKnown(p, {"harmonics", "even", "formant", "cycles", "spread", "bite"});
            const double even = Num(p, "even", 0.45), formant = Num(p, "formant", 3.5);
            amp = [=](int h) {
                const double bump = 1.0 + 1.2 * std::exp(-0.5 * (h - formant) * (h - formant));
                return (h % 2 ? 1.0 : even) * bump / double(h);
            };
            harmonics = int(Num(p, "harmonics", 12)), cycles = int(Num(p, "cycles", 64));
            spread = int(Num(p, "spread", 0)), voices = spread > 0 ? 2 : 1;
            attack_cycles = 6, bite = Num(p, "bite", 0.3);
        } else {
            throw std::runtime_error("unknown instrument kind '" + ShownWord(kind) + "'");
        }
        if (Num(p, "length", 0) > 0) {
            // A one-shot: the lower harmonics under upper ones that close like a
            // filter (`bright` s), the level holding (`hold` s), then falling
            // (`decay` s) and ending at 0 over the last `release` of the sample,
            // so a note needs no volume change to end.
            const size_t n = seconds(Num(p, "length", 0));
            const double decay = Num(p, "decay", 0.3), bright = Num(p, "bright", 0.06);
            std::vector<double> v(n, 0.0);
            for (int h = 1; h <= harmonics; ++h) {
                const double a = amp(h);
                if (a == 0.0) continue;
                const double phase = h == 1 ? 0.0 : 0.37 * h * h;
                for (size_t i = 0; i < n; ++i) {
                    const double t = double(i) / rate;
                    const double open = h <= 2 ? 1.0 : std::exp(-t * double(h - 2) / (bright * 3));
                    v[i] += a * open * std::sin(kTwoPi * double(i) / period * h + phase);
                }
            }
            saturate(v);
            const double hold = Num(p, "hold", 0);
            for (size_t i = 0; i < n; ++i) v[i] *= std::exp(-std::fmax(0.0, double(i) / rate - hold) / decay);
            RiseFromZero(v, size_t(Num(p, "rise", 1) * period));
            FallToZero(v, size_t(double(n) * Num(p, "release", 1.0 / 3)));
            s.values = Finish(v, peak, 0, n);
            s.end = uint32_t(n);
            s.tonal = true;
            return s;
        }
        const size_t loop = size_t(period) * size_t(cycles);
        const size_t lead = size_t(period) * size_t(attack_cycles);
        const size_t room = std::min<size_t>(loop, 1024) + 4;
        const size_t n = lead + loop + room;
        std::vector<double> v = Harmonic(n, period, cycles, voices, spread, amp, harmonics);
        if (bite > 0) {
            // Upper harmonics over the attack, gone by the time the loop starts.
            for (size_t i = 0; i < lead; ++i) {
                const double fade = 1.0 - double(i) / double(lead);
                double extra = 0;
                for (int h = 2; h <= 8; ++h) extra += std::sin(kTwoPi * h * double(i) / period) / h;
                v[i] += bite * fade * fade * extra;
            }
        }
        saturate(v);
        RiseFromZero(v, size_t(Num(p, "rise", 1) * period));
        s.values = Finish(v, peak, lead, lead + loop);
        s.looped = true;
        s.loop_start = uint32_t(lead);
        s.end = uint32_t(lead + loop);
        s.periodic_from = uint32_t(lead);
        s.tonal = true;
    }
    return s;
}
