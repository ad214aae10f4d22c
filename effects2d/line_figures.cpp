// Spinning ray fans and the rotating figure: pure functions of SceneTime drawn
// with glow lines and textured triangles. Trigonometry once per ray or point.
#include "effects2d/line_figures.h"

#include "core/clock.h"
#include "core/exact_math.h"
#include "render3d/content3d.h"
#include "render3d/fixed_math.h"
#include "render3d/lines.h"
#include "render3d/sprites.h"
#include "render3d/triangle.h"

namespace {

constexpr double kRayAngleFactor = 0.017458100558659217;  // 1/57.28 radians per unit


// A point kept as two 32-bit floats.
struct FigurePoint {
    float x, y;
};

// base + length * (cos angle, sin angle), rounded to float.
FigurePoint Along(FigurePoint base, double length, double angle) {
    double s, c;
    ExactSinCos(angle, &s, &c);
    return {KeepFloat(static_cast<double>(base.x) + length * c), KeepFloat(static_cast<double>(base.y) + length * s)};
}

// A line 400 pixels long from the centre of the Canvas at the angle.
void Ray(double angle, uint8_t* canvas) {
    double s, c;
    ExactSinCos(angle, &s, &c);
    DrawLine(320, 140, NearestInt32(400.0 * c + 320.0), NearestInt32(400.0 * s + 140.0), canvas);
}

int32_t Pixel(float coordinate) { return NearestInt32(static_cast<double>(coordinate)); }

void Line(FigurePoint a, FigurePoint b, uint8_t* canvas) {
    DrawLine(Pixel(a.x), Pixel(a.y), Pixel(b.x), Pixel(b.y), canvas);
}

}  // namespace

void DrawSpinningRays(uint8_t* canvas) {
    const double turn = static_cast<double>(SceneTime) * 0.01;
    for (int a = 0; a < 360; a += 15) {
        Ray((turn + a) * kRayAngleFactor, canvas);
        Ray((a - turn) * kRayAngleFactor, canvas);
    }
}

void DrawRotatingFigure(uint8_t* canvas) {
    constexpr double kQuarterTurn = 1.570796327;
    constexpr double kHalfTurn = 3.141592654;
    constexpr double kEdge = 55.0;
    constexpr FigurePoint kCentre = {510.0f, 88.0f};
    const double a = static_cast<double>(SceneTime) * 0.0006666666666666666;

    const FigurePoint p0 = Along(kCentre, kEdge, a);
    const FigurePoint p1 = Along(p0, kEdge, a - kQuarterTurn);
    const FigurePoint p2 = Along(p1, 2.0 * kEdge, a - kHalfTurn);
    const FigurePoint p3 = Along(p2, kEdge, a + kQuarterTurn);
    const FigurePoint q = Along(kCentre, -kEdge, a - kQuarterTurn);
    const FigurePoint r = Along(kCentre, -1000.0, a - kQuarterTurn);

    const uint8_t* texture = Content3D.TextureBank[4];
    DrawTexturedTriangle(Pixel(p0.x), Pixel(p0.y), Pixel(p1.x), Pixel(p1.y), Pixel(p2.x), Pixel(p2.y), 127, 0, 0, 0,
                         0, 255, texture, canvas, 1);
    DrawTexturedTriangle(Pixel(p0.x), Pixel(p0.y), Pixel(p3.x), Pixel(p3.y), Pixel(p2.x), Pixel(p2.y), 127, 0, 127,
                         255, 0, 255, texture, canvas, 1);
    Line(p0, p3, canvas);
    Line(p3, q, canvas);
    Line(q, p0, canvas);
    Line(q, r, canvas);
}
