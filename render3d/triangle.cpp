// The textured triangle filler. Edges and texture coordinates step in 16.16
// with 32-bit wrap-around. Rows and columns outside the Canvas are skipped by
// jumping the steppers forward (a multiple of the increment, modulo 2^32),
// which gives the same values as walking them one by one.
#include "render3d/triangle.h"

#include <utility>

#include "core/simd.h"
#include "display/display.h"
#include "render3d/fixed_math.h"

namespace {

// One edge of a part: the 16.16 values at the part's starting row and their per-row increments.
struct EdgeStepper {
    uint32_t x, u, v;
    uint32_t dx, du, dv;
};

// Positions go into 16.16. Each increment is k times the whole-number difference, where k is
// PartReciprocal's 65536 / rows; for a difference of 30 over 10 rows, k = 6554 and dx = 196620,
// about 3.0 per row.
EdgeStepper MakeEdge(const TriangleVertex& from, int32_t k, int32_t dxs, int32_t dus, int32_t dvs) {
    EdgeStepper e;
    e.x = static_cast<uint32_t>(WrapShl(from.x, 16));
    e.u = static_cast<uint32_t>(WrapShl(from.u, 16));
    e.v = static_cast<uint32_t>(WrapShl(from.v, 16));
    e.dx = static_cast<uint32_t>(WrapMul(k, dxs));
    e.du = static_cast<uint32_t>(WrapMul(k, dus));
    e.dv = static_cast<uint32_t>(WrapMul(k, dvs));
    return e;
}

template <bool kAdd>
void DrawSpan(int32_t y, const EdgeStepper& l, const EdgeStepper& r, uint32_t rowsIn, const uint8_t* texture,
              uint8_t* canvas) {
    // The values at row rowsIn come straight from start + rowsIn * increment, modulo 2^32. This
    // matches stepping row by row, so DrawPart can start at any clipped row.
    const int32_t xl = static_cast<int32_t>(l.x + rowsIn * l.dx);
    const int32_t xr = static_cast<int32_t>(r.x + rowsIn * r.dx);
    const int32_t ul = static_cast<int32_t>(l.u + rowsIn * l.du);
    const int32_t ur = static_cast<int32_t>(r.u + rowsIn * r.du);
    const int32_t vl = static_cast<int32_t>(l.v + rowsIn * l.dv);
    const int32_t vr = static_cast<int32_t>(r.v + rowsIn * r.dv);
    // Whole pixel columns of the two edges, clamped to 0..639. A span lying wholly off the Canvas,
    // or with its edges crossed, draws nothing.
    const int32_t first = xl >> 16, last = xr >> 16;
    const int32_t from = first > 0 ? first : 0;
    const int32_t to = last < kCanvasWidth - 1 ? last : kCanvasWidth - 1;
    if (from > to) return;
    const int32_t w = WrapSub(xr, xl);
    // q is 65536 over the span width in pixels, and the u and v differences are cut to whole
    // texels. A 20-pixel span with a u difference of 40 texels gives q = 3277 and du = 131080,
    // about 2.0 per pixel. A zero width takes q = 65536.
    const int32_t q = w == 0 ? 65536 : NearestInt32(65536.0 / (static_cast<double>(w) / 65536.0));
    const uint32_t du = static_cast<uint32_t>(WrapMul(q, WrapSub(ur, ul) >> 16));
    const uint32_t dv = static_cast<uint32_t>(WrapMul(q, WrapSub(vr, vl) >> 16));
    // Columns cut off at the left are skipped by advancing u and v by skip steps at once.
    const uint32_t skip = static_cast<uint32_t>(from) - static_cast<uint32_t>(first);
    uint32_t u = static_cast<uint32_t>(ul) + skip * du;
    uint32_t v = static_cast<uint32_t>(vl) + skip * dv;
    uint8_t* out = canvas + y * kCanvasWidth;
    int32_t x = from;
    if (to - from + 1 >= 8) {
        // Eight pixels at a time: the texel addresses of four pixels per vector,
        // ((v >> 16) & 255) * 256 + ((u >> 16) & 255) as (v >> 8 & 0xFF00) | (u << 8 >> 24),
        // then eight reads, stored as they are or added 8 bytes at a time.
        const Vec128 steps = Simd::Set32(0, 1, 2, 3);
        // Multiplying by lanes 0..3 turns one start and step into the four consecutive per-pixel
        // values.
        auto lanes = [&steps](uint32_t start, uint32_t step) {
            // start + k * step for k = 0..3, modulo 2^32
            const Vec128 products = Simd::MulLow32(steps, Simd::Splat32(static_cast<int32_t>(step)));
            return Simd::Add32(Simd::Splat32(static_cast<int32_t>(start)), products);
        };
        Vec128 uq = lanes(u, du), vq = lanes(v, dv);
        const Vec128 du4 = Simd::Splat32(static_cast<int32_t>(4 * du));
        const Vec128 dv4 = Simd::Splat32(static_cast<int32_t>(4 * dv));
        const Vec128 rowMask = Simd::Splat32(0xFF00);
        auto address = [&rowMask](Vec128 uu, Vec128 vv) {
            return Simd::Or(Simd::And(Simd::ShiftRightU32<8>(vv), rowMask),
                            Simd::ShiftRightU32<24>(Simd::ShiftLeft32<8>(uu)));
        };
        alignas(16) uint32_t at[8];
        // Each pass builds two sets of four addresses. Between them it advances the lanes by four
        // steps, so at[0..7] serves pixels x..x+7.
        for (; x + 8 <= to + 1; x += 8) {
            Simd::StoreAligned(at, address(uq, vq));
            uq = Simd::Add32(uq, du4);
            vq = Simd::Add32(vq, dv4);
            Simd::StoreAligned(at + 4, address(uq, vq));
            uq = Simd::Add32(uq, du4);
            vq = Simd::Add32(vq, dv4);
            // Add mode saturates at 255. Copy mode writes texels as they are, zeros included.
            if constexpr (kAdd) {
                alignas(16) uint8_t texels[16];
                for (int k = 0; k < 8; ++k) texels[k] = texture[at[k]];
                const Vec128 sum = Simd::AddSaturateU8(Simd::LoadLow(texels), Simd::LoadLow(out + x));
                Simd::StoreLow(out + x, sum);
            } else {
                for (int k = 0; k < 8; ++k) out[x + k] = texture[at[k]];
            }
        }
        // The lane registers are not carried back, so u and v are moved up to x here, ready for
        // the scalar tail.
        const uint32_t done = static_cast<uint32_t>(x - from);
        u += done * du;
        v += done * dv;
    }
    // Draws the up to 7 pixels left over, or the whole span when it is narrower than 8.
    for (; x <= to; ++x) {
        const uint8_t texel = texture[((v >> 16) & 255) * 256 + ((u >> 16) & 255)];
        if constexpr (kAdd) {
            const uint32_t sum = out[x] + uint32_t{texel};
            out[x] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
        } else {
            out[x] = texel;
        }
        u += du;
        v += dv;
    }
}

// Rows startY, startY + dir, ... through endY inclusive; only those inside the Canvas are drawn.
template <bool kAdd>
void DrawPart(int32_t startY, int32_t endY, int32_t dir, const EdgeStepper& l, const EdgeStepper& r,
              const uint8_t* texture, uint8_t* canvas) {
    // Clamps the row range to the Canvas in 64 bits. rowsIn still counts from startY, so the rows
    // skipped above the Canvas are jumped, not walked.
    int64_t lo = dir > 0 ? startY : endY;
    int64_t hi = dir > 0 ? endY : startY;
    if (lo < 0) lo = 0;
    if (hi > kCanvasHeight - 1) hi = kCanvasHeight - 1;
    for (int64_t y = lo; y <= hi; ++y) {
        const uint32_t rowsIn = static_cast<uint32_t>(dir > 0 ? y - startY : startY - y);
        DrawSpan<kAdd>(static_cast<int32_t>(y), l, r, rowsIn, texture, canvas);
    }
}

// Rounded 65536 / rows. A part with no rows draws only rowsIn 0, so its increments are never used.
int32_t PartReciprocal(int32_t rows) { return rows == 0 ? 65536 : NearestInt32(65536.0 / static_cast<double>(rows)); }

template <bool kAdd>
void Fill(TriangleVertex a, TriangleVertex b, TriangleVertex c, const uint8_t* texture, uint8_t* canvas) {
    // After these three swaps, a.y <= b.y <= c.y.
    if (b.y < a.y) std::swap(a, b);
    if (c.y < b.y) std::swap(b, c);
    if (a.y > b.y) std::swap(a, b);

    TriangleVertex s;
    // A triangle on a single row uses s = c. Both parts then draw that row, with increments that
    // are never applied.
    if (a.y == c.y) {
        s = c;
    } else {
        // s is the point on the long edge AC at b's row, interpolated with truncating division.
        // For a = (0, 0), c = (100, 50) and b.y = 10: d = 10, e = 50, and s.x = 20.
        const int32_t d = WrapSub(b.y, a.y);
        const int32_t e = WrapSub(c.y, a.y);
        s.x = WrapAdd(a.x, TruncDiv(WrapMul(d, WrapSub(c.x, a.x)), e));
        s.y = b.y;
        s.u = WrapAdd(a.u, TruncDiv(WrapMul(WrapSub(c.u, a.u), d), e));
        s.v = WrapAdd(a.v, TruncDiv(WrapMul(WrapSub(c.v, a.v), d), e));
    }
    // The middle row's two ends are ordered by x; when s.x equals b.x, b is taken as the left one.
    const TriangleVertex& left = s.x < b.x ? s : b;
    const TriangleVertex& right = s.x < b.x ? b : s;
    const int32_t m = left.y;

    // Upper part: from A down to the middle row.
    {
        const int32_t k = PartReciprocal(WrapSub(m, a.y));
        const EdgeStepper l = MakeEdge(a, k, WrapSub(left.x, a.x), WrapSub(left.u, a.u), WrapSub(left.v, a.v));
        const EdgeStepper r = MakeEdge(a, k, WrapSub(right.x, a.x), WrapSub(right.u, a.u), WrapSub(right.v, a.v));
        DrawPart<kAdd>(a.y, m, 1, l, r, texture, canvas);
    }
    // Lower part: from C up to the middle row, which is drawn a second time.
    {
        // m - c.y is zero or negative, so k flips the sign of the c-minus-end differences.
        // Stepping upward from c then moves x, u and v toward left and right.
        const int32_t k = PartReciprocal(WrapSub(m, c.y));
        const EdgeStepper l = MakeEdge(c, k, WrapSub(c.x, left.x), WrapSub(c.u, left.u), WrapSub(c.v, left.v));
        const EdgeStepper r = MakeEdge(c, k, WrapSub(c.x, right.x), WrapSub(c.u, right.u), WrapSub(c.v, right.v));
        DrawPart<kAdd>(c.y, m, -1, l, r, texture, canvas);
    }
}

}  // namespace

void FillTriangle(TriangleVertex a, TriangleVertex b, TriangleVertex c, const uint8_t* texture, uint8_t* canvas,
                  int32_t mode) {
    // Mode 0 copies texels; any other mode adds them, saturating.
    if (mode == 0)
        Fill<false>(a, b, c, texture, canvas);
    else
        Fill<true>(a, b, c, texture, canvas);
}

// The vertex order does not matter, since Fill sorts the three by y.
void DrawTexturedTriangle(int32_t xP, int32_t yP, int32_t xQ, int32_t yQ, int32_t xR, int32_t yR, int32_t uP,
                          int32_t vP, int32_t uQ, int32_t vQ, int32_t uR, int32_t vR, const uint8_t* texture,
                          uint8_t* canvas, int32_t mode) {
    FillTriangle(TriangleVertex{xP, yP, uP, vP}, TriangleVertex{xQ, yQ, uQ, vQ}, TriangleVertex{xR, yR, uR, vR}, texture,
                 canvas, mode);
}
