// Subband encoder. The decoder's output sample t is the sum over blocks b and
// bands i of S[b][i] * g_i[t - 32 b], with the basis g_i[m] = W[511 - m] *
// M[i][(511 - m) mod 64] for m = 0..511. The encoder analyses with the same basis
// (the adjoint of the synthesis), improves the result with a few corrective
// passes against the unquantised synthesis, and quantises each group's bands.
#include "music/subband_encoder.h"

#include <cmath>
#include <memory>

#include "music/sample_decoder.h"

namespace {

// Holds 32 × 512 doubles (about 128 KB), so EncodeSubbandStream puts it on the heap with
// make_unique instead of the stack.
struct Basis {
    double g[32][512];
};

// Builds the decoder's tables and reads each basis tap from them. Here & 63 is the same as mod 64,
// since 511 - m is never negative. For example, m = 0 gives window[511] * matrix[i][63].
void MakeBasis(Basis* basis) {
    auto state = std::make_unique<DecoderState>();
    BuildDecoderTables(state.get());
    for (int i = 0; i < 32; ++i)
        for (int m = 0; m < 512; ++m)
            basis->g[i][m] = double(state->window[511 - m]) * double(state->matrix[i][(511 - m) & 63]);
}

// y[t] = sum S[b][i] g_i[t - 32b]
void Synthesize(const Basis& basis, const std::vector<double>& s, size_t blocks, std::vector<double>* y) {
    // The output is 512 samples longer than blocks * 32. This is because the last block, b =
    // blocks - 1, writes up to index (blocks - 1) * 32 + 511.
    y->assign(blocks * 32 + 512, 0.0);
    for (size_t b = 0; b < blocks; ++b)
        for (int i = 0; i < 32; ++i) {
            const double v = s[b * 32 + i];
            // Skipping zero coefficients only saves time. It cannot change y.
            if (v == 0.0) continue;
            double* out = y->data() + b * 32;
            for (int m = 0; m < 512; ++m) out[m] += v * basis.g[i][m];
        }
}

// S[b][i] = sum_m g_i[m] x[32b + m]
void Analyse(const Basis& basis, const std::vector<double>& x, size_t blocks, std::vector<double>* s) {
    s->assign(blocks * 32, 0.0);
    for (size_t b = 0; b < blocks; ++b)
        for (int i = 0; i < 32; ++i) {
            double sum = 0.0;
            for (int m = 0; m < 512; ++m) {
                // Taps past the end of x count as zero. The target and residual here are both
                // blocks * 32 + 512 long, so every tap falls inside them.
                const size_t t = b * 32 + m;
                if (t < x.size()) sum += basis.g[i][m] * x[t];
            }
            (*s)[b * 32 + i] = sum;
        }
}

// Writes v little-endian, least significant byte first.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> EncodeSubbandStream(const std::vector<int8_t>& samples) {
    const size_t kept = samples.size();
    // Rounds up to whole 32-sample blocks and then raises the count to at least 16. If kept plus
    // the dropped samples is 1000, (1000 + 31) / 32 gives 32 blocks. An empty input still gets 16
    // blocks, which is one full group.
    const size_t blocks = (kept + kDecoderDroppedSamples + 31) / 32 < 16 ? 16 : (kept + kDecoderDroppedSamples + 31) / 32;
    auto basis = std::make_unique<Basis>();
    MakeBasis(basis.get());

    // The target, delayed by the samples the decoder drops.
    std::vector<double> target(blocks * 32 + 512, 0.0);
    for (size_t n = 0; n < kept; ++n) target[n + kDecoderDroppedSamples] = samples[n];

    std::vector<double> s, y, residual, correction;
    Analyse(*basis, target, blocks, &s);
    Synthesize(*basis, s, blocks, &y);
    // Finds the least-squares gain: the scalar g that minimises |target − g·y|² is <target, y> /
    // <y, y>. When y is all zero, as for silence, the gain is 0 and s stays zero.
    double xy = 0, yy = 0;
    for (size_t t = 0; t < target.size(); ++t) xy += target[t] * y[t], yy += y[t] * y[t];
    const double gain = yy > 0 ? xy / yy : 0.0;
    for (double& v : s) v *= gain;
    // Each pass synthesises the current coefficients, analyses what is still missing from the
    // target, and adds that back scaled by the same gain. All of this runs before quantisation.
    for (int pass = 0; pass < 6; ++pass) {
        Synthesize(*basis, s, blocks, &y);
        residual.resize(target.size());
        for (size_t t = 0; t < target.size(); ++t) residual[t] = target[t] - y[t];
        Analyse(*basis, residual, blocks, &correction);
        for (size_t k = 0; k < s.size(); ++k) s[k] += gain * correction[k];
    }

