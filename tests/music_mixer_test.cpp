// The mixer: tick placement, loops, ping-pong reflection, interpolation past the
// loop end, starts past the end, gains, and chunk independence of PlayerRender.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include "music/mix_kernels.h"
#include "music_test_util.h"

namespace {

using namespace music_test;

// A player with no notes; tests set channel 0's voice fields by hand.
struct MixerFixture : ::testing::Test {
    LoadedSong song{OneInstrumentSong()};
    std::vector<int8_t> data8;
    std::vector<int16_t> data16;

    ChannelRecord& Voice(const int8_t* data, int32_t end, int32_t loop_start, uint8_t flags, uint16_t step) {
        ChannelRecord& ch = song.Channel(0);
        ch.active = 1;
        song.state->module_image = reinterpret_cast<const uint8_t*>(data);  // the sample alone as the image
        ch.sample_data = 0;
        ch.boundary = end;
        ch.other_loop_point = loop_start;
        ch.flags = flags;
        ch.start_request = 0;
        ch.step = step;
        ch.mix_volume = 128;
        ch.mix_panning = 0;  // all left
        return ch;
    }
    // Left sums of n frames.
    std::vector<int32_t> MixLeft(uint32_t n) {
        std::vector<int32_t> mix(2 * n + 2, 0x5A5A);
        int32_t* end = MixChannels(n, mix.data());
        EXPECT_EQ(end, mix.data() + 2 * n);
        EXPECT_EQ(mix[2 * n], 0x5A5A);  // nothing written past the request
        std::vector<int32_t> left;
        for (uint32_t i = 0; i < n; ++i) left.push_back(mix[2 * i]);
        return left;
    }
};

// An 8-bit value s at volume 128, panning 0 adds (s * 128 * 255 * 256) >> 16 on the left.
int32_t Left8(int32_t s) { return (s * 128 * 255 * 256) >> 16; }

TEST_F(MixerFixture, ForwardLoopPlaysUpToTheEndThenTheLoopStart) {
    for (int n = 0; n < 84; ++n) data8.push_back(int8_t(n));
    data8.push_back(120);  // value 84, behind the loop end
    data8.push_back(0);
    Voice(data8.data(), 84, 0, kSampleLooped, 1024);
    const std::vector<int32_t> left = MixLeft(170);
    for (int f = 0; f < 170; ++f) EXPECT_EQ(left[size_t(f)], Left8(f % 84)) << f;
    EXPECT_EQ(Left8(127), 16192);
}

TEST_F(MixerFixture, HalfStepInterpolatesTowardTheValueBehindTheLoopEnd) {
    for (int n = 0; n < 84; ++n) data8.push_back(int8_t(n));
    data8.push_back(120);
    data8.push_back(0);
    ChannelRecord& ch = Voice(data8.data(), 84, 0, kSampleLooped, 512);
    const std::vector<int32_t> left = MixLeft(170);
    EXPECT_EQ(left[166], Left8(83));
    // Position 83.5: halfway between value 83 and value 84 (120), not value 0.
    EXPECT_EQ(left[167], Left8(83 + (((120 - 83) * 32768) >> 16)));
    EXPECT_EQ(left[168], Left8(0));  // position 84 wrapped to 0
    EXPECT_EQ(left[169], Left8(0 + ((1 * 32768) >> 16)));
    EXPECT_EQ(ch.position, 1);
    EXPECT_EQ(ch.fraction, 0u);
}

TEST_F(MixerFixture, PingPongReflectsExactlyAtTheEnd) {
    for (int n = 0; n < 110; ++n) data8.push_back(int8_t(n));
    ChannelRecord& ch = Voice(data8.data(), 100, 50, kSampleLooped | kSamplePingPong, 1280);
    ch.start_request = -1;
    ch.position = 99;
    ch.fraction = 0;
    MixLeft(1);  // 99 -> 100.25: past the end, reflected to 99.75
    EXPECT_EQ(ch.position, 99);
    EXPECT_EQ(ch.fraction, 0xC0000000u);
    EXPECT_TRUE(ch.flags & kSampleBackward);
    EXPECT_EQ(ch.boundary, 50);
    EXPECT_EQ(ch.other_loop_point, 100);
    const std::vector<int32_t> left = MixLeft(2);
    EXPECT_EQ(left[0], Left8(99 + ((1 * 0xC000) >> 16)));  // 99.75
    EXPECT_EQ(left[1], Left8(98 + ((1 * 0x8000) >> 16)));  // 98.5
    // Far down to the loop start: reflected again, moving forward.
    // 97.25 down by 1.25: 38 frames to 50.5, then 49.75 is reflected to 50.25;
    // the last two frames mix at 50.25 and 51.5.
    MixLeft(40);
    EXPECT_FALSE(ch.flags & kSampleBackward);
    EXPECT_EQ(ch.position, 52);
    EXPECT_EQ(ch.fraction, 0xC0000000u);
    EXPECT_EQ(ch.boundary, 100);
}

TEST_F(MixerFixture, RestartWhileMovingBackwardFoldsIntoTheLoop) {
    for (int n = 0; n < 102; ++n) data8.push_back(int8_t(n));
    ChannelRecord& ch = Voice(data8.data(), 50, 100, kSampleLooped | kSamplePingPong | kSampleBackward, 1024);
    ch.start_request = 0;  // a retrigger: 0 lies below the loop start, reflected to 100
    const std::vector<int32_t> left = MixLeft(3);
    EXPECT_EQ(left[0], Left8(100));
    EXPECT_EQ(left[1], Left8(99));
    EXPECT_EQ(left[2], Left8(98));
    EXPECT_TRUE(ch.flags & kSampleBackward);
    EXPECT_EQ(ch.boundary, 50);
}

TEST_F(MixerFixture, BackwardFromExactlyTheLoopStartMixesOneFrameThenReflects) {
    for (int n = 0; n < 110; ++n) data8.push_back(int8_t(n));
    ChannelRecord& ch = Voice(data8.data(), 50, 100, kSampleLooped | kSamplePingPong | kSampleBackward, 1024);
    ch.start_request = 50;  // on the boundary: not yet reached while moving backward
    const std::vector<int32_t> left = MixLeft(3);
    EXPECT_EQ(left[0], Left8(50));  // 50 is still mixed; 49 is reflected to 51
    EXPECT_EQ(left[1], Left8(51));
    EXPECT_EQ(left[2], Left8(52));
    EXPECT_FALSE(ch.flags & kSampleBackward);
    EXPECT_EQ(ch.boundary, 100);
    EXPECT_EQ(ch.other_loop_point, 50);
    EXPECT_EQ(ch.position, 53);
}

TEST_F(MixerFixture, StartPastTheEndIsSilentAndStopsUnlessLooped) {
    for (int n = 0; n < 100; ++n) data8.push_back(100);
    ChannelRecord& ch = Voice(data8.data(), 100, 0, 0, 1024);
    ch.start_request = 500;
    for (int32_t v : MixLeft(10)) EXPECT_EQ(v, 0);
    EXPECT_EQ(ch.active, 0);
    // A forward loop brings the position back inside by whole loop lengths.
    Voice(data8.data(), 100, 60, kSampleLooped, 1024).start_request = 500;
    MixLeft(1);
    EXPECT_EQ(ch.position, 61);  // 500 - 11 * 40 = 60, then one frame
    // A loop of length 0 plays as unlooped.
    Voice(data8.data(), 100, 100, kSampleLooped, 1024).start_request = 98;
    const std::vector<int32_t> left = MixLeft(4);
    EXPECT_EQ(left[1], Left8(100));
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(ch.active, 0);
}

TEST_F(MixerFixture, UnloopedSampleEndsAfterItsLastValue) {
    for (int n = 0; n < 10; ++n) data8.push_back(int8_t(10 * n));
    data8.push_back(0);
    ChannelRecord& ch = Voice(data8.data(), 10, 0, 0, 2048);  // two values per frame
    const std::vector<int32_t> left = MixLeft(8);
    for (int f = 0; f < 5; ++f) EXPECT_EQ(left[size_t(f)], Left8(20 * f));
    for (int f = 5; f < 8; ++f) EXPECT_EQ(left[size_t(f)], 0);
    EXPECT_EQ(ch.active, 0);
}

TEST_F(MixerFixture, GainsFor16BitValuesPanningAndAZeroStep) {
    data16 = {16384, -32768, 32767, 0};
    ChannelRecord& ch = Voice(reinterpret_cast<const int8_t*>(data16.data()), 3, 0, kSample16Bit, 1024);
    ch.mix_panning = 128;
    std::vector<int32_t> mix(6);
    MixChannels(3, mix.data());
    // 16-bit gains: volume * (255 - panning) and volume * panning, without the 256.
    EXPECT_EQ(mix[0], (16384 * 128 * 127) >> 16);
    EXPECT_EQ(mix[1], (16384 * 128 * 128) >> 16);
    EXPECT_EQ(mix[2], (-32768 * 128 * 127) >> 16);
    EXPECT_EQ(mix[5], (32767 * 128 * 128) >> 16);
    // Interpolation between neighbours 32767 apart stays exact.
    Voice(reinterpret_cast<const int8_t*>(data16.data()), 3, 0, kSample16Bit, 512);
    MixChannels(2, mix.data());
    EXPECT_EQ(mix[2], ((16384 + (((-32768 - 16384) * 32768) >> 16)) * 128 * 255) >> 16);
    // Step 0 holds one value for the whole run.
    data8 = {5, 90, 0};
    Voice(data8.data(), 2, 0, 0, 0).start_request = 1;
    for (int32_t v : MixLeft(50)) ASSERT_EQ(v, Left8(90));
    EXPECT_EQ(ch.active, 1);
}

// Random voices against the per-frame formula written out plainly: 64-bit
// position, top 16 bits of the fraction, gains volume * (255 - panning) (times
// 256 for 8-bit values).
TEST_F(MixerFixture, RandomVoicesMatchThePerFrameFormula) {
    uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    data16.resize(140000);
    for (int16_t& v : data16) v = int16_t(next());
    data8.resize(280000);
    for (int8_t& v : data8) v = int8_t(next());
    for (int round = 0; round < 60; ++round) {
        const bool wide = round % 2;
        const uint16_t step = uint16_t(next() % 65535) & 0xFFFE;
        const int32_t volume = int32_t(next() % 256), panning = int32_t(next() % 256);
        const uint32_t frames = 1 + next() % 2000;
        const int32_t start = int32_t(next() % 1000);
        const uint32_t fraction = (next() % 512) << 23;
        ChannelRecord& ch = Voice(wide ? reinterpret_cast<const int8_t*>(data16.data()) : data8.data(), 130000, 0, 0, step);
        if (wide) ch.flags = kSample16Bit;
        ch.start_request = -1;
        ch.position = start;
        ch.fraction = fraction;
        ch.mix_volume = uint16_t(volume);
        ch.mix_panning = uint8_t(panning);
        std::vector<int32_t> mix(2 * frames);
        MixChannels(frames, mix.data());
        int64_t pos = (int64_t(start) << 32) | fraction;
        const int64_t lg = int64_t(volume) * (255 - panning) * (wide ? 1 : 256), rg = int64_t(volume) * panning * (wide ? 1 : 256);
        for (uint32_t f = 0; f < frames; ++f) {
            const int64_t p = pos >> 32, frac = (pos >> 16) & 0xFFFF;
            const int64_t s0 = wide ? data16[size_t(p)] : data8[size_t(p)];
            const int64_t s1 = wide ? data16[size_t(p + 1)] : data8[size_t(p + 1)];
            const int64_t v = s0 + (((s1 - s0) * frac) >> 16);
            ASSERT_EQ(mix[2 * f], int32_t((v * lg) >> 16)) << round << " frame " << f;
            ASSERT_EQ(mix[2 * f + 1], int32_t((v * rg) >> 16)) << round << " frame " << f;
            pos += int64_t(step) << 22;
        }
        EXPECT_EQ((int64_t(ch.position) << 32) | ch.fraction, pos);
    }
}

// The per-frame formula for one channel, frame by frame, with the boundary
// handled before the first frame and after every frame; after a request's last
// frame it is handled once only (a loop shorter than one step may leave the
// position outside until the next request).
struct PlainVoice {
    const uint8_t* data;
    int32_t boundary, other;
    uint8_t flags;
    int32_t step, volume, panning;
    int64_t pos;
    bool active = true;

