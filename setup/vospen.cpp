// RestoreFocus: brings a window of the installer's choice to the foreground.
#include "vospen.h"

VOSPEN_EXPORT LONG WINAPI RestoreFocus(HWND window, LPARAM, LPARAM, LPARAM, LPARAM)
{
    // A null or stale handle simply fails inside the platform; the installer
    // gets 1 whatever happened.
    SetForegroundWindow(window);
    return 1;
}
