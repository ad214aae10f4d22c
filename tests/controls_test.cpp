// A viewer's controls driven through the window messages on the headless
// driver: pause and resume, the jumps and their catch-up, full screen, and the
// time indicator in the band below the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/viewing.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/show.h"
// The inside of the seek checkpoints, for the two tests of the scenes' saved state.
#include "shell/shell.h"
#include "timeline/scene_director.h"

namespace {

constexpr size_t kRowBytes = kShowWidth * 4;

// What a presented 32-bit frame shows: the picture rows and the band below.
struct Shown {
    std::vector<uint8_t> picture, band;
};

Shown LastShown() {
    const uint8_t* f = PlatHeadlessLastFrame();
    if (!f) return {};
    return Shown{std::vector<uint8_t>(f + kShowPictureTop * kRowBytes, f + kShowPictureEnd * kRowBytes),
                 std::vector<uint8_t>(f + kShowPictureEnd * kRowBytes, f + kShowHeight * kRowBytes)};
}

bool AllZero(const uint8_t* bytes, size_t count) {
    static const std::vector<uint8_t> zeros(kShowPixels * 4);
    return count <= zeros.size() && std::memcmp(bytes, zeros.data(), count) == 0;
}

bool AllZero(const std::vector<uint8_t>& bytes) { return AllZero(bytes.data(), bytes.size()); }

// The picture rows of the last presented frame are black.
bool PictureBlack() {
    const uint8_t* f = PlatHeadlessLastFrame();
    return f && AllZero(f + kShowPictureTop * kRowBytes, kShowPictureHeight * kRowBytes);
}

uint32_t Cursor() {
    uint32_t cursor = 0;
    EXPECT_TRUE(DemoPlayCursor(&cursor));
    return cursor;
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
        PlatHeadlessReset();
        PlatHeadlessSetDepthOffered(24, false);  // 32 bits, so that frames compare as staging does
    }
    void TearDown() override { DemoFinish(); }
    // The test runs the mixing passes itself (DemoMix).
    static ShowStart At(int32_t from, bool ahead = true) {
        ShowStart start;
        start.from_scene_time = from;
        start.mixing_thread = false;
        start.checkpoints_ahead = ahead;
        return start;
    }
    static void Start(int32_t from, bool ahead = true) {
        ASSERT_TRUE(DemoStart(At(from, ahead)));
        Land();
    }
    // Frames until a start or a seek has reached its time and drawn its frame
    // (a start at the beginning draws it at once).
    static void Land() {
        int frames = 0;
        do DemoFrame();
        while (DemoCatchingUp() && ++frames < 100000);
        ASSERT_FALSE(DemoCatchingUp());
    }
    // The key goes in as the window would send it; the frame after takes it.
    static void Key(uintptr_t key, intptr_t lparam = 0) {
        DemoPressKey(key, lparam);
        DemoFrame();
    }
    static void Play(uint32_t ms, uint32_t step = 20) {
        for (uint32_t t = 0; t < ms; t += step) {
            PlatHeadlessAdvanceClock(step);
            DemoMix();
            DemoFrame();
        }
    }
    // The song as heard right after a landing: 200 ms of mixing passes, read
    // from the write position the landing started the ring at.
    static std::vector<uint8_t> SongAfterLanding() {
        const uint32_t from = DemoSound().write_position;
        for (int pass = 0; pass < 10; ++pass) {
            PlatHeadlessAdvanceClock(20);
            DemoMix();
        }
        uint32_t size = 0;
        const uint8_t* ring = PlatHeadlessSoundRing(&size);
        std::vector<uint8_t> song(30000);
        for (size_t i = 0; i < song.size(); ++i) song[i] = ring[(from + i) % size];
        return song;
    }
};