    void Settle(bool once = false) {
        for (bool first = true; first || !once; first = false) {
            const bool backward = flags & kSampleBackward;
            const int64_t whole = pos >> 32;
            if (backward ? whole >= boundary : whole < boundary) return;
            const int64_t length = backward ? int64_t(other) - boundary : int64_t(boundary) - other;
            if (!(flags & (kSampleLooped | kSamplePingPong)) || length <= 0) {
                active = false;
                return;
            }
            if (flags & kSamplePingPong) {
                pos = int64_t(uint64_t(int64_t(boundary)) << 33) - pos;
                flags ^= kSampleBackward;
                std::swap(boundary, other);
            } else {
                pos -= length << 32;
            }
        }
    }
    int64_t Value(int64_t index) const {
        if (!(flags & kSample16Bit)) return int8_t(data[index]);
        return int16_t(uint16_t(data[2 * index] | data[2 * index + 1] << 8));
    }
    void Mix(int32_t* out, uint32_t frames) {
        if (frames == 0 || !active) return;
        Settle();
        const int64_t scale = flags & kSample16Bit ? 1 : 256;
        const int64_t lg = int64_t(volume) * (255 - panning) * scale, rg = int64_t(volume) * panning * scale;
        for (uint32_t f = 0; f < frames && active; ++f) {
            const int64_t p = pos >> 32, frac = (pos >> 16) & 0xFFFF;
            const int64_t s0 = Value(p), s1 = Value(p + 1);
            const int64_t v = s0 + (((s1 - s0) * frac) >> 16);
            out[2 * f] += int32_t((v * lg) >> 16);
            out[2 * f + 1] += int32_t((v * rg) >> 16);
            pos += int64_t(flags & kSampleBackward ? -step : step) * (int64_t(1) << 22);
            Settle(f + 1 == frames);
        }
    }
};

// Sample buffers for many voices in one module image: each is followed by a
// poisoned gap, so that a read past a sample's readable values shows up under
// AddressSanitizer as it would at the end of a buffer of its own.
struct SampleArena {
    static constexpr size_t kGap = 64;
    static constexpr size_t kCapacity = 32 * (2 * 3002 + kGap);
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kCapacity);
    std::vector<std::pair<size_t, size_t>> gaps;
    size_t used = 0;

