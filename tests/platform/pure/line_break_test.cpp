// A message box's line breaks on their own: line feeds, and lines wider than
// the box has room for, wrapped at spaces or, for a word too wide on its
// own, inside it.
#include "pure/line_break.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ASCII as UTF-16, and back.
std::u16string utf16(const std::string &ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::vector<std::string> ascii(const std::vector<std::u16string> &lines)
{
    std::vector<std::string> result;
    for (const std::u16string &line : lines)
        result.emplace_back(line.begin(), line.end());
    return result;
}

// Every character one unit wide, but 'W', which is three.
int widthOf(char16_t c)
{
    return c == u'W' ? 3 : 1;
}

TEST(LineBreak, BreaksAsWin32DoesInABoxOfLimitedWidth)
{
    const struct {
        const char *text;
        int maxWidth;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 10, {""}},
        {"short", 10, {"short"}},
        {"one\ntwo", 10, {"one", "two"}},
        {"one\r\ntwo\r\n", 10, {"one", "two"}}, // "\r\n" is one break; a final one adds no line
        {"one\n\ntwo", 10, {"one", "", "two"}}, // an empty line stays
        {"exactly10!", 10, {"exactly10!"}},
        {"the quick brown fox", 10, {"the quick", "brown fox"}},
        {"the quick  brown", 9, {"the quick", "brown"}},           // the spaces at a break go
        {"abcdefghijklmnop", 5, {"abcde", "fghij", "klmno", "p"}}, // a word too wide is cut
        {"a bcdefghijklmno", 5, {"a", "bcdef", "ghijk", "lmno"}},
        {"WWWW", 7, {"WW", "WW"}},   // by width, not by count
        {"WWW", 2, {"W", "W", "W"}}, // one character a line, however narrow the room
        {"wrap me\nkeep", 4, {"wrap", "me", "keep"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ascii(pureBreakLines(utf16(c.text), widthOf, c.maxWidth)), c.lines);
    }
}

} // namespace
