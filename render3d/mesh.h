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

struct Mesh {
    int32_t VertexCount;
    int32_t FaceCount;
    float RotX, RotY, RotZ;  // angle units, 65536 per radian
    float PosX, PosY, PosZ;  // view-space translation
    int32_t SpriteDepthDivisor;
    int32_t SpriteSizeBase;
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
};

extern Mesh MeshA;      // the organic shell (stored mesh 1)
extern Mesh GridMesh;   // 32 x 32 points, reshaped by the dot cloud
extern Mesh MeshB;      // the extruded symbol (stored mesh 2)
extern Mesh MeshC;      // the twisted object, rebuilt every frame (stored mesh 3)
extern Mesh MeshCRest;  // its untwisted source

extern int32_t GridColumns;  // 32
extern int32_t GridRows;     // 32
extern int32_t GridSpacing;  // 400

// Gives the mesh its eight arrays zero-filled (reusing those it already holds
// for the same counts, else releasing them), zeroes the pose and sets both
// sprite fields to 64. Needs the two counts set.
void AllocateMesh(Mesh* mesh);
// Releases the arrays of a mesh and clears the record.
void FreeMesh(Mesh* mesh);
// Builds a mesh from stored bytes: int16 V, int16 F, V x (x, y, z), F x (a, b, c), little-endian.
void LoadMesh(const uint8_t* data, Mesh* mesh);
void ComputeNormals(Mesh* mesh);
void BuildGridMesh(Mesh* mesh);
// Builds the five meshes and the texture bank; a second call reuses the bank and the meshes' memory.
void InitRenderer3D();

// The stored meshes, built into the program.
const uint8_t* StoredMeshData(int number);  // 1, 2 or 3; null if missing
// Bytes of one stored mesh: 4 + 6 * vertices + 6 * faces.
size_t StoredMeshBytes(const uint8_t* data);
