// The proportional bitmap font: glyphs cut out of a 320x200 picture whose marker
// pixels (255) on the top row of each band give every glyph's position and
// advance width, and the drawing of texts into any 8-bit image.
#pragma once

#include <cstdint>

struct GlyphEntry {
    int16_t position;  // row * 320 + column of the glyph's marker pixel
    int32_t width;     // advance width: distance to the next marker
};

constexpr int32_t kFontPictureBytes = 64000;
constexpr int32_t kMaxMarkers = 128;

// The characters the glyphs stand for, in glyph order; 0xEF is the double quotation mark.
extern const char CharacterSet[];

constexpr int32_t GlyphHeight = 49;  // H: a glyph is drawn H - 1 rows tall
constexpr int32_t GlyphDrop = 40;    // D: the first glyph row lands D rows below y

// Copies the picture, collects the markers and builds GlyphTable, GlyphCount and CharacterMap.
void BuildFont(const uint8_t* picture, const char* characters, int32_t threshold);
// Draws text with its origin at y * stride + x. Intensity is clamped to -256..256;
// positive adds, negative subtracts, 0 draws nothing. No clipping.
void DrawString(const char* text, uint8_t* image, int32_t intensity, int32_t x, int32_t y, int32_t stride);
// Adds / subtracts glyph `glyph` with its top left at image offset `offset`;
// returns the glyph's advance width (how far the pen moves).
int32_t DrawGlyphAdd(uint8_t* image, int32_t intensity, int32_t stride, int32_t glyph, int32_t offset);
int32_t DrawGlyphSub(uint8_t* image, int32_t intensity, int32_t stride, int32_t glyph, int32_t offset);
