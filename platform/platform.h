// The operating system as the program sees it: a window with its messages, a
// millisecond clock, debug output, memory blocks, threads, a flipping display
// and a looping sound buffer. One driver is chosen at run time (PlatUseDriver):
// SDL2 for real windows and sound, the headless driver for tests and capture, or
// in the WebAssembly build the browser page; or its three parts (the window and
// display, the sound device, the input and clock) from different drivers
// (PlatUseDriverParts).
// Results of the display and sound operations: PLAT_OK or a negative code.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int32_t {
    PLAT_OK = 0,
    PLAT_FAIL = -1,
    PLAT_BUFFER_LOST = -2,  // the sound buffer was taken away; Restore it
};

// ---- drivers -------------------------------------------------------------

enum class PlatDriverKind { Sdl, Headless, Web };

struct PlatOptions {
    bool windowed = false;  // SDL: a resizable window instead of full screen
    int window_width = 640;
    int window_height = 480;
    int only_depth = 0;  // SDL: offer only this depth (32, 24, 16 or 15); 0 offers all
    bool smooth = false;    // SDL: scale the picture in one linear step (soft) instead of whole
                            // factors pixel for pixel and the smallest smooth step after
};

void PlatUseDriver(PlatDriverKind kind, const PlatOptions& options);
// Selects the driver every later call goes to; the default is headless. A kind
// this build does not have (Web natively, Sdl in the browser) gives headless.

// A driver's three parts, each of which may come from a different driver: the
// window and display, the sound device, and the input with the clock (e.g. the
// headless display and clock with SDL's sound).
struct PlatDriverParts {
    PlatDriverKind video;
    PlatDriverKind sound;
    PlatDriverKind input;
};
void PlatUseDriverParts(const PlatDriverParts& parts, const PlatOptions& options);
// PlatUseDriver with each part of its own kind.
void PlatShutdown();
// Closes whatever the driver still holds (window, devices); safe to repeat.

// ---- window and messages ---------------------------------------------------

enum : uint32_t {
    PLAT_MSG_DESTROY = 0x0002,
    PLAT_MSG_CLOSE = 0x0010,    // the user asked the window to close
    PLAT_MSG_ACTIVATEAPP = 0x001C,  // wparam 1: the window is shown again, 0: it was hidden
    PLAT_MSG_KEYDOWN = 0x0100,  // wparam is the key code, lparam the PLAT_KEY_ flags below
};

// Key codes: letters and digits are their upper-case ASCII codes; other keys
// that nothing answers to come as PLAT_KEY_OTHER.
enum : uintptr_t {
    PLAT_KEY_RETURN = 0x0D,
    PLAT_KEY_ESCAPE = 0x1B,
    PLAT_KEY_SPACE = 0x20,
    PLAT_KEY_HOME = 0x24,
    PLAT_KEY_LEFT = 0x25,
    PLAT_KEY_RIGHT = 0x27,
    PLAT_KEY_F11 = 0x7A,
    PLAT_KEY_OTHER = 0xFF,
};
constexpr intptr_t PLAT_KEY_ALT_HELD = intptr_t(1) << 29;  // Alt is down
constexpr intptr_t PLAT_KEY_REPEAT = intptr_t(1) << 30;    // the key was down already: auto-repeat

// A game controller's buttons by their place on a common pad (the lower face
// button is A, the one on its right B). A press comes to the window as the key
// it stands for, so that a pad does what the keys do:
//   A, Start: Space (pause)      D-pad left, LB: Left     D-pad right, RB: Right
//   X: Home (back to the start)  Y: F11 (full screen)     Back, B: Esc (end)
enum class PlatPadButton { A, B, X, Y, Back, Guide, Start, LeftShoulder, RightShoulder, DpadUp, DpadDown,
                           DpadLeft, DpadRight, Other };
uintptr_t PlatPadButtonKey(PlatPadButton button);
// The key code a button stands for; PLAT_KEY_OTHER for the buttons that do nothing.

using PlatWindowProc = intptr_t (*)(uint32_t message, uintptr_t wparam, intptr_t lparam);

struct PlatMessage {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

bool PlatCreateWindow(const char* title, PlatWindowProc proc);
// Makes the one window; its procedure receives the dispatched messages.
bool PlatPeekMessage();
// True when a message is waiting; does not block and removes nothing.
bool PlatGetMessage(PlatMessage* message);
// Takes the oldest waiting message; false when there is none.
intptr_t PlatDispatchMessage(const PlatMessage* message);
// Hands the message to the window procedure and returns its result.
intptr_t PlatDefWindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam);
// Default handling of a message the window procedure does not handle.
void PlatPostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues a message for the window (drivers and tests).
void PlatShowCursor(bool show);
// Shows or hides the mouse pointer over the display.
void PlatToggleFullscreen();
// Switches the window between full screen and a window (where the driver can).

// ---- clock, debug output, process -----------------------------------------

uint32_t PlatTickCount();
// Milliseconds from an arbitrary start, 32 bits, wrapping.
void PlatDebugOutput(const char* text);
// Writes a diagnostic line to stderr.

