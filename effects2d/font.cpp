// Glyph k covers the 48 rows under its marker and the columns up to the next
// marker. Coverage values are 1..15; a pixel adds (coverage * intensity) >> 4.
#include "effects2d/font.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "effects2d/content2d.h"

// The characters in glyph order, passed to BuildFont by the loader; character k names glyph k.
const char CharacterSet[] = "abcdefghijklmnopqrstuvwxyz0123456789.,!?() -\xEF'";


namespace {
// Bytes per row of the font picture, so a glyph's row r lies r * 320 bytes below its marker.
constexpr int32_t kFontStride = 320;

// Linear search of the first GlyphCount map entries; a zero byte counts as mapped only while some
// of those entries is still zero.
bool IsMapped(uint8_t c) {
    for (int32_t k = 0; k < Content2D.GlyphCount; ++k)
        if (Content2D.CharacterMap[k] == c) return true;
    return false;
}
}  // namespace

void BuildFont(const uint8_t* picture, const char* characters, int32_t threshold) {
    // The copy buffer is allocated on the first call only and reused by every later call.
    if (!Content2D.FontPicture) Content2D.FontPicture = static_cast<uint8_t*>(AllocBlock(kFontPictureBytes));
    CopyBytes(Content2D.FontPicture, picture, kFontPictureBytes);

    int16_t markers[kMaxMarkers] = {};
    int32_t count = 0;
    // Scans the picture in row order and keeps the positions of at most kMaxMarkers pixels equal
    // to 255; markers beyond that count are ignored.
    for (int32_t i = 0; i < kFontPictureBytes && count < kMaxMarkers; ++i)
        if (Content2D.FontPicture[i] == 255) markers[count++] = int16_t(uint16_t(i));

    Content2D.GlyphCount = 0;
    // Each pair of consecutive markers closer than threshold gives one glyph whose width is their
    // distance; larger or non-positive gaps give none. With threshold 50, markers at 10 and 30
    // give a glyph 20 wide, while a gap of 400 is skipped.
    for (int32_t k = 0; k + 1 < count; ++k) {
        const int32_t d = int32_t(markers[k + 1]) - int32_t(markers[k]);
        if (d > 0 && d < threshold) Content2D.GlyphTable[Content2D.GlyphCount++] = GlyphEntry{markers[k], d};
    }

    // Glyphs beyond the end of characters keep map byte 0.
    std::memset(Content2D.CharacterMap, 0, sizeof Content2D.CharacterMap);
    for (int32_t k = 0; k < Content2D.GlyphCount && characters[k] != 0; ++k)
        Content2D.CharacterMap[k] = uint8_t(characters[k]);
}

namespace {
// Adds (kAdd) or subtracts glyph k at the offset, saturating; returns its advance.
template <bool kAdd>
int32_t DrawGlyph(uint8_t* image, int32_t intensity, int32_t stride, int32_t k, int32_t offset) {
    const GlyphEntry& glyph = Content2D.GlyphTable[k];
    // Rows 1..48 below the marker are drawn, skipping the marker row itself; zero coverage leaves
    // the pixel untouched. At intensity 256, coverage 15 adds 240.
    for (int32_t r = 0; r < GlyphHeight - 1; ++r) {
        const uint8_t* src = Content2D.FontPicture + glyph.position + kFontStride * (r + 1);
        uint8_t* dst = image + (int64_t(offset) + int64_t(r) * stride);
        for (int32_t c = 0; c < glyph.width; ++c) {
            const int32_t g = src[c];
            if (g == 0) continue;
            const int32_t amount = (g * intensity) >> 4;
            dst[c] = kAdd ? uint8_t(std::min(255, dst[c] + amount)) : uint8_t(std::max(0, dst[c] - amount));
        }
    }
    return glyph.width;
}
}  // namespace

int32_t DrawGlyphAdd(uint8_t* image, int32_t intensity, int32_t stride, int32_t glyph, int32_t offset) {
    return DrawGlyph<true>(image, intensity, stride, glyph, offset);
}

int32_t DrawGlyphSub(uint8_t* image, int32_t intensity, int32_t stride, int32_t glyph, int32_t offset) {
    return DrawGlyph<false>(image, intensity, stride, glyph, offset);
}

void DrawString(const char* text, uint8_t* image, int32_t intensity, int32_t x, int32_t y, int32_t stride) {
    intensity = std::clamp(intensity, -256, 256);
    const int32_t origin = y * stride + x;
    int32_t pen = 0;  // x advance within the text
    for (int32_t i = 0; text[i] != 0; ++i) {
        const uint8_t c = uint8_t(text[i]);
        // Every glyph mapped to c is drawn at the same offset, each one advancing the pen by its
        // width.
        for (int32_t k = 0; k < Content2D.GlyphCount; ++k) {
            if (Content2D.CharacterMap[k] != c) continue;
            const int32_t offset = origin + pen + GlyphDrop * stride;
            // Intensity 0 draws nothing and leaves the pen where it is.
            if (intensity > 0) pen += DrawGlyphAdd(image, intensity, stride, k, offset);
            if (intensity < 0) pen += DrawGlyphSub(image, -intensity, stride, k, offset);
        }
        // Drawing ends when the next character has no glyph, so everything after the first
        // unmapped character is dropped.
        if (!IsMapped(uint8_t(text[i + 1]))) break;
    }
}
