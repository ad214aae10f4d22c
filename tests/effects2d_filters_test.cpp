// Box blurs against a direct window sum, the wave blur's per-row radius, the
// blend's clamped factor and the saturating picture operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "clock_fixture.h"
#include "core/exact_math.h"
#include "display/display.h"
#include "effects2d/filters.h"

namespace {

constexpr int W = kCanvasWidth, H = kCanvasHeight, N = kCanvasBytes;

std::vector<uint8_t> Noise(uint32_t seed) {
    std::vector<uint8_t> v(N);
    for (uint8_t& p : v) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t(seed >> 23);
    }
    return v;
}

// (k * S) >> 16 with S the sum of samples x - R + 1 .. x + R, indices clamped.
uint8_t DirectBlur(const uint8_t* line, int n, int step, int64_t r, int x) {
    const int64_t k = 65536 / (2 * r);
    int64_t sum = 0;
    for (int64_t i = x - r + 1; i <= x + r; ++i) sum += line[std::clamp<int64_t>(i, 0, n - 1) * step];
    return uint8_t((k * sum) >> 16);
}

// The plain box blur of one line of n samples (step apart): the window sum starts
// as R copies of sample 0 plus samples 0..R-1, then for each x loses s(x - R) and
// gains s(x + R), every read clamped to the line. 64-bit sums, so any narrowing in
// the tuned routines shows. With k = 0 (R > 32768) every output is 0 whatever S is.
void ReferenceBlurLine(const uint8_t* line, int n, int step, int64_t r, uint8_t* out, int out_step) {
    const int64_t k = 65536 / (2 * r);
    auto s = [&](int64_t i) { return int64_t(line[std::clamp<int64_t>(i, 0, n - 1) * step]); };
    if (k == 0) {
        for (int x = 0; x < n; ++x) out[x * out_step] = 0;
        return;
    }
    int64_t sum = r * s(0);
    for (int64_t i = 0; i < r; ++i) sum += s(i);
    for (int x = 0; x < n; ++x) {
        sum += s(x + r) - s(x - r);
        out[x * out_step] = uint8_t((k * sum) >> 16);
    }
}

std::vector<uint8_t> ReferenceBlur(bool rows, int64_t r, const std::vector<uint8_t>& src) {
    if (r < 1) return src;
    std::vector<uint8_t> out(N);
    if (rows)
        for (int y = 0; y < H; ++y) ReferenceBlurLine(&src[y * W], W, 1, r, &out[y * W], 1);
    else
        for (int x = 0; x < W; ++x) ReferenceBlurLine(&src[x], H, W, r, &out[x], W);
    return out;
}

// Pictures that stress the spans and the sums: noise, flat white (largest sums),
// bright edges around black, sparse spikes, and stripes.
std::vector<std::vector<uint8_t>> StressImages() {
    std::vector<std::vector<uint8_t>> images;
    images.push_back(Noise(11));
    images.emplace_back(N, 255);
    std::vector<uint8_t> edges(N, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x == 0 || y == 0) edges[y * W + x] = 255;
            else if (x == W - 1 || y == H - 1) edges[y * W + x] = 200;
    images.push_back(edges);
    std::vector<uint8_t> spikes = Noise(12);
    for (uint8_t& p : spikes) p = p > 250 ? 255 : 0;
    images.push_back(spikes);
    std::vector<uint8_t> stripes(N);
    for (int i = 0; i < N; ++i) stripes[i] = uint8_t(((i % W) / 3 + (i / W) / 5) % 2 ? 255 : 1);
    images.push_back(stripes);
    return images;
}

TEST(BoxBlur, RadiusBelowOneCopies) {
    const std::vector<uint8_t> src = Noise(1);
    for (int r : {0, -1, -5000}) {
        std::vector<uint8_t> rows(N, 7), cols(N, 7);
        BoxBlurRows(r, src.data(), rows.data());
        BoxBlurColumns(r, src.data(), cols.data());
        EXPECT_EQ(rows, src) << r;
        EXPECT_EQ(cols, src) << r;
    }
}