// ---- memory -----------------------------------------------------------------

void* PlatAllocBlock(size_t bytes);
// A zero-filled block, 64-byte aligned, or null.
void PlatFreeBlock(void* block);
// Gives back a block from PlatAllocBlock; null is ignored.

// ---- threads ----------------------------------------------------------------

struct PlatThread;
using PlatThreadProc = int (*)(void* argument);

PlatThread* PlatCreateThread(PlatThreadProc proc, void* argument);
// Starts proc(argument) on a new thread at once; null on failure.
void PlatSetThreadPriorityHighest(PlatThread* thread);
// Asks for the highest priority the system grants (may do nothing).
void PlatSleep(uint32_t milliseconds);
// Suspends the calling thread.
bool PlatWaitThread(PlatThread* thread, uint32_t timeout_ms);
// True when the thread has ended within the time-out.
void PlatCloseThread(PlatThread* thread);
// Forgets the handle; a thread still running is left to finish on its own.

// ---- display ------------------------------------------------------------------
// A flipping pair: the front surface is shown, the attached back surface is
// drawn into between Lock and Unlock as tightly packed rows at the mode's depth.

struct PlatSurface;

int32_t PlatDisplayCreate();
// Opens the display device; PLAT_FAIL means there is none.
int32_t PlatDisplaySetCooperativeLevel(bool exclusive_fullscreen);
// Exclusive full screen, or back to normal sharing.
int32_t PlatDisplaySetMode(int width, int height, int bits_per_pixel);
// PLAT_FAIL when the mode (32, 24, 16 or 15 bits) is not offered.
int32_t PlatDisplayCreateFlippingPair(PlatSurface** front);
// The primary surface with one attached back buffer.
int32_t PlatSurfaceGetAttachedBack(PlatSurface* front, PlatSurface** back);
// The back buffer attached to the front surface.
int32_t PlatSurfaceGetPixelFormat(PlatSurface* surface);
// Succeeds for a live surface; the format is implied by the mode.
int32_t PlatSurfaceLock(PlatSurface* surface, uint8_t** pixels);
// Whole-surface lock; rows are tightly packed.
int32_t PlatSurfaceUnlock(PlatSurface* surface);
// Ends the lock.
int32_t PlatSurfaceFlip(PlatSurface* front);
// Shows the back buffer, waiting for the display; the pair swaps roles.
void PlatSurfaceRelease(PlatSurface* surface);
// Gives back a surface.
void PlatDisplayRestoreMode();
// Puts the desktop's mode back.
void PlatDisplayRelease();
// Closes the display device.

// ---- sound -------------------------------------------------------------------------
// A looping buffer of signed 16-bit stereo frames; the device reads it at the
// play cursor, and the program writes behind the cursor between Lock and Unlock.

struct PlatSoundBuffer;

struct PlatWaveFormat {
    uint16_t format_tag;  // 1 = PCM
    uint16_t channels;
    uint32_t samples_per_second;
    uint32_t bytes_per_second;
    uint16_t block_align;
    uint16_t bits_per_sample;
};

int32_t PlatSoundCreate();
// Opens the default sound device; PLAT_FAIL when there is none.
int32_t PlatSoundSetCooperativeLevel();
// Takes the device for this program.
int32_t PlatSoundCreatePrimary(PlatSoundBuffer** primary);
// The device's output buffer, used only to set the output format.
int32_t PlatSoundCreateLooping(uint32_t bytes, const PlatWaveFormat* format, PlatSoundBuffer** buffer);
// A zero-filled looping buffer of the given size and format.
int32_t PlatSoundSetFormat(PlatSoundBuffer* primary, const PlatWaveFormat* format);
// Sets the output format of the device.
int32_t PlatSoundLock(PlatSoundBuffer* buffer, uint32_t offset, uint32_t bytes, bool entire,
                      void** region1, uint32_t* bytes1, void** region2, uint32_t* bytes2);
// One or two regions: the second is the part that wrapped to the start.
int32_t PlatSoundUnlock(PlatSoundBuffer* buffer, void* region1, uint32_t bytes1, void* region2,
                        uint32_t bytes2);
// Ends a lock.
int32_t PlatSoundPlayLooping(PlatSoundBuffer* buffer);
// Starts the device reading the buffer round and round, from the play cursor.
int32_t PlatSoundStop(PlatSoundBuffer* buffer);
// The device plays silence and the play cursor holds until PlatSoundPlayLooping.
int32_t PlatSoundGetPlayCursor(PlatSoundBuffer* buffer, uint32_t* play_cursor);
// Byte offset the device reads next; PLAT_BUFFER_LOST when taken away.
int32_t PlatSoundRestore(PlatSoundBuffer* buffer);
// Gets a lost buffer back.
void PlatSoundReleaseBuffer(PlatSoundBuffer* buffer);
// Gives back a buffer (the device stops reading it first).
void PlatSoundRelease();
// Closes the sound device.
