// The one model of window handles (see handle.h).
#include "win32/handle.h"

#include "x11/window.h"

Win32HandleKind win32ClassifyWindow(HWND window)
{
    // Null and HWND_BROADCAST are rejected before any lookup, so neither reaches the X server.
    if (!window || window == HWND_BROADCAST)
        return Win32HandleKind::Invalid;
    if (win32FindWindow(window))
        return Win32HandleKind::Ours;
    // Only a handle not among our windows asks the X server; one it doesn't know is Invalid.
    return x11Exists(window) ? Win32HandleKind::Foreign : Win32HandleKind::Invalid;
}

Win32Window *win32OurWindowOrFail(HWND window)
{
    // HWND_BROADCAST counts as no window of ours and also fails with ERROR_INVALID_WINDOW_HANDLE.
    Win32Window *record = window == HWND_BROADCAST ? nullptr : win32FindWindow(window);
    if (!record)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}
