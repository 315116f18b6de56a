// Windows paths resolved on the layer's drive folders, and their short form
// (GetShortPathNameA).
#include "win32/path.h"

#include <windows.h>

#include "api_guard.h"
#include "root.h"
#include "posix/file.h"
#include "pure/text.h"
#include "trace.h"

#include <cstring>

namespace {

// The host folder of a drive; empty when the drive does not exist. Only
// drive C is ever made, with the Windows folder, both platforms' system
// folders, drivers and inf, when the layer makes it; a drive folder that is
// already there is left as its owner made it.
std::string win32DriveFolder(char drive)
{
    std::string host = platRootPath() + "/drive_" + drive;
    if (posixIsFolder(host))
        return host;
    if (drive != 'c')
        return {};
    if (posixMakeFolder(host) == 0) {
        for (const char *folder : {"/WINDOWS", "/WINDOWS/system32", "/WINDOWS/system32/drivers",
                                   "/WINDOWS/SYSTEM", "/WINDOWS/inf"})
            posixMakeFolder(host + folder);
    }
    return posixIsFolder(host) ? host : std::string();
}

// The short name of the existing entry `host` of a host folder.
std::string win32ShortNameOf(const std::string &folder, const std::string &host)
{
    PureHostName name = pureHostName(host);
    if (name.exact && pureIsShortForm(name.ansi))
        return name.ansi;
    std::vector<PureHostName> names = win32ListableNames(folder);
    std::vector<std::string> shortNames = pureShortNames(names);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].host == host)
            return shortNames[i].empty() ? names[i].ansi : shortNames[i];
    return name.ansi;
}

// The host name of the entry of a host folder that the ANSI `name` names:
// the exact name, else one equal but for letter case, else one whose short
// name it is. Empty when none.
std::string win32FindEntry(const std::string &folder, const std::string &name)
{
    std::string exact = pureAnsiToUtf8(name);
    if (posixExists(folder + "/" + exact))
        return exact;
    std::vector<PureHostName> names = win32ListableNames(folder);
    for (const PureHostName &entry : names)
        if (entry.exact && pureSameNoCase(entry.ansi, name))
            return entry.host;
    if (name.find('~') != std::string::npos && pureIsShortForm(name)) {
        std::vector<std::string> shortNames = pureShortNames(names);
        for (size_t i = 0; i < names.size(); ++i)
            if (!shortNames[i].empty() && pureSameNoCase(shortNames[i], name))
                return names[i].host;
    }
    return {};
}

// Resolves a parsed path on the host, component by component, below the
// drive folder `drive`.
Win32Resolved win32Resolve(const PureWinPath &path, const std::string &drive)
{
    Win32Resolved resolved;
    resolved.drive = drive;
    resolved.host = drive;
    for (size_t i = 0; i < path.parts.size(); ++i) {
        std::string entry;
        if (resolved.exists() && posixIsFolder(resolved.host))
            entry = win32FindEntry(resolved.host, path.parts[i]);
        if (entry.empty() && resolved.exists())
            resolved.missingFrom = i;
        if (!entry.empty())
            resolved.onDisk.push_back(entry);
        resolved.host += "/" + (entry.empty() ? pureAnsiToUtf8(path.parts[i]) : entry);
    }
    return resolved;
}

// The Win32 error for a path that does not parse.
DWORD win32PathError(PurePathProblem problem)
{
    switch (problem) {
    case PurePathProblem::Null: return ERROR_INVALID_PARAMETER;
    case PurePathProblem::Empty: return ERROR_PATH_NOT_FOUND;
    case PurePathProblem::Network: return ERROR_BAD_PATHNAME; // network names are not served
    case PurePathProblem::BadName: return ERROR_INVALID_NAME;
    case PurePathProblem::None: break;
    }
    return ERROR_SUCCESS;
}

// Copies `text` out as a Win32 string answer: the length without the NUL when
// it fits, else the size needed with the NUL and the buffer left alone.
DWORD win32AnswerText(const std::string &text, LPSTR buffer, DWORD size)
{
    if (!buffer || size < text.size() + 1)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// GetShortPathNameA without its guard and trace.
DWORD win32ShortPathName(PlatApiCall &call, LPCSTR longPath, LPSTR shortPath, DWORD size)
{
    Win32Located located;
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!win32Locate(longPath, located))
        return 0;
    if (located.notFoundError) {
        SetLastError(located.notFoundError);
        return 0;
    }
    // A component written in 8.3 form stays as written; a long one gives the
    // short name of the entry it names.
    const PureWinPath &path = located.path;
    std::vector<std::string> names;
    std::string folder = located.resolved.drive;
    for (size_t i = 0; i < path.parts.size(); ++i) {
        const std::string &given = path.parts[i];
        const std::string &onDisk = located.resolved.onDisk[i];
        names.push_back(pureIsShortForm(given) ? given : win32ShortNameOf(folder, onDisk));
        folder += "/" + onDisk;
    }
    return win32AnswerText(pureJoinPath(path, names), shortPath, size);
}

} // namespace

std::vector<PureHostName> win32ListableNames(const std::string &folder)
{
    std::vector<PureHostName> names;
    for (std::string &host : posixFolderNames(folder))
        if (pureIsWin32Name(host))
            names.push_back(pureHostName(std::move(host)));
    return names;
}

bool win32Locate(const char *text, Win32Located &located)
{
    if (PurePathProblem problem = pureParsePath(text, located.path); problem != PurePathProblem::None) {
        SetLastError(win32PathError(problem));
        return false;
    }
    std::string drive = win32DriveFolder(located.path.drive);
    if (drive.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    located.resolved = win32Resolve(located.path, drive);
    located.notFoundError = 0;
    const Win32Resolved &resolved = located.resolved;
    if (!resolved.exists()) {
        located.notFoundError = resolved.missingFrom + 1 == located.path.parts.size() ? ERROR_FILE_NOT_FOUND
                                                                               : ERROR_PATH_NOT_FOUND;
        // A file standing where a folder is needed hides the rest of the path.
        if (located.notFoundError == ERROR_FILE_NOT_FOUND &&
            !posixIsFolder(resolved.host.substr(0, resolved.host.rfind('/'))))
            located.notFoundError = ERROR_PATH_NOT_FOUND;
    }
    return true;
}

extern "C" DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size)
{
    PlatApiCall call("GetShortPathNameA");
    DWORD length = win32ShortPathName(call, longPath, shortPath, size);
    PLAT_TRACE(PLAT_TRACE_FILE, "GetShortPathNameA(%s, %u) = %lu %s", platTraceText(longPath).c_str(),
               static_cast<unsigned>(size), static_cast<unsigned long>(length),
               length == 0                 ? ("error " + std::to_string(GetLastError())).c_str()
               : length < size && shortPath ? platTraceText(shortPath).c_str()
                                            : "(the size needed)");
    return length;
}
