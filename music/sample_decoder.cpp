// Subband sample decoder: dequantise one group of band values at a time, turn
// each block's 32 band values into 64 columns with a cosine matrix, spread the
// columns over a 512-tap window into an overlap-add accumulator and read 32
// samples from its top end per block.
#include "music/sample_decoder.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "core/exact_math.h"
#include "core/memory.h"
#include "music/player.h"

namespace {

// The window's cosine-sum coefficients, as 32-bit float bit patterns.
constexpr uint32_t kWindowCoefficientBits[8] = {0x3DFFFDE7, 0xBE800000, 0x3E7F09D9, 0xBE70778A,
                                                0x3E350657, 0xBDAF965B, 0x3CB14CA9, 0xBAFD5CB8};
// Read through FloatFromBits like the window coefficients, so the float is exactly the stored bit
// pattern.
constexpr uint32_t kPiOver256Bits = 0x3C490FDB;

// Copies the bits with memcpy rather than a pointer cast, which avoids the strict-aliasing rules.
// The float is exactly the stored pattern, not a rounded decimal literal.
float FloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

// Checks this band's bit in the three masks in a fixed order. Any two set give 4-bit values with
// shift 4 (masks 0+1), 3 (0+2) or 2 (1+2). All three set count as masks 0+1. One set gives 2-bit
// values with shift 2, 1 or 0. None gives a silent band. Example: only mask2 bit 5 set, so band 5
// gets bits 2 and shift 0.
void SubbandBandState(uint32_t mask0, uint32_t mask1, uint32_t mask2, uint32_t band, uint32_t* bits,
                      uint32_t* shift) {
    const bool b0 = (mask0 >> band) & 1, b1 = (mask1 >> band) & 1, b2 = (mask2 >> band) & 1;
    if (b0 && b1) {
        *bits = 4, *shift = 4;
    } else if (b0 && b2) {
        *bits = 4, *shift = 3;
    } else if (b1 && b2) {
        *bits = 4, *shift = 2;
    } else if (b0) {
        *bits = 2, *shift = 2;
    } else if (b1) {
        *bits = 2, *shift = 1;
    } else if (b2) {
        *bits = 2, *shift = 0;
    } else {
        *bits = 0, *shift = 0;
    }
}

// Must run before the first SynthesizeBlock. It fills the 512-tap window, each tap an 8-term
// cosine sum, and the 32x64 cosine matrix. It also zeroes the accumulator, because blocks add into
// it.
void BuildDecoderTables(DecoderState* state) {
    const float pi_over_256 = FloatFromBits(kPiOver256Bits);
    for (int i = 0; i < 512; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < 8; ++j) {
            const float x = float(i * j) * pi_over_256;  // one float rounding of the product
            const float c = float(ExactCos(double(x)));
            // c_j * cos is exact in double; the sum is rounded once to float.
            sum = std::fmaf(FloatFromBits(kWindowCoefficientBits[j]), c, sum);
        }
        // Negates every other run of 64 taps: i = 70 or 200 is negated, i = 10 or 130 is not.
        if (i & 64) sum = -sum;
        state->window[i] = sum;
    }
    for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 64; ++j) {
            const double k = double((2 * i + 1) * (j - 16));
            // Example: i = 0, j = 16 gives k = 0 and cosine 1; j = 48 gives k = 32, an angle of
            // half pi and a cosine near 0.
            const float y = float(k * std::numbers::pi * (1.0 / 64.0));
            state->matrix[i][j] = float(ExactCos(double(y)));
        }
    }
    std::memset(state->accumulator, 0, sizeof state->accumulator);
}

