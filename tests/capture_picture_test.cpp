// The capture's video frames against a plain per-pixel conversion: the layout's
// scaling, the rows copied from the one above, the chroma blocks on the edge of
// the picture and the black around it, at sizes whose factor is whole, not
// whole, width-bound and height-bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "shell/capture_picture.h"

namespace {

struct Yuv {
    double y, cb, cr;  // BT.709, limited range, not rounded
};

Yuv ColourOf(uint32_t c) {
    const double r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {16 + 219.0 * y / 255, 128 + 224.0 * (b - y) / (1.8556 * 255), 128 + 224.0 * (r - y) / (1.5748 * 255)};
}

// The frame pixel by pixel: each output pixel finds its Canvas pixel by the
// exact factor min(W / 640, H / 280); a chroma sample averages its four pixels
// (black outside the picture), each first rounded to a quarter.
std::vector<uint8_t> PlainFrame(int w, int h, const uint8_t* canvas, const uint32_t* palette) {
    int64_t num = w, den = kCanvasWidth;
    if (int64_t(h) * kCanvasWidth < int64_t(w) * kCanvasHeight) num = h, den = kCanvasHeight;
    const int sw = int(kCanvasWidth * num / den), sh = int(kCanvasHeight * num / den);
    const int left = (w - sw) / 2, top = (h - sh) / 2;
    auto at = [&](int x, int y) -> const uint32_t* {
        if (x < left || y < top || x >= left + sw || y >= top + sh) return nullptr;
        return &palette[canvas[(y - top) * den / num * kCanvasWidth + (x - left) * den / num]];
    };
    std::vector<uint8_t> frame(size_t(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t* c = at(x, y);
            frame[size_t(y) * w + x] = c ? uint8_t(std::lround(ColourOf(*c).y)) : 16;
        }
    uint8_t* cb = frame.data() + size_t(w) * h;
    uint8_t* cr = cb + size_t(w / 2) * (h / 2);
    for (int j = 0; j < h / 2; ++j)
        for (int i = 0; i < w / 2; ++i) {
            int32_t su = 0, sv = 0;
            for (int k = 0; k < 4; ++k) {
                const uint32_t* c = at(2 * i + (k & 1), 2 * j + (k >> 1));
                su += c ? int32_t(std::lround(4 * ColourOf(*c).cb)) : 512;
                sv += c ? int32_t(std::lround(4 * ColourOf(*c).cr)) : 512;
            }
            cb[size_t(j) * (w / 2) + i] = uint8_t((su + 8) / 16);
            cr[size_t(j) * (w / 2) + i] = uint8_t((sv + 8) / 16);
        }
    return frame;
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return v;
}

TEST(CapturePicture, FramesMatchThePlainPerPixelConversion) {
    std::vector<uint32_t> palette(256);
    const std::vector<uint8_t> colours = Noise(3 * 256, 7);
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = uint32_t(colours[3 * i]) << 16 | uint32_t(colours[3 * i + 1]) << 8 | colours[3 * i + 2];
    const std::vector<uint8_t> canvas = Noise(kCanvasBytes, 1), before = Noise(kCanvasBytes, 2);
    struct Case {
        int width, height;
    } cases[] = {
        {1920, 1080},  // factor 3, height to spare
        {640, 480},    // factor 1: the screen
        {642, 282},    // barely above 1: a column and a row repeat, odd black edges
        {1000, 1000},  // 1.5625, width-bound, odd offsets
        {2000, 600},   // 2.142..., height-bound, black left and right
        {16, 16},      // smaller than the Canvas
    };
    for (const Case& c : cases) {
        const FrameLayout layout = MakeLayout(c.width, c.height);
        std::vector<uint8_t> frame;
        MakeYuvFrame(layout, before.data(), palette.data(), frame);  // the frame is reused
        MakeYuvFrame(layout, canvas.data(), palette.data(), frame);
        const std::vector<uint8_t> plain = PlainFrame(c.width, c.height, canvas.data(), palette.data());
        ASSERT_EQ(frame.size(), plain.size()) << c.width << "x" << c.height;
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(int{frame[i]}, int{plain[i]}) << c.width << "x" << c.height << " byte " << i;
    }
}

// A frame made at 1/m of the size with each sample then repeated m x m times
// (as ffmpeg's nearest-pixel scaler does) is the full-size frame, at every size
// UpscaleShare gives a share for.
TEST(CapturePicture, UpscaleShareGivesTheFullSizeFrame) {
    std::vector<uint32_t> palette(256);
    const std::vector<uint8_t> colours = Noise(3 * 256, 5);
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = uint32_t(colours[3 * i]) << 16 | uint32_t(colours[3 * i + 1]) << 8 | colours[3 * i + 2];
    const std::vector<uint8_t> canvas = Noise(kCanvasBytes, 3);
    struct Case {
        int width, height, share;
    } cases[] = {
        {3840, 1680, 3},  // the picture six times: made at 1280x560
        {3840, 2880, 3},  // the screen six times, black above and below
        {2560, 1120, 2},  // four times
        {1920, 1080, 1},  // three times: a chroma sample mixes two pixels
        {1280, 560, 1},   // twice: nothing to share
        {3840, 2160, 3},  // six times, 240 black rows above: 40 of the small frame
        {3840, 1686, 1},  // six times, but 3 black rows above: no whole row at a third
        {3000, 1680, 1},  // not a whole factor
    };
    for (const Case& c : cases) {
        ASSERT_EQ(UpscaleShare(c.width, c.height), c.share) << c.width << "x" << c.height;
        if (c.share == 1) continue;
        const int m = c.share, w = c.width / m, h = c.height / m;
        std::vector<uint8_t> small, full;
        MakeYuvFrame(MakeLayout(w, h), canvas.data(), palette.data(), small);
        MakeYuvFrame(MakeLayout(c.width, c.height), canvas.data(), palette.data(), full);
        std::vector<uint8_t> scaled;
        struct Plane {
            size_t offset;
            int w, h;
        } planes[] = {{0, w, h}, {size_t(w) * h, w / 2, h / 2}, {size_t(w) * h * 5 / 4, w / 2, h / 2}};
        for (const Plane& p : planes)
            for (int y = 0; y < p.h * m; ++y)
                for (int x = 0; x < p.w * m; ++x) scaled.push_back(small[p.offset + size_t(y / m) * p.w + x / m]);
        ASSERT_EQ(scaled.size(), full.size());
        EXPECT_TRUE(scaled == full) << c.width << "x" << c.height;
    }
}

// Known BT.709 limited-range values: black, white and the primaries.
TEST(CapturePicture, PrimariesGiveTheirStandardValues) {
    struct Case {
        uint32_t rgb;
        int y, cb, cr;
    } cases[] = {
        {0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
        {0x00FF00, 173, 42, 26},  {0x0000FF, 32, 240, 118},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> palette(256, c.rgb);
        const std::vector<uint8_t> canvas(kCanvasBytes, 0);
        std::vector<uint8_t> frame;
        MakeYuvFrame(MakeLayout(640, 280), canvas.data(), palette.data(), frame);
        const size_t luma = 640 * 280;
        EXPECT_EQ(frame[1000], c.y) << std::hex << c.rgb;
        EXPECT_EQ(frame[luma + 100], c.cb) << std::hex << c.rgb;
        EXPECT_EQ(frame[luma + luma / 4 + 100], c.cr) << std::hex << c.rgb;
    }
}

}  // namespace
