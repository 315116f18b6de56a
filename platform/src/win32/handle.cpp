// The one model of window handles (see handle.h).
#include "win32/handle.h"

#include "x11/window.h"

PlatHandleKind platClassifyWindow(HWND window)
{
    if (!window || window == HWND_BROADCAST)
        return PlatHandleKind::Invalid;
    if (platFindWindow(window))
        return PlatHandleKind::Ours;
    return x11Exists(window) ? PlatHandleKind::Foreign : PlatHandleKind::Invalid;
}

PlatWindow *platOurWindowOrFail(HWND window)
{
    PlatWindow *record = window == HWND_BROADCAST ? nullptr : platFindWindow(window);
    if (!record)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}
