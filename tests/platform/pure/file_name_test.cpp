// Win32's file-name rules on their own: Windows paths taken apart, the names
// a component and a listing may hold, host names as the ANSI calls show
// them, listing order and 8.3 short names.
#include "pure/file_name.h"
#include "pure/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

TEST(FileName, PathsComeApartAsWin32Takes)
{
    const struct {
        const char *text;
        PurePathProblem problem;
        char drive;
        const char *prefix;
        std::vector<std::string> parts;
        bool trailing;
    } cases[] = {
        {"C:\\Program Files\\Kestrune", PurePathProblem::None, 'c', "C:\\", {"Program Files", "Kestrune"}, false},
        {"d:/Data//x/", PurePathProblem::None, 'd', "d:\\", {"Data", "x"}, true},
        {"C:x", PurePathProblem::None, 'c', "C:\\", {"x"}, false}, // the drive's current folder is its root
        {"\\x\\y", PurePathProblem::None, 'c', "\\", {"x", "y"}, false},
        {"x", PurePathProblem::None, 'c', "", {"x"}, false},
        {"a\\.\\b\\..\\..\\..\\c", PurePathProblem::None, 'c', "", {"c"}, false}, // ".." stops at the root
        {"a.\\b \\c. .", PurePathProblem::None, 'c', "", {"a", "b", "c"}, false}, // trailing dots and spaces go
        {"C:\\...\\x", PurePathProblem::None, 'c', "C:\\", {"x"}, false},
        {"Q:", PurePathProblem::None, 'q', "Q:\\", {}, false},
        {"C:\\caf\xE9\\\x80", PurePathProblem::None, 'c', "C:\\", {"caf\xE9", "\x80"}, false},
        {nullptr, PurePathProblem::Null, 'c', "", {}, false},
        {"", PurePathProblem::Empty, 'c', "", {}, false},
        {"\\\\server\\share", PurePathProblem::Network, 'c', "", {}, false},
        {"//server/share", PurePathProblem::Network, 'c', "", {}, false},
        {"C:\\a*b", PurePathProblem::BadName, 'c', "", {}, false},
        {"C:\\a?\\b", PurePathProblem::BadName, 'c', "", {}, false},
        {"C:\\a\x01", PurePathProblem::BadName, 'c', "", {}, false},
        {"1:\\x", PurePathProblem::BadName, 'c', "", {}, false}, // no drive letter: ':' in a name
        {"\xC9:\\x", PurePathProblem::BadName, 'c', "", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        PureWinPath path;
        ASSERT_EQ(pureParsePath(c.text, path), c.problem);
        if (c.problem != PurePathProblem::None)
            continue;
        EXPECT_EQ(path.drive, c.drive);
        EXPECT_EQ(path.prefix, c.prefix);
        EXPECT_EQ(path.parts, c.parts);
        EXPECT_EQ(path.trailingSeparator, c.trailing);
    }
}

TEST(FileName, PathsJoinAgainAsWritten)
{
    PureWinPath path;
    ASSERT_EQ(pureParsePath("c:/Program Files//Kestrune/", path), PurePathProblem::None);
    EXPECT_EQ(pureJoinPath(path, {"PROGRA~1", "KESTRUNE"}), "c:\\PROGRA~1\\KESTRUNE\\");
    PureWinPath root;
    ASSERT_EQ(pureParsePath("C:\\", root), PurePathProblem::None);
    EXPECT_EQ(pureJoinPath(root, {}), "C:\\");
}

TEST(FileName, HostNamesThatAComponentCanHold)
{
    for (const char *name : {"a.txt", "Program Files", ".hidden", "caf\xC3\xA9", "\xFF\xFE", "a~1"})
        EXPECT_TRUE(pureIsWin32Name(name)) << name;
    for (const char *name : {"", "a\\b", "a/b", "a:b", "a*", "a?", "a<b>", "a\"b", "a|b", "tab\t", "a.", "a ", "..."})
        EXPECT_FALSE(pureIsWin32Name(name)) << name;
}

TEST(FileName, ShortFormIsEightDotThree)
{
    for (const char *name : {"OEM1.INF", "oem1.inf", "A", "12345678.123", "~1.TXT", "CAF\xC9.TXT", "A-B_C.$$$"})
        EXPECT_TRUE(pureIsShortForm(name)) << name;
    for (const char *name :
         {"", ".", "..", "123456789", "a.1234", "a.b.c", ".x", "x.", "a b.txt", "a+b.txt", "a?.txt", "Program Files"})
        EXPECT_FALSE(pureIsShortForm(name)) << name;
}

TEST(FileName, HostNamesShowInAnsiExactlyOrWithQuestionMarks)
{
    const struct {
        const char *host, *ansi;
        bool exact;
    } cases[] = {
        {"plain.txt", "plain.txt", true},
        {"Caf\xC3\xA9", "Caf\xE9", true},
        {"\xE2\x82\xAC", "\x80", true},       // € is 0x80
        {"\xC2\x81", "\x81", true},           // the undefined 0x81 stands for U+0081
        {"\xE6\x97\xA5.txt", "?.txt", false}, // beyond Windows-1252
        {"e\xCC\x81", "e?", false},           // a combining accent has no byte
        {"\xFF", "?", false},                 // no UTF-8
        {"\xC3", "?", false},                 // cut short
        {"\xC0\xAF", "??", false},            // an overlong '/'
        {"\xC2\x85", "?", false},             // U+0085 is not what 0x85 stands for
    };
    for (const auto &c : cases) {
        PureHostName name = pureHostName(c.host);
        EXPECT_EQ(name.host, c.host);
        EXPECT_EQ(name.ansi, c.ansi) << c.host;
        EXPECT_EQ(name.exact, c.exact) << c.host;
    }
}

TEST(FileName, ListingOrderIgnoresLetterCaseBeyondAscii)
{
    std::vector<std::string> names = {"\x80",
                                      "b",
                                      "\xE9"
                                      "a",
                                      "A",
                                      "\xC9"
                                      "b",
                                      "_x",
                                      "Z",
                                      "\x9A",
                                      "a1"};
    std::stable_sort(names.begin(), names.end(), pureNameBefore);
    // By upper-case UTF-16: A (41) < Z (5A) < _ (5F) < É (C9) < Š (160) < € (20AC).
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a1", "b", "Z", "_x",
                                               "\xE9"
                                               "a",
                                               "\xC9"
                                               "b",
                                               "\x9A", "\x80"}));
}

