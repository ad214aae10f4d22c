// Compiler of the song text into a module description.
#include "tools/songgen/song_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "effects2d/overlays.h"
#include "files/message_text.h"
#include "timeline/timeline.h"

namespace {

// Every error of the compiler goes through here; CompileSong catches the runtime_error of each
// line and puts "line N: " in front of it, unless the message already starts with "line ".
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// The module's own limits: what its fields can hold and its player accepts.
constexpr int kMostChannels = 32;
// Order entries are stored as uint8_t pattern numbers, and restart= is checked against 0..255 from
// this bound.
constexpr int kMostOrders = 256;
// Patterns are numbered 0..255, so every pattern number fits the uint8_t entry of the order list.
constexpr int kMostPatterns = 256;
constexpr int kMostInstruments = 128;
// Bounds a pattern's rows= on the song line and a track's rows=, and also the FIRST, STEP, at= and
// times= numbers of every, play and bars.
constexpr int kMostRows = 256;         // rows of a pattern or track
// add_track_event allows a track at most this many events per row, counted over the whole track,
// however the events are spread over its rows.
constexpr int kFieldsPerCell = 3;      // note and instrument, volume column, effect
// Chord tone numbers and each semitone shift stop here; notes run 1..96 (C-0 is 1, B-7 is 96),
// with 97 for a key-off.
constexpr int kMostSemitones = 96;     // the eight octaves of notes
// Caps the hits one pulse rule may expand to, checked before the times are generated.
constexpr int64_t kMostHits = 65536;   // cue hits of one rule

// Formats range bounds with %g for messages, so 0.001 and 20000 print without trailing zeros; 32
// chars hold any %g double.
std::string Figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The whole text must be consumed: "12x" and "" fail, and so does a number outside int, because
// stoi's out_of_range is caught and turned into used = 0. A sign is accepted, so callers
// range-check the value.
int ParseInt(const std::string& text, int base, const std::string& what) {
    size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used, base);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) Fail("bad " + what + " '" + ShownWord(text) + "'");
    return value;
}

// A time in ms: a whole number, or a time of the timeline by name ("scene3",
// "beat-every", ...: NamedTime in timeline/timeline.h), which the song then
// follows when the pictures move.
int ParseTime(const std::string& text, const std::string& what) {
    // NamedTime is tried first; only text it does not know is read as a decimal number of ms.
    int32_t ms = 0;
    if (NamedTime(text.c_str(), &ms)) return ms;
    return ParseInt(text, 10, what);
}

// A whole number in low..high.
int ParseIntIn(const std::string& text, int base, const std::string& what, int low, int high) {
    // Parses with ParseInt, so the value is whole before its range is checked; the message shows
    // the text as written.
    const int value = ParseInt(text, base, what);
    if (value < low || value > high)
        Fail(what + " " + ShownWord(text) + " outside " + std::to_string(low) + ".." + std::to_string(high));
    return value;
}

// key=value as a number in low..high (a whole one when `whole`), or the fallback
// when the key is absent.
double Ranged(const Params& p, const std::string& key, double fallback, double low, double high, bool whole = true) {
    // The negated test also rejects NaN, which stod accepts as "nan". The fallback must lie in
    // low..high, since the message looks the key up with p.at and only a present key may reach it.
    const double value = Num(p, key, fallback);
    if (!(value >= low && value <= high))
        Fail(key + "=" + ShownWord(p.at(key)) + " outside " + Figure(low) + ".." + Figure(high));
    // Only when `whole`: 4.0 passes as 4, 4.5 fails.
    if (whole && value != std::floor(value)) Fail(key + "=" + ShownWord(p.at(key)) + " is not a whole number");
    return value;
}

}  // namespace

// Every kind's synthesis stays finite and its sample within the module image
// inside these ranges; kind "" is every kind. Lengths stop at 10 s and tones at
// 32 harmonics of 256 cycles, so that a module image full of the largest
// instruments is synthesised in seconds.
const std::vector<InstrumentParamRange>& InstrumentParamRanges() {
    // Each entry is {kind, key, low, high, whole}; the static table is built once, so the returned
    // reference stays valid for the program's life.
    static const std::vector<InstrumentParamRange> ranges = {
        {"", "oct", 0, 3, true},           {"", "fine", -255, 255, true},      {"", "peak", 1, 127, false},
        {"", "drive", 0.01, 20, false},    {"", "volume", 0, 64, true},        {"", "pan", 0, 255, true},
        {"", "fade", 0, 65535, true},      {"", "vibwave", 0, 3, true},        {"", "vibdepth", 0, 255, true},
        {"", "vibrate", 0, 255, true},     {"", "vibsweep", 0, 255, true},     {"", "gap", 256, 4096, true},
        {"", "rise", 0, 256, false},
        {"kick", "from", 1, 20000, false}, {"kick", "to", 1, 20000, false},    {"kick", "sweep", 0.001, 10, false},
        {"kick", "decay", 0.001, 60, false}, {"kick", "length", 0.01, 10, false}, {"kick", "click", 0, 10, false},
        {"snare", "body", 0, 10, false},   {"snare", "noise", 0, 10, false},   {"snare", "tone", 1, 20000, false},
        {"snare", "decay", 0.001, 60, false}, {"snare", "length", 0.01, 10, false},
        {"snare", "bright", 1, 100000, false},
        {"hat", "decay", 0.001, 60, false}, {"hat", "length", 0.01, 10, false}, {"hat", "cut", 1, 100000, false},
        {"hat", "metal", 0, 10, false},
        {"pluck", "length", 0.01, 10, false}, {"pluck", "damp", 0, 1, false},
        {"pluck", "brightness", 0.001, 10, false}, {"pluck", "at", 0.01, 0.99, false},
        {"pluck", "grit", 0, 1, false},
        {"sweep", "loop", 64, 65536, true}, {"sweep", "centre", 1, 100000, false}, {"sweep", "q", 0, 0.9999, false},
        {"bass", "second", 0, 10, false},  {"bass", "third", 0, 10, false},    {"bass", "bite", 0, 10, false},
        {"bass", "upper", 0, 10, false},   {"bass", "length", 0, 10, false},   {"bass", "decay", 0.001, 60, false},
        {"bass", "bright", 0.001, 60, false}, {"bass", "hold", 0, 10, false},  {"bass", "release", 0, 1, false},
        {"pad", "harmonics", 1, 32, true}, {"pad", "tilt", 0, 8, false},       {"pad", "cycles", 1, 256, true},
        {"pad", "spread", 0, 64, true},
        {"stab", "harmonics", 1, 32, true}, {"stab", "hollow", 0, 10, false},  {"stab", "cycles", 1, 256, true},
        {"stab", "spread", 0, 64, true},   {"stab", "length", 0, 10, false},   {"stab", "decay", 0.001, 60, false},
        {"stab", "bright", 0.001, 60, false}, {"stab", "hold", 0, 10, false},  {"stab", "release", 0, 1, false},
        {"lead", "harmonics", 1, 32, true}, {"lead", "even", 0, 10, false},    {"lead", "formant", 0, 64, false},
        {"lead", "cycles", 1, 256, true},  {"lead", "spread", 0, 64, true},    {"lead", "bite", 0, 10, false},
    };
    return ranges;
}

