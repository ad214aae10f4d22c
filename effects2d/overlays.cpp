// Corner stamps and banner flashes on music cues, the logo stamp and the shadow
// bars that sweep across the first scene.
#include "effects2d/overlays.h"

#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/exact_math.h"
#include "display/display.h"
#include "effects2d/content2d.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/image_store.h"
#include "render3d/scene3d_state.h"

const int32_t StampCues[kStampCueCount] = {
    81946,  82880,  83410,  83554,  84511,  85438,  85950,  86075,  86299,  86399,  87046,  87990,
    88535,  88649,  89617,  90558,  90757,  90872,  91071,  91197,  92159,  92606,  93123,  93659,
    93775,  94735,  95717,  96254,  96382,  97284,  98238,  98755,  98890,  99848,  100815, 101029,
    101149, 101337, 101459, 102409, 103338, 103829, 103955, 105005, 105926, 106452, 106608, 106792,
    106889, 107542, 108462, 109028, 109149, 110065, 111025, 111247, 111359, 111555, 111665, 112700,
};

// Entries 0 and 1 stand for the cues before the first real one (cue -2 and -1);
// the last entry is an end marker that is never passed.
const int32_t BannerCues[kBannerCueEntries] = {
    112700, 999999,
    17951,  18889,  21460,  21997,  22120,  23052,  24011,  24558,  24668,  24889,  24987,
    25611,  26556,  27066,  27195,  28137,  29119,  29339,  29444,  29610,  29744,  30726,
    31725,  32266,  32403,  33244,  34245,  34771,  34898,  35220,  35799,  36772,  37332,
    37456,  38403,  39355,  39591,  39681,  39874,  39976,  41020,
    999999,
};


namespace {

constexpr int kBannerHalfBytes = 25600;

// Top-left corners of stamps 0..3, clockwise from the top left.
constexpr int32_t kStampCornerX[4] = {0, 575, 575, 0};
constexpr int32_t kStampCornerY[4] = {0, 0, 215, 215};

// Real banner cue n (n may be -1 or -2 for the history entries).
int32_t BannerCue(int32_t n) { return BannerCues[n + 2]; }

// Weight of a half from the time since its cue: half a step per ms, 0..256.
int32_t CueWeight(int32_t t, int32_t cue) {
    return static_cast<int32_t>(std::clamp<int64_t>((int64_t{t} - cue) / 2, 0, 256));
}

}  // namespace

void CopyBlock64(int32_t x, int32_t y, const uint8_t* picture, uint8_t* canvas) {
    x = std::clamp(x, 0, kCanvasWidth - 65);
    y = std::clamp(y, 0, kCanvasHeight - 65);
    for (int j = 0; j < 64; ++j) {
        uint8_t* row = canvas + (y + j) * kCanvasWidth + x;
        const uint8_t* source = picture + j * 64;
        std::copy(source, source + 64, row);
    }
}

void DrawCornerStamps(uint8_t* canvas) {
    const int32_t t = SceneTime;
    if (Effects2D.StampIndex < kStampCueCount && StampCues[Effects2D.StampIndex] < t) ++Effects2D.StampIndex;
    if (canvas && Effects2D.StampIndex >= 1 && t < StampCues[kStampCueCount - 1]) {  // shown until the last cue
        const int k = (Effects2D.StampIndex - 1) % 4;
        CopyBlock64(kStampCornerX[k], kStampCornerY[k], Content2D.StampImages[k], canvas);
    }
}

// The first cues only turn the shell (the spin rates); the banner shows once
// this cue has passed.
constexpr int kBannerShownAfterCue = 21;

void DrawBannerFlashes(uint8_t* canvas) {
    const int32_t t = SceneTime;
    // The end marker is never passed, even by a clock beyond it.
    if (Effects2D.BannerCount < kBannerCueCount && t > BannerCue(Effects2D.BannerCount)) {
        ++Effects2D.BannerCount;
        Scene3D.SpinRateX = 45;
        Scene3D.SpinRateY = 50;
        Scene3D.SpinRateZ = 60 * ((Effects2D.BannerCount % 3) - 1);
    }
    if (t <= BannerCue(kBannerShownAfterCue) || !canvas) return;
    const int32_t n = Effects2D.BannerCount;
    const int32_t w1 = CueWeight(t, BannerCue(n - 1));
    const int32_t w2 = CueWeight(t, BannerCue(n - 2));
    const int32_t latest = n % 2;  // the half of the latest cue
    BlendBannerHalf(w1, latest, canvas);
    BlendBannerHalf(w2, 1 - latest, canvas);
}

void BlendBannerHalf(int32_t w, int32_t half, uint8_t* canvas) {
    half = half % 2 < 0 ? -(half % 2) : half % 2;
    const uint8_t* source = Content2D.BannerImage + kBannerHalfBytes * half;
    uint8_t* destination = canvas + kCanvasWidth * (1 + 238 * half);
    const uint32_t weight = static_cast<uint32_t>(w);
    const uint32_t keep = 256u - weight;
    for (int i = 0; i < kBannerHalfBytes; ++i) {
        const uint32_t s = source[i];
        if (s == 0) continue;
        destination[i] = static_cast<uint8_t>((s * keep + destination[i] * weight) >> 8);
    }
}

void StampLogo(uint8_t* image) {
    for (int j = 0; j < 197; ++j) {
        uint8_t* row = image + 26530 + kCanvasWidth * j;
        const uint8_t* logo = Content2D.LogoImage + 350 * j;
        for (int i = 0; i < 350; ++i) row[i] = static_cast<uint8_t>(std::min(255, row[i] + logo[i]));
    }
}

void SeedShadowBars() {
    for (ShadowBarRecord& bar : Content2D.ShadowBar) {
        bar.phase = static_cast<float>(NextRandom());
        bar.period = static_cast<float>(NextRandom() % 3000 + 500);
        bar.width = NextRandom() % 8 + 1;
    }
}

void DrawShadowBars(uint8_t* canvas) {
    const double t = SceneTime;
    for (const ShadowBarRecord& bar : Content2D.ShadowBar) {
        const double angle = (t + static_cast<double>(bar.phase)) / static_cast<double>(bar.period);
        const int32_t x = static_cast<int32_t>(std::nearbyint(320.0 + 320.0 * ExactSin(angle)));
        for (int32_t i = 0; i < bar.width; ++i) HalveColumn(x + i, canvas);
    }
}

void HalveColumn(int32_t x, uint8_t* canvas) {
    if (x < 0 || x > kCanvasWidth - 1) return;
    for (int y = 0; y < kCanvasHeight; ++y) canvas[y * kCanvasWidth + x] >>= 1;
}
