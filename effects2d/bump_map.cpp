// 2D bump mapping of a 640x280 height image with the light texture.
#include "effects2d/bump_map.h"

#include "render3d/sprites.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 280;

// One pass over the inner pixels. For pixel (x, y): h = left - right and
// w = above - below of the source; Shift halves them (or not) and Spread is the
// log2 of the picture pixels per texel. Lookups outside the texture give Outside.
template <int SlopeShift, int Spread, bool Invert>
void BumpPass(int32_t uBase, int32_t vBase, const uint8_t* source, uint8_t* destination) {
    const uint8_t* light = TextureBank[1];
    constexpr uint8_t kOutside = Invert ? 255 : 0;
    for (int y = 1; y < kHeight - 1; ++y) {
        const uint8_t* s = source + y * kWidth;
        uint8_t* d = destination + y * kWidth;
        const int32_t vRow = (y >> Spread) + vBase;
        for (int x = 1; x < kWidth - 1; ++x) {
            const int32_t h = static_cast<int32_t>(s[x - 1]) - s[x + 1];
            const int32_t w = static_cast<int32_t>(s[x - kWidth]) - s[x + kWidth];
            const int32_t u = (h >> SlopeShift) + (x >> Spread) + uBase;
            const int32_t v = (w >> SlopeShift) + vRow;
            // Both in 0..255 exactly when no bit above the low eight is set in either;
            // the lookup is made branch-free by reading texel 0 for outside pixels.
            const bool inside = (static_cast<uint32_t>(u) | static_cast<uint32_t>(v)) < 256u;
            const uint32_t index = inside ? (static_cast<uint32_t>(v) << 8) | static_cast<uint32_t>(u) : 0u;
            const uint8_t texel = light[index];
            const uint8_t lit = Invert ? static_cast<uint8_t>(255 - texel) : texel;
            d[x] = inside ? lit : kOutside;
        }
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
