// The entry routine: start-up in its fixed order, the frame loop paced by the
// display's flip, one window message per frame, and the orderly shutdown.
#include "display/display.h"
#include "music/sound_output.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "timeline/scene_director.h"

int32_t QuitFlag = 0;
int32_t ScreenWidth = kScreenWidth;
int32_t ScreenHeight = kScreenHeight;
uint32_t ClockBase = 0;
uint32_t* StagingPointer = nullptr;
uint8_t* ModuleImage = nullptr;

static bool g_had_display = false;
static bool g_had_sound = false;

intptr_t WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
        case PLAT_MSG_CLOSE:
            QuitFlag = 1;  // the window itself stays until the process ends
            return 0;
        case PLAT_MSG_DESTROY:
            return 0;
        case PLAT_MSG_KEYDOWN:
            if (wparam == PLAT_KEY_ESCAPE) {
                QuitFlag = 1;
                return 0;
            }
            return PlatDefWindowProc(message, wparam, lparam);
        default:
            return PlatDefWindowProc(message, wparam, lparam);
    }
}

void UpdateDemoClock() {
    // The difference is taken modulo 2^32, so a wrapping tick counter keeps it right.
    DemoClock = static_cast<int32_t>(PlatTickCount() - ClockBase);
}

bool DemoHadDisplay() { return g_had_display; }
bool DemoHadSound() { return g_had_sound; }

// Normal and failure shutdown share their last two steps: the display, then the sound.
static void ReleaseDevices() {
    CloseDisplay();
    SoundSystemStop();
}

int32_t FrameClock(int64_t k, int32_t fps) { return static_cast<int32_t>(k * 1000 / fps); }

int64_t RunFramesBefore(int32_t until, int64_t first, int32_t fps) {
    int64_t k = first;
    for (; FrameClock(k, fps) < until; ++k) {
        DemoClock = FrameClock(k, fps);
        SceneTime = DemoClock - 300;
        SceneDirector(StagingPointer);
    }
    return k;
}

// Renders the song on the calling thread, heard by nobody, while no mixing
// thread runs: a later start plays on from where a run from 0 would be.
static void AdvanceSong(uint32_t frames) {
    if (!Output) return;
    while (frames > 0) {
        const uint32_t n = frames < kMixBufferFrames ? frames : kMixBufferFrames;
        PlayerRender(n, Output->mix_buffer);
        frames -= n;
    }
}

bool DemoStart(int32_t from_scene_time) {
    // A later time is long black; clamped, the clock arithmetic below stays in range.
    if (from_scene_time > kLatestSceneTime) from_scene_time = kLatestSceneTime;
    QuitFlag = 0;
    g_had_display = false;
    g_had_sound = false;

    PlatCreateWindow("ikkunanimi", WindowProc);  // the Windows original's class and title

    // Allocated once per process and kept to the end (a second run in the same
    // process, as tests do, reuses the block from zero).
    if (!ModuleImage)
        ModuleImage = static_cast<uint8_t*>(AllocBlock(kModuleImageBytes));
    else
        FillBytes(ModuleImage, 0, kModuleImageBytes);
    BuildModuleImage(ModuleImage);

    // A later start holds the mixing thread back until the song has been advanced.
    const bool seek = from_scene_time > -300;
    const bool starts_thread = SoundOutputStartsThread;
    if (seek) SoundOutputStartsThread = false;
    g_had_sound = SoundSystemStart(ModuleImage) != 0;
    SoundOutputStartsThread = starts_thread;

    if (OpenDisplay(ScreenWidth, ScreenHeight) != 0) {
        ReleaseDevices();
        return false;
    }
    g_had_display = true;
    PlatShowCursor(false);
    StagingPointer = StagingBuffer;
    InitContent();
    PlayerPlay(0);
    int32_t start_clock = 0;
    if (seek) {
        start_clock = from_scene_time + 300;
        RunFramesBefore(start_clock, 0, kSeekFramesPerSecond);
        AdvanceSong(SongFramesMixedBy(start_clock));
        if (starts_thread) SoundSystemStartThread();
    }
    ClockBase = PlatTickCount() - static_cast<uint32_t>(start_clock);
    return true;
}

void DemoFrame() {
    UpdateDemoClock();
    SceneTime = DemoClock - 300;
    SceneDirector(StagingPointer);
    PresentFrame();
    if (PlatPeekMessage()) {
        PlatMessage message;
        if (PlatGetMessage(&message)) PlatDispatchMessage(&message);
    }
}

void DemoFinish() {
    PlayerStop();
    PlatShowCursor(true);
    ReleaseDevices();
}

int DemoEntry() {
    if (!DemoStart(-300)) return 0;
    while (QuitFlag == 0) DemoFrame();
    DemoFinish();
    return 0;
}
