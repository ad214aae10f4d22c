// The subband sample decoder on small hand-built streams: band states, bit
// packing, dequantisation, the samples dropped at the start, rounding and clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/exact_math.h"
#include "music/sample_decoder.h"
#include "music/subband_encoder.h"

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream) {
    uint32_t kept = 0;
    EXPECT_EQ(SubbandStreamSize(stream.data(), stream.size(), &kept), stream.size());
    std::vector<uint8_t> out(kept);
    SampleDecoder(stream.data(), out.data());
    return out;
}

TEST(SubbandDecoder, BandStateFollowsTheMaskBitsInTableOrder) {
    struct Case {
        int m0, m1, m2;
        uint32_t bits, shift;
    } cases[] = {
        {1, 1, 0, 4, 4}, {1, 1, 1, 4, 4},  // all three set reads as the first row
        {1, 0, 1, 4, 3}, {0, 1, 1, 4, 2}, {1, 0, 0, 2, 2},
        {0, 1, 0, 2, 1}, {0, 0, 1, 2, 0}, {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t bits = 99, shift = 99;
        // Put the state on band 13 with different bits around it.
        SubbandBandState(uint32_t(c.m0) << 13 | 0x1000, uint32_t(c.m1) << 13 | 0x4000, uint32_t(c.m2) << 13, 13, &bits,
                         &shift);
        EXPECT_EQ(bits, c.bits) << c.m0 << c.m1 << c.m2;
        if (c.bits) {
            EXPECT_EQ(shift, c.shift) << c.m0 << c.m1 << c.m2;
        }
    }
}

TEST(SubbandDecoder, ValuesArePackedFromTheTopBitAndDequantisedWithTheShift) {
    auto state = std::make_unique<DecoderState>();
    // Band 0: 2-bit shift 0 (mask2); band 1: 4-bit shift 4 (mask0+mask1); band 2: 2-bit shift 2 (mask0).
    std::vector<uint8_t> group;
    Put32(&group, 0b110);
    Put32(&group, 0b010);
    Put32(&group, 0b001);
    // band 0, n = 16 values of 2 bits: 10 01 00 11 ... -> q = -2, 1, 0, -1
    for (int i = 0; i < 4; ++i) group.push_back(0b10010011);
    // band 1, 4 bits: 0x8 (-8), 0x7 (7), 0xF (-1), 0x0 (0), then zeros
    group.push_back(0x87);
    group.push_back(0xF0);
    for (int i = 0; i < 6; ++i) group.push_back(0);
    // band 2, 2 bits shift 2: 01 10 ...
    for (int i = 0; i < 4; ++i) group.push_back(0b01100110);
    EXPECT_EQ(ReadSubbandGroup(state.get(), group.data(), 16), 12u + 4 + 8 + 4);
    const float band0[4] = {-1.5f, 1.5f, 0.5f, -0.5f};
    for (int m = 0; m < 16; ++m) EXPECT_EQ(state->subband[m][0], band0[m % 4]) << m;
    EXPECT_EQ(state->subband[0][1], -7.5f * 16);
    EXPECT_EQ(state->subband[1][1], 7.5f * 16);
    EXPECT_EQ(state->subband[2][1], -0.5f * 16);
    EXPECT_EQ(state->subband[3][1], 0.5f * 16);
    EXPECT_EQ(state->subband[0][2], 1.5f * 4);
    EXPECT_EQ(state->subband[1][2], -1.5f * 4);
    for (int m = 0; m < 16; ++m)
        for (int b = 3; b < 32; ++b) ASSERT_EQ(state->subband[m][b], 0.0f);
}

TEST(SubbandDecoder, ShortLastGroupStartsEachBandOnAFreshByte) {
    auto state = std::make_unique<DecoderState>();
    std::vector<uint8_t> group;
    Put32(&group, 0b01);  // band 0: 2-bit shift 2
    Put32(&group, 0b11);  // band 1: 4-bit shift 4 ... band 0 has mask1 too -> 4-bit shift 4
    Put32(&group, 0b10);  // band 1: mask1+mask2 -> 4-bit shift 2
    // n = 3: band 0 (4-bit) takes 2 bytes, band 1 (4-bit) 2 bytes; low bits of the last byte unused.
    group.insert(group.end(), {0x12, 0x3F, 0x45, 0x6F});
    EXPECT_EQ(ReadSubbandGroup(state.get(), group.data(), 3), 12u + 2 + 2);
    EXPECT_EQ(state->subband[0][0], 1.5f * 16);
    EXPECT_EQ(state->subband[1][0], 2.5f * 16);
    EXPECT_EQ(state->subband[2][0], 3.5f * 16);
    EXPECT_EQ(state->subband[0][1], 4.5f * 4);
    EXPECT_EQ(state->subband[2][1], 6.5f * 4);
}

TEST(SubbandDecoder, FirstGroupLayoutOfAFourBandStream) {
    // Masks 7, 9, 0x72: band 0 4-bit shift 4, band 1 4-bit shift 3, band 2 2-bit
    // shift 2, band 3 2-bit shift 1, bands 4..6 2-bit shift 0: 36 bytes of data.
    auto state = std::make_unique<DecoderState>();
    std::vector<uint8_t> group;
    Put32(&group, 0x7);
    Put32(&group, 0x9);
    Put32(&group, 0x72);
    group.push_back(0xF0);
    group.resize(48, 0x55);
    EXPECT_EQ(ReadSubbandGroup(state.get(), group.data(), 16), 48u);
    EXPECT_EQ(state->subband[0][0], -8.0f);
    EXPECT_EQ(state->subband[1][0], 8.0f);
    for (uint32_t b = 0; b < 7; ++b) {
        uint32_t bits, shift;
        SubbandBandState(7, 9, 0x72, b, &bits, &shift);
        const uint32_t expect_bits[7] = {4, 4, 2, 2, 2, 2, 2}, expect_shift[7] = {4, 3, 2, 1, 0, 0, 0};
        EXPECT_EQ(bits, expect_bits[b]);
        EXPECT_EQ(shift, expect_shift[b]);
    }
}

float FloatBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Every table entry to the bit. Window: the angle is one float product, the
// cosine is rounded to float, and each term joins the float sum with a single
// rounding of the exact value (the 80-bit sum holds it exactly here). Matrix:
// the angle in double, rounded to float, then the cosine rounded to float.
TEST(SubbandDecoder, TablesMatchTheirRoundingsToTheBit) {
    auto state = std::make_unique<DecoderState>();
    BuildDecoderTables(state.get());
    const uint32_t c[8] = {0x3DFFFDE7, 0xBE800000, 0x3E7F09D9, 0xBE70778A,
                           0x3E350657, 0xBDAF965B, 0x3CB14CA9, 0xBAFD5CB8};
    const float step = FloatBits(0x3C490FDB);
    int window_mismatches = 0, matrix_mismatches = 0;
    for (int i = 0; i < 512; ++i) {
        float sum = 0;
        for (int j = 0; j < 8; ++j) {
            const float x = float(i * j) * step;
            const float cosine = float(ExactCos(double(x)));
            sum = float(static_cast<long double>(sum) +
                        static_cast<long double>(FloatBits(c[j])) * static_cast<long double>(cosine));
        }
        if (i & 64) sum = -sum;
        if (std::memcmp(&sum, &state->window[i], sizeof sum) != 0) ++window_mismatches;
    }
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 64; ++j) {
            const float y = float(double((2 * i + 1) * (j - 16)) * M_PI * (1.0 / 64.0));
            const float m = float(ExactCos(double(y)));
            if (std::memcmp(&m, &state->matrix[i][j], sizeof m) != 0) ++matrix_mismatches;
        }
    EXPECT_EQ(window_mismatches, 0);
    EXPECT_EQ(matrix_mismatches, 0);
    // A term rounded on its own before the addition (two roundings) gives
    // different bits for some entries: the single rounding is what is checked.
    int two_rounding_differences = 0;
    for (int i = 0; i < 512; ++i) {
        float sum = 0;
        for (int j = 0; j < 8; ++j) {
            const float cosine = float(ExactCos(double(float(i * j) * step)));
            sum = sum + FloatBits(c[j]) * cosine;
        }
        if (i & 64) sum = -sum;
        if (std::memcmp(&sum, &state->window[i], sizeof sum) != 0) ++two_rounding_differences;
    }
    EXPECT_GT(two_rounding_differences, 0);
}

