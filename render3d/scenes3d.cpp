// The 3D scene routines and their state.
#include "render3d/scenes3d.h"

#include <cmath>

#include "core/clock.h"
#include "core/exact_math.h"
#include "core/viewing.h"
#include "render3d/content3d.h"
#include "render3d/deformers.h"
#include "render3d/draw_modes.h"
#include "render3d/fixed_math.h"
#include "render3d/mesh.h"
#include "render3d/scene3d_state.h"
#include "render3d/sprites.h"
#include "render3d/transform.h"

namespace {

// The shared spin: angles growing linearly with the time.
void SetTimeSpin(Mesh* mesh, int32_t t) {
    mesh->Pose->RotX = KeepFloat(WrapMul(41, t));
    mesh->Pose->RotY = KeepFloat(WrapMul(32, t));
    mesh->Pose->RotZ = KeepFloat(WrapMul(24, t));
}

void TransformAndProject(Mesh* mesh) {
    TransformMesh(mesh);
    ProjectMesh(mesh, Scene3D.FocalLength);
}

float FlipScale(int32_t t) { return KeepFloat(ExactCos(WrapSub(t, 40000) * 0.0016666666666666666)); }

}  // namespace

void SceneDotCloud(int32_t bankIndex, uint8_t* canvas) {
    const int32_t t = SceneTime;
    if (t > Scene3D.NextBeatTime) {
        Scene3D.BeatStartTime = t;
        // As many beats as it takes to pass t (at least one).
        const int64_t beats = (int64_t{t} - Scene3D.NextBeatTime + kBeatPeriod - 1) / kBeatPeriod;
        Scene3D.NextBeatTime = static_cast<int32_t>(static_cast<uint32_t>(Scene3D.NextBeatTime) +
                                                    static_cast<uint32_t>(beats * kBeatPeriod));
    }
    int32_t level = 255 - WrapSub(t, Scene3D.BeatStartTime) / 4;
    if (t > 113000)
        level = 255;
    else if (level <= 0)
        return;
    Scene3D.CullFlip = 0;
    Scene3D.FocalLength = 200.0f;
    Content3D.GridMesh.Pose->PosZ = 300.0f;
    Content3D.GridMesh.Pose->SpriteSizeBase = 40;
    Content3D.GridMesh.Pose->SpriteDepthDivisor = 25;
    SetTimeSpin(&Content3D.GridMesh, t);
    // The rings flow along the chains by 1.67 rings a frame, which reads as rings
    // jumping to new places every frame; whole rings at a time in the gentle mode
    // over the sixth scene's backdrop, so each ring takes its neighbour's place
    // and the chains only turn and bend.
    const double phase = GentleMode && t > 113000 ? std::floor(t * 0.1) : t * 0.1;
    if (!canvas) return;
    WaveGridPoints(KeepFloat(phase), &Content3D.GridMesh);
    TransformAndProject(&Content3D.GridMesh);
    DrawVertexSpritesAdd(&Content3D.GridMesh, level, Content3D.TextureBank[bankIndex], canvas);
}

void SceneInsideMesh(uint8_t* canvas) {
    const int32_t t = SceneTime;
    Scene3D.VerticalScale = 1.0f;
    Content3D.MeshA.Pose->SpriteDepthDivisor = 8;
    const int32_t dt = WrapSub(t, Scene3D.SpinLastTime);
    Scene3D.SpinLastTime = t;
    // Integer products, added to the angles in double and rounded to float once.
    Content3D.MeshA.Pose->RotX = KeepFloat(double{Content3D.MeshA.Pose->RotX} + WrapMul(Scene3D.SpinRateX, dt));
    Content3D.MeshA.Pose->RotY = KeepFloat(double{Content3D.MeshA.Pose->RotY} + WrapMul(Scene3D.SpinRateY, dt));
    Content3D.MeshA.Pose->RotZ = KeepFloat(double{Content3D.MeshA.Pose->RotZ} + WrapMul(Scene3D.SpinRateZ, dt));
    Scene3D.FocalLength = 140.0f;
    Content3D.MeshA.Pose->PosZ = 60.0f;
    Content3D.MeshA.Pose->SpriteSizeBase = 36;
    if (t <= 40000 || t >= 43760) {
        Scene3D.VerticalScale = 1.0f;
        Scene3D.CullFlip = 1;
    } else {
        Scene3D.VerticalScale = FlipScale(t);
        Scene3D.CullFlip = Scene3D.VerticalScale >= 0.0f ? 1 : 0;
    }
    if (!canvas) return;
    TransformAndProject(&Content3D.MeshA);
    if (t >= 42820) DrawMeshEnvMapped(&Content3D.MeshA, Content3D.TextureBank[4], canvas);
    // The gentle mode draws the rings at half strength: where the stream of
    // rings is dense (the flip at 40000..43760) half a field changes every frame.
    DrawVertexSpritesSub(&Content3D.MeshA, GentleMode ? 64 : 127, Content3D.TextureBank[2], canvas);
}

