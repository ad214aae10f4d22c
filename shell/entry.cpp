// The entry routine: start-up in its fixed order, the frame loop paced by the
// display's flip, one window message per frame, and the orderly shutdown; and
// the viewer's controls: pause, jumps (the catch-up of a later start, done a
// slice per frame) and the time indicator in the band below the picture.
#include <chrono>
#include <cstdio>

#include "core/viewing.h"
#include "display/display.h"
#include "music/sound_output.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "timeline/scene_director.h"

int32_t QuitFlag = 0;
uint32_t ClockBase = 0;
uint32_t* StagingPointer = nullptr;
uint8_t* ModuleImage = nullptr;

namespace {

constexpr int32_t kJumpMs = 10000;                 // Left and Right
// A held Left or Right jumps again at most this often: the indicator names each
// landing long enough to be read, and holding a key crosses the whole show in
// about six seconds. Key repeats in between are dropped.
constexpr uint32_t kHeldJumpIntervalMs = 300;
// With the loop on, the show starts again when the song has played once
// (kSongEndClock, timeline/timeline.h).
constexpr uint32_t kIndicatorAfterJumpMs = 2000;   // how long the indicator stays after a jump lands
// While catching up, a frame (the black picture and the band's progress) is
// shown only this often, the first this long after the catch-up began: a
// present waits for the display, time the work could use.
constexpr uint32_t kCatchUpShowMs = 100;
// Checkpoints made ahead: while the show plays, each frame runs the catch-up's
// own frames a little further in a state of their own, for about this long.
constexpr auto kAheadSlice = std::chrono::microseconds(2500);
constexpr uint32_t kSongChunkFrames = 8192;        // song frames rendered between looks at the slice's time

// A start or a seek on its way to target_clock: the scenes' frames at
// kSeekFramesPerSecond from next_frame on, then the song's frames. The work done
// does not depend on the target, so a seek to a later time while one is on its
// way only moves the target.
struct CatchUp {
    bool active = false;
    bool announced = false;  // a seek: the indicator shows where it goes after landing
    int32_t target_clock = 0;
    int64_t first_frame = 0;  // where the scenes' frames started (a checkpoint or 0)
    int64_t next_frame = 0;
    uint32_t song_frames_done = 0;
    uint32_t began = 0;       // tick count when it began
    uint32_t last_shown = 0;  // tick count of the last frame shown on the way
    bool shown = false;       // a frame has been shown on the way
};

// The scenes' state at every kCheckpointMs of the catch-up's frames, kept from
// every catch-up of the run: a later seek goes on from the latest one before
// its time instead of from the beginning. Each holds the state before its frame runs.
constexpr int32_t kCheckpointMs = 10000;
struct Checkpoint {
    int64_t frame;
    std::vector<uint8_t> state;
};

// The pass that makes checkpoints ahead of any seek: the scenes' state of its
// next frame, swapped in for a few frames at a time while the show plays.
struct AheadPass {
    bool done = false;  // it has reached the first black frame
    int64_t next_frame = 0;
    std::vector<uint8_t> state;  // the pass's scenes before next_frame (a start's at first)
    std::vector<uint8_t> live;   // the show's own, while the pass runs
};

// The run of the show as its host drives it: how it was started, the viewer's
// controls, the catch-up on its way and the checkpoints kept for seeks. One
// record, the shell's own; the scenes' state is in their layers' records.
struct ShowRun {
    bool had_display = false;  // the last start opened a display ...
    bool had_sound = false;    // ... and a sound device
    // How the host started the show (ShowStart).
    bool mixing_thread = true;
    bool checkpoints_ahead = true;
    int32_t catch_up_slice_us = 25000;

