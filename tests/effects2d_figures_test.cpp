// The spinning ray fans and the rotating figure at their telling points, drawn
// with the real glow lines and triangle filler.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clock_fixture.h"
#include "display/display.h"
#include "effects2d/line_figures.h"
#include "render3d/content3d.h"
#include "render3d/sprites.h"

namespace {

constexpr int kW = kCanvasWidth;
constexpr int kH = kCanvasHeight;

class FigureTest : public ClockTest {
protected:
    void SetUp() override {
        saved_texture_ = Content3D.TextureBank[4];
        texture_.assign(65536, 100);
        Content3D.TextureBank[4] = texture_.data();
        canvas_.assign(kW * kH, 0);
    }
    void TearDown() override {
        Content3D.TextureBank[4] = saved_texture_;
    }
    int At(int x, int y) const { return canvas_[y * kW + x]; }

    // Sum and centre of mass of column x over rows first..last.
    void ColumnMass(int x, int first, int last, int* sum, double* centre) const {
        *sum = 0;
        double moment = 0;
        for (int y = first; y <= last; ++y) {
            *sum += At(x, y);
            moment += static_cast<double>(At(x, y)) * y;
        }
        *centre = *sum ? moment / *sum : 0.0;
    }

    uint8_t* saved_texture_ = nullptr;
    std::vector<uint8_t> texture_, canvas_;
};

TEST_F(FigureTest, RaysAtTimeZeroCoincideAndTheFirstEndsClippedAtTheRight) {
    SetSceneTime(0);
    DrawSpinningRays(canvas_.data());
    // Ray a = 0 of both fans runs from (320, 140) to (720, 140), cut at column 638
    // (near the centre the neighbouring rays add to it).
    for (int x = 340; x <= 637; ++x) ASSERT_EQ(At(x, 140), 254) << x;
    EXPECT_EQ(At(638, 140), 0);
    EXPECT_EQ(At(600, 139), 0);
    EXPECT_EQ(At(600, 141), 0);
    // Every ray starts at the centre: both fans' 48 start pixels pile up there.
    EXPECT_EQ(At(320, 140), 255);
}

TEST_F(FigureTest, TheFansTurnOppositeWaysMirroredAboutTheCentreRow) {
    struct Case {
        int32_t t;
        int column, low_first, low_last;  // a window of that column that only the a = 0 rays cross
    } cases[] = {
        {1000, 600, 180, 200},  // 10 units each way: rows 140 +- 49
        {2000, 450, 182, 195},  // 20 units: rows 140 +- 47
        {-1000, 600, 180, 200}, // before the start the fans have swapped sides
    };
    for (const Case& k : cases) {
        SetSceneTime(k.t);
        canvas_.assign(kW * kH, 0);
        DrawSpinningRays(canvas_.data());
        int low_sum = 0, high_sum = 0;
        double low_centre = 0, high_centre = 0;
        ColumnMass(k.column, k.low_first, k.low_last, &low_sum, &low_centre);
        ColumnMass(k.column, 280 - k.low_last, 280 - k.low_first, &high_sum, &high_centre);
        EXPECT_EQ(low_sum, 127) << k.t;
        EXPECT_EQ(high_sum, 127) << k.t;
        EXPECT_NEAR(low_centre + high_centre, 280.0, 0.05) << k.t;
        const double expected = 140.0 + (k.column - 320) * std::tan(std::fabs(k.t) * 0.01 * 0.017458100558659217);
        EXPECT_NEAR(low_centre, expected, 1.0) << k.t;
    }
}

TEST_F(FigureTest, FigureAtTimeZeroStandsOnItsHorizontalSide) {
    SetSceneTime(0);
    DrawRotatingFigure(canvas_.data());
    // The rectangle P0 (565, 88), P1 (565, 33), P2 (455, 33), P3 (455, 88) holds the texture.
    EXPECT_EQ(At(500, 60), 100);
    EXPECT_EQ(At(460, 40), 100);
    EXPECT_EQ(At(560, 80), 100);
    EXPECT_EQ(At(500, 20), 0);
    EXPECT_EQ(At(600, 60), 0);
    EXPECT_EQ(At(420, 60), 0);
    // The triangle P3, Q (510, 143), P0 below it is outlined, not filled.
    EXPECT_EQ(At(480, 113), 127);
    EXPECT_EQ(At(540, 113), 127);
    EXPECT_EQ(At(510, 113), 0);
    // Q starts two lines; the tail runs straight down from Q to the bottom edge.
    EXPECT_EQ(At(510, 143), 254);
    for (int y = 144; y <= 277; ++y) ASSERT_EQ(At(510, y), 127) << y;
    EXPECT_EQ(At(510, 278), 0);
    EXPECT_EQ(At(509, 200), 0);
    EXPECT_EQ(At(511, 200), 0);
}

TEST_F(FigureTest, FigureAQuarterTurnLaterPointsItsTailLeft) {
    // 2356 ms is a = 1.5707 rad: P0 (510, 143) below the centre, the side P0-P3 upright
    // through it, Q left of it at (455, 88) and the tail along row 88.
    SetSceneTime(2356);
    DrawRotatingFigure(canvas_.data());
    for (int x = 1; x <= 454; ++x) ASSERT_EQ(At(x, 88), 127) << x;
    EXPECT_EQ(At(200, 87), 0);
    EXPECT_EQ(At(200, 89), 0);
    // The rectangle now spans columns 510..565 and rows 33..143.
    EXPECT_EQ(At(540, 100), 100);
    EXPECT_EQ(At(540, 200), 0);
    EXPECT_EQ(At(590, 100), 0);
    EXPECT_EQ(At(480, 100), 0);
}

}  // namespace
