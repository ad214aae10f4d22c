// Checks a raw RGB screenshot of the demo's window: black bands in rows 0..99
// and 380..479, the picture in between. Usage: check_letterbox FILE.rgb WIDTH HEIGHT
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: check_letterbox FILE.rgb WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (width != 640 || height != 480) {
        std::fprintf(stderr, "check_letterbox: expected a 640x480 screenshot, got %dx%d\n", width, height);
        return 1;
    }
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    FILE* f = std::fopen(argv[1], "rb");
    if (!f || std::fread(rgb.data(), 1, rgb.size(), f) != rgb.size()) {
        std::fprintf(stderr, "check_letterbox: cannot read %s\n", argv[1]);
        return 1;
    }
    std::fclose(f);
    auto lit = [&](int x, int y) {
        const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
        return p[0] > 8 || p[1] > 8 || p[2] > 8;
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
