// The texture bank and the scaled sprites.
#include "render3d/sprites.h"

#include <cmath>

#include "render3d/fixed_math.h"

uint8_t* TextureBank[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

void GenerateTextures() {
    for (int r = 0; r < 256; ++r) {
        for (int k = 0; k < 256; ++k) {
            const double a = r - 127;
            const double b = k - 127;
            const double d = std::sqrt(a * a + b * b);
            int32_t c = NearestInt32(255.0 - 2.0 * d);
            if (c < 0) c = 0;
            auto rings = [](int32_t cc) {
                return static_cast<uint8_t>(NearestInt32(127.0 - 127.0 * std::cos(0.05 * static_cast<double>(cc))));
            };
            const int i = r * 256 + k;
            TextureBank[1][i] = static_cast<uint8_t>(c * c * c / 65536);
            TextureBank[2][i] = rings(c);
            TextureBank[3][i] = rings(c < 127 ? c : 127);
            TextureBank[4][i] = rings(c < 63 ? c : 63);
        }
    }
}

namespace {

// Shared by both blends: the clipped square and its starting texture position.
struct SpriteSpan {
    int32_t left, top, right, bottom;  // right and bottom exclusive, inside the Canvas
    uint32_t u0, v0, step;             // 16.16 texel coordinates
};

bool ClipSprite(int32_t cx, int32_t cy, int32_t size, int32_t intensity, int64_t rightLimit, SpriteSpan* s) {
    if (size < 2 || (intensity & 255) == 0) return false;
    const int64_t h = size / 2;
    const int64_t step = 8388608 / h;
    int64_t left = int64_t{cx} - h, top = int64_t{cy} - h;
    int64_t right = int64_t{cx} + h, bottom = int64_t{cy} + h;
    if (left >= 640 || top >= 280 || right < 0 || bottom < 0) return false;
    if (right > rightLimit) right = rightLimit;
    if (bottom > 279) bottom = 279;
    int64_t u0 = 0, v0 = 0;
    if (left < 0) {
        u0 = step * -left;
        left = 0;
    }
    if (top < 0) {
        v0 = step * -top;
        top = 0;
    }
    s->left = static_cast<int32_t>(left);
    s->top = static_cast<int32_t>(top);
    s->right = static_cast<int32_t>(right);
    s->bottom = static_cast<int32_t>(bottom);
    s->u0 = static_cast<uint32_t>(u0);
    s->v0 = static_cast<uint32_t>(v0);
    s->step = static_cast<uint32_t>(step);
    return s->left < s->right && s->top < s->bottom;
}

// (texel * level) >> 8 for every texel value; rebuilt only when the level changes.
// A texel of 0 maps to 0, so transparent texels leave the Canvas as it is.
const uint8_t* ScaledTexels(uint32_t level) {
    static uint8_t table[256];
    static uint32_t tableLevel = 0;  // the table starts as all zeros, right for level 0
    if (level != tableLevel) {
        for (uint32_t t = 0; t < 256; ++t) table[t] = static_cast<uint8_t>((t * level) >> 8);
        tableLevel = level;
    }
    return table;
}

template <bool kSubtract>
void DrawSprite(int32_t cx, int32_t cy, int32_t size, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas) {
    SpriteSpan s;
    if (!ClipSprite(cx, cy, size, intensity, kSubtract ? 639 : 640, &s)) return;
    const uint8_t* scaled = ScaledTexels(static_cast<uint32_t>(intensity) & 255);
    uint32_t v = s.v0;
    for (int32_t y = s.top; y < s.bottom; ++y) {
        const uint8_t* row = bitmap + ((v >> 16) & 255) * 256;
        uint8_t* out = canvas + y * 640;
        uint32_t u = s.u0;
        for (int32_t x = s.left; x < s.right; ++x) {
            const int32_t amount = scaled[row[u >> 16]];
            if constexpr (kSubtract) {
                const int32_t diff = out[x] - amount;
                out[x] = static_cast<uint8_t>(diff < 0 ? 0 : diff);
            } else {
                const int32_t sum = out[x] + amount;
                out[x] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
            }
            u += s.step;
        }
        v += s.step;
    }
}

}  // namespace

void DrawSpriteAdd(int32_t cx, int32_t cy, int32_t size, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas) {
    DrawSprite<false>(cx, cy, size, intensity, bitmap, canvas);
}

void DrawSpriteSub(int32_t cx, int32_t cy, int32_t size, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas) {
    DrawSprite<true>(cx, cy, size, intensity, bitmap, canvas);
}
