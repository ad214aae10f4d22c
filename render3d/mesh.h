// Meshes: the record with its per-vertex and per-face arrays, the packed
// stored format, normals, the generated grid, and renderer start-up.
#pragma once

#include <cstddef>
#include <cstdint>

// Model and view space: x to the right, y downward, z away from the viewer.
struct Point3 {
    float x, y, z;
};
// Wound so that (b - a) x (c - a) points out of a closed object.
struct Face {
    int32_t a, b, c;
};
struct ScreenPoint {
    int32_t x, y;
};
// Entry f holds the depth key of face f; the index fields hold the sorted face order.
struct DrawOrderEntry {
    int32_t index, key;
};

// Where a mesh is and how its vertex sprites are sized: what the scenes move
// from frame to frame. The five meshes of the scenes keep theirs in the 3D
// scenes' running state (Scene3D), so that a checkpoint copies it.
struct MeshPose {
    float RotX, RotY, RotZ;  // angle units, 65536 per radian
    float PosX, PosY, PosZ;  // view-space translation
    int32_t SpriteDepthDivisor;
    int32_t SpriteSizeBase;
};

// The arrays hold what the pipeline makes of the pose each drawn frame (view
// vertices and normals, screen points, the face order) and what a deformer
// makes of the model each drawn frame (the grid's and MeshC's ModelVertices):
// none of it carries from one frame to the next.
struct Mesh {
    int32_t VertexCount;
    int32_t FaceCount;
    MeshPose* Pose;         // given before AllocateMesh, or allocated by it for the mesh alone
    Point3* VertexNormals;  // model space, length 256
    Point3* ViewNormals;
    Point3* FaceNormals;  // model space, length 256
    Point3* ModelVertices;
    Face* Faces;
    Point3* ViewVertices;
    ScreenPoint* ScreenPoints;
    DrawOrderEntry* DrawOrder;
    // The counts the arrays were allocated for (bookkeeping, so that start-up can run twice).
    int32_t allocatedVertices;
    int32_t allocatedFaces;
    bool ownsPose;  // Pose was allocated by AllocateMesh
};


constexpr int32_t GridColumns = 32;
constexpr int32_t GridRows = 32;
constexpr int32_t GridSpacing = 400;

// Gives the mesh its eight arrays zero-filled (reusing those it already holds
// for the same counts, else releasing them), zeroes the pose and sets both
// sprite fields to 64. Needs the two counts set; a mesh without a Pose gets one
// of its own.
void AllocateMesh(Mesh* mesh);
// Releases the arrays of a mesh (and a pose of its own) and clears the record;
// a pose given from outside stays its Pose.
void FreeMesh(Mesh* mesh);
// Builds a mesh from stored bytes: int16 V, int16 F, V x (x, y, z), F x (a, b, c), little-endian.
void LoadMesh(const uint8_t* data, Mesh* mesh);
void ComputeNormals(Mesh* mesh);
void BuildGridMesh(Mesh* mesh);
// Builds the five meshes (their poses in Scene3D) and the texture bank (entry 0
// in Images3D); a second call reuses the bank and the meshes' memory.
void InitRenderer3D();

// The stored meshes, built into the program.
const uint8_t* StoredMeshData(int number);  // 1, 2 or 3; null if missing
// Bytes of one stored mesh: 4 + 6 * vertices + 6 * faces.
size_t StoredMeshBytes(const uint8_t* data);
