// The picture's fit into a window or a screen: the largest whole factor pixel
// for pixel, then the smallest smooth step to fill it with the aspect kept.
#include <gtest/gtest.h>

#include "platform/scaling.h"

namespace {

TEST(Scaling, WholeFactorFirstThenTheSmallestSmoothStep) {
    const struct {
        int output_width, output_height;
        bool smooth;
        PlatScaling expected;
    } cases[] = {
        {640, 480, false, {0, 0, 640, 480, 1, false}},        // as it is
        {1280, 960, false, {0, 0, 1280, 960, 2, false}},      // pixel for pixel, twice
        {1280, 1024, false, {0, 32, 1280, 960, 2, false}},    // bars above and below
        {1920, 1080, false, {240, 0, 1440, 1080, 2, true}},   // 2x, then 1280x960 to 1440x1080
        {3840, 2160, false, {480, 0, 2880, 2160, 4, true}},   // 4x, then 2560x1920 to 2880x2160
        {1024, 768, false, {0, 0, 1024, 768, 1, true}},       // less than twice: one smooth step
        {2560, 1440, false, {320, 0, 1920, 1440, 3, false}},  // exactly three times
        {320, 200, false, {26, 0, 267, 200, 1, true}},        // smaller than the picture
        {1920, 1080, true, {240, 0, 1440, 1080, 1, true}},    // the smooth look: one linear step
        {1280, 960, true, {0, 0, 1280, 960, 1, true}},
        {640, 480, true, {0, 0, 640, 480, 1, false}},
        {0, 480, false, {0, 0, 0, 0, 1, false}},              // a minimised window: nothing to draw
    };
    for (const auto& c : cases) {
        const PlatScaling s = PlatFitPicture(c.output_width, c.output_height, 640, 480, c.smooth);
        const PlatScaling& e = c.expected;
        EXPECT_EQ(s.x, e.x) << c.output_width << "x" << c.output_height << (c.smooth ? " smooth" : "");
        EXPECT_EQ(s.y, e.y) << c.output_width << "x" << c.output_height;
        EXPECT_EQ(s.width, e.width) << c.output_width << "x" << c.output_height;
        EXPECT_EQ(s.height, e.height) << c.output_width << "x" << c.output_height;
        EXPECT_EQ(s.factor, e.factor) << c.output_width << "x" << c.output_height;
        EXPECT_EQ(s.smooth_step, e.smooth_step) << c.output_width << "x" << c.output_height;
    }
}

}  // namespace