TEST(SubbandDecoder, TablesAndRounding) {
    auto state = std::make_unique<DecoderState>();
    BuildDecoderTables(state.get());
    EXPECT_NEAR(state->window[256], 1.14498, 1e-5);
    EXPECT_NEAR(state->window[0], -0.000018, 2e-6);
    const double c[8] = {0.124996, -0.25, 0.249061, -0.234831, 0.176782, -0.085736, 0.021643, -0.001933};
    for (int i : {1, 64, 100, 127, 128, 200, 300, 450, 511}) {
        double raw = 0;
        for (int j = 0; j < 8; ++j) raw += c[j] * std::cos(i * j * M_PI / 256);
        EXPECT_NEAR(state->window[i], (i & 64) ? -raw : raw, 2e-6) << i;  // bit 6 of i negates
    }
    EXPECT_EQ(state->matrix[0][16], 1.0f);           // (2i+1)(j-16) = 0
    EXPECT_EQ(state->matrix[5][16], 1.0f);
    EXPECT_NEAR(state->matrix[0][48], 0.0, 1e-7);     // cos(pi / 2)
    EXPECT_NEAR(state->matrix[1][0], std::cos(-48 * M_PI / 64), 1e-7);
    struct Case {
        float x;
        int32_t r;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {0.5f, 0}, {-0.49f, 0}, {126.6f, 127}, {1e10f, INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.x), c.r) << c.x;
}

