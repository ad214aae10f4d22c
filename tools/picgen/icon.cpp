#include "icon.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "artwork.h"

namespace {

// Signed distance from (x, y) to the edge of a rounded square [lo, hi]^2 with
// corner radius r: negative inside.
double RoundedSquareDistance(double x, double y, double lo, double hi, double r) {
    const double c = (lo + hi) / 2, half = (hi - lo) / 2 - r;
    const double qx = std::fabs(x - c) - half, qy = std::fabs(y - c) - half;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

}  // namespace

std::vector<uint8_t> DrawIcon(int size) {
    const double unit = size / 256.0;  // the drawing is laid out on a 256-pixel grid
    // A night tile: indigo at the top darkening towards the bottom, rounded corners.
    const double lo = 8 * unit, hi = size - 8 * unit, corner = 44 * unit;
    Picture shade(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            shade.at(x, y) = uint8_t(std::lround(52.0 - 40.0 * (y + 0.5) / size));
    // The logo's emblem across the middle of the tile. At small sizes the pen keeps
    // a radius of at least 0.8 pixel and the glow a pixel, so that the shape reads.
    const double scale = 1.45 * unit;
    const std::vector<Polyline> ember = Transform(ParsePath(kEmberPath), scale, size / 2.0, size / 2.0 + 6 * scale, 0, 0);
    const double pen = std::max(2.6 * scale, 0.8), glow = std::max(7.0 * scale, 1.0);
    StrokeInto(shade, ember, 0, 0, size, size, [&](double d) { return Glow(d, pen, glow, 150.0); });

    const std::vector<uint8_t> palette = MakePaletteB();
    std::vector<uint8_t> rgba(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* out = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            const uint8_t* colour = &palette[size_t(shade.at(x, y)) * 3];
            const double edge = RoundedSquareDistance(x + 0.5, y + 0.5, lo, hi, corner);
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
            out[3] = uint8_t(std::lround(255.0 * std::clamp(0.5 - edge, 0.0, 1.0)));
        }
    return rgba;
}

bool WriteIconPng(const std::string& path, int size) {
    const std::vector<uint8_t> rgba = DrawIcon(size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    const std::string temp = path + ".tmp";
    if (png_image_write_to_file(&image, temp.c_str(), 0, rgba.data(), 0, nullptr) &&
        std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temp.c_str());
    return false;
}

int IconCommand(int argc, char** argv) {
    char* end = nullptr;
    const long size = argc == 2 ? std::strtol(argv[0], &end, 10) : 0;
    if (argc != 2 || *end != '\0' || size < 16 || size > 1024) {
        std::fputs("picgen: --icon takes a size of 16 to 1024 pixels and an output file\n", stderr);
        return 2;
    }
    if (!WriteIconPng(argv[1], int(size))) {
        std::fprintf(stderr, "picgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