TEST(BoxBlur, MatchesDirectWindowSumsForSmallAndHugeRadii) {
    const std::vector<uint8_t> src = Noise(2);
    std::vector<uint8_t> rows(N), cols(N);
    for (int r : {1, 2, 3, 7, 279, 280, 639, 640, 641, 3000, 5000, 40000}) {
        BoxBlurRows(r, src.data(), rows.data());
        BoxBlurColumns(r, src.data(), cols.data());
        for (int y : {0, 1, 140, 278, 279})
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(rows[y * W + x], DirectBlur(&src[y * W], W, 1, r, x)) << "rows R=" << r << " " << x << "," << y;
        for (int x : {0, 1, 320, 638, 639})
            for (int y = 0; y < H; ++y)
                ASSERT_EQ(cols[y * W + x], DirectBlur(&src[x], H, W, r, y)) << "cols R=" << r << " " << x << "," << y;
    }
}

TEST(BoxBlur, FlatImagesAndASinglePixel) {
    struct Case {
        int radius;
        uint8_t flat, expected;
    } cases[] = {{1, 255, 255}, {2, 255, 255}, {2, 77, 77}, {3, 255, 254}, {4, 200, 200},
                   // k = 65536 div 10000 = 6 instead of 6.55: flat images lose about 9%
                   {5000, 255, 233}};
    std::vector<uint8_t> out(N);
    for (const Case& c : cases) {
        const std::vector<uint8_t> flat(N, c.flat);
        BoxBlurRows(c.radius, flat.data(), out.data());
        EXPECT_EQ(out, std::vector<uint8_t>(N, c.expected)) << "rows R=" << c.radius;
        BoxBlurColumns(c.radius, flat.data(), out.data());
        EXPECT_EQ(out, std::vector<uint8_t>(N, c.expected)) << "cols R=" << c.radius;
    }
    // R = 1 averages a pixel with its right neighbour: a white dot spreads one column left.
    std::vector<uint8_t> dot(N, 0);
    dot[5 * W + 100] = 255;
    BoxBlurRows(1, dot.data(), out.data());
    EXPECT_EQ(out[5 * W + 99], 127);
    EXPECT_EQ(out[5 * W + 100], 127);
    EXPECT_EQ(out[5 * W + 98], 0);
    EXPECT_EQ(out[5 * W + 101], 0);
}

TEST(BoxBlur, HugeRadiusIsSetByTheEdgePixels) {
    // Every row: left edge 200, right edge 100, the middle 0. With R = 5000 almost the
    // whole window repeats the two edge pixels, so each output is near k * 2R * 150 >> 16
    // (k = 6), falling slowly from 131 at the left to 125 at the right.
    std::vector<uint8_t> src(N, 0), out(N);
    for (int y = 0; y < H; ++y) {
        src[y * W] = 200;
        src[y * W + W - 1] = 100;
    }
    BoxBlurRows(5000, src.data(), out.data());
    EXPECT_EQ(out[0], 131);
    EXPECT_EQ(out[W - 1], 125);
    for (int i = 1; i < N; ++i) {
        if (i % W != 0) {
            ASSERT_LE(out[i], out[i - 1]) << i;
        }
        ASSERT_EQ(out[i], out[i % W]) << i;
    }
}

// The tuned blurs (clamp-free spans, 32-bit sums, all column sums at once) against
// the plain running sum, over whole images: radii around the image sizes, the
// thousands of the closing scene, the end of the reciprocal (32768/32769) and far
// beyond, plus random radii.
TEST(BoxBlur, TunedLoopsMatchThePlainRunningSumEverywhere) {
    const std::vector<std::vector<uint8_t>> images = StressImages();
    std::vector<int64_t> radii = {1,    2,    3,    4,    5,    7,    8,     13,    139,   140,   141,   278,
                                  279,  280,  281,  282,  319,  320,  321,   559,   560,   561,   638,   639,
                                  640,  641,  642,  1279, 1280, 1281, 2047,  3000,  4095,  4096,  5000,  9999,
                                  16384, 32767, 32768, 32769, 65536, 1000000, INT32_MAX};
    uint32_t seed = 99;
    for (int i = 0; i < 12; ++i) {
        seed = seed * 1103515245u + 12345u;
        radii.push_back(1 + int64_t(seed >> 8) % (i < 8 ? 1400 : 40000));
    }
    std::vector<uint8_t> rows(N), cols(N);
    for (size_t i = 0; i < radii.size(); ++i) {
        const int64_t r = radii[i];
        // The slow reference costs R per line: radii past 2000 take noise and flat
        // white (the largest sums) in turn.
        const size_t from = r > 2000 ? i % 2 : 0, to = r > 2000 ? from + 1 : images.size();
        for (size_t m = from; m < to; ++m) {
            BoxBlurRows(int32_t(r), images[m].data(), rows.data());
            BoxBlurColumns(int32_t(r), images[m].data(), cols.data());
            ASSERT_EQ(rows, ReferenceBlur(true, r, images[m])) << "rows R=" << r << " picture " << m;
            ASSERT_EQ(cols, ReferenceBlur(false, r, images[m])) << "cols R=" << r << " picture " << m;
        }
    }
}

