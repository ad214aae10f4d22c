// The tuned primitives against slow, literal versions of the same routines:
// the sprites (which scale texels through a per-intensity table), the triangle
// filler (which jumps its steppers over rows and columns outside the Canvas),
// the rounding helper (which rounds without the maths library) and the face
// sort. Each reference below walks every step one by one, as plainly as it
// can be written, and the tuned routine must give the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "render3d/fixed_math.h"
#include "render3d/mesh.h"
#include "render3d/sprites.h"
#include "render3d/transform.h"
#include "render3d/triangle.h"

namespace {

using Image = std::vector<uint8_t>;

// "same" or where two Canvases first differ.
std::string FirstDifference(const Image& fast, const Image& slow) {
    if (fast == slow) return "same";
    for (size_t i = 0; i < fast.size(); ++i)
        if (fast[i] != slow[i])
            return "differ at (" + std::to_string(i % kCanvasWidth) + ", " + std::to_string(i / kCanvasWidth) + "): " +
                   std::to_string(fast[i]) + " instead of " + std::to_string(slow[i]);
    return "same";
}

// Round half to even through the maths library; INT32_MIN when it does not fit.
int32_t RefNearest(double v) {
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// ---- sprites ----------------------------------------------------------------------------

void RefSprite(bool subtract, int32_t cx, int32_t cy, int32_t size, int32_t intensity, const uint8_t* bitmap,
               uint8_t* canvas) {
    const int32_t level = intensity & 255;
    if (size < 2 || level == 0) return;
    const int64_t h = size / 2;
    const int64_t step = 8388608 / h;
    int64_t left = cx - h, top = cy - h, right = int64_t{cx} + h, bottom = int64_t{cy} + h;
    if (left >= kCanvasWidth || top >= kCanvasHeight || right < 0 || bottom < 0) return;
    if (right > (subtract ? kCanvasWidth - 1 : kCanvasWidth)) right = subtract ? kCanvasWidth - 1 : kCanvasWidth;
    if (bottom > kCanvasHeight - 1) bottom = kCanvasHeight - 1;
    int64_t u0 = 0, v = 0;
    if (left < 0) {
        u0 = step * -left;
        left = 0;
    }
    if (top < 0) {
        v = step * -top;
        top = 0;
    }
    for (int64_t y = top; y < bottom; ++y) {
        int64_t u = u0;
        for (int64_t x = left; x < right; ++x) {
            if ((u >> 16) > 255) ADD_FAILURE() << "column " << (u >> 16) << " needs a mask";
            const int texel = bitmap[((v >> 16) & 255) * 256 + (u >> 16)];
            if (texel != 0) {
                uint8_t& p = canvas[y * kCanvasWidth + x];
                const int amount = (texel * level) >> 8;
                p = subtract ? static_cast<uint8_t>(std::max(0, p - amount))
                             : static_cast<uint8_t>(std::min(255, p + amount));
            }
            u += step;
        }
        v += step;
    }
}

TEST(ReferenceSprites, RandomSquaresIntensitiesAndBlendsMatch) {
    std::mt19937 rng(20261212);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // A bitmap with transparent texels scattered through it.
    Image bitmap(65536);
    for (auto& t : bitmap) t = pick(0, 3) == 0 ? 0 : static_cast<uint8_t>(pick(0, 255));
    Image fast(kCanvasBytes), slow(kCanvasBytes);
    for (size_t i = 0; i < fast.size(); ++i) fast[i] = slow[i] = static_cast<uint8_t>(pick(0, 255));
    const int32_t edgeSizes[] = {0, 1, 2, 3, 4, 5, 255, 256, 257, 511, 512, 1000, 4000, -1, -3};
    const int32_t edgeIntensities[] = {0, 1, 127, 128, 255, 256, 257, 511, -1, -255, -256};
    for (int n = 0; n < 3000; ++n) {
        const int32_t cx = pick(-400, 1040), cy = pick(-400, 680);
        const int32_t size = pick(0, 4) == 0 ? edgeSizes[pick(0, 14)] : pick(0, 9) == 0 ? pick(0, 600) : pick(0, 160);
        // Runs of equal and changing intensities, so that any remembered per-intensity state is exercised.
        const int32_t intensity = pick(0, 2) == 0 ? edgeIntensities[pick(0, 10)] : pick(-1000, 1000);
        const bool subtract = pick(0, 1) == 1;
        if (subtract)
            DrawSpriteSub(cx, cy, size, intensity, bitmap.data(), fast.data());
        else
            DrawSpriteAdd(cx, cy, size, intensity, bitmap.data(), fast.data());
        RefSprite(subtract, cx, cy, size, intensity, bitmap.data(), slow.data());
        ASSERT_EQ(FirstDifference(fast, slow), "same") << "call " << n << ": " << (subtract ? "sub" : "add") << " (" << cx << ", " << cy
                              << ") size " << size << " intensity " << intensity;
    }
}

// Inside a batch, sprites of equal bitmap, size and intensity share scaled
// texels: a few sizes and intensities repeated many times, two bitmaps, every
// kind of clipping.
TEST(ReferenceSprites, BatchedSpritesOfRepeatedSizesMatch) {
    std::mt19937 rng(1213);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Image bitmaps[6] = {Image(65536), Image(65536), Image(65536), Image(65536), Image(65536), Image(65536)};
    for (Image& b : bitmaps)
        for (auto& t : b) t = pick(0, 3) == 0 ? 0 : static_cast<uint8_t>(pick(0, 255));
    Image fast(kCanvasBytes), slow(kCanvasBytes);
    for (size_t i = 0; i < fast.size(); ++i) fast[i] = slow[i] = static_cast<uint8_t>(pick(0, 255));
    for (int batch = 0; batch < 20; ++batch) {
        BeginSpriteBatch();
        for (int n = 0; n < 300; ++n) {
            const int32_t cx = pick(-300, 940), cy = pick(-300, 580);
            // Sizes 2..100, runs through one direct-mapped slot (h and h + 16), and
            // large ones up to past the largest shared block.
            const int32_t size = pick(0, 3) == 0   ? 2 * (pick(1, 3) * 16 + batch % 5) + pick(0, 1)
                                 : pick(0, 5) == 0 ? 400 + pick(0, 3) * 60 + batch % 3
                                                   : pick(2, 100);
            const int32_t intensity = pick(0, 1) ? 127 : pick(1, 255);
            const bool subtract = pick(0, 1) == 1;
            const Image& bitmap = bitmaps[pick(0, 5)];  // more bitmaps than large blocks
            if (subtract)
                DrawSpriteSub(cx, cy, size, intensity, bitmap.data(), fast.data());
            else
                DrawSpriteAdd(cx, cy, size, intensity, bitmap.data(), fast.data());
            RefSprite(subtract, cx, cy, size, intensity, bitmap.data(), slow.data());
            ASSERT_EQ(FirstDifference(fast, slow), "same")
                << "batch " << batch << " call " << n << ": (" << cx << ", " << cy << ") size " << size;
        }
        EndSpriteBatch();
        // The bitmaps may change between batches.
        for (int k = 0; k < 1000; ++k) bitmaps[0][size_t(pick(0, 65535))] = static_cast<uint8_t>(pick(0, 255));
    }
}

TEST(ReferenceSprites, SquaresAtTheCanvasEdgesAndBeyondMatch) {
    Image bitmap(65536);
    for (int i = 0; i < 65536; ++i) bitmap[i] = static_cast<uint8_t>((i * 37 + (i >> 8) * 11) & 255);
    const int32_t centres[] = {INT32_MIN, -1000000, -129, -128, -127, -1, 0, 1, 139, 140, 278, 279, 280, 281,
                               407,       408,      638,  639,  640,  641, 767, 768, 1000000, INT32_MAX};
    // Squares as large as the whole plane cover the Canvas whatever their centre: a few centres do.
    const int32_t hugeCentres[] = {INT32_MIN, -1, 0, 320, 640, INT32_MAX};
    const int32_t sizes[] = {2, 3, 256, 257, 2147483647, 2147483646};
    Image fast(kCanvasBytes), slow(kCanvasBytes);
    for (int32_t size : sizes) {
        const bool huge = size > 1000;
        for (int32_t cy : huge ? std::vector<int32_t>(std::begin(hugeCentres), std::end(hugeCentres))
                               : std::vector<int32_t>(std::begin(centres), std::end(centres))) {
            std::fill(fast.begin(), fast.end(), 100);
            std::fill(slow.begin(), slow.end(), 100);
            for (int32_t cx : huge ? std::vector<int32_t>(std::begin(hugeCentres), std::end(hugeCentres))
                                   : std::vector<int32_t>(std::begin(centres), std::end(centres))) {
                DrawSpriteAdd(cx, cy, size, 200, bitmap.data(), fast.data());
                DrawSpriteSub(cy, cx, size, 77, bitmap.data(), fast.data());
                RefSprite(false, cx, cy, size, 200, bitmap.data(), slow.data());
                RefSprite(true, cy, cx, size, 77, bitmap.data(), slow.data());
                ASSERT_EQ(FirstDifference(fast, slow), "same") << "(" << cx << ", " << cy << ") size " << size;
            }
        }
    }
}

// Every row width from 1 up, rows cut by the left edge, the right edge or both,
// enlarged sprites whose rows repeat from a clipped first row, over a Canvas
// dark and bright enough for both saturations.
TEST(ReferenceSprites, EveryRowWidthAndEveryKindOfClippingMatch) {
    std::mt19937 rng(1213);
    Image bitmap(65536);
    for (auto& t : bitmap) t = rng() % 5 == 0 ? 0 : static_cast<uint8_t>(rng());
    Image start(kCanvasBytes);
    for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>(i % 7 < 2 ? 250 + i % 6 : rng());
    std::vector<int32_t> sizes;
    for (int32_t size = 2; size <= 100; ++size) sizes.push_back(size);
    for (int32_t size : {255, 256, 257, 300, 511, 513, 639, 640, 641, 642, 1279, 1280, 1281, 1300, 2000, 100000})
        sizes.push_back(size);
    const int32_t intensities[] = {255, 128, 1, 300};
    Image fast, slow;
    for (int32_t size : sizes) {
        const int32_t h = size / 2;
        // Whole, cut on the left, cut on the right (at 639 and 640), centred.
        const int32_t centres[] = {h + 3, h - 5, 2 - h + 1, 640 - h + 4, 639 - h, 640 - h, 320, 7};
        for (int32_t cy : {h, 278 - h + 3, 140, -h + 9}) {
            fast = start;
            slow = start;
            int n = 0;
            for (int32_t cx : centres) {
                const int32_t intensity = intensities[n++ % 4];
                DrawSpriteAdd(cx, cy, size, intensity, bitmap.data(), fast.data());
                RefSprite(false, cx, cy, size, intensity, bitmap.data(), slow.data());
                DrawSpriteSub(cx + 1, cy + 2, size, 255 - intensity, bitmap.data(), fast.data());
                RefSprite(true, cx + 1, cy + 2, size, 255 - intensity, bitmap.data(), slow.data());
                ASSERT_EQ(FirstDifference(fast, slow), "same") << "(" << cx << ", " << cy << ") size " << size;
            }
        }
    }
}

// ---- triangles --------------------------------------------------------------------------------

struct RefVertex {
    int32_t x, y, u, v;
};

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
int32_t S(uint32_t v) { return static_cast<int32_t>(v); }
int32_t Div(int32_t a, int32_t b) { return S(U(static_cast<int32_t>(static_cast<int64_t>(a) / b))); }

// Every column from xl >> 16 through xr >> 16, each pixel tested against the Canvas.
void RefSpan(int32_t y, int32_t xl, int32_t ul, int32_t vl, int32_t xr, int32_t ur, int32_t vr, const uint8_t* texture,
             uint8_t* canvas, int32_t mode) {
    const int32_t w = S(U(xr) - U(xl));
    const int32_t q = w == 0 ? 65536 : RefNearest(65536.0 / (static_cast<double>(w) / 65536.0));
    const int32_t du = S(U(q) * U(S(U(ur) - U(ul)) >> 16));
    const int32_t dv = S(U(q) * U(S(U(vr) - U(vl)) >> 16));
    int32_t u = ul, v = vl;
    for (int64_t x = xl >> 16; x <= (xr >> 16); ++x) {
        const uint8_t texel = texture[((v >> 16) & 255) * 256 + ((u >> 16) & 255)];
        if (y >= 0 && y < kCanvasHeight && x >= 0 && x < kCanvasWidth) {
            uint8_t& p = canvas[y * kCanvasWidth + x];
            p = mode == 0 ? texel : static_cast<uint8_t>(std::min(255, p + texel));
        }
        u = S(U(u) + U(du));
        v = S(U(v) + U(dv));
    }
}

struct RefEdge {
    int32_t x, u, v, dx, du, dv;
    void Step() {
        x = S(U(x) + U(dx));
        u = S(U(u) + U(du));
        v = S(U(v) + U(dv));
    }
};

RefEdge MakeRefEdge(const RefVertex& from, int32_t k, int32_t ddx, int32_t ddu, int32_t ddv) {
    return RefEdge{S(U(from.x) << 16), S(U(from.u) << 16), S(U(from.v) << 16),
                   S(U(k) * U(ddx)),    S(U(k) * U(ddu)),    S(U(k) * U(ddv))};
}

int32_t Minus(int32_t a, int32_t b) { return S(U(a) - U(b)); }

void RefFill(RefVertex a, RefVertex b, RefVertex c, const uint8_t* texture, uint8_t* canvas, int32_t mode) {
    if (b.y < a.y) std::swap(a, b);
    if (c.y < b.y) std::swap(b, c);
    if (a.y > b.y) std::swap(a, b);
    RefVertex s;
    if (a.y == c.y) {
        s = c;
    } else {
        const int32_t d = Minus(b.y, a.y), e = Minus(c.y, a.y);
        s.x = S(U(a.x) + U(Div(S(U(d) * U(Minus(c.x, a.x))), e)));
        s.y = b.y;
        s.u = S(U(a.u) + U(Div(S(U(Minus(c.u, a.u)) * U(d)), e)));
        s.v = S(U(a.v) + U(Div(S(U(Minus(c.v, a.v)) * U(d)), e)));
    }
    const RefVertex l = s.x < b.x ? s : b;
    const RefVertex r = s.x < b.x ? b : s;
    const int32_t m = l.y;
    {
        const int32_t k = m == a.y ? 65536 : RefNearest(65536.0 / Minus(m, a.y));
        RefEdge le = MakeRefEdge(a, k, Minus(l.x, a.x), Minus(l.u, a.u), Minus(l.v, a.v));
        RefEdge re = MakeRefEdge(a, k, Minus(r.x, a.x), Minus(r.u, a.u), Minus(r.v, a.v));
        for (int64_t y = a.y; y <= m; ++y) {
            if (y >= 0 && y < kCanvasHeight)  // no pixel of any other row passes the Canvas test
                RefSpan(static_cast<int32_t>(y), le.x, le.u, le.v, re.x, re.u, re.v, texture, canvas, mode);
            le.Step();
            re.Step();
        }
    }
    {
        const int32_t k = m == c.y ? 65536 : RefNearest(65536.0 / Minus(m, c.y));
        RefEdge le = MakeRefEdge(c, k, Minus(c.x, l.x), Minus(c.u, l.u), Minus(c.v, l.v));
        RefEdge re = MakeRefEdge(c, k, Minus(c.x, r.x), Minus(c.u, r.u), Minus(c.v, r.v));
        for (int64_t y = c.y; y >= m; --y) {
            if (y >= 0 && y < kCanvasHeight)
                RefSpan(static_cast<int32_t>(y), le.x, le.u, le.v, re.x, re.u, re.v, texture, canvas, mode);
            le.Step();
            re.Step();
        }
    }
}

Image NoisyTexture(std::mt19937& rng) {
    Image t(65536);
    for (auto& x : t) x = static_cast<uint8_t>(rng() & 255);
    return t;
}

// True when the triangle changed the Canvas at all.
bool CompareTriangle(const RefVertex (&p)[3], const uint8_t* texture, int32_t mode, uint8_t fill, const char* what,
                     int n) {
    Image fast(kCanvasBytes, fill), slow(kCanvasBytes, fill);
    DrawTexturedTriangle(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[0].u, p[0].v, p[1].u, p[1].v, p[2].u,
                         p[2].v, texture, fast.data(), mode);
    RefFill(p[0], p[1], p[2], texture, slow.data(), mode);
    EXPECT_EQ(FirstDifference(fast, slow), "same") << what << " " << n << ": (" << p[0].x << "," << p[0].y << ") (" << p[1].x << ","
                          << p[1].y << ") (" << p[2].x << "," << p[2].y << ") uv (" << p[0].u << "," << p[0].v
                          << ") (" << p[1].u << "," << p[1].v << ") (" << p[2].u << "," << p[2].v << ") mode " << mode;
    return fast != Image(kCanvasBytes, fill);
}

TEST(ReferenceTriangles, RandomTrianglesInAndAroundTheCanvasMatch) {
    std::mt19937 rng(5301);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Image texture = NoisyTexture(rng);
    int drawn = 0;
    for (int n = 0; n < 1500; ++n) {
        RefVertex p[3];
        const int kind = pick(0, 3);
        for (auto& q : p) {
            if (kind == 0) {  // small, anywhere near the Canvas, often sharing rows or columns
                q.x = pick(-40, 680);
                q.y = pick(-40, 320);
            } else {
                q.x = pick(-300, 940);
                q.y = pick(-200, 480);
            }
            q.u = pick(0, 3) == 0 ? pick(-100000, 100000) : pick(-300, 600);
            q.v = pick(0, 3) == 0 ? pick(-100000, 100000) : pick(-300, 600);
        }
        if (kind == 0 && pick(0, 2) == 0) p[1].y = p[pick(0, 1) * 2].y;  // flat tops and bottoms
        if (kind == 0 && pick(0, 4) == 0) p[2].x = p[0].x;
        if (kind == 0) {
            p[1].x = p[0].x + (p[1].x - p[0].x) / 8;
            p[1].y = p[0].y + (p[1].y - p[0].y) / 8;
            p[2].x = p[0].x + (p[2].x - p[0].x) / 8;
            p[2].y = p[0].y + (p[2].y - p[0].y) / 8;
        }
        drawn += CompareTriangle(p, texture.data(), pick(0, 1) == 0 ? 0 : pick(1, 9),
                                 static_cast<uint8_t>(pick(0, 255)), "random", n);
    }
    EXPECT_GT(drawn, 1000);  // most of them show on the Canvas
}

TEST(ReferenceTriangles, FarCornersWrappedEdgesAndHugeTexelCoordinatesMatch) {
    // Corners beyond +-32767 make x << 16 wrap; texel coordinates near the ends of the
    // 32-bit range make the products wrap. The tuned filler jumps over the rows and
    // columns outside the Canvas, the reference walks every one of them.
    std::mt19937 rng(77);
    const Image texture = NoisyTexture(rng);
    const RefVertex cases[][3] = {
        {{-40000, -30000, 0, 0}, {41000, 100, 255, 9}, {300, 31000, 17, 250}},
        {{33000, 140, INT32_MAX, INT32_MIN}, {-33000, 130, INT32_MIN, INT32_MAX}, {320, 150, 5, 5}},
        {{-70000, 10, 1, 2}, {70000, 20, 3, 4}, {0, 270, 5, 6}},
        {{320, -50000, 0, 0}, {330, 50000, 1000000, -1000000}, {-20000, 140, 7, 7}},
        {{10, 5, 2000000000, -2000000000}, {600, 7, -2000000000, 2000000000}, {300, 275, 123456789, -987654321}},
        {{-5, -5, 0, 0}, {645, -4, 255, 0}, {-6, 285, 0, 255}},
        {{320, 140, 0, 0}, {321, 140, 200, 0}, {320, 141, 0, 200}},  // spans 1 or 2 units of 16.16 wide
        {{100, 100, 3, 3}, {100, 100, 4, 4}, {100, 100, 5, 5}},
        // Row 101 spans 1 (then 2) units of 16.16 across a column boundary, with a texel difference.
        {{300, 100, 5, 9}, {299, 50100, 5 - 3 * 65536, 9}, {300, 60000, 5, 9}},
        {{300, 100, 5, 9}, {298, 100100, 5 - 65536, 9}, {300, 120000, 5, 9}},
    };
    int n = 0, drawn = 0;
    for (const auto& p : cases) {
        drawn += CompareTriangle(p, texture.data(), 0, 50, "far", n);
        CompareTriangle(p, texture.data(), 3, 50, "far", n);
        ++n;
    }
    EXPECT_GE(drawn, 6);  // (the first one wraps its edges into nothing on the Canvas)
}

// ---- rounding -----------------------------------------------------------------------------------

TEST(ReferenceRounding, MatchesNearbyintOverRandomAndBoundaryValues) {
    std::mt19937_64 rng(1);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) {
        const int64_t whole = static_cast<int64_t>(rng() % 8589934592ull) - 4294967296ll;
        values.push_back(static_cast<double>(whole) + 0.5);  // exact halves
        values.push_back(static_cast<double>(whole) + std::ldexp(static_cast<double>(rng() >> 11), -53));
        uint64_t bits = rng();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    for (double edge : {2147483647.0, 2147483647.5, -2147483648.0, -2147483648.5, 2147483646.5, -2147483647.5,
                        4503599627370496.0, 4503599627370497.0, 6755399441055744.0, -6755399441055744.0, 1e308,
                        -1e308, 5e-324, -5e-324, 0.49999999999999994, -0.49999999999999994}) {
        values.push_back(edge);
        values.push_back(std::nextafter(edge, INFINITY));
        values.push_back(std::nextafter(edge, -INFINITY));
    }
    values.push_back(INFINITY);
    values.push_back(-INFINITY);
    values.push_back(NAN);
    for (double v : values) ASSERT_EQ(NearestInt32(v), RefNearest(v)) << v;
}

// ---- face sort -----------------------------------------------------------------------------------

// The quicksort exactly as described: pivot at the middle position, both scans stop at
// equal keys, recursion on the left part and iteration on the right.
void RefSort(int32_t lo, int32_t hi, DrawOrderEntry* order) {
    auto key = [order](int32_t p) { return order[order[p].index].key; };
    for (;;) {
        int32_t i = lo, j = hi;
        const int32_t pivot = key((lo + hi) / 2);
        do {
            while (key(i) < pivot) ++i;
            while (pivot < key(j)) --j;
            if (i <= j) {
                std::swap(order[i].index, order[j].index);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) RefSort(lo, j, order);
        if (!(i < hi)) return;
        lo = i;
    }
}

TEST(ReferenceSort, SameOrderOfEqualKeysAsTheLiteralQuicksort) {
    std::mt19937 rng(99);
    for (int n = 0; n < 400; ++n) {
        const int32_t faces = 1 + static_cast<int32_t>(rng() % 300);
        const int32_t spread = 1 + static_cast<int32_t>(rng() % 50);
        Mesh m{};
        m.VertexCount = 1;
        m.FaceCount = faces;
        AllocateMesh(&m);
        std::vector<DrawOrderEntry> slow(faces);
        for (int32_t j = 0; j < faces; ++j) {
            // Entries hold a starting permutation that is not the identity, as a sorted frame leaves them.
            m.DrawOrder[j] = DrawOrderEntry{(j * 7 + n) % faces, static_cast<int32_t>(rng() % spread) - spread / 2};
        }
        // Only a permutation is valid as index fields.
        std::vector<bool> used(faces, false);
        for (int32_t j = 0; j < faces; ++j) {
            int32_t idx = m.DrawOrder[j].index;
            while (used[idx]) idx = (idx + 1) % faces;
            used[idx] = true;
            m.DrawOrder[j].index = idx;
        }
        for (int32_t j = 0; j < faces; ++j) slow[j] = m.DrawOrder[j];
        const int32_t lo = faces > 4 ? static_cast<int32_t>(rng() % 3) : 0;
        SortFaces(lo, faces - 1, &m);
        RefSort(lo, faces - 1, slow.data());
        for (int32_t j = 0; j < faces; ++j) {
            ASSERT_EQ(m.DrawOrder[j].index, slow[j].index) << "case " << n << " position " << j;
            ASSERT_EQ(m.DrawOrder[j].key, slow[j].key);
        }
        FreeMesh(&m);
    }
}

}  // namespace
