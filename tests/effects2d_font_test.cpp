// The font builder on small synthetic font pictures (markers, threshold, bands,
// character map) and DrawString's placement, intensity and stopping rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects2d/content2d.h"
#include "effects2d/font.h"

namespace {

constexpr int kFontW = 320;

// A font picture with bands at the given rows; each band lists its glyph widths.
// Glyph pixels under the markers follow a pattern that differs per glyph, row and
// column (coverage 1..15), with a few empty pixels.
struct SyntheticFont {
    std::vector<uint8_t> picture = std::vector<uint8_t>(64000, 0);
    std::vector<int> positions;  // marker index of each glyph, in order
    std::vector<int> widths;

    static uint8_t Coverage(int glyph, int r, int c) {
        const int v = (glyph * 7 + r * 3 + c * 5) % 17;
        return uint8_t(v > 15 ? 0 : v);  // 0 and 16 leave the pixel empty
    }

    void AddBand(int row, int first_column, const std::vector<int>& band_widths) {
        int x = first_column;
        for (int w : band_widths) {
            picture[row * kFontW + x] = 255;
            const int glyph = int(positions.size());
            positions.push_back(row * kFontW + x);
            widths.push_back(w);
            for (int r = 0; r < 48; ++r)
                for (int c = 0; c < w; ++c) picture[(row + 1 + r) * kFontW + x + c] = Coverage(glyph, r, c);
            x += w;
        }
        picture[row * kFontW + x] = 255;  // closing marker
    }
};

// What drawing glyph k at (x, y) does to an image of the given stride: the expected
// result computed pixel by pixel from the font picture.
void ExpectGlyph(std::vector<uint8_t>& image, const SyntheticFont& font, int k, int intensity, int x, int y,
                 int stride) {
    for (int r = 0; r < 48; ++r)
        for (int c = 0; c < font.widths[size_t(k)]; ++c) {
            const int g = font.picture[size_t(font.positions[size_t(k)] + kFontW * (r + 1) + c)];
            if (g == 0) continue;
            uint8_t& p = image[size_t((y + 40 + r) * stride + x + c)];
            p = uint8_t(intensity > 0 ? std::min(255, p + ((g * intensity) >> 4))
                                      : std::max(0, p - ((g * -intensity) >> 4)));
        }
}

class FontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        font_.AddBand(0, 3, {10, 7, 12});    // glyphs 0..2
        font_.AddBand(50, 0, {9, 5});        // glyphs 3..4
        font_.AddBand(100, 40, {6, 6, 11});  // glyphs 5..7
                BuildFont(font_.picture.data(), "abcdefgh", 50);
    }
    SyntheticFont font_;
};

TEST_F(FontTest, MarkersGiveGlyphPositionsAndWidthsBandByBand) {
    ASSERT_EQ(Content2D.GlyphCount, 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(Content2D.GlyphTable[k].position, font_.positions[size_t(k)]) << k;
        EXPECT_EQ(Content2D.GlyphTable[k].width, font_.widths[size_t(k)]) << k;
        EXPECT_EQ(Content2D.CharacterMap[k], "abcdefgh"[k]);
    }
    for (int k = 8; k < 256; ++k) ASSERT_EQ(Content2D.CharacterMap[k], 0) << k;
}

TEST(BuildFont, ThresholdMarkerLimitAndShortCharacterSequence) {
    // One band: gaps 49 (a glyph at threshold 50), 50 (none), 3 (a glyph).
    std::vector<uint8_t> picture(64000, 0);
    for (int x : {0, 49, 99, 102}) picture[size_t(x)] = 255;
    BuildFont(picture.data(), "xyz", 50);
    ASSERT_EQ(Content2D.GlyphCount, 2);
    EXPECT_EQ(Content2D.GlyphTable[0].position, 0);
    EXPECT_EQ(Content2D.GlyphTable[0].width, 49);
    EXPECT_EQ(Content2D.GlyphTable[1].position, 99);
    EXPECT_EQ(Content2D.GlyphTable[1].width, 3);
    BuildFont(picture.data(), "xyz", 51);
    EXPECT_EQ(Content2D.GlyphCount, 3);

    // 130 markers two columns apart: only the first 128 count, giving 127 glyphs;
    // the character map stops at the sequence's terminating zero.
    std::fill(picture.begin(), picture.end(), 0);
    for (int i = 0; i < 130; ++i) picture[size_t(2 * i)] = 255;
    BuildFont(picture.data(), "ab", 50);
    EXPECT_EQ(Content2D.GlyphCount, 127);
    EXPECT_EQ(Content2D.GlyphTable[126].position, 252);
    EXPECT_EQ(Content2D.CharacterMap[0], 'a');
    EXPECT_EQ(Content2D.CharacterMap[1], 'b');
    EXPECT_EQ(Content2D.CharacterMap[2], 0);
}

