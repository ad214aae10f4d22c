// The drivers of the WebAssembly build by kind: the browser page or headless (there is no SDL).
#include "platform/driver.h"
#include "platform/platform.h"

const PlatDriver& PlatDriverOfKind(PlatDriverKind kind) {
    return kind == PlatDriverKind::Web ? kWebDriver : kHeadlessDriver;
}
