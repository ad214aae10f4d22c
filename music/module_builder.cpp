// Module writer: header and tables, instruments with their sample headers,
// packed patterns, then the sample data area (8-bit run, then 16-bit run).
#include "music/module_builder.h"

#include <algorithm>
#include <stdexcept>

#include "music/player.h"

// Searches the row's entries for the channel and appends a default entry only when none matches.
// So each channel has at most one entry per row, and the setters below merge their fields into it.
// rows.at throws std::out_of_range for a row past the row count. Appending to a row can invalidate
// references returned earlier for that row.
BuilderEntry& BuilderPattern::At(uint32_t row, uint8_t channel) {
    for (BuilderEntry& e : rows.at(row))
        if (e.channel == channel) return e;
    rows.at(row).push_back(BuilderEntry{});
    rows[row].back().channel = channel;
    return rows[row].back();
}

// A second Note on the same row and channel overwrites both note and instrument and leaves that
// entry's volume and effect as they were.
void BuilderPattern::Note(uint32_t row, uint8_t channel, uint8_t note, uint8_t instrument) {
    BuilderEntry& e = At(row, channel);
    e.has_note = true;
    e.note = note;
    e.instrument = instrument;
}

void BuilderPattern::Volume(uint32_t row, uint8_t channel, uint8_t volume_byte) {
    BuilderEntry& e = At(row, channel);
    e.has_volume = true;
    e.volume = volume_byte;
}

void BuilderPattern::Effect(uint32_t row, uint8_t channel, uint8_t effect, uint8_t parameter) {
    BuilderEntry& e = At(row, channel);
    e.has_effect = true;
    e.effect = effect;
    e.parameter = parameter;
}

namespace {

// The writes are little-endian at a fixed position, and operator[] does not grow the vector, so
// the caller must have sized it already. Put16 keeps only the low 16 bits of v.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The first byte holds the point count minus one, which is what the loader's limit of 11 checks.
// Points follow as (ticks, value) pairs of 16 bits each, so 12 points take 4 + 48 = 52 bytes,
// exactly the gap 0x9E - 0x6A between the two envelopes.
void PutEnvelope(std::vector<uint8_t>& b, size_t at, const BuilderEnvelope& env) {
    if (env.points.empty() || env.points.size() > 12) throw std::invalid_argument("envelope needs 1..12 points");
    b[at] = uint8_t(env.points.size() - 1);
    b[at + 1] = env.sustain;
    b[at + 2] = env.loop_start;
    b[at + 3] = env.loop_end;
    for (size_t i = 0; i < env.points.size(); ++i) {
        Put16(b, at + 4 + 4 * i, env.points[i].first);
        Put16(b, at + 6 + 4 * i, env.points[i].second);
    }
}

}  // namespace

