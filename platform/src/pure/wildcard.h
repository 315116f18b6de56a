// Win32's wildcard patterns of directory listings. Pure: no host at all.
#ifndef PLAT_PURE_WILDCARD_H
#define PLAT_PURE_WILDCARD_H

#include <string_view>

// Matches a Win32 wildcard pattern against an ANSI name, letter case
// ignored, as FindFirstFileA does, which keeps MS-DOS's 8.3 habits:
// - "*" takes any run of characters; one followed by a dot takes none past
//   the name's last dot;
// - "?" takes one character, but no dot: at a dot or at the end of the name
//   it takes nothing ("oem?.inf" lists oem.inf too);
// - a dot followed by "?" or "*", or last in the pattern, takes a dot or the
//   end of the name ("*.*" takes every name, "*." those without a dot).
// Costs at most the product of the two lengths, whatever the pattern.
bool pureWildMatch(std::string_view pattern, std::string_view name);

#endif
