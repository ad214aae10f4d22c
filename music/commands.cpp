// The effect and volume-column commands: a row part run once when the row is
// read and a tick part run on every tick until the channel's next row.
#include "music/player.h"

namespace {

// These read the global Player and its current cell. X is the cell's effect parameter, Hi and Lo
// are its high and low nibbles, and FirstTick is true on the tick that reads the row.
inline PlayerState* S() { return Player; }
inline uint8_t X() { return Player->cell.parameter; }
inline uint8_t Hi() { return uint8_t(Player->cell.parameter >> 4); }
inline uint8_t Lo() { return uint8_t(Player->cell.parameter & 15); }
inline bool FirstTick() { return Player->first_tick != 0; }
// Adds in unsigned arithmetic so that an overflow wraps instead of being undefined; callers clamp
// the result.
inline int32_t AddPitch(int32_t p, int32_t amount) { return int32_t(uint32_t(p) + uint32_t(amount)); }
inline uint8_t Min64(int32_t v) { return uint8_t(v > 64 ? 64 : v); }
inline uint8_t Max0(int32_t v) { return uint8_t(v < 0 ? 0 : v); }

// ---- shared tick behaviours ----

void VolumeSlide(ChannelRecord* ch) {
    // A nonzero high nibble in the memory slides up by that nibble, and a zero high nibble slides
    // down by the low nibble. So 0x30 takes 40 to 43 and 0x04 takes 40 to 36. Nothing moves on the
    // row's first tick.
    if (!FirstTick()) {
        const uint8_t m = ch->volume_slide_memory;
        ch->volume = (m >> 4) == 0 ? Max0(int32_t(ch->volume) - m) : Min64(int32_t(ch->volume) + (m >> 4));
    }
    // Set on every tick, the first included, so the played volume follows the slid one.
    ch->tick_volume = ch->volume;
}

void TonePortamento(ChannelRecord* ch) {
    // Moves pitch toward the target by the speed without passing it, in 64 bits so the sums cannot
    // overflow. Pitch 1000, target 900 and speed 64 give 936, then 900, where it stays.
    if (!FirstTick() && ch->pitch != ch->portamento_target) {
        const int64_t p = ch->pitch, target = ch->portamento_target, speed = ch->portamento_speed;
        ch->pitch = int32_t(p > target ? (p - speed < target ? target : p - speed)
                                       : (p + speed > target ? target : p + speed));
    }
    // With glissando, pitch keeps sliding smoothly while tick_pitch snaps to a step, as below.
    if (ch->glissando == 0) {
        ch->tick_pitch = ch->pitch;
        return;
    }
    const int32_t r = ch->relative_pitch;
    // With linear pitch, adding 128 and clearing the low byte rounds pitch + r to the nearest
    // multiple of 256, and r is then taken off again. Pitch 1000 with r 0 gives 1128 & ~255 =
    // 1024.
    if (Player->header.flags & kModuleLinearPitch) {
        const uint32_t rounded = (uint32_t(ch->pitch) + uint32_t(r) + 128u) & ~0xFFu;
        ch->tick_pitch = int32_t(rounded - uint32_t(r));
        return;
    }
    // Otherwise it tries 96 steps of 256 around r, converts each through PitchExp and keeps the
    // one nearest the current pitch. On equal distances the first (lowest k) wins, since only a
    // strictly smaller distance replaces it.
    int64_t best = 0, best_distance = -1;
    for (int32_t k = -48; k <= 47; ++k) {
        // The sum is wrapped to 16 bits and read as signed before conversion.
        const int32_t linear = int16_t(uint16_t(uint32_t(k * 256) + uint32_t(r)));
        const int64_t candidate = PitchExp(linear);
        const int64_t distance = candidate > ch->pitch ? candidate - ch->pitch : ch->pitch - candidate;
        if (best_distance < 0 || distance < best_distance) best = candidate, best_distance = distance;
    }
    ch->tick_pitch = int32_t(uint32_t(best));
}

void Vibrato(ChannelRecord* ch) {
    // The low two bits of the waveform pick one of four tables. The uint8_t position wraps at 256
    // and advances by half the speed on each tick after the first.
    const int32_t w = Player->wave_tables[ch->vibrato_waveform & 3][ch->vibrato_position];
    // Added on top of tick_pitch, so pitch itself is untouched and the offset does not build up
    // across ticks.
    ch->tick_pitch = ClampPitch(AddPitch(ch->tick_pitch, (w * ch->vibrato_depth) >> 3));
    if (!FirstTick()) ch->vibrato_position = uint8_t(ch->vibrato_position + (ch->vibrato_speed >> 1));
}

void Tremolo(ChannelRecord* ch) {
    const int32_t w = Player->wave_tables[ch->tremolo_waveform & 3][ch->tremolo_position];
    // The depth scales the wave value down by 64. With w 64 and depth 32 it adds 32, and the
    // result is clamped to 0..64.
    int32_t v = int32_t(ch->tick_volume) + ((w * ch->tremolo_depth) >> 6);
    ch->tick_volume = uint8_t(v < 0 ? 0 : v > 64 ? 64 : v);
    if (!FirstTick()) ch->tremolo_position = uint8_t(ch->tremolo_position + ch->tremolo_speed);
}

// True only on the tick number the row stored, and never on the first tick.
bool OnTickParameter(const ChannelRecord* ch) { return !FirstTick() && S()->tick_counter == ch->tick_parameter; }

// ---- effects ----

void ArpeggioRow(ChannelRecord* ch) {
    // With a zero parameter the tick command becomes 0xFF in place of the arpeggio.
    if (X() == 0) ch->tick_command = 0xFF;
    ch->arpeggio_offsets[0] = 0;
    ch->arpeggio_offsets[1] = Hi();
    ch->arpeggio_offsets[2] = Lo();
}
void ArpeggioTick(ChannelRecord* ch) {
    // Cycles through the offsets 0, Hi and Lo on successive ticks. With 0x47 the base pitch is
    // played, then offsets of 4 and 7.
    const uint32_t offset = ch->arpeggio_offsets[ch->arpeggio_phase % 3];
    int32_t p;
    if (Player->header.flags & kModuleLinearPitch)
        p = AddPitch(ch->tick_pitch, -int32_t(offset * 256));
    else
        p = int32_t(uint32_t(uint64_t((int64_t(ch->tick_pitch) * PitchTableT2[offset & 15]) >> 15)));
    ch->tick_pitch = ClampPitch(p);
    ch->arpeggio_phase = uint8_t((ch->arpeggio_phase + 1) % 3);
}

void PortamentoUpRow(ChannelRecord* ch) {
    // A zero parameter keeps the last speed. A nonzero one is stored × 16, so 0x05 moves 80 units
    // on each tick after the first.
    if (X()) ch->portamento_up_speed = X() * 16;
}
void PortamentoUpTick(ChannelRecord* ch) {
    // The row's first tick does not slide; later ticks move both the stored and the played pitch.
    if (FirstTick()) return;
    ch->pitch = ClampPitch(AddPitch(ch->pitch, -ch->portamento_up_speed));
    ch->tick_pitch = ch->pitch;
}
void PortamentoDownRow(ChannelRecord* ch) {
    if (X()) ch->portamento_down_speed = X() * 16;
}
void PortamentoDownTick(ChannelRecord* ch) {
    if (FirstTick()) return;
    ch->pitch = ClampPitch(AddPitch(ch->pitch, ch->portamento_down_speed));
    ch->tick_pitch = ch->pitch;
}

void TonePortamentoRow(ChannelRecord* ch) {
    // A zero parameter keeps the last speed, as do the vibrato, tremolo and slide rows below,
    // field by field.
    if (X()) ch->portamento_speed = X() * 16;
}
void VibratoRow(ChannelRecord* ch) {
    if (Lo()) ch->vibrato_depth = uint8_t(Lo() * 4);
    if (Hi()) ch->vibrato_speed = uint8_t(Hi() * 4);
}
void VolumeSlideRow(ChannelRecord* ch) {
    if (X()) ch->volume_slide_memory = X();
}
void TonePortamentoVolumeSlideTick(ChannelRecord* ch) {
    TonePortamento(ch);
    VolumeSlide(ch);
}
void VibratoVolumeSlideTick(ChannelRecord* ch) {
    Vibrato(ch);
    VolumeSlide(ch);
}
void TremoloRow(ChannelRecord* ch) {
    if (Lo()) ch->tremolo_depth = uint8_t(Lo() * 4);
    if (Hi()) ch->tremolo_speed = uint8_t(Hi() * 4);
}
void SetPanningRow(ChannelRecord* ch) { ch->panning = ch->tick_panning = X(); }
void PositionJumpRow(ChannelRecord*) {
    // Jumps to row 0 of the given order. A pattern break run after it on the same row replaces the
    // row but keeps this order, because pending_order is then no longer -1.
    S()->pending_order = X();
    S()->pending_row = 0;
}
void SetVolumeRow(ChannelRecord* ch) { ch->volume = ch->tick_volume = Min64(X()); }
void PatternBreakRow(ChannelRecord*) {
    PlayerState* s = S();
    // A value of -1 means no jump is pending, so a break alone goes to the next order. The row is
    // read as two decimal digits: 0x12 gives row 12, not 18.
    if (s->pending_order == -1) s->pending_order = int32_t(s->current_order + 1);
    s->pending_row = uint32_t(Hi()) * 10 + Lo();
}
void SetSpeedTempoRow(ChannelRecord*) {
    // Values from 32 up set the tempo, 1..31 set the speed, and 0 changes nothing.
    if (X() >= 32)
        S()->tempo = X();
    else if (X() != 0)
        S()->speed = X();
}
void SetGlobalVolumeRow(ChannelRecord*) { S()->global_volume = Min64(X()); }
void GlobalVolumeSlideRow(ChannelRecord* ch) {
    if (X()) ch->global_slide_memory = X();
}
void GlobalVolumeSlideTick(ChannelRecord* ch) {
    if (FirstTick()) return;
    // Uses the same nibble rule as VolumeSlide, applied to the global volume.
    const uint8_t m = ch->global_slide_memory;
    PlayerState* s = S();
    s->global_volume =
        (m >> 4) == 0 ? Max0(int32_t(s->global_volume) - m) : Min64(int32_t(s->global_volume) + (m >> 4));
}
void KeyOffRow(ChannelRecord* ch) { ch->tick_parameter = X(); }
void KeyOffTick(ChannelRecord* ch) {
    if (!OnTickParameter(ch)) return;
    ch->key_on = 0;
    // A null instrument leaves fade_level alone. It is zeroed only when the instrument's byte at
    // kInstVolumeEnvelope is 0.
    const uint8_t* instrument = ModuleBytes(S(), ch->instrument);
    if (instrument && instrument[kInstVolumeEnvelope] == 0) ch->fade_level = 0;
}

// Byte 0 is the index of the last point, and point p's 16-bit segment length is at 4 + 4p. Ticks
// are spent segment by segment until one is longer than what is left. Lengths 10 and 20 with 25
// ticks give point 1 and tick 15. Reaching the last point pins the tick to 0.
void SetEnvelopeTicks(const uint8_t* envelope, uint32_t ticks, uint32_t* point, uint16_t* tick) {
    const uint8_t last = envelope[0];
    uint32_t p = 0, t = ticks;
    while (p != last) {
        const uint16_t length = ReadU16(envelope + 4 + 4 * p);
        if (t < length) break;
        t -= length;
        ++p;
    }
    if (p == last) t = 0;
    *point = p;
    *tick = uint16_t(t);
}
void SetEnvelopePositionRow(ChannelRecord* ch) {
    const uint8_t* instrument = ModuleBytes(S(), ch->instrument);
    if (!instrument) return;
    SetEnvelopeTicks(instrument + kInstVolumeEnvelope, X(), &ch->volume_envelope_point, &ch->volume_envelope_tick);
    SetEnvelopeTicks(instrument + kInstPanningEnvelope, X(), &ch->panning_envelope_point,
                     &ch->panning_envelope_tick);
}
void PanningSlideRow(ChannelRecord* ch) {
    if (X()) ch->panning_slide_memory = X();
}
void PanningSlideTick(ChannelRecord* ch) {
    if (!FirstTick()) {
        const uint8_t m = ch->panning_slide_memory;
        const int32_t p = ch->panning;
        // A zero high nibble moves right by the low nibble, capped at 255; otherwise it moves left
        // by the high nibble. So 0x03 takes 100 to 103 and 0x20 takes 100 to 98.
        ch->panning = (m >> 4) == 0 ? uint8_t(p + (m & 15) > 255 ? 255 : p + (m & 15)) : Max0(p - (m >> 4));
    }
    ch->tick_panning = ch->panning;
}
void MultiRetriggerRow(ChannelRecord* ch) {
    if (!X()) return;
    ch->retrigger_interval = Lo();
    ch->retrigger_action = Hi();
    ch->retrigger_counter = 0;
}
void MultiRetriggerTick(ChannelRecord* ch) {
    // Fires on the call where the count before it equals the interval, so interval 3 fires on
    // every fourth call and interval 0 on every call.
    const uint8_t before = ch->retrigger_counter;
    ch->retrigger_counter = uint8_t(before + 1);
    if (before != ch->retrigger_interval) return;
    ch->retrigger_counter = 0;
    ch->start_request = 0;
    int32_t v = ch->volume;
    switch (ch->retrigger_action) {
        case 1: v -= 1; break;
        case 2: v -= 2; break;
        case 3: v -= 4; break;
        case 4: v -= 8; break;
        case 5: v -= 16; break;
        // Action 6 gives (v + v/4) / 2, so 40 becomes 25. Actions 0 and 8 leave the volume as it
        // is.
        case 6: v = (v + v / 4) / 2; break;
        case 7: v = v / 2; break;
        case 9: v += 1; break;
        case 10: v += 2; break;
        case 11: v += 4; break;
        case 12: v += 8; break;
        case 13: v += 16; break;
        case 14: v = v + v / 2; break;
        case 15: v = 2 * v; break;
        default: break;
    }
    ch->volume = uint8_t(v < 0 ? 0 : v > 64 ? 64 : v);
    ch->tick_volume = ch->volume;
}
void TremorRow(ChannelRecord* ch) {
    if (!X()) return;
    // The channel is on for Hi + 1 ticks in a period of Hi + Lo + 2. With 0x23 it is on for 3
    // ticks, then silent for 4.
    ch->tremor_on_time = uint8_t(Hi() + 1);
    ch->tremor_period = uint8_t(Hi() + Lo() + 2);
    ch->tremor_counter = 0;
}
void TremorTick(ChannelRecord* ch) {
    // Muting happens on any tick, but the counter only advances after the first, wrapping to 0 at
    // the period.
    if (ch->tremor_counter >= ch->tremor_on_time) ch->tick_volume = 0;
    if (FirstTick()) return;
    ch->tremor_counter = uint8_t(ch->tremor_counter + 1);
    if (ch->tremor_counter == ch->tremor_period) ch->tremor_counter = 0;
}
void ExtraFinePortamentoRow(ChannelRecord* ch) {
    // A high nibble of 1 moves up by memory × 4 and 2 moves down; any other high nibble changes
    // nothing.
    if (Hi() == 1) {
        if (Lo()) ch->extra_fine_up_memory = Lo();
        ch->pitch = ClampPitch(AddPitch(ch->pitch, -int32_t(ch->extra_fine_up_memory) * 4));
    } else if (Hi() == 2) {
        if (Lo()) ch->extra_fine_down_memory = Lo();
        ch->pitch = ClampPitch(AddPitch(ch->pitch, int32_t(ch->extra_fine_down_memory) * 4));
    } else {
        return;
    }
    ch->tick_pitch = ch->pitch;
}
void FinePortamentoUpRow(ChannelRecord* ch) {
    if (X()) ch->fine_up_memory = X();
    // Moves once per row by memory × 16, four times the extra fine step.
    ch->pitch = ClampPitch(AddPitch(ch->pitch, -int32_t(ch->fine_up_memory) * 16));
    ch->tick_pitch = ch->pitch;
}
void FinePortamentoDownRow(ChannelRecord* ch) {
    if (X()) ch->fine_down_memory = X();
    ch->pitch = ClampPitch(AddPitch(ch->pitch, int32_t(ch->fine_down_memory) * 16));
    ch->tick_pitch = ch->pitch;
}
void GlissandoRow(ChannelRecord* ch) { ch->glissando = X(); }
void VibratoWaveformRow(ChannelRecord* ch) { ch->vibrato_waveform = X() & 3; }
// Parameter 0 marks the current row as the loop start. With n nonzero, the first n passes jump
// back to loop_row in the same order; the next pass clears the count and moves the start past this
// row. So 2 plays the section three times.
void PatternLoopRow(ChannelRecord* ch) {
    PlayerState* s = S();
    if (X() == 0) {
        ch->loop_row = uint8_t(s->current_row);
        return;
    }
    ch->loop_count = uint8_t(ch->loop_count + 1);
    if (ch->loop_count <= X()) {
        s->pending_row = ch->loop_row;
        s->pending_order = int32_t(s->current_order);
    } else {
        ch->loop_count = 0;
        ch->loop_row = uint8_t(s->current_row + 1);
    }
}
void TremoloWaveformRow(ChannelRecord* ch) { ch->tremolo_waveform = X() & 3; }
// Scales a nibble to 0..255: 8 × 17 = 136 and 15 gives 255.
void CoarsePanningRow(ChannelRecord* ch) { ch->panning = ch->tick_panning = uint8_t(X() * 17); }
void RetriggerRow(ChannelRecord* ch) { ch->tick_parameter = X(); }
void RetriggerTick(ChannelRecord* ch) {
    // Fires on each tick whose counter is a multiple of the parameter. A zero parameter never
    // fires, so there is no modulo by zero.
    if (ch->tick_parameter != 0 && S()->tick_counter % ch->tick_parameter == 0) ch->start_request = 0;
}
void FineVolumeUpRow(ChannelRecord* ch) {
    if (X()) ch->fine_volume_up_memory = X();
    ch->volume = ch->tick_volume = Min64(int32_t(ch->volume) + ch->fine_volume_up_memory);
}
void FineVolumeDownRow(ChannelRecord* ch) {
    if (X()) ch->fine_volume_down_memory = X();
    ch->volume = ch->tick_volume = Max0(int32_t(ch->volume) - ch->fine_volume_down_memory);
}
void NoteCutRow(ChannelRecord* ch) { ch->tick_parameter = X(); }
void NoteCutTick(ChannelRecord* ch) {
    if (OnTickParameter(ch)) ch->volume = ch->tick_volume = 0;
}
void NoteDelayRow(ChannelRecord* ch) { ch->tick_parameter = X(); }
void NoteDelayTick(ChannelRecord* ch) {
    if (!OnTickParameter(ch)) return;
    PlayerState* s = S();
    // Replaces the current cell with one holding the channel's last note and instrument number,
    // then triggers it on the delayed tick.
    s->cell = CurrentCell{ch->last_note, ch->instrument_number, 0, 0xFF, 0};
    s->delayed_start = 1;
    TriggerNote(ch);
}
void PatternDelayRow(ChannelRecord*) { S()->pattern_delay = X(); }

// ---- volume column (the parameter L is the cell's low nibble) ----

inline uint8_t L() { return Player->cell.volume; }
void VolumeSetRow(ChannelRecord* ch) {
    // Commands 1..4 carry the volume's high nibble. Command 1 with L 0 gives 0, and command 4 with
    // L 15 gives 0x4F - 0x10 = 63. Command 5 sets 64.
    ch->volume = ch->tick_volume = uint8_t((ch->volume_command << 4 | L()) - 0x10);
}
void Volume64Row(ChannelRecord* ch) { ch->volume = ch->tick_volume = 64; }
// Stores L for the tick parts: slides (6, 7) and pans (13, 14) read volume_column_parameter on
// each tick.
void ColumnParameterRow(ChannelRecord* ch) { ch->volume_column_parameter = L(); }
void ColumnSlideDownTick(ChannelRecord* ch) {
    if (!FirstTick()) ch->volume = Max0(int32_t(ch->volume) - ch->volume_column_parameter);
    ch->tick_volume = ch->volume;
}
void ColumnSlideUpTick(ChannelRecord* ch) {
    if (!FirstTick()) ch->volume = Min64(int32_t(ch->volume) + ch->volume_column_parameter);
    ch->tick_volume = ch->volume;
}
void ColumnFineDownRow(ChannelRecord* ch) { ch->volume = ch->tick_volume = Max0(int32_t(ch->volume) - L()); }
void ColumnFineUpRow(ChannelRecord* ch) { ch->volume = ch->tick_volume = Min64(int32_t(ch->volume) + L()); }
void ColumnVibratoSpeedRow(ChannelRecord* ch) {
    if (L()) ch->vibrato_speed = uint8_t(L() * 4);
}
void ColumnVibratoDepthRow(ChannelRecord* ch) {
    if (L()) ch->vibrato_depth = uint8_t(L() * 4);
}
void ColumnPanningRow(ChannelRecord* ch) { ch->panning = ch->tick_panning = uint8_t(L() * 17); }
void ColumnPanLeftTick(ChannelRecord* ch) {
    if (!FirstTick()) ch->panning = Max0(int32_t(ch->panning) - ch->volume_column_parameter);
    ch->tick_panning = ch->panning;
}
void ColumnPanRightTick(ChannelRecord* ch) {
    if (!FirstTick()) {
        const int32_t p = int32_t(ch->panning) + ch->volume_column_parameter;
        ch->panning = uint8_t(p > 255 ? 255 : p);
    }
    ch->tick_panning = ch->panning;
}
void ColumnPortamentoRow(ChannelRecord* ch) {
    // Scaled × 256, so one unit here moves as far as 16 in effect 3.
    if (L()) ch->portamento_speed = L() * 256;
}

constexpr CommandHandler kNone = nullptr;

}  // namespace

