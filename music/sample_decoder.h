// The compressed subband sample stream: a 32-band polyphase synthesis filter
// bank that turns quantised band values into 8-bit signed samples.
#pragma once

#include <cstddef>
#include <cstdint>

struct DecoderState {
    float window[512];
    float matrix[32][64];
    float accumulator[512];
    float subband[16][32];
};

// Samples a stream yields before the first kept one.
constexpr uint32_t kDecoderDroppedSamples = 480;

void BuildDecoderTables(DecoderState* state);
// Reads one group of n blocks (n <= 16); returns the bytes consumed.
uint32_t ReadSubbandGroup(DecoderState* state, const uint8_t* data, uint32_t n);
void SynthesizeBlock(DecoderState* state, uint32_t m);
int32_t RoundToInt(float x);
// Decodes the whole stream and writes blockCount * 32 - 480 samples to destination.
void SampleDecoder(const uint8_t* stream, uint8_t* destination);

// For streams that did not come with the program: the number of bytes the stream
// occupies from its count to the end of its last group, or 0 when it does not fit
// in stream_bytes. kept_samples receives blockCount * 32 - 480 (0 for short streams).
size_t SubbandStreamSize(const uint8_t* stream, size_t stream_bytes, uint32_t* kept_samples);
// Band state of one band from its three mask bits: bits per value (0 = silent) and shift.
void SubbandBandState(uint32_t mask0, uint32_t mask1, uint32_t mask2, uint32_t band, uint32_t* bits,
                      uint32_t* shift);
