// The scene director: composes each frame's Canvas from SceneTime.
#pragma once

#include <cstdint>

extern uint8_t* Canvas;  // 640x280 palette indices: the picture that is presented

// Draws the frame of SceneTime into the Canvas and expands it into staging.
void SceneDirector(uint32_t* staging);

// Placeholder content: the Canvas and a palette for the moving test picture.
void InitTestPicture();
