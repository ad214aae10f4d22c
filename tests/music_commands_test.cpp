// One test per command family: a tiny module built in code and a table of the
// channel's values after every tick (V = channel volume, mix = mixing volume,
// which is twice the tick volume at full fade and global volume, pitch = tick
// pitch in 1/256 semitone below note 49, pan = mixing panning).
#include <gtest/gtest.h>

#include <vector>

#include "music_test_util.h"

namespace {

using namespace music_test;

void ExpectTable(const std::vector<TickValues>& got, const std::vector<TickValues>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < want.size(); ++t) EXPECT_EQ(got[t], want[t]) << "tick " << t;
}

TEST(CommandFamilies, Volume) {
    ModuleDescription d = OneInstrumentSong(3, 16);
    BuilderPattern& p = d.patterns[0];
    p.Note(0, 0, 49, 1);
    p.Effect(0, 0, 10, 0x02);  // volume slide down 2
    p.Effect(1, 0, 10, 0x00);  // ... from memory
    p.Volume(1, 0, 0x30);      // volume column: set 32 (before the effect's row part)
    p.Volume(2, 0, 0x65);      // volume column slide down 5
    p.Effect(2, 0, 12, 0x50);  // set volume 80 -> 64
    p.Effect(3, 0, 46, 3);     // fine volume up 3
    p.Effect(4, 0, 7, 0x48);   // tremolo speed 16 depth 32
    p.Effect(5, 0, 29, 0x11);  // tremor: on 2 ticks of 4
    p.Effect(6, 0, 29, 0x00);  // ... the counter goes on
    p.Effect(7, 0, 48, 1);     // note cut at tick 1
    p.Effect(8, 0, 16, 32);    // global volume 32
    p.Volume(8, 0, 0x50);      // volume 64
    p.Effect(9, 0, 17, 0x10);  // global volume slide up 1
    LoadedSong song(d);
    ExpectTable(RunTicks(30), {
                                  {64, 128, 0, 128}, {62, 124, 0, 128}, {60, 120, 0, 128},  // slide, not on tick 0
                                  {32, 64, 0, 128},  {30, 60, 0, 128},  {28, 56, 0, 128},   // memory
                                  {64, 128, 0, 128}, {59, 118, 0, 128}, {54, 108, 0, 128},  // column slide
                                  {57, 114, 0, 128}, {57, 114, 0, 128}, {57, 114, 0, 128},  // fine up
                                  {57, 114, 0, 128}, {57, 114, 0, 128}, {57, 128, 0, 128},  // tremolo 0, 0, +12 (limit 64)
                                  {57, 114, 0, 128}, {57, 114, 0, 128}, {57, 114, 0, 128},  // tremor on
                                  {57, 0, 0, 128},   {57, 0, 0, 128},   {57, 0, 0, 128},    // tremor off
                                  {57, 114, 0, 128}, {0, 0, 0, 128},    {0, 0, 0, 128},     // note cut at tick 1
                                  {64, 64, 0, 128},  {64, 64, 0, 128},  {64, 64, 0, 128},   // global 32
                                  {64, 64, 0, 128},  {64, 66, 0, 128},  {64, 68, 0, 128},   // global slide
                              });
}

TEST(CommandFamilies, Pitch) {
    ModuleDescription d = OneInstrumentSong(3, 16);
    BuilderPattern& p = d.patterns[0];
    p.Note(0, 0, 49, 1);
    p.Effect(0, 0, 1, 2);        // portamento up 32
    p.Effect(1, 0, 2, 4);        // portamento down 64
    p.Effect(2, 0, 37, 1);       // fine up 16
    p.Effect(3, 0, 33, 0x12);    // extra fine up 2 * 4
    p.Note(4, 0, 61, 0);         // target: one octave up (-3072)
    p.Effect(4, 0, 3, 0x10);     // tone portamento 256 per tick
    p.Effect(5, 0, 39, 1);       // glissando on (no slide on this row)
    p.Effect(6, 0, 3, 0x00);     // tone portamento, rounded to semitones
    p.Effect(7, 0, 4, 0x48);     // vibrato speed 16 depth 32
    p.Effect(8, 0, 0, 0x47);     // arpeggio 0, 4, 7
    p.Volume(9, 0, 0xB2);        // column vibrato depth 8
    p.Note(10, 0, 49, 0);        // column tone portamento 768 per tick back to 0
    p.Volume(10, 0, 0xF3);
    LoadedSong song(d);
    std::vector<int> pitches;
    for (const TickValues& v : RunTicks(33)) pitches.push_back(v.pitch);
    EXPECT_EQ(pitches, (std::vector<int>{
                           0, -32, -64,          // portamento up: nothing on the row's first tick
                           -64, 0, 64,           // portamento down
                           48, 48, 48,           // fine up
                           40, 40, 40,           // extra fine up
                           40, -216, -472,       // tone portamento
                           -472, -472, -472,     // glissando control only
                           -512, -768, -1024,    // p = -472, -728, -984 shown on semitones
                           -984, -984, -936,     // vibrato: sine 0, 0, then 12 * 32 >> 3
                           -984, -2008, -2776,   // arpeggio
                           -960, -960, -948,     // column vibrato: sine 24, 24, 36 at depth 8
                           -1024, -256, 0,       // column tone portamento (-216 shown as -256)
                       }));
}

