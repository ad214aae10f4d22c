// Meshes: the stored format and its loader, normals, the grid, start-up, the
// three stored meshes themselves, transformation, projection, sorting, the
// facing test and the drawing modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "data/embedded.h"
#include "display/display.h"
#include "render3d/content3d.h"
#include "render3d/draw_modes.h"
#include "render3d/mesh.h"
#include "render3d/mesh_stats.h"
#include "render3d/scene3d_state.h"
#include "render3d/sprites.h"
#include "render3d/transform.h"

namespace {

using Image = std::vector<uint8_t>;
Image Canvas(uint8_t fill = 0) { return Image(kCanvasBytes, fill); }
uint8_t At(const Image& c, int x, int y) { return c[y * kCanvasWidth + x]; }
long Sum(const Image& c) { return std::accumulate(c.begin(), c.end(), 0L); }

// Stored bytes: int16 counts, vertices and faces, little-endian.
std::vector<uint8_t> Store(const std::vector<std::array<int, 3>>& vertices, const std::vector<std::array<int, 3>>& faces) {
    std::vector<uint8_t> out;
    auto put = [&](int v) {
        out.push_back(uint8_t(uint16_t(int16_t(v)) & 255));
        out.push_back(uint8_t(uint16_t(int16_t(v)) >> 8));
    };
    put(int(vertices.size()));
    put(int(faces.size()));
    for (const auto& v : vertices)
        for (int c : v) put(c);
    for (const auto& f : faces)
        for (int c : f) put(c);
    return out;
}

// Restores the projection globals a test changed.
struct ProjectionReset {
    ~ProjectionReset() {
        Scene3D.VerticalScale = 1.0f;
        Scene3D.CullFlip = 0;
        Scene3D.FocalLength = 0.0f;
    }
};

// ---- loading and normals -----------------------------------------------------------------

TEST(LoadMesh, ReadsSignedValuesAndPreparesTheArrays) {
    const auto bytes = Store({{-300, 5, 32767}, {-32768, -1, 0}, {7, 8, 9}, {1, 2, 3}}, {{0, 1, 2}, {3, 2, 1}});
    Mesh m{};
    LoadMesh(bytes.data(), &m);
    ASSERT_EQ(m.VertexCount, 4);
    ASSERT_EQ(m.FaceCount, 2);
    EXPECT_EQ(m.ModelVertices[0].x, -300.0f);
    EXPECT_EQ(m.ModelVertices[0].z, 32767.0f);
    EXPECT_EQ(m.ModelVertices[1].x, -32768.0f);
    EXPECT_EQ(m.ModelVertices[1].y, -1.0f);
    EXPECT_EQ(m.Faces[1].a, 3);
    EXPECT_EQ(m.Faces[1].c, 1);
    EXPECT_EQ(m.DrawOrder[1].index, 1);
    EXPECT_EQ(m.Pose->SpriteDepthDivisor, 64);
    EXPECT_EQ(m.Pose->SpriteSizeBase, 64);
    EXPECT_EQ(m.Pose->RotY, 0.0f);
    EXPECT_EQ(m.Pose->PosZ, 0.0f);
    FreeMesh(&m);
}

// A mesh of the scenes keeps its pose in their running state, given from
// outside: loading it again (the same counts, or others, which reallocate the
// arrays) puts the pose back to its start there and never swaps it for one of
// the mesh's own; a mesh with no pose given gets one and releases it.
TEST(LoadMesh, AGivenPoseStaysTheMeshesThroughReloadsAndReleases) {
    const auto small = Store({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 1, 2}});
    const auto large = Store({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}}, {{0, 1, 2}, {3, 2, 1}});
    MeshPose pose{};
    Mesh m{};
    m.Pose = &pose;
    for (const auto* bytes : {&small, &small, &large}) {
        pose = MeshPose{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7, 8};
        LoadMesh(bytes->data(), &m);
        ASSERT_EQ(m.Pose, &pose);
        EXPECT_EQ(pose.RotX, 0.0f);
        EXPECT_EQ(pose.PosZ, 0.0f);
        EXPECT_EQ(pose.SpriteDepthDivisor, 64);
        EXPECT_EQ(pose.SpriteSizeBase, 64);
    }
    FreeMesh(&m);
    EXPECT_EQ(m.Pose, &pose) << "releasing the arrays leaves a given pose where it is";
    EXPECT_EQ(m.ModelVertices, nullptr);

    Mesh own{};
    LoadMesh(small.data(), &own);
    ASSERT_NE(own.Pose, nullptr);
    own.Pose->RotY = 9.0f;
    LoadMesh(large.data(), &own);  // other counts: the arrays are made anew, the pose stays its own
    ASSERT_NE(own.Pose, nullptr);
    EXPECT_EQ(own.Pose->RotY, 0.0f);
    FreeMesh(&own);
    EXPECT_EQ(own.Pose, nullptr) << "a pose of its own goes with the arrays";
}

