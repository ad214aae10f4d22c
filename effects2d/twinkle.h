// The twinkle field: every cell of the 40x18 sprite grid bursts once every
// 40.96 s at its own random phase, growing from nothing to 254 pixels while it
// fades out.
#pragma once

#include <cstdint>

#include "effects2d/tile_grid.h"

// Random phases 0..32767 in the 43-per-row grid layout.
extern int32_t TwinklePhases[kGridCells];
// SceneTime when the phases were drawn.
extern int32_t TwinkleStartTime;
// Set by SeedTwinkleField.
extern bool TwinkleSeeded;

// Draws the 817 phases in index order, notes the start time, sets the seeded flag.
void SeedTwinkleField();
// SceneTime of the last DrawTwinkleField call, and whether it drew nothing (a
// null image): the field of that time is then still to be drawn.
extern int32_t TwinkleFieldTime;
extern bool TwinkleFieldUndrawn;

// Adds the bursts of the current time into the image (seeding on the first
// call); with a null image it only seeds and notes the time.
void DrawTwinkleField(uint8_t* image);
// When the last DrawTwinkleField drew nothing, clears the image and draws that
// call's field into it now, as the call would have (into a cleared image).
void DrawUndrawnTwinkleField(uint8_t* image);
