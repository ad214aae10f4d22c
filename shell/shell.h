// The program shell: the entry routine with its start-up order, frame loop and
// shutdown, the window procedure, the demo clock and the memory routines.
#pragma once

#include <cstddef>
#include <cstdint>

extern int32_t QuitFlag;       // set to 1 by the window procedure; ends the frame loop
extern int32_t ScreenWidth;    // 640: the display mode's width
extern int32_t ScreenHeight;   // 480: the display mode's height
extern uint32_t ClockBase;     // tick count taken when playback starts
extern int32_t DemoClock;      // ms since ClockBase, updated once per frame
extern int32_t SceneTime;      // DemoClock - 300: the time the scene director draws
extern uint32_t* StagingPointer;  // the StagingBuffer, taken after the display opens
extern uint8_t* ModuleImage;   // 1 MB: the module followed by its decoded samples

constexpr uint32_t kModuleImageBytes = 1048576;

// Memory routines. AllocBlock gives a zero-filled block (callers do not check for null).
void* AllocBlock(size_t bytes);
void FreeBlock(void* block);
// Copies count bytes forward, one at a time; no overlap handling.
void CopyBytes(void* destination, const void* source, size_t count);
// Sets count bytes to the low 8 bits of value.
void FillBytes(void* destination, int32_t value, size_t count);

// Window procedure: close request and Esc set QuitFlag; everything else goes to the default handler.
intptr_t WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam);

// DemoClock = tick count - ClockBase, modulo 2^32, as a signed value.
void UpdateDemoClock();

// Builds every picture, mesh, texture, font and text the scenes use.
void InitContent();

// The whole life of the program: start-up, frame loop until QuitFlag, shutdown.
// Returns the process exit code (always 0); returns 1 only through OpenDisplay failing
// in the sense that nothing was shown (the code is still 0; see DemoRunResult).
int DemoEntry();

// Whether the last DemoEntry got a display to show frames on.
bool DemoHadDisplay();