// One nonzero value, in the last block: every kept sample is a single rounded
// product, so the output can be followed exactly. The 480 dropped samples take
// blocks 0..14; the kept ones are block 15 (silent) and block 16, whose first
// sample comes from the top of the accumulator.
TEST(SubbandDecoder, SingleValueLandsBehindTheDroppedSamplesReadFromTheTopEnd) {
    std::vector<uint8_t> stream;
    Put32(&stream, 17);
    for (int i = 0; i < 3; ++i) Put32(&stream, 0);  // blocks 0..15 silent
    Put32(&stream, 0b1);  // block 16, band 0: 4-bit shift 4
    Put32(&stream, 0b1);
    Put32(&stream, 0);
    stream.push_back(0x70);  // q = 7 -> 120
    const std::vector<uint8_t> out = Decode(stream);
    ASSERT_EQ(out.size(), 17u * 32 - 480);

    auto state = std::make_unique<DecoderState>();
    BuildDecoderTables(state.get());
    for (int k = 0; k < 32; ++k) EXPECT_EQ(out[size_t(k)], 0) << k;
    for (int k = 0; k < 32; ++k) {
        const int a = 511 - k;
        const float v = float(120.0 * double(state->matrix[0][a & 63]));
        const float product = float(double(state->window[a]) * double(v));
        int expect = RoundToInt(product);
        expect = expect > 127 ? 127 : expect < -128 ? -128 : expect;
        EXPECT_EQ(int8_t(out[size_t(32 + k)]), expect) << k;
    }
}

TEST(SubbandDecoder, SilentGroupsRingOutForFifteenBlocksThenGiveZeros) {
    std::vector<uint8_t> stream;
    Put32(&stream, 48);
    Put32(&stream, 0xF);  // bands 0..3: 2-bit shift 2
    Put32(&stream, 0);
    Put32(&stream, 0);
    for (int b = 0; b < 4; ++b)
        for (int i = 0; i < 4; ++i) stream.push_back(uint8_t(0x1B + 17 * b + i));
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < 3; ++i) Put32(&stream, 0);
    const std::vector<uint8_t> out = Decode(stream);
    ASSERT_EQ(out.size(), 48u * 32 - 480);
    // Block B's samples sit at kept index 32 B - 480. Blocks 16..30 carry the tail.
    bool tail = false;
    for (size_t i = 32 * 16 - 480; i < 32 * 31 - 480; ++i) tail |= out[i] != 0;
    EXPECT_TRUE(tail);
    for (size_t i = 32 * 31 - 480; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(SubbandDecoder, LoudStreamsClampTo8Bits) {
    std::vector<uint8_t> stream;
    Put32(&stream, 32);
    for (int g = 0; g < 2; ++g) {
        Put32(&stream, 0xFFFFFFFF);  // every band 4-bit shift 4
        Put32(&stream, 0xFFFFFFFF);
        Put32(&stream, 0);
        for (int b = 0; b < 32; ++b)
            for (int i = 0; i < 8; ++i) stream.push_back(b % 2 ? 0x7F : 0x87);
    }
    const std::vector<uint8_t> out = Decode(stream);
    int high = 0, low = 0;
    for (uint8_t v : out) high += v == 127, low += v == 0x80;
    EXPECT_GT(high, 0);
    EXPECT_GT(low, 0);
}

TEST(SubbandDecoder, ShortAndTruncatedStreams) {
    std::vector<uint8_t> stream;
    Put32(&stream, 15);  // 15 blocks: 480 samples, all dropped
    for (int i = 0; i < 3; ++i) Put32(&stream, 0);
    uint32_t kept = 99;
    EXPECT_EQ(SubbandStreamSize(stream.data(), stream.size(), &kept), stream.size());
    EXPECT_EQ(kept, 0u);
    stream[4] = 1;  // band 0 now has data the stream does not hold
    EXPECT_EQ(SubbandStreamSize(stream.data(), stream.size(), &kept), 0u);
    EXPECT_EQ(SubbandStreamSize(stream.data(), 3, &kept), 0u);
}

TEST(SubbandEncoder, RoundTripKeepsTheShapeOfATone) {
    std::vector<int8_t> tone(3000);
    for (size_t n = 0; n < tone.size(); ++n) tone[n] = int8_t(std::lround(80 * std::sin(2 * M_PI * double(n) / 32)));
    const std::vector<uint8_t> stream = EncodeSubbandStream(tone);
    const std::vector<uint8_t> out = Decode(stream);
    ASSERT_GE(out.size(), tone.size());
    double error = 0, power = 0;
    for (size_t n = 0; n < tone.size(); ++n) {
        const double d = double(int8_t(out[n])) - tone[n];
        error += d * d;
        power += double(tone[n]) * tone[n];
    }
    EXPECT_GT(10 * std::log10(power / error), 15.0);
}

}  // namespace
