// The 3D renderer's content: built once at start-up by InitRenderer3D and only
// read after it (a checkpoint does not copy it). What the scenes change from
// frame to frame lives in Scene3D (the meshes' poses: each mesh's Pose points
// there) and Images3D (TextureBank entry 0).
#pragma once

#include <cstdint>

#include "render3d/mesh.h"

struct Renderer3DContent {
    Mesh MeshA = {};      // the organic shell (stored mesh 1)
    Mesh GridMesh = {};   // 32 x 32 points, reshaped by the dot cloud
    Mesh MeshB = {};      // the extruded symbol (stored mesh 2)
    Mesh MeshC = {};      // the twisted object, rebuilt every frame (stored mesh 3)
    Mesh MeshCRest = {};  // its untwisted source
    // Entry 0 is filled flat by the scene director (its bytes are
    // Images3D.FlatTexture); entries 1..4 come from GenerateTextures.
    uint8_t* TextureBank[5] = {};
};

extern Renderer3DContent Content3D;
