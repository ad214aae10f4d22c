#include "shell/capture_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/display.h"

FrameLayout MakeLayout(int width, int height) {
    FrameLayout l;
    l.width = width;
    l.height = height;
    // Factor = min(width / 640, height / 280), kept as the exact fraction num/den.
    int64_t num = width, den = kCanvasWidth;
    if (int64_t(height) * kCanvasWidth < int64_t(width) * kCanvasHeight) num = height, den = kCanvasHeight;
    l.scaled_w = int(int64_t(kCanvasWidth) * num / den);
    l.scaled_h = int(int64_t(kCanvasHeight) * num / den);
    l.left = (width - l.scaled_w) / 2;
    l.top = (height - l.scaled_h) / 2;
    for (int x = 0; x < l.scaled_w; ++x) l.source_x.push_back(int(int64_t(x) * den / num));
    for (int y = 0; y < l.scaled_h; ++y) l.source_y.push_back(int(int64_t(y) * den / num));
    return l;
}

// The largest share of the scaling ffmpeg can do without a pixel changing: the
// picture fills whole 2x2 blocks at 1/scale of the size (so that no 4:2:0
// chroma sample mixes two of its pixels there), and the size and the black
// around divide by it.
int UpscaleShare(int width, int height) {
    const FrameLayout l = MakeLayout(width, height);
    if (l.scaled_w % kCanvasWidth != 0 || l.scaled_w / kCanvasWidth * kCanvasHeight != l.scaled_h) return 1;
    const int factor = l.scaled_w / kCanvasWidth;
    for (int m = factor / 2; m > 1; --m) {
        if ((factor / m) % 2 || factor % m) continue;
        const int step = 2 * m;
        if (width % step == 0 && height % step == 0 && l.left % step == 0 && l.top % step == 0) return m;
    }
    return 1;
}

namespace {

// BT.709 limited-range colour of every palette entry, the chroma in quarters so
// that four of them average without a rounding on the way.
struct YuvPalette {
    uint8_t y[256];
    int32_t u4[256], v4[256];
};

YuvPalette MakeYuvPalette(const uint32_t* palette) {
    YuvPalette p;
    for (int i = 0; i < 256; ++i) {
        const double r = (palette[i] >> 16) & 255, g = (palette[i] >> 8) & 255, b = palette[i] & 255;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        p.y[i] = uint8_t(std::lround(16 + 219.0 * y / 255));
        p.u4[i] = int32_t(std::lround(4 * (128 + 224.0 * (b - y) / (1.8556 * 255))));
        p.v4[i] = int32_t(std::lround(4 * (128 + 224.0 * (r - y) / (1.5748 * 255))));
    }
    return p;
}

}  // namespace