namespace {

// Only keys present in p are checked, so the fallback 0 passed to Ranged is never used. An empty
// kind string (first char 0) applies the row to every kind. Keys missing from the table are not
// rejected here.
void CheckInstrumentParams(const std::string& kind, const Params& p) {
    for (const InstrumentParamRange& r : InstrumentParamRanges())
        if ((*r.kind == 0 || kind == r.kind) && p.count(r.key)) Ranged(p, r.key, 0, r.low, r.high, r.whole);
}

// One cell's worth of fields.
struct Event {
    // The has_ flags tell Put which fields of the cell to write; an @k chord tone also sets
    // has_note.
    bool has_note = false, has_inst = false, has_vol = false, has_eff = false;
    int note = 0, inst = 0, vol = 0, eff = 0, param = 0;
    // tone 0 means a plain note; PlayTrack turns tone k into the chord's k-th note plus tone_shift
    // semitones.
    int tone = 0, tone_shift = 0;  // @k: tone k of the chord the track is played with
};

// Note number is octave * 12 + semitone + 1: C-4 is 4*12+0+1 = 49, F#2 is 24+6+1 = 31. An
// unmatched word ends in Fail, which does not return.
int ParseNote(const std::string& w) {
    if (w == "off") return 97;
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (w.size() == 3 && w[2] >= '0' && w[2] <= '7')
        for (int k = 0; k < 12; ++k)
            if (w.compare(0, 2, names[k]) == 0) return (w[2] - '0') * 12 + k + 1;
    Fail("bad note '" + ShownWord(w) + "' (want C-4, F#2, off)");
}

// Only the shape is tested, so a word such as "B#9" counts as a note and then fails in ParseNote
// instead of being read as a command.
bool LooksLikeNote(const std::string& w) {
    return w == "off" || (w.size() == 3 && w[0] >= 'A' && w[0] <= 'G' && (w[1] == '-' || w[1] == '#'));
}

// How a named effect's parameter text becomes the parameter byte: hex digits, a decimal number, or
// a row number packed into two decimal digits.
enum class Arg { Hex, Dec, Row };
struct Command {
    const char* name;
    int number;
    Arg arg;
};
// Effects by name. Hex parameters are the tracker's two digits (xy); Dec ones
// are a count of ticks, a volume, a speed or a loop count; Row is a row number.
const Command kEffects[] = {
    {"arp", 0, Arg::Hex},      {"up", 1, Arg::Hex},        {"down", 2, Arg::Hex},      {"porta", 3, Arg::Hex},
    {"vib", 4, Arg::Hex},      {"portavol", 5, Arg::Hex},  {"vibvol", 6, Arg::Hex},    {"trem", 7, Arg::Hex},
    {"pan", 8, Arg::Hex},      {"offset", 9, Arg::Hex},    {"slide", 10, Arg::Hex},    {"jump", 11, Arg::Dec},
    {"vol", 12, Arg::Dec},     {"break", 13, Arg::Row},    {"speed", 15, Arg::Dec},    {"gvol", 16, Arg::Dec},
    {"gslide", 17, Arg::Hex},  {"keyoff", 20, Arg::Dec},   {"envpos", 21, Arg::Dec},   {"panslide", 25, Arg::Hex},
    {"mretrig", 27, Arg::Hex}, {"tremor", 29, Arg::Hex},   {"xfine", 33, Arg::Hex},    {"fineup", 37, Arg::Hex},
    {"finedown", 38, Arg::Hex}, {"gliss", 39, Arg::Dec},   {"vibwave", 40, Arg::Dec},  {"loop", 42, Arg::Dec},
    {"tremwave", 43, Arg::Dec}, {"cpan", 44, Arg::Hex},    {"retrig", 45, Arg::Dec},   {"fvup", 46, Arg::Dec},
    {"fvdown", 47, Arg::Dec},  {"cut", 48, Arg::Dec},      {"delay", 49, Arg::Dec},    {"pdelay", 50, Arg::Dec},
};
// Volume-column commands by name, each with a parameter 0..15: the byte is
// high nibble << 4 | parameter.
const std::pair<const char*, int> kVolumeCommands[] = {
    {"vdown", 6}, {"vup", 7},      {"vfdown", 8}, {"vfup", 9},    {"vvibspeed", 10},
    {"vvib", 11}, {"vpan", 12},    {"vpanl", 13}, {"vpanr", 14},  {"vporta", 15},
};

// Tests run in a fixed order: '@' tone, note shape, leading digit (instrument), 'v' without a
// colon (volume), then name:parameter. So "v30" sets the volume while "vup:3" is a volume-column
// command. w is never empty, since it comes from stream extraction.
void ParseEventWord(const std::string& w, Event* e) {
    // Each field may be given once per cell; a note and an @ tone share the note field.
    auto once = [&](bool& has, const char* what) {
        if (has) Fail(std::string("two ") + what + " in one cell ('" + ShownWord(w) + "')");
        has = true;
    };
    if (w[0] == '@') {
        // @2, @2+ (an octave up), @1-- (two down)
        once(e->has_note, "notes");
        // The digits after '@' are the tone; "@" or "@+" leave an empty number, which ParseInt
        // rejects.
        size_t k = 1;
        while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) ++k;
        e->tone = ParseIntIn(w.substr(1, k - 1), 10, "chord tone", 1, kMostSemitones);
        // Then octaves (+ or - alone) or a number of semitones (+7, -5).
        while (k < w.size()) {
            // "@1--" gives tone 1 with shift -24, "@3+7" tone 3 with +7, "@2+-5" tone 2 with +12-5
            // = +7.
            const int sign = w[k] == '+' ? 1 : w[k] == '-' ? -1 : 0;
            if (sign == 0) Fail("bad chord tone '" + ShownWord(w) + "'");
            size_t j = k + 1;
            while (j < w.size() && std::isdigit(static_cast<unsigned char>(w[j]))) ++j;
            // A sign with no digits after it (j == k + 1) is a whole octave of 12 semitones.
            e->tone_shift += sign * (j == k + 1 ? 12 : ParseIntIn(w.substr(k + 1, j - k - 1), 10, "semitones", 0, kMostSemitones));
            // The running total is checked after each step, not only at the end of the word.
            if (std::abs(e->tone_shift) > kMostSemitones) Fail("chord tone '" + ShownWord(w) + "' shifted beyond the 8 octaves");
            k = j;
        }
        return;
    }
    if (LooksLikeNote(w)) {
        once(e->has_note, "notes");
        e->note = ParseNote(w);
        return;
    }
    if (std::isdigit(static_cast<unsigned char>(w[0]))) {
        once(e->has_inst, "instruments");
        // 1..128 matches kMostInstruments; whether the instrument is defined is checked only after
        // all lines are read.
        e->inst = ParseInt(w, 10, "instrument");
        if (e->inst < 1 || e->inst > 128) Fail("instrument " + ShownWord(w) + " outside 1..128");
        return;
    }
    const size_t colon = w.find(':');
    if (w[0] == 'v' && colon == std::string::npos) {
        once(e->has_vol, "volume-column entries");
        const int v = ParseInt(w.substr(1), 10, "volume");
        if (v < 0 || v > 64) Fail("volume " + ShownWord(w) + " outside 0..64");
        // Set-volume is stored as 0x10 + volume: v0 is 0x10, v30 is 0x2E, v64 is 0x50.
        e->vol = 0x10 + v;
        return;
    }
    if (colon == std::string::npos) Fail("cannot read '" + ShownWord(w) + "' (note, instrument, vNN or command:parameter)");
    const std::string name = w.substr(0, colon), arg = w.substr(colon + 1);
    for (const auto& [vname, high] : kVolumeCommands)
        if (name == vname) {
            once(e->has_vol, "volume-column entries");
            const int l = ParseInt(arg, 16, "parameter");
            if (l < 0 || l > 15) Fail("volume-column parameter of '" + ShownWord(w) + "' outside 0..F");
            // The command's high nibble goes above its parameter: vup:3 becomes 7 << 4 | 3 = 0x73.
            e->vol = high << 4 | l;
            return;
        }
    // A raw effect e<number>:<hex>, for example "e14:c1" is effect 14 with parameter 0xC1. name[1]
    // is a digit, so the effect number can carry no sign and is never negative.
    if (name.size() > 1 && name[0] == 'e' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        once(e->has_eff, "effects");
        e->eff = ParseInt(name.substr(1), 10, "effect number");
        e->param = ParseInt(arg, 16, "effect parameter");
        if (e->eff > 255 || e->param < 0 || e->param > 255) Fail("effect '" + ShownWord(w) + "' out of range");
        return;
    }
    for (const Command& c : kEffects)
        if (name == c.name) {
            once(e->has_eff, "effects");
            e->eff = c.number;
            if (c.arg == Arg::Hex) {
                e->param = ParseInt(arg, 16, "parameter");
            } else if (c.arg == Arg::Dec) {
                e->param = ParseInt(arg, 10, "parameter");
            } else {
                // A break row is given in decimal and stored as two decimal digits in the nibbles:
                // row 37 becomes 0x37, which Walk decodes as 3 * 10 + 7.
                const int row = ParseInt(arg, 10, "row");
                if (row < 0 || row > 99) Fail("break row outside 0..99");
                e->param = (row / 10) << 4 | (row % 10);
            }
            // Hex and decimal parameters go through ParseInt, which accepts a sign, so "-1" and
            // "speed:300" are both caught here.
            if (e->param < 0 || e->param > 255) Fail("parameter of '" + ShownWord(w) + "' outside 0..255");
            return;
        }
    Fail("unknown command '" + ShownWord(name) + "'");
}

