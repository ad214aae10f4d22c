// picgen: draws the built-in pictures (logo, banner, font, backdrop, title as PCX
// files, the four raw stamps) into a folder, optionally with PNG previews.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "artwork.h"
#include "files/file_io.h"
#include "icon.h"
#include "pcx.h"

namespace {

const char kUsage[] =
    "usage: picgen [--preview PNG_DIR] OUT_DIR\n"
    "       picgen --icon SIZE OUT.png\n"
    "Writes logo.pcx, banner.pcx, font.pcx, backdrop.pcx, title.pcx and stamps.bin into OUT_DIR.\n"
    "  --preview DIR  also writes each picture as a PNG through its palette\n"
    "  --icon         draws only the program's icon, SIZE pixels square\n";

// The pictures in the order they are drawn, each stored with one of the
// palettes A, B, C (0, 1, 2) and previewed through one (the logo through the
// night palette).
struct Drawn {
    const char* name;
    Picture (*make)();
    int palette, preview_palette;
};
// One list drives both the clash check and the drawing, so the two stay in step. The palette and
// preview_palette fields index A, B and C.
const Drawn kDrawn[] = {
    {"logo", MakeLogo, 0, 1},         {"banner", MakeBanner, 0, 0}, {"font", MakeFontPicture, 2, 2},
    {"backdrop", MakeBackdrop, 1, 1}, {"title", MakeTitle, 0, 0},
};

// A preview through the picture's palette, added to the files to write.
void AddPng(OutputSet* files, const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
            const std::vector<uint8_t>& palette) {
    // Each pixel value picks a three-byte row of the palette, so the palette needs all 768 bytes.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3), encoded;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        std::memcpy(&rgb[i * 3], &palette[size_t(pixels[i]) * 3], 3);
    if (!EncodePng(width, height, 3, rgb.data(), &encoded)) throw std::runtime_error("cannot encode " + path);
    files->Add(path, std::move(encoded));
}

// The first positional argument is the output folder. A second positional argument, an unknown
// option, or --preview without a folder prints the usage and returns 2.
int Main(int argc, char** argv) {
    std::string out_dir, preview_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Everything after --icon goes to IconCommand, whatever follows it.
        if (arg == "--icon") return IconCommand(argc - i - 1, argv + i + 1);
        if (arg == "--preview" && i + 1 < argc) {
            preview_dir = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && out_dir.empty()) {
            out_dir = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (out_dir.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Every path that will be written is listed and checked with OutputClash before any drawing,
    // so a clash exits with status 2 without doing the work.
    std::vector<std::string> outputs;
    for (const Drawn& item : kDrawn) {
        outputs.push_back(out_dir + "/" + item.name + ".pcx");
        if (!preview_dir.empty()) outputs.push_back(preview_dir + "/" + item.name + ".png");
    }
    outputs.push_back(out_dir + "/stamps.bin");
    if (!preview_dir.empty()) outputs.push_back(preview_dir + "/stamps.png");
    std::string clash;
    if (!OutputClash({}, outputs, &clash)) {
        std::fprintf(stderr, "picgen: %s\n", clash.c_str());
        return 2;
    }
    // Everything is made first; the files are then replaced together or not at all.
    OutputSet files;
    {
        // Built once and shared by index among all the pictures.
        const std::vector<uint8_t> palettes[] = {MakePaletteA(), MakePaletteB(), MakePaletteC()};
        std::fputs("picgen: drawing pictures\n", stderr);
        for (const Drawn& item : kDrawn) {
            const Picture picture = item.make();
            const std::vector<uint8_t>& palette = palettes[item.palette];
            files.Add(out_dir + "/" + item.name + ".pcx", EncodePcx(picture.width, picture.height, picture.pixels, palette));
            if (!preview_dir.empty()) {
                // The font's coverage is multiplied by 16 for the preview only: 15 becomes 240, 8
                // becomes 128, and markers stay 255.
                std::vector<uint8_t> shown = picture.pixels;
                if (std::string(item.name) == "font")  // coverage 1..15 brightened to be seen
                    for (uint8_t& v : shown) v = v == 255 ? 255 : uint8_t(v * 16);
                AddPng(&files, preview_dir + "/" + item.name + ".png", picture.width, picture.height, shown,
                       palettes[item.preview_palette]);
            }
        }
        const std::vector<uint8_t> stamps = MakeStamps();
        files.Add(out_dir + "/stamps.bin", stamps);
        if (!preview_dir.empty()) {
            // Lays the four stamps side by side in a 256×64 strip. The source stride of 4097 skips
            // each stamp's spare byte, so row 0 of stamp 1 starts at byte 4097.
            std::vector<uint8_t> strip(64 * 4 * 64);
            for (int k = 0; k < 4; ++k)
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) strip[size_t(y * 256 + k * 64 + x)] = stamps[size_t(k * 4097 + y * 64 + x)];
            AddPng(&files, preview_dir + "/stamps.png", 256, 64, strip, palettes[1]);
        }
    }
    std::string error;
    // A failed commit returns 1, distinct from the status 2 used for usage and clash errors.
    if (!OutputSetCommit(files, &error)) {
        std::fprintf(stderr, "picgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return RunTool("picgen", Main, argc, argv); }
