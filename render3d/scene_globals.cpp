// Definitions of the scene state shared across subsystems.
#include "render3d/scene_globals.h"

int32_t SpinRateX = 0;
int32_t SpinRateY = 0;
int32_t SpinRateZ = 0;
int32_t NextBeatTime = kBeatFirst;
