// demo: plays the presentation full-screen, or in a window with --window.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shell/shell.h"

static const char kUsage[] =
    "usage: demo [--window] [--help]\n"
    "  plays nightglow by emberline full-screen; Esc or closing the window ends it.\n"
    "  --window  play in a resizable window (640x480 to start) instead of full screen\n"
    "  --help    show this text\n";

int main(int argc, char** argv) {
    PlatOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            options.windowed = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "demo: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    PlatUseDriver(PlatDriverKind::Sdl, options);
    int status = DemoEntry();
    if (!DemoHadDisplay()) std::fputs("demo: no display is available, so there is nothing to show.\n", stderr);
    PlatShutdown();
    return status;
}
