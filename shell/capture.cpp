// Offline capture on the headless driver's virtual clock: a video through the
// encoder (shell/encoder.h), one frame as a PNG, or the sound track as a WAV.
// This file checks the options and drives the runs; the pieces are the frame
// conversion (capture_picture.h), the sound track (sound_track.h), the encoder
// process and the stop signals (stop_signals.h).
//
// Time: frame k of a capture at fps frames per second is drawn at DemoClock
// floor(k * 1000 / fps), so no drift builds up. The sound runs on the mixing
// schedule of a live run from DemoClock 0 (music/sound_output.h).
#include "shell/capture.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "display/display.h"
#include "effects2d/image_store.h"
#include "music/sound_output.h"
#include "platform/headless.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "shell/capture_picture.h"
#include "shell/encoder.h"
#include "shell/file_io.h"
#include "shell/shell.h"
#include "shell/sound_track.h"
#include "shell/stop_signals.h"

namespace {

// Files being written, removed if the run ends early (an error or a signal).
std::vector<std::string> g_partial_files;

void RemovePartialFiles() {
    for (const std::string& path : g_partial_files) OutputScratchRemove(path);
    g_partial_files.clear();
}

// ---- progress ----------------------------------------------------------------

struct Progress {
    const char* what;
    int64_t total;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last = start;
    bool terminal = OsStderrIsTerminal();

    void Show(int64_t done, double media_seconds, bool final) {
        const auto now = std::chrono::steady_clock::now();
        if (!final && now - last < std::chrono::milliseconds(terminal ? 250 : 5000)) return;
        last = now;
        const double wall = std::chrono::duration<double>(now - start).count();
        const double speed = wall > 0 ? media_seconds / wall : 0;
        std::fprintf(stderr, "%s%s: %lld/%lld frames, %3.0f%%, %.2fx real time%s", terminal ? "\r" : "", what,
                     static_cast<long long>(done), static_cast<long long>(total),
                     total > 0 ? 100.0 * double(done) / double(total) : 100.0, speed,
                     terminal && !final ? "" : "\n");
        std::fflush(stderr);
    }
};

// ---- runs -----------------------------------------------------------------------------

// First frame index at or after SceneTime t on the grid of the rate.
int64_t FirstFrameAt(int32_t t, int32_t fps) {
    const int64_t clock = int64_t(t) + kSceneTimeLag;
    if (clock <= 0) return 0;
    int64_t k = clock * fps / 1000;
    while (FrameClock(k, fps) < clock) ++k;
    while (k > 0 && FrameClock(k - 1, fps) >= clock) --k;
    return k;
}

bool StartHeadless() {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    SoundOutputStartsThread = false;  // the passes run here, on the virtual clock
    DemoMakesCheckpointsAhead = false;  // a capture never seeks
    return DemoStart(-kSceneTimeLag);
}

// Draws frame k: the clock is set (the sound is not touched) and the frame runs
// as in a live loop, presented to the headless display.
void DrawFrame(int64_t k, int32_t fps) {
    PlatHeadlessSetClock(uint32_t(FrameClock(k, fps)));
    DemoFrame();
}

int Fail(const std::string& message) {
    RemovePartialFiles();
    std::fprintf(stderr, "%snightglow: %s\n", OsStderrIsTerminal() ? "\n" : "", message.c_str());
    return 1;
}

// A stop signal ends the run: what was written is removed; RunCapture then ends
// the process by the signal.
int FailInterrupted() { return Fail(std::string("interrupted by ") + StopSignalName(StopSignal.load())); }

int RunShot(const CaptureOptions& o) {
    const int64_t clock = int64_t(o.shot_time) + kSceneTimeLag;
    int64_t k = 0;
    Progress progress{"shot", FirstFrameAt(o.shot_time, o.fps)};
    for (; FrameClock(k, o.fps) < clock && !StopRequested(); ++k) {
        DrawFrame(k, o.fps);
        progress.Show(k + 1, FrameClock(k, o.fps) / 1000.0, false);
    }
    if (StopRequested()) return FailInterrupted();
    PlatHeadlessSetClock(uint32_t(clock));
    DemoFrame();
    std::string error;
    if (!WritePng(o.output, kScreenWidth, kScreenHeight, 3, PictureToRgb(StagingBuffer).data(), &error))
        return StopRequested() ? FailInterrupted() : Fail(error);
    return 0;
}

int RunWav(const CaptureOptions& o) {
    const int64_t k0 = FirstFrameAt(o.from, o.fps), k1 = FirstFrameAt(o.to, o.fps);
    std::string error;
    if (!WriteSoundTrack(FrameClock(k0, o.fps), FrameClock(k1, o.fps), o.output, &error))
        return StopRequested() ? FailInterrupted() : Fail(error);
    return 0;
}

int RunVideo(const CaptureOptions& o) {
    std::string program;
    if (!FindEncoderProgram(&program))
        return Fail(std::string("the ffmpeg program is needed to encode a video, but it was not found (") +
                    EncoderInstallHint() + ")");
    const int64_t k0 = FirstFrameAt(o.from, o.fps), k1 = FirstFrameAt(o.to, o.fps);
    std::string error, audio, temp;
    // The sound track first, in a file for the encoder to read; the encoder
    // writes the video into a second one, put in place at the end.
    if (!OutputScratchFile(o.output, &audio, &error)) return Fail(error);
    g_partial_files.push_back(audio);
    if (!WriteSoundTrack(FrameClock(k0, o.fps), FrameClock(k1, o.fps), audio, &error))
        return StopRequested() ? FailInterrupted() : Fail(error);
    if (!OutputScratchFile(o.output, &temp, &error)) return Fail(error);
    g_partial_files.push_back(temp);
    EncoderProcess encoder;
    if (!EncoderStart(program, *FindVideoFormat(o.output), o.width, o.height, o.fps, audio, temp, &encoder, &error))
        return Fail(error);

    const FrameLayout layout = MakeLayout(o.width, o.height);
    std::vector<uint8_t> frame;
    Progress progress{"capture", k1 - k0};
    bool ok = true;
    for (int64_t k = 0; k < k1 && ok && !StopRequested(); ++k) {
        DrawFrame(k, o.fps);
        if (k < k0) continue;  // frames before the range only bring the scenes to their state
        MakeYuvFrame(layout, Canvas, ScreenPalette, frame);
        ok = EncoderWrite(&encoder, frame.data(), frame.size());
        progress.Show(k + 1 - k0, double(k + 1 - k0) / o.fps, false);
    }
    const bool encoded = EncoderFinish(&encoder, StopSignal);
    const std::string said = EncoderMessages(&encoder);
    if (StopRequested()) return FailInterrupted();
    std::fputs(said.c_str(), stderr);  // as it said it: its own lines
    if (!ok || !encoded)
        return Fail("ffmpeg could not encode '" + o.output + "' " +
                    (said.empty() ? "(it ended with " + EncoderEnding(encoder) + " and gave no reason)"
                                  : "(its message is above)"));
    progress.Show(k1 - k0, double(k1 - k0) / o.fps, true);
    OutputScratchRemove(audio);
    if (!OutputPlaceFinished(temp, o.output, &error)) return Fail(error);
    g_partial_files.clear();
    return 0;
}

}  // namespace

