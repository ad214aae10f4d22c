// The module loader: the player's copy of the header and its offset tables, delta
// decoding of the sample data, and the checks that a module
// from outside the program must pass before it is played.
#include <cstring>
#include <vector>

#include "music/player.h"

PlayerState* Player = nullptr;

namespace {

// Everything zero, no channel with an instrument or a sample yet.
void ZeroPlayerState(PlayerState* state, const uint8_t* module_image) {
    *state = PlayerState{};
    state->module_image = module_image;
    for (ChannelRecord& ch : state->channels) ch.sample_data = ch.instrument = kNoOffset;
}

void DeltaDecode(uint8_t* module_image, const ModuleHeader& header) {
    uint8_t* p = module_image + header.sample_area_offset;
    uint8_t last8 = 0;
    for (uint32_t i = 0; i < header.sample_count8; ++i) {
        last8 = uint8_t(last8 + p[i]);
        p[i] = last8;
    }
    p += header.sample_count8;
    uint16_t last16 = 0;
    for (uint32_t i = 0; i < header.sample_count16; ++i) {
        last16 = uint16_t(last16 + ReadU16(p + 2 * i));
        p[2 * i] = uint8_t(last16);
        p[2 * i + 1] = uint8_t(last16 >> 8);
    }
}

}  // namespace

void ModuleLoad(PlayerState* state, uint8_t* module_image) {
    Player = state;
    ZeroPlayerState(state, module_image);
    state->amplification = 64;
    if (ReadU32(module_image) != kModuleMagic) return;

    ModuleHeader& h = state->header;
    const uint8_t* m = module_image;
    h.magic = ReadU32(m + 0x000);
    h.order_count = ReadU32(m + 0x004);
    h.restart_order = ReadU32(m + 0x008);
    h.channel_count = ReadU32(m + 0x00C);
    h.pattern_count = ReadU32(m + 0x010);
    h.instrument_count = ReadU32(m + 0x014);
    h.initial_speed = m[0x018];
    h.initial_tempo = m[0x019];
    h.flags = ReadU16(m + 0x01A);
    h.sample_area_offset = ReadU32(m + 0x01C);
    h.sample_count8 = ReadU32(m + 0x020);
    h.sample_count16 = ReadU32(m + 0x024);
    h.pitch_min = int32_t(ReadU32(m + 0x028));
    h.pitch_max = int32_t(ReadU32(m + 0x02C));
    std::memcpy(h.channel_panning, m + 0x030, 32);
    std::memcpy(h.order_list, m + 0x050, 256);
    for (int i = 0; i < 128; ++i) h.instrument_table[i] = ReadU32(m + 0x150 + 4 * i);
    for (int i = 0; i < 256; ++i) h.pattern_table[i] = ReadU32(m + 0x350 + 4 * i);
    for (int i = 0; i < 2048; ++i) h.sample_table[i] = ReadU32(m + 0x750 + 4 * i);

    if (h.flags & kModuleDeltaCoded) {
        // Cleared in the image itself, so that a second load does not decode twice.
        const uint16_t flags = uint16_t(h.flags & ~kModuleDeltaCoded);
        module_image[0x01A] = uint8_t(flags);
        module_image[0x01B] = uint8_t(flags >> 8);
        DeltaDecode(module_image, h);
    }
    BuildWaveTables(state);
    state->loaded = 1;
    state->playing.store(0);
}

namespace {

// Walks one row as the sequencer reads it; null on success.
const char* CheckRow(const uint8_t* image, size_t size, size_t* at, uint32_t channels) {
    int last_channel = -1;
    for (;;) {
        if (*at >= size) return "pattern data runs past the end of the module image";
        const uint8_t flag = image[(*at)++];
        if (flag == 0) return nullptr;
        const int channel = flag & 31;
        if (uint32_t(channel) >= channels) return "pattern entry names a channel the module does not have";
        if (channel <= last_channel) return "pattern entries are not in ascending channel order";
        last_channel = channel;
        size_t fields = ((flag & 0x20) ? 2 : 0) + ((flag & 0x40) ? 1 : 0) + ((flag & 0x80) ? 2 : 0);
        if (size - *at < fields) return "pattern data runs past the end of the module image";
        if (flag & 0x20) {
            const uint8_t note = image[*at];
            if (note > 97) return "pattern note above 97";
        }
        *at += fields;
    }
}

const char* CheckEnvelope(const uint8_t* envelope) {
    const uint8_t last = envelope[0], loop_start = envelope[2], loop_end = envelope[3];
    if (last > 11) return "envelope has more than 12 points";
    if (loop_end <= last && loop_start > last) return "envelope loop starts past its last point";
    return nullptr;
}

// Everything behind the header, on the bytes as the player reads them (after
// any delta decoding).
const char* CheckBody(const uint8_t* image, size_t size);

}  // namespace

