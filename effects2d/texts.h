// The words of the presentation: the poem, the release line and credits of the
// timed overlay, and the greetings.
#pragma once

#include <cstdint>

#include "effects2d/text_overlay.h"

constexpr int32_t kTimedLineCount = 23;
// Entries 0..22 of the text table, in table order.
extern const TextEntry TimedLines[kTimedLineCount];

constexpr int32_t kGreetingLineCount = 8;
// The header first, then the seven lines of handles.
extern const char* const GreetingLines[kGreetingLineCount];
