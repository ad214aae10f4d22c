// The drawing primitives shared by the scenes: generated textures, scaled
// sprites, glow lines with their clipping, and the textured triangle filler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "core/memory.h"
#include "display/display.h"
#include "render3d/content3d.h"
#include "render3d/fixed_math.h"
#include "render3d/lines.h"
#include "render3d/sprites.h"
#include "render3d/triangle.h"

namespace {

using Image = std::vector<uint8_t>;  // exactly one Canvas, so that any stray write trips the address sanitizer

Image Canvas(uint8_t fill = 0) { return Image(kCanvasBytes, fill); }
uint8_t At(const Image& c, int x, int y) { return c[y * kCanvasWidth + x]; }
long Sum(const Image& c) { return std::accumulate(c.begin(), c.end(), 0L); }

// A texture whose texels tell their coordinates apart and are never 0.
Image PatternTexture() {
    Image t(65536);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) t[v * 256 + u] = static_cast<uint8_t>(((u * 5 + v * 11) % 255) + 1);
    return t;
}

void EnsureTextures() {
    for (auto& entry : Content3D.TextureBank)
        if (!entry) entry = static_cast<uint8_t*>(AllocBlock(65536));
    GenerateTextures();
}

TEST(NearestInt32, HalvesToEvenAndOutOfRange) {
    const struct {
        double v;
        int32_t want;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {17.09, 17}, {-17.09, -17},
                 {0.49999999999999994, 0}, {2147483647.4, 2147483647}, {2147483647.5, INT32_MIN},
                 {-2147483648.4, INT32_MIN}, {-2147483649.0, INT32_MIN}, {4294967296.0, INT32_MIN},
                 {1e300, INT32_MIN}, {-1e300, INT32_MIN}, {std::nan(""), INT32_MIN}, {-0.0, 0}};
    for (const auto& k : cases) {
        EXPECT_EQ(NearestInt32(k.v), k.want) << k.v;
        if (k.v == k.v && k.v > -2147483648.5 && k.v < 2147483647.5) {
            EXPECT_EQ(NearestInt32(k.v), static_cast<int32_t>(std::nearbyint(k.v))) << k.v;
        }
    }
}

// ---- generated textures -----------------------------------------------------------

TEST(GenerateTextures, TellingValuesAlongRow127) {
    EnsureTextures();
    const int columns[] = {127, 147, 187, 207, 227, 247};
    const int expected[4][6] = {
        {253, 151, 37, 13, 2, 0},
        {2, 158, 14, 122, 244, 34},
        {0, 0, 0, 122, 244, 34},
        {254, 254, 254, 254, 244, 34},
    };
    for (int e = 0; e < 4; ++e)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Content3D.TextureBank[e + 1][127 * 256 + columns[i]], expected[e][i]) << "entry " << e + 1 << " column " << columns[i];
}

TEST(GenerateTextures, CentreIsTexel127AndCornersAreEmpty) {
    EnsureTextures();
    for (int e = 1; e <= 4; ++e) {
        const uint8_t* b = Content3D.TextureBank[e];
        // Symmetric about texel (127, 127): rows 127 +- 20 and columns 127 +- 20 agree.
        EXPECT_EQ(b[107 * 256 + 127], b[147 * 256 + 127]) << e;
        EXPECT_EQ(b[127 * 256 + 107], b[127 * 256 + 147]) << e;
        EXPECT_EQ(b[127 * 256 + 147], b[147 * 256 + 127]) << e;
        // Beyond radius 127.5 every entry is 0 (c = 0 there).
        EXPECT_EQ(b[0], 0) << e;
        EXPECT_EQ(b[255 * 256 + 255], 0) << e;
        EXPECT_EQ(b[127 * 256 + 255], 0) << e;
    }
}

TEST(GenerateTextures, LeavesEntryZeroAlone) {
    EnsureTextures();
    FillBytes(Content3D.TextureBank[0], 31, 65536);
    GenerateTextures();
    for (int i = 0; i < 65536; i += 997) ASSERT_EQ(Content3D.TextureBank[0][i], 31);
}

// ---- sprites ----------------------------------------------------------------------------

