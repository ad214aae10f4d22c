// The mixer's AVX2 loops, for x86-64 processors that have AVX2 (checked at run
// time); the build compiles this file only for x86-64 (cmake/sources.cmake),
// mix_kernels_no_avx2.cpp elsewhere.
#include <immintrin.h>

#include "music/mix_formula.h"
#include "music/mix_kernels.h"

namespace {

using mix_formula::Frame16;
using mix_formula::Frame8;
using mix_formula::Plain16;
using mix_formula::Plain8;

// AVX2, eight frames per step. The interpolation is one pmaddwd of the pair
// (s0, s1) with the weights (1024 - f, f): s0 * 1024 + (s1 - s0) * f has the same
// floor quotient by 1024 as s0 plus the shifted product, and never leaves 32 bits.
// The gains are one more pmaddwd of v (it fits 16 bits) with (g, 0), so they
// must fit a signed 16-bit factor (mixing volumes up to 128 do). A register holds
// frames 0, 1, 4, 5 | 2, 3, 6, 7 so that doubling each value in its lane gives
// the left/right order of the sums.
//
// The pairs come either from a 16- or 32-byte window per 128-bit lane picked
// apart with pshufb (steps small enough that the lane's four frames read inside
// it), or from a 32-bit gather per frame. Both only read at or below the highest
// value a frame of the step reads: a window ends at its lane's highest value, an
// 8-bit gather reads two values in front of the pair. Steps whose reads would
// start in front of what may be read (only at a sample's first values) are
// mixed frame by frame.
namespace avx2 {

enum Fetch { kGather, kWindowForward, kWindowBackward };

// Largest |step| whose four frames of a lane (spanning five steps, plus the
// successor value) fit a window: (1022 + 5 * |s|) >> 10 must stay below the
// number of values in it.
constexpr int32_t WindowStep(int window_values) { return (1024 * (window_values - 1) - 1 - 1022) / 5; }

inline void Frame(bool wide, const uint8_t* data, int32_t x, int32_t lg, int32_t rg, int32_t* out) {
    if (wide)
        Frame16(data, x, lg, rg, out);
    else
        Frame8(reinterpret_cast<const int8_t*>(data), x, lg, rg, out);
}

template <bool kWide, Fetch kFetch, int kWindowBytes>
__attribute__((target("avx2"))) void Mix(const uint8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr,
                                         int32_t* out, uint32_t n, int32_t before) {
    constexpr int kBytes = kWide ? 2 : 1;
    constexpr int kValues = kWindowBytes / kBytes;
    constexpr bool kBackward = kFetch == kWindowBackward;
    const int32_t lg = kWide ? wl : wl * 256, rg = kWide ? wr : wr * 256;
    const __m256i offsets = _mm256_setr_epi32(0, s, 4 * s, 5 * s, 2 * s, 3 * s, 6 * s, 7 * s);
    const __m256i gains = _mm256_setr_epi32(wl, wr, wl, wr, wl, wr, wl, wr);
    const __m256i advance = _mm256_set1_epi32(8 * s);
    // Weights: each 32-bit lane keeps -x - 1 in its low and x in its high 16 bits
    // (x the frame's position); their low 10 bits are 1023 - f and f.
    const __m256i weight_advance = _mm256_set1_epi32(int32_t(uint32_t(8 * s) << 16 | (uint32_t(-8 * s) & 0xFFFF)));
    const __m256i weight_mask = _mm256_set1_epi32(0x03FF03FF);
    const __m256i one = _mm256_set1_epi32(1), low16 = _mm256_set1_epi32(0xFFFF);
    // Gather: bytes 2 and 3 of each gathered 8-bit word to the high bytes of two
    // 16-bit halves. Window: the low byte of each 32-bit lane to bytes 1 and 3
    // (8-bit) or to all four bytes (16-bit); then the byte offsets of the pair
    // from the window's start are added, and 0xF0 (zero from both halves of a
    // 32-byte window) for the low bytes of 8-bit values.
    const __m256i spread = _mm256_setr_epi8(-128, 2, -128, 3, -128, 6, -128, 7, -128, 10, -128, 11, -128, 14, -128, 15,
                                            -128, 2, -128, 3, -128, 6, -128, 7, -128, 10, -128, 11, -128, 14, -128, 15);
    const __m256i copy = kWide ? _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4,
                                                  4, 4, 8, 8, 8, 8, 12, 12, 12, 12)
                               : _mm256_setr_epi8(-128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12,
                                                  -128, 12, -128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8,
                                                  -128, 12, -128, 12);
    // The lane's highest frame reads values up to its index + 1, the window's last.
    constexpr uint32_t kTop = uint32_t(kValues - 2);
    const __m256i pick = kWide ? _mm256_set1_epi32(int32_t(0x03020100u + 2 * kTop * 0x01010101u))
                               : _mm256_set1_epi32(int32_t(0x01F000F0u + kTop * 0x01000100u));
    const __m256i low_half = _mm256_set1_epi8(0x70), high_half = _mm256_set1_epi8(16);
    // Offsets of the lanes' highest frames, and the step's lowest read relative
    // to the position of its first frame, against what may be read.
    const int32_t high0 = kBackward ? 0 : 5 * s, high1 = kBackward ? 2 * s : 7 * s;
    int32_t check_offset;
    int64_t limit;
    if (kFetch == kGather) {
        check_offset = s < 0 ? 7 * s : 0;
        limit = kWide ? INT32_MIN : (2 - int64_t(before)) * 1024;
    } else {
        check_offset = high0 < high1 ? high0 : high1;
        limit = (kValues - 2 - int64_t(before)) * 1024;
    }
    const int32_t low_limit = limit < INT32_MIN ? INT32_MIN : int32_t(limit);
    const int* words = reinterpret_cast<const int*>(data);
    uint32_t i = 0;
    // Forward runs at a sample's start: frame by frame until the steps' reads
    // lie inside (they only move up from there).
    for (; i < n && s > 0 && x + check_offset < low_limit; ++i, x += s) Frame(kWide, data, x, lg, rg, out + 2 * i);
    // Whole steps; moving backward, only those whose reads stay inside.
    uint32_t steps = (n - i) / 8;
    if (x + check_offset < low_limit) {
        steps = 0;
    } else if (s < 0) {
        const int64_t inside = (int64_t(x) + check_offset - low_limit) / (-8 * int64_t(s)) + 1;
        if (inside < int64_t(steps)) steps = uint32_t(inside);
    }
    __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), offsets);
    __m256i wv = _mm256_sub_epi16(_mm256_slli_epi32(xv, 16), _mm256_and_si256(_mm256_add_epi32(xv, one), low16));
    // Positions of the lanes' highest frames, for the window addresses.
    int64_t y0 = int64_t(x) + high0, y1 = int64_t(x) + high1;
    const int64_t advance8 = 8 * int64_t(s);
    int32_t* o = out + 2 * i;
    for (uint32_t k = 0; k < steps; ++k) {
        const __m256i index = _mm256_srai_epi32(xv, 10);
        const __m256i weights = _mm256_add_epi16(_mm256_and_si256(wv, weight_mask), one);
        __m256i pairs;
        if (kFetch == kGather) {
            if (kWide) {
                pairs = _mm256_i32gather_epi32(words, index, 2);
            } else {
                const __m256i w = _mm256_i32gather_epi32(words, _mm256_sub_epi32(index, _mm256_set1_epi32(2)), 1);
                pairs = _mm256_shuffle_epi8(w, spread);
            }
        } else {
            const uint8_t* p0 = data + ((y0 >> 10) - int64_t(kTop)) * kBytes;
            const uint8_t* p1 = data + ((y1 >> 10) - int64_t(kTop)) * kBytes;
            __m256i rel = _mm256_sub_epi32(index, _mm256_shuffle_epi32(index, kBackward ? 0x00 : 0xFF));
            if (kWide) rel = _mm256_add_epi32(rel, rel);
            const __m256i mask = _mm256_add_epi8(_mm256_shuffle_epi8(rel, copy), pick);
            const __m256i window = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1)), 1);
            if (kWindowBytes == 16) {
                pairs = _mm256_shuffle_epi8(window, mask);
            } else {
                // Bytes 0..15 from the first half (offsets of 16 and up saturate to
                // zero), bytes 16..31 from the second (offsets below 16 go negative).
                const __m256i upper = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + 16))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + 16)), 1);
                pairs = _mm256_or_si256(_mm256_shuffle_epi8(window, _mm256_adds_epu8(mask, low_half)),
                                        _mm256_shuffle_epi8(upper, _mm256_sub_epi8(mask, high_half)));
            }
        }
        const __m256i v = _mm256_srai_epi32(_mm256_madd_epi16(pairs, weights), kWide ? 10 : 18);
        const int shift = kWide ? 16 : 8;
        __m256i* o2 = reinterpret_cast<__m256i*>(o);
        const __m256i a = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi32(v, v), gains), shift);
        const __m256i b = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi32(v, v), gains), shift);
        _mm256_storeu_si256(o2, _mm256_add_epi32(_mm256_loadu_si256(o2), a));
        _mm256_storeu_si256(o2 + 1, _mm256_add_epi32(_mm256_loadu_si256(o2 + 1), b));
        o += 16;
        y0 += advance8;
        y1 += advance8;
        xv = _mm256_add_epi32(xv, advance);
        wv = _mm256_add_epi16(wv, weight_advance);
    }
    i += 8 * steps;
    x += int32_t(8 * steps) * s;
    for (; i < n; ++i, x += s) Frame(kWide, data, x, lg, rg, out + 2 * i);
}