std::string CheckCaptureOptions(const CaptureOptions& o) {
    if (o.fps < 1 || o.fps > 240) return "--fps takes a whole number of frames per second from 1 to 240";
    if (o.width < 16 || o.height < 16 || o.width > 7680 || o.height > 4320 || o.width % 2 || o.height % 2)
        return "--size takes WIDTHxHEIGHT with even numbers from 16x16 to 7680x4320";
    for (const std::string& problem : {SceneTimeOptionProblem("--from", o.from), SceneTimeOptionProblem("--to", o.to)})
        if (!problem.empty()) return problem;
    if (o.to <= o.from) return "--to must be later than --from";
    if (o.mode != CaptureMode::Shot && FirstFrameAt(o.from, o.fps) == FirstFrameAt(o.to, o.fps))
        return "no frame at " + std::to_string(o.fps) + " fps falls from --from " + std::to_string(o.from) + " to --to " +
               std::to_string(o.to);
    if (o.mode == CaptureMode::Video && !FindVideoFormat(o.output))
        return "the video file must end in " + VideoFormatList() + ": '" + o.output + "'";
    if (o.mode == CaptureMode::Shot && !SceneTimeOptionProblem("--shot", o.shot_time).empty())
        return SceneTimeOptionProblem("--shot", o.shot_time);
    // The output must be writable (nothing is written yet); "-" is the standard
    // output, where a shot or a sound track can stream but a video cannot.
    if (o.output.empty() || o.output.back() == '/') return "the output needs a file name";
    return OutputCheck(o.output);
}

int RunCapture(const CaptureOptions& o) {
    const std::string problem = CheckCaptureOptions(o);
    if (!problem.empty()) {
        std::fprintf(stderr, "nightglow: %s\n", problem.c_str());
        return 2;
    }
    CatchStopSignals();
    int status = 0;
    if (!StartHeadless()) {
        status = Fail("the headless display did not open");
    } else {
        switch (o.mode) {
            case CaptureMode::Shot: status = RunShot(o); break;
            case CaptureMode::Wav: status = RunWav(o); break;
            case CaptureMode::Video: status = RunVideo(o); break;
        }
        DemoFinish();
    }
    PlatShutdown();
    RestoreStopSignals();
    return EndByStopSignal(status);
}
