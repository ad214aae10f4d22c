// demo: plays the presentation full-screen, or in a window with --window.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "shell/shell.h"

static const char kUsage[] =
    "usage: demo [--window] [--depth BITS] [--help]\n"
    "  plays nightglow by emberline full-screen; Esc or closing the window ends it.\n"
    "  --window  play in a resizable window (640x480 to start) instead of full screen\n"
    "  --depth BITS  offer the display only this depth (32, 24, 16 or 15), to see each conversion\n"
    "  --help    show this text\n";

int main(int argc, char** argv) {
    PlatOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            options.windowed = true;
        } else if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc) {
            const char* bits = argv[++i];
            int depth = std::atoi(bits);
            if (std::strcmp(bits, "32") && std::strcmp(bits, "24") && std::strcmp(bits, "16") && std::strcmp(bits, "15")) {
                std::fprintf(stderr, "demo: --depth takes 32, 24, 16 or 15, not '%s'\n%s", bits, kUsage);
                return 2;
            }
            options.only_depth = depth;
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