TEST(Sprites, Size256IsAOneToOneCopy) {
    const Image tex = PatternTexture();
    Image c = Canvas();
    DrawSpriteAdd(320, 140, 256, 255, tex.data(), c.data());
    for (int v = 0; v < 256; v += 5)
        for (int u = 0; u < 256; u += 3)
            ASSERT_EQ(At(c, 192 + u, 12 + v), (tex[v * 256 + u] * 255) >> 8) << u << "," << v;
    EXPECT_EQ(At(c, 191, 12), 0);
    EXPECT_EQ(At(c, 448, 12), 0);
    EXPECT_EQ(At(c, 192, 11), 0);
    EXPECT_EQ(At(c, 192, 268), 0);
    EXPECT_EQ(At(c, 447, 267), (tex[65535] * 255) >> 8);
}

TEST(Sprites, Size2ShowsFourTexelsHalfApart) {
    const Image tex = PatternTexture();
    Image c = Canvas();
    DrawSpriteAdd(100, 50, 2, 256 + 255, tex.data(), c.data());  // only the low 8 bits of the intensity count
    auto scaled = [&](int u, int v) { return (tex[v * 256 + u] * 255) >> 8; };
    EXPECT_EQ(At(c, 99, 49), scaled(0, 0));
    EXPECT_EQ(At(c, 100, 49), scaled(128, 0));
    EXPECT_EQ(At(c, 99, 50), scaled(0, 128));
    EXPECT_EQ(At(c, 100, 50), scaled(128, 128));
    EXPECT_EQ(Sum(c), scaled(0, 0) + scaled(128, 0) + scaled(0, 128) + scaled(128, 128));
}

TEST(Sprites, SizesAndIntensitiesThatDrawTheSameOrNothing) {
    const Image tex = PatternTexture();
    Image four = Canvas();
    DrawSpriteAdd(200, 100, 4, 200, tex.data(), four.data());
    Image five = Canvas();
    DrawSpriteAdd(200, 100, 5, 200, tex.data(), five.data());
    EXPECT_EQ(four, five);
    EXPECT_EQ(Sum(four) > 0, true);

    struct Case {
        int32_t size, intensity;
    } nothing[] = {{1, 255}, {0, 255}, {-40, 255}, {40, 0}, {40, 256}, {40, -256}};
    for (const Case& k : nothing) {
        Image add = Canvas(100), sub = Canvas(100);
        DrawSpriteAdd(200, 100, k.size, k.intensity, tex.data(), add.data());
        DrawSpriteSub(200, 100, k.size, k.intensity, tex.data(), sub.data());
        EXPECT_EQ(add, Canvas(100)) << k.size << " " << k.intensity;
        EXPECT_EQ(sub, Canvas(100)) << k.size << " " << k.intensity;
    }
}

TEST(Sprites, PartlyOffCanvasShowsTheInnerPart) {
    const Image tex = PatternTexture();
    Image c = Canvas();
    DrawSpriteAdd(10, 20, 256, 255, tex.data(), c.data());  // square from (-118, -108)
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(At(c, x, y), (tex[(y + 108) * 256 + x + 118] * 255) >> 8) << x << "," << y;
    EXPECT_EQ(At(c, 138, 0), 0);
    EXPECT_NE(At(c, 137, 0), 0);
}

TEST(Sprites, ZeroTexelsAreTransparentAndBlendsSaturate) {
    Image tex(65536, 0);
    tex[0] = 255;  // only the top-left texel is set
    Image add = Canvas(100);
    DrawSpriteAdd(320, 140, 256, 255, tex.data(), add.data());
    EXPECT_EQ(At(add, 192, 12), 255);  // 100 + 254 saturates
    EXPECT_EQ(At(add, 193, 12), 100);
    EXPECT_EQ(Sum(add), Sum(Canvas(100)) + 155);

    Image sub = Canvas(100);
    DrawSpriteSub(320, 140, 256, 255, tex.data(), sub.data());
    EXPECT_EQ(At(sub, 192, 12), 0);
    EXPECT_EQ(Sum(sub), Sum(Canvas(100)) - 100);

    Image one(65536, 255);
    Image exact = Canvas(0);
    DrawSpriteAdd(320, 140, 256, 255, one.data(), exact.data());
    EXPECT_EQ(At(exact, 300, 100), 254);  // (255 * 255) >> 8
}

