// Corner stamps and banner flashes at their cue edges (with catch-up and the
// spin rates), the block copy's clamping, the logo stamp and the shadow bars.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "clock_fixture.h"
#include "display/display.h"
#include "effects2d/content2d.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/image_store.h"
#include "effects2d/overlays.h"
#include "render3d/scene3d_state.h"
#include "shell/shell.h"

namespace {

constexpr int kW = kCanvasWidth;
constexpr int kH = kCanvasHeight;

// Synthetic stamps, banner and logo in place of the built-in pictures; the shared
// pointers, counters and clock are restored after each test.
class OverlayTest : public ClockTest {
protected:
    // Each stamp is a 64 by 64 block (4096 bytes) filled with its own value, and its last pixel
    // differs, so a misplaced or partial copy shows. The banner's first 51200 bytes hold two
    // 40-row halves of 25600 bytes each, with every seventh byte zero. The logo is read as rows of
    // 350 bytes.
    void SetUp() override {
        for (int k = 0; k < 4; ++k) {
            saved_stamps_[k] = Content2D.StampImages[k];
            stamps_[k].assign(4096, static_cast<uint8_t>(10 * (k + 1)));
            stamps_[k][0] = 0;  // zeros are copied too
            stamps_[k][4095] = static_cast<uint8_t>(200 + k);
            Content2D.StampImages[k] = stamps_[k].data();
        }
        saved_banner_ = Content2D.BannerImage;
        banner_.assign(kCanvasBytes, 255);
        for (int i = 0; i < 51200; ++i) banner_[i] = (i % 7 == 0) ? 0 : static_cast<uint8_t>(20 + (i * 31) % 200);
        Content2D.BannerImage = banner_.data();
        saved_logo_ = Content2D.LogoImage;
        logo_.assign(69102, 0);
        for (int i = 0; i < 69102; ++i) logo_[i] = static_cast<uint8_t>(i % 97);
        Content2D.LogoImage = logo_.data();
        saved_stamp_index_ = Effects2D.StampIndex;
        saved_banner_count_ = Effects2D.BannerCount;
        std::memcpy(saved_bars_, Content2D.ShadowBar, sizeof Content2D.ShadowBar);
        saved_random_ = Effects2D.RandomState;
        canvas_.assign(kW * kH, 100);
    }
    // The spin rates are not saved in SetUp; they are reset to zero here so later tests start from
    // still rates.
    void TearDown() override {
        for (int k = 0; k < 4; ++k) Content2D.StampImages[k] = saved_stamps_[k];
        Content2D.BannerImage = saved_banner_;
        Content2D.LogoImage = saved_logo_;
        Effects2D.StampIndex = saved_stamp_index_;
        Effects2D.BannerCount = saved_banner_count_;
        std::memcpy(Content2D.ShadowBar, saved_bars_, sizeof Content2D.ShadowBar);
        Effects2D.RandomState = saved_random_;
        Scene3D.SpinRateX = Scene3D.SpinRateY = Scene3D.SpinRateZ = 0;
    }

    uint8_t At(int x, int y) const { return canvas_[y * kW + x]; }

