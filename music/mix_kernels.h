// The per-frame loops of the sample mixer, one set per instruction set. Each adds
// n frames of one channel into interleaved left/right 32-bit sums:
//   data      the value at the integer part of the run's first position (16-bit
//             values little-endian, not necessarily aligned)
//   x         the run's first position relative to `data`, in 1/1024 value (0..1023)
//   s         signed step in 1/1024 value per frame (n * |s| stays below 2^30)
//   wl, wr    volume * (255 - panning) and volume * panning; the gains are these
//             for 16-bit values and 256 times these for 8-bit values
//   before    how many values in front of `data` may be read (the run's place
//             in the sample: 0 at its value 0); the vector loops read values
//             below a frame's own pair, never above the highest pair of the run
//             and never in front of these
// Every set gives the same sums as the plain per-frame formula.
#pragma once

#include <cstdint>

struct MixKernels {
    void (*mix8)(const int8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr, int32_t* out, uint32_t n,
                 int32_t before);
    void (*mix16)(const uint8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr, int32_t* out, uint32_t n,
                  int32_t before);
};

// The plain per-frame formula, one frame at a time.
const MixKernels& PlainMixKernels();
// Eight (8-bit values) or four (16-bit) frames at a time in 128-bit vectors
// (core/simd.h: SSE2 on x86-64, plain C++ lanes elsewhere).
const MixKernels& BaselineMixKernels();
// AVX2 when the processor has it, otherwise nullptr (always on processors
// other than x86-64).
const MixKernels* Avx2MixKernels();
// What the mixer uses: the fastest of the above that this processor runs.
const MixKernels& ActiveMixKernels();
