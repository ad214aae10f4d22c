// Glow lines: clipping in floating point, then a 16.16 stepper that splits 127
// between the pixel on the line and its partner to the right or below.
#include "render3d/lines.h"

#include <cmath>
#include <cstdlib>

#include "display/display.h"
#include "render3d/fixed_math.h"

namespace {

// Moves the end point (a, b) along the segment to a = edge; b is interpolated
// toward (oa, ob) and rounded. False when the denominator is zero.
bool ClipEnd(double& a, double& b, double oa, double ob, double edge) {
    const double den = a - oa;
    if (den == 0.0) return false;
    b = std::nearbyint(b - ((a - edge) / den) * (b - ob));
    a = edge;
    return true;
}

inline void AddSaturated(uint8_t* p, int32_t amount) {
    const int32_t sum = *p + amount;
    *p = static_cast<uint8_t>(sum > 255 ? 255 : sum);
}

// ceil(v) for the whole-pixel inputs: v in 16.16, plus 65535, shifted logically.
inline int32_t CeilFromFloat(float v) {
    const uint32_t fixed = static_cast<uint32_t>(NearestInt32(static_cast<double>(v) * 65536.0));
    return static_cast<int32_t>((fixed + 65535u) >> 16);
}

}  // namespace

void DrawLine(int32_t x0i, int32_t y0i, int32_t x1i, int32_t y1i, uint8_t* canvas) {
    double x0 = x0i, y0 = y0i, x1 = x1i, y1 = y1i;
    if ((x0 >= 639 && x1 >= 639) || (x0 < 0 && x1 < 0) || (y0 >= 279 && y1 >= 279) || (y0 < 0 && y1 < 0)) return;
    // Fixed order; each step sees the coordinates the previous steps left.
    if (x0 >= 639 && !ClipEnd(x0, y0, x1, y1, 638)) return;
    if (x1 >= 639 && !ClipEnd(x1, y1, x0, y0, 638)) return;
    if (x0 < 0 && !ClipEnd(x0, y0, x1, y1, 0)) return;
    if (x1 < 0 && !ClipEnd(x1, y1, x0, y0, 0)) return;
    if (y0 >= 279 && !ClipEnd(y0, x0, y1, x1, 278)) return;
    if (y1 >= 279 && !ClipEnd(y1, x1, y0, x0, 278)) return;
    if (y0 < 0 && !ClipEnd(y0, x0, y1, x1, 0)) return;
    if (y1 < 0 && !ClipEnd(y1, x1, y0, x0, 0)) return;
    auto inside = [](double x, double y) { return x >= 0 && x < 639 && y >= 0 && y < 279; };
    if (!inside(x0, y0) || !inside(x1, y1)) return;
    DrawGlowLine(canvas, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                 static_cast<float>(y1));
}

void DrawGlowLine(uint8_t* canvas, float fx0, float fy0, float fx1, float fy1) {
    const int32_t x0 = CeilFromFloat(fx0), y0 = CeilFromFloat(fy0);
    const int32_t x1 = CeilFromFloat(fx1), y1 = CeilFromFloat(fy1);
    const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int32_t n = dx > dy ? dx : dy;
    if (n < 2) return;
    const int32_t sx = (WrapShl(x1, 16) - WrapShl(x0, 16)) / n;
    const int32_t sy = (WrapShl(y1, 16) - WrapShl(y0, 16)) / n;
    const int32_t columnMove = x1 > x0 ? 1 : -1;
    const int32_t rowMove = y1 > y0 ? kCanvasWidth : -kCanvasWidth;
    int32_t a, inc, minorMove, majorMove, partner;
    if (dy == n) {
        a = WrapShl(x0, 16);
        inc = sx;
        minorMove = columnMove;
        majorMove = rowMove;
        partner = 1;
    } else {
        a = WrapShl(y0, 16);
        inc = sy;
        minorMove = rowMove;
        majorMove = columnMove;
        partner = kCanvasWidth;
    }
    int32_t p = y0 * kCanvasWidth + x0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t w = ((a >> 8) & 255) >> 1;
        AddSaturated(canvas + p, 127 - w);
        AddSaturated(canvas + p + partner, w);
        const int32_t before = a >> 16;
        a += inc;
        if ((a >> 16) != before) p += minorMove;
        p += majorMove;
    }
}
