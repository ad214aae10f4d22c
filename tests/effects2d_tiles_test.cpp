// The tile grid (reset, scroll steps, catch-up, sprite size over time, the cell
// pattern window, the stored pattern file) and the twinkle field's bursts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clock_fixture.h"
#include "display/display.h"
#include "effects2d/content2d.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/image_store.h"
#include "effects2d/tile_grid.h"
#include "effects2d/twinkle.h"
#include "render3d/content3d.h"
#include "render3d/sprites.h"

namespace {

constexpr int kW = kCanvasWidth;
constexpr int kH = kCanvasHeight;

// Flat sprite bitmaps of known values in TextureBank entries 2..4, a 640x280
// canvas, and the shared state saved and restored around each test.
class SpriteFieldTest : public ClockTest {
protected:
    void SetUp() override {
        for (int e = 0; e < 3; ++e) {
            saved_bank_[e] = Content3D.TextureBank[e + 2];
            bitmaps_[e].assign(65536, kBitmapValue[e]);
            Content3D.TextureBank[e + 2] = bitmaps_[e].data();
        }
        saved_random_ = Effects2D.RandomState;
        ASSERT_TRUE(LoadTilePattern());
        std::memcpy(saved_pattern_, Content2D.TilePattern, kGridCells);
        canvas_.assign(kW * kH, 0);
    }
    void TearDown() override {
        for (int e = 0; e < 3; ++e) Content3D.TextureBank[e + 2] = saved_bank_[e];
        Effects2D.RandomState = saved_random_;
        std::memcpy(Content2D.TilePattern, saved_pattern_, kGridCells);
        Effects2D.TileGridWasReset = false;
        Effects2D.TwinkleSeeded = false;
    }

    // A grid that needs no steps at time t, holding only the given cells.
    void PrepareGrid(int32_t t, uint8_t fill) {
        SetSceneTime(t);
        std::memset(Effects2D.TileGrid, fill, kGridCells);
        Effects2D.TileGridWasReset = true;
        Effects2D.TileStepClock = static_cast<float>(t);
    }

    // Columns of row y whose value differs from background: count and first.
    int ChangedRun(int y, uint8_t background, int* first) const {
        int count = 0;
        *first = -1;
        for (int x = 0; x < kW; ++x) {
            if (canvas_[y * kW + x] != background) {
                if (*first < 0) *first = x;
                ++count;
            }
        }
        return count;
    }

    bool CanvasIs(uint8_t value) const {
        for (uint8_t p : canvas_)
            if (p != value) return false;
        return true;
    }

