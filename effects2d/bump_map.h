// 2D bump mapping: the local slope of a 640x280 height image plus the pixel's
// own position pick a texel of the 256x256 light texture (TextureBank entry 1),
// turning the heights into a lit relief.
#pragma once

#include <cstdint>

// Light spread over 512x512 pixels at full slope, inverted: 255 - texel, or 255
// where the lookup leaves the texture. Writes rows 1..278, columns 1..638 only.
void BumpMapNegative(int32_t lx, int32_t ly, const uint8_t* source, uint8_t* destination);
// Light spread over 1024x1024 pixels at half slope: texel, or 0 where the lookup
// leaves the texture. Writes rows 1..278, columns 1..638 only.
void BumpMap(int32_t lx, int32_t ly, const uint8_t* source, uint8_t* destination);
