// The tracker module player: the records it keeps, the module loader, the mixer,
// the sequencer with its instruments and the command table. The player's record
// holds offsets into the module image, never addresses, so that a copy of it
// (a checkpoint) plays on exactly as the original from the same image. Only the
// sound output unit talks to a device.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// ---- module format -----------------------------------------------------------

constexpr uint32_t kModuleMagic = 0x004D584D;  // "MXM\0"
constexpr uint32_t kModuleHeaderBytes = 0x2750;
constexpr uint32_t kInstrumentRecordBytes = 0x100;
constexpr uint32_t kSampleHeaderBytes = 16;

enum : uint16_t {
    kModuleLinearPitch = 0x1,  // clear: period mode
    kModuleKeepPanning = 0x2,  // a note with an instrument keeps the channel panning
    kModuleDeltaCoded = 0x4,   // sample data is stored as differences
};

enum : uint8_t {
    kSample16Bit = 0x04,
    kSampleLooped = 0x08,
    kSamplePingPong = 0x10,
    kSampleBackward = 0x20,  // the mixer's direction bit
};

// Byte offsets inside an InstrumentRecord.
enum : uint32_t {
    kInstSampleCount = 0x00,
    kInstKeyMap = 0x04,
    kInstFadeOut = 0x64,
    kInstVibWaveform = 0x66,
    kInstVibSweep = 0x67,
    kInstVibDepth = 0x68,
    kInstVibRate = 0x69,
    kInstVolumeEnvelope = 0x6A,  // last, sustain, loop start, loop end, 12 points
    kInstPanningEnvelope = 0x9E,
};

// Byte offsets inside a SampleHeader.
enum : uint32_t {
    kSampleLoopStart = 0x0,
    kSampleEnd = 0x4,
    kSampleFlags = 0x8,
    kSampleVolume = 0x9,
    kSamplePanning = 0xA,
    kSampleRelativePitch = 0xB,
    kSampleTableIndex = 0xD,
};

// An offset into the module image that names nothing (no instrument yet, no sample).
constexpr uint32_t kNoOffset = 0xFFFFFFFF;

// The player's copy of the module header; the three tables hold offsets into the
// module image, as the module stores them.
struct ModuleHeader {
    uint32_t magic;
    uint32_t order_count;
    uint32_t restart_order;
    uint32_t channel_count;
    uint32_t pattern_count;
    uint32_t instrument_count;
    uint8_t initial_speed;
    uint8_t initial_tempo;
    uint16_t flags;
    uint32_t sample_area_offset;
    uint32_t sample_count8;
    uint32_t sample_count16;
    int32_t pitch_min;
    int32_t pitch_max;
    uint8_t channel_panning[32];
    uint8_t order_list[256];
    uint32_t instrument_table[128];
    uint32_t pattern_table[256];
    uint32_t sample_table[2048];
};

// ---- player records -----------------------------------------------------------

struct ChannelRecord {
    // Voice fields: read and written by the mixer.
    uint8_t active;
    uint32_t sample_data;  // offset of the sample's first value, kNoOffset before the first note
    int32_t boundary;
    int32_t other_loop_point;
    uint8_t flags;
    int32_t start_request;
    uint16_t step;
    uint16_t mix_volume;
    uint8_t mix_panning;
    int32_t position;
    uint32_t fraction;

    // Sequencer fields.
    uint8_t volume;
    uint8_t tick_volume;
    uint8_t panning;
    uint8_t tick_panning;
    int32_t pitch;
    int32_t tick_pitch;
    uint8_t instrument_number;
    uint32_t instrument;  // offset of the instrument record, kNoOffset before the first
    int16_t relative_pitch;
    uint8_t key_on;
    uint16_t fade_level;
    uint8_t autovib_position;
    uint8_t autovib_sweep;
    uint32_t volume_envelope_point;
    uint16_t volume_envelope_tick;
    uint32_t panning_envelope_point;
    uint16_t panning_envelope_tick;
    uint8_t default_volume;
    uint8_t default_panning;
    uint8_t tick_command;
    uint8_t volume_command;
    int32_t portamento_target;
    int32_t portamento_speed;
    uint8_t volume_slide_memory;
    uint8_t global_slide_memory;
    uint8_t volume_column_parameter;
    uint8_t panning_slide_memory;
    uint8_t fine_volume_up_memory;
    uint8_t fine_volume_down_memory;
    int32_t portamento_up_speed;
    int32_t portamento_down_speed;
    uint8_t fine_up_memory;
    uint8_t fine_down_memory;
    uint8_t extra_fine_up_memory;
    uint8_t extra_fine_down_memory;
    uint8_t vibrato_speed;
    uint8_t vibrato_position;
    uint8_t vibrato_waveform;
    uint8_t vibrato_depth;
    uint8_t tremolo_speed;
    uint8_t tremolo_position;
    uint8_t tremolo_waveform;
    uint8_t tremolo_depth;
    uint8_t loop_count;
    uint8_t loop_row;
    uint8_t arpeggio_phase;
    uint8_t arpeggio_offsets[3];
    uint8_t tick_parameter;
    uint8_t retrigger_counter;
    uint8_t retrigger_interval;
    uint8_t retrigger_action;
    uint8_t last_note;
    uint8_t sample_offset_memory;
    uint8_t glissando;
    uint8_t tremor_counter;
    uint8_t tremor_period;
    uint8_t tremor_on_time;
};