    // True if the canvas holds stamp k at (x, y) and the fill value elsewhere.
    bool OnlyStampAt(int k, int x0, int y0, uint8_t fill) const {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const bool in = x >= x0 && x < x0 + 64 && y >= y0 && y < y0 + 64;
                const uint8_t expected = in ? stamps_[k][(y - y0) * 64 + (x - x0)] : fill;
                if (At(x, y) != expected) return false;
            }
        }
        return true;
    }

    bool CanvasIs(uint8_t value) const {
        for (uint8_t p : canvas_)
            if (p != value) return false;
        return true;
    }

    // The banner half mixed at weight w over a canvas of fill value, at canvas row y.
    uint8_t Mixed(int half, int x, int row, int w, uint8_t fill) const {
        // Weight 0 gives the banner byte itself and 256 gives the fill, while a zero banner byte
        // keeps the fill. Example: b = 20, w = 100, fill 100 gives (20·156 + 100·100) >> 8 = 13120
        // >> 8 = 51.
        const uint8_t b = banner_[half * 25600 + row * kCanvasWidth + x];
        return b == 0 ? fill : static_cast<uint8_t>((b * (256 - w) + fill * w) >> 8);
    }

    // Checks rows 1..40 against half 0 at weight w0 and rows 239..278 against half 1
    // at weight w1 (-1: unchanged), everything else unchanged.
    void ExpectBands(int w0, int w1, uint8_t fill, const char* what) const {
        // The top band maps canvas row y to banner row y − 1 and the bottom band maps y to y −
        // 239. A negative weight means that band must equal the fill.
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                uint8_t expected = fill;
                if (y >= 1 && y <= 40 && w0 >= 0) expected = Mixed(0, x, y - 1, w0, fill);
                if (y >= 239 && y <= 278 && w1 >= 0) expected = Mixed(1, x, y - 239, w1, fill);
                ASSERT_EQ(At(x, y), expected) << what << " at " << x << "," << y;
            }
        }
    }

    std::vector<uint8_t> stamps_[4], banner_, logo_, canvas_;
    const uint8_t* saved_stamps_[4] = {};
    uint8_t* saved_banner_ = nullptr;
    uint8_t* saved_logo_ = nullptr;
    int32_t saved_stamp_index_ = 0, saved_banner_count_ = 0;
    ShadowBarRecord saved_bars_[kShadowBarCount] = {};
    RandomStateRecord saved_random_{};
};

// Banner entries 0 and 1 lie outside the ascending run, so the run is checked only from index 2 up
// to the 999999 end entry at index 43.
TEST(CueTables, AscendingWithTheirHistoryAndEndEntries) {
    EXPECT_EQ(StampCues[0], 81946);
    EXPECT_EQ(StampCues[59], 112700);
    for (int i = 1; i < kStampCueCount; ++i) EXPECT_LT(StampCues[i - 1], StampCues[i]) << i;
    EXPECT_EQ(BannerCues[0], 112700);
    EXPECT_EQ(BannerCues[1], 999999);
    EXPECT_EQ(BannerCues[2], 17951);
    EXPECT_EQ(BannerCues[42], 41020);
    EXPECT_EQ(BannerCues[43], 999999);
    for (int i = 3; i < kBannerCueEntries; ++i) EXPECT_LT(BannerCues[i - 1], BannerCues[i]) << i;
}

// The cases show the block's corner clamped into x 0..575 and y 0..215, with the extreme int32
// values clamping the same way as small overshoots.
TEST_F(OverlayTest, CopyBlockClampsIntoTheCanvas) {
    struct Case {
        int32_t x, y, at_x, at_y;
    } cases[] = {
        {100, 50, 100, 50}, {600, 100, 575, 100}, {10, -5, 10, 0}, {-30, 300, 0, 215}, {575, 215, 575, 215},
        {INT32_MIN, INT32_MAX, 0, 215},
    };
    for (const Case& k : cases) {
        canvas_.assign(kW * kH, 100);
        CopyBlock64(k.x, k.y, stamps_[2].data(), canvas_.data());
        EXPECT_TRUE(OnlyStampAt(2, k.at_x, k.at_y, 100)) << k.x << "," << k.y;
    }
}

