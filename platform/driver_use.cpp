// Choosing the driver, or its parts from different drivers. A program that
// never chooses one (a command-line tool) does not link this file, and with it
// the drivers of its build (PlatDriverOfKind).
#include "platform/driver.h"
#include "platform/platform.h"

void PlatUseDriver(PlatDriverKind kind, const PlatOptions& options) { PlatSetDriver(PlatDriverOfKind(kind), options); }

void PlatUseDriverParts(const PlatDriverParts& parts, const PlatOptions& options) {
    PlatSetDriver(PlatDriver{"parts", PlatDriverOfKind(parts.video).video, PlatDriverOfKind(parts.sound).sound,
                             PlatDriverOfKind(parts.input).input},
                  options);
}
