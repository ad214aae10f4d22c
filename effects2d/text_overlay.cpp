// A line at distance a = |t - time| ms is drawn at level L = 512 - a/6 (at most
// 256, nothing at L <= 1) and blurred with radius R = round(a/6 - 300), so it is
// sharp within 1803 ms of its moment.
#include "effects2d/text_overlay.h"

#include <algorithm>
#include <cmath>

#include "core/memory.h"
#include "display/display.h"
#include "effects2d/content2d.h"
#include "effects2d/filters.h"
#include "effects2d/font.h"
#include "effects2d/image_store.h"
#include "effects2d/texts.h"
#include "render3d/fixed_math.h"


namespace {

constexpr int32_t kStripRows = 45;
constexpr int32_t kStripBytes = kStripRows * kCanvasWidth;  // 28800
// A pixel and its shadow are 1282 bytes apart.
constexpr int32_t kShadow = 2 * kCanvasWidth + 2;           // two rows down, two columns right

inline uint8_t AddSat(uint8_t a, int32_t b) { return uint8_t(std::min(255, a + b)); }
inline uint8_t SubSat(uint8_t a, int32_t b) { return uint8_t(std::max(0, a - b)); }

// Light: add at p, subtract at the shadow; dark: the other way round.
template <bool kLight>
void Composite(int32_t radius, int32_t row, const uint8_t* strip, uint8_t* canvas) {
    // Clamping the row to 0..234 keeps the 45 strip rows inside the 280 canvas rows.
    const int32_t base = std::clamp(row, 0, 234) * kCanvasWidth;
    // Sharp path: strip values of 0 or 1 are skipped, and a shadow that would fall past the canvas
    // end is dropped.
    if (radius < 1) {
        for (int32_t i = 0; i < kStripBytes; ++i) {
            const int32_t s = strip[i];
            if (s <= 1) continue;
            const int32_t p = base + i;
            if (p + kShadow < kCanvasBytes)
                canvas[p + kShadow] = kLight ? SubSat(canvas[p + kShadow], s) : AddSat(canvas[p + kShadow], s);
            canvas[p] = kLight ? AddSat(canvas[p], s) : SubSat(canvas[p], s);
        }
        return;
    }
    // Blurred path: each strip row is blurred on its own, so the blur spreads only horizontally,
    // and every pixel is written, zero or not.
    uint8_t blurred[kCanvasWidth];
    for (int32_t j = 0; j < kStripRows; ++j) {
        BoxBlurLine(strip + j * kCanvasWidth, kCanvasWidth, 1, radius, blurred);
        for (int32_t x = 0; x < kCanvasWidth; ++x) {
            const int32_t g = blurred[x];
            const int32_t p = base + j * kCanvasWidth + x;
            canvas[p] = kLight ? AddSat(canvas[p], g) : SubSat(canvas[p], g);
            if (p + kShadow < kCanvasBytes)
                canvas[p + kShadow] = kLight ? SubSat(canvas[p + kShadow], g) : AddSat(canvas[p + kShadow], g);
        }
    }
}

}  // namespace

void CompositeTextLight(int32_t radius, int32_t row, const uint8_t* strip, uint8_t* canvas) {
    Composite<true>(radius, row, strip, canvas);
}

void CompositeTextDark(int32_t radius, int32_t row, const uint8_t* strip, uint8_t* canvas) {
    Composite<false>(radius, row, strip, canvas);
}

void BuildTextTable() {
    // Every slot first gets a filler entry; the timed lines then replace the first kTimedLineCount
    // slots.
    for (TextEntry& e : Content2D.TextTable) e = TextEntry{0, 240, 100, 0, "*"};
    for (int32_t i = 0; i < kTimedLineCount; ++i) Content2D.TextTable[i] = TimedLines[i];
}

void DrawTextOverlay(float time, uint8_t* canvas) {
    for (const TextEntry& e : Content2D.TextTable) {
        // The time distance a is rounded to whole ms. At a = 600 the level is 412, clamped to 256,
        // and the radius is -200, so the sharp path runs; a = 2400 gives level 112 and radius 100;
        // from a = 3066 on the line is skipped.
        const double a = std::fabs(std::nearbyint(double(time) - double(e.time)));
        float level = KeepFloat(512.0 - a / 6.0);
        if (level > 256.0f) level = 256.0f;
        if (level <= 1.0f) continue;
        const int32_t radius = NearestInt32(double(KeepFloat(a / 6.0 - 300.0)));
        // Only the 45 strip rows that get composited are cleared; with y = -40 and a drop of 40,
        // the glyph rows start at strip row 0.
        FillBytes(Content2D.TextStrip, 0, kStripBytes);
        DrawString(e.text, Content2D.TextStrip, NearestInt32(double(level)), e.column, -40, kCanvasWidth);
        // Style 0 lights the text and darkens its shadow; any other style darkens the text and
        // lights its shadow.
        if (e.style == 0)
            CompositeTextLight(radius, e.row, Content2D.TextStrip, canvas);
        else
            CompositeTextDark(radius, e.row, Content2D.TextStrip, canvas);
    }
}
