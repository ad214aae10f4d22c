// Palettes, the Canvas border, expansion into the staging rows, the depth
// fallback of the display and the conversions of a presented frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/display.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

// 768 bytes are 256 RGB triples with R=i, G=255-i and B=(7i) mod 256. Entry 200, for example, is
// (200, 55, 120).
std::vector<uint8_t> RampPalette() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = uint8_t(i);
        p[3 * i + 1] = uint8_t(255 - i);
        p[3 * i + 2] = uint8_t((i * 7) & 0xFF);
    }
    return p;
}

class DisplayTest : public ::testing::Test {
  protected:
    // Selects the headless driver and resets its settings and log, so refusals and counters from
    // an earlier test do not carry over.
    void SetUp() override {
        PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
        PlatHeadlessReset();
    }
    // Runs even after a failed assertion. CloseDisplay with nothing open is harmless, as shown by
    // the no-device test.
    void TearDown() override { CloseDisplay(); }
};

// Plain TEST with no fixture: only the palette functions and the global Display are used.
TEST(Palette, SetFadeAndCrossfade) {
    std::vector<uint8_t> a = RampPalette(), b(768);
    for (int i = 0; i < 768; ++i) b[i] = uint8_t(255 - a[i]);

    SetPalette(a.data());
    // Entries are packed as 0x00RRGGBB, so entry 0, which is (0,255,0), is 0xFF shifted into the
    // green byte.
    EXPECT_EQ(Display.ScreenPalette[0], 0x00FF0000u >> 16 << 8 | 0x00);  // R0 G255 B0
    EXPECT_EQ(Display.ScreenPalette[200], (200u << 16) | (55u << 8) | ((200u * 7) & 0xFF));

    // Level 300 is 256 (the source exactly), -5 is 0 (black), 128 halves rounding down.
    FadePalette(300, a.data());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Display.ScreenPalette[i], uint32_t(a[3 * i] << 16 | a[3 * i + 1] << 8 | a[3 * i + 2]));
    FadePalette(-5, a.data());
    for (uint32_t c : Display.ScreenPalette) ASSERT_EQ(c, 0u);
    FadePalette(128, a.data());
    // Entry 255 is (255,0,249); each channel is multiplied by 128 and shifted right by 8, giving
    // 127, 0 and 124.
    EXPECT_EQ(Display.ScreenPalette[255], (127u << 16) | (0u << 8) | ((((255 * 7) & 0xFF) * 128u) >> 8));

    // t 0 gives the start, 256 the target, 128 the average rounded down.
    CrossfadePalette(0, b.data(), a.data());
    // t=0 yields the third argument (a), and t=999 yields the second (b), so t above 256 clamps
    // like 256.
    EXPECT_EQ(Display.ScreenPalette[10], uint32_t(a[30] << 16 | a[31] << 8 | a[32]));
    CrossfadePalette(999, b.data(), a.data());
    EXPECT_EQ(Display.ScreenPalette[10], uint32_t(b[30] << 16 | b[31] << 8 | b[32]));
    CrossfadePalette(128, b.data(), a.data());
    for (int i = 0; i < 256; ++i) {
        uint32_t expected = 0;
        // Shifts in R, then G, then B to build the 0x00RRGGBB value of each channel's floor
        // average.
        for (int c = 0; c < 3; ++c) expected = expected << 8 | uint32_t((a[3 * i + c] + b[3 * i + c]) / 2);
        ASSERT_EQ(Display.ScreenPalette[i], expected) << i;
    }
}

TEST(Canvas, BorderAndExpansion) {
    // The canvas is filled with 7 so that only the bytes the border clear sets to 0 differ.
    std::vector<uint8_t> canvas(kCanvasBytes, 7);
    ClearCanvasBorder(canvas.data());
    for (int r = 0; r < kCanvasHeight; ++r)
        for (int x = 0; x < kCanvasWidth; ++x) {
            bool edge = r == 0 || r == kCanvasHeight - 1 || x == 0 || x == kCanvasWidth - 1;
            ASSERT_EQ(canvas[r * kCanvasWidth + x], edge ? 0 : 7) << r << "," << x;
        }

    std::vector<uint8_t> pal = RampPalette();
    SetPalette(pal.data());
    // Adding the row to i*13 makes neighbouring pixels and rows pick different palette entries.
    for (int i = 0; i < kCanvasBytes; ++i) canvas[i] = uint8_t(i * 13 + i / kCanvasWidth);
    // The sentinel value marks staging pixels that ExpandCanvas must leave alone.
    std::vector<uint32_t> staging(kScreenPixels, 0xDEADBEEF);
    ExpandCanvas(staging.data(), canvas.data());
    // Canvas row r, column x lands at screen row 100 + r; other rows are untouched.
    for (int r : {0, 1, 139, 279})
        for (int x : {0, 1, 2, 3, 4, 321, 639})
            ASSERT_EQ(staging[(kCanvasTopRow + r) * kScreenWidth + x], Display.ScreenPalette[canvas[r * kCanvasWidth + x]])
                << r << "," << x;
    // Checks the last pixel of the row just above the canvas and the first pixel of the row just
    // below it.
    EXPECT_EQ(staging[99 * kScreenWidth + 639], 0xDEADBEEFu);
    EXPECT_EQ(staging[kCanvasEndRow * kScreenWidth], 0xDEADBEEFu);
}

