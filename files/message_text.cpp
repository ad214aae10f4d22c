#include "files/message_text.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence at text[at] that prints within a line,
// or 0.
size_t PrintableLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[at + k]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
    size_t length;
    uint32_t code, least;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code = lead & 0x1fu, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0fu, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return 0;  // a continuation byte, an overlong lead or beyond U+10FFFF
    }
    if (text.size() - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xc0) != 0x80) return 0;
        code = code << 6 | (byte(k) & 0x3fu);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    if (code <= 0x9f) return 0;                        // C1 controls
    if (code == 0x2028 || code == 0x2029) return 0;    // line and paragraph separators
    if ((code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069)) return 0;  // direction overrides
    return length;
}

}  // namespace

std::string ShownWord(std::string_view word) {
    size_t end = 0, characters = 0;
    while (end < word.size() && characters < kMostShownCharacters) {
        const size_t length = PrintableLength(word, end);
        if (length == 0) break;
        end += length;
        ++characters;
    }
    std::string shown(word.substr(0, end));
    if (end < word.size()) shown += "…";
    return shown;
}