    template <typename Next>
    uint32_t Add(size_t size, Next& next) {
        const size_t at = used;
        for (size_t k = 0; k < size; ++k) bytes[at + k] = uint8_t(next());
        gaps.push_back({at + size, kGap});
        used = at + size + kGap;
        return uint32_t(at);
    }
    void Seal() {
        for (const auto& [at, size] : gaps) ASAN_POISON_MEMORY_REGION(bytes.data() + at, size);
    }
    ~SampleArena() { ASAN_UNPOISON_MEMORY_REGION(bytes.data(), bytes.size()); }
};

// Many voices at once (8- and 16-bit, forward and ping-pong loops, unlooped,
// steps from 0 to 65534, extreme volumes and pannings) rendered by MixChannels in
// pieces of varied size, against the formula frame by frame. Each sample's
// buffer ends right behind what the formula reads, so a vector loop that reads
// too far shows up under AddressSanitizer.
TEST_F(MixerFixture, LoopingVoicesMatchThePerFrameFormula) {
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const uint16_t steps[] = {0, 2, 64, 200, 512, 1022, 1024, 1228, 1230, 1742, 2866, 2868, 6144, 6146, 30000, 65534};
    const int32_t volumes[] = {0, 1, 64, 128, 128, 128};
    const int32_t pannings[] = {0, 255, 128, 127, 1};
    for (int round = 0; round < 24; ++round) {
        // The samples lie in one image, each followed by a gap that AddressSanitizer
        // is told nobody may read.
        SampleArena arena;
        std::vector<PlainVoice> voices;
        for (int c = 0; c < 32; ++c) {
            ChannelRecord& ch = song.Channel(c);
            const bool wide = next() % 2;
            const int32_t end = int32_t(1 + next() % (next() % 3 == 0 ? 40 : 3000));
            const int32_t loop_start = int32_t(next() % uint32_t(end + 1));
            const uint8_t kinds[] = {0, kSampleLooped, kSampleLooped | kSamplePingPong};
            const uint8_t flags = uint8_t(kinds[next() % 3] | (wide ? kSample16Bit : 0));
            // A reflection exactly at the end mixes a frame at the end itself, whose
            // successor (weight 0) is the second value behind the end.
            const uint32_t offset = arena.Add(size_t(end + 2) * (wide ? 2 : 1), next);
            const int32_t step = next() % 3 ? steps[next() % 16] : int32_t(next() % 32768) * 2;
            ch = ChannelRecord{};
            ch.active = c % 5 != 4;
            ch.sample_data = offset;
            ch.boundary = end;
            ch.other_loop_point = loop_start;
            ch.flags = flags;
            ch.start_request = -1;
            ch.step = uint16_t(step);
            ch.mix_volume = uint16_t(volumes[next() % 6]);
            ch.mix_panning = uint8_t(pannings[next() % 5]);
            ch.position = int32_t(next() % uint32_t(end + 8));
            ch.fraction = (next() % 512) << 23;
            voices.push_back(PlainVoice{arena.bytes.data() + offset, end, loop_start, flags, step, ch.mix_volume, ch.mix_panning,
                                        int64_t(ch.position) << 32 | ch.fraction, ch.active != 0});
        }
        arena.Seal();
        song.state->module_image = arena.bytes.data();
        for (int piece = 0; piece < 6; ++piece) {
            const uint32_t frames = next() % 3 == 0 ? next() % 20 : next() % 1500;
            std::vector<int32_t> mix(2 * frames + 2, 77), expected(2 * frames + 2, 0);
            MixChannels(frames, mix.data());
            ASSERT_EQ(mix[2 * frames], 77);  // nothing written behind the request
            mix.resize(2 * frames);
            expected.resize(2 * frames);
            for (PlainVoice& v : voices) v.Mix(expected.data(), frames);
            ASSERT_EQ(mix, expected) << "round " << round << " piece " << piece;
            for (int c = 0; c < 32; ++c) {
                const ChannelRecord& ch = song.Channel(c);
                const PlainVoice& v = voices[size_t(c)];
                ASSERT_EQ(ch.active != 0, v.active) << round << " channel " << c;
                if (!v.active) continue;
                ASSERT_EQ((int64_t(ch.position) << 32) | ch.fraction, v.pos) << round << " channel " << c;
                ASSERT_EQ(ch.flags, v.flags);
                ASSERT_EQ(ch.boundary, v.boundary);
            }
        }
    }
}

