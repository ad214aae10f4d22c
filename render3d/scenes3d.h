// The five 3D scene routines. Each reads SceneTime, poses its mesh, projects
// it and adds to (or subtracts from) the image it is given. Given a null image
// (a frame nobody sees), each moves its state on (the pose, the spin, the beat)
// exactly as when drawing, and skips what only the drawing reads: the mesh's
// deformed points, its projection and its face order, which every drawn frame
// makes afresh.
#pragma once

#include <cstdint>

// The grid as a flowing cloud of glows that flash on a fixed beat; bankIndex picks the sprite.
void SceneDotCloud(int32_t bankIndex, uint8_t* canvas);
// The shell seen from inside, spinning at the banner cues' rates, with dark rings at its vertices.
void SceneInsideMesh(uint8_t* canvas);
// The shell seen from outside: flips over, zooms, collapses into a point, ends in a flare.
void SceneEnvMesh(uint8_t* canvas);
// The extruded symbol spinning and swinging into view.
void SceneBouncingMesh(uint8_t* canvas);
// The twisted object, tumbling and drifting; offset moves it up or down (its row offset is -5 * offset).
void SceneTwistedMesh(int32_t offset, uint8_t* canvas);