TEST(Conversion, SixteenAndFifteenBitLayouts) {
    struct Case {
        uint32_t c;
        uint16_t rgb565, rgb555;
    } cases[] = {
        {0x00FFFFFF, 0xFFFF, 0x7FFF},
        {0x00080408, 0x0821, 0x0401},
        {0x00000000, 0x0000, 0x0000},
        {0x00FF0000, 0xF800, 0x7C00},
        {0x0000FF00, 0x07E0, 0x03E0},
        {0x000000FF, 0x001F, 0x001F},
        {0x00070307, 0x0000, 0x0000},  // below the kept bits
    };
    // For 565, the top 5 bits of red go to bits 11..15, the top 6 of green to 5..10 and the top 5
    // of blue to 0..4; for 555, green keeps 5 bits and red sits at 10..14. For example, 0x080408
    // gives 0x0800|0x0020|0x0001 = 0x0821 and 0x0400|0x0001 = 0x0401.
    for (const Case& k : cases) {
        EXPECT_EQ(ToRgb565(k.c), k.rgb565) << std::hex << k.c;
        EXPECT_EQ(ToRgb555(k.c), k.rgb555) << std::hex << k.c;
    }
}

TEST_F(DisplayTest, DepthFallbackTakesFirstOfferedDepth) {
    struct Case {
        std::vector<int> refused;
        uint32_t depth;
        int attempts;
    } cases[] = {
        {{}, 32, 1},
        {{32}, 24, 2},
        {{32, 24}, 16, 3},
        {{32, 24, 16}, 15, 4},
    };
    // Reset before each case, because refusals persist. Depths are tried in the order 32, 24, 16,
    // 15, and each refusal adds one mode attempt before the first offered depth is taken.
    for (const Case& k : cases) {
        PlatHeadlessReset();
        for (int d : k.refused) PlatHeadlessSetDepthOffered(d, false);
        ASSERT_EQ(OpenDisplay(kScreenWidth, kScreenHeight), 0);
        EXPECT_EQ(DisplayDevice.DisplayDepth, k.depth);
        EXPECT_EQ(PlatHeadlessGetDisplayLog().set_mode_attempts, k.attempts);
        EXPECT_NE(DisplayDevice.StagingBuffer, nullptr);
        EXPECT_NE(DisplayDevice.FrontBuffer, nullptr);
        EXPECT_NE(DisplayDevice.BackBuffer, nullptr);
        CloseDisplay();
        EXPECT_EQ(DisplayDevice.StagingBuffer, nullptr);
        EXPECT_FALSE(PlatHeadlessGetDisplayLog().device_open);
        // After closing, the device is shut and every surface the open created is released.
        EXPECT_EQ(PlatHeadlessGetDisplayLog().live_surfaces, 0);
    }
}

// With every depth refused, all four attempts fail. The error is printed once, the normal level
// and the display mode are each restored once, and nothing stays allocated.
TEST_F(DisplayTest, NoDepthOfferedReleasesEverything) {
    for (int d : {32, 24, 16, 15}) PlatHeadlessSetDepthOffered(d, false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenDisplay(kScreenWidth, kScreenHeight), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "DDraw Error\n");
    const PlatHeadlessDisplayLog& log = PlatHeadlessGetDisplayLog();
    EXPECT_EQ(log.set_mode_attempts, 4);
    EXPECT_EQ(log.normal_level_calls, 1);
    EXPECT_EQ(log.restore_mode_calls, 1);
    EXPECT_FALSE(log.device_open);
    EXPECT_EQ(log.live_surfaces, 0);
    EXPECT_EQ(DisplayDevice.StagingBuffer, nullptr);
    EXPECT_EQ(DisplayDevice.FrontBuffer, nullptr);
}

// Without a device, OpenDisplay returns 1 without printing or restoring a mode, and repeated
// closes are harmless.
TEST_F(DisplayTest, NoDeviceFailsSilentlyAndCloseOfNothingIsHarmless) {
    PlatHeadlessSetDisplayPresent(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenDisplay(kScreenWidth, kScreenHeight), 1);
    CloseDisplay();
    CloseDisplay();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(PlatHeadlessGetDisplayLog().restore_mode_calls, 0);
}

