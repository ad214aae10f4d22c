// The scene director: which scene draws at each bound, the first-frame steps
// when a scene is entered late or from an unexpected scene, the palette
// schedule, and what still runs past the end of the script.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "clock_fixture.h"
#include "display/display.h"
#include "effects2d/content2d.h"
#include "effects2d/image_store.h"
#include "effects2d/overlays.h"
#include "music/sound_output.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "render3d/content3d.h"
#include "render3d/scene3d_state.h"
#include "render3d/sprites.h"
#include "shell/shell.h"
#include "timeline/scene_director.h"

namespace {

TEST(SceneSelection, BoundsOfEveryScene) {
    const struct {
        int32_t t, scene;
    } cases[] = {
        {INT32_MIN, 1}, {-300, 1},     {0, 1},        {19999, 1},     {20000, 2},     {40939, 2},
        {40940, 3},     {65999, 3},    {66000, 4},    {81999, 4},     {82000, 5},     {112999, 5},
        {113000, 6},    {128119, 6},   {128120, 7},   {179199, 7},    {179200, 8},    {299999, 8},
        {300000, 0},    {INT32_MAX, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SceneAt(c.t), c.scene) << c.t;
}

// Every row of the scene table starts its scene, the one before runs up to it,
// and the table reads as one show: rising starts, the first at the first
// SceneTime, all before the fade, which ends before a capture's default end and
// before the song has played once.
TEST(SceneSelection, TheTableIsTheScript) {
    EXPECT_EQ(kScenes[0].start, kFirstSceneTime);
    for (int n = 2; n <= kSceneCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_LT(SceneStart(n - 1), SceneStart(n));
        EXPECT_EQ(SceneAt(SceneStart(n) - 1), n - 1);
        EXPECT_EQ(SceneAt(SceneStart(n)), n);
        EXPECT_NE(kScenes[n - 1].name, nullptr);
        EXPECT_NE(kScenes[n - 1].run, nullptr);
    }
    EXPECT_LT(SceneStart(kSceneCount), kFadeFrom);
    EXPECT_LT(kBlackFrom, kCaptureEnd);
    EXPECT_LE(kCaptureEnd, kScriptEnd);
    EXPECT_GT(kSongEndClock - kSceneTimeLag, kBlackFrom);
}

// The times a text may name (the song's cue hits): every scene's start and the
// named moments; anything else is unknown.
TEST(SceneSelection, NamedTimes) {
    const struct {
        const char* name;
        bool known;
        int32_t ms;
    } cases[] = {
        {"scene2", true, 20000},      {"scene8", true, 179200},    {"beat-first", true, 700},
        {"beat-every", true, 1270},   {"fade", true, 190000},      {"black", true, 193072},
        {"song-end-clock", true, 196560},
        {"scene1", false, 0},  // the first scene has no cut to hear
        {"scene9", false, 0},         {"scene02", false, 0},       {"scene", false, 0},
        {"scene2x", false, 0},        {"scene99999999999", false, 0}, {"Scene2", false, 0},
        {"", false, 0},               {"beat", false, 0},
    };
    for (const auto& c : cases) {
        int32_t ms = -1;
        EXPECT_EQ(NamedTime(c.name, &ms), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(ms, c.ms) << c.name;
        }
    }
}

// A started presentation on the headless driver; each test sets the director's
// state itself and draws frames at chosen times.
class Director : public ClockTest {
protected:
    static void SetUpTestSuite() {
        PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
        PlatHeadlessReset();
        ShowStart start;
        start.mixing_thread = false;
        ASSERT_TRUE(DemoStart(start));
    }
    static void TearDownTestSuite() { DemoFinish(); }
    void SetUp() override {
        ::Director.SceneState = ::Director.TileGridState = ::Director.SceneLevel = 0;
        SetPalette(Content2D.PaletteB);
    }
    static void Frame(int32_t t) {
        SetSceneTime(t);
        SceneDirector(StagingPointer);
    }
    static std::vector<uint32_t> Screen() {
        return std::vector<uint32_t>(Display.ScreenPalette, Display.ScreenPalette + 256);
    }
    // The ScreenPalette a palette routine would give, leaving the real one as it was.
    template <typename F>
    static std::vector<uint32_t> PaletteOf(F set) {
        const std::vector<uint32_t> kept = Screen();
        set();
        std::vector<uint32_t> made = Screen();
        std::memcpy(Display.ScreenPalette, kept.data(), sizeof(Display.ScreenPalette));
        return made;
    }
};

TEST_F(Director, PaletteScheduleAcrossTheWholeScript) {
    const auto a = PaletteOf([] { SetPalette(Content2D.PaletteA); });
    const auto b = PaletteOf([] { SetPalette(Content2D.PaletteB); });
    ASSERT_NE(a, b);

    Frame(19999);
    EXPECT_EQ(Screen(), b) << "scene 1 keeps the start-up palette";
    Frame(25000);  // scene 2 entered late: its first frame still sets A
    EXPECT_EQ(Screen(), a);
    EXPECT_EQ(::Director.SceneState, 1);
    SetPalette(Content2D.PaletteB);
    Frame(26000);  // not its first frame any more: the palette is left alone
    EXPECT_EQ(Screen(), b);

    SetPalette(Content2D.PaletteA);
    for (int32_t t : {41000, 59999, 60010}) {  // level <= 0: A stays (60010 rounds 0.5 to 0)
        Frame(t);
        EXPECT_EQ(Screen(), a) << t;
    }
    Frame(60011);
    EXPECT_EQ(::Director.SceneLevel, 1);
    EXPECT_EQ(Screen(), PaletteOf([] { CrossfadePalette(1, Content2D.PaletteB, Content2D.PaletteA); }));
    Frame(65120);
    EXPECT_EQ(Screen(), b);

    // B to C over 123000..128119 stops at level 255 of 256, and scene 7 keeps that mix.
    const auto c255 = PaletteOf([] { CrossfadePalette(255, Content2D.PaletteC, Content2D.PaletteB); });
    Frame(128119);
    EXPECT_EQ(::Director.SceneLevel, 255);
    EXPECT_EQ(Screen(), c255);
    Frame(150000);
    EXPECT_EQ(Screen(), c255);

    // Back towards B over 179200..180223, stopping at 255 again.
    Frame(180223);
    EXPECT_EQ(Screen(), PaletteOf([] { CrossfadePalette(255, Content2D.PaletteB, Content2D.PaletteC); }));
    Frame(190000);
    EXPECT_EQ(Screen(), b);
    Frame(192000);
    EXPECT_EQ(Screen(), PaletteOf([] { FadePalette(256 - 166, Content2D.PaletteB); }));
    for (int32_t t : {193072, 250000, 299999, 300000, 1000000}) {
        Frame(t);
        EXPECT_EQ(Screen(), std::vector<uint32_t>(256, 0)) << t;
    }
}

TEST_F(Director, WorkingValuesAtTheScriptsEdges) {
    const struct {
        int32_t t, level;
    } cases[] = {
        {82000, 400}, {83000, 200}, {84000, 0},  {109014, 0},    {109015, -1}, {112999, -266},  // scene 5
        {113000, 255}, {119400, 127}, {120000, 127},                                          // scene 6 fill
        {123001, 0},  {128119, 255},                                                          // scene 6 blend
        {128120, 0},  {174017, -0},   {174018, -1}, {179199, -288},                           // scene 7
    };
    for (const auto& c : cases) {
        Frame(c.t);
        EXPECT_EQ(::Director.SceneLevel, c.level) << c.t;
    }
    // Scene 6's uniform fill shows where neither backdrop nor objects draw: the corner pixel.
    Frame(113000);
    EXPECT_EQ(Content2D.Canvas[1 * kCanvasWidth + 1], 255);
    // Scene 8 keeps scene 7's last level through its first 1024 ms.
    Frame(179199);
    Frame(180000);
    EXPECT_EQ(::Director.SceneLevel, -288);
}

TEST_F(Director, FirstFrameStepsRunWhenASceneIsEnteredLateOrOutOfTurn) {
    // Scene 5 after scene 4 moves the dot cloud's beat clock once; after scene 3 it does not.
    Frame(70000);
    EXPECT_EQ(::Director.TileGridState, 1);
    int32_t beat = Scene3D.NextBeatTime;
    Frame(90000);
    EXPECT_EQ(Scene3D.NextBeatTime, beat + 700);
    EXPECT_EQ(::Director.TileGridState, 2);
    Frame(90020);
    EXPECT_EQ(Scene3D.NextBeatTime, beat + 700);

    ::Director.TileGridState = 0;
    beat = Scene3D.NextBeatTime;
    Frame(95000);
    EXPECT_EQ(Scene3D.NextBeatTime, beat);

    // Scene 6 straight from scene 2 (the clock jumped) still keeps whatever the
    // work image holds and fills the flat texture with white.
    ::Director.SceneState = 1;
    std::memset(Content2D.WorkImage, 77, kCanvasBytes);
    Frame(115000);
    EXPECT_EQ(::Director.SceneState, 5);
    EXPECT_EQ(Content2D.HeldImage[0], 77);
    EXPECT_EQ(Content2D.HeldImage[kCanvasBytes - 1], 77);
    EXPECT_EQ(Content3D.TextureBank[0][0], 255);
    EXPECT_EQ(Content3D.TextureBank[0][65535], 255);

    // Scene 7 entered from scene 5: the flat texture turns dark.
    ::Director.SceneState = 5;
    Frame(130000);
    EXPECT_EQ(Content3D.TextureBank[0][12345], 31);
    EXPECT_EQ(::Director.SceneState, 6);

    // Scene 8 entered from scene 1: the held picture becomes the logo alone.
    ::Director.SceneState = 0;
    std::memset(Content2D.HeldImage, 99, kCanvasBytes);
    Frame(185000);
    EXPECT_EQ(::Director.SceneState, 7);
    std::vector<uint8_t> logo(kCanvasBytes, 0);
    StampLogo(logo.data());
    EXPECT_EQ(std::memcmp(Content2D.HeldImage, logo.data(), kCanvasBytes), 0);
}

TEST_F(Director, PastTheScriptOnlyTheClosingStepsRun) {
    Frame(250000);
    Frame(299999);
    // Mark the Canvas: a scene step would overwrite it, the closing steps only
    // draw the timed texts (none this late) and clear the border.
    std::memset(Content2D.Canvas, 123, kCanvasBytes);
    Frame(300000);
    EXPECT_EQ(Content2D.Canvas[0], 0);                                           // border cleared
    EXPECT_EQ(Content2D.Canvas[kCanvasWidth * 140 + 320], 123);                  // the rest kept
    EXPECT_EQ(Content2D.Canvas[kCanvasWidth * 279 + 5], 0);
    EXPECT_EQ(StagingPointer[(kCanvasTopRow + 140) * kScreenWidth + 320], 0u);  // expanded through black
    Frame(2000000000);
    EXPECT_EQ(Content2D.Canvas[kCanvasWidth * 140 + 320], 123);
    EXPECT_EQ(::Director.SceneState, 7);
}

// Every frame of a capture at 60 fps runs without a fault. In the sanitizer
// build every frame is drawn: the whole-timeline check for memory and undefined
// behaviour. Elsewhere every 15th is (four a second, spread over every scene and
// its turns) and the rest run unseen, which leaves the same state.
TEST_F(Director, EveryFrameAt60FpsAndSomePastTheEnd) {
    constexpr int64_t kDrawEvery = NIGHTGLOW_SANITIZED ? 1 : 15;
    constexpr int32_t kEnd = 200000 + 300;
    int64_t after = 0;
    while (FrameClock(after, 60) < kEnd) {
        after = RunFramesBefore(std::min(kEnd, FrameClock(after + kDrawEvery - 1, 60)), after, 60, false);
        after = RunFramesBefore(std::min(kEnd, FrameClock(after + 1, 60)), after, 60, true);
    }
    EXPECT_EQ(after, 12018);
    EXPECT_EQ(::Director.SceneState, 7);
    for (int32_t t : {300000, 300016, 450000, INT32_MAX - 1000}) Frame(t);
    EXPECT_EQ(Screen(), std::vector<uint32_t>(256, 0));
}

}  // namespace
