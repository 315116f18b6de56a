// Win32's wildcard patterns on their own: stars and question marks with
// MS-DOS's habits around dots, letter case beyond ASCII, and patterns that
// would take forever to try split by split.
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
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*a", "ba", true},
        // "?" takes no dot: before one, or at the end, it takes nothing.
        {"oem?.inf", "oem.inf", true},
        {"oem??.inf", "oem.inf", true},
        {"noext??", "noext", true},
        {"noext??", "noext1", true},
        {"noext??", "noext123", false},
        {"a?b", "a.b", false},
        {"?", "", true},
        {"?a", "a", false},
        // A pattern ending in ".*" also takes a name without a dot.
        {"*.*", "noext", true},
        {"*.*", "", true},
        {"*.*", "a.b.c", true},
        {"a.*", "a", true},
        {"a.*", "ab", false},
        {"a*.*", "abc", true},
        {".*", "", true},
        {"*.**", "a", true},
        {"a.?", "a", true},
        {"a.?", "a.b", true},
        {"a.?", "a.bc", false},
        // "*." takes the names without a dot.
        {"*.", "noext", true},
        {"*.", "oem.inf", false},
        {"*.", "a.b.c", false},
        {"oem*.", "oem1", true},
        // A star before a dot takes dots, but not the last one.
        {"*.inf", "a.b.inf", true},
        {"*.inf", "a.inf.bak", false},
        {"*.b*", "a.b.c", true},
        {"*.c", "a.b", false},
        // A dot before anything else is itself.
        {"a.b", "a.b", true},
        {"a.b", "a", false},
        // Letter case ignored, beyond ASCII too (Windows-1252 bytes).
        {"OEM*.INF", "oem1.inf", true},
        {"\xC9t\xE9*", "\xE9T\xC9.txt", true}, // Été / éTÉ
        {"\x9A*", "\x8A.txt", true},           // š / Š
        {"\xFF", "\x9F", true},                // ÿ / Ÿ
        {"\xE9", "e", false},                  // é is no e
        {"?", "\x80", true},                   // € is one character
    };
    for (const auto &c : cases)
        EXPECT_EQ(pureWildMatch(c.pattern, c.name), c.matches) << '"' << c.pattern << "\" on \"" << c.name << '"';
}

TEST(Wildcard, ManyStarsOnALongNameEndAtOnce)
{
    // Tried split by split, each star multiplies the splits by the name's
    // length: this would not end within the test's time bound.
    const std::string name(250, 'a');
    EXPECT_FALSE(pureWildMatch("*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(pureWildMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a", name));
    EXPECT_TRUE(pureWildMatch("*a*a*a*a*a*a*a*a*a*a*a*a*.*", name));
}

} // namespace
