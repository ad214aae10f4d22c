// Whole-image operations on 640x280 8-bit images: separable box blurs with a
// running sum, a row blur whose radius ripples with the row and SceneTime, a
// weighted mix of two images, and saturating subtraction/addition of a picture.
#pragma once

#include <cstdint>

// Horizontal box blur over 2R samples (x - R + 1 .. x + R, clamped to the row);
// R < 1 copies. Source and destination must differ.
void BoxBlurRows(int32_t radius, const uint8_t* source, uint8_t* destination);
// The same along each column (clamped to rows 0 and 279).
void BoxBlurColumns(int32_t radius, const uint8_t* source, uint8_t* destination);
// Row blur whose radius per row follows the strength, the row and SceneTime.
void WaveBlur(int32_t strength, const uint8_t* source, uint8_t* destination);
// destination = (a * (256 - f) + b * f) >> 8, f clamped to 0..256; may write into a or b.
void BlendImages(int32_t factor, const uint8_t* a, const uint8_t* b, uint8_t* destination);
// Saturating subtraction of the picture from canvas rows 90..199.
void DarkenByImage(uint8_t* canvas, const uint8_t* picture);
// Saturating addition of the picture to the whole canvas.
void BrightenByImage(uint8_t* canvas, const uint8_t* picture);

// One line of n samples (step apart) box-blurred with radius R >= 1 into out
// (n bytes, contiguous). Shared with the text overlay's glow.
void BoxBlurLine(const uint8_t* line, int32_t n, int32_t step, int32_t radius, uint8_t* out);