// Short names of the given host names of one folder, in their byte order.
std::vector<std::string> shortNamesOf(std::vector<std::string> hosts)
{
    std::sort(hosts.begin(), hosts.end());
    std::vector<PureHostName> names;
    for (const std::string &host : hosts)
        names.push_back(pureHostName(host));
    return pureShortNames(names);
}

TEST(FileName, GeneratedShortNamesStayWhatTheyHaveAlwaysBeen)
{
    // Installers keep short paths (in the registry, say): a short name must
    // not change from one version of the layer to the next.
    const struct {
        const char *name, *shortName;
    } cases[] = {
        {"Program Files", "PR23B8~1"},
        {"Kestrune Firewall", "KE392F~1"},
        {"Some Long Name.text", "SOFCB6~1.TEX"},
        {"Driver Setup 12.inf", "DR0B44~1.INF"},
        {"This folder is safe to delete.txt", "TH23E7~1.TXT"},
        {".hidden", "HI0A26~1"},
        {"a.b.c", "AB397F~1.C"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pureGeneratedShortName(pureHostName(c.name), 1), c.shortName);
        EXPECT_EQ(shortNamesOf({c.name}), std::vector<std::string>{c.shortName});
    }
}

TEST(FileName, ShortNamesAreUniqueInTheirFolder)
{
    // Names alike but for letter case clash: the later one in byte order
    // takes the next number.
    std::vector<std::string> clash = shortNamesOf({"long name.txt", "Long Name.txt"}); // "Long" first
    EXPECT_EQ(clash[0].substr(6), "~1.TXT");
    EXPECT_EQ(clash[1].substr(6), "~2.TXT");
    EXPECT_EQ(clash[0].substr(0, 6), clash[1].substr(0, 6));
    // An 8.3 name is its own short name and keeps it from a generated one.
    const std::string taken = pureGeneratedShortName(pureHostName("Long Name.txt"), 1);
    ASSERT_LT(taken, "Long Name.txt"); // "LO..." before "Lo...": the 8.3 name comes first
    std::vector<std::string> beside = shortNamesOf({"Long Name.txt", taken});
    EXPECT_EQ(beside[0], "");
    EXPECT_EQ(beside[1].substr(6), "~2.TXT");
    // Names that show alike in ANSI are told apart by their host bytes, and
    // their '?'s become '_'.
    std::vector<std::string> alike = shortNamesOf({"\xE6\x97\xA5.txt", "\xE6\x9C\xAC.txt", "\xFF.txt"});
    EXPECT_EQ(std::set<std::string>(alike.begin(), alike.end()).size(), 3u);
    for (const std::string &shortName : alike) {
        EXPECT_TRUE(pureIsShortForm(shortName)) << shortName;
        EXPECT_EQ(shortName.substr(0, 1), "_") << shortName;
        EXPECT_NE(shortName.find("~1.TXT"), std::string::npos) << shortName;
    }
    // A name that looks 8.3 in ANSI but is not exact gets one all the same.
    EXPECT_NE(shortNamesOf({"\xE6\x97\xA5"})[0], "");
}

