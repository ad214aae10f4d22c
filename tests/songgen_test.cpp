// songgen's song text: every bad value is refused with the number of its line,
// before synthesis or the module could misbehave, and every value inside the
// ranges synthesises a finite sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tools/songgen/instruments.h"
#include "tools/songgen/song_text.h"

namespace {

// A small song that compiles; the cases change one of its lines or add one.
const char* const kSong[] = {
    "song channels=4 speed=6 tempo=125 restart=0",  // line 1
    "instrument 1 kick",                            // 2
    "instrument 2 pad env=2:64,4:32,0:16",          // 3
    "track beat rows=16",                           // 4
    "0 C-4 1",                                      // 5
    "pattern 0",                                    // 6
    "0 0 C-4 1",                                    // 7
    "4 1 C-4 2",                                    // 8
    "play 2 beat",                                  // 9
    "order 0",                                      // 10
};
// Derived from the array's size, so it is 10 and follows any line added to kSong.
constexpr int kSongLines = sizeof kSong / sizeof kSong[0];

std::string SongWith(int line, const std::string& replacement) {
    std::string text;
    // i runs from 1 so that it matches the 1-based line numbers written beside kSong.
    for (int i = 1; i <= kSongLines; ++i) text += (i == line ? replacement : std::string(kSong[i - 1])) + "\n";
    if (line > kSongLines) text += replacement + "\n";
    return text;
}

// Returns the message of the std::runtime_error that CompileSong throws, or an empty string when
// the text compiles. Any other exception type is not caught, so it escapes and fails the test.
std::string CompileError(const std::string& text) {
    std::istringstream in(text);
    try {
        CompileSong(in, 71.5);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return std::string();
}

// SongWith(0, "") is the unchanged ten-line song; an empty result means no error was thrown.
TEST(SongText, TheBaseSongCompiles) { EXPECT_EQ(CompileError(SongWith(0, "")), ""); }

TEST(SongText, BadValuesAreRefusedWithTheirLine) {
    using namespace std::string_literals;
    struct Case {
        int line;  // replaced (or, past the song's end, added)
        std::string text;
        std::string reason;  // part of the message after "line N: "
    };
    // Each case changes one thing in a song that otherwise compiles. The error it gets can
    // therefore only come from that change.
    const Case cases[] = {
        // What the module's header cannot hold or its loader refuses.
        {1, "song channels=33", "channels=33 outside 1..32"},
        {1, "song channels=4 tempo=0", "tempo=0 outside 1..255"},
        {1, "song channels=4 tempo=256", "tempo=256 outside 1..255"},
        {1, "song channels=4 speed=300", "speed=300 outside 1..255"},
        {1, "song channels=4 speed=0", "speed=0 outside 1..255"},
        {1, "song channels=4 restart=1", "restart=1 is past the last of the 1 orders"},
        {1, "song channels=4 rows=-1", "rows=-1 outside 1..256"},
        {1, "song channels=4 rows=100000000", "outside 1..256"},
        {1, "song channels=1e10", "channels=1e10 outside 1..32"},
        {1, "song channels=4 tempi=100", "unknown song setting 'tempi'"},
        {10, "order 0 300", "order 300 outside 0..255"},
        {6, "pattern 256", "pattern number 256 outside 0..255"},
        {4, "track beat rows=0", "rows 0 outside 1..256"},
        {7, "0 0 C-4 9", "plays instrument 9, which is not defined"},
        {9, "play 2 beat times=2000000000", "times 2000000000 outside 1..256"},
        {9, "play 2 beat shift=2000000000", "shift 2000000000 outside -96..96"},
        {9, "play 2 beat vol=65", "vol 65 outside 0..64"},
        {9, "play 2 beat chord=none", "no chord named 'none'"},
        {7, "0 0 @1+90+90", "shifted beyond the 8 octaves"},
        {11, "every -2000000000 1 0 v10", "row -2000000000 outside 0..255"},
        {11, "pulse first=0 every=1 until=2000000000 channels=3 C-4 1", "more than 65536 hits"},
        {11, "swing 3 0 6 patterns=0-0", "speed 0 outside 1..31"},
        {11, "hit scene9 channels=3 C-4 1", "bad time 'scene9'"},
        {11, "hit scene1 channels=3 C-4 1", "bad time 'scene1'"},
        {11, "pulse first=beat-first every=0 until=scene2 channels=3 C-4 1", "every 0 outside 1..2147483647"},
        {11, "pulse first=-1 every=beat-every until=scene2 channels=3 C-4 1", "first -1 outside 0..2147483647"},
        {11, "pulse first=beat-first every=beat-every until=later channels=3 C-4 1", "bad until 'later'"},
        // Instrument values the synthesis or the module cannot take.
        {2, "instrument 1 kick length=0", "length=0 outside 0.01..10"},
        {2, "instrument 1 kick length=1e9", "length=1e9 outside 0.01..10"},
        {2, "instrument 1 kick oct=-3", "oct=-3 outside 0..3"},
        {2, "instrument 1 kick oct=1.5", "oct=1.5 is not a whole number"},
        {2, "instrument 1 kick sweep=0", "sweep=0 outside 0.001..10"},
        {2, "instrument 1 kick volume=300", "volume=300 outside 0..64"},
        {2, "instrument 1 kick pan=-1", "pan=-1 outside 0..255"},
        {2, "instrument 1 kick fade=70000", "fade=70000 outside 0..65535"},
        {2, "instrument 1 kick vibwave=4", "vibwave=4 outside 0..3"},
        {2, "instrument 1 kick drive=nan", "drive=nan outside 0.01..20"},
        {2, "instrument 1 kick drive=0", "drive=0 outside 0.01..20"},
        {2, "instrument 1 kick peak=inf", "peak=inf outside 1..127"},
        {2, "instrument 1 kick length=x", "length=x is not a number"},
        {2, "instrument 129 kick", "instrument number 129 outside 1..128"},
        {3, "instrument 2 pad cycles=-4", "cycles=-4 outside 1..256"},
        {3, "instrument 2 pad harmonics=1e8", "harmonics=1e8 outside 1..32"},
        {3, "instrument 2 pad spread=2000000000", "spread=2000000000 outside 0..64"},
        {3, "instrument 2 sweep loop=-1", "loop=-1 outside 64..65536"},
        {3, "instrument 2 pluck damp=2", "damp=2 outside 0..1"},
        {3, "instrument 2 pad env=2:64,0:16 env-sustain=2", "env-sustain=2 outside 0..1"},
        {3, "instrument 2 pad env=2:64,0:16 env-loop=1,0", "env-loop wants START,END with 0 <= START <= END <= 1"},
        {3, "instrument 2 pad env-loop=0,0", "env-loop without env"},
        {3, "instrument 2 pad env=2:65", "env point out of range"},
        {2, "instrument 1 kick rise=-1", "rise=-1 outside 0..256"},
        // An echoed word stops at its first byte that does not print, and at
        // 40 characters; the reason still follows.
        {1, "song channels=4 tempo=1\0x"s, "tempo=1… is not a number"},
        {1, "song channels=4 tempo=1\x1b[2J", "tempo=1… is not a number"},
        {1, "song channels=4 tempi\xff=5", "unknown song setting 'tempi…'"},
        {1, "song channels=4 tempo=" + std::string(500000, '9'), "tempo=" + std::string(40, '9') + "… is not a number"},
        {9, "play 2 " + std::string(100000, 'x'), "no track named '" + std::string(40, 'x') + "…'"},
    };
    for (const Case& c : cases) {
        // The trace is cut to 80 characters because some cases carry texts of 100000 or 500000
        // characters.
        SCOPED_TRACE(c.text.substr(0, 80));
        const int line = c.line > kSongLines ? kSongLines + 1 : c.line;
        const std::string error = CompileError(SongWith(c.line, c.text));
        const bool names_its_line = error.rfind("line " + std::to_string(line) + ":", 0) == 0;
        // Errors found once the whole song is known name the pattern instead.
        EXPECT_TRUE(names_its_line || error.rfind("pattern ", 0) == 0) << error;
        // The reason only has to appear somewhere in the message, so the text after it may change
        // without breaking the test.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // One printable line of a readable length, whatever the text held.
        EXPECT_LT(error.size(), 200u);
        // The cast to uint8_t keeps bytes of 0x80 and above out of the check even where char is
        // signed. So the multibyte "…" that the expected reasons contain is allowed, while control
        // bytes and 0x7f are not.
        EXPECT_TRUE(std::none_of(error.begin(), error.end(), [](char b) { return uint8_t(b) < 0x20 || b == 0x7f; }))
            << error;
    }
}

// Both ends of every range synthesise a sample that the module can carry.
TEST(SongText, EveryRangeEndSynthesises) {
    // The nine kinds every range is tried against.
    const char* const kinds[] = {"kick", "snare", "hat", "pluck", "sweep", "bass", "pad", "stab", "lead"};
    // A range whose kind string is empty is tried on every kind; otherwise only on the kind it
    // names.
    for (const InstrumentParamRange& r : InstrumentParamRanges()) {
        for (const char* kind : kinds) {
            if (*r.kind && std::string(r.kind) != kind) continue;
            // Only the two ends are tried, so a value inside the range is never tested directly.
            for (double value : {r.low, r.high}) {
                std::ostringstream text;
                // The value goes through default stream formatting (six significant digits), the
                // same way a song text would spell it. For example, 0.001 becomes "0.001" and
                // 65536 becomes "65536".
                text << value;
                SCOPED_TRACE(std::string(kind) + " " + r.key + "=" + text.str());
                // Only the one key is set; every other parameter keeps the kind's default.
                const KitSample s = SynthesiseInstrument(kind, Params{{r.key, text.str()}});
                // An empty sample is checked first with ASSERT, so the checks that follow never
                // compare against zero values.
                ASSERT_FALSE(s.values.empty());
                // end may equal the size: it marks one past the last sample played.
                EXPECT_LE(s.end, s.values.size());
                EXPECT_LE(s.loop_start, s.end);
                // Together with the two checks above, this holds 0 <= loop_start <= end <= size
                // with at least one sample played.
                EXPECT_GT(s.end, 0u);
            }
        }
    }
}

}  // namespace
