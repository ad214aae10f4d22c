// The native build's answer to the browser driver's kind and to its visibility message.
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

TEST(PlatformDrivers, WebKindInTheNativeBuildGivesHeadless) {
    PlatUseDriver(PlatDriverKind::Web, PlatOptions{});
    PlatHeadlessReset();
    PlatHeadlessSetClock(123456);
    EXPECT_EQ(PlatTickCount(), 123456u);  // the headless driver's virtual clock answers
    PlatHeadlessSetDisplayPresent(false);
    EXPECT_EQ(PlatDisplayCreate(), PLAT_FAIL);
    PlatHeadlessReset();
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
}

TEST(PlatformDrivers, HidingOrShowingThePageDoesNotQuit) {
    for (uintptr_t shown : {0u, 1u}) {
        QuitFlag = 0;
        EXPECT_EQ(WindowProc(PLAT_MSG_ACTIVATEAPP, shown, 0), 0);
        EXPECT_EQ(QuitFlag, 0);
    }
}

}  // namespace

// ---- game controllers ------------------------------------------------------------

#include <SDL.h>

#include <chrono>
#include <cstdlib>

namespace {

TEST(GamePads, EachButtonStandsForTheKeyPeopleExpect) {
    const struct {
        PlatPadButton button;
        uintptr_t key;
    } cases[] = {
        {PlatPadButton::A, PLAT_KEY_SPACE},           {PlatPadButton::Start, PLAT_KEY_SPACE},
        {PlatPadButton::DpadLeft, PLAT_KEY_LEFT},     {PlatPadButton::LeftShoulder, PLAT_KEY_LEFT},
        {PlatPadButton::DpadRight, PLAT_KEY_RIGHT},   {PlatPadButton::RightShoulder, PLAT_KEY_RIGHT},
        {PlatPadButton::X, PLAT_KEY_HOME},            {PlatPadButton::Y, PLAT_KEY_F11},
        {PlatPadButton::Back, PLAT_KEY_ESCAPE},       {PlatPadButton::B, PLAT_KEY_ESCAPE},
        {PlatPadButton::Guide, PLAT_KEY_OTHER},       {PlatPadButton::DpadUp, PLAT_KEY_OTHER},
        {PlatPadButton::DpadDown, PLAT_KEY_OTHER},    {PlatPadButton::Other, PLAT_KEY_OTHER},
    };
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    for (const auto& c : cases) {
        PlatHeadlessPressPadButton(c.button);
        PlatMessage m{};
        ASSERT_TRUE(PlatGetMessage(&m));
        EXPECT_EQ(m.message, uint32_t(PLAT_MSG_KEYDOWN));
        EXPECT_EQ(m.wparam, c.key) << int(c.button);
        EXPECT_EQ(m.lparam, 0) << "a press, never a repeat";
    }
    PlatMessage none{};
    EXPECT_FALSE(PlatGetMessage(&none));
}

// A pad's press through SDL's own event path: a virtual game controller
// (SDL's, on its dummy video driver) is plugged in and its buttons pressed;
// the SDL driver opens it and its presses come as the keys they stand for.
TEST(GamePads, TheSdlDriverTurnsAControllersPressesIntoKeys) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The dummy driver's window never has the focus, without which SDL drops a pad's events.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    PlatOptions options;
    options.windowed = true;
    PlatUseDriver(PlatDriverKind::Sdl, options);
    if (!PlatCreateWindow("pad test", nullptr) || SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        PlatShutdown();
        unsetenv("SDL_VIDEODRIVER");
        GTEST_SKIP() << "SDL's dummy video driver or its game controller part is not available";
    }
    SDL_VirtualJoystickDesc pad{};
    pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    pad.naxes = SDL_CONTROLLER_AXIS_MAX;
    pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    pad.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&pad);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);

    // Waits (up to 5 s) for the next key message, pumping the driver's events.
    auto next_key = [] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        PlatMessage m{};
        while (std::chrono::steady_clock::now() < deadline) {
            if (PlatGetMessage(&m) && m.message == PLAT_MSG_KEYDOWN) return m.wparam;
            SDL_Delay(1);
        }
        return uintptr_t(0);
    };
    const struct {
        SDL_GameControllerButton button;
        uintptr_t key;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, PLAT_KEY_SPACE},          {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PLAT_KEY_RIGHT},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PLAT_KEY_LEFT}, {SDL_CONTROLLER_BUTTON_Y, PLAT_KEY_F11},
        {SDL_CONTROLLER_BUTTON_BACK, PLAT_KEY_ESCAPE},
    };
    for (const auto& c : cases) {
        PlatPeekMessage();  // the driver hears of the pad (and opens it) before the press
        SDL_JoystickSetVirtualButton(stick, c.button, SDL_PRESSED);
        EXPECT_EQ(next_key(), c.key) << int(c.button);
        SDL_JoystickSetVirtualButton(stick, c.button, SDL_RELEASED);
        PlatPeekMessage();
    }
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    PlatShutdown();
    unsetenv("SDL_VIDEODRIVER");
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
}

}  // namespace

// ---- a driver of parts ------------------------------------------------------------

#include <SDL.h>

#include <chrono>
#include <cstdlib>

namespace {

// SDL's window and display (its dummy video driver) with the headless driver's
// clock and sound device: each call goes to its own part. The headless
// display's log sees none of the display calls, and the headless clock moves
// the play cursor of the ring.
TEST(PlatformDrivers, EachPartMayComeFromAnotherDriver) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    PlatOptions options;
    options.windowed = true;
    PlatUseDriverParts(PlatDriverParts{PlatDriverKind::Sdl, PlatDriverKind::Headless, PlatDriverKind::Headless},
                       options);
    PlatHeadlessReset();
    if (!PlatCreateWindow("parts test", nullptr)) {
        PlatShutdown();
        unsetenv("SDL_VIDEODRIVER");
        GTEST_SKIP() << "SDL's dummy video driver is not available";
    }
    ASSERT_EQ(PlatDisplayCreate(), PLAT_OK);
    EXPECT_EQ(PlatDisplaySetMode(640, 480, 32), PLAT_OK);
    EXPECT_FALSE(PlatHeadlessGetDisplayLog().device_open);
    EXPECT_EQ(PlatHeadlessGetDisplayLog().set_mode_attempts, 0);
    PlatDisplayRelease();

    PlatHeadlessSetClock(5000);
    EXPECT_EQ(PlatTickCount(), 5000u);
    ASSERT_EQ(PlatSoundCreate(), PLAT_OK);
    const PlatWaveFormat format{1, 2, 44100, 44100 * 4, 4, 16};
    PlatSoundBuffer* ring = nullptr;
    ASSERT_EQ(PlatSoundCreateLooping(65536, &format, &ring), PLAT_OK);
    ASSERT_EQ(PlatSoundPlayLooping(ring), PLAT_OK);
    PlatHeadlessAdvanceClock(10);
    uint32_t cursor = 0;
    EXPECT_EQ(PlatSoundGetPlayCursor(ring, &cursor), PLAT_OK);
    EXPECT_EQ(cursor, 441u * 4) << "10 ms of the headless clock move the cursor by 441 frames";
    EXPECT_EQ(PlatTickCount(), 5010u);
    PlatSoundReleaseBuffer(ring);
    PlatSoundRelease();
    PlatShutdown();
    unsetenv("SDL_VIDEODRIVER");
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
}

}  // namespace
