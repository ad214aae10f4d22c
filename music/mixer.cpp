// The sample mixer: sequencer ticks placed at their exact frames, and every
// active channel added into 32-bit stereo sums with linear interpolation.
#include <cstring>

#include "core/simd.h"
#include "music/mix_kernels.h"
#include "music/player.h"

namespace {

// Zeroes count 32-bit sums, 64 bytes per step. (A plain loop becomes a call to
// memset, which at these sizes clears with a string store: about as fast, but
// counted byte by byte by an instruction-counting profiler, where it then hides
// the mixer's own costs.)
void ClearSums(int32_t* out, size_t count) {
    size_t i = 0;
    const Vec128 zero = Simd::Zero();
    for (; i + 16 <= count; i += 16) {
        Simd::Store(out + i, zero);
        Simd::Store(out + i + 4, zero);
        Simd::Store(out + i + 8, zero);
        Simd::Store(out + i + 12, zero);
    }
    for (; i + 4 <= count; i += 4) Simd::Store(out + i, zero);
    std::memset(out + i, 0, (count - i) * sizeof(int32_t));
}

// Longest stretch one inner loop mixes: keeps the 1/1024 position offset of the
// stretch inside 32 bits (16384 frames * 65534 < 2^31).
constexpr uint32_t kMaxStretch = 16384;

// Mixes n frames of one channel from the 64-bit position (1/2^32 value) with
// signed step s (1/1024 value); returns the position after them.
int64_t MixRun(const uint8_t* module_image, const ChannelRecord& ch, int64_t position, int32_t s, int32_t* out,
               uint32_t n) {
    const uint8_t* data = module_image + ch.sample_data;
    const int32_t volume = ch.mix_volume, panning = ch.mix_panning;
    const bool wide = ch.flags & kSample16Bit;
    const int32_t wl = volume * (255 - panning), wr = volume * panning;
    const MixKernels& k = ActiveMixKernels();
    while (n > 0) {
        const uint32_t count = n < kMaxStretch ? n : kMaxStretch;
        const int32_t whole = int32_t(position >> 32);
        const int32_t x = int32_t((position >> 22) & 1023);
        const int32_t before = whole > 0 ? whole : 0;  // values from value 0 up to the run's first
        if (wide)
            k.mix16(data + 2 * int64_t(whole), x, s, wl, wr, out, count, before);
        else
            k.mix8(reinterpret_cast<const int8_t*>(data) + whole, x, s, wl, wr, out, count, before);
        position = int64_t(uint64_t(position) + uint64_t(int64_t(count) * s) * 4194304u);
        out += 2 * count;
        n -= count;
    }
    return position;
}

}  // namespace

