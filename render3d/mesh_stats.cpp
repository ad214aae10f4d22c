// Measurements of stored meshes.
#include "render3d/mesh_stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

namespace {

int32_t Int16At(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

// Doubles keep edge differences (at most 65535) and their cross products (below 2^33) exact.
struct V3 {
    double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Signed volume of the tetrahedron formed by the origin and the triangle; over a closed,
// outward-wound surface the sum is the enclosed volume and is positive.
double Volume(V3 a, V3 b, V3 c) { return Dot(a, Cross(b, c)) / 6.0; }

// Union-find with path halving: each step points i at its grandparent.
int32_t Find(std::vector<int32_t>& parent, int32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

}  // namespace

StoredMeshStats MeasureStoredMesh(const uint8_t* data, size_t size) {
    StoredMeshStats s{};
    // Every early return leaves wellFormed false. After an index error the counts and extents are
    // already filled in.
    if (size < 4) return s;
    s.vertexCount = Int16At(data);
    s.faceCount = Int16At(data + 2);
    if (s.vertexCount <= 0 || s.faceCount <= 0) return s;
    if (size < 4 + 6 * size_t(s.vertexCount) + 6 * size_t(s.faceCount)) return s;
    std::vector<V3> v(s.vertexCount);
    std::vector<std::array<int32_t, 3>> f(s.faceCount);
    const uint8_t* p = data + 4;
    // Extents start at the opposite int16 limits, so the first vertex sets all of them.
    s.minX = s.minY = s.minZ = 32767;
    s.maxX = s.maxY = s.maxZ = -32768;
    s.minDistance = 1e30;
    s.maxDistance = 0;
    for (auto& q : v) {
        const int32_t x = Int16At(p), y = Int16At(p + 2), z = Int16At(p + 4);
        p += 6;
        q = {double(x), double(y), double(z)};
        s.minX = std::min(s.minX, x), s.maxX = std::max(s.maxX, x);
        s.minY = std::min(s.minY, y), s.maxY = std::max(s.maxY, y);
        s.minZ = std::min(s.minZ, z), s.maxZ = std::max(s.maxZ, z);
        const double d = std::sqrt(Dot(q, q));
        s.minDistance = std::min(s.minDistance, d);
        s.maxDistance = std::max(s.maxDistance, d);
    }
    for (auto& face : f) {
        for (int k = 0; k < 3; ++k) {
            face[k] = Int16At(p + 2 * k);
            if (face[k] < 0 || face[k] >= s.vertexCount) return s;
        }
        p += 6;
    }
    s.wellFormed = true;

    // In a closed, consistently wound surface each directed edge occurs once and its reverse once.
    std::map<std::pair<int32_t, int32_t>, int32_t> directed;
    std::vector<int32_t> parent(s.vertexCount);
    std::iota(parent.begin(), parent.end(), 0);
    for (const auto& face : f) {
        const V3 a = v[face[0]], b = v[face[1]], c = v[face[2]];
        const V3 n = Cross(Sub(b, a), Sub(c, a));
        if (Dot(n, n) == 0) ++s.degenerateFaces;
        const V3 centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        // The negated test also counts a zero dot, for example a face whose plane passes through
        // the origin.
        if (!(Dot(n, centre) > 0)) ++s.facesTowardOrigin;
        for (int k = 0; k < 3; ++k) {
            ++directed[{face[k], face[(k + 1) % 3]}];
            // Joins consecutive corners of each face, so faces sharing a vertex end up in one set.
            parent[Find(parent, face[k])] = Find(parent, face[(k + 1) % 3]);
        }
        s.closedVolume += Volume(a, b, c);
    }
    std::map<std::pair<int32_t, int32_t>, int32_t> undirected;
    // Open edges, oriented as their face runs them; their loops are closed by fans below.
    std::vector<std::pair<int32_t, int32_t>> open;
    for (const auto& [edge, count] : directed) {
        // An edge run three times in the same direction adds 2.
        if (count > 1) s.misorientedEdges += count - 1;
        undirected[{std::min(edge.first, edge.second), std::max(edge.first, edge.second)}] += count;
    }
    for (const auto& [edge, count] : directed)
        if (undirected[{std::min(edge.first, edge.second), std::max(edge.first, edge.second)}] == 1) open.push_back(edge);
    for (const auto& [edge, count] : undirected) {
        if (count == 1) ++s.openEdges;
        if (count > 2) ++s.overusedEdges;
    }
    std::vector<bool> used(s.vertexCount, false);
    // Vertices that appear in no face are left out of the component count.
    for (const auto& face : f)
        for (int32_t i : face) used[i] = true;
    for (int32_t i = 0; i < s.vertexCount; ++i)
        if (used[i] && Find(parent, i) == i) ++s.components;
    // Close each open loop with a fan from the loop's centre, wound against the loop's faces.
    std::map<int32_t, int32_t> next;
    // next maps the end of each open edge to its start, so following next walks a loop against its
    // faces' direction. That makes the fan triangles face the same way as the surface they close.
    for (const auto& e : open) next[e.second] = e.first;
    std::map<int32_t, bool> visited;
    for (const auto& e : open) {
        if (visited[e.first]) continue;
        std::vector<int32_t> loop;
        // The walk stops at a visited vertex or at one that no open edge reaches. next holds one
        // entry per vertex.
        for (int32_t i = e.first; !visited[i] && next.count(i); i = next[i]) {
            visited[i] = true;
            loop.push_back(i);
        }
        V3 centre{0, 0, 0};
        for (int32_t i : loop) centre = {centre.x + v[i].x, centre.y + v[i].y, centre.z + v[i].z};
        const double n = double(loop.size());
        centre = {centre.x / n, centre.y / n, centre.z / n};
        // Fan triangles run from the centroid to each consecutive loop pair; a square hole adds
        // four tetrahedra to closedVolume.
        for (size_t k = 0; k < loop.size(); ++k) s.closedVolume += Volume(centre, v[loop[k]], v[loop[(k + 1) % loop.size()]]);
    }
    return s;
}
