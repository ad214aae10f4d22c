// Mesh drawing modes.
#include "render3d/draw_modes.h"

#include "display/display.h"
#include "render3d/fixed_math.h"
#include "render3d/lines.h"
#include "render3d/sprites.h"
#include "render3d/transform.h"
#include "render3d/triangle.h"

namespace {

// A face is skipped outright, not clipped, when any of its three view-space vertices has z below
// this limit.
constexpr float kNearLimit = 10.0f;

struct TexCoord {
    int32_t u, v;
};

// The value is widened to 64 bits before negating, so INT32_MIN cannot overflow. The result is
// always 0..255; for example, −300 gives 44.
inline int32_t AbsMod256(int32_t n) {
    const int64_t a = n < 0 ? -int64_t{n} : int64_t{n};
    return static_cast<int32_t>(a % 256);
}

// Texture fixed to the object: two diagonal projections of the model position.
struct PlanarCoords {
    // With scale 4096, a model point (10, 20, 5) maps to u = 10 + 20 − 5 = 25 and v = 20 − 10 + 5
    // = 15. Larger results wrap into 0..255.
    double scale;
    TexCoord operator()(const Mesh* mesh, int32_t i) const {
        const Point3& p = mesh->ModelVertices[i];
        const double x = p.x, y = p.y, z = p.z;
        return TexCoord{AbsMod256(NearestInt32(((y + x) - z) * scale * (1.0 / 4096.0))),
                        AbsMod256(NearestInt32(((y - x) + z) * scale * (1.0 / 4096.0)))};
    }
};

// An environment map: the rotated normal picks the texel.
struct EnvCoords {
    // A normal component of 256 gives texel 254, 0 gives 127, and −256 gives 0.
    TexCoord operator()(const Mesh* mesh, int32_t i) const {
        const Point3& n = mesh->ViewNormals[i];
        return TexCoord{NearestInt32(127.0 - (-double{n.x} * 127.0) * (1.0 / 256.0)),
                        NearestInt32(127.0 - (-double{n.y} * 127.0) * (1.0 / 256.0))};
    }
};

inline bool NearOk(const Mesh* mesh, const Face& f) {
    const Point3* v = mesh->ViewVertices;
    return !(v[f.a].z < kNearLimit || v[f.b].z < kNearLimit || v[f.c].z < kNearLimit);
}

// Faces are drawn in DrawOrder. A face is dropped if it faces away, if it is too near, or if all
// three screen points lie beyond the same canvas edge. A face that straddles an edge still goes to
// the rasterizer. A null canvas draws nothing.
template <typename Coords>
void DrawFaces(const Mesh* mesh, const uint8_t* texture, uint8_t* canvas, Coords coords) {
    if (!canvas) return;
    const ScreenPoint* s = mesh->ScreenPoints;
    for (int32_t p = 0; p < mesh->FaceCount; ++p) {
        const Face& f = mesh->Faces[mesh->DrawOrder[p].index];
        const ScreenPoint &a = s[f.a], &b = s[f.b], &c = s[f.c];
        if (!IsFrontFacing(a.x, a.y, b.x, b.y, c.x, c.y)) continue;
        if (!NearOk(mesh, f)) continue;
        constexpr int32_t w = kCanvasWidth, h = kCanvasHeight;
        if ((a.x < 0 && b.x < 0 && c.x < 0) || (a.x >= w && b.x >= w && c.x >= w) ||
            (a.y < 0 && b.y < 0 && c.y < 0) || (a.y >= h && b.y >= h && c.y >= h))
            continue;
        const TexCoord ta = coords(mesh, f.a), tb = coords(mesh, f.b), tc = coords(mesh, f.c);
        DrawTexturedTriangle(a.x, a.y, b.x, b.y, c.x, c.y, ta.u, ta.v, tb.u, tb.v, tc.u, tc.v, texture, canvas, 0);
    }
}

template <bool kSubtract>
void DrawVertexSprites(const Mesh* mesh, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas) {
    if (!canvas) return;
    // Every sprite of the mesh is drawn between BeginSpriteBatch and EndSpriteBatch.
    BeginSpriteBatch();
    for (int32_t i = 0; i < mesh->VertexCount; ++i) {
        const double z = mesh->ViewVertices[i].z;
        // Sprites shrink with depth. For example, with a divisor of 10 and a base of 40, z = 100
        // gives size 30. Vertices behind the eye are skipped after the size is computed.
        const int32_t size = NearestInt32(-z / mesh->Pose->SpriteDepthDivisor + mesh->Pose->SpriteSizeBase);
        if (z < 0) continue;
        const ScreenPoint& s = mesh->ScreenPoints[i];
        if constexpr (kSubtract)
            DrawSpriteSub(s.x, s.y, size, intensity, bitmap, canvas);
        else
            DrawSpriteAdd(s.x, s.y, size, intensity, bitmap, canvas);
    }
    EndSpriteBatch();
}

}  // namespace

void DrawMeshPlanar(const Mesh* mesh, const uint8_t* texture, uint8_t* canvas) {
    DrawFaces(mesh, texture, canvas, PlanarCoords{static_cast<double>(PlanarTexScale)});
}

void DrawMeshEnvMapped(const Mesh* mesh, const uint8_t* texture, uint8_t* canvas) {
    DrawFaces(mesh, texture, canvas, EnvCoords{});
}

void DrawMeshEdges(const Mesh* mesh, uint8_t* canvas) {
    if (!canvas) return;
    const ScreenPoint* s = mesh->ScreenPoints;
    for (int32_t p = 0; p < mesh->FaceCount; ++p) {
        const Face& f = mesh->Faces[mesh->DrawOrder[p].index];
        // There is no back-face test here, so the edges of faces turned away are drawn as well.
        // Only the a–b and b–c edges of each face are drawn.
        if (!NearOk(mesh, f)) continue;
        DrawLine(s[f.a].x, s[f.a].y, s[f.b].x, s[f.b].y, canvas);
        DrawLine(s[f.b].x, s[f.b].y, s[f.c].x, s[f.c].y, canvas);
    }
}

// The template flag picks the additive blend at compile time; DrawVertexSpritesSub below picks the
// subtractive one.
void DrawVertexSpritesAdd(const Mesh* mesh, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas) {
    DrawVertexSprites<false>(mesh, intensity, bitmap, canvas);
}

void DrawVertexSpritesSub(const Mesh* mesh, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas) {
    DrawVertexSprites<true>(mesh, intensity, bitmap, canvas);
}
