// Fuzz target: any byte string as a module image. It is either refused by the
// checks or played for a few seconds without reading outside its bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "music/player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the image is caught.
    std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(image.get(), data, size);
    static PlayerState* state = new PlayerState;
    static int32_t mix[882 * 2];
    std::string error;
    if (!ModuleLoadChecked(state, image.get(), size, &error)) {
        PlayerPlay(0);
        PlayerRender(882, mix);  // a refused module stays silent
        for (int32_t v : mix)
            if (v != 0) __builtin_trap();
        return 0;
    }
    PlayerPlay(0);
    for (int chunk = 0; chunk < 150; ++chunk) PlayerRender(882, mix);  // 3 seconds
    PlayerStop();
    return 0;
}
