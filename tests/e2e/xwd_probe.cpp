// Looks at screenshots (xwd's files) of the demo's 640x480 window:
//   xwd_probe band FILE      prints the brightest channel value (0..255) in the
//                            band below the picture, rows 380..479;
//   xwd_probe differ A B     prints how many pixels of A and B differ;
//   xwd_probe blocks N FILE  (a screenshot of any size) prints how many of its
//                            N x N blocks from the top left are not of one
//                            colour, then how many are not black.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xwd_image.h"

namespace {

bool Load(XwdImage* shot, const char* path, bool any_size = false) {
    std::string error;
    if (!shot->Load(path, &error)) {
        std::fprintf(stderr, "xwd_probe: %s\n", error.c_str());
        return false;
    }
    if (!any_size && (shot->Width() != 640 || shot->Height() != 480)) {
        std::fprintf(stderr, "xwd_probe: expected a 640x480 screenshot in %s, got %dx%d\n", path, shot->Width(),
                     shot->Height());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    XwdImage a, b;
    if (argc == 3 && std::strcmp(argv[1], "band") == 0) {
        if (!Load(&a, argv[2])) return 1;
        int brightest = 0;
        for (int y = 380; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                int rgb[3];
                a.Rgb(x, y, rgb);
                for (int c : rgb) brightest = c > brightest ? c : brightest;
            }
        std::printf("%d\n", brightest);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "differ") == 0) {
        if (!Load(&a, argv[2]) || !Load(&b, argv[3])) return 1;
        long differing = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                int p[3], q[3];
                a.Rgb(x, y, p);
                b.Rgb(x, y, q);
                differing += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
            }
        std::printf("%ld\n", differing);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "blocks") == 0) {
        const int n = std::atoi(argv[2]);
        if (n < 1 || !Load(&a, argv[3], true)) return 1;
        long mixed = 0, lit = 0;
        for (int by = 0; by + n <= a.Height(); by += n)
            for (int bx = 0; bx + n <= a.Width(); bx += n) {
                int first[3];
                a.Rgb(bx, by, first);
                bool one = true, any = false;
                for (int y = by; y < by + n; ++y)
                    for (int x = bx; x < bx + n; ++x) {
                        int p[3];
                        a.Rgb(x, y, p);
                        one = one && p[0] == first[0] && p[1] == first[1] && p[2] == first[2];
                        any = any || p[0] > 8 || p[1] > 8 || p[2] > 8;
                    }
                mixed += !one;
                lit += any;
            }
        std::printf("%ld %ld\n", mixed, lit);
        return 0;
    }
    std::fprintf(stderr, "usage: xwd_probe band FILE | xwd_probe differ A B | xwd_probe blocks N FILE\n");
    return 2;
}
