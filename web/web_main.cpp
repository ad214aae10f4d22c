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
#include "timeline/scene_director.h"

namespace {

// The mixing pass runs every 20 ms of the clock, as the native mixing thread
// does after each 20 ms sleep; the browser gives no thread, so the frame step
// runs it once it is due.
constexpr uint32_t kMixPeriodMs = 20;

constexpr int32_t kEarliestSceneTime = -300;  // the presentation's first SceneTime

bool InPageRange(int32_t scene_time) { return scene_time >= kEarliestSceneTime && scene_time <= kLatestSceneTime; }

// Past the fade to black every frame is black whatever came before, so a
// catch-up stops running frames a second after it.
constexpr int32_t kCatchUpClockLimit = kBlackFrom + 300 + 1000;

// How long one animation frame may spend catching up, in ms: the page stays
// responsive and the frame rate of the browser holds.
constexpr double kSliceMs = 12;

uint32_t g_mix_clock = 0;
bool g_live = false;

// Runs the mixing pass once it is due and hands what it wrote to the audio graph.
void MixWhenDue() {
    if (!Output || !Output->secondary) return;
    const uint32_t now = PlatTickCount();
    if (now - g_mix_clock >= kMixPeriodMs) {
        g_mix_clock = now;
        MixThreadPass(Output);
    }
    PlatWebSoundFeed(Output->write_position);
}

// ---- a later start, in slices --------------------------------------------------
// The catch-up of DemoStart's later start, spread over animation frames: the
// director runs the frames before the start at the seek rate, and the song is
// rendered, heard by nobody, up to where the mixing passes of a run from 0
// would have taken it. Meanwhile the sound is held (silence, its cursor stands),
// and the clock is set at the end, so that picture and sound start together at
// the start time.

struct CatchUp {
    int32_t start_clock = 0;  // DemoClock of the first frame shown
    int32_t frame_limit = 0;  // DemoClock before which the director's frames run
    int64_t frame = 0;        // next director frame
    uint32_t song_frames = 0; // song frames still to render
    int64_t frames_total = 0;
    uint32_t song_total = 0;
};

CatchUp g_catch_up;

void StartCatchUp(int32_t start_clock) {
    g_catch_up.start_clock = start_clock;
    g_catch_up.frame_limit = start_clock < kCatchUpClockLimit ? start_clock : kCatchUpClockLimit;
    g_catch_up.frame = 0;
    g_catch_up.song_frames = start_clock > 0 && Output ? SongFramesMixedBy(start_clock) : 0;
    g_catch_up.frames_total = g_catch_up.frame_limit > 0
        ? int64_t(g_catch_up.frame_limit) * kSeekFramesPerSecond / 1000 + 1 : 0;
    g_catch_up.song_total = g_catch_up.song_frames;
}

// The share of the catch-up done, 0 to 1 (the director's frames and the song
// count half each).
double CatchUpShare() {
    const CatchUp& c = g_catch_up;
    const double frames = c.frames_total > 0 ? double(c.frame) / double(c.frames_total) : 1.0;
    const double song = c.song_total > 0 ? 1.0 - double(c.song_frames) / double(c.song_total) : 1.0;
    return 0.5 * (frames < 1.0 ? frames : 1.0) + 0.5 * song;
}

EM_BOOL LiveFrame(double, void*);

// Returns true when the catch-up is complete.
bool CatchUpStep(double deadline) {
    CatchUp& c = g_catch_up;
    while (FrameClock(c.frame, kSeekFramesPerSecond) < c.frame_limit) {
        c.frame = RunFramesBefore(FrameClock(c.frame + 1, kSeekFramesPerSecond), c.frame, kSeekFramesPerSecond);
        if (emscripten_get_now() >= deadline) return false;
    }
    constexpr uint32_t kSongStep = 8192;  // song frames per render call, about 3 ms of work
    while (c.song_frames > 0) {
        const uint32_t n = c.song_frames < kSongStep ? c.song_frames : kSongStep;
        PlayerRender(n, Output->mix_buffer);
        c.song_frames -= n;
        if (emscripten_get_now() >= deadline) return c.song_frames == 0;
    }
    return true;
}

EM_BOOL CatchUpSlice(double, void*) {
    const double start = emscripten_get_now();
    if (Output && Output->secondary) PlatWebSoundFeed(Output->write_position);
    if (!CatchUpStep(start + kSliceMs)) {
        EM_ASM({ if (Module['onCatchUp']) Module['onCatchUp']($0); }, CatchUpShare());
        return EM_TRUE;
    }
    ClockBase = PlatTickCount() - uint32_t(g_catch_up.start_clock);
    g_mix_clock = PlatTickCount();
    PlatWebHoldSound(false);
    emscripten_request_animation_frame_loop(LiveFrame, nullptr);
    return EM_FALSE;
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
// time (or to a second past the fade to black, after which every frame is
// black), then the frame itself at exactly that time.

constexpr int32_t kShotFramesPerSecond = 60;

int32_t g_shot_clock = 0;
int64_t g_shot_frame = 0;

EM_BOOL ShotSlice(double, void*) {
    const double start = emscripten_get_now();
    const int32_t limit = g_shot_clock < kCatchUpClockLimit ? g_shot_clock : kCatchUpClockLimit;
    while (FrameClock(g_shot_frame, kShotFramesPerSecond) < limit) {
        PlatHeadlessSetClock(uint32_t(FrameClock(g_shot_frame, kShotFramesPerSecond)));
        DemoFrame();
        ++g_shot_frame;
        if (emscripten_get_now() - start >= kSliceMs) {
            EM_ASM({ if (Module['onShotProgress']) Module['onShotProgress']($0, $1); }, double(g_shot_frame),
                   double(int64_t(limit) * kShotFramesPerSecond / 1000 + 1));
            return EM_TRUE;
        }
    }
    PlatHeadlessSetClock(uint32_t(g_shot_clock));
    DemoFrame();
    PlatWebShowPicture(StagingBuffer, 640, 480);
    DemoFinish();
    PlatShutdown();
    EM_ASM({ if (Module['onShotDone']) Module['onShotDone'](); });
    return EM_FALSE;
}

}  // namespace

extern "C" {

// The earliest and latest SceneTime the page accepts (?from, ?shot).
EMSCRIPTEN_KEEPALIVE int WebEarliestSceneTime() { return kEarliestSceneTime; }
EMSCRIPTEN_KEEPALIVE int WebLatestSceneTime() { return kLatestSceneTime; }

// Starts the presentation at a SceneTime within the page's range. 1 when it
// runs, 0 when the time is out of range or there was no canvas to draw on.
// A later start catches up over several animation frames (Module.onCatchUp
// reports it); the first frame is drawn after that.
EMSCRIPTEN_KEEPALIVE int WebStart(int32_t from_scene_time) {
    if (g_live) return 1;
    if (!InPageRange(from_scene_time)) return 0;
    PlatUseDriver(PlatDriverKind::Web, PlatOptions{});
    SoundOutputStartsThread = false;  // the frame step runs the mixing passes
    if (!DemoStart(kEarliestSceneTime)) {
        PlatShutdown();
        return 0;
    }
    g_live = true;
    PlatWebHoldSound(true);  // the sound starts with the first frame
    StartCatchUp(from_scene_time + 300);
    emscripten_request_animation_frame_loop(CatchUpSlice, nullptr);
    return 1;
}

// Draws the frame at SceneTime `scene_time` on the virtual clock, a slice of
// frames per animation frame; Module.onShotDone follows.
EMSCRIPTEN_KEEPALIVE int WebShot(int32_t scene_time) {
    if (g_live || !InPageRange(scene_time)) return 0;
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
