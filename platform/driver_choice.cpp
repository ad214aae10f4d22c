// The drivers of the native build by kind. Kept apart from the rest of the
// platform layer: linking this file is what brings in the SDL driver and with it
// the SDL library.
#include "platform/driver.h"
#include "platform/platform.h"

const PlatDriver& PlatDriverOfKind(PlatDriverKind kind) {
    return kind == PlatDriverKind::Sdl ? kSdlDriver : kHeadlessDriver;
}