std::vector<uint8_t> BuildModule(const ModuleDescription& d, bool samples_in_place,
                                 std::vector<int8_t>* external_samples) {
    // The header is zero-filled at full size, so unused order slots and table entries read as
    // zero. Its three tables are filled as records are appended: instrument offsets at 0x150,
    // pattern offsets at 0x350 and sample data offsets at 0x750.
    std::vector<uint8_t> b(kModuleHeaderBytes, 0);
    Put32(b, 0x000, kModuleMagic);
    Put32(b, 0x004, uint32_t(d.orders.size()));
    Put32(b, 0x008, d.restart_order);
    Put32(b, 0x00C, d.channels);
    Put32(b, 0x010, uint32_t(d.patterns.size()));
    Put32(b, 0x014, uint32_t(d.instruments.size()));
    b[0x018] = d.speed;
    b[0x019] = d.tempo;
    // The delta bit is set from delta_coded even when the caller's flags lack it, so the loader
    // decodes exactly the data encoded below.
    Put16(b, 0x01A, d.flags | (d.delta_coded ? kModuleDeltaCoded : 0));
    Put32(b, 0x028, uint32_t(d.pitch_min));
    Put32(b, 0x02C, uint32_t(d.pitch_max));
    for (int c = 0; c < 32; ++c) b[0x030 + c] = d.panning[c];
    // The limits are the table sizes: 256 order bytes from 0x050, 128 instrument offsets and 256
    // pattern offsets.
    if (d.orders.size() > 256 || d.instruments.size() > 128 || d.patterns.size() > 256)
        throw std::invalid_argument("too many orders, instruments or patterns");
    for (size_t o = 0; o < d.orders.size(); ++o) b[0x050 + o] = d.orders[o];

    // Sample data positions: every 8-bit sample in the 8-bit run, then the 16-bit run.
    struct Placed {
        const BuilderSample* sample;
        uint32_t table_index;
        uint32_t offset;  // within the sample data area, in bytes
    };
    std::vector<Placed> placed;
    // bytes8 counts bytes, while count16 counts 16-bit values, so a wide sample's offset is bytes8
    // + 2 * count16. For example, 8-bit samples of 10 and 5 values and a wide one of 3 give
    // offsets 0, 10 and 15 and an area of 21 bytes. Table indices follow this order, so every
    // 8-bit sample gets a lower index than every 16-bit one.
    uint32_t bytes8 = 0, count16 = 0;
    for (const BuilderInstrument& inst : d.instruments)
        for (const BuilderSample& s : inst.samples)
            if (!s.wide) {
                placed.push_back({&s, uint32_t(placed.size()), bytes8});
                bytes8 += uint32_t(s.values.size());
            }
    for (const BuilderInstrument& inst : d.instruments)
        for (const BuilderSample& s : inst.samples)
            if (s.wide) {
                placed.push_back({&s, uint32_t(placed.size()), bytes8 + 2 * count16});
                count16 += uint32_t(s.values.size());
            }
    if (placed.size() > 2048) throw std::invalid_argument("more than 2048 samples");
    // external_samples holds int8_t values, so only the 8-bit run can be handed back that way.
    if (!samples_in_place && count16 > 0) throw std::invalid_argument("16-bit samples must be in place");
    // Samples are matched by address into d, so the description must not change while BuildModule
    // runs.
    auto find = [&](const BuilderSample* s) {
        return *std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.sample == s; });
    };

    // Instruments.
    for (size_t i = 0; i < d.instruments.size(); ++i) {
        const BuilderInstrument& inst = d.instruments[i];
        // Each instrument record is appended at the current end and followed directly by its
        // sample headers.
        const size_t at = b.size();
        Put32(b, 0x150 + 4 * i, uint32_t(at));
        b.resize(at + kInstrumentRecordBytes + kSampleHeaderBytes * inst.samples.size(), 0);
        Put32(b, at + kInstSampleCount, uint32_t(inst.samples.size()));
        for (int k = 0; k < 96; ++k) b[at + kInstKeyMap + k] = inst.key_map[k];
        Put16(b, at + kInstFadeOut, inst.fade_out);
        b[at + kInstVibWaveform] = inst.vibrato_waveform;
        b[at + kInstVibSweep] = inst.vibrato_sweep;
        b[at + kInstVibDepth] = inst.vibrato_depth;
        b[at + kInstVibRate] = inst.vibrato_rate;
        PutEnvelope(b, at + kInstVolumeEnvelope, inst.volume_envelope);
        PutEnvelope(b, at + kInstPanningEnvelope, inst.panning_envelope);
        for (size_t s = 0; s < inst.samples.size(); ++s) {
            const BuilderSample& sample = inst.samples[s];
            const size_t h = at + kInstrumentRecordBytes + kSampleHeaderBytes * s;
            Put32(b, h + kSampleLoopStart, sample.loop_start);
            // An end of 0 stands for the whole sample, and the end counts values, not bytes.
            Put32(b, h + kSampleEnd, sample.end ? sample.end : uint32_t(sample.values.size()));
            b[h + kSampleFlags] = uint8_t(sample.loop_flags | (sample.wide ? kSample16Bit : 0));
            b[h + kSampleVolume] = sample.volume;
            b[h + kSamplePanning] = sample.panning;
            Put16(b, h + kSampleRelativePitch, uint16_t(sample.relative_pitch));
            // The header stores the sample's table index rather than its data offset; that table
            // entry is written once the area's position is known.
            Put16(b, h + kSampleTableIndex, find(&sample).table_index);
        }
    }

    // Patterns.
    for (size_t p = 0; p < d.patterns.size(); ++p) {
        const BuilderPattern& pattern = d.patterns[p];
        // Each pattern is stored as a 32-bit row count, followed by every row as its entries and a
        // closing zero byte.
        Put32(b, 0x350 + 4 * p, uint32_t(b.size()));
        b.resize(b.size() + 4);
        Put32(b, b.size() - 4, uint32_t(pattern.rows.size()));
        // The row is copied so that sorting leaves the description untouched. The loader's check
        // refuses entries that are not in ascending channel order.
        for (std::vector<BuilderEntry> row : pattern.rows) {
            std::sort(row.begin(), row.end(),
                      [](const BuilderEntry& x, const BuilderEntry& y) { return x.channel < y.channel; });
            for (const BuilderEntry& e : row) {
                // The channel takes the low five bits, and bits 0x20, 0x40 and 0x80 announce note
                // and instrument, volume, and effect, whose bytes follow in that order.
                b.push_back(uint8_t((e.channel & 31) | (e.has_note ? 0x20 : 0) | (e.has_volume ? 0x40 : 0) |
                                    (e.has_effect ? 0x80 : 0)));
                if (e.has_note) b.push_back(e.note), b.push_back(e.instrument);
                if (e.has_volume) b.push_back(e.volume);
                if (e.has_effect) b.push_back(e.effect), b.push_back(e.parameter);
            }
            b.push_back(0);
        }
    }

    // Sample data area.
    const uint32_t area = uint32_t(b.size());
    // The area starts right after the last pattern. With samples kept outside, the returned bytes
    // end exactly here.
    Put32(b, 0x01C, area);
    Put32(b, 0x020, bytes8);
    Put32(b, 0x024, count16);
    for (const Placed& p : placed) Put32(b, 0x750 + 4 * p.table_index, area + p.offset);
    std::vector<uint8_t> data(bytes8 + 2 * count16, 0);
    for (const Placed& p : placed)
        for (size_t v = 0; v < p.sample->values.size(); ++v) {
            // 8-bit values keep only their low byte, so -1 is stored as 0xFF.
            const int16_t value = p.sample->values[v];
            if (p.sample->wide)
                Put16(data, p.offset + 2 * v, uint16_t(value));
            else
                data[p.offset + v] = uint8_t(value);
        }
    // Each value becomes its difference from the previous one in the same run, and each run starts
    // from 0. With 8-bit values 5, 7, 6 the stored bytes are 5, 2, 0xFF. Wrapping modulo 256 or
    // 65536 lets the loader's running sum restore them exactly.
    if (d.delta_coded) {
        uint8_t last8 = 0;
        for (uint32_t i = 0; i < bytes8; ++i) {
            // The value is saved before it is overwritten, because the next difference needs it.
            const uint8_t v = data[i];
            data[i] = uint8_t(v - last8);
            last8 = v;
        }
        uint16_t last16 = 0;
        for (uint32_t i = 0; i < count16; ++i) {
            const uint16_t v = uint16_t(data[bytes8 + 2 * i] | data[bytes8 + 2 * i + 1] << 8);
            Put16(data, bytes8 + 2 * i, uint16_t(v - last16));
            last16 = v;
        }
    }
    if (samples_in_place) {
        b.insert(b.end(), data.begin(), data.end());
        // Four zero bytes are two 16-bit values, the (end + 2) * width room the loader's check
        // requires behind the last sample.
        b.resize(b.size() + 4, 0);  // the values read behind the last sample's end
    } else if (external_samples) {
        // When external_samples is null, the sample data is dropped, and only the header's offsets
        // and lengths describe it.
        external_samples->assign(data.begin(), data.end());
    }
    return b;
}
