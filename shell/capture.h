// Offline capture of the presentation on the headless driver's virtual clock:
// a video encoded by the ffmpeg program, the picture of one moment as a PNG, or
// the sound track alone as a WAV. Two runs with the same options give the same
// frames and the same sound, byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "timeline/scene_director.h"

enum class CaptureMode { Video, Shot, Wav };

struct CaptureOptions {
    CaptureMode mode = CaptureMode::Video;
    std::string output;
    int32_t fps = 60;            // frames per second; DemoClock moves 1000/fps ms a frame
    int32_t width = 1920;        // video frame size
    int32_t height = 1080;
    int32_t from = -300;         // SceneTime of the first frame
    int32_t to = 194000;         // SceneTime the capture stops before
    int32_t shot_time = 0;       // SceneTime of the --shot frame
};

// Empty when t is a SceneTime a time option accepts (-300 to kLatestSceneTime
// ms), else the one-line reason, naming the range.
inline std::string SceneTimeOptionProblem(const char* option, int32_t t) {
    if (t >= -300 && t <= kLatestSceneTime) return std::string();
    return std::string(option) + " takes a SceneTime from -300 to " + std::to_string(kLatestSceneTime) + " ms, not " +
           std::to_string(t);
}

// An empty string when the options can be run, else what is wrong, in one line.
std::string CheckCaptureOptions(const CaptureOptions& options);
// Runs the capture; the process exit status (0, 1 on a failure, 2 for bad options).
// Messages go to stderr; nothing half-written is left behind.
int RunCapture(const CaptureOptions& options);
