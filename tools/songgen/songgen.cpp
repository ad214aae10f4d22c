// songgen: builds the program's module and its compressed sample stream from the
// readable song text next to this file.
//   songgen [--help] [--quiet] SONG.txt OUTDIR  -> OUTDIR/module.mxm, OUTDIR/samples.sbs
// The instruments are synthesised (instruments.cpp), the song text is compiled
// (song_text.cpp), the samples are encoded into the subband stream and the module
// is written without them: its sample data area is its last stored byte, the
// first sample's first value, and the decoded samples are appended behind it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/wav_stream.h"
#include "music/module_builder.h"
#include "music/player.h"
#include "music/sample_decoder.h"
#include "music/sound_output.h"
#include "music/subband_encoder.h"
#include "timeline/timeline.h"
#include "tools/songgen/instruments.h"
#include "tools/songgen/song_text.h"

namespace {

// Silence after each sample in the stream, so that the coding of one sample's
// attack does not ring into the end of the one before. An instrument's `gap`
// lengthens it: that moves the samples after it against the coder's blocks,
// which changes how well their steady tones fit its steps.
constexpr size_t kGap = 256;
size_t GapAfter(const Params& p) { return size_t(Num(p, "gap", double(kGap))); }

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: songgen [--help] [--quiet] [--cues FILE] [--image FILE] SONG.txt OUTDIR\n"
                 "  writes OUTDIR/module.mxm (the module without samples) and OUTDIR/samples.sbs,\n"
                 "  and prints the instruments' coding SNR and the cue hits (unless --quiet)\n"
                 "  --cues FILE   also writes the cue hits: first the lines '# heard-lag MS' and\n"
                 "                '# first-scene-time MS', '# black-from MS', '# song-end-clock MS'\n"
                 "                (the program's timeline), then\n"
                 "                one a line: table, cue ms (SceneTime, when it is heard), song ms\n"
                 "                of the tick it is mixed on, order, row, tick, channel, instrument\n"
                 "  --image FILE  also writes the module with its decoded samples appended\n"
                 "                (what the program plays; modrender renders it without --stream)\n");
}

struct Placed {
    KitSample kit;
    size_t first = 0;  // index of its value 0 in the sample data area
    int64_t shift = 0;  // how far its start moved from where it was laid out
    bool reserved = false;
};

uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Where the decoded loop wraps, the values behind the loop end should continue
// the values at the loop start: the loop keeps its length (a whole number of the
// source's periods) and moves to the place where the decoded ends match best.
void FitLoop(Placed& s, const std::vector<int8_t>& area) {
    if (!s.kit.looped) return;
    const int64_t length = int64_t(s.kit.end) - int64_t(s.kit.loop_start);
    const int64_t last = int64_t(s.kit.values.size()) - s.shift - length - 4;
    const int8_t* d = area.data() + s.first;
    double best = -1;
    for (int64_t start = s.kit.periodic_from; start <= last; ++start) {
        double cost = 0;
        for (int64_t t = -3; t <= 3; ++t) {
            if (start + t < 0) continue;
            const double diff = double(d[start + length + t]) - double(d[start + t]);
            cost += diff * diff * (t == 0 ? 4 : 1);
        }
        if (best < 0 || cost < best) {
            best = cost;
            s.kit.loop_start = uint32_t(start);
            s.kit.end = uint32_t(start + length);
        }
    }
}


// Decodes a stream into the sample data area: value 0 is the module's stored
// zero, the rest come from the stream.
std::vector<int8_t> DecodeArea(const std::vector<uint8_t>& stream, size_t values) {
    uint32_t kept = 0;
    if (SubbandStreamSize(stream.data(), stream.size(), &kept) != stream.size() || kept + 1 < values)
        throw std::runtime_error("the encoder gave a stream that does not decode to the samples");
    std::vector<uint8_t> bytes(kept);
    SampleDecoder(stream.data(), bytes.data());
    std::vector<int8_t> decoded(values);
    for (size_t n = 1; n < values; ++n) decoded[n] = int8_t(bytes[n - 1]);
    return decoded;
}


