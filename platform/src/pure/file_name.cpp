// Win32's rules for file names: components, Windows paths, host names in the
// ANSI calls, listing order and 8.3 short names. Pure text work.
#include "pure/file_name.h"

#include "pure/text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace {

// The punctuation an 8.3 name may hold besides letters and digits.
constexpr char kShortPunctuation[] = "!#$%&'()-@^_`{}~";

// True for the characters an 8.3 name may hold: ASCII letters and digits,
// the punctuation above and every byte beyond ASCII (by rule, not by locale).
// Which bytes an 8.3 name may hold, by a table made when compiling: short
// names are made and checked for every entry of a listing.
constexpr auto kShortChars = [] {
    std::array<bool, 256> isShort{};
    for (unsigned b = 0; b < 256; ++b)
        isShort[b] = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80;
    for (const char *c = kShortPunctuation; *c; ++c)
        isShort[static_cast<unsigned char>(*c)] = true;
    return isShort;
}();

bool pureIsShortChar(unsigned char c)
{
    return kShortChars[c];
}

// True for a path separator: Win32 takes both.
bool pureIsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The bytes a name may not hold: control characters, separators and those
// Windows refuses. A table made when compiling: listings ask for every name
// of their folder.
constexpr auto kRefusedInName = [] {
    std::array<bool, 256> refused{};
    for (unsigned c = 0; c < 32; ++c)
        refused[c] = true;
    for (const char *c = "<>:\"|?*\\/"; *c; ++c)
        refused[static_cast<unsigned char>(*c)] = true;
    return refused;
}();

// The upper case of one ANSI byte; ASCII without the table.
inline unsigned char pureUpperByte(unsigned char c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 0x20) : c;
    return pureUpperAnsi(c);
}

// Writes to `out` the characters of `text` that an 8.3 name may hold,
// upper-cased, others as "_", up to `limit` of them; returns their number.
size_t pureShortChars(std::string_view text, size_t limit, char *out)
{
    size_t length = 0;
    for (char c : text) {
        if (length == limit)
            break;
        if (c == ' ' || c == '.')
            continue;
        auto u = static_cast<unsigned char>(c);
        out[length++] = pureIsShortChar(u) ? static_cast<char>(pureUpperByte(u)) : '_';
    }
    return length;
}