TEST(LoadMesh, StoredMeshOneBeforeAnyTransform) {
    Mesh m{};
    ASSERT_NE(StoredMeshData(1), nullptr);
    LoadMesh(StoredMeshData(1), &m);
    ASSERT_EQ(m.VertexCount, 602);
    ASSERT_EQ(m.FaceCount, 1200);
    for (int k = 0; k < m.FaceCount; ++k) ASSERT_EQ(m.DrawOrder[k].index, k);
    for (int i = 0; i < m.VertexCount; ++i) {
        ASSERT_EQ(m.ViewVertices[i].x, m.ModelVertices[i].x);
        ASSERT_EQ(m.ViewVertices[i].y, m.ModelVertices[i].y);
        ASSERT_EQ(m.ViewVertices[i].z, m.ModelVertices[i].z);
    }
    FreeMesh(&m);
}

TEST(ComputeNormals, RoundedSquaresDegenerateFacesAndUnusedVertices) {
    // Face 0: a right triangle in the xy plane; its scaled cross product is (0, 0, 3.125), whose square
    // rounds to 10, so the normal is 800 / sqrt(10), not 256.
    // Face 1: collinear corners. Face 2: names vertex 0 twice. Vertex 4 is used by no face.
    const auto bytes = Store({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {20, 0, 0}, {5, 5, 5}}, {{0, 1, 2}, {0, 1, 3}, {0, 0, 2}});
    Mesh m{};
    LoadMesh(bytes.data(), &m);
    EXPECT_EQ(m.FaceNormals[0].x, 0.0f);
    EXPECT_NEAR(m.FaceNormals[0].z, 252.98, 0.01);
    for (int f = 1; f <= 2; ++f) {
        EXPECT_EQ(m.FaceNormals[f].x, 0.0f) << f;
        EXPECT_EQ(m.FaceNormals[f].y, 0.0f) << f;
        EXPECT_EQ(m.FaceNormals[f].z, 0.0f) << f;
    }
    // Vertex 0 sums face 0 once (and the zero normals of faces 1 and 2): a unit normal of length 256.
    EXPECT_FLOAT_EQ(m.VertexNormals[0].z, 256.0f);
    EXPECT_FLOAT_EQ(m.VertexNormals[3].z, 0.0f);
    EXPECT_EQ(m.VertexNormals[4].x, 0.0f);
    EXPECT_EQ(m.VertexNormals[4].z, 0.0f);
    FreeMesh(&m);
}

TEST(BuildGridMesh, LayoutFacesAndNormals) {
    Mesh m{};
    BuildGridMesh(&m);
    ASSERT_EQ(m.VertexCount, 1024);
    ASSERT_EQ(m.FaceCount, 1922);
    auto same = [](const Face& f, int a, int b, int c) { return f.a == a && f.b == b && f.c == c; };
    EXPECT_TRUE(same(m.Faces[0], 0, 1, 32));
    EXPECT_TRUE(same(m.Faces[1], 1, 33, 32));
    EXPECT_TRUE(same(m.Faces[1920], 990, 991, 1022));
    EXPECT_TRUE(same(m.Faces[1921], 991, 1023, 1022));
    EXPECT_EQ(m.ModelVertices[0].x, -6400.0f);
    EXPECT_EQ(m.ModelVertices[0].y, -6400.0f);
    EXPECT_EQ(m.ModelVertices[33].x, -6000.0f);
    EXPECT_EQ(m.ModelVertices[33].y, -6000.0f);
    EXPECT_EQ(m.ModelVertices[1023].x, 6000.0f);
    for (int i : {0, 500, 1023}) {
        EXPECT_EQ(m.VertexNormals[i].z, 256.0f);
        EXPECT_EQ(m.VertexNormals[i].x, 0.0f);
    }
    EXPECT_EQ(m.FaceNormals[1921].z, 256.0f);
    EXPECT_EQ(m.DrawOrder[5].index, 0);
    FreeMesh(&m);
}