namespace {

// The first thing that makes a module unplayable, or null.
const char* ModuleRefusal(const uint8_t* image, size_t size) {
    if (size < 4 || ReadU32(image) != kModuleMagic) return "not a module (magic \"MXM\" missing)";
    if (size < kModuleHeaderBytes) return "module header is truncated";
    const uint32_t orders = ReadU32(image + 0x004), restart = ReadU32(image + 0x008);
    const uint32_t channels = ReadU32(image + 0x00C), instruments = ReadU32(image + 0x014);
    const uint16_t flags = ReadU16(image + 0x01A);
    if (orders == 0 || orders > 256) return "number of orders must be 1..256";
    if (restart >= orders) return "restart order past the last order";
    if (channels == 0 || channels > 32) return "number of channels must be 1..32";
    if (instruments > 128) return "more than 128 instruments";
    if (image[0x019] == 0) return "initial tempo is 0";
    if (!(flags & kModuleDeltaCoded)) return CheckBody(image, size);
    // The loader decodes the sample data in place after copying the header: check
    // the decoded bytes, and keep the header out of the decoded area.
    const uint64_t area = ReadU32(image + 0x01C);
    const uint64_t bytes = uint64_t(ReadU32(image + 0x020)) + 2 * uint64_t(ReadU32(image + 0x024));
    if (area > size || bytes > size - area) return "delta-coded sample data runs past the end of the module image";
    if (area < kModuleHeaderBytes && bytes > 0) return "delta-coded sample data overlaps the module header";
    std::vector<uint8_t> decoded(image, image + size);
    ModuleHeader header{};
    header.sample_area_offset = uint32_t(area);
    header.sample_count8 = ReadU32(image + 0x020);
    header.sample_count16 = ReadU32(image + 0x024);
    DeltaDecode(decoded.data(), header);
    return CheckBody(decoded.data(), size);
}

}  // namespace

bool ModuleCheck(const uint8_t* image, size_t size, std::string* error) {
    const char* reason = ModuleRefusal(image, size);
    if (reason) *error = reason;
    return reason == nullptr;
}

namespace {

const char* CheckBody(const uint8_t* image, size_t size) {
    const uint32_t orders = ReadU32(image + 0x004);
    const uint32_t channels = ReadU32(image + 0x00C), instruments = ReadU32(image + 0x014);
    // Every pattern the order list plays.
    bool pattern_checked[256] = {};
    for (uint32_t o = 0; o < orders; ++o) {
        const uint8_t pattern = image[0x050 + o];
        if (pattern_checked[pattern]) continue;
        pattern_checked[pattern] = true;
        size_t at = ReadU32(image + 0x350 + 4 * pattern);
        if (at > size || size - at < 4) return "pattern offset outside the module image";
        const uint32_t rows = ReadU32(image + at);
        at += 4;
        if (rows == 0) return "pattern without rows";
        for (uint32_t r = 0; r < rows; ++r)
            if (const char* reason = CheckRow(image, size, &at, channels)) return reason;
    }
    // Every instrument a pattern can name, with all its samples.
    for (uint32_t i = 0; i < instruments; ++i) {
        const size_t at = ReadU32(image + 0x150 + 4 * i);
        if (at > size || size - at < kInstrumentRecordBytes) return "instrument offset outside the module image";
        const uint8_t* record = image + at;
        const uint64_t samples = ReadU32(record + kInstSampleCount);
        if (samples * kSampleHeaderBytes > size - at - kInstrumentRecordBytes)
            return "instrument's sample headers run past the end of the module image";
        if (record[kInstVibWaveform] > 3) return "auto-vibrato waveform above 3";
        if (const char* reason = CheckEnvelope(record + kInstVolumeEnvelope)) return reason;
        if (const char* reason = CheckEnvelope(record + kInstPanningEnvelope)) return reason;
        for (uint64_t s = 0; s < samples; ++s) {
            const uint8_t* header = record + kInstrumentRecordBytes + s * kSampleHeaderBytes;
            const uint32_t index = ReadU16(header + kSampleTableIndex);
            if (index >= 2048) return "sample table index above 2047";
            // A note start copies the flags; a sample that starts out moving
            // backward would leave its loop on the wrong side.
            if (header[kSampleFlags] & kSampleBackward) return "sample flags carry the mixer's direction bit";
            const uint64_t start = ReadU32(image + 0x750 + 4 * index);
            const uint64_t end = ReadU32(header + kSampleEnd);
            const uint64_t width = (header[kSampleFlags] & kSample16Bit) ? 2 : 1;
            // Interpolation reads one value behind the end, and a reflection that
            // lands exactly on the end reads one more.
            if (start > size || (end + 2) * width > size - start) return "sample data runs past the end of the module image";
            if (end > 0x7FFFFFFF || ReadU32(header + kSampleLoopStart) > 0x7FFFFFFF)
                return "sample loop points out of range";
        }
    }
    return nullptr;
}

}  // namespace

namespace {

// What a refused module leaves: the player's state as after a load without a module.
bool Refuse(PlayerState* state, const char* reason, std::string* error) {
    Player = state;
    ZeroPlayerState(state, nullptr);
    state->amplification = 64;
    if (reason) *error = reason;
    return false;
}

}  // namespace

bool ModuleLoadChecked(PlayerState* state, uint8_t* module_image, size_t image_bytes, std::string* error) {
    if (const char* reason = ModuleRefusal(module_image, image_bytes)) return Refuse(state, reason, error);
    ModuleLoad(state, module_image);
    return true;
}

bool ModuleLoadFile(PlayerState* state, uint8_t* module_image, size_t image_bytes, const uint8_t* file,
                    size_t file_bytes, std::string* error) {
    if (file_bytes > image_bytes) return Refuse(state, "module is larger than the module image", error);
    std::memcpy(module_image, file, file_bytes);
    return ModuleLoadChecked(state, module_image, image_bytes, error);
}
