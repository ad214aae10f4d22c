// Offline capture of the presentation on the headless driver's virtual clock:
// a video encoded by the ffmpeg program, the picture of one moment as a PNG, or
// the sound track alone as a WAV. Two runs with the same options give the same
// frames and the same sound, byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "timeline/timeline.h"

enum class CaptureMode { Video, Shot, Wav };
// What a video's frame holds: the format's choice, the 640x480 screen with its
// black bands, or the 640x280 picture alone.
enum class CaptureFrame { Default, Full, Picture };

struct CaptureOptions {
    CaptureMode mode = CaptureMode::Video;
    std::string output;          // a video, or a numbered PNG name ("dir/%05d.png") for one file per frame
    std::string preset;          // --preset: a named format; "" chooses by the output's extension
    CaptureFrame frame = CaptureFrame::Default;
    int32_t fps = 60;            // frames per second; DemoClock moves 1000/fps ms a frame
    int32_t width = 0;           // video frame size; 0 x 0: the format's own for the frame
    int32_t height = 0;
    int32_t from = kFirstSceneTime;  // SceneTime of the first frame
    int32_t to = kCaptureEnd;    // SceneTime the capture stops before
    int32_t shot_time = 0;       // SceneTime of the --shot frame
    std::string version;         // the program's, for the video's tags
};

// Empty when t is a SceneTime a time option accepts (kFirstSceneTime to kLatestSceneTime
// ms), else the one-line reason, naming the range.
inline std::string SceneTimeOptionProblem(const char* option, int32_t t) {
    if (t >= kFirstSceneTime && t <= kLatestSceneTime) return std::string();
    return std::string(option) + " takes a SceneTime from " + std::to_string(kFirstSceneTime) + " to " + std::to_string(kLatestSceneTime) + " ms, not " +
           std::to_string(t);
}

// True when a capture's output names one PNG per frame: a name ending in ".png"
// with one "%d" or "%0Nd" (N from 1 to 9) for the frame's number and no other '%'.
bool IsFramePattern(const std::string& output);

// Whether the options can be run: false, with what is wrong in one line, when not.
bool CheckCaptureOptions(const CaptureOptions& options, std::string* error);
// Runs the capture; the process exit status (0, 1 on a failure, 2 for bad options).
// Messages go to stderr; nothing half-written is left behind.
int RunCapture(const CaptureOptions& options);
