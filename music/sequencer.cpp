// The sequencer: rows read every `speed` ticks, notes started, the commands'
// row and tick parts, the instruments' envelopes, fade-out and auto-vibrato, and
// the channel values turned into what the mixer reads.
#include <cmath>
#include <numbers>

#include "core/exact_math.h"
#include "music/player.h"

// 2^(-k/3072) steps of the pitch exponential, in 1/32768; T3 carries the scale.
const uint32_t PitchTableT0[16] = {32768, 32761, 32753, 32746, 32738, 32731, 32724, 32716,
                                   32709, 32702, 32694, 32687, 32679, 32672, 32665, 32657};
const uint32_t PitchTableT1[16] = {32768, 32650, 32532, 32415, 32298, 32182, 32066, 31950,
                                   31835, 31720, 31606, 31492, 31379, 31266, 31153, 31041};
const uint32_t PitchTableT2[16] = {32768, 30929, 29193, 27554, 26008, 24548, 23170, 21870,
                                   20643, 19484, 18390, 17358, 16384, 15464, 14596, 13777};
const uint32_t PitchTableT3[16] = {11131415, 4417505, 1753088, 695713, 276094, 109568, 43482, 17256,
                                   6848,     2718,    1078,    428,    170,    67,     27,    11};

// Adds 0x8000 and keeps 16 bits, so inputs -32768..32767 become 0..65535. It then splits this into
// four 4-bit digits. T3, picked by the top digit, starts the value. Each lower digit multiplies by
// its entry over 32768 and truncates, in 64 bits so the product cannot overflow. Example: 0 gives
// u = 0x8000, so T3[8] = 6848 times entries of 32768 gives 6848. Larger inputs give smaller
// results.
uint32_t PitchExp(int32_t value) {
    const uint32_t u = (uint32_t(value) + 0x8000u) & 0xFFFFu;
    uint64_t r = PitchTableT3[(u >> 12) & 15];
    r = uint32_t((r * PitchTableT2[(u >> 8) & 15]) >> 15);
    r = uint32_t((r * PitchTableT1[(u >> 4) & 15]) >> 15);
    r = uint32_t((r * PitchTableT0[u & 15]) >> 15);
    return uint32_t(r);
}

// Bounds are inclusive: a value equal to pitch_min or pitch_max is kept as it is.
int32_t ClampPitch(int32_t value) {
    const ModuleHeader& h = Player->header;
    if (!(value > h.pitch_min)) value = h.pitch_min;
    if (!(value < h.pitch_max)) value = h.pitch_max;
    return value;
}

// Each note lowers the linear value by 256 and relative_pitch lowers it further, wrapped to a
// signed 16-bit value. Example: note 49, relative 0 gives 0x3000 - 12288 = 0; note 1 gives 12288.
// Without the linear flag, the negated value goes through PitchExp, so note 49 gives 6848 and
// higher notes give smaller numbers.
int32_t NotePitch(uint32_t note, int32_t relative_pitch) {
    const uint32_t linear16 = (0x3000u - ((note - 1u) * 256u + uint32_t(relative_pitch))) & 0xFFFFu;
    const int32_t linear = int16_t(linear16);
    if (Player->header.flags & kModuleLinearPitch) return linear;
    return int32_t(PitchExp(int16_t(uint16_t(0u - uint32_t(linear)))));
}

// Four 256-entry tables. Table 0 is a sine scaled to plus or minus 64, built from a quarter wave
// by mirroring and negation. Tables 1 and 3 are opposite ramps from -k read as a signed byte,
// halved. Table 2 is a square wave. Example: k = 1 gives w[1] = 1 and w[3] = -1; k = 128 gives 64
// and -64; k = 129 gives -63 and 63.
void BuildWaveTables(PlayerState* state) {
    int8_t(*w)[256] = state->wave_tables;
    for (int k = 0; k < 64; ++k) w[0][k] = int8_t(std::nearbyint(64.0 * ExactSin(std::numbers::pi * k / 128.0)));
    w[0][64] = 64;
    for (int k = 65; k < 128; ++k) w[0][k] = w[0][128 - k];
    for (int k = 128; k < 256; ++k) w[0][k] = int8_t(-w[0][k - 128]);
    for (int k = 0; k < 256; ++k) {
        const int32_t sb = int8_t(uint8_t(-k & 0xFF));  // -k taken as a signed byte
        w[1][k] = int8_t(-(sb >> 1));
        w[2][k] = int8_t((k >= 1 && k <= 128) ? 64 : -64);
        w[3][k] = int8_t(sb >> 1);
    }
}