// FNV-1a over bytes, each upper-cased first when `upper`.
uint32_t pureHash(std::string_view bytes, bool upper)
{
    uint32_t hash = 2166136261u;
    if (upper) {
        for (char c : bytes)
            hash = (hash ^ pureUpperByte(static_cast<unsigned char>(c))) * 16777619u;
    } else {
        for (char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

// Room for a generated short name: six characters of head, a tail of "~"
// and up to ten digits, a dot and three of extension.
constexpr size_t kShortNameRoom = 24;

// Writes attempt `number` of the generated short name of `name` to `out`
// (kShortNameRoom characters); returns its length. Built in place, with no
// allocation: listings check every kept short name against this.
size_t pureWriteShortName(const PureHostName &name, unsigned number, char *out)
{
    std::string_view ansi = name.ansi;
    size_t lastDot = ansi.rfind('.');
    bool hasExt = lastDot != std::string_view::npos && lastDot > 0;
    size_t length = pureShortChars(hasExt ? ansi.substr(0, lastDot) : ansi, 2, out);
    if (length == 0)
        out[length++] = '_';
    // Hashed without regard to letter case; a name that is not exact by its
    // host bytes, which tell apart what its '?'s do not.
    uint32_t hash = name.exact ? pureHash(ansi, true) : pureHash(name.host, false);
    static const char hex[] = "0123456789ABCDEF";
    char tail[16];
    size_t tailLength = sizeof tail;
    do
        tail[--tailLength] = static_cast<char>('0' + number % 10);
    while ((number /= 10) != 0);
    tail[--tailLength] = '~';
    const size_t tailSize = sizeof tail - tailLength;
    for (int shift = 12; shift >= 0; shift -= 4)
        out[length++] = hex[((hash ^ (hash >> 16)) >> shift) & 0xF];
    // A tail longer than 8 keeps the whole head.
    if (tailSize <= 8 && length > 8 - tailSize)
        length = 8 - tailSize;
    for (size_t i = tailLength; i < sizeof tail; ++i)
        out[length++] = tail[i];
    if (hasExt) {
        char ext[3];
        const size_t extLength = pureShortChars(ansi.substr(lastDot + 1), 3, ext);
        if (extLength) {
            out[length++] = '.';
            for (size_t i = 0; i < extLength; ++i)
                out[length++] = ext[i];
        }
    }
    return length;
}

} // namespace

bool pureIsBadNameChar(unsigned char c)
{
    switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        return c < 32;
    }
}

bool pureIsWin32Name(std::string_view hostName)
{
    if (hostName.empty() || hostName.back() == '.' || hostName.back() == ' ')
        return false;
    for (char c : hostName)
        if (kRefusedInName[static_cast<unsigned char>(c)])
            return false;
    return true;
}

bool pureIsShortForm(std::string_view name)
{
    if (name.empty() || name.size() > 12 || name == "." || name == "..")
        return false;
    size_t dot = name.find('.');
    if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos)
        return false;
    size_t baseLength = dot == std::string_view::npos ? name.size() : dot;
    size_t extLength = dot == std::string_view::npos ? 0 : name.size() - dot - 1;
    if (baseLength == 0 || baseLength > 8 || extLength > 3 || (dot != std::string_view::npos && extLength == 0))
        return false;
    for (char c : name)
        if (c != '.' && !pureIsShortChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

PurePathProblem pureParsePath(const char *text, PureWinPath &path)
{
    if (!text)
        return PurePathProblem::Null;
    if (!*text)
        return PurePathProblem::Empty;
    const char *rest = text;
    const auto first = static_cast<unsigned char>(text[0]);
    if (((first | 0x20) >= 'a' && (first | 0x20) <= 'z') && text[1] == ':') {
        path.drive = static_cast<char>(first | 0x20);
        path.prefix.assign(text, 2);
        rest = text + 2;
        path.prefix += '\\'; // "C:x" is relative to the drive's current folder, its root here
        while (pureIsSeparator(*rest))
            ++rest;
    } else if (pureIsSeparator(text[0]) && pureIsSeparator(text[1])) {
        return PurePathProblem::Network;
    } else if (pureIsSeparator(text[0])) {
        path.prefix = "\\";
        while (pureIsSeparator(*rest))
            ++rest;
    }
    std::string part;
    auto flush = [&]() {
        // Windows drops trailing dots and spaces of a component ("a." is "a").
        if (part != "." && part != "..")
            while (!part.empty() && (part.back() == '.' || part.back() == ' '))
                part.pop_back();
        if (part == "..") {
            if (!path.parts.empty())
                path.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            for (char c : part)
                if (pureIsBadNameChar(static_cast<unsigned char>(c)))
                    return PurePathProblem::BadName;
            path.parts.push_back(part);
        }
        part.clear();
        return PurePathProblem::None;
    };
    for (; *rest; ++rest) {
        if (!pureIsSeparator(*rest)) {
            part += *rest;
        } else if (PurePathProblem problem = flush(); problem != PurePathProblem::None) {
            return problem;
        }
    }
    path.trailingSeparator = pureIsSeparator(text[std::strlen(text) - 1]);
    return flush();
}

std::string pureJoinPath(const PureWinPath &path, const std::vector<std::string> &names)
{
    std::string text = path.prefix;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? "\\" : "") + names[i];
    if (path.trailingSeparator && !names.empty())
        text += '\\';
    return text;
}

PureHostName pureHostName(std::string host)
{
    PureHostName name;
    if (pureIsAscii(host)) {
        name.ansi = host; // its own ANSI name, which names it back
    } else {
        name.ansi = pureUtf8ToAnsi(host);
        // Only a name that comes back byte for byte is the same name: one
        // with '?' in it (or a malformed byte) would name another file, or none.
        name.exact = pureAnsiToUtf8(name.ansi) == host;
    }
    name.host = std::move(host);
    return name;
}

bool pureNameBefore(std::string_view a, std::string_view b)
{
    return pureCompareNoCase(a, b) < 0;
}

std::string pureGeneratedShortName(const PureHostName &name, unsigned number)
{
    char out[kShortNameRoom];
    return std::string(out, pureWriteShortName(name, number, out));
}

unsigned pureShortNameAttempt(const PureHostName &name, std::string_view shortName)
{
    size_t tilde = shortName.rfind('~');
    if (tilde == std::string_view::npos)
        return 0;
    unsigned number = 0;
    for (size_t i = tilde + 1; i < shortName.size() && shortName[i] != '.'; ++i) {
        if (shortName[i] < '0' || shortName[i] > '9' || number > 999999)
            return 0;
        number = number * 10 + static_cast<unsigned>(shortName[i] - '0');
    }
    if (number == 0)
        return 0;
    char generated[kShortNameRoom];
    const size_t length = pureWriteShortName(name, number, generated);
    return pureSameNoCase(std::string_view(generated, length), shortName) ? number : 0;
}

bool pureIsOwnShortName(const PureHostName &name)
{
    return name.exact && pureIsShortForm(name.ansi);
}

std::array<std::string, 2> pureShortNameFamilies(const PureHostName &name)
{
    // Attempts below 10 share the length of their head, those from 10 on
    // are one character shorter: one of each stands for all.
    return {pureFoldedKey(pureGeneratedShortName(name, 1)), pureFoldedKey(pureGeneratedShortName(name, 10))};
}

std::string pureShortNameFamily(std::string_view shortName)
{
    // Its head with attempt 1, or 10 for a number of two digits or more.
    const size_t tilde = shortName.rfind('~');
    const size_t dot = shortName.find('.', tilde);
    const std::string_view number =
        shortName.substr(tilde + 1, dot == std::string_view::npos ? std::string_view::npos : dot - tilde - 1);
    const std::string_view extension = dot == std::string_view::npos ? "" : shortName.substr(dot);
    std::string family(shortName.substr(0, tilde));
    family += number.size() > 1 ? "~10" : "~1";
    family += extension;
    return pureFoldedKey(family);
}

namespace {

// The first attempt for `name` that neither set holds.
std::string pureFirstFreeShortName(const PureHostName &name, const std::unordered_set<std::string> &taken,
                                   const std::unordered_set<std::string> *alsoTaken)
{
    for (unsigned number = 1;; ++number) {
        std::string candidate = pureGeneratedShortName(name, number);
        std::string key = pureFoldedKey(candidate);
        if (!taken.count(key) && !(alsoTaken && alsoTaken->count(key)))
            return candidate;
    }
}

} // namespace

std::vector<std::string> pureShortNames(const std::vector<PureHostName> &names, const std::vector<std::string> &kept,
                                        const std::unordered_set<std::string> *alsoTaken)
{
    // Names taken so far, folded: one look-up per candidate, so a folder of
    // many files costs in proportion to their number.
    std::unordered_set<std::string> taken;
    auto keptOf = [&](size_t i) -> const std::string & {
        static const std::string none;
        return i < kept.size() ? kept[i] : none;
    };
    for (size_t i = 0; i < names.size(); ++i)
        if (pureIsOwnShortName(names[i]))
            taken.insert(pureFoldedKey(names[i].ansi));
    // A kept name stands unless an earlier one kept it: no two siblings keep one.
    std::unordered_set<std::string> keptNames;
    std::vector<char> stands(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (!pureIsOwnShortName(names[i]) && !keptOf(i).empty()) {
            std::string key = pureFoldedKey(keptOf(i));
            stands[i] = keptNames.insert(key).second;
            taken.insert(std::move(key));
        }
    std::vector<std::string> shortNames(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (pureIsOwnShortName(names[i]))
            continue;
        if (stands[i]) {
            shortNames[i] = keptOf(i);
            continue;
        }
        shortNames[i] = pureFirstFreeShortName(names[i], taken, alsoTaken);
        taken.insert(pureFoldedKey(shortNames[i]));
    }
    return shortNames;
}

std::string pureNewShortName(const PureHostName &name, const std::unordered_set<std::string> &taken,
                             const std::unordered_set<std::string> *alsoTaken)
{
    return pureFirstFreeShortName(name, taken, alsoTaken);
}
