// The built-in pictures and words with the built-in font: the font's 46 glyphs,
// the loaded palettes and images, and every text-table and greetings line staying
// inside its image and its row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "display/display.h"
#include "effects2d/content2d.h"
#include "effects2d/filters.h"
#include "effects2d/font.h"
#include "effects2d/greetings.h"
#include "effects2d/image_store.h"
#include "effects2d/text_overlay.h"
#include "effects2d/texts.h"

namespace {

// W is the canvas width and kImage the byte count of one canvas-sized image, so a flat index i
// lies on row i / W.
constexpr int W = kCanvasWidth, kImage = kCanvasBytes;

class BuiltInContent : public ::testing::Test {
  protected:
    // Allocates the image buffers and then loads images and font into them before each test.
    void SetUp() override {
        AllocateImageBuffers();
        LoadImagesAndFont();
    }
    // Advance of the text when every character is in the font; -1 otherwise.
    static int Advance(const char* text) {
        // Scans every glyph for each character and keeps the width of the last match. For example,
        // "ab" with widths 10 and 12 gives 22; the first character with no glyph returns -1 at
        // once.
        int width = 0;
        for (const char* c = text; *c; ++c) {
            int found = -1;
            for (int k = 0; k < Content2D.GlyphCount; ++k)
                if (Content2D.CharacterMap[k] == uint8_t(*c)) found = Content2D.GlyphTable[k].width;
            if (found < 0) return -1;
            width += found;
        }
        return width;
    }
    // Counts words as spaces plus one: "a b c" gives 3, an empty string gives 1, and each space in
    // a run of spaces counts.
    static int Handles(const char* text) {
        int words = 1;
        for (const char* c = text; *c; ++c) words += *c == ' ';
        return words;
    }
};

TEST_F(BuiltInContent, FontHas46GlyphsInThreeBandsWithinTheFormatLimits) {
    ASSERT_EQ(Content2D.GlyphCount, 46);
    // These are the indices where the three bands begin: glyphs 0..15 are band 0, 16..29 are band
    // 1 and 30..45 are band 2.
    const int band_of_first[3] = {0, 16, 30};
    for (int k = 0; k < 46; ++k) {
        const int band = k < 16 ? 0 : k < 30 ? 1 : 2;
        // A position is a byte offset into a picture 320 bytes wide, so dividing by 320 gives its
        // row. Band b starts on row 50*b; for example, glyph 16 at column 0 has position 16000.
        EXPECT_EQ(Content2D.GlyphTable[k].position / 320, 50 * band) << k;
        EXPECT_GT(Content2D.GlyphTable[k].width, 0);
        EXPECT_LT(Content2D.GlyphTable[k].width, 50);
        // Column plus width stays at or below 319, so no glyph reaches the picture's last column.
        EXPECT_LE(Content2D.GlyphTable[k].position % 320 + Content2D.GlyphTable[k].width, 319) << k;
        EXPECT_EQ(Content2D.CharacterMap[k], uint8_t(CharacterSet[k]));
        if (k == band_of_first[band]) {
            EXPECT_EQ(Content2D.GlyphTable[k].position % 320, 0) << k;
        }
        // Coverage only (0..15) under the marker row.
        for (int r = 1; r <= 48; ++r)
            for (int c = 0; c < Content2D.GlyphTable[k].width; ++c)
                ASSERT_LE(Content2D.FontPicture[Content2D.GlyphTable[k].position + 320 * r + c], 15) << k;
    }
}

TEST_F(BuiltInContent, PicturesLandWhereTheScenesReadThem) {
    const EmbeddedFile* title = FindEmbeddedFile("pictures/title.pcx");
    ASSERT_NE(title, nullptr);
    // The title file's last 768 bytes are 256 RGB triples and must equal PaletteA.
    EXPECT_EQ(std::memcmp(Content2D.PaletteA, title->bytes + title->size - 768, 768), 0) << "PaletteA is the title's";
    // Every BannerImage byte from offset 51200 to the end must be 255.
    for (int i = 51200; i < kImage; ++i) ASSERT_EQ(Content2D.BannerImage[i], 255) << i;
    for (int i = 0; i < kImage; ++i) {
        const int y = i / W;
        if (y < 90 || y > 199) {
            ASSERT_EQ(Content2D.TitleImage[i], 0) << "title lettering outside rows 90..199 at " << i;
        }
    }
    // The backdrop is stored two-level and kept blurred (rows, then columns, radius 2);
    // the WorkImage is left holding the row-blurred picture.
    const EmbeddedFile* backdrop = FindEmbeddedFile("pictures/backdrop.pcx");
    ASSERT_NE(backdrop, nullptr);
    std::vector<uint8_t> stored(kImage), rows(kImage), blurred(kImage), palette(768);
    // The expected backdrop is rebuilt here: decoding also fills the palette, and the stored
    // pixels may only be 0 or 255.
    DecodeRleImage(backdrop->bytes, kImage, stored.data(), palette.data());
    for (uint8_t v : stored) ASSERT_TRUE(v == 0 || v == 255);
    BoxBlurRows(2, stored.data(), rows.data());
    BoxBlurColumns(2, rows.data(), blurred.data());
    EXPECT_EQ(std::memcmp(Content2D.BackdropImage, blurred.data(), kImage), 0);
    // After loading, the WorkImage still holds the intermediate row-only blur.
    EXPECT_EQ(std::memcmp(Content2D.WorkImage, rows.data(), kImage), 0);
    EXPECT_EQ(std::memcmp(Content2D.PaletteB, palette.data(), 768), 0);
    // The logo is read with a stride of 350: the encoded lines' padding column stays 0.
    for (int j = 0; j < 197; ++j) ASSERT_EQ(Content2D.LogoImage[350 * j + 349], 0) << j;
    const EmbeddedFile* stamps = FindEmbeddedFile("pictures/stamps.bin");
    ASSERT_NE(stamps, nullptr);
    // The file holds four blocks of 4097 bytes each. The pointers are not in file order:
    // StampImages[2] points at the fourth block and StampImages[3] at the third.
    EXPECT_EQ(stamps->size, 4u * 4097u);
    EXPECT_EQ(Content2D.StampImages[0], stamps->bytes);
    EXPECT_EQ(Content2D.StampImages[1], stamps->bytes + 4097);
    EXPECT_EQ(Content2D.StampImages[2], stamps->bytes + 3 * 4097);
    EXPECT_EQ(Content2D.StampImages[3], stamps->bytes + 2 * 4097);
    // Palettes rise from black without falling in luminance.
    for (const uint8_t* p : {Content2D.PaletteA, Content2D.PaletteB, Content2D.PaletteC}) {
        // Entry 0 must be black. Each later entry's integer luminance (weights 299/587/114) must
        // not fall below the entry before it.
        EXPECT_EQ(p[0] + p[1] + p[2], 0);
        for (int i = 1; i < 256; ++i)
            ASSERT_GE(299 * p[3 * i] + 587 * p[3 * i + 1] + 114 * p[3 * i + 2],
                      299 * p[3 * i - 3] + 587 * p[3 * i - 2] + 114 * p[3 * i - 1])
                << i;
    }
}

TEST_F(BuiltInContent, TextTableLinesFitTheirRowAndTheStrip) {
    BuildTextTable();
    // Lengths of the poem lines, the release line and the credit names.
    const int lengths[kTimedLineCount] = {26, 29, 25, 30, 33, 25, 24, 13, 20, 23, 27, 22,
                                          25, 29, 27, 27, 29, 14, 5,  6,  6,  4,  5};
    for (int i = 0; i < kTimedLineCount; ++i) {
        const TextEntry& e = Content2D.TextTable[i];
        const int width = Advance(e.text);
        // A result of -1 means some character of the line has no glyph.
        ASSERT_GE(width, 0) << i << ": a character outside the font would end the line early";
        EXPECT_EQ(int(std::strlen(e.text)), lengths[i]) << i;
        EXPECT_GE(e.column, 0) << i;
        EXPECT_LE(e.column + width, W) << i << ": the line would wrap into the next strip row";
        if (i < 17) {
            EXPECT_EQ(e.row, 240);
            // Poem lines must be centred: |2*column + width - W| <= 1. With a width of 301 on a
            // 640 canvas, a column of 169 or 170 passes, since both give a difference of 1.
            EXPECT_LE(std::abs(2 * e.column + width - W), 1) << i << ": poem lines are centred";
        }
        // Drawn for real into a buffer of exactly the strip's size.
        std::vector<uint8_t> strip(kImage, 0);
        // The line is drawn at vertical offset -40, and rows 48 to the bottom must stay zero. This
        // confines every drawn pixel to rows above 48.
        DrawString(e.text, strip.data(), 256, e.column, -40, W);
        for (int y = 48; y < kCanvasHeight; ++y)
            for (int x = 0; x < W; ++x) ASSERT_EQ(strip[size_t(y * W + x)], 0) << i;
    }
    // The first line begins and ends with byte 0xEF, at indices 0 and 25 of its 26 characters.
    EXPECT_EQ(Content2D.TextTable[0].text[0], '\xEF');
    EXPECT_EQ(Content2D.TextTable[0].text[25], '\xEF');
    // Table entries after the timed lines all hold "*".
    for (int i = kTimedLineCount; i < kTextEntries; ++i) EXPECT_STREQ(Content2D.TextTable[i].text, "*");
}

TEST_F(BuiltInContent, GreetingLinesFitTheImage) {
    const int lengths[kGreetingLineCount] = {31, 35, 34, 35, 36, 35, 36, 38};
    const int handles[kGreetingLineCount] = {5, 5, 6, 5, 5, 6, 6, 6};
    for (int line = 0; line < kGreetingLineCount; ++line) {
        const char* text = GreetingLines[line];
        EXPECT_EQ(int(std::strlen(text)), lengths[line]) << line;
        EXPECT_EQ(Handles(text), handles[line]) << line;
        std::string drawn = text;
        // The header is measured without its last character.
        if (line == 0) drawn.pop_back();  // the header's colon is not in the font
        const int width = Advance(drawn.c_str());
        ASSERT_GE(width, 0) << line;
        EXPECT_LE(10 + width, W) << line;
        const int y = -30 + 30 * line;
        EXPECT_GE(y + 40, 0);
        EXPECT_LE(y + 87, 279);
    }
}

TEST_F(BuiltInContent, GreetingsImageIsTheBlurredLinesAndTheColonLeavesNoTrace) {
    BuildGreetingsImage();
    std::vector<uint8_t> expected(kImage, 0), scratch(kImage);
    // The header is drawn from a literal without the colon, so a match shows the colon adds no
    // pixels to the built image.
    DrawString("greetings to our loved friends", expected.data(), 256, 10, -30, W);
    for (int line = 1; line < kGreetingLineCount; ++line)
        DrawString(GreetingLines[line], expected.data(), 256, 10, -30 + 30 * line, W);
    // The blur runs rows first into scratch, then columns back into expected. Scratch keeps the
    // row-blurred text, which the Canvas must equal.
    BoxBlurRows(2, expected.data(), scratch.data());
    BoxBlurColumns(2, scratch.data(), expected.data());
    EXPECT_EQ(std::memcmp(Content2D.GreetingsImage, expected.data(), kImage), 0);
    EXPECT_EQ(std::memcmp(Content2D.Canvas, scratch.data(), kImage), 0) << "the Canvas keeps the row-blurred text";
}

}  // namespace
