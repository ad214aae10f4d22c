#include "tools/flashmeter/flash_meter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLuminanceSwing = 0.1f, kDarkLimit = 0.80f;
constexpr float kRedShare = 0.8f, kChromaticityStep = 0.2f;
constexpr int kMostTransitions = 6;  // three flashes
constexpr float kWhiteU = 0.19784f, kWhiteV = 0.46832f;  // D65 in u'v'

// sRGB 8-bit component to linear light.
struct LinearTable {
    float value[256];
    LinearTable() {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            value[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
    }
};
const LinearTable kLinear;

// Summed-area table of a mask of places: sums[(y) * (W + 1) + x] over rows < y, columns < x.
void SumTable(const std::vector<uint8_t>& mask, std::vector<int32_t>& sums) {
    constexpr int w = kFlashPlacesX + 1;
    sums.assign(size_t(w) * (kFlashPlacesY + 1), 0);
    for (int y = 0; y < kFlashPlacesY; ++y) {
        int32_t row = 0;
        for (int x = 0; x < kFlashPlacesX; ++x) {
            row += mask[size_t(y) * kFlashPlacesX + x];
            sums[size_t(y + 1) * w + x + 1] = sums[size_t(y) * w + x + 1] + row;
        }
    }
}

int32_t WindowSum(const std::vector<int32_t>& sums, int x0, int y0, int fw, int fh) {
    constexpr int w = kFlashPlacesX + 1;
    return sums[size_t(y0 + fh) * w + x0 + fw] - sums[size_t(y0) * w + x0 + fw] - sums[size_t(y0 + fh) * w + x0] +
           sums[size_t(y0) * w + x0];
}

int FieldPlacesX(const FlashMeter& m) { return std::clamp(int(std::lround(m.field.width / double(kFlashPlaceSize))), 1, kFlashPlacesX); }
int FieldPlacesY(const FlashMeter& m) { return std::clamp(int(std::lround(m.field.height / double(kFlashPlaceSize))), 1, kFlashPlacesY); }

// Keeps in `out` only the places of `moved` that lie in some field-sized window
// more than a quarter of whose places moved; returns the largest share of a
// field moved.
double Concurrent(FlashMeter& m, const std::vector<uint8_t>& moved, std::vector<uint8_t>& out) {
    const int fw = FieldPlacesX(m), fh = FieldPlacesY(m);
    SumTable(moved, m.sums);
    const int32_t area = fw * fh;
    int32_t most = 0;
    // The windows that qualify, by their top left place.
    std::vector<uint8_t>& origins = m.origins;
    origins.assign(kFlashPlaces, 0);
    for (int y0 = 0; y0 + fh <= kFlashPlacesY; ++y0)
        for (int x0 = 0; x0 + fw <= kFlashPlacesX; ++x0) {
            const int32_t n = WindowSum(m.sums, x0, y0, fw, fh);
            most = std::max(most, n);
            origins[size_t(y0) * kFlashPlacesX + x0] = 4 * n > area;
        }
    // A place counts when a qualifying window covers it: one whose origin lies up
    // to a field's size above and to the left of it.
    SumTable(origins, m.sums);
    out.assign(kFlashPlaces, 0);
    for (int y = 0; y < kFlashPlacesY; ++y) {
        const int y0 = std::max(0, y - fh + 1);
        for (int x = 0; x < kFlashPlacesX; ++x) {
            const size_t i = size_t(y) * kFlashPlacesX + x;
            if (!moved[i]) continue;
            const int x0 = std::max(0, x - fw + 1);
            out[i] = WindowSum(m.sums, x0, y0, x - x0 + 1, y - y0 + 1) > 0;
        }
    }
    return double(most) / area;
}

// The largest share of any field-sized window covered by the mask.
double LargestShare(FlashMeter& m, const std::vector<uint8_t>& mask) {
    const int fw = FieldPlacesX(m), fh = FieldPlacesY(m);
    SumTable(mask, m.sums);
    int32_t most = 0;
    for (int y0 = 0; y0 + fh <= kFlashPlacesY; ++y0)
        for (int x0 = 0; x0 + fw <= kFlashPlacesX; ++x0) most = std::max(most, WindowSum(m.sums, x0, y0, fw, fh));
    return double(most) / (fw * fh);
}

// Adds this frame's counted transitions to the one-second counts, drops those of
// the frame a second ago, and records the stretch if some place in it holds more
// than three flashes: as over when those places cover more than a quarter of a
// field, else as near.
void CountStretch(FlashMeter& m, const std::vector<uint8_t>& counted, std::vector<uint8_t>& ring,
                  std::vector<int16_t>& count, std::vector<FlashSecond>& over, std::vector<FlashSecond>& near,
                  int32_t stretch_start_ms) {
    const size_t slot = size_t(m.frame % m.fps) * kFlashPlaces;
    int16_t most = 0;
    bool any = false;
    for (size_t i = 0; i < size_t(kFlashPlaces); ++i) {
        count[i] = int16_t(count[i] - ring[slot + i] + counted[i]);
        ring[slot + i] = counted[i];
        most = std::max(most, count[i]);
        m.moved[i] = count[i] > kMostTransitions;
        any = any || m.moved[i];
    }
    if (!any) return;
    const double area = LargestShare(m, m.moved);
    std::vector<FlashSecond>& list = 4 * area > 1.0 ? over : near;
    const int32_t second = int32_t(std::floor(stretch_start_ms / 1000.0));
    if (!list.empty() && list.back().second == second) {
        list.back().area = std::max(list.back().area, area);
        list.back().most_flashes = std::max(list.back().most_flashes, int32_t(most / 2));
    } else {
        list.push_back({second, area, int32_t(most / 2)});
    }
}

}  // namespace

