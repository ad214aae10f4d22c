// Placeholder director: a moving test picture (diagonal palette bands, a bright
// bar sweeping across and a frame of marks at the Canvas edges) drawn through the
// real Canvas -> palette -> ExpandCanvas path until the scenes exist.
#include "timeline/scene_director.h"

#include "display/display.h"
#include "shell/shell.h"

uint8_t* Canvas = nullptr;
static uint8_t g_test_palette[768];

void InitTestPicture() {
    if (!Canvas) Canvas = static_cast<uint8_t*>(AllocBlock(kCanvasBytes));
    // Night blue ramp: black -> indigo -> cyan -> near white.
    for (int i = 0; i < 256; ++i) {
        g_test_palette[3 * i] = uint8_t(i * i / 300);
        g_test_palette[3 * i + 1] = uint8_t(i < 64 ? i / 2 : (i * 230) / 255);
        g_test_palette[3 * i + 2] = uint8_t(i < 128 ? 60 + i : 188 + (i - 128) / 2);
    }
    g_test_palette[0] = g_test_palette[1] = g_test_palette[2] = 0;
    SetPalette(g_test_palette);
}

void SceneDirector(uint32_t* staging) {
    const uint32_t t = uint32_t(SceneTime);
    const int bar = int((t / 4) % kCanvasWidth);
    for (int y = 0; y < kCanvasHeight; ++y) {
        uint8_t* row = Canvas + y * kCanvasWidth;
        for (int x = 0; x < kCanvasWidth; ++x) {
            uint32_t v = (uint32_t(x + y) + t / 16) & 0xFF;
            int d = x - bar;
            if (d >= -8 && d <= 8) v = 255;
            row[x] = uint8_t(v | 1);  // never index 0 inside, so the black bands stand out
        }
    }
    ClearCanvasBorder(Canvas);
    ExpandCanvas(staging, Canvas);
}