TEST(InitRenderer3D, BuildsEverythingAndCanRunTwice) {
    Point3* first = nullptr;
    uint8_t* bank = nullptr;
    for (int run = 0; run < 2; ++run) {
        InitRenderer3D();
        EXPECT_EQ(Content3D.MeshA.VertexCount, 602);
        EXPECT_EQ(Content3D.MeshA.FaceCount, 1200);
        EXPECT_EQ(Content3D.GridMesh.VertexCount, 1024);
        EXPECT_EQ(Content3D.MeshB.VertexCount, 80);
        EXPECT_EQ(Content3D.MeshB.FaceCount, 156);
        EXPECT_EQ(Content3D.MeshC.VertexCount, 350);
        EXPECT_EQ(Content3D.MeshCRest.FaceCount, 678);
        EXPECT_NE(Content3D.MeshC.ModelVertices, Content3D.MeshCRest.ModelVertices);
        for (uint8_t* entry : Content3D.TextureBank) ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Content3D.TextureBank[0][1234], 0);
        EXPECT_EQ(Content3D.TextureBank[1][127 * 256 + 127], 253);
        if (run == 0) {
            first = Content3D.MeshA.ModelVertices;
            bank = Content3D.TextureBank[3];
            Content3D.MeshA.Pose->RotX = 5.0f;
            Content3D.TextureBank[0][1234] = 31;
        } else {
            EXPECT_EQ(Content3D.MeshA.ModelVertices, first);  // the second start-up reuses the memory
            EXPECT_EQ(Content3D.TextureBank[3], bank);
            EXPECT_EQ(Content3D.MeshA.Pose->RotX, 0.0f);
        }
    }
}

// ---- the stored meshes ------------------------------------------------------------------------

TEST(StoredMeshes, CountsExtentsClosednessAndWinding) {
    struct Expect {
        int number;
        int vertices, faces;
        size_t bytes;
        int minX, maxX, minY, maxY, minZ, maxZ;
        int openEdges;
    } meshes[] = {
        {1, 602, 1200, 10816, -562, 562, -562, 562, -463, 463, 0},
        {2, 80, 156, 1420, -820, 716, -743, 539, -138, 140, 0},
        {3, 350, 678, 6172, -1336, 1336, -1336, 1336, -1336, 1336, 12},
    };
    // One block: the three meshes one after another, each followed by a byte 0.
    const EmbeddedFile* block = FindEmbeddedFile("meshes/meshes.bin");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, size_t(10816 + 1 + 1420 + 1 + 6172 + 1));
    for (const Expect& e : meshes) {
        const uint8_t* data = StoredMeshData(e.number);
        ASSERT_NE(data, nullptr) << e.number;
        const size_t bytes = StoredMeshBytes(data);
        EXPECT_EQ(bytes, e.bytes) << e.number;
        EXPECT_EQ(data[bytes], 0) << e.number;
        const int name = e.number;
        const StoredMeshStats s = MeasureStoredMesh(data, bytes);
        ASSERT_TRUE(s.wellFormed) << name;
        EXPECT_EQ(s.vertexCount, e.vertices) << name;
        EXPECT_EQ(s.faceCount, e.faces) << name;
        EXPECT_GE(s.minX, e.minX) << name;
        EXPECT_LE(s.maxX, e.maxX) << name;
        EXPECT_GE(s.minY, e.minY) << name;
        EXPECT_LE(s.maxY, e.maxY) << name;
        EXPECT_GE(s.minZ, e.minZ) << name;
        EXPECT_LE(s.maxZ, e.maxZ) << name;
        EXPECT_EQ(s.openEdges, e.openEdges) << name;  // every other edge is shared by exactly two faces
        EXPECT_EQ(s.overusedEdges, 0) << name;
        EXPECT_EQ(s.misorientedEdges, 0) << name;    // neighbours run their shared edge in opposite directions
        EXPECT_EQ(s.degenerateFaces, 0) << name;
        EXPECT_GT(s.closedVolume, 0.0) << name;      // wound outward
    }
    const StoredMeshStats s1 = MeasureStoredMesh(StoredMeshData(1), StoredMeshBytes(StoredMeshData(1)));
    EXPECT_EQ(s1.facesTowardOrigin, 0);
    EXPECT_GE(s1.minDistance, 101.0);
    EXPECT_LE(s1.maxDistance, 567.0);
    EXPECT_EQ(s1.components, 1);
    // The symbol lies exactly between its two planes and fills its box.
    const StoredMeshStats s2 = MeasureStoredMesh(StoredMeshData(2), StoredMeshBytes(StoredMeshData(2)));
    EXPECT_EQ(s2.minX, -820);
    EXPECT_EQ(s2.maxX, 716);
    EXPECT_EQ(s2.minY, -743);
    EXPECT_EQ(s2.maxY, 539);
    EXPECT_EQ(s2.minZ, -138);
    EXPECT_EQ(s2.maxZ, 140);
}

