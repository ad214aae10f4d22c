#include "shell/sound_track.h"

#include <cstring>

#include "files/stop_signals.h"
#include "files/wav_stream.h"
#include "platform/headless.h"
#include "shell/show.h"

static_assert(kWavRate == kShowSoundRate, "the track is written at the rate the device plays");

namespace {

// Sound frames the play cursor has passed by DemoClock ms.
uint64_t CursorFrames(int64_t ms) { return uint64_t(ms) * kShowSoundRate / 1000; }

}  // namespace

bool WriteSoundTrack(int64_t clock_from, int64_t clock_to, const std::string& path, std::string* error) {
    const uint64_t first = CursorFrames(clock_from);
    const uint64_t last = CursorFrames(clock_to);
    if (last - first > kWavMaxFrames) {
        *error = "the sound track would be too long for a WAV file";
        return false;
    }
    WavStream wav;
    if (!WavOpen(&wav, path, last - first, error)) return false;
    uint32_t ring_size = 0;
    const uint8_t* ring = PlatHeadlessSoundRing(&ring_size);
    uint64_t passed = 0;  // cursor frames so far
    bool ok = true;
    for (int64_t clock = 0; clock < clock_to && ok && !StopRequested(); clock += kShowMixPeriodMs) {
        const int64_t step_end = clock + kShowMixPeriodMs < clock_to ? clock + kShowMixPeriodMs : clock_to;
        PlatHeadlessAdvanceClock(uint32_t(step_end - clock));
        const uint64_t now = CursorFrames(step_end);
        // The cursor passed frames [passed, now): what the device played in this step.
        for (uint64_t f = passed > first ? passed : first; f < (now < last ? now : last) && ok;) {
            uint64_t n = (now < last ? now : last) - f;
            if (n > kWavBufferFrames) n = kWavBufferFrames;
            const uint32_t offset = ring ? uint32_t((f * kShowSoundFrameBytes) % ring_size) : 0;
            if (ring && n > (ring_size - offset) / kShowSoundFrameBytes) n = (ring_size - offset) / kShowSoundFrameBytes;
            uint8_t* room = WavReserve(&wav, uint32_t(n), error);
            ok = room != nullptr;
            if (!ok) break;
            if (ring)
                std::memcpy(room, ring + offset, size_t(n) * kShowSoundFrameBytes);
            else
                std::memset(room, 0, size_t(n) * kShowSoundFrameBytes);  // no sound device: silence
            WavCommit(&wav, uint32_t(n));
            f += n;
        }
        passed = now;
        // The pass of the mixing thread that wakes at the end of this period.
        if (step_end == clock + kShowMixPeriodMs) DemoMix();
    }
    if (!ok || StopRequested()) {
        WavAbandon(&wav);
        return false;
    }
    return WavFinish(&wav, error);
}
