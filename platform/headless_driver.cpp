// The headless driver: frames are kept in memory, time is a virtual clock that
// only moves when told, and the sound device is a play cursor on that clock.
// It keeps the log of what the display was asked to do and can make cursor
// reads report a lost buffer, for tests.
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/driver.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

struct HeadlessState {
    bool display_present = true;
    bool sound_present = true;
    bool depth_offered[33] = {};
    uint32_t clock = 0;
    uint64_t sound_frame_remainder = 0;  // 44100 * ms not yet turned into whole frames (in 1/1000 frame)
    uint32_t samples_per_second = 44100;
    std::atomic<int> lost_reads{0};  // set by tests, read by the mixing thread
    std::vector<uint8_t> last_frame;
    PlatHeadlessFlipHook hook = nullptr;
    void* hook_context = nullptr;
    PlatSoundRing* ring = nullptr;
    PlatHeadlessDisplayLog log{};

    HeadlessState() {
        for (int d : {15, 16, 24, 32}) depth_offered[d] = true;
    }
};

HeadlessState& State() {
    static HeadlessState state;
    return state;
}

bool CreateWindow(const char*) { return true; }
void PumpEvents() {}
void ShowCursor(bool) {}
void ToggleFullscreen() { State().log.fullscreen_toggles++; }
uint32_t TickCount() { return State().clock; }

bool DisplayOpen() {
    if (State().display_present) State().log.device_open = true;
    return State().display_present;
}

bool DisplaySetMode(int, int, int depth) {
    return depth >= 0 && depth <= 32 && State().depth_offered[depth];
}

bool DisplayStart(int, int, int) { return true; }

void DisplayPresent(const uint8_t* pixels, int width, int height, int depth) {
    HeadlessState& s = State();
    size_t bytes = size_t(width) * size_t(height) * size_t(depth == 32 ? 4 : depth == 24 ? 3 : 2);
    s.last_frame.assign(pixels, pixels + bytes);
    s.log.frames_presented++;
    s.log.last_depth = depth;
    if (s.hook) s.hook(pixels, depth, s.hook_context);
}

void DisplayClose() { State().log.device_open = false; }

bool SoundPresent() { return State().sound_present; }

bool SoundOpen(PlatSoundRing* ring, uint32_t samples_per_second) {
    State().ring = ring;
    State().samples_per_second = samples_per_second;
    State().sound_frame_remainder = 0;
    return true;
}

void SoundClose() { State().ring = nullptr; }

void DisplayCalled(PlatDisplayCall call) {
    PlatHeadlessDisplayLog& log = State().log;
    switch (call) {
        case PlatDisplayCall::SetMode: log.set_mode_attempts++; break;
        case PlatDisplayCall::RestoreMode: log.restore_mode_calls++; break;
        case PlatDisplayCall::NormalLevel: log.normal_level_calls++; break;
        case PlatDisplayCall::SurfaceMade: log.live_surfaces++; break;
        case PlatDisplayCall::SurfaceReleased: log.live_surfaces--; break;
    }
}

// Counts one cursor read against the simulated losses; true when this read is
// lost. Called on the mixing thread.
bool SoundReadLost() {
    int left = State().lost_reads.load();
    while (left > 0)
        if (State().lost_reads.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

const PlatVideoDriver kHeadlessVideo = {
    .create_window = CreateWindow,
    .show_cursor = ShowCursor,
    .toggle_fullscreen = ToggleFullscreen,
    .display_open = DisplayOpen,
    .display_set_mode = DisplaySetMode,
    .display_start = DisplayStart,
    .display_present = DisplayPresent,
    .display_close = DisplayClose,
    .shutdown = nullptr,  // it holds nothing
    .display_called = DisplayCalled,
};

const PlatSoundDriver kHeadlessSound = {
    .sound_present = SoundPresent,
    .sound_open = SoundOpen,
    .sound_close = SoundClose,
    .shutdown = nullptr,
    .sound_read_lost = SoundReadLost,
};

const PlatInputDriver kHeadlessInput = {
    .listen = nullptr,
    .pump_events = PumpEvents,
    .tick_count = TickCount,
    .shutdown = nullptr,
};

}  // namespace

const PlatDriver kHeadlessDriver = {
    .name = "headless",
    .video = &kHeadlessVideo,
    .sound = &kHeadlessSound,
    .input = &kHeadlessInput,
};

const PlatHeadlessDisplayLog& PlatHeadlessGetDisplayLog() { return State().log; }

void PlatHeadlessReset() {
    HeadlessState& s = State();
    s.display_present = true;
    s.sound_present = true;
    for (bool& offered : s.depth_offered) offered = false;
    for (int d : {15, 16, 24, 32}) s.depth_offered[d] = true;
    s.clock = 0;
    s.sound_frame_remainder = 0;
    s.lost_reads.store(0);
    s.log = PlatHeadlessDisplayLog{};
    s.last_frame.clear();
    s.hook = nullptr;
    s.hook_context = nullptr;
    PlatMessage discard;
    while (PlatGetMessage(&discard)) {
    }
}

void PlatHeadlessSetDisplayPresent(bool present) { State().display_present = present; }

void PlatHeadlessSetDepthOffered(int bits_per_pixel, bool offered) {
    if (bits_per_pixel >= 0 && bits_per_pixel <= 32) State().depth_offered[bits_per_pixel] = offered;
}

void PlatHeadlessSetSoundPresent(bool present) { State().sound_present = present; }

const uint8_t* PlatHeadlessLastFrame() { return State().last_frame.empty() ? nullptr : State().last_frame.data(); }

void PlatHeadlessSetClock(uint32_t milliseconds) { State().clock = milliseconds; }

void PlatHeadlessAdvanceClock(uint32_t milliseconds) {
    HeadlessState& s = State();
    s.clock += milliseconds;  // unsigned: wraps at 2^32 like the real counter
    PlatSoundRing* ring = State().ring;  // the ring of the headless sound part, when it plays one
    if (!ring || !ring->playing.load()) return;
    // Whole frames of the elapsed time; the fraction carries to the next advance.
    uint64_t thousandths = s.sound_frame_remainder + uint64_t(milliseconds) * s.samples_per_second;
    uint64_t frames = thousandths / 1000;
    s.sound_frame_remainder = thousandths % 1000;
    uint64_t cursor = ring->play_cursor.load() + frames * 4;
    ring->play_cursor.store(uint32_t(cursor % ring->size), std::memory_order_release);
}

void PlatHeadlessPressPadButton(PlatPadButton button) { PlatPostPadButton(button); }

void PlatHeadlessSetPlayCursor(uint32_t byte_offset) {
    PlatSoundRing* ring = State().ring;  // the ring of the headless sound part, when it plays one
    if (ring) ring->play_cursor.store(byte_offset % ring->size, std::memory_order_release);
}

void PlatHeadlessLoseSoundBuffer(int times) { State().lost_reads.store(times); }

const uint8_t* PlatHeadlessSoundRing(uint32_t* size) {
    PlatSoundRing* ring = State().ring;  // the ring of the headless sound part, when it plays one
    if (!ring) {
        if (size) *size = 0;
        return nullptr;
    }
    ring->published.load(std::memory_order_acquire);
    if (size) *size = ring->size;
    return ring->bytes;
}

void PlatHeadlessSetFlipHook(PlatHeadlessFlipHook hook, void* context) {
    State().hook = hook;
    State().hook_context = context;
}
