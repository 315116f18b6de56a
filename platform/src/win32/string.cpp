// user32's string functions over the ANSI code page (Windows-1252, a
// single-byte code page: every character is one byte).
#include <windows.h>

extern "C" {

LPSTR WINAPI CharNextA(LPCSTR text)
{
    // The end of the text stays where it is.
    return const_cast<LPSTR>(text && *text ? text + 1 : text);
}

} // extern "C"