void SceneEnvMesh(uint8_t* canvas) {
    const int32_t t = SceneTime;
    if (t < 65000) SceneInsideMesh(canvas);
    Scene3D.CullFlip = 0;
    Scene3D.FocalLength = 340.0f;
    Scene3D.VerticalScale = 1.0f;
    if (t > 60000) Scene3D.FocalLength = KeepFloat(WrapSub(t, 60000) / 3 + 340);
    if (t > 66000) {
        const int32_t focal = 2339 - WrapSub(t, 66000) / 2;
        Scene3D.FocalLength = KeepFloat(focal < 0 ? 0 : focal);
    }
    Content3D.MeshA.Pose->PosZ = 600.0f;
    Content3D.MeshA.Pose->SpriteSizeBase = 70;
    Content3D.MeshA.Pose->SpriteDepthDivisor = 10;
    SetTimeSpin(&Content3D.MeshA, t);
    if (t >= 43760) {
        Scene3D.VerticalScale = 1.0f;
        Scene3D.CullFlip = 0;
    } else {
        Scene3D.VerticalScale = FlipScale(t);
        Scene3D.CullFlip = Scene3D.VerticalScale < 0.0f ? 1 : 0;
    }
    if (!canvas) return;
    TransformAndProject(&Content3D.MeshA);
    DrawMeshEnvMapped(&Content3D.MeshA, Content3D.TextureBank[1], canvas);
    DrawVertexSpritesAdd(&Content3D.MeshA, 127, Content3D.TextureBank[4], canvas);
    if (t > 81000) {
        const int32_t d = WrapSub(t, 81000);
        DrawSpriteAdd(320, 140, WrapMul(d, d) / 1000, 255, Content3D.TextureBank[4], canvas);
    }
}

void SceneBouncingMesh(uint8_t* canvas) {
    const int32_t t = SceneTime;
    const int32_t k = WrapSub(t, 113000) / 3;
    int32_t d = 2000 - k;
    if (d < 0) d = 0;
    Content3D.MeshB.Pose->PosZ = 1100.0f;
    Scene3D.VerticalScale = 1.0f;
    Scene3D.CullFlip = 0;
    Scene3D.FocalLength = 170.0f;
    // The gentle mode bounces four times slower: at full speed the lattice of
    // rings passes 10 pixels a frame and its rings seem to jump from frame to frame.
    const double bounce = GentleMode ? 0.002 / 4 : 0.002;
    Content3D.MeshB.Pose->PosY = KeepFloat(-static_cast<double>(d) * ExactCos(WrapSub(t, 113000) * bounce));
    Content3D.MeshB.Pose->SpriteSizeBase = 40;
    Content3D.MeshB.Pose->SpriteDepthDivisor = 80;
    Content3D.MeshB.Pose->RotX = 0.0f;
    Content3D.MeshB.Pose->RotZ = 0.0f;
    Content3D.MeshB.Pose->RotY = KeepFloat(WrapMul(100, t));
    if (!canvas) return;
    TransformAndProject(&Content3D.MeshB);
    DrawMeshPlanar(&Content3D.MeshB, Content3D.TextureBank[0], canvas);
    DrawVertexSpritesSub(&Content3D.MeshB, 127, Content3D.TextureBank[3], canvas);
}

void SceneTwistedMesh(int32_t offset, uint8_t* canvas) {
    const int32_t t = SceneTime;
    const double td = t;
    Scene3D.VerticalScale = 1.0f;
    Scene3D.CullFlip = 0;
    Scene3D.FocalLength = 170.0f;
    Content3D.MeshC.Pose->PosZ = 2100.0f;
    Content3D.MeshC.Pose->PosY = KeepFloat(WrapMul(-5, offset));
    Content3D.MeshC.Pose->PosX = KeepFloat(2750.0 * ExactSin(td * 0.0003333333333333333));
    Content3D.MeshC.Pose->RotX = KeepFloat(110000.0 * ExactCos(td * 0.0005));
    Content3D.MeshC.Pose->RotY = KeepFloat(110000.0 * ExactSin(td * 0.00043478260869565214));
    Content3D.MeshC.Pose->RotZ = KeepFloat(110000.0 * ExactCos(td * 0.00040816326530612246));
    if (!canvas) return;
    TwistAboutZ(NearestInt32(ExactSin(td * 0.002) * ExactCos(td * 0.00039085401602501464) * 512.0), &Content3D.MeshCRest,
                &Content3D.MeshC);
    TwistAboutY(NearestInt32(ExactSin(td * 0.0016233766233766235) * ExactCos(td * 0.0004540295119182747) * 512.0),
                &Content3D.MeshC, &Content3D.MeshC);
    TwistAboutY(NearestInt32(ExactSin(td * 0.002036659877800407) * ExactCos(td * 0.0003700277520814061) * 512.0),
                &Content3D.MeshC, &Content3D.MeshC);
    TransformAndProject(&Content3D.MeshC);
    DrawMeshPlanar(&Content3D.MeshC, Content3D.TextureBank[0], canvas);
    DrawMeshEdges(&Content3D.MeshC, canvas);
}