// Group layout: three 32-bit masks, then for each band that is not silent, n packed values padded
// to a whole byte. Silent bands take no bytes and are written as 0. Fills subband[0..n-1] and
// returns the bytes consumed, so the caller can step to the next group.
uint32_t ReadSubbandGroup(DecoderState* state, const uint8_t* data, uint32_t n) {
    const uint32_t mask0 = ReadU32(data), mask1 = ReadU32(data + 4), mask2 = ReadU32(data + 8);
    const uint8_t* p = data + 12;
    for (uint32_t b = 0; b < 32; ++b) {
        uint32_t bits, shift;
        SubbandBandState(mask0, mask1, mask2, b, &bits, &shift);
        if (bits == 0) {
            for (uint32_t m = 0; m < n; ++m) state->subband[m][b] = 0.0f;
            continue;
        }
        for (uint32_t m = 0; m < n; ++m) {
            const uint32_t bit = m * bits;  // from the most significant bit of each byte down
            // Values are packed from the top bit down; bits is 2 or 4, so a field never crosses a
            // byte. Example with bits 4: m = 3 starts at bit 12, in byte 1 with shift 0.
            const uint32_t field = (p[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
            // Two's-complement sign: a 2-bit field 3 gives -1, and a 4-bit field 8 gives -8.
            const int32_t q = (field & (1u << (bits - 1))) ? int32_t(field) - int32_t(1u << bits) : int32_t(field);
            // Adds half a step before scaling, so no value decodes to zero. q = 0 with shift 0
            // gives 0.5; q = -1 with shift 1 gives (-256 + 128) * 2 / 256 = -1.0.
            const int32_t scaled = (q * 256 + 128) * (1 << shift);
            state->subband[m][b] = float(scaled) * (1.0f / 256.0f);
        }
        // Example: n = 16 at 2 bits takes 4 bytes; n = 5 at 4 bits takes 20 bits, rounded up to 3
        // bytes.
        p += (n * bits + 7) / 8;
    }
    return uint32_t(p - data);
}

// Multiplies block m's 32 band values by the matrix in double, one column at a time. Each column
// value, rounded to float, is scaled by window taps j, 64+j, ..., 448+j and added by fma into the
// accumulator at the same eight indices.
void SynthesizeBlock(DecoderState* state, uint32_t m) {
    for (int j = 0; j < 64; ++j) {
        double sum = 0.0;
        for (int i = 0; i < 32; ++i) sum += double(state->subband[m][i]) * double(state->matrix[i][j]);
        const float v = float(sum);
        for (int t = 0; t < 8; ++t) {
            float& a = state->accumulator[64 * t + j];
            a = std::fmaf(state->window[64 * t + j], v, a);
        }
    }
}

// nearbyint follows the current rounding mode, which by default rounds halves to even (2.5 gives
// 2). NaN and results outside int32 give INT32_MIN, which SampleDecoder's clamp turns into -128.
int32_t RoundToInt(float x) {
    const double r = std::nearbyint(double(x));
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return int32_t(r);
}

// The stream is a 32-bit block count followed by groups of up to 16 blocks. Each block outputs
// accumulator[511] down to [480], clamped to signed 8 bits, then shifts the accumulator up 32
// slots. A contribution at index 0 is read out after 15 shifts. Example: 100 blocks are read as 6
// groups of 16 plus one of 4, give 3200 samples and copy 2720.
void SampleDecoder(const uint8_t* stream, uint8_t* destination) {
    const uint32_t block_count = ReadU32(stream);
    const uint8_t* data = stream + 4;
    auto* state = static_cast<DecoderState*>(AllocBlock(sizeof(DecoderState)));
    auto* samples = static_cast<uint8_t*>(AllocBlock(size_t(block_count) * 32));
    BuildDecoderTables(state);
    // m starts at 16 so the first pass reads a group; the last group is shorter when fewer than 16
    // blocks remain.
    uint32_t left = block_count, m = 16;
    uint8_t* out = samples;
    while (left > 0) {
        if (m == 16) {
            const uint32_t n = left < 16 ? left : 16;
            data += ReadSubbandGroup(state, data, n);
            m = 0;
        }
        SynthesizeBlock(state, m);
        for (int k = 0; k < 32; ++k) {
            int32_t s = RoundToInt(state->accumulator[511 - k]);
            s = s < -128 ? -128 : s > 127 ? 127 : s;
            *out++ = uint8_t(s);
        }
        // memmove because source and target overlap. The low 32 slots are then zeroed for the next
        // block's taps.
        std::memmove(state->accumulator + 32, state->accumulator, 480 * sizeof(float));
        std::memset(state->accumulator, 0, 32 * sizeof(float));
        ++m;
        --left;
    }
    // Streams of 15 blocks or fewer write nothing to destination.
    if (size_t(block_count) * 32 > kDecoderDroppedSamples)
        CopyBytes(destination, samples + kDecoderDroppedSamples, size_t(block_count) * 32 - kDecoderDroppedSamples);
    FreeBlock(samples);
    FreeBlock(state);
}

// Walks the same layout as ReadSubbandGroup without decoding: the 4-byte count, then for each
// group 12 mask bytes plus each band's padded run. Example: one group of 16 blocks with a single
// 2-bit band takes 4 + 12 + 4 = 20 bytes.
size_t SubbandStreamSize(const uint8_t* stream, size_t stream_bytes, uint32_t* kept_samples) {
    if (kept_samples) *kept_samples = 0;
    if (stream_bytes < 4) return 0;
    const uint32_t block_count = ReadU32(stream);
    size_t at = 4;
    for (uint32_t left = block_count; left > 0;) {
        const uint32_t n = left < 16 ? left : 16;
        // The check below keeps at at or under stream_bytes at the top of each group, so this
        // subtraction cannot wrap.
        if (stream_bytes - at < 12) return 0;
        const uint32_t mask0 = ReadU32(stream + at), mask1 = ReadU32(stream + at + 4),
                       mask2 = ReadU32(stream + at + 8);
        at += 12;
        for (uint32_t b = 0; b < 32; ++b) {
            uint32_t bits, shift;
            SubbandBandState(mask0, mask1, mask2, b, &bits, &shift);
            at += (n * bits + 7) / 8;
        }
        if (at > stream_bytes) return 0;
        left -= n;
    }
    // The product is formed in 64 bits, so large block counts do not wrap in the comparison.
    if (kept_samples && uint64_t(block_count) * 32 > kDecoderDroppedSamples)
        *kept_samples = uint32_t(uint64_t(block_count) * 32 - kDecoderDroppedSamples);
    return at;
}
