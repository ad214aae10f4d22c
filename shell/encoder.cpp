// The encoder's formats and command line, the same on every system; starting
// and watching the process is encoder_posix.cpp's or encoder_windows.cpp's.
#include "shell/encoder.h"

#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "shell/file_io.h"

namespace {

// x264's superfast preset at crf 18: 41.7 dB PSNR on the busiest scene against
// 42.2 for veryfast at crf 16, with 40% less encoding work.
constexpr const char* kH264Aac = "-c:v libx264 -preset superfast -crf 18 -c:a aac -b:a 256k";
constexpr const char* kVp9Opus =
    "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -crf 24 -b:v 0 -row-mt 1 -c:a libopus -b:a 192k";

constexpr VideoFormat kVideoFormats[] = {
    {".mp4", "mp4", "H.264 and AAC", kH264Aac, "-movflags +faststart"},
    {".mkv", "matroska", "H.264 and AAC", kH264Aac, ""},
    {".mov", "mov", "H.264 and AAC", kH264Aac, "-movflags +faststart"},
    {".webm", "webm", "VP9 and Opus", kVp9Opus, ""},
};

void AppendWords(const char* words, std::vector<std::string>* args) {
    for (const char* p = words; *p;) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        if (end > p) args->emplace_back(p, size_t(end - p));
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

std::string VideoFormatList() {
    std::string list;
    const size_t count = std::size(kVideoFormats);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) list += i + 1 == count ? " or " : ", ";
        list += kVideoFormats[i].extension;
    }
    return list;
}

std::vector<std::string> EncoderArguments(const std::string& program, const VideoFormat& format, int width, int height,
                                          int fps, const std::string& audio, const std::string& output) {
    std::vector<std::string> args = {
        program, "-hide_banner", "-loglevel", "error", "-nostdin",
        "-f", "rawvideo", "-pix_fmt", "yuv420p",
        "-video_size", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", std::to_string(fps), "-i", "pipe:0",
        "-i", FileUrl(audio), "-map", "0:v:0", "-map", "1:a:0",
        // The frames are made in BT.709 limited range; say so to the players.
        "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
    AppendWords(format.codec_arguments, &args);
    AppendWords(format.container_arguments, &args);
    args.insert(args.end(), {"-f", format.container, "-y", FileUrl(output)});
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
