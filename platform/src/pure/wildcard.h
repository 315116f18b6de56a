// Win32's wildcard patterns of directory listings. Pure: no host at all.
#ifndef PLAT_PURE_WILDCARD_H
#define PLAT_PURE_WILDCARD_H

#include <string_view>

// Matches a Win32 wildcard pattern ("*" any run, "?" one character) against
// an ANSI name, letter case ignored. A pattern ending in ".*" also takes
// names without a dot, as "*.*" takes every name on Windows. Costs at most
// the product of the two lengths, whatever the pattern.
bool platWildMatch(std::string_view pattern, std::string_view name);

#endif