// Words are applied in order to one Event; an empty list gives an Event with no fields, for which
// Put writes nothing.
Event ParseEvent(const std::vector<std::string>& words) {
    Event e;
    for (const std::string& w : words) ParseEventWord(w, &e);
    return e;
}

// Fields of an event are written into a cell; writing a field twice is an error.
void Put(BuilderPattern& pattern, int row, int channel, const Event& e, const std::string& where) {
    // Only the row is checked here; callers pass channels taken from ChannelRange, a checked
    // channel list, or a swing rule's channel.
    if (row < 0 || row >= int(pattern.rows.size())) Fail(where + ": row " + std::to_string(row) + " outside the pattern");
    BuilderEntry& cell = pattern.At(uint32_t(row), uint8_t(channel));
    auto clash = [&](const char* what) {
        Fail(where + ": channel " + std::to_string(channel) + " row " + std::to_string(row) + " already has " + what);
    };
    // An instrument without a note still takes the note field, with note 0; a note without an
    // instrument writes instrument 0.
    if (e.has_note || e.has_inst) {
        if (cell.has_note) clash("a note");
        cell.has_note = true;
        cell.note = uint8_t(e.note);
        cell.instrument = uint8_t(e.inst);
    }
    if (e.has_vol) {
        if (cell.has_volume) clash("a volume-column entry");
        cell.has_volume = true;
        cell.volume = uint8_t(e.vol);
    }
    if (e.has_eff) {
        if (cell.has_effect) clash("an effect");
        cell.has_effect = true;
        cell.effect = uint8_t(e.eff);
        cell.parameter = uint8_t(e.param);
    }
}

// A word starting with '#' ends the line as a comment; a '#' inside a word, as in F#2, is kept.
std::vector<std::string> Words(std::istringstream& in) {
    std::vector<std::string> words;
    std::string w;
    while (in >> w) {
        if (w[0] == '#') break;
        words.push_back(w);
    }
    return words;
}

// "5" or "5-7": the channels of a row line.
std::vector<int> ChannelRange(const std::string& text, int channels) {
    // "5-7" gives {5, 6, 7}, "5" gives {5}. "3-" and "-2" leave an empty number, which ParseInt
    // rejects; the last channel must lie below `channels`.
    const size_t dash = text.find('-');
    const int first = ParseInt(text.substr(0, dash), 10, "channel");
    const int last = dash == std::string::npos ? first : ParseInt(text.substr(dash + 1), 10, "channel");
    if (first < 0 || last < first || last >= channels)
        Fail("channels '" + ShownWord(text) + "' outside 0.." + std::to_string(channels - 1));
    std::vector<int> out;
    for (int c = first; c <= last; ++c) out.push_back(c);
    return out;
}

// A track: rows of events for one channel, to be played into patterns.
struct TrackRow {
    // row counts from the track's start; line is the song text line, kept for error messages.
    int row;
    Event event;
    int line;
};
struct Track {
    // Set by rows= on the track line; this is also the stride between repeats and between bars.
    int rows = 64;
    std::vector<TrackRow> events;
};

struct PlayOptions {
    // at is the first pattern row, times the number of back-to-back repeats, shift semitones added
    // to every sounding note.
    int at = 0, times = 1, shift = 0;
    int vol = -1;  // >= 0: every note's volume
    // Either one pan value for all channels or one per channel, as the play line checks.
    std::vector<int> pans;  // a panning command on every note row without an effect, per channel
};