// A cue counts as passed only once the time is strictly past it. Each call advances StampIndex by
// at most one, and the stamp drawn is (index − 1) % 4, placed top-left, top-right, bottom-right,
// then bottom-left. At 86000 the calls catch up one per frame until cue 85950 is passed and cue
// 86075 is not.
TEST_F(OverlayTest, CornerStampsAdvanceOneCuePerFrameClockwise) {
    struct Step {
        int32_t t;
        int32_t index;
        int stamp;  // -1: nothing drawn
    } steps[] = {
        {-300, 0, -1},   {81946, 0, -1},  // the cue itself is not yet passed
        {81947, 1, 0},   {82880, 1, 0},   {82881, 2, 1},
        {86000, 3, 2},   {86000, 4, 3},   {86000, 5, 0},   {86000, 6, 1},  // catching up, one per frame
        {86000, 7, 2},   {86000, 7, 2},   // 85950 passed, 86075 not yet
    };
    Effects2D.StampIndex = 0;
    const int32_t corner_x[4] = {0, 575, 575, 0}, corner_y[4] = {0, 0, 215, 215};
    for (const Step& s : steps) {
        SetSceneTime(s.t);
        canvas_.assign(kW * kH, 100);
        DrawCornerStamps(canvas_.data());
        EXPECT_EQ(Effects2D.StampIndex, s.index) << s.t;
        // Index 0 means no cue has passed yet, so the canvas must stay at its fill.
        if (s.stamp < 0) {
            EXPECT_TRUE(CanvasIs(100)) << s.t;
        } else {
            EXPECT_TRUE(OnlyStampAt(s.stamp, corner_x[s.stamp], corner_y[s.stamp], 100)) << s.t << " " << s.index;
        }
    }
}

// At or after time 112700 nothing is drawn, whether or not the index still advances. For example,
// index 3 still moves to 4 at 112700, but the canvas stays untouched.
TEST_F(OverlayTest, CornerStampsStopAtTheEnd) {
    struct Step {
        int32_t index_before, t, index_after;
    } steps[] = {{59, 112699, 59}, {59, 112700, 59}, {59, 112701, 60}, {60, 200000, 60}, {3, 112700, 4}};
    for (const Step& s : steps) {
        Effects2D.StampIndex = s.index_before;
        SetSceneTime(s.t);
        canvas_.assign(kW * kH, 100);
        DrawCornerStamps(canvas_.data());
        EXPECT_EQ(Effects2D.StampIndex, s.index_after) << s.t;
        if (s.t < 112700) {
            // The stamp shown before the end is the one for the last passed cue. For example,
            // index 59 gives k = 58 % 4 = 2, the bottom-right corner at (575, 215).
            const int k = (s.index_after - 1) % 4;
            EXPECT_TRUE(OnlyStampAt(k, k == 1 || k == 2 ? 575 : 0, k >= 2 ? 215 : 0, 100)) << s.t;
        } else {
            EXPECT_TRUE(CanvasIs(100)) << s.t;
        }
    }
}

// Once a banner cue is passed, X and Y get 45 and 50, and Z steps through 0, 60, −60 as the count
// goes 1, 2, 3. The canvas stays unchanged for every step, so the rates change while no banner is
// drawn.
TEST_F(OverlayTest, BannerCuesSetSpinRatesEvenBeforeTheBannerShows) {
    struct Step {
        int32_t t;
        int32_t count, spin_z;
    } steps[] = {
        {17951, 0, -1},  // not passed: rates untouched
        {17952, 1, 0},   {18889, 1, 0},   {18890, 2, 60},
        {25000, 3, -60}, {25000, 4, 0},   {25000, 5, 60},  // one cue per frame
        {30726, 6, -60},
    };
    Effects2D.BannerCount = 0;
    Scene3D.SpinRateX = Scene3D.SpinRateY = 0;
    // −1 is a sentinel that shows whether the first, unpassed cue left the rates alone.
    Scene3D.SpinRateZ = -1;
    for (const Step& s : steps) {
        SetSceneTime(s.t);
        DrawBannerFlashes(canvas_.data());
        EXPECT_EQ(Effects2D.BannerCount, s.count) << s.t;
        EXPECT_EQ(Scene3D.SpinRateZ, s.spin_z) << s.t;
        if (s.count > 0) {
            EXPECT_EQ(Scene3D.SpinRateX, 45);
            EXPECT_EQ(Scene3D.SpinRateY, 50);
        }
        EXPECT_TRUE(CanvasIs(100)) << s.t;
    }
}