TEST(Sprites, BottomRowAndSubtractiveLastColumnAreNeverWritten) {
    Image tex(65536, 255);
    Image add = Canvas(), sub = Canvas(200);
    DrawSpriteAdd(630, 275, 40, 255, tex.data(), add.data());
    DrawSpriteSub(630, 275, 40, 255, tex.data(), sub.data());
    EXPECT_NE(At(add, 639, 278), 0);
    EXPECT_EQ(At(add, 639, 279), 0);
    EXPECT_EQ(At(add, 620, 279), 0);
    EXPECT_EQ(At(sub, 638, 278), 0);
    EXPECT_EQ(At(sub, 639, 278), 200);
    EXPECT_EQ(At(sub, 620, 279), 200);
    // Squares entirely off the Canvas, including one that only touches row 280 or column 640.
    Image none = Canvas();
    DrawSpriteAdd(660, 100, 40, 255, tex.data(), none.data());
    DrawSpriteAdd(100, 300, 40, 255, tex.data(), none.data());
    DrawSpriteAdd(-21, 100, 40, 255, tex.data(), none.data());
    DrawSpriteAdd(100, -21, 40, 255, tex.data(), none.data());
    EXPECT_EQ(Sum(none), 0);
}

TEST(Sprites, HugeSizesStayInsideTheCanvas) {
    Image tex(65536, 1);
    Image c = Canvas();
    DrawSpriteAdd(320, 140, 2147483647, 255, tex.data(), c.data());
    DrawSpriteAdd(-1000000000, -1000000000, 2100000000, 255, tex.data(), c.data());
    DrawSpriteSub(2000000000, 2000000000, 2147483647, 255, tex.data(), c.data());
    SUCCEED();
}

// ---- glow lines -------------------------------------------------------------------------------

struct Pixel {
    int x, y, value;
};

TEST(DrawLine, PinnedPixels) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::vector<Pixel> pixels;  // checked values
        long sum;
    } cases[] = {
        {"shallow", 10, 50, 20, 50, {{10, 50, 127}, {19, 50, 127}, {20, 50, 0}, {10, 51, 0}, {9, 50, 0}}, 1270},
        {"diagonal", 10, 10, 13, 13, {{10, 10, 127}, {11, 11, 127}, {12, 12, 127}, {13, 13, 0}, {11, 10, 0}}, 381},
        {"backward", 20, 50, 10, 50, {{20, 50, 127}, {11, 50, 127}, {10, 50, 0}}, 1270},
        {"too short", 5, 5, 6, 6, {}, 0},
        {"a point", 5, 5, 5, 5, {}, 0},
        {"cut at column 638", 600, 100, 700, 100, {{600, 100, 127}, {637, 100, 127}, {638, 100, 0}}, 38 * 127},
        {"both left", -50, 10, -1, 200, {}, 0},
        {"both below", 10, 279, 300, 400, {}, 0},
        {"clip from the left", -100, 50, 100, 150, {{0, 100, 127}}, 100 * 127},
        // Interpolated end points round halves to even: 10.5 -> 10 and 11.5 -> 12.
        {"half rounds down", -2, 11, 2, 10, {{0, 10, 127}, {1, 10, 127}, {0, 11, 0}}, 254},
        {"half rounds up", -2, 12, 2, 11, {{0, 12, 127}, {0, 11, 0}}, 254},
        {"past a corner", -10, 5, 5, -10, {}, 0},
        // After clipping x1 the end rows coincide at 279: a zero denominator drops it.
        {"zero denominator", 0, 279, 2000, 278, {}, 0},
    };
    for (const Case& k : cases) {
        Image c = Canvas();
        DrawLine(k.x0, k.y0, k.x1, k.y1, c.data());
        for (const Pixel& p : k.pixels) EXPECT_EQ(At(c, p.x, p.y), p.value) << k.name << " at " << p.x << "," << p.y;
        EXPECT_EQ(Sum(c), k.sum) << k.name;
    }
}

TEST(DrawLine, StepsSplit127BetweenPixelAndPartner) {
    // A steep line with a fraction: every row gets exactly 127 across the pixel and its right partner.
    Image c = Canvas();
    DrawLine(100, 10, 103, 20, c.data());
    for (int y = 10; y < 20; ++y) {
        int row = 0;
        for (int x = 95; x < 110; ++x) row += At(c, x, y);
        EXPECT_EQ(row, 127) << y;
    }
    // The partner is always on the positive side: a shallow line going up still spills downward.
    Image up = Canvas();
    DrawLine(10, 100, 30, 95, up.data());
    EXPECT_EQ(At(up, 10, 100), 127);
    EXPECT_EQ(At(up, 11, 99) + At(up, 11, 100), 127);
    EXPECT_GT(At(up, 11, 100), 0);
    EXPECT_EQ(Sum(up), 20 * 127);
}

