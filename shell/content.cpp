// Start-up content: everything the scenes draw from, built once in a fixed order,
// and the scenes' running state put back as a fresh process has it.
#include <cstring>
#include <vector>

#include "display/display.h"
#include "effects2d/greetings.h"
#include "effects2d/image_store.h"
#include "effects2d/overlays.h"
#include "effects2d/text_overlay.h"
#include "effects2d/tile_grid.h"
#include "effects2d/twinkle.h"
#include "render3d/draw_modes.h"
#include "render3d/mesh.h"
#include "render3d/scene_globals.h"
#include "render3d/scenes3d.h"
#include "render3d/transform.h"
#include "shell/shell.h"
#include "timeline/scene_director.h"

namespace {

// The running state of the scenes and effects: whatever a frame leaves behind
// for the next one. Every one of these globals has a constant initializer, so it
// holds its first value before kFreshState below copies it.
struct StateSlot {
    void* at;
    size_t bytes;
};

template <typename T>
StateSlot Slot(T& global) {
    return StateSlot{&global, sizeof global};
}

const StateSlot kRunState[] = {
    Slot(RandomState),    Slot(SpinRateX),        Slot(SpinRateY),     Slot(SpinRateZ),     Slot(NextBeatTime),
    Slot(BeatStartTime),  Slot(SpinLastTime),     Slot(FocalLength),   Slot(VerticalScale), Slot(CullFlip),
    Slot(PlanarTexScale), Slot(TileGrid),         Slot(TileStepClock), Slot(TileGridWasReset),
    Slot(TwinklePhases),  Slot(TwinkleStartTime), Slot(TwinkleSeeded), Slot(StampIndex),    Slot(BannerCount),
    Slot(SceneState),     Slot(TileGridState),    Slot(SceneLevel),
};

std::vector<uint8_t> CopyRunState() {
    std::vector<uint8_t> bytes;
    for (const StateSlot& slot : kRunState) {
        const auto* p = static_cast<const uint8_t*>(slot.at);
        bytes.insert(bytes.end(), p, p + slot.bytes);
    }
    return bytes;
}

const std::vector<uint8_t> kFreshState = CopyRunState();

}  // namespace

void ResetSceneRunState() {
    const uint8_t* p = kFreshState.data();
    for (const StateSlot& slot : kRunState) {
        std::memcpy(slot.at, p, slot.bytes);
        p += slot.bytes;
    }
    // The start-up clears Canvas and WorkImage itself; the held picture is kept
    // from one scene to the next and starts empty.
    if (HeldImage) FillBytes(HeldImage, 0, kCanvasBytes);
}

void InitContent() {
    AllocateImageBuffers();
    LoadImagesAndFont();
    InitRenderer3D();
    BuildGreetingsImage();
    SetPalette(PaletteB);
    BuildTextTable();
    SeedShadowBars();
}
