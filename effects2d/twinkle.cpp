// The twinkle field: random-phase sprite bursts on the 40x18 grid, each cell
// growing from 0 to 254 pixels and fading out over 2.55 s every 40.96 s.
#include "effects2d/twinkle.h"

#include "core/clock.h"
#include "core/memory.h"
#include "display/display.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/image_store.h"
#include "render3d/content3d.h"
#include "render3d/sprites.h"


namespace {

// The bursts of SceneTime t, added into the image.
void DrawTwinkleFieldAt(int32_t t, uint8_t* image) {
    // Steps of 10 ms since seeding; the difference wraps like the 32-bit clock.
    const int32_t elapsed =
        static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(Effects2D.TwinkleStartTime));
    const int32_t steps = elapsed / 10;
    for (int r = 0; r < kGridDrawnRows; ++r) {
        const int32_t y = GridCellY(r);
        for (int c = 0; c < kGridDrawnColumns; ++c) {
            const int32_t phase = Effects2D.TwinklePhases[r * kGridStride + c];
            // Position in the 4096-step cycle, taken as a non-negative remainder.
            const int32_t d = static_cast<int32_t>((static_cast<uint32_t>(steps) + static_cast<uint32_t>(phase)) & 4095u);
            if (d >= 255) continue;
            DrawSpriteAdd(GridCellX(c), y, d, 255 - d, Content3D.TextureBank[phase % 3 + 2], image);
        }
    }
}

}  // namespace

void SeedTwinkleField() {
    for (int i = 0; i < kGridCells; ++i) Effects2D.TwinklePhases[i] = NextRandom();
    Effects2D.TwinkleStartTime = SceneTime;
    Effects2D.TwinkleSeeded = true;
}

void DrawTwinkleField(uint8_t* image) {
    if (!Effects2D.TwinkleSeeded) SeedTwinkleField();
    Effects2D.TwinkleFieldTime = SceneTime;
    Effects2D.TwinkleFieldUndrawn = image == nullptr;
    if (image) DrawTwinkleFieldAt(SceneTime, image);
}

void DrawUndrawnTwinkleField(uint8_t* image) {
    if (!Effects2D.TwinkleFieldUndrawn) return;
    FillBytes(image, 0, kCanvasBytes);
    DrawTwinkleFieldAt(Effects2D.TwinkleFieldTime, image);
    Effects2D.TwinkleFieldUndrawn = false;
}
