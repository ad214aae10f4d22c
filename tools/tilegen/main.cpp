// tilegen: turns the readable tile pattern (19 lines of 43 cells, 'O' 'o' '#' '.')
// into the stored 817-byte pattern of cell values 0..3.
#include <cstdio>
#include <cstring>
#include <string>

#include "effects2d/tile_grid.h"
#include "shell/file_io.h"

int main(int argc, char** argv) {
    const char* usage = "usage: tilegen PATTERN.txt OUT.bin\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string text;
    if (!ReadWholeFile(argv[1], &text)) {
        std::fprintf(stderr, "tilegen: cannot read %s\n", argv[1]);
        return 1;
    }
    uint8_t cells[kGridCells];
    if (!ParseTilePattern(text.data(), text.size(), cells)) {
        std::fprintf(stderr, "tilegen: %s is not 19 lines of 43 cells made of O o # .\n", argv[1]);
        return 1;
    }
    if (!WriteWholeFile(argv[2], cells, sizeof cells)) {
        std::fprintf(stderr, "tilegen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