namespace {

// One channel's next frames added into out (stereo sums), its voice moved on.
void MixChannel(const uint8_t* module_image, ChannelRecord& ch, uint32_t frames, int32_t* out) {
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
            position = MixRun(module_image, ch, position, s, place, n);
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

// The sequencer's ticks placed at their frames: mix(n) renders the n frames up to
// the next tick (or the end) after each tick.
template <typename Mix>
void RenderFrames(PlayerState* s, uint32_t frames, Mix mix) {
    s->frames_left = frames;
    while (s->frames_left > 0) {
        if (s->tick_accumulator < 256) {
            PlayerTick();
            s->tick_accumulator += TickLength(s->tempo);
        }
        uint32_t n = s->tick_accumulator / 256;
        if (n > s->frames_left) n = s->frames_left;
        s->tick_accumulator -= n * 256;
        s->frames_left -= n;
        mix(n);
    }
}

}  // namespace

int32_t* MixChannels(uint32_t frames, int32_t* out) {
    ClearSums(out, size_t(frames) * 2);
    for (ChannelRecord& ch : Player->channels)
        if (ch.active) MixChannel(Player->module_image, ch, frames, out);
    return out + 2 * size_t(frames);
}

void PlayerRender(uint32_t frames, int32_t* out) {
    PlayerState* s = Player;
    // The hand-off with PlayerPlay: announce the pass first, then look at the flag.
    s->rendering.store(1);
    if (!s->playing.load()) {
        s->rendering.store(0);
        ClearSums(out, size_t(frames) * 2);
        return;
    }
    RenderFrames(s, frames, [&out](uint32_t n) { out = MixChannels(n, out); });
    s->rendering.store(0);
}

void PlayerRenderChannels(uint32_t frames, int32_t* const* outs) {
    PlayerState* s = Player;
    for (int c = 0; c < 32; ++c) ClearSums(outs[c], size_t(frames) * 2);
    s->rendering.store(1);
    if (s->playing.load()) {
        uint32_t done = 0;
        RenderFrames(s, frames, [s, outs, &done](uint32_t n) {
            for (int c = 0; c < 32; ++c)
                if (s->channels[c].active) MixChannel(s->module_image, s->channels[c], n, outs[c] + 2 * size_t(done));
            done += n;
        });
    }
    s->rendering.store(0);
}

namespace {

// Frames from now to the next tick that can start a row, counted no further than
// `cap`. Speed, tempo and pattern delay change only on a row's first tick, so up
// to the next row the ticks come every TickLength(tempo) from the accumulator on,
// and the row starts on the tick at which the tick counter reaches the speed with
// no pattern delay left.
uint32_t FramesToNextRow(const PlayerState& s, uint32_t cap) {
    const uint32_t speed = s.speed ? s.speed : 256;  // the 8-bit counter meets a speed of 0 every 256 ticks
    uint32_t ticks = uint8_t(s.speed - s.tick_counter);
    if (ticks == 0) ticks = 256;
    ticks += uint32_t(s.pattern_delay) * speed;
    const uint32_t length = TickLength(s.tempo);
    uint64_t frames = 0;
    uint32_t accumulator = s.tick_accumulator;
    for (uint32_t t = 1;; ++t) {
        frames += accumulator / 256;
        accumulator %= 256;
        if (t == ticks || frames >= cap) return frames < cap ? uint32_t(frames) : cap;
        accumulator += length;
    }
}

// Where the sequencer stood before the tick that starts a row.
struct RowStart {
    uint32_t order;
    int32_t pending_order;
    uint32_t row;
    uint32_t rows_in_pattern;
};

// Whether the row that the tick has just started begins the song again: the
// sequencer moved to an order that is not after the one it was in (past the last
// order to the restart order, or by a jump back), other than by a pattern loop.
// From then on it can only repeat what it has played.
bool SongStartsAgain(const PlayerState& s, const RowStart& before) {
    if (before.pending_order == -1 && before.row + 1 < before.rows_in_pattern) return false;  // the next row
    uint32_t order = before.pending_order != -1 ? uint32_t(before.pending_order) : before.order + 1;
    if (order >= s.header.order_count) order = s.header.restart_order;
    if (order > before.order) return false;
    if (order == before.order)
        for (const ChannelRecord& ch : s.channels)
            if (ch.loop_count != 0) return false;  // a pattern loop jumped back
    return true;
}

}  // namespace

uint32_t PlayerRenderPass(uint32_t frames, int32_t* out, SongPass* pass) {
    PlayerState* s = Player;
    if (pass->wrapped) return 0;
    if (!s->playing.load()) {
        PlayerRender(frames, out);
        return frames;
    }
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t n = FramesToNextRow(*s, frames - done);
        if (n > 0) {  // up to the tick that starts the next row
            PlayerRender(n, out + 2 * size_t(done));
            done += n;
            continue;
        }
        // That tick with one frame, not kept if the row begins the song again.
        const RowStart before{s->current_order, s->pending_order, s->current_row, s->rows_in_pattern};
        PlayerRender(1, out + 2 * size_t(done));
        if (pass->rows++ > 0 && SongStartsAgain(*s, before)) {
            pass->wrapped = true;
            break;
        }
        ++done;
    }
    return done;
}

uint32_t TickLength(uint32_t tempo) { return 1411200000u / (50u * tempo); }

// The sums limited to -32500..32500, one at a time: the reference for the
// vector loop below.
void PlainConvertToPcm16(const int32_t* source, void* destination, uint32_t bytes) {
    auto* d = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < bytes / 2; ++i) {
        int32_t v = source[i];
        v = v < -32500 ? -32500 : v > 32500 ? 32500 : v;
        const int16_t sample = int16_t(v);
        std::memcpy(d + 2 * i, &sample, sizeof sample);
    }
}

// Sixteen sums at a time: a signed saturating pack to 16 bits first, then the
// limits; packing only brings values outside -32768..32767 to those ends, which
// the limits move to -32500 and 32500 as they would the sums themselves.
void ConvertToPcm16(const int32_t* source, void* destination, uint32_t bytes) {
    const uint32_t count = bytes / 2;
    uint32_t i = 0;
    auto* d = static_cast<uint8_t*>(destination);
    const Vec128 low = Simd::Splat16(-32500), high = Simd::Splat16(32500);
    for (; i + 16 <= count; i += 16) {
        const int32_t* in = source + i;
        const Vec128 a = Simd::PackSaturateS16(Simd::Load(in), Simd::Load(in + 4));
        const Vec128 b = Simd::PackSaturateS16(Simd::Load(in + 8), Simd::Load(in + 12));
        Simd::Store(d + 2 * i, Simd::MinS16(Simd::MaxS16(a, low), high));
        Simd::Store(d + 2 * i + 16, Simd::MinS16(Simd::MaxS16(b, low), high));
    }
    PlainConvertToPcm16(source + i, static_cast<uint8_t*>(destination) + 2 * i, 2 * (count - i));
}