    bool running = false;      // between a successful DemoStart and DemoFinish
    bool paused = false;
    int32_t held_clock = 0;    // DemoClock while paused
    bool draw_held = false;    // a seek landed while paused: draw its frame once
    bool jump_shown = false;   // the indicator stays up after a jump until ...
    uint32_t jump_landed = 0;  // ... kIndicatorAfterJumpMs after this tick
    bool jumped = false;       // a key has jumped ...
    uint32_t last_jump = 0;    // ... at this tick
    bool loop = false;         // start again once the song has played
    CatchUp catch_up;
    std::vector<Checkpoint> checkpoints;  // in frame order
    AheadPass ahead;
    // While a frame takes the queued messages, the jumps among them add up here and
    // the seek starts once, after the queue: a queue of keys costs one seek.
    bool taking_messages = false;
    bool seek_pending = false;
    int32_t pending_scene_time = 0;
};
ShowRun g_run;

PlatSoundBuffer* SoundRing() { return Output ? Output->secondary : nullptr; }

// The SceneTime the controls start from: where a seek goes, else the picture's.
int64_t CurrentSceneTime() {
    if (g_run.seek_pending) return g_run.pending_scene_time;
    if (g_run.catch_up.active) return int64_t(g_run.catch_up.target_clock) - kSceneTimeLag;
    return int64_t(g_run.paused ? g_run.held_clock : DemoClock) - kSceneTimeLag;
}

// A seek asked for by a key: at once, or after the queue of messages a frame takes.
void SeekByKey(int32_t scene_time) {
    if (!g_run.taking_messages) return DemoSeek(scene_time);
    g_run.seek_pending = true;
    g_run.pending_scene_time = scene_time;
}

// A jump from the current time, kept to the show: from its first frame to the
// start of the fade to black. Forward never lands earlier (nothing happens from
// the fade on), back never later (a start past the fade comes back to it).
void Jump(int64_t by, bool repeat) {
    if (!g_run.running) return;
    const uint32_t now = PlatTickCount();
    if (repeat && g_run.jumped && now - g_run.last_jump < kHeldJumpIntervalMs) return;
    g_run.jumped = true;
    g_run.last_jump = now;
    const int64_t from = CurrentSceneTime();
    int64_t t = from + by;
    if (t < kFirstSceneTime) t = kFirstSceneTime;
    if (t > kFadeFrom) t = kFadeFrom;
    if (by > 0 && t <= from) return;
    SeekByKey(int32_t(t));
}

// A frame of the catch-up matters while the picture can still change: once a
// frame at or after kBlackFrom has run (its palette is black), every later frame
// is black whatever the frames between would have done.
bool CatchUpFrameMatters(int64_t k) {
    return k == 0 || FrameClock(k - 1, kSeekFramesPerSecond) - kSceneTimeLag < kBlackFrom;
}

// Silences the sound and takes the mixing thread away: the song is then moved
// on this thread. The write position goes to the held cursor, so that a pass
// that still comes (a page runs them itself) renders nothing.
void HoldSound() {
    SoundSystemStopThread();
    if (PlatSoundBuffer* ring = SoundRing()) PlatSoundStop(ring);
    SoundSystemClearBuffer();
}

void BeginCatchUp(int32_t scene_time, bool announced) {
    g_run.catch_up = CatchUp{};
    g_run.catch_up.active = true;
    g_run.catch_up.announced = announced;
    g_run.catch_up.target_clock = scene_time + kSceneTimeLag;
    g_run.catch_up.began = PlatTickCount();
}

// Keeps the scenes' state as a checkpoint when frame k is one and is not kept yet.
void KeepCheckpoint(int64_t k) {
    if (k > 0 && FrameClock(k, kSeekFramesPerSecond) % kCheckpointMs == 0 &&
        (g_run.checkpoints.empty() || g_run.checkpoints.back().frame < k))
        g_run.checkpoints.push_back(Checkpoint{k, SaveSceneState()});
}

// The catch-up's frame: the scenes' state moves on; nothing is drawn (nobody
// sees it).
void RunCatchUpFrame(int64_t k) { RunFramesBefore(FrameClock(k + 1, kSeekFramesPerSecond), k, kSeekFramesPerSecond, false); }

// The scenes' frames a catch-up to target_clock runs from frame `first` on.
int64_t CatchUpFrameCount(int64_t first, int32_t target_clock) {
    int64_t k = first;
    while (FrameClock(k, kSeekFramesPerSecond) < target_clock && CatchUpFrameMatters(k)) ++k;
    return k - first;
}

// How much of the catch-up is done, 0..99: its scenes' frames, then the song
// (which takes about as long as 40 of them).
int32_t CatchUpPercent() {
    const CatchUp& c = g_run.catch_up;
    constexpr int64_t kSongWeight = 40;
    const int64_t frames = CatchUpFrameCount(c.first_frame, c.target_clock);
    const int64_t song = SongFramesMixedBy(c.target_clock);
    const int64_t done = (c.next_frame - c.first_frame) * 1000 +
                         (song > 0 ? int64_t(c.song_frames_done) * kSongWeight * 1000 / song : 0);
    const int64_t total = frames * 1000 + kSongWeight * 1000;
    const int64_t percent = done * 100 / total;
    return int32_t(percent > 99 ? 99 : percent < 0 ? 0 : percent);
}

// True when a catch-up on its way has done nothing past the new time, so that
// it can go on to it.
bool CatchUpCanMoveTo(int32_t scene_time) {
    const CatchUp& c = g_run.catch_up;
    const int32_t clock = scene_time + kSceneTimeLag;
    return c.active && (c.next_frame == 0 || FrameClock(c.next_frame - 1, kSeekFramesPerSecond) < clock) &&
           c.song_frames_done <= SongFramesMixedBy(clock);
}

void DrawScene(int32_t clock) {
    DemoClock = clock;
    SceneTime = DemoClock - kSceneTimeLag;
    SceneDirector(StagingPointer);
}

// Runs catch-up work for about one slice; true when all of it is done.
bool CatchUpSlice() {
    const auto start = std::chrono::steady_clock::now();
    auto slice_over = [&] {
        return std::chrono::steady_clock::now() - start >= std::chrono::microseconds(g_run.catch_up_slice_us);
    };
    CatchUp& c = g_run.catch_up;
    for (;;) {
        const int32_t clock = FrameClock(c.next_frame, kSeekFramesPerSecond);
        if (clock >= c.target_clock || !CatchUpFrameMatters(c.next_frame)) break;
        KeepCheckpoint(c.next_frame);
        RunCatchUpFrame(c.next_frame);
        ++c.next_frame;
        if (slice_over()) return false;
    }
    // Renders the song on this thread, heard by nobody, while no mixing pass
    // runs: it plays on from where a run from the start would be.
    const uint32_t song_frames = SongFramesMixedBy(c.target_clock);
    while (c.song_frames_done < song_frames && Output) {
        const uint32_t left = song_frames - c.song_frames_done;
        const uint32_t n = left < kSongChunkFrames ? left : kSongChunkFrames;
        PlayerRender(n, Output->mix_buffer);
        c.song_frames_done += n;
        if (slice_over()) return false;
    }
    return true;
}

// Picture and sound start together at the target: the clock is set to it as the
// sound ring starts from silence at its cursor.
void FinishCatchUp() {
    const int32_t clock = g_run.catch_up.target_clock;
    if (g_run.catch_up.announced) {
        g_run.jump_shown = true;
        g_run.jump_landed = PlatTickCount();
    }
    g_run.catch_up = CatchUp{};
    SoundSystemClearBuffer();
    if (g_run.paused) {
        g_run.held_clock = clock;
        g_run.draw_held = true;
    } else if (PlatSoundBuffer* ring = SoundRing()) {
        PlatSoundPlayLooping(ring);
    }
    if (g_run.mixing_thread) SoundSystemStartThread();
    ClockBase = PlatTickCount() - static_cast<uint32_t>(clock);
}

// The indicator in the band below the picture: while paused, while a start or
// a seek is catching up (with its progress), and for a while after a seek lands.
void UpdateIndicator() {
    if (g_run.jump_shown && PlatTickCount() - g_run.jump_landed >= kIndicatorAfterJumpMs) g_run.jump_shown = false;
    char text[kIndicatorTextBytes];
    if (g_run.catch_up.active) {
        DemoCatchUpText(g_run.catch_up.target_clock - kSceneTimeLag, CatchUpPercent(), text);
    } else if (g_run.paused || g_run.jump_shown) {
        DemoIndicatorText(SceneTime, g_run.paused, text);
    } else {
        if (DisplayDevice.BandShown) ClearBand(StagingPointer);
        DisplayDevice.BandShown = false;
        return;
    }
    DrawBandText(StagingPointer, text);
    DisplayDevice.BandShown = true;
}

// Runs the pass that makes checkpoints ahead for about kAheadSlice: the show's
// state is put aside, the pass's put in, and back again. The pass takes up a
// checkpoint a seek has made further on.
void MakeCheckpointsAhead() {
    AheadPass& a = g_run.ahead;
    if (a.done) return;
    const auto start = std::chrono::steady_clock::now();
    const int32_t clock = DemoClock, scene_time = SceneTime;
    a.live = SaveSceneState();
    if (!g_run.checkpoints.empty() && g_run.checkpoints.back().frame > a.next_frame) {
        a.next_frame = g_run.checkpoints.back().frame;
        RestoreSceneState(g_run.checkpoints.back().state);
    } else {
        RestoreSceneState(a.state);
    }
    do {
        if (!CatchUpFrameMatters(a.next_frame)) {
            a.done = true;
            break;
        }
        KeepCheckpoint(a.next_frame);
        RunCatchUpFrame(a.next_frame);
        ++a.next_frame;
    } while (std::chrono::steady_clock::now() - start < kAheadSlice);
    if (a.done)
        a.state = std::vector<uint8_t>();
    else
        a.state = SaveSceneState();
    RestoreSceneState(a.live);
    DemoClock = clock;
    SceneTime = scene_time;
}

// Goes to scene_time from the beginning, as a fresh start would: the scenes'
// state (from the latest checkpoint before it) and the song.
void RestartShow(int32_t scene_time, bool announced) {
    HoldSound();
    ResetSceneRunState();
    InitContent();
    PlayerStop();
    if (Output) ModuleLoad(&Output->player, ModuleImage);
    PlayerPlay(0);
    BeginCatchUp(scene_time, announced);
    // The latest checkpoint at or before the time, when there is one.
    for (auto it = g_run.checkpoints.rbegin(); it != g_run.checkpoints.rend(); ++it) {
        if (FrameClock(it->frame, kSeekFramesPerSecond) > scene_time + kSceneTimeLag) continue;
        if (RestoreSceneState(it->state)) g_run.catch_up.first_frame = g_run.catch_up.next_frame = it->frame;
        break;
    }
}

}  // namespace

