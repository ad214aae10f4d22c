/*
 * Encodes an 8-bit index picture as PCX: a 128-byte header, then each row run-length coded and
 * padded to an even width, then the palette after its 0x0C marker.
 */
#include "pcx.h"

#include <cstddef>

namespace {
// Writes a little-endian 16-bit field.
void Put16(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = uint8_t(value & 0xFF);
    out[at + 1] = uint8_t((value >> 8) & 0xFF);
}
}  // namespace

std::vector<uint8_t> EncodePcx(int width, int height, const std::vector<uint8_t>& pixels,
                               const std::vector<uint8_t>& palette) {
    // For example, 349 columns become 350 bytes. The padding byte stays 0 because only the first
    // width bytes of line are ever overwritten.
    const int line_bytes = (width + 1) & ~1;  // padded to an even count with 0
    std::vector<uint8_t> out(128, 0);
    out[0] = 0x0A;  // manufacturer
    out[1] = 5;     // version
    out[2] = 1;     // run-length encoding
    out[3] = 8;     // bits per pixel
    Put16(out, 8, width - 1);
    Put16(out, 10, height - 1);
    Put16(out, 12, 72);
    Put16(out, 14, 72);
    out[65] = 1;  // planes
    Put16(out, 66, line_bytes);
    Put16(out, 68, 1);  // colour palette
    std::vector<uint8_t> line(size_t(line_bytes), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) line[size_t(x)] = pixels[size_t(y) * size_t(width) + size_t(x)];
        for (int x = 0; x < line_bytes;) {
            const uint8_t v = line[size_t(x)];
            int run = 1;
            while (x + run < line_bytes && run < 63 && line[size_t(x + run)] == v) ++run;
            // The count lives in the low six bits of 0xC0 | run, hence at most 63. A single byte
            // of 0xC0 or more must be written as a run of one (255 becomes C1 FF), or it would be
            // read as a count.
            if (run > 1 || v >= 0xC0) {
                out.push_back(uint8_t(0xC0 | run));
                out.push_back(v);
            } else {
                out.push_back(v);
            }
            x += run;
        }
    }
    out.push_back(0x0C);
    out.insert(out.end(), palette.begin(), palette.end());
    return out;
}
