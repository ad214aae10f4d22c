// Choosing the driver. Kept apart from the rest of the platform layer: linking
// this file is what brings in the SDL driver and with it the SDL library.
#include "platform/driver.h"
#include "platform/platform.h"

void PlatUseDriver(PlatDriverKind kind, const PlatOptions& options) {
    PlatSetDriver(kind == PlatDriverKind::Sdl ? &kSdlDriver : &kHeadlessDriver, options);
}
