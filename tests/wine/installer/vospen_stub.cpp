// The three exports of Vospen with their prototypes and answers, and no work:
// the pre-install check lets everything pass, the install step does nothing.
#include "vospen.h"

VOSPEN_EXPORT LONG WINAPI KRRunning(HWND, LPARAM, LPARAM, LPARAM, LPARAM)
{
    return 1;
}

VOSPEN_EXPORT bool WINAPI InstVospen(HWND, LPARAM, LPARAM, LPCSTR, LPARAM)
{
    return true;
}

VOSPEN_EXPORT LONG WINAPI RestoreFocus(HWND, LPARAM, LPARAM, LPARAM, LPARAM)
{
    return 1;
}