TEST(DrawLine, SaturatesAndStaysInsideForLinesAlongTheEdges) {
    Image c = Canvas(250);
    DrawLine(10, 50, 20, 50, c.data());
    EXPECT_EQ(At(c, 15, 50), 255);
    Image e = Canvas();
    const int lines[][4] = {{-5000, -3000, 5000, 4000}, {0, 278, 638, 278}, {638, 0, 638, 278}, {0, 0, 638, 278},
                            {638, 0, 0, 278}, {-1, 300, 700, -20}, {2147483647, -2147483647 - 1, -2147483647 - 1, 2147483647}};
    for (const auto& l : lines) DrawLine(l[0], l[1], l[2], l[3], e.data());
    EXPECT_GT(Sum(e), 0);
}

// ---- triangles -------------------------------------------------------------------------------------

TEST(FillTriangle, PinnedShapes) {
    Image ones(65536, 1);
    struct Case {
        const char* name;
        int x0, y0, x1, y1, x2, y2;
        std::vector<Pixel> pixels;
    } cases[] = {
        // Row 0 is drawn by both parts: once as (0,0) alone, once in full.
        {"corner", 0, 0, 10, 0, 0, 10,
         {{0, 0, 2}, {10, 0, 1}, {11, 0, 0}, {9, 1, 1}, {10, 1, 0}, {0, 10, 1}, {1, 10, 0}, {0, 11, 0}}},
        {"one row", 3, 5, 9, 5, 6, 5, {{3, 5, 1}, {6, 5, 1}, {4, 5, 0}, {5, 5, 0}, {9, 5, 0}}},
        // Flat bottom: the lower part only redraws the pixel at C.x.
        {"flat bottom", 5, 0, 0, 10, 10, 10, {{5, 0, 1}, {0, 10, 1}, {9, 10, 1}, {10, 10, 2}, {11, 10, 0}}},
    };
    for (const Case& k : cases) {
        Image c = Canvas();
        DrawTexturedTriangle(k.x0, k.y0, k.x1, k.y1, k.x2, k.y2, 0, 0, 0, 0, 0, 0, ones.data(), c.data(), 1);
        for (const Pixel& p : k.pixels) EXPECT_EQ(At(c, p.x, p.y), p.value) << k.name << " at " << p.x << "," << p.y;
    }
    Image row = Canvas();
    DrawTexturedTriangle(3, 5, 9, 5, 6, 5, 0, 0, 0, 0, 0, 0, ones.data(), row.data(), 1);
    EXPECT_EQ(Sum(row), 2);
}

TEST(FillTriangle, TexelsFollowTheCornersAndWrap) {
    const Image tex = PatternTexture();
    // u = column and v = row; rows whose width divides 65536 step by exactly one texel.
    Image c = Canvas();
    DrawTexturedTriangle(0, 0, 64, 0, 0, 64, 0, 0, 64, 0, 0, 64, tex.data(), c.data(), 0);
    for (int x = 0; x <= 64; ++x) EXPECT_EQ(At(c, x, 0), tex[x]) << x;
    for (int x = 0; x <= 32; ++x) EXPECT_EQ(At(c, x, 32), tex[32 * 256 + x]) << x;
    for (int x = 0; x <= 16; ++x) EXPECT_EQ(At(c, x, 48), tex[48 * 256 + x]) << x;
    EXPECT_EQ(At(c, 33, 32), 0);

    // Coordinates beyond 255 or negative use their low 8 bits.
    Image w = Canvas();
    DrawTexturedTriangle(100, 100, 140, 110, 110, 140, 259, -1, 259, -1, 259, -1, tex.data(), w.data(), 0);
    EXPECT_EQ(At(w, 115, 115), tex[255 * 256 + 3]);
    EXPECT_EQ(At(w, 100, 100), tex[255 * 256 + 3]);
}

TEST(FillTriangle, CopyWritesZeroTexelsAndAddSaturatesWithRowMTwice) {
    Image zero(65536, 0);
    Image c = Canvas(77);
    DrawTexturedTriangle(10, 10, 40, 20, 15, 40, 0, 0, 0, 0, 0, 0, zero.data(), c.data(), 0);
    EXPECT_EQ(At(c, 20, 20), 0);
    EXPECT_EQ(At(c, 5, 5), 77);

    Image hundred(65536, 100);
    Image a = Canvas();
    DrawTexturedTriangle(10, 0, 0, 10, 20, 20, 0, 0, 0, 0, 0, 0, hundred.data(), a.data(), 7);
    EXPECT_EQ(At(a, 8, 5), 100);
    EXPECT_EQ(At(a, 5, 10), 200);  // row M, the row of the middle corner
    EXPECT_EQ(At(a, 12, 15), 100);
    Image sat(65536, 200);
    Image s = Canvas();
    DrawTexturedTriangle(10, 0, 0, 10, 20, 20, 0, 0, 0, 0, 0, 0, sat.data(), s.data(), 1);
    EXPECT_EQ(At(s, 5, 10), 255);
}

