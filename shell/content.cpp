// Start-up content: everything the scenes draw from, built once in a fixed order,
// and the scenes' running state put back as a fresh process has it.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "display/display.h"
#include "effects2d/content2d.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/greetings.h"
#include "effects2d/image_store.h"
#include "effects2d/overlays.h"
#include "effects2d/text_overlay.h"
#include "render3d/mesh.h"
#include "render3d/scene3d_state.h"
#include "shell/shell.h"
#include "timeline/scene_director.h"

namespace {

// The running state of the scenes: whatever a frame leaves behind for the next
// one, in one record per layer (the images, the texture the director fills and
// the meshes' poses inside them). A checkpoint is a copy of these records'
// bytes, one after another.
struct RecordBytes {
    void* at;
    size_t bytes;
};

template <typename Record>
constexpr RecordBytes Bytes(Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>, "a running-state record copies as bytes");
    return RecordBytes{&record, sizeof record};
}

constexpr RecordBytes kRunState[] = {Bytes(Director), Bytes(Scene3D),  Bytes(Images3D),
                                     Bytes(Effects2D), Bytes(Images2D), Bytes(Display)};

constexpr size_t RunStateBytes() {
    size_t bytes = 0;
    for (const RecordBytes& record : kRunState) bytes += record.bytes;
    return bytes;
}

// A record as a fresh process has it: zero bytes (padding too), then its
// initial values, in place (the records are large).
template <typename Record>
void ResetRecord(Record& record) {
    ::new (static_cast<void*>(&record)) Record();
}

}  // namespace

void ResetSceneRunState() {
    ResetRecord(Director);
    ResetRecord(Scene3D);
    ResetRecord(Images3D);
    ResetRecord(Effects2D);
    ResetRecord(Images2D);
    ResetRecord(Display);
}

std::vector<uint8_t> SaveSceneState() {
    std::vector<uint8_t> state;
    state.reserve(RunStateBytes());
    for (const RecordBytes& record : kRunState) {
        const auto* p = static_cast<const uint8_t*>(record.at);
        state.insert(state.end(), p, p + record.bytes);
    }
    return state;
}

bool RestoreSceneState(const std::vector<uint8_t>& state) {
    if (state.size() != RunStateBytes()) return false;
    const uint8_t* p = state.data();
    for (const RecordBytes& record : kRunState) {
        std::memcpy(record.at, p, record.bytes);
        p += record.bytes;
    }
    return true;
}

void InitContent() {
    AllocateImageBuffers();
    LoadImagesAndFont();
    InitRenderer3D();
    BuildGreetingsImage();
    SetPalette(Content2D.PaletteB);
    BuildTextTable();
    SeedShadowBars();
}
