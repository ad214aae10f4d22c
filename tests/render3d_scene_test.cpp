// The deformers and the five 3D scenes: their clocks, poses and projection settings.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "clock_fixture.h"
#include "core/exact_math.h"
#include "core/memory.h"
#include "display/display.h"
#include "render3d/content3d.h"
#include "render3d/deformers.h"
#include "render3d/draw_modes.h"
#include "render3d/mesh.h"
#include "render3d/scene3d_state.h"
#include "render3d/scenes3d.h"
#include "render3d/sprites.h"
#include "render3d/transform.h"

namespace {

using Image = std::vector<uint8_t>;
Image Canvas(uint8_t fill = 0) { return Image(kCanvasBytes, fill); }
long Sum(const Image& c) { return std::accumulate(c.begin(), c.end(), 0L); }

Mesh PointsMesh(std::vector<Point3> points) {
    Mesh m{};
    m.VertexCount = int32_t(points.size());
    m.FaceCount = 0;
    AllocateMesh(&m);
    for (size_t i = 0; i < points.size(); ++i) m.ModelVertices[i] = points[i];
    return m;
}

// ---- deformers -------------------------------------------------------------------------------

TEST(WaveGridPoints, StartsOnTheCurveAndStaysWithin300) {
    Mesh grid{};
    BuildGridMesh(&grid);
    WaveGridPoints(0.0f, &grid);
    EXPECT_NEAR(grid.ModelVertices[0].x, 151.57, 0.01);
    EXPECT_EQ(grid.ModelVertices[0].x, static_cast<float>(300.0 * ExactSin(6.0 * ExactSin(5.0))));
    for (float phase : {0.0f, 1234.5f, -77.0f, 19000.0f}) {
        WaveGridPoints(phase, &grid);
        float largest = 0, step = 0;
        for (int k = 0; k < 1024; ++k) {
            const Point3& p = grid.ModelVertices[k];
            largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
            if (k > 0) {
                const Point3& q = grid.ModelVertices[k - 1];
                step = std::max(step, std::hypot(p.x - q.x, std::hypot(p.y - q.y, p.z - q.z)));
            }
        }
        EXPECT_LE(largest, 300.0f) << phase;
        EXPECT_LT(step, 60.0f) << phase;  // neighbours lie close together on one curve
    }
    FreeMesh(&grid);
}

TEST(Twist, FixedPointsAndAngles) {
    const std::vector<Point3> points = {{0, 0, 500}, {100, 50, 0}, {-70, 30, 250}, {0, 80, 10}, {30, -40, 1000}};
    Mesh src = PointsMesh(points), dst = PointsMesh(points);
    // Amount 0 reproduces every point up to float rounding; a point on the axis stays.
    TwistAboutZ(0, &src, &dst);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(dst.ModelVertices[i].x, points[i].x, 1e-3) << i;
        EXPECT_NEAR(dst.ModelVertices[i].y, points[i].y, 1e-3) << i;
        EXPECT_EQ(dst.ModelVertices[i].z, points[i].z) << i;
    }
    TwistAboutZ(512, &src, &dst);
    EXPECT_EQ(dst.ModelVertices[0].x, 0.0f);
    EXPECT_EQ(dst.ModelVertices[0].y, 0.0f);
    // x = 0: the angle is atan(y * 1000), within a thousandth of pi/2, then turned by 512e-6 * 10.
    const double a3 = std::atan2(dst.ModelVertices[3].y, dst.ModelVertices[3].x);
    EXPECT_NEAR(a3, M_PI / 2 + 0.00512, 1.1e-3);
    // Turned by 0.512 radians per 1000 units of z; the radius is kept.
    const double a4 = std::atan2(dst.ModelVertices[4].y, dst.ModelVertices[4].x);
    EXPECT_NEAR(a4 - std::atan2(-40.0, 30.0), 0.512, 1e-5);
    EXPECT_NEAR(std::hypot(dst.ModelVertices[4].x, dst.ModelVertices[4].y), 50.0, 1e-4);
    const double a1 = std::atan2(dst.ModelVertices[1].y, dst.ModelVertices[1].x);
    EXPECT_NEAR(a1, std::atan2(50.0, 100.0), 1e-6);  // z = 0 does not turn

