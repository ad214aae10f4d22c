// Meshes: allocation, the stored format, normals, the grid and start-up.
#include "render3d/mesh.h"

#include <cmath>

#include "core/memory.h"
#include "data/embedded.h"
#include "render3d/content3d.h"
#include "render3d/fixed_math.h"
#include "render3d/scene3d_state.h"
#include "render3d/sprites.h"


namespace {

// Clamps a negative count to zero before widening to size_t, so a negative count asks for zero
// bytes rather than a huge block.
template <typename T>
T* AllocArray(int32_t count) {
    return static_cast<T*>(AllocBlock(sizeof(T) * static_cast<size_t>(count > 0 ? count : 0)));
}

// Little-endian 16-bit value, sign-extended through int16: bytes 0xFE 0xFF give -2.
int32_t ReadInt16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

}  // namespace

// Each of the eight arrays is released.
void FreeMesh(Mesh* mesh) {
    FreeBlock(mesh->VertexNormals);
    FreeBlock(mesh->ViewNormals);
    FreeBlock(mesh->FaceNormals);
    FreeBlock(mesh->ModelVertices);
    FreeBlock(mesh->Faces);
    FreeBlock(mesh->ViewVertices);
    FreeBlock(mesh->ScreenPoints);
    FreeBlock(mesh->DrawOrder);
    // The outside pose is saved before the record is cleared, because clearing also wipes Pose and
    // resets ownsPose to false.
    MeshPose* given = mesh->ownsPose ? nullptr : mesh->Pose;
    if (mesh->ownsPose) FreeBlock(mesh->Pose);
    *mesh = Mesh{};
    mesh->Pose = given;
}

void AllocateMesh(Mesh* mesh) {
    const int32_t v = mesh->VertexCount, f = mesh->FaceCount;
    // The reuse path needs both ModelVertices and Faces present and both allocated counts equal to
    // the requested ones, so that every zero-fill below stays inside its array.
    if (mesh->ModelVertices && mesh->Faces && mesh->allocatedVertices == v && mesh->allocatedFaces == f) {
        // Built before with the same counts (start-up run again): reuse the arrays, zero-filled.
        FillBytes(mesh->VertexNormals, 0, sizeof(Point3) * size_t(v));
        FillBytes(mesh->ViewNormals, 0, sizeof(Point3) * size_t(v));
        FillBytes(mesh->FaceNormals, 0, sizeof(Point3) * size_t(f));
        FillBytes(mesh->ModelVertices, 0, sizeof(Point3) * size_t(v));
        FillBytes(mesh->Faces, 0, sizeof(Face) * size_t(f));
        FillBytes(mesh->ViewVertices, 0, sizeof(Point3) * size_t(v));
        FillBytes(mesh->ScreenPoints, 0, sizeof(ScreenPoint) * size_t(v));
        FillBytes(mesh->DrawOrder, 0, sizeof(DrawOrderEntry) * size_t(f));
    } else {
        // FreeMesh clears VertexCount and FaceCount, so they are kept in v and f and written back
        // afterwards.
        FreeMesh(mesh);
        mesh->VertexCount = v;
        mesh->FaceCount = f;
        mesh->VertexNormals = AllocArray<Point3>(v);
        mesh->ViewNormals = AllocArray<Point3>(v);
        mesh->FaceNormals = AllocArray<Point3>(f);
        mesh->ModelVertices = AllocArray<Point3>(v);
        mesh->Faces = AllocArray<Face>(f);
        mesh->ViewVertices = AllocArray<Point3>(v);
        mesh->ScreenPoints = AllocArray<ScreenPoint>(v);
        mesh->DrawOrder = AllocArray<DrawOrderEntry>(f);
        mesh->allocatedVertices = v;
        mesh->allocatedFaces = f;
    }
    // A pose set before the call is kept; only a mesh without one gets its own. After FreeMesh a
    // pose the mesh owned is gone and Pose is null, so a new one is allocated here.
    if (!mesh->Pose) {
        mesh->Pose = static_cast<MeshPose*>(AllocBlock(sizeof(MeshPose)));
        mesh->ownsPose = true;
    }
    // The reset applies to a pose given from Scene3D as well, so running start-up again also
    // resets the scene poses.
    MeshPose& pose = *mesh->Pose;
    pose.RotX = pose.RotY = pose.RotZ = 0.0f;
    pose.PosX = pose.PosY = pose.PosZ = 0.0f;
    pose.SpriteDepthDivisor = 64;
    pose.SpriteSizeBase = 64;
}

