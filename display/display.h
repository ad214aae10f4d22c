// The display: the full-screen flipping pair, the Canvas of palette indices, the
// ScreenPalette and the presentation of a frame at the display's depth.
#pragma once

#include <cstdint>

struct PlatSurface;

// The screen: the display mode and the StagingBuffer, 640x480.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;  // 307200
// The Canvas: as wide as the screen, 280 rows, letterboxed between two black bands.
constexpr int kCanvasWidth = kScreenWidth;
constexpr int kCanvasHeight = 280;
constexpr int kCanvasBytes = kCanvasWidth * kCanvasHeight;  // 179200
constexpr int kCanvasTopRow = 100;                          // Canvas row r is screen row 100 + r
constexpr int kCanvasEndRow = kCanvasTopRow + kCanvasHeight;  // 380: the first row of the bottom band

// ---- device -------------------------------------------------------------------
// The device's objects and what it shows below the picture: set by OpenDisplay
// and CloseDisplay and by the frame loop, never part of the scenes' state.
struct DisplayDeviceRecord {
    PlatSurface* FrontBuffer = nullptr;  // the primary, flippable surface
    PlatSurface* BackBuffer = nullptr;   // the back buffer attached to it
    uint32_t DisplayDepth = 0;           // 32, 24, 16 or 15 once open
    uint32_t* StagingBuffer = nullptr;   // 640x480 0x00RRGGBB; the Canvas lands in rows 100..379
    bool Created = false;                // the display object exists (CloseDisplay releases it)
    // Staging rows 380..479 are the viewer's indicator while BandShown; nothing
    // else draws there, and they are kept black while it is not shown.
    bool BandShown = false;
    int32_t BandSurfaces = 0;  // surfaces of the flipping pair that may still show the band
};
extern DisplayDeviceRecord DisplayDevice;

// 0 on success, 1 on failure. Tries 32, 24, 16 and 15 bits per pixel in that order.
int32_t OpenDisplay(int32_t width, int32_t height);
// Releases whatever OpenDisplay created; safe when some or all of it is missing.
void CloseDisplay();

// ---- palettes and presentation -------------------------------------------------
// The display's running state: the palette the scenes set, which every frame's
// expansion reads.
struct DisplayState {
    uint32_t ScreenPalette[256] = {};  // 0x00RRGGBB
};
extern DisplayState Display;

// Display.ScreenPalette[i] = R*65536 + G*256 + B from a 768-byte RGB palette.
void SetPalette(const uint8_t* source);
// Source scaled by level/256 per channel, level clamped to 0..256: c' = (c*level) >> 8.
void FadePalette(int32_t level, const uint8_t* source);
// c' = (target*t + start*(256-t)) >> 8 per channel, t clamped to 0..256.
void CrossfadePalette(int32_t t, const uint8_t* target, const uint8_t* start);
// Sets the one-pixel frame of the Canvas to index 0.
void ClearCanvasBorder(uint8_t* canvas);
// staging[64000 + i] = Display.ScreenPalette[canvas[i]] for every Canvas pixel.
void ExpandCanvas(uint32_t* staging, const uint8_t* canvas);
// Converts staging rows 100..379 into the BackBuffer at DisplayDepth and flips;
// rows 380..479 too while BandShown, and the band goes black again after.
void PresentFrame();

// ---- the band below the picture -------------------------------------------------
// Black staging rows 380..479.
void ClearBand(uint32_t* staging);
// Clears the band and writes one line of text centred in it (digits, ':', '/',
// 0xB7 as a middle dot and the letters of "scene", "paused" and "end").
void DrawBandText(uint32_t* staging, const char* text);

// Conversion of one 0x00RRGGBB value to the 16-bit layouts.
inline uint16_t ToRgb565(uint32_t c) {
    return uint16_t(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}
inline uint16_t ToRgb555(uint32_t c) {
    return uint16_t(((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F));
}
