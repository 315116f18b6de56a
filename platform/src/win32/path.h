// Windows paths on the layer's drive folders. "C:\Program Files\x" names
// <root>/drive_c/Program Files/x, its ANSI names in UTF-8 there. Each
// component is looked up without regard to letter case, as Windows does,
// and by its short name too; a missing one is made with the case given. The
// current folder of every process is the root of drive C, so "\x" and "x"
// both name <root>/drive_c/x.
//
// Drive C, the system drive, is made with a minimal Windows tree on first
// use; any other drive exists when its folder does.
#ifndef PLAT_WIN32_PATH_H
#define PLAT_WIN32_PATH_H

#include <windows.h>

#include "pure/file_name.h"

#include <cstdint>
#include <string>
#include <vector>

// Where a parsed path lands on the host: the existing part resolved, the
// missing rest appended as written (in UTF-8).
struct Win32Resolved {
    std::string drive;                // host folder of the drive
    std::string host;                 // host path of the whole path
    std::vector<std::string> onDisk;  // host names of the components that exist
    size_t missingFrom = SIZE_MAX;    // index of the first missing component
    bool exists() const { return missingFrom == SIZE_MAX; }
};

// A path of a call, taken apart and looked up.
struct Win32Located {
    PureWinPath path;
    Win32Resolved resolved;
    // 0 when the whole path exists; FILE_NOT_FOUND when only the last
    // component is missing, PATH_NOT_FOUND when a folder on the way is.
    DWORD notFoundError = 0;
};

// Parses and resolves `text`; on failure sets the last error and returns
// false. A drive that does not exist fails with PATH_NOT_FOUND, and nothing
// is made.
bool win32Locate(const char *text, Win32Located &located);

// The names of a host folder that a Win32 listing can give, in byte order of
// their host names. Others (a "\" in the name, a refused character) could
// name another file once put into a path, so they are not there for Win32.
std::vector<PureHostName> win32ListableNames(const std::string &folder);

#endif
