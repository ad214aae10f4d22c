// Measurements of stored mesh bytes: counts, extents, distances from the
// origin and the edge structure (shared by the mesh generator's own checks).
#pragma once

#include <cstddef>
#include <cstdint>

struct StoredMeshStats {
    bool wellFormed;             // counts positive, size matches, every index in range
    int32_t vertexCount, faceCount;
    int32_t minX, maxX, minY, maxY, minZ, maxZ;
    double minDistance, maxDistance;  // of the vertices from the origin
    int32_t openEdges;            // edges used by exactly one face
    int32_t overusedEdges;        // edges used by more than two faces
    int32_t misorientedEdges;     // directed edges that occur more than once (neighbours wound against each other)
    int32_t degenerateFaces;      // faces with a zero cross product
    int32_t facesTowardOrigin;    // faces whose normal does not point away from the origin
    int32_t components;           // connected pieces (faces sharing a vertex)
    double closedVolume;          // signed volume with every open loop closed by a fan; > 0 when wound outward
};

// Reads the mesh of `size` bytes at data (the stored format: int16 V, F, vertices, faces).
StoredMeshStats MeasureStoredMesh(const uint8_t* data, size_t size);
