// Win32's rules for file names, with no host call: what a component may hold,
// how a Windows path comes apart, how a host name shows in the ANSI calls,
// the order of a listing and 8.3 short names. Names are ANSI (Windows-1252)
// unless said otherwise; host names are the file system's bytes, UTF-8 as a
// rule but not always. Pure: no X11, SQLite or POSIX.
#ifndef PLAT_PURE_FILE_NAME_H
#define PLAT_PURE_FILE_NAME_H

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// ---- components ----

// Characters that Windows refuses in a file name (the wildcards included).
bool pureIsBadNameChar(unsigned char c);

// True when a host name can stand as one component of a Win32 path and
// names itself there: no separator, no character Windows refuses, no
// trailing dot or space (a path drops those, and so would name another file).
bool pureIsWin32Name(std::string_view hostName);

// True when `name` is a valid 8.3 name as it stands (letter case aside).
bool pureIsShortForm(std::string_view name);

// ---- Windows paths ----

// Why a path text cannot be taken apart.
enum class PurePathProblem {
    None,
    Null,    // no text at all
    Empty,   // ""
    Network, // "\\server\share": not served
    BadName, // a component holds a character Windows refuses
};

// A Windows path taken apart: drive letter, the components below the drive's
// root (".", ".." and empty ones already applied) and how it was written.
struct PureWinPath {
    char drive = 'c';   // lower-case drive letter
    std::string prefix; // "C:\", "\" or "" as written, kept for answers
    std::vector<std::string> parts;
    bool trailingSeparator = false;
};

// Splits `text` into `path`. Every path is below a drive's root: the current
// folder of every drive is its root, so "x", "\x" and "C:x" name the same.
PurePathProblem pureParsePath(const char *text, PureWinPath &path);

// The Windows form of a parsed path with `names` as its components.
std::string pureJoinPath(const PureWinPath &path, const std::vector<std::string> &names);

// ---- host names as the ANSI calls show them ----

// One name of a host folder. `ansi` is what a listing gives: the name in
// Windows-1252, '?' for each character it cannot hold and for each byte that
// is no UTF-8. When `exact`, `ansi` names this entry back; otherwise it holds
// a '?', which no path may hold, and the entry is reached by its short name
// alone (as a Windows program that speaks ANSI reaches a Unicode name).
struct PureHostName {
    std::string host;
    std::string ansi;
    bool exact = true;
};

// How the host name `host` shows in the ANSI calls.
PureHostName pureHostName(std::string host);

// The order of a listing, as NTFS gives it: by name, letter case ignored.
bool pureNameBefore(std::string_view a, std::string_view b);

// ---- short names ----

// The generated short name of `name`, attempt `number` (from 1): two
// characters of the name, four hex digits of a hash, "~n" and up to three of
// the extension. It depends on the name alone.
std::string pureGeneratedShortName(const PureHostName &name, unsigned number);

// The attempt whose generated name `shortName` is, for the name `name`
// (letter case aside); 0 when it is none of them. A short name kept with a
// file counts only while it is one of its own name's.
unsigned pureShortNameAttempt(const PureHostName &name, std::string_view shortName);

// True when the entry `name` is its own short name: its ANSI name names it
// back and is 8.3 as it stands. Such an entry is given no other.
bool pureIsOwnShortName(const PureHostName &name);

// The families of the short names `name` may be given, as keys (folded, as
// pureFoldedKey gives them): two names can be given the same short name only
// where they share a key.
std::array<std::string, 2> pureShortNameFamilies(const PureHostName &name);

// The key of the family (one of pureShortNameFamilies') of the short name
// `shortName` as written, "<head>~<n>[.<ext>]".
std::string pureShortNameFamily(std::string_view shortName);

// The short names of the names of one folder, given in byte order of their
// host names, by index: "" for a name that is its own short name, `kept[i]`
// for one that keeps a short name of its own (given when it was made; ""
// for none, and `kept` may be empty) unless an earlier name keeps the same,
// else generated: the lowest attempt no other entry has, nor `alsoTaken`
// (folded, as pureFoldedKey gives them), in that order.
std::vector<std::string> pureShortNames(const std::vector<PureHostName> &names,
                                        const std::vector<std::string> &kept = {},
                                        const std::unordered_set<std::string> *alsoTaken = nullptr);

// The short name a new entry `name` gets: the lowest attempt whose name is
// in neither `taken` nor `alsoTaken` (short names of its siblings, as
// pureFoldedKey gives them).
std::string pureNewShortName(const PureHostName &name, const std::unordered_set<std::string> &taken,
                             const std::unordered_set<std::string> *alsoTaken = nullptr);

#endif