void FlashMeterStart(FlashMeter& m, FlashField field, int fps) {
    m = FlashMeter{};
    m.field = field;
    m.fps = std::max(fps, 1);
    m.low.assign(kFlashPlaces, 0);
    m.high.assign(kFlashPlaces, 0);
    m.direction.assign(kFlashPlaces, 0);
    m.ref_u.assign(kFlashPlaces, kWhiteU);
    m.ref_v.assign(kFlashPlaces, kWhiteV);
    m.ref_red.assign(kFlashPlaces, 0);
    m.ring_general.assign(size_t(m.fps) * kFlashPlaces, 0);
    m.ring_red.assign(size_t(m.fps) * kFlashPlaces, 0);
    m.count_general.assign(kFlashPlaces, 0);
    m.count_red.assign(kFlashPlaces, 0);
    m.lum.assign(kFlashPlaces, 0);
    m.u.assign(kFlashPlaces, 0);
    m.v.assign(kFlashPlaces, 0);
    m.red.assign(kFlashPlaces, 0);
    m.moved.assign(kFlashPlaces, 0);
    m.general.assign(kFlashPlaces, 0);
    m.red_moved.assign(kFlashPlaces, 0);
    m.times.assign(size_t(m.fps), 0);
}

void FlashMeterAddFrame(FlashMeter& m, const uint32_t* pixels, int32_t time_ms) {
    // Each place's mean colour in linear light, its luminance and chromaticity.
    for (int py = 0; py < kFlashPlacesY; ++py) {
        for (int px = 0; px < kFlashPlacesX; ++px) {
            float r = 0, g = 0, b = 0;
            for (int y = 0; y < kFlashPlaceSize; ++y) {
                const uint32_t* row = pixels + size_t(py * kFlashPlaceSize + y) * kFlashPictureWidth + px * kFlashPlaceSize;
                for (int x = 0; x < kFlashPlaceSize; ++x) {
                    r += kLinear.value[(row[x] >> 16) & 255];
                    g += kLinear.value[(row[x] >> 8) & 255];
                    b += kLinear.value[row[x] & 255];
                }
            }
            constexpr float n = 1.0f / (kFlashPlaceSize * kFlashPlaceSize);
            r *= n, g *= n, b *= n;
            const size_t i = size_t(py) * kFlashPlacesX + px;
            m.lum[i] = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            const float X = 0.4124f * r + 0.3576f * g + 0.1805f * b;
            const float Z = 0.0193f * r + 0.1192f * g + 0.9505f * b;
            const float d = X + 15 * m.lum[i] + 3 * Z;
            m.u[i] = d > 0 ? 4 * X / d : kWhiteU;
            m.v[i] = d > 0 ? 9 * m.lum[i] / d : kWhiteV;
            const float sum = r + g + b;
            m.red[i] = sum > 0 && r >= kRedShare * sum;
        }
    }

    const bool first = m.frame == 0;
    std::vector<uint8_t>& general = m.general;
    std::vector<uint8_t>& red = m.red_moved;
    std::fill(general.begin(), general.end(), 0);
    std::fill(red.begin(), red.end(), 0);
    for (size_t i = 0; i < size_t(kFlashPlaces); ++i) {
        const float value = m.lum[i];
        if (first) {
            m.low[i] = m.high[i] = value;
            m.ref_u[i] = m.u[i], m.ref_v[i] = m.v[i], m.ref_red[i] = m.red[i];
            continue;
        }
        // Luminance: a fall from the high point (while rising or not yet known) or a
        // rise from the low point, far enough and with the darker state dark enough.
        if (m.direction[i] >= 0) m.high[i] = std::max(m.high[i], value);
        if (m.direction[i] <= 0) m.low[i] = std::min(m.low[i], value);
        const bool falls = m.direction[i] >= 0 && m.high[i] - value >= kLuminanceSwing && value < kDarkLimit;
        const bool rises = !falls && m.direction[i] <= 0 && value - m.low[i] >= kLuminanceSwing && m.low[i] < kDarkLimit;
        if (falls) m.direction[i] = -1, m.low[i] = value;
        if (rises) m.direction[i] = 1, m.high[i] = value;
        general[i] = falls || rises;
        // Red: a step in chromaticity to or from a saturated red.
        const float du = m.u[i] - m.ref_u[i], dv = m.v[i] - m.ref_v[i];
        if (du * du + dv * dv > kChromaticityStep * kChromaticityStep) {
            red[i] = m.red[i] || m.ref_red[i];
            m.ref_u[i] = m.u[i], m.ref_v[i] = m.v[i], m.ref_red[i] = m.red[i];
        }
    }

    // The ring holds the last fps frames; a stretch starts at the oldest of them.
    const int64_t oldest = std::max<int64_t>(0, m.frame - m.fps + 1);
    m.times[size_t(m.frame % m.fps)] = time_ms;
    const int32_t stretch_start = m.times[size_t(oldest % m.fps)];

    m.peak_concurrent_general = std::max(m.peak_concurrent_general, Concurrent(m, general, m.counted));
    CountStretch(m, m.counted, m.ring_general, m.count_general, m.over_general, m.near_general, stretch_start);
    m.peak_concurrent_red = std::max(m.peak_concurrent_red, Concurrent(m, red, m.counted));
    CountStretch(m, m.counted, m.ring_red, m.count_red, m.over_red, m.near_red, stretch_start);
    ++m.frame;
}

