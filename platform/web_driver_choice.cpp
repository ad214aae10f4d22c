// PlatUseDriver of the WebAssembly build: the browser page or headless (there is no SDL).
#include "platform/driver.h"
#include "platform/platform.h"

void PlatUseDriver(PlatDriverKind kind, const PlatOptions& options) {
    PlatSetDriver(kind == PlatDriverKind::Web ? &kWebDriver : &kHeadlessDriver, options);
}
