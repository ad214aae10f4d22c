// Sound output and player control: the module image, the looping sound buffer
// and the mixing thread that fills it behind the play cursor.
#pragma once

#include <atomic>
#include <cstdint>

#include "music/player.h"

struct PlatSoundBuffer;
struct PlatThread;

constexpr uint32_t kSoundBufferBytes = 65536;

struct OutputState {
    PlatSoundBuffer* secondary;
    PlatSoundBuffer* primary;
    bool device;
    std::atomic<uint32_t> stop_flag;  // raised by SoundSystemStop; the thread tests its low byte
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