namespace {

// The low five bits of a row entry's flag byte name its channel; bits 5, 6 and 7
// announce note and instrument, the volume-column byte, effect and parameter.
const uint8_t* SkipEntry(const uint8_t* p) {
    // Skips the same byte counts ReadRow reads (2, 1 and 2), so both walk a row alike.
    const uint8_t flag = *p++;
    if (flag & 0x20) p += 2;
    if (flag & 0x40) p += 1;
    if (flag & 0x80) p += 2;
    return p;
}

// A row is a run of entries closed by a zero byte; returns the byte after that zero.
const uint8_t* SkipRow(const uint8_t* p) {
    while (*p != 0) p = SkipEntry(p);
    return p + 1;
}

// Loop counters are cleared only when the order really changes. An order at or past order_count
// goes to restart_order, for example pending 10 with order_count 10. The pattern is found through
// order_list and pattern_table. Rows before current_row are then skipped one by one, and row_data
// keeps the offset of the resulting row from module_image.
void ChangeOrder(PlayerState* s) {
    if (int64_t(s->pending_order) != int64_t(s->current_order))
        for (ChannelRecord& ch : s->channels) ch.loop_count = ch.loop_row = 0;
    const ModuleHeader& h = s->header;
    s->current_order = uint32_t(s->pending_order) < h.order_count ? uint32_t(s->pending_order) : h.restart_order;
    s->current_row = s->pending_row;
    s->pending_order = -1;
    const uint8_t* pattern = s->module_image + h.pattern_table[h.order_list[s->current_order]];
    s->rows_in_pattern = ReadU32(pattern);
    // A row number past the pattern's end starts the pattern from its first row.
    if (s->current_row >= s->rows_in_pattern) s->current_row = 0;
    const uint8_t* row = pattern + 4;
    for (uint32_t r = 0; r < s->current_row; ++r) row = SkipRow(row);
    s->row_data = uint32_t(row - s->module_image);
}

// Entries must come in rising channel order: an entry is taken only when its low five bits equal
// the channel being read. A channel without an entry gets volume_command 0 and tick_command 0xFF,
// so only volume-column handler 120 can run for it on the following ticks.
void ReadRow(PlayerState* s) {
    const uint32_t channels = s->header.channel_count;
    const uint8_t* p = s->module_image + s->row_data;
    for (uint32_t c = 0; c < channels; ++c) {
        ChannelRecord* ch = &s->channels[c];
        s->cell = CurrentCell{};
        ch->tick_command = 0xFF;
        if (*p != 0 && uint32_t(*p & 31) == c) {
            const uint8_t flag = *p++;
            if (flag & 0x20) {
                s->cell.note = *p++;
                s->cell.instrument = *p++;
            }
            if (flag & 0x40) s->cell.volume = *p++;
            if (flag & 0x80) {
                s->cell.effect = *p++;
                s->cell.parameter = *p++;
            }
            // Cleared so that TriggerNote applies the default volume and panning; it only skips
            // them when delayed_start is 1.
            s->delayed_start = 0;
            TriggerNote(ch);
            // TriggerNote has already seen the whole volume byte. Its high nibble now picks
            // handlers 104..119 (row) and 120..135 (tick), and the low nibble stays as their
            // parameter. Example: 0x35 gives command 3, row handler 107, parameter 5.
            ch->volume_command = uint8_t(s->cell.volume >> 4);
            s->cell.volume &= 15;
            if (CommandHandler row = CommandTable[104 + ch->volume_command]) row(ch);
            // Effects 0..51 have row handlers at 0..51 and tick handlers at 52..103; any other
            // effect runs nothing.
            if (s->cell.effect < 52) {
                ch->tick_command = s->cell.effect;
                if (CommandHandler row = CommandTable[s->cell.effect]) row(ch);
            }
        } else {
            ch->volume_command = 0;
        }
    }
    s->row_data = uint32_t(p + 1 - s->module_image);  // past the row's zero byte
}

// One step of an envelope (volume or panning): the value e for this tick, then
// the point and tick move on.
uint32_t EnvelopeStep(const uint8_t* envelope, uint8_t key_on, uint32_t* point, uint16_t* tick) {
    // Layout: last point, sustain point, loop start, loop end, then 4-byte points, each a 16-bit
    // length followed by a 16-bit value whose low byte is used.
    const uint8_t last = envelope[0], sustain = envelope[1], loop_start = envelope[2], loop_end = envelope[3];
    const uint8_t* points = envelope + 4;
    uint32_t p = *point;
    uint16_t t = *tick;
    // On a tick that is not zero at loop_end, the point goes back to loop_start and keeps its
    // tick.
    if (t != 0 && p == loop_end) p = loop_start;
    uint32_t e;
    if (p == last) {
        e = ReadU16(points + 4 * p + 2) & 0xFF;
    } else {
        const uint16_t v0 = ReadU16(points + 4 * p + 2), v1 = ReadU16(points + 4 * p + 6);
        const uint16_t length = ReadU16(points + 4 * p);
        const int32_t difference = int16_t(uint16_t(v1 - v0));
        // Linear interpolation truncated toward zero. Example: v0 16, v1 48, length 4, t 1 gives
        // 16 + 32 * 1 / 4 = 24.
        const int32_t q = length == 0 ? 0 : difference * int32_t(t) / int32_t(length);
        e = uint32_t(int32_t(v0) + q) & 0xFF;
        // While the key is on, the envelope holds at the sustain point's first tick. The last
        // point is never left.
        if (!(t == 0 && key_on && p == sustain)) {
            t = uint16_t(t + 1);
            if (t >= length) {
                t = 0;
                ++p;
            }
        }
    }
    *point = p;
    *tick = t;
    return e;
}

void ProcessInstrument(PlayerState* s, ChannelRecord* ch) {
    const uint8_t* r = s->module_image + ch->instrument;
    // Volume scaling with the level from before this tick's fade.
    const uint32_t a = ((uint32_t(ch->tick_volume) * s->amplification) >> 6) & 0xFF;
    const uint32_t b = a * s->global_volume;
    ch->tick_volume = uint8_t((b * ch->fade_level) >> 20);
    // Fade only runs after key-off. It lowers fade_level by the instrument's fade-out per tick,
    // never below 0, and the new level scales the volume from the next tick on.
    if (!ch->key_on) {
        const uint16_t fade = ReadU16(r + kInstFadeOut);
        ch->fade_level = ch->fade_level > fade ? uint16_t(ch->fade_level - fade) : 0;
    }
    const uint32_t ev = EnvelopeStep(r + kInstVolumeEnvelope, ch->key_on, &ch->volume_envelope_point,
                                     &ch->volume_envelope_tick);
    ch->tick_volume = uint8_t((uint32_t(ch->tick_volume) * ev) >> 6);
    const uint32_t ep = EnvelopeStep(r + kInstPanningEnvelope, ch->key_on, &ch->panning_envelope_point,
                                     &ch->panning_envelope_tick);
    // d is the distance to the nearer edge, so an envelope value of 32 leaves panning as it is.
    // Example: panning 64 with ep 0 moves to 0, and with ep 64 it moves to 128.
    const int32_t d = ch->tick_panning < 128 ? ch->tick_panning : 255 - ch->tick_panning;
    ch->tick_panning = uint8_t(uint32_t(ch->tick_panning + (((int32_t(ep) - 32) * d) >> 5)));
    // Auto-vibrato.
    const int32_t w = s->wave_tables[r[kInstVibWaveform] & 3][ch->autovib_position];
    // The wave value times the instrument depth, over 16, kept as a signed byte. The position is a
    // byte, so it wraps round the 256-entry table.
    int32_t depth = int8_t(uint8_t(uint32_t((w * r[kInstVibDepth]) >> 4)));
    const uint8_t sweep = r[kInstVibSweep];
    // Sweep ramps depth in over sweep ticks: with sweep 4, ticks 0 to 3 use 0/4 to 3/4 of the
    // depth, and later ticks use all of it.
    if (ch->autovib_sweep < sweep) {
        depth = depth * ch->autovib_sweep / sweep;
        ++ch->autovib_sweep;
    }
    ch->tick_pitch = ClampPitch(int32_t(uint32_t(ch->tick_pitch) - uint32_t(depth)));
    ch->autovib_position = uint8_t(ch->autovib_position + r[kInstVibRate]);
}

// Linear mode scales PitchExp(pitch) by 14/494. Period mode divides 1329006 by periods of 100 or
// more and passes smaller ones through. Both clear the low bit and keep 16 bits. Example: period
// 6848, or linear pitch 0, gives 194.
uint16_t StepFromPitch(const PlayerState* s, int32_t pitch) {
    uint32_t step;
    if (s->header.flags & kModuleLinearPitch) {
        step = PitchExp(pitch) * 14u / 494u;
    } else {
        const uint32_t period = uint32_t(pitch);
        step = period >= 100 ? 1329006u / period : period;
    }
    return uint16_t(step & 0xFFFEu);
}

}  // namespace

