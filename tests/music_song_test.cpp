// The song the program carries: the module built from the embedded data has the
// shape the presentation is timed to (orders, speeds, the ending's loop, one pass
// of 196.56 s), its samples where its sample table says, it plays without
// clipping the mix, and its second pass is its first again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "data/embedded.h"
#include "music/sound_output.h"
#include "music_test_util.h"
#include "shell/shell.h"

namespace {

using namespace music_test;

struct Cell {
    int channel = -1, note = 0, instrument = 0, volume = -1, effect = -1, parameter = 0;
};

// The rows of a packed pattern, each as its cells.
std::vector<std::vector<Cell>> ReadPattern(const uint8_t* p) {
    const uint32_t rows = ReadU32(p);
    p += 4;
    std::vector<std::vector<Cell>> out(rows);
    for (uint32_t r = 0; r < rows; ++r) {
        while (uint8_t flag = *p++) {
            Cell c;
            c.channel = flag & 31;
            if (flag & 0x20) c.note = p[0], c.instrument = p[1], p += 2;
            if (flag & 0x40) c.volume = *p++;
            if (flag & 0x80) c.effect = p[0], c.parameter = p[1], p += 2;
            out[r].push_back(c);
        }
    }
    return out;
}

class ProgramSong : public ::testing::Test {
protected:
    void SetUp() override {
        module = FindEmbeddedFile("music/module.mxm");
        ASSERT_NE(module, nullptr);
        image = static_cast<uint8_t*>(AllocBlock(kModuleImageBytes));
        BuildModuleImage(image);
        state = std::make_unique<PlayerState>();
        ModuleLoad(state.get(), image);
        ASSERT_EQ(state->loaded, 1);
    }
    void TearDown() override { FreeBlock(image); }
    const ModuleHeader& header() const { return state->header; }