    // About Y in the z-x plane: (x, y, z) = (r sin t, y, r cos t), turning with y.
    TwistAboutY(-250, &src, &dst);
    EXPECT_NEAR(dst.ModelVertices[0].x, 0.0, 1e-3);  // (0, 0, 500) has y = 0: unchanged
    EXPECT_NEAR(dst.ModelVertices[0].z, 500.0, 1e-3);
    const double b2 = std::atan2(dst.ModelVertices[2].x, dst.ModelVertices[2].z);
    EXPECT_NEAR(b2 - std::atan2(-70.0, 250.0), -250 * 30 * 1e-6, 1e-5);
    EXPECT_EQ(dst.ModelVertices[2].y, 30.0f);

    // In place gives the same as from a separate source.
    Mesh again = PointsMesh(points);
    TwistAboutY(-250, &again, &again);
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(again.ModelVertices[i].x, dst.ModelVertices[i].x) << i;

    // Different vertex counts: the destination is left alone.
    Mesh shorter = PointsMesh({{1, 2, 3}});
    TwistAboutZ(512, &src, &shorter);
    TwistAboutY(512, &src, &shorter);
    EXPECT_EQ(shorter.ModelVertices[0].x, 1.0f);
    EXPECT_EQ(shorter.ModelVertices[0].z, 3.0f);
    for (Mesh* m : {&src, &dst, &again, &shorter}) FreeMesh(m);
}

// ---- scenes -------------------------------------------------------------------------------------

class Scenes : public ClockTest {
protected:
    void SetUp() override {
        InitRenderer3D();
        FillBytes(Content3D.TextureBank[0], 255, kBitmapBytes);
        Scene3D.NextBeatTime = kBeatFirst;
        Scene3D.BeatStartTime = -10000;
        Scene3D.SpinLastTime = 0;
        Scene3D.SpinRateX = Scene3D.SpinRateY = Scene3D.SpinRateZ = 0;
    }
    void TearDown() override {
        Scene3D.NextBeatTime = kBeatFirst;
        Scene3D.BeatStartTime = -10000;
        Scene3D.SpinLastTime = 0;
        Scene3D.SpinRateX = Scene3D.SpinRateY = Scene3D.SpinRateZ = 0;
        Scene3D.VerticalScale = 1.0f;
        Scene3D.CullFlip = 0;
    }
    long DotCloudAt(int32_t t) {
        SetSceneTime(t);
        Image c = Canvas();
        SceneDotCloud(4, c.data());
        return Sum(c);
    }
};

TEST_F(Scenes, DotCloudFlashesOnTheBeat) {
    EXPECT_EQ(DotCloudAt(0), 0);
    EXPECT_EQ(DotCloudAt(700), 0);
    EXPECT_EQ(Scene3D.NextBeatTime, 700);
    EXPECT_GT(DotCloudAt(701), 0);
    EXPECT_EQ(Scene3D.BeatStartTime, 701);
    EXPECT_EQ(Scene3D.NextBeatTime, 1970);
    EXPECT_GT(DotCloudAt(1700), 0);  // level 255 - 999 / 4 = 6
    EXPECT_EQ(DotCloudAt(1721), 0);  // level 0
    EXPECT_EQ(DotCloudAt(1970), 0);
    EXPECT_GT(DotCloudAt(1971), 0);
    EXPECT_EQ(Scene3D.NextBeatTime, 3240);
    // After a gap the clock moves past t in steps of 1270 and flashes at once.
    EXPECT_GT(DotCloudAt(10000), 0);
    EXPECT_EQ(Scene3D.BeatStartTime, 10000);
    EXPECT_EQ(Scene3D.NextBeatTime, 10860);
    // From 113000 the cloud stays at full brightness between beats.
    DotCloudAt(113001);
    EXPECT_GT(DotCloudAt(113900), 0);
    EXPECT_EQ(Content3D.GridMesh.Pose->RotX, float(41 * 113900));
    EXPECT_EQ(Content3D.GridMesh.Pose->PosZ, 300.0f);
    EXPECT_EQ(Scene3D.FocalLength, 200.0f);
}

