// The program's command line: live playback (the default) or one of the three
// offline captures, each with the options that apply to it. Every problem is
// reported as one line, the same way whichever mode was chosen.
#pragma once

#include <string>

#include "platform/platform.h"
#include "shell/capture.h"

struct DemoOptions {
    bool help = false;       // --help: print the usage and do nothing else
    bool version = false;    // --version: print the name and version and do nothing else
    bool capturing = false;  // --capture, --shot or --wav; capture.mode says which
    bool gentle = false;     // --gentle: the reduced-flash mode, live or captured
    bool loop = false;       // --loop: live playback starts again after the song's end
    PlatOptions platform;    // live playback: --window, --depth, --smooth
    CaptureOptions capture;  // capture.from is also where live playback starts
};

// Reads argv[1..argc-1]. True when the options can be run (or --help or
// --version came first), else false with what is wrong in *error, one line
// without the program's name: an unknown
// option, a missing or malformed value, an option given twice, an option that
// does not apply to the chosen mode, or a live start time out of range. A
// capture's values are checked further by CheckCaptureOptions.
bool ParseDemoOptions(int argc, const char* const* argv, DemoOptions* options, std::string* error);
