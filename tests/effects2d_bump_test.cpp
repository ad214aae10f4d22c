// Bump mapping: where the light lands over a flat height image, lookups that
// leave the texture, the untouched frame, and how a step in the heights shifts
// the lookups of its neighbours.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/display.h"
#include "effects2d/bump_map.h"
#include "render3d/content3d.h"
#include "render3d/sprites.h"

namespace {

constexpr int kW = kCanvasWidth;
constexpr int kH = kCanvasHeight;

class BumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Content3D.TextureBank[1];
        light_.assign(65536, 0);
        Content3D.TextureBank[1] = light_.data();
        source_.assign(kW * kH, 90);
        destination_.assign(kW * kH, 77);
    }
    void TearDown() override { Content3D.TextureBank[1] = saved_; }

    uint8_t At(int x, int y) const { return destination_[y * kW + x]; }

    uint8_t* saved_ = nullptr;
    std::vector<uint8_t> light_, source_, destination_;
};

using BumpRoutine = void (*)(int32_t, int32_t, const uint8_t*, uint8_t*);

// The plain per-pixel formulas with explicit range tests, in 64 bits.
void ReferenceBump(bool negative, int64_t lx, int64_t ly, const uint8_t* s, const uint8_t* light, uint8_t* d) {
    for (int y = 1; y < kH - 1; ++y) {
        for (int x = 1; x < kW - 1; ++x) {
            const int i = y * kW + x;
            const int64_t h = int64_t(s[i - 1]) - s[i + 1];
            const int64_t w = int64_t(s[i - kW]) - s[i + kW];
            int64_t u, v;
            if (negative) {
                u = h + (x >> 1) - lx - 32;
                v = w + (y >> 1) - ly + 64;
            } else {
                u = (h >> 1) + (x >> 2) - lx + 64;
                v = (w >> 1) + (y >> 2) - ly + 96;
            }
            const bool inside = u >= 0 && u <= 255 && v >= 0 && v <= 255;
            if (negative)
                d[i] = inside ? uint8_t(255 - light[v * 256 + u]) : 255;
            else
                d[i] = inside ? light[v * 256 + u] : 0;
        }
    }
}

TEST_F(BumpTest, FlatSourceShowsTheCentreTexelMagnified) {
    light_[127 * 256 + 127] = 200;
    struct Case {
        BumpRoutine routine;
        int32_t lx, ly;
        int left, top, scale;   // block of picture pixels showing texel (127, 127)
        uint8_t inside, other;  // their value, and every other inner pixel's
    } cases[] = {
        {BumpMapNegative, 0, 0, 318, 126, 2, 55, 255},
        {BumpMapNegative, 5, -3, 328, 120, 2, 55, 255},
        {BumpMapNegative, -100, 50, 118, 226, 2, 55, 255},
        {BumpMap, 0, 0, 252, 124, 4, 200, 0},
        {BumpMap, 7, -20, 280, 44, 4, 200, 0},
        {BumpMap, -60, 30, 12, 244, 4, 200, 0},
    };
    for (const Case& k : cases) {
        destination_.assign(kW * kH, 77);
        k.routine(k.lx, k.ly, source_.data(), destination_.data());
        int marked = 0;
        for (int y = 1; y < kH - 1; ++y) {
            for (int x = 1; x < kW - 1; ++x) {
                const bool in = x >= k.left && x < k.left + k.scale && y >= k.top && y < k.top + k.scale;
                if (in) ++marked;
                ASSERT_EQ(At(x, y), in ? k.inside : k.other) << x << "," << y << " lx=" << k.lx << " ly=" << k.ly;
            }
        }
        EXPECT_EQ(marked, k.scale * k.scale);
    }
}

TEST_F(BumpTest, FarLightFillsTheInsideAndNeverTouchesTheFrame) {
    for (int i = 0; i < 65536; ++i) light_[i] = static_cast<uint8_t>(i * 7 + 3);
    for (int i = 0; i < kW * kH; ++i) source_[i] = static_cast<uint8_t>(i * 13);
    struct Case {
        BumpRoutine routine;
        int32_t lx, ly;
        uint8_t fill;
    } cases[] = {
        {BumpMapNegative, 1000, 0, 255},
        {BumpMap, 1000, 0, 0},
        {BumpMapNegative, 0, -1000, 255},
        {BumpMap, -1000, 0, 0},
        {BumpMap, INT32_MIN, INT32_MAX, 0},
        {BumpMapNegative, INT32_MAX, INT32_MIN, 255},
    };
    for (const Case& k : cases) {
        destination_.assign(kW * kH, 77);
        k.routine(k.lx, k.ly, source_.data(), destination_.data());
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const bool frame = x == 0 || y == 0 || x == kW - 1 || y == kH - 1;
                ASSERT_EQ(At(x, y), frame ? 77 : k.fill) << x << "," << y << " lx=" << k.lx;
            }
        }
    }
    // The frame also keeps its value when the light lands everywhere.
    destination_.assign(kW * kH, 77);
    BumpMap(0, 0, source_.data(), destination_.data());
    for (int x = 0; x < kW; ++x) EXPECT_TRUE(At(x, 0) == 77 && At(x, kH - 1) == 77) << x;
    for (int y = 0; y < kH; ++y) EXPECT_TRUE(At(0, y) == 77 && At(kW - 1, y) == 77) << y;
}

