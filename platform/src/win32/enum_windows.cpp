// The whole display as user32 shows it: EnumWindows lists the top-level
// windows of every program in stacking order, and GetWindowTextA reads the
// title of any of them (a handle is the X window id, so windows of other
// processes are named the same way as our own): through WM_GETTEXT for our
// own, from the X server for the others.
#include <windows.h>

#include "api_guard.h"
#include "pure/text.h"
#include "trace.h"
#include "win32/handle.h"
#include "x11/desktop.h"
#include "x11/window.h"

#include <algorithm>

namespace {

// GetWindowTextA without its trace.
int win32GetWindowText(PlatApiCall &call, HWND window, LPSTR text, int size)
{
    if (!text || size <= 0)
        return 0;
    text[0] = '\0';
    if (call.fails()) {
        // As for a window that went away meanwhile.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (win32ClassifyWindow(window)) {
    case Win32HandleKind::Ours: {
        // Win32 asks the window procedure of a window of this process.
        LRESULT copied = win32Send(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text));
        return static_cast<int>(std::max<LRESULT>(0, std::min<LRESULT>(copied, size - 1)));
    }
    case Win32HandleKind::Foreign:
        break;
    case Win32HandleKind::Invalid:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Another program's window: its title as the X server keeps it.
    std::string utf8;
    if (!x11Title(window, utf8)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::string title = pureUtf8ToAnsi(utf8);
    size_t count = std::min(title.size(), static_cast<size_t>(size - 1));
    title.copy(text, count);
    text[count] = '\0';
    return static_cast<int>(count);
}

// EnumWindows without its trace; `listed` is the number of windows listed.
BOOL win32EnumWindows(PlatApiCall &call, WNDENUMPROC callback, LPARAM param, size_t &listed)
{
    listed = 0;
    if (call.fails()) {
        // No list of windows could be made: the callback is never called.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (!callback) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A snapshot (empty without a display), so that the callback may create
    // or destroy windows.
    std::vector<HWND> windows = x11TopLevelWindows();
    listed = windows.size();
    for (HWND window : windows) {
        PlatApiCallout program;
        if (!callback(window, param))
            return FALSE;
    }
    return TRUE;
}

} // namespace

extern "C" {

BOOL WINAPI EnumWindows(WNDENUMPROC callback, LPARAM param)
{
    PlatApiCall call("EnumWindows");
    size_t listed = 0;
    BOOL result = win32EnumWindows(call, callback, param, listed);
    PLAT_TRACE(PLAT_TRACE_WIN, "EnumWindows() = %s (%zu windows)", platTraceBool(result).c_str(), listed);
    return result;
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int size)
{
    PlatApiCall call("GetWindowTextA");
    int copied = win32GetWindowText(call, window, text, size);
    PLAT_TRACE(PLAT_TRACE_WIN, "GetWindowTextA(%p) = %d %s", static_cast<void *>(window), copied,
               platTraceText(text && size > 0 ? text : nullptr).c_str());
    return copied;
}

} // extern "C"
