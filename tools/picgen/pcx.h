// PCX writer: version 5, 8 bits per pixel, one plane, run-length encoded lines
// of an even byte count, then the marker byte 0x0C and a 768-byte palette.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> EncodePcx(int width, int height, const std::vector<uint8_t>& pixels,
                               const std::vector<uint8_t>& palette);
