// Win32's rules for file names: letter case, listable names, 8.3 short names
// and wildcards. Pure text work, shared by the file concern.
#include "file_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <unordered_set>

char platUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool platSameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (platUpper(a[i]) != platUpper(b[i]))
            return false;
    return true;
}

bool platNameBefore(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return platUpper(x) < platUpper(y); });
}

bool platIsBadNameChar(unsigned char c)
{
    return c < 32 || std::strchr("<>:\"|?*", c) != nullptr;
}

bool platIsWin32Name(const std::string &name)
{
    if (name.empty() || name.back() == '.' || name.back() == ' ')
        return false;
    for (char c : name)
        if (c == '\\' || c == '/' || platIsBadNameChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

namespace {

// The punctuation an 8.3 name may hold besides letters and digits.
const char kShortPunctuation[] = "!#$%&'()-@^_`{}~";

// Keeps the characters that an 8.3 name may hold, upper-cased; others become "_".
std::string platShortChars(const std::string &text, size_t limit)
{
    std::string out;
    for (char c : text) {
        if (out.size() == limit)
            break;
        if (c == ' ' || c == '.')
            continue;
        unsigned char u = static_cast<unsigned char>(c);
        bool ok = std::isalnum(u) || u >= 0x80 || std::strchr(kShortPunctuation, c);
        out += ok ? platUpper(c) : '_';
    }
    return out;
}

// A name upper-cased, the key under which names clash.
std::string platFolded(const std::string &name)
{
    std::string folded = name;
    for (char &c : folded)
        c = platUpper(c);
    return folded;
}

} // namespace

bool platIsShortForm(const std::string &name)
{
    if (name.empty() || name.size() > 12 || name == "." || name == "..")
        return false;
    size_t dot = name.find('.');
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos)
        return false;
    size_t baseLength = dot == std::string::npos ? name.size() : dot;
    size_t extLength = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (baseLength == 0 || baseLength > 8 || extLength > 3 || (dot != std::string::npos && extLength == 0))
        return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c != '.' && !std::isalnum(u) && u < 0x80 && !std::strchr(kShortPunctuation, c))
            return false;
    }
    return true;
}

// Two letters of the name, four hex digits of a hash of the whole name, then
// "~n": it depends on the name alone, so a sibling made later never changes
// the short name of an existing file (Windows keeps them fixed as well).
std::string platGeneratedShortName(const std::string &name, unsigned number)
{
    size_t lastDot = name.rfind('.');
    bool hasExt = lastDot != std::string::npos && lastDot > 0;
    std::string base = platShortChars(hasExt ? name.substr(0, lastDot) : name, 2);
    std::string ext = hasExt ? platShortChars(name.substr(lastDot + 1), 3) : "";
    if (base.empty())
        base = "_";
    uint32_t hash = 2166136261u; // FNV-1a over the upper-cased name
    for (char c : name) {
        hash ^= static_cast<unsigned char>(platUpper(c));
        hash *= 16777619u;
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string digits;
    for (int shift = 12; shift >= 0; shift -= 4)
        digits += hex[((hash ^ (hash >> 16)) >> shift) & 0xF];
    std::string tail = "~" + std::to_string(number);
    std::string head = (base + digits).substr(0, 8 - tail.size());
    return head + tail + (ext.empty() ? "" : "." + ext);
}

std::map<std::string, std::string> platShortNames(const std::vector<std::string> &names)
{
    // Names taken so far, upper-cased: one look-up per candidate, so a folder
    // of many files costs in proportion to their number.
    std::unordered_set<std::string> taken;
    for (const std::string &name : names)
        if (platIsShortForm(name))
            taken.insert(platFolded(name));
    std::map<std::string, std::string> shortNames;
    for (const std::string &name : names) {
        if (platIsShortForm(name))
            continue;
        for (unsigned number = 1;; ++number) {
            std::string candidate = platGeneratedShortName(name, number);
            if (taken.insert(platFolded(candidate)).second) {
                shortNames[name] = candidate;
                break;
            }
        }
    }
    return shortNames;
}

bool platWildMatch(const char *pattern, const char *name)
{
    if (!*pattern)
        return !*name;
    if (*pattern == '*') {
        for (const char *rest = name;; ++rest) {
            if (platWildMatch(pattern + 1, rest))
                return true;
            if (!*rest)
                return false;
        }
    }
    if (!*name)
        return std::strcmp(pattern, ".*") == 0;
    if (*pattern == '?' || platUpper(*pattern) == platUpper(*name))
        return platWildMatch(pattern + 1, name + 1);
    return false;
}
