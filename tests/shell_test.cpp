// The window procedure's messages, the demo clock across the 2^32 wrap and
// whole runs of the entry routine on the headless driver.
#include <gtest/gtest.h>

#include <vector>

#include "clock_fixture.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

TEST(WindowProc, CloseAndEscapeQuitOtherKeysDoNot) {
    struct Case {
        uint32_t message;
        uintptr_t wparam;
        int32_t quit;
    } cases[] = {
        {PLAT_MSG_CLOSE, 0, 1},
        {PLAT_MSG_KEYDOWN, PLAT_KEY_ESCAPE, 1},
        {PLAT_MSG_KEYDOWN, 'A', 0},
        {PLAT_MSG_KEYDOWN, ' ', 0},
        {PLAT_MSG_DESTROY, 0, 0},
        {0x0101 /* key up */, PLAT_KEY_ESCAPE, 0},
    };
    for (const Case& k : cases) {
        QuitFlag = 0;
        EXPECT_EQ(WindowProc(k.message, k.wparam, 0), 0);
        EXPECT_EQ(QuitFlag, k.quit) << std::hex << k.message << " " << k.wparam;
    }
    QuitFlag = 0;
}

using DemoClockTest = ClockTest;

TEST_F(DemoClockTest, DifferenceIsTakenModulo2To32) {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    struct Case {
        uint32_t base, now;
        int32_t clock;
    } cases[] = {
        {1000, 1300, 300},
        {0xFFFFFF00u, 0x00000064u, 0x164},  // the counter wrapped: 256 + 100 ms
        {0xFFFFFFFFu, 0u, 1},
        {5, 5, 0},
        {0u, 0x7FFFFFFFu, 0x7FFFFFFF},
    };
    for (const Case& k : cases) {
        ClockBase = k.base;
        PlatHeadlessSetClock(k.now);
        UpdateDemoClock();
        EXPECT_EQ(DemoClock, k.clock) << k.base << " " << k.now;
    }
}

// Runs the entry on the headless driver: a flip hook advances the virtual clock
// and posts messages, so the run ends by itself.
struct RunScript {
    int frames = 0;
    int quit_after = 5;
    uint32_t message = PLAT_MSG_KEYDOWN;
    uintptr_t wparam = PLAT_KEY_ESCAPE;
    std::vector<int32_t> scene_times;
};

void OnFlip(const uint8_t*, int, void* context) {
    auto* script = static_cast<RunScript*>(context);
    script->scene_times.push_back(SceneTime);
    script->frames++;
    PlatHeadlessAdvanceClock(20);
    if (script->frames == script->quit_after) {
        PlatPostMessage(PLAT_MSG_KEYDOWN, 'Q', 0);  // no effect, but first in the queue
        PlatPostMessage(script->message, script->wparam, 0);
    }
}

using EntryTest = ClockTest;

TEST_F(EntryTest, RunsFramesUntilEscapeOrCloseThenReleases) {
    for (uint32_t message : {uint32_t(PLAT_MSG_KEYDOWN), uint32_t(PLAT_MSG_CLOSE)}) {
        PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
        PlatHeadlessReset();
        PlatHeadlessSetClock(0xFFFFFFF0u);  // the tick counter wraps during the run
        RunScript script;
        script.message = message;
        PlatHeadlessSetFlipHook(OnFlip, &script);
        EXPECT_EQ(DemoEntry(), 0);
        EXPECT_TRUE(DemoHadDisplay());
        // Every queued message is taken after each frame: 'Q' and the quit message
        // both after frame 5, so the run ends there.
        EXPECT_EQ(script.frames, 5);
        ASSERT_GE(script.scene_times.size(), 3u);
        EXPECT_EQ(script.scene_times[0], -300);
        EXPECT_EQ(script.scene_times[1], -280);
        EXPECT_EQ(script.scene_times[2], -260);
        EXPECT_FALSE(PlatHeadlessGetDisplayLog().device_open);
        EXPECT_EQ(DemoPicture().screen, nullptr);
        PlatHeadlessSetFlipHook(nullptr, nullptr);
    }
}

TEST_F(EntryTest, NoDisplayEndsAtOnceWithStatusZero) {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    PlatHeadlessSetDisplayPresent(false);
    EXPECT_EQ(DemoEntry(), 0);
    EXPECT_FALSE(DemoHadDisplay());
    EXPECT_EQ(PlatHeadlessGetDisplayLog().frames_presented, 0);
}

// A start far past the end (up to the 32-bit limit) begins at the latest time an
// option accepts: the picture is black, and no time wraps on the way. (Silent,
// so that the song is not rendered up to there.)
TEST(Entry, StartPastTheLatestTimeIsBlack) {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    PlatHeadlessSetSoundPresent(false);
    ShowStart start;
    start.from_scene_time = INT32_MAX;
    ASSERT_TRUE(DemoStart(start));
    DemoFrame();
    EXPECT_EQ(SceneTime, kLatestSceneTime);
    // The picture is black; the band below it tells of the catch-up.
    size_t lit = 0;
    for (size_t i = 0; i < size_t(kShowWidth) * kShowPictureEnd; ++i) lit += DemoPicture().screen[i] != 0;
    EXPECT_EQ(lit, 0u);
    DemoFinish();
}

// A host that runs the mixing passes itself: each pass renders the span the
// play cursor has left, from where the last one ended up to the cursor (to 32
// bytes), round the ring; DemoSound tells where that span lies.
TEST(Show, EachMixingPassRendersTheSpanTheCursorLeft) {
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    ShowStart start;
    start.mixing_thread = false;
    start.checkpoints_ahead = false;
    ASSERT_TRUE(DemoStart(start));
    ASSERT_TRUE(DemoSound().present);
    uint32_t written = DemoSound().write_position;
    bool wrapped = false;
    for (int pass = 0; pass < 30; ++pass) {  // 600 ms: the 65536-byte ring (371.5 ms) wraps
        PlatHeadlessAdvanceClock(kShowMixPeriodMs);
        DemoMix();
        uint32_t cursor = 0;
        ASSERT_TRUE(DemoPlayCursor(&cursor));
        const ShowSound sound = DemoSound();
        EXPECT_EQ(sound.last_span_from, written) << pass;
        EXPECT_EQ(sound.write_position, cursor & ~31u) << pass;
        wrapped = wrapped || sound.write_position < written;
        written = sound.write_position;
    }
    EXPECT_TRUE(wrapped);
    DemoFinish();
    EXPECT_FALSE(DemoSound().present) << "no sound once the show has finished";
}

}  // namespace
