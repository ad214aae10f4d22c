// 2D bump mapping of a 640x280 height image with the light texture.
#include "effects2d/bump_map.h"

#include "core/simd.h"
#include "display/display.h"
#include "render3d/content3d.h"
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
[[gnu::always_inline]] inline void BumpEight(const uint8_t* s, uint8_t* d, int x, Vec128 uBase, Vec128 vRow,
                                             const uint8_t* light) {
    const Vec128 zero = Simd::Zero();
    auto bytes = [zero](const uint8_t* p) { return Simd::InterleaveLow8(Simd::LoadLow(p), zero); };
    const Vec128 h16 = Simd::Sub16(bytes(s + x - 1), bytes(s + x + 1));
    const Vec128 w16 = Simd::Sub16(bytes(s + x - kCanvasWidth), bytes(s + x + kCanvasWidth));
    // Sign-extended to 32 bits, shifted as signed values.
    auto widen_lo = [](Vec128 v) { return Simd::ShiftRightS32<16 + SlopeShift>(Simd::InterleaveLow16(v, v)); };
    auto widen_hi = [](Vec128 v) { return Simd::ShiftRightS32<16 + SlopeShift>(Simd::InterleaveHigh16(v, v)); };
    const Vec128 columns = Simd::Add32(Simd::Splat32(x), Simd::Set32(0, 1, 2, 3));
    const Vec128 ulo = Simd::Add32(Simd::Add32(widen_lo(h16), Simd::ShiftRightU32<Spread>(columns)), uBase);
    const Vec128 uhi = Simd::Add32(
        Simd::Add32(widen_hi(h16), Simd::ShiftRightU32<Spread>(Simd::Add32(columns, Simd::Splat32(4)))), uBase);
    const Vec128 vlo = Simd::Add32(widen_lo(w16), vRow);
    const Vec128 vhi = Simd::Add32(widen_hi(w16), vRow);
    const Vec128 inlo = Simd::Equal32(Simd::ShiftRightU32<8>(Simd::Or(ulo, vlo)), zero);
    const Vec128 inhi = Simd::Equal32(Simd::ShiftRightU32<8>(Simd::Or(uhi, vhi)), zero);
    alignas(16) uint32_t index[8];
    Simd::StoreAligned(index, Simd::And(inlo, Simd::Or(Simd::ShiftLeft32<8>(vlo), ulo)));
    Simd::StoreAligned(index + 4, Simd::And(inhi, Simd::Or(Simd::ShiftLeft32<8>(vhi), uhi)));
    uint64_t texels = 0;
    for (int k = 0; k < 8; ++k) texels |= uint64_t{light[index[k]]} << (8 * k);
    Vec128 lit = Simd::FromUint64(texels);
    if (Invert) lit = Simd::Xor(lit, Simd::Splat8(-1));
    const Vec128 inside = Simd::PackSaturateS8(Simd::PackSaturateS16(inlo, inhi), zero);
    const Vec128 outside = Invert ? Simd::AndNot(inside, Simd::Splat8(-1)) : zero;
    Simd::StoreLow(d + x, Simd::Or(Simd::And(inside, lit), outside));
}

// One pass over the inner pixels (columns 1..638 of rows 1..278).
template <int SlopeShift, int Spread, bool Invert>
void BumpPass(int32_t uBase, int32_t vBase, const uint8_t* source, uint8_t* destination) {
    const uint8_t* light = Content3D.TextureBank[1];
    const Vec128 uBaseV = Simd::Splat32(uBase);
    for (int y = 1; y < kCanvasHeight - 1; ++y) {
        const uint8_t* s = source + y * kCanvasWidth;
        uint8_t* d = destination + y * kCanvasWidth;
        const int32_t vRow = (y >> Spread) + vBase;
        const Vec128 vRowV = Simd::Splat32(vRow);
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