TEST(FileName, KeptShortNamesHoldTheirPlaceAndOthersTakeWhatIsFree)
{
    // Three names that share their generated short names, in byte order.
    const std::vector<std::string> hosts = {"Pr 136845", "Pr 59025", "Program Files"};
    std::vector<PureHostName> names;
    for (const std::string &host : hosts)
        names.push_back(pureHostName(host));
    const std::string first = pureGeneratedShortName(names[2], 1);
    ASSERT_EQ(pureGeneratedShortName(names[0], 1), first);
    ASSERT_EQ(pureGeneratedShortName(names[1], 1), first);
    const std::string second = pureGeneratedShortName(names[2], 2), third = pureGeneratedShortName(names[2], 3);
    const struct {
        std::vector<std::string> kept;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {first, second, third}},                 // none kept: in byte order
        {{"", "", first}, {second, third, first}},    // the last one made first keeps ~1
        {{third, "", first}, {third, second, first}}, // the free ~2 goes to the one left
        {{"", "", third}, {first, second, third}},
        // Two that keep one name: the first keeps it, the other is given one.
        {{first, "", first}, {first, second, third}},
        {{"", first, first}, {second, first, third}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pureShortNames(names, c.kept), c.expected);
}

TEST(FileName, ANewShortNameTakesTheLowestAttemptFree)
{
    const PureHostName name = pureHostName("Kestrune Firewall");
    auto folded = [&](unsigned number) { return pureFoldedKey(pureGeneratedShortName(name, number)); };
    EXPECT_EQ(pureNewShortName(name, {}), "KE392F~1");
    EXPECT_EQ(pureNewShortName(name, std::unordered_set<std::string>{folded(1), folded(3)}), "KE392F~2");
    std::unordered_set<std::string> nine;
    for (unsigned number = 1; number <= 9; ++number)
        nine.insert(folded(number));
    EXPECT_EQ(pureNewShortName(name, nine), "KE392~10") << "the head gives way to a longer number";
}

TEST(FileName, AShortNameCountsOnlyAsOneOfItsOwnNames)
{
    const PureHostName name = pureHostName("Kestrune Firewall");
    const struct {
        const char *shortName;
        unsigned attempt;
    } cases[] = {
        {"KE392F~1", 1}, {"ke392f~2", 2}, {"KE392~10", 10},    {"KE392F~0", 0},
        {"PR23B8~1", 0}, {"KE392F", 0},   {"KE392F~1.TXT", 0}, {"KE392F~x", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pureShortNameAttempt(name, c.shortName), c.attempt) << c.shortName;
}

TEST(FileName, EveryShortNameANameMayBeGivenIsOfOneOfItsFamilies)
{
    // The folder index finds the entries a short name may be of by its family.
    for (const char *host : {"Program Files", "Kestrune Firewall", "readme.first.txt", "\xC3\xA9t\xC3\xA9 long.txt"}) {
        const PureHostName name = pureHostName(host);
        const std::array<std::string, 2> families = pureShortNameFamilies(name);
        for (unsigned number = 1; number <= 99; ++number) {
            const std::string family = pureShortNameFamily(pureGeneratedShortName(name, number));
            EXPECT_TRUE(family == families[0] || family == families[1]) << host << " attempt " << number;
        }
    }
    // Names that may clash share a family; others none.
    const auto shareOne = [](const char *a, const char *b) {
        const auto x = pureShortNameFamilies(pureHostName(a)), y = pureShortNameFamilies(pureHostName(b));
        return x[0] == y[0] || x[1] == y[1];
    };
    EXPECT_TRUE(shareOne("Program Files", "Pr 59025"));
    EXPECT_FALSE(shareOne("Program Files", "Pr 59026"));
}

TEST(FileName, OnlyAnExactEightDotThreeNameIsItsOwnShortName)
{
    const struct {
        const char *host;
        bool own;
    } cases[] = {
        {"README.TXT", true}, {"readme.txt", true},        {"Program Files", false},
        {"a.b.c", false},     {"\xC3\xA9t\xC3\xA9", true}, {"\xE2\x82\xAC\xE2\x98\x83", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pureIsOwnShortName(pureHostName(c.host)), c.own) << c.host;
}

TEST(FileName, ShortNamesFoldLettersBeyondAscii)
{
    // "été long.txt": the accented letters upper-cased, as the name is one
    // file whatever the case it is asked in.
    std::string lower = pureGeneratedShortName(pureHostName("\xC3\xA9t\xC3\xA9 long.txt"), 1);
    std::string upper = pureGeneratedShortName(pureHostName("\xC3\x89T\xC3\x89 LONG.TXT"), 1);
    EXPECT_EQ(lower, upper);
    EXPECT_EQ(lower.substr(0, 2), "\xC9T");
}

} // namespace
