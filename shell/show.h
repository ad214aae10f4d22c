// The show as a host runs it: the one header through which a program around
// the presentation (the native window, the browser page, the offline capture, a
// tool that measures the frames, a test) starts it, runs its frames and its
// mixing passes, pauses, seeks and finishes it, and takes the picture and the
// sound to present. A host never reaches into the display, the sound output or
// the scenes: what it needs of them is here.
//
// The host chooses the platform's driver before the start (PlatUseDriver,
// platform/platform.h), or its video, sound and input from different drivers.
// The time of a frame is the driver's clock; a host that keeps time itself
// (the capture, on the headless driver) sets that clock before each frame
// (platform/headless.h). Input comes as window messages, the driver's own and
// the ones a host posts (DemoPressKey).
#pragma once

#include <cstdint>

#include "core/clock.h"
#include "timeline/timeline.h"

// ---- the frame and the sound a host presents --------------------------------

// The picture a frame presents: kShowWidth x kShowHeight pixels of 0x00RRGGBB,
// the scenes' picture in the kShowPictureHeight rows from kShowPictureTop, the
// band below it (the indicator) and black above.
constexpr int kShowWidth = 640;
constexpr int kShowHeight = 480;
constexpr int kShowPixels = kShowWidth * kShowHeight;
constexpr int kShowPictureTop = 100;
constexpr int kShowPictureHeight = 280;
constexpr int kShowPictureEnd = kShowPictureTop + kShowPictureHeight;  // the band's first row

// What the last frame drew, valid between DemoStart and DemoFinish and until
// the next frame: the screen as staged for the display, and the palette-indexed
// picture with the palette it was shown through (what a lossless or scaled
// capture converts itself).
struct ShowPicture {
    const uint32_t* screen;   // kShowPixels pixels, rows of kShowWidth; null when no show runs
    const uint8_t* canvas;    // kShowWidth x kShowPictureHeight palette indices
    const uint32_t* palette;  // 256 entries of 0x00RRGGBB
};
ShowPicture DemoPicture();

// The sound: 16-bit stereo frames at kShowSoundRate in a looping buffer of
// kShowSoundRingBytes that the device plays; a mixing pass renders the song
// behind the device's play cursor, every kShowMixPeriodMs of the clock.
constexpr uint32_t kShowSoundRate = 44100;
constexpr uint32_t kShowSoundFrameBytes = 4;
constexpr uint32_t kShowSoundRingBytes = 65536;
constexpr uint32_t kShowMixPeriodMs = 20;

struct ShowSound {
    bool present;             // false without a sound device: the show is silent
    uint32_t write_position;  // where the next pass writes: the ring holds the song up to here
    // Where the host's last DemoMix began: that pass rendered [last_span_from,
    // write_position), round the ring (a mixing thread's passes are not counted).
    uint32_t last_span_from;
};
ShowSound DemoSound();
// One mixing pass, for a host that runs them itself (ShowStart::mixing_thread
// false): reads the play cursor and renders the span it has left. Does nothing
// without sound.
void DemoMix();
// The device's play cursor in bytes into the ring; false without sound or when
// the device lost the buffer for this read.
bool DemoPlayCursor(uint32_t* cursor);

// ---- the show's life --------------------------------------------------------

struct ShowStart {
    // The SceneTime the presentation starts at (kFirstSceneTime is the
    // beginning). A later start brings the scenes and the song there first, a
    // slice per frame, as if the run had started at the beginning.
    int32_t from_scene_time = kFirstSceneTime;
    // A mixing thread renders the sound every 20 ms; without it the host calls
    // DemoMix (a page's frame step, a capture's virtual clock, a test).
    bool mixing_thread = true;
    // While the show plays, each frame also runs the catch-up's own frames a
    // little further and keeps their checkpoints, so that a later seek goes on
    // from one close before its time. A host that never seeks turns it off.
    bool checkpoints_ahead = true;
    // Work per frame while catching up, in microseconds: the window's messages
    // are taken and a frame is shown between slices.
    int32_t catch_up_slice_us = 25000;
};

// Opens the window, the sound and the display, builds the content and starts
// the song; false, with every device already released, when no display opened.
bool DemoStart(const ShowStart& start);
// One frame: the clock from the driver's tick count, the scenes drawn (or a
// slice of a catch-up), the indicator, the present, and every queued message
// taken by the window procedure.
void DemoFrame();
// True once the viewer asked to end (Esc, the window's close): the host calls
// DemoFinish and stops calling DemoFrame.
bool DemoWantsToQuit();
// The normal shutdown: the song stops, the display and the sound are released.
void DemoFinish();
// The whole life for a host with nothing else to do: DemoStart at the
// beginning, frames until DemoWantsToQuit, DemoFinish. Always returns 0.
int DemoEntry();
// Whether the last start got a display to show frames on, and a sound device
// (without one the run is silent).
bool DemoHadDisplay();
bool DemoHadSound();