// Needs a loaded Player. Each tick starts from the channels' base values, so effects only change
// the tick copies. Once every speed ticks, the row advances unless a pattern delay is used up
// instead. After PlayerPlay, the counter starts at speed - 1, so the first tick reaches speed,
// sees the pending order and reads row 0.
void PlayerTick() {
    PlayerState* s = Player;
    const uint32_t channels = s->header.channel_count;
    s->first_tick = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        ChannelRecord& ch = s->channels[c];
        ch.tick_volume = ch.volume;
        ch.tick_panning = ch.panning;
        ch.tick_pitch = ch.pitch;
    }
    ++s->tick_counter;
    if (s->tick_counter == s->speed) {
        s->tick_counter = 0;
        if (s->pattern_delay > 0) {
            --s->pattern_delay;
        } else {
            s->first_tick = 1;
            ++s->current_row;
            bool change = true;
            // -1 means no jump is pending; a command's jump or the pattern's end sends the row
            // through ChangeOrder.
            if (s->pending_order == -1) {
                if (s->current_row < s->rows_in_pattern) {
                    change = false;
                } else {
                    s->pending_order = int32_t(s->current_order + 1);
                    s->pending_row = 0;
                }
            }
            if (change) ChangeOrder(s);
            ReadRow(s);
        }
    }
    for (uint32_t c = 0; c < channels; ++c) {
        ChannelRecord* ch = &s->channels[c];
        if (CommandHandler tick = CommandTable[120 + ch->volume_command]) tick(ch);
        if (ch->tick_command < 52)
            if (CommandHandler tick = CommandTable[52 + ch->tick_command]) tick(ch);
        // Channels that have never taken an instrument keep kNoOffset and skip envelopes, fade and
        // auto-vibrato.
        if (ch->instrument != kNoOffset) ProcessInstrument(s, ch);
        ch->mix_volume = ch->tick_volume;
        ch->mix_panning = ch->tick_panning;
        ch->step = StepFromPitch(s, ch->tick_pitch);
    }
}

