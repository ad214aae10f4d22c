// 2D bump mapping of a 640x280 height image with the light texture.
#include "effects2d/bump_map.h"

#include <emmintrin.h>

#include "display/display.h"
#include "render3d/sprites.h"

namespace {

// One pixel, (x, y) inside the frame: h = left - right and w = above - below of
// the source; SlopeShift halves them (or not) and Spread is the log2 of the
// picture pixels per texel. Lookups outside the texture give Outside. Both
// coordinates are in 0..255 exactly when no bit above the low eight is set in
// either; the lookup is made branch-free by reading texel 0 for outside pixels.
template <int SlopeShift, int Spread, bool Invert>
[[gnu::always_inline]] inline uint8_t BumpPixel(const uint8_t* s, int x, int32_t uBase, int32_t vRow,
                                                const uint8_t* light) {
    const int32_t h = static_cast<int32_t>(s[x - 1]) - s[x + 1];
    const int32_t w = static_cast<int32_t>(s[x - kCanvasWidth]) - s[x + kCanvasWidth];
    const int32_t u = (h >> SlopeShift) + (x >> Spread) + uBase;
    const int32_t v = (w >> SlopeShift) + vRow;
    const bool inside = (static_cast<uint32_t>(u) | static_cast<uint32_t>(v)) < 256u;
    const uint32_t index = inside ? (static_cast<uint32_t>(v) << 8) | static_cast<uint32_t>(u) : 0u;
    const uint8_t texel = light[index];
    const uint8_t lit = Invert ? static_cast<uint8_t>(255 - texel) : texel;
    return inside ? lit : (Invert ? 255 : 0);
}

// The same for 8 pixels from x on: the slopes, coordinates and inside tests in
// 32-bit lanes, then 8 texel reads and a blend with the outside value.
template <int SlopeShift, int Spread, bool Invert>
[[gnu::always_inline]] inline void BumpEight(const uint8_t* s, uint8_t* d, int x, __m128i uBase, __m128i vRow,
                                             const uint8_t* light) {
    const __m128i zero = _mm_setzero_si128();
    auto bytes = [zero](const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    const __m128i h16 = _mm_sub_epi16(bytes(s + x - 1), bytes(s + x + 1));
    const __m128i w16 = _mm_sub_epi16(bytes(s + x - kCanvasWidth), bytes(s + x + kCanvasWidth));
    // Sign-extended to 32 bits, shifted as signed values.
    auto widen_lo = [](__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16 + SlopeShift); };
    auto widen_hi = [](__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16 + SlopeShift); };
    const __m128i columns = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i ulo = _mm_add_epi32(_mm_add_epi32(widen_lo(h16), _mm_srli_epi32(columns, Spread)), uBase);
    const __m128i uhi = _mm_add_epi32(
        _mm_add_epi32(widen_hi(h16), _mm_srli_epi32(_mm_add_epi32(columns, _mm_set1_epi32(4)), Spread)), uBase);
    const __m128i vlo = _mm_add_epi32(widen_lo(w16), vRow);
    const __m128i vhi = _mm_add_epi32(widen_hi(w16), vRow);
    const __m128i inlo = _mm_cmpeq_epi32(_mm_srli_epi32(_mm_or_si128(ulo, vlo), 8), zero);
    const __m128i inhi = _mm_cmpeq_epi32(_mm_srli_epi32(_mm_or_si128(uhi, vhi), 8), zero);
    alignas(16) uint32_t index[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_and_si128(inlo, _mm_or_si128(_mm_slli_epi32(vlo, 8), ulo)));
    _mm_store_si128(reinterpret_cast<__m128i*>(index + 4),
                    _mm_and_si128(inhi, _mm_or_si128(_mm_slli_epi32(vhi, 8), uhi)));
    uint64_t texels = 0;
    for (int k = 0; k < 8; ++k) texels |= uint64_t{light[index[k]]} << (8 * k);
    __m128i lit = _mm_cvtsi64_si128(static_cast<long long>(texels));
    if (Invert) lit = _mm_xor_si128(lit, _mm_set1_epi8(-1));
    const __m128i inside = _mm_packs_epi16(_mm_packs_epi32(inlo, inhi), zero);
    const __m128i outside = Invert ? _mm_andnot_si128(inside, _mm_set1_epi8(-1)) : zero;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(_mm_and_si128(inside, lit), outside));
}

// One pass over the inner pixels (columns 1..638 of rows 1..278).
template <int SlopeShift, int Spread, bool Invert>
void BumpPass(int32_t uBase, int32_t vBase, const uint8_t* source, uint8_t* destination) {
    const uint8_t* light = TextureBank[1];
    const __m128i uBaseV = _mm_set1_epi32(uBase);
    for (int y = 1; y < kCanvasHeight - 1; ++y) {
        const uint8_t* s = source + y * kCanvasWidth;
        uint8_t* d = destination + y * kCanvasWidth;
        const int32_t vRow = (y >> Spread) + vBase;
        const __m128i vRowV = _mm_set1_epi32(vRow);
        int x = 1;
        for (; x + 8 <= kCanvasWidth - 1; x += 8)
            BumpEight<SlopeShift, Spread, Invert>(s, d, x, uBaseV, vRowV, light);
        for (; x < kCanvasWidth - 1; ++x) d[x] = BumpPixel<SlopeShift, Spread, Invert>(s, x, uBase, vRow, light);
    }
}

// Light offsets are added in 64 bits and saturated so that far-off lights stay
// far off instead of wrapping back into the texture.
int32_t Offset(int64_t value) {
    if (value > 1000000) return 1000000;
    if (value < -1000000) return -1000000;
    return static_cast<int32_t>(value);
}

}  // namespace

void BumpMapNegative(int32_t lx, int32_t ly, const uint8_t* source, uint8_t* destination) {
    BumpPass<0, 1, true>(Offset(int64_t{-32} - lx), Offset(int64_t{64} - ly), source, destination);
}

void BumpMap(int32_t lx, int32_t ly, const uint8_t* source, uint8_t* destination) {
    BumpPass<1, 2, false>(Offset(int64_t{64} - lx), Offset(int64_t{96} - ly), source, destination);
}
