// modrender: renders a module to a 44100 Hz 16-bit stereo WAV file, offline and
// deterministically, with the player the program uses.
//   modrender [--seconds S] --builtin OUT.wav
//   modrender [--seconds S] [--stream STREAM] MODULE OUT.wav
// --builtin renders the song the program carries, its module image built by the
// program's own start-up code. MODULE alone is a complete module (samples in
// place); with --stream it is a stored module whose samples come from the
// subband stream STREAM, decoded and appended behind it. Either way the module
// sits at the start of a zero-filled 1 MB module image, as in the program.
// Without --seconds one pass of the song is rendered: up to the row at which it
// wraps from its last order back to its restart order.
//   modrender [--seconds S] [--separation PCT] --stems DIR [--channels] (--builtin | [--stream STREAM] MODULE)
// --stems writes DIR/mix.wav and one WAV per instrument (instrument-NN.wav, the
// sound of every voice that plays one of its samples), or with --channels one
// per channel (channel-NN.wav); the stems add up to the mix sample for sample
// while the mix does not reach the output's limit. --separation narrows the
// stereo image of every channel before they are added up (100, the default, as
// mixed; 0 mono).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/stop_signals.h"
#include "files/wav_stream.h"
#include "music/player.h"
#include "music/sample_decoder.h"
#include "music/sound_output.h"
#include "platform/os.h"

namespace {

// The longest render a WAV file holds, in whole seconds (6.7 hours).
constexpr double kMaxSeconds = double(kWavMaxFrames / kWavRate);
constexpr double kSongPassLimitSeconds = 1200;  // a song that never wraps stops here
// Frames per PlayerRender call at most (128 KiB of sums); the mixer works tick by
// tick inside it.
constexpr uint32_t kPieceFrames = 16384;
// Progress: shown once a render has taken this long, then refreshed in place on a
// terminal, or as a line now and then when stderr is not one.
constexpr double kProgressAfterSeconds = 2;
constexpr double kProgressTerminalSeconds = 0.25;
constexpr double kProgressLogSeconds = 10;

// The name the program was run as, for its usage and its messages: built as
// modrender, installed as nightglow-modrender (nightglow-modrender.exe on Windows).
const char* g_name = "nightglow-modrender";

std::string NameRunAs(const char* argv0) {
    std::string name = argv0 ? argv0 : "";
    name.erase(0, name.find_last_of("/\\") + 1);  // npos + 1 is 0: no folder
    if (name.size() > 4) {
        std::string tail = name.substr(name.size() - 4);
        for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".exe") name.resize(name.size() - 4);
    }
    return name.empty() ? g_name : name;
}

