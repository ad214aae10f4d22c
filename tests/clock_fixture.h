// The fixture of every test that sets the clock: each test finds DemoClock and
// SceneTime as the one before it left them, and puts them back when it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/clock.h"

class ClockTest : public ::testing::Test {
protected:
    ClockTest() : saved_demo_clock_(DemoClock), saved_scene_time_(SceneTime) {}
    ~ClockTest() override {
        DemoClock = saved_demo_clock_;
        SceneTime = saved_scene_time_;
    }

    // The clock as the frame loop sets it for the frame at SceneTime t.
    static void SetSceneTime(int32_t t) {
        SceneTime = t;
        DemoClock = static_cast<int32_t>(static_cast<uint32_t>(t) + 300u);
    }

private:
    int32_t saved_demo_clock_;
    int32_t saved_scene_time_;
};
