// The sample mixer: sequencer ticks placed at their exact frames, and every
// active channel added into 32-bit stereo sums with linear interpolation.
#include <cstring>

#include "music/player.h"

#if defined(__SSE2__) && !defined(DEMO_SCALAR_MIX)
#include <emmintrin.h>
#endif

namespace {

// Longest stretch one inner loop mixes: keeps the 1/1024 position offset of the
// stretch inside 32 bits (16384 frames * 65534 < 2^31).
constexpr uint32_t kMaxStretch = 16384;

inline int32_t Value16(const uint8_t* data, int32_t index) {
    int16_t v;
    std::memcpy(&v, data + 2 * int64_t(index), sizeof v);
    return v;
}

// Mixes n frames of 8-bit values. x is the position in 1/1024 value relative to
// value 0 of `data`, stepping by s per frame; the top 16 bits of the fraction
// times the difference, shifted by 16, equal the 10-bit fraction times it shifted
// by 10. wl and wr are volume * (255 - panning) and volume * panning; the 8-bit
// gains are 256 times them.
void Mix8(const int8_t* data, int32_t x, int32_t s, int32_t wl, int32_t wr, int32_t* out, uint32_t n) {
    uint32_t i = 0;
#if defined(__SSE2__) && !defined(DEMO_SCALAR_MIX)
    // Eight frames at a time in 16-bit lanes: (v * w * 256) >> 16 is
    // v * (w >> 8) + ((v * (w & 255)) >> 8), and every product fits 16 bits.
    const __m128i high = _mm_setr_epi16(int16_t(wl >> 8), int16_t(wr >> 8), int16_t(wl >> 8), int16_t(wr >> 8),
                                        int16_t(wl >> 8), int16_t(wr >> 8), int16_t(wl >> 8), int16_t(wr >> 8));
    const __m128i low = _mm_setr_epi16(int16_t(wl & 255), int16_t(wr & 255), int16_t(wl & 255), int16_t(wr & 255),
                                       int16_t(wl & 255), int16_t(wr & 255), int16_t(wl & 255), int16_t(wr & 255));
    const __m128i steps_low = _mm_setr_epi32(0, s, 2 * s, 3 * s);
    const __m128i steps_high = _mm_setr_epi32(4 * s, 5 * s, 6 * s, 7 * s);
    const __m128i mask = _mm_set1_epi32(1023);
    for (; i + 8 <= n; i += 8) {
        // Fractions of the eight positions from the first one; the pairs (a value
        // and its successor) come from eight scalar loads.
        const __m128i x0 = _mm_add_epi32(_mm_set1_epi32(x), steps_low);
        const __m128i x1 = _mm_add_epi32(_mm_set1_epi32(x), steps_high);
        const __m128i f = _mm_packs_epi32(_mm_and_si128(x0, mask), _mm_and_si128(x1, mask));
        uint16_t q0, q1, q2, q3, q4, q5, q6, q7;
        std::memcpy(&q0, data + (x >> 10), 2);
        std::memcpy(&q1, data + ((x + s) >> 10), 2);
        std::memcpy(&q2, data + ((x + 2 * s) >> 10), 2);
        std::memcpy(&q3, data + ((x + 3 * s) >> 10), 2);
        std::memcpy(&q4, data + ((x + 4 * s) >> 10), 2);
        std::memcpy(&q5, data + ((x + 5 * s) >> 10), 2);
        std::memcpy(&q6, data + ((x + 6 * s) >> 10), 2);
        std::memcpy(&q7, data + ((x + 7 * s) >> 10), 2);
        x += 8 * s;
        const __m128i p = _mm_setr_epi16(int16_t(q0), int16_t(q1), int16_t(q2), int16_t(q3), int16_t(q4),
                                         int16_t(q5), int16_t(q6), int16_t(q7));
        const __m128i s0 = _mm_srai_epi16(_mm_slli_epi16(p, 8), 8);
        const __m128i d = _mm_sub_epi16(_mm_srai_epi16(p, 8), s0);
        const __m128i lo = _mm_mullo_epi16(d, f), hi = _mm_mulhi_epi16(d, f);
        const __m128i q = _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 10),
                                          _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 10));
        const __m128i v = _mm_add_epi16(s0, q);
        for (int half = 0; half < 2; ++half) {
            const __m128i vv = half ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
            const __m128i r =
                _mm_add_epi16(_mm_mullo_epi16(vv, high), _mm_srai_epi16(_mm_mullo_epi16(vv, low), 8));
            int32_t* o = out + 2 * i + 8 * half;
            const __m128i a = _mm_srai_epi32(_mm_unpacklo_epi16(r, r), 16);
            const __m128i b = _mm_srai_epi32(_mm_unpackhi_epi16(r, r), 16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                             _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o)), a));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4),
                             _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 4)), b));
        }
    }
#endif
    const int32_t lg = wl * 256, rg = wr * 256;
    out += 2 * i;
    for (; i < n; ++i) {
        const int32_t index = x >> 10;
        const int32_t s0 = data[index], s1 = data[index + 1];
        const int32_t v = s0 + (((s1 - s0) * (x & 1023)) >> 10);
        out[0] += (v * lg) >> 16;
        out[1] += (v * rg) >> 16;
        out += 2;
        x += s;
    }
}

