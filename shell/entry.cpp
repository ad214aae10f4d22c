// The entry routine: start-up in its fixed order, the frame loop paced by the
// display's flip, one window message per frame, and the orderly shutdown.
#include "display/display.h"
#include "music/sound_output.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "timeline/scene_director.h"

int32_t QuitFlag = 0;
int32_t ScreenWidth = 640;
int32_t ScreenHeight = 480;
uint32_t ClockBase = 0;
int32_t DemoClock = 0;
int32_t SceneTime = 0;
uint32_t* StagingPointer = nullptr;
uint8_t* ModuleImage = nullptr;

static bool g_had_display = false;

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

// Normal and failure shutdown share their last three steps.
static void ReleaseDevices() {
    CloseDisplay();
    SoundSystemStop();
}

int DemoEntry() {
    QuitFlag = 0;
    g_had_display = false;

    PlatCreateWindow("ikkunanimi", WindowProc);

    // Allocated once per process and kept to the end (a second run in the same
    // process, as tests do, reuses the block from zero).
    if (!ModuleImage)
        ModuleImage = static_cast<uint8_t*>(AllocBlock(kModuleImageBytes));
    else
        FillBytes(ModuleImage, 0, kModuleImageBytes);
    BuildModuleImage(ModuleImage);

    SoundSystemStart(ModuleImage);

    if (OpenDisplay(ScreenWidth, ScreenHeight) != 0) {
        ReleaseDevices();
        return 0;
    }
    g_had_display = true;
    PlatShowCursor(false);
    StagingPointer = StagingBuffer;
    InitContent();
    PlayerPlay(0);
    ClockBase = PlatTickCount();

    while (QuitFlag == 0) {
        UpdateDemoClock();
        SceneTime = DemoClock - 300;
        SceneDirector(StagingPointer);
        PresentFrame();
        if (PlatPeekMessage()) {
            PlatMessage message;
            if (PlatGetMessage(&message)) PlatDispatchMessage(&message);
        }
    }

    PlayerStop();
    PlatShowCursor(true);
    ReleaseDevices();
    return 0;
}