// Plays a track into channels. With a chord, @k names its tones; played on several
// channels, plain notes (written on C-4 as the chord note) follow voice k + 1 of
// the chord on the k-th channel (the first voice, @2, on the first channel).
void PlayTrack(BuilderPattern& pattern, const std::vector<int>& chans, const Track& track, const std::vector<int>& chord,
               const PlayOptions& o, const std::string& where) {
    // A repeat starts only if its first row lies inside the pattern; rows of it that run past the
    // end are dropped further down.
    for (int n = 0; n < o.times && o.at + n * track.rows < int(pattern.rows.size()); ++n)
        for (const TrackRow& tr : track.events)
            for (size_t k = 0; k < chans.size(); ++k) {
                // Copied per channel, because the chord voice and the pan value differ from
                // channel to channel.
                Event e = tr.event;
                const std::string at = where + " (track line " + std::to_string(tr.line) + ")";
                // @k gives the same note on every channel: with chord C-4 E-4 G-4 (49, 53, 56),
                // @2+ is 53 + 12 = 65.
                if (e.tone > 0) {
                    if (size_t(e.tone) > chord.size()) Fail(at + ": chord tone @" + std::to_string(e.tone) + " without such a chord");
                    e.note = chord[size_t(e.tone) - 1] + e.tone_shift;
                } else if (e.has_note && e.note != 97 && e.note != 0 && !chord.empty() && chans.size() > 1) {
                    if (chord.size() < k + 2) Fail(at + ": the chord has no voice for channel " + std::to_string(chans[k]));
                    e.note += chord[k + 1] - 49;
                }
                // An instrument-only entry (note 0) and a key-off (97) are not shifted and get no
                // volume or pan.
                if (e.has_note && e.note != 97 && e.note != 0) {
                    e.note += o.shift;
                    if (e.note < 1 || e.note > 96) Fail(at + ": note outside the 8 octaves");
                    // vol= overwrites any volume-column entry the track gave the note.
                    if (o.vol >= 0) e.has_vol = true, e.vol = 0x10 + o.vol;
                    // The pan goes in as effect 8 (set panning), only on note rows whose effect
                    // column is still empty.
                    if (!o.pans.empty() && !e.has_eff)
                        e.has_eff = true, e.eff = 8, e.param = o.pans[o.pans.size() == 1 ? 0 : k];
                }
                const int row = o.at + n * track.rows + tr.row;
                if (row >= int(pattern.rows.size())) continue;  // an echo's tail runs past the end
                Put(pattern, row, chans[k], e, at);
            }
}

// Each word is split at its first '=' ("a=b=c" sets a to "b=c"); a later duplicate key overwrites
// an earlier one. Words without '=' go to `rest`, or fail when rest is null.
std::map<std::string, std::string> KeyValues(const std::vector<std::string>& words, size_t from,
                                             std::vector<std::string>* rest) {
    std::map<std::string, std::string> kv;
    for (size_t i = from; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            if (!rest) Fail("expected key=value, got '" + ShownWord(words[i]) + "'");
            rest->push_back(words[i]);
        } else {
            kv[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
    }
    return kv;
}

// "1,2" gives {1, 2}; an empty item ("1,,2") fails in ParseInt, while a trailing comma yields no
// item; empty text fails as an empty list.
std::vector<int> IntList(const std::string& text, const std::string& what) {
    std::vector<int> v;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) v.push_back(ParseInt(item, 10, what));
    if (v.empty()) Fail("empty " + what + " list");
    return v;
}

// Cue hits: times in ms of SceneTime at which they are to be heard, each struck
// on the tick nearest to the song time that is heard then.
struct HitRule {
    // "hit", "pulse" or the cue table's name; it appears in messages and in the song's hit
    // records.
    std::string table;
    std::vector<int32_t> times;
    std::vector<int> channels;
    // A hit that lands a few ticks into its row removes these channels' notes from that row.
    std::vector<int> replaces;  // channels whose note in the hit's row gives way to a late hit
    Event event;
    int line;
};

// Speeds on alternate rows of a range of patterns, on one channel.
struct SwingRule {
    // even and odd are the speeds for even and odd rows; first..last are pattern numbers, both
    // included and checked once all patterns exist.
    int channel, even, odd, first, last, line;
};

// One row visit of the song's first pass.
struct Visit {
    // order indexes the order list, not the pattern list; speed is the speed in force for this
    // row.
    int order, row;
    double start_ms;
    int speed;
};

// Plays the order list once through (loops, breaks and jumps included) and
// gives every row visited with its start and speed.
std::vector<Visit> Walk(const ModuleDescription& d) {
    // One tick lasts 2500 / tempo ms: tempo 125 gives 20 ms, so a row at speed 6 takes 120 ms.
    std::vector<Visit> visits;
    int speed = d.speed;
    double t = 0;
    const double tick_ms = 2500.0 / d.tempo;
    size_t order = 0;
    int row = 0;
    // Per-channel state of pattern loops (effect 42): the row a loop returns to and how often it
    // has done so.
    std::vector<int> loop_count(d.channels, 0), loop_row(d.channels, 0);
    while (order < d.orders.size()) {
        // A jump or loop that never ends would never leave the loop, so the walk stops after
        // 200000 rows.
        if (visits.size() > 200000) Fail("the song does not end its first pass (endless loop?)");
        const size_t p = d.orders[order];
        if (p >= d.patterns.size()) Fail("order " + std::to_string(order) + " names a missing pattern");
        const BuilderPattern& pattern = d.patterns[p];
        // A loop start row left over from a longer pattern can point past the end of the current
        // one.
        if (row >= int(pattern.rows.size()))
            Fail("order " + std::to_string(order) + ": a pattern loop leads past the last row of pattern " +
                 std::to_string(p));
        // Entries are copied and sorted by channel, so within one row the effects of higher
        // channels take effect after, and override, those of lower ones.
        std::vector<BuilderEntry> entries = pattern.rows[size_t(row)];
        std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.channel < b.channel; });
        int pending_order = -1, pending_row = 0;
        for (const BuilderEntry& e : entries) {
            if (!e.has_effect) continue;
            const int x = e.parameter;
            // Speed values 1..31 set ticks per row and apply to this row; 0 is ignored and 32 or
            // more would change the tempo, which is refused.
            if (e.effect == 15 && x >= 1 && x < 32) speed = x;
            if (e.effect == 15 && x >= 32) Fail("the song changes its tempo; cue timing assumes it does not");
            // A jump goes to row 0 of the named order; a break later in the same row keeps that
            // order and only sets the row.
            if (e.effect == 11) pending_order = x, pending_row = 0;
            if (e.effect == 13) {
                // A break without a jump goes to the next order.
                if (pending_order < 0) pending_order = int(order) + 1;
                pending_row = (x >> 4) * 10 + (x & 15);
            }
            // A loop with x = 2 returns to its start twice and so plays the section three times;
            // after the last pass the count resets and the start moves past this row.
            if (e.effect == 42) {
                if (x == 0) {
                    loop_row[e.channel] = row;
                } else if (++loop_count[e.channel] <= x) {
                    pending_row = loop_row[e.channel], pending_order = int(order);
                } else {
                    loop_count[e.channel] = 0, loop_row[e.channel] = row + 1;
                }
            }
        }
        // Recorded after the row's speed effects, because a speed change applies to the row that
        // carries it.
        visits.push_back({int(order), row, t, speed});
        t += speed * tick_ms;
        // With no jump, break or loop: the next row, or row 0 of the next order after the
        // pattern's last row.
        if (pending_order < 0) {
            if (++row < int(pattern.rows.size())) continue;
            pending_order = int(order) + 1, pending_row = 0;
        }
        // Loop counters are cleared when the order changes, so a loop in a later order starts
        // counting afresh.
        if (size_t(pending_order) != order) std::fill(loop_count.begin(), loop_count.end(), 0);
        order = size_t(pending_order);
        row = pending_row;
        // A break to a row beyond the target pattern's end starts it at row 0.
        if (order < d.orders.size() && row >= int(d.patterns.at(d.orders[order]).rows.size())) row = 0;
    }
    // A closing entry with order = orders.size() whose start is the pass length; cue lookup treats
    // it as the end, and pass_ms is read from it.
    visits.push_back({int(d.orders.size()), 0, t, speed});  // the end of the pass
    return visits;
}

}  // namespace

