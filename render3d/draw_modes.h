// The mesh drawing modes: planar and environment-mapped faces, edge glow
// lines and depth-sized vertex sprites. All read the projection of this frame,
// change nothing but the canvas, and draw nothing into a null canvas.
#pragma once

#include <cstdint>

#include "render3d/mesh.h"

constexpr int32_t PlanarTexScale = 700;  // multiplier of the planar texture coordinates

void DrawMeshPlanar(const Mesh* mesh, const uint8_t* texture, uint8_t* canvas);
void DrawMeshEnvMapped(const Mesh* mesh, const uint8_t* texture, uint8_t* canvas);
void DrawMeshEdges(const Mesh* mesh, uint8_t* canvas);
void DrawVertexSpritesAdd(const Mesh* mesh, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas);
void DrawVertexSpritesSub(const Mesh* mesh, int32_t intensity, const uint8_t* bitmap, uint8_t* canvas);