    static constexpr uint8_t kBitmapValue[3] = {250, 255, 128};  // entries 2, 3, 4
    std::vector<uint8_t> bitmaps_[3];
    uint8_t* saved_bank_[3] = {};
    RandomStateRecord saved_random_{};
    uint8_t saved_pattern_[kGridCells] = {};
    std::vector<uint8_t> canvas_;
};

// The state after n more draws from a copy of the generator.
RandomStateRecord AdvancedBy(RandomStateRecord state, int n) {
    const RandomStateRecord keep = Effects2D.RandomState;
    Effects2D.RandomState = state;
    for (int i = 0; i < n; ++i) NextRandom();
    const RandomStateRecord result = Effects2D.RandomState;
    Effects2D.RandomState = keep;
    return result;
}

bool SameState(const RandomStateRecord& a, const RandomStateRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(GridGeometry, RowCentresRoundHalvesToEven) {
    const int32_t expected[18] = {7, 22, 38, 54, 69, 84, 100, 116, 131, 146, 162, 178, 193, 208, 224, 240, 255, 270};
    for (int r = 0; r < 18; ++r) EXPECT_EQ(GridCellY(r), expected[r]) << r;
    EXPECT_EQ(GridCellX(0), 7);
    EXPECT_EQ(GridCellX(39), 631);
}

TEST_F(SpriteFieldTest, FirstCallResetsTheGridAndDrawsNothing) {
    SetSceneTime(5000);
    Effects2D.TileGridWasReset = false;
    std::memset(Effects2D.TileGrid, 0, kGridCells);
    const RandomStateRecord before = Effects2D.RandomState;
    canvas_.assign(kW * kH, 200);
    DrawTileGrid(canvas_.data(), 0);
    for (int i = 0; i < kGridCells; ++i) ASSERT_EQ(Effects2D.TileGrid[i], 5) << i;
    EXPECT_EQ(Effects2D.TileStepClock, 5000.0f);
    EXPECT_TRUE(Effects2D.TileGridWasReset);
    EXPECT_TRUE(SameState(Effects2D.RandomState, before));
    EXPECT_TRUE(CanvasIs(200));
}

TEST_F(SpriteFieldTest, CatchUpRunsEveryMissedStepAtOnce) {
    struct Case {
        int32_t reset_at, draw_at;
        int steps, draws_per_step;
    } cases[] = {
        {50000, 51000, 100, 2},  // mode 0 returns before drawing here
        {50000, 50005, 1, 2},    // a step is due as soon as t passes the clock
        {40940, 66000, 2506, 2},
        {100000, 100500, 50, 4},
        {88000, 88100, 10, 3},
        {95000, 95100, 10, 4},
        {85990, 86000, 1, 2},  // the extra draws start only after 86000 and 94000 ms
        {85991, 86001, 1, 3},
        {93990, 94000, 1, 3},
        {93991, 94001, 1, 4},
    };
    for (const Case& k : cases) {
        SetSceneTime(k.reset_at);
        ResetTileGrid();
        const RandomStateRecord before = Effects2D.RandomState;
        SetSceneTime(k.draw_at);
        DrawTileGrid(canvas_.data(), 1);
        EXPECT_EQ(Effects2D.TileStepClock, static_cast<float>(k.reset_at + 10 * k.steps)) << k.draw_at;
        EXPECT_TRUE(SameState(Effects2D.RandomState, AdvancedBy(before, k.steps * k.draws_per_step))) << k.draw_at;
        // A second call at the same time has nothing to catch up.
        const RandomStateRecord after = Effects2D.RandomState;
        DrawTileGrid(canvas_.data(), 1);
        EXPECT_TRUE(SameState(Effects2D.RandomState, after)) << k.draw_at;
    }
}

// The step clock is a 32-bit float compared exactly with the integer time: past
// 2^24 ms the float can no longer hold every millisecond, but a time one past the
// clock is still later than it. Past 2^28 ms a 10 ms step no longer moves the
// float at all; the catch-up then ends instead of spinning for ever.
TEST_F(SpriteFieldTest, StepClockComparesExactlyAndAStuckClockEndsTheCatchUp) {
    struct Case {
        int32_t reset_at, draw_at;
        int steps;
        float clock_after;
    } cases[] = {
        {16777216, 16777217, 1, 16777226.0f},
        {16777216, 16777216, 0, 16777216.0f},
        {16777216, 16777227, 2, 16777236.0f},
        {33554432, 33554433, 1, 33554440.0f},  // float spacing 4: +10 lands on +8
        {268435456, 268435461, 1, 268435456.0f},
    };
    for (const Case& k : cases) {
        SetSceneTime(k.reset_at);
        ResetTileGrid();
        const RandomStateRecord before = Effects2D.RandomState;
        SetSceneTime(k.draw_at);
        DrawTileGrid(canvas_.data(), 1);
        EXPECT_EQ(Effects2D.TileStepClock, k.clock_after) << k.draw_at;
        EXPECT_TRUE(SameState(Effects2D.RandomState, AdvancedBy(before, 4 * k.steps))) << k.draw_at;
    }
}

TEST_F(SpriteFieldTest, OneScrollStepMovesOneRandomRowRight) {
    const int32_t times[] = {1000, 90000, 96000, 99000, 99001};
    for (int32_t t : times) {
        SetSceneTime(t);
        for (int i = 0; i < kGridCells; ++i) Effects2D.TileGrid[i] = static_cast<uint8_t>(10 + i % kGridStride);
        const RandomStateRecord before = Effects2D.RandomState;
        const int row = NextRandom() % 19;
        Effects2D.RandomState = before;
        ScrollTileRow();
        for (int r = 0; r < kGridRows; ++r) {
            for (int c = 0; c < kGridStride; ++c) {
                const uint8_t cell = Effects2D.TileGrid[r * kGridStride + c];
                if (r != row) {
                    ASSERT_EQ(cell, 10 + c) << t << " row " << r;
                } else if (c > 0) {
                    ASSERT_EQ(cell, 10 + c - 1) << t << " col " << c;
                }
            }
        }
        const uint8_t fed = Effects2D.TileGrid[row * kGridStride];
        if (t > 99000) {
            EXPECT_EQ(fed, 5);
        } else if (t > 94000) {
            EXPECT_LT(fed, 5);
        } else if (t > 86000) {
            EXPECT_LT(fed, 3);
        } else {
            EXPECT_LT(fed, 100 - t / 200 + 4);
        }
    }
}

TEST_F(SpriteFieldTest, LongRunsFillOrEmptyTheRows) {
    // Between 86000 and 94000 every new cell is a sprite; after 99000 the rows only empty out.
    SetSceneTime(80000);
    ResetTileGrid();
    SetSceneTime(93000);  // 1300 steps, all at 93000 ms: every row is fed more than 43 times
    DrawTileGrid(canvas_.data(), 1);
    for (int i = 0; i < kGridCells; ++i) ASSERT_LT(Effects2D.TileGrid[i], 3) << i;
    SetSceneTime(99010);
    Effects2D.TileStepClock = 99010.0f;
    SetSceneTime(120000);
    DrawTileGrid(canvas_.data(), 1);
    for (int i = 0; i < kGridCells; ++i) ASSERT_EQ(Effects2D.TileGrid[i], 5) << i;
}

TEST_F(SpriteFieldTest, ModeZeroSpriteSizeFollowsTime) {
    // One soft-disc cell at row 8, column 20 (centre 327, 131) on a white canvas;
    // a single-cell pattern for the times that show the pattern.
    std::memset(Content2D.TilePattern, 3, kGridCells);
    Content2D.TilePattern[8 * kGridStride + 20] = 2;
    struct Case {
        int32_t t;
        int width;  // drawn square side, 0 if nothing is drawn
    } cases[] = {
        {-300, 14},   {17000, 14}, {18000, 64},  {19999, 464},  // 15, then swelling to 465
        {20000, 210}, {21800, 78}, {23600, 18},  {30000, 18},   {40000, 18},
        {40160, 14},  {40600, 4},  {40699, 2},   {40700, 0},    {40740, 0},    {40741, 0},
        {65000, 0},   {65001, 14}, {82000, 14},
    };
    for (const Case& k : cases) {
        PrepareGrid(k.t, 5);
        Effects2D.TileGrid[8 * kGridStride + 20] = 2;
        canvas_.assign(kW * kH, 255);
        DrawTileGrid(canvas_.data(), 0);
        int first = 0;
        const int count = ChangedRun(131, 255, &first);
        EXPECT_EQ(count, k.width) << "t=" << k.t;
        if (count > 0) {
            EXPECT_EQ(first, 327 - k.width / 2) << "t=" << k.t;
            EXPECT_EQ(canvas_[131 * kW + 327], 255 - ((128 * 255) >> 8)) << "t=" << k.t;
        }
    }
}

TEST_F(SpriteFieldTest, ModesOneAndTwoUseFixedSizesAndStopTogether) {
    struct Case {
        int32_t t;
        int32_t mode;
        uint8_t background, centre;
        int width;
    } cases[] = {
        {70000, 1, 0, (128 * 127) >> 8, 14},
        {40740, 1, 0, (128 * 127) >> 8, 14},
        {40741, 1, 0, 0, 0},
        {65000, 1, 0, 0, 0},
        {90000, 2, 255, 255 - ((128 * 63) >> 8), 24},
        {40741, 2, 255, 255, 0},
        {90000, 7, 255, 255 - ((128 * 63) >> 8), 24},
    };
    for (const Case& k : cases) {
        PrepareGrid(k.t, 5);
        Effects2D.TileGrid[8 * kGridStride + 20] = 2;
        canvas_.assign(kW * kH, k.background);
        DrawTileGrid(canvas_.data(), k.mode);
        int first = 0;
        EXPECT_EQ(ChangedRun(131, k.background, &first), k.width) << k.t << " mode " << k.mode;
        EXPECT_EQ(canvas_[131 * kW + 327], k.centre) << k.t << " mode " << k.mode;
    }
}

TEST_F(SpriteFieldTest, CellValuesPickTheirSpriteAndHiddenCellsNeverDraw) {
    // Row 18 and columns 40..42 are never drawn, even at the largest size (465 at 19999 ms).
    PrepareGrid(19999, 5);
    for (int c = 0; c < kGridStride; ++c) Effects2D.TileGrid[18 * kGridStride + c] = 0;
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 40; c < kGridStride; ++c) Effects2D.TileGrid[r * kGridStride + c] = 0;
    canvas_.assign(kW * kH, 255);
    DrawTileGrid(canvas_.data(), 0);
    EXPECT_TRUE(CanvasIs(255));
    // Values 0..2 draw entries 2..4; 3, 4, 5 draw nothing.
    PrepareGrid(70000, 5);
    for (int v = 0; v < 6; ++v) Effects2D.TileGrid[2 * kGridStride + 3 * v] = static_cast<uint8_t>(v);
    canvas_.assign(kW * kH, 0);
    DrawTileGrid(canvas_.data(), 1);
    for (int v = 0; v < 6; ++v) {
        const uint8_t expected = v < 3 ? static_cast<uint8_t>((kBitmapValue[v] * 127) >> 8) : 0;
        EXPECT_EQ(canvas_[GridCellY(2) * kW + GridCellX(3 * v)], expected) << v;
    }
    int lit = 0;
    for (uint8_t p : canvas_) lit += p != 0;
    EXPECT_EQ(lit, 3 * 14 * 14);
}

TEST_F(SpriteFieldTest, PatternReplacesTheGridOnlyBetween20And30Seconds) {
    for (int i = 0; i < kGridCells; ++i) Content2D.TilePattern[i] = static_cast<uint8_t>(i % 4);
    struct Case {
        int32_t t;
        bool copied;
    } cases[] = {{19999, false}, {20000, true}, {25000, true}, {29999, true}, {30000, false}};
    for (const Case& k : cases) {
        PrepareGrid(k.t, 5);
        DrawTileGrid(canvas_.data(), 0);
        EXPECT_EQ(std::memcmp(Effects2D.TileGrid, Content2D.TilePattern, kGridCells) == 0, k.copied) << k.t;
    }
    // Steps that ran before the copy leave no trace; from 30000 ms the pattern slides off.
    PrepareGrid(29000, 5);
    Effects2D.TileStepClock = 28000.0f;
    DrawTileGrid(canvas_.data(), 0);
    EXPECT_EQ(std::memcmp(Effects2D.TileGrid, Content2D.TilePattern, kGridCells), 0);
    SetSceneTime(30500);
    DrawTileGrid(canvas_.data(), 0);
    EXPECT_NE(std::memcmp(Effects2D.TileGrid, Content2D.TilePattern, kGridCells), 0);
}

TEST(TilePatternFile, StoredPatternIsAFigureInsideTheDrawnArea) {
    ASSERT_TRUE(LoadTilePattern());
    int kinds[4] = {};
    for (int r = 0; r < kGridRows; ++r) {
        for (int c = 0; c < kGridStride; ++c) {
            const uint8_t v = Content2D.TilePattern[r * kGridStride + c];
            ASSERT_LE(v, 3);
            ++kinds[v];
            if (r == 18 || c >= 40) {
                EXPECT_EQ(v, 3) << r << "," << c;
            }
        }
    }
    for (int v = 0; v < 3; ++v) EXPECT_GT(kinds[v], 5) << v;
    EXPECT_GT(kinds[2], 100);  // a solid body, not a scatter
}

TEST(TilePatternFile, ParserTakesExactlyNineteenLinesOf43Cells) {
    const std::string line(43, '.');
    std::string good;
    for (int r = 0; r < 19; ++r) good += line + "\n";
    uint8_t cells[kGridCells];
    EXPECT_TRUE(ParseTilePattern(good.data(), good.size(), cells));
    std::string mixed = good;
    mixed[0] = 'O';
    mixed[1] = 'o';
    mixed[2] = '#';
    mixed.insert(44 + 43, "\r");  // a CRLF line end is accepted
    ASSERT_TRUE(ParseTilePattern(mixed.data(), mixed.size(), cells));
    EXPECT_EQ(cells[0], 0);
    EXPECT_EQ(cells[1], 1);
    EXPECT_EQ(cells[2], 2);
    EXPECT_EQ(cells[3], 3);
    const std::string bad[] = {
        good.substr(0, good.size() - 1),                  // last newline missing
        good.substr(0, good.size() - 44),                 // 18 lines
        good + line + "\n",                               // 20 lines
        std::string(good).replace(10, 1, "x"),            // unknown cell
        std::string(good).replace(43, 1, "."),            // 44 cells on a line
        std::string(good).insert(0, "."),                 // shifted lines
    };
    for (const std::string& text : bad) EXPECT_FALSE(ParseTilePattern(text.data(), text.size(), cells));
}

TEST_F(SpriteFieldTest, SeedingDrawsThePhasesInIndexOrder) {
    SetSceneTime(82000);
    Effects2D.TwinkleSeeded = false;
    const RandomStateRecord before = Effects2D.RandomState;
    canvas_.assign(kW * kH, 0);
    DrawTwinkleField(canvas_.data());
    EXPECT_TRUE(Effects2D.TwinkleSeeded);
    EXPECT_EQ(Effects2D.TwinkleStartTime, 82000);
    RandomStateRecord check = Effects2D.RandomState;
    Effects2D.RandomState = before;
    for (int i = 0; i < kGridCells; ++i) ASSERT_EQ(Effects2D.TwinklePhases[i], NextRandom()) << i;
    EXPECT_TRUE(SameState(Effects2D.RandomState, check));
    // Seeded once: later calls draw no more numbers.
    SetSceneTime(90000);
    DrawTwinkleField(canvas_.data());
    EXPECT_TRUE(SameState(Effects2D.RandomState, check));
    EXPECT_EQ(Effects2D.TwinkleStartTime, 82000);
}

TEST_F(SpriteFieldTest, EachCellBurstsOnceEvery4096StepsOf10Ms) {
    // Only cell (5, 10) (centre 167, 84) is in its burst; the others sit at d = 300.
    // Flat sprites: entry 2 is 250, entry 3 is 255, entry 4 is 128.
    struct Case {
        int32_t phase, elapsed;
        int width;
        uint8_t centre;
    } cases[] = {
        {0, 0, 0, 0},                            // d = 0: size 0
        {1, 0, 0, 0},                            // d = 1: below 2 pixels
        {2, 0, 2, (128 * 253) >> 8},             // entry 4
        {4101, 0, 4, (250 * 250) >> 8},          // d = 5 behaves as 4; entry 2
        {100, 0, 100, (255 * 155) >> 8},         // entry 3
        {0, 1000, 100, (250 * 155) >> 8},        // d counts 10 ms steps
        {0, 1009, 100, (250 * 155) >> 8},
        {0, 409600 + 1000, 100, (250 * 155) >> 8},  // 40.96 s later, the same burst
        {3, 2500, 252, (250 * 2) >> 8},          // d = 253
        {0, 2550, 0, 0},                         // d = 255: over
        {4000, 1000, 4, (255 * 251) >> 8},       // d = 4100 mod 4096
    };
    for (const Case& k : cases) {
        for (int i = 0; i < kGridCells; ++i) Effects2D.TwinklePhases[i] = 4096 + 300 - (k.elapsed / 10) % 4096;
        Effects2D.TwinklePhases[5 * kGridStride + 10] = k.phase;
        Effects2D.TwinkleSeeded = true;
        Effects2D.TwinkleStartTime = 1000;
        SetSceneTime(1000 + k.elapsed);
        canvas_.assign(kW * kH, 0);
        DrawTwinkleField(canvas_.data());
        int first = 0;
        EXPECT_EQ(ChangedRun(84, 0, &first), k.width) << k.phase << " +" << k.elapsed;
        EXPECT_EQ(canvas_[84 * kW + 167], k.centre) << k.phase << " +" << k.elapsed;
    }
}

}  // namespace
