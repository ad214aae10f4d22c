// The per-frame formula of the mixer's loops (music/mix_kernels.h), for the
// loops of every instruction set: one frame at a time, and the plain loops that
// run it frame after frame (also the fallback of the vector loops).
#pragma once

#include <cstdint>
#include <cstring>

namespace mix_formula {

inline int32_t Value16(const uint8_t* data, int32_t index) {
    int16_t v;
    std::memcpy(&v, data + 2 * int64_t(index), sizeof v);
    return v;
}

// One frame of the formula; the 8-bit gains are 256 * w, so (v * w * 256) >> 16.
inline void Frame8(const int8_t* data, int32_t x, int32_t lg, int32_t rg, int32_t* out) {
    const int32_t index = x >> 10;
    const int32_t s0 = data[index], s1 = data[index + 1];
    const int32_t v = s0 + (((s1 - s0) * (x & 1023)) >> 10);
    out[0] += (v * lg) >> 16;
    out[1] += (v * rg) >> 16;
}

inline void Frame16(const uint8_t* data, int32_t x, int32_t lg, int32_t rg, int32_t* out) {
    const int32_t index = x >> 10;
    const int32_t s0 = Value16(data, index), s1 = Value16(data, index + 1);
    const int32_t v = s0 + (((s1 - s0) * (x & 1023)) >> 10);
    out[0] += (v * lg) >> 16;
    out[1] += (v * rg) >> 16;
}

inline void Plain8(const int8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr, int32_t* out, uint32_t n,
                   int32_t) {
    const int32_t lg = wl * 256, rg = wr * 256;
    for (uint32_t i = 0; i < n; ++i, x += s, out += 2) Frame8(data, x, lg, rg, out);
}

inline void Plain16(const uint8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr, int32_t* out, uint32_t n,
                    int32_t) {
    for (uint32_t i = 0; i < n; ++i, x += s, out += 2) Frame16(data, x, wl, wr, out);
}

}  // namespace mix_formula