void LoadMesh(const uint8_t* data, Mesh* mesh) {
    // The counts must be set before AllocateMesh, which sizes the arrays from them.
    mesh->VertexCount = ReadInt16(data);
    mesh->FaceCount = ReadInt16(data + 2);
    AllocateMesh(mesh);
    const uint8_t* p = data + 4;
    // Vertices take 6 bytes each and the faces follow right after them, so p carries on from the
    // vertex loop into the face loop.
    for (int32_t i = 0; i < mesh->VertexCount; ++i, p += 6) {
        const Point3 q{static_cast<float>(ReadInt16(p)), static_cast<float>(ReadInt16(p + 2)),
                       static_cast<float>(ReadInt16(p + 4))};
        mesh->ModelVertices[i] = q;
        // ViewVertices starts as a copy of the model until the pipeline transforms it.
        mesh->ViewVertices[i] = q;
    }
    for (int32_t k = 0; k < mesh->FaceCount; ++k, p += 6) {
        // The draw order starts as the identity; keys stay zero from the allocation.
        mesh->DrawOrder[k].index = k;
        mesh->Faces[k] = Face{ReadInt16(p), ReadInt16(p + 2), ReadInt16(p + 4)};
    }
    ComputeNormals(mesh);
}

void ComputeNormals(Mesh* mesh) {
    const Point3* pts = mesh->ModelVertices;
    for (int32_t f = 0; f < mesh->FaceCount; ++f) {
        const Face& face = mesh->Faces[f];
        const Point3 &a = pts[face.a], &b = pts[face.b], &c = pts[face.c];
        // Edges from a to b and from a to c, taken in double.
        const double e1x = double{b.x} - a.x, e1y = double{b.y} - a.y, e1z = double{b.z} - a.z;
        const double e2x = double{c.x} - a.x, e2y = double{c.y} - a.y, e2z = double{c.z} - a.z;
        // Cross product scaled by 1/32. For edges (32,0,0) and (0,32,0) the cross product is
        // (0,0,1024), which becomes (0,0,32); sq is 1024, len is 32, and the stored normal is
        // (0,0,256).
        const float nx = KeepFloat((e1y * e2z - e1z * e2y) * 0.03125);
        const float ny = KeepFloat((e1z * e2x - e1x * e2z) * 0.03125);
        const float nz = KeepFloat((e1x * e2y - e1y * e2x) * 0.03125);
        // Each square is rounded to a whole number before the sum.
        const double sq = static_cast<double>(NearestInt32(double{nx} * nx)) + NearestInt32(double{ny} * ny) +
                          NearestInt32(double{nz} * nz);
        const float len = KeepFloat(std::sqrt(sq));
        Point3& n = mesh->FaceNormals[f];
        // A degenerate face has zero length and gets a zero normal instead of a division by zero.
        if (len != 0.0f)
            n = Point3{KeepFloat(double{nx} * 256.0 / len), KeepFloat(double{ny} * 256.0 / len),
                       KeepFloat(double{nz} * 256.0 / len)};
        else
            n = Point3{0.0f, 0.0f, 0.0f};
    }
    // Each vertex sums the normals of every face that uses it, scanning all faces per vertex, so
    // the cost is vertices times faces. A vertex used by no face gets a zero normal.
    for (int32_t v = 0; v < mesh->VertexCount; ++v) {
        float sx = 0.0f, sy = 0.0f, sz = 0.0f;
        for (int32_t f = 0; f < mesh->FaceCount; ++f) {
            const Face& face = mesh->Faces[f];
            if (face.a == v || face.b == v || face.c == v) {
                sx += mesh->FaceNormals[f].x;
                sy += mesh->FaceNormals[f].y;
                sz += mesh->FaceNormals[f].z;
            }
        }
        // Unlike the face pass, the squares here are not rounded before the sum.
        const double len = std::sqrt(double{sx} * sx + double{sy} * sy + double{sz} * sz);
        Point3& n = mesh->VertexNormals[v];
        if (len != 0.0)
            n = Point3{KeepFloat(sx * 256.0 / len), KeepFloat(sy * 256.0 / len),
                       KeepFloat(sz * 256.0 / len)};
        else
            n = Point3{0.0f, 0.0f, 0.0f};
    }
}