// One line on stderr: "NAME: " and the formatted message.
[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...) {
    std::fprintf(stderr, "%s: ", g_name);
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// Options in help2man's layout: each option's line indented, its text after two
// spaces; a paragraph that is not an option starts at the margin after a blank line.
void Usage(FILE* to) {
    std::fprintf(to,
                 "Usage: %s [--help] [--version] [--seconds S] [--separation PCT] --builtin OUT.wav\n"
                 "  or:  %s [OPTIONS] [--stream STREAM] MODULE OUT.wav\n"
                 "  or:  %s [OPTIONS] --stems DIR [--channels] (--builtin | [--stream STREAM] MODULE)\n"
                 "Renders a module to a 44100 Hz 16-bit stereo WAV file, sample for sample\n"
                 "what the program's sound thread plays.\n\n"
                 "  --builtin         the song the program carries\n"
                 "  --seconds S       length in seconds, at most %.0f (default: one pass of the song)\n"
                 "  --stream STREAM   MODULE is stored without samples; decode them from STREAM\n"
                 "  --stems DIR       write DIR/mix.wav and one WAV per instrument beside it\n"
                 "                    (instrument-01.wav ...), which add up to the mix sample for sample\n"
                 "  --channels        with --stems: one WAV per channel (channel-01.wav ...) instead\n"
                 "  --separation PCT  stereo width of every channel, 0 (mono) to 100 (as mixed, the default)\n"
                 "  --help            show this help and exit\n"
                 "  --version         show the version and exit\n\n"
                 "OUT.wav may be '-', the standard output.\n",
                 g_name, g_name, g_name, kMaxSeconds);
}

int Fail(const std::string& message) {
    Say("%s", message.c_str());
    return 1;
}

// The largest sample stream: as many blocks as fill the module image once
// decoded, in groups of 16 blocks, each group three 32-bit masks and at most 4
// bits for each of its 16 x 32 band values.
constexpr uint64_t kMostStreamBlocks = (uint64_t(kModuleImageBytes) + kDecoderDroppedSamples) / 32;
constexpr size_t kMostStreamBytes = size_t(4 + (kMostStreamBlocks + 15) / 16 * (12 + 32 * 16 * 4 / 8));

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Progress {
    bool terminal = OsStderrIsTerminal();
    double start = Now();
    double next = start + kProgressAfterSeconds;
    bool shown = false;
};

void ShowProgress(Progress* p, uint64_t frames, uint64_t total, bool song_pass, const PlayerState& s, bool last) {
    const double now = Now();
    if (!last && now < p->next) return;
    if (last && !p->shown) return;
    const double seconds = double(frames) / kWavRate;
    const double speed = seconds / (now > p->start ? now - p->start : 1e-9);
    char where[64];
    if (last)
        std::snprintf(where, sizeof where, "done");
    else if (song_pass)
        std::snprintf(where, sizeof where, "order %u of %u", s.current_order + 1, s.header.order_count);
    else
        std::snprintf(where, sizeof where, "%.0f%%", 100.0 * double(frames) / double(total));
    std::fprintf(stderr, "%s%s: %s, %.1f s rendered, %.0fx real time%s", p->terminal ? "\r" : "", g_name, where,
                 seconds, speed, p->terminal && !last ? "   " : "\n");
    p->shown = true;
    p->next = now + (p->terminal ? kProgressTerminalSeconds : kProgressLogSeconds);
}

// Floor of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Narrows n stereo sums in place to `percent` of their width: the middle kept,
// the sides scaled, rounded down; 100 leaves them as they are, 0 makes both
// sides the middle.
void Separate(int32_t* sums, uint32_t n, int percent) {
    if (percent == 100) return;
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t l = sums[2 * i], r = sums[2 * i + 1];
        sums[2 * i] = int32_t(FloorDiv(100 * (l + r) + percent * (l - r), 200));
        sums[2 * i + 1] = int32_t(FloorDiv(100 * (l + r) - percent * (l - r), 200));
    }
}

// The instrument (0-based) whose sample a channel plays: the channel's own
// instrument when that owns the sample, else the first that does; -1 for none.
int InstrumentOf(const PlayerState& s, const ChannelRecord& ch) {
    auto owns = [&](uint32_t offset) {
        const uint8_t* record = ModuleBytes(&s, offset);
        if (!record) return false;
        const uint32_t count = ReadU32(record + kInstSampleCount);
        for (uint32_t k = 0; k < count && k < 16; ++k) {
            const uint8_t* h = record + kInstrumentRecordBytes + kSampleHeaderBytes * k;
            if (s.header.sample_table[ReadU16(h + kSampleTableIndex)] == ch.sample_data) return true;
        }
        return false;
    };
    for (uint32_t i = 0; i < s.header.instrument_count; ++i)
        if (s.header.instrument_table[i] == ch.instrument && owns(ch.instrument)) return int(i);
    for (uint32_t i = 0; i < s.header.instrument_count; ++i)
        if (owns(s.header.instrument_table[i])) return int(i);
    return -1;
}

// The frames of one pass of the song loaded in `state` (PlayerPlay(0) first).
uint64_t PassFrames(int32_t* scratch) {
    SongPass pass{};
    uint64_t frames = 0;
    while (!pass.wrapped && frames < uint64_t(kSongPassLimitSeconds * kWavRate) && !StopRequested())
        frames += PlayerRenderPass(kPieceFrames, scratch, &pass);
    return std::min<uint64_t>(frames, uint64_t(kSongPassLimitSeconds * kWavRate));
}

