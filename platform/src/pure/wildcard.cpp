// Win32's wildcard patterns, matched over a table of the pattern's tails
// against the name's tails rather than by trying every split of every "*":
// a program's pattern with many stars then costs no more than any other.
#include "wildcard.h"

#include "text.h"

#include <vector>

bool platWildMatch(std::string_view pattern, std::string_view name)
{
    // after[j]: pattern[i+1..] matches name[j..]; here[j]: pattern[i..] does.
    const size_t n = name.size();
    std::vector<char> after(n + 1, 0), here(n + 1, 0);
    after[n] = 1; // the empty pattern takes the empty name only
    for (size_t i = pattern.size(); i-- > 0;) {
        const char p = pattern[i];
        // At the end of the name, what is left of the pattern must be ".*",
        // or a star that takes nothing before what may be left.
        here[n] = p == '*' ? after[n] : pattern.substr(i) == ".*";
        for (size_t j = n; j-- > 0;) {
            if (p == '*')
                here[j] = after[j] || here[j + 1];
            else
                here[j] = (p == '?' || platUpperAnsi(static_cast<unsigned char>(p)) ==
                                           platUpperAnsi(static_cast<unsigned char>(name[j]))) &&
                          after[j + 1];
        }
        after.swap(here);
    }
    return after[0];
}
