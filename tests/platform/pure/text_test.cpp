// The layer's text model on its own: Windows-1252 against UTF-16 and UTF-8,
// malformed input, and the letter-case folding that names are compared by.
#include "pure/text.h"

#include <gtest/gtest.h>

namespace {

struct HighByte {
    unsigned char ansi;
    char16_t unit;
    const char *utf8;
};

// Every byte where Windows-1252 differs from Latin-1, the undefined five
// (their C1 controls) included.
constexpr HighByte kHighBytes[] = {
    {0x80, 0x20AC, "\xE2\x82\xAC"}, {0x81, 0x0081, "\xC2\x81"},     {0x82, 0x201A, "\xE2\x80\x9A"},
    {0x83, 0x0192, "\xC6\x92"},     {0x84, 0x201E, "\xE2\x80\x9E"}, {0x85, 0x2026, "\xE2\x80\xA6"},
    {0x86, 0x2020, "\xE2\x80\xA0"}, {0x87, 0x2021, "\xE2\x80\xA1"}, {0x88, 0x02C6, "\xCB\x86"},
    {0x89, 0x2030, "\xE2\x80\xB0"}, {0x8A, 0x0160, "\xC5\xA0"},     {0x8B, 0x2039, "\xE2\x80\xB9"},
    {0x8C, 0x0152, "\xC5\x92"},     {0x8D, 0x008D, "\xC2\x8D"},     {0x8E, 0x017D, "\xC5\xBD"},
    {0x8F, 0x008F, "\xC2\x8F"},     {0x90, 0x0090, "\xC2\x90"},     {0x91, 0x2018, "\xE2\x80\x98"},
    {0x92, 0x2019, "\xE2\x80\x99"}, {0x93, 0x201C, "\xE2\x80\x9C"}, {0x94, 0x201D, "\xE2\x80\x9D"},
    {0x95, 0x2022, "\xE2\x80\xA2"}, {0x96, 0x2013, "\xE2\x80\x93"}, {0x97, 0x2014, "\xE2\x80\x94"},
    {0x98, 0x02DC, "\xCB\x9C"},     {0x99, 0x2122, "\xE2\x84\xA2"}, {0x9A, 0x0161, "\xC5\xA1"},
    {0x9B, 0x203A, "\xE2\x80\xBA"}, {0x9C, 0x0153, "\xC5\x93"},     {0x9D, 0x009D, "\xC2\x9D"},
    {0x9E, 0x017E, "\xC5\xBE"},     {0x9F, 0x0178, "\xC5\xB8"},
};

TEST(TextModel, EveryHighByteRoundTripsThroughUtf16AndUtf8)
{
    for (const HighByte &row : kHighBytes) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(row.ansi));
        std::string ansi = {'A', static_cast<char>(row.ansi), 'B'};
        EXPECT_EQ(pureAnsiToUtf16(ansi), (std::u16string{u'A', row.unit, u'B'}));
        EXPECT_EQ(pureAnsiToUtf8(ansi), std::string("A") + row.utf8 + "B");
        EXPECT_EQ(pureUtf8ToAnsi(pureAnsiToUtf8(ansi)), ansi);
        EXPECT_EQ(pureUtf16ToAnsi(pureAnsiToUtf16(ansi)), ansi);
    }
}

TEST(TextModel, LatinOneHalfAndAsciiAreThemselves)
{
    for (unsigned byte = 1; byte < 0x100; ++byte) {
        if (byte >= 0x80 && byte < 0xA0)
            continue;
        EXPECT_EQ(pureAnsiCharToUtf16(static_cast<unsigned char>(byte)), byte);
        EXPECT_EQ(pureUtf16CharToAnsi(static_cast<char16_t>(byte)), byte);
    }
}

