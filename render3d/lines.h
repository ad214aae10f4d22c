// Glow lines: two neighbouring pixels per step whose sum is 127, clipped to
// the inside of the Canvas.
#pragma once

#include <cstdint>

// Clips the segment to columns 0..638 and rows 0..278 and draws it as a glow line.
void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* canvas);
// Draws an already clipped segment given as whole-pixel floats.
void DrawGlowLine(uint8_t* canvas, float x0, float y0, float x1, float y1);
