// kernel32 folders: CreateDirectoryA.
#include <windows.h>

#include "api_guard.h"
#include "posix/file.h"
#include "trace.h"
#include "win32/file.h"
#include "win32/path.h"

namespace {

// CreateDirectoryA without its guard and trace.
BOOL win32CreateDirectory(PlatApiCall &call, LPCSTR pathName)
{
    Win32Located located;
    if (!win32Locate(pathName, located, Win32Lookup::ExactLast))
        return FALSE;
    // A path with no parts, or a name the look-up found, is reported as already existing.
    if (located.path.parts.empty() || !located.notFoundError) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // A missing parent folder fails; only a missing last name goes on to be made.
    if (located.notFoundError == ERROR_PATH_NOT_FOUND) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    Win32NewEntry entry(located);
    // Checked again once the entry has been built from located.
    if (!located.notFoundError) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // A failing call is reported only after the existence checks, so an existing folder still
    // gives ERROR_ALREADY_EXISTS.
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::string &host = located.resolved.host;
    // A nonzero errno from making the folder becomes a Win32 error for a new folder.
    if (int error = entry.make([&](const std::string &) { return posixMakeFolder(host); })) {
        SetLastError(win32HostError(error, Win32FileChange::NewFolder));
        return FALSE;
    }
    return TRUE;
}

} // namespace

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES)
{
    PlatApiCall call("CreateDirectoryA");
    BOOL ok = win32CreateDirectory(call, pathName);
    // The trace comes after the call, so platTraceBool reads the last error the call set.
    PLAT_TRACE(PLAT_TRACE_FILE, "CreateDirectoryA(%s) = %s", platTraceText(pathName).c_str(),
               platTraceBool(ok).c_str());
    return ok;
}
