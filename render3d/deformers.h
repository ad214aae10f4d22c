// Shape changes applied to a mesh's model vertices before it is transformed.
#pragma once

#include <cstdint>

#include "render3d/mesh.h"

// Puts the grid's points on a smooth curve that flows as phase grows.
void WaveGridPoints(float phase, Mesh* mesh);
// Turns each vertex about the Z (or Y) axis by amount * 1e-6 radians per unit of z (or y).
// src and dst may be the same mesh; nothing happens when their vertex counts differ.
void TwistAboutZ(int32_t amount, const Mesh* src, Mesh* dst);
void TwistAboutY(int32_t amount, const Mesh* src, Mesh* dst);
