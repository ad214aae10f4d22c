// A 44100 Hz 16-bit stereo WAV file written as it is rendered: the samples go to
// a temporary file next to the destination through one fixed buffer, the header
// gets its sizes at the end, and only then is the file renamed into place. On any
// failure, or when abandoned, the temporary file is removed.
#pragma once

#include <cstdint>
#include <string>

struct WavStream {
    std::string path;       // the destination
    std::string temp_path;  // where the samples go until WavFinish
    int fd = -1;
    uint8_t* buffer = nullptr;  // kWavBufferFrames frames of 4 bytes
    uint32_t buffered_frames = 0;
    uint64_t frames = 0;  // frames committed so far
};

constexpr uint32_t kWavRate = 44100;
constexpr uint32_t kWavBufferFrames = 65536;  // 256 KiB per write
// The most frames whose sizes fit the header's 32-bit fields.
constexpr uint64_t kWavMaxFrames = (0xFFFFFFFFull - 36) / 4;

// Creates the temporary file; false with a one-line reason in *error.
bool WavOpen(WavStream* wav, const std::string& path, std::string* error);
// Room for `frames` (at most kWavBufferFrames) 4-byte frames in the buffer; null
// with *error set when a write of the full buffer failed.
uint8_t* WavReserve(WavStream* wav, uint32_t frames, std::string* error);
// Counts frames written into the room WavReserve gave.
void WavCommit(WavStream* wav, uint32_t frames);
// Writes the rest and the header, closes and renames into place. On failure the
// temporary file is gone and *error says why.
bool WavFinish(WavStream* wav, std::string* error);
// Closes and removes the temporary file (safe to call at any time, also twice).
void WavAbandon(WavStream* wav);