TEST_F(Controls, SpaceHoldsPictureClockAndSoundTogetherAndGoesOnFromThere) {
    Start(-300);
    Play(1000);
    Key(PLAT_KEY_SPACE);
    const Shown before = LastShown();
    ASSERT_TRUE(DemoPaused());
    const int32_t clock = DemoClock;
    const uint32_t cursor = Cursor();

    Play(5000, 100);  // time passes on the system clock; nothing moves
    EXPECT_EQ(DemoClock, clock);
    EXPECT_EQ(Cursor(), cursor) << "the sound device plays silence with its cursor held";
    const Shown held = LastShown();
    EXPECT_EQ(held.picture, before.picture) << "the last picture stays";
    EXPECT_FALSE(AllZero(held.band)) << "the indicator shows while paused";

    Key(PLAT_KEY_SPACE);
    EXPECT_FALSE(DemoPaused());
    PlatHeadlessAdvanceClock(1000);
    DemoFrame();
    EXPECT_EQ(DemoClock, clock + 1000) << "the clock goes on from where it stopped";
    EXPECT_EQ(Cursor(), (cursor + 44100 * 4) % kShowSoundRingBytes) << "and so does the sound, by the same time";
    DemoFrame();
    EXPECT_TRUE(AllZero(LastShown().band)) << "the band is black again on both surfaces";
    DemoFrame();
    EXPECT_TRUE(AllZero(LastShown().band));
}

TEST_F(Controls, JumpsLandWhereALaterStartDoesWithTheSamePictureAndSong) {
    // What a start at each time shows and plays first.
    struct Landing {
        Shown shown;
        std::vector<uint8_t> song;
    };
    auto reference = [](int32_t t) {
        Start(t);
        Landing l{LastShown(), SongAfterLanding()};
        EXPECT_EQ(DemoClock, t + 300);
        DemoFinish();
        return l;
    };
    const Landing at_12000 = reference(12000), at_start = reference(-300);

    const struct {
        const char* what;
        int32_t from;  // the start; 400 ms are played before the key
        uintptr_t key;
        int32_t lands_at;
        const Landing* expected;
    } cases[] = {
        {"Right from 2000", 1600, PLAT_KEY_RIGHT, 12000, &at_12000},
        {"Left from 22000 (past scene 2's start)", 21600, PLAT_KEY_LEFT, 12000, &at_12000},
        {"Left near the start", 3600, PLAT_KEY_LEFT, -300, &at_start},
        {"Home", 21600, PLAT_KEY_HOME, -300, &at_start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.from);
        Play(400);  // the state the scenes carry is now that of a run, not a fresh one
        Key(c.key);
        Land();
        EXPECT_EQ(DemoClock, c.lands_at + 300);
        EXPECT_EQ(LastShown().picture, c.expected->shown.picture);
        EXPECT_FALSE(AllZero(LastShown().band)) << "the indicator shows after a jump";
        EXPECT_EQ(SongAfterLanding(), c.expected->song);
        DemoFinish();
    }
}

// A seek while another is on its way: to a later time it goes on with the work
// done so far, to an earlier one it starts again; both land as a start there does.
TEST_F(Controls, ASeekOnItsWayGoesOnOrStartsAgain) {
    auto picture_at = [](int32_t t) {
        Start(t);
        std::vector<uint8_t> picture = LastShown().picture;
        DemoFinish();
        return picture;
    };
    const std::vector<uint8_t> at_12000 = picture_at(12000), at_21000 = picture_at(21000);

    Start(-300);
    DemoSeek(5000);
    DemoFrame();
    DemoSeek(21000);
    Land();
    EXPECT_EQ(SceneTime, 21000);
    EXPECT_EQ(LastShown().picture, at_21000);

    DemoSeek(21000);
    for (int i = 0; i < 3 && DemoCatchingUp(); ++i) DemoFrame();
    DemoSeek(12000);
    Land();
    EXPECT_EQ(SceneTime, 12000);
    EXPECT_EQ(LastShown().picture, at_12000);
}

// A seek goes on from the state an earlier catch-up of the run kept on its way;
// everything the scenes carry must be in that copy for the landing to be the
// same as from the beginning: across the inside view's spin, the shell's
// flip and the palette's turn (checkpoints at 30000 and 40000).
TEST_F(Controls, SeeksGoOnFromEarlierCatchUpsAsFromTheBeginning) {
    auto landing_at = [](int32_t t) {
        Start(t);
        std::pair<std::vector<uint8_t>, std::vector<uint8_t>> l{LastShown().picture, SaveSceneState()};
        DemoFinish();
        return l;
    };
    const auto at_33000 = landing_at(33000), at_45000 = landing_at(45000);
    Start(45000);
    Play(1000);
    for (int32_t t : {33000, 45000}) {
        DemoSeek(t);
        Land();
        EXPECT_EQ(LastShown().picture, t == 33000 ? at_33000.first : at_45000.first) << t;
        EXPECT_TRUE(SaveSceneState() == (t == 33000 ? at_33000.second : at_45000.second)) << t;
    }
}