TEST_F(FontTest, DrawStringStoppingRulesAndIntensity) {
    constexpr int kStride = 200, kRows = 100;
    struct Case {
        const char* text;
        int intensity;
        std::vector<int> glyphs;  // drawn glyph sequence
        int used;                 // intensity after clamping
    } cases[] = {
        {"", 256, {}, 256},
        {"abc", 256, {0, 1, 2}, 256},
        {"a:b", 256, {0}, 256},        // the colon ends the text
        {":ab", 256, {0, 1}, 256},     // a leading outsider takes no room
        {"::ab", 256, {}, 256},        // an outsider after it ends the text at once
        {"hd", 300, {7, 3}, 256},      // clamped to 256
        {"gc", -300, {6, 2}, -256},    // clamped to -256
        {"ab", 0, {}, 0},              // nothing drawn
        {"fe", 37, {5, 4}, 37},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image(kStride * kRows), expected;
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13);
        expected = image;
        int pen = 0;
        for (int k : c.glyphs) {
            ExpectGlyph(expected, font_, k, c.used, 5 + pen, 2, kStride);
            pen += font_.widths[size_t(k)];
        }
        DrawString(c.text, image.data(), c.intensity, 5, 2, kStride);
        EXPECT_EQ(image, expected) << c.text << " at " << c.intensity;
    }
}

TEST_F(FontTest, GlyphRowsLandDropBelowYAndTwiceSaturates) {
    constexpr int kStride = 64, kRows = 100;
    std::vector<uint8_t> image(kStride * kRows, 0);
    DrawString("a", image.data(), 256, 0, -40, kStride);  // y = -40: rows 0..47
    int first = kRows, last = -1;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kStride; ++x)
            if (image[size_t(y * kStride + x)]) {
                first = std::min(first, y);
                last = std::max(last, y);
            }
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 47);

    // A full-coverage pixel adds 240 at intensity 256; the second time saturates.
    std::vector<uint8_t> picture(64000, 0);
    picture[0] = picture[2] = 255;
    for (int r = 1; r <= 48; ++r) picture[size_t(r * kFontW)] = picture[size_t(r * kFontW + 1)] = 15;
    BuildFont(picture.data(), "a", 50);
    std::vector<uint8_t> small(4 * 60, 0);
    DrawString("a", small.data(), 256, 1, -40, 4);
    EXPECT_EQ(small[1], 240);
    EXPECT_EQ(small[2], 240);
    EXPECT_EQ(small[3], 0);
    DrawString("a", small.data(), 256, 1, -40, 4);
    EXPECT_EQ(small[1], 255);
    EXPECT_EQ(small[47 * 4 + 2], 255);
    EXPECT_EQ(small[48 * 4 + 1], 0);
}

TEST(DrawString, EveryGlyphMappedToTheCharacterIsDrawn) {
    // Two glyphs stand for the same character: a text of one "a" draws both, side by side.
    std::vector<uint8_t> picture(64000, 0);
    picture[0] = picture[3] = picture[5] = 255;
    for (int r = 1; r <= 48; ++r) {
        picture[size_t(r * kFontW)] = 15;      // glyph 0, width 3: column 0
        picture[size_t(r * kFontW + 3)] = 15;  // glyph 1, width 2: column 0
    }
    BuildFont(picture.data(), "aa", 50);
    std::vector<uint8_t> image(10 * 50, 0);
    DrawString("a", image.data(), 256, 0, -40, 10);
    EXPECT_EQ(image[0], 240);
    EXPECT_EQ(image[3], 240);
    EXPECT_EQ(image[5], 0);
}

}  // namespace
