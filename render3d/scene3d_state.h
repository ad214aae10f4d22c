// The 3D scenes' running state: what their frames carry from one to the next,
// in one record, so that a copy of it is a checkpoint of the 3D scenes. The
// spin rates are set by the banner cues (effects2d/) and the beat clock is moved
// once by the director.
#pragma once

#include <cstdint>

#include "render3d/mesh.h"
#include "render3d/sprites.h"

// The dot cloud's beat: the first flash at SceneTime kBeatFirst, then one every
// kBeatPeriod ms (the song's pulse follows it).
constexpr int32_t kBeatFirst = 700;
constexpr int32_t kBeatPeriod = 1270;

struct Scene3DState {
    int32_t SpinRateX = 0;  // angle units per millisecond (65536 per radian), set by the banner cues
    int32_t SpinRateY = 0;
    int32_t SpinRateZ = 0;
    int32_t NextBeatTime = kBeatFirst;  // dot cloud beat clock
    int32_t BeatStartTime = -10000;     // start of the dot cloud's current flash
    int32_t SpinLastTime = 0;           // time of the inside view's last spin step
    float FocalLength = 0.0f;           // projected size of one unit at depth 1, in pixels
    float VerticalScale = 1.0f;         // extra factor on the projected row offset (1.0 unless a scene flips)
    int32_t CullFlip = 0;               // non-zero: IsFrontFacing answers the opposite
    // The five meshes' poses (their Pose), zero until InitRenderer3D sets them up.
    MeshPose MeshAPose = {};
    MeshPose GridMeshPose = {};
    MeshPose MeshBPose = {};
    MeshPose MeshCPose = {};
    MeshPose MeshCRestPose = {};
};

extern Scene3DState Scene3D;

// The bytes of TextureBank entry 0, which the director fills flat at some
// scene changes and the planar meshes read in later frames. A record of its own
// that starts as zeros, so that it takes no room in the program file.
struct Images3DState {
    uint8_t FlatTexture[kBitmapBytes] = {};
};

extern Images3DState Images3D;
