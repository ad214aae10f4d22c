// Checks a screenshot (xwd's file) of the demo's 640x480 window: black bands in
// rows 0..99 and 380..479, the picture in between. Usage: check_letterbox FILE.xwd
#include <cstdio>
#include <string>

#include "xwd_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_letterbox FILE.xwd\n");
        return 2;
    }
    XwdImage shot;
    std::string error;
    if (!shot.Load(argv[1], &error)) {
        std::fprintf(stderr, "check_letterbox: %s\n", error.c_str());
        return 1;
    }
    const int width = shot.Width(), height = shot.Height();
    if (width != 640 || height != 480) {
        std::fprintf(stderr, "check_letterbox: expected a 640x480 screenshot, got %dx%d\n", width, height);
        return 1;
    }
    auto lit = [&](int x, int y) {
        int rgb[3];
        shot.Rgb(x, y, rgb);
        return rgb[0] > 8 || rgb[1] > 8 || rgb[2] > 8;
    };
    long band_lit = 0, picture_dark = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (y < 100 || y >= 380)
                band_lit += lit(x, y);
            else if (y > 100 && y < 379 && x > 0 && x < 639)
                picture_dark += !lit(x, y);
        }
    std::printf("lit pixels in the bands: %ld; dark pixels inside the picture: %ld\n", band_lit, picture_dark);
    // The scenes have dark details of their own: the picture counts as shown when
    // at most 2% of it is dark at a bright moment of the presentation.
    const long area = long(width - 2) * 278;
    return band_lit == 0 && picture_dark * 50 <= area ? 0 : 1;
}