// Every set of per-frame loops this processor runs, against the formula: both
// widths, both directions, steps around the window limits and far beyond them,
// every starting fraction, short and long runs, random and extreme values, gains
// at the extremes (also beyond volume 128), and sample buffers that hold exactly
// what may be read.
TEST(MixKernels, EverySetMatchesTheFormula) {
    std::vector<std::pair<const char*, const MixKernels*>> sets = {{"plain", &PlainMixKernels()},
                                                                   {"baseline", &BaselineMixKernels()}};
    if (Avx2MixKernels()) sets.push_back({"avx2", Avx2MixKernels()});
    uint32_t seed = 3;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const int32_t steps[] = {0, 2, 100, 1024, 1228, 1230, 2048, 2866, 2868, 4000, 6144, 6146, 6148, 12000, 40000, 65534};
    const int32_t weights[][2] = {{0, 0}, {32640, 0}, {0, 32640}, {16256, 16384}, {128 * 127, 128 * 128},
                                  {255, 0}, {65025, 0}, {1, 32767}};
    for (const auto& [name, set] : sets) {
        for (int c = 0; c < 3000; ++c) {
            const bool wide = c % 2;
            const bool backward = (c / 2) % 2;
            const int32_t step = (c / 4) % 5 == 4 ? int32_t(next() % 32768) * 2 : steps[(c / 4) % 16];
            const int32_t s = backward ? -step : step;
            const int32_t x = int32_t(next() % 512) * 2;  // every fraction on the 1/512 grid
            const uint32_t n = next() % 4 == 0 ? 1 + next() % 12 : 1 + next() % 700;
            const int32_t* w = weights[next() % 8];
            // Values read: from the lowest frame's value to the highest frame's successor.
            const int64_t first = x >> 10, last = (int64_t(x) + int64_t(n - 1) * s) >> 10;
            const int64_t low = std::min(first, last), high = std::max(first, last) + 1;
            const int32_t before = int32_t(next() % 4);  // extra values in front of the run's first value
            const int64_t origin = std::min(low, -int64_t(before));  // lowest readable, relative to the run
            const int bytes = wide ? 2 : 1;
            std::vector<uint8_t> buffer(size_t(high - origin + 1) * size_t(bytes));
            // A third of the cases only hold the extreme values (and 0, -1), so
            // neighbours differ by up to 65535 (255 for 8-bit values).
            const bool extremes = next() % 3 == 0;
            const uint16_t extreme_values[] = {0x0000, 0x8000, 0x7FFF, 0xFFFF};
            for (size_t k = 0; k < buffer.size(); k += size_t(bytes)) {
                const uint16_t e = extreme_values[next() % 4];
                buffer[k] = extremes ? uint8_t(wide ? e : e >> 8) : uint8_t(next());
                if (wide) buffer[k + 1] = extremes ? uint8_t(e >> 8) : uint8_t(next());
            }
            const uint8_t* data = buffer.data() - origin * bytes;
            std::vector<int32_t> out(2 * n), expected(2 * n);
            for (uint32_t i = 0; i < 2 * n; ++i) out[i] = expected[i] = int32_t(next() % 100000) - 50000;
            const int64_t scale = wide ? 1 : 256;
            for (uint32_t f = 0; f < n; ++f) {
                const int64_t pos = int64_t(x) + int64_t(f) * s;
                const int64_t p = pos >> 10, frac = (pos & 1023) << 6;
                const int64_t s0 = wide ? int16_t(uint16_t(data[2 * p] | data[2 * p + 1] << 8)) : int8_t(data[p]);
                const int64_t s1 =
                    wide ? int16_t(uint16_t(data[2 * p + 2] | data[2 * p + 3] << 8)) : int8_t(data[p + 1]);
                const int64_t v = s0 + (((s1 - s0) * frac) >> 16);
                expected[2 * f] += int32_t((v * w[0] * scale) >> 16);
                expected[2 * f + 1] += int32_t((v * w[1] * scale) >> 16);
            }
            if (wide)
                set->mix16(data, x, s, w[0], w[1], out.data(), n, before);
            else
                set->mix8(reinterpret_cast<const int8_t*>(data), x, s, w[0], w[1], out.data(), n, before);
            ASSERT_EQ(out, expected) << name << " case " << c << " step " << s << " x " << x << " n " << n;
        }
    }
}