// The same for every scene and every change of scene, cheaply: from a saved
// copy, the frames that follow draw the same pictures and leave the same state
// a second time, whatever the first pass changed that the copy would miss.
TEST_F(Controls, SavedSceneStateIsEverythingTheFramesCarry) {
    Start(-300);
    auto run = [](int32_t from, int32_t to) {
        std::vector<uint32_t> pictures;
        for (int32_t t = from; t < to; t += 100) {
            SceneTime = t;
            SceneDirector(StagingPointer);
            const uint32_t* picture = DemoPicture().screen + kShowPictureTop * kShowWidth;
            pictures.insert(pictures.end(), picture, picture + kShowPictureHeight * kShowWidth);
        }
        return pictures;
    };
    for (int32_t t : {0, 19800, 40800, 42700, 43700, 60000, 65900, 81000, 81900, 86000, 108900, 112900, 123000,
                      128000, 179100, 180200, 189900, 193000}) {
        run(t - 1500, t);  // the scene's own state, as far as it gets in that time
        const std::vector<uint8_t> saved = SaveSceneState();
        const std::vector<uint32_t> first = run(t, t + 800);
        const std::vector<uint8_t> after = SaveSceneState();
        ASSERT_TRUE(RestoreSceneState(saved));
        EXPECT_TRUE(run(t, t + 800) == first) << t;
        EXPECT_TRUE(SaveSceneState() == after) << t;
    }
    EXPECT_FALSE(RestoreSceneState(std::vector<uint8_t>(10))) << "a copy that does not fit is refused";
}

TEST_F(Controls, IndicatorStaysTwoSecondsAfterAJumpLands) {
    Start(-300);
    Key(PLAT_KEY_RIGHT);
    Land();
    Play(1900, 100);
    EXPECT_FALSE(AllZero(LastShown().band));
    Play(200, 100);
    DemoFrame();
    EXPECT_TRUE(AllZero(LastShown().band));
}

TEST_F(Controls, SeekWhilePausedShowsTheNewPictureAndStaysPaused) {
    Start(-300);
    Play(200);
    Key(PLAT_KEY_SPACE);
    const uint32_t cursor = Cursor();
    DemoSeek(12000);
    Land();
    EXPECT_TRUE(DemoPaused());
    EXPECT_EQ(DemoClock, 12300);
    const Shown landed = LastShown();
    Play(1000, 100);
    EXPECT_EQ(DemoClock, 12300);
    EXPECT_EQ(Cursor(), cursor);
    EXPECT_EQ(LastShown().picture, landed.picture);
    Key(PLAT_KEY_SPACE);
    PlatHeadlessAdvanceClock(500);
    DemoFrame();
    EXPECT_EQ(DemoClock, 12800);
    EXPECT_EQ(Cursor(), (cursor + 22050 * 4) % kShowSoundRingBytes);
}

// Past the fade to black the catch-up stops at the first black frame: the
// landing is black, and no frame call holds the window for long on the way.
TEST_F(Controls, SeeksAreClampedAndNeverHoldTheWindow) {
    Start(-300);
    const struct {
        int32_t asked, lands_at;
    } cases[] = {{INT32_MIN, -300}, {-5000, -300}, {INT32_MAX, kLatestSceneTime}, {kLatestSceneTime + 1, kLatestSceneTime}};
    for (const auto& c : cases) {
        DemoSeek(c.asked);
        double worst_ms = 0;
        while (DemoCatchingUp()) {
            const auto start = std::chrono::steady_clock::now();
            DemoFrame();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (ms > worst_ms) worst_ms = ms;
            EXPECT_TRUE(PictureBlack()) << "black while the scenes are brought to their time";
            if (DemoCatchingUp()) {
                EXPECT_EQ(SceneTime, c.lands_at) << "and the clock tells that time";
            }
        }
        DemoFrame();
        EXPECT_EQ(SceneTime, c.lands_at) << c.asked;
        EXPECT_LT(worst_ms, 1000.0) << c.asked;
        if (c.lands_at > kBlackFrom) {
            EXPECT_TRUE(PictureBlack()) << c.asked;
        }
    }
}

