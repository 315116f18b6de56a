// Win32's wildcard patterns on their own: stars and question marks, the
// ".*" that also takes names without a dot, letter case beyond ASCII, and
// patterns that would take forever to try split by split.
#include "pure/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Wildcard, MatchesAsWin32Listings)
{
    const struct {
        const char *pattern, *name;
        bool matches;
    } cases[] = {
        {"*", "anything.txt", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"*.inf", "oem1.INF", true},
        {"*.inf", "oem1.inf.bak", false},
        {"oem?.inf", "oem1.inf", true},
        {"oem?.inf", "oem12.inf", false},
        {"oem?.inf", "oem.inf", false},
        {"?", "", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*a", "ba", true},
        // A pattern ending in ".*" also takes a name without a dot.
        {"*.*", "noext", true},
        {"*.*", "", true},
        {"a.*", "a", true},
        {"a.*", "ab", false},
        {"a*.*", "abc", true},
        {".*", "", true},
        {"*.**", "a", false},
        {"a.?", "a", false},
        // Letter case ignored, beyond ASCII too (Windows-1252 bytes).
        {"OEM*.INF", "oem1.inf", true},
        {"\xC9t\xE9*", "\xE9T\xC9.txt", true},  // Été / éTÉ
        {"\x9A*", "\x8A.txt", true},             // š / Š
        {"\xFF", "\x9F", true},                  // ÿ / Ÿ
        {"\xE9", "e", false},                    // é is no e
        {"?", "\x80", true},                     // € is one character
    };
    for (const auto &c : cases)
        EXPECT_EQ(platWildMatch(c.pattern, c.name), c.matches) << '"' << c.pattern << "\" on \"" << c.name << '"';
}

TEST(Wildcard, ManyStarsOnALongNameEndAtOnce)
{
    // Tried split by split, each star multiplies the splits by the name's
    // length: this would not end within the test's time bound.
    const std::string name(250, 'a');
    EXPECT_FALSE(platWildMatch("*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(platWildMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a", name));
    EXPECT_TRUE(platWildMatch("*a*a*a*a*a*a*a*a*a*a*a*a*.*", name));
}

} // namespace
