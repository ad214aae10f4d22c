// Sound output on the headless platform: the mixing pass's span arithmetic
// against the virtual play cursor, the wrap into two lock regions, lost buffers,
// PlayerPlay and PlayerStop, and a run of the real mixing thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "music/sound_output.h"
#include "music_test_util.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

using namespace music_test;

ModuleDescription NoisySong() {
    ModuleDescription d = OneInstrumentSong(3, 16, 4);
    for (uint32_t r = 0; r < 16; r += 2) d.patterns[0].Note(r, r % 4, uint8_t(40 + r), 1);
    return d;
}

struct OutputFixture : ::testing::Test {
    std::vector<uint8_t> image = BuildModule(NoisySong());
    void SetUp() override {
        PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
        PlatHeadlessReset();
        SoundOutputStartsThread = false;
        ASSERT_EQ(SoundSystemStart(image.data()), 0xFFFFFFFFu);
    }
    void TearDown() override {
        SoundSystemStop();
        SoundOutputStartsThread = true;
    }
    static const uint8_t* Ring() {
        uint32_t size = 0;
        const uint8_t* ring = PlatHeadlessSoundRing(&size);
        EXPECT_EQ(size, kSoundBufferBytes);
        return ring;
    }
    static bool AllZero(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (p[i]) return false;
        return true;
    }
};

TEST_F(OutputFixture, PassLocksTheAlignedSpanBehindTheCursor) {
    PlatHeadlessSetPlayCursor(1000);
    EXPECT_TRUE(MixThreadPass(Output));
    EXPECT_EQ(Output->region1, Ring());
    EXPECT_EQ(Output->region1_bytes, 992u);  // 248 frames
    EXPECT_EQ(Output->region2, nullptr);
    EXPECT_EQ(Output->write_position, 992u);
    // Not yet past the next 32-byte boundary: nothing is locked or rendered.
    PlayerPlay(0);
    PlatHeadlessSetPlayCursor(1020);
    const uint32_t accumulator = Output->player.tick_accumulator;
    EXPECT_TRUE(MixThreadPass(Output));
    EXPECT_EQ(Output->region1, nullptr);
    EXPECT_EQ(Output->write_position, 992u);
    EXPECT_EQ(Output->player.tick_accumulator, accumulator);
    EXPECT_EQ(Output->player.tick_counter, Output->player.speed - 1);  // no tick ran
}

TEST_F(OutputFixture, SpanAcrossTheEndFillsTwoRegionsInOrderWithWhatModrenderWouldWrite) {
    // What an offline render writes for the first 16408 frames.
    std::vector<uint8_t> expected(16408 * 4);
    {
        LoadedSong reference(NoisySong());
        std::vector<int32_t> mix(2 * 882);
        for (uint32_t f = 0; f < 16408; f += 882) {
            const uint32_t n = std::min(882u, 16408 - f);
            PlayerRender(n, mix.data());
            ConvertToPcm16(mix.data(), expected.data() + 4 * f, 4 * n);
        }
    }
    Player = &Output->player;
    PlayerPlay(0);
    PlatHeadlessSetPlayCursor(64992 + 7);
    ASSERT_TRUE(MixThreadPass(Output));  // bytes 0 .. 64991
    EXPECT_EQ(Output->write_position, 64992u);
    PlatHeadlessSetPlayCursor(100);
    ASSERT_TRUE(MixThreadPass(Output));
    EXPECT_EQ(Output->region1_bytes, 544u);
    EXPECT_EQ(Output->region2_bytes, 96u);
    EXPECT_EQ(Output->region1, Ring() + 64992);
    EXPECT_EQ(Output->region2, Ring());
    EXPECT_EQ(Output->write_position, 96u);
    const uint8_t* ring = Ring();
    EXPECT_EQ(std::memcmp(ring + 96, expected.data() + 96, 64992 - 96), 0);
    EXPECT_EQ(std::memcmp(ring + 64992, expected.data() + 64992, 544), 0);
    EXPECT_EQ(std::memcmp(ring, expected.data() + 65536, 96), 0);
    EXPECT_FALSE(AllZero(ring, 65536));
}

