// Transformation, projection, depth sort and facing test.
#include "render3d/transform.h"

#include <utility>

#include "core/exact_math.h"
#include "render3d/fixed_math.h"
#include "render3d/scene3d_state.h"

namespace {

struct SinCos {
    double s, c;  // 65536 * sin and cos, kept at float precision
};

SinCos AngleTerms(int32_t angle) {
    double s, c;
    ExactSinCos(static_cast<double>(angle) / 65536.0, &s, &c);
    return SinCos{KeepFloat(65536.0 * s), KeepFloat(65536.0 * c)};
}

}  // namespace

void TransformPoints(int32_t angleX, int32_t angleY, int32_t angleZ, int32_t tx, int32_t ty, int32_t tz,
                     const Point3* src, Point3* dst, int32_t count) {
    const SinCos y = AngleTerms(angleY), z = AngleTerms(angleZ), x = AngleTerms(angleX);
    for (int32_t i = 0; i < count; ++i) {
        const double px = src[i].x, py = src[i].y, pz = src[i].z;
        const double p = (px * y.c - pz * y.s) / 65536.0;
        const double q = (px * y.s + pz * y.c) / 65536.0;
        const double u = (p * z.c + py * z.s) / 65536.0;
        const double r = (py * z.c - p * z.s) / 65536.0;
        const double yv = (q * x.s + r * x.c) / 65536.0;
        const double zv = (q * x.c - r * x.s) / 65536.0;
        dst[i] = Point3{KeepFloat(u + tx), KeepFloat(yv + ty), KeepFloat(zv + tz)};
    }
}

void TransformMesh(Mesh* mesh) {
    const MeshPose& pose = *mesh->Pose;
    const int32_t ax = NearestInt32(pose.RotX), ay = NearestInt32(pose.RotY), az = NearestInt32(pose.RotZ);
    TransformPoints(ax, ay, az, NearestInt32(pose.PosX), NearestInt32(pose.PosY), NearestInt32(pose.PosZ),
                    mesh->ModelVertices, mesh->ViewVertices, mesh->VertexCount);
    TransformPoints(ax, ay, az, 0, 0, 0, mesh->VertexNormals, mesh->ViewNormals, mesh->VertexCount);
}

void ProjectMesh(Mesh* mesh, float focal) {
    const double vertical = Scene3D.VerticalScale;
    for (int32_t i = 0; i < mesh->VertexCount; ++i) {
        const Point3& v = mesh->ViewVertices[i];
        const float f = v.z == 0.0f ? 0.0f : focal / v.z;
        mesh->ScreenPoints[i] = ScreenPoint{NearestInt32(double{f} * v.x + 320.0),
                                            NearestInt32(double{f} * vertical * v.y + 140.0)};
    }
    const Point3* view = mesh->ViewVertices;
    for (int32_t j = 0; j < mesh->FaceCount; ++j) {
        const Face& face = mesh->Faces[j];
        mesh->DrawOrder[j].key = NearestInt32(-((double{view[face.a].z} + view[face.b].z) + view[face.c].z));
    }
    for (int32_t j = 0; j < mesh->FaceCount; ++j) mesh->DrawOrder[j].index = j;
    if (mesh->FaceCount > 0) SortFaces(0, mesh->FaceCount - 1, mesh);
}

namespace {

// The quicksort on positions lo..hi, ascending by key: both scans stop at keys
// equal to the pivot, the left part recurses and the right part loops. Key(p)
// is the key of the face whose index position p holds; Swap exchanges what two
// positions hold.
template <typename Key, typename Swap>
void Quicksort(int32_t lo, int32_t hi, Key key, Swap swap) {
    if (lo >= hi) return;  // one position is sorted already; none (as with no faces) has nothing to sort
    for (;;) {
        int32_t i = lo, j = hi;
        const int32_t pivot = key(lo + (hi - lo) / 2);
        do {
            while (key(i) < pivot) ++i;
            while (pivot < key(j)) --j;
            if (i <= j) {
                swap(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) Quicksort(lo, j, key, swap);
        if (i >= hi) return;
        lo = i;
    }
}

// A position's face index travels with that face's key, so the sort reads keys
// without following the index into the entries (the same swaps, fewer cache misses).
struct FaceKey {
    int32_t key, index;
};
constexpr int32_t kSortScratch = 8192;
FaceKey g_sort_scratch[kSortScratch];

}  // namespace

void SortFaces(int32_t lo, int32_t hi, Mesh* mesh) {
    DrawOrderEntry* order = mesh->DrawOrder;
    if (lo >= hi) return;
    if (hi - lo + 1 > kSortScratch) {
        Quicksort(lo, hi, [order](int32_t p) { return order[order[p].index].key; },
                  [order](int32_t a, int32_t b) { std::swap(order[a].index, order[b].index); });
        return;
    }
    FaceKey* pairs = g_sort_scratch;  // position p is pairs[p - lo]
    for (int32_t p = lo; p <= hi; ++p) pairs[p - lo] = FaceKey{order[order[p].index].key, order[p].index};
    Quicksort(0, hi - lo, [pairs](int32_t p) { return pairs[p].key; },
              [pairs](int32_t a, int32_t b) { std::swap(pairs[a], pairs[b]); });
    for (int32_t p = lo; p <= hi; ++p) order[p].index = pairs[p - lo].index;
}

int32_t IsFrontFacing(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double d = (static_cast<double>(y1) - y0) * (static_cast<double>(x2) - x1) -
                     (static_cast<double>(x1) - x0) * (static_cast<double>(y2) - y1);
    const int32_t front = d > 0.0 ? 1 : 0;
    return Scene3D.CullFlip != 0 ? 1 - front : front;
}
