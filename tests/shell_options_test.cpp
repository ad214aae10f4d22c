// The program's command line: what each mode accepts, one-line refusals the
// same way in every mode, and times at and beyond the 32-bit limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/capture.h"
#include "shell/encoder.h"
#include "shell/options.h"
#include "timeline/scene_director.h"

namespace {

// The parse's message, "" when it accepts; a refusal always says why.
std::string Parse(std::vector<const char*> args, DemoOptions* options) {
    // Puts the program's name first so the list has the shape of a real argv; the options proper
    // start at the second entry.
    args.insert(args.begin(), "demo");
    std::string error;
    // The count and the pointer come from the same vector after the insert, so both include the
    // name.
    const bool accepted = ParseDemoOptions(int(args.size()), args.data(), options, &error);
    // A parse that accepts must leave the message empty and one that refuses must fill it. A
    // mismatch fails the calling test, but the message is still returned so the caller's own check
    // also runs.
    EXPECT_EQ(accepted, error.empty()) << error;
    return error;
}

// The same for the capture's own check.
std::string Check(const CaptureOptions& options) {
    std::string error;
    // Only the CaptureOptions are checked here, with no command line; the tests below build them
    // by parsing or by setting fields directly.
    const bool accepted = CheckCaptureOptions(options, &error);
    // The same rule as for the parse: accepted exactly when no problem was written.
    EXPECT_EQ(accepted, error.empty()) << error;
    return error;
}

TEST(DemoOptions, EachModeTakesItsOptions) {
    // With neither --capture nor --shot nor --wav given, the parse stays in live playback, so
    // capturing stays false.
    DemoOptions live;
    EXPECT_EQ(Parse({"--window", "--depth", "16", "--from", "600000"}, &live), "");
    EXPECT_FALSE(live.capturing);
    EXPECT_TRUE(live.platform.windowed);
    EXPECT_EQ(live.platform.only_depth, 16);
    // --from is kept in capture.from in live playback too; 600000 equals kLatestSceneTime, the top
    // of the live range that the refusals below quote.
    EXPECT_EQ(live.capture.from, kLatestSceneTime);
    EXPECT_FALSE(live.gentle);
    // --gentle is taken alone, with --capture and with --shot, whether it comes before or after
    // the mode; the refusals below show --wav is the one mode that refuses it.
    for (std::vector<const char*> args : {std::vector<const char*>{"--gentle"},
                                          {"--capture", "a.mp4", "--gentle"},
                                          {"--gentle", "--shot", "5", "a.png"}}) {
        DemoOptions gentle;
        // The three lists have 1, 3 and 4 entries, so args.size() tells which one failed.
        EXPECT_EQ(Parse(args, &gentle), "") << args.size();
        EXPECT_TRUE(gentle.gentle) << args.size();
    }
    // Smooth scaling and looping are off unless asked for.
    EXPECT_FALSE(live.platform.smooth);
    EXPECT_FALSE(live.loop);
    DemoOptions party;
    EXPECT_EQ(Parse({"--loop", "--smooth"}, &party), "");
    EXPECT_TRUE(party.loop);
    EXPECT_TRUE(party.platform.smooth);

    DemoOptions video;
    // --fps comes before --capture here, so options are accepted in any order. The colon in the
    // name is kept as it stands, and --from -300 is the lowest time any range accepts.
    EXPECT_EQ(Parse({"--fps", "30", "--capture", "take:1.mp4", "--size", "640x480", "--from", "-300", "--to", "600000"},
                    &video),
              "");
    EXPECT_TRUE(video.capturing);
    EXPECT_EQ(video.capture.mode, CaptureMode::Video);
    EXPECT_EQ(video.capture.output, "take:1.mp4");
    EXPECT_EQ(video.capture.width, 640);
    EXPECT_EQ(video.capture.height, 480);
    EXPECT_EQ(video.capture.to, 600000);
    // The capture's own check also accepts the parsed options, not only the parse.
    EXPECT_EQ(Check(video.capture), "");

    DemoOptions shot;
    EXPECT_EQ(Parse({"--shot", "-300", "-", "--fps", "24"}, &shot), "");  // "-" is a name, not a missing value
    // --shot takes two values, a time and then an output name.
    EXPECT_EQ(shot.capture.mode, CaptureMode::Shot);
    EXPECT_EQ(shot.capture.shot_time, -300);
    EXPECT_EQ(shot.capture.output, "-");
    EXPECT_EQ(shot.capture.fps, 24);

    DemoOptions wav;
    // A leading plus sign is accepted: "+200" gives 200.
    EXPECT_EQ(Parse({"--wav", "t.wav", "--from", "100", "--to", "+200", "--fps", "50"}, &wav), "");
    EXPECT_EQ(wav.capture.mode, CaptureMode::Wav);
    EXPECT_EQ(wav.capture.to, 200);

    DemoOptions help;
    // --help is accepted even with an unknown option after it; the parse reports no error and only
    // sets help.
    EXPECT_EQ(Parse({"--window", "--help", "--bogus"}, &help), "");
    EXPECT_TRUE(help.help);

    // --version wins over what follows it, as --help does; an error before it still counts.
    DemoOptions version;
    EXPECT_EQ(Parse({"--shot", "5", "a.png", "--version", "--bogus"}, &version), "");
    EXPECT_TRUE(version.version);
    EXPECT_FALSE(version.help);
    DemoOptions late;
    // The unknown option before --version is refused, so the parse reads options in order and
    // --version only hides what follows it.
    EXPECT_EQ(Parse({"--bogus", "--version"}, &late), "unknown option '--bogus' (nightglow --help lists the options)");
}

TEST(DemoOptions, RefusalsAreOneLineAndTheSameInEveryMode) {
    // Each case pairs a command line with the exact one-line refusal it must produce.
    struct Case {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        // options that do not apply, whichever order they come in
        {{"--fps", "99999", "--size", "3x3", "--to", "-5000"}, "--fps applies to --capture, --shot and --wav, not to live playback"},
        {{"--size", "3x3"}, "--size applies to --capture, not to live playback"},
        {{"--to", "5"}, "--to applies to --capture and --wav, not to live playback"},
        {{"--shot", "5", "a.png", "--size", "640x480"}, "--size applies to --capture, not to --shot"},
        {{"--from", "5", "--shot", "5", "a.png"}, "--from applies to live playback, --capture and --wav, not to --shot"},
        {{"--shot", "5", "a.png", "--to", "9"}, "--to applies to --capture and --wav, not to --shot"},
        {{"--wav", "a.wav", "--size", "640x480"}, "--size applies to --capture, not to --wav"},
        {{"--window", "--capture", "a.mp4"}, "--window applies to live playback, not to --capture"},
        {{"--wav", "a.wav", "--depth", "32"}, "--depth applies to live playback, not to --wav"},
        {{"--gentle", "--wav", "a.wav"}, "--gentle applies to live playback, --capture and --shot, not to --wav"},
        {{"--gentle", "--gentle"}, "--gentle is given twice"},
        {{"--capture", "a.mp4", "--loop"}, "--loop applies to live playback, not to --capture"},
        {{"--shot", "5", "a.png", "--smooth"}, "--smooth applies to live playback, not to --shot"},
        // missing values, also where the next option would be taken for one
        {{"--from"}, "--from needs a SceneTime in whole ms"},
        {{"--wav", "--to", "100"}, "--wav needs an output file"},
        {{"--capture"}, "--capture needs an output file"},
        {{"--shot", "100"}, "--shot needs a SceneTime in whole ms and an output file"},
        {{"--shot", "100", "--fps", "30"}, "--shot needs a SceneTime in whole ms and an output file"},
        {{"--depth"}, "--depth needs a display depth: 32, 24, 16 or 15"},
        {{"--size"}, "--size needs WIDTHxHEIGHT, e.g. 1920x1080"},
        // malformed values, including ones past the 32-bit range
        {{"--from", "2147483648"}, "--from takes a SceneTime in whole ms, not '2147483648'"},
        {{"--from", "12abc"}, "--from takes a SceneTime in whole ms, not '12abc'"},
        {{"--from", " 12"}, "--from takes a SceneTime in whole ms, not ' 12'"},
        {{"--from", ""}, "--from takes a SceneTime in whole ms, not ''"},
        {{"--fps", "0x10"}, "--fps takes a whole number of frames per second, not '0x10'"},
        {{"--capture", "a.mp4", "--size", "99999999999x1080"}, "--size takes WIDTHxHEIGHT, e.g. 1920x1080, not '99999999999x1080'"},
        {{"--capture", "a.mp4", "--size", "1920*1080"}, "--size takes WIDTHxHEIGHT, e.g. 1920x1080, not '1920*1080'"},
        {{"--depth", "8"}, "--depth takes a display depth: 32, 24, 16 or 15, not '8'"},
        // the live start's range
        {{"--from", "2147483647"}, "--from takes a SceneTime from -300 to 600000 ms, not 2147483647"},
        {{"--from", "600001"}, "--from takes a SceneTime from -300 to 600000 ms, not 600001"},
        {{"--from", "-301"}, "--from takes a SceneTime from -300 to 600000 ms, not -301"},
        // one mode, each option once, nothing unknown
        {{"--shot", "1", "a.png", "--wav", "b.wav"}, "choose one of --capture, --frames, --shot and --wav"},
        {{"--frames", "d", "--capture", "b.mp4"}, "choose one of --capture, --frames, --shot and --wav"},
        {{"--capture", "a.mp4", "--frame", "half"}, "--frame takes full or picture, not 'half'"},
        {{"--shot", "1", "a.png", "--preset", "master"}, "--preset applies to --capture, not to --shot"},
        {{"--capture", "a.mp4", "--capture", "b.mp4"}, "--capture is given twice"},
        {{"--from", "1", "--from", "2"}, "--from is given twice"},
        {{"--bogus"}, "unknown option '--bogus' (nightglow --help lists the options)"},
        {{"--wav", "a.wav", "extra"}, "unknown option 'extra' (nightglow --help lists the options)"},
    };
    // Each case starts from fresh default options, so no case leans on another's state.
    for (const Case& c : cases) {
        DemoOptions options;
        const std::string message = Parse(c.args, &options);
        std::string line;
        // The arguments are joined only to name the failing case in the test output.
        for (const char* a : c.args) line += std::string(a) + " ";
        // The whole message must match, so wording and quoting are part of what is tested. The
        // first case has three options that do not apply and names only --fps, the first of them.
        EXPECT_EQ(message, c.message) << line;
        // Every refusal is a single line, checked here for each case.
        EXPECT_EQ(message.find('\n'), std::string::npos) << line;
    }
}

// The output formats come from the encoder's one table: the option check and
// the messages name what it holds, whatever the case of the extension.
TEST(CaptureOptions, VideoFormatsComeFromTheEncodersTable) {
    // Each path is tried both against the format table and through the capture check.
    struct Case {
        const char* path;
        const char* container;  // null: refused
    } cases[] = {
        {"a.mp4", "mp4"}, {"dir/a.MKV", "matroska"}, {"a.b.Mov", "mov"}, {"/x/a.webm", "webm"},
        {"a.avi", nullptr}, {"mp4", nullptr}, {"dir.mp4/a", nullptr}, {"a.mp4.", nullptr},
    };
    for (const Case& c : cases) {
        // The format is chosen from the extension regardless of its case; a bare "mp4", a dot
        // inside a folder name and a trailing dot find none.
        const VideoFormat* format = FindVideoFormat(c.path);
        // "-" stands for a null pointer on both sides, so the comparison is always between
        // strings.
        EXPECT_EQ(format ? std::string(format->container) : "-", c.container ? c.container : "-") << c.path;
        CaptureOptions o;
        // Only the output is set; every other field keeps its default.
        o.output = c.path;
        const std::string problem = Check(o);
        // rfind with position 0 tests whether the problem starts with the text. That refusal must
        // appear exactly for the paths the table does not know.
        EXPECT_EQ(problem.rfind("the video file must end in", 0) == 0, c.container == nullptr) << problem;
    }
    // The list names the four extensions in the table's order, lower case, joined with commas and
    // a final "or".
    EXPECT_EQ(VideoFormatList(), ".mp4, .mkv, .mov or .webm");
}

// Presets by name, each from the encoder's table: the extension must be the
// preset's, a lossless one keeps its pixels as shown, PNG frames are named with
// one frame number.
TEST(CaptureOptions, PresetsFramesAndSequencesAreCheckedTogether) {
    // Every case here parses; the refusals come only from the capture check.
    struct Case {
        std::vector<const char*> args;
        const char* message;  // "" when accepted
    } cases[] = {
        {{"--capture", "a.mkv", "--preset", "master"}, ""},
        {{"--capture", "a.MKV", "--preset", "master", "--frame", "picture"}, ""},
        {{"--capture", "a.mp4", "--preset", "upload", "--size", "1920x840", "--fps", "30"}, ""},
        {{"--capture", "a.mp4", "--preset", "web", "--frame", "picture"}, ""},
        {{"--capture", "a.mkv", "--preset", "master", "--size", "640x480"}, ""},
        {{"--capture", "a.mp4", "--preset", "master"}, "--preset master makes FFV1 and FLAC in a .mkv file: 'a.mp4'"},
        {{"--capture", "a.mkv", "--preset", "upload"}, "--preset upload makes H.264 High and AAC-LC in a .mp4 file: 'a.mkv'"},
        {{"--capture", "a.mkv", "--preset", "best"}, "--preset takes web, master or upload, not 'best'"},
        {{"--capture", "a.mkv", "--preset", "master", "--size", "1280x960"},
         "--size does not apply to --preset master: it keeps the pixels as shown, 640x480"},
        {{"--frames", "d", "--frame", "picture", "--size", "640x480"},
         "--size does not apply to PNG frames: it keeps the pixels as shown, 640x280"},
        {{"--capture", "d/%05d.png", "--preset", "master"}, "--preset master makes FFV1 and FLAC in a .mkv file: 'd/%05d.png'"},
        {{"--capture", "d/%05d.png"}, ""},
        {{"--capture", "d/f%d.PNG"}, ""},
        {{"--frames", "d//"}, ""},
        {{"--capture", "d/%5d.png"}, "the video file must end in .mp4, .mkv, .mov or .webm, or be PNG frames named like 'dir/%05d.png': 'd/%5d.png'"},
        {{"--capture", "d/%05d%d.png"}, "the video file must end in .mp4, .mkv, .mov or .webm, or be PNG frames named like 'dir/%05d.png': 'd/%05d%d.png'"},
        {{"--capture", "%d/a.png"}, "the video file must end in .mp4, .mkv, .mov or .webm, or be PNG frames named like 'dir/%05d.png': '%d/a.png'"},
        {{"--capture", "d/%s.png"}, "the video file must end in .mp4, .mkv, .mov or .webm, or be PNG frames named like 'dir/%05d.png': 'd/%s.png'"},
    };
    for (const Case& c : cases) {
        DemoOptions options;
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        // A parse failure would make the expected message meaningless, so it stops the test.
        ASSERT_EQ(Parse(c.args, &options), "") << line;
        // The check sees the preset, frame, size and fps together, which is why a size can be
        // refused for one preset and accepted for another.
        std::string message = Check(options.capture);
        // The folder "d" does not exist; that is looked at once the rest is right.
        if (message.find("no such folder") != std::string::npos) message.clear();
        EXPECT_EQ(message, c.message) << line;
    }
    DemoOptions frames;
    // --frames takes a folder.
    ASSERT_EQ(Parse({"--frames", "out/"}, &frames), "");
    // The folder is turned into a PNG sequence name with one five-digit frame number.
    EXPECT_EQ(frames.capture.output, "out/%05d.png");
    // The expanded name passes the same pattern test that --capture names like "d/%05d.png" must
    // pass.
    EXPECT_TRUE(IsFramePattern(frames.capture.output));
}

TEST(CaptureOptions, TimesAreRefusedPastTheLatestSceneTimeWithoutOverflow) {
    // Each case sets the fields directly, so values are tested that a parse would already refuse,
    // such as INT32_MIN.
    struct Case {
        CaptureMode mode;
        int32_t from, to, shot;
        const char* message;  // "" when accepted
        // Sixty frames per second unless a case gives its own rate; only the 1 fps case does.
        int32_t fps = 60;
    } cases[] = {
        {CaptureMode::Wav, -300, kLatestSceneTime, 0, ""},
        {CaptureMode::Wav, kLatestSceneTime - 17, kLatestSceneTime, 0, ""},  // the last frame: DemoClock 600283
        {CaptureMode::Wav, -300, kLatestSceneTime + 1, 0, "--to takes a SceneTime from -300 to 600000 ms, not 600001"},
        {CaptureMode::Wav, -300, INT32_MAX, 0, "--to takes a SceneTime from -300 to 600000 ms, not 2147483647"},
        {CaptureMode::Wav, INT32_MAX, INT32_MAX, 0, "--from takes a SceneTime from -300 to 600000 ms, not 2147483647"},
        {CaptureMode::Wav, INT32_MIN, 0, 0, "--from takes a SceneTime from -300 to 600000 ms, not -2147483648"},
        {CaptureMode::Wav, 0, INT32_MIN, 0, "--to takes a SceneTime from -300 to 600000 ms, not -2147483648"},
        {CaptureMode::Wav, 1000, 1000, 0, "--to must be later than --from"},
        {CaptureMode::Wav, 0, 1, 0, ""},  // one frame of the 60 fps grid: DemoClock 300
        {CaptureMode::Wav, 599990, 600000, 0, "no frame at 1 fps falls from --from 599990 to --to 600000", 1},
        {CaptureMode::Video, 1, 16, 0, "no frame at 60 fps falls from --from 1 to --to 16"},
        {CaptureMode::Shot, -300, kCaptureEnd, kLatestSceneTime, ""},
        {CaptureMode::Shot, -300, kCaptureEnd, -300, ""},
        {CaptureMode::Shot, -300, kCaptureEnd, INT32_MAX, "--shot takes a SceneTime from -300 to 600000 ms, not 2147483647"},
        {CaptureMode::Shot, -300, kCaptureEnd, 2147483400, "--shot takes a SceneTime from -300 to 600000 ms, not 2147483400"},
        {CaptureMode::Shot, -300, kCaptureEnd, INT32_MIN, "--shot takes a SceneTime from -300 to 600000 ms, not -2147483648"},
        {CaptureMode::Video, -300, INT32_MAX, 0, "--to takes a SceneTime from -300 to 600000 ms, not 2147483647"},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        o.mode = c.mode;
        // A video needs a known extension, so it gets "x.mp4". For Wav and Shot, "x.out" is
        // accepted, as the cases expecting no message show.
        o.output = c.mode == CaptureMode::Video ? "x.mp4" : "x.out";
        o.from = c.from;
        o.to = c.to;
        // Shot cases pass kCaptureEnd as the end of the range; only the shot time is range-checked
        // for them.
        o.shot_time = c.shot;
        o.fps = c.fps;
        // Refusals quote the full out-of-range value, even INT32_MAX and INT32_MIN, and equal ends
        // are refused as not later. The 15 ms from 1 to 16 catch no frame of the 60 fps grid,
        // while 0 to 1 catches one.
        EXPECT_EQ(Check(o), c.message) << c.from << " " << c.to << " " << c.shot;
    }
}

}  // namespace