TEST(FillTriangle, SpanOneOrTwoUnitsWideRepeatsItsFirstTexel) {
    // A long upper part (50000 rows, k = 1) whose edges leave 1/65536 or 2/65536 of a pixel
    // between them on row 101, across a column boundary: two pixels. Their reciprocal does not
    // fit in 32 bits and is INT32_MIN, so the texel step is 0 or 2^31 and the second pixel
    // shows the same texel as the first.
    const Image tex = PatternTexture();
    for (int32_t gap : {1, 2}) {
        for (int32_t du : {1, 2, 3, 77}) {
            Image c = Canvas();
            // L = B = (299, 50100) and S = (300, 50100) on the edge from A = (300, 100) to C = (300, 60000).
            // The left edge's u falls by du whole texels per row, so the span's texel difference is du.
            DrawTexturedTriangle(300, 100, 300 - gap, 50100 + (gap - 1) * 50000, 300, 60000 + (gap - 1) * 60000, 5, 9,
                                 5 - du * 65536, 9, 5, 9, tex.data(), c.data(), 0);
            ASSERT_NE(At(c, 299, 101), 0) << gap << " " << du;
            EXPECT_EQ(At(c, 300, 101), At(c, 299, 101)) << gap << " " << du;
        }
    }
}

TEST(FillTriangle, OffCanvasPartsMatchTheSameTriangleDrawnInside) {
    // Moving a triangle by whole pixels moves its pixels and keeps its texels,
    // so the visible part of a shifted copy must match the inside one exactly.
    const Image tex = PatternTexture();
    const int xs[3] = {210, 430, 250}, ys[3] = {20, 90, 260};
    const int us[3] = {-30, 300, 77}, vs[3] = {5, 40, 290};
    Image inside = Canvas();
    DrawTexturedTriangle(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], us[0], vs[0], us[1], vs[1], us[2], vs[2], tex.data(),
                         inside.data(), 0);
    const int shifts[][2] = {{-300, -150}, {300, 100}, {-250, 50}, {0, -200}, {350, -10}};
    for (const auto& d : shifts) {
        Image moved = Canvas();
        DrawTexturedTriangle(xs[0] + d[0], ys[0] + d[1], xs[1] + d[0], ys[1] + d[1], xs[2] + d[0], ys[2] + d[1], us[0],
                             vs[0], us[1], vs[1], us[2], vs[2], tex.data(), moved.data(), 0);
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int x = 0; x < kCanvasWidth; ++x) {
                const int sx = x - d[0], sy = y - d[1];
                const bool on_canvas = sx >= 0 && sx < kCanvasWidth && sy >= 0 && sy < kCanvasHeight;
                const int want = on_canvas ? At(inside, sx, sy) : 0;
                ASSERT_EQ(At(moved, x, y), want) << "shift " << d[0] << "," << d[1] << " at " << x << "," << y;
            }
    }
    Image far = Canvas();
    DrawTexturedTriangle(700, 10, 900, 50, 650, 200, 0, 0, 0, 0, 0, 0, tex.data(), far.data(), 0);
    DrawTexturedTriangle(-1000000, -5000000, 3000000, 900000, 20, 4000000, 0, 0, 9, 9, 0, 0, tex.data(), far.data(), 1);
    EXPECT_EQ(Sum(far) >= 0, true);
    // Corners at the ends of the 32-bit range: wrap-around arithmetic, no stray writes.
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    DrawTexturedTriangle(lo, 0, hi, 100, 0, hi, 0, 0, 9, 9, lo, hi, tex.data(), far.data(), 0);
    DrawTexturedTriangle(lo, lo, hi, hi, lo, hi, hi, lo, 9, 9, 0, 0, tex.data(), far.data(), 1);
    DrawTexturedTriangle(10, lo, 20, 0, 630, hi, 0, 0, 9, 9, 0, 0, tex.data(), far.data(), 1);
    Image offside = Canvas();
    DrawTexturedTriangle(700, 10, 900, 50, 650, 200, 0, 0, 0, 0, 0, 0, tex.data(), offside.data(), 0);
    EXPECT_EQ(Sum(offside), 0);
}

}  // namespace
