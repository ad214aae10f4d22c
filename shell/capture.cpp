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

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/viewing.h"
#include "files/file_io.h"
#include "files/message_text.h"
#include "files/stop_signals.h"
#include "platform/headless.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "shell/capture_picture.h"
#include "shell/encoder.h"
#include "shell/show.h"
#include "shell/sound_track.h"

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
    ShowStart start;
    start.mixing_thread = false;      // the passes run here, on the virtual clock
    start.checkpoints_ahead = false;  // a capture never seeks
    return DemoStart(start);
}

// Draws frame k: the clock is set (the sound is not touched) and the frame runs
// as in a live loop, presented to the headless display.
void DrawFrame(int64_t k, int32_t fps) {
    PlatHeadlessSetClock(uint32_t(FrameClock(k, fps)));
    DemoFrame();
}

// Runs frame k unseen: a frame before the range only brings the scenes to their
// state, which is the same as when it is drawn.
void RunUnseenFrame(int64_t k, int32_t fps) { RunFramesBefore(FrameClock(k + 1, fps), k, fps, false); }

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
        RunUnseenFrame(k, o.fps);
        progress.Show(k + 1, FrameClock(k, o.fps) / 1000.0, false);
    }
    if (StopRequested()) return FailInterrupted();
    PlatHeadlessSetClock(uint32_t(clock));
    DemoFrame();
    std::string error;
    if (!WritePng(o.output, kShowWidth, kShowHeight, 3, PictureToRgb(DemoPicture().screen).data(), &error))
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

// ---- videos and frame sequences ------------------------------------------------

// How a video's frames are made: the format, the frame size, and how much of
// the scaling ffmpeg does (a whole factor, nearest pixel, which repeats each
// sample as ours would: a frame made at 1/scale of the size is the same
// pixels).
struct VideoPlan {
    const VideoFormat* format = nullptr;  // null for one PNG per frame
    bool lossless = false;                // the screen's RGB pixels, not scaled
    bool picture = false;                 // the 640x280 picture alone
    int width = 0, height = 0;            // the frames of the file
    int scale = 1;                        // ffmpeg's part of the scaling
};

// The sizes of a lossless frame: the screen as shown, or its picture rows.
int LosslessHeight(bool picture) { return picture ? kShowPictureHeight : kShowHeight; }

std::string PlanVideo(const CaptureOptions& o, VideoPlan* plan) {
    const bool sequence = IsFramePattern(o.output);
    if (!o.preset.empty()) {
        plan->format = FindVideoPreset(o.preset);
        if (!plan->format) return "--preset takes " + VideoPresetList() + ", not '" + o.preset + "'";
        if (sequence || FindVideoFormat(o.output) != FindVideoFormat(std::string("x") + plan->format->extension))
            return "--preset " + o.preset + " makes " + plan->format->codecs + " in a " + plan->format->extension +
                   " file: '" + o.output + "'";
    } else if (!sequence) {
        plan->format = FindVideoFormat(o.output);
        if (!plan->format)
            return "the video file must end in " + VideoFormatList() + ", or be PNG frames named like 'dir/%05d.png': '" +
                   o.output + "'";
    }
    const VideoFormat* f = plan->format;
    plan->lossless = !f || f->lossless;
    plan->picture = o.frame == CaptureFrame::Picture || (o.frame == CaptureFrame::Default && f && f->picture_frame);
    if (plan->lossless) {
        plan->width = kShowWidth;
        plan->height = LosslessHeight(plan->picture);
        if (o.width && (o.width != plan->width || o.height != plan->height))
            return "--size does not apply to " + std::string(f ? "--preset " + o.preset : "PNG frames") +
                   ": it keeps the pixels as shown, " + std::to_string(plan->width) + "x" +
                   std::to_string(plan->height);
        return std::string();
    }
    plan->width = o.width ? o.width : plan->picture ? f->picture_width : f->full_width;
    plan->height = o.height ? o.height : plan->picture ? f->picture_height : f->full_height;
    plan->scale = UpscaleShare(plan->width, plan->height);
    return std::string();
}

// Text for an ffmetadata file: '=', ';', '#', '\' and line ends take a backslash.
std::string MetadataText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
        out += c;
    }
    return out;
}

