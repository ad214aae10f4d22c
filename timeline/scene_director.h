// The scene director: the presentation's script. Once per frame it picks the
// scene of SceneTime, composes it into the Canvas from the effects, changes the
// ScreenPalette where the script says so, then draws the timed texts, clears the
// Canvas border and expands the Canvas into the staging image.
#pragma once

#include <cstdint>

#include "timeline/timeline.h"

// The director's own state, zero at start and never reset by the script.
struct DirectorState {
    int32_t SceneState = 0;     // 0 before scene 2; 1, 5, 6, 7 set by scenes 2, 6, 7, 8
    int32_t TileGridState = 0;  // 1 set by scene 4, 2 by scene 5
    int32_t SceneLevel = 0;     // a per-scene working value that carries across frames and scenes
};
extern DirectorState Director;

// The scene (1..kSceneCount) that draws at time t (the first before its start
// too), or 0 from kScriptEnd on, when only the closing steps run.
int32_t SceneAt(int32_t t);

// Draws the frame of SceneTime into the Canvas and expands it into staging.
// A null staging is a frame nobody sees: the scenes' state and the palette move
// on exactly as when it is drawn, but the Canvas and the WorkImage are not drawn
// (the next drawn frame paints them over), which makes it several times cheaper.
void SceneDirector(uint32_t* staging);