// 16-bit values: the scalar loop (eight-lane versions of it measured slower here).
void Mix16(const uint8_t* data, int32_t x, int32_t s, int32_t lg, int32_t rg, int32_t* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t index = x >> 10;
        const int32_t s0 = Value16(data, index), s1 = Value16(data, index + 1);
        const int32_t v = s0 + (((s1 - s0) * (x & 1023)) >> 10);
        out[0] += (v * lg) >> 16;
        out[1] += (v * rg) >> 16;
        out += 2;
        x += s;
    }
}

// Mixes n frames of one channel from the 64-bit position (1/2^32 value) with
// signed step s (1/1024 value); returns the position after them.
int64_t MixRun(const ChannelRecord& ch, int64_t position, int32_t s, int32_t* out, uint32_t n) {
    const int32_t volume = ch.mix_volume, panning = ch.mix_panning;
    const bool wide = ch.flags & kSample16Bit;
    const int32_t wl = volume * (255 - panning), wr = volume * panning;
    while (n > 0) {
        const uint32_t count = n < kMaxStretch ? n : kMaxStretch;
        const int32_t whole = int32_t(position >> 32);
        const int32_t x = int32_t((position >> 22) & 1023);
        if (wide)
            Mix16(ch.sample_data + 2 * int64_t(whole), x, s, wl, wr, out, count);
        else
            Mix8(reinterpret_cast<const int8_t*>(ch.sample_data) + whole, x, s, wl, wr, out, count);
        position = int64_t(uint64_t(position) + uint64_t(int64_t(count) * s) * 4194304u);
        out += 2 * count;
        n -= count;
    }
    return position;
}

}  // namespace

int32_t* MixChannels(uint32_t frames, int32_t* out) {
    std::memset(out, 0, size_t(frames) * 2 * sizeof(int32_t));
    for (ChannelRecord& ch : Player->channels) {
        if (!ch.active) continue;
        if (ch.start_request != -1) {
            ch.position = ch.start_request;
            ch.fraction = 0;
            ch.start_request = -1;
        }
        int64_t position = int64_t(uint64_t(uint32_t(ch.position)) << 32 | ch.fraction);
        int32_t* place = out;
        uint32_t left = frames;
        for (;;) {
            if (left == 0) break;
            const bool backward = ch.flags & kSampleBackward;
            const int32_t s = backward ? -int32_t(ch.step) : int32_t(ch.step);
            const int32_t whole = int32_t(position >> 32);
            const bool reached = backward ? whole < ch.boundary : whole >= ch.boundary;
            uint32_t n;
            if (reached) {
                n = 0;
            } else if (s == 0) {
                n = left;
            } else {
                const int64_t d = int64_t((uint64_t(int64_t(ch.boundary)) << 32) - uint64_t(position)) >> 22;
                const int64_t count = (d + s - 1) / s;
                n = count < int64_t(left) ? uint32_t(count) : left;
            }
            left -= n;
            if (n > 0) {
                position = MixRun(ch, position, s, place, n);
                place += 2 * n;
            }
            const int32_t p = int32_t(position >> 32);
            if (backward ? p >= ch.boundary : p < ch.boundary) continue;
            // The boundary is reached.
            const int64_t loop_length =
                backward ? int64_t(ch.other_loop_point) - ch.boundary : int64_t(ch.boundary) - ch.other_loop_point;
            if (!(ch.flags & (kSampleLooped | kSamplePingPong)) || loop_length <= 0) {
                ch.active = 0;  // a loop of length 0 plays as unlooped
                break;
            }
            if (ch.flags & kSamplePingPong) {
                position = int64_t((uint64_t(int64_t(ch.boundary)) << 33) - uint64_t(position));
                ch.flags ^= kSampleBackward;
                const int32_t b = ch.boundary;
                ch.boundary = ch.other_loop_point;
                ch.other_loop_point = b;
            } else {
                position = int64_t(uint64_t(position) - (uint64_t(loop_length) << 32));
            }
        }
        ch.position = int32_t(position >> 32);
        ch.fraction = uint32_t(uint64_t(position));
    }
    return out + 2 * size_t(frames);
}

void PlayerRender(uint32_t frames, int32_t* out) {
    PlayerState* s = Player;
    // The hand-off with PlayerPlay: announce the pass first, then look at the flag.
    s->rendering.store(1);
    if (!s->playing.load()) {
        s->rendering.store(0);
        std::memset(out, 0, size_t(frames) * 2 * sizeof(int32_t));
        return;
    }
    s->frames_left = frames;
    while (s->frames_left > 0) {
        if (s->tick_accumulator < 256) {
            PlayerTick();
            s->tick_accumulator += 1411200000u / (50u * s->tempo);
        }
        uint32_t n = s->tick_accumulator / 256;
        if (n > s->frames_left) n = s->frames_left;
        s->tick_accumulator -= n * 256;
        s->frames_left -= n;
        out = MixChannels(n, out);
    }
    s->rendering.store(0);
}

void ConvertToPcm16(const int32_t* source, void* destination, uint32_t bytes) {
    auto* d = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < bytes / 2; ++i) {
        int32_t v = source[i];
        v = v < -32500 ? -32500 : v > 32500 ? 32500 : v;
        const int16_t sample = int16_t(v);
        std::memcpy(d + 2 * i, &sample, sizeof sample);
    }
}