template <bool kWide>
void MixAny(const uint8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr, int32_t* out, uint32_t n,
            int32_t before) {
    if ((wl | wr) > 32767) {
        if (kWide)
            Plain16(data, x, s, wl, wr, out, n, before);
        else
            Plain8(reinterpret_cast<const int8_t*>(data), x, s, wl, wr, out, n, before);
        return;
    }
    constexpr int32_t kValues16 = kWide ? 8 : 16;
    const int32_t step = s < 0 ? -s : s;
    if (step <= WindowStep(kValues16)) {
        if (s >= 0)
            Mix<kWide, kWindowForward, 16>(data, x, s, wl, wr, out, n, before);
        else
            Mix<kWide, kWindowBackward, 16>(data, x, s, wl, wr, out, n, before);
    } else if (step <= WindowStep(2 * kValues16)) {
        if (s >= 0)
            Mix<kWide, kWindowForward, 32>(data, x, s, wl, wr, out, n, before);
        else
            Mix<kWide, kWindowBackward, 32>(data, x, s, wl, wr, out, n, before);
    } else {
        Mix<kWide, kGather, 4>(data, x, s, wl, wr, out, n, before);
    }
}

}  // namespace avx2

void Avx2Mix8(const int8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr, int32_t* out, uint32_t n,
              int32_t before) {
    avx2::MixAny<false>(reinterpret_cast<const uint8_t*>(data), x, s, wl, wr, out, n, before);
}

void Avx2Mix16(const uint8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr, int32_t* out, uint32_t n,
               int32_t before) {
    avx2::MixAny<true>(data, x, s, wl, wr, out, n, before);
}

}  // namespace

const MixKernels* Avx2MixKernels() {
    static const MixKernels k{Avx2Mix8, Avx2Mix16};
    return __builtin_cpu_supports("avx2") ? &k : nullptr;
}
