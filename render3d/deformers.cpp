// Mesh deformers.
#include "render3d/deformers.h"

#include <cmath>

#include "core/exact_math.h"
#include "render3d/fixed_math.h"

// Each point's index k gives a = phase − k and b = k + phase. Each coordinate is 300·sin(sin(f·b +
// 5)·(cos(g·a) + 5)) with its own pair of factors f and g, so it stays within [−300, 300]. The
// mesh must hold GridRows·GridColumns model vertices.
void WaveGridPoints(float phase, Mesh* mesh) {
    for (int32_t r = 0; r < GridRows; ++r) {
        for (int32_t c = 0; c < GridColumns; ++c) {
            const int32_t k = r * GridColumns + c;
            const float kf = static_cast<float>(k);
            const double a = double{phase} - kf;
            const double b = double{kf} + phase;
            Point3& p = mesh->ModelVertices[k];
            p.x = KeepFloat(300.0 * ExactSin(ExactSin(0.01 * b + 5.0) * (ExactCos(0.0027616680475006906 * a) + 5.0)));
            p.y = KeepFloat(300.0 * ExactSin(ExactSin(0.006578947368421053 * b + 5.0) *
                                                      (ExactCos(0.0032041012495994873 * a) + 5.0)));
            p.z = KeepFloat(300.0 * ExactSin(ExactSin(0.008064516129032258 * b + 5.0) *
                                                      (ExactCos(0.0029231218941829875 * a) + 5.0)));
        }
    }
}

namespace {

constexpr float kPi = 3.1415927f;

// The angle of (across, along) in the plane, twisted by amount * 1e-6 per unit of height.
// Returns the radius and the twisted angle, both at float precision.
void TwistAngle(float along, float across, float height, int32_t amount, float* radius, float* angle) {
    *radius = KeepFloat(std::sqrt(double{along} * along + double{across} * across));
    // ExactAtan only covers half the circle, so a point with a negative along-component gets π
    // added. For example, along −1 and across 0 gives θ = π, and r·cos π maps it back to −1.
    const float base = along < 0.0f ? kPi : 0.0f;
    // When along is zero, across·1000 stands in for an infinite ratio, so the angle tends to ±π/2
    // following the sign of across.
    const double q = along != 0.0f ? double{across} / along : double{across} * 1000.0;
    float theta = KeepFloat(ExactAtan(q) + base);
    // The twist grows linearly with height. For example, amount 1000 at height 500 adds 0.5
    // radians.
    theta = KeepFloat(theta + static_cast<double>(amount) * height * 0.000001);
    *angle = theta;
}

}  // namespace

void TwistAboutZ(int32_t amount, const Mesh* src, Mesh* dst) {
    if (src->VertexCount != dst->VertexCount) return;
    for (int32_t i = 0; i < src->VertexCount; ++i) {
        // The vertex is copied before dst[i] is written, which is why src and dst may be the same
        // mesh.
        const Point3 p = src->ModelVertices[i];
        float r, theta;
        // Along is x and across is y, so the turned point is (r·cos θ, r·sin θ) and z is kept.
        TwistAngle(p.x, p.y, p.z, amount, &r, &theta);
        double s, c;
        ExactSinCos(double{theta}, &s, &c);
        dst->ModelVertices[i] = Point3{KeepFloat(r * c), KeepFloat(r * s), p.z};
    }
}

void TwistAboutY(int32_t amount, const Mesh* src, Mesh* dst) {
    if (src->VertexCount != dst->VertexCount) return;
    for (int32_t i = 0; i < src->VertexCount; ++i) {
        const Point3 p = src->ModelVertices[i];
        float r, theta;
        // Along is z, across is x, and y is the height, so x becomes r·sin θ, z becomes r·cos θ,
        // and y is kept.
        TwistAngle(p.z, p.x, p.y, amount, &r, &theta);
        double s, c;
        ExactSinCos(double{theta}, &s, &c);
        dst->ModelVertices[i] = Point3{KeepFloat(r * s), p.y, KeepFloat(r * c)};
    }
}
