// The program shell: the entry routine with its start-up order, frame loop and
// shutdown, and the window procedure. The clock values and the memory routines
// live below every subsystem, in core/; they are included here for the shell's
// own users.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/memory.h"

extern int32_t QuitFlag;       // set to 1 by the window procedure; ends the frame loop
extern int32_t ScreenWidth;    // 640: the display mode's width
extern int32_t ScreenHeight;   // 480: the display mode's height
extern uint32_t ClockBase;     // tick count taken when playback starts
extern uint32_t* StagingPointer;  // the StagingBuffer, taken after the display opens
extern uint8_t* ModuleImage;   // 1 MB: the module followed by its decoded samples

constexpr uint32_t kModuleImageBytes = 1048576;

// Window procedure: close request and Esc set QuitFlag; everything else goes to the default handler.
intptr_t WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam);

// DemoClock = tick count - ClockBase, modulo 2^32, as a signed value.
void UpdateDemoClock();

// Builds every picture, mesh, texture, font and text the scenes use.
void InitContent();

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
// (exclusive), from frame `first` on, into the staging image; returns the next frame.
int64_t RunFramesBefore(int32_t until, int64_t first, int32_t fps);

// Whether the last DemoEntry got a display to show frames on.
bool DemoHadDisplay();
// Whether the last start got a sound device (without one the run is silent).
bool DemoHadSound();
