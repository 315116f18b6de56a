// Win32's wildcard patterns, matched over a table of the pattern's tails
// against the name's tails rather than by trying every split of every "*":
// a program's pattern with many stars then costs no more than any other.
#include "pure/wildcard.h"

#include "pure/text.h"

#include <vector>

namespace {

// What one character of a pattern stands for.
enum class PureWild {
    Literal,  // itself, letter case ignored
    Star,     // any run
    StarDot,  // "*" before a dot: any run that leaves the name's last dot
    Question, // one character, or none at a dot or at the end
    Dot,      // "." before "?" or "*", or last: a dot, or the end of the name
};

// The meaning of the pattern's character at `i`.
PureWild pureWildAt(std::string_view pattern, size_t i)
{
    const char c = pattern[i];
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (c == '*')
        return next == '.' ? PureWild::StarDot : PureWild::Star;
    if (c == '?')
        return PureWild::Question;
    if (c == '.' && (next == '?' || next == '*' || next == '\0'))
        return PureWild::Dot;
    return PureWild::Literal;
}

} // namespace

bool pureWildMatch(std::string_view pattern, std::string_view name)
{
    if (pattern == "*")
        return true; // the listing of a whole folder, the most common one
    // after[j]: pattern[i+1..] matches name[j..]; here[j]: pattern[i..] does.
    const size_t n = name.size();
    const size_t lastDot = name.rfind('.');
    std::vector<char> after(n + 1, 0), here(n + 1, 0);
    after[n] = 1; // the empty pattern takes the empty name only
    for (size_t i = pattern.size(); i-- > 0;) {
        const PureWild wild = pureWildAt(pattern, i);
        const auto p = pureUpperAnsi(static_cast<unsigned char>(pattern[i]));
        for (size_t j = n + 1; j-- > 0;) {
            const bool atEnd = j == n;
            const bool atDot = !atEnd && name[j] == '.';
            switch (wild) {
            case PureWild::Star:
                here[j] = after[j] || (!atEnd && here[j + 1]);
                break;
            case PureWild::StarDot:
                here[j] = after[j] || (!atEnd && j != lastDot && here[j + 1]);
                break;
            case PureWild::Question:
                here[j] = atEnd || atDot ? after[j] : after[j + 1];
                break;
            case PureWild::Dot:
                here[j] = atEnd ? after[j] : atDot && after[j + 1];
                break;
            case PureWild::Literal:
                here[j] = !atEnd && p == pureUpperAnsi(static_cast<unsigned char>(name[j])) && after[j + 1];
                break;
            }
        }
        after.swap(here);
    }
    return after[0];
}
