// Words from a file or a command line, echoed in a one-line message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most characters of one word a message shows.
constexpr size_t kMostShownCharacters = 40;

// `word` as a message may show it: its text up to the first byte that would not
// print as part of one line (a control byte, NUL, DEL, a C1 control, a line or
// paragraph separator, a direction override, or a byte that is not valid UTF-8),
// and at most kMostShownCharacters characters of it. A word cut short ends in
// "…", so that the reason after it is still read as a reason.
std::string ShownWord(std::string_view word);

// A check's answer at a boundary that answers with bool and a message: true when
// there is no problem, else false with the problem in *error.
inline bool NoProblem(const std::string& problem, std::string* error) {
    if (!problem.empty()) *error = problem;
    return problem.empty();
}
