// Palettes and presentation: the Canvas is expanded through the ScreenPalette
// into the 32-bit StagingBuffer, which is converted to the display's depth in
// the locked BackBuffer and flipped.
#include <cstring>

#include "display/display.h"
#include "platform/platform.h"

// Each palette call below overwrites all 256 entries; ExpandCanvas reads them.
DisplayState Display;

// 300 gives 256 and -5 gives 0, so weighted channels never exceed 255.
static int32_t ClampLevel(int32_t level) { return level > 256 ? 256 : level < 0 ? 0 : level; }

// source holds 768 bytes, entry i at bytes 3i, 3i+1, 3i+2 as red, green, blue.
void SetPalette(const uint8_t* source) {
    for (int i = 0; i < 256; ++i)
        Display.ScreenPalette[i] = uint32_t(source[3 * i]) << 16 | uint32_t(source[3 * i + 1]) << 8 | source[3 * i + 2];
}

void FadePalette(int32_t level, const uint8_t* source) {
    // Level 128 and red 200 give (200*128) >> 8 = 100; level 256 keeps every channel exact.
    const uint32_t l = uint32_t(ClampLevel(level));
    for (int i = 0; i < 256; ++i) {
        uint32_t r = (source[3 * i] * l) >> 8;
        uint32_t g = (source[3 * i + 1] * l) >> 8;
        uint32_t b = (source[3 * i + 2] * l) >> 8;
        Display.ScreenPalette[i] = r << 16 | g << 8 | b;
    }
}

void CrossfadePalette(int32_t t, const uint8_t* target, const uint8_t* start) {
    const uint32_t w = uint32_t(ClampLevel(t));
    // The weights sum to 256, so t = 0 gives start exactly and t = 256 target; t = 64, target 255,
    // start 0 gives 63.
    const uint32_t s = 256 - w;
    uint32_t channel[3];
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) channel[c] = (target[3 * i + c] * w + start[3 * i + c] * s) >> 8;
        Display.ScreenPalette[i] = channel[0] << 16 | channel[1] << 8 | channel[2];
    }
}

// Rows 0 and 279 in full, then columns 0 and 639 of every row.
void ClearCanvasBorder(uint8_t* canvas) {
    std::memset(canvas, 0, kCanvasWidth);
    std::memset(canvas + kCanvasBytes - kCanvasWidth, 0, kCanvasWidth);
    for (int r = 0; r < kCanvasHeight; ++r) {
        canvas[kCanvasWidth * r] = 0;
        canvas[kCanvasWidth * r + kCanvasWidth - 1] = 0;
    }
}

void ExpandCanvas(uint32_t* staging, const uint8_t* canvas) {
    // Canvas and screen share the 640 width, so Canvas pixel i is staging pixel 64000 + i.
    uint32_t* out = staging + kCanvasTopRow * kCanvasWidth;
    // Four pixels per 32-bit read, lowest address first.
    for (int i = 0; i < kCanvasBytes; i += 4) {
        uint32_t four;
        std::memcpy(&four, canvas + i, 4);
        out[i] = Display.ScreenPalette[four & 0xFF];
        out[i + 1] = Display.ScreenPalette[(four >> 8) & 0xFF];
        out[i + 2] = Display.ScreenPalette[(four >> 16) & 0xFF];
        out[i + 3] = Display.ScreenPalette[four >> 24];
    }
}

void PresentFrame() {
    uint8_t* p = nullptr;
    if (PlatSurfaceLock(DisplayDevice.BackBuffer, &p) >= 0) {
        // Both 16 and 15 bits per pixel use two bytes.
        const size_t bytes_per_pixel = DisplayDevice.DisplayDepth == 32 ? 4 : DisplayDevice.DisplayDepth == 24 ? 3 : 2;
        const size_t row_bytes = size_t(kScreenWidth) * bytes_per_pixel;
        uint32_t first_word;
        // These bytes lie in the top band; when nonzero, both black bands are written again.
        std::memcpy(&first_word, p, 4);  // read as one little-endian word at every depth
        if (first_word != 0) {
            std::memset(p, 0, kCanvasTopRow * row_bytes);
            std::memset(p + kCanvasEndRow * row_bytes, 0, (kScreenHeight - kCanvasEndRow) * row_bytes);
        }
        const int32_t first = kCanvasTopRow * kScreenWidth;  // 64000: the first pixel converted
        // 307200 - 64000 = 243200 = 380 * 640, so by default only rows 100..379 are converted.
        int32_t end = kScreenPixels - first;                 // one past the last pixel converted
        // Each surface of the pair may still show the band after it is hidden.
        if (DisplayDevice.BandShown) {
            end = kScreenPixels;
            // After the band is hidden, the next two presents black it on each surface of the pair
            // in turn.
            DisplayDevice.BandSurfaces = 2;
        } else if (DisplayDevice.BandSurfaces > 0) {
            std::memset(p + kCanvasEndRow * row_bytes, 0, (kScreenHeight - kCanvasEndRow) * row_bytes);
            --DisplayDevice.BandSurfaces;
        }
        const uint32_t* staging = DisplayDevice.StagingBuffer;
        switch (DisplayDevice.DisplayDepth) {
            case 32:
                std::memcpy(p + 4 * size_t(first), staging + first, 4 * size_t(end - first));
                break;
            case 24:
                for (int32_t i = first; i < end; ++i) {
                    const uint32_t c = staging[i];
                    uint8_t* d = p + 3 * size_t(i);
                    // The surface gets red, green, blue at increasing addresses.
                    d[0] = uint8_t(c >> 16);
                    d[1] = uint8_t(c >> 8);
                    d[2] = uint8_t(c);
                }
                break;
            case 16:
                for (int32_t i = first; i < end; ++i) {
                    // 0x00FF8040 becomes 0xFC08: red 31, green 32, blue 8.
                    const uint16_t v = ToRgb565(staging[i]);
                    std::memcpy(p + 2 * size_t(i), &v, 2);
                }
                break;
            // 15-bit surfaces take 5-5-5 with the top bit zero.
            default:
                for (int32_t i = first; i < end; ++i) {
                    const uint16_t v = ToRgb555(staging[i]);
                    std::memcpy(p + 2 * size_t(i), &v, 2);
                }
                break;
        }
        // Both messages keep the DirectDraw original's texts, so that logs read the same.
        if (PlatSurfaceUnlock(DisplayDevice.BackBuffer) < 0) PlatDebugOutput("BackBuffer->Unlock() Failed!");
    }
    // The flip happens even when the lock failed, showing the back buffer as it was.
    if (PlatSurfaceFlip(DisplayDevice.FrontBuffer) < 0) PlatDebugOutput("FrontBuffer->Flip() Failed!");
}
