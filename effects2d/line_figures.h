// Vector overlays drawn with the renderer's primitives: two counter-rotating fans
// of glow rays from the centre of the picture, and a slowly turning textured
// rectangle with a triangle and a long tail line.
#pragma once

#include <cstdint>

// 2 x 24 glow lines of radius 400 from (320, 140), the fans turning in opposite
// directions by 10 angle units (1/57.28 rad each) per second.
void DrawSpinningRays(uint8_t* canvas);
// A 55x110 rectangle textured additively with the left half of TextureBank entry 4,
// an outlined triangle on one long side and a 1000-pixel tail, turning about
// (510, 88) once every 2*pi*1500 ms.
void DrawRotatingFigure(uint8_t* canvas);
