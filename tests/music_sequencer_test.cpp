// The sequencer: pitch arithmetic, wave tables, row timing, order changes,
// pattern loops and delays, note starts and key-offs.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "music_test_util.h"

namespace {

using namespace music_test;

TEST(Pitch, ExponentialStepsAndBounds) {
    LoadedSong song(OneInstrumentSong());
    EXPECT_EQ(PitchExp(0), 6848u);
    EXPECT_EQ(PitchExp(-3072), 13696u);
    EXPECT_EQ(PitchExp(3072), 3424u);
    EXPECT_EQ(PitchExp(-32768), 11131415u);  // every index 0: T3[0] alone
    EXPECT_EQ(NotePitch(49, 0), 0);
    EXPECT_EQ(NotePitch(61, 0), -3072);
    EXPECT_EQ(NotePitch(1, -256), 0x3000 + 256);
    // ClampPitch: the module's bounds -18432 .. 24576, inclusive.
    EXPECT_EQ(ClampPitch(-20000), -18432);
    EXPECT_EQ(ClampPitch(-18432), -18432);
    EXPECT_EQ(ClampPitch(30000), 24576);
    EXPECT_EQ(ClampPitch(5), 5);
}

TEST(Pitch, StepOfANoteInBothModes) {
    for (uint16_t flags : {uint16_t(1), uint16_t(0)}) {
        ModuleDescription d = OneInstrumentSong(3, 4);
        d.flags = flags;
        d.patterns[0].Note(0, 0, 49, 1);
        d.patterns[0].Note(0, 1, 61, 1);
        LoadedSong song(d);
        PlayerTick();
        EXPECT_EQ(song.Channel(0).step, 194) << flags;
        EXPECT_EQ(song.Channel(1).step, 388) << flags;
        if (flags == 0) {
            EXPECT_EQ(song.Channel(1).pitch, 3424);  // a period: PitchExp(+3072)
        }
    }
}

TEST(WaveTables, FourShapes) {
    LoadedSong song(OneInstrumentSong(), false);
    const int8_t(*w)[256] = song.state->wave_tables;
    struct Case {
        int table, k, value;
    } cases[] = {
        {0, 0, 0},   {0, 32, 45},  {0, 64, 64},   {0, 96, 45},  {0, 160, -45}, {0, 192, -64},
        {1, 0, 0},   {1, 1, 1},    {1, 2, 1},     {1, 3, 2},    {1, 128, 64},  {1, 129, -63}, {1, 255, 0},
        {2, 0, -64}, {2, 1, 64},   {2, 128, 64},  {2, 129, -64}, {2, 255, -64},
        {3, 1, -1},  {3, 128, -64}, {3, 129, 63}, {3, 255, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(w[c.table][c.k], c.value) << c.table << " " << c.k;
}

// (order, row) of every row read during the first `ticks` ticks.
std::vector<std::pair<int, int>> RowsRead(int ticks) {
    std::vector<std::pair<int, int>> rows;
    for (int i = 0; i < ticks; ++i) {
        PlayerTick();
        if (Player->first_tick) rows.push_back({int(Player->current_order), int(Player->current_row)});
    }
    return rows;
}

TEST(Sequencer, RowsAreReadEverySpeedTicksFromTheFirstTick) {
    ModuleDescription d = OneInstrumentSong(10, 4);
    LoadedSong song(d);
    std::vector<int> first_ticks;
    for (int t = 0; t < 35; ++t) {
        PlayerTick();
        if (song.state->first_tick) first_ticks.push_back(t);
    }
    EXPECT_EQ(first_ticks, (std::vector<int>{0, 10, 20, 30}));
}

TEST(Sequencer, OrderChangesBreaksJumpsAndTheWrap) {
    ModuleDescription d = OneInstrumentSong(1, 8);
    d.patterns.push_back(BuilderPattern(8));
    d.patterns.push_back(BuilderPattern(4));
    d.orders = {0, 1, 2};
    d.restart_order = 1;
    d.patterns[0].Effect(1, 0, 13, 0x05);  // break to row 5 of the next order
    d.patterns[1].Effect(6, 0, 13, 0x25);  // break to row 25 ...
    d.patterns[1].Effect(6, 1, 11, 2);     // ... and a jump in a later channel: row 0
    LoadedSong song(d);
    std::vector<std::pair<int, int>> want = {{0, 0}, {0, 1}, {1, 5}, {1, 6}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
    for (int pass = 0; pass < 2; ++pass) {  // after the last order: the restart order
        for (int r = 0; r <= 6; ++r) want.push_back({1, r});
        for (int r = 0; r <= 3; ++r) want.push_back({2, r});
    }
    EXPECT_EQ(RowsRead(int(want.size())), want);
}

TEST(Sequencer, JumpInAnEarlierChannelKeepsItsOrderAndTakesTheBreakRow) {
    ModuleDescription d = OneInstrumentSong(1, 8);
    d.patterns.push_back(BuilderPattern(40));
    d.orders = {0, 0, 1};
    d.patterns[0].Effect(0, 0, 11, 2);     // jump to order 2 ...
    d.patterns[0].Effect(0, 1, 13, 0x25);  // ... at row 25
    LoadedSong song(d);
    EXPECT_EQ(RowsRead(3), (std::vector<std::pair<int, int>>{{0, 0}, {2, 25}, {2, 26}}));
}

TEST(Sequencer, PendingRowPastThePatternStartsItFromRowZero) {
    ModuleDescription d = OneInstrumentSong(1, 8);
    d.orders = {0, 0};
    d.patterns[0].Effect(2, 0, 13, 0x12);  // row 12 of an 8-row pattern
    LoadedSong song(d);
    EXPECT_EQ(RowsRead(5), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}));
}

TEST(Sequencer, PatternLoopPlaysItsRowsTenTimes) {
    ModuleDescription d = OneInstrumentSong(1, 12);
    d.patterns[0].Effect(0, 1, 42, 0);  // loop start on row 0
    d.patterns[0].Effect(8, 1, 42, 9);  // back nine times from row 8
    LoadedSong song(d);
    const auto rows = RowsRead(93);
    std::vector<std::pair<int, int>> want;
    for (int pass = 0; pass < 10; ++pass)
        for (int r = 0; r <= 8; ++r) want.push_back({0, r});
    want.push_back({0, 9});
    want.push_back({0, 10});
    want.push_back({0, 11});
    EXPECT_EQ(rows, want);
}

TEST(Sequencer, PatternDelayHoldsTheRowAndSpeedTempoCommands) {
    ModuleDescription d = OneInstrumentSong(2, 8);
    d.patterns[0].Effect(1, 0, 50, 2);     // two more rows' time on row 1
    d.patterns[0].Effect(2, 0, 15, 0x20);  // tempo 32
    d.patterns[0].Effect(3, 0, 15, 0x1F);  // speed 31
    d.patterns[0].Effect(4, 0, 15, 0x00);  // nothing
    LoadedSong song(d);
    std::vector<int> first_ticks;
    for (int t = 0; t < 12; ++t) {
        PlayerTick();
        if (song.state->first_tick) first_ticks.push_back(t);
    }
    EXPECT_EQ(first_ticks, (std::vector<int>{0, 2, 8, 10}));  // row 1 lasts 3 rows of 2 ticks
    EXPECT_EQ(song.state->tempo, 32u);
    EXPECT_EQ(song.state->speed, 31);
}

TEST(Sequencer, NoteStartsKeyMapMissesAndInstrumentNumbers) {
    ModuleDescription d = OneInstrumentSong(1, 8);
    d.instruments[0].key_map[59] = 3;      // note 60 names a sample the instrument lacks
    d.instruments[0].samples[0].volume = 40;
    d.instruments[0].samples[0].panning = 10;
    d.instruments[0].samples[0].relative_pitch = 256;
    BuilderPattern& p = d.patterns[0];
    p.Note(0, 0, 49, 1);
    p.Volume(1, 0, 0x20);  // volume 16
    p.Note(2, 0, 60, 1);   // no sample: nothing starts, but volume and panning are reset
    p.Note(3, 1, 49, 5);   // instrument 5 of 1: ignored, the channel has none
    p.Note(4, 0, 52, 0);   // no instrument: starts with the channel's instrument, keeps volume
    LoadedSong song(d);
    ChannelRecord& ch = song.Channel(0);
    PlayerTick();
    EXPECT_EQ(ch.active, 1);
    EXPECT_EQ(ch.volume, 40);
    EXPECT_EQ(ch.panning, 10);
    EXPECT_EQ(ch.pitch, -256);  // relative pitch one semitone up
    EXPECT_EQ(ch.start_request, 0);
    ch.start_request = -1;
    PlayerTick();
    EXPECT_EQ(ch.volume, 16);
    ch.panning = 99;
    PlayerTick();
    EXPECT_EQ(ch.start_request, -1);
    EXPECT_EQ(ch.pitch, -256);
    EXPECT_EQ(ch.volume, 40);
    EXPECT_EQ(ch.panning, 10);
    PlayerTick();
    EXPECT_EQ(song.Channel(1).instrument_number, 0);
    EXPECT_EQ(song.Channel(1).active, 0);
    ch.volume = 16;
    PlayerTick();
    EXPECT_EQ(ch.start_request, 0);
    EXPECT_EQ(ch.pitch, -256 - 3 * 256);
    EXPECT_EQ(ch.volume, 16);
}

TEST(Sequencer, KeyOffCutsAOnePointEnvelopeAndReleasesATwoPointOne) {
    for (int points : {1, 2}) {
        ModuleDescription d = OneInstrumentSong(2, 8);
        if (points == 2) {
            d.instruments[0].volume_envelope.points = {{1, 64}, {0, 0}};
            d.instruments[0].volume_envelope.sustain = 0;
        }
        d.patterns[0].Note(0, 0, 49, 1);
        d.patterns[0].Note(1, 0, 97, 0);
        LoadedSong song(d);
        std::vector<int> mix;
        for (const TickValues& v : RunTicks(5)) mix.push_back(v.mix_volume);
        if (points == 1)
            EXPECT_EQ(mix, (std::vector<int>{128, 128, 0, 0, 0}));
        else
            EXPECT_EQ(mix, (std::vector<int>{128, 128, 128, 0, 0}));  // silent one tick after the key-off
    }
}

TEST(Sequencer, EnvelopeLoopingAtItsLastPointHoldsAndEarlierLoopsRepeat) {
    ModuleDescription d = OneInstrumentSong(50, 8);
    d.instruments[0].volume_envelope.points = {{1, 64}, {1, 32}, {1, 16}, {0, 8}};
    d.instruments[0].volume_envelope.loop_start = 1;
    d.instruments[0].volume_envelope.loop_end = 3;  // the last point: never loops
    d.patterns[0].Note(0, 0, 49, 1);
    {
        LoadedSong song(d);
        std::vector<int> mix;
        for (const TickValues& v : RunTicks(6)) mix.push_back(v.mix_volume);
        EXPECT_EQ(mix, (std::vector<int>{128, 64, 32, 16, 16, 16}));
    }
    d.instruments[0].volume_envelope.points = {{1, 64}, {2, 32}, {2, 16}, {0, 8}};
    d.instruments[0].volume_envelope.loop_end = 2;
    {
        // Point 2 shows its value with t = 0 and moves t to 1; the next tick jumps
        // to point 1 keeping t = 1, halfway to 16.
        LoadedSong song(d);
        std::vector<int> mix;
        for (const TickValues& v : RunTicks(8)) mix.push_back(v.mix_volume);
        EXPECT_EQ(mix, (std::vector<int>{128, 64, 48, 32, 48, 32, 48, 32}));
    }
    d.instruments[0].volume_envelope.points = {{1, 64}, {2, 32}, {1, 16}, {0, 8}};
    {
        // A one-tick loop-end segment: t wraps to 0 at once and the loop is passed.
        LoadedSong song(d);
        std::vector<int> mix;
        for (const TickValues& v : RunTicks(6)) mix.push_back(v.mix_volume);
        EXPECT_EQ(mix, (std::vector<int>{128, 64, 48, 32, 16, 16}));
    }
}

TEST(Sequencer, VibratoSquareAndZeroDepth) {
    ModuleDescription d = OneInstrumentSong(8, 8);
    d.patterns[0].Note(0, 0, 49, 1);
    d.patterns[0].Effect(0, 0, 40, 2);  // square
    d.patterns[0].Effect(1, 0, 4, 0xF4);  // speed 60, depth 16
    d.patterns[0].Note(0, 1, 49, 1);
    d.patterns[0].Effect(1, 1, 4, 0xF0);  // depth 0
    LoadedSong song(d);
    RunTicks(8);
    for (int t = 0; t < 8; ++t) {  // the row with the vibrato
        PlayerTick();
        const int32_t p = song.Channel(0).tick_pitch;
        EXPECT_TRUE(p == 128 || p == -128) << p;  // (±64 * 16) >> 3
        EXPECT_EQ(song.Channel(1).tick_pitch, 0);
    }
}

}  // namespace
