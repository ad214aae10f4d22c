// Scene state shared across subsystems: the spin rates set by the banner cues
// and the dot cloud's beat clock, which the director moves once.
#pragma once

#include <cstdint>

extern int32_t SpinRateX;     // angle units per millisecond (65536 per radian), set by the banner cues
extern int32_t SpinRateY;
extern int32_t SpinRateZ;
extern int32_t NextBeatTime;  // dot cloud beat clock, starts at 700
