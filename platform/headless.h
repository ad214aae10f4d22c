// Controls of the headless driver, for tests and offline capture: a display that
// keeps frames in memory and can refuse depths, a virtual clock, and a virtual
// sound device whose play cursor moves with that clock.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct PlatHeadlessDisplayLog {
    int set_mode_attempts;       // every PlatDisplaySetMode call
    int restore_mode_calls;      // PlatDisplayRestoreMode calls
    int normal_level_calls;      // cooperative level set back to normal
    int live_surfaces;           // surfaces created and not yet released
    bool device_open;            // between PlatDisplayCreate and PlatDisplayRelease
    int frames_presented;        // successful flips
    int last_depth;              // depth of the last presented frame
    int fullscreen_toggles;      // PlatToggleFullscreen calls
};

void PlatHeadlessReset();
// Forgets everything: all depths offered, devices present, clock at 0, no messages.
void PlatHeadlessSetDisplayPresent(bool present);
// Whether PlatDisplayCreate finds a device.
void PlatHeadlessSetDepthOffered(int bits_per_pixel, bool offered);
// Makes PlatDisplaySetMode refuse or accept one depth.
void PlatHeadlessSetSoundPresent(bool present);
// Whether PlatSoundCreate finds a device.
const PlatHeadlessDisplayLog& PlatHeadlessGetDisplayLog();
// What the display has been asked to do so far.
const uint8_t* PlatHeadlessLastFrame();
// The last presented frame as tightly packed 640x480 pixels at last_depth, or null.
void PlatHeadlessSetClock(uint32_t milliseconds);
// Sets the tick counter (the sound cursor does not move).
void PlatHeadlessAdvanceClock(uint32_t milliseconds);
// Moves the tick counter on; a playing sound buffer's cursor moves by the frames of that time.
void PlatHeadlessPressPadButton(PlatPadButton button);
// A game controller's button pressed: its message comes as a pad's does.
void PlatHeadlessSetPlayCursor(uint32_t byte_offset);
// Puts the virtual play cursor at a byte offset.
void PlatHeadlessLoseSoundBuffer(int times);
// The next `times` cursor reads report the buffer as lost.
const uint8_t* PlatHeadlessSoundRing(uint32_t* size);
// The looping buffer as the device would read it.
using PlatHeadlessFlipHook = void (*)(const uint8_t* pixels, int bits_per_pixel, void* context);
void PlatHeadlessSetFlipHook(PlatHeadlessFlipHook hook, void* context);
// Called with every presented frame (capture).
