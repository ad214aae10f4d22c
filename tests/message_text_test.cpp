// Words echoed in one-line messages: cut at the first byte that would not print
// within the line, and at 40 characters (not bytes), marked by "…" when cut.
#include <gtest/gtest.h>

#include <string>

#include "files/message_text.h"

namespace {

TEST(ShownWord, CutsAtTheFirstByteThatDoesNotPrintAndAtFortyCharacters) {
    using namespace std::string_literals;
    const std::string forty(40, 'a');
    const std::string accents = [] {
        std::string s;
        for (int i = 0; i < 41; ++i) s += "é";  // two bytes each
        return s;
    }();
    struct Case {
        std::string word, shown;
    };
    const Case cases[] = {
        {"", ""},
        {"tempo", "tempo"},
        {"größe→日本🎵", "größe→日本🎵"},  // two-, three- and four-byte characters are kept
        {forty, forty},
        {forty + "b", forty + "…"},
        {accents, accents.substr(0, 80) + "…"},  // counted in characters
        {"1\0x"s, "1…"},
        {"\0"s, "…"},
        {"a\tb", "a…"},
        {"a\nb", "a…"},
        {"a\rb", "a…"},
        {"a\x1b[2Jb", "a…"},
        {"a\x7f", "a…"},
        {"a\xc2\x85z", "a…"},          // U+0085, a C1 control (next line)
        {"a\xe2\x80\xa8z", "a…"},      // U+2028 line separator
        {"a\xe2\x80\xaez", "a…"},      // U+202E right-to-left override
        {"a\xe2\x81\xa6z", "a…"},      // U+2066 left-to-right isolate
        {"a\xff", "a…"},               // never in UTF-8
        {"a\x80z", "a…"},              // a continuation byte without its lead
        {"a\xc0\xafz", "a…"},          // an overlong '/'
        {"a\xe0\x80\xafz", "a…"},      // an overlong '/' in three bytes
        {"a\xed\xa0\x80z", "a…"},      // a UTF-16 surrogate
        {"a\xf4\x90\x80\x80z", "a…"},  // beyond U+10FFFF
        {"a\xe6\x97", "a…"},           // a character cut off by the word's end
        {"a\xe6\x97z", "a…"},          // ... or by a byte that does not continue it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.word.substr(0, 50)));
        EXPECT_EQ(ShownWord(c.word), c.shown);
    }
}

}  // namespace