// Cue hits are mixed heard_lag_ms before their time, so they are heard at it.
CompiledSong CompileSong(std::istream& text, double heard_lag_ms) {
    CompiledSong song;
    ModuleDescription& d = song.module;
    // Zero channels means no song line yet; need_channels refuses patterns, swings and cues until
    // one is read.
    d.channels = 0;
    // Numbered items go in maps first, so they may be defined in any order; after reading they
    // must be dense.
    std::map<int, SongInstrument> instruments;
    std::map<int, BuilderPattern> patterns;
    std::map<std::string, Track> tracks;
    std::map<std::string, std::vector<int>> chords;
    std::vector<HitRule> hit_rules;
    std::vector<SwingRule> swings;
    int pattern_rows = 64;
    int restart_line = 0;
    // At most one of pattern and track is open; rows and every lines go to whichever it is.
    BuilderPattern* pattern = nullptr;
    Track* track = nullptr;
    std::string line;
    int line_number = 0;
    // A track's events, at most as many as its rows have fields for.
    auto add_track_event = [&](const TrackRow& event) {
        track->events.push_back(event);
        if (track->events.size() > size_t(kFieldsPerCell * track->rows))
            Fail("more events than the track's " + std::to_string(track->rows) + " rows can hold");
    };
    auto need_channels = [&] {
        if (d.channels == 0) Fail("the 'song' line must come first");
    };
    // Blank and comment-only lines are skipped but still counted, so line numbers match the text.
    while (std::getline(text, line)) {
        ++line_number;
        std::istringstream in(line);
        const std::vector<std::string> words = Words(in);
        if (words.empty()) continue;
        const std::string where = "line " + std::to_string(line_number);
        // Errors from any part of a line get its line number in the catch below.
        try {
            const std::string& head = words[0];
            if (head == "song") {
                auto kv = KeyValues(words, 1, nullptr);
                Params p(kv.begin(), kv.end());
                for (const auto& [key, value] : p)
                    if (key != "channels" && key != "speed" && key != "tempo" && key != "restart" && key != "rows")
                        Fail("unknown song setting '" + ShownWord(key) + "'");
                // Defaults are 4 channels, speed 6, tempo 125, 64 rows; rows= applies to patterns
                // declared after this line.
                d.channels = uint32_t(Ranged(p, "channels", 4, 1, kMostChannels));
                d.speed = uint8_t(Ranged(p, "speed", 6, 1, 255));
                d.tempo = uint8_t(Ranged(p, "tempo", 125, 1, 255));
                // Checked against the order count only at the end, so restart_line keeps the line
                // for that message.
                d.restart_order = uint32_t(Ranged(p, "restart", 0, 0, kMostOrders - 1));
                restart_line = line_number;
                pattern_rows = int(Ranged(p, "rows", 64, 1, kMostRows));
            } else if (head == "order") {
                for (size_t i = 1; i < words.size(); ++i) {
                    if (d.orders.size() == kMostOrders) Fail("more than " + std::to_string(kMostOrders) + " orders");
                    // Each entry is a pattern number; that the pattern exists is checked after all
                    // lines.
                    d.orders.push_back(uint8_t(ParseIntIn(words[i], 10, "order", 0, kMostPatterns - 1)));
                }
            } else if (head == "instrument") {
                if (words.size() < 3) Fail("instrument wants a number and a kind");
                SongInstrument inst;
                inst.number = ParseIntIn(words[1], 10, "instrument number", 1, kMostInstruments);
                inst.kind = words[2];
                auto kv = KeyValues(words, 3, nullptr);
                inst.params = Params(kv.begin(), kv.end());
                // Only ranges of known keys are checked here; a key outside the table passes this
                // check.
                CheckInstrumentParams(inst.kind, inst.params);
                inst.line = line_number;
                if (instruments.count(inst.number)) Fail("instrument " + ShownWord(words[1]) + " defined twice");
                instruments[inst.number] = inst;
            } else if (head == "track") {
                if (words.size() < 2) Fail("track wants a name");
                if (tracks.count(words[1])) Fail("track '" + ShownWord(words[1]) + "' defined twice");
                // std::map keeps element addresses stable across inserts, so this pointer stays
                // valid while other tracks are added; the same holds for patterns below.
                track = &tracks[words[1]];
                pattern = nullptr;
                auto kv = KeyValues(words, 2, nullptr);
                // Only rows= is read from the track line.
                if (kv.count("rows")) track->rows = ParseIntIn(kv["rows"], 10, "rows", 1, kMostRows);
            } else if (head == "pattern") {
                need_channels();
                if (words.size() != 2) Fail("pattern wants its number");
                const int number = ParseIntIn(words[1], 10, "pattern number", 0, kMostPatterns - 1);
                if (patterns.count(number)) Fail("pattern " + ShownWord(words[1]) + " defined twice");
                // The pattern takes the row count of the latest song line.
                pattern = &patterns.emplace(number, BuilderPattern(uint32_t(pattern_rows))).first->second;
                track = nullptr;
            } else if (head == "every") {
                // every FIRST STEP [CHANNELS] EVENT...: on rows FIRST, FIRST+STEP, ...
                if (!track && !pattern) Fail("'every' outside a track or pattern");
                if (words.size() < 4) Fail("every wants FIRST STEP and an event");
                const int first = ParseIntIn(words[1], 10, "row", 0, kMostRows - 1);
                const int step = ParseIntIn(words[2], 10, "step", 1, kMostRows);
                if (track) {
                    // On a track: rows FIRST, FIRST+STEP, ... below the track's rows, each an
                    // event under the track's cap; every 0 4 on a 64-row track adds 16 events.
                    const Event e = ParseEvent({words.begin() + 3, words.end()});
                    for (int r = first; r < track->rows; r += step) add_track_event({r, e, line_number});
                } else {
                    // On a pattern the fourth word names the channels and the event starts after
                    // it.
                    const std::vector<int> chans = ChannelRange(words[3], int(d.channels));
                    const Event e = ParseEvent({words.begin() + 4, words.end()});
                    for (int r = first; r < int(pattern->rows.size()); r += step)
                        for (int c : chans) Put(*pattern, r, c, e, where);
                }
            } else if (head == "play" || head == "bars") {
                // play CHANNELS TRACK [at=ROW] [times=N] [shift=SEMITONES] [chord=NAME] [vol=V] [pan=XX]
                // bars CHANNELS TRACK CHORD CHORD ... [shift=..] [vol=..] [pan=..]: one chord per
                // track length ('-' skips one)
                if (!pattern) Fail("'" + ShownWord(head) + "' outside a pattern");
                if (words.size() < 3) Fail(head + " wants channels and a track");
                const std::vector<int> chans = ChannelRange(words[1], int(d.channels));
                auto it = tracks.find(words[2]);
                if (it == tracks.end()) Fail("no track named '" + ShownWord(words[2]) + "'");
                std::vector<std::string> chord_names;
                // For bars, words without '=' after the track name are the chord names, in bar
                // order.
                auto kv = KeyValues(words, 3, head == "bars" ? &chord_names : nullptr);
                PlayOptions o;
                o.at = kv.count("at") ? ParseIntIn(kv["at"], 10, "at", 0, kMostRows - 1) : 0;
                o.times = kv.count("times") ? ParseIntIn(kv["times"], 10, "times", 1, kMostRows) : 1;
                o.shift = kv.count("shift") ? ParseIntIn(kv["shift"], 10, "shift", -kMostSemitones, kMostSemitones) : 0;
                o.vol = kv.count("vol") ? ParseIntIn(kv["vol"], 10, "vol", 0, 64) : -1;
                if (kv.count("pan")) {
                    std::stringstream ss(kv["pan"]);
                    std::string item;
                    while (std::getline(ss, item, ',')) o.pans.push_back(ParseIntIn(item, 16, "pan", 0, 255));
                    if (o.pans.size() != 1 && o.pans.size() != chans.size()) Fail("pan= wants one value or one per channel");
                }
                // A chord= option is appended after any bar chords, so with bars it becomes the
                // last bar.
                if (kv.count("chord")) chord_names.push_back(kv["chord"]);
                // Known options are removed; anything left is reported.
                for (const char* k : {"at", "times", "shift", "vol", "pan", "chord"}) kv.erase(k);
                if (!kv.empty()) Fail("unknown option '" + ShownWord(kv.begin()->first) + "'");
                if (head == "play") {
                    if (chord_names.size() > 1) Fail("play takes one chord");
                    if (!chord_names.empty() && !chords.count(chord_names[0]))
                        Fail("no chord named '" + ShownWord(chord_names[0]) + "'");
                    // With no chord the track plays as written, @k tones excepted, which then fail
                    // in PlayTrack.
                    const std::vector<int> chord = chord_names.empty() ? std::vector<int>{} : chords.at(chord_names[0]);
                    PlayTrack(*pattern, chans, it->second, chord, o, where);
                } else {
                    if (chord_names.empty()) Fail("bars wants chords");
                    const int start = o.at;
                    // Bar b starts at at + b * track rows; '-' leaves that bar empty but still
                    // takes its place: with 16-row tracks, "Am - F" puts Am at row 0 and F at row
                    // 32.
                    for (size_t b = 0; b < chord_names.size(); ++b) {
                        if (chord_names[b] == "-") continue;
                        if (!chords.count(chord_names[b])) Fail("no chord named '" + ShownWord(chord_names[b]) + "'");
                        o.at = start + int(b) * it->second.rows;
                        // Each bar plays its track once, whatever times= says.
                        o.times = 1;
                        PlayTrack(*pattern, chans, it->second, chords.at(chord_names[b]), o, where);
                    }
                }
            } else if (head == "chord") {
                // chord NAME ROOT VOICE VOICE ...: @1 is the root, @2.. the voices
                if (words.size() < 3) Fail("chord wants a name and notes");
                // A later chord line with the same name replaces the notes; a chord is looked up
                // when played, so it must precede its use.
                std::vector<int> notes;
                for (size_t i = 2; i < words.size(); ++i) notes.push_back(ParseNote(words[i]));
                chords[words[1]] = notes;
            } else if (head == "swing") {
                // swing CHANNEL EVEN ODD patterns=FIRST-LAST
                need_channels();
                if (words.size() != 5) Fail("swing wants CHANNEL EVEN ODD patterns=FIRST-LAST");
                auto kv = KeyValues(words, 4, nullptr);
                // Used only to check the channel; the channel is parsed again as one number, so a
                // range such as "5-7" fails there.
                ChannelRange(words[1], int(d.channels));
                // A missing patterns= reads as an empty string and fails the dash test.
                const std::string span = kv["patterns"];
                const size_t dash = span.find('-');
                if (dash == std::string::npos) Fail("patterns=FIRST-LAST");
                // Both speeds must be 1..31 so Walk reads them as speeds, not tempo changes.
                swings.push_back({ParseInt(words[1], 10, "channel"), ParseIntIn(words[2], 10, "speed", 1, 31),
                                  ParseIntIn(words[3], 10, "speed", 1, 31), ParseInt(span.substr(0, dash), 10, "pattern"),
                                  ParseInt(span.substr(dash + 1), 10, "pattern"), line_number});
            } else if (head == "cues" || head == "pulse" || head == "hit") {
                // cues TABLE channels=A,B,... EVENT...     (TABLE: banner or stamp)
                // pulse first=MS every=MS until=MS channels=A,B,... EVENT...
                // hit MS channels=A,B,... EVENT...          (one moment of the picture)
                // (an MS may name a time of the timeline: scene2, beat-first, ...)
                need_channels();
                HitRule rule;
                rule.line = line_number;
                std::vector<std::string> rest;
                // pulse has no positional argument, so its options start at the first word; cues
                // and hit skip the table name or time.
                auto kv = KeyValues(words, head == "pulse" ? 1 : 2, &rest);
                if (head == "hit") {
                    if (words.size() < 2) Fail("hit wants a time in ms");
                    rule.table = "hit";
                    rule.times.push_back(ParseTime(words[1], "time"));
                } else if (head == "cues") {
                    if (words.size() < 2) Fail("cues wants a table name");
                    rule.table = words[1];
                    // The banner and stamp tables supply the cue times.
                    if (rule.table == "banner")
                        for (int i = 2; i < 2 + kBannerCueCount; ++i) rule.times.push_back(BannerCues[i]);
                    else if (rule.table == "stamp")
                        for (int i = 0; i < kStampCueCount; ++i) rule.times.push_back(StampCues[i]);
                    else
                        Fail("cue table '" + ShownWord(rule.table) + "' unknown (banner or stamp)");
                } else {
                    rule.table = "pulse";
                    const int first = ParseTime(kv["first"], "first");
                    const int every = ParseTime(kv["every"], "every");
                    const int until = ParseTime(kv["until"], "until");
                    // The hit count, ceil((until - first) / every), is worked in int64 to avoid
                    // overflow: first 0, every 500, until 2000 gives 4 hits at 0, 500, 1000 and
                    // 1500, since until is excluded.
                    if (first < 0) Fail("first " + ShownWord(kv["first"]) + " outside 0.." + std::to_string(INT32_MAX));
                    if (every < 1) Fail("every " + ShownWord(kv["every"]) + " outside 1.." + std::to_string(INT32_MAX));
                    if (until > first && (int64_t(until) - first + every - 1) / every > kMostHits)
                        Fail("the pulse has more than " + std::to_string(kMostHits) + " hits");
                    // t is int64, so adding every near INT32_MAX cannot overflow.
                    for (int64_t t = first; t < until; t += every) rule.times.push_back(int32_t(t));
                    kv.erase("first"), kv.erase("every"), kv.erase("until");
                }
                // The listed channels are the ones a hit may take, in rotation; replaces is
                // optional.
                if (!kv.count("channels")) Fail("channels=... missing");
                rule.channels = IntList(kv["channels"], "channel");
                if (kv.count("replaces")) rule.replaces = IntList(kv["replaces"], "channel");
                for (int c : rule.channels)
                    if (c < 0 || c >= int(d.channels)) Fail("channel outside the song");
                for (int c : rule.replaces)
                    if (c < 0 || c >= int(d.channels)) Fail("channel outside the song");
                kv.erase("channels"), kv.erase("replaces");
                if (!kv.empty()) Fail("unknown option '" + ShownWord(kv.begin()->first) + "'");
                rule.event = ParseEvent(rest);
                // The effect column is kept free for the note delay (effect 49) that moves a hit
                // to its tick.
                if (rule.event.has_eff) Fail("a cue hit's effect column holds its note delay");
                hit_rules.push_back(rule);
            } else if (std::isdigit(static_cast<unsigned char>(head[0]))) {
                // A track row is ROW EVENT...; a pattern row also names channels, ROW CHANNELS
                // EVENT....
                const int row = ParseInt(head, 10, "row");
                if (track) {
                    if (row >= track->rows) Fail("row beyond the track's " + std::to_string(track->rows));
                    add_track_event({row, ParseEvent({words.begin() + 1, words.end()}), line_number});
                } else if (pattern) {
                    if (words.size() < 2) Fail("a pattern row wants ROW CHANNELS EVENT...");
                    const std::vector<int> chans = ChannelRange(words[1], int(d.channels));
                    // Notes may be given per channel: 0 5-7 D-4/F-4/A-4 5 v30
                    std::vector<std::string> rest(words.begin() + 2, words.end());
                    // A word with '/' gives one part per channel: "D-4/F-4/A-4" on 5-7 sends D-4
                    // to 5, F-4 to 6 and A-4 to 7, while the other words go to every channel.
                    for (size_t k = 0; k < chans.size(); ++k) {
                        std::vector<std::string> mine;
                        for (const std::string& w : rest) {
                            if (w.find('/') == std::string::npos) {
                                mine.push_back(w);
                                continue;
                            }
                            std::vector<std::string> parts;
                            std::stringstream ss(w);
                            std::string part;
                            while (std::getline(ss, part, '/')) parts.push_back(part);
                            if (parts.size() != chans.size()) Fail("'" + ShownWord(w) + "' does not give one note per channel");
                            mine.push_back(parts[k]);
                        }
                        Put(*pattern, row, chans[k], ParseEvent(mine), where);
                    }
                } else {
                    Fail("a row outside a track or pattern");
                }
            } else {
                Fail("unknown line '" + ShownWord(head) + "'");
            }
        } catch (const std::runtime_error& e) {
            const std::string msg = e.what();
            // The prefix is added once; a message that already names a line is kept as it is.
            throw std::runtime_error(msg.rfind("line ", 0) == 0 ? msg : where + ": " + msg);
        }
    }
    // A text without a song line fails here as well.
    need_channels();
    if (d.orders.empty()) Fail("no order list");
    // instruments must be 1..n without gaps; song.instruments[i - 1] is instrument i.
    for (int i = 1; i <= int(instruments.size()); ++i) {
        if (!instruments.count(i)) Fail("instruments must be numbered 1..n");
        song.instruments.push_back(instruments[i]);
    }
    // Patterns must be 0..n-1 without gaps, so a pattern's number is its index in d.patterns.
    for (int i = 0; i < int(patterns.size()); ++i) {
        if (!patterns.count(i)) Fail("patterns must be numbered 0..n-1");
        d.patterns.push_back(patterns[i]);
    }
    for (uint8_t o : d.orders)
        if (o >= d.patterns.size()) Fail("the order list names pattern " + std::to_string(o) + ", which is missing");
    if (d.restart_order >= d.orders.size())
        Fail("line " + std::to_string(restart_line) + ": restart=" + std::to_string(d.restart_order) +
             " is past the last of the " + std::to_string(d.orders.size()) + " orders");
    // Instrument 0 means none and is always allowed; any other must be defined.
    for (size_t p = 0; p < d.patterns.size(); ++p)
        for (size_t r = 0; r < d.patterns[p].rows.size(); ++r)
            for (const BuilderEntry& e : d.patterns[p].rows[r])
                if (e.has_note && e.instrument > song.instruments.size())
                    Fail("pattern " + std::to_string(p) + " row " + std::to_string(r) + " channel " +
                         std::to_string(e.channel) + " plays instrument " + std::to_string(e.instrument) +
                         ", which is not defined");

    // Swing runs after all patterns exist and before Walk, so the cue timing sees its speeds; a
    // row of the channel that already has an effect fails in Put.
    for (const SwingRule& s : swings)
        for (int p = s.first; p <= s.last; ++p) {
            if (p < 0 || p >= int(d.patterns.size())) Fail("line " + std::to_string(s.line) + ": no pattern " + std::to_string(p));
            for (size_t r = 0; r < d.patterns[size_t(p)].rows.size(); ++r) {
                Event e;
                // With even 4 and odd 2, rows 0, 2, ... take 4 ticks and rows 1, 3, ... take 2.
                e.has_eff = true, e.eff = 15, e.param = r % 2 ? s.odd : s.even;
                Put(d.patterns[size_t(p)], int(r), s.channel, e, "line " + std::to_string(s.line) + " (swing)");
            }
        }

    // Cue hits go on the tick nearest to their time, with a note delay, on the
    // first of the rule's channels (taken in turn) that is free in that row.
    const std::vector<Visit> before = Walk(d);
    // A row played more than once cannot take a hit, since the hit would sound on every visit.
    std::map<std::pair<int, int>, int> visits_of_row;  // (order, row) -> times the pass plays it
    for (const Visit& v : before) ++visits_of_row[{v.order, v.row}];
    for (const HitRule& rule : hit_rules) {
        // Rotates the start channel from hit to hit within one rule.
        size_t turn = 0;
        for (int32_t time : rule.times) {
            const std::string where = "line " + std::to_string(rule.line) + " (" + rule.table + " cue " +
                                      std::to_string(time) + ")";
            const double tick_ms = 2500.0 / d.tempo;
            // upper_bound finds the first row starting after mix_at, so the row before it contains
            // mix_at; at begin the time is before the song, at end it is past the closing entry.
            const double mix_at = double(time) - heard_lag_ms;  // mixed then, heard at `time`
            auto v = std::upper_bound(before.begin(), before.end(), mix_at,
                                      [](double t, const Visit& x) { return t < x.start_ms; });
            if (v == before.begin() || v == before.end()) Fail(where + ": outside the song");
            --v;
            // Tempo 125 gives 20 ms ticks; a row starting at 1000 ms and mix_at 1047 give 2.35,
            // which rounds to tick 2.
            int tick = int(std::lround((mix_at - v->start_ms) / tick_ms));
            // At speed 6, mix_at 1115 rounds to tick 6, which moves the hit to tick 0 of the next
            // row.
            if (tick >= v->speed) ++v, tick = 0;
            // Landing on the closing entry means the time lies in the pass's last moment, beyond
            // every row.
            if (v + 1 == before.end()) Fail(where + ": outside the song");
            if (visits_of_row[{v->order, v->row}] > 1) Fail(where + ": falls into a row that the song plays more than once");
            // The pattern is the one the visited order plays; the row was checked to be visited
            // once.
            BuilderPattern& target = d.patterns[d.orders[size_t(v->order)]];
            int channel = -1;
            // Starting at `turn`, the first channel with no note and no effect in that row is
            // taken; a volume-only entry does not make a channel busy. With channels 3,4, a hit
            // that takes 3 makes the next hit try 4 first.
            for (size_t k = 0; k < rule.channels.size() && channel < 0; ++k) {
                const int c = rule.channels[(turn + k) % rule.channels.size()];
                bool busy = false;
                for (const BuilderEntry& e : target.rows[size_t(v->row)])
                    if (e.channel == c && (e.has_note || e.has_effect)) busy = true;
                if (!busy) channel = c, turn = (turn + k + 1) % rule.channels.size();
            }
            if (channel < 0) Fail(where + ": every channel of the rule is busy in that row");
            // A hit that lands a few ticks into its row takes the place of the
            // row's own note on the replaced channels (a snare on the beat and the
            // cue's snare 40 ms later would only flam).
            if (tick > 0 && tick <= 3)
                for (BuilderEntry& other : target.rows[size_t(v->row)])
                    if (std::find(rule.replaces.begin(), rule.replaces.end(), int(other.channel)) != rule.replaces.end() &&
                        other.has_note)
                        other.has_note = false, other.has_volume = false, other.note = other.instrument = 0;
            // At tick 0 the hit needs no delay; otherwise effect 49 delays it by `tick` ticks.
            Event e = rule.event;
            if (tick > 0) e.has_eff = true, e.eff = 49, e.param = tick;
            Put(target, v->row, channel, e, where);
            // Records the time the hit is mixed at, rounded to whole ms, with its instrument or 0.
            song.hits.push_back({rule.table, time, v->order, v->row, tick, channel,
                                 int32_t(std::lround(v->start_ms + tick * tick_ms)), e.has_inst ? e.inst : 0});
        }
    }
    // The hits add only note-delay effects, which Walk does not read, so this pass length matches
    // the walk before them.
    song.pass_ms = Walk(d).back().start_ms;

    // Instruments are built in number order, so d.instruments[i - 1] is instrument i.
    for (const SongInstrument& si : song.instruments) {
        BuilderInstrument inst;
        // Every key of the key map is set to 0.
        for (uint8_t& k : inst.key_map) k = 0;
        const Params& p = si.params;
        try {
            // Without its key an envelope is one flat point: volume 64, or panning 32, the middle
            // of 0..64.
            auto envelope = [&](const std::string& key, uint16_t flat) {
                BuilderEnvelope env;
                auto it = p.find(key);
                if (it == p.end()) {
                    env.points = {{0, flat}};
                    return env;
                }
                // ticks:value,ticks:value,... ; ticks is the time to the next point
                std::stringstream ss(it->second);
                std::string item;
                // Points are written "0:64,10:32,20:0", each ticks and a value 0..64.
                while (std::getline(ss, item, ',')) {
                    const size_t colon = item.find(':');
                    if (colon == std::string::npos) Fail(key + " point '" + ShownWord(item) + "' is not ticks:value");
                    const int ticks = ParseInt(item.substr(0, colon), 10, "ticks");
                    const int value = ParseInt(item.substr(colon + 1), 10, "envelope value");
                    if (value < 0 || value > 64 || ticks < 0 || ticks > 65535) Fail(key + " point out of range");
                    env.points.push_back({uint16_t(ticks), uint16_t(value)});
                    // At most 12 points.
                    if (env.points.size() > 12) Fail(key + " has more than 12 points");
                }
                // An empty value such as "env=" yields no points and fails.
                if (env.points.empty()) Fail(key + " has no points");
                const int last = int(env.points.size()) - 1;
                // Sustain and loop points are point indices, so they must lie in 0..last.
                if (p.count(key + "-sustain")) env.sustain = uint8_t(Ranged(p, key + "-sustain", 0, 0, last));
                if (p.count(key + "-loop")) {
                    const std::vector<int> loop = IntList(p.at(key + "-loop"), "loop point");
                    if (loop.size() != 2) Fail(key + "-loop wants START,END");
                    if (loop[0] < 0 || loop[0] > loop[1] || loop[1] > last)
                        Fail(key + "-loop wants START,END with 0 <= START <= END <= " + std::to_string(last));
                    env.loop_start = uint8_t(loop[0]), env.loop_end = uint8_t(loop[1]);
                }
                return env;
            };
            // Sustain or loop settings without their envelope fail.
            for (const char* k : {"env-sustain", "env-loop"})
                if (p.count(k) && !p.count("env")) Fail(std::string(k) + " without env");
            for (const char* k : {"panenv-sustain", "panenv-loop"})
                if (p.count(k) && !p.count("panenv")) Fail(std::string(k) + " without panenv");
            // No range checks are repeated here: fade and the vibrato keys were checked when the
            // instrument line was read.
            inst.fade_out = uint16_t(Num(p, "fade", 0));
            inst.volume_envelope = envelope("env", 64);
            inst.panning_envelope = envelope("panenv", 32);
            inst.vibrato_waveform = uint8_t(Num(p, "vibwave", 0));
            inst.vibrato_depth = uint8_t(Num(p, "vibdepth", 0));
            inst.vibrato_rate = uint8_t(Num(p, "vibrate", 0));
            inst.vibrato_sweep = uint8_t(Num(p, "vibsweep", 0));
        } catch (const std::runtime_error& e) {
            // Errors get the instrument's own line, not the last line of the text.
            throw std::runtime_error("line " + std::to_string(si.line) + ": " + e.what());
        }
        // Same order as song.instruments, so both lists share their indices.
        d.instruments.push_back(inst);
    }
    return song;
}
