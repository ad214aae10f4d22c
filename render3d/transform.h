// Transformation into view space, projection onto the Canvas around (320, 140),
// the far-to-near face order and the facing test.
#pragma once

#include <cstdint>

#include "render3d/mesh.h"

// Rotates about Y, then Z, then X (angles 65536 per radian), then translates.
void TransformPoints(int32_t angleX, int32_t angleY, int32_t angleZ, int32_t tx, int32_t ty, int32_t tz,
                     const Point3* src, Point3* dst, int32_t count);
// Vertices with the pose's translation, normals without.
void TransformMesh(Mesh* mesh);
// Screen points, depth keys and the sorted face order.
void ProjectMesh(Mesh* mesh, float focal);
// Sorts the index fields of DrawOrder positions lo..hi ascending by their face's key.
void SortFaces(int32_t lo, int32_t hi, Mesh* mesh);
// 1 if the corners run counter-clockwise on the Canvas (inverted while Scene3D.CullFlip is set), else 0.
int32_t IsFrontFacing(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
