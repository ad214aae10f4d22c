// Values kept as floats stay rounded in every build type. At 2238 and 79754 ms
// a corner of the rotating figure lies exactly on a half once rounded to float
// (560.5; 469.5 and 128.5), so its pixel rounds to the even side; read back
// unrounded it would round the other way and move about a thousand pixel values.
// The expected pictures are those of the plain -O0 build.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "clock_fixture.h"
#include "core/exact_math.h"
#include "display/display.h"
#include "effects2d/line_figures.h"
#include "render3d/content3d.h"
#include "render3d/fixed_math.h"
#include "render3d/sprites.h"

namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

struct Point {
    float x, y;
};

// The figure's chain of corners, written as the figure writes it: each step from
// the float corner before, its two coordinates computed side by side.
Point Along(Point base, double length, double angle) {
    double s, c;
    ExactSinCos(angle, &s, &c);
    return {KeepFloat(static_cast<double>(base.x) + length * c), KeepFloat(static_cast<double>(base.y) + length * s)};
}

TEST(ExactFloats, TheFiguresCornersAreRoundedToFloatBeforeTheirPixels) {
    struct Case {
        int32_t t;
        float p1x, p1y, p2x, p2y;          // the second and third corners as floats
        int32_t px1x, px1y, px2x, px2y;    // their pixels (halves to even)
    } cases[] = {
        {2238, 569.15863f, 138.500031f, 560.5f, 28.841341f, 569, 139, 560, 29},
        {79754, 469.5f, 154.405945f, 576.405945f, 128.5f, 470, 154, 576, 128},
    };
    for (const Case& c : cases) {
        volatile int32_t time = c.t;  // keeps the compiler from working the corners out beforehand
        const double a = static_cast<double>(time) * 0.0006666666666666666;
        const Point p0 = Along(Point{510.0f, 88.0f}, 55.0, a);
        const Point p1 = Along(p0, 55.0, a - 1.570796327);
        const Point p2 = Along(p1, 110.0, a - 3.141592654);
        EXPECT_EQ(p1.x, c.p1x) << c.t;
        EXPECT_EQ(p1.y, c.p1y) << c.t;
        EXPECT_EQ(p2.x, c.p2x) << c.t;
        EXPECT_EQ(p2.y, c.p2y) << c.t;
        EXPECT_EQ(NearestInt32(p1.x), c.px1x) << c.t;
        EXPECT_EQ(NearestInt32(p1.y), c.px1y) << c.t;
        EXPECT_EQ(NearestInt32(p2.x), c.px2x) << c.t;
        EXPECT_EQ(NearestInt32(p2.y), c.px2y) << c.t;
    }
}

TEST(ExactFloats, KeepFloatRoundsToNearestEven) {
    // 2^24 + 1 lies halfway between two floats: the even one is 2^24.
    EXPECT_EQ(KeepFloat(16777217.0), 16777216.0f);
    EXPECT_EQ(KeepFloat(16777219.0), 16777220.0f);
    EXPECT_EQ(static_cast<double>(KeepFloat(0.1)), static_cast<double>(0.1f));
    EXPECT_EQ(KeepFloat(-469.49999648040216), -469.5f);
}

class FigureOnZeroCanvas : public ClockTest {
protected:
    void SetUp() override {
        for (int e = 0; e < 5; ++e) {
            saved_[e] = Content3D.TextureBank[e];
            bank_[e].assign(kBitmapBytes, 0);
            Content3D.TextureBank[e] = bank_[e].data();
        }
        GenerateTextures();
    }
    void TearDown() override {
        for (int e = 0; e < 5; ++e) Content3D.TextureBank[e] = saved_[e];
    }
    uint8_t* saved_[5] = {};
    std::vector<uint8_t> bank_[5];
};

TEST_F(FigureOnZeroCanvas, TheCornerOnAHalfGivesTheReferencePicture) {
    struct Pixel {
        int x, y, value;  // the unrounded corner would give another value here
    };
    struct Case {
        int32_t t;
        uint64_t hash;  // FNV-1a of the 640x280 Canvas
        Pixel pixels[3];
    } cases[] = {
        {2238, 0xc47c3f7cff9737c1ull, {{509, 35, 19}, {524, 37, 16}, {522, 38, 43}}},
        {79754, 0x64b5b115d58c4735ull, {{558, 83, 105}, {556, 91, 156}, {555, 92, 186}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> canvas(kCanvasBytes, 0);
        SetSceneTime(c.t);
        DrawRotatingFigure(canvas.data());
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(int{canvas[p.y * kCanvasWidth + p.x]}, p.value) << c.t << " at " << p.x << "," << p.y;
        EXPECT_EQ(Fnv1a(canvas), c.hash) << c.t;
    }
}

}  // namespace
