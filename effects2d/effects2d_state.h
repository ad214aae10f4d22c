// The 2D effects' running state: what their frames carry from one to the next
// (the random generator, the tile grid, the twinkle field, the cue counts, and
// the working images' pixels), in two records, so that a copy of them is a
// checkpoint of the 2D effects.
#pragma once

#include <cstdint>

#include "display/display.h"
#include "effects2d/image_store.h"
#include "effects2d/tile_grid.h"

struct Effects2DState {
    // The one pseudo-random generator's state (NextRandom).
    RandomStateRecord RandomState = {{9u, 0x000BFF91u, 0x0095E5B8u, 0x00C24F17u, 0x1829ABF9u, 0x9AD7B3F8u,
                                      0xD9AC431Bu, 0x49BEF123u}};
    // The tile grid's cells: 0..2 draw TextureBank entry value + 2; 3 and 4 are
    // empty cells of the random feed; 5 is the empty value of a reset grid.
    uint8_t TileGrid[kGridCells] = {};
    // SceneTime of the next scroll step, in ms, advanced by 10 per step.
    float TileStepClock = 0.0f;
    // Set by ResetTileGrid; DrawTileGrid resets the grid first while it is clear.
    bool TileGridWasReset = false;
    // The twinkle field's random phases 0..32767 in the 43-per-row grid layout,
    // the SceneTime when they were drawn, and whether they were (SeedTwinkleField).
    int32_t TwinklePhases[kGridCells] = {};
    int32_t TwinkleStartTime = 0;
    bool TwinkleSeeded = false;
    // SceneTime of the last DrawTwinkleField call, and whether it drew nothing (a
    // null image): the field of that time is then still to be drawn.
    int32_t TwinkleFieldTime = 0;
    bool TwinkleFieldUndrawn = false;
    // Number of stamp cues passed; advanced one per DrawCornerStamps call at most.
    int32_t StampIndex = 0;
    // Number of real banner cues passed; advanced one per DrawBannerFlashes call at most.
    int32_t BannerCount = 0;
};

extern Effects2DState Effects2D;

// The pixels of the three working images, which Content2D's Canvas, WorkImage
// and HeldImage point at once AllocateImageBuffers has run: what a frame leaves
// in them is part of the state (the held picture, the fifth scene's last
// twinkle field in the WorkImage). A record of its own that starts as zeros,
// so that it takes no room in the program file.
struct Images2DState {
    uint8_t CanvasPixels[kCanvasBytes] = {};
    uint8_t WorkPixels[kCanvasBytes] = {};
    uint8_t HeldPixels[kCanvasBytes] = {};
};

extern Images2DState Images2D;
