// The layer's one text model: Windows-1252, UTF-16 and UTF-8, and Win32's
// letter-case folding of names.
#include "pure/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Windows-1252's 0x80 to 0x9F; the undefined five are their C1 controls.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// True for the units of Latin Extended-A, B and Additional whose upper case
// is the unit before them (pairs laid out upper, lower).
bool pureIsLowerOfPair(char16_t unit)
{
    // Pairs in these ranges start on an even unit, so the odd unit is the lower case and one less
    // is its upper case: 0x0101 gives 0x0100.
    if ((unit >= 0x0100 && unit <= 0x0137) || (unit >= 0x014A && unit <= 0x0177) ||
        (unit >= 0x1E00 && unit <= 0x1E95) || (unit >= 0x1EA0 && unit <= 0x1EFF) ||
        (unit >= 0x0460 && unit <= 0x0481) || (unit >= 0x048A && unit <= 0x04BF) || (unit >= 0x04D0 && unit <= 0x04FF))
        return unit % 2 == 1;
    // Here pairs start on an odd unit, so the even unit is the lower case: 0x013A gives 0x0139.
    if ((unit >= 0x0139 && unit <= 0x0148) || (unit >= 0x0179 && unit <= 0x017E) || (unit >= 0x04C1 && unit <= 0x04CE))
        return unit % 2 == 0;
    return false;
}

// Appends one code point as UTF-8.
void pureAppendUtf8(std::string &out, char32_t c)
{
    // Every caller in this file passes a code point no higher than 0x10FFFF, so four bytes are
    // enough. For example, 0xE9 becomes 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Appends one code point as UTF-16.
void pureAppendUtf16(std::u16string &out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // After the subtraction, 20 bits remain: the high ten go to the lead unit and the low ten
        // to the trail. For example, 0x1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Decodes the UTF-8 sequence at `i`; returns its length, 0 when malformed.
size_t pureDecodeUtf8(std::string_view utf8, size_t i, char32_t &code)
{
    auto lead = static_cast<unsigned char>(utf8[i]);
    // Leads 0xC0 and 0xC1 could only start an overlong form, and leads from 0xF5 up only values
    // past 0x10FFFF. These get length 0, as do stray continuation bytes 0x80-0xBF.
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xC2 && lead < 0xE0 ? 2
                    : lead >= 0xE0 && lead < 0xF0 ? 3
                    : lead >= 0xF0 && lead < 0xF5 ? 4
                                                  : 0;
    if (length == 0 || i + length > utf8.size())
        return 0;
    // 0x7F >> length keeps the lead's payload bits: five for a two-byte lead, four for a
    // three-byte lead and three for a four-byte lead.
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(utf8[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // This rejects a value that a shorter sequence could hold, a value past the last code point,
    // and an encoded surrogate, so no decoded code point is ever a surrogate.
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
        return 0;
    return length;
}

// The upper case of ASCII `text`.
std::string pureUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
    return out;
}

} // namespace

bool pureIsAscii(std::string_view text)
{
    // Eight bytes at a time: every name of a listing is asked.
    size_t i = 0;
    // memcpy reads the block without any alignment demand, and one mask tests the high bit of all
    // eight bytes at once. The loop below handles the remaining 0-7 bytes.
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t block;
        std::memcpy(&block, text.data() + i, sizeof block);
        if (block & 0x8080808080808080u)
            return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

char16_t pureAnsiCharToUtf16(unsigned char byte)
{
    // Only 0x80-0x9F differ from Latin-1; every other byte is its own code point.
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

unsigned char pureUtf16CharToAnsi(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100))
        return static_cast<unsigned char>(unit);
    // This is a linear search over the 32 table entries. A unit found in none of them yields 0.
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == unit)
            return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

std::u16string pureAnsiToUtf16(std::string_view ansi)
{
    std::u16string out;
    out.reserve(ansi.size());
    for (char c : ansi)
        out += pureAnsiCharToUtf16(static_cast<unsigned char>(c));
    return out;
}

std::string pureUtf16ToAnsi(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character, and neither of its units is in the code page, so the
        // pair yields a single '?' and its trail is skipped.
        bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                    text[i + 1] < 0xE000;
        unsigned char byte = pureUtf16CharToAnsi(text[i]);
        // A 0 from the lookup means the unit has no byte, unless the unit itself was 0, which
        // stays a 0 byte.
        out += byte || text[i] == 0 ? static_cast<char>(byte) : '?';
        i += pair ? 1 : 0; // one character, one '?'
    }
    return out;
}

std::string pureUtf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        pureAppendUtf8(out, c);
    }
    return out;
}

std::u16string pureUtf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t code = 0;
        size_t length = pureDecodeUtf8(utf8, i, code);
        // A malformed sequence yields one U+FFFD and a step of one byte, so decoding resumes at
        // the next byte: "\xC3(" gives U+FFFD, then '('.
        pureAppendUtf16(out, length ? code : 0xFFFD);
        i += length ? length : 1;
    }
    return out;
}

