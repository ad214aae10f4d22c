// What a host takes from the show and hands it besides the frames: the picture
// and the sound to present, the mixing passes it runs itself, its own keys and
// the wish to end (shell/show.h). The frames, the start and the controls are the
// entry routine's (shell/entry.cpp).
#include "display/display.h"
#include "effects2d/content2d.h"
#include "music/sound_output.h"
#include "platform/platform.h"
#include "shell/shell.h"

// The host's view of the screen and the sound is the display's and the sound
// output's own.
static_assert(kShowWidth == kScreenWidth && kShowHeight == kScreenHeight && kShowPixels == kScreenPixels);
static_assert(kShowPictureTop == kCanvasTopRow && kShowPictureHeight == kCanvasHeight &&
              kShowPictureEnd == kCanvasEndRow && kShowWidth == kCanvasWidth);
static_assert(kShowSoundRate == kSoundRate && kShowSoundFrameBytes == kSoundFrameBytes &&
              kShowSoundRingBytes == kSoundBufferBytes && kShowMixPeriodMs == kMixPeriodMs);

namespace {
uint32_t g_last_span_from = 0;  // where the host's last DemoMix began
}  // namespace

ShowPicture DemoPicture() { return ShowPicture{StagingPointer, Content2D.Canvas, Display.ScreenPalette}; }

ShowSound DemoSound() {
    const bool present = Output && Output->secondary;
    return ShowSound{present, present ? Output->write_position : 0, present ? g_last_span_from : 0};
}

void DemoMix() {
    if (!Output || !Output->secondary) return;
    g_last_span_from = Output->write_position;
    MixThreadPass(Output);
}

bool DemoPlayCursor(uint32_t* cursor) {
    return Output && Output->secondary && PlatSoundGetPlayCursor(Output->secondary, cursor) == PLAT_OK;
}

bool DemoWantsToQuit() { return QuitFlag != 0; }

void DemoPressKey(uintptr_t key, intptr_t flags) { PlatPostMessage(PLAT_MSG_KEYDOWN, key, flags); }

void DemoDrawBandText(uint32_t* screen, const char* text) { DrawBandText(screen, text); }