TEST_F(Scenes, DotCloudBeatClockMatchesStepByStepCatchUp) {
    // The clock catches up in one step; a literal model adds 1270 at a time.
    std::mt19937 rng(4);
    int32_t next = 700, start = -10000, t = 0;
    for (int n = 0; n < 240; ++n) {
        const uint32_t kind = rng() % 8;
        t += kind == 0 ? int32_t(rng() % 40000) : kind == 1 ? -int32_t(rng() % 3000) : int32_t(rng() % 700);
        if (n == 120) {
            Scene3D.NextBeatTime += 700;  // the director's one shift
            next += 700;
        }
        DotCloudAt(t);
        if (t > next) {
            start = t;
            do next += 1270;
            while (t > next);
        }
        ASSERT_EQ(Scene3D.NextBeatTime, next) << "call " << n << " at " << t;
        ASSERT_EQ(Scene3D.BeatStartTime, start) << "call " << n << " at " << t;
    }
}

TEST_F(Scenes, DotCloudAnglesWrapIn32Bits) {
    DotCloudAt(2147483000);  // 41 * t wraps modulo 2^32
    EXPECT_EQ(Content3D.GridMesh.Pose->RotX, float(int32_t(uint32_t(41) * uint32_t(2147483000))));
}

TEST_F(Scenes, InsideViewAccumulatesTheSpin) {
    Scene3D.SpinRateX = 1;
    Scene3D.SpinRateY = 2;
    Scene3D.SpinRateZ = -3;
    Content3D.MeshA.Pose->RotX = Content3D.MeshA.Pose->RotY = Content3D.MeshA.Pose->RotZ = 0.0f;
    Image c = Canvas(200);
    SetSceneTime(1000);
    SceneInsideMesh(c.data());  // the first call adds rate * t
    EXPECT_EQ(Content3D.MeshA.Pose->RotX, 1000.0f);
    EXPECT_EQ(Content3D.MeshA.Pose->RotY, 2000.0f);
    EXPECT_EQ(Content3D.MeshA.Pose->RotZ, -3000.0f);
    SetSceneTime(1020);
    SceneInsideMesh(c.data());
    EXPECT_EQ(Content3D.MeshA.Pose->RotX, 1020.0f);
    EXPECT_EQ(Content3D.MeshA.Pose->RotZ, -3060.0f);
    EXPECT_EQ(Scene3D.SpinLastTime, 1020);
    EXPECT_EQ(Scene3D.CullFlip, 1);
    EXPECT_EQ(Content3D.MeshA.Pose->PosZ, 60.0f);
    EXPECT_LT(Sum(c), 200L * kCanvasBytes);  // dark rings were subtracted
}

TEST_F(Scenes, InsideViewAddsTheSpinInOneRounding) {
    // The integer product is added to the float angle in floating point and the sum
    // rounded to float once; converting the product to float first would round twice.
    struct Case {
        float start;
        int32_t rate, dt;
        float want;
    } cases[] = {
        {1.0f, 16777217, 1, 16777218.0f},        // float(16777217) + 1 would tie down to 16777216
        {0.0f, 16777217, 1, 16777216.0f},        // a lone product rounds the same either way
        {3.0f, 33554435, 1, 33554440.0f},        // 33554438 lies halfway: ties to even
        {-1.0f, 1000000, 40000, 1345294336.0f},  // the product wraps in 32 bits to 1345294336
        {100.5f, -7, 3, 79.5f},
    };
    Image c = Canvas(200);
    for (const Case& k : cases) {
        Content3D.MeshA.Pose->RotX = k.start;
        Content3D.MeshA.Pose->RotY = Content3D.MeshA.Pose->RotZ = 0.0f;
        Scene3D.SpinRateX = k.rate;
        Scene3D.SpinLastTime = 1000;
        SetSceneTime(1000 + k.dt);
        SceneInsideMesh(c.data());
        EXPECT_EQ(Content3D.MeshA.Pose->RotX, k.want) << k.start << " + " << k.rate << " * " << k.dt;
    }
}