// The video's tags and a chapter at each scene start in the range, in the
// ffmetadata format; the chapters count frames of the file. first_frame is the
// number of the file's first frame in a capture of the whole presentation at
// the same rate, for the checksum comparison.
std::string VideoMetadata(const CaptureOptions& o, int64_t k0, int64_t k1) {
    std::string text = ";FFMETADATA1\n";
    const std::pair<const char*, std::string> tags[] = {
        {"title", "nightglow"},
        {"artist", "emberline"},
        {"date", "2026"},
        {"version", o.version},
        {"comment",
         GentleMode ? "Reduced-flash (gentle) version: strobes and flashes are slower pulses, and no second passes "
                      "the general-flash or red-flash threshold."
                    : "Photosensitivity warning: some scenes flash rapidly (around 0:40, 0:54, 1:08 and 1:53-1:58), "
                      "faster than the usual safety thresholds allow."},
        {"first_frame", std::to_string(k0)},
    };
    for (const auto& [key, value] : tags)
        if (!value.empty()) text += std::string(key) + "=" + MetadataText(value) + "\n";
    for (int n = 0; n < kSceneCount; ++n) {
        const int64_t start = n == 0 ? 0 : FirstFrameAt(kScenes[n].start, o.fps);
        const int64_t end = n + 1 < kSceneCount ? FirstFrameAt(kScenes[n + 1].start, o.fps) : k1;
        const int64_t a = std::max(start, k0) - k0, b = std::min(end, k1) - k0;
        if (b <= a) continue;
        text += "[CHAPTER]\nTIMEBASE=1/" + std::to_string(o.fps) + "\nSTART=" + std::to_string(a) +
                "\nEND=" + std::to_string(b) + "\ntitle=" + MetadataText(kScenes[n].name) + "\n";
    }
    return text;
}

// The bytes of a lossless frame: the screen's 0x00RRGGBB pixels, or their picture rows.
const uint32_t* LosslessPixels(bool picture) {
    const uint32_t* screen = DemoPicture().screen;
    return picture ? screen + size_t(kShowPictureTop) * kShowWidth : screen;
}

int RunVideo(const CaptureOptions& o) {
    VideoPlan plan;
    PlanVideo(o, &plan);
    std::string program;
    if (!FindEncoderProgram(&program))
        return Fail(std::string("the ffmpeg program is needed to encode a video, but it was not found (") +
                    EncoderInstallHint() + ")");
    const int64_t k0 = FirstFrameAt(o.from, o.fps), k1 = FirstFrameAt(o.to, o.fps);
    std::string error;
    EncoderJob job;
    job.format = plan.format;
    job.width = plan.width;
    job.height = plan.height;
    job.input_width = plan.width / plan.scale;
    job.input_height = plan.height / plan.scale;
    job.fps = o.fps;
    // The sound track and the tags first, in files for the encoder to read; the
    // encoder writes the video into a third one, put in place at the end.
    if (!OutputScratchFile(o.output, &job.audio, &error)) return Fail(error);
    g_partial_files.push_back(job.audio);
    if (!WriteSoundTrack(FrameClock(k0, o.fps), FrameClock(k1, o.fps), job.audio, &error))
        return StopRequested() ? FailInterrupted() : Fail(error);
    if (!OutputScratchFile(o.output, &job.metadata, &error)) return Fail(error);
    g_partial_files.push_back(job.metadata);
    const std::string metadata = VideoMetadata(o, k0, k1);
    if (!WriteWholeFile(job.metadata, metadata.data(), metadata.size(), &error)) return Fail(error);
    if (!OutputScratchFile(o.output, &job.output, &error)) return Fail(error);
    g_partial_files.push_back(job.output);
    EncoderProcess encoder;
    if (!EncoderStart(program, job, &encoder, &error)) return Fail(error);

    const FrameLayout layout = MakeLayout(job.input_width, job.input_height);
    const size_t lossless_bytes = size_t(kShowWidth) * size_t(LosslessHeight(plan.picture)) * 4;
    std::vector<uint8_t> frame;
    Progress progress{"capture", k1 - k0};
    bool ok = true;
    for (int64_t k = 0; k < k1 && ok && !StopRequested(); ++k) {
        if (k < k0) {
            RunUnseenFrame(k, o.fps);
            continue;
        }
        DrawFrame(k, o.fps);
        if (plan.lossless) {
            ok = EncoderWrite(&encoder, LosslessPixels(plan.picture), lossless_bytes);
        } else {
            const ShowPicture shown = DemoPicture();
            MakeYuvFrame(layout, shown.canvas, shown.palette, frame);
            ok = EncoderWrite(&encoder, frame.data(), frame.size());
        }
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
    OutputScratchRemove(job.audio);
    OutputScratchRemove(job.metadata);
    if (!OutputPlaceFinished(job.output, o.output, &error)) return Fail(error);
    g_partial_files.clear();
    return 0;
}

// The name of frame n of a PNG sequence.
std::string FrameName(const std::string& pattern, int64_t n) {
    std::vector<char> name(pattern.size() + 32);
    std::snprintf(name.data(), name.size(), pattern.c_str(), int(n));
    return name.data();
}

// The sound track beside a PNG sequence: "sound.wav" in its folder.
std::string SequenceSoundName(const std::string& pattern) {
    const size_t slash = pattern.rfind('/');
    return (slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1)) + "sound.wav";
}