// The coding leaves small values where the synthesis had zeros, and a note that
// starts (or a one-shot that stops) on one of them jumps. The start moves, by a
// few values into the silence before the sample or into its rise, to the
// decoded value nearest 0 whose next value is small too; a one-shot's end moves
// the same way. The module's sample table follows the start.
void SettleEnds(Placed& s, const std::vector<int8_t>& decoded) {
    auto cost = [&](int64_t at) {
        return 4.0 * std::abs(int(decoded[size_t(at)])) + 2.0 * std::abs(int(decoded[size_t(at + 1)])) +
               std::abs(int(decoded[size_t(at + 2)])) + std::abs(int(decoded[size_t(at + 3)]));
    };
    const int64_t first = int64_t(s.first);
    int64_t best = first;
    for (int64_t at = first - 96; at <= first + 16; ++at)
        if (cost(at) + double(std::llabs(at - first)) / 16 < cost(best) + double(std::llabs(best - first)) / 16) best = at;
    s.shift = best - first;
    s.first = size_t(best);
    s.kit.end = uint32_t(int64_t(s.kit.end) - s.shift);
    if (s.kit.looped) {
        s.kit.loop_start = uint32_t(int64_t(s.kit.loop_start) - s.shift);
        s.kit.periodic_from = uint32_t(std::max<int64_t>(0, int64_t(s.kit.periodic_from) - s.shift));
        return;
    }
    // The last value played is the one before the end.
    int64_t end = s.kit.end;
    for (int64_t e = int64_t(s.kit.end) - 24; e <= int64_t(s.kit.end) + 8; ++e)
        if (std::abs(int(decoded[s.first + size_t(e) - 1])) < std::abs(int(decoded[s.first + size_t(end) - 1]))) end = e;
    s.kit.end = uint32_t(end);
}

