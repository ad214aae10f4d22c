// tilegen: turns the readable tile pattern (19 lines of 43 cells, 'O' 'o' '#' '.')
// into the stored 817-byte pattern of cell values 0..3.
#include <cstdio>
#include <cstring>
#include <string>

#include "effects2d/tile_grid.h"
#include "files/file_io.h"

namespace {

// The pattern's text with room for comments and spaces around the 19 x 43 cells.
constexpr size_t kMostPatternBytes = 65536;

int Main(int argc, char** argv) {
    const char* usage = "usage: tilegen PATTERN.txt OUT.bin\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string clash;
    if (!OutputClash({argv[1]}, {argv[2]}, &clash)) {
        std::fprintf(stderr, "tilegen: %s\n", clash.c_str());
        return 2;
    }
    std::string text, error;
    if (!ReadWholeFile(argv[1], kMostPatternBytes, &text, &error, "the 64 KB a pattern text may have")) {
        std::fprintf(stderr, "tilegen: %s\n", error.c_str());
        return 1;
    }
    uint8_t cells[kGridCells];
    if (!ParseTilePattern(text.data(), text.size(), cells)) {
        std::fprintf(stderr, "tilegen: %s is not 19 lines of 43 cells made of O o # .\n", argv[1]);
        return 1;
    }
    if (!WriteWholeFile(argv[2], cells, sizeof cells, &error)) {
        std::fprintf(stderr, "tilegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return RunTool("tilegen", Main, argc, argv); }
