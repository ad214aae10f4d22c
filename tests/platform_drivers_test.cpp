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
