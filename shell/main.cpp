// nightglow: plays the presentation full-screen or in a window, or captures it
// offline to a video, a picture or a sound file.
#include <cstdio>
#include <string>

#include "core/viewing.h"
#include "files/file_io.h"
#include "platform/platform.h"
#include "shell/capture.h"
#include "shell/encoder.h"
#include "shell/options.h"
#include "shell/show.h"

// A printf format, not plain text: its nine %d and %s fields are filled by Run in the order they
// appear, and %% prints a single percent sign, so "DIR/%%05d.png" shows as DIR/%05d.png. Adding,
// removing or moving a field here means changing Run's argument list to match.
static const char kUsage[] =
    "Usage: nightglow [--window] [--smooth] [--loop] [--depth BITS] [--from MS] [--gentle]\n"
    "  or:  nightglow --capture OUT.mp4 [--preset NAME] [--frame full|picture] [--fps N] [--size WxH] [--from MS] [--to MS] [--gentle]\n"
    "  or:  nightglow --frames DIR [--frame full|picture] [--fps N] [--from MS] [--to MS] [--gentle]\n"
    "  or:  nightglow --shot MS OUT.png [--fps N] [--gentle]\n"
    "  or:  nightglow --wav OUT.wav [--fps N] [--from MS] [--to MS]\n"
    "Plays nightglow by emberline full-screen; Esc or closing the window ends it.\n"
    "\n"
    "  --window        play in a resizable window (640x480 to start) instead of full screen\n"
    "  --smooth        scale the picture softly (linear) instead of in hard pixels\n"
    "                  (a whole factor pixel for pixel, then the smallest smooth step)\n"
    "  --loop          play the show again from the start after the song ends, until stopped\n"
    "  --depth BITS    offer the display only this depth (32, 24, 16 or 15), to see each conversion\n"
    "  --from MS       start at this SceneTime in ms, %d to %d (the picture fades to black at %d)\n"
    "  --gentle        reduced flashing, for viewers sensitive to flashing light: strobes and\n"
    "                  fast-moving rings become slower and softer (G switches it while playing)\n"
    "  --capture OUT   render offline to a video (%s) with the ffmpeg program;\n"
    "                  picture and sound as a live run shows them, frame for frame; or to one PNG\n"
    "                  per frame when OUT is a numbered name such as DIR/%%05d.png\n"
    "  --frames DIR    the same as --capture DIR/%%05d.png: PNG frames and sound.wav in DIR\n"
    "  --preset NAME   a capture's format by name (the extension must match):\n"
    "%s"
    "                  without it the extension chooses: .mp4 is web\n"
    "  --frame F       full: the 640x480 screen with its black bands; picture: the 640x280 picture alone\n"
    "  --fps N         frames per second of a capture (default 60)\n"
    "  --size WxH      video frame size (default the preset's; the picture is scaled to fit, pixels sharp)\n"
    "  --to MS         SceneTime a capture ends before, up to %d (default %d, just after the fade)\n"
    "  --shot MS OUT   the frame at SceneTime MS (%d to %d) as a 640x480 PNG, as a capture shows it\n"
    "  --wav OUT       the sound track of a capture's range alone, 44100 Hz 16-bit stereo\n"
    "  --help          show this text\n"
    "  --version       show the program's name and version\n"
    "\n"
    "Keys while playing (a game controller's buttons in brackets):\n"
    "  Space           pause, and go on (picture and sound together)  [A, Start]\n"
    "  Left, Right     jump 10 s back or forward, within the show;\n"
    "                  held, a jump every 0.3 s      [D-pad left/right, LB/RB]\n"
    "  Home            back to the start             [X]\n"
    "  G               switch the reduced-flash (gentle) mode on or off\n"
    "  F, F11, Alt+Enter  switch between full screen and a window  [Y]\n"
    "  Esc             end                           [Back, B]\n";

// Returns the process status: 2 for a command line that cannot run, 0 for help, version and live
// playback whether or not a display opened, and RunCapture's own status for a capture.
static int Run(int argc, char** argv) {
    DemoOptions options;
    std::string problem;
    // A parse problem is printed as one line with the program's name in front; nothing else runs.
    if (!ParseDemoOptions(argc, argv, &options, &problem)) {
        std::fprintf(stderr, "nightglow: %s\n", problem.c_str());
        return 2;
    }
    // The nine arguments follow kUsage's fields in order: the --from range and fade time, the
    // format list for --capture, the preset help, the --to limit and default, then the --shot
    // range.
    if (options.help) {
        // the formats from the encoder's table
        std::printf(kUsage, int(kFirstSceneTime), int(kLatestSceneTime), int(kBlackFrom), VideoFormatList().c_str(),
                    VideoPresetHelp().c_str(), int(kLatestSceneTime), int(kCaptureEnd), int(kFirstSceneTime),
                    int(kLatestSceneTime));
        return 0;
    }
    // Help wins over version because the parser stops at whichever comes first and sets only that
    // flag.
    if (options.version) {
        std::puts("nightglow " NIGHTGLOW_VERSION);
        return 0;
    }
    // The reduced-flash choice is stored before the paths split, so a capture renders with it just
    // as live playback does.
    GentleMode = options.gentle;
    if (options.capturing) {
        // A capture stamps the version into its options and returns without choosing the SDL
        // driver or opening any window or sound device here.
        options.capture.version = NIGHTGLOW_VERSION;
        return RunCapture(options.capture);
    }

    // The driver must be chosen before DemoStart; the loop setting is given before the start as
    // well.
    PlatUseDriver(PlatDriverKind::Sdl, options.platform);
    DemoSetLoop(options.loop);
    ShowStart start;
    // Live playback reuses capture.from as its start time; the parser has already checked it
    // against the SceneTime range.
    start.from_scene_time = options.capture.from;
    if (DemoStart(start)) {
        // A missing sound device is reported but is not fatal: the frames still run, silently.
        if (!DemoHadSound()) std::fputs("nightglow: no sound device is available, so the presentation plays silently.\n", stderr);
        while (!DemoWantsToQuit()) DemoFrame();
        // DemoFinish is reached only after a successful start; a failed start has already released
        // its devices.
        DemoFinish();
    } else {
        std::fputs("nightglow: no display is available, so there is nothing to show.\n", stderr);
    }
    // The platform is shut down on both paths, whether or not the show started.
    PlatShutdown();
    return 0;
}

// An exception that reaches here (memory exhausted) ends with one line, status 1.
int main(int argc, char** argv) { return RunTool("nightglow", Run, argc, argv); }
