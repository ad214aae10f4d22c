// The video encoder: the ffmpeg program in a process of its own, reading raw
// frames on its standard input and the sound track from a WAV file, and
// writing one output file. The output formats are one table, read by the option
// check, the encoder and the program's --help.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>
#include <cstdint>

struct VideoFormat {
    const char* preset;                // the name --preset chooses it by, or null
    const char* extension;             // lower case, with its dot
    const char* container;             // ffmpeg's name for the container (-f)
    const char* codecs;                // for people: "H.264 and AAC"
    const char* codec_arguments;       // ffmpeg's arguments for them, separated by spaces; "%g" is half the rate
    const char* container_arguments;   // more output arguments, or ""
    bool lossless;                     // the screen's own RGB pixels, as shown; else BT.709 4:2:0
    int full_width, full_height;       // the frame size it makes of the 640x480 screen by default
    int picture_width, picture_height; // and of the 640x280 picture alone
    bool picture_frame;                // the picture alone unless --frame says otherwise
};

// The format an output name's extension asks for (any case), or null.
const VideoFormat* FindVideoFormat(const std::string& path);
// The format of a --preset name, or null.
const VideoFormat* FindVideoPreset(const std::string& name);
// The extensions of every format: ".mp4, .mkv, .mov or .webm".
std::string VideoFormatList();
// One line per preset for --help, indented to the options' text: "master  FFV1 and FLAC in .mkv, 640x480 ...".
std::string VideoPresetHelp();
// "master, upload or web"
std::string VideoPresetList();

// What one encoder run makes: frames of input_width x input_height arrive on
// its standard input (the screen's 0x00RRGGBB pixels for a lossless format,
// else planar 4:2:0) and are scaled up by a whole factor, nearest pixel, to
// width x height; the sound track comes from the WAV file `audio`, the title,
// the chapters and the other tags from the ffmetadata file `metadata` ("" for none).
struct EncoderJob {
    const VideoFormat* format = nullptr;
    int input_width = 0, input_height = 0;
    int width = 0, height = 0;
    int fps = 60;
    std::string audio, metadata, output;
};

struct EncoderProcess {
    intptr_t process = -1;  // its pid, or its process handle on Windows
    int input = -1;     // our end of the pipe to its standard input; it does not block
    int messages = -1;  // an unnamed file that takes what it writes on its standard error
    int status = -1;    // how it ended (waitpid's status), once EncoderFinish has seen it end
};

// The encoder's command line (program first) for a job.
std::vector<std::string> EncoderArguments(const std::string& program, const EncoderJob& job);
// Where the ffmpeg program comes from on this system, for the message that
// says it is missing: "Debian package ffmpeg".
const char* EncoderInstallHint();
// Finds the ffmpeg program on PATH; false when there is none.
bool FindEncoderProgram(std::string* program);
// Starts the encoder (an argument vector, no shell) on a job.
bool EncoderStart(const std::string& program, const EncoderJob& job, EncoderProcess* encoder, std::string* error);
// Writes one frame's bytes; false when the encoder has gone or the program's
// interrupt flag (OutputInterruptFlag) was set: a stalled encoder cannot hold the run.
bool EncoderWrite(EncoderProcess* encoder, const void* data, size_t bytes);
// Closes the encoder's input and waits for it; true when it ended well. When
// `stop` is set (before or during the wait) it is ended instead: SIGTERM, and
// SIGKILL if it is still there 1 s later.
bool EncoderFinish(EncoderProcess* encoder, const std::atomic<int>& stop);
// What the encoder wrote on its standard error (at most its last 64 KiB),
// once; the file is closed.
std::string EncoderMessages(EncoderProcess* encoder);
// How it ended, for people: "status 1", "signal 9", "an unknown way".
std::string EncoderEnding(const EncoderProcess& encoder);