// An even count after the advance picks the top half and an odd count the bottom half. The weight
// grows by one every 2 ms after that half's cue, so 201 ms gives 100, 511 ms gives 255, and 512 ms
// gives 256, which leaves the canvas as it was.
TEST_F(OverlayTest, BannerHalvesFlashOnTheirCueAndFade) {
    struct Case {
        int32_t count_before, t, count_after;
        int w0, w1;  // weight of the half in the top band, the bottom band (-1: untouched)
    } cases[] = {
        {21, 30726, 21, -1, -1},   // at the threshold nothing is drawn
        {21, 30727, 22, 0, -1},    // cue 30726 passed: the top half at full strength, the other long faded
        {22, 30927, 22, 100, -1},  // 200 ms on: weight 100
        {22, 31237, 22, 255, -1},
        {22, 31238, 22, -1, -1},   // 512 ms: weight 256 leaves the canvas as it was
        {22, 31726, 23, -1, 0},    // odd count: the bottom half flashes
        {28, 34899, 29, 64, 0},    // two cues close together: both halves visible
        {29, 34950, 29, 89, 26},
    };
    for (const Case& k : cases) {
        Effects2D.BannerCount = k.count_before;
        SetSceneTime(k.t);
        canvas_.assign(kW * kH, 100);
        DrawBannerFlashes(canvas_.data());
        EXPECT_EQ(Effects2D.BannerCount, k.count_after) << k.t;
        // Weight 256 would reproduce the fill anyway, so it is checked as "untouched".
        ExpectBands(k.w0 == 256 ? -1 : k.w0, k.w1, 100, "banner");
    }
}

// Even two million ms in, count 41 does not move past the 999999 entry. The spin rate and canvas
// stay unchanged.
TEST_F(OverlayTest, BannerEndMarkerIsNeverPassed) {
    Effects2D.BannerCount = 41;
    SetSceneTime(2000000);
    Scene3D.SpinRateZ = 7;
    canvas_.assign(kW * kH, 100);
    DrawBannerFlashes(canvas_.data());
    EXPECT_EQ(Effects2D.BannerCount, 41);
    EXPECT_EQ(Scene3D.SpinRateZ, 7);
    ExpectBands(-1, -1, 100, "long after the last cue");
}

// Negative halves are picked by parity too: −1 gives the bottom band and −2 gives the top band,
// unlike a plain C remainder.
TEST_F(OverlayTest, BlendHalfTakesTheHalfModuloTwo) {
    struct Case {
        int32_t half;
        int band;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {-1, 1}, {-2, 0}};
    for (const Case& k : cases) {
        canvas_.assign(kW * kH, 100);
        BlendBannerHalf(64, k.half, canvas_.data());
        ExpectBands(k.band == 0 ? 64 : -1, k.band == 1 ? 64 : -1, 100, "half");
    }
}