    const EmbeddedFile* module = nullptr;
    uint8_t* image = nullptr;
    std::unique_ptr<PlayerState> state;
};

TEST_F(ProgramSong, HeaderHasTheSongsShape) {
    const ModuleHeader& h = header();
    EXPECT_EQ(h.magic, kModuleMagic);
    const uint8_t orders[] = {4, 5, 0, 11, 2, 3, 9, 10, 14, 1, 12, 8, 15, 16, 17, 18, 19, 20, 21};
    ASSERT_EQ(h.order_count, sizeof orders);
    EXPECT_EQ(std::memcmp(h.order_list, orders, sizeof orders), 0);
    EXPECT_EQ(h.restart_order, 0u);
    EXPECT_EQ(h.channel_count, 20u);
    EXPECT_EQ(h.pattern_count, 22u);
    EXPECT_EQ(h.instrument_count, 10u);
    EXPECT_EQ(h.initial_speed, 10);
    EXPECT_EQ(h.initial_tempo, 125);
    EXPECT_EQ(h.flags, 0x0001);
    EXPECT_EQ(h.pitch_min, -18432);
    EXPECT_EQ(h.pitch_max, 24576);
    for (int c = 0; c < 32; ++c) EXPECT_EQ(h.channel_panning[c], 128) << c;
    for (int p = 0; p < 22; ++p) EXPECT_EQ(ReadU32(image + h.pattern_table[p]), 64u) << p;
}

TEST_F(ProgramSong, SamplesLieWhereTheSampleTableSays) {
    const ModuleHeader& h = header();
    // The sample data area is the module's last stored byte, a zero, and the
    // decoded samples follow it.
    EXPECT_EQ(h.sample_area_offset, module->size - 1);
    EXPECT_EQ(module->bytes[module->size - 1], 0);
    for (uint32_t i = 0; i < 10; ++i) {
        const uint8_t* record = image + h.instrument_table[i];
        ASSERT_EQ(ReadU32(record + kInstSampleCount), 1u) << i;
        const uint8_t* sample = record + kInstrumentRecordBytes;
        const uint32_t index = ReadU16(sample + kSampleTableIndex);
        EXPECT_EQ(index, i);
        const uint8_t flags = sample[kSampleFlags];
        if (i == 6) {
            // Instrument 7: 16-bit, ping-pong, its table entry 0; never played.
            EXPECT_EQ(flags, kSample16Bit | kSampleLooped | kSamplePingPong);
            EXPECT_EQ(ReadU32(image + 0x750 + 4 * index), 0u);
            continue;
        }
        EXPECT_EQ(flags & (kSample16Bit | kSamplePingPong), 0) << i;
        const uint32_t offset = ReadU32(image + 0x750 + 4 * index);
        EXPECT_GE(offset, h.sample_area_offset) << i;
        if (i == 0) {
            EXPECT_EQ(offset, h.sample_area_offset);
        }
        const uint32_t end = ReadU32(sample + kSampleEnd);
        const uint32_t loop_start = ReadU32(sample + kSampleLoopStart);
        EXPECT_LT(offset + end + 1, kModuleImageBytes) << i;
        if (flags & kSampleLooped) {
            EXPECT_LT(loop_start, end) << i;
            // No click where the loop wraps: the value behind the end continues
            // the loop start closely.
            const auto* v = reinterpret_cast<const int8_t*>(image + offset);
            EXPECT_LE(std::abs(int(v[end]) - int(v[loop_start])), 12) << i;
        }
    }
    // The first sample starts on the stored zero, and then plays decoded values.
    EXPECT_EQ(h.sample_table[0], module->size - 1);
}

TEST_F(ProgramSong, RowsSwingAndTheLastPatternLoopsAndBreaks) {
    const ModuleHeader& h = header();
    for (uint32_t order = 0; order < 18; ++order) {
        const auto rows = ReadPattern(image + h.pattern_table[h.order_list[order]]);
        for (size_t r = 0; r < rows.size(); ++r) {
            int speed = -1;
            for (const Cell& c : rows[r])
                if (c.effect == 15 && c.parameter < 32) speed = c.parameter;
            ASSERT_EQ(speed, r % 2 ? 6 : 10) << "order " << order << " row " << r;
        }
    }
    const auto last = ReadPattern(image + h.pattern_table[21]);
    auto has = [&](size_t row, int effect, int parameter) {
        for (const Cell& c : last[row])
            if (c.effect == effect && c.parameter == parameter) return true;
        return false;
    };
    EXPECT_TRUE(has(0, 42, 0));
    EXPECT_TRUE(has(8, 42, 9));
    EXPECT_TRUE(has(20, 13, 0));
    EXPECT_EQ(h.order_list[18], 21);
    // No note ever names instrument 7.
    for (uint32_t p = 0; p < 22; ++p)
        for (const auto& row : ReadPattern(image + h.pattern_table[p]))
            for (const Cell& c : row) ASSERT_NE(c.instrument, 7) << "pattern " << p;
}

// One pass lasts 196.56 s: the player wraps from the last order to order 0 on
// the tick that starts 196.56 s after the first, and the mix never reaches the
// output's clipping level (32500).
TEST_F(ProgramSong, OnePassLasts19656MillisecondsWithoutClipping) {
    PlayerPlay(0);
    std::vector<int32_t> mix(2 * 882);
    uint32_t last_order = 0;
    int64_t clipped = 0;
    int wrap_tick = -1;
    for (int tick = 0; tick < 10000 && wrap_tick < 0; ++tick) {
        PlayerRender(882, mix.data());
        for (int32_t v : mix) clipped += v > 32500 || v < -32500;
        if (state->current_order == 0 && last_order == 18) wrap_tick = tick;
        last_order = state->current_order;
    }
    EXPECT_EQ(wrap_tick, 9828);  // 196.56 s of 20 ms ticks
    EXPECT_EQ(clipped, 0);
}

// The song as a loop: when it starts again, no note of the first pass is left
// to sound (every voice has ended or faded out under the global fade, so none
// comes back with the volume), the last second before the loop point is
// silent, and the second pass is the first again, sample for sample.
TEST_F(ProgramSong, TheSecondPassRepeatsTheFirstSampleForSample) {
    constexpr int kPassTicks = 9828;
    PlayerPlay(0);
    std::vector<int32_t> first(size_t(kPassTicks) * 882 * 2), second(first.size());
    PlayerRender(uint32_t(kPassTicks) * 882, first.data());
    ASSERT_EQ(state->current_order, 18u);
    for (int c = 0; c < 32; ++c) {
        const ChannelRecord& ch = state->channels[c];
        EXPECT_TRUE(!ch.active || ch.fade_level == 0 || !(ch.flags & (kSampleLooped | kSamplePingPong)))
            << "channel " << c << " still holds a note at the loop point";
    }
    for (size_t n = first.size() - 2 * 44100; n < first.size(); ++n) ASSERT_EQ(first[n], 0) << n;
    PlayerRender(uint32_t(kPassTicks) * 882, second.data());
    size_t differ = 0, first_differ = 0;
    for (size_t n = 0; n < first.size(); ++n)
        if (first[n] != second[n] && differ++ == 0) first_differ = n;
    EXPECT_EQ(differ, 0u) << "the passes part at frame " << first_differ / 2;
}

// The channels rendered apart add up to the mix exactly, in pieces of any length
// (a tick in the middle of one, or on its first frame), and the channels past
// the song's 20 stay silent.
TEST_F(ProgramSong, ChannelsRenderedApartAddUpToTheMix) {
    constexpr uint32_t kFrames = 15 * 44100;
    PlayerPlay(0);
    std::vector<int32_t> mix(size_t(kFrames) * 2);
    PlayerRender(kFrames, mix.data());

    auto apart = std::make_unique<PlayerState>();
    ModuleLoad(apart.get(), image);
    PlayerPlay(0);
    std::vector<std::vector<int32_t>> channel(32, std::vector<int32_t>(4410 * 2, 7));
    std::vector<int32_t*> outs;
    for (auto& c : channel) outs.push_back(c.data());
    uint32_t done = 0, piece = 1, first_differ = 0;
    size_t differ = 0, beyond = 0;
    while (done < kFrames) {
        const uint32_t n = std::min(piece, kFrames - done);
        PlayerRenderChannels(n, outs.data());
        for (uint32_t i = 0; i < 2 * n; ++i) {
            int32_t sum = 0;
            for (int c = 0; c < 32; ++c) sum += channel[c][i];
            if (sum != mix[2 * size_t(done) + i] && differ++ == 0) first_differ = done + i / 2;
            for (int c = 20; c < 32; ++c) beyond += channel[c][i] != 0;
        }
        done += n;
        piece = piece * 7 % 4409 + 1;
    }
    EXPECT_EQ(differ, 0u) << "from frame " << first_differ;
    EXPECT_EQ(beyond, 0u);
}

}  // namespace