// Row parts of effects fill 0..51, their tick parts 52..103, and volume-column row and tick parts
// 104..119 and 120..135. kNone marks a command with no part there. Effects 5 and 6 share
// VolumeSlideRow, and their tick parts run tone portamento or vibrato before the slide.
const CommandHandler CommandTable[136] = {
    // Row parts of effects 0..51.
    ArpeggioRow, PortamentoUpRow, PortamentoDownRow, TonePortamentoRow, VibratoRow,  // 0..4
    VolumeSlideRow, VolumeSlideRow, TremoloRow, SetPanningRow, kNone,                 // 5..9
    VolumeSlideRow, PositionJumpRow, SetVolumeRow, PatternBreakRow, kNone,            // 10..14
    SetSpeedTempoRow, SetGlobalVolumeRow, GlobalVolumeSlideRow, kNone, kNone,         // 15..19
    KeyOffRow, SetEnvelopePositionRow, kNone, kNone, kNone,                           // 20..24
    PanningSlideRow, kNone, MultiRetriggerRow, kNone, TremorRow,                      // 25..29
    kNone, kNone, kNone, ExtraFinePortamentoRow, kNone,                               // 30..34
    kNone, kNone, FinePortamentoUpRow, FinePortamentoDownRow, GlissandoRow,           // 35..39
    VibratoWaveformRow, kNone, PatternLoopRow, TremoloWaveformRow, CoarsePanningRow,  // 40..44
    RetriggerRow, FineVolumeUpRow, FineVolumeDownRow, NoteCutRow, NoteDelayRow,       // 45..49
    PatternDelayRow, kNone,                                                           // 50..51
    // Tick parts of effects 0..51.
    ArpeggioTick, PortamentoUpTick, PortamentoDownTick, TonePortamento, Vibrato,       // 0..4
    TonePortamentoVolumeSlideTick, VibratoVolumeSlideTick, Tremolo, kNone, kNone,      // 5..9
    VolumeSlide, kNone, kNone, kNone, kNone,                                           // 10..14
    kNone, kNone, GlobalVolumeSlideTick, kNone, kNone,                                 // 15..19
    KeyOffTick, kNone, kNone, kNone, kNone,                                            // 20..24
    PanningSlideTick, kNone, MultiRetriggerTick, kNone, TremorTick,                    // 25..29
    kNone, kNone, kNone, kNone, kNone,                                                 // 30..34
    kNone, kNone, kNone, kNone, kNone,                                                 // 35..39
    kNone, kNone, kNone, kNone, kNone,                                                 // 40..44
    RetriggerTick, kNone, kNone, NoteCutTick, NoteDelayTick,                           // 45..49
    kNone, kNone,                                                                      // 50..51
    // Row parts of volume-column commands 0..15.
    kNone, VolumeSetRow, VolumeSetRow, VolumeSetRow, VolumeSetRow, Volume64Row, ColumnParameterRow,
    ColumnParameterRow, ColumnFineDownRow, ColumnFineUpRow, ColumnVibratoSpeedRow, ColumnVibratoDepthRow,
    ColumnPanningRow, ColumnParameterRow, ColumnParameterRow, ColumnPortamentoRow,
    // Tick parts of volume-column commands 0..15.
    kNone, kNone, kNone, kNone, kNone, kNone, ColumnSlideDownTick, ColumnSlideUpTick, kNone, kNone, kNone,
    Vibrato, kNone, ColumnPanLeftTick, ColumnPanRightTick, TonePortamento,
};