    // Quantise: per group and band, the state with the least squared error.
    struct State {
        // The m0, m1 and m2 fields are the band's bits in the group's three masks. Bits is the
        // field width per block. The quantiser step is 2^shift.
        uint32_t m0, m1, m2, bits, shift;
    };
    // State 0 sends nothing. States 1 to 3 use 4-bit fields with steps 16, 8 and 4. States 4 to 6
    // use 2-bit fields with steps 4, 2 and 1. Each state has its own mask pattern.
    static const State kStates[7] = {{0, 0, 0, 0, 0}, {1, 1, 0, 4, 4}, {1, 0, 1, 4, 3}, {0, 1, 1, 4, 2},
                                      {1, 0, 0, 2, 2}, {0, 1, 0, 2, 1}, {0, 0, 1, 2, 0}};
    std::vector<uint8_t> out;
    // Stream layout: a u32 block count. Then, for each group of 16 blocks, three u32 masks
    // followed by the packed fields of the sent bands in band order.
    PutU32(&out, uint32_t(blocks));
    for (size_t first = 0; first < blocks; first += 16) {
        // The last group holds whatever blocks remain. For example, 40 blocks give groups of 16,
        // 16 and 8.
        const uint32_t n = uint32_t(blocks - first < 16 ? blocks - first : 16);
        uint32_t masks[3] = {0, 0, 0};
        std::vector<uint8_t> band_data;
        for (uint32_t band = 0; band < 32; ++band) {
            int best = 0;
            double best_error = 0;
            int32_t best_q[16] = {};
            for (int st = 0; st < 7; ++st) {
                const State& state = kStates[st];
                double error = 0;
                int32_t q[16] = {};
                for (uint32_t m = 0; m < n; ++m) {
                    const double v = s[(first + m) * 32 + band];
                    // A band that is not sent reconstructs as zero, so its whole value counts as
                    // error.
                    if (state.bits == 0) {
                        error += v * v;
                        continue;
                    }
                    const double unit = double(1 << state.shift);
                    const int32_t lo = -(1 << (state.bits - 1)), hi = (1 << (state.bits - 1)) - 1;
                    // Takes the floor cell, clamps it to the signed field range and reconstructs
                    // at the cell's midpoint. With 4 bits and shift 3, unit is 8 and the range is
                    // −8..7. Then v = −13 gives −2, rebuilt as −12 with error 1, and v = 200
                    // clamps to 7, rebuilt as 60.
                    double qq = std::floor(v / unit);
                    qq = qq < lo ? lo : qq > hi ? hi : qq;
                    q[m] = int32_t(qq);
                    const double d = v - (qq + 0.5) * unit;
                    error += d * d;
                }
                // State 0 always seeds the best choice. Because the comparison is strict, a tie
                // keeps the state listed earlier.
                if (st == 0 || error < best_error) {
                    best = st, best_error = error;
                    for (uint32_t m = 0; m < n; ++m) best_q[m] = q[m];
                }
            }
            const State& state = kStates[best];
            masks[0] |= state.m0 << band, masks[1] |= state.m1 << band, masks[2] |= state.m2 << band;
            if (state.bits == 0) continue;
            // Packs n fields, rounded up to whole bytes. For example, 16 fields of 4 bits take 8
            // bytes, and 5 fields of 2 bits take 2 bytes.
            std::vector<uint8_t> bytes((n * state.bits + 7) / 8, 0);
            for (uint32_t m = 0; m < n; ++m) {
                // Keeps the low bits of the two's complement value. For example, −2 in 4 bits
                // becomes 0xE.
                const uint32_t field = uint32_t(best_q[m]) & ((1u << state.bits) - 1);
                const uint32_t bit = m * state.bits;
                // Packs the first field into the high bits of each byte. Both widths divide 8, so
                // no field straddles two bytes. With 4 bits, the field at bit 0 shifts left by 4
                // and the one at bit 4 by 0.
                bytes[bit >> 3] |= uint8_t(field << (8 - state.bits - (bit & 7)));
            }
            band_data.insert(band_data.end(), bytes.begin(), bytes.end());
        }
        PutU32(&out, masks[0]);
        PutU32(&out, masks[1]);
        PutU32(&out, masks[2]);
        out.insert(out.end(), band_data.begin(), band_data.end());
    }
    return out;
}
