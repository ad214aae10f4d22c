// The program shell's inside: what the entry routine, the window procedure and
// the content share, and what tests of them read. Hosts include shell/show.h
// alone. The clock values and the memory routines live below every subsystem,
// in core/; they are included here for the shell's own users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "core/memory.h"
#include "shell/show.h"

extern int32_t QuitFlag;       // set to 1 by the window procedure; ends the frame loop
extern uint32_t ClockBase;     // tick count taken when playback starts
extern uint32_t* StagingPointer;  // the StagingBuffer, taken after the display opens
extern uint8_t* ModuleImage;   // 1 MB: the module followed by its decoded samples

// Window procedure: close request and Esc set QuitFlag; everything else goes to the default handler.
intptr_t WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam);

// DemoClock = tick count - ClockBase, modulo 2^32, as a signed value.
void UpdateDemoClock();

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