// Note 97, or effect 20 with parameter 0, is a key-off. An instrument number outside
// 1..instrument_count keeps the channel's previous one. With tone portamento the note only sets
// the target pitch. Otherwise the key map picks a sample, and a note whose key-map index is at or
// past the sample count is ignored.
void TriggerNote(ChannelRecord* ch) {
    PlayerState* s = Player;
    CurrentCell& cell = s->cell;
    uint32_t n = cell.note;
    const uint32_t i = cell.instrument, v = cell.volume, e = cell.effect, x = cell.parameter;
    // The volume byte is still whole here, so 0xF0 and above means a high nibble of 15.
    s->tone_portamento = (e == 3 || e == 5 || v >= 0xF0) ? 1 : 0;
    s->key_off = 0;
    if (n == 97 || (e == 20 && x == 0)) {
        s->key_off = 1;
        ch->key_on = 0;
        if (n == 97) n = cell.note = 0;
    }
    if (i != 0 && i <= s->header.instrument_count) ch->instrument_number = uint8_t(i);
    if (ch->instrument_number == 0) return;
    if (n != 0) {
        if (i != 0) ch->key_on = 1;
        ch->last_note = uint8_t(n);
        // last_note is recorded before returning.
        if (e == 49 && x != 0) return;  // the note-delay command starts it later
        if (s->tone_portamento) {
            ch->portamento_target = NotePitch(n, ch->relative_pitch);
        } else {
            const uint32_t record_offset = s->header.instrument_table[ch->instrument_number - 1];
            const uint8_t* record = s->module_image + record_offset;
            const uint32_t index = record[kInstKeyMap + n - 1];
            if (index < ReadU32(record + kInstSampleCount)) {
                // Sample headers of fixed size follow the instrument record, in key-map index
                // order.
                const uint8_t* h = record + kInstrumentRecordBytes + kSampleHeaderBytes * index;
                ch->active = 1;
                ch->sample_data = s->header.sample_table[ReadU16(h + kSampleTableIndex)];
                ch->other_loop_point = int32_t(ReadU32(h + kSampleLoopStart));
                ch->boundary = int32_t(ReadU32(h + kSampleEnd));
                ch->flags = h[kSampleFlags];
                if (i != 0) {
                    ch->instrument = record_offset;
                    ch->default_volume = h[kSampleVolume];
                    ch->default_panning = h[kSamplePanning];
                }
                ch->relative_pitch = int16_t(ReadU16(h + kSampleRelativePitch));
                // Setting pitch, tick pitch and target together leaves no portamento in progress.
                ch->pitch = ch->tick_pitch = ch->portamento_target = NotePitch(n, ch->relative_pitch);
                if (e == 9) {
                    if (x != 0) ch->sample_offset_memory = uint8_t(x);
                    // Offset in steps of 256, using the last parameter that was not zero: 0x10
                    // gives 4096.
                    ch->start_request = 256 * int32_t(ch->sample_offset_memory);
                } else {
                    ch->start_request = 0;
                }
                ch->vibrato_position = ch->tremolo_position = 0;
                ch->arpeggio_phase = ch->retrigger_counter = ch->tremor_counter = 0;
            }
        }
    }
    // Also runs for a row with an instrument but no note while the key is still on, restarting
    // fade, envelopes and auto-vibrato.
    if (ch->key_on && i != 0) {
        if (s->delayed_start != 1) {
            ch->volume = ch->tick_volume = ch->default_volume;
            if (!(s->header.flags & kModuleKeepPanning)) ch->panning = ch->tick_panning = ch->default_panning;
        }
        ch->fade_level = 0x8000;
        ch->autovib_position = ch->autovib_sweep = 0;
        ch->volume_envelope_point = ch->panning_envelope_point = 0;
        ch->volume_envelope_tick = ch->panning_envelope_tick = 0;
    }
    const uint8_t* instrument = ModuleBytes(s, ch->instrument);
    // A key-off row without an instrument silences the channel at once when the first byte of its
    // volume envelope is 0; EnvelopeStep reads that byte as the last point.
    if (s->key_off && i == 0 && instrument && instrument[kInstVolumeEnvelope] == 0) ch->fade_level = 0;
}
