// Start-up content: everything the scenes draw from, built once in a fixed order.
#include "display/display.h"
#include "effects2d/image_store.h"
#include "shell/shell.h"

void InitContent() {
    AllocateImageBuffers();
    // Until the built-in pictures exist: a plain ramp as the night palette.
    for (int i = 0; i < 256; ++i) {
        PaletteB[3 * i] = uint8_t(i * i / 300);
        PaletteB[3 * i + 1] = uint8_t(i < 64 ? i / 2 : (i * 230) / 255);
        PaletteB[3 * i + 2] = uint8_t(i < 128 ? 60 + i : 188 + (i - 128) / 2);
    }
    SetPalette(PaletteB);
}
