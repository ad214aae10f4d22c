// The sound output unit: the only part of the player that talks to the sound
// device. A looping 65536-byte buffer at 44100 Hz, 16-bit stereo, and a mixing
// thread that every 20 ms renders the span the play cursor has just left (the
// schedule is in sound_output.h).
#include "music/sound_output.h"

#include <cstring>

#include "core/memory.h"
#include "data/embedded.h"
#include "music/sample_decoder.h"
#include "platform/platform.h"

OutputState* Output = nullptr;
bool SoundOutputStartsThread = true;

namespace {

constexpr PlatWaveFormat kOutputFormat = {1, 2, kSoundRate, kSoundRate * kSoundFrameBytes, kSoundFrameBytes, 16};
constexpr uint32_t kLostRetryPauseMs = 2;

int MixThread(void* argument) {
    auto* output = static_cast<OutputState*>(argument);
    for (;;) {
        if (output->stop_flag.load() & 0xFF) return 0;
        PlatSleep(kMixPeriodMs);
        MixThreadPass(output);
    }
}

bool StopRequested(const OutputState* output) { return (output->stop_flag.load() & 0xFF) != 0; }

// Zeroes the whole looping buffer; false when it could not be locked.
bool SilenceBuffer(OutputState* o) {
    void *r1 = nullptr, *r2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    if (PlatSoundLock(o->secondary, 0, 0, true, &r1, &b1, &r2, &b2) != PLAT_OK) return false;
    if (r1) std::memset(r1, 0, b1);
    if (r2) std::memset(r2, 0, b2);
    PlatSoundUnlock(o->secondary, r1, b1, r2, b2);
    return true;
}

// Raises the stop flag and waits for the mixing thread to end. False when it did
// not end in time: it still runs on this record, so the record is left to it
// (buffers, device and all) and the next start gets a record of its own.
bool EndMixThread(OutputState* o) {
    o->stop_flag.fetch_add(1);
    if (!o->thread) return true;
    const bool ended = PlatWaitThread(o->thread, 1000);
    PlatCloseThread(o->thread);
    o->thread = nullptr;
    if (!ended) Output = nullptr;
    return ended;
}

}  // namespace

uint32_t SongFramesMixedBy(int32_t demo_clock) {
    if (demo_clock < 0) return 0;
    const uint32_t passes = uint32_t(demo_clock) / kMixPeriodMs;
    return passes * kMixPeriodFrames / kMixAlignFrames * kMixAlignFrames;
}

bool MixThreadPass(OutputState* o) {
    uint32_t bytes = 0;
    for (;;) {
        o->region1 = o->region2 = nullptr;
        o->region1_bytes = o->region2_bytes = 0;
        if (PlatSoundGetPlayCursor(o->secondary, &o->play_cursor) == PLAT_BUFFER_LOST) {
            if (StopRequested(o)) return false;
            PlatSoundRestore(o->secondary);
            PlatSleep(kLostRetryPauseMs);
            continue;
        }
        const uint32_t aligned = o->play_cursor & ~(kMixAlignBytes - 1);
        bytes = (aligned - o->write_position) & (kSoundBufferBytes - 1);
        if (bytes == 0) return true;  // the cursor has not crossed a 32-byte boundary
        const uint32_t from = o->write_position;
        o->write_position = aligned;
        const int32_t r = PlatSoundLock(o->secondary, from, bytes, false, &o->region1, &o->region1_bytes,
                                        &o->region2, &o->region2_bytes);
        if (r == PLAT_BUFFER_LOST) {  // the span is skipped
            if (StopRequested(o)) return false;
            PlatSoundRestore(o->secondary);
            PlatSleep(kLostRetryPauseMs);
            continue;
        }
        if (r != PLAT_OK) o->region1 = o->region2 = nullptr;
        break;
    }
    PlayerRender(bytes / kSoundFrameBytes, o->mix_buffer);
    const int32_t* place = o->mix_buffer;
    if (o->region1) {
        ConvertToPcm16(place, o->region1, o->region1_bytes);
        place += o->region1_bytes / 2;
    }
    if (o->region2) ConvertToPcm16(place, o->region2, o->region2_bytes);
    PlatSoundUnlock(o->secondary, o->region1, o->region1_bytes, o->region2, o->region2_bytes);
    return true;
}

void BuildModuleImage(uint8_t* module_image) {
    const EmbeddedFile* module = FindEmbeddedFile("music/module.mxm");
    const EmbeddedFile* stream = FindEmbeddedFile("music/samples.sbs");
    if (!module || !stream) return;
    BuildModuleImageFrom(module_image, module->bytes, module->size, stream->bytes);
}

void BuildModuleImageFrom(uint8_t* module_image, const uint8_t* module, size_t module_bytes, const uint8_t* stream) {
    CopyBytes(module_image, module, module_bytes);
    SampleDecoder(stream, module_image + module_bytes);
}

uint32_t SoundSystemStart(uint8_t* module_image) {
    if (!Output) Output = static_cast<OutputState*>(AllocBlock(sizeof(OutputState)));
    OutputState* o = Output;
    std::memset(static_cast<void*>(o), 0, sizeof(OutputState));
    o->stop_flag.store(0);
    ModuleLoad(&o->player, module_image);

    bool ok = PlatSoundCreate() == PLAT_OK;
    if (ok) {
        o->device = true;
        ok = PlatSoundSetCooperativeLevel() == PLAT_OK && PlatSoundCreatePrimary(&o->primary) == PLAT_OK &&
             PlatSoundCreateLooping(kSoundBufferBytes, &kOutputFormat, &o->secondary) == PLAT_OK;
    }
    if (ok) {
        PlatSoundSetFormat(o->primary, &kOutputFormat);
        ok = SilenceBuffer(o) && PlatSoundPlayLooping(o->secondary) == PLAT_OK;
    }
    if (!ok) {
        SoundSystemStop();
        return 0;
    }
    if (SoundOutputStartsThread) SoundSystemStartThread();
    return 0xFFFFFFFFu;  // all bits set: the Windows original's TRUE; callers only test for non-zero
}

void SoundSystemStartThread() {
    OutputState* o = Output;
    if (!o || !o->secondary || o->thread) return;
    o->thread = PlatCreateThread(MixThread, o);
    PlatSetThreadPriorityHighest(o->thread);
}

void SoundSystemStopThread() {
    OutputState* o = Output;
    if (!o || !o->thread) return;
    if (EndMixThread(o)) o->stop_flag.store(0);
}

void SoundSystemClearBuffer() {
    OutputState* o = Output;
    if (!o || !o->secondary) return;
    SilenceBuffer(o);
    uint32_t cursor = 0;
    if (PlatSoundGetPlayCursor(o->secondary, &cursor) == PLAT_OK) o->write_position = cursor & ~31u;
}

void SoundSystemStop() {
    OutputState* o = Output;
    if (!o) return;
    if (!EndMixThread(o)) return;
    if (o->secondary) PlatSoundReleaseBuffer(o->secondary);
    if (o->primary) PlatSoundReleaseBuffer(o->primary);
    if (o->device) PlatSoundRelease();
    o->secondary = o->primary = nullptr;
    o->device = false;
}
