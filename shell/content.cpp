// Start-up content: everything the scenes draw from, built once in a fixed order,
// and the scenes' running state put back as a fresh process has it.
#include <cstddef>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/font.h"
#include "effects2d/greetings.h"
#include "effects2d/image_store.h"
#include "effects2d/overlays.h"
#include "effects2d/text_overlay.h"
#include "effects2d/tile_grid.h"
#include "effects2d/twinkle.h"
#include "render3d/draw_modes.h"
#include "render3d/mesh.h"
#include "render3d/scene3d_state.h"
#include "render3d/scenes3d.h"
#include "render3d/sprites.h"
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
    Slot(Effects2D), Slot(Scene3D), Slot(Director), Slot(PlanarTexScale), Slot(Pen), Slot(CurrentGlyph), Slot(GlyphOffset),
};

size_t TotalBytes(const std::vector<StateSlot>& slots) {
    size_t bytes = 0;
    for (const StateSlot& slot : slots) bytes += slot.bytes;
    return bytes;
}

// The slots' bytes one after another.
std::vector<uint8_t> Gather(const std::vector<StateSlot>& slots) {
    std::vector<uint8_t> bytes;
    bytes.reserve(TotalBytes(slots));
    for (const StateSlot& slot : slots) {
        const auto* p = static_cast<const uint8_t*>(slot.at);
        bytes.insert(bytes.end(), p, p + slot.bytes);
    }
    return bytes;
}

// Puts gathered bytes back; the slots must be the ones they were gathered from.
void Scatter(const std::vector<StateSlot>& slots, const uint8_t* p) {
    for (const StateSlot& slot : slots) {
        std::memcpy(slot.at, p, slot.bytes);
        p += slot.bytes;
    }
}

const std::vector<StateSlot> kRunSlots(std::begin(kRunState), std::end(kRunState));
const std::vector<uint8_t> kFreshState = Gather(kRunSlots);

}  // namespace

void ResetSceneRunState() {
    Scatter(kRunSlots, kFreshState.data());
    // The start-up clears Canvas and WorkImage itself; the held picture is kept
    // from one scene to the next and starts empty.
    if (HeldImage) FillBytes(HeldImage, 0, kCanvasBytes);
}

namespace {

// Everything a frame of the scenes can leave behind for a later frame: the
// globals above, the working pictures, the texture bank (the scenes refill one
// of its bitmaps), the Display.ScreenPalette, and each mesh's placement and arrays
// (every drawn frame remakes the arrays; they are kept whole all the same).
std::vector<StateSlot> SceneStateSlots() {
    std::vector<StateSlot> slots = kRunSlots;
    for (uint8_t* image : {Canvas, WorkImage, HeldImage}) slots.push_back(StateSlot{image, size_t(kCanvasBytes)});
    for (uint8_t* bitmap : TextureBank) slots.push_back(StateSlot{bitmap, size_t(kBitmapBytes)});
    slots.push_back(Slot(Display));
    for (Mesh* m : {&MeshA, &GridMesh, &MeshB, &MeshC, &MeshCRest}) {
        const size_t v = size_t(m->VertexCount), f = size_t(m->FaceCount);
        slots.push_back(StateSlot{&m->RotX, offsetof(Mesh, VertexNormals) - offsetof(Mesh, RotX)});
        for (Point3* points : {m->VertexNormals, m->ViewNormals, m->ModelVertices, m->ViewVertices})
            slots.push_back(StateSlot{points, sizeof(Point3) * v});
        slots.push_back(StateSlot{m->ScreenPoints, sizeof(ScreenPoint) * v});
        slots.push_back(StateSlot{m->FaceNormals, sizeof(Point3) * f});
        slots.push_back(StateSlot{m->Faces, sizeof(Face) * f});
        slots.push_back(StateSlot{m->DrawOrder, sizeof(DrawOrderEntry) * f});
    }
    return slots;
}

}  // namespace

std::vector<uint8_t> SaveSceneState() { return Gather(SceneStateSlots()); }

bool RestoreSceneState(const std::vector<uint8_t>& state) {
    const std::vector<StateSlot> slots = SceneStateSlots();
    if (TotalBytes(slots) != state.size()) return false;
    Scatter(slots, state.data());
    return true;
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
