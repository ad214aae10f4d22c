/*
 * Turns argv into DemoOptions in one pass. Each argument is looked up in the kOptionSpecs table
 * and rejected if it is unknown or repeated; its values are checked and stored, and the scan skips
 * past them. Only after the pass is every given option checked against the chosen mode (live
 * unless --capture, --frames, --shot or --wav appeared), so the order of options does not matter.
 * Any problem is returned as one line of text, empty when there is none, and ParseDemoOptions
 * turns that text into its result.
 */
#include "shell/options.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/message_text.h"

namespace {

// The modes an option applies to, one bit each, in the order of kModeNames.
enum : unsigned { kLive = 1, kVideo = 2, kShot = 4, kWav = 8 };
// Indexed by bit position, so the order here must match the enum's bits;
// kModeNames[countr_zero(bit)] names one mode.
constexpr const char* kModeNames[] = {"live playback", "--capture", "--shot", "--wav"};

struct OptionSpec {
    const char* name;
    unsigned modes;     // where it applies
    const char* value;  // what follows it, for the messages; null for a switch
};

// Every option the scan accepts must have an entry here; --help, -h and --version are handled
// before the table is searched.
constexpr OptionSpec kOptionSpecs[] = {
    {"--window", kLive, nullptr},
    {"--gentle", kLive | kVideo | kShot, nullptr},
    {"--smooth", kLive, nullptr},
    {"--loop", kLive, nullptr},
    {"--depth", kLive, "a display depth: 32, 24, 16 or 15"},
    {"--from", kLive | kVideo | kWav, "a SceneTime in whole ms"},
    {"--to", kVideo | kWav, "a SceneTime in whole ms"},
    {"--fps", kVideo | kShot | kWav, "a whole number of frames per second"},
    {"--size", kVideo, "WIDTHxHEIGHT, e.g. 1920x1080"},
    {"--preset", kVideo, "a format's name"},
    {"--frame", kVideo, "full or picture"},
    {"--capture", kVideo, "an output file"},
    {"--frames", kVideo, "a folder"},
    {"--shot", kShot, "a SceneTime in whole ms and an output file"},
    {"--wav", kWav, "an output file"},
};
constexpr size_t kOptionCount = sizeof(kOptionSpecs) / sizeof(kOptionSpecs[0]);

// A linear search for an exact name match, which returns null for anything not in the table.
const OptionSpec* FindOption(const char* name) {
    for (const OptionSpec& spec : kOptionSpecs)
        if (std::strcmp(spec.name, name) == 0) return &spec;
    return nullptr;
}

// "live playback, --capture and --wav"
std::string ModeList(unsigned modes) {
    // Works out the separators from the count of bits still to come. For modes 11 (live, video,
    // wav), left starts at 3: "live playback" is followed by ", ", "--capture" by " and ", and
    // "--wav" by nothing.
    std::string list;
    int left = 0;
    // Counts the set bits: each m &= m - 1 clears the lowest one.
    for (unsigned m = modes; m; m &= m - 1) ++left;
    for (int i = 0; i < 4; ++i) {
        if (!(modes & (1u << i))) continue;
        list += kModeNames[i];
        --left;
        if (left > 1) list += ", ";
        if (left == 1) list += " and ";
    }
    return list;
}

// A whole decimal number in int32 range, optionally signed, nothing else.
bool ParseInt(const char* text, int32_t* value) {
    // The first character after an optional sign must be a digit, which rejects empty text, a lone
    // "-" and leading spaces that strtoll would skip.
    const char* digits = text + (text[0] == '-' || text[0] == '+');
    if (*digits < '0' || *digits > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // errno catches overflow of long long, *end rejects trailing characters such as "12ms", and
    // the range test rejects, for example, "2147483648".
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *value = int32_t(v);
    return true;
}

// WIDTHxHEIGHT, two whole numbers.
bool ParseSize(const char* text, int32_t* width, int32_t* height) {
    // Splits at the first 'x': "1920x1080" gives "1920" and "1080", while "x1080" and "1920x" fail
    // because one side is empty.
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string w(text, size_t(x - text));
    return ParseInt(w.c_str(), width) && ParseInt(x + 1, height);
}

// A value that is really the next option: the one before it was given without its value.
bool LooksLikeOption(const char* text) { return text[0] == '-' && text[1] == '-'; }

// What is wrong with the command line, or "".
std::string OptionsProblem(int argc, const char* const* argv, DemoOptions* o) {
    // A spec is stored only after the duplicate test passes, so there can never be more than
    // kOptionCount entries.
    const OptionSpec* given[kOptionCount] = {};  // in the order they came
    size_t given_count = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Returns at once with no problem: options already read stay set, and later arguments are
        // never examined.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            o->help = true;
            return std::string();
        }
        if (std::strcmp(arg, "--version") == 0) {
            o->version = true;
            return std::string();
        }
        const OptionSpec* spec = FindOption(arg);
        if (!spec) return "unknown option '" + std::string(arg) + "' (nightglow --help lists the options)";
        const std::string name = spec->name;
        for (size_t g = 0; g < given_count; ++g)
            if (given[g] == spec) return name + " is given twice";
        const bool mode_option = name == "--capture" || name == "--frames" || name == "--shot" || name == "--wav";
        // The first mode option sets capturing, so any second one, even the same kind, is refused
        // here; a repeated one is already caught above.
        if (mode_option && o->capturing) return "choose one of --capture, --frames, --shot and --wav";
        given[given_count++] = spec;

        const int values = !spec->value ? 0 : name == "--shot" ? 2 : 1;
        // A value beginning with "--" counts as missing, so "--from --loop" reports that --from
        // needs a value; a single-dash value such as "-300" is accepted as a number.
        for (int v = 1; v <= values; ++v)
            if (i + v >= argc || LooksLikeOption(argv[i + v])) return name + " needs " + spec->value;
        const char* value = values ? argv[i + 1] : "";
        // Built before the branches so that each value check can return it; for a switch it is
        // never used.
        const std::string bad = name + " takes " + (values ? spec->value : "") + ", not '" + value + "'";
        if (name == "--window") {
            o->platform.windowed = true;
        } else if (name == "--gentle") {
            o->gentle = true;
        } else if (name == "--smooth") {
            o->platform.smooth = true;
        } else if (name == "--loop") {
            o->loop = true;
        } else if (name == "--depth") {
            int32_t bits = 0;
            if (!ParseInt(value, &bits) || (bits != 32 && bits != 24 && bits != 16 && bits != 15)) return bad;
            o->platform.only_depth = bits;
        } else if (name == "--from") {
            // Stored with no range check here; a live start is checked after the scan.
            if (!ParseInt(value, &o->capture.from)) return bad;
        } else if (name == "--to") {
            if (!ParseInt(value, &o->capture.to)) return bad;
        } else if (name == "--fps") {
            if (!ParseInt(value, &o->capture.fps)) return bad;
        } else if (name == "--size") {
            if (!ParseSize(value, &o->capture.width, &o->capture.height)) return bad;
        } else if (name == "--preset") {
            o->capture.preset = value;
        } else if (name == "--frame") {
            const std::string frame = value;
            if (frame != "full" && frame != "picture") return bad;
            o->capture.frame = frame == "full" ? CaptureFrame::Full : CaptureFrame::Picture;
        } else if (name == "--frames") {
            std::string folder = value;
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            o->capture.output = folder + "/%05d.png";
            o->capturing = true;
        } else if (name == "--shot") {
            if (!ParseInt(value, &o->capture.shot_time)) return bad;
            o->capture.mode = CaptureMode::Shot;
            // The second --shot value; the loop above has already confirmed that it exists.
            o->capture.output = argv[i + 2];
            o->capturing = true;
        } else {  // --capture, --wav
            o->capture.mode = name == "--capture" ? CaptureMode::Video : CaptureMode::Wav;
            o->capture.output = value;
            o->capturing = true;
        }
        // Skips the values just consumed so they are not read as options.
        i += values;
    }

    // Every option must apply to the mode chosen, whatever the order they came in.
    const unsigned mode = !o->capturing                            ? kLive
                          : o->capture.mode == CaptureMode::Video ? kVideo
                          : o->capture.mode == CaptureMode::Shot  ? kShot
                                                                  : kWav;
    // mode always has exactly one bit set, so countr_zero gives its index into kModeNames.
    const char* mode_name = kModeNames[std::countr_zero(mode)];
    // Checked in command-line order, so the first misplaced option given is the one reported.
    for (size_t g = 0; g < given_count; ++g)
        if (!(given[g]->modes & mode))
            return std::string(given[g]->name) + " applies to " + ModeList(given[g]->modes) + ", not to " + mode_name;
    // Only live playback's start time is range-checked here; a capture returns no problem at this
    // point.
    if (!o->capturing) return SceneTimeOptionProblem("--from", o->capture.from);
    return std::string();
}

}  // namespace

// OptionsProblem's text, empty when there is no problem, decides the result and what goes into
// *error, by way of NoProblem.
bool ParseDemoOptions(int argc, const char* const* argv, DemoOptions* options, std::string* error) {
    return NoProblem(OptionsProblem(argc, argv, options), error);
}
