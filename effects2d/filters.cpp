// Box blurs keep a running window sum S of 2R samples and write (k * S) >> 16
// with k = 65536 div 2R. Reads past an edge take the edge sample, so the initial
// window (R copies of the first sample plus samples 0..R-1) is computed in closed
// form and the cost per line does not depend on R.
#include "effects2d/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "core/exact_math.h"
#include "core/simd.h"
#include "display/display.h"
#include "render3d/fixed_math.h"

namespace {

// 65536 div 2R, with 2R taken exactly. For R > 32768 it is 0 and every output is 0;
// otherwise window sums stay below 2^24 and k * S below 2^31, so 32 bits suffice.
int32_t Reciprocal(int32_t radius) { return int32_t(65536 / (2 * int64_t(radius))); }

// Sum of the first R clamped samples plus R copies of sample 0.
int32_t InitialWindow(const uint8_t* line, int32_t n, int32_t step, int32_t radius) {
    int32_t sum = radius * line[0];
    const int32_t inside = std::min(radius, n);
    for (int32_t i = 0; i < inside; ++i) sum += line[i * step];
    if (radius > n) sum += (radius - n) * line[(n - 1) * step];
    return sum;
}

}  // namespace

void BoxBlurLine(const uint8_t* line, int32_t n, int32_t step, int32_t radius, uint8_t* out) {
    const int32_t k = Reciprocal(radius);
    if (k == 0) {
        std::memset(out, 0, size_t(n));
        return;
    }
    // Sample x - R leaves and x + R enters; below lo the leaving index is clamped to
    // 0, from hi on the entering index is clamped to n - 1.
    const int32_t first = line[0], last = line[(n - 1) * step];
    const int32_t lo = std::min(radius, n);
    const int32_t hi = std::max(0, n - radius);
    int32_t sum = InitialWindow(line, n, step, radius);
    int32_t x = 0;
    for (const int32_t end = std::min(lo, hi); x < end; ++x) {
        sum += line[(x + radius) * step] - first;
        out[x] = uint8_t((k * sum) >> 16);
    }
    if (lo <= hi) {
        for (; x < hi; ++x) {
            sum += line[(x + radius) * step] - line[(x - radius) * step];
            out[x] = uint8_t((k * sum) >> 16);
        }
    } else {
        for (; x < lo; ++x) {
            sum += last - first;
            out[x] = uint8_t((k * sum) >> 16);
        }
    }
    for (; x < n; ++x) {
        sum += last - line[(x - radius) * step];
        out[x] = uint8_t((k * sum) >> 16);
    }
}

void BoxBlurRows(int32_t radius, const uint8_t* source, uint8_t* destination) {
    if (radius < 1) {
        std::memcpy(destination, source, kCanvasBytes);
        return;
    }
    for (int32_t y = 0; y < kCanvasHeight; ++y)
        BoxBlurLine(source + y * kCanvasWidth, kCanvasWidth, 1, radius, destination + y * kCanvasWidth);
}

void BoxBlurColumns(int32_t radius, const uint8_t* source, uint8_t* destination) {
    if (radius < 1) {
        std::memcpy(destination, source, kCanvasBytes);
        return;
    }
    const int32_t k = Reciprocal(radius);
    if (k == 0) {
        std::memset(destination, 0, kCanvasBytes);
        return;
    }
    // All 640 column sums advance together, one row at a time.
    const uint8_t* first = source;
    const uint8_t* last = source + (kCanvasHeight - 1) * kCanvasWidth;
    int32_t sums[kCanvasWidth];
    for (int32_t x = 0; x < kCanvasWidth; ++x) sums[x] = radius * first[x];
    for (int32_t y = 0; y < std::min(radius, kCanvasHeight); ++y)
        for (int32_t x = 0; x < kCanvasWidth; ++x) sums[x] += source[y * kCanvasWidth + x];
    if (radius > kCanvasHeight)
        for (int32_t x = 0; x < kCanvasWidth; ++x) sums[x] += (radius - kCanvasHeight) * last[x];
    for (int32_t y = 0; y < kCanvasHeight; ++y) {
        const int32_t leave = std::clamp(y - radius, 0, kCanvasHeight - 1);
        const int32_t enter = int32_t(std::min(int64_t(y) + radius, int64_t(kCanvasHeight - 1)));
        const uint8_t* out_row = source + leave * kCanvasWidth;
        const uint8_t* in_row = source + enter * kCanvasWidth;
        uint8_t* dst = destination + y * kCanvasWidth;
        for (int32_t x = 0; x < kCanvasWidth; ++x) {
            sums[x] += in_row[x] - out_row[x];
            dst[x] = uint8_t((k * sums[x]) >> 16);
        }
    }
}

void WaveBlur(int32_t strength, const uint8_t* source, uint8_t* destination) {
    const int32_t t = SceneTime;
    const double d = strength;
    for (int32_t y = 0; y < kCanvasHeight; ++y) {
        const double a1 = double(int64_t(t / 20) + y) * 0.08771929824561403;
        const double a2 = double(int64_t(t / 27) - y) * 0.05847953216374269;
        int32_t radius = NearestInt32(d * ExactSin(a1) + d * ExactCos(a2) + d);
        if (radius < 1) radius = 1;
        BoxBlurLine(source + y * kCanvasWidth, kCanvasWidth, 1, radius, destination + y * kCanvasWidth);
    }
}

// (a * (256 - f) + b * f) >> 8 per pixel, 16 pixels at a time: the sum is at most
// 255 * 256, so it is exact in 16-bit lanes. The destination may be a or b.
void BlendImages(int32_t factor, const uint8_t* a, const uint8_t* b, uint8_t* destination) {
    const uint32_t f = uint32_t(std::clamp(factor, 0, 256));
    const Vec128 wb = Simd::Splat16(static_cast<int16_t>(f));
    const Vec128 wa = Simd::Splat16(static_cast<int16_t>(256 - f));
    const Vec128 zero = Simd::Zero();
    auto mix = [&](Vec128 pa, Vec128 pb) {  // eight pixels widened to 16 bits
        return Simd::ShiftRightU16<8>(Simd::Add16(Simd::MulLow16(pa, wa), Simd::MulLow16(pb, wb)));
    };
    static_assert(kCanvasBytes % 16 == 0);
    for (int32_t i = 0; i < kCanvasBytes; i += 16) {
        const Vec128 pa = Simd::Load(a + i);
        const Vec128 pb = Simd::Load(b + i);
        const Vec128 lo = mix(Simd::InterleaveLow8(pa, zero), Simd::InterleaveLow8(pb, zero));
        const Vec128 hi = mix(Simd::InterleaveHigh8(pa, zero), Simd::InterleaveHigh8(pb, zero));
        Simd::Store(destination + i, Simd::PackSaturateU8(lo, hi));
    }
}

void DarkenByImage(uint8_t* canvas, const uint8_t* picture) {
    for (int32_t i = 90 * kCanvasWidth; i < 200 * kCanvasWidth; ++i) {
        const int32_t v = canvas[i] - picture[i];
        canvas[i] = uint8_t(v < 0 ? 0 : v);
    }
}

void BrightenByImage(uint8_t* canvas, const uint8_t* picture) {
    for (int32_t i = 0; i < kCanvasBytes; ++i) {
        const int32_t v = canvas[i] + picture[i];
        canvas[i] = uint8_t(v > 255 ? 255 : v);
    }
}
