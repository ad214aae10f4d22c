// The scene director: composes each frame's Canvas from SceneTime.
#pragma once

#include <cstdint>

// Draws the frame of SceneTime into the Canvas and expands it into staging.
void SceneDirector(uint32_t* staging);
