// The texture bank and the scaled sprites.
#include "render3d/sprites.h"

#include <cmath>

#include "core/exact_math.h"
#include "core/simd.h"
#include "display/display.h"
#include "render3d/content3d.h"
#include "render3d/fixed_math.h"


void GenerateTextures() {
    for (int r = 0; r < 256; ++r) {
        for (int k = 0; k < 256; ++k) {
            const double a = r - 127;
            const double b = k - 127;
            const double d = std::sqrt(a * a + b * b);
            int32_t c = NearestInt32(255.0 - 2.0 * d);
            if (c < 0) c = 0;
            auto rings = [](int32_t cc) {
                return static_cast<uint8_t>(NearestInt32(127.0 - 127.0 * ExactCos(0.05 * static_cast<double>(cc))));
            };
            const int i = r * 256 + k;
            Content3D.TextureBank[1][i] = static_cast<uint8_t>(c * c * c / 65536);
            Content3D.TextureBank[2][i] = rings(c);
            Content3D.TextureBank[3][i] = rings(c < 127 ? c : 127);
            Content3D.TextureBank[4][i] = rings(c < 63 ? c : 63);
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
    if (left >= kCanvasWidth || top >= kCanvasHeight || right < 0 || bottom < 0) return false;
    if (right > rightLimit) right = rightLimit;
    if (bottom > kCanvasHeight - 1) bottom = kCanvasHeight - 1;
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

// Rows of 16 pixels or more are drawn in two passes: the scaled texels of the
// row are gathered into a buffer (once per bitmap row: rows of an enlarged
// sprite repeat), then added to or subtracted from the Canvas row 16 bytes at
// a time. A scaled texel of 0 leaves its pixel as it is, as a transparent
// texel must. Rows of 8 to 15 pixels take one vector, narrower rows go pixel
// by pixel.
//
// The buffer holds the whole 16-byte groups of the row from its start, and in
// a slot of its own the group ending at the row's end, with the lanes that the
// whole groups already cover set to 0. Every load matches an earlier store of
// the same 16 bytes, so no load waits on a partly overlapping store.
constexpr int32_t kTailSlot = kCanvasWidth;
constexpr int32_t kRowBuffer = kTailSlot + 16;

// 16 zero bytes, then 16 bytes of 0xFF: from offset r, the last r lanes are kept.
alignas(16) constexpr uint8_t kTailMask[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The texels row[columns[0..15]], built in a register.
[[gnu::always_inline]] inline Vec128 GatherTexels(const uint8_t* row, const uint8_t* c) {
    auto pair = [row, c](int k) { return static_cast<int>(row[c[k]]) | (static_cast<int>(row[c[k + 1]]) << 8); };
    Vec128 t = Simd::FromInt32(pair(0));
    t = Simd::Insert16<1>(t, pair(2));
    t = Simd::Insert16<2>(t, pair(4));
    t = Simd::Insert16<3>(t, pair(6));
    t = Simd::Insert16<4>(t, pair(8));
    t = Simd::Insert16<5>(t, pair(10));
    t = Simd::Insert16<6>(t, pair(12));
    return Simd::Insert16<7>(t, pair(14));
}

// (texel * level) >> 8 in every lane; texel * level is at most 255 * 255, so
// the 16-bit products are exact.
[[gnu::always_inline]] inline Vec128 ScaleTexels(Vec128 t, Vec128 factor) {
    const Vec128 zero = Simd::Zero();
    const Vec128 lo = Simd::ShiftRightU16<8>(Simd::MulLow16(Simd::InterleaveLow8(t, zero), factor));
    const Vec128 hi = Simd::ShiftRightU16<8>(Simd::MulLow16(Simd::InterleaveHigh8(t, zero), factor));
    return Simd::PackSaturateU8(lo, hi);
}

// Fills the buffer for a row of width >= 16.
void ScaleRow(const uint8_t* row, const uint8_t* columns, int32_t width, Vec128 factor, uint8_t* amounts) {
    const int32_t whole = width & ~15;
    for (int32_t i = 0; i < whole; i += 16)
        Simd::StoreAligned(amounts + i, ScaleTexels(GatherTexels(row, columns + i), factor));
    if (whole < width) {
        const Vec128 mask = Simd::Load(kTailMask + (width - whole));
        const Vec128 tail = ScaleTexels(GatherTexels(row, columns + width - 16), factor);
        Simd::StoreAligned(amounts + kTailSlot, Simd::And(mask, tail));
    }
}

template <bool kSubtract>
inline Vec128 Blend16(Vec128 canvas, Vec128 amounts) {
    return kSubtract ? Simd::SubSaturateU8(canvas, amounts) : Simd::AddSaturateU8(canvas, amounts);
}

// Blends a buffer filled by ScaleRow into the width >= 16 pixels at out.
template <bool kSubtract>
void BlendRow(const uint8_t* amounts, int32_t width, uint8_t* out) {
    auto load = [](const uint8_t* p) { return Simd::Load(p); };
    auto group = [amounts](int32_t i) { return Simd::LoadAligned(amounts + i); };
    auto store = [](uint8_t* p, Vec128 v) { Simd::Store(p, v); };
    const int32_t whole = width & ~15;
    const int32_t plain = whole < width ? whole - 16 : whole;  // groups with no tail overlapping them
    for (int32_t i = 0; i < plain; i += 16) store(out + i, Blend16<kSubtract>(load(out + i), group(i)));
    if (plain < whole) {
        // The last whole group and the tail overlap: both read the Canvas before
        // either is written, the tail (unchanged in the shared lanes) first.
        const Vec128 last = load(out + plain);
        const Vec128 tail = load(out + width - 16);
        store(out + width - 16, Blend16<kSubtract>(tail, group(kTailSlot)));
        store(out + plain, Blend16<kSubtract>(last, group(plain)));
    }
}

template <bool kSubtract>
inline uint8_t Blend(uint8_t p, uint8_t amount) {
    if constexpr (kSubtract) return static_cast<uint8_t>(p > amount ? p - amount : 0);
    const uint32_t sum = uint32_t{p} + amount;
    return static_cast<uint8_t>(sum > 255 ? 255 : sum);
}

// Rows of 8 to 15 pixels: one vector per row, the first 8 pixels in the low
// half, the last 8 in the high half with the lanes the low half covers set to
// 0. Kept out of line so that it does not crowd the code of the wider rows.
template <bool kSubtract>
[[gnu::noinline]] void DrawShortRows(const SpriteSpan& s, int32_t width, uint32_t level, const uint8_t* bitmap,
                                     uint8_t* canvas) {
    alignas(16) uint8_t ends[16];
    for (uint32_t k = 0; k < 8; ++k) {
        ends[k] = static_cast<uint8_t>((s.u0 + k * s.step) >> 16);
        ends[8 + k] = static_cast<uint8_t>((s.u0 + (static_cast<uint32_t>(width) - 8 + k) * s.step) >> 16);
    }
    const Vec128 highMask = Simd::LoadLow(kTailMask + width);
    const Vec128 mask = Simd::InterleaveLow64(Simd::Splat8(-1), highMask);
    const Vec128 factor = Simd::Splat16(static_cast<int16_t>(level));
    Vec128 amounts = Simd::Zero();
    uint32_t v = s.v0;
    uint32_t scaledRow = 256;  // no row scaled yet
    for (int32_t y = s.top; y < s.bottom; ++y) {
        const uint32_t texelRow = (v >> 16) & 255;
        if (texelRow != scaledRow) {
            amounts = Simd::And(mask, ScaleTexels(GatherTexels(bitmap + texelRow * 256, ends), factor));
            scaledRow = texelRow;
        }
        uint8_t* out = canvas + y * kCanvasWidth + s.left;
        const Vec128 first = Simd::LoadLow(out);
        const Vec128 last = Simd::LoadLow(out + width - 8);
        const Vec128 pixels = Simd::InterleaveLow64(first, last);
        const Vec128 blended = Blend16<kSubtract>(pixels, amounts);
        Simd::StoreLow(out + width - 8, Simd::InterleaveHigh64(blended, blended));
        Simd::StoreLow(out, blended);
        v += s.step;
    }
}

// ---- sprite batches ------------------------------------------------------------
// Inside a batch the bitmaps do not change, so a sprite reuses the scaled texels
// of an earlier sprite of the same bitmap, half size and level: the vertex
// sprites of a mesh come in a few dozen sizes, the tile grid's hundreds of cells
// in one size and three bitmaps. A block holds the scaled texels of the whole
// 2h x 2h square, row after row, each row padded to its stride; a sprite clipped
// at the left or top edge starts inside it (its texture position is a whole
// number of steps). Small blocks are direct-mapped by h, large ones take turns.
constexpr int32_t kSmallSide = 96;
constexpr int32_t kSmallStride = kSmallSide + 16;
constexpr int kSmallSlots = 16;
constexpr int32_t kLargeSide = 560;  // larger sprites are rare
constexpr int32_t kLargeStride = kLargeSide + 16;
constexpr int kLargeSlots = 4;

struct SpriteBlock {
    const uint8_t* bitmap;
    uint32_t level;
    int32_t h;
    int32_t stride;
    uint8_t* amounts;
};

struct SpriteBatch {
    bool open = false;
    bool filled[kSmallSlots + kLargeSlots] = {};
    SpriteBlock blocks[kSmallSlots + kLargeSlots];
    int next_large = 0;
};

SpriteBatch g_batch;
alignas(16) uint8_t g_small_blocks[kSmallSlots][kSmallSide * kSmallStride];
alignas(16) uint8_t g_large_blocks[kLargeSlots][kLargeSide * kLargeStride];

bool Holds(int slot, const uint8_t* bitmap, uint32_t level, int32_t h) {
    const SpriteBlock& b = g_batch.blocks[slot];
    return g_batch.filled[slot] && b.bitmap == bitmap && b.level == level && b.h == h;
}

const SpriteBlock* BlockFor(const uint8_t* bitmap, uint32_t level, int32_t h, uint32_t step) {
    int slot;
    uint8_t* amounts;
    int32_t stride;
    if (2 * h <= kSmallSide) {
        slot = h % kSmallSlots;
        if (Holds(slot, bitmap, level, h)) return &g_batch.blocks[slot];
        amounts = g_small_blocks[slot];
        stride = kSmallStride;
    } else {
        for (int k = 0; k < kLargeSlots; ++k)
            if (Holds(kSmallSlots + k, bitmap, level, h)) return &g_batch.blocks[kSmallSlots + k];
        const int k = g_batch.next_large;
        g_batch.next_large = (k + 1) % kLargeSlots;
        slot = kSmallSlots + k;
        amounts = g_large_blocks[k];
        stride = kLargeStride;
    }
    g_batch.filled[slot] = true;
    g_batch.blocks[slot] = SpriteBlock{bitmap, level, h, stride, amounts};
    const uint8_t* scaled = ScaledTexels(level);
    uint8_t columns[kLargeSide];
    for (int32_t i = 0; i < 2 * h; ++i) columns[i] = static_cast<uint8_t>((static_cast<uint32_t>(i) * step) >> 16);
    for (int32_t r = 0; r < 2 * h; ++r) {
        const uint8_t* row = bitmap + (((static_cast<uint32_t>(r) * step) >> 16) & 255) * 256;
        uint8_t* out = amounts + r * stride;
        for (int32_t i = 0; i < 2 * h; ++i) out[i] = scaled[row[columns[i]]];
    }
    return &g_batch.blocks[slot];
}

// Blends width pixels of one block row into the Canvas row at out.
template <bool kSubtract>
[[gnu::always_inline]] inline void BlendBlockRow(const uint8_t* amounts, int32_t width, uint8_t* out) {
    auto load = [](const uint8_t* p) { return Simd::Load(p); };
    auto store = [](uint8_t* p, Vec128 v) { Simd::Store(p, v); };
    if (width >= 16) {
        const int32_t whole = width & ~15;
        const int32_t plain = whole < width ? whole - 16 : whole;
        for (int32_t i = 0; i < plain; i += 16) store(out + i, Blend16<kSubtract>(load(out + i), load(amounts + i)));
        if (plain < whole) {
            // The tail group overlaps the last whole group; its shared lanes add 0.
            const Vec128 mask = load(kTailMask + (width - whole));
            const Vec128 last = load(out + plain);
            const Vec128 tail = load(out + width - 16);
            store(out + width - 16, Blend16<kSubtract>(tail, Simd::And(mask, load(amounts + width - 16))));
            store(out + plain, Blend16<kSubtract>(last, load(amounts + plain)));
        }
    } else if (width >= 8) {
        const Vec128 highMask = Simd::LoadLow(kTailMask + width);
        const Vec128 mask = Simd::InterleaveLow64(Simd::Splat8(-1), highMask);
        const Vec128 a = Simd::InterleaveLow64(Simd::LoadLow(amounts), Simd::LoadLow(amounts + width - 8));
        const Vec128 first = Simd::LoadLow(out);
        const Vec128 lastHalf = Simd::LoadLow(out + width - 8);
        const Vec128 blended = Blend16<kSubtract>(Simd::InterleaveLow64(first, lastHalf), Simd::And(mask, a));
        Simd::StoreLow(out + width - 8, Simd::InterleaveHigh64(blended, blended));
        Simd::StoreLow(out, blended);
    } else {
        for (int32_t i = 0; i < width; ++i) out[i] = Blend<kSubtract>(out[i], amounts[i]);
    }
}

template <bool kSubtract>
void DrawBlock(const SpriteSpan& s, const SpriteBlock& b, uint8_t* canvas) {
    const int32_t width = s.right - s.left;
    // Clipped rows and columns are whole steps into the square.
    const uint8_t* amounts = b.amounts + (s.v0 / s.step) * b.stride + s.u0 / s.step;
    for (int32_t y = s.top; y < s.bottom; ++y, amounts += b.stride)
        BlendBlockRow<kSubtract>(amounts, width, canvas + y * kCanvasWidth + s.left);
}

template <bool kSubtract>
void DrawSprite(int32_t cx, int32_t cy, int32_t size, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas) {
    if (!canvas) return;
    SpriteSpan s;
    if (!ClipSprite(cx, cy, size, intensity, kSubtract ? kCanvasWidth - 1 : kCanvasWidth, &s)) return;
    const uint32_t level = static_cast<uint32_t>(intensity) & 255;
    const int32_t width = s.right - s.left;
    const int32_t h = size / 2;
    if (g_batch.open && 2 * h <= kLargeSide) {
        DrawBlock<kSubtract>(s, *BlockFor(bitmap, level, h, s.step), canvas);
        return;
    }
    if (width >= 8 && width < 16) {
        DrawShortRows<kSubtract>(s, width, level, bitmap, canvas);
        return;
    }
    if (width < 8) {
        const uint8_t* scaled = ScaledTexels(level);
        uint32_t v = s.v0;
        for (int32_t y = s.top; y < s.bottom; ++y) {
            const uint8_t* row = bitmap + ((v >> 16) & 255) * 256;
            uint8_t* out = canvas + y * kCanvasWidth + s.left;
            uint32_t u = s.u0;
            for (int32_t i = 0; i < width; ++i) {
                out[i] = Blend<kSubtract>(out[i], scaled[row[u >> 16]]);
                u += s.step;
            }
            v += s.step;
        }
        return;
    }
    // The texel column of each pixel is the same on every row. u stays below
    // 2^24 (step * 2h never exceeds it), so a column fits in a byte.
    uint8_t columns[kCanvasWidth];
    uint32_t u = s.u0;
    for (int32_t i = 0; i < width; ++i) {
        columns[i] = static_cast<uint8_t>(u >> 16);
        u += s.step;
    }
    const Vec128 factor = Simd::Splat16(static_cast<int16_t>(level));
    alignas(16) uint8_t amounts[kRowBuffer];
    uint32_t v = s.v0;
    uint32_t scaledRow = 256;  // no row scaled yet
    for (int32_t y = s.top; y < s.bottom; ++y) {
        const uint32_t texelRow = (v >> 16) & 255;
        if (texelRow != scaledRow) {
            ScaleRow(bitmap + texelRow * 256, columns, width, factor, amounts);
            scaledRow = texelRow;
        }
        BlendRow<kSubtract>(amounts, width, canvas + y * kCanvasWidth + s.left);
        v += s.step;
    }
}

}  // namespace

void BeginSpriteBatch() {
    g_batch.open = true;
    for (bool& f : g_batch.filled) f = false;
    g_batch.next_large = 0;
}

void EndSpriteBatch() { g_batch.open = false; }

void DrawSpriteAdd(int32_t cx, int32_t cy, int32_t size, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas) {
    DrawSprite<false>(cx, cy, size, intensity, bitmap, canvas);
}

void DrawSpriteSub(int32_t cx, int32_t cy, int32_t size, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas) {
    DrawSprite<true>(cx, cy, size, intensity, bitmap, canvas);
}
