// The overlay's level and radius law at its telling distances, and the light and
// dark composites (shadow offset and order, ignored faint pixels, clamped rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/display.h"
#include "effects2d/content2d.h"
#include "effects2d/font.h"
#include "effects2d/image_store.h"
#include "effects2d/text_overlay.h"

namespace {

constexpr int W = kCanvasWidth, kCanvas = kCanvasBytes, kStrip = 45 * kCanvasWidth;

// Direct model of a composite: per strip pixel (blurred by direct window sums when
// R >= 1), main then shadow, in increasing order.
void ModelComposite(int radius, int row, const uint8_t* strip, std::vector<uint8_t>& canvas, bool light) {
    const int base = std::clamp(row, 0, 234) * W;
    auto apply = [&](int p, int v, bool add) {
        if (p >= kCanvas) return;
        canvas[size_t(p)] = uint8_t(add ? std::min(255, canvas[size_t(p)] + v) : std::max(0, canvas[size_t(p)] - v));
    };
    for (int i = 0; i < kStrip; ++i) {
        int v = strip[i];
        if (radius < 1) {
            if (v <= 1) continue;
            apply(base + i + 1282, v, !light);
            apply(base + i, v, light);
        } else {
            const int64_t k = 65536 / (2 * int64_t(radius));
            int64_t sum = 0;
            const int y = i / W, x = i % W;
            for (int j = x - radius + 1; j <= x + radius; ++j) sum += strip[y * W + std::clamp(j, 0, W - 1)];
            v = int((k * sum) >> 16);
            apply(base + i, v, light);
            apply(base + i + 1282, v, !light);
        }
    }
}

// The same composite with each strip row blurred by the plain running sum (R copies
// of the first pixel plus pixels 0..R-1, then one out and one in per x, reads
// clamped to the row), so that radii of any size stay cheap to check.
void ReferenceComposite(int radius, int row, const uint8_t* strip, std::vector<uint8_t>& canvas, bool light) {
    const int base = std::clamp(row, 0, 234) * W;
    auto apply = [&](int p, int v, bool add) {
        if (p >= kCanvas) return;
        canvas[size_t(p)] = uint8_t(add ? std::min(255, canvas[size_t(p)] + v) : std::max(0, canvas[size_t(p)] - v));
    };
    if (radius < 1) {
        for (int i = 0; i < kStrip; ++i) {
            if (strip[i] <= 1) continue;
            apply(base + i + 1282, strip[i], !light);
            apply(base + i, strip[i], light);
        }
        return;
    }
    const int64_t k = 65536 / (2 * int64_t(radius));
    for (int j = 0; j < 45; ++j) {
        auto s = [&](int64_t i) { return int64_t(strip[j * W + std::clamp<int64_t>(i, 0, W - 1)]); };
        int64_t sum = radius * s(0);
        for (int64_t i = 0; k > 0 && i < radius; ++i) sum += s(i);
        for (int x = 0; x < W; ++x) {
            sum += s(x + radius) - s(x - radius);
            const int g = int((k * sum) >> 16);
            apply(base + j * W + x, g, light);
            apply(base + j * W + x + 1282, g, !light);
        }
    }
}

std::vector<uint8_t> Ramp() {
    std::vector<uint8_t> canvas(kCanvas);
    for (int i = 0; i < kCanvas; ++i) canvas[size_t(i)] = uint8_t((i % W) / 3 + (i / W) / 4 + 20);
    return canvas;
}

class TextOverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AllocateImageBuffers();
        // Glyph 'a': 20 columns of full coverage over all 48 rows.
        std::vector<uint8_t> picture(64000, 0);
        picture[0] = picture[20] = 255;
        for (int r = 1; r <= 48; ++r)
            for (int c = 0; c < 20; ++c) picture[size_t(r * 320 + c)] = 15;
                BuildFont(picture.data(), "a", 50);
        for (TextEntry& e : Content2D.TextTable) e = TextEntry{0, 240, 100, 0, "*"};
        Content2D.TextTable[3] = TextEntry{50000, 100, 30, 0, "a"};
    }
};

