// user32's string functions over the ANSI code page (Windows-1252, a
// single-byte code page: every character is one byte).
#include <windows.h>

#include "api_guard.h"
#include "trace.h"

namespace {

// CharNextA without its guard and trace.
LPSTR win32CharNext(LPCSTR text)
{
    // The end of the text stays where it is.
    return const_cast<LPSTR>(text && *text ? text + 1 : text);
}

} // namespace

extern "C" {

LPSTR WINAPI CharNextA(LPCSTR text)
{
    PlatApiEntry entry;
    LPSTR next = win32CharNext(text);
    PLAT_TRACE(PLAT_TRACE_WIN, "CharNextA(%p) = %p", static_cast<const void *>(text), static_cast<void *>(next));
    return next;
}

} // extern "C"