int Main(int argc, char** argv) {
    bool quiet = false;
    const char* cue_list = nullptr;
    const char* image_path = nullptr;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
            continue;
        }
        if (std::strcmp(argv[i], "--cues") == 0 && i + 1 < argc) {
            cue_list = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--image") == 0 && i + 1 < argc) {
            image_path = argv[++i];
            continue;
        }
        if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "songgen: unknown option %s\n", argv[i]);
            Usage(stderr);
            return 2;
        }
        args.push_back(argv[i]);
    }
    if (args.size() != 2) {
        Usage(stderr);
        return 2;
    }
    const std::filesystem::path dir = args[1];
    const std::string module_path = (dir / "module.mxm").string(), stream_path = (dir / "samples.sbs").string();
    std::vector<std::string> outputs = {module_path, stream_path};
    if (cue_list) outputs.push_back(cue_list);
    if (image_path) outputs.push_back(image_path);
    std::string clash;
    if (!OutputClash({args[0]}, outputs, &clash)) {
        std::fprintf(stderr, "songgen: %s\n", clash.c_str());
        return 2;
    }
    std::string text, error;
    if (!ReadWholeFile(args[0], kMostSongTextBytes, &text, &error, "the 1 MB a song text may have")) {
        std::fprintf(stderr, "songgen: %s\n", error.c_str());
        return 1;
    }
    try {
        std::istringstream file(text);
        const double heard_lag = kHeardLagMs;  // mixed at song time s, heard at SceneTime s + 71.52
        CompiledSong song = CompileSong(file, heard_lag);
        ModuleDescription& d = song.module;

        // Synthesis and layout: the samples one after another, each followed by a gap.
        std::vector<Placed> placed(song.instruments.size());
        std::vector<int8_t> area;
        for (size_t i = 0; i < song.instruments.size(); ++i) {
            const SongInstrument& si = song.instruments[i];
            Placed& p = placed[i];
            if (si.kind == "reserved") {
                p.reserved = true;
                continue;
            }
            try {
                p.kit = SynthesiseInstrument(si.kind, si.params);
            } catch (const std::runtime_error& e) {
                throw std::runtime_error("line " + std::to_string(si.line) + ": " + e.what());
            }
            p.first = area.size();
            area.insert(area.end(), p.kit.values.begin(), p.kit.values.end());
            area.resize(area.size() + GapAfter(si.params), 0);
            if (area.size() > kModuleImageBytes)
                throw std::runtime_error("line " + std::to_string(si.line) + ": the samples so far (" +
                                         std::to_string(area.size()) + " values) do not fit the " +
                                         std::to_string(kModuleImageBytes) + "-byte module image");
        }
        if (area.empty() || area[0] != 0) throw std::runtime_error("the first sample must start with the value 0");

        // The stream holds every value but the first, which the module stores.
        const std::vector<uint8_t> stream = EncodeSubbandStream(std::vector<int8_t>(area.begin() + 1, area.end()));
        const std::vector<int8_t> decoded = DecodeArea(stream, area.size());
        uint32_t kept = 0;  // the values the program decodes behind the module
        SubbandStreamSize(stream.data(), stream.size(), &kept);

        if (!quiet) std::fprintf(stderr, "instrument  kind      values  loop          SNR dB  seam     DC\n");
        for (size_t i = 0; i < placed.size(); ++i) {
            Placed& p = placed[i];
            if (p.reserved) {
                if (!quiet) std::fprintf(stderr, "%10zu  %-8s  16-bit ping-pong, never played\n", i + 1, "reserved");
                continue;
            }
            if (i > 0) SettleEnds(p, decoded);
            FitLoop(p, decoded);
            double signal = 0, noise = 0, sum = 0;
            for (uint32_t n = 0; n < p.kit.end; ++n) {
                const double x = area[p.first + n], e = x - decoded[p.first + n];
                signal += x * x, noise += e * e;
                if (n >= p.kit.loop_start) sum += decoded[p.first + n];
            }
            // The DC offset of what plays on: the loop, or the whole of a one-shot.
            const double dc = sum / double(p.kit.end - (p.kit.looped ? p.kit.loop_start : 0));
            const double snr = 10 * std::log10(signal / std::fmax(noise, 1e-9));
            const int seam = p.kit.looped ? std::abs(int(decoded[p.first + p.kit.end]) -
                                                     int(decoded[p.first + p.kit.loop_start]))
                                          : 0;
            if (!quiet) {
                char loop[32] = "-";
                if (p.kit.looped) std::snprintf(loop, sizeof loop, "%u..%u", p.kit.loop_start, p.kit.end);
                std::fprintf(stderr, "%10zu  %-8s  %6u  %-12s  %6.1f  %4d  %5.2f", i + 1,
                             song.instruments[i].kind.c_str(), p.kit.end, loop, snr, seam, dc);
                if (p.kit.tonal && snr < kTonalSnrDb) std::fprintf(stderr, "  (below %.0f dB)", kTonalSnrDb);
                std::fprintf(stderr, "\n");
            }
        }

        // The module, with the samples' final loop points.
        for (size_t i = 0; i < placed.size(); ++i) {
            BuilderSample s;
            const Params& prm = song.instruments[i].params;
            s.volume = uint8_t(Num(prm, "volume", 64));
            s.panning = uint8_t(Num(prm, "pan", 128));
            if (!placed[i].reserved) {
                const KitSample& k = placed[i].kit;
                s.values.assign(k.values.begin(), k.values.end());
                s.values.resize(s.values.size() + GapAfter(prm), 0);
                s.end = k.end;
                s.loop_start = k.looped ? k.loop_start : 0;
                s.loop_flags = k.looped ? kSampleLooped : 0;
                s.relative_pitch = k.relative_pitch;
            }
            d.instruments[i].samples = {s};
        }
        std::vector<int8_t> laid_out;
        std::vector<uint8_t> module = BuildModule(d, false, &laid_out);
        if (laid_out != area) throw std::runtime_error("the module lays out its samples differently");
        module.push_back(0);  // the sample data area's first value
        // The program decodes the samples behind the module in its module image.
        if (module.size() + kept > kModuleImageBytes)
            throw std::runtime_error("the module (" + std::to_string(module.size()) + " bytes) and its " +
                                     std::to_string(area.size()) + " sample values do not fit the " +
                                     std::to_string(kModuleImageBytes) + "-byte module image");
        // The reserved instruments: a 16-bit ping-pong sample over the module's
        // first bytes (its sample table entry is 0), at volume 0.
        for (size_t i = 0; i < placed.size(); ++i) {
            if (!placed[i].reserved) continue;
            const size_t header = Read32(module, 0x150 + 4 * i) + kInstrumentRecordBytes;
            Put32(module, header + kSampleLoopStart, 0);
            Put32(module, header + kSampleEnd, 32);
            module[header + kSampleFlags] = kSample16Bit | kSampleLooped | kSamplePingPong;
            module[header + kSampleVolume] = 0;
            const uint32_t index = module[header + kSampleTableIndex] | module[header + kSampleTableIndex + 1] << 8;
            Put32(module, 0x750 + 4 * index, 0);
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            if (placed[i].reserved || placed[i].shift == 0) continue;
            const size_t header = Read32(module, 0x150 + 4 * i) + kInstrumentRecordBytes;
            const uint32_t index = module[header + kSampleTableIndex] | module[header + kSampleTableIndex + 1] << 8;
            Put32(module, 0x750 + 4 * index, uint32_t(int64_t(Read32(module, 0x750 + 4 * index)) + placed[i].shift));
        }

        if (!quiet) {
            double worst = 0;
            for (const CueHit& h : song.hits)
                worst = std::fmax(worst, std::fabs(double(h.placed_ms) + heard_lag - double(h.time_ms)));
            std::fprintf(stderr, "cue hits: %zu, mixed %.2f ms ahead, each heard within %.1f ms of its cue\n",
                         song.hits.size(), heard_lag, worst);
            std::fprintf(stderr, "one pass: %.2f s\n", song.pass_ms / 1000.0);
        }
        // The outputs are replaced together, or none of them.
        OutputSet files;
        if (cue_list) {
            char head[64];
            std::snprintf(head, sizeof head, "# heard-lag %.3f\n", heard_lag);
            std::string lines = head;
            // The moments of the program's timeline that the listening checks need.
            lines += "# first-scene-time " + std::to_string(kFirstSceneTime) + "\n";
            lines += "# black-from " + std::to_string(kBlackFrom) + "\n";
            lines += "# song-end-clock " + std::to_string(kSongEndClock) + "\n";
            for (const CueHit& h : song.hits)
                lines += h.table + " " + std::to_string(h.time_ms) + " " + std::to_string(h.placed_ms) + " " +
                         std::to_string(h.order) + " " + std::to_string(h.row) + " " + std::to_string(h.tick) + " " +
                         std::to_string(h.channel) + " " + std::to_string(h.instrument) + "\n";
            files.Add(cue_list, std::vector<uint8_t>(lines.begin(), lines.end()));
        }
        files.Add(module_path, module);
        files.Add(stream_path, stream);
        if (image_path) {
            std::vector<uint8_t> image = module;  // its last byte is the first sample value
            for (size_t n = 1; n < decoded.size(); ++n) image.push_back(uint8_t(decoded[n]));
            files.Add(image_path, image);
        }
        if (!OutputSetCommit(files, &error)) {
            std::fprintf(stderr, "songgen: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr, "songgen: module %zu bytes, %zu sample values, stream %zu bytes (%u blocks)\n",
                     module.size(), area.size(), stream.size(), Read32(std::vector<uint8_t>(stream.begin(), stream.begin() + 4), 0));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "songgen: %s: %s\n", args[0], e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return RunTool("songgen", Main, argc, argv); }
