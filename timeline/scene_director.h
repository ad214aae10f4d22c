// The scene director: the presentation's script. Once per frame it picks the
// scene of SceneTime, composes it into the Canvas from the effects, changes the
// ScreenPalette where the script says so, then draws the timed texts, clears the
// Canvas border and expands the Canvas into the staging image.
#pragma once

#include <cstdint>

// Scene windows in ms of SceneTime: scene n runs from kSceneStart[n - 1]
// (scene 1 from any earlier time) up to the next start; from kScriptEnd on
// only the closing steps run.
constexpr int kSceneCount = 8;
constexpr int32_t kSceneStart[kSceneCount] = {INT32_MIN, 20000, 40940, 66000, 82000, 113000, 128120, 179200};
// What each scene shows, in a few words (a capture's chapter names).
constexpr const char* kSceneName[kSceneCount] = {
    "Dot cloud and title", "Inside the mesh", "Mirrored mesh", "Spinning rays",
    "Relief of stars",     "Backdrop and figure", "Greetings", "Logo and fade to black"};
constexpr int32_t kScriptEnd = 300000;
// The last scene's palette starts fading to black here, 1/256 of the way every 12 ms.
constexpr int32_t kFadeFrom = 190000;
// The picture is black from here on (the last scene's fade ends) and stays black.
constexpr int32_t kBlackFrom = kFadeFrom + 256 * 12;  // 193072
// The latest SceneTime that a time option or a page parameter accepts, in ms:
// well past the fade to black, far from any 32-bit limit.
constexpr int32_t kLatestSceneTime = 600000;

// The director's own state, zero at start and never reset by the script.
extern int32_t SceneState;     // 0 before scene 2; 1, 5, 6, 7 set by scenes 2, 6, 7, 8
extern int32_t TileGridState;  // 1 set by scene 4, 2 by scene 5
extern int32_t SceneLevel;     // a per-scene working value that carries across frames and scenes

// The scene (1..8) that draws at time t, or 0 when only the closing steps run.
int32_t SceneAt(int32_t t);

// Draws the frame of SceneTime into the Canvas and expands it into staging.
// A null staging is a frame nobody sees: the scenes' state and the palette move
// on exactly as when it is drawn, but the Canvas and the WorkImage are not drawn
// (the next drawn frame paints them over), which makes it several times cheaper.
void SceneDirector(uint32_t* staging);
