// modrender: renders a module to a 44100 Hz 16-bit stereo WAV file, offline and
// deterministically, with the player the program uses.
//   modrender [--seconds S] [--stream STREAM] MODULE OUT.wav
// MODULE alone is a complete module image (samples in place). With --stream it is
// a stored module whose samples come from the subband stream STREAM, decoded and
// appended behind it. Without --seconds one pass of the song is rendered, up to
// the tick at which it wraps from its last order.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "music/player.h"
#include "music/sample_decoder.h"
#include "shell/shell.h"
#include "tools/common/tool_io.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kChunkFrames = 882;
constexpr double kMaxSeconds = 24 * 3600;
constexpr double kSongPassLimitSeconds = 1200;  // a song that never wraps stops here

void Usage() {
    std::fprintf(stderr,
                 "usage: modrender [--help] [--seconds S] [--stream STREAM] MODULE OUT.wav\n"
                 "  renders MODULE to a 44100 Hz 16-bit stereo WAV file\n"
                 "  --seconds S      length in seconds (default: one pass of the song)\n"
                 "  --stream STREAM  MODULE is stored without samples; decode them from STREAM\n");
}

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void PutLe(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> WavHeader(uint32_t frames) {
    std::vector<uint8_t> h;
    const uint32_t data = frames * 4;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    PutLe(&h, 36 + data, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(&h, 16, 4);
    PutLe(&h, 1, 2);  // PCM
    PutLe(&h, 2, 2);
    PutLe(&h, kRate, 4);
    PutLe(&h, kRate * 4, 4);
    PutLe(&h, 4, 2);
    PutLe(&h, 16, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    PutLe(&h, data, 4);
    return h;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "modrender: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = -1;
    const char* stream_path = nullptr;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            Usage();
            return 0;
        } else if (arg == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            seconds = std::strtod(argv[++i], &end);
            if (errno || !end || *end || !(seconds > 0) || seconds > kMaxSeconds) {
                std::fprintf(stderr, "modrender: --seconds needs a number above 0 and at most %g\n", kMaxSeconds);
                Usage();
                return 2;
            }
        } else if (arg == "--stream" && i + 1 < argc) {
            stream_path = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            Usage();
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        Usage();
        return 2;
    }
    const char* module_path = files[0];
    const std::string out_path = files[1];

    std::vector<uint8_t> file;
    if (!ReadFile(module_path, &file)) return Fail(std::string("cannot read ") + module_path + ": " + std::strerror(errno));
    std::vector<uint8_t> image;
    if (stream_path) {
        std::vector<uint8_t> stream;
        if (!ReadFile(stream_path, &stream))
            return Fail(std::string("cannot read ") + stream_path + ": " + std::strerror(errno));
        uint32_t kept = 0;
        if (SubbandStreamSize(stream.data(), stream.size(), &kept) == 0)
            return Fail(std::string(stream_path) + ": not a complete sample stream");
        if (file.size() + kept > kModuleImageBytes)
            return Fail(std::string(stream_path) + ": module and samples do not fit in the 1 MB module image");
        image.assign(kModuleImageBytes, 0);
        std::copy(file.begin(), file.end(), image.begin());
        if (kept > 0) SampleDecoder(stream.data(), image.data() + file.size());
    } else {
        image = file;
    }

    auto state = std::make_unique<PlayerState>();
    if (const char* reason = ModuleLoadChecked(state.get(), image.data(), image.size()))
        return Fail(std::string(module_path) + ": " + reason);
    const bool song_pass = seconds < 0;
    const uint64_t total = song_pass ? uint64_t(kSongPassLimitSeconds * kRate) : uint64_t(std::llround(seconds * kRate));

    PlayerPlay(0);
    PlayerState* s = state.get();
    const uint32_t last_order = s->header.order_count - 1;
    std::vector<int32_t> mix(size_t(kChunkFrames) * 2);
    std::vector<uint8_t> pcm;
    pcm.reserve(size_t(std::min<uint64_t>(total, 600ull * kRate)) * 4);
    uint64_t frames = 0;
    uint64_t next_progress = 30ull * kRate;
    bool wrapped = false;
    // Pieces of at most 882 frames that never straddle a tick, so that the tick at
    // which the song wraps can be found; the samples do not depend on the pieces.
    while (frames < total && !wrapped) {
        uint32_t n = uint32_t(std::min<uint64_t>(kChunkFrames, total - frames));
        const uint32_t order_before = s->current_order, row_before = s->current_row;
        const bool tick_now = s->tick_accumulator < 256;
        if (song_pass) {
            if (tick_now)
                n = 1;
            else if (s->tick_accumulator / 256 < n)
                n = s->tick_accumulator / 256;
        }
        PlayerRender(n, mix.data());
        if (song_pass && tick_now && s->first_tick && order_before == last_order &&
            s->current_order == s->header.restart_order &&
            (s->current_order != order_before || s->current_row != row_before + 1)) {
            wrapped = true;  // this tick begins the song again: it is not part of the pass
            break;
        }
        const size_t at = pcm.size();
        pcm.resize(at + size_t(n) * 4);
        ConvertToPcm16(mix.data(), pcm.data() + at, n * 4);
        frames += n;
        if (frames >= next_progress) {
            std::fprintf(stderr, "\rmodrender: %.0f s rendered", double(frames) / kRate);
            next_progress += 30ull * kRate;
        }
    }
    if (frames >= 30ull * kRate) std::fprintf(stderr, "\n");
    if (song_pass && !wrapped)
        std::fprintf(stderr, "modrender: the song did not wrap within %g s; stopped there\n", kSongPassLimitSeconds);
    if (frames > 0xFFFFFFFFull / 4 - 64) return Fail("the render is too long for a WAV file");

    std::vector<uint8_t> wav = WavHeader(uint32_t(frames));
    wav.insert(wav.end(), pcm.begin(), pcm.end());
    if (!WriteWholeFile(out_path, wav)) {
        return Fail("cannot write " + out_path);
    }
    return 0;
}
