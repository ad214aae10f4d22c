// The WebAssembly program. The page calls WebStart after the click that lets
// it make sound (the live presentation on the browser driver, one frame per
// animation frame of the browser), or WebShot for one frame on the virtual
// clock (the frame `nightglow --shot MS` writes, drawn on the page's canvas).
// The page learns what happened through Module.onFrame (the cost of each frame
// in ms, its SceneTime, whether it was still catching up, and of the cost the
// present and the mixing pass),
// Module.onShotProgress, Module.onShotDone and Module.onEnded.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "core/viewing.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/web.h"
#include "shell/show.h"

namespace {

// The mixing pass runs every kShowMixPeriodMs (20 ms) of the clock, as the
// native mixing thread does after each sleep; the browser gives no thread, so
// the frame step runs it once it is due.

constexpr int32_t kEarliestSceneTime = kFirstSceneTime;  // the presentation's first SceneTime

bool InPageRange(int32_t scene_time) { return scene_time >= kEarliestSceneTime && scene_time <= kLatestSceneTime; }

// Past the fade to black every frame is black whatever came before, so a
// shot stops running frames a second after it.
constexpr int32_t kShotClockLimit = kBlackFrom + kSceneTimeLag + 1000;

// How long one animation frame may spend on a shot's or the warm-up's frames,
// in ms: the page stays responsive.
constexpr double kSliceMs = 12;

uint32_t g_mix_clock = 0;
bool g_live = false;

// Runs the mixing pass once it is due and hands what it wrote to the audio graph.
void MixWhenDue() {
    if (!DemoSound().present) return;
    const uint32_t now = PlatTickCount();
    if (now - g_mix_clock >= kShowMixPeriodMs) {
        g_mix_clock = now;
        DemoMix();
    }
    PlatWebSoundFeed(DemoSound().write_position);
}

// One frame of the live presentation per animation frame. While a start or a
// jump is still catching up (DemoStart and DemoSeek spread that over frames),
// the page hears of it instead of a frame's cost.
EM_BOOL LiveFrame(double, void*) {
    const double start = emscripten_get_now();
    DemoFrame();
    const double drawn = emscripten_get_now();
    MixWhenDue();
    const double end = emscripten_get_now();
    // The cost, and of it the present (in DemoFrame) and the mixing pass.
    EM_ASM({ if (Module['onFrame']) Module['onFrame']($0, $1, $2, $3, $4); }, end - start, SceneTime,
           DemoCatchingUp() ? 1 : 0, PlatWebLastPresentMs(), end - drawn);
    if (!DemoWantsToQuit()) return EM_TRUE;
    DemoFinish();
    PlatShutdown();
    g_live = false;
    EM_ASM({ if (Module['onEnded']) Module['onEnded'](); });
    return EM_FALSE;
}

// ---- one frame on the virtual clock --------------------------------------------
// As the offline capture does it: the headless driver, no mixing, frame k of a
// 60 fps run at DemoClock floor(k * 1000 / 60) from 0 up to the frame's time
// (or to a second past the fade to black, after which every frame is black),
// unseen, then the frame itself drawn at exactly that time.

constexpr int32_t kShotFramesPerSecond = 60;

int32_t g_shot_clock = 0;
int64_t g_shot_frame = 0;

EM_BOOL ShotSlice(double, void*) {
    const double start = emscripten_get_now();
    const int32_t limit = g_shot_clock < kShotClockLimit ? g_shot_clock : kShotClockLimit;
    while (FrameClock(g_shot_frame, kShotFramesPerSecond) < limit) {
        g_shot_frame = RunFramesBefore(FrameClock(g_shot_frame + 1, kShotFramesPerSecond), g_shot_frame,
                                       kShotFramesPerSecond, false);
        if (emscripten_get_now() - start >= kSliceMs) {
            EM_ASM({ if (Module['onShotProgress']) Module['onShotProgress']($0, $1); }, double(g_shot_frame),
                   double(int64_t(limit) * kShotFramesPerSecond / 1000 + 1));
            return EM_TRUE;
        }
    }
    PlatHeadlessSetClock(uint32_t(g_shot_clock));
    DemoFrame();
    PlatWebShowPicture(DemoPicture().screen, kShowWidth, kShowHeight);
    DemoFinish();
    PlatShutdown();
    EM_ASM({ if (Module['onShotDone']) Module['onShotDone'](); });
    return EM_FALSE;
}

// ---- warming up ------------------------------------------------------------------
// A browser may compile a WebAssembly function only when it is first called
// (Chromium does), so each scene's first frame paid for compiling its code: a
// hitch of 15 to 40 ms at scene starts. Before the presentation starts, while the
// start screen waits for the click, the page therefore runs the director once
// a second across the whole script, a second of the song, a whole frame step
// and a picture to the canvas on the headless driver, a slice per animation
// frame, and then shuts it all down again: the live run (or the shot) starts
// afresh, with its code compiled.

constexpr int32_t kWarmFramesPerSecond = 1;
constexpr uint32_t kWarmSongMs = 1000;

int64_t g_warm_frame = 0;

EM_BOOL WarmSlice(double, void*) {
    const double start = emscripten_get_now();
    const int32_t end = kBlackFrom + kSceneTimeLag;
    while (FrameClock(g_warm_frame, kWarmFramesPerSecond) < end) {
        g_warm_frame = RunFramesBefore(FrameClock(g_warm_frame + 1, kWarmFramesPerSecond), g_warm_frame, kWarmFramesPerSecond,
                                       true);
        if (emscripten_get_now() - start >= kSliceMs) return EM_TRUE;
    }
    // A second of the song, a mixing pass every 20 ms of the virtual clock.
    for (uint32_t ms = 0; ms < kWarmSongMs; ms += kShowMixPeriodMs) {
        PlatHeadlessAdvanceClock(kShowMixPeriodMs);
        DemoMix();
    }
    // One whole frame step and the way to the canvas (the start screen covers it).
    PlatHeadlessSetClock(0);
    DemoFrame();
    DemoMix();
    PlatWebShowPicture(DemoPicture().screen, kShowWidth, kShowHeight);
    DemoFinish();
    PlatShutdown();
    EM_ASM({ if (Module['onWarmedUp']) Module['onWarmedUp'](); });
    return EM_FALSE;
}

}  // namespace

