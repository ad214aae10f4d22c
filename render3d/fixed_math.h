// Number helpers of the renderer: rounding to the nearest integer with ties to
// even, rounding to a float that stays rounded, and 32-bit arithmetic that wraps
// around.
#pragma once

#include <cmath>
#include <cstdint>

// Nearest integer, halves to even; INT32_MIN (the x86 "integer indefinite")
// when the value does not fit in 32 bits or is not a number. Adding and
// removing 1.5 * 2^52 rounds in the default (to nearest, ties to even) mode
// without a library call; it is exact for |v| < 2^51, which covers int32.
inline int32_t NearestInt32(double v) {
    // (-2147483648.5 itself rounds to -2^31, which is INT32_MIN as well.)
    if (!(v > -2147483648.5 && v < 2147483647.5)) return INT32_MIN;
    constexpr double kShift = 6755399441055744.0;
    return static_cast<int32_t>((v + kShift) - kShift);
}

// v rounded to the nearest 32-bit float (ties to even), for every value the
// program keeps as a float. The empty asm tells the compiler the value may
// have changed, so no optimisation can read it back as the unrounded double:
// g++ 12 at -O2 packs pairs of such conversions into one vector conversion and
// then folds double(float(v)) back to v. ("r", a general register, is a
// constraint every target has, WebAssembly included; on x86 it costs two moves.)
inline float KeepFloat(double v) {
    float f = static_cast<float>(v);
    asm("" : "+r"(f));
    return f;
}

// Sums, differences and products modulo 2^32.
inline int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// a << s with the bits above 32 dropped (also for negative a).
inline int32_t WrapShl(int32_t a, int s) { return static_cast<int32_t>(static_cast<uint32_t>(a) << s); }
// Truncating division in 32 bits; INT32_MIN / -1 gives INT32_MIN instead of trapping.
inline int32_t TruncDiv(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<int64_t>(a) / b); }
