// The program shell: the entry routine with its start-up order, frame loop and
// shutdown, and the window procedure. The clock values and the memory routines
// live below every subsystem, in core/; they are included here for the shell's
// own users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "core/memory.h"

extern int32_t QuitFlag;       // set to 1 by the window procedure; ends the frame loop
extern uint32_t ClockBase;     // tick count taken when playback starts
extern uint32_t* StagingPointer;  // the StagingBuffer, taken after the display opens
extern uint8_t* ModuleImage;   // 1 MB: the module followed by its decoded samples

// Window procedure: close request and Esc set QuitFlag; everything else goes to the default handler.
intptr_t WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam);

// DemoClock = tick count - ClockBase, modulo 2^32, as a signed value.
void UpdateDemoClock();

// Builds every picture, mesh, texture, font and text the scenes use.
void InitContent();
// Puts the scenes' running-state records (Director; Scene3D and Images3D, the
// 3D scenes' and the flat texture; Effects2D and Images2D, the 2D effects' with
// the random numbers and the working images' pixels; Display, the palette) back
// to what a fresh process starts with; InitContent follows it.
void ResetSceneRunState();
// A copy of everything the frames of the scenes carry from one to the next (the
// bytes of those records), and putting such a copy back (false, and nothing
// changed, when it does not fit): the catch-up goes on from a copy as it would
// have from the frames before it.
std::vector<uint8_t> SaveSceneState();
bool RestoreSceneState(const std::vector<uint8_t>& state);

// The whole life of the program: start-up, frame loop until QuitFlag, shutdown.
// Returns the process exit code, always 0 (see DemoHadDisplay).
int DemoEntry();

// The entry in three steps, so that a loop of the caller's own (the native loop,
// a browser's frame callback, an offline capture) can drive the frames:
// DemoStart runs the start-up and returns false, with every device already
// released, when no display opened; DemoFrame is one pass of the frame loop;
// DemoFinish is the normal shutdown.
// from_scene_time: the SceneTime the presentation starts at (-300 is the
// beginning). A later start runs the frames before it without presenting them
// and advances the song to the same point, as if the run had started at 0.
bool DemoStart(int32_t from_scene_time);
void DemoFrame();
void DemoFinish();

// A live start at a later time brings the scenes to their state by running the
// director on the frames before it at this rate (a capture uses its own rate, so
// that its frames are exactly those of a full capture).
constexpr int32_t kSeekFramesPerSecond = 10;
// DemoClock of frame k at a rate of fps frames per second: floor(k * 1000 / fps).
int32_t FrameClock(int64_t k, int32_t fps);
// Runs the scene director on every frame of the rate before DemoClock `until`
// (exclusive), from frame `first` on, into the staging image; returns the next
// frame. A null staging runs them unseen (SceneDirector's null staging): the
// same state, several times faster.
int64_t RunFramesBefore(int32_t until, int64_t first, int32_t fps, uint32_t* staging);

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
// Work per DemoFrame while catching up, in microseconds (25 ms): the window's
// messages are looked at and a frame is shown between slices. A test shortens
// it to see the steps of a catch-up that a fast machine does in one or two.
extern int32_t DemoCatchUpSliceUs;
// True while a start or a seek is still bringing the scenes to their time.
// Meanwhile the band reads "catching up m:ss \xB7 N%" and a frame is shown
// every 100 ms from 100 ms on (a shorter catch-up shows none); the other calls
// of DemoFrame only work and take the messages.
bool DemoCatchingUp();
// How far the catch-up on its way is, 0..99 (its scenes' frames and the song).
int32_t DemoCatchUpPercent();
// While the show plays (or is paused), each frame also runs the catch-up's own
// frames a little further in a state of its own and keeps their checkpoints, so
// that a later seek goes on from one close before its time. On by default; a
// capture, which never seeks, turns it off.
extern bool DemoMakesCheckpointsAhead;
// The SceneTime up to which checkpoints are kept: a seek to a time before it
// runs at most 10 s of the catch-up's frames.
int32_t DemoCheckpointsReach();
// With the loop on, the show starts again from the beginning, picture and song
// together, once the song has played to its end (after the fade to black).
void DemoSetLoop(bool loop);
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

// Whether the last DemoEntry got a display to show frames on.
bool DemoHadDisplay();
// Whether the last start got a sound device (without one the run is silent).
bool DemoHadSound();