TEST_F(Scenes, EnvMeshFocalLengthFlipAndFlare) {
    struct Case {
        int32_t t;
        float focal;
    } cases[] = {{50000, 340}, {60000, 340}, {65999, 2339}, {66000, 2340}, {66001, 2339}, {70677, 1}, {70678, 0}, {90000, 0}};
    Image c = Canvas();
    for (const Case& k : cases) {
        SetSceneTime(k.t);
        SceneEnvMesh(c.data());
        EXPECT_EQ(Scene3D.FocalLength, k.focal) << k.t;
    }
    // During the flip the row scale runs through a cosine and the flag follows its sign.
    SetSceneTime(41000);
    SceneEnvMesh(c.data());
    EXPECT_EQ(Scene3D.VerticalScale, float(ExactCos(1000 * 0.0016666666666666666)));
    EXPECT_LT(Scene3D.VerticalScale, 0.0f);
    EXPECT_EQ(Scene3D.CullFlip, 1);
    SetSceneTime(43760);
    SceneEnvMesh(c.data());
    EXPECT_EQ(Scene3D.VerticalScale, 1.0f);
    EXPECT_EQ(Scene3D.CullFlip, 0);
    EXPECT_EQ(Content3D.MeshA.Pose->RotY, float(32 * 43760));
    // At 70678 everything lands on the centre; at 81999 the flare (size 998) covers the whole Canvas.
    Image flare = Canvas();
    SetSceneTime(81999);
    SceneEnvMesh(flare.data());
    EXPECT_GT(flare[0], 0);
    EXPECT_EQ(flare[279 * kCanvasWidth + 5], 0);  // the sprite never writes row 279
    Image none = Canvas();
    SetSceneTime(81000);
    SceneEnvMesh(none.data());
    EXPECT_EQ(none[0], 0);
}

TEST_F(Scenes, BouncingMeshSwingsDownAndSettles) {
    Image c = Canvas();
    struct Case {
        int32_t t;
        float posY;
    } cases[] = {{113000, -2000.0f}, {119000, 0.0f}, {125000, 0.0f}, {116000, float(-1000.0 * ExactCos(3000 * 0.002))}};
    for (const Case& k : cases) {
        SetSceneTime(k.t);
        SceneBouncingMesh(c.data());
        EXPECT_EQ(Content3D.MeshB.Pose->PosY, k.posY) << k.t;
    }
    EXPECT_EQ(Content3D.MeshB.Pose->RotY, float(100 * 116000));
    EXPECT_EQ(Scene3D.FocalLength, 170.0f);
    // Settled at the centre, spinning: the flat faces show at the centre of the Canvas.
    Image settled = Canvas();
    SetSceneTime(125000);
    SceneBouncingMesh(settled.data());
    EXPECT_GT(Sum(settled), 0);
}

TEST_F(Scenes, TwistedMeshAtTimeZeroAndItsOffset) {
    Image c = Canvas();
    SetSceneTime(0);
    SceneTwistedMesh(0, c.data());
    EXPECT_EQ(Content3D.MeshC.Pose->PosX, 0.0f);
    EXPECT_EQ(Content3D.MeshC.Pose->PosY, 0.0f);
    EXPECT_EQ(Content3D.MeshC.Pose->PosZ, 2100.0f);
    EXPECT_EQ(Content3D.MeshC.Pose->RotX, 110000.0f);
    EXPECT_EQ(Content3D.MeshC.Pose->RotY, 0.0f);
    EXPECT_EQ(Content3D.MeshC.Pose->RotZ, 110000.0f);
    // No twist: the rest shape up to float rounding (points on an axis move by up to r / 1000).
    for (int i = 0; i < Content3D.MeshC.VertexCount; ++i) {
        ASSERT_NEAR(Content3D.MeshC.ModelVertices[i].x, Content3D.MeshCRest.ModelVertices[i].x, 2e-3) << i;
        ASSERT_NEAR(Content3D.MeshC.ModelVertices[i].y, Content3D.MeshCRest.ModelVertices[i].y, 2e-3) << i;
        ASSERT_NEAR(Content3D.MeshC.ModelVertices[i].z, Content3D.MeshCRest.ModelVertices[i].z, 2e-3) << i;
    }
    EXPECT_GT(Sum(c), 0);
    SetSceneTime(150000);
    SceneTwistedMesh(-400, c.data());
    EXPECT_EQ(Content3D.MeshC.Pose->PosY, 2000.0f);
    // Twists start from the rest shape every frame: the same time gives the same shape.
    const Point3 first = Content3D.MeshC.ModelVertices[17];
    SceneTwistedMesh(-400, c.data());
    EXPECT_EQ(Content3D.MeshC.ModelVertices[17].x, first.x);
    EXPECT_EQ(Content3D.MeshC.ModelVertices[17].z, first.z);
}

}  // namespace
