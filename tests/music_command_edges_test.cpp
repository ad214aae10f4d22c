// The easy-to-get-wrong corners of the commands and instruments: remembered
// amounts reused with a zero parameter, full-byte parameters of the extended
// commands, per-channel memories, the multi-retrigger volume actions, envelope
// positions with long and empty segments, period-mode pitch and clamping.
#include <gtest/gtest.h>

#include <vector>

#include "music_test_util.h"

namespace {

using namespace music_test;

struct RowValues {
    int volume, pitch, panning;
    bool operator==(const RowValues&) const = default;
};
std::ostream& operator<<(std::ostream& os, const RowValues& v) {
    return os << "{" << v.volume << ", " << v.pitch << ", " << v.panning << "}";
}

TEST(CommandEdges, ZeroParametersReuseTheMemoryAndExtendedParametersAreWholeBytes) {
    ModuleDescription d = OneInstrumentSong(1, 16);
    BuilderPattern& p = d.patterns[0];
    p.Note(0, 0, 49, 1);
    const struct {
        uint8_t effect, parameter;
        RowValues want;  // V, tick pitch, mixing panning on the row's tick
    } rows[] = {
        {47, 0x23, {29, 0, 128}},    // fine volume down 35: the whole byte
        {47, 0x00, {0, 0, 128}},     // again 35 from memory, limited at 0
        {46, 0x05, {5, 0, 128}},     // fine volume up 5
        {46, 0x00, {10, 0, 128}},    // again 5
        {37, 0x02, {10, -32, 128}},  // fine portamento up 2 * 16
        {37, 0x00, {10, -64, 128}},  // again
        {38, 0x11, {10, 208, 128}},  // fine portamento down 17 * 16
        {38, 0x00, {10, 480, 128}},  // again
        {33, 0x13, {10, 468, 128}},  // extra fine up 3 * 4
        {33, 0x10, {10, 456, 128}},  // again from memory
        {33, 0x25, {10, 476, 128}},  // extra fine down 5 * 4
        {33, 0x20, {10, 496, 128}},  // again from memory
        {33, 0x35, {10, 496, 128}},  // other high nibbles: nothing
        {44, 0x1F, {10, 496, 15}},   // coarse panning 31 * 17, low 8 bits
        {25, 0x23, {10, 496, 15}},   // panning slide: high nibble set slides left (not on the row's tick)
    };
    for (uint32_t r = 0; r < std::size(rows); ++r) p.Effect(r, 0, rows[r].effect, rows[r].parameter);
    p.Effect(15, 0, 39, 0x10);  // glissando takes the byte as it is
    LoadedSong song(d);
    for (uint32_t r = 0; r < std::size(rows); ++r) {
        PlayerTick();
        const ChannelRecord& ch = song.Channel(0);
        EXPECT_EQ((RowValues{ch.volume, ch.tick_pitch, ch.mix_panning}), rows[r].want) << "row " << r;
    }
    PlayerTick();
    EXPECT_EQ(song.Channel(0).glissando, 0x10);
}

TEST(CommandEdges, MultiRetriggerVolumeActions) {
    struct Case {
        int volume, action, want;
    } cases[] = {
        {40, 0, 40},  {40, 1, 39},  {40, 2, 38},  {40, 3, 36},  {40, 4, 32}, {40, 5, 24},
        {10, 5, 0},   {40, 6, 25},  {3, 6, 1},    {40, 7, 20},  {7, 7, 3},   {40, 8, 40},
        {40, 9, 41},  {40, 10, 42}, {40, 11, 44}, {40, 12, 48}, {56, 13, 64}, {40, 14, 60},
        {63, 14, 64}, {10, 14, 15}, {20, 15, 40}, {40, 15, 64},
    };
    for (const Case& c : cases) {
        ModuleDescription d = OneInstrumentSong(6, 4);
        d.patterns[0].Note(0, 0, 49, 1);
        d.patterns[0].Volume(0, 0, uint8_t(0x10 + c.volume));
        d.patterns[0].Effect(0, 0, 27, uint8_t(c.action << 4 | 2));  // every third tick
        LoadedSong song(d);
        std::vector<int> requests, volumes;
        for (int t = 0; t < 6; ++t) {
            PlayerTick();
            requests.push_back(song.Channel(0).start_request);
            volumes.push_back(song.Channel(0).volume);
            song.Channel(0).start_request = -1;
        }
        EXPECT_EQ(requests, (std::vector<int>{0, -1, 0, -1, -1, 0})) << c.action;  // tick 0: the note itself
        EXPECT_EQ(volumes[1], c.volume) << c.action;
        EXPECT_EQ(volumes[2], c.want) << c.volume << " action " << c.action;
        EXPECT_EQ(song.Channel(0).mix_volume, 2 * song.Channel(0).volume) << c.action;
    }
}

TEST(CommandEdges, VolumeColumnBytesSetTheVolume) {
    const struct {
        uint8_t byte;
        int volume;  // from 40
    } cases[] = {
        {0x00, 40}, {0x0F, 40}, {0x10, 0}, {0x2A, 26}, {0x4F, 63}, {0x50, 64}, {0x5F, 64},
        {0x83, 37}, {0x8F, 25}, {0x93, 43}, {0x9F, 55},
    };
    for (const auto& c : cases) {
        ModuleDescription d = OneInstrumentSong(2, 4);
        d.instruments[0].samples[0].volume = 40;
        d.patterns[0].Note(0, 0, 49, 1);
        d.patterns[0].Volume(0, 0, c.byte);
        LoadedSong song(d);
        const std::vector<TickValues> ticks = RunTicks(2);
        EXPECT_EQ(ticks[0].volume, c.volume) << int(c.byte);
        EXPECT_EQ(ticks[0].mix_volume, 2 * c.volume) << int(c.byte);
        EXPECT_EQ(ticks[1].volume, c.volume) << int(c.byte);  // no tick part
    }
}

TEST(CommandEdges, GlobalVolumeSlideMemoryBelongsToTheChannel) {
    ModuleDescription d = OneInstrumentSong(3, 4);
    d.patterns[0].Effect(0, 0, 17, 0x02);  // down 2
    d.patterns[0].Effect(0, 1, 17, 0x10);  // up 1
    d.patterns[0].Effect(1, 0, 17, 0x00);  // each channel its own memory again
    d.patterns[0].Effect(1, 1, 17, 0x00);
    LoadedSong song(d);
    std::vector<int> global;
    for (int t = 0; t < 6; ++t) {
        PlayerTick();
        global.push_back(song.state->global_volume);
    }
    EXPECT_EQ(global, (std::vector<int>{64, 63, 62, 62, 61, 60}));
}

TEST(CommandEdges, SampleOffsetIsRememberedOnlyWhenANoteStarts) {
    ModuleDescription d = OneInstrumentSong(1, 8);
    d.instruments[0].key_map[59] = 3;  // note 60: a sample the instrument lacks
    BuilderPattern& p = d.patterns[0];
    p.Note(0, 0, 49, 1);
    p.Effect(0, 0, 9, 2);
    p.Note(1, 0, 49, 1);
    p.Volume(1, 0, 0xF1);  // the note only sets a portamento target
    p.Effect(1, 0, 9, 5);
    p.Note(2, 0, 49, 1);
    p.Effect(2, 0, 9, 0);
    p.Effect(3, 0, 9, 7);  // no note
    p.Note(4, 0, 49, 1);
    p.Effect(4, 0, 9, 0);
    p.Note(5, 0, 60, 1);  // key map miss
    p.Effect(5, 0, 9, 6);
    p.Note(6, 0, 49, 1);
    p.Effect(6, 0, 9, 0);
    LoadedSong song(d);
    std::vector<int> requests;
    for (int t = 0; t < 7; ++t) {
        PlayerTick();
        requests.push_back(song.Channel(0).start_request);
        song.Channel(0).start_request = -1;
    }
    EXPECT_EQ(requests, (std::vector<int>{512, -1, 512, -1, 512, -1, 512}));
}

TEST(CommandEdges, KeyOffEffectAtItsTickAndAtOnce) {
    struct Case {
        uint8_t parameter;
        bool two_points;  // 64 -> 0 with sustain at point 0, else the one-point envelope
        std::vector<int> mix;
    } cases[] = {
        {0, false, {128, 128, 128, 128, 0, 0, 0, 0}},  // cut on the row's own tick
        {2, false, {128, 128, 128, 128, 128, 128, 0, 0}},
        {2, true, {128, 128, 128, 128, 128, 128, 128, 0}},  // released, falls one tick later
    };
    for (const Case& c : cases) {
        ModuleDescription d = OneInstrumentSong(4, 4);
        if (c.two_points) {
            d.instruments[0].volume_envelope.points = {{1, 64}, {0, 0}};
            d.instruments[0].volume_envelope.sustain = 0;
        }
        d.patterns[0].Note(0, 0, 49, 1);
        d.patterns[0].Effect(1, 0, 20, c.parameter);
        LoadedSong song(d);
        std::vector<int> mix;
        for (const TickValues& v : RunTicks(8)) mix.push_back(v.mix_volume);
        EXPECT_EQ(mix, c.mix) << int(c.parameter) << " " << c.two_points;
    }
}

TEST(CommandEdges, NoteCutAtTickZeroFiresOnAPatternDelayReplay) {
    ModuleDescription d = OneInstrumentSong(2, 4);
    d.patterns[0].Note(0, 0, 49, 1);
    d.patterns[0].Effect(1, 0, 48, 0);
    d.patterns[0].Effect(1, 1, 50, 1);
    LoadedSong song(d);
    std::vector<int> volumes;
    for (const TickValues& v : RunTicks(5)) volumes.push_back(v.volume);
    EXPECT_EQ(volumes, (std::vector<int>{64, 64, 64, 64, 0}));
}

TEST(CommandEdges, UnknownEffectsEndTheLastRowsTickPart) {
    ModuleDescription d = OneInstrumentSong(3, 4);
    d.patterns[0].Note(0, 0, 49, 1);
    d.patterns[0].Effect(0, 0, 10, 0x01);
    d.patterns[0].Effect(1, 0, 60, 0x01);  // numbers 52..255 do nothing
    LoadedSong song(d);
    std::vector<int> volumes;
    for (const TickValues& v : RunTicks(6)) volumes.push_back(v.volume);
    EXPECT_EQ(volumes, (std::vector<int>{64, 63, 62, 62, 62, 62}));
}

TEST(CommandEdges, SlidesAreClampedButTonePortamentoIsNot) {
    ModuleDescription d = OneInstrumentSong(4, 4);
    d.pitch_max = 1000;
    d.patterns[0].Note(0, 0, 49, 1);
    d.patterns[0].Effect(0, 0, 2, 0xFF);  // down 4080 per tick, limited to 1000
    d.patterns[0].Note(1, 0, 1, 0);       // target 0x3000, beyond the bound
    d.patterns[0].Effect(1, 0, 3, 0xFF);
    LoadedSong song(d);
    std::vector<int> pitches, tick_pitches;
    for (int t = 0; t < 8; ++t) {
        PlayerTick();
        pitches.push_back(song.Channel(0).pitch);
        tick_pitches.push_back(song.Channel(0).tick_pitch);
    }
    EXPECT_EQ(pitches, (std::vector<int>{0, 1000, 1000, 1000, 1000, 5080, 9160, 12288}));
    // What is played still passes the instrument's auto-vibrato, which limits it.
    EXPECT_EQ(tick_pitches, (std::vector<int>{0, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));
}

TEST(CommandEdges, PeriodModeArpeggioGlissandoAndSteps) {
    ModuleDescription d = OneInstrumentSong(3, 8);
    d.flags = 0;  // periods
    d.pitch_min = 99;
    BuilderPattern& p = d.patterns[0];
    p.Note(0, 0, 49, 1);
    p.Effect(0, 0, 39, 1);     // glissando
    p.Note(1, 0, 61, 0);       // target: period 3424
    p.Effect(1, 0, 3, 0x40);   // 1024 per tick
    p.Effect(2, 0, 0, 0x47);   // arpeggio: periods times 2^(-4/12), 2^(-7/12)
    p.Effect(3, 0, 37, 0xFF);  // fine portamento up 4080: below 100 the period is the step
    LoadedSong song(d);
    std::vector<int> pitches, steps;
    for (int t = 0; t < 10; ++t) {
        PlayerTick();
        pitches.push_back(song.Channel(0).tick_pitch);
        steps.push_back(song.Channel(0).step);
    }
    // Row 1: p = 6848, 5824, 4800, each shown as the nearest note's period.
    // Row 2: p = 4800 (the portamento is over): 4800, * 26008 >> 15, * 21870 >> 15.
    EXPECT_EQ(pitches, (std::vector<int>{6848, 6848, 6848, 6848, 5758, 4842, 4800, 3809, 3203, 720}));
    EXPECT_EQ(steps[0], 194);  // 1329006 / 6848
    EXPECT_EQ(steps[5], 1329006 / 4842 & ~1);
    EXPECT_EQ(steps[9], 1329006 / 720 & ~1);
    // One more fine slide reaches the bound 99, which is its own step with bit 0 cleared.
    ModuleDescription e = d;
    e.patterns[0].Effect(4, 0, 37, 0);
    LoadedSong again(e);
    for (int t = 0; t < 13; ++t) PlayerTick();
    EXPECT_EQ(again.Channel(0).tick_pitch, 99);
    EXPECT_EQ(again.Channel(0).step, 98);
}

TEST(InstrumentEdges, SettingTheEnvelopePosition) {
    const std::vector<std::pair<uint16_t, uint16_t>> ramp = {{4, 0}, {0, 64}};
    const std::vector<std::pair<uint16_t, uint16_t>> empty_first = {{0, 10}, {4, 0}, {0, 64}};
    struct Case {
        std::vector<std::pair<uint16_t, uint16_t>> points;
        uint8_t ticks;
        std::vector<int> mix;  // from the effect's row on
    } cases[] = {
        {ramp, 0, {0, 32, 64}},          {ramp, 2, {64, 96, 128}},
        {ramp, 4, {128, 128, 128}},      {ramp, 9, {128, 128, 128}},   // the last point, tick 0
        {empty_first, 0, {0, 32, 64}},   {empty_first, 2, {64, 96, 128}},  // the empty segment is passed
    };
    for (const Case& c : cases) {
        ModuleDescription d = OneInstrumentSong(1, 8);
        d.instruments[0].volume_envelope.points = c.points;
        d.patterns[0].Note(0, 0, 49, 1);
        d.patterns[0].Effect(1, 0, 21, c.ticks);
        LoadedSong song(d);
        std::vector<int> mix;
        for (const TickValues& v : RunTicks(4)) mix.push_back(v.mix_volume);
        mix.erase(mix.begin());
        EXPECT_EQ(mix, c.mix) << c.points.size() << " points, " << int(c.ticks) << " ticks";
    }
}

TEST(InstrumentEdges, EmptySegmentsAndSixteenBitLengths) {
    ModuleDescription d = OneInstrumentSong(255, 4);
    d.instruments[0].volume_envelope.points = {{0, 10}, {256, 0}, {0, 64}};
    d.patterns[0].Note(0, 0, 49, 1);
    LoadedSong song(d);
    const std::vector<TickValues> ticks = RunTicks(260);
    const struct {
        int tick, mix;
    } cases[] = {
        {0, 20},   // the empty segment shows its own value, then moves on
        {1, 0},    {2, 0}, {5, 2},  // 64 * t / 256 with t = tick - 1
        {129, 64}, {256, 126},      // 64 * 255 / 256 = 63
        {257, 128}, {259, 128},     // the last point
    };
    for (const auto& c : cases) EXPECT_EQ(ticks[c.tick].mix_volume, c.mix) << "tick " << c.tick;
}

TEST(InstrumentEdges, AutoVibratoSweepTruncatesTowardZeroAndPanningEnvelopeAboveCentre) {
    ModuleDescription d = OneInstrumentSong(20, 4);
    BuilderInstrument& inst = d.instruments[0];
    inst.vibrato_waveform = 0;  // sine
    inst.vibrato_depth = 20;
    inst.vibrato_rate = 32;
    inst.vibrato_sweep = 8;
    inst.samples[0].panning = 200;
    inst.panning_envelope.points = {{4, 0}, {0, 64}};
    d.patterns[0].Note(0, 0, 49, 1);
    LoadedSong song(d);
    std::vector<int> pitches, pans;
    for (const TickValues& v : RunTicks(8)) pitches.push_back(v.pitch), pans.push_back(v.panning);
    // a = (w * 20) >> 4 for w = 0, 45, 64, 45, 0, -45, -64, -45, then a * counter / 8.
    EXPECT_EQ(pitches, (std::vector<int>{0, -7, -20, -21, 0, 35, 60, 49}));
    // d = 255 - 200; e = 0, 16, 32, 48, 64: 200 + (((e - 32) * 55) >> 5).
    EXPECT_EQ(pans, (std::vector<int>{145, 172, 200, 227, 255, 255, 255, 255}));
}

TEST(SequencerEdges, LeavingAnOrderForgetsAHalfFinishedPatternLoop) {
    ModuleDescription d = OneInstrumentSong(1, 4);
    d.orders = {0, 0};
    d.patterns[0].Effect(1, 0, 42, 1);  // back to the loop row once
    LoadedSong song(d);
    std::vector<std::pair<int, int>> rows;
    for (int t = 0; t < 12; ++t) {
        PlayerTick();
        rows.push_back({int(song.state->current_order), int(song.state->current_row)});
    }
    // After the loop the loop row is 2; the new order starts again from row 0.
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1},
                                                      {1, 0}, {1, 1}, {1, 2}, {1, 3}}));
}

