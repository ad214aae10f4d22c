// The flash measurement: every verdict of its made-up clips (rates, sizes, the
// darker-state and swing limits, red strobes and equal-luminance red, fine
// texture, a sweep, a grating in motion), the large screen's smaller field, and
// what it reports for a second over.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tools/flashmeter/flash_meter.h"

namespace {

TEST(FlashMeter, EveryMadeUpClipGetsItsVerdict) {
    for (const FlashCase& c : FlashSelfTestCases()) {
        bool general = false, red = false;
        FlashMeasureCase(c, kUsualField, &general, &red);
        EXPECT_EQ(general, c.general_over) << c.name;
        EXPECT_EQ(red, c.red_over) << c.name;
    }
}

// A square of 80x90 pixels (7200) flashing at 5 Hz: under a quarter of the usual
// field (8520 pixels), over a quarter of the large screen's (6348).
TEST(FlashMeter, TheLargeScreensFieldIsSmaller) {
    const FlashCase square = {"80x90 at 5 Hz", false, false, [](int f, uint32_t* p) {
                                  std::fill(p, p + kFlashPictureWidth * kFlashPictureHeight, 0u);
                                  for (int y = 200; y < 290; ++y)
                                      std::fill(p + y * kFlashPictureWidth + 280, p + y * kFlashPictureWidth + 360,
                                                f % 12 < 6 ? 0xFFFFFFu : 0u);
                              }};
    bool general = true, red = true;
    FlashMeasureCase(square, kUsualField, &general, &red);
    EXPECT_FALSE(general);
    FlashMeasureCase(square, kLargeScreenField, &general, &red);
    EXPECT_TRUE(general);
    EXPECT_FALSE(red);
}

// A whole-picture strobe at 5 Hz from SceneTime 1500 to 2500 and nothing else:
// seven transitions (a stretch over) span 1500..2100 ms, so every stretch over
// starts in second 1, covers the whole field and holds four or five flashes at
// a place.
TEST(FlashMeter, ReportsTheSecondsTheAreaAndTheCount) {
    FlashMeter m;
    FlashMeterStart(m, kUsualField, 60);
    std::vector<uint32_t> pixels(size_t(kFlashPictureWidth) * kFlashPictureHeight);
    for (int f = 0; f < 240; ++f) {
        const int32_t t = f * 1000 / 60;
        const bool on = t >= 1500 && t < 2500 && (f % 12) < 6;
        std::fill(pixels.begin(), pixels.end(), on ? 0xFFFFFFu : 0u);
        FlashMeterAddFrame(m, pixels.data(), t);
    }
    ASSERT_FALSE(m.over_general.empty());
    EXPECT_TRUE(m.over_red.empty());
    ASSERT_EQ(m.over_general.size(), 1u);
    EXPECT_EQ(m.over_general.front().second, 1);
    for (const FlashSecond& s : m.over_general) {
        EXPECT_DOUBLE_EQ(s.area, 1.0);
        EXPECT_GE(s.most_flashes, 4);
        EXPECT_LE(s.most_flashes, 5);
    }
}

}  // namespace