TEST_F(OutputFixture, StopGivesZerosFromTheNextPassAndPlayWhilePlayingDoesNothing) {
    PlayerPlay(0);
    PlatHeadlessSetPlayCursor(40000);
    MixThreadPass(Output);
    EXPECT_FALSE(AllZero(Ring() + 20000, 20000));
    const uint32_t order = Output->player.current_order, row = Output->player.current_row;
    PlayerPlay(0);  // playing: nothing changes
    EXPECT_EQ(Output->player.current_row, row);
    PlayerStop();
    PlayerStop();
    EXPECT_EQ(Output->player.playing.load(), 0);
    PlatHeadlessSetPlayCursor(60000);
    MixThreadPass(Output);
    EXPECT_TRUE(AllZero(Ring() + 40000, 20000));
    EXPECT_EQ(Output->player.current_order, order);  // the sequencer stands where it was
    EXPECT_EQ(Output->player.current_row, row);
    PlayerPlay(0);  // starts again from order 0
    EXPECT_EQ(Output->player.current_row, 0u);
    EXPECT_EQ(Output->player.playing.load(), 1);
}

TEST_F(OutputFixture, LostBufferIsRestoredAndTheStopFlagEndsTheRetries) {
    PlatHeadlessLoseSoundBuffer(3);
    PlatHeadlessSetPlayCursor(3200);
    EXPECT_TRUE(MixThreadPass(Output));
    EXPECT_EQ(Output->write_position, 3200u);
    PlatHeadlessLoseSoundBuffer(1000000);
    Output->stop_flag.fetch_add(1);
    PlatHeadlessSetPlayCursor(6400);
    EXPECT_FALSE(MixThreadPass(Output));
    EXPECT_EQ(Output->write_position, 3200u);
    PlatHeadlessLoseSoundBuffer(0);
}

// Passes every 20 ms of the virtual clock, as the mixing thread runs them: the
// frames rendered by each pass follow SongFramesMixedBy, and the frame under the
// play cursor at DemoClock d is the song's frame of d - kRingLapMs, one lap of
// the ring after it was mixed.
TEST_F(OutputFixture, PassesOnTheScheduleRenderWhatItCountsAndAreHeardOneLapLater) {
    constexpr uint32_t kPasses = 60;  // 1.2 s: the ring wraps three times
    const uint32_t song_frames = kPasses * kMixPeriodFrames;
    std::vector<uint8_t> expected(size_t(song_frames) * kSoundFrameBytes);
    {
        LoadedSong reference(NoisySong());
        std::vector<int32_t> mix(2 * kMixPeriodFrames);
        for (uint32_t f = 0; f < song_frames; f += kMixPeriodFrames) {
            PlayerRender(kMixPeriodFrames, mix.data());
            ConvertToPcm16(mix.data(), expected.data() + size_t(f) * kSoundFrameBytes,
                           kMixPeriodFrames * kSoundFrameBytes);
        }
    }
    Player = &Output->player;
    PlayerPlay(0);
    uint64_t rendered = 0;
    for (uint32_t j = 1; j <= kPasses; ++j) {
        const uint32_t before = Output->write_position;
        PlatHeadlessAdvanceClock(kMixPeriodMs);
        ASSERT_TRUE(MixThreadPass(Output));
        rendered += (Output->write_position - before) % kSoundBufferBytes / kSoundFrameBytes;
        const int32_t clock = int32_t(j * kMixPeriodMs);
        ASSERT_EQ(rendered, SongFramesMixedBy(clock)) << "pass " << j;
        const uint64_t cursor_frames = uint64_t(clock) * kSoundRate / 1000;
        if (cursor_frames < kSoundBufferFrames) continue;  // the first lap plays the silence of the start
        const uint64_t heard = cursor_frames - kSoundBufferFrames;
        EXPECT_NEAR(double(heard) * 1000 / kSoundRate, clock - kRingLapMs, 1000.0 / kSoundRate) << "pass " << j;
        const uint8_t* at_cursor = Ring() + heard % kSoundBufferFrames * kSoundFrameBytes;
        EXPECT_EQ(std::memcmp(at_cursor, expected.data() + heard * kSoundFrameBytes, kSoundFrameBytes), 0)
            << "pass " << j;
    }
    EXPECT_FALSE(AllZero(expected.data(), expected.size()));
    EXPECT_EQ(SongFramesMixedBy(-1), 0u);
    EXPECT_EQ(SongFramesMixedBy(19), 0u);
    EXPECT_NEAR(kHeardLagMs, 71.52, 0.01);
}