TEST_F(TextOverlayTest, LevelAndRadiusFollowTheDistance) {
    struct Case {
        double distance;  // time - entry time
        int intensity;    // round(L); 0 when the entry is skipped
        int radius;       // round(a/6 - 300)
    } cases[] = {
        {0, 256, -300},     {1536, 256, -44},  {-1537, 256, -44}, {1600, 245, -33}, {1803, 212, 0},
        {-1803, 212, 0},    {1804, 211, 1},    {2400, 112, 100},  {3065, 1, 211},   {-3065, 1, 211},
        {3066, 0, 0},       {-3066, 0, 0},     {0.4, 256, -300},  {1803.5, 211, 1},  {90000, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> canvas = Ramp();
        std::fill(Content2D.TextStrip, Content2D.TextStrip + kCanvas, uint8_t(9));
        DrawTextOverlay(float(50000 + c.distance), canvas.data());
        if (c.intensity == 0) {
            EXPECT_EQ(Content2D.TextStrip[0], 9) << c.distance << ": a skipped entry does not touch the strip";
            EXPECT_EQ(canvas, Ramp()) << c.distance;
            continue;
        }
        const int value = (15 * c.intensity) >> 4;
        EXPECT_EQ(Content2D.TextStrip[30], value) << c.distance;
        EXPECT_EQ(Content2D.TextStrip[47 * W + 49], std::min(255, 9 + value)) << c.distance << ": rows 45..47 are drawn, not cleared";
        EXPECT_EQ(Content2D.TextStrip[29], 0) << c.distance;
        std::vector<uint8_t> strip(Content2D.TextStrip, Content2D.TextStrip + kStrip);
        std::vector<uint8_t> expected = Ramp();
        ModelComposite(c.radius, 100, strip.data(), expected, true);
        EXPECT_EQ(canvas, expected) << c.distance;
    }
}

TEST_F(TextOverlayTest, PlaceholderEntriesClearTheStripAndDrawNothing) {
    Content2D.TextTable[3] = TextEntry{0, 240, 100, 0, "*"};
    std::vector<uint8_t> canvas = Ramp();
    std::fill(Content2D.TextStrip, Content2D.TextStrip + kCanvas, uint8_t(9));
    DrawTextOverlay(100.0f, canvas.data());
    EXPECT_EQ(canvas, Ramp());
    EXPECT_TRUE(std::all_of(Content2D.TextStrip, Content2D.TextStrip + kStrip, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(Content2D.TextStrip[kStrip], 9);
}

TEST_F(TextOverlayTest, DarkStyleOverWhiteShowsDarkTextWithASaturatedLightShadow) {
    Content2D.TextTable[3].style = 1;
    std::vector<uint8_t> canvas(kCanvas, 255);
    DrawTextOverlay(50000.0f, canvas.data());
    const int p = 100 * W + 35;  // inside the glyph
    EXPECT_EQ(canvas[p], 255 - 240);
    EXPECT_EQ(canvas[100 * W + 29], 255);
    // Column 51 is shadow only (two columns right of the glyph's last column 49).
    EXPECT_EQ(canvas[110 * W + 51], 255);
}

TEST(CompositeText, UnblurredPathIgnoresFaintPixelsAndRunsInIncreasingOrder) {
    std::vector<uint8_t> strip(kCanvas, 0);
    strip[10] = 1;            // ignored
    strip[20] = 2;            // shown
    strip[40] = 90;           // its shadow falls on pixel 40 + 1282 ...
    strip[40 + 1282] = 50;    // ... which is drawn later: first darkened to 0, then lit
    std::vector<uint8_t> canvas(kCanvas, 0);
    CompositeTextLight(0, 0, strip.data(), canvas.data());
    EXPECT_EQ(canvas[10], 0);
    EXPECT_EQ(canvas[20], 2);
    EXPECT_EQ(canvas[40], 90);
    EXPECT_EQ(canvas[40 + 1282], 50);  // max(0, 0 - 90) + 50
    std::vector<uint8_t> expected(kCanvas, 0);
    ModelComposite(0, 0, strip.data(), expected, true);
    EXPECT_EQ(canvas, expected);
}

TEST(CompositeText, BlurredPathCountsFaintPixelsAndWritesEveryPixel) {
    std::vector<uint8_t> strip(kCanvas, 0);
    for (int x = 100; x < 110; ++x) strip[size_t(5 * W + x)] = 1;
    for (bool light : {true, false}) {
        std::vector<uint8_t> canvas = Ramp(), expected = Ramp();
        if (light)
            CompositeTextLight(1, 20, strip.data(), canvas.data());
        else
            CompositeTextDark(1, 20, strip.data(), canvas.data());
        ModelComposite(1, 20, strip.data(), expected, light);
        EXPECT_EQ(canvas, expected) << light;
        EXPECT_NE(canvas, Ramp()) << "strip values of 1 show when blurred";
    }
}

// The tuned composite (shared line blur, fused writes) against the plain one over
// random strips and canvases, at every row placement that matters and radii from
// the unblurred path through the image width to far beyond it.
TEST(CompositeText, MatchesThePlainCompositeForRandomStripsAndAnyRadius) {
    uint32_t seed = 17;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<uint8_t> strip(kCanvas, 0), canvas0(kCanvas);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kStrip; ++i) {
            const uint32_t r = next();
            // Mostly faint values 0..2 in the first pass, full range in the second.
            strip[size_t(i)] = uint8_t(pass == 0 ? r % 3 : r);
        }
        for (uint8_t& p : canvas0) p = uint8_t(next());
        for (int radius : {-300, 0, 1, 2, 3, 50, 211, 319, 320, 321, 639, 640, 641, 5000, 32768, 32769}) {
            for (int row : {-5, 0, 117, 233, 234, 240}) {
                for (bool light : {true, false}) {
                    std::vector<uint8_t> canvas = canvas0, expected = canvas0;
                    if (light)
                        CompositeTextLight(radius, row, strip.data(), canvas.data());
                    else
                        CompositeTextDark(radius, row, strip.data(), canvas.data());
                    ReferenceComposite(radius, row, strip.data(), expected, light);
                    ASSERT_EQ(canvas, expected) << "R=" << radius << " row " << row << " light " << light;
                }
            }
        }
    }
}

TEST(CompositeText, RowsAreClampedAndTheBottomShadowIsCut) {
    std::vector<uint8_t> strip(kCanvas, 0);
    for (int i = 0; i < kStrip; i += 7) strip[size_t(i)] = uint8_t(i % 251);
    for (int radius : {0, 3, 211}) {
        std::vector<uint8_t> at234 = Ramp(), at240 = Ramp(), expected = Ramp();
        CompositeTextLight(radius, 234, strip.data(), at234.data());
        CompositeTextLight(radius, 240, strip.data(), at240.data());
        EXPECT_EQ(at234, at240) << radius;
        ModelComposite(radius, 234, strip.data(), expected, true);
        EXPECT_EQ(at234, expected) << radius;
        std::vector<uint8_t> top = Ramp(), top_expected = Ramp();
        CompositeTextDark(radius, -50, strip.data(), top.data());
        ModelComposite(radius, 0, strip.data(), top_expected, false);
        EXPECT_EQ(top, top_expected) << radius;
    }
}

}  // namespace