// A flag shared between the mixing thread and the main thread that a copy of
// the record takes by value, so that the player's record copies as a whole.
struct SharedFlag {
    std::atomic<uint8_t> value{0};
    SharedFlag() = default;
    SharedFlag(const SharedFlag& other) : value(other.value.load()) {}
    SharedFlag& operator=(const SharedFlag& other) {
        value.store(other.value.load());
        return *this;
    }
    uint8_t load() const { return value.load(); }
    void store(uint8_t v) { value.store(v); }
};

struct CurrentCell {
    uint8_t note;
    uint8_t instrument;
    uint8_t volume;  // the whole byte in TriggerNote, then only its low nibble
    uint8_t effect;
    uint8_t parameter;
};

struct PlayerState {
    uint8_t global_volume;
    uint8_t amplification;
    uint8_t tick_counter;
    uint8_t speed;
    uint8_t first_tick;
    uint32_t current_row;
    uint32_t row_data;  // offset of the next row's first byte
    uint32_t rows_in_pattern;
    uint32_t current_order;
    int32_t pending_order;
    uint32_t pending_row;
    uint8_t pattern_delay;
    CurrentCell cell;
    uint8_t delayed_start;
    uint32_t tempo;
    uint8_t tone_portamento;
    uint8_t key_off;
    ModuleHeader header;
    ChannelRecord channels[32];
    int8_t wave_tables[4][256];
    // Mixer fields.
    uint32_t frames_left;
    uint32_t tick_accumulator;  // 1/256 frame until the next tick
    uint8_t loaded;             // 0 after a load that failed (the sequencer never runs)
    const uint8_t* module_image;  // what the offsets above count from
    // Shared with the main thread.
    SharedFlag playing;
    SharedFlag rendering;  // set by the mixing thread around a pass that plays the song
};

// The address of an offset in the player's module image; null for kNoOffset.
inline const uint8_t* ModuleBytes(const PlayerState* state, uint32_t offset) {
    return offset == kNoOffset ? nullptr : state->module_image + offset;
}

// The one player: every player operation finds its state here.
extern PlayerState* Player;

// ---- loader --------------------------------------------------------------------

void ModuleLoad(PlayerState* state, uint8_t* module_image);
// Checks a module that did not come with the program: every offset, count and index
// that playback follows must stay inside the image_bytes of the image. False, with
// a short reason in *error, when it does not.
bool ModuleCheck(const uint8_t* module_image, size_t image_bytes, std::string* error);
// ModuleCheck then ModuleLoad; a refused module leaves the player loaded with
// nothing (silent), and the reason in *error.
bool ModuleLoadChecked(PlayerState* state, uint8_t* module_image, size_t image_bytes, std::string* error);
// A module file as the program holds its own module: copied to the start of the
// zero-filled module_image (image_bytes long), then checked and loaded there, so
// that values read behind the file's end are the image's zeros. Same result as
// ModuleLoadChecked; a file longer than the image is refused.
bool ModuleLoadFile(PlayerState* state, uint8_t* module_image, size_t image_bytes, const uint8_t* file,
                    size_t file_bytes, std::string* error);

// ---- mixer ------------------------------------------------------------------------

constexpr uint32_t kMixBufferFrames = 65536;
void PlayerRender(uint32_t frames, int32_t* out);
int32_t* MixChannels(uint32_t frames, int32_t* out);
// PlayerRender with every channel's sound apart: outs[c] (for each of the 32
// channels) receives `frames` stereo sums of channel c alone; they add up to
// PlayerRender's sums exactly (every channel's share is a whole number).
void PlayerRenderChannels(uint32_t frames, int32_t* const* outs);
// One pass of the song, rendered from PlayerPlay on with PlayerRenderPass.
struct SongPass {
    uint32_t rows;  // rows started so far
    bool wrapped;   // the song has begun again: the pass is complete
};
// PlayerRender for a render of one pass of the song: renders up to `frames`
// frames but stops before the tick that starts the song again, and then sets
// pass->wrapped. The song starts again at the first row at which the sequencer
// moves to an order that is not after the one it was in: past the last order to
// the restart order, or back by a jump or break (a pattern loop does not count);
// from there it only repeats itself. Returns the frames of the pass rendered;
// the player itself is then past that tick.
uint32_t PlayerRenderPass(uint32_t frames, int32_t* out, SongPass* pass);
// The length of a tick at a tempo, in 1/256 frame: 2.5 * 44100 / tempo frames.
uint32_t TickLength(uint32_t tempo);
// bytes / 2 sums limited to -32500..32500 and stored as 16-bit samples.
void ConvertToPcm16(const int32_t* source, void* destination, uint32_t bytes);
// The same, one sum at a time (the reference for ConvertToPcm16's vector loop).
void PlainConvertToPcm16(const int32_t* source, void* destination, uint32_t bytes);

// ---- sequencer -----------------------------------------------------------------------

void PlayerTick();
void TriggerNote(ChannelRecord* channel);
uint32_t PitchExp(int32_t value);
int32_t ClampPitch(int32_t value);
void BuildWaveTables(PlayerState* state);
// The pitch of note n (1..96) on a sample of relative pitch r, in the module's mode.
int32_t NotePitch(uint32_t note, int32_t relative_pitch);
extern const uint32_t PitchTableT0[16], PitchTableT1[16], PitchTableT2[16], PitchTableT3[16];

// ---- commands ---------------------------------------------------------------------------

using CommandHandler = void (*)(ChannelRecord* channel);
extern const CommandHandler CommandTable[136];

// ---- player control (no device) ------------------------------------------------------------

void PlayerPlay(int32_t order);
void PlayerStop();

// Little-endian reads from module bytes.
inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
