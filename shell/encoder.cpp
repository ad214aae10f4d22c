// The encoder's formats and command line, the same on every system; starting
// and watching the process is encoder_posix.cpp's or encoder_windows.cpp's.
#include "shell/encoder.h"

#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_io.h"

namespace {

// x264's superfast preset at crf 18: 41.7 dB PSNR on the busiest scene against
// 42.2 for veryfast at crf 16, with 40% less encoding work.
constexpr const char* kH264Aac = "-c:v libx264 -preset superfast -crf 18 -c:a aac -b:a 256k";
constexpr const char* kVp9Opus =
    "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -crf 24 -b:v 0 -row-mt 1 -c:a libopus -b:a 192k";
// The archive's master: FFV1 version 3 with a checksum in every slice, every
// frame a key frame, the screen's RGB as it is; FLAC. The container without
// the muxer's version and random identifiers, so that two runs give the same bytes.
constexpr const char* kFfv1Flac = "-c:v ffv1 -level 3 -slicecrc 1 -g 1 -slices 4 -threads 2 -c:a flac";
// For a video site to re-encode: H.264 High, a key frame every half second
// (no scene cuts between) in closed GOPs, AAC-LC stereo at 384 kb/s, the rate
// the largest site recommends. x264's superfast preset at crf 16: on the
// busiest second (the greetings, SceneTime 128 s) 48.0 dB PSNR and SSIM 0.9945
// against the master's frames at 51 Mb/s, where crf 18 gives 46.4 dB and
// veryfast crf 16 46.3 dB for 40% more encoding work; ultrafast (no CABAC, no
// 8x8 transform) would halve the work at 77 Mb/s.
constexpr const char* kH264High =
    "-c:v libx264 -profile:v high -preset superfast -crf 16 -g %g -keyint_min %g -sc_threshold 0 -flags +cgop "
    "-c:a aac -profile:a aac_low -b:a 384k";
// Every tag as it is named (the version too, which the iTunes-style list has no place for).
constexpr const char* kMp4Flags = "-movflags +faststart+use_metadata_tags";

// The format an extension alone chooses is the first row with it.
constexpr VideoFormat kVideoFormats[] = {
    {"web", ".mp4", "mp4", "H.264 and AAC", kH264Aac, kMp4Flags, false, 1920, 1080, 1920, 840, false},
    {nullptr, ".mkv", "matroska", "H.264 and AAC", kH264Aac, "", false, 1920, 1080, 1920, 840, false},
    {nullptr, ".mov", "mov", "H.264 and AAC", kH264Aac, kMp4Flags, false, 1920, 1080, 1920, 840, false},
    {nullptr, ".webm", "webm", "VP9 and Opus", kVp9Opus, "", false, 1920, 1080, 1920, 840, false},
    {"master", ".mkv", "matroska", "FFV1 and FLAC", kFfv1Flac, "-fflags +bitexact", true, 640, 480, 640, 280, false},
    {"upload", ".mp4", "mp4", "H.264 High and AAC-LC", kH264High, kMp4Flags, false, 3840, 2880, 3840, 1680, true},
};

// The words of `words`, each "%g" in them replaced by `gop`.
void AppendWords(const char* words, const std::string& gop, std::vector<std::string>* args) {
    for (const char* p = words; *p;) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        if (end > p) {
            const std::string word(p, size_t(end - p));
            args->push_back(word == "%g" ? gop : word);
        }
        p = end;
    }
}

// A file name ffmpeg reads as a file whatever it contains ("take:1.mp4" would
// otherwise name a protocol "take").
std::string FileUrl(const std::string& path) { return "file:" + path; }


}  // namespace

const VideoFormat* FindVideoFormat(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string extension = path.substr(dot);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const VideoFormat& format : kVideoFormats)
        if (extension == format.extension) return &format;
    return nullptr;
}

const VideoFormat* FindVideoPreset(const std::string& name) {
    for (const VideoFormat& format : kVideoFormats)
        if (format.preset && name == format.preset) return &format;
    return nullptr;
}

namespace {

// The items as "a, b or c".
std::string Listed(const std::vector<std::string>& items) {
    std::string list;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) list += i + 1 == items.size() ? " or " : ", ";
        list += items[i];
    }
    return list;
}

}  // namespace

std::string VideoFormatList() {
    std::vector<std::string> extensions;
    for (const VideoFormat& format : kVideoFormats)
        if (FindVideoFormat(std::string("x") + format.extension) == &format) extensions.push_back(format.extension);
    return Listed(extensions);
}

std::string VideoPresetList() {
    std::vector<std::string> names;
    for (const VideoFormat& format : kVideoFormats)
        if (format.preset) names.push_back(format.preset);
    return Listed(names);
}

std::string VideoPresetHelp() {
    std::string help;
    for (const VideoFormat& format : kVideoFormats) {
        if (!format.preset) continue;
        const int w = format.picture_frame ? format.picture_width : format.full_width;
        const int h = format.picture_frame ? format.picture_height : format.full_height;
        char line[200];
        std::snprintf(line, sizeof line, "%18s%s: %s in %s, %dx%d%s, %s\n", "", format.preset, format.codecs,
                      format.extension, w, h, format.picture_frame ? " (the picture alone)" : "",
                      format.lossless ? "lossless" : "lossy");
        help += line;
    }
    return help;
}

std::vector<std::string> EncoderArguments(const std::string& program, const EncoderJob& job) {
    const VideoFormat& format = *job.format;
    std::vector<std::string> args = {
        program, "-hide_banner", "-loglevel", "error", "-nostdin",
        "-f", "rawvideo", "-pix_fmt", format.lossless ? "bgr0" : "yuv420p",
        "-video_size", std::to_string(job.input_width) + "x" + std::to_string(job.input_height),
        "-framerate", std::to_string(job.fps), "-i", "pipe:0",
        "-i", FileUrl(job.audio)};
    if (!job.metadata.empty())
        args.insert(args.end(), {"-f", "ffmetadata", "-i", FileUrl(job.metadata), "-map_metadata", "2",
                                 "-map_chapters", "2"});
    args.insert(args.end(), {"-map", "0:v:0", "-map", "1:a:0"});
    // A whole factor, nearest pixel: ffmpeg's scaler repeats each sample, as ours would.
    if (job.width != job.input_width || job.height != job.input_height)
        args.insert(args.end(), {"-vf", "scale=" + std::to_string(job.width) + ":" + std::to_string(job.height) +
                                            ":flags=neighbor"});
    // The 4:2:0 frames are made in BT.709 limited range; say so to the players.
    if (!format.lossless)
        args.insert(args.end(),
                    {"-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"});
    const std::string gop = std::to_string(job.fps / 2 > 0 ? job.fps / 2 : 1);
    AppendWords(format.codec_arguments, gop, &args);
    AppendWords(format.container_arguments, gop, &args);
    args.insert(args.end(), {"-f", format.container, "-y", FileUrl(job.output)});
    return args;
}
bool EncoderWrite(EncoderProcess* e, const void* data, size_t bytes) {
    // The pipe as an output written in place: the one write-everything loop,
    // which waits for room and looks at the interrupt flag meanwhile.
    OutputFile pipe;
    pipe.path = "the encoder's input";
    pipe.fd = int(e->input);
    pipe.in_place = true;
    std::string error;
    if (OutputWrite(&pipe, data, bytes, &error)) return true;
    e->input = -1;  // closed by the failed write
    return false;
}