TEST(CommandFamilies, Panning) {
    ModuleDescription d = OneInstrumentSong(3, 16);
    BuilderPattern& p = d.patterns[0];
    p.Note(0, 0, 49, 1);
    p.Effect(0, 0, 8, 0x40);   // set panning 64
    p.Effect(1, 0, 25, 0x03);  // slide right 3
    p.Effect(2, 0, 25, 0x20);  // slide left 2
    p.Effect(3, 0, 44, 0x0F);  // coarse panning 15 * 17
    p.Volume(4, 0, 0xC2);      // column panning 2 * 17
    p.Volume(5, 0, 0xD8);      // column slide left 8
    p.Volume(6, 0, 0xEF);      // column slide right 15
    p.Note(7, 1, 49, 1);       // channel 0 has no entry: its column slide stops
    LoadedSong song(d);
    std::vector<int> pans;
    for (const TickValues& v : RunTicks(24)) pans.push_back(v.panning);
    EXPECT_EQ(pans, (std::vector<int>{64, 64, 64, 64, 67, 70, 70, 68, 66, 255, 255, 255, 34, 34, 34, 34, 26, 18,
                                      18, 33, 48, 48, 48, 48}));
}

TEST(CommandFamilies, InstrumentEnvelopesFadeOutAndAutoVibrato) {
    ModuleDescription d = OneInstrumentSong(4, 16);
    BuilderInstrument& inst = d.instruments[0];
    inst.volume_envelope.points = {{2, 64}, {2, 32}, {0, 48}};
    inst.volume_envelope.sustain = 1;
    inst.panning_envelope.points = {{4, 32}, {0, 64}};
    inst.fade_out = 0x2000;
    inst.vibrato_waveform = 2;  // square
    inst.vibrato_depth = 16;
    inst.vibrato_sweep = 2;
    inst.vibrato_rate = 64;
    d.patterns[0].Note(0, 0, 49, 1);
    d.patterns[0].Note(1, 0, 97, 0);  // key off
    LoadedSong song(d);
    ExpectTable(RunTicks(9), {
                                 {64, 128, 0, 128},   // envelope 64; pan envelope 32; sweep 0
                                 {64, 96, -32, 159},  // 64 -> 32 halfway: 48; pan 40; sweep 1/2
                                 {64, 64, -64, 191},  // sustain point 32 holds
                                 {64, 64, 64, 223},   // square wave down
                                 {64, 64, 64, 255},   // key off: fade starts after this tick's volume
                                 {64, 60, -64, 255},  // fade 0x6000, envelope 40
                                 {64, 48, -64, 255},  // fade 0x4000, last point 48
                                 {64, 24, 64, 255},   // fade 0x2000
                                 {64, 0, 64, 255},    // faded out
                             });
}

// Start requests (the mixer resets them; here each tick's request is read and reset).
struct StartTrace {
    std::vector<int> request, volume, pitch;
};
StartTrace RunStarts(int ticks) {
    StartTrace t;
    for (int i = 0; i < ticks; ++i) {
        PlayerTick();
        ChannelRecord& ch = Player->channels[0];
        t.request.push_back(ch.start_request);
        t.volume.push_back(ch.volume);
        t.pitch.push_back(ch.pitch);
        ch.start_request = -1;
    }
    return t;
}

TEST(CommandFamilies, RestartsAndDelays) {
    ModuleDescription d = OneInstrumentSong(6, 16);
    BuilderPattern& p = d.patterns[0];
    p.Note(0, 0, 49, 1);
    p.Effect(0, 0, 9, 0x02);   // sample offset 512
    p.Effect(1, 0, 27, 0x81);  // multi retrigger every second tick, volume unchanged
    p.Effect(2, 0, 45, 3);     // retrigger when the tick counter is a multiple of 3
    p.Note(3, 0, 49, 1);
    p.Effect(3, 0, 9, 0x00);   // offset from memory
    p.Volume(3, 0, 0x30);      // volume 32
    p.Note(4, 0, 51, 1);
    p.Effect(4, 0, 49, 2);     // note delay 2: keeps volume 32
    p.Note(5, 0, 53, 1);
    p.Effect(5, 0, 49, 0);     // note delay 0: at once
    p.Note(6, 0, 55, 1);
    p.Effect(6, 0, 49, 6);     // delay >= speed: never in this row
    p.Effect(7, 0, 49, 3);     // delay without a note: the last note, at tick 3
    LoadedSong song(d);
    const StartTrace t = RunStarts(48);
    const int N = -1;
    EXPECT_EQ(t.request, (std::vector<int>{512, N, N, N, N, N,    // row 0
                                           N, 0, N, 0, N, 0,      // multi retrigger 0x81
                                           0, N, N, 0, N, N,      // retrigger 3
                                           512, N, N, N, N, N,    // offset memory
                                           N, N, 0, N, N, N,      // delayed to tick 2
                                           0, N, N, N, N, N,      // delay 0
                                           N, N, N, N, N, N,      // delay 6 of speed 6
                                           N, N, N, 0, N, N}));   // last note at tick 3
    EXPECT_EQ(t.volume[7], 64);   // multi retrigger action 8 keeps the volume
    EXPECT_EQ(t.volume[26], 32);  // the delayed note keeps the channel volume
    EXPECT_EQ(t.pitch[26], -512);
    EXPECT_EQ(t.volume[30], 64);  // an immediate note takes the sample's
    EXPECT_EQ(t.pitch[30], -1024);
    EXPECT_EQ(t.pitch[45], -1536);  // note 55, remembered from the row that never played it
}

}  // namespace