TEST_F(Controls, FullScreenKeysToggleAndOtherKeysDoNothing) {
    Start(-300);
    const struct {
        uintptr_t key;
        intptr_t lparam;
        int toggles;
    } cases[] = {
        {PLAT_KEY_F11, 0, 1},       {'F', 0, 1},          {PLAT_KEY_RETURN, PLAT_KEY_ALT_HELD, 1},
        {PLAT_KEY_RETURN, 0, 0},    {PLAT_KEY_OTHER, 0, 0}, {'A', PLAT_KEY_ALT_HELD, 0},
        // a held key's repeats switch nothing, and do not pause either
        {PLAT_KEY_F11, PLAT_KEY_REPEAT, 0}, {PLAT_KEY_RETURN, PLAT_KEY_ALT_HELD | PLAT_KEY_REPEAT, 0},
        {PLAT_KEY_SPACE, PLAT_KEY_REPEAT, 0},
    };
    for (const auto& c : cases) {
        const int before = PlatHeadlessGetDisplayLog().fullscreen_toggles;
        const int32_t clock = DemoClock;
        Key(c.key, c.lparam);
        EXPECT_EQ(PlatHeadlessGetDisplayLog().fullscreen_toggles - before, c.toggles) << c.key;
        EXPECT_FALSE(DemoPaused());
        EXPECT_FALSE(DemoCatchingUp());
        EXPECT_FALSE(DemoWantsToQuit());
        EXPECT_EQ(DemoClock, clock);
    }
}

// G switches the reduced-flash mode on and off at once (a held key's repeats do
// not), without moving the clock: at 1:55 the symbol bounces elsewhere in it.
TEST_F(Controls, GSwitchesTheGentleModeWhilePlaying) {
    Start(115000);
    const Shown usual = LastShown();
    const int32_t clock = DemoClock;
    const struct {
        intptr_t lparam;
        bool gentle;
    } steps[] = {{0, true}, {PLAT_KEY_REPEAT, true}, {0, false}};
    for (const auto& step : steps) {
        Key('G', step.lparam);
        EXPECT_EQ(GentleMode, step.gentle);
        DemoFrame();
        EXPECT_EQ(LastShown().picture != usual.picture, step.gentle);
        EXPECT_EQ(DemoClock, clock);
        EXPECT_FALSE(DemoPaused());
    }
}

// A frame takes every queued message: Esc behind a queue of keys ends the show
// in the frame that sees it, and queued jumps add up to one seek that lands
// where they lead.
TEST_F(Controls, AQueueOfKeysIsTakenInOneFrameAndItsJumpsAddUp) {
    Start(-300);
    for (int i = 0; i < 5; ++i) DemoPressKey(PLAT_KEY_RIGHT);
    DemoPressKey(PLAT_KEY_LEFT);
    DemoFrame();
    EXPECT_TRUE(DemoCatchingUp());
    Land();
    EXPECT_EQ(SceneTime, -300 + 4 * 10000);

    for (int i = 0; i < 1200; ++i) DemoPressKey(i % 3 ? PLAT_KEY_RIGHT : PLAT_KEY_LEFT);
    DemoPressKey(PLAT_KEY_ESCAPE);
    DemoFrame();
    EXPECT_TRUE(DemoWantsToQuit());
    EXPECT_FALSE(PlatPeekMessage()) << "nothing is left for later frames";
}

