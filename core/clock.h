// The presentation's clock, the one time every subsystem reads. The frame loop
// sets both values once per frame; the scenes and effects read SceneTime only.
#pragma once

#include <cstdint>

extern int32_t DemoClock;  // ms since the clock base, updated once per frame
extern int32_t SceneTime;  // DemoClock - 300: the time the scene director draws

// SceneTime runs this many ms behind DemoClock (the first frame is at -300).
constexpr int32_t kSceneTimeLag = 300;
// The presentation's first SceneTime: DemoClock starts at 0.
constexpr int32_t kFirstSceneTime = -kSceneTimeLag;
