// The mixer's per-frame loops that every processor runs: plain, and eight or
// four frames at a time in 128-bit vectors (core/simd.h: SSE2 on x86-64). The
// AVX2 loops are x86-64's own (mix_kernels_avx2.cpp).
#include "music/mix_kernels.h"

#include <cstring>

#include "core/simd.h"
#include "music/mix_formula.h"

namespace {

using mix_formula::Frame16;
using mix_formula::Frame8;
using mix_formula::Plain16;
using mix_formula::Plain8;

// Eight frames at a time in 16-bit lanes: (v * w * 256) >> 16 is
// v * (w >> 8) + ((v * (w & 255)) >> 8), and every product fits 16 bits.
void VectorMix8(const int8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr, int32_t* out, uint32_t n, int32_t) {
    uint32_t i = 0;
    const Vec128 high = Simd::Set16(int16_t(wl >> 8), int16_t(wr >> 8), int16_t(wl >> 8), int16_t(wr >> 8),
                                    int16_t(wl >> 8), int16_t(wr >> 8), int16_t(wl >> 8), int16_t(wr >> 8));
    const Vec128 low = Simd::Set16(int16_t(wl & 255), int16_t(wr & 255), int16_t(wl & 255), int16_t(wr & 255),
                                   int16_t(wl & 255), int16_t(wr & 255), int16_t(wl & 255), int16_t(wr & 255));
    const Vec128 steps_low = Simd::Set32(0, s, 2 * s, 3 * s);
    const Vec128 steps_high = Simd::Set32(4 * s, 5 * s, 6 * s, 7 * s);
    const Vec128 mask = Simd::Splat32(1023);
    for (; i + 8 <= n; i += 8) {
        // Fractions of the eight positions from the first one; the pairs (a value
        // and its successor) come from eight scalar loads.
        const Vec128 x0 = Simd::Add32(Simd::Splat32(x), steps_low);
        const Vec128 x1 = Simd::Add32(Simd::Splat32(x), steps_high);
        const Vec128 f = Simd::PackSaturateS16(Simd::And(x0, mask), Simd::And(x1, mask));
        uint16_t q0, q1, q2, q3, q4, q5, q6, q7;
        std::memcpy(&q0, data + (x >> 10), 2);
        std::memcpy(&q1, data + ((x + s) >> 10), 2);
        std::memcpy(&q2, data + ((x + 2 * s) >> 10), 2);
        std::memcpy(&q3, data + ((x + 3 * s) >> 10), 2);
        std::memcpy(&q4, data + ((x + 4 * s) >> 10), 2);
        std::memcpy(&q5, data + ((x + 5 * s) >> 10), 2);
        std::memcpy(&q6, data + ((x + 6 * s) >> 10), 2);
        std::memcpy(&q7, data + ((x + 7 * s) >> 10), 2);
        x += 8 * s;
        const Vec128 p = Simd::Set16(int16_t(q0), int16_t(q1), int16_t(q2), int16_t(q3), int16_t(q4), int16_t(q5),
                                     int16_t(q6), int16_t(q7));
        const Vec128 s0 = Simd::ShiftRightS16<8>(Simd::ShiftLeft16<8>(p));
        const Vec128 d = Simd::Sub16(Simd::ShiftRightS16<8>(p), s0);
        const Vec128 lo = Simd::MulLow16(d, f), hi = Simd::MulHighS16(d, f);
        const Vec128 q = Simd::PackSaturateS16(Simd::ShiftRightS32<10>(Simd::InterleaveLow16(lo, hi)),
                                               Simd::ShiftRightS32<10>(Simd::InterleaveHigh16(lo, hi)));
        const Vec128 v = Simd::Add16(s0, q);
        for (int half = 0; half < 2; ++half) {
            const Vec128 vv = half ? Simd::InterleaveHigh16(v, v) : Simd::InterleaveLow16(v, v);
            const Vec128 r = Simd::Add16(Simd::MulLow16(vv, high), Simd::ShiftRightS16<8>(Simd::MulLow16(vv, low)));
            int32_t* o = out + 2 * i + 8 * half;
            const Vec128 a = Simd::ShiftRightS32<16>(Simd::InterleaveLow16(r, r));
            const Vec128 b = Simd::ShiftRightS32<16>(Simd::InterleaveHigh16(r, r));
            Simd::Store(o, Simd::Add32(Simd::Load(o), a));
            Simd::Store(o + 4, Simd::Add32(Simd::Load(o + 4), b));
        }
    }
    const int32_t lg = wl * 256, rg = wr * 256;
    for (; i < n; ++i, x += s) Frame8(data, x, lg, rg, out + 2 * i);
}

// 16-bit values, four frames at a time: the pairs from four 32-bit loads, then
// the same two pmaddwd steps as the AVX2 loops (interpolation with the
// weights (1024 - f, f), gains as (g, 0)); gains beyond 16 bits run plainly.
void VectorMix16(const uint8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr, int32_t* out, uint32_t n,
                 int32_t before) {
    if ((wl | wr) > 32767) {
        Plain16(data, x, s, wl, wr, out, n, before);
        return;
    }
    const Vec128 offsets = Simd::Set32(0, s, 2 * s, 3 * s);
    const Vec128 fraction_mask = Simd::Splat32(1023), full = Simd::Splat32(1024);
    const Vec128 gains = Simd::Set32(wl, wr, wl, wr);
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4, x += 4 * s) {
        int32_t q[4];
        for (int k = 0; k < 4; ++k) std::memcpy(&q[k], data + 2 * int64_t((x + k * s) >> 10), 4);
        const Vec128 pairs = Simd::Set32(q[0], q[1], q[2], q[3]);
        const Vec128 f = Simd::And(Simd::Add32(Simd::Splat32(x), offsets), fraction_mask);
        const Vec128 weights = Simd::Add32(Simd::Sub32(Simd::ShiftLeft32<16>(f), f), full);
        const Vec128 v = Simd::ShiftRightS32<10>(Simd::MulAddPairsS16(pairs, weights));
        int32_t* o = out + 2 * i;
        const Vec128 a = Simd::ShiftRightS32<16>(Simd::MulAddPairsS16(Simd::InterleaveLow32(v, v), gains));
        const Vec128 b = Simd::ShiftRightS32<16>(Simd::MulAddPairsS16(Simd::InterleaveHigh32(v, v), gains));
        Simd::Store(o, Simd::Add32(Simd::Load(o), a));
        Simd::Store(o + 4, Simd::Add32(Simd::Load(o + 4), b));
    }
    for (; i < n; ++i, x += s) Frame16(data, x, wl, wr, out + 2 * i);
}

}  // namespace

const MixKernels& PlainMixKernels() {
    static const MixKernels k{Plain8, Plain16};
    return k;
}

const MixKernels& BaselineMixKernels() {
    static const MixKernels k{VectorMix8, VectorMix16};
    return k;
}

const MixKernels& ActiveMixKernels() {
    static const MixKernels& k = Avx2MixKernels() ? *Avx2MixKernels() : BaselineMixKernels();
    return k;
}
