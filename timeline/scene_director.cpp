// Placeholder director: a moving test picture (diagonal palette bands, a bright
// bar sweeping across and a frame of marks at the Canvas edges) drawn through the
// real Canvas -> palette -> ExpandCanvas path until the scenes exist.
#include "timeline/scene_director.h"

#include "display/display.h"
#include "effects2d/image_store.h"
#include "effects2d/text_overlay.h"
#include "shell/shell.h"

void SceneDirector(uint32_t* staging) {
    const uint32_t t = uint32_t(SceneTime);
    const int bar = int((t / 4) % kCanvasWidth);
    for (int y = 0; y < kCanvasHeight; ++y) {
        uint8_t* row = Canvas + y * kCanvasWidth;
        for (int x = 0; x < kCanvasWidth; ++x) {
            uint32_t v = (uint32_t(x + y) + t / 16) & 0xFF;
            int d = x - bar;
            if (d >= -8 && d <= 8) v = 255;
            row[x] = uint8_t(v | 0x18);  // never a near-black index inside, so the black bands stand out
        }
    }
    DrawTextOverlay(float(SceneTime), Canvas);
    ClearCanvasBorder(Canvas);
    ExpandCanvas(staging, Canvas);
}