// Frames at which ticks run: render one frame at a time and watch the accumulator.
std::vector<uint32_t> TickFrames(uint8_t tempo, uint32_t frames, uint8_t tempo_command = 0) {
    ModuleDescription d = OneInstrumentSong();
    d.tempo = tempo;
    if (tempo_command) d.patterns[0].Effect(0, 0, 15, tempo_command);
    LoadedSong song(d);
    std::vector<uint32_t> ticks;
    int32_t mix[2];
    for (uint32_t f = 0; f < frames; ++f) {
        const bool tick = song.state->tick_accumulator < 256;
        PlayerRender(1, mix);
        if (tick) ticks.push_back(f);
    }
    return ticks;
}

TEST(PlayerRender, TicksFallOnTheirExactFrames) {
    EXPECT_EQ(TickFrames(125, 2700), (std::vector<uint32_t>{0, 882, 1764, 2646}));
    EXPECT_EQ(TickFrames(150, 2300), (std::vector<uint32_t>{0, 735, 1470, 2205}));
    // Tempo 32: 3445.3125 frames, the fraction carrying over.
    EXPECT_EQ(TickFrames(32, 14000), (std::vector<uint32_t>{0, 3445, 6890, 10335, 13781}));
    // A tempo set by the tick's own row already sets that tick's length.
    EXPECT_EQ(TickFrames(125, 1500, 150), (std::vector<uint32_t>{0, 735, 1470}));
}

