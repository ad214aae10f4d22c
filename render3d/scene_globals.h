// Scene state shared across subsystems: the spin rates set by the banner cues
// and the dot cloud's beat clock, which the director moves once.
#pragma once

#include <cstdint>

extern int32_t SpinRateX;     // angle units per millisecond (65536 per radian), set by the banner cues
extern int32_t SpinRateY;
extern int32_t SpinRateZ;
extern int32_t NextBeatTime;  // dot cloud beat clock, starts at kBeatFirst

// The dot cloud's beat: the first flash at SceneTime kBeatFirst, then one every
// kBeatPeriod ms (the song's pulse follows it).
constexpr int32_t kBeatFirst = 700;
constexpr int32_t kBeatPeriod = 1270;