// One PNG per frame, numbered from 1, and the sound track beside them. A run
// that ends early removes what it wrote.
int RunFrames(const CaptureOptions& o) {
    VideoPlan plan;
    PlanVideo(o, &plan);
    const int64_t k0 = FirstFrameAt(o.from, o.fps), k1 = FirstFrameAt(o.to, o.fps);
    std::vector<std::string> written;
    auto fail = [&](const std::string& message) {
        for (const std::string& path : written) std::remove(path.c_str());
        return StopRequested() ? FailInterrupted() : Fail(message);
    };
    std::string error;
    const std::string sound = SequenceSoundName(o.output);
    if (!WriteSoundTrack(FrameClock(k0, o.fps), FrameClock(k1, o.fps), sound, &error)) return fail(error);
    written.push_back(sound);
    const int height = LosslessHeight(plan.picture);
    Progress progress{"frames", k1 - k0};
    for (int64_t k = 0; k < k1; ++k) {
        if (StopRequested()) return fail("");
        if (k < k0) {
            RunUnseenFrame(k, o.fps);
            continue;
        }
        DrawFrame(k, o.fps);
        const std::string name = FrameName(o.output, k - k0 + 1);
        const std::vector<uint8_t> rgb = PictureToRgb(DemoPicture().screen);
        const uint8_t* rows = rgb.data() + (plan.picture ? size_t(kShowPictureTop) * kShowWidth * 3 : 0);
        if (!WritePng(name, kShowWidth, height, 3, rows, &error)) return fail(error);
        written.push_back(name);
        progress.Show(k + 1 - k0, double(k + 1 - k0) / o.fps, false);
    }
    progress.Show(k1 - k0, double(k1 - k0) / o.fps, true);
    return 0;
}

}  // namespace

bool IsFramePattern(const std::string& output) {
    const size_t slash = output.rfind('/');
    const std::string name = output.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t percent = name.find('%');
    if (end != ".png" || percent == std::string::npos || name.find('%', percent + 1) != std::string::npos)
        return false;
    size_t i = percent + 1;
    if (name[i] == '0' && name[i + 1] >= '1' && name[i + 1] <= '9') i += 2;
    return name[i] == 'd' && output.find('%') == (slash == std::string::npos ? 0 : slash + 1) + percent;
}

namespace {

// What is wrong with the options, or "".
std::string CaptureOptionsProblem(const CaptureOptions& o) {
    if (o.fps < 1 || o.fps > 240) return "--fps takes a whole number of frames per second from 1 to 240";
    const bool size_given = o.width != 0 || o.height != 0;
    if (size_given && (o.width < 16 || o.height < 16 || o.width > 7680 || o.height > 4320 || o.width % 2 || o.height % 2))
        return "--size takes WIDTHxHEIGHT with even numbers from 16x16 to 7680x4320";
    for (const std::string& problem : {SceneTimeOptionProblem("--from", o.from), SceneTimeOptionProblem("--to", o.to)})
        if (!problem.empty()) return problem;
    if (o.to <= o.from) return "--to must be later than --from";
    if (o.mode != CaptureMode::Shot && FirstFrameAt(o.from, o.fps) == FirstFrameAt(o.to, o.fps))
        return "no frame at " + std::to_string(o.fps) + " fps falls from --from " + std::to_string(o.from) + " to --to " +
               std::to_string(o.to);
    if (o.mode == CaptureMode::Video) {
        VideoPlan plan;
        const std::string problem = PlanVideo(o, &plan);
        if (!problem.empty()) return problem;
    }
    if (o.mode == CaptureMode::Shot && !SceneTimeOptionProblem("--shot", o.shot_time).empty())
        return SceneTimeOptionProblem("--shot", o.shot_time);
    // The output must be writable (nothing is written yet); "-" is the standard
    // output, where a shot or a sound track can stream but a video cannot.
    if (o.output.empty() || o.output.back() == '/') return "the output needs a file name";
    if (o.mode == CaptureMode::Video && IsFramePattern(o.output)) {
        std::string problem;
        if (OutputCheck(FrameName(o.output, 1), &problem)) OutputCheck(SequenceSoundName(o.output), &problem);
        return problem;
    }
    std::string problem;
    OutputCheck(o.output, &problem);
    return problem;
}

}  // namespace

bool CheckCaptureOptions(const CaptureOptions& o, std::string* error) {
    return NoProblem(CaptureOptionsProblem(o), error);
}

int RunCapture(const CaptureOptions& o) {
    std::string problem;
    if (!CheckCaptureOptions(o, &problem)) {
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
            case CaptureMode::Video: status = IsFramePattern(o.output) ? RunFrames(o) : RunVideo(o); break;
        }
        DemoFinish();
    }
    PlatShutdown();
    RestoreStopSignals();
    return EndByStopSignal(status);
}