TEST(PlayerPlayEdges, RestartZeroesTheChannelsButKeepsPatternDelayAndTickRest) {
    ModuleDescription d = OneInstrumentSong(3, 8);
    d.orders = {0, 0};
    d.panning[0] = 10;
    d.panning[5] = 200;
    d.patterns[0].Note(0, 0, 49, 1);
    d.patterns[0].Effect(0, 0, 50, 3);   // pattern delay 3
    d.patterns[0].Effect(0, 1, 16, 20);  // global volume 20
    d.patterns[0].Effect(1, 1, 15, 5);   // speed 5
    LoadedSong song(d);
    PlayerState* s = song.state.get();
    for (int t = 0; t < 2; ++t) PlayerTick();
    s->tick_accumulator = 1000;  // 3.9 frames left of the interrupted tick
    PlayerStop();
    PlayerPlay(1);
    EXPECT_EQ(s->current_order, 1u);
    EXPECT_EQ(s->pending_order, 1);
    EXPECT_EQ(s->current_row, 0u);
    EXPECT_EQ(s->pending_row, 0u);
    EXPECT_EQ(s->channels[0].active, 0);
    EXPECT_EQ(s->channels[0].volume, 0);
    EXPECT_EQ(s->channels[0].instrument_number, 0);
    EXPECT_EQ(s->channels[0].panning, 10);
    EXPECT_EQ(s->channels[5].panning, 200);
    EXPECT_EQ(s->channels[6].panning, 128);
    EXPECT_EQ(s->global_volume, 64);
    EXPECT_EQ(s->speed, 3);
    EXPECT_EQ(s->tick_counter, 2);
    EXPECT_EQ(s->tempo, 125u);
    EXPECT_EQ(s->pattern_delay, 3);      // kept
    EXPECT_EQ(s->tick_accumulator, 1000u);  // kept
    std::vector<int32_t> mix(8);
    PlayerRender(3, mix.data());  // the rest of the old tick
    EXPECT_EQ(s->tick_counter, 2);
    PlayerRender(1, mix.data());  // the first tick: the kept delay holds the row back
    EXPECT_EQ(s->tick_counter, 0);
    EXPECT_EQ(s->pattern_delay, 2);
    EXPECT_EQ(s->first_tick, 0);
}

}  // namespace