intptr_t WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
        case PLAT_MSG_CLOSE:
            QuitFlag = 1;  // the window itself stays until the process ends
            return 0;
        case PLAT_MSG_DESTROY:
            return 0;
        case PLAT_MSG_KEYDOWN: {
            // A held key repeats: the jumps go on, the switches do not flicker.
            const bool repeat = (lparam & PLAT_KEY_REPEAT) != 0;
            switch (wparam) {
                case PLAT_KEY_ESCAPE:
                    QuitFlag = 1;
                    return 0;
                case PLAT_KEY_SPACE:
                    if (!repeat) DemoSetPaused(!DemoPaused());
                    return 0;
                case PLAT_KEY_LEFT:
                    Jump(-kJumpMs, repeat);
                    return 0;
                case PLAT_KEY_RIGHT:
                    Jump(kJumpMs, repeat);
                    return 0;
                case PLAT_KEY_HOME:
                    SeekByKey(kFirstSceneTime);
                    return 0;
                case PLAT_KEY_F11:
                case 'F':
                    if (!repeat) PlatToggleFullscreen();
                    return 0;
                case 'G':
                    if (!repeat) GentleMode = !GentleMode;
                    return 0;
                case PLAT_KEY_RETURN:
                    if (lparam & PLAT_KEY_ALT_HELD) {
                        if (!repeat) PlatToggleFullscreen();
                        return 0;
                    }
                    return PlatDefWindowProc(message, wparam, lparam);
                default:
                    return PlatDefWindowProc(message, wparam, lparam);
            }
        }
        default:
            return PlatDefWindowProc(message, wparam, lparam);
    }
}

