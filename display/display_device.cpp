// The display device: open at the first depth the display accepts, release in a
// fixed order whatever exists.
#include "core/memory.h"
#include "display/display.h"
#include "platform/platform.h"

DisplayDeviceRecord DisplayDevice;

static void ReleaseDisplayObjects() {
    if (DisplayDevice.BackBuffer) {
        PlatSurfaceRelease(DisplayDevice.BackBuffer);
        DisplayDevice.BackBuffer = nullptr;
    }
    if (DisplayDevice.FrontBuffer) {
        PlatSurfaceRelease(DisplayDevice.FrontBuffer);
        DisplayDevice.FrontBuffer = nullptr;
    }
    if (DisplayDevice.Created) {
        PlatDisplaySetCooperativeLevel(false);
        PlatDisplayRestoreMode();
        PlatDisplayRelease();
        DisplayDevice.Created = false;
    }
    if (DisplayDevice.StagingBuffer) {
        FreeBlock(DisplayDevice.StagingBuffer);
        DisplayDevice.StagingBuffer = nullptr;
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
    DisplayDevice.Created = true;
    if (PlatDisplaySetCooperativeLevel(true) < 0) return FailDisplay();

    static const uint32_t kDepths[] = {32, 24, 16, 15};
    bool mode_set = false;
    for (uint32_t depth : kDepths) {
        DisplayDevice.DisplayDepth = depth;
        if (PlatDisplaySetMode(width, height, int(depth)) >= 0) {
            mode_set = true;
            break;
        }
    }
    if (!mode_set) return FailDisplay();

    if (PlatDisplayCreateFlippingPair(&DisplayDevice.FrontBuffer) < 0) return FailDisplay();
    if (PlatSurfaceGetAttachedBack(DisplayDevice.FrontBuffer, &DisplayDevice.BackBuffer) < 0) return FailDisplay();
    if (PlatSurfaceGetPixelFormat(DisplayDevice.FrontBuffer) < 0) return FailDisplay();
    DisplayDevice.StagingBuffer = static_cast<uint32_t*>(AllocBlock(size_t(width) * size_t(height) * 4));
    if (!DisplayDevice.StagingBuffer) return FailDisplay();
    return 0;
}

void CloseDisplay() { ReleaseDisplayObjects(); }