// Renders with every channel apart (PlayerRenderChannels): each channel narrowed
// to `separation`, then added into the mix and into its stem (its instrument's,
// tick by tick, or its own with by_channel). With a folder, writes DIR/mix.wav and
// the stems; without, the mix to out_path. restart() loads the module and plays it.
template <typename Restart>
int RenderApart(const std::string& dir, bool by_channel, int separation, double seconds, const std::string& out_path,
                const std::vector<std::string>& inputs, Restart restart) {
    restart();
    const uint32_t channels = Player->header.channel_count;
    const uint32_t stems = dir.empty() ? 0 : by_channel ? channels : Player->header.instrument_count;
    // Every system the program runs on takes '/' between a folder and a name.
    const std::string folder = dir.empty() || dir.back() == '/' || dir.back() == '\\' ? dir : dir + "/";
    std::vector<std::string> paths{dir.empty() ? out_path : folder + "mix.wav"};
    for (uint32_t k = 0; k < stems; ++k) {
        char file[32];
        std::snprintf(file, sizeof file, "%s-%02u.wav", by_channel ? "channel" : "instrument", k + 1);
        paths.push_back(folder + file);
    }
    std::string clash;
    if (!OutputClash(inputs, paths, &clash)) {
        Say("%s", clash.c_str());
        return 2;
    }
    std::vector<int32_t> sums(size_t(kPieceFrames) * 2 * (32 + 1 + stems));
    std::vector<int32_t*> outs;
    for (uint32_t c = 0; c < 32; ++c) outs.push_back(sums.data() + size_t(kPieceFrames) * 2 * c);
    int32_t* const mix = sums.data() + size_t(kPieceFrames) * 2 * 32;
    int32_t* const stem = mix + size_t(kPieceFrames) * 2;
    std::unique_ptr<uint8_t[]> pcm(new uint8_t[size_t(kPieceFrames) * 4]);

    CatchStopSignals();
    uint64_t total = seconds > 0 ? uint64_t(std::llround(seconds * kWavRate)) : 0;
    if (seconds < 0) {
        total = PassFrames(mix);
        restart();
    }
    std::vector<WavStream> wavs(paths.size());
    std::string error;
    auto give_up = [&]() {
        for (WavStream& w : wavs) WavAbandon(&w);
    };
    for (size_t k = 0; k < wavs.size(); ++k)
        if (!WavOpen(&wavs[k], paths[k], total, &error)) {
            give_up();
            RestoreStopSignals();
            return Fail(error);
        }

    Progress progress;
    uint64_t frames = 0, clipped = 0;
    const PlayerState& s = *Player;
    std::vector<int> owner(32, -1);
    while (frames < total && !StopRequested()) {
        // A piece ends where a tick is due, so that no channel changes its sample
        // (its instrument) inside a piece: that tick's frame on its own, then the
        // frames up to the next one.
        uint32_t n = s.tick_accumulator < 256 ? 1 : s.tick_accumulator / 256;
        n = uint32_t(std::min<uint64_t>({n, kPieceFrames, total - frames}));
        PlayerRenderChannels(n, outs.data());
        for (uint32_t c = 0; c < 32; ++c) owner[c] = c < channels && s.channels[c].sample_data != kNoOffset ? InstrumentOf(s, s.channels[c]) : -1;
        std::fill(mix, mix + 2 * n, 0);
        for (uint32_t c = 0; c < channels; ++c) {
            Separate(outs[c], n, separation);
            for (uint32_t i = 0; i < 2 * n; ++i) mix[i] += outs[c][i];
        }
        for (uint32_t i = 0; i < 2 * n; ++i) clipped += mix[i] > 32500 || mix[i] < -32500;
        for (size_t k = 0; k < wavs.size(); ++k) {
            const int32_t* from = mix;
            if (k > 0) {
                std::fill(stem, stem + 2 * n, 0);
                for (uint32_t c = 0; c < channels; ++c)
                    if (by_channel ? c == k - 1 : owner[c] == int(k - 1))
                        for (uint32_t i = 0; i < 2 * n; ++i) stem[i] += outs[c][i];
                from = stem;
            }
            uint8_t* place = WavReserve(&wavs[k], n, &error);
            if (!place) {
                give_up();
                RestoreStopSignals();
                if (StopRequested()) return EndByStopSignal(1);
                return Fail(error);
            }
            ConvertToPcm16(from, place, n * 4);
            WavCommit(&wavs[k], n);
        }
        frames += n;
        ShowProgress(&progress, frames, total, false, s, false);
    }
    if (StopRequested()) {
        give_up();
        if (progress.shown) std::fputc('\n', stderr);
        Say("interrupted; nothing written");
        RestoreStopSignals();
        return EndByStopSignal(1);
    }
    RestoreStopSignals();
    for (size_t k = 0; k < wavs.size(); ++k)
        if (!WavFinish(&wavs[k], &error)) {
            give_up();
            return Fail(error);
        }
    ShowProgress(&progress, frames, total, false, s, true);
    if (clipped && stems)
        Say("the mix reaches the output's limit at %llu samples; there the stems add up to more than it",
            static_cast<unsigned long long>(clipped));
    return 0;
}

