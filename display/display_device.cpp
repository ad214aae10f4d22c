// The display device: open at the first depth the display accepts, release in a
// fixed order whatever exists.
#include "core/memory.h"
#include "display/display.h"
#include "platform/platform.h"

PlatSurface* FrontBuffer = nullptr;
PlatSurface* BackBuffer = nullptr;
uint32_t DisplayDepth = 0;
uint32_t* StagingBuffer = nullptr;

static bool g_device = false;

static void ReleaseDisplayObjects() {
    if (BackBuffer) {
        PlatSurfaceRelease(BackBuffer);
        BackBuffer = nullptr;
    }
    if (FrontBuffer) {
        PlatSurfaceRelease(FrontBuffer);
        FrontBuffer = nullptr;
    }
    if (g_device) {
        PlatDisplaySetCooperativeLevel(false);
        PlatDisplayRestoreMode();
        PlatDisplayRelease();
        g_device = false;
    }
    if (StagingBuffer) {
        FreeBlock(StagingBuffer);
        StagingBuffer = nullptr;
    }
}

static int32_t FailDisplay() {
    // The message text of the DirectDraw original, kept so that logs read the same.
    PlatDebugOutput("DDraw Error");
    ReleaseDisplayObjects();
    return 1;
}

int32_t OpenDisplay(int32_t width, int32_t height) {
    if (PlatDisplayCreate() < 0) return 1;  // no device: nothing to say, nothing to release
    g_device = true;
    if (PlatDisplaySetCooperativeLevel(true) < 0) return FailDisplay();

    static const uint32_t kDepths[] = {32, 24, 16, 15};
    bool mode_set = false;
    for (uint32_t depth : kDepths) {
        DisplayDepth = depth;
        if (PlatDisplaySetMode(width, height, int(depth)) >= 0) {
            mode_set = true;
            break;
        }
    }
    if (!mode_set) return FailDisplay();

    if (PlatDisplayCreateFlippingPair(&FrontBuffer) < 0) return FailDisplay();
    if (PlatSurfaceGetAttachedBack(FrontBuffer, &BackBuffer) < 0) return FailDisplay();
    if (PlatSurfaceGetPixelFormat(FrontBuffer) < 0) return FailDisplay();
    StagingBuffer = static_cast<uint32_t*>(AllocBlock(size_t(width) * size_t(height) * 4));
    if (!StagingBuffer) return FailDisplay();
    return 0;
}

void CloseDisplay() { ReleaseDisplayObjects(); }