// A held arrow key: the first press jumps, the system's repeats (after 500 ms,
// then every 33 ms) jump again only once 300 ms have passed since the last jump.
// (Each repeat a jump, one second of Right went two minutes on.)
TEST_F(Controls, AHeldKeyJumpsAtMostEveryThreeHundredMs) {
    const struct {
        uintptr_t key;
        int32_t from;
        uint32_t held_ms;
        int jumps;
    } cases[] = {
        {PLAT_KEY_RIGHT, -300, 400, 1},   // no repeat yet
        {PLAT_KEY_RIGHT, -300, 1000, 3},  // at 0, 500 and 830 ms
        {PLAT_KEY_LEFT, 39700, 1500, 4},  // at 0, 500, 830, 1160 ms
    };
    for (const auto& c : cases) {
        Start(c.from);
        Key(PLAT_KEY_SPACE);  // paused, the clock stays where the jumps land
        DemoPressKey(c.key);
        DemoFrame();
        for (uint32_t t = 500; t <= c.held_ms; t += 33) {
            PlatHeadlessAdvanceClock(t == 500 ? 500 : 33);
            DemoPressKey(c.key, PLAT_KEY_REPEAT);
            DemoFrame();
        }
        Land();
        const int32_t way = c.key == PLAT_KEY_RIGHT ? 10000 : -10000;
        EXPECT_EQ(SceneTime, c.from + way * c.jumps) << c.key << " held " << c.held_ms << " ms";
        DemoFinish();
    }
}

// The end of the show. Jumps keep to the show, from its start to the start of
// the fade to black: forward never passes it (nor goes back to it), back from
// past it lands on it. With the loop on, the song's end starts the show again:
// the picture and the song after it are those of a fresh start, lap after lap.
// (One test, so that the scenes are brought to the end once.)
TEST_F(Controls, AtTheEndJumpsStopAndTheLoopStartsAgainInStep) {
    Start(-300);
    const std::vector<uint8_t> fresh_song = SongAfterLanding();
    DemoFinish();
    Start(-300);
    Play(600);
    const std::vector<uint8_t> fresh_picture = LastShown().picture;
    DemoSeek(175000);
    Land();
    const struct {
        const char* what;
        int32_t seek;  // an absolute seek first, as the page's bar or --from do (INT32_MIN: none)
        uintptr_t key;
        int32_t lands_at;
    } cases[] = {
        {"Right 15 s before the fade", INT32_MIN, PLAT_KEY_RIGHT, 185000},
        {"Right 5 s before the fade", INT32_MIN, PLAT_KEY_RIGHT, kFadeFrom},
        {"Right at the fade", INT32_MIN, PLAT_KEY_RIGHT, kFadeFrom},
        {"Right past the end", kLatestSceneTime, PLAT_KEY_RIGHT, kLatestSceneTime},
        {"Left past the end", kLatestSceneTime, PLAT_KEY_LEFT, kFadeFrom},
        {"Left during the fade", 191000, PLAT_KEY_LEFT, 181000},
        {"Left near the start", 4000, PLAT_KEY_LEFT, -300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.seek != INT32_MIN) {
            DemoSeek(c.seek);
            Land();
        }
        Key(c.key);
        Land();
        EXPECT_EQ(SceneTime, c.lands_at);
    }

    // Plays with the mixing passes until the clock goes back (or 1.2 s).
    auto play_to_the_end = [] {
        int32_t highest = DemoClock;
        for (int i = 0; i < 60 && DemoClock >= highest; ++i) {
            highest = DemoClock;
            PlatHeadlessAdvanceClock(20);
            DemoMix();
            DemoFrame();
        }
    };
    DemoSeek(195800);
    Land();
    play_to_the_end();
    EXPECT_GT(DemoClock, kSongEndClock) << "without the loop the show goes on, black";

    DemoSetLoop(true);
    DemoSeek(195800);
    Land();
    play_to_the_end();
    ASSERT_EQ(DemoClock, 0) << "the song's end starts the show again";
    Play(600);
    EXPECT_TRUE(LastShown().picture == fresh_picture);
    DemoSeek(195800);
    Land();
    play_to_the_end();
    ASSERT_EQ(DemoClock, 0);
    EXPECT_TRUE(SongAfterLanding() == fresh_song);
    DemoSetLoop(false);
}