void UpdateDemoClock() {
    // The difference is taken modulo 2^32, so a wrapping tick counter keeps it right.
    DemoClock = static_cast<int32_t>(PlatTickCount() - ClockBase);
}

bool DemoHadDisplay() { return g_run.had_display; }
bool DemoHadSound() { return g_run.had_sound; }

// Normal and failure shutdown share their last two steps: the display, then the sound.
static void ReleaseDevices() {
    CloseDisplay();
    SoundSystemStop();
}

int32_t FrameClock(int64_t k, int32_t fps) { return static_cast<int32_t>(k * 1000 / fps); }

int64_t RunFramesBefore(int32_t until, int64_t first, int32_t fps, bool drawn) {
    uint32_t* staging = drawn ? StagingPointer : nullptr;
    int64_t k = first;
    for (; FrameClock(k, fps) < until; ++k) {
        DemoClock = FrameClock(k, fps);
        SceneTime = DemoClock - kSceneTimeLag;
        SceneDirector(staging);
    }
    return k;
}

void DemoSetPaused(bool paused) {
    if (!g_run.running || paused == g_run.paused) return;
    g_run.paused = paused;
    if (g_run.catch_up.active) return;  // its end starts the sound, or holds it
    PlatSoundBuffer* ring = SoundRing();
    if (paused) {
        // The clock is held at the moment the sound device stops reading.
        if (ring) PlatSoundStop(ring);
        g_run.held_clock = static_cast<int32_t>(PlatTickCount() - ClockBase);
    } else {
        ClockBase = PlatTickCount() - static_cast<uint32_t>(g_run.held_clock);
        if (ring) PlatSoundPlayLooping(ring);
    }
}