// Presents one staging frame at each depth and reads back the bytes the display received.
TEST_F(DisplayTest, PresentFrameConvertsAtEveryDepthAndClearsDirtyBands) {
    for (int depth : {32, 24, 16, 15}) {
        PlatHeadlessReset();
        // Only depths above the one under test are refused, so the fallback stops exactly at it.
        for (int d : {32, 24, 16, 15})
            if (d > depth) PlatHeadlessSetDepthOffered(d, false);
        ASSERT_EQ(OpenDisplay(kScreenWidth, kScreenHeight), 0);
        ASSERT_EQ(DisplayDevice.DisplayDepth, uint32_t(depth));
        const size_t bpp = depth == 32 ? 4 : depth == 24 ? 3 : 2;

        // Dirty the back buffer's bands: the first word is non-zero, so both bands are cleared.
        uint8_t* p = nullptr;
        ASSERT_EQ(PlatSurfaceLock(DisplayDevice.BackBuffer, &p), PLAT_OK);
        // The 0x5A fill would show in the shown bytes anywhere PresentFrame left a band uncleared
        // or a canvas pixel unwritten.
        std::memset(p, 0x5A, kScreenPixels * bpp);
        ASSERT_EQ(PlatSurfaceUnlock(DisplayDevice.BackBuffer), PLAT_OK);

        for (int i = 0; i < kScreenPixels; ++i) DisplayDevice.StagingBuffer[i] = 0;
        // The three marked pixels are the first pixel of the canvas top row, one inside the canvas
        // and the last pixel of row 379. Every other staging pixel is zero.
        DisplayDevice.StagingBuffer[kCanvasTopRow * kScreenWidth] = 0x00123456;
        DisplayDevice.StagingBuffer[200 * kScreenWidth + 17] = 0x00FFFFFF;
        DisplayDevice.StagingBuffer[379 * kScreenWidth + 639] = 0x00080408;
        PresentFrame();
        const uint8_t* shown = PlatHeadlessLastFrame();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(PlatHeadlessGetDisplayLog().last_depth, depth);

        const size_t row_bytes = kScreenWidth * bpp;
        for (size_t i = 0; i < kCanvasTopRow * row_bytes; ++i) ASSERT_EQ(shown[i], 0) << depth << " top band " << i;
        for (size_t i = kCanvasEndRow * row_bytes; i < kScreenHeight * row_bytes; ++i)
            ASSERT_EQ(shown[i], 0) << depth << " bottom band";

        // Decodes one shown pixel. At 32 bits it is a little-endian word, at 24 bits it is three
        // bytes red first, and at 15 or 16 bits it is a little-endian 16-bit value.
        auto pixel = [&](size_t index) {
            const uint8_t* q = shown + index * bpp;
            if (bpp == 4) return uint32_t(q[0] | q[1] << 8 | q[2] << 16 | q[3] << 24);
            if (bpp == 3) return uint32_t(q[0] << 16 | q[1] << 8 | q[2]);  // red first in memory
            return uint32_t(q[0] | q[1] << 8);
        };
        // At 24 and 32 bits the staging value itself is expected; otherwise the matching 16- or
        // 15-bit conversion is expected.
        auto expect = [&](uint32_t c) -> uint32_t {
            return depth >= 24 ? c : depth == 16 ? ToRgb565(c) : ToRgb555(c);
        };
        EXPECT_EQ(pixel(kCanvasTopRow * kScreenWidth), expect(0x00123456)) << depth;
        EXPECT_EQ(pixel(200 * kScreenWidth + 17), expect(0x00FFFFFF)) << depth;
        EXPECT_EQ(pixel(379 * kScreenWidth + 639), expect(0x00080408)) << depth;
        // A zero staging pixel inside the canvas rows reads back as 0, proving the 0x5A fill there
        // was overwritten.
        EXPECT_EQ(pixel(150 * kScreenWidth + 3), 0u) << depth;
        CloseDisplay();
    }
}

TEST_F(DisplayTest, FailedLockStillFlipsAndReportsOnlyTheFlip) {
    ASSERT_EQ(OpenDisplay(kScreenWidth, kScreenHeight), 0);
    uint8_t* p = nullptr;
    // The lock taken here is still held while PresentFrame runs, which makes PresentFrame's own
    // lock of the back buffer fail.
    ASSERT_EQ(PlatSurfaceLock(DisplayDevice.BackBuffer, &p), PLAT_OK);  // held: PresentFrame's lock fails
    testing::internal::CaptureStderr();
    PresentFrame();
    std::string err = testing::internal::GetCapturedStderr();
    // The lock failure prints nothing; the flip is still attempted, and its failure is the only
    // message.
    EXPECT_EQ(err, "FrontBuffer->Flip() Failed!\n");  // a locked back buffer cannot be flipped either
    // Releases the lock this test took before TearDown closes the display.
    PlatSurfaceUnlock(DisplayDevice.BackBuffer);
}

}  // namespace