// Any catch-up, a far start's too, shows the black picture with "catching up
// m:ss · N%" in the band, the share growing; and it shows a frame only every
// 100 ms, the first 100 ms after it began, so that the work does not wait for
// the display.
TEST_F(Controls, CatchingUpTellsWhereToAndHowFar) {
    // Slices of a tenth of a millisecond: the catch-up takes many, on any machine.
    ShowStart start = At(150000);
    start.catch_up_slice_us = 100;
    ASSERT_TRUE(DemoStart(start));
    std::vector<uint32_t> expected(kShowPixels, 0u);
    int32_t last_percent = -1;
    int frames = 0, shown = 0, passed_half = 0;
    uint32_t last = PlatTickCount();  // the catch-up began, then the last frame shown
    while (DemoCatchingUp() && frames < 100000) {
        const int before = PlatHeadlessGetDisplayLog().frames_presented;
        const int32_t percent = DemoCatchUpPercent();
        const uint32_t at = PlatTickCount();
        DemoFrame();
        ++frames;
        PlatHeadlessAdvanceClock(10);
        if (PlatHeadlessGetDisplayLog().frames_presented == before) continue;
        ++shown;
        if (!DemoCatchingUp()) break;  // landed: its frame is the show's own
        EXPECT_GE(at - last, 100u);
        last = at;
        char text[kIndicatorTextBytes];
        DemoCatchUpText(150000, DemoCatchUpPercent(), text);
        DemoDrawBandText(expected.data(), text);
        const uint8_t* f = PlatHeadlessLastFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::memcmp(f + kShowPictureEnd * kRowBytes, expected.data() + kShowPictureEnd * kShowWidth,
                              (kShowHeight - kShowPictureEnd) * kRowBytes),
                  0)
            << text;
        EXPECT_TRUE(PictureBlack());
        EXPECT_GE(DemoCatchUpPercent(), last_percent);
        last_percent = DemoCatchUpPercent();
        if (percent >= 50) ++passed_half;
    }
    EXPECT_FALSE(DemoCatchingUp());
    EXPECT_GT(shown, 2);
    EXPECT_GT(passed_half, 0);
    const struct {
        int32_t t, percent;
        const char* text;
    } cases[] = {{150000, 0, "catching up 2:30 \xB7 0%"}, {-300, 99, "catching up 0:00 \xB7 99%"},
                 {kLatestSceneTime, 42, "catching up 3:13 \xB7 42%"}};
    for (const auto& c : cases) {
        char text[kIndicatorTextBytes];
        DemoCatchUpText(c.t, c.percent, text);
        EXPECT_EQ(std::string(text), c.text);
    }
    // Without the clock moving, no frame is shown between the first and the landing.
    DemoSeek(45000);
    const int before = PlatHeadlessGetDisplayLog().frames_presented;
    Land();
    EXPECT_LE(PlatHeadlessGetDisplayLog().frames_presented - before, 2);
}

// While the show plays, checkpoints are made ahead of it; the show itself is
// frame for frame what it is without them, and a seek that goes on from one
// lands as a start there does.
TEST_F(Controls, CheckpointsMadeAheadChangeNothingAndServeSeeks) {
    auto play = [](bool ahead) {
        Start(-300, ahead);
        std::vector<std::vector<uint8_t>> pictures;
        for (int i = 0; i < 60; ++i) {
            PlatHeadlessAdvanceClock(50);
            DemoMix();
            DemoFrame();
            if (i % 10 == 9) pictures.push_back(LastShown().picture);
        }
        // and on from a pause, during which the checkpoints go on
        Key(PLAT_KEY_SPACE);
        for (int i = 0; ahead && i < 100000 && DemoCheckpointsReach() < 20000; ++i) DemoFrame();
        if (ahead) {
            EXPECT_GE(DemoCheckpointsReach(), 20000);
        }
        Key(PLAT_KEY_SPACE);
        PlatHeadlessAdvanceClock(50);
        DemoFrame();
        pictures.push_back(LastShown().picture);
        return pictures;
    };
    const std::vector<std::vector<uint8_t>> without = play(false);
    DemoFinish();
    const std::vector<std::vector<uint8_t>> with = play(true);
    ASSERT_EQ(with.size(), without.size());
    for (size_t i = 0; i < with.size(); ++i) EXPECT_TRUE(with[i] == without[i]) << i;

    DemoSeek(23000);
    Land();
    const std::vector<uint8_t> picture = LastShown().picture, song = SongAfterLanding();
    DemoFinish();
    Start(23000, false);
    EXPECT_TRUE(LastShown().picture == picture);
    EXPECT_TRUE(SongAfterLanding() == song);
}

