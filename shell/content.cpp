// Start-up content: everything the scenes draw from, built once in a fixed order.
#include "display/display.h"
#include "effects2d/greetings.h"
#include "effects2d/image_store.h"
#include "effects2d/overlays.h"
#include "effects2d/text_overlay.h"
#include "render3d/mesh.h"
#include "shell/shell.h"

void InitContent() {
    AllocateImageBuffers();
    LoadImagesAndFont();
    InitRenderer3D();
    BuildGreetingsImage();
    SetPalette(PaletteB);
    BuildTextTable();
    SeedShadowBars();
}
