// The texture bank of five 256x256 bitmaps and the scaled additive and
// subtractive sprites drawn from them.
#pragma once

#include <cstdint>

constexpr int kBitmapSize = 256;
constexpr int kBitmapBytes = 65536;  // a Bitmap256: texel (u, v) is byte v*256 + u; 0 is transparent

// Entry 0 is filled flat by the scene director; entries 1..4 come from GenerateTextures.

// Fills entries 1..4: cubic glow, cosine rings, rings outside radius 64, soft disc.
void GenerateTextures();

// The bitmap stretched over a 2h x 2h square at (cx - h, cy - h), h = size / 2,
// each non-zero texel adding (texel * intensity) >> 8, saturating at 255.
void DrawSpriteAdd(int32_t cx, int32_t cy, int32_t size, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas);
// The same, subtracting and saturating at 0; never writes column 639.
// Both draw nothing into a null canvas.
void DrawSpriteSub(int32_t cx, int32_t cy, int32_t size, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas);

// Between these two calls the bitmaps must not change: sprites of the same
// bitmap, size and intensity then share their scaled texels (same pixels, less work).
void BeginSpriteBatch();
void EndSpriteBatch();
