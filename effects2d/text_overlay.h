// The timed text overlay: poem lines and credits that fade in with a shrinking
// horizontal blur around their moment, then fade and blur out, laid onto the
// Canvas with a shadow two pixels down and right.
#pragma once

#include <cstdint>

struct TextEntry {
    int32_t time;    // SceneTime (ms) at which the line is fully shown
    int32_t row;     // Canvas row of the strip's top; clamped to 0..234
    int32_t column;  // x origin passed to DrawString
    int32_t style;   // 0: light text, dark shadow; otherwise dark text, light shadow
    const char* text;
};

constexpr int32_t kTextEntries = 25;

// Fills TextTable: defaults in every entry, then the poem, release line and credits.
void BuildTextTable();
// Composites every entry near time (SceneTime as a 32-bit float) onto the canvas.
void DrawTextOverlay(float time, uint8_t* canvas);
// Adds the (blurred) first 45 strip rows at the row and subtracts the shadow.
void CompositeTextLight(int32_t radius, int32_t row, const uint8_t* strip, uint8_t* canvas);
// Subtracts the (blurred) strip at the row and adds the shadow.
void CompositeTextDark(int32_t radius, int32_t row, const uint8_t* strip, uint8_t* canvas);
