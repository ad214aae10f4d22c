// The random generator's sequence and the run-length picture decoder.
#include <gtest/gtest.h>

#include <vector>

#include "effects2d/effects2d_state.h"
#include "effects2d/image_store.h"

namespace {

TEST(NextRandom, FirstResultsFromTheInitialStateAndRange) {
    const RandomStateRecord saved = Effects2D.RandomState;
    Effects2D.RandomState = RandomStateRecord{{9u, 0x000BFF91u, 0x0095E5B8u, 0x00C24F17u, 0x1829ABF9u, 0x9AD7B3F8u,
                                     0xD9AC431Bu, 0x49BEF123u}};
    EXPECT_EQ(NextRandom(), 30450);
    EXPECT_EQ(NextRandom(), 9396);
    EXPECT_EQ(NextRandom(), 11541);
    for (int i = 0; i < 100000; ++i) {
        const int32_t r = NextRandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
    Effects2D.RandomState = saved;
}

// A stored picture: 128 header bytes (never read), the code stream, a marker
// byte and a 768-byte palette.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& codes, uint8_t palette_seed) {
    std::vector<uint8_t> s(128, 0xAA);
    for (uint8_t c : codes) s.push_back(c);
    s.push_back(0x0C);
    for (int i = 0; i < 768; ++i) s.push_back(uint8_t(i * 7 + palette_seed));
    return s;
}

TEST(DecodeRleImage, RunRules) {
    struct Case {
        const char* what;
        std::vector<uint8_t> codes;
        int32_t length;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"literals below 0xC0 are written as they are", {0x00, 0x05, 0xBF}, 3, {0x00, 0x05, 0xBF}},
        {"a run repeats its value (count in the low six bits)", {0xC3, 0x7E, 0x01}, 4, {0x7E, 0x7E, 0x7E, 0x01}},
        {"a run of one writes a high value once", {0xC1, 0xC5, 0xC1, 0xFF}, 2, {0xC5, 0xFF}},
        {"0xC0 writes nothing and consumes its value", {0xC0, 0x33, 0x02}, 1, {0x02}},
        {"the longest run is 63", {0xFF, 0x09, 0x01}, 64, [] {
             std::vector<uint8_t> v(63, 0x09);
             v.push_back(0x01);
             return v;
         }()},
        {"line boundaries are not tracked", {0xC2, 0x04, 0xC2, 0x04}, 4, {4, 4, 4, 4}},
    };
    for (const Case& k : cases) {
        const std::vector<uint8_t> stored = Stored(k.codes, 3);
        std::vector<uint8_t> out(k.length + 8, 0xEE);
        std::vector<uint8_t> palette(768, 0);
        DecodeRleImage(stored.data(), k.length, out.data(), palette.data());
        for (int32_t i = 0; i < k.length; ++i) EXPECT_EQ(out[i], k.expected[i]) << k.what << " at " << i;
        for (int32_t i = k.length; i < k.length + 8; ++i) EXPECT_EQ(out[i], 0xEE) << k.what << ": wrote past the length";
        for (int i = 0; i < 768; ++i) ASSERT_EQ(palette[i], uint8_t(i * 7 + 3)) << k.what;
    }
}

TEST(DecodeRleImage, RunPastTheLengthIsCutAndThePaletteFollowsItsValue) {
    // Length 3, but the run asks for 5: three bytes are written and the byte after the
    // run's value is the skipped marker, so the palette starts right after it.
    std::vector<uint8_t> stored(128, 0);
    stored.push_back(0xC5);
    stored.push_back(0x11);
    stored.push_back(0x99);  // taken as the marker
    for (int i = 0; i < 768; ++i) stored.push_back(uint8_t(i));
    std::vector<uint8_t> out(6, 0);
    std::vector<uint8_t> palette(768, 0xEE);
    DecodeRleImage(stored.data(), 3, out.data(), palette.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{0x11, 0x11, 0x11, 0, 0, 0}));
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(palette[767], uint8_t(767));
}

TEST(DecodeRleImage, AMissingPictureIsBlackWithABlackPalette) {
    // StoredPicture gives null for a name the built-in data lacks.
    std::vector<uint8_t> out(12, 0xEE);
    std::vector<uint8_t> palette(768, 0xEE);
    DecodeRleImage(nullptr, 9, out.data(), palette.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(palette, std::vector<uint8_t>(768, 0));
}

}  // namespace