// A game controller drives the show as the keys do: A pauses, Start goes on,
// RB and the d-pad jump, X goes back to the start, Y switches full screen, Back ends.
TEST_F(Controls, AGamePadPausesJumpsSwitchesAndEnds) {
    Start(-300);
    Play(400);
    auto press = [](PlatPadButton b) {
        PlatHeadlessPressPadButton(b);
        DemoFrame();
    };
    press(PlatPadButton::A);
    EXPECT_TRUE(DemoPaused());
    press(PlatPadButton::Start);
    EXPECT_FALSE(DemoPaused());
    const int32_t before = SceneTime;
    press(PlatPadButton::RightShoulder);
    Land();
    EXPECT_EQ(SceneTime, before + 10000);
    press(PlatPadButton::DpadLeft);
    Land();
    EXPECT_EQ(SceneTime, before);
    press(PlatPadButton::DpadRight);
    press(PlatPadButton::X);
    Land();
    EXPECT_EQ(SceneTime, -300);
    const int toggles = PlatHeadlessGetDisplayLog().fullscreen_toggles;
    press(PlatPadButton::Y);
    EXPECT_EQ(PlatHeadlessGetDisplayLog().fullscreen_toggles, toggles + 1);
    press(PlatPadButton::Guide);
    EXPECT_FALSE(DemoWantsToQuit());
    press(PlatPadButton::Back);
    EXPECT_TRUE(DemoWantsToQuit());
}

TEST(Indicator, NamesSceneAndTime) {
    const struct {
        int32_t t;
        bool paused;
        const char* text;
    } cases[] = {
        {-300, false, "scene 1 \xB7 0:00 / 3:13"},
        {102999, false, "scene 5 \xB7 1:42 / 3:13"},
        {128120, true, "paused \xB7 scene 7 \xB7 2:08 / 3:13"},
        {193071, false, "scene 8 \xB7 3:13 / 3:13"},
        {193072, false, "end \xB7 3:13 / 3:13"},
        {kLatestSceneTime, true, "paused \xB7 end \xB7 3:13 / 3:13"},  // never past the end
    };
    for (const auto& c : cases) {
        char text[kIndicatorTextBytes];
        DemoIndicatorText(c.t, c.paused, text);
        EXPECT_EQ(std::string(text), c.text) << c.t;
    }
}

// Scene numbers of any width: a show of more than nine scenes reads "scene 12".
TEST(Indicator, NamesScenesOfTwoDigits) {
    const struct {
        int32_t scene, seconds;
        bool paused;
        const char* text;
    } cases[] = {
        {9, 600, false, "scene 9 \xB7 10:00 / 3:13"},
        {10, 65, false, "scene 10 \xB7 1:05 / 3:13"},
        {12, 193, true, "paused \xB7 scene 12 \xB7 3:13 / 3:13"},
        {123, 0, false, "scene 123 \xB7 0:00 / 3:13"},
        {0, 193, false, "end \xB7 3:13 / 3:13"},
    };
    for (const auto& c : cases) {
        char text[kIndicatorTextBytes];
        IndicatorText(c.scene, c.seconds, 193, c.paused, text);
        EXPECT_EQ(std::string(text), c.text) << c.scene;
    }
}

// The band's text lands in rows 380..479 only and is centred.
TEST(Indicator, BandTextStaysInTheBand) {
    std::vector<uint32_t> staging(640 * 480, 0x00123456u);
    DemoDrawBandText(staging.data(), "paused \xB7 scene 8 \xB7 10:00 / 3:13");
    int left = 640, right = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t p = staging[size_t(y) * 640 + size_t(x)];
            if (y < 380) {
                ASSERT_EQ(p, 0x00123456u) << x << "," << y;
            } else if (p != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(right, left);
    EXPECT_LE(std::abs((left + right) - 639), 12) << left << ".." << right;
}

}  // namespace