TEST(TextModel, TextBeyondTheCodePageBecomesOneQuestionMarkPerCharacter)
{
    struct Case {
        std::u16string utf16;
        std::string ansi;
    } cases[] = {
        {u"\u0100x", "?x"},            // Latin Extended-A without an ANSI byte
        {u"\u4E2D\u6587", "??"},       // CJK
        {u"a\U0001F600b", "a?b"},      // a surrogate pair is one character
        {u"\u00E9\u20AC", "\xE9\x80"}, // both have ANSI bytes
    };
    for (const Case &c : cases)
        EXPECT_EQ(pureUtf16ToAnsi(c.utf16), c.ansi);
    EXPECT_EQ(pureUtf8ToAnsi("\xE4\xB8\xAD"), "?");
}

TEST(TextModel, MalformedInputBecomesReplacementCharacters)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"a\x80z", u"a\uFFFDz"},                           // stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"ab\xE2\x82", u"ab\uFFFD\uFFFD"},                 // cut short at the end
        {"\xF0\x9F\x98\x80", u"\U0001F600"},               // valid four-byte form
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pureUtf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(pureIsUtf8(c.utf8), c.utf16.find(u'\uFFFD') == std::u16string::npos) << c.utf8;
    }
    EXPECT_EQ(pureUtf16ToUtf8(std::u16string{u'x', char16_t(0xD800), u'y'}), "x\xEF\xBF\xBDy");
    // Windows-1252 text beyond ASCII is seldom UTF-8; when it is, only its bytes tell.
    EXPECT_FALSE(pureIsUtf8("Caf\xE9"));
    EXPECT_FALSE(pureIsUtf8("na\xEFve"));
    EXPECT_TRUE(pureIsUtf8("Caf\xC3\xA9"));
    EXPECT_TRUE(pureIsUtf8(""));
}

TEST(TextModel, LetterCaseFoldsTheOneWayForEveryCodePageLetter)
{
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"setup.inf", "SETUP.INF", true},
        {"caf\xE9", "CAF\xC9", true}, // é É
        {"\x9A", "\x8A", true},       // š Š
        {"\x9C", "\x8C", true},       // œ Œ
        {"\x9E", "\x8E", true},       // ž Ž
        {"\xFF", "\x9F", true},       // ÿ Ÿ
        {"\xDF", "SS", false},        // ß has no single upper case
        {"\xF7", "\xD7", false},      // ÷ and × are no letters
        {"\x81", "\xA1", false},      // C1 control stays itself
        {"i", "I", true},
        {"abc", "abcd", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(pureSameNoCase(c.a, c.b), c.same);
        EXPECT_EQ(pureFoldedKey(c.a) == pureFoldedKey(c.b), c.same);
    }
    EXPECT_EQ(pureUpperAnsi(std::string("caf\xE9 \x9A\xFF")), "CAF\xC9 \x8A\x9F");
    EXPECT_EQ(pureUpperUnit(u'\u0451'), u'\u0401'); // ё Ё
    EXPECT_EQ(pureUpperUnit(u'\u03C2'), u'\u03A3'); // final sigma
}

TEST(TextModel, NamesOrderByTheirUpperCaseUnits)
{
    EXPECT_LT(pureCompareNoCase("apple", "Banana"), 0);
    EXPECT_GT(pureCompareNoCase("b", "A"), 0);
    EXPECT_LT(pureCompareNoCase("ab", "AB_"), 0);
    // By UTF-16 unit, not by byte: Š (0x8A, U+0160) sorts after É (0xC9).
    EXPECT_GT(pureCompareNoCase("\x8A", "\xC9"), 0);
    EXPECT_LT(pureCompareNoCase("Z", "\x80"), 0); // € is U+20AC
}

// X's STRING properties are ISO 8859-1, not the ANSI code page: 0x80 is a
// C1 control there, and the euro sign has no byte at all.
TEST(TextModel, LatinOneForXIsNotTheAnsiCodePage)
{
    EXPECT_EQ(pureLatin1ToUtf8("A\x80\xE9"), "A\xC2\x80\xC3\xA9");
    EXPECT_EQ(pureUtf8ToLatin1("A\xC2\x80\xC3\xA9"), "A\x80\xE9");
    EXPECT_EQ(pureUtf8ToLatin1("\xE2\x82\xAC"), "?");
    EXPECT_NE(pureLatin1ToUtf8("\x80"), pureAnsiToUtf8("\x80"));
}

} // namespace
