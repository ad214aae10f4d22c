// Overlays of the scenes: corner stamps moving clockwise on music cues, banner
// halves flashing into the top and bottom bands on cues (which also change the
// 3D object's spin rates), the logo stamp, and the sweeping shadow bars.
#pragma once

#include <cstdint>

constexpr int kStampCueCount = 60;
constexpr int kBannerCueEntries = 44;  // two history entries, 41 cues, one end marker
constexpr int kBannerCueCount = 41;
constexpr int kShadowBarCount = 20;

// Cue times in ms of SceneTime, ascending.
extern const int32_t StampCues[kStampCueCount];
extern const int32_t BannerCues[kBannerCueEntries];


struct ShadowBarRecord {
    float phase;    // ms, 0..32767
    float period;   // ms per radian, 500..3499
    int32_t width;  // columns, 1..8
};

// Opaque copy of a 64x64 picture with its top left at (x, y), clamped to
// 0..575 and 0..215 so that the block stays inside the canvas.
void CopyBlock64(int32_t x, int32_t y, const uint8_t* picture, uint8_t* canvas);
// Advances the stamp index on a passed cue and draws the current stamp in its
// corner. The two routines here that advance a count only do that with a null canvas.
void DrawCornerStamps(uint8_t* canvas);
// Advances the banner count on a passed cue, sets the spin rates, blends both halves.
void DrawBannerFlashes(uint8_t* canvas);
// Mixes banner half 0 (rows 1..40) or 1 (rows 239..278) into the canvas with weight
// w of the canvas (0 = banner only, 256 = canvas only); banner zeros are transparent.
void BlendBannerHalf(int32_t w, int32_t half, uint8_t* canvas);
// Adds the 350x197 logo, saturating, with its top left at column 290, row 41.
void StampLogo(uint8_t* image);
// Fills the 20 shadow bar records from NextRandom: phase, period, width per record.
void SeedShadowBars();
// Halves the columns under the 20 sinusoidally sweeping bars.
void DrawShadowBars(uint8_t* canvas);
// Halves the 280 pixels of column x; x outside 0..639 does nothing.
void HalveColumn(int32_t x, uint8_t* canvas);