TEST(SoundOutput, ConvertToPcm16ClipsAt32500) {
    const int32_t sums[6] = {40000, -40000, 32500, -32768, 0, 123};
    int16_t out[7] = {1, 1, 1, 1, 1, 1, 77};
    ConvertToPcm16(sums, out, 12);
    const int16_t want[7] = {32500, -32500, 32500, -32500, 0, 123, 77};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], want[i]) << i;
    ConvertToPcm16(sums, out, 1);  // below one sample: nothing
    EXPECT_EQ(out[0], 32500);
}

// The vector loop against the one-sum-at-a-time reference: every length up to a
// few vectors (so every tail), destinations at odd addresses, sums around both
// limits and the 16-bit ends, where packing saturates before the limits apply.
TEST(SoundOutput, ConvertToPcm16MatchesThePlainLoop) {
    const int32_t edges[] = {INT32_MIN, -2147483647, -65536, -32769, -32768, -32767, -32501, -32500, -32499, -1, 0,
                             1,         32499,       32500,  32501,  32767,  32768,  65535,  2147483647};
    std::vector<int32_t> sums(200);
    uint32_t seed = 12345;
    for (size_t i = 0; i < sums.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        sums[i] = i % 3 == 0 ? edges[(seed >> 8) % (sizeof edges / sizeof edges[0])]
                             : int32_t(int64_t(seed % 140000) - 70000);
    }
    for (uint32_t bytes = 0; bytes <= 2 * sums.size(); ++bytes) {
        for (size_t offset : {0, 1}) {
            std::vector<uint8_t> fast(2 * sums.size() + 4, 0xA5), plain(fast);
            ConvertToPcm16(sums.data(), fast.data() + offset, bytes);
            PlainConvertToPcm16(sums.data(), plain.data() + offset, bytes);
            ASSERT_EQ(fast, plain) << bytes << " bytes at offset " << offset;
        }
    }
}

TEST(SoundOutput, WithoutADeviceTheStartFailsAndThePlayerStillWorks) {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    PlatHeadlessSetSoundPresent(false);
    std::vector<uint8_t> image = BuildModule(NoisySong());
    EXPECT_EQ(SoundSystemStart(image.data()), 0u);
    EXPECT_EQ(Output->thread, nullptr);
    EXPECT_EQ(Output->secondary, nullptr);
    PlayerPlay(0);
    EXPECT_EQ(Output->player.playing.load(), 1);
    PlayerStop();
    SoundSystemStop();
    PlatHeadlessReset();
}

TEST(SoundOutput, MixingThreadFollowsTheCursorAndStops) {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    std::vector<uint8_t> image = BuildModule(NoisySong());
    ASSERT_EQ(SoundSystemStart(image.data()), 0xFFFFFFFFu);
    ASSERT_NE(Output->thread, nullptr);
    PlayerPlay(0);
    for (int i = 0; i < 20; ++i) {
        PlatHeadlessAdvanceClock(20);
        PlatSleep(8);
        if (i == 10) {  // a restart while the thread renders
            PlayerStop();
            PlayerPlay(0);
        }
    }
    PlayerStop();
    SoundSystemStop();
    EXPECT_EQ(Output->thread, nullptr);
    EXPECT_EQ(Output->secondary, nullptr);
    EXPECT_GT(Output->player.current_row + Output->player.tick_counter, 0u);  // the song moved on
}

}  // namespace
