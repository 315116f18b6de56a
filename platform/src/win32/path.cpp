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
std::string platDriveFolder(char drive)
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
std::string platShortNameOf(const std::string &folder, const std::string &host)
{
    PlatHostName name = platHostName(host);
    if (name.exact && platIsShortForm(name.ansi))
        return name.ansi;
    std::vector<PlatHostName> names = platListableNames(folder);
    std::vector<std::string> shortNames = platShortNames(names);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].host == host)
            return shortNames[i].empty() ? names[i].ansi : shortNames[i];
    return name.ansi;
}

// The host name of the entry of a host folder that the ANSI `name` names:
// the exact name, else one equal but for letter case, else one whose short
// name it is. Empty when none.
std::string platFindEntry(const std::string &folder, const std::string &name)
{
    std::string exact = platAnsiToUtf8(name);
    if (posixExists(folder + "/" + exact))
        return exact;
    std::vector<PlatHostName> names = platListableNames(folder);
    for (const PlatHostName &entry : names)
        if (entry.exact && platSameNoCase(entry.ansi, name))
            return entry.host;
    if (name.find('~') != std::string::npos && platIsShortForm(name)) {
        std::vector<std::string> shortNames = platShortNames(names);
        for (size_t i = 0; i < names.size(); ++i)
            if (!shortNames[i].empty() && platSameNoCase(shortNames[i], name))
                return names[i].host;
    }
    return {};
}

// Resolves a parsed path on the host, component by component, below the
// drive folder `drive`.
PlatResolved platResolve(const PlatWinPath &path, const std::string &drive)
{
    PlatResolved resolved;
    resolved.drive = drive;
    resolved.host = drive;
    for (size_t i = 0; i < path.parts.size(); ++i) {
        std::string entry;
        if (resolved.exists() && posixIsFolder(resolved.host))
            entry = platFindEntry(resolved.host, path.parts[i]);
        if (entry.empty() && resolved.exists())
            resolved.missingFrom = i;
        if (!entry.empty())
            resolved.onDisk.push_back(entry);
        resolved.host += "/" + (entry.empty() ? platAnsiToUtf8(path.parts[i]) : entry);
    }
    return resolved;
}

// The Win32 error for a path that does not parse.
DWORD platPathError(PlatPathProblem problem)
{
    switch (problem) {
    case PlatPathProblem::Null: return ERROR_INVALID_PARAMETER;
    case PlatPathProblem::Empty: return ERROR_PATH_NOT_FOUND;
    case PlatPathProblem::Network: return ERROR_BAD_PATHNAME; // network names are not served
    case PlatPathProblem::BadName: return ERROR_INVALID_NAME;
    case PlatPathProblem::None: break;
    }
    return ERROR_SUCCESS;
}

// Copies `text` out as a Win32 string answer: the length without the NUL when
// it fits, else the size needed with the NUL and the buffer left alone.
DWORD platAnswerText(const std::string &text, LPSTR buffer, DWORD size)
{
    if (!buffer || size < text.size() + 1)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// GetShortPathNameA without its guard and trace.
DWORD platShortPathName(PlatApiCall &call, LPCSTR longPath, LPSTR shortPath, DWORD size)
{
    PlatLocated located;
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!platLocate(longPath, located))
        return 0;
    if (located.missing) {
        SetLastError(located.missing);
        return 0;
    }
    // A component written in 8.3 form stays as written; a long one gives the
    // short name of the entry it names.
    const PlatWinPath &path = located.path;
    std::vector<std::string> names;
    std::string folder = located.resolved.drive;
    for (size_t i = 0; i < path.parts.size(); ++i) {
        const std::string &given = path.parts[i];
        const std::string &onDisk = located.resolved.onDisk[i];
        names.push_back(platIsShortForm(given) ? given : platShortNameOf(folder, onDisk));
        folder += "/" + onDisk;
    }
    return platAnswerText(platJoinPath(path, names), shortPath, size);
}

} // namespace

std::vector<PlatHostName> platListableNames(const std::string &folder)
{
    std::vector<PlatHostName> names;
    for (std::string &host : posixFolderNames(folder))
        if (platIsWin32Name(host))
            names.push_back(platHostName(std::move(host)));
    return names;
}

bool platLocate(const char *text, PlatLocated &located)
{
    if (PlatPathProblem problem = platParsePath(text, located.path); problem != PlatPathProblem::None) {
        SetLastError(platPathError(problem));
        return false;
    }
    std::string drive = platDriveFolder(located.path.drive);
    if (drive.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    located.resolved = platResolve(located.path, drive);
    located.missing = 0;
    const PlatResolved &resolved = located.resolved;
    if (!resolved.exists()) {
        located.missing = resolved.missingFrom + 1 == located.path.parts.size() ? ERROR_FILE_NOT_FOUND
                                                                               : ERROR_PATH_NOT_FOUND;
        // A file standing where a folder is needed hides the rest of the path.
        if (located.missing == ERROR_FILE_NOT_FOUND &&
            !posixIsFolder(resolved.host.substr(0, resolved.host.rfind('/'))))
            located.missing = ERROR_PATH_NOT_FOUND;
    }
    return true;
}

extern "C" DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size)
{
    PlatApiCall call("GetShortPathNameA");
    DWORD length = platShortPathName(call, longPath, shortPath, size);
    PLAT_TRACE(PLAT_TRACE_FILE, "GetShortPathNameA(%s, %u) = %lu %s", platTraceText(longPath).c_str(),
               static_cast<unsigned>(size), static_cast<unsigned long>(length),
               length == 0                 ? ("error " + std::to_string(GetLastError())).c_str()
               : length < size && shortPath ? platTraceText(shortPath).c_str()
                                            : "(the size needed)");
    return length;
}