// A key as the window would send it (a PLAT_KEY_ code or an upper-case letter,
// with the PLAT_KEY_ALT_HELD and PLAT_KEY_REPEAT flags of platform/platform.h),
// taken by the next frame: for hosts that read their own input (a page's
// buttons, a game pad polled by the host).
void DemoPressKey(uintptr_t key, intptr_t flags = 0);

// ---- running frames on a host's own clock ----------------------------------------

// DemoClock of frame k at a rate of fps frames per second: floor(k * 1000 / fps).
int32_t FrameClock(int64_t k, int32_t fps);
// Runs the scene director on every frame of the rate before DemoClock `until`
// (exclusive), from frame `first` on; returns the next frame. Drawn into the
// show's screen (DemoPicture) or, `drawn` false, unseen: the same state,
// several times faster.
int64_t RunFramesBefore(int32_t until, int64_t first, int32_t fps, bool drawn);

// ---- a viewer's controls ------------------------------------------------------
// Space pauses and resumes, Left and Right jump 10 s back and forward, Home goes
// to the start; the window procedure turns the keys into these calls, and a page
// can call them directly. All run on the thread that runs the frames. A jump
// stays within the show, from its start to the start of the fade to black
// (kFadeFrom), and a held key jumps again at most every 300 ms.

// Stops or restarts picture, clock and sound together. While paused the last
// picture stays and the sound device plays silence with its cursor held.
void DemoSetPaused(bool paused);
bool DemoPaused();
// Goes to a SceneTime, clamped to -300..kLatestSceneTime: the scenes and the song
// are brought there the way a later start brings them (from the beginning, the
// scenes at kSeekFramesPerSecond), a slice of the work per DemoFrame so that the
// window stays live, then picture and sound start together at that time. A pause
// stays in force (the new picture is shown, held).
void DemoSeek(int32_t scene_time);
// A catch-up brings the scenes to their time by running the director on the
// frames before it at this rate (a capture uses its own rate, so that its
// frames are exactly those of a full capture).
constexpr int32_t kSeekFramesPerSecond = 10;
// True while a start or a seek is still bringing the scenes to their time.
// Meanwhile the band reads "catching up m:ss \xB7 N%" and a frame is shown
// every 100 ms from 100 ms on (a shorter catch-up shows none); the other calls
// of DemoFrame only work and take the messages.
bool DemoCatchingUp();
// How far the catch-up on its way is, 0..99 (its scenes' frames and the song).
int32_t DemoCatchUpPercent();
// The SceneTime up to which checkpoints are kept: a seek to a time before it
// runs at most 10 s of the catch-up's frames.
int32_t DemoCheckpointsReach();
// With the loop on, the show starts again from the beginning, picture and song
// together, once the song has played to its end (after the fade to black).
void DemoSetLoop(bool loop);

// ---- the indicator's words ------------------------------------------------------

// The scene the indicator names at a SceneTime: 1..kSceneCount, or 0 once the picture is black.
int32_t DemoIndicatorScene(int32_t scene_time);
// The indicator's text for a SceneTime, e.g. "scene 5 \xB7 1:42 / 3:13" (\xB7: a
// middle dot in the band's own font), written into text.
// Past the end of the show the time reads as its length.
constexpr int kIndicatorTextBytes = 64;
void DemoIndicatorText(int32_t scene_time, bool paused, char* text);
// The same from its parts: scene 0 reads "end", any other its number (two digits
// and more too); seconds and total as m:ss.
void IndicatorText(int32_t scene, int32_t seconds, int32_t total, bool paused, char* text);
// The band's text while catching up to a SceneTime, percent (0..99) done:
// "catching up 2:30 \xB7 45%".
void DemoCatchUpText(int32_t scene_time, int32_t percent, char* text);
// The band below the picture with `text` in it, as the indicator draws it, into
// a kShowPixels screen (the rows from kShowPictureEnd on).
void DemoDrawBandText(uint32_t* screen, const char* text);

// ---- for tools that draw the scenes' effects themselves ------------------------------

// Builds every picture, mesh, texture, font and text the scenes use, as a
// start does (DemoStart builds them itself).
void InitContent();