bool DemoPaused() { return g_run.paused; }

bool DemoCatchingUp() { return g_run.catch_up.active; }

void DemoSeek(int32_t scene_time) {
    if (!g_run.running) return;
    if (scene_time < kFirstSceneTime) scene_time = kFirstSceneTime;
    if (scene_time > kLatestSceneTime) scene_time = kLatestSceneTime;
    if (CatchUpCanMoveTo(scene_time)) {
        g_run.catch_up.target_clock = scene_time + kSceneTimeLag;
        g_run.catch_up.announced = true;
        return;
    }
    RestartShow(scene_time, true);
}

int32_t DemoIndicatorScene(int32_t scene_time) {
    if (scene_time >= kBlackFrom) return 0;
    return SceneAt(scene_time);
}

void DemoIndicatorText(int32_t scene_time, bool paused, char* text) {
    const int32_t scene = DemoIndicatorScene(scene_time);
    const int32_t total = kBlackFrom / 1000;
    // Past the end (the song rings out, or a start after it) the time stays at the total.
    const int32_t seconds = scene_time > 0 ? (scene >= 1 ? scene_time / 1000 : total) : 0;
    IndicatorText(scene, seconds, total, paused, text);
}

void IndicatorText(int32_t scene, int32_t seconds, int32_t total, bool paused, char* text) {
    char where[24] = "end";
    if (scene > 0) std::snprintf(where, sizeof where, "scene %d", int(scene));
    std::snprintf(text, kIndicatorTextBytes, "%s%s \xB7 %d:%02d / %d:%02d", paused ? "paused \xB7 " : "", where, int(seconds / 60),
                  int(seconds % 60), int(total / 60), int(total % 60));
}

void DemoCatchUpText(int32_t scene_time, int32_t percent, char* text) {
    const int32_t total = kBlackFrom / 1000;
    const int32_t seconds = scene_time <= 0 ? 0 : scene_time >= kBlackFrom ? total : scene_time / 1000;
    std::snprintf(text, kIndicatorTextBytes, "catching up %d:%02d \xB7 %d%%", int(seconds / 60), int(seconds % 60),
                  int(percent));
}

