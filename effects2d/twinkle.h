// The twinkle field: every cell of the 40x18 sprite grid bursts once every
// 40.96 s at its own random phase, growing from nothing to 254 pixels while it
// fades out.
#pragma once

#include <cstdint>

#include "effects2d/tile_grid.h"

// The field's phases, its start time and its flags are in the 2D effects'
// running state (Effects2D, effects2d/effects2d_state.h).

// Draws the 817 phases in index order, notes the start time, sets the seeded flag.
void SeedTwinkleField();
// Adds the bursts of the current time into the image (seeding on the first
// call); with a null image it only seeds and notes the time.
void DrawTwinkleField(uint8_t* image);
// When the last DrawTwinkleField drew nothing, clears the image and draws that
// call's field into it now, as the call would have (into a cleared image).
void DrawUndrawnTwinkleField(uint8_t* image);
