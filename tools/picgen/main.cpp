// picgen: draws the built-in pictures (logo, banner, font, backdrop, title as PCX
// files, the four raw stamps) into a folder, optionally with PNG previews.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "artwork.h"
#include "pcx.h"

namespace {

const char kUsage[] =
    "usage: picgen [--preview PNG_DIR] OUT_DIR\n"
    "Writes logo.pcx, banner.pcx, font.pcx, backdrop.pcx, title.pcx and stamps.bin into OUT_DIR.\n"
    "  --preview DIR  also writes each picture as a PNG through its palette\n";

struct WriteError {
    std::string message;
};

// Writes through a temporary name and renames, so no half-written file is left.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) throw WriteError{"cannot write " + temp + ": " + std::strerror(errno)};
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::remove(temp.c_str());
        throw WriteError{"cannot write " + temp};
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw WriteError{"cannot rename " + temp + " to " + path};
    }
}

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              const std::vector<uint8_t>& palette) {
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) throw WriteError{"cannot write " + temp};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(temp.c_str());
        throw WriteError{"cannot encode " + path};
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t v = pixels[size_t(y) * size_t(width) + size_t(x)];
            std::memcpy(&row[size_t(x) * 3], &palette[size_t(v) * 3], 3);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    if (std::rename(temp.c_str(), path.c_str()) != 0) throw WriteError{"cannot rename " + temp};
}

}  // namespace

int main(int argc, char** argv) {
    std::string out_dir, preview_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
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
    try {
        const std::vector<uint8_t> a = MakePaletteA(), b = MakePaletteB(), c = MakePaletteC();
        struct Item {
            const char* name;
            Picture picture;
            const std::vector<uint8_t>* palette;
        };
        std::fputs("picgen: drawing pictures\n", stderr);
        std::vector<Item> items;
        items.push_back({"logo", MakeLogo(), &a});
        items.push_back({"banner", MakeBanner(), &a});
        items.push_back({"font", MakeFontPicture(), &c});
        items.push_back({"backdrop", MakeBackdrop(), &b});
        items.push_back({"title", MakeTitle(), &a});
        for (const Item& item : items) {
            WriteFile(out_dir + "/" + item.name + ".pcx",
                      EncodePcx(item.picture.width, item.picture.height, item.picture.pixels, *item.palette));
            if (!preview_dir.empty()) {
                std::vector<uint8_t> shown = item.picture.pixels;
                if (std::string(item.name) == "font")  // coverage 1..15 brightened to be seen
                    for (uint8_t& v : shown) v = v == 255 ? 255 : uint8_t(v * 16);
                WritePng(preview_dir + "/" + item.name + ".png", item.picture.width, item.picture.height, shown,
                         std::string(item.name) == "logo" ? b : *item.palette);
            }
        }
        const std::vector<uint8_t> stamps = MakeStamps();
        WriteFile(out_dir + "/stamps.bin", stamps);
        if (!preview_dir.empty()) {
            std::vector<uint8_t> strip(64 * 4 * 64);
            for (int k = 0; k < 4; ++k)
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) strip[size_t(y * 256 + k * 64 + x)] = stamps[size_t(k * 4097 + y * 64 + x)];
            WritePng(preview_dir + "/stamps.png", 256, 64, strip, b);
        }
    } catch (const WriteError& e) {
        std::fprintf(stderr, "picgen: %s\n", e.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "picgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