bool DemoStart(const ShowStart& start) {
    int32_t from_scene_time = start.from_scene_time;
    // A later time is long black; clamped, the clock arithmetic below stays in range.
    if (from_scene_time > kLatestSceneTime) from_scene_time = kLatestSceneTime;
    QuitFlag = 0;
    g_run.had_display = false;
    g_run.had_sound = false;

    g_run.running = false;
    g_run.paused = false;
    g_run.draw_held = false;
    g_run.jump_shown = false;
    g_run.catch_up = CatchUp{};
    g_run.checkpoints.clear();
    g_run.mixing_thread = start.mixing_thread;
    g_run.checkpoints_ahead = start.checkpoints_ahead;
    g_run.catch_up_slice_us = start.catch_up_slice_us;

    PlatCreateWindow("nightglow", WindowProc);

    // Allocated once per process and kept to the end (a second run in the same
    // process, as tests do, reuses the block from zero).
    if (!ModuleImage)
        ModuleImage = static_cast<uint8_t*>(AllocBlock(kModuleImageBytes));
    else
        FillBytes(ModuleImage, 0, kModuleImageBytes);
    BuildModuleImage(ModuleImage);

    // A later start holds the mixing thread back until the song has been advanced.
    const bool seek = from_scene_time > kFirstSceneTime;
    const bool starts_thread = SoundOutputStartsThread;
    SoundOutputStartsThread = g_run.mixing_thread && !seek;
    g_run.had_sound = SoundSystemStart(ModuleImage) != 0;
    SoundOutputStartsThread = starts_thread;

    if (OpenDisplay(kScreenWidth, kScreenHeight) != 0) {
        ReleaseDevices();
        return false;
    }
    g_run.had_display = true;
    PlatShowCursor(false);
    StagingPointer = DisplayDevice.StagingBuffer;
    DisplayDevice.BandShown = false;
    ResetSceneRunState();
    InitContent();
    g_run.ahead = AheadPass{};
    g_run.ahead.state = SaveSceneState();
    PlayerPlay(0);
    g_run.running = true;
    ClockBase = PlatTickCount();
    if (seek) {
        // The frames before it run in slices from the first DemoFrame on; the
        // picture is black until it is reached.
        HoldSound();
        BeginCatchUp(from_scene_time, false);
    }
    return true;
}

void DemoFrame() {
    bool draw = true, show = true;
    if (g_run.catch_up.active) {
        if (CatchUpSlice()) {
            FinishCatchUp();
        } else {
            // The black frame stands for the time being reached, for whoever reads the clock.
            FillBytes(StagingPointer + kCanvasTopRow * kCanvasWidth, 0, size_t(kCanvasBytes) * 4);
            DemoClock = g_run.catch_up.target_clock;
            SceneTime = DemoClock - kSceneTimeLag;
            draw = false;
            const uint32_t now = PlatTickCount();
            // Not at once: a short catch-up lands before a frame of it is due.
            show = now - (g_run.catch_up.shown ? g_run.catch_up.last_shown : g_run.catch_up.began) >= kCatchUpShowMs;
            if (show) {
                g_run.catch_up.shown = true;
                g_run.catch_up.last_shown = now;
            }
        }
    }
    if (draw && !g_run.paused) {
        UpdateDemoClock();
        if (g_run.loop && DemoClock >= kSongEndClock) {
            // Again from the start, picture and song together, as a fresh run.
            RestartShow(kFirstSceneTime, false);
            if (CatchUpSlice()) FinishCatchUp();
            UpdateDemoClock();
        }
        DrawScene(DemoClock);
    } else if (draw && g_run.draw_held) {
        DrawScene(g_run.held_clock);
        g_run.draw_held = false;
    }
    if (show) {
        UpdateIndicator();
        PresentFrame();
    }
    // Every queued message, so that Esc never waits behind a queue of keys.
    g_run.taking_messages = true;
    PlatMessage message;
    while (QuitFlag == 0 && PlatGetMessage(&message)) PlatDispatchMessage(&message);
    g_run.taking_messages = false;
    if (g_run.seek_pending) {
        g_run.seek_pending = false;
        if (QuitFlag == 0) DemoSeek(g_run.pending_scene_time);
    }
    if (QuitFlag == 0 && g_run.running && !g_run.catch_up.active && g_run.checkpoints_ahead) MakeCheckpointsAhead();
}

void DemoSetLoop(bool loop) { g_run.loop = loop; }

int32_t DemoCatchUpPercent() { return g_run.catch_up.active ? CatchUpPercent() : 0; }

int32_t DemoCheckpointsReach() {
    const int64_t frame = g_run.checkpoints.empty() ? 0 : g_run.checkpoints.back().frame;
    return FrameClock(frame, kSeekFramesPerSecond) - kSceneTimeLag;
}

void DemoFinish() {
    g_run.running = false;
    g_run.catch_up = CatchUp{};
    g_run.checkpoints.clear();
    g_run.ahead = AheadPass{};
    PlayerStop();
    PlatShowCursor(true);
    ReleaseDevices();
    StagingPointer = nullptr;  // the display took its StagingBuffer with it
}

int DemoEntry() {
    if (!DemoStart(ShowStart{})) return 0;
    while (QuitFlag == 0) DemoFrame();
    DemoFinish();
    return 0;
}
