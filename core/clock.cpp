// The clock values; the frame loop (shell/entry.cpp) and the offline runs write them.
#include "core/clock.h"

int32_t DemoClock = 0;
int32_t SceneTime = 0;
