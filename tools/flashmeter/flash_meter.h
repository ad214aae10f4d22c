// The flash measurement: counts flashes per place of a 640x480 picture and
// finds the seconds in which, over a large enough area, some places hold more
// than three of them (the general-flash and red-flash thresholds for
// photosensitive viewers).
//
// Places: the picture in blocks of 4x4 pixels (160x120), each block's colour the
// mean of its pixels in linear light.
// General flash: a transition is a swing of relative luminance L by 0.1 or more
//   from the last turning point, where the darker state is below 0.80.
// Red flash: a transition is a change of more than 0.2 in CIE 1976 u'v'
//   chromaticity from the last state where one of the two is a saturated red
//   (R / (R + G + B) >= 0.8 in linear light); black counts as the white point.
// Concurrency: a transition counts only when, in the same frame, transitions of
//   its kind cover more than a quarter of a field-sized window around it (some
//   window inside the picture that holds the place), so that motion, which
//   changes narrow edges, does not count as flashing.
// A flash is a pair of opposing transitions; a one-second stretch is over when
// the places holding more than three flashes in it (more than six counted
// transitions) cover more than a quarter of some field-sized window.
//
// The field: the conventional 10-degree central field, 341x256 of a 1024x768
// screen scaled to the picture as shown full screen (213x160 of 640x480), or
// for a large screen a field given in picture pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kFlashPictureWidth = 640;
constexpr int kFlashPictureHeight = 480;
constexpr int kFlashPlaceSize = 4;
constexpr int kFlashPlacesX = kFlashPictureWidth / kFlashPlaceSize;   // 160
constexpr int kFlashPlacesY = kFlashPictureHeight / kFlashPlaceSize;  // 120
constexpr int kFlashPlaces = kFlashPlacesX * kFlashPlacesY;

// The 10-degree field in picture pixels.
struct FlashField {
    int width, height;
};
// The conventional screen: 341x256 of 1024x768 scaled to 640x480.
constexpr FlashField kUsualField = {213, 160};
// A 55-inch 16:9 screen seen from 2 m, the 640x280 picture scaled to its full
// width (121.8 cm): 10 degrees are 2 * 200 * tan(5 deg) = 35.0 cm, 184 picture
// pixels; the field keeps the 4:3 shape of the conventional one.
constexpr FlashField kLargeScreenField = {184, 138};

// One second (or a stretch starting in it) over a threshold.
struct FlashSecond {
    int32_t second;       // floor(SceneTime / 1000) of the stretch's first frame
    double area;          // the largest share of a field covered by places with more than three flashes
    int32_t most_flashes;  // the most counted flashes at one place in that stretch (transitions / 2, rounded down)
};

struct FlashMeter {
    FlashField field{};
    int fps = 60;
    int64_t frame = 0;
    // Per place: luminance turning points and direction (+1 rising, -1 falling, 0 not yet known).
    std::vector<float> low, high;
    std::vector<int8_t> direction;
    // Per place: the u'v' chromaticity and saturation of the last red-rule state.
    std::vector<float> ref_u, ref_v;
    std::vector<uint8_t> ref_red;
    // The counted transitions of the last fps frames (a ring of masks) and their
    // per-place sums, general and red.
    std::vector<uint8_t> ring_general, ring_red;
    std::vector<int16_t> count_general, count_red;
    // Seconds over, in order, with the worst stretch of each kept; and the
    // seconds under in which some places still hold more than three flashes.
    std::vector<FlashSecond> over_general, over_red, near_general, near_red;
    // The largest concurrent share of a field seen in one frame, general and red.
    double peak_concurrent_general = 0, peak_concurrent_red = 0;
    // Scratch.
    std::vector<float> lum, u, v;
    std::vector<uint8_t> red, moved, counted, general, red_moved, origins;
    std::vector<int32_t> times;  // SceneTime of the frames in the ring
    std::vector<int32_t> sums;
};

void FlashMeterStart(FlashMeter& m, FlashField field, int fps);
// Adds one frame: 640x480 pixels 0x00RRGGBB; time_ms is its SceneTime, the time
// its stretch is reported by.
void FlashMeterAddFrame(FlashMeter& m, const uint32_t* pixels, int32_t time_ms);

// The synthetic clips of the self-test, each with the verdict the measurement
// must give.
struct FlashCase {
    std::string name;
    bool general_over, red_over;
    // Draws frame f of the clip (2 s at 60 fps) into 640x480 pixels.
    void (*draw)(int f, uint32_t* pixels);
};
std::vector<FlashCase> FlashSelfTestCases();
// Measures one case's 2 s: whether any second is over, general and red.
void FlashMeasureCase(const FlashCase& c, FlashField field, bool* general_over, bool* red_over);