// The logo covers columns 290..639 and rows 41..237. Logo bytes go up to 96, so 200 + 96 overflows
// and must clamp to 255; the final check makes sure at least one pixel hit that clamp.
TEST_F(OverlayTest, LogoIsAddedSaturatingAtColumn290Row41) {
    canvas_.assign(kW * kH, 200);
    StampLogo(canvas_.data());
    int saturated = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint8_t expected = 200;
            if (y >= 41 && y < 41 + 197 && x >= 290) {
                const int sum = 200 + logo_[(y - 41) * 350 + (x - 290)];
                expected = static_cast<uint8_t>(sum > 255 ? 255 : sum);
                saturated += sum > 255;
            }
            ASSERT_EQ(At(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_GT(saturated, 0);
}

// Replaying the generator from the saved state shows each bar takes exactly three draws, in the
// order phase, period, width. The final state comparison fails if seeding drew any more or fewer.
TEST_F(OverlayTest, SeedingDrawsPhasePeriodWidthPerBar) {
    const RandomStateRecord before = Effects2D.RandomState;
    SeedShadowBars();
    const RandomStateRecord after = Effects2D.RandomState;
    Effects2D.RandomState = before;
    for (const ShadowBarRecord& bar : Content2D.ShadowBar) {
        EXPECT_EQ(bar.phase, static_cast<float>(NextRandom()));
        EXPECT_EQ(bar.period, static_cast<float>(NextRandom() % 3000 + 500));
        EXPECT_EQ(bar.width, NextRandom() % 8 + 1);
        EXPECT_GE(bar.period, 500.0f);
        EXPECT_LE(bar.period, 3499.0f);
        EXPECT_GE(bar.width, 1);
        EXPECT_LE(bar.width, 8);
    }
    EXPECT_EQ(std::memcmp(&Effects2D.RandomState, &after, sizeof after), 0);
}

// Halving shifts every pixel of one column right by one bit over all rows. Columns below 0 or at
// or past the width, including INT32_MIN, leave the canvas unchanged.
TEST_F(OverlayTest, HalveColumnOnlyInsideTheCanvas) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) canvas_[y * kW + x] = static_cast<uint8_t>(x + y);
    const std::vector<uint8_t> before = canvas_;
    HalveColumn(-1, canvas_.data());
    HalveColumn(kCanvasWidth, canvas_.data());
    HalveColumn(INT32_MIN, canvas_.data());
    EXPECT_EQ(canvas_, before);
    HalveColumn(0, canvas_.data());
    HalveColumn(639, canvas_.data());
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint8_t b = before[y * kW + x];
            ASSERT_EQ(At(x, y), (x == 0 || x == 639) ? b >> 1 : b) << x << "," << y;
        }
    }
}

// A bar's first column is 320 + 320·sin((time + phase)/period) as a whole column, and the bar
// covers `width` columns, cut at 639. For example, sin(1.4125) ≈ 0.9876 gives 636.0, so columns
// 636..639 are halved. A start of 640 halves nothing.
TEST_F(OverlayTest, ShadowBarsSweepSinusoidallyAndClipAtTheRight) {
    struct Case {
        int32_t t;
        float phase, period;
        int32_t width;
        int first, last;  // halved columns
    } cases[] = {
        {0, 0.0f, 1000.0f, 3, 320, 322},        // sin 0
        {1000, 0.0f, 2000.0f, 1, 473, 473},     // 320 + 320 sin 0.5 = 473.4
        {4712, 0.0f, 1000.0f, 8, 0, 7},         // sin(4.712) = -1
        {0, 1412.5f, 1000.0f, 8, 636, 639},     // 636..643, cut at 639
        {100, 1312.5f, 1000.0f, 8, 636, 639},   // the time adds to the phase
        {0, 1570.5f, 1000.0f, 5, 640, 639},     // x = 640: nothing
    };
    for (const Case& k : cases) {
        // Width 0 silences every other bar, so only bar 7 halves columns; 201 halved is 100.
        for (ShadowBarRecord& bar : Content2D.ShadowBar) bar = {0.0f, 1000.0f, 0};
        Content2D.ShadowBar[7] = {k.phase, k.period, k.width};
        SetSceneTime(k.t);
        canvas_.assign(kW * kH, 201);
        DrawShadowBars(canvas_.data());
        // Sampling every 31st row checks that the halving covers the full height without scanning
        // each row.
        for (int y = 0; y < kH; y += 31)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(At(x, y), (x >= k.first && x <= k.last) ? 100 : 201) << k.t << " col " << x;
    }
    // Overlapping bars halve twice.
    for (ShadowBarRecord& bar : Content2D.ShadowBar) bar = {0.0f, 1000.0f, 0};
    // Both bars start at column 320: bar 0 covers 320..323 and bar 19 covers 320..321. Columns 320
    // and 321 are halved twice (201 → 100 → 50), and 322 and 323 once.
    Content2D.ShadowBar[0] = {0.0f, 1000.0f, 4};
    Content2D.ShadowBar[19] = {0.0f, 1000.0f, 2};
    SetSceneTime(0);
    canvas_.assign(kW * kH, 201);
    DrawShadowBars(canvas_.data());
    const uint8_t expected[6] = {50, 50, 100, 100, 201, 201};  // columns 320..325
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At(320 + i, 140), expected[i]) << i;
}

}  // namespace
