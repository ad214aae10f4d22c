// The platform layer's internal header: what its common half (platform.cpp) and
// the drivers share; nothing outside platform/ includes it. The common half keeps
// the message queue, the surfaces' pixel blocks and the sound ring; a driver only
// shows pixels, plays the ring, tells the time and turns its events into messages.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

// The looping sound buffer shared with the device. The device reads from
// play_cursor on and advances it; the program writes only behind the cursor.
struct PlatSoundRing {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    std::atomic<uint32_t> play_cursor{0};
    std::atomic<bool> playing{false};
    std::atomic<uint32_t> published{0};  // bumped on every unlock: orders the writes before later reads
};

// The display calls of platform.h that reach no driver operation, told to a
// driver that keeps a log of them (the headless driver's, for tests).
enum class PlatDisplayCall {
    SetMode,          // every PlatDisplaySetMode on an open device, offered depth or not
    RestoreMode,      // PlatDisplayRestoreMode
    NormalLevel,      // the cooperative level set back to normal
    SurfaceMade,      // one surface of a flipping pair made
    SurfaceReleased,  // one surface freed
};

// A driver comes in three parts, each a table of operations filled with
// designated initialisers: the picture (the window and the display), the sound
// device, and the input with the clock the frames run on. A driver gives all
// three; a host may take a part from another driver (PlatUseDriverParts). The
// operations marked optional may be null.

// The window and the display.
struct PlatVideoDriver {
    bool (*create_window)(const char* title);
    // Makes the window (hidden until the display takes it).
    void (*show_cursor)(bool show);
    // Shows or hides the pointer.
    void (*toggle_fullscreen)();
    // Switches between full screen and a window.
    bool (*display_open)();
    // True when there is a display to show pictures on.
    bool (*display_set_mode)(int width, int height, int bits_per_pixel);
    // True when the mode is offered.
    bool (*display_start)(int width, int height, int bits_per_pixel);
    // Prepares to show frames of that size and depth.
    void (*display_present)(const uint8_t* pixels, int width, int height, int bits_per_pixel);
    // Shows one tightly packed frame and waits for the display.
    void (*display_close)();
    // Restores the desktop and closes the display.
    void (*shutdown)();
    // Optional: releases the window and whatever else the part holds.
    void (*display_called)(PlatDisplayCall call);
    // Optional: told of each call above as the common half takes it.
};

// The sound device that plays the ring.
struct PlatSoundDriver {
    bool (*sound_present)();
    // True when there is a sound device.
    bool (*sound_open)(PlatSoundRing* ring, uint32_t samples_per_second);
    // Starts a device that reads the ring (silence while ring->playing is false).
    void (*sound_close)();
    // Stops the device; it no longer touches the ring afterwards.
    void (*shutdown)();
    // Optional: releases whatever the part still holds.
    bool (*sound_read_lost)();
    // Optional: asked at every play cursor read; true makes this read report the buffer as lost.
};

// The window's events and the clock.
struct PlatInputDriver {
    void (*listen)();
    // Optional: starts taking the window's events, once the window is made.
    void (*pump_events)();
    // Posts the pending events as window messages.
    uint32_t (*tick_count)();
    // Milliseconds, wrapping at 2^32.
    void (*shutdown)();
    // Optional: stops taking events.
};

struct PlatDriver {
    const char* name;
    const PlatVideoDriver* video;
    const PlatSoundDriver* sound;
    const PlatInputDriver* input;
};

extern const PlatDriver kSdlDriver;
extern const PlatDriver kHeadlessDriver;
extern const PlatDriver kWebDriver;  // the WebAssembly build's only

// What PlatUseDriver and PlatUseDriverParts (driver_use.cpp) do once they have
// picked the parts: the common half keeps its own copy of the table.
void PlatSetDriver(const PlatDriver& driver, const PlatOptions& options);
// The driver of a kind: a kind this build does not have (Web natively, Sdl in
// the browser) gives the headless driver. It lives in a file of its own, the
// only one that names kSdlDriver (driver_choice.cpp), so that programs that
// never choose a driver (the command-line tools) do not link SDL at all. The
// WebAssembly build has web_driver_choice.cpp in its place.
const PlatDriver& PlatDriverOfKind(PlatDriverKind kind);

// Posts a game controller button's press as the key it stands for (a driver's
// input path for pads).
void PlatPostPadButton(PlatPadButton button);

// The common half's state that drivers read.
const PlatOptions& PlatCurrentOptions();
// The options of the last PlatUseDriver.
