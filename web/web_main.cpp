// The WebAssembly program. The page calls WebStart after the click that lets
// it make sound (the live presentation on the browser driver, one frame per
// animation frame of the browser), or WebShot for one frame on the virtual
// clock (the frame `demo --shot MS` writes, drawn on the page's canvas).
// The page learns what happened through Module.onFrame (the cost of each frame
// in ms and its SceneTime), Module.onShotProgress,
// Module.onShotDone and Module.onEnded.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "display/display.h"
#include "music/sound_output.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/web.h"
#include "shell/shell.h"

namespace {

// The mixing pass runs every kMixPeriodMs (20 ms) of the clock, as the native
// mixing thread does after each sleep (music/sound_output.h); the browser gives
// no thread, so the frame step runs it once it is due.

uint32_t g_mix_clock = 0;
bool g_live = false;

void MixWhenDue() {
    if (!Output || !Output->secondary) return;
    const uint32_t now = PlatTickCount();
    if (now - g_mix_clock < kMixPeriodMs) return;
    g_mix_clock = now;
    MixThreadPass(Output);
}

EM_BOOL LiveFrame(double, void*) {
    const double start = emscripten_get_now();
    DemoFrame();
    MixWhenDue();
    const double cost = emscripten_get_now() - start;
    EM_ASM({ if (Module['onFrame']) Module['onFrame']($0, $1); }, cost, SceneTime);
    if (QuitFlag == 0) return EM_TRUE;
    DemoFinish();
    PlatShutdown();
    g_live = false;
    EM_ASM({ if (Module['onEnded']) Module['onEnded'](); });
    return EM_FALSE;
}

// ---- one frame on the virtual clock --------------------------------------------
// As the offline capture does it: the headless driver, no mixing, frame k of a
// 60 fps run drawn at DemoClock floor(k * 1000 / 60) from 0 up to the frame's
// time, then the frame itself at exactly that time.

constexpr int32_t kShotFramesPerSecond = 60;
constexpr double kShotSliceMs = 40;  // frames per browser callback: about this long, so the page stays alive

int32_t g_shot_clock = 0;
int64_t g_shot_frame = 0;

EM_BOOL ShotSlice(double, void*) {
    const double start = emscripten_get_now();
    while (FrameClock(g_shot_frame, kShotFramesPerSecond) < g_shot_clock) {
        PlatHeadlessSetClock(uint32_t(FrameClock(g_shot_frame, kShotFramesPerSecond)));
        DemoFrame();
        ++g_shot_frame;
        if (emscripten_get_now() - start >= kShotSliceMs) {
            EM_ASM({ if (Module['onShotProgress']) Module['onShotProgress']($0, $1); }, double(g_shot_frame),
                   double(int64_t(g_shot_clock) * kShotFramesPerSecond / 1000 + 1));
            return EM_TRUE;
        }
    }
    PlatHeadlessSetClock(uint32_t(g_shot_clock));
    DemoFrame();
    PlatWebShowPicture(StagingBuffer, kScreenWidth, kScreenHeight);
    DemoFinish();
    PlatShutdown();
    EM_ASM({ if (Module['onShotDone']) Module['onShotDone'](); });
    return EM_FALSE;
}

}  // namespace

extern "C" {

// Starts the presentation at a SceneTime (-300 is the beginning). 1 when it
// runs, 0 when there was no canvas to draw on.
EMSCRIPTEN_KEEPALIVE int WebStart(int32_t from_scene_time) {
    if (g_live) return 1;
    if (from_scene_time < -300) from_scene_time = -300;
    PlatUseDriver(PlatDriverKind::Web, PlatOptions{});
    SoundOutputStartsThread = false;  // the frame step runs the mixing passes
    if (!DemoStart(from_scene_time)) {
        PlatShutdown();
        return 0;
    }
    g_live = true;
    g_mix_clock = PlatTickCount();
    emscripten_request_animation_frame_loop(LiveFrame, nullptr);
    return 1;
}

// Draws the frame at SceneTime `scene_time` on the virtual clock, a slice of
// frames per animation frame; Module.onShotDone follows.
EMSCRIPTEN_KEEPALIVE int WebShot(int32_t scene_time) {
    if (g_live || scene_time < -300) return 0;
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    SoundOutputStartsThread = false;
    if (!DemoStart(-300)) return 0;
    g_shot_clock = scene_time + 300;
    g_shot_frame = 0;
    emscripten_request_animation_frame_loop(ShotSlice, nullptr);
    return 1;
}

// The page's stop control.
EMSCRIPTEN_KEEPALIVE void WebRequestClose() { PlatWebRequestClose(); }

// The sound ring's play cursor in bytes, or -1 without sound.
EMSCRIPTEN_KEEPALIVE int WebPlayCursor() {
    uint32_t cursor = 0;
    if (!g_live || !Output || !Output->secondary || !PlatWebSoundRunning()) return -1;
    if (PlatSoundGetPlayCursor(Output->secondary, &cursor) != PLAT_OK) return -1;
    return int(cursor);
}

// Sound frames the play cursor has passed since the start, or -1 without sound.
EMSCRIPTEN_KEEPALIVE double WebSoundFrames() { return g_live && PlatWebSoundRunning() ? PlatWebSoundFramesRead() : -1; }

// The SceneTime of the last frame drawn.
EMSCRIPTEN_KEEPALIVE int WebSceneTime() { return SceneTime; }

}  // extern "C"
