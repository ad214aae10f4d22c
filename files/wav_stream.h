// A 44100 Hz 16-bit stereo WAV file written as it is rendered, through one fixed
// buffer, to an output (file_io.h): a file is written to a temporary beside it,
// the header gets its sizes at the end, and only then is it renamed into place;
// on any failure, or when abandoned, the temporary file is removed. A device, a
// FIFO or the standard output ("-") is written in place: its header carries the
// expected length given at the start (or the largest one when it is not known),
// and is corrected at the end where positioned writes work.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_io.h"

struct WavStream {
    OutputFile out;
    uint64_t expected_frames = 0;  // what the header written first says
    uint8_t* buffer = nullptr;  // kWavBufferFrames frames of 4 bytes
    uint32_t buffered_frames = 0;
    uint64_t frames = 0;  // frames committed so far
};

constexpr uint32_t kWavRate = 44100;
constexpr uint32_t kWavBufferFrames = 65536;  // 256 KiB per write
// The most frames whose sizes fit the header's 32-bit fields.
constexpr uint64_t kWavMaxFrames = (0xFFFFFFFFull - 36) / 4;

// The length to give WavOpen when it is not known in advance.
constexpr uint64_t kWavUnknownFrames = kWavMaxFrames;

// Opens the output and writes a header for `expected_frames`; false with a
// one-line reason in *error.
bool WavOpen(WavStream* wav, const std::string& path, uint64_t expected_frames, std::string* error);
// Room for `frames` (at most kWavBufferFrames) 4-byte frames in the buffer; null
// with *error set when a write of the full buffer failed.
uint8_t* WavReserve(WavStream* wav, uint32_t frames, std::string* error);
// Counts frames written into the room WavReserve gave.
void WavCommit(WavStream* wav, uint32_t frames);
// Writes the rest and the header, closes and renames into place. On failure the
// temporary file is gone and *error says why. A stream written in place whose
// length differs from the expected one and that cannot be rewound keeps its
// first header.
bool WavFinish(WavStream* wav, std::string* error);
// Closes and removes the temporary file (safe to call at any time, also twice).
void WavAbandon(WavStream* wav);