extern "C" {

// Runs the warm-up; Module.onWarmedUp follows (at once when there is nothing to run).
EMSCRIPTEN_KEEPALIVE void WebWarmUp() {
    if (g_live) return;
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    ShowStart start;
    start.mixing_thread = false;
    start.checkpoints_ahead = false;  // nothing is sought here: only the frames' cost
    if (!DemoStart(start)) {
        PlatShutdown();
        EM_ASM({ if (Module['onWarmedUp']) Module['onWarmedUp'](); });
        return;
    }
    g_warm_frame = 0;
    emscripten_request_animation_frame_loop(WarmSlice, nullptr);
}

// The earliest and latest SceneTime the page accepts (?from, ?shot).
EMSCRIPTEN_KEEPALIVE int WebEarliestSceneTime() { return kEarliestSceneTime; }
EMSCRIPTEN_KEEPALIVE int WebLatestSceneTime() { return kLatestSceneTime; }

// Starts the presentation at a SceneTime within the page's range. 1 when it
// runs, 0 when the time is out of range or there was no canvas to draw on.
EMSCRIPTEN_KEEPALIVE int WebStart(int32_t from_scene_time) {
    if (g_live) return 1;
    if (!InPageRange(from_scene_time)) return 0;
    PlatUseDriver(PlatDriverKind::Web, PlatOptions{});
    ShowStart start;
    start.from_scene_time = from_scene_time;
    start.mixing_thread = false;     // the frame step runs the mixing passes
    start.checkpoints_ahead = true;  // the viewer's jumps go on from them
    if (!DemoStart(start)) {
        PlatShutdown();
        return 0;
    }
    g_live = true;
    g_mix_clock = PlatTickCount();
    if (DemoSound().present) PlatWebSoundFeed(DemoSound().write_position);  // the sound starts with the clock
    emscripten_request_animation_frame_loop(LiveFrame, nullptr);
    return 1;
}

// The viewer's controls, for the page's own buttons and bar (the keys reach
// the window procedure as window messages).
EMSCRIPTEN_KEEPALIVE void WebSetPaused(int paused) {
    if (g_live) DemoSetPaused(paused != 0);
}
EMSCRIPTEN_KEEPALIVE int WebPaused() { return g_live && DemoPaused() ? 1 : 0; }
// Jumps to a SceneTime (clamped to the page's range).
EMSCRIPTEN_KEEPALIVE void WebSeek(int32_t scene_time) {
    if (g_live) DemoSeek(scene_time);
}
EMSCRIPTEN_KEEPALIVE int WebCatchingUp() { return g_live && DemoCatchingUp() ? 1 : 0; }
// How many scenes there are, where scene n (1..WebSceneCount()) starts, in
// SceneTime ms (scene 1: the beginning), and where the picture goes black, for
// the page's scrub bar.
EMSCRIPTEN_KEEPALIVE int WebSceneCount() { return kSceneCount; }
EMSCRIPTEN_KEEPALIVE int WebSceneStart(int scene) {
    if (scene <= 1 || scene > kSceneCount) return kEarliestSceneTime;
    return SceneStart(scene);
}
EMSCRIPTEN_KEEPALIVE int WebBlackFrom() { return kBlackFrom; }

// Draws the frame at SceneTime `scene_time` on the virtual clock, a slice of
// frames per animation frame; Module.onShotDone follows.
EMSCRIPTEN_KEEPALIVE int WebShot(int32_t scene_time) {
    if (g_live || !InPageRange(scene_time)) return 0;
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    ShowStart start;
    start.mixing_thread = false;
    start.checkpoints_ahead = false;  // one frame is drawn: no jump will use them
    if (!DemoStart(start)) return 0;
    g_shot_clock = scene_time + kSceneTimeLag;
    g_shot_frame = 0;
    emscripten_request_animation_frame_loop(ShotSlice, nullptr);
    return 1;
}

// The page's stop control.
EMSCRIPTEN_KEEPALIVE void WebRequestClose() { PlatWebRequestClose(); }

// ?loop: the show starts again from the beginning once the song has played, as
// nightglow --loop does.
EMSCRIPTEN_KEEPALIVE void WebSetLoop(int on) { DemoSetLoop(on != 0); }

// The reduced-flash mode, chosen on the start screen (G switches it while playing).
EMSCRIPTEN_KEEPALIVE void WebSetGentle(int on) { GentleMode = on != 0; }

// The sound ring's play cursor in bytes, or -1 without sound.
EMSCRIPTEN_KEEPALIVE int WebPlayCursor() {
    uint32_t cursor = 0;
    if (!g_live || !PlatWebSoundRunning() || !DemoPlayCursor(&cursor)) return -1;
    return int(cursor);
}

// Sound frames the play cursor has passed since the start, or -1 without sound.
EMSCRIPTEN_KEEPALIVE double WebSoundFrames() { return g_live && PlatWebSoundRunning() ? PlatWebSoundFramesRead() : -1; }

// The SceneTime of the last frame drawn.
EMSCRIPTEN_KEEPALIVE int WebSceneTime() { return SceneTime; }

}  // extern "C"