bool pureIsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const size_t length = pureDecodeUtf8(text, i, code);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string pureAnsiToUtf8(std::string_view ansi)
{
    // ASCII bytes mean the same in Windows-1252 and UTF-8, so the text is copied without the round
    // trip through UTF-16.
    return pureIsAscii(ansi) ? std::string(ansi) : pureUtf16ToUtf8(pureAnsiToUtf16(ansi));
}

std::string pureUtf8ToAnsi(std::string_view utf8)
{
    return pureIsAscii(utf8) ? std::string(utf8) : pureUtf16ToAnsi(pureUtf8ToUtf16(utf8));
}

std::string pureUtf8ToLatin1(std::string_view utf8)
{
    std::string latin1;
    // Each unit above 0xFF becomes '?'. This includes both halves of a surrogate pair, so a
    // character outside the BMP gives two '?'.
    for (char16_t unit : pureUtf8ToUtf16(utf8))
        latin1 += unit < 0x100 ? static_cast<char>(unit) : '?';
    return latin1;
}

std::string pureLatin1ToUtf8(std::string_view latin1)
{
    std::u16string units;
    for (unsigned char byte : latin1)
        units += static_cast<char16_t>(byte);
    return pureUtf16ToUtf8(units);
}

char16_t pureUpperUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
    // These ranges shift down by 0x20, for example 0xE9 to 0xC9. 0xF7 is left out and maps to
    // itself; 0x3C2 is left out to reach its own case in the switch.
    if ((unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) || (unit >= 0x3B1 && unit <= 0x3CB && unit != 0x3C2) ||
        (unit >= 0x430 && unit <= 0x44F))
        return static_cast<char16_t>(unit - 0x20);
    // For example, 0x451 becomes 0x401.
    if (unit >= 0x450 && unit <= 0x45F)
        return static_cast<char16_t>(unit - 0x50);
    if (unit >= 0x561 && unit <= 0x586)
        return static_cast<char16_t>(unit - 0x30);
    // This runs after the fixed shifts, whose ranges it does not overlap.
    if (pureIsLowerOfPair(unit))
        return static_cast<char16_t>(unit - 1);
    switch (unit) {
    case 0x00FF:
        return 0x0178; // ÿ
    case 0x0192:
        return 0x0191; // ƒ
    case 0x03C2:
        return 0x03A3; // final sigma
    case 0x03AC:
        return 0x0386;
    case 0x03AD:
        return 0x0388;
    case 0x03AE:
        return 0x0389;
    case 0x03AF:
        return 0x038A;
    case 0x03CC:
        return 0x038C;
    case 0x03CD:
        return 0x038E;
    case 0x03CE:
        return 0x038F;
    default:
        return unit;
    }
}

unsigned char pureUpperAnsi(unsigned char byte)
{
    // Made once: short names and their hashes upper-case every byte.
    static const auto kUpper = [] {
        std::array<unsigned char, 256> upper{};
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned char mapped =
                pureUtf16CharToAnsi(pureUpperUnit(pureAnsiCharToUtf16(static_cast<unsigned char>(b))));
            upper[b] = mapped ? mapped : static_cast<unsigned char>(b);
        }
        return upper;
    }();
    return kUpper[byte];
}

std::string pureUpperAnsi(std::string_view ansi)
{
    std::string out(ansi);
    for (char &c : out)
        c = static_cast<char>(pureUpperAnsi(static_cast<unsigned char>(c)));
    return out;
}

std::u16string pureUpperUtf16(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t &unit : out)
        unit = pureUpperUnit(unit);
    return out;
}

int pureCompareNoCase(std::string_view a, std::string_view b)
{
    // The upper case of each byte as a UTF-16 unit, made once: sorting a
    // listing compares names many times over.
    static const auto kUpper = [] {
        std::array<char16_t, 256> upper{};
        for (unsigned byte = 0; byte < 256; ++byte)
            upper[byte] = pureUpperUnit(pureAnsiCharToUtf16(static_cast<unsigned char>(byte)));
        return upper;
    }();
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i])
            continue; // the same byte: the same upper case, without the table
        // Both sides are compared as upper-case UTF-16 units. Past ASCII, the order therefore
        // follows the units' values, not the Windows-1252 byte values: 0x80 maps to 0x20AC and so
        // sorts after 0xE9.
        char16_t x = kUpper[static_cast<unsigned char>(a[i])];
        char16_t y = kUpper[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one name is a prefix of the other, the shorter one sorts first.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool pureSameNoCase(std::string_view a, std::string_view b)
{
    if (a == b)
        return true; // the same bytes, most often
    // Folding maps each byte to exactly one unit, so names of different lengths can never compare
    // equal.
    return a.size() == b.size() && pureCompareNoCase(a, b) == 0;
}

std::string pureFoldedKey(std::string_view ansi)
{
    // The ASCII path gives the same key as the full path, without the conversions. Non-ASCII keys
    // are the UTF-8 of the folded text, so names equal without case give byte-equal keys.
    if (pureIsAscii(ansi))
        return pureUpperAscii(ansi);
    return pureUtf16ToUtf8(pureUpperUtf16(pureAnsiToUtf16(ansi)));
}