// The shared line blur also runs down a column (step 640, 280 samples).
TEST(BoxBlur, LineBlurAlongAColumnMatchesThePlainRunningSum) {
    const std::vector<std::vector<uint8_t>> images = StressImages();
    uint8_t out[H], expected[H];
    for (int64_t r : {1, 2, 139, 140, 141, 279, 280, 281, 5000, 32768, 32769}) {
        for (const std::vector<uint8_t>& image : images) {
            for (int x : {0, 1, 317, 639}) {
                BoxBlurLine(&image[x], H, W, int32_t(r), out);
                ReferenceBlurLine(&image[x], H, W, r, expected, 1);
                ASSERT_EQ(std::vector<uint8_t>(out, out + H), std::vector<uint8_t>(expected, expected + H))
                    << "R=" << r << " column " << x;
            }
        }
    }
}

using WaveBlurTest = ClockTest;

TEST_F(WaveBlurTest, EachRowUsesItsOwnRadius) {
    const std::vector<uint8_t> src = Noise(3);
    std::vector<uint8_t> out(N);
    struct Case {
        int32_t time, strength;
    } cases[] = {{-300, 61}, {5000, 43}, {17800, 0}, {19999, -6}, {-299, 61}};
    for (const Case& c : cases) {
        SetSceneTime(c.time);
        WaveBlur(c.strength, src.data(), out.data());
        for (int y = 0; y < H; ++y) {
            const double a1 = double(c.time / 20 + y) * 0.08771929824561403;
            const double a2 = double(c.time / 27 - y) * 0.05847953216374269;
            const double d = c.strength;
            const int r = std::max(1, int(std::nearbyint(d * ExactSin(a1) + d * ExactCos(a2) + d)));
            for (int x = 0; x < W; x += 7)
                ASSERT_EQ(out[y * W + x], DirectBlur(&src[y * W], W, 1, r, x)) << c.time << " row " << y;
        }
    }
}

TEST(BlendImages, FactorIsClampedAndMayWriteIntoAnInput) {
    const std::vector<uint8_t> a = Noise(4), b = Noise(5);
    struct Case {
        int factor, used;
    } cases[] = {{-10, 0}, {0, 0}, {1, 1}, {128, 128}, {255, 255}, {256, 256}, {300, 256}};
    for (const Case& c : cases) {
        std::vector<uint8_t> out(N);
        BlendImages(c.factor, a.data(), b.data(), out.data());
        for (int i = 0; i < N; ++i)
            ASSERT_EQ(out[i], (a[i] * (256 - c.used) + b[i] * c.used) >> 8) << c.factor << " pixel " << i;
        std::vector<uint8_t> in_place = b;
        BlendImages(c.factor, a.data(), in_place.data(), in_place.data());
        EXPECT_EQ(in_place, out) << c.factor;
    }
    std::vector<uint8_t> out(N);
    BlendImages(0, a.data(), b.data(), out.data());
    EXPECT_EQ(out, a);
    BlendImages(256, a.data(), b.data(), out.data());
    EXPECT_EQ(out, b);
}

TEST(PictureOperations, DarkenTouchesRows90To199BrightenEverythingBothSaturate) {
    const std::vector<uint8_t> canvas = Noise(6), picture = Noise(7);
    std::vector<uint8_t> dark = canvas, bright = canvas;
    DarkenByImage(dark.data(), picture.data());
    BrightenByImage(bright.data(), picture.data());
    for (int i = 0; i < N; ++i) {
        const int y = i / W;
        const int expect_dark = (y >= 90 && y <= 199) ? std::max(0, canvas[i] - picture[i]) : canvas[i];
        ASSERT_EQ(dark[i], expect_dark) << i;
        ASSERT_EQ(bright[i], std::min(255, canvas[i] + picture[i])) << i;
    }
}

}  // namespace