void BuildGridMesh(Mesh* mesh) {
    // 32 by 32 gives 1024 vertices and 31 times 31 times 2, that is 1922 faces.
    mesh->VertexCount = GridColumns * GridRows;
    mesh->FaceCount = (GridColumns - 1) * (GridRows - 1) * 2;
    AllocateMesh(mesh);
    // origin = -16 * 400 = -6400, so the columns and rows run from -6400 to 6000 (index 31).
    const int32_t origin = (-GridColumns / 2) * GridSpacing;
    for (int32_t r = 0; r < GridRows; ++r)
        for (int32_t c = 0; c < GridColumns; ++c)
            mesh->ModelVertices[r * GridColumns + c] =
                Point3{static_cast<float>(origin + GridSpacing * c), static_cast<float>(origin + GridSpacing * r), 0.0f};
    for (int32_t r = 0; r < GridRows - 1; ++r)
        for (int32_t c = 0; c < GridColumns - 1; ++c) {
            const int32_t i = r * GridColumns + c;
            // Two triangles per cell, stored next to each other. For r = 1, c = 0: i = 32, and the
            // faces go to 62 and 63.
            const int32_t f = 2 * (r * (GridColumns - 1) + c);
            // Cell triangles are (i, i+1, i+32) and (i+1, i+33, i+32), which share the diagonal
            // from i+1 to i+32.
            mesh->Faces[f] = Face{i, i + 1, i + GridColumns};
            mesh->Faces[f + 1] = Face{i + 1, i + GridColumns + 1, i + GridColumns};
        }
    ComputeNormals(mesh);
}

size_t StoredMeshBytes(const uint8_t* data) {
    // The counts are taken as raw 16-bit values: 100 vertices and 196 faces give 4 + 600 + 1176 =
    // 1780 bytes.
    return 4 + 6 * size_t(uint16_t(ReadInt16(data))) + 6 * size_t(uint16_t(ReadInt16(data + 2)));
}

const uint8_t* StoredMeshData(int number) {
    // The three stored meshes lie one after another, each followed by one byte 0.
    const EmbeddedFile* file = FindEmbeddedFile("meshes/meshes.bin");
    // A missing file or a number outside 1..3 gives null.
    if (!file || number < 1 || number > 3) return nullptr;
    size_t offset = 0;
    // Each step skips one mesh plus its trailing zero byte.
    for (int k = 1; k < number; ++k) {
        // The check after each step keeps offset at most size, so this subtraction cannot wrap,
        // and at least 4 header bytes must remain before the counts are read.
        if (file->size - offset < 4) return nullptr;
        offset += StoredMeshBytes(file->bytes + offset) + 1;
        if (offset > file->size) return nullptr;
    }
    // The requested mesh and its trailing byte must fit entirely in the file.
    if (file->size - offset < 4 || StoredMeshBytes(file->bytes + offset) + 1 > file->size - offset) return nullptr;
    return file->bytes + offset;
}

void InitRenderer3D() {
    // Poses are attached before loading, so AllocateMesh keeps them in Scene3D instead of
    // allocating private ones.
    Content3D.MeshA.Pose = &Scene3D.MeshAPose;
    Content3D.GridMesh.Pose = &Scene3D.GridMeshPose;
    Content3D.MeshB.Pose = &Scene3D.MeshBPose;
    Content3D.MeshC.Pose = &Scene3D.MeshCPose;
    Content3D.MeshCRest.Pose = &Scene3D.MeshCRestPose;
    LoadMesh(StoredMeshData(1), &Content3D.MeshA);
    BuildGridMesh(&Content3D.GridMesh);
    LoadMesh(StoredMeshData(2), &Content3D.MeshB);
    LoadMesh(StoredMeshData(3), &Content3D.MeshC);
    // MeshCRest loads the same stored mesh as MeshC; SceneTwistedMesh twists from MeshCRest into
    // MeshC.
    LoadMesh(StoredMeshData(3), &Content3D.MeshCRest);
    // Entry 0 points at Images3D, so the loop below zero-fills it rather than allocating. The
    // other entries are allocated on the first call and zero-filled on later calls.
    Content3D.TextureBank[0] = Images3D.FlatTexture;
    for (uint8_t*& entry : Content3D.TextureBank) {
        if (!entry)
            entry = static_cast<uint8_t*>(AllocBlock(kBitmapBytes));
        else
            FillBytes(entry, 0, kBitmapBytes);
    }
    // Runs only once every bank entry exists.
    GenerateTextures();
}