TEST(PlayerRender, OutputDoesNotDependOnHowTheFramesAreAskedFor) {
    ModuleDescription d = OneInstrumentSong(3, 16, 3);
    d.tempo = 97;
    d.patterns[0].Note(0, 0, 49, 1);
    d.patterns[0].Note(2, 1, 56, 1);
    d.patterns[0].Effect(2, 1, 4, 0x46);
    d.patterns[0].Note(5, 2, 30, 1);
    d.patterns[0].Effect(6, 0, 15, 40);
    const uint32_t total = 30000;
    std::vector<int32_t> whole(2 * total), pieces(2 * total);
    {
        LoadedSong song(d);
        PlayerRender(total, whole.data());
    }
    {
        LoadedSong song(d);
        uint32_t done = 0, size = 1;
        while (done < total) {
            const uint32_t n = std::min(size, total - done);
            PlayerRender(n, pieces.data() + 2 * done);
            done += n;
            size = size * 7 % 1013 + 1;
        }
    }
    EXPECT_EQ(whole, pieces);
    bool sound = false;
    for (int32_t v : whole) sound |= v != 0;
    EXPECT_TRUE(sound);
}

TEST(PlayerRender, NotPlayingWritesZerosAndRunsNoTick) {
    LoadedSong song(OneInstrumentSong(), false);
    song.state->tick_accumulator = 1000;
    std::vector<int32_t> mix(200, 9);
    PlayerRender(100, mix.data());
    for (int32_t v : mix) EXPECT_EQ(v, 0);
    EXPECT_EQ(song.state->tick_accumulator, 1000u);
    EXPECT_EQ(song.state->tick_counter, 0);
}

}  // namespace
