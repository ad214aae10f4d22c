// Song texts of any bytes: the compiler gives a module description or refuses
// the text with a line-numbered reason, and never crashes, hangs or runs out of
// memory on the way.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tools/songgen/song_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMostSongTextBytes) return 0;
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const CompiledSong song = CompileSong(text, 71.5);
        (void)song;
    } catch (const std::runtime_error& e) {
        // A refusal is one line; any other exception escapes and is a finding.
        if (std::string(e.what()).find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