void MakeYuvFrame(const FrameLayout& l, const uint8_t* canvas, const uint32_t* palette, std::vector<uint8_t>& frame) {
    const size_t luma = size_t(l.width) * size_t(l.height);
    const int cw = l.width / 2, ch = l.height / 2;
    if (frame.size() != luma * 3 / 2) {
        frame.assign(luma, 16);  // black outside the picture
        frame.resize(luma * 3 / 2, uint8_t(128));
    }
    const YuvPalette p = MakeYuvPalette(palette);
    for (int y = 0; y < l.scaled_h; ++y) {
        uint8_t* out = frame.data() + size_t(l.top + y) * size_t(l.width) + size_t(l.left);
        if (y > 0 && l.source_y[size_t(y)] == l.source_y[size_t(y) - 1]) {  // the row above again
            std::memcpy(out, out - l.width, size_t(l.scaled_w));
            continue;
        }
        const uint8_t* in = canvas + l.source_y[size_t(y)] * kCanvasWidth;
        for (int x = 0; x < l.scaled_w; ++x) out[x] = p.y[in[l.source_x[size_t(x)]]];
    }
    // A chroma sample averages the four pixels of its 2x2 block; a pixel outside
    // the picture is black (128 in quarters: 512). Per block column the two Canvas
    // columns (-1 outside), per block row the two Canvas rows.
    uint8_t* cb = frame.data() + luma;
    uint8_t* cr = cb + size_t(cw) * size_t(ch);
    const int first_row = l.top / 2, last_row = std::min((l.top + l.scaled_h + 1) / 2, ch);
    const int first_col = l.left / 2, last_col = std::min((l.left + l.scaled_w + 1) / 2, cw);
    auto source_col = [&](int x) { x -= l.left; return x < 0 || x >= l.scaled_w ? -1 : l.source_x[size_t(x)]; };
    auto source_row = [&](int y) { y -= l.top; return y < 0 || y >= l.scaled_h ? -1 : l.source_y[size_t(y)]; };
    const int cols = last_col - first_col;
    std::vector<int> col0(size_t(cols > 0 ? cols : 0)), col1(col0.size());
    for (int i = 0; i < cols; ++i) {
        col0[size_t(i)] = source_col(2 * (first_col + i));
        col1[size_t(i)] = source_col(2 * (first_col + i) + 1);
    }
    // The sums of each block's two pixels in one Canvas row (or in black, row
    // -1), kept for the two rows last asked for: the block rows go down the
    // Canvas in order, so each row's sums are made about once.
    struct RowSums {
        int row = -2;
        std::vector<int32_t> u, v;
    } sums[2];
    // The sums of `row`, made in the slot that does not hold `keep` if need be.
    auto sums_of = [&](int row, int keep) -> const RowSums& {
        for (const RowSums& r : sums)
            if (r.row == row) return r;
        RowSums& r = sums[sums[0].row == keep ? 1 : 0];
        r.row = row;
        r.u.resize(size_t(cols));
        r.v.resize(size_t(cols));
        const uint8_t* in = row < 0 ? nullptr : canvas + row * kCanvasWidth;
        for (int i = 0; i < cols; ++i) {
            const int x0 = col0[size_t(i)], x1 = col1[size_t(i)];
            r.u[size_t(i)] = (!in || x0 < 0 ? 512 : p.u4[in[x0]]) + (!in || x1 < 0 ? 512 : p.u4[in[x1]]);
            r.v[size_t(i)] = (!in || x0 < 0 ? 512 : p.v4[in[x0]]) + (!in || x1 < 0 ? 512 : p.v4[in[x1]]);
        }
        return r;
    };
    int previous0 = -2, previous1 = -2;
    for (int j = first_row; j < last_row; ++j) {
        const int row0 = source_row(2 * j), row1 = source_row(2 * j + 1);
        uint8_t* u = cb + size_t(j) * size_t(cw) + size_t(first_col);
        uint8_t* v = cr + size_t(j) * size_t(cw) + size_t(first_col);
        if (j > first_row && row0 == previous0 && row1 == previous1) {  // the block row above again
            std::memcpy(u, u - cw, size_t(cols));
            std::memcpy(v, v - cw, size_t(cols));
            continue;
        }
        previous0 = row0;
        previous1 = row1;
        const RowSums& top = sums_of(row0, row1);
        const RowSums& bottom = sums_of(row1, row0);
        for (int i = 0; i < cols; ++i) {
            u[i] = uint8_t((top.u[size_t(i)] + bottom.u[size_t(i)] + 8) / 16);
            v[i] = uint8_t((top.v[size_t(i)] + bottom.v[size_t(i)] + 8) / 16);
        }
    }
}

std::vector<uint8_t> PictureToRgb(const uint32_t* picture) {
    std::vector<uint8_t> rgb(size_t(kScreenPixels) * 3);
    for (size_t i = 0; i < size_t(kScreenPixels); ++i) {
        rgb[3 * i] = uint8_t(picture[i] >> 16);
        rgb[3 * i + 1] = uint8_t(picture[i] >> 8);
        rgb[3 * i + 2] = uint8_t(picture[i]);
    }
    return rgb;
}
