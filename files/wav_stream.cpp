/*
 * Streams a stereo 16-bit PCM WAV through an OutputFile. WavOpen writes a header sized for the
 * expected frames, and WavReserve and WavCommit fill one buffer that is flushed when the next
 * frames would not fit. WavFinish flushes the rest, rewrites the header when the count changed and
 * the output is seekable, then commits. A failed write or commit calls WavAbandon, which releases
 * the output and the buffer, so callers only pass *error on.
 */
#include "files/wav_stream.h"

#include <cstring>

namespace {

void PutLe(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

// The 44-byte header of a PCM file of `frames` stereo 16-bit frames.
void WavHeader(uint8_t* h, uint64_t frames) {
    // Each frame is 4 bytes, for two 16-bit samples. For example, 44100 frames give a data size of
    // 176400 and a RIFF size of 176436.
    const uint32_t data = uint32_t(frames * 4);
    std::memcpy(h, "RIFF", 4);
    PutLe(h + 4, 36 + data, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);
    PutLe(h + 20, 1, 2);  // PCM
    PutLe(h + 22, 2, 2);
    PutLe(h + 24, kWavRate, 4);
    // Byte rate is 44100 × 4 = 176400, and the block align below is 4.
    PutLe(h + 28, kWavRate * 4, 4);
    PutLe(h + 32, 4, 2);
    PutLe(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, data, 4);
}

bool Flush(WavStream* wav, std::string* error) {
    if (wav->buffered_frames == 0) return true;
    if (!OutputWrite(&wav->out, wav->buffer, size_t(wav->buffered_frames) * 4, error)) {
        WavAbandon(wav);
        return false;
    }
    wav->buffered_frames = 0;
    return true;
}

}  // namespace

bool WavOpen(WavStream* wav, const std::string& path, uint64_t expected_frames, std::string* error) {
    // Clamped so that 36 + frames × 4 still fits the header's 32-bit fields.
    wav->expected_frames = expected_frames < kWavMaxFrames ? expected_frames : kWavMaxFrames;
    if (!OutputOpen(&wav->out, path, error)) return false;
    wav->buffer = new uint8_t[size_t(kWavBufferFrames) * 4];
    uint8_t header[44];
    WavHeader(header, wav->expected_frames);
    if (!OutputWrite(&wav->out, header, sizeof header, error)) {
        WavAbandon(wav);
        return false;
    }
    return true;
}

uint8_t* WavReserve(WavStream* wav, uint32_t frames, std::string* error) {
    // Flushes only when the new frames would not fit. With 65000 frames buffered, reserving 1000
    // flushes first and returns the buffer's start.
    if (wav->buffered_frames + frames > kWavBufferFrames && !Flush(wav, error)) return nullptr;
    return wav->buffer + size_t(wav->buffered_frames) * 4;
}

void WavCommit(WavStream* wav, uint32_t frames) {
    wav->buffered_frames += frames;
    wav->frames += frames;
}

bool WavFinish(WavStream* wav, std::string* error) {
    if (wav->frames > kWavMaxFrames) {
        *error = "the render is too long for a WAV file";
        WavAbandon(wav);
        return false;
    }
    if (!Flush(wav, error)) return false;
    // The header is rewritten only when the count changed. An output that cannot be positioned
    // keeps its first header.
    if (wav->frames != wav->expected_frames && wav->out.seekable) {
        uint8_t header[44];
        WavHeader(header, wav->frames);
        if (!OutputWriteAt(&wav->out, 0, header, sizeof header, error)) {
            WavAbandon(wav);
            return false;
        }
    }
    if (!OutputCommit(&wav->out, error)) {
        WavAbandon(wav);
        return false;
    }
    delete[] wav->buffer;
    wav->buffer = nullptr;
    return true;
}

void WavAbandon(WavStream* wav) {
    OutputAbandon(&wav->out);
    delete[] wav->buffer;
    wav->buffer = nullptr;
}