// The player's record is a value: a copy taken mid-song (notes sounding, an
// envelope on its way, a pattern half read) plays on exactly as the original
// does, put back into the original's record or made the player in one of its own.
TEST_F(ProgramSong, ACopyOfThePlayerPlaysOnAsTheOriginal) {
    constexpr uint32_t kBefore = 37 * 44100 + 123, kAfter = 6 * 44100;
    PlayerPlay(0);
    std::vector<int32_t> scratch(size_t(kBefore) * 2);
    PlayerRender(kBefore, scratch.data());
    const auto checkpoint = std::make_unique<PlayerState>(*state);
    int sounding = 0;
    for (const ChannelRecord& ch : checkpoint->channels) sounding += ch.active;
    EXPECT_GE(sounding, 3);

    std::vector<int32_t> original(size_t(kAfter) * 2), restored(original.size()), other(original.size());
    PlayerRender(kAfter, original.data());
    EXPECT_NE(std::count(original.begin(), original.end(), 0), std::ptrdiff_t(original.size()));

    *state = *checkpoint;
    PlayerRender(kAfter, restored.data());
    EXPECT_EQ(restored, original);

    const auto own = std::make_unique<PlayerState>(*checkpoint);
    Player = own.get();
    PlayerRender(kAfter, other.data());
    Player = state.get();
    EXPECT_EQ(other, original);
}
