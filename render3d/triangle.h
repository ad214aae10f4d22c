// The textured triangle filler: affine texturing in 16.16, copy or saturating add.
#pragma once

#include <cstdint>

struct TriangleVertex {
    int32_t x, y;  // column, row
    int32_t u, v;  // texel coordinates (only the low 8 bits are used)
};

// Corners P, Q, R with their texel coordinates; mode 0 copies texels, any other adds them.
void DrawTexturedTriangle(int32_t xP, int32_t yP, int32_t xQ, int32_t yQ, int32_t xR, int32_t yR, int32_t uP,
                          int32_t vP, int32_t uQ, int32_t vQ, int32_t uR, int32_t vR, const uint8_t* texture,
                          uint8_t* canvas, int32_t mode);
void FillTriangle(TriangleVertex a, TriangleVertex b, TriangleVertex c, const uint8_t* texture, uint8_t* canvas,
                  int32_t mode);