TEST(MeasureStoredMesh, SeesOpenEdgesAndInwardWinding) {
    // A tetrahedron wound outward, then the same with one face turned and with one face missing.
    const std::vector<std::array<int, 3>> v = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}};
    const auto closed = Store(v, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    const auto turned = Store(v, {{0, 1, 2}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    const auto open = Store(v, {{0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    const auto inward = Store(v, {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}});
    StoredMeshStats s = MeasureStoredMesh(closed.data(), closed.size());
    EXPECT_EQ(s.openEdges, 0);
    EXPECT_EQ(s.misorientedEdges, 0);
    EXPECT_GT(s.closedVolume, 0);
    s = MeasureStoredMesh(turned.data(), turned.size());
    EXPECT_GT(s.misorientedEdges, 0);
    s = MeasureStoredMesh(open.data(), open.size());
    EXPECT_EQ(s.openEdges, 3);
    EXPECT_GT(s.closedVolume, 0);
    s = MeasureStoredMesh(inward.data(), inward.size());
    EXPECT_LT(s.closedVolume, 0);
    const auto bad = Store(v, {{0, 1, 4}});
    EXPECT_FALSE(MeasureStoredMesh(bad.data(), bad.size()).wellFormed);
}

// ---- transformation, projection, sorting, facing ----------------------------------------------------

Mesh OnePointMesh(float x, float y, float z) {
    Mesh m{};
    m.VertexCount = 1;
    m.FaceCount = 0;
    AllocateMesh(&m);
    m.ModelVertices[0] = Point3{x, y, z};
    return m;
}

TEST(Projection, WorkedExampleAndTheCentre) {
    ProjectionReset reset;
    Mesh m = OnePointMesh(100, -50, 0);
    m.Pose->PosZ = 600.4f;  // rounded to 600 before use
    TransformMesh(&m);
    EXPECT_FLOAT_EQ(m.ViewVertices[0].x, 100.0f);
    EXPECT_FLOAT_EQ(m.ViewVertices[0].y, -50.0f);
    EXPECT_FLOAT_EQ(m.ViewVertices[0].z, 600.0f);
    ProjectMesh(&m, 340.0f);
    EXPECT_EQ(m.ScreenPoints[0].x, 377);
    EXPECT_EQ(m.ScreenPoints[0].y, 112);
    Scene3D.VerticalScale = -1.0f;
    ProjectMesh(&m, 340.0f);
    EXPECT_EQ(m.ScreenPoints[0].y, 168);  // mirrored about row 140
    Scene3D.VerticalScale = 1.0f;
    ProjectMesh(&m, 0.0f);
    EXPECT_EQ(m.ScreenPoints[0].x, 320);
    EXPECT_EQ(m.ScreenPoints[0].y, 140);
    m.ViewVertices[0] = Point3{500, -300, 0.0f};
    ProjectMesh(&m, 340.0f);
    EXPECT_EQ(m.ScreenPoints[0].x, 320);
    EXPECT_EQ(m.ScreenPoints[0].y, 140);
    m.ViewVertices[0] = Point3{500, -300, -0.0f};
    ProjectMesh(&m, 340.0f);
    EXPECT_EQ(m.ScreenPoints[0].x, 320);
    // Almost at depth 0 the projection leaves the 32-bit range and lands far outside the Canvas.
    m.ViewVertices[0] = Point3{500, -300, 1e-30f};
    ProjectMesh(&m, 340.0f);
    EXPECT_EQ(m.ScreenPoints[0].x, INT32_MIN);
    FreeMesh(&m);
}

TEST(Projection, QuarterTurnsAboutEachAxis) {
    struct Case {
        int32_t ax, ay, az;
        Point3 want;
    } cases[] = {
        {0, 102944, 0, {-50, 20, 100}},   // about Y: (x, y, z) -> (-z, y, x)
        {0, 0, 102944, {20, -100, 50}},   // about Z: (x, y, z) -> (y, -x, z)
        {102944, 0, 0, {100, 50, -20}},   // about X: (x, y, z) -> (x, z, -y)
    };
    const Point3 src{100, 20, 50};
    for (const Case& k : cases) {
        Point3 dst;
        TransformPoints(k.ax, k.ay, k.az, 0, 0, 0, &src, &dst, 1);
        EXPECT_NEAR(dst.x, k.want.x, 0.01) << k.ax << " " << k.ay << " " << k.az;
        EXPECT_NEAR(dst.y, k.want.y, 0.01) << k.ax << " " << k.ay << " " << k.az;
        EXPECT_NEAR(dst.z, k.want.z, 0.01) << k.ax << " " << k.ay << " " << k.az;
    }
    // The order is Y, then Z, then X, then the translation.
    Point3 dst;
    TransformPoints(102944, 102944, 0, 1, 2, 3, &src, &dst, 1);
    EXPECT_NEAR(dst.x, -50 + 1, 0.01);
    EXPECT_NEAR(dst.y, 100 + 2, 0.01);
    EXPECT_NEAR(dst.z, -20 + 3, 0.01);
}

TEST(SortFaces, FarthestFirstAndEveryFaceOnce) {
    const std::vector<int32_t> keyTables[] = {
        {5},
        {3, -7, 3, 12, 0, -7, 99, 3, -100, 12, 4},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {1, 1, 1, 1, 1, 1},
    };
    for (const auto& keys : keyTables) {
        Mesh m{};
        m.VertexCount = 1;
        m.FaceCount = int32_t(keys.size());
        AllocateMesh(&m);
        for (size_t j = 0; j < keys.size(); ++j) m.DrawOrder[j] = DrawOrderEntry{int32_t(j), keys[j]};
        SortFaces(0, m.FaceCount - 1, &m);
        std::vector<int32_t> seen;
        for (int p = 0; p < m.FaceCount; ++p) {
            seen.push_back(m.DrawOrder[p].index);
            EXPECT_EQ(m.DrawOrder[p].key, keys[p]);  // keys stay with their face's entry
            if (p > 0) {
                EXPECT_LE(keys[m.DrawOrder[p - 1].index], keys[m.DrawOrder[p].index]);
            }
        }
        std::sort(seen.begin(), seen.end());
        for (int p = 0; p < m.FaceCount; ++p) EXPECT_EQ(seen[p], p);
        FreeMesh(&m);
    }
}

TEST(SortFaces, NoFacesIsLeftAlone) {
    Mesh m{};
    m.VertexCount = 1;
    m.FaceCount = 0;
    AllocateMesh(&m);
    SortFaces(0, -1, &m);  // must not read an entry
    ProjectMesh(&m, 100.0f);
    FreeMesh(&m);
}

TEST(ProjectMesh, DepthKeysPutTheFarthestFaceFirst) {
    ProjectionReset reset;
    // Three faces at depths 100, 300 and 200 (each corner at the same depth).
    Mesh m{};
    m.VertexCount = 9;
    m.FaceCount = 3;
    AllocateMesh(&m);
    const float depth[3] = {100, 300, 200};
    for (int f = 0; f < 3; ++f) {
        for (int k = 0; k < 3; ++k) m.ModelVertices[f * 3 + k] = Point3{float(k * 10), float(k * 7), depth[f]};
        m.Faces[f] = Face{f * 3, f * 3 + 1, f * 3 + 2};
    }
    TransformMesh(&m);
    ProjectMesh(&m, 200.0f);
    EXPECT_EQ(m.DrawOrder[0].key, -300);
    EXPECT_EQ(m.DrawOrder[1].key, -900);
    EXPECT_EQ(m.DrawOrder[0].index, 1);
    EXPECT_EQ(m.DrawOrder[1].index, 2);
    EXPECT_EQ(m.DrawOrder[2].index, 0);
    FreeMesh(&m);
}

TEST(IsFrontFacing, WindingAndTheFlipFlag) {
    ProjectionReset reset;
    struct Case {
        int x0, y0, x1, y1, x2, y2;
        int32_t flip, want;
    } cases[] = {
        {0, 0, 0, 10, 10, 0, 0, 1},  // D = 100
        {0, 0, 10, 0, 0, 10, 0, 0},  // the other way round
        {0, 0, 5, 5, 10, 10, 0, 0},  // D = 0
        {0, 0, 0, 10, 10, 0, 1, 0},
        {0, 0, 10, 0, 0, 10, 7, 1},
        {0, 0, 5, 5, 10, 10, 1, 1},  // with the flag, D = 0 counts as facing
    };
    for (const Case& k : cases) {
        Scene3D.CullFlip = k.flip;
        EXPECT_EQ(IsFrontFacing(k.x0, k.y0, k.x1, k.y1, k.x2, k.y2), k.want);
    }
}

// ---- drawing modes -------------------------------------------------------------------------------

// One face with given screen corners and view depths, as ProjectMesh would leave it.
Mesh OneFaceMesh(std::array<ScreenPoint, 3> s, std::array<float, 3> z) {
    Mesh m{};
    m.VertexCount = 3;
    m.FaceCount = 1;
    AllocateMesh(&m);
    for (int k = 0; k < 3; ++k) {
        m.ScreenPoints[k] = s[k];
        m.ViewVertices[k] = Point3{0, 0, z[k]};
    }
    m.Faces[0] = Face{0, 1, 2};
    return m;
}

const std::array<ScreenPoint, 3> kFront = {{{100, 100}, {100, 200}, {200, 100}}};  // counter-clockwise on the Canvas
const std::array<ScreenPoint, 3> kBack = {{{100, 100}, {200, 100}, {100, 200}}};

TEST(DrawModes, NearLimitDropsFacesAndTheirEdges) {
    ProjectionReset reset;
    Image flat(65536, 9);
    for (float nearest : {9.99f, 10.0f}) {
        Mesh m = OneFaceMesh(kFront, {500, nearest, 500});
        Image planar = Canvas(), env = Canvas(), edges = Canvas();
        DrawMeshPlanar(&m, flat.data(), planar.data());
        DrawMeshEnvMapped(&m, flat.data(), env.data());
        DrawMeshEdges(&m, edges.data());
        const bool drawn = nearest >= 10.0f;
        EXPECT_EQ(At(planar, 120, 120), drawn ? 9 : 0) << nearest;
        EXPECT_EQ(At(env, 120, 120), drawn ? 9 : 0) << nearest;
        EXPECT_EQ(Sum(edges) > 0, drawn) << nearest;
        FreeMesh(&m);
    }
}

TEST(DrawModes, FacingOffCanvasRejectionAndTwoEdgesPerFace) {
    ProjectionReset reset;
    Image flat(65536, 9);
    Mesh back = OneFaceMesh(kBack, {500, 500, 500});
    Image c = Canvas();
    DrawMeshPlanar(&back, flat.data(), c.data());
    EXPECT_EQ(Sum(c), 0);
    Scene3D.CullFlip = 1;  // the inside of a closed object: only faces turned away are filled
    DrawMeshPlanar(&back, flat.data(), c.data());
    EXPECT_EQ(At(c, 120, 120), 9);
    Scene3D.CullFlip = 0;
    // Edges a-b and b-c are drawn, the closing edge c-a is not, and back faces count too.
    Image e = Canvas();
    DrawMeshEdges(&back, e.data());
    EXPECT_EQ(At(e, 150, 100), 127);  // on a-b
    EXPECT_EQ(At(e, 100, 150), 0);    // on c-a
    EXPECT_GT(At(e, 150, 150) + At(e, 151, 150), 0);  // on b-c
    FreeMesh(&back);

    Mesh right = OneFaceMesh({{{700, 100}, {700, 200}, {800, 100}}}, {500, 500, 500});
    Image r = Canvas();
    DrawMeshPlanar(&right, flat.data(), r.data());
    EXPECT_EQ(Sum(r), 0);
    FreeMesh(&right);
    Mesh straddle = OneFaceMesh({{{600, 100}, {600, 200}, {700, 100}}}, {500, 500, 500});
    Image s = Canvas();
    DrawMeshPlanar(&straddle, flat.data(), s.data());
    EXPECT_EQ(At(s, 639, 110), 9);
    FreeMesh(&straddle);
}

TEST(DrawModes, PlanarAndEnvironmentTexelCoordinates) {
    ProjectionReset reset;
    Image tex(65536);
    for (int i = 0; i < 65536; ++i) tex[i] = uint8_t((i * 7 + i / 256) | 1);
    auto texel = [&](int u, int v) { return tex[v * 256 + u]; };
    struct Case {
        Point3 model;
        int u, v;
    } planar[] = {
        {{100, 0, 0}, 17, 17},    // 100 * 700 / 4096 = 17.09; v is |-17|
        {{0, 0, 1000}, 171, 171}, // |-170.9| rounds to 171, both mirrored to positive
        {{3000, 0, 0}, 1, 1},     // 512.7 rounds to 513, taken modulo 256
    };
    for (const Case& k : planar) {
        Mesh m = OneFaceMesh(kFront, {500, 500, 500});
        for (int i = 0; i < 3; ++i) m.ModelVertices[i] = k.model;
        Image c = Canvas();
        DrawMeshPlanar(&m, tex.data(), c.data());
        EXPECT_EQ(At(c, 120, 120), texel(k.u, k.v)) << k.model.x << " " << k.model.z;
        FreeMesh(&m);
    }
    struct EnvCase {
        Point3 normal;
        int u, v;
    } env[] = {
        {{256, 0, 0}, 254, 127},
        {{0, -256, 0}, 127, 0},
        {{0, 0, -256}, 127, 127},
        {{128, 64, 0}, 190, 159},  // 127 + 63.5 = 190.5 goes to the even neighbour; 127 + 31.75 to 159
    };
    for (const EnvCase& k : env) {
        Mesh m = OneFaceMesh(kFront, {500, 500, 500});
        for (int i = 0; i < 3; ++i) m.ViewNormals[i] = k.normal;
        Image c = Canvas();
        DrawMeshEnvMapped(&m, tex.data(), c.data());
        EXPECT_EQ(At(c, 120, 120), texel(k.u, k.v)) << k.normal.x << " " << k.normal.y;
        FreeMesh(&m);
    }
}

TEST(DrawModes, VertexSpriteSizesFollowDepth) {
    Image full(65536, 255);
    Mesh m{};
    m.VertexCount = 3;
    m.FaceCount = 0;
    AllocateMesh(&m);
    m.Pose->SpriteSizeBase = 40;
    m.Pose->SpriteDepthDivisor = 80;
    m.ScreenPoints[0] = ScreenPoint{100, 100};  // depth 1100: size nearest(-13.75 + 40) = 26
    m.ViewVertices[0] = Point3{0, 0, 1100};
    m.ScreenPoints[1] = ScreenPoint{320, 140};  // depth 0: size 40
    m.ViewVertices[1] = Point3{0, 0, -0.0f};
    m.ScreenPoints[2] = ScreenPoint{500, 60};   // behind the viewer: no sprite
    m.ViewVertices[2] = Point3{0, 0, -1};
    Image c = Canvas();
    DrawVertexSpritesAdd(&m, 255, full.data(), c.data());
    EXPECT_EQ(At(c, 87, 87), 254);
    EXPECT_EQ(At(c, 112, 112), 254);
    EXPECT_EQ(At(c, 86, 100), 0);
    EXPECT_EQ(At(c, 113, 100), 0);
    EXPECT_EQ(At(c, 300, 120), 254);
    EXPECT_EQ(At(c, 339, 159), 254);
    EXPECT_EQ(At(c, 340, 140), 0);
    EXPECT_EQ(At(c, 500, 60), 0);
    Image d = Canvas(200);
    DrawVertexSpritesSub(&m, 255, full.data(), d.data());
    EXPECT_EQ(At(d, 87, 87), 0);
    EXPECT_EQ(At(d, 500, 60), 200);
    FreeMesh(&m);
}

}  // namespace