// ---- the self-test -------------------------------------------------------------

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000;
constexpr uint32_t kPale = 0xF0F0F0;      // luminance 0.87: too light to be the darker state
constexpr uint32_t kDarkGrey = 0x1A1A1A;  // luminance 0.01: too small a swing from black
constexpr uint32_t kGrey = 0x808080;      // luminance 0.216
constexpr uint32_t kRedGrey = 0x7F7F7F;   // luminance 0.212, as the red's 0.2126

void Fill(uint32_t* p, uint32_t colour) { std::fill(p, p + kFlashPictureWidth * kFlashPictureHeight, colour); }
void Box(uint32_t* p, int x, int y, int w, int h, uint32_t colour) {
    for (int r = y; r < y + h; ++r) std::fill(p + r * kFlashPictureWidth + x, p + r * kFlashPictureWidth + x + w, colour);
}
// period: frames per full cycle (on then off).
bool On(int f, int period) { return (f % period) < period / 2; }

}  // namespace

std::vector<FlashCase> FlashSelfTestCases() {
    // A field is 213x160 pixels (34080); a quarter is 8520. The verdicts are
    // for the usual screen.
    return {
        {"white/black over the whole picture at 5 Hz", true, false,
         [](int f, uint32_t* p) { Fill(p, On(f, 12) ? kWhite : kBlack); }},
        {"white/black over the whole picture at 3 Hz (three flashes a second)", false, false,
         [](int f, uint32_t* p) { Fill(p, On(f, 20) ? kWhite : kBlack); }},
        {"white/black over the whole picture at 4 Hz", true, false,
         [](int f, uint32_t* p) { Fill(p, On(f, 15) ? kWhite : kBlack); }},
        {"white/black at 10 Hz in a square of a fifth of a field", false, false,
         [](int f, uint32_t* p) { Fill(p, kBlack), Box(p, 200, 200, 84, 80, On(f, 6) ? kWhite : kBlack); }},
        {"white/black at 5 Hz in a square of half a field", true, false,
         [](int f, uint32_t* p) { Fill(p, kBlack), Box(p, 200, 160, 132, 132, On(f, 12) ? kWhite : kBlack); }},
        {"white/black at 5 Hz in a square of half a field, in a corner", true, false,
         [](int f, uint32_t* p) { Fill(p, kBlack), Box(p, 0, 0, 132, 132, On(f, 12) ? kWhite : kBlack); }},
        {"black/dark grey at 5 Hz (too small a swing)", false, false,
         [](int f, uint32_t* p) { Fill(p, On(f, 12) ? kDarkGrey : kBlack); }},
        {"pale grey/white at 5 Hz (the darker state too light)", false, false,
         [](int f, uint32_t* p) { Fill(p, On(f, 12) ? kWhite : kPale); }},
        {"grey/white at 5 Hz", true, false, [](int f, uint32_t* p) { Fill(p, On(f, 12) ? kWhite : kGrey); }},
        {"red strobe on black at 5 Hz", true, true, [](int f, uint32_t* p) { Fill(p, On(f, 12) ? kRed : kBlack); }},
        {"red strobe on black at 2 Hz", false, false, [](int f, uint32_t* p) { Fill(p, On(f, 30) ? kRed : kBlack); }},
        {"red/grey of equal luminance at 5 Hz (a red flash only)", false, true,
         [](int f, uint32_t* p) { Fill(p, On(f, 12) ? kRed : kRedGrey); }},
        {"a fine checkerboard moving a pixel a frame (a steady mean)", false, false,
         [](int f, uint32_t* p) {
             for (int y = 0; y < kFlashPictureHeight; ++y)
                 for (int x = 0; x < kFlashPictureWidth; ++x)
                     p[y * kFlashPictureWidth + x] = ((x + y + f) & 1) ? kWhite : kBlack;
         }},
        {"a bright bar sweeping across in 12 frames, twice a second", false, false,
         [](int f, uint32_t* p) {
             Fill(p, kBlack);
             const int step = f % 30;
             if (step < 12) Box(p, std::min(step * 48, 640 - 96), 0, 96, 480, kWhite);
         }},
        {"a coarse grating moving 3 pixels a frame (3.75 cycles a second at each place)", false, false,
         [](int f, uint32_t* p) {
             for (int y = 0; y < kFlashPictureHeight; ++y)
                 for (int x = 0; x < kFlashPictureWidth; ++x)
                     p[y * kFlashPictureWidth + x] = ((x + 3 * f) / 24) & 1 ? kWhite : kBlack;
         }},
        {"the same grating stepping half a period a frame (a strobe)", true, false,
         [](int f, uint32_t* p) {
             for (int y = 0; y < kFlashPictureHeight; ++y)
                 for (int x = 0; x < kFlashPictureWidth; ++x)
                     p[y * kFlashPictureWidth + x] = ((x + 16 * (f / 6)) / 16) & 1 ? kWhite : kBlack;
         }},
    };
}

void FlashMeasureCase(const FlashCase& c, FlashField field, bool* general_over, bool* red_over) {
    FlashMeter m;
    FlashMeterStart(m, field, 60);
    std::vector<uint32_t> pixels(size_t(kFlashPictureWidth) * kFlashPictureHeight);
    for (int f = 0; f < 120; ++f) {
        c.draw(f, pixels.data());
        FlashMeterAddFrame(m, pixels.data(), f * 1000 / 60);
    }
    *general_over = !m.over_general.empty();
    *red_over = !m.over_red.empty();
}
