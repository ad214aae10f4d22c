// Sound output and player control: the module image, the looping sound buffer
// and the mixing thread that fills it behind the play cursor.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/clock.h"
#include "music/player.h"

struct PlatSoundBuffer;
struct PlatThread;

// ---- the mixing schedule --------------------------------------------------------
// The looping buffer holds 16384 frames of 16-bit stereo at 44100 Hz (371.5 ms).
// The mixing thread sleeps 20 ms between passes; a pass renders the span the play
// cursor has left since the last pass, up to the cursor rounded down to 32 bytes
// (8 frames). The device starts with the song, at DemoClock 0. The live thread,
// a later live start, the offline capture and the browser's frame step all keep
// to this schedule.
constexpr uint32_t kSoundRate = 44100;  // frames per second
constexpr uint32_t kSoundFrameBytes = 4;
constexpr uint32_t kSoundBufferBytes = 65536;
constexpr uint32_t kSoundBufferFrames = kSoundBufferBytes / kSoundFrameBytes;  // 16384
constexpr uint32_t kMixPeriodMs = 20;
constexpr uint32_t kMixPeriodFrames = kSoundRate * kMixPeriodMs / 1000;  // 882: the cursor's move between passes
constexpr uint32_t kMixAlignBytes = 32;
constexpr uint32_t kMixAlignFrames = kMixAlignBytes / kSoundFrameBytes;  // 8

// Song frames the passes of a run have rendered by DemoClock ms, the cursor
// moving from DemoClock 0 on: pass j comes at 20 j ms, sees the cursor at 882 j
// frames and renders up to it rounded down to 8 frames.
uint32_t SongFramesMixedBy(int32_t demo_clock);

// What a pass renders lies in the span the cursor has just left, so it is heard
// when the cursor comes round to it again: song time s (ms from the start of the
// song) is heard at DemoClock s + 371.5, that is at SceneTime s + 71.5. An accent
// meant for the picture at SceneTime c belongs at song time c - kHeardLagMs.
constexpr double kRingLapMs = 1000.0 * kSoundBufferFrames / kSoundRate;  // 371.52
constexpr double kHeardLagMs = kRingLapMs - kSceneTimeLag;                // 71.52

struct OutputState {
    PlatSoundBuffer* secondary;
    PlatSoundBuffer* primary;
    bool device;
    // Raised (+1) by SoundSystemStop; the thread tests its low byte only because
    // the Windows original did (a plain != 0 would do).
    std::atomic<uint32_t> stop_flag;
    PlatThread* thread;
    void* region1;
    uint32_t region1_bytes;
    void* region2;
    uint32_t region2_bytes;
    uint32_t play_cursor;
    uint32_t write_position;  // always a multiple of 32
    PlayerState player;
    int32_t mix_buffer[kMixBufferFrames * 2];
};

// The output state of the running sound system, or null before the first start.
extern OutputState* Output;

// The ModuleImage's size: 1 MB, the module followed by its decoded samples.
constexpr uint32_t kModuleImageBytes = 1048576;

// Fills the ModuleImage: the built-in module followed by its decoded samples.
void BuildModuleImage(uint8_t* module_image);
// The same from any module and sample stream: the module's bytes at the start of
// the zero-filled image, the stream's decoded samples directly behind them.
void BuildModuleImageFrom(uint8_t* module_image, const uint8_t* module, size_t module_bytes, const uint8_t* stream);
// Loads the module and starts the silent mixing thread; all bits set on success, 0 on failure.
uint32_t SoundSystemStart(uint8_t* module_image);
// Starts the mixing thread of a sound system started without one (a seek first
// advances the song); does nothing without a device or when it already runs.
void SoundSystemStartThread();
// Ends the mixing thread and releases the sound device.
void SoundSystemStop();
// Ends the mixing thread but keeps the device, so that the song can be moved on
// the calling thread (a seek); SoundSystemStartThread starts a new one.
void SoundSystemStopThread();
// Silences the whole looping buffer and puts the write position at the play
// cursor: the next pass renders the song from where it stands, as after a start.
void SoundSystemClearBuffer();
// Starts the song at an order (does nothing while playing).
void PlayerPlay(int32_t order);
// Stops the song; the thread renders silence.
void PlayerStop();

// One pass of the mixing thread after its sleep: read the cursor, lock the span it
// has passed, render and convert into it. Returns false when a stop was seen
// while retrying a lost buffer.
bool MixThreadPass(OutputState* output);
// For tests: when false, SoundSystemStart makes no thread and the test runs the passes.
extern bool SoundOutputStartsThread;
