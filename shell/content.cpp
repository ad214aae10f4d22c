// Start-up content: everything the scenes draw from, built once in a fixed order.
#include "display/display.h"
#include "shell/shell.h"
#include "timeline/scene_director.h"

void InitContent() {
    // Placeholder content until the image store, meshes and texts exist.
    InitTestPicture();
}