int Main(int argc, char** argv) {
    double seconds = -1;
    const char* stream_path = nullptr;
    const char* stems_dir = nullptr;
    bool by_channel = false;
    int separation = 100;
    bool builtin = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if ((arg == "--seconds" || arg == "--stream" || arg == "--stems" || arg == "--separation") &&
                   i + 1 >= argc) {
            Say("%s needs a value", arg.c_str());
            return 2;
        } else if (arg == "--seconds") {
            char* end = nullptr;
            errno = 0;
            seconds = std::strtod(argv[++i], &end);
            if (errno || !end || *end || !(seconds > 0) || seconds > kMaxSeconds) {
                Say("--seconds needs a number above 0 and at most %.0f", kMaxSeconds);
                return 2;
            }
        } else if (arg == "--stream") {
            stream_path = argv[++i];
        } else if (arg == "--stems") {
            stems_dir = argv[++i];
        } else if (arg == "--channels") {
            by_channel = true;
        } else if (arg == "--separation") {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(argv[++i], &end, 10);
            if (errno || !end || *end || end == argv[i] || v < 0 || v > 100) {
                Say("--separation needs a whole number from 0 to 100");
                return 2;
            }
            separation = int(v);
        } else if (arg == "--builtin") {
            builtin = true;
        } else if (arg == "--version") {
            std::puts("nightglow-modrender " NIGHTGLOW_VERSION);  // the name it is installed under
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            Say("unknown option %s", arg.c_str());
            Usage(stderr);
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (builtin && stream_path) {
        Say("--builtin takes no --stream");
        return 2;
    }
    if (by_channel && !stems_dir) {
        Say("--channels needs --stems");
        return 2;
    }
    if (files.size() != (builtin ? 1u : 2u) - (stems_dir ? 1u : 0u)) {
        Usage(stderr);
        return 2;
    }
    const std::string out_path = stems_dir ? std::string() : files.back();
    const std::string name = builtin ? "the built-in song" : files[0];
    std::vector<std::string> inputs(files.begin(), files.end() - (stems_dir ? 0 : 1));
    if (stream_path) inputs.push_back(stream_path);
    std::string clash;
    if (!stems_dir && !OutputClash(inputs, {out_path}, &clash)) {
        Say("%s", clash.c_str());
        return 2;
    }

    // The module image, zero-filled as the program's is (calloc: untouched pages
    // cost nothing), and the module in it.
    std::unique_ptr<uint8_t, void (*)(void*)> image(static_cast<uint8_t*>(std::calloc(kModuleImageBytes, 1)),
                                                    std::free);
    if (!image) return Fail("out of memory");
    auto state = std::make_unique<PlayerState>();
    bool loaded = false;
    std::string refusal;
    std::vector<uint8_t> module_file;  // a complete module, loaded again for the stems
    if (builtin) {
        BuildModuleImage(image.get());
        loaded = ModuleLoadChecked(state.get(), image.get(), kModuleImageBytes, &refusal);
    } else {
        std::vector<uint8_t> module;
        std::string error;
        if (!ReadWholeFile(files[0], kModuleImageBytes, &module, &error, "the 1 MB module image")) return Fail(error);
        if (stream_path) {
            std::vector<uint8_t> stream;
            if (!ReadWholeFile(stream_path, kMostStreamBytes, &stream, &error,
                               "the largest sample stream, whose samples fill the 1 MB module image")) return Fail(error);
            uint32_t kept = 0;
            if (SubbandStreamSize(stream.data(), stream.size(), &kept) == 0)
                return Fail(std::string(stream_path) + ": not a complete sample stream");
            if (module.size() + kept > kModuleImageBytes)
                return Fail(std::string(stream_path) + ": module and samples do not fit in the 1 MB module image");
            BuildModuleImageFrom(image.get(), module.data(), module.size(), stream.data());
            loaded = ModuleLoadChecked(state.get(), image.get(), kModuleImageBytes, &refusal);
        } else {
            loaded = ModuleLoadFile(state.get(), image.get(), kModuleImageBytes, module.data(), module.size(), &refusal);
            module_file = std::move(module);
        }
    }
    if (!loaded) return Fail(name + ": " + refusal);
    if (stems_dir || separation != 100) {
        // Loads the module again (the image holds it) and starts it.
        auto restart = [&]() {
            state = std::make_unique<PlayerState>();
            std::string again;  // loaded once already: it loads again
            if (module_file.empty())
                ModuleLoadChecked(state.get(), image.get(), kModuleImageBytes, &again);
            else
                ModuleLoadFile(state.get(), image.get(), kModuleImageBytes, module_file.data(), module_file.size(),
                               &again);
            PlayerPlay(0);
        };
        return RenderApart(stems_dir ? stems_dir : "", by_channel, separation, seconds, out_path, inputs, restart);
    }

    const bool song_pass = seconds < 0;
    const uint64_t total = uint64_t(std::llround((song_pass ? kSongPassLimitSeconds : seconds) * kWavRate));
    PlayerPlay(0);
    const PlayerState& s = *state;
    std::unique_ptr<int32_t[]> mix(new int32_t[size_t(kPieceFrames) * 2]);

    // From here on a stop request removes the temporary file before the process
    // ends by it.
    CatchStopSignals();
    WavStream wav;
    std::string error;
    if (!WavOpen(&wav, out_path, song_pass ? kWavUnknownFrames : total, &error)) return Fail(error);

    Progress progress;
    uint64_t frames = 0;
    SongPass pass{};
    while (frames < total && !StopRequested()) {
        uint32_t n = uint32_t(std::min<uint64_t>(kPieceFrames, total - frames));
        if (song_pass)
            n = PlayerRenderPass(n, mix.get(), &pass);
        else
            PlayerRender(n, mix.get());
        uint8_t* place = WavReserve(&wav, n, &error);
        if (!place && StopRequested()) break;
        if (!place) return Fail(error);
        ConvertToPcm16(mix.get(), place, n * 4);
        WavCommit(&wav, n);
        frames += n;
        if (pass.wrapped) break;
        ShowProgress(&progress, frames, total, song_pass, s, false);
    }
    if (StopRequested()) {
        WavAbandon(&wav);
        if (progress.shown) std::fputc('\n', stderr);
        Say("interrupted; nothing written");
        RestoreStopSignals();
        return EndByStopSignal(1);
    }
    RestoreStopSignals();
    if (!WavFinish(&wav, &error)) return Fail(error);
    ShowProgress(&progress, frames, total, song_pass, s, true);
    if (song_pass && !pass.wrapped)
        Say("the song did not wrap within %.0f s; stopped there", kSongPassLimitSeconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    static const std::string name = NameRunAs(argc > 0 ? argv[0] : nullptr);
    g_name = name.c_str();
    return RunTool(g_name, Main, argc, argv);
}