// The branch-free lookup against the plain formulas: random heights (smooth and
// rough), a random texture, and light offsets that put the texture's edges inside
// the picture, far outside, and at the 32-bit extremes.
TEST_F(BumpTest, BranchFreeLookupMatchesThePlainFormulas) {
    uint32_t seed = 5;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (uint8_t& t : light_) t = uint8_t(next());
    const int32_t offsets[][2] = {{0, 0},       {-150, -60},  {150, 60},        {-260, 0},   {0, -200},
                                  {300, 300},   {-1, 1},      {64, -96},        {-128, 30},  {999999, 0},
                                  {0, -999999}, {INT32_MIN, 0}, {0, INT32_MAX}, {INT32_MAX, INT32_MIN}};
    std::vector<uint8_t> expected(kW * kH);
    for (int picture = 0; picture < 3; ++picture) {
        for (int i = 0; i < kW * kH; ++i) {
            const int x = i % kW, y = i / kW;
            source_[i] = picture == 0   ? uint8_t(next())
                         : picture == 1 ? uint8_t(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07))
                                        : uint8_t((x / 40 + y / 30) % 2 ? 255 : 0);
        }
        for (const auto& o : offsets) {
            for (bool negative : {true, false}) {
                destination_.assign(kW * kH, 77);
                expected.assign(kW * kH, 77);
                (negative ? BumpMapNegative : BumpMap)(o[0], o[1], source_.data(), destination_.data());
                ReferenceBump(negative, o[0], o[1], source_.data(), light_.data(), expected.data());
                ASSERT_EQ(destination_, expected)
                    << "picture " << picture << " lx=" << o[0] << " ly=" << o[1] << " negative=" << negative;
            }
        }
    }
}

// A vertical edge at column 300 (heights 0 left of it, step right of it) with a
// texture whose texel is its own column u: the result reads u back directly.
TEST_F(BumpTest, HorizontalStepShiftsTheTwoNeighbouringColumns) {
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) light_[v * 256 + u] = static_cast<uint8_t>(u);
    struct Case {
        int step;
        // u read at columns 298, 299, 300, 301
        int negative[4];
        int plain[4];
    } cases[] = {
        {20, {117, 97, 98, 118}, {138, 128, 129, 139}},
        {21, {117, 96, 97, 118}, {138, 127, 128, 139}},    // -21 >> 1 = -11
        {-21, {117, 138, 139, 118}, {138, 148, 149, 139}},  // 21 >> 1 = 10
    };
    for (const Case& k : cases) {
        const int low = k.step > 0 ? 0 : -k.step;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) source_[y * kW + x] = static_cast<uint8_t>(x < 300 ? low : low + k.step);
        BumpMapNegative(0, 0, source_.data(), destination_.data());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(255 - At(298 + i, 100), k.negative[i]) << k.step << " col " << 298 + i;
        BumpMap(0, 0, source_.data(), destination_.data());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(At(298 + i, 100), k.plain[i]) << k.step << " col " << 298 + i;
    }
}

// A horizontal edge at row 100 (heights 0 above, 21 from row 100 down) with a
// texture whose texel is its own row v.
TEST_F(BumpTest, VerticalStepShiftsTheTwoNeighbouringRows) {
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) light_[v * 256 + u] = static_cast<uint8_t>(v);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) source_[y * kW + x] = static_cast<uint8_t>(y < 100 ? 0 : 21);
    BumpMapNegative(0, 10, source_.data(), destination_.data());
    const int negative[4] = {49 + 54, 49 + 54 - 21, 50 + 54 - 21, 50 + 54};  // rows 98..101
    for (int i = 0; i < 4; ++i) EXPECT_EQ(255 - At(320, 98 + i), negative[i]) << "row " << 98 + i;
    BumpMap(0, 10, source_.data(), destination_.data());
    const int plain[4] = {24 + 86, 24 + 86 - 11, 25 + 86 - 11, 25 + 86};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(At(320, 98 + i), plain[i]) << "row " << 98 + i;
}

}  // namespace
