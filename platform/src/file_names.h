// Win32's rules for file names, with no host call: letter case, the names a
// listing may give, 8.3 short names and wildcard patterns.
#ifndef PLAT_FILE_NAMES_H
#define PLAT_FILE_NAMES_H

#include <map>
#include <string>
#include <vector>

// Upper-case of an ANSI character, A to Z only, as the file system folds.
char platUpper(char c);

// Compares two names as the file system does: letter case ignored.
bool platSameName(const std::string &a, const std::string &b);

// The order of a listing, as NTFS gives it: by name, letter case ignored.
bool platNameBefore(const std::string &a, const std::string &b);

// Characters that Windows refuses in a file name (the wildcards included).
bool platIsBadNameChar(unsigned char c);

// True when a host name can stand as one component of a Win32 path and
// names itself there: no separator, no character Windows refuses, no
// trailing dot or space (a path drops those, and so would name another file).
bool platIsWin32Name(const std::string &name);

// True when `name` is a valid 8.3 name as it stands (letter case aside).
bool platIsShortForm(const std::string &name);

// The generated short name of a long `name`, attempt `number` (from 1).
std::string platGeneratedShortName(const std::string &name, unsigned number);

// The short names of the long names among the names of one folder, given in
// byte order. Clashes (same hash) take the next number, in that order.
std::map<std::string, std::string> platShortNames(const std::vector<std::string> &names);

// Matches a Win32 wildcard pattern (* and ?) against a name, letter case
// ignored. A pattern ending in ".*" also takes names without a dot, as
// "*.*" takes every name on Windows.
bool platWildMatch(const char *pattern, const char *name);

#endif
