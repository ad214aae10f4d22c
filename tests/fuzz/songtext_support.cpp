// The song text compiler reads the picture's cue tables from overlays.cpp; the
// drawing routines beside them refer to these, which the compiler never uses.
#include "effects2d/image_store.h"
#include "render3d/scene_globals.h"

uint8_t* BannerImage = nullptr;
uint8_t* LogoImage = nullptr;
const uint8_t* StampImages[4] = {};
int32_t SpinRateX = 0, SpinRateY = 0, SpinRateZ = 0;
int32_t NextRandom() { return 0; }
